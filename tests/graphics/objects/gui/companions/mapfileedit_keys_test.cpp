// The drawing-file editor driven as a user drives it: every command started from its tool
// bar, ended by Enter, a right click or Escape, undone and redone by keys.

#include "core/gui/kv_data.h"
#include "core/kv_history.h"
#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/gui/kv_fr_mapfileedit.h"
#include "graphics/objects/gui/kv_fr_sharedpropsedit.h"
#include "graphics/objects/kv_textobjects.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_search.h"
#include "ui/kv_f_inputquery.h"

#include "kv_companions_testutil.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

namespace mapfileedit_keys_test {

using kvcompaniontest::CompanionFixture;
using kvcompaniontest::WhenShown;

// Drives the editor by mouse and key events sent to its scene window and tool bar. Points are
// given in scene units and turned into window pixels by At, and each helper lets pending events
// run, so a test can check the result on the next line.
class MapFileEditKeysTest : public CompanionFixture {
protected:
  // SetUp of the base calls this, so View holds the editor although it is declared as a map view;
  // the static_cast in the tests relies on it.
  std::unique_ptr<Tfr_kv_MapView> MakeView() override { return std::make_unique<Tfr_kv_MapFileEdit>(); }

  void SetUp() override {
    CompanionFixture::SetUp();
    // (-15, -15) .. (15, 15) over the scene window
    View->GetScene()->SetExtents2D(30, 30);
    TkvPoint centre;
    centre.SetXYZ(0, 0, 0);
    View->GetScene()->SetCenterPoint(&centre);
    FocusScene();
  }

  TkvSceneWindow* Window() const { return View->GetSceneWindow(); }
  // Uses the extents and centre in force at the call, so a pixel kept from before a zoom or pan
  // would no longer match its scene point.
  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    View->GetScene()->SceneToScreen(&p, window);
    return window;
  }
  // The window has to be active before the scene window can really get the keyboard focus, hence
  // the order.
  void FocusScene() {
    View->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(View.get()));
    Window()->setFocus();
    QApplication::processEvents();
  }
  // The event is delivered straight to the scene window, with no button held; the real pointer
  // stays where it is.
  void MoveTo(const QPoint& at) {
    QMouseEvent event(QEvent::MouseMove, at, Window()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Window(), &event);
  }
  // The move comes first, as with a real mouse, so a running command knows the cursor position
  // before the button goes down.
  void ClickAt(double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    MoveTo(At(x, y));
    QTest::mouseClick(Window(), button, {}, At(x, y));
    QApplication::processEvents();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyClick(Window(), key, modifiers);
    QApplication::processEvents();
  }
  // The tool button of the action, clicked.
  void Press(QAction* action) {
    QWidget* button = View->ToolBar->widgetForAction(action);
    ASSERT_NE(button, nullptr) << action->objectName().toStdString() << " is not on the tool bar";
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    FocusScene();
  }
  template <class T>
  int Count() const {
    // Counts direct children of the drawing only, derived classes included; objects inside a layer
    // are not seen.
    int n = 0;
    for (int i = 0; i < Map->GetChildCount(); ++i) n += dynamic_cast<T*>(Map->GetChild(i)) ? 1 : 0;
    return n;
  }
  // Relies on Free taking the child out of the drawing: the next one then moves to index 0, and
  // the loop ends when none is left.
  void ClearDrawing() {
    while (Map->GetChildCount() > 0) TkvGraphicObject::Free(Map->GetChild(0));
  }
};

