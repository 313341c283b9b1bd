// The editor as the 2D editor opens it: the modal dialog at 75 % of the screen, the command's
// dialog usable beside it, the script written back only on Yes; the faint backdrop; the
// editor's picture.

#include "kv_obj3dedit_fixture.h"

#include "models/field/calc/kv_polfreevolume.h"
#include "support/kv_test_widgets.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <stdexcept>

namespace kvobj3dedittest {
namespace {

Tfr_kv_PolObject3dEdit* FrameOf(QWidget* form) {
  return dynamic_cast<Tfr_kv_PolObject3dEdit*>(form->findChild<QWidget*>(QStringLiteral("fr_kv_PolObject3dEdit")));
}

// Runs act once the editor's modal dialog runs; it is closed with No when act leaves it open.
void WhenEditorShown(std::function<void(TkvStandartDialog*)> act) {
  auto* timer = new QTimer();
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* form = qobject_cast<TkvStandartDialog*>(QApplication::activeModalWidget());
    if (!form || !FrameOf(form)) return;
    timer->stop();
    timer->deleteLater();
    act(form);
    if (form->isVisible()) form->done(2);
  });
  timer->start(10);
}

TEST_F(Obj3dEditTest, TheDialogTakesThreeQuartersOfTheScreen) {
  TkvPolObject3dEditDialog dialog;
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(dialog.Form()->size(), QSize(int(screen.width() * 0.75), int(screen.height() * 0.75)));
  EXPECT_EQ(dialog.GetFrame()->parentWidget(), dialog.Form());
}

TEST_F(Obj3dEditTest, EditObject3DWritesTheScriptBackOnlyOnYes) {
  const QString stored = QStringLiteral("СместитьГрань(1, 0, 0, 1);");
  Room->SetBuild3DScript(stored);
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    bool shown = false;
    WhenEditorShown([&](TkvStandartDialog* form) {
      shown = true;
      auto* frame = FrameOf(form);
      EXPECT_EQ(frame->GetObject(), Room);
      EXPECT_EQ(frame->Commands->count(), 1);
      frame->AddCommands(QStringLiteral("РазрезатьГрань(0, 0, 2);"));
      QTest::mouseClick(yes ? form->GetYesButton() : form->GetNoButton(), Qt::LeftButton);
    });
    EditObject3D(Room, nullptr);
    EXPECT_TRUE(shown);
    EXPECT_EQ(Room->GetBuild3DScript(), yes ? stored + QStringLiteral("\r\nРазрезатьГрань(0, 0, 2);") : stored);
    if (yes) Room->SetBuild3DScript(stored);
  }
  EditObject3D(nullptr, nullptr);  // nothing for no object
}

// Yes on an unchanged list leaves the stored text as it was written, breaks and blanks.
TEST_F(Obj3dEditTest, YesWithoutAnEditLeavesTheStoredTextAsWritten) {
  const QString stored = QStringLiteral("  СместитьГрань(1, 0, 0, 1);\n\nРазрезатьГрань(0, 0, 2);\n");
  Room->SetBuild3DScript(stored);
  bool shown = false;
  WhenEditorShown([&](TkvStandartDialog* form) {
    shown = true;
    EXPECT_EQ(FrameOf(form)->Commands->count(), 2);
    QTest::mouseClick(form->GetYesButton(), Qt::LeftButton);
  });
  EditObject3D(Room, nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Room->GetBuild3DScript(), stored);
}

// Qt blocks every window but the modal one's children while it runs: the command's dialog
// must be one of them, or its buttons would never take a click.
TEST_F(Obj3dEditTest, TheCommandDialogIsAChildOfTheModalEditorAndTakesClicks) {
  bool shown = false;
  WhenEditorShown([&](TkvStandartDialog* form) {
    shown = true;
    auto* frame = FrameOf(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QTreeWidgetItem* vertex = frame->TreeView->topLevelItem(0)->child(1);
    frame->TreeView->scrollToItem(vertex);
    QTest::mouseClick(frame->TreeView->viewport(), Qt::LeftButton, Qt::NoModifier,
                      frame->TreeView->visualItemRect(vertex).center());
    QTest::mouseClick(frame->ScriptToolBar->widgetForAction(frame->ActVertexMove), Qt::LeftButton);
    auto* command = dynamic_cast<TkvModeller3DCommand*>(frame->GetSceneCommand());
    ASSERT_NE(command, nullptr);
    TkvStandartDialog* dialog = command->GetDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(dialog->parentWidget() && dialog->parentWidget()->window() == form) << "a child of the modal editor";
    EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    auto* panel = dynamic_cast<TFr_kv_VertexEdit3d*>(command->GetPanel());
    QLineEdit* x = panel->XEdit()->Edit();
    QTest::mouseClick(x, Qt::LeftButton);
    QTest::keyClick(x, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(x, QStringLiteral("0.75"));
    // through the window system, where Qt drops the input of a blocked window
    QPushButton* yes = dialog->GetYesButton();
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier, yes->mapTo(dialog, yes->rect().center()));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_EQ(frame->Commands->count(), 1);
    EXPECT_EQ(frame->Commands->item(0)->text(), QStringLiteral("СместитьВершины(0.75, 0, 0, 1);"));
    EXPECT_EQ(frame->GetSceneCommand(), nullptr);
    QTest::mouseClick(form->GetYesButton(), Qt::LeftButton);
  });
  EditObject3D(Room, nullptr);
  EXPECT_TRUE(shown);
  EXPECT_EQ(Room->GetBuild3DScript(), QStringLiteral("СместитьВершины(0.75, 0, 0, 1);"));
}

// A stored line the engine refuses: the editor still opens, with the message, to mend it.
TEST_F(Obj3dEditTest, AStoredLineTheEngineRefusesStillOpensTheEditor) {
  Room->SetBuild3DScript(QStringLiteral("СместитьГрань(1,2);"));
  bool shown = false;
  WhenEditorShown([&](TkvStandartDialog* form) {
    shown = true;
    auto* frame = FrameOf(form);
    EXPECT_EQ(frame->Commands->count(), 1);
    EXPECT_EQ(frame->TreeView->topLevelItemCount(), 2);
  });
  EditObject3D(Room, nullptr);
  EXPECT_TRUE(shown);
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors[0].contains(QStringLiteral("Ошибочное количество аргументов 2, ожидается 4")));
}

