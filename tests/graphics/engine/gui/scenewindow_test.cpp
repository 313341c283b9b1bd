// The scene window driven as a user would (offscreen): which receivers see a press, a
// move, a key, a wheel turn; the focusing click; the view gestures; the clients' walk.

#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_sceneinput.h"
#include "graphics/engine/kv_sceneselection.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_widgets.h"

#include "kv_geometry_testutil.h"
#include "kv_test_scenes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSaveFile>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace kv_scenewindow_test {

using kvscenetest::RasterScene;

// Log entries are compared as exact strings, so the format matters: no space after the comma,
// whole window pixels, for example 210,90.
QString PointText(const QPoint& p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); }

// For scene coordinates that went through a conversion from pixels, where exact equality could
// fail on rounding.
void ExpectNear(const TPoint3& actual, const TPoint3& expected) { EXPECT_TRUE(kvgeomtest::Near(actual, expected, 1e-9)); }

// An input handler below the scene's root or the handle container: logs what reaches it.
class TProbe : public TkvInputHandler {
public:
  // The log is borrowed, not owned. It has to outlive the probe, which holds because TearDown
  // destroys the scene and its handlers while the fixture's Log still exists.
  TProbe(TkvHandlerOwner* owner, const QString& name, QStringList* log) : TkvInputHandler(owner), Name(name), Log(log) {}

  // When set, a press is logged first and then ended, so the probe's own line still shows up while
  // later receivers can be checked for silence.
  bool EndPresses = false;

protected:
  // Logs Key as it stands when the probe's turn comes. If the owner's OnKeyDown has set it to 0
  // before, the line reads key 0, which is how a test sees that the key was consumed above the
  // probe.
  void DoKeyDown() override {
    *Log << Name + QStringLiteral(" key %1").arg(Key);
  }
  void DoKeyPress() override { *Log << Name + QStringLiteral(" char %1").arg(QChar(KeyChar)); }
  void DoMouseDown() override {
    *Log << Name + QStringLiteral(" down ") + PointText(MousePos);
    if (EndPresses) Terminate();
  }
  void DoMouseUp() override { *Log << Name + QStringLiteral(" up"); }
  void DoMouseMove() override { *Log << Name + QStringLiteral(" move ") + PointText(MousePos); }
  void DoMouseEnter() override { *Log << Name + QStringLiteral(" enter"); }
  void DoMouseLeave() override { *Log << Name + QStringLiteral(" leave"); }

private:
  QString Name;
  QStringList* Log;
};

// Counts the recorders not yet destroyed. It tells a client that is only marked by Delete() from
// one whose destructor has run, and TearDown uses it to check that none outlives its window.
int GClientsAlive = 0;

// An event client that logs its calls.
class TRecorder : public TkvSceneEvents {
public:
  TRecorder(TkvSceneWindow* window, const QString& name, QStringList* log) : TkvSceneEvents(window), Name(name), Log(log) {
    ++GClientsAlive;
  }
  ~TRecorder() override { --GClientsAlive; }

  // Adds an item only when MenuText is set. With no text on any client the menu stays empty, and
  // GetPopupMenu is then expected to return null.
  void FillPopupMenu(QMenu* menu) override {
    *Log << Name + QStringLiteral(" menu");
    if (!MenuText.isEmpty()) menu->addAction(MenuText);
  }
  void SceneAttached() override { *Log << Name + QStringLiteral(" attached"); }
  void SceneDetached() override { *Log << Name + QStringLiteral(" detached"); }
  // The hook that can consume a key: it works on the member Key, and a 0 left there keeps KeyDown
  // below from being called for this client and the later ones.
  void DoKeyDown() override {
    *Log << Name + QStringLiteral(" dokey %1").arg(Key);
    if (Key == ConsumeKey) Key = 0;
  }
  void KeyDown(TkvSceneWindow*, quint16& key, TShiftState) override { *Log << Name + QStringLiteral(" key %1").arg(key); }
  // The button is logged by its number: b0 is left, b1 right, b2 middle. The suffix double comes
  // from ssDouble in the shift state, so a double press differs from a plain one in the log.
  void DoMouseDown(TkvSceneWindow*, TMouseButton button, TShiftState shift, const QPoint& at, const TPoint3&) override {
    *Log << Name + QStringLiteral(" down %1 b%2%3").arg(PointText(at)).arg(int(button)).arg(shift & ssDouble ? " double" : "");
    // Runs after the entry is written, so the press is on record even when the callback deletes
    // clients or marks this one as deleted.
    if (OnDown) OnDown(this);
  }
  void MouseUp() override { *Log << Name + QStringLiteral(" up"); }
  void DoMouseMove(TkvSceneWindow*, TShiftState, const QPoint& at, const TPoint3&) override {
    *Log << Name + QStringLiteral(" move ") + PointText(at);
  }
  // The result tells the window whether the turn was handled. WheelSteps has the opposite sign to
  // Qt's delta: 120 logs -1 and -240 logs 2.
  bool MouseWheel() override {
    *Log << Name + QStringLiteral(" wheel %1").arg(WheelSteps);
    return HandleWheel;
  }
  void Click(TkvSceneWindow*) override { *Log << Name + QStringLiteral(" click"); }
  void DblClick(TkvSceneWindow*, const QPoint& at, const TPoint3&) override {
    *Log << Name + QStringLiteral(" dblclick ") + PointText(at);
  }
  void GetCursor(int& cursor) override { cursor = WantCursor; }

  QString Name;
  QStringList* Log;
  // The default 0 consumes nothing: it can match only a key that is already 0, which is then set
  // to 0 again.
  quint16 ConsumeKey = 0;
  bool HandleWheel = false;
  int WantCursor = -1;
  QString MenuText;
  std::function<void(TRecorder*)> OnDown;
};