TEST_F(MapFileEditKeysTest, EnterARightClickOrEscapeEndsALineOrPolylineChain) {
  enum class End { Enter, RightClick, Escape };
  const struct {
    const char* Name;
    bool Poly;
    End How;
  } cases[] = {
      {"line, Enter", false, End::Enter},           {"line, right click", false, End::RightClick},
      {"line, Escape", false, End::Escape},         {"polyline, Enter", true, End::Enter},
      {"polyline, right click", true, End::RightClick}, {"polyline, Escape", true, End::Escape},
  };
  auto* editor = static_cast<Tfr_kv_MapFileEdit*>(View.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Press(c.Poly ? editor->ActAddPolyLine : editor->ActDrawLine);
    ASSERT_NE(View->GetSceneCommand(), nullptr);
    // Three points make two separate lines or one polyline of three points. The right click at (8,
    // 8) must only end the chain; if it added its point, there would be three lines or four
    // points.
    ClickAt(0, 0);
    ClickAt(5, 0);
    ClickAt(5, 5);
    if (c.How == End::Enter)
      Key(Qt::Key_Return);
    else if (c.How == End::RightClick)
      ClickAt(8, 8, Qt::RightButton);
    else
      Key(Qt::Key_Escape);
    EXPECT_EQ(View->GetSceneCommand(), nullptr);
    // the next click selects: it adds nothing
    ClickAt(-7, -7);
    ClickAt(-9, 3);
    if (c.Poly) {
      ASSERT_EQ(Count<TkvPolyLine>(), 1);
      EXPECT_EQ(Map->GetChild(0)->GetPoints()->GetCount(), 3);
    } else {
      EXPECT_EQ(Count<TkvLine>(), 2);
    }
    Key(Qt::Key_Escape);
    ClearDrawing();
  }
}

TEST_F(MapFileEditKeysTest, ASingleLineTextIsAskedForAndPlaced) {
  QString caption, prompt;
  // Prepared before Press, whose click opens the dialog. Capturing by reference works because the
  // dialog is closed before Press returns.
  WhenShown<Tf_input_query>([&](Tf_input_query* f) {
    caption = f->windowTitle();
    prompt = f->e_value->title();
    f->SetText(QStringLiteral("Выход"));
    QTest::mouseClick(f->BtnYes, Qt::LeftButton);
  });
  Press(View->ActAddText);
  EXPECT_EQ(caption, QStringLiteral("Добавление текста"));
  EXPECT_EQ(prompt, QStringLiteral("Введите текст надписи"));
  auto* command = dynamic_cast<TkvCommandAddText*>(View->GetGraphicCommand());
  ASSERT_NE(command, nullptr);
  // the point, the angle, the height
  ClickAt(2, 3);
  ClickAt(8, 3);
  ClickAt(2, 6);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  ASSERT_EQ(Count<TkvText>(), 1);
  auto* text = dynamic_cast<TkvText*>(Map->GetChild(0));
  EXPECT_EQ(text->GetText(), QStringLiteral("Выход"));
  EXPECT_TRUE(text->GetVisible());
  // Clicks fall on whole pixels, so the height is only near 3.
  EXPECT_NEAR(text->GetFontHeight(), 3, 0.2);
}

TEST_F(MapFileEditKeysTest, CtrlZAndCtrlYUndoAndRedoInTheEditor) {
  ASSERT_NE(View->ToolBar->widgetForAction(View->ActUndo), nullptr);
  ASSERT_NE(View->ToolBar->widgetForAction(View->ActRedo), nullptr);
  Press(View->ActDrawLine);
  ClickAt(0, 0);
  ClickAt(5, 5);
  Key(Qt::Key_Return);
  ASSERT_EQ(Count<TkvLine>(), 1);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Count<TkvLine>(), 0);
  Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Count<TkvLine>(), 1);
  // and by the tool buttons
  Press(View->ActUndo);
  EXPECT_EQ(Count<TkvLine>(), 0);
  Press(View->ActRedo);
  EXPECT_EQ(Count<TkvLine>(), 1);
}