// A free volume that records the opacity it is drawn with and may fail.
class TTestBackdrop : public TkvPolFreeVolume {
public:
  using TkvPolFreeVolume::TkvPolFreeVolume;
  std::vector<float> Drawn;
  bool Fail = false;

protected:
  void DoCanDraw(TkvScene*, bool& allow) override { allow = true; }
  void DoDraw(TkvScene*) override {
    Drawn.push_back(GetOpacity());
    if (Fail) throw std::runtime_error("backdrop failed");
  }
};

TEST_F(Obj3dEditTest, TheBackdropIsDrawnAtOpacityPointTwoAndGetsItsOwnBackAlsoOnAnException) {
  std::unique_ptr<TTestBackdrop, TFreeGraphic> backdrop(KvNewGraphic<TTestBackdrop>(Map.get()));
  backdrop->SetOpacity(0.7f);
  Open();
  Frame->SetBackdrop(backdrop.get());
  GrabScene();
  ASSERT_FALSE(backdrop->Drawn.empty()) << "drawn by a real paint";
  EXPECT_FLOAT_EQ(backdrop->Drawn.back(), 0.2f);
  EXPECT_FLOAT_EQ(backdrop->GetOpacity(), 0.7f);

  backdrop->Fail = true;
  EXPECT_THROW(Frame->GetEditorMap()->DrawChildren(Frame->GetScene(), false), std::exception);
  EXPECT_FLOAT_EQ(backdrop->Drawn.back(), 0.2f);
  EXPECT_FLOAT_EQ(backdrop->GetOpacity(), 0.7f) << "restored on the way out";
  Frame->SetBackdrop(nullptr);
}

// Pixels of one colour in the scene's picture.
int CountColour(const QImage& image, QRgb colour) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return n;
}

// Each selected row lights up every node on its path: a vertex white, an edge green, its
// face's outline blue; nothing selected, none of them.
TEST_F(Obj3dEditTest, TheSelectionsHighlightsFollowThePathOfEachSelectedRow) {
  Open();
  const QRgb white = qRgb(255, 255, 255), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
  const QImage plain = GrabScene();
  ASSERT_FALSE(plain.isNull());
  EXPECT_EQ(CountColour(plain, white), 0);
  EXPECT_EQ(CountColour(plain, green), 0);
  const int axisBlue = CountColour(plain, blue);

  Click({QStringLiteral("Вершины"), QStringLiteral("Вершина 7"), QStringLiteral("Z: 2.5")});
  const QImage vertex = GrabScene();
  EXPECT_GE(CountColour(vertex, white), 16) << "a point of 8 pixels";
  EXPECT_EQ(CountColour(vertex, green), 0);

  Click({QStringLiteral("Грани"), QStringLiteral("Грань 2"), QStringLiteral("Рёбра"), QStringLiteral("Ребро 3"),
         QStringLiteral("Начало")});
  const QImage edge = GrabScene();
  EXPECT_GT(CountColour(edge, green), 50) << "the edge on the path";
  EXPECT_GT(CountColour(edge, blue), axisBlue + 50) << "the face on the path";
  EXPECT_GE(CountColour(edge, white), 16) << "the end vertex itself";
}

TEST_F(Obj3dEditTest, ClosingTheEditorWhileACommandRunsEndsItWithoutAChange) {
  bool shown = false;
  WhenEditorShown([&](TkvStandartDialog* form) {
    shown = true;
    Tfr_kv_PolObject3dEdit* frame = FrameOf(form);
    frame->TreeView->setCurrentItem(frame->TreeView->topLevelItem(0)->child(0));
    frame->ActVertexMove->trigger();
    auto* command = dynamic_cast<TkvModeller3DCommand*>(frame->GetSceneCommand());
    ASSERT_NE(command, nullptr);
    auto* panel = dynamic_cast<TFr_kv_VertexEdit3d*>(command->GetPanel());
    QTest::keyClicks(panel->XEdit()->Edit(), QStringLiteral("3"));
    EXPECT_FALSE(command->GetPendingText().isEmpty());
    QTest::mouseClick(form->GetYesButton(), Qt::LeftButton);
  });
  EditObject3D(Room, nullptr);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_TRUE(shown);
  EXPECT_EQ(Room->GetBuild3DScript(), QString()) << "the preview is no line of the list";
}

TEST_F(Obj3dEditTest, ScreenshotOfTheEditorWithASelectedEdgeAndVertex) {
  Open(QStringLiteral("СместитьГрань(1, 0, 0, 0.5);"));
  Click({QStringLiteral("Грани"), QStringLiteral("Грань 3"), QStringLiteral("Рёбра"), QStringLiteral("Ребро 2")});
  Click({QStringLiteral("Вершины"), QStringLiteral("Вершина 7")}, Qt::ControlModifier);
  const QImage picture = kvtest::Snapshot(Frame.get());
  EXPECT_TRUE(kvtest::CompareWithReference(picture, QStringLiteral("field_obj3dedit_editor")));
}

}  // namespace
}  // namespace kvobj3dedittest