// The standard gestures on a clock the test sets.
class TClockedShortCuts : public TkvSceneStandartShortCuts {
public:
  using TkvSceneStandartShortCuts::TkvSceneStandartShortCuts;
  // Milliseconds, moved by hand. Limits such as 499 against 500 ms can be tested exactly, without
  // waiting and without depending on the machine's speed.
  qint64 Tick = 1000;

protected:
  qint64 GetTickCount() const override { return Tick; }
};

// Makes MouseMove callable from a test. A client's exception can then be caught at a direct call,
// instead of passing through Qt's event delivery, which does not support exceptions thrown from
// handlers.
class TTestWindow : public TkvSceneWindow {
public:
  using TkvSceneWindow::MouseMove;
  using TkvSceneWindow::TkvSceneWindow;
};

// Draws its points as a closed outline in its colour.
class TOutline : public TkvGraphicObject {
public:
  using TkvGraphicObject::TkvGraphicObject;
  // A colour reference with red in the low byte: 0x0000FF draws red and 0xFF0000 draws blue, the
  // reverse of the usual RGB notation.
  quint32 Color = 0;

protected:
  void DoDraw(TkvScene* scene) override {
    scene->SetPenColorOpaque(Color);
    scene->SetLineWidth(2);
    scene->DrawPoints(GetPoints(), true);
  }
};

// A handle on each vertex that does nothing but be picked up and put back.
class TVertexHandles : public TOutline {
public:
  using TOutline::TOutline;
  // Makes one handle per point, tied to this object and placed at the point's coordinates, so a
  // click on a vertex hits its handle. An outline of two points gives a handle count of 2.
  void CreateHandles(TKvHandleContainer* container) override {
    for (int i = 0; i < GetPointCount(); ++i) {
      auto* handle = KvNewGraphic<TKvGraphicHandle>(container);
      handle->SetGraphic(this);
      handle->GetPosition()->SetPoint(GetPoint(i)->GetPoint());
    }
  }
};

// A 400 × 200 window below a line edit (the other focusable widget), showing
// (-20, -10) .. (20, 10) at 10 pixels per unit.
class SceneWindowFixture : public ::testing::Test {
protected:
  // Builds the host, the window, the scene and the model in that order, then hooks up the log. It
  // ends in FocusWindow, so each test body starts with a focused window and an empty log.
  void SetUp() override {
    GClientsAlive = 0;
    Host = std::make_unique<QWidget>();
    Host->resize(400, 240);
    Other = new QLineEdit(Host.get());
    Other->setGeometry(0, 0, 400, 30);
    Window = new TTestWindow(Host.get());
    Window->setGeometry(0, 40, 400, 200);
    Scene = std::make_unique<RasterScene>(400, 200);
    Window->SetScene(Scene.get());
    // 40 by 20 units on 400 by 200 pixels gives 10 pixels per unit on both axes. The scene's
    // origin lands on pixel 200,100, and the pixel positions expected in the tests follow from
    // that.
    Scene->SetExtents2D(40, 20);
    Model = KvNewGraphic<TkvGraphicObject>();
    Model->SetSelectMode(3);
    Scene->SetModelObject(Model);
    new TProbe(Scene->GetInput(), QStringLiteral("root"), &Log);  // owned by the root
    // Sits below the handle container, so in a press it is heard after the root's probe and before
    // the window's clients.
    Container = new TProbe(Scene->GetHandles(), QStringLiteral("container"), &Log);
    // The window's own events come last in an ordinary press, after the handlers and the clients.
    // Their lines start with the word window to keep them apart from a client's.
    Window->OnMouseDown = [this](TkvSceneWindow*, TMouseButton, TShiftState, int x, int y) {
      Log << QStringLiteral("window down ") + PointText(QPoint(x, y));
    };
    Window->OnMouseUp = [this](TkvSceneWindow*, TMouseButton, TShiftState, int, int) { Log << QStringLiteral("window up"); };
    Window->OnMouseMove = [this](TkvSceneWindow*, TShiftState, int x, int y) {
      Log << QStringLiteral("window move ") + PointText(QPoint(x, y));
    };
    // The key is logged as the earlier receivers left it, so a key consumed by a client shows here
    // as 0.
    Window->OnKeyDown = [this](TkvSceneWindow*, quint16& key, TShiftState) { Log << QStringLiteral("window key %1").arg(key); };
    Window->OnKeyPress = [this](TkvSceneWindow*, char16_t& c) { Log << QStringLiteral("window char %1").arg(QChar(c)); };
    Window->OnClick = [this](TkvSceneWindow*) { Log << QStringLiteral("window click"); };
    Host->show();
    Host->activateWindow();
    // A widget has the keyboard focus only while its top-level window is active, so without this
    // wait the focus checks would depend on timing. A fatal failure here makes the test body be
    // skipped, while TearDown still runs.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Host.get()));
    FocusWindow();
  }
  // The order matters: the host takes the window and its clients along, and only then can the
  // counter be checked for 0. The scene goes before the model it shows, and the model is freed by
  // hand.
  void TearDown() override {
    Host.reset();  // the window and its clients
    EXPECT_EQ(GClientsAlive, 0);
    Scene.reset();
    TkvGraphicObject::Free(Model);
  }