TEST_F(MapFileEditKeysTest, AClickOnARectanglesEdgeSelectsItAndItIsDeletedAsARectangle) {
  // Two opposite corners finish the rectangle, with no Enter needed.
  Press(View->ActDrawRect);
  ClickAt(-5, -4);
  ClickAt(5, 4);
  ASSERT_EQ(View->GetSceneCommand(), nullptr);
  ASSERT_EQ(Map->GetChildCount(), 1);
  TkvGraphicObject* rect = Map->GetChild(0);
  const struct {
    const char* Name;
    double X, Y;
  } edges[] = {{"top", 0, 4}, {"bottom", 0, -4}, {"left", -5, 0}, {"right", 5, 0}, {"corner", 5, 4}};
  for (const auto& e : edges) {
    SCOPED_TRACE(e.Name);
    // Drops the selection of the previous row, so each click has to select the rectangle by
    // itself.
    Key(Qt::Key_Escape);
    ASSERT_EQ(Selection()->GetCount(), 0);
    ClickAt(e.X, e.Y);
    EXPECT_TRUE(rect->GetSelected());
  }
  // inside, away from the edges: nothing
  Key(Qt::Key_Escape);
  ClickAt(1, 1);
  EXPECT_FALSE(rect->GetSelected());
  Key(Qt::Key_Escape);
  ClickAt(0, 4);
  ASSERT_TRUE(rect->GetSelected());
  // With No as the answer, Delete still asks, which lets the test read the object's name in the
  // question, and the rectangle stays.
  Answer = false;
  Key(Qt::Key_Delete);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Questions[0].contains(QStringLiteral("\"Прямоугольник\""))) << Questions[0].toStdString();
  EXPECT_EQ(Map->GetChildCount(), 1);
}

TEST_F(MapFileEditKeysTest, TheSharedPropertiesWindowShowsItsCaptionsWholeAndCloses) {
  AddLine(-2, -2, 2, 2);
  kvtest::AtDesktopFontSizes([&](double) {
    Press(View->ActShowSharedPropsForm);
    // Turns null by itself if the window is deleted, so it can be asked after Escape whether the
    // window still exists.
    QPointer<TF_kv_SharedPropsForm> form = View->GetSharedPropsForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.data()));
    // as it opens, before anyone widens it
    const QStringList clipped = kvtest::ClippedTexts(form.data());
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowTitleHint));
    // Escape closes it as its close button would
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.data()));
    QTest::keyClick(form.data(), Qt::Key_Escape);
    QApplication::processEvents();
    // processEvents leaves deleteLater requests waiting here, so they are delivered explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deleted and merely hidden both count as closed. A hidden window is then deleted, so that a
    // further run of this block opens a new one.
    EXPECT_TRUE(form.isNull() || !form->isVisible());
    if (form) delete form.data();
  });
}

TEST_F(MapFileEditKeysTest, TheMoveCommandPicksWhatIsUnderTheCursorOnlyNotANearMiss) {
  TkvLine* line = AddLine(-5, 0, 5, 0);
  Press(View->ActMoveObjects);
  ASSERT_NE(View->GetGraphicCommand(), nullptr);
  // four pixels off the line, on either side
  for (int dy : {-4, 4}) {
    // The line is level, so a vertical offset in pixels is its full distance from the cursor.
    // ClickAt takes scene units and cannot express this.
    const QPoint at = At(0, 0) + QPoint(0, dy);
    MoveTo(at);
    QTest::mouseClick(Window(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_FALSE(line->GetSelected()) << dy;
  }
  // A hit on the line itself is picked, so the misses above came from the distance and not from a
  // command that picks nothing.
  ClickAt(0, 0);
  EXPECT_TRUE(line->GetSelected());
  Key(Qt::Key_Escape);
}

TEST_F(MapFileEditKeysTest, RotationByAnEnteredAngleTurnsAboutTheCentreOfTheSelection) {
  // a slanted line: its lowest y is not its centre's
  TkvLine* line = AddLine(0, 0, 4, 2);
  ClickAt(2, 1);
  ASSERT_TRUE(line->GetSelected());
  // The angle dialog opens from the menu entry clicked further down, so its answer is prepared
  // first.
  WhenShown<Tf_input_query>([](Tf_input_query* f) {
    f->SetText(QStringLiteral("90"));
    QTest::mouseClick(f->BtnYes, Qt::LeftButton);
  });
  // from the menu beside the rotate button
  auto* button = qobject_cast<QToolButton*>(View->ToolBar->widgetForAction(View->ActRotateObjects));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->menu(), nullptr);
  // The open menu runs its own event loop inside the click below; the timer fires in that loop and
  // clicks the entry.
  QTimer::singleShot(50, [this] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(View->ActRotateByPresetAngle).center());
  });
  // Three pixels from the right edge is the arrow that opens the menu, not the button's own
  // action.
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 3, button->height() / 2));
  QApplication::processEvents();
  // about (2, 1)
  const TPoint3 a = line->GetPoints()->GetItem(0)->GetPoint(), b = line->GetPoints()->GetItem(1)->GetPoint();
  // A quarter turn anticlockwise: (0, 0) lies (-2, -1) from the centre, which becomes (1, -2) and
  // so (3, -1). Likewise (4, 2) goes to (1, 3).
  EXPECT_NEAR(a.X, 3, 1e-9);
  EXPECT_NEAR(a.Y, -1, 1e-9);
  EXPECT_NEAR(b.X, 1, 1e-9);
  EXPECT_NEAR(b.Y, 3, 1e-9);
}

