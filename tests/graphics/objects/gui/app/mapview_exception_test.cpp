// A map command's mouse handler that fails: its exception reaches the application's handler,
// which shows it in a box, and after the box the map has the keyboard and the mouse again, as
// after the boxes the map shows itself: the next click reaches the command instead of only
// focusing the map, and Esc ends the command.

#include "../mapview/kv_mapview_fixture.h"

#include "app/startup/kv_appstartup.h"
#include "core/gui/kv_appgui.h"
#include "graphics/objects/gui/kv_graphiccommands.h"
#include "platform/sysutils.h"
#include "ui/kv_f_errors.h"

#include <QCursor>
#include <QPushButton>
#include <QTextEdit>

namespace mapview_exception_test {

using kvmapviewtest::MapViewTest;

class TFailingCommand : public TkvGraphicCommand {
public:
  using TkvGraphicCommand::TkvGraphicCommand;
  int Presses = 0;
  bool Fails = true;
  void DoMouseDown(TkvSceneWindow*, TMouseButton, TShiftState, const QPoint&, const TPoint3&) override {
    ++Presses;
    if (Fails) throw Exception(QStringLiteral("Точка вне плана"));
  }
};

class MapViewExceptionTest : public MapViewTest {
protected:
  // The program's own handling of an exception that escapes a handler: its error dialog.
  void SetUp() override {
    App()->OnException = nullptr;
    InstallKvApplicationUi(*App());
    MapViewTest::SetUp();
  }
  void TearDown() override {
    MapViewTest::TearDown();
    App()->OnException = nullptr;
  }
  static TkvQApplication* App() { return static_cast<TkvQApplication*>(QCoreApplication::instance()); }
  // A key as the user's keyboard sends it: to the focused widget of the active window.
  bool UserKey(Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !focus->isActiveWindow()) return false;
    QTest::keyClick(focus, key);
    QApplication::processEvents();
    return true;
  }
};

// Twice over: the window a closed box leaves behind may or may not be active again.
TEST_F(MapViewExceptionTest, AfterTheBoxOfAFailingCommandTheMapTakesTheNextClickAndEsc) {
  auto* command = new TFailingCommand();
  View->SetGraphicCommand(command);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    QStringList boxes;
    kvmapviewtest::WhenShown<TKv_ErrorDialog>([&boxes](TKv_ErrorDialog* box) {
      boxes << box->TextEdit()->toPlainText().trimmed();
      QCursor::setPos(1500, 1100);  // the pointer away from the map, as after a click on the box
      QTest::mouseClick(box->CloseBtn, Qt::LeftButton);
    });
    command->Fails = true;
    ClickAt(0, 0);
    ASSERT_EQ(boxes, QStringList{QStringLiteral("Точка вне плана")});
    ASSERT_EQ(View->GetGraphicCommand(), command);
    // a closed box gives the window back late, if at all
    (void)QTest::qWaitFor([this] { return View->isActiveWindow(); }, 1000);
    QTest::qWait(200);
    command->Fails = false;
    const int presses = command->Presses;
    ClickAt(1, 1);
    EXPECT_EQ(command->Presses, presses + 1) << "the click after the box reaches the command";
    EXPECT_EQ(QApplication::focusWidget(), Window());
  }
  ASSERT_TRUE(UserKey(Qt::Key_Escape)) << "no window has the keyboard";
  EXPECT_EQ(View->GetGraphicCommand(), nullptr) << "Esc ends the command";
}

}  // namespace mapview_exception_test