  // Events are processed before the check so that the focus change has taken effect, and the log
  // is cleared last to drop whatever was recorded on the way.
  void FocusWindow() {
    Window->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Window->hasFocus());
    Log.clear();
  }
  void FocusOther() {
    Other->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(Window->hasFocus());
    Log.clear();
  }
  // The window keeps the client; the pointer is for setting it up. Clients are called in the order
  // they were added. Since the window already has a scene, adding one logs attached, so a test
  // that compares the whole log clears it afterwards.
  TRecorder* AddClient(const QString& name) { return KvNewSceneEvents<TRecorder>(Window, name, &Log); }

  // Scene Y grows upwards and window Y downwards: At(1, 1) is 200 + 10 and 100 - 10, that is
  // 210,90. The result follows the current centre and zoom, so the same arguments give another
  // pixel after a pan or a fit.
  QPoint At(double x, double y) const {
    const TPoint3 p(x, y, 0);
    QPoint window;
    Scene->SceneToScreen(&p, window);
    return window;
  }
  TPoint3 SceneAt(const QPoint& window) const { return Scene->ScreenToScenePoint(window.x(), window.y()); }
  // Delivers the event synchronously and straight to the window, so the real pointer plays no
  // part. The held buttons are passed in, because a drag is recognised by them and not by an
  // earlier press.
  void Move(const QPoint& at, Qt::MouseButtons buttons = Qt::NoButton) {
    QMouseEvent event(QEvent::MouseMove, at, Window->mapToGlobal(at), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(Window, &event);
  }
  // One notch is a delta of 120, positive away from the user. The result is whether the event came
  // back accepted, which shows if some client handled the turn.
  bool Wheel(const QPoint& at, int delta) {
    QWheelEvent event(at, Window->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Window, &event);
    return event.isAccepted();
  }
  TPoint3 Centre() const { return Scene->GetCenterPoint()->GetPoint(); }

  // Owns the line edit and the window as Qt children, so the two raw pointers below are dead once
  // it is reset.
  std::unique_ptr<QWidget> Host;
  QLineEdit* Other = nullptr;
  TTestWindow* Window = nullptr;
  std::unique_ptr<RasterScene> Scene;
  TkvGraphicObject* Model = nullptr;
  TProbe* Container = nullptr;
  QStringList Log;
};

// --- Presses and the focusing click

TEST_F(SceneWindowFixture, LeftClickIntoUnfocusedWindowOnlyFocusesIt) {
  AddClient(QStringLiteral("a"));
  FocusOther();
  // The release is swallowed together with the press; otherwise the log would hold the up and
  // click lines.
  QTest::mouseClick(Window, Qt::LeftButton, {}, At(1, 1));
  EXPECT_TRUE(Window->hasFocus());
  EXPECT_EQ(Log, QStringList());  // no handler, container, client, nor the control's own events

  // the next click is an ordinary one
  QTest::mouseClick(Window, Qt::LeftButton, {}, At(1, 1));
  EXPECT_TRUE(Log.contains(QStringLiteral("a down 210,90 b0")));
  EXPECT_TRUE(Log.contains(QStringLiteral("a click")));
}

TEST_F(SceneWindowFixture, RightAndMiddlePressesIntoUnfocusedWindowFocusAndGoOn) {
  AddClient(QStringLiteral("a"));
  // The two places differ on purpose: each press then comes at a new position and reports a move
  // first. At(-3, 2) is 170,80 and At(-4, 2) is 160,80.
  const struct {
    Qt::MouseButton Button;
    QPoint At;
    QString Code;
  } presses[] = {{Qt::RightButton, At(-3, 2), "170,80 b1"}, {Qt::MiddleButton, At(-4, 2), "160,80 b2"}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.Code.toStdString());
    FocusOther();
    QTest::mousePress(Window, p.Button, {}, p.At);
    EXPECT_TRUE(Window->hasFocus());
    const QString at = PointText(p.At);
    // The move made up for the press is heard by the root only; the container and the client get
    // just the press.
    EXPECT_EQ(Log, QStringList({"root move " + at, "root down " + at, "container down " + at, "a down " + p.Code,
                                "window down " + at}));
    QTest::mouseRelease(Window, p.Button, {}, p.At);
  }
}

TEST_F(SceneWindowFixture, PressAtANewPlaceDispatchesAMoveFirst) {
  TRecorder* a = AddClient(QStringLiteral("a"));
  TPoint3 pressed;
  // Keeps the scene point the client sees during the press itself, to show that the position was
  // already updated by then.
  a->OnDown = [&](TRecorder* client) { pressed = client->ScenePoint; };
  Move(At(0, 0));
  Log.clear();
  QTest::mousePress(Window, Qt::LeftButton, {}, At(2, -1));  // 220,110: the move was not reported
  EXPECT_EQ(Log, QStringList({"root move 220,110", "root down 220,110", "container down 220,110", "a down 220,110 b0",
                              "window down 220,110"}));
  ExpectNear(pressed, TPoint3(2, -1, 0));  // the cursor followed before the press
  QTest::mouseRelease(Window, Qt::LeftButton, {}, At(2, -1));

  Log.clear();
  QTest::mousePress(Window, Qt::LeftButton, {}, At(2, -1));  // same place: no move
  EXPECT_EQ(Log.first(), QStringLiteral("root down 220,110"));
  QTest::mouseRelease(Window, Qt::LeftButton, {}, At(2, -1));
}

TEST_F(SceneWindowFixture, ReleaseSkipsTheRootAndLeftReleaseAfterAPressIsAClick) {
  AddClient(QStringLiteral("a"));
  const QPoint at = At(0, 0);
  QTest::mousePress(Window, Qt::LeftButton, {}, at);
  Log.clear();
  QTest::mouseRelease(Window, Qt::LeftButton, {}, at);
  // The root has no up line. The client's click comes after all the up lines, and the window's own
  // click is the last.
  EXPECT_EQ(Log, QStringList({"container up", "a up", "window up", "a click", "window click"}));

  Log.clear();
  QTest::mouseClick(Window, Qt::RightButton, {}, at);
  EXPECT_FALSE(Log.contains(QStringLiteral("a click")));
}