TEST_F(MapFileEditKeysTest, TheTextButtonsMenuStartsAMultiLineTextThatEscapeEnds) {
  auto* button = qobject_cast<QToolButton*>(View->ToolBar->widgetForAction(View->ActAddText));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->menu(), nullptr);
  QTimer::singleShot(50, [this] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Without an open menu nothing is clicked, and the check of the command's type below fails.
    if (!menu) return;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(View->ActAddMultiLineText).center());
  });
  // the arrow beside the button
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 3, button->height() / 2));
  QApplication::processEvents();
  FocusScene();
  EXPECT_NE(dynamic_cast<TkvCommandCreateMultiLineText*>(View->GetSceneCommand()), nullptr);
  ClickAt(0, 0);
  // Ends the text after its first point, before anything has joined the drawing.
  Key(Qt::Key_Escape);
  EXPECT_EQ(View->GetSceneCommand(), nullptr);
  EXPECT_EQ(Map->GetChildCount(), 0);
}

// The view's keys reach the editor: select all, cut and paste back, the search bar.
TEST_F(MapFileEditKeysTest, SelectAllCutPasteAndSearchByKeys) {
  AddLine(-5, -5, -1, -1);
  AddLine(1, 1, 5, 5);
  Key(Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(View->GetScene()->GetSelection()->GetObjectCount(), 2);
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Count<TkvLine>(), 0);
  // Pasting only starts a command; the two lines join the drawing together with the next click.
  Key(Qt::Key_V, Qt::ControlModifier);
  ClickAt(3, 3);
  EXPECT_EQ(Count<TkvLine>(), 2);
  EXPECT_EQ(View->GetGraphicCommand(), nullptr);
  Key(Qt::Key_F, Qt::ControlModifier);
  Tfr_kv_Search* search = View->GetSearchFrame();
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(search->isVisible());
  EXPECT_TRUE(search->Edit->hasFocus());
}

// The tool bar shows pictures, so every button of it fits a dialog's width.
TEST(MapFileEditToolBar, EveryButtonHasItsPictureAndTheBarFitsWithoutAnOverflowArrow) {
  // Declared before the editor, so it exists before the editor is built and outlives it.
  TKvData pictures;
  Tfr_kv_MapFileEdit editor;
  editor.resize(700, 400);
  editor.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
  for (QAction* action : editor.ToolBar->actions()) {
    if (action->isSeparator()) continue;
    SCOPED_TRACE(action->text().toStdString());
    EXPECT_FALSE(action->icon().isNull());
    auto* button = qobject_cast<QToolButton*>(editor.ToolBar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    // A tool bar hides the buttons that do not fit its width, so visibility shows whether all of
    // them fit in 700 pixels.
    EXPECT_TRUE(button->isVisible()) << "behind the overflow arrow";
  }
}

}  // namespace mapfileedit_keys_test
