// The drawing-file editor: a drawing copied in one editor and pasted into another through
// the system clipboard, placed by one click and undone in one step; cut while read-only
// only copies; a truncated block on the clipboard pastes nothing.

#include "core/kv_history.h"
#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/objects/gui/kv_fr_graphicproperties.h"
#include "graphics/objects/gui/kv_fr_mapfileedit.h"

#include "kv_companions_testutil.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>

namespace mapfileedit_test {

using kvcompaniontest::CompanionFixture;

// The editor brings its own drawing, so the base fixture creates none, OwnMap stays false and
// TearDown leaves the freeing to the editor.
class MapFileEditTest : public CompanionFixture {
protected:
  std::unique_ptr<Tfr_kv_MapView> MakeView() override { return std::make_unique<Tfr_kv_MapFileEdit>(); }
  Tfr_kv_MapFileEdit* Editor() const { return static_cast<Tfr_kv_MapFileEdit*>(View.get()); }
  // Takes the root as an argument because the paste test also counts lines in the drawing of a
  // second editor.
  static int Lines(TkvGraphicObject* root) {
    int n = 0;
    for (int i = 0; i < root->GetChildCount(); ++i) n += dynamic_cast<TkvLine*>(root->GetChild(i)) ? 1 : 0;
    return n;
  }
};

TEST_F(MapFileEditTest, ItsOwnDrawingAndThePropertyPanelFromTheStart) {
  ASSERT_NE(Editor()->GetOwnMap(), nullptr);
  EXPECT_EQ(View->GetMap(), Editor()->GetOwnMap());
  ASSERT_NE(View->GetPropertiesPanel(), nullptr);
  EXPECT_TRUE(View->GetPropertiesPanel()->isVisible());
  EXPECT_NE(View->GetOwnHistory(), nullptr);
}

TEST_F(MapFileEditTest, CopiedInOneEditorPastedIntoAnotherByOneClickAndUndoneInOneStep) {
  TkvLine* a = AddLine(-2, -2, 2, 2);
  TkvLine* b = AddLine(-2, 2, 2, -2);
  a->SetSelected(true);
  b->SetSelected(true);
  // The lines were selected in code, so the actions are brought up to date before their state is
  // checked.
  View->UpdateActions();
  ASSERT_TRUE(View->ActCopy->isEnabled());
  View->ActCopy->trigger();
  ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(QString::fromUtf8(KvgMapClipboardMime)));

  // A second editor with its own drawing and history; the clipboard is the link between the two.
  // Being local, it is gone before TearDown destroys the first one.
  Tfr_kv_MapFileEdit other;
  other.resize(500, 400);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  QApplication::processEvents();
  ASSERT_TRUE(other.ActPaste->isEnabled());
  TkvMap* target = other.GetMap();
  other.ActPaste->trigger();
  // On failure, the recorded message boxes tell why the paste did not start.
  ASSERT_NE(other.GetSceneCommand(), nullptr) << Messages.join(QStringLiteral("\n")).toStdString() << " children " << target->GetChildCount();
  EXPECT_NE(dynamic_cast<TkvCommandPasteObject*>(other.GetSceneCommand()), nullptr);
  // one click places both lines
  TkvSceneWindow* window = other.GetSceneWindow();
  // the scene window takes moves only with the focus
  other.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(&other));
  window->setFocus();
  QApplication::processEvents();
  const QPoint at = window->rect().center();
  QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(window, &move);
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_EQ(other.GetSceneCommand(), nullptr);
  EXPECT_EQ(Lines(target), 2);
  TkvEditHistory* history = other.GetMapHistory();
  ASSERT_NE(history, nullptr);
  ASSERT_TRUE(history->CanUndo());
  // One Undo removes both lines and leaves nothing more to undo, so the paste was recorded as a
  // single step.
  history->Undo();
  EXPECT_EQ(Lines(target), 0);
  EXPECT_FALSE(history->CanUndo());
  // the source kept its lines; cut while read-only only copies
  View->SetReadOnly(true);
  // Triggered in code without checking that it is enabled, so the lines must survive even if the
  // action runs.
  View->ActCut->trigger();
  EXPECT_EQ(Lines(Map), 2);
  View->SetReadOnly(false);
  View->UpdateActions();
  ASSERT_TRUE(View->ActCut->isEnabled());
  View->ActCut->trigger();
  EXPECT_EQ(Lines(Map), 0);
}

TEST_F(MapFileEditTest, ATruncatedBlockOnTheClipboardPastesNothing) {
  TkvLine* a = AddLine(-2, -2, 2, 2);
  a->SetSelected(true);
  const QByteArray block = Map->MakeClipboardBlock(false, nullptr);
  // Keeps the three cuts distinct: with more than 40 bytes, half is at least 20 and so longer than
  // the 8 of the first row.
  ASSERT_GT(block.size(), 40);
  const struct {
    const char* Name;
    int Keep;
  } cases[] = {{"header only", 8}, {"half", int(block.size() / 2)}, {"all but the last byte", int(block.size() - 1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The clipboard takes ownership in setMimeData, so the test must not delete it.
    auto* data = new QMimeData();
    data->setData(QString::fromUtf8(KvgMapClipboardMime), block.left(c.Keep));
    QApplication::clipboard()->setMimeData(data);
    QApplication::processEvents();
    const int children = Map->GetChildCount();
    Messages.clear();
    // The format alone enables the action; that the data is cut short comes out only when pasting
    // is tried.
    ASSERT_TRUE(View->ActPaste->isEnabled());
    View->ActPaste->trigger();
    EXPECT_EQ(View->GetSceneCommand(), nullptr);
    EXPECT_EQ(Map->GetChildCount(), children);
    // The failure is told in exactly one message box, which the fixture answers and records.
    EXPECT_EQ(Messages.size(), 1);
    // The line added in code left no undo step, so a step found here would come from the failed
    // paste.
    EXPECT_FALSE(View->GetMapHistory()->CanUndo());
  }
}

}  // namespace mapfileedit_test