TEST_F(SceneWindowFixture, DoubleClickIsAPressThenDblClickAndItsReleaseNoClick) {
  AddClient(QStringLiteral("a"));
  const QPoint at = At(0, 0);
  // Brings the window's known position to the click's place, so that no extra move line precedes
  // the presses compared below.
  Move(at);
  QTest::mouseClick(Window, Qt::LeftButton, {}, at);
  Log.clear();
  QTest::mouseDClick(Window, Qt::LeftButton, {}, at);  // Qt's event in place of the second press
  QTest::mouseRelease(Window, Qt::LeftButton, {}, at);
  // The double press runs through all receivers like a plain one, then dblclick follows. The
  // release logs its up lines but no click, so a double click gives one click in total, from its
  // first half.
  EXPECT_EQ(Log, QStringList({"root down 200,100", "container down 200,100", "a down 200,100 b0 double",
                              "window down 200,100", "a dblclick 200,100", "container up", "a up", "window up"}));
}

TEST_F(SceneWindowFixture, ContainerEndingAPressHidesItFromTheClients) {
  AddClient(QStringLiteral("a"));
  Container->EndPresses = true;
  const QPoint at = At(0, 0);
  Move(at);
  Log.clear();
  QTest::mousePress(Window, Qt::LeftButton, {}, at);
  // The ended press skips the clients, yet the window's own event still comes.
  EXPECT_EQ(Log, QStringList({"root down 200,100", "container down 200,100", "window down 200,100"}));

  // mend: an end left over from a press does not silence a disabled container's window
  Scene->GetHandles()->TkvInputHandler::SetEnabled(false);
  Log.clear();
  // EndPresses is still true here, but the disabled container's probe is not asked, so the client
  // hears this press.
  QTest::mousePress(Window, Qt::RightButton, {}, at);
  EXPECT_TRUE(Log.contains(QStringLiteral("a down 200,100 b1")));
  QTest::mouseRelease(Window, Qt::RightButton, {}, at);
  QTest::mouseRelease(Window, Qt::LeftButton, {}, at);
}

TEST_F(SceneWindowFixture, GrabbedHandleTakesThePressAndEscapeFromTheClients) {
  AddClient(QStringLiteral("command"));
  auto* outline = KvNewGraphic<TVertexHandles>(Model);
  Model->InsertChild(outline);
  outline->GetPoints()->AddXYZ(5, 5, 0);
  outline->GetPoints()->AddXYZ(-5, 5, 0);
  // Selecting the outline makes the container build its handles, one for each of the two points,
  // as the count below confirms.
  outline->SetSelected(true);
  ASSERT_EQ(Scene->GetHandles()->Count(), 2);

  QTest::mouseClick(Window, Qt::LeftButton, {}, At(5, 5));
  ASSERT_NE(Scene->GetHandles()->GetCapturedHandle(), nullptr);
  EXPECT_FALSE(Log.contains(QStringLiteral("command down 250,50 b0")));
  // The pending move has to be handled before the log is cleared, or its lines would land among
  // those expected for Escape.
  QApplication::processEvents();  // the warp's move

  Log.clear();
  QTest::keyClick(Window, Qt::Key_Escape);
  // The handle stayed captured after the click's release, and Escape lets it go. The window's own
  // key event is skipped as well, but the character that belongs to the key still arrives.
  EXPECT_EQ(Scene->GetHandles()->GetCapturedHandle(), nullptr);
  // the container ends the key before its own children and the clients
  EXPECT_EQ(Log, QStringList({"root key 27", "root char \x1b", "window char \x1b"}));
}

// --- Moves

TEST_F(SceneWindowFixture, MovesCountOnlyWhileFocused) {
  AddClient(QStringLiteral("a"));
  FocusOther();
  Move(At(1, 1));
  // Without the focus only the window's own event fires; the root, the container and the client
  // hear nothing.
  EXPECT_EQ(Log, QStringList({"window move 210,90"}));

  FocusWindow();
  Move(At(1, 1));
  EXPECT_EQ(Log, QStringList({"root move 210,90", "container move 210,90", "a move 210,90", "window move 210,90"}));
  ExpectNear(Scene->GetCursor()->GetPosition(), TPoint3(1, 1, 0));
  // A zero count shows that each BeginUpdate-like step of the move was closed again; a count left
  // above zero would mean an open bracket.
  EXPECT_EQ(Scene->GetUpdateCount(), 0);
}

TEST_F(SceneWindowFixture, MoveClosesTheUpdateBracketWhenAClientRaises) {
  TRecorder* a = AddClient(QStringLiteral("a"));
  a->OnMouseMove = [](TkvSceneWindow*, TShiftState, const QPoint&, const TPoint3&) { throw Exception("broken"); };
  // The exception has to reach the caller unchanged, and the count checked next must be 0 even
  // though the move was cut short.
  EXPECT_EQ(kvtest::ErrorOf([&] { Window->MouseMove(0, 10, 10); }), QStringLiteral("broken"));
  EXPECT_EQ(Scene->GetUpdateCount(), 0);
}

TEST_F(SceneWindowFixture, EnterAndLeaveReachTheRootOnlyWhileFocused) {
  // Sends an enter and then a leave straight to the window, so the result does not depend on where
  // the real pointer is.
  const auto cross = [&] {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), Window->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(Window, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Window, &leave);
  };
  cross();
  EXPECT_EQ(Log, QStringList({"root enter", "root leave"}));
  FocusOther();
  cross();
  EXPECT_EQ(Log, QStringList());
}

// --- Keys

TEST_F(SceneWindowFixture, KeyConsumedByTheRootReachesNothingElseButItsCharacterComes) {
  AddClient(QStringLiteral("a"));
  // The root's own event runs before its child handlers, so the probe below it already sees the 0.
  Scene->GetInput()->OnKeyDown = [](TkvInputHandler* root) {
    if (root->Key == 'A') root->Key = 0;
  };
  Log.clear();
  QTest::keyClick(Window, Qt::Key_A);
  // The container, the client and the window's key event are all skipped for a key of 0. The
  // character is delivered separately and still comes.
  EXPECT_EQ(Log, QStringList({"root key 0", "root char a", "window char a"}));

  Log.clear();
  QTest::keyClick(Window, Qt::Key_B);
  EXPECT_EQ(Log, QStringList({"root key 66", "container key 66", "a dokey 66", "a key 66", "window key 66", "root char b",
                              "window char b"}));
}

TEST_F(SceneWindowFixture, ClientConsumingAKeyStopsLaterKeyDownsNotTheirHooks) {
  AddClient(QStringLiteral("a"))->ConsumeKey = 46;
  AddClient(QStringLiteral("b"));
  Log.clear();
  QTest::keyClick(Window, Qt::Key_Delete);
  // Both clients get the dokey call, the second with 0, and neither gets the key call. Unlike a
  // key consumed by the root, this one still reaches the window's own event, as 0.
  EXPECT_EQ(Log, QStringList({"root key 46", "container key 46", "a dokey 46", "b dokey 0", "window key 0"}));
}

TEST_F(SceneWindowFixture, TabArrowsEnterAndEscapeReachTheWindow) {
  const struct {
    Qt::Key Key;
    int Code;
  } keys[] = {{Qt::Key_Tab, 9}, {Qt::Key_Backtab, 9}, {Qt::Key_Left, 37}, {Qt::Key_Up, 38}, {Qt::Key_Right, 39},
              {Qt::Key_Down, 40}, {Qt::Key_Return, 13}, {Qt::Key_Enter, 13}, {Qt::Key_Escape, 27}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.Code);
    Log.clear();
    QTest::keyClick(Window, k.Key);
    // Qt normally uses Tab and the arrows to move the focus, and the line edit could take it.
    // Keeping the focus shows that the window gets these keys itself.
    EXPECT_TRUE(Window->hasFocus());
    ASSERT_FALSE(Log.isEmpty());
    EXPECT_EQ(Log.first(), QStringLiteral("root key %1").arg(k.Code));
  }
}

TEST(SceneWindowKeys, QtKeysAsVirtualKeyCodes) {
  const struct {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    int Code;
  } cases[] = {
      {Qt::Key_Escape, {}, 27},       {Qt::Key_Return, {}, 13},        {Qt::Key_Enter, Qt::KeypadModifier, 13},
      {Qt::Key_Tab, {}, 9},           {Qt::Key_Backspace, {}, 8},      {Qt::Key_Left, {}, 37},
      {Qt::Key_Down, {}, 40},         {Qt::Key_Delete, {}, 46},        {Qt::Key_Insert, {}, 45},
      {Qt::Key_Home, {}, 36},         {Qt::Key_End, {}, 35},           {Qt::Key_PageUp, {}, 33},
      {Qt::Key_PageDown, {}, 34},     {Qt::Key_F1, {}, 112},           {Qt::Key_F12, {}, 123},
      {Qt::Key_A, {}, 65},            {Qt::Key_Z, {}, 90},             {Qt::Key_0, {}, 48},
      {Qt::Key_9, {}, 57},            {Qt::Key_5, Qt::KeypadModifier, 101}, {Qt::Key_Plus, Qt::KeypadModifier, 107},
      {Qt::Key_Space, {}, 32},        {Qt::Key_Exclam, {}, '1'},       {Qt::Key_Minus, {}, 189},
      {0x0424, {}, 'A'},              {0x0444, {}, 'A'},               {0x042F, {}, 'Z'},  // Ф, ф, Я
      {Qt::Key_unknown, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(KvVirtualKeyOf(c.Key, c.Modifiers), c.Code);
  }
  EXPECT_EQ(KvShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier, Qt::MiddleButton), ssShift | ssCtrl | ssMiddle);
  EXPECT_EQ(KvShiftStateOf(Qt::AltModifier, Qt::LeftButton | Qt::RightButton), ssAlt | ssLeft | ssRight);
}

// --- The standard gestures

TEST_F(SceneWindowFixture, SecondMiddlePressSoonAndCloseFitsTheDrawing) {
  // The outline lies far outside the view, from (100, 100) to (140, 120). Its middle (120, 110) as
  // the new centre can therefore only come from a fit.
  auto* outline = KvNewGraphic<TOutline>(Model);
  Model->InsertChild(outline);
  outline->GetPoints()->AddXYZ(100, 100, 0);
  outline->GetPoints()->AddXYZ(140, 120, 0);
  // A fit needs less than 500 ms and at most 3 pixels on each axis. The axes are judged
  // separately: 3,3 is about 4.24 pixels away and passes, while 4,0 is nearer and fails.
  const struct {
    qint64 Ms;
    int Dx, Dy;
    bool Fits;
  } cases[] = {{400, 2, 0, true}, {400, 0, -2, true}, {400, -2, 2, true}, {499, 3, 3, true},
               {600, 0, 0, false}, {500, 0, 0, false}, {400, 4, 0, false}, {400, 0, -4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Ms << " ms " << c.Dx << "," << c.Dy);
    // The previous case may have moved the centre, and the pixel positions are worked out from it.
    Scene->GetCenterPoint()->SetXYZ(0, 0, 0);
    // A new gestures client for each case starts with no counted press; it is freed at the end of
    // the case so that two of them never act together.
    auto* gestures = new TClockedShortCuts(Window);
    const QPoint first = At(0, 0);
    gestures->Tick = 5000;
    QTest::mouseClick(Window, Qt::MiddleButton, {}, first);
    // The release has already come, but it does not end a pan; that takes a move without the
    // middle button.
    EXPECT_TRUE(gestures->GetPanActive());
    EXPECT_EQ(gestures->GetMiddleClickCount(), 1);
    gestures->Tick += c.Ms;
    QTest::mousePress(Window, Qt::MiddleButton, {}, first + QPoint(c.Dx, c.Dy));
    if (c.Fits) {
      EXPECT_NEAR(Centre().X, 120, 1e-9);
      EXPECT_NEAR(Centre().Y, 110, 1e-9);
      // A fit uses up both presses, so a third one soon after would count as a first press again.
      EXPECT_EQ(gestures->GetMiddleClickCount(), 0);
    } else {
      // The few pixels between the two presses must not pan the view either.
      EXPECT_EQ(Centre(), TPoint3(0, 0, 0));
      EXPECT_EQ(gestures->GetMiddleClickCount(), 1);  // a new first press
      EXPECT_TRUE(gestures->GetPanActive());
    }
    QTest::mouseRelease(Window, Qt::MiddleButton, {}, first + QPoint(c.Dx, c.Dy));
    TkvSceneEvents::Free(gestures);
    // A fit also changes the zoom; this brings back 10 pixels per unit for the next case.
    Scene->SetExtents2D(40, 20);
  }
}

TEST_F(SceneWindowFixture, QtDoubleClickOfTheMiddleButtonCountsAsTheSecondPress) {
  auto* outline = KvNewGraphic<TOutline>(Model);
  Model->InsertChild(outline);
  outline->GetPoints()->AddXYZ(100, 100, 0);
  outline->GetPoints()->AddXYZ(140, 120, 0);
  auto* gestures = new TClockedShortCuts(Window);
  QTest::mouseClick(Window, Qt::MiddleButton, {}, At(0, 0));
  gestures->Tick += 200;
  // Qt sends a double-click event here and no second press, so the gesture must count that event
  // as the second press. It comes after 200 ms at the same place, well within the limits.
  QTest::mouseDClick(Window, Qt::MiddleButton, {}, At(0, 0));
  EXPECT_NEAR(Centre().X, 120, 1e-9);
}

TEST_F(SceneWindowFixture, MiddleDragPansKeepingTheGrabbedPointUnderTheCursor) {
  auto* gestures = new TClockedShortCuts(Window);
  const QPoint start = At(1, 1);
  Move(start);
  QTest::mousePress(Window, Qt::MiddleButton, {}, start);
  ASSERT_TRUE(gestures->GetPanActive());
  ExpectNear(gestures->GetPanStartPoint(), TPoint3(1, 1, 0));

  const QPoint to = At(4, -2);
  Move(to, Qt::MiddleButton);
  // The cursor went from (1, 1) to (4, -2), which is 3 right and 3 down, so the centre moves the
  // opposite way, from (0, 0) to (-3, 3).
  ExpectNear(Centre(), TPoint3(-3, 3, 0));
  ExpectNear(SceneAt(to), TPoint3(1, 1, 0));

  // the pan ends at the first move without the middle button, not at the release
  QTest::mouseRelease(Window, Qt::MiddleButton, {}, to);
  EXPECT_TRUE(gestures->GetPanActive());
  // This move ends the pan without panning: the centre stays where it was although the cursor went
  // 10 pixels further.
  Move(to + QPoint(10, 0));
  EXPECT_FALSE(gestures->GetPanActive());
  ExpectNear(Centre(), TPoint3(-3, 3, 0));
}

TEST_F(SceneWindowFixture, WheelZoomsAboutThePointUnderTheCursor) {
  new TkvSceneStandartShortCuts(Window);
  // A place off the centre, because a zoom about the view's centre would pass the check on the
  // fixed point if the cursor stood there.
  const QPoint at = At(6, -4);
  // towards the user (negative) widens each axis by 2 × 30 pixels' worth per notch
  for (int delta : {-120, -240, 120}) {
    SCOPED_TRACE(delta);
    // Taken again before each turn, since the step depends on the current zoom. At first 30 pixels
    // are 3 units, so a delta of -120 widens the height from 20 to 26.
    const double unitsPer30 = 30 / Scene->GetPixelsPerUnitY();
    const double before = Scene->GetExtents().Y;
    EXPECT_TRUE(Wheel(at, delta));
    EXPECT_NEAR(Scene->GetExtents().Y, before - 2 * unitsPer30 * delta / 120, 1e-9);
    ExpectNear(SceneAt(at), TPoint3(6, -4, 0));
    EXPECT_EQ(Scene->GetUpdateCount(), 0);
  }
}

TEST_F(SceneWindowFixture, WheelReachesEveryClientAndIsUnhandledWithoutOne) {
  TRecorder* a = AddClient(QStringLiteral("a"));
  AddClient(QStringLiteral("b"));
  Log.clear();
  EXPECT_FALSE(Wheel(At(0, 0), 120));
  a->HandleWheel = true;
  // One client that handles the turn is enough for the event to be accepted, and the next client
  // still hears it.
  EXPECT_TRUE(Wheel(At(0, 0), -240));
  EXPECT_EQ(Log, QStringList({"a wheel -1", "b wheel -1", "a wheel 2", "b wheel 2"}));
}

// --- The walk over the clients

TEST_F(SceneWindowFixture, ClientDeletedMidWalkGetsNothingMoreAndGoesAtTheEnd) {
  TRecorder* a = AddClient(QStringLiteral("a"));
  TRecorder* b = AddClient(QStringLiteral("b"));
  AddClient(QStringLiteral("c"));
  // Marks a client that comes later in the same walk, so its turn must be skipped.
  a->OnDown = [&](TRecorder*) { b->Delete(); };
  Move(At(0, 0));
  Log.clear();
  QTest::mousePress(Window, Qt::RightButton, {}, At(0, 0));
  // The button suffix is written by the recorders only, so the filter leaves out the lines of the
  // root, the container and the window.
  EXPECT_EQ(Log.filter(QStringLiteral("down 200,100 b1")), QStringList({"a down 200,100 b1", "c down 200,100 b1"}));
  // The marked client is destroyed once the walk is over, not merely left out of it.
  EXPECT_EQ(GClientsAlive, 2);
  EXPECT_EQ(Window->GetEvents()->Count(), 2);
}

TEST_F(SceneWindowFixture, ClientDeletedOutsideAWalkIsSkippedEvenWhenFirst) {
  TRecorder* a = AddClient(QStringLiteral("a"));
  AddClient(QStringLiteral("b"));
  a->Delete();
  Log.clear();
  QTest::keyClick(Window, Qt::Key_F5);
  // The marked client gets neither key call. The walk still clears it away at its end, which is
  // where its detached line comes from, before the window's own event.
  EXPECT_EQ(Log, QStringList({"root key 116", "container key 116", "b dokey 116", "b key 116", "a detached", "window key 116"}));
  EXPECT_EQ(GClientsAlive, 1);
}

TEST_F(SceneWindowFixture, NestedWalkKeepsTheOuterPlaceAndDestroysNothingEarly) {
  TRecorder* a = AddClient(QStringLiteral("a"));
  TRecorder* b = AddClient(QStringLiteral("b"));
  AddClient(QStringLiteral("c"));
  a->OnDown = [&](TRecorder* self) {
    self->Delete();
    Window->GetPopupMenu();  // a walk inside this client's own turn
    // The inner walk must not destroy the marked client: its own callback is still running, and
    // its memory would go from under it. Only the end of the outer walk may do that.
    EXPECT_EQ(GClientsAlive, 3);
    delete b;  // destroyed outright: the walk goes on with the next one
  };
  Move(At(0, 0));
  Log.clear();
  QTest::mousePress(Window, Qt::RightButton, {}, At(0, 0));
  EXPECT_EQ(Log.filter(QStringLiteral("down 200,100 b1")), QStringList({"a down 200,100 b1", "c down 200,100 b1"}));
  // One client was destroyed inside the callback and the marked one after the outer walk, so only
  // the third is left.
  EXPECT_EQ(GClientsAlive, 1);
}

TEST(SceneEventsCollection, WithoutAWindowRaises) {
  EXPECT_EQ(kvtest::ErrorOf([] { TkvSceneEventsCollection collection(nullptr); }),
            QStringLiteral("Не указано окно, владелец коллекции событий окна сцены."));
  TkvSceneWindow window;
  EXPECT_EQ(kvtest::ErrorOf([&] { window.GetEvents()->Item(0); }), Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {0}));
}

// --- Popup menu

TEST_F(SceneWindowFixture, PopupMenuRules) {
  TRecorder* a = AddClient(QStringLiteral("a"));
  AddClient(QStringLiteral("b"));
  Log.clear();
  EXPECT_EQ(Window->GetPopupMenu(), nullptr);  // the clients add nothing
  // An empty result does not mean the clients were passed over: both were asked.
  EXPECT_EQ(Log, QStringList({"a menu", "b menu"}));

  a->MenuText = QStringLiteral("Свойства");
  QMenu* menu = Window->GetPopupMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Свойства"));
  EXPECT_EQ(Window->GetPopupMenu()->actions().size(), 1);  // cleared before it is filled again

  QMenu assigned;
  Window->SetAssignedPopupMenu(&assigned);
  Log.clear();
  EXPECT_EQ(Window->GetPopupMenu(), &assigned);
  EXPECT_EQ(Log, QStringList());  // the clients are not asked

  // An assigned menu wins over the clients' items, so it has to be taken away before the case
  // without a scene can show anything.
  Window->SetAssignedPopupMenu(nullptr);
  // The client still has its menu text, so a null result here comes from the missing scene alone.
  Window->SetScene(nullptr);
  Log.clear();
  EXPECT_EQ(Window->GetPopupMenu(), nullptr);
  EXPECT_EQ(Log, QStringList());
}

// --- Scene binding and cursors

TEST_F(SceneWindowFixture, CursorHiddenWhileTheSceneDrawsItsCrossAndHasTheFocus) {
  EXPECT_EQ(Window->GetWindowCursor(), KvCursorNone);
  EXPECT_EQ(Window->cursor().shape(), Qt::BlankCursor);
  FocusOther();
  EXPECT_EQ(Window->GetWindowCursor(), KvCursorDefault);
  EXPECT_EQ(Window->cursor().shape(), Qt::ArrowCursor);
  FocusWindow();
  // The other of the two conditions: the focus is back, but the scene no longer draws its cross,
  // so the ordinary cursor must show.
  Scene->GetCursor()->SetVisible(false);
  Window->UpdateCursor();
  EXPECT_EQ(Window->GetWindowCursor(), KvCursorDefault);
}

// mend: the hidden cursor (-1) a client replaced comes back too, not the client's second one
TEST_F(SceneWindowFixture, ClientCursorIsRestoredWhenTheClientGoes) {
  TRecorder* a = AddClient(QStringLiteral("a"));
  a->WantCursor = -3;
  Move(At(0, 0));
  EXPECT_EQ(Window->GetWindowCursor(), -3);
  EXPECT_EQ(Window->cursor().shape(), Qt::CrossCursor);
  EXPECT_TRUE(a->GetCursorSaved());
  // The replaced cursor is itself the hidden one, a valid value, so whether something was saved is
  // kept in a flag of its own.
  EXPECT_EQ(a->GetSavedCursor(), KvCursorNone);
  // A second wish of the same client must not overwrite the saved cursor, or the client's first
  // one, -3, would come back when it goes.
  a->WantCursor = -21;
  Move(At(1, 0));
  EXPECT_EQ(Window->GetWindowCursor(), -21);
  delete a;
  EXPECT_EQ(Window->GetWindowCursor(), KvCursorNone);
  EXPECT_EQ(Window->cursor().shape(), Qt::BlankCursor);

  TRecorder* b = AddClient(QStringLiteral("b"));
  // Starts the second round from another cursor, to show that the one actually replaced is
  // restored and not a fixed value.
  Window->SetWindowCursor(KvCursorDefault);
  b->WantCursor = -22;
  Move(At(2, 0));
  EXPECT_EQ(Window->cursor().shape(), Qt::SizeAllCursor);
  TkvSceneEvents::Free(b);
  EXPECT_EQ(Window->GetWindowCursor(), KvCursorDefault);
}

TEST_F(SceneWindowFixture, SceneExchangeTellsTheClientsAndBindsTheWindow) {
  TRecorder* a = AddClient(QStringLiteral("a"));
  EXPECT_EQ(Log, QStringList({"a attached"}));  // it came to a window with a scene
  EXPECT_EQ(Scene->GetWindow(), Window);
  EXPECT_EQ(Scene->GetWindowHandle(), static_cast<IkvSceneWindowHandle*>(Window));

  RasterScene second(100, 100);
  Log.clear();
  Window->SetScene(&second);
  // The client hears the old scene go before the new one comes.
  EXPECT_EQ(Log, QStringList({"a detached", "a attached"}));
  EXPECT_EQ(Scene->GetWindow(), nullptr);
  EXPECT_EQ(Scene->GetWindowHandle(), nullptr);
  // The scene was made 100 by 100 and takes the window's size on binding; below it follows a later
  // resize too.
  EXPECT_EQ(second.GetWidth(), 400);
  EXPECT_EQ(second.GetHeight(), 200);

  Window->resize(300, 150);
  EXPECT_EQ(second.GetWidth(), 300);
  EXPECT_EQ(second.GetHeight(), 150);

  Log.clear();
  TkvSceneWindow other;
  a->SetWindow(&other);  // to a window without a scene
  EXPECT_EQ(Log, QStringList({"a detached"}));
  EXPECT_EQ(Window->GetEvents()->Count(), 0);
  EXPECT_EQ(a->GetWindow(), &other);
  // Brings the client back before the local window is destroyed, since a client goes with the
  // window it belongs to.
  a->SetWindow(Window);
  // The second scene is a local object, so it is unbound before the test ends.
  Window->SetScene(nullptr);
  EXPECT_EQ(Window->GetScene(), nullptr);
}

// mend: neither side keeps a dangling reference when the other goes first
TEST(SceneWindowLifetime, SceneOrWindowDestroyedFirst) {
  auto window = std::make_unique<TkvSceneWindow>();
  {
    // The inner block destroys the scene while the window lives on; the second half of the test
    // goes the other way round.
    RasterScene scene(50, 50);
    window->SetScene(&scene);
  }
  EXPECT_EQ(window->GetScene(), nullptr);
  RasterScene scene(50, 50);
  window->SetScene(&scene);
  window.reset();
  EXPECT_EQ(scene.GetWindow(), nullptr);
  EXPECT_EQ(scene.GetWindowHandle(), nullptr);
}

// --- What the window shows

TEST_F(SceneWindowFixture, PaintShowsTheScenesPictureAndSavesAShot) {
  // One shape for each colour channel, so that swapped red and blue would show up in the pixels
  // checked below.
  const struct {
    std::initializer_list<TPoint3> Points;
    quint32 Color;
  } shapes[] = {{{{-15, -5, 0}, {-5, -5, 0}, {-5, 5, 0}, {-15, 5, 0}}, 0x0000FF},
                {{{0, -6, 0}, {8, -6, 0}, {4, 6, 0}}, 0x008000},
                {{{10, 0, 0}, {18, 0, 0}}, 0xFF0000}};
  for (const auto& s : shapes) {
    auto* outline = KvNewGraphic<TOutline>(Model);
    Model->InsertChild(outline);
    for (const TPoint3& p : s.Points) outline->GetPoints()->AddPoint(p);
    outline->Color = s.Color;
  }
  Move(At(-10, 0));  // the cross over the square's middle
  const QImage shot = Window->grab().toImage();
  // The pixel checks take one image pixel per window pixel, so the size has to match exactly
  // before they mean anything.
  ASSERT_EQ(shot.size(), QSize(400, 200));
  EXPECT_EQ(shot.pixelColor(At(-15, 0)), QColor(255, 0, 0));  // colour references: red in the low byte
  // The base of the triangle lies on row 160; the pixel is taken one row higher, which the line, 2
  // pixels wide, also covers.
  EXPECT_EQ(shot.pixelColor(At(4, -6) - QPoint(0, 1)), QColor(0, 128, 0));
  EXPECT_EQ(shot.pixelColor(At(14, 0)), QColor(0, 0, 255));
  const QPoint onCross = At(-10, 0) + QPoint(20, 0);
  // The arm may be drawn on row 100 or on row 99, so black on either of them will do, 20 pixels
  // right of the cross's middle.
  EXPECT_TRUE(shot.pixelColor(onCross) == Qt::black || shot.pixelColor(onCross - QPoint(0, 1)) == Qt::black);
  EXPECT_EQ(shot.pixelColor(At(-10, 8)), QColor(255, 255, 255));

  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves no half-written picture behind.
  QSaveFile file(QDir(kvtest::ScreenshotDir()).filePath(QStringLiteral("scenewindow_objects.png")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_TRUE(shot.save(&file, "PNG"));
  EXPECT_TRUE(file.commit());
}

}  // namespace kv_scenewindow_test
