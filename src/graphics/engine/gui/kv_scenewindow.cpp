/*
 * Turns Qt's widget events into scene input and shows the scene in the widget. Presses, moves and
 * keys are translated to Windows-style buttons, shift flags and key codes, then go to the scene's
 * root input handler, its handle container, the attached event clients and last the window's own
 * callbacks; clicks, double clicks and wheel turns go straight to the clients. The receivers'
 * methods mostly take no arguments, so their public fields must be filled before each call.
 * Clients sit in a collection whose walks may nest and survive removals, and clients marked
 * deleted are destroyed when the outermost walk ends. The picture comes from the scene's image, or
 * from a child widget when a surface factory supplies one.
 */
#include "graphics/engine/gui/kv_scenewindow.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scenecursor.h"
#include "graphics/engine/kv_sceneinput.h"
#include "graphics/engine/kv_sceneview.h"
#include "platform/sysutils.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace {

// Maps the negative cursor numbers to Qt shapes; a number without a case gives the plain arrow.
// KvCursorDefault does not get here from SetWindowCursor, which unsets the cursor for it instead.
Qt::CursorShape SceneWindowCursorShape(int cursor) {
  switch (cursor) {
    case KvCursorNone: return Qt::BlankCursor;
    case -3: return Qt::CrossCursor;
    case -4: return Qt::IBeamCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -10: return Qt::UpArrowCursor;
    case -11: return Qt::WaitCursor;
    case -12: return Qt::DragMoveCursor;
    case -13: case -18: return Qt::ForbiddenCursor;
    case -14: return Qt::SplitHCursor;
    case -15: return Qt::SplitVCursor;
    case -19: return Qt::BusyCursor;
    case -20: return Qt::WhatsThisCursor;
    case -21: return Qt::PointingHandCursor;
    case -22: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

// False leaves button untouched, and the Qt handlers then pass the event to QWidget. That is the
// way of the extra side buttons.
bool SceneWindowButtonOf(Qt::MouseButton qtButton, TMouseButton& button) {
  switch (qtButton) {
    case Qt::LeftButton: button = mbLeft; return true;
    case Qt::RightButton: button = mbRight; return true;
    case Qt::MiddleButton: button = mbMiddle; return true;
    default: return false;
  }
}

// The Russian layout's letters on the keys of the Latin one (ЙЦУКЕН over QWERTY).
quint16 SceneWindowCyrillicKey(char16_t upper) {
  // Pairs with codes by position, so both arrays must keep the same order. The letter at index 0
  // gives 'Q', the one at index 10 gives 'A'.
  static const char16_t letters[] = u"ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬХЪЖЭБЮЁ";
  static const quint16 codes[] = {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 'A', 'S', 'D', 'F', 'G', 'H', 'J',
                                  'K', 'L', 'Z', 'X', 'C', 'V', 'B', 'N', 'M', 219, 221, 186, 222, 188, 190, 192};
  // Bounded by codes, because letters has one element more: the literal's terminating zero.
  for (size_t i = 0; i < std::size(codes); ++i)
    if (letters[i] == upper) return codes[i];
  return 0;
}

// Punctuation, shifted or not, as the key of the US layout it lies on.
quint16 SceneWindowPunctuationKey(int key) {
  static const struct {
    char Plain, Shifted;
    quint16 Code;
  } keys[] = {{';', ':', 186}, {'=', '+', 187}, {',', '<', 188}, {'-', '_', 189}, {'.', '>', 190}, {'/', '?', 191},
              {'`', '~', 192}, {'[', '{', 219}, {'\\', '|', 220}, {']', '}', 221}, {'\'', '"', 222}};
  for (const auto& k : keys)
    if (key == k.Plain || key == k.Shifted) return k.Code;
  // The index is the digit: ')' is at 0 and gives '0', '%' is at 5 and gives '5'. This holds for
  // the US layout, like the table above.
  static const char shiftedDigits[] = ")!@#$%^&*(";
  for (int digit = 0; digit < 10; ++digit)
    if (key == shiftedDigits[digit]) return quint16('0' + digit);
  return 0;
}

// Monotonic: a tick count that never wraps.
qint64 SceneWindowTicks() {
  // Starts at the first call, so the value has no meaning of its own; callers compare two
  // readings.
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock.elapsed();
}

}  // namespace

// Gives the Windows virtual key code for a Qt key, or 0 when there is none; keyPressEvent then
// sends no key down but still delivers the characters.
quint16 KvVirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  // The keypad comes first because Qt uses the same key values for its digits and signs as for the
  // main block. Key_5 with the keypad modifier gives 96 + 5 = 101, without it 53. Keypad keys
  // without a case here, such as Enter or the arrows, fall through to the general mapping.
  if (modifiers & Qt::KeypadModifier) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return quint16(96 + qtKey - Qt::Key_0);
    switch (qtKey) {
      case Qt::Key_Asterisk: return 106;
      case Qt::Key_Plus: return 107;
      case Qt::Key_Minus: return 109;
      case Qt::Key_Period: case Qt::Key_Comma: return 110;
      case Qt::Key_Slash: return 111;
      default: break;
    }
  }
  // Qt's values for letters and digits are their ASCII codes, which are the virtual key codes as
  // well, so no table is needed.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return quint16(qtKey);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return quint16(qtKey);
  // F1 gives 112 and the rest follow in order: F5 gives 112 + 4 = 116.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return quint16(112 + qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    default: break;
  }
  // Letters, digits and space have returned by now, so what is left of printable ASCII is
  // punctuation.
  if (qtKey > 0x20 && qtKey < 0x7F) return SceneWindowPunctuationKey(qtKey);
  // The table holds capitals, hence the conversion before the lookup.
  if (qtKey >= 0x400 && qtKey <= 0x4FF) return SceneWindowCyrillicKey(QChar(char16_t(qtKey)).toUpper().unicode());
  return 0;
}

// Does not set ssDouble: Qt reports a double press as an event of its own, and
// mouseDoubleClickEvent adds the flag.
TShiftState KvShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  if (buttons & Qt::RightButton) shift |= ssRight;
  if (buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

// --- TkvSceneEventsCollection

TkvSceneEventsCollection::TkvSceneEventsCollection(TkvSceneWindow* window) : FWindow(window) {
  if (!window) throw Exception(QStringLiteral("Не указано окно, владелец коллекции событий окна сцены."));
}

// Free takes the client out of FItems through SetWindow(nullptr) before deleting it, so the list
// shrinks with each pass and the loop ends.
TkvSceneEventsCollection::~TkvSceneEventsCollection() {
  while (!FItems.empty()) TkvSceneEvents::Free(FItems.back());
}

TkvSceneEvents* TkvSceneEventsCollection::Item(int index) const {
  if (index < 0 || index >= Count())
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index}));
  return FItems[size_t(index)];
}

int TkvSceneEventsCollection::IndexOf(const TkvSceneEvents* client) const {
  const auto found = std::find(FItems.begin(), FItems.end(), client);
  return found == FItems.end() ? -1 : int(found - FItems.begin());
}

// Moves forward from FIndex to the first client not marked deleted, and may stay where it is. Past
// the end FIndex equals Count() and FCurrent is null.
bool TkvSceneEventsCollection::SeekLive() {
  while (FIndex < Count() && FItems[size_t(FIndex)]->GetDeleted()) ++FIndex;
  FCurrent = FIndex < Count() ? FItems[size_t(FIndex)] : nullptr;
  return FCurrent != nullptr;
}

bool TkvSceneEventsCollection::First() {
  FIndex = 0;
  return SeekLive();
}

// The end of a plain First/Next walk is also the point where deleted clients are destroyed. A loop
// left early skips that and leaves them to a later walk.
bool TkvSceneEventsCollection::Next() {
  ++FIndex;
  if (SeekLive()) return true;
  // inside a ForEach the outermost walk destroys them when it ends
  if (FWalks.empty()) DestroyDeleted();
  return false;
}

void TkvSceneEventsCollection::DestroyDeleted() {
  // Backwards, so that erasing one entry does not shift those still to be checked.
  for (int i = Count() - 1; i >= 0; --i) {
    if (i >= Count()) continue;  // a destroyed client took others with it
    TkvSceneEvents* client = FItems[size_t(i)];
    if (client->GetDeleted()) TkvSceneEvents::Free(client);
  }
}

// Runs body on each live client and may be called again from inside body. FWalks holds one
// position per running walk, innermost last, and Remove corrects them all. Clients added meanwhile
// are appended, so a running walk still reaches them.
void TkvSceneEventsCollection::ForEach(const std::function<void(TkvSceneEvents* client)>& body) {
  FWalks.push_back(-1);
  // Runs on the normal way out and on an exception alike. It hands the shared position back to the
  // enclosing walk; deleted clients must wait for the outermost one, since an outer body may still
  // be working with them.
  const auto leave = [this] {
    FWalks.pop_back();
    FIndex = FWalks.empty() ? -1 : FWalks.back();
    FCurrent = FIndex >= 0 && FIndex < Count() ? FItems[size_t(FIndex)] : nullptr;
    if (FWalks.empty()) DestroyDeleted();
  };
  try {
    bool more = First();
    while (more) {
      FWalks.back() = FIndex;
      body(FCurrent);
      // The saved position also reflects removals made by body. If client 2 removed itself, the
      // position is now 1 and Next goes to 2, where the following client has moved.
      FIndex = FWalks.back();  // a walk inside the body moved the shared position
      more = Next();
    }
  } catch (...) {
    leave();
    throw;
  }
  leave();
}

void TkvSceneEventsCollection::Insert(TkvSceneEvents* client) {
  FItems.push_back(client);
  client->FCollection = this;
}

// A client that is not in the list is ignored.
void TkvSceneEventsCollection::Remove(TkvSceneEvents* client) {
  const int index = IndexOf(client);
  if (index < 0) return;
  FItems.erase(FItems.begin() + index);
  // From here on the client has no window and no scene, since it finds both through FCollection.
  client->FCollection = nullptr;
  // running walks keep their place: the next client is the one after the removed one
  if (index <= FIndex) --FIndex;
  for (int& walk : FWalks)
    if (index <= walk) --walk;
  if (FCurrent == client) FCurrent = nullptr;
}

// --- TkvSceneEvents

TkvSceneEvents::TkvSceneEvents(TkvSceneWindow* window) { SetWindow(window); }

TkvSceneEvents::~TkvSceneEvents() {
  RestoreCursor();
  SetWindow(nullptr);
}

// Restores the cursor and detaches while the client is still a complete object; in the base
// destructor an override of a derived class would no longer be reached. The destructor repeats
// both steps, which then find no window and do nothing.
void TkvSceneEvents::Free(TkvSceneEvents* client) {
  if (!client) return;
  client->RestoreCursor();
  client->SetWindow(nullptr);
  delete client;
}

TkvSceneWindow* TkvSceneEvents::GetWindow() const { return FCollection ? FCollection->GetWindow() : nullptr; }

TkvScene* TkvSceneEvents::GetScene() const {
  TkvSceneWindow* window = GetWindow();
  return window ? window->GetScene() : nullptr;
}

// The order matters: SceneDetached runs while GetScene still gives the old scene, SceneAttached
// once it gives the new one. With a window that has no scene yet, neither is called here, and the
// window's SetScene makes the attach call later.
void TkvSceneEvents::SetWindow(TkvSceneWindow* window) {
  if (window == GetWindow()) return;
  if (GetScene()) SceneDetached();
  if (FCollection) FCollection->Remove(this);
  if (window) window->GetEvents()->Insert(this);
  if (GetScene()) SceneAttached();
}

void TkvSceneEvents::SetWindowCursor(int cursor) {
  TkvSceneWindow* window = GetWindow();
  if (!window || window->GetWindowCursor() == cursor) return;
  // Saved at the first change only, so after several changes RestoreCursor goes back to the cursor
  // from before the first.
  if (!FCursorSaved) {
    FSavedCursor = qint16(window->GetWindowCursor());
    FCursorSaved = true;
  }
  window->SetWindowCursor(cursor);
}

void TkvSceneEvents::RestoreCursor() {
  // a flag of its own: the hidden cursor (-1) is a cursor to restore as well
  if (!FCursorSaved) return;
  if (TkvSceneWindow* window = GetWindow()) window->SetWindowCursor(FSavedCursor);
}

void TkvSceneEvents::UpdateCursor() {
  // Stands for "no wish": if GetCursor leaves it at -1, the window's cursor stays as it is.
  int cursor = -1;
  GetCursor(cursor);
  if (cursor != -1) SetWindowCursor(cursor);
}

// The key is passed by reference, so a handler can consume it by setting it to 0.
void TkvSceneEvents::KeyDown(TkvSceneWindow* window, quint16& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(window, key, shift);
}

// The assigned event runs before the class's own handling, and so it does in MouseMove.
void TkvSceneEvents::MouseDown() {
  if (OnMouseDown) OnMouseDown(GetWindow(), Button, Shift, MousePos, ScenePoint);
  DoMouseDown(GetWindow(), Button, Shift, MousePos, ScenePoint);
}

void TkvSceneEvents::MouseMove() {
  if (OnMouseMove) OnMouseMove(GetWindow(), Shift, MousePos, ScenePoint);
  DoMouseMove(GetWindow(), Shift, MousePos, ScenePoint);
}

bool TkvSceneEvents::MouseWheel() {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(GetWindow(), Shift, handled, ScenePoint, MousePos, WheelDelta);
  return handled;
}

void TkvSceneEvents::DblClick(TkvSceneWindow* window, const QPoint& windowPoint, const TPoint3& scenePoint) {
  if (OnDblClick) OnDblClick(window, windowPoint, scenePoint);
}

// --- TkvSceneStandartShortCuts

TkvSceneStandartShortCuts::TkvSceneStandartShortCuts(TkvSceneWindow* window) : TkvSceneEvents(window) {}

qint64 TkvSceneStandartShortCuts::GetTickCount() const { return SceneWindowTicks(); }

QPoint TkvSceneStandartShortCuts::GetScreenCursorPos() const {
  // the press position: the platform may not report the cursor itself (offscreen, Wayland)
  TkvSceneWindow* window = GetWindow();
  return window ? window->mapToGlobal(MousePos) : MousePos;
}

// The view's handler methods take no arguments and read these fields, so this must come before
// each mouse dispatch.
void TkvSceneStandartShortCuts::FeedView(TkvSceneView* view) const {
  view->Button = Button;
  view->Shift = Shift;
  view->MousePos = MousePos;
  view->ScenePoint = ScenePoint;
  view->WheelSteps = WheelSteps;
}

// The view's Key is not copied back here, so clearing it there does not by itself consume the key
// for the window.
void TkvSceneStandartShortCuts::DoKeyDown() {
  TkvScene* scene = GetScene();
  TkvSceneView* view = scene ? scene->GetView() : nullptr;
  if (!view) return;
  view->Shift = Shift;
  view->Key = Key;
  view->KeyDown();
}

// Feeds the view, calls the given handler method on it and tells whether the view is terminated
// afterwards. True makes the callers skip their standard action, so the view has precedence over
// pan and zoom.
bool TkvSceneStandartShortCuts::ViewEnded(void (TkvInputHandler::*dispatch)()) const {
  TkvScene* scene = GetScene();
  TkvSceneView* view = scene ? scene->GetView() : nullptr;
  if (!view) return false;
  FeedView(view);
  (view->*dispatch)();
  return view->GetTerminated();
}

void TkvSceneStandartShortCuts::MouseDown() {
  TkvScene* scene = GetScene();
  if (!scene || ViewEnded(&TkvInputHandler::MouseDown)) return;
  if (Button != mbMiddle) return;
  // A second middle press close in time and place shows the whole scene. The time must be below
  // DoublePressMs; the distance may equal DoublePressPixels, measured per axis. The count goes
  // back to 0 in either case, so a third quick press starts a new pair.
  if (FMiddleClickCount == 1) {
    const QPoint at = GetScreenCursorPos();
    const qint64 now = GetTickCount();
    FMiddleClickCount = 0;
    if (now - FMiddleClickTime < DoublePressMs && std::abs(at.x() - FMiddleClickPos.x()) <= DoublePressPixels &&
        std::abs(at.y() - FMiddleClickPos.y()) <= DoublePressPixels) {
      scene->ZoomAll();
      return;
    }
  }
  // A second press that came too late or too far away ends up here with count 0 and becomes the
  // first press of a new pair.
  if (++FMiddleClickCount == 1) {
    FMiddleClickPos = GetScreenCursorPos();
    FMiddleClickTime = GetTickCount();
  }
  // The point grabbed, in scene coordinates. It stays fixed for the whole pan, and each move
  // brings it back under the cursor.
  if (!FPanActive) {
    FPanActive = true;
    FPanStartPoint = ScenePoint;
  }
}

void TkvSceneStandartShortCuts::MouseUp() { ViewEnded(&TkvInputHandler::MouseUp); }

void TkvSceneStandartShortCuts::MouseMove() {
  TkvScene* scene = GetScene();
  if (!scene || ViewEnded(&TkvInputHandler::MouseMove)) return;
  if (!FPanActive) return;
  // The end of a pan is noticed by the missing button in the next move, not by MouseUp, so a
  // release the window did not get ends it too.
  if (!(Shift & ssMiddle)) {
    FPanActive = false;
    return;
  }
  // The centre moves against the drag. Grabbed at x = 10 with the cursor now over 13, the centre
  // goes by -3 and the cursor is over 10 again, which is why FPanStartPoint needs no update.
  scene->GetCenterPoint()->Offset(-(ScenePoint - FPanStartPoint));
}

bool TkvSceneStandartShortCuts::MouseWheel() {
  TkvScene* scene = GetScene();
  if (!scene) return true;
  // A pixel amount turned into scene units at the current zoom, so a wheel step has the same size
  // on the screen at each scale. One notch with delta 120 gives WheelSteps -1 and a negative step.
  const double step = scene->PixelsToScene(WheelZoomPixels) * WheelSteps;
  if (TkvSceneView* view = scene->GetView()) {
    FeedView(view);
    if (view->MouseWheel()) return true;
  }
  // Zooms about the mouse: the same pixel is converted before and after the change, and the centre
  // takes up the difference. If it showed x = 10 and now shows 12, the centre moves by -2 and 10
  // is back under the mouse.
  KvInUpdate(*scene, [&] {
    const TPoint3 before = scene->ScreenToScenePoint(MousePos.x(), MousePos.y());
    scene->GrowView(step, step);
    const TPoint3 after = scene->ScreenToScenePoint(MousePos.x(), MousePos.y());
    scene->GetCenterPoint()->Offset(-(after - before));
  });
  return true;
}

// --- TkvSceneWindow

TkvSceneSurfaceFactory& KvSceneSurfaceFactory() {
  // Returned by reference so that it can be assigned from outside. While it is empty, windows
  // paint their scene themselves. A change has no effect on a window until its next SetScene.
  static TkvSceneSurfaceFactory factory;
  return factory;
}

// The window's own surface: the scene reads the window's resolution from it.
class TkvSceneWindow::TSurface : public TkvDrawSurface {
public:
  explicit TSurface(const QWidget* window) : FWindow(window) {}
  // Read from the widget at each call, not stored, so the value follows the window to a screen of
  // another resolution.
  double LogicalDpiY() const override { return FWindow->logicalDpiY(); }

private:
  const QWidget* FWindow;
};

TkvSceneWindow::TkvSceneWindow(QWidget* parent)
    : QWidget(parent), FEvents(std::make_unique<TkvSceneEventsCollection>(this)), FSurface(std::make_unique<TSurface>(this)) {
  // a tab stop that a click does not focus: the press handling decides what a focusing click does
  setFocusPolicy(Qt::TabFocus);
  // Without tracking Qt sends moves only while a button is held, and the scene's cursor would not
  // follow the mouse.
  setMouseTracking(true);
  setAttribute(Qt::WA_InputMethodEnabled, false);
}

TkvSceneWindow::~TkvSceneWindow() {
  // First, because clients going away restore the window's cursor and detach from the scene, and
  // both need this window intact.
  FEvents.reset();
  DropSurfaceChild();
  // The scene may have been given to another window since, and that link must stay. FSurface is a
  // member and outlives this line, so the scene lets go of it first.
  if (TkvScene* scene = GetScene(); scene && scene->GetWindow() == this) scene->SetWindow(nullptr, nullptr);
}

void TkvSceneWindow::SetScene(TkvScene* scene) {
  // Setting the same scene again does nothing; in particular the clients are not detached and
  // attached anew.
  if (scene == GetScene()) return;
  if (TkvScene* old = GetScene()) {
    SetWindowCursor(KvCursorDefault);
    DropSurfaceChild();
    old->SetWindow(nullptr, nullptr);
    // FScene still holds the old scene here, so clients can reach it while they detach. Going by
    // index also includes clients marked deleted, which ForEach would skip.
    for (int i = 0; i < FEvents->Count(); ++i) FEvents->Item(i)->SceneDetached();
  }
  FScene = scene;
  if (scene) {
    if (scene->GetCursor() && scene->GetCursor()->GetVisible()) SetWindowCursor(KvCursorNone);
    scene->SetWindow(this, this);
    // A resize event comes only when the size changes, so a scene set later has to be told the
    // current size here.
    scene->SetViewportSize(width(), height());
    MakeSurfaceChild(scene);
    update();
    for (int i = 0; i < FEvents->Count(); ++i) FEvents->Item(i)->SceneAttached();
  }
  UpdateCursor();
}

// The system cursor is hidden only while the window has the focus. Without it MouseMove does not
// feed the scene, so the scene's own cursor would stand still and the user would see none moving.
void TkvSceneWindow::UpdateCursor() {
  TkvScene* scene = GetScene();
  const bool hidden = scene && scene->GetCursor() && scene->GetCursor()->GetVisible() && hasFocus();
  SetWindowCursor(hidden ? KvCursorNone : KvCursorDefault);
}

void TkvSceneWindow::SetWindowCursor(int cursor) {
  // The number is kept beside Qt's cursor because GetWindowCursor and SetSceneCursor report it,
  // and clients save it for restoring.
  FCursor = cursor;
  if (cursor == KvCursorDefault)
    unsetCursor();
  else
    setCursor(SceneWindowCursorShape(cursor));
}

// An assigned menu takes precedence. Otherwise the clients fill one anew for each request; null
// means nobody had an entry, and contextMenuEvent then leaves the request to the parent.
QMenu* TkvSceneWindow::GetPopupMenu() {
  if (QMenu* assigned = GetAssignedPopupMenu()) return assigned;
  if (!GetScene()) return nullptr;
  if (FPopupMenu)
    FPopupMenu->clear();
  else
    FPopupMenu = new QMenu(this);
  FEvents->ForEach([this](TkvSceneEvents* client) { client->FillPopupMenu(FPopupMenu); });
  if (FPopupMenu->isEmpty()) {
    delete FPopupMenu;
    FPopupMenu = nullptr;
  }
  return FPopupMenu;
}

TkvDrawSurface* TkvSceneWindow::AcquireSurface() { return FSurface.get(); }

// Nothing to give back: there is one surface, owned by the window for its whole life.
void TkvSceneWindow::ReleaseSurface(TkvDrawSurface* /*surface*/) {}

void TkvSceneWindow::InvalidateScene() {
  update();
  if (FSurfaceChild) FSurfaceChild->update();
}

// A missing factory or a null result is no error: FSurfaceChild stays empty and paintEvent draws
// the scene.
void TkvSceneWindow::MakeSurfaceChild(TkvScene* scene) {
  const TkvSceneSurfaceFactory& factory = KvSceneSurfaceFactory();
  QWidget* child = factory ? factory(this, scene) : nullptr;
  if (!child) return;
  child->setParent(this);
  // the window keeps the focus and gets every mouse event, so its routing sees them all
  child->setFocusPolicy(Qt::NoFocus);
  child->setAttribute(Qt::WA_TransparentForMouseEvents);
  child->setGeometry(rect());
  // Qt does not show a child by itself when it is added to a parent that is already visible.
  child->show();
  FSurfaceChild = child;
}

// FSurfaceChild becomes null by itself when the widget dies, and deleting null does nothing, so
// this can be called at any time.
void TkvSceneWindow::DropSurfaceChild() { delete FSurfaceChild.data(); }

// Returns the previous cursor so that the caller can put it back.
int TkvSceneWindow::SetSceneCursor(int cursor) {
  const int old = FCursor;
  SetWindowCursor(cursor);
  return old;
}

// False tells the caller that the pointer stayed where it was.
bool TkvSceneWindow::WarpCursor(const QPoint& windowPoint) {
  // Wayland does not let a client move the pointer
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
  QCursor::setPos(mapToGlobal(windowPoint));
  return true;
}

// --- Painting and size

void TkvSceneWindow::PaintScene(QPainter& painter, TkvScene* scene) {
  // Must come before the image is read, or the window would show the previous picture. A scene
  // that does not offer IkvSceneImage is redrawn, but nothing is painted from it here.
  scene->Redraw(true);
  if (const auto* picture = dynamic_cast<const IkvSceneImage*>(scene)) painter.drawImage(QPoint(0, 0), picture->SceneImage());
}

void TkvSceneWindow::paintEvent(QPaintEvent* event) {
  TkvScene* scene = GetScene();
  if (!scene || FSurfaceChild) {
    // the child paints the scene
    QWidget::paintEvent(event);
    return;
  }
  QPainter painter(this);
  PaintScene(painter, scene);
}

void TkvSceneWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (FSurfaceChild) FSurfaceChild->setGeometry(rect());
  if (TkvScene* scene = GetScene()) scene->SetViewportSize(width(), height());
}

// --- Routing

TPoint3 TkvSceneWindow::CursorPoint(TkvScene* scene, const QPoint& windowPoint) const {
  // The scene cursor's own position takes precedence over the pixel's, so receivers work with the
  // point the user sees marked.
  if (TkvSceneCursor* cursor = scene->GetCursor()) return cursor->GetPosition();
  return scene->ScreenToScenePoint(windowPoint.x(), windowPoint.y());
}

bool TkvSceneWindow::ContainerEnded(const TKvHandleContainer* container) {
  // a disabled container takes no event, so an end left from an earlier one does not count
  return container && container->GetEnabled() && container->GetTerminated();
}

// A press in a window without focus takes the focus first. The left button does nothing more then:
// FFocusPress also makes mouseReleaseEvent drop its release. Other buttons, or a window without a
// scene, go on as a normal press.
void TkvSceneWindow::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (!hasFocus()) {
    setFocus(Qt::MouseFocusReason);
    if (button == mbLeft && GetScene()) {
      FFocusPress = true;
      return;
    }
  }
  // Set after the focus check, so a press that only gave the focus cannot lead to a click.
  if (button == mbLeft) FClickArmed = true;
  if (TkvScene* scene = GetScene()) {
    const QPoint at(x, y);
    TPoint3 scenePoint = CursorPoint(scene, at);
    if (TkvSceneInput* root = scene->GetInput()) {
      root->Button = button;
      root->Shift = shift;
      if (root->MousePos != at) {
        // the mouse moved since the last move: snapping and commands see the press point first
        root->MousePos = at;
        root->ScenePoint = scene->ScreenToScenePoint(x, y);
        root->MouseMove();
        // The move may have changed the scene cursor's position, so the point is read again; the
        // press would otherwise carry the one from before the move.
        scenePoint = CursorPoint(scene, at);
      }
      root->MousePos = at;
      root->ScenePoint = scenePoint;
      root->MouseDown();
    }
    FeedButton(scene, true, button, shift, at, scenePoint);
  }
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

// Releases go to the handle container and the clients; the root handler is not called for them
// here.
void TkvSceneWindow::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (TkvScene* scene = GetScene()) {
    const QPoint at(x, y);
    FeedButton(scene, false, button, shift, at, CursorPoint(scene, at));
  }
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

// The common path of press and release after the root handler. The container comes first, and if
// it is enabled and terminated afterwards the clients do not get the event.
void TkvSceneWindow::FeedButton(TkvScene* scene, bool press, TMouseButton button, TShiftState shift, const QPoint& at,
                                const TPoint3& scenePoint) {
  TKvHandleContainer* container = scene->GetHandles();
  if (container) {
    container->Button = button;
    container->MousePos = at;
    container->ScenePoint = scenePoint;
    container->Shift = shift;
    press ? container->MouseDown() : container->MouseUp();
  }
  if (ContainerEnded(container)) return;
  FEvents->ForEach([&](TkvSceneEvents* client) {
    client->ScenePoint = scenePoint;
    client->MousePos = at;
    client->Shift = shift;
    client->Button = button;
    // After the fields are filled, so GetCursor can choose by the current point and button.
    client->UpdateCursor();
    press ? client->MouseDown() : client->MouseUp();
  });
}

void TkvSceneWindow::MouseMove(TShiftState shift, int x, int y) {
  TkvScene* scene = GetScene();
  // Without the focus the scene stays untouched by moves, and only the window's own callback hears
  // of them.
  if (!scene || !hasFocus()) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
    return;
  }
  const QPoint at(x, y);
  // The root gets the plain converted point; its handling may place the scene cursor elsewhere.
  TPoint3 scenePoint = scene->ScreenToScenePoint(x, y);
  if (TkvSceneInput* root = scene->GetInput()) {
    root->MousePos = at;
    root->ScenePoint = scenePoint;
    root->Shift = shift;
    root->MouseMove();
  }
  // Read after the root's move, so handles and clients get the cursor's new position, not the raw
  // one.
  if (TkvSceneCursor* cursor = scene->GetCursor()) scenePoint = cursor->GetPosition();
  if (TKvHandleContainer* container = scene->GetHandles()) {
    container->MousePos = at;
    container->ScenePoint = scenePoint;
    container->Shift = shift;
    container->MouseMove();
  }
  // one redraw for everything the move changed
  KvInUpdate(*scene, [&] {
    FEvents->ForEach([&](TkvSceneEvents* client) {
      client->ScenePoint = scenePoint;
      client->MousePos = at;
      client->Shift = shift;
      client->UpdateCursor();
      client->MouseMove();
    });
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
  });
}

// Each stage may consume the key by setting it to 0. After the root or the container did so,
// nothing further is called, not even OnKeyDown.
void TkvSceneWindow::KeyDown(quint16& key, TShiftState shift) {
  if (TkvScene* scene = GetScene()) {
    if (TkvSceneInput* root = scene->GetInput()) {
      root->Key = key;
      root->Shift = shift;
      root->KeyDown();
      key = root->Key;
      if (key == 0) return;
    }
    TKvHandleContainer* container = scene->GetHandles();
    if (container) {
      container->Key = key;
      container->Shift = shift;
      container->KeyDown();
      key = container->Key;
      if (key == 0) return;
    }
    if (!ContainerEnded(container)) {
      // The walk does not stop at a consumed key: later clients still get DoKeyDown with 0, their
      // KeyDown is left out, and OnKeyDown is called with the final value.
      FEvents->ForEach([&](TkvSceneEvents* client) {
        client->Key = key;
        client->Shift = shift;
        client->DoKeyDown();
        key = client->Key;
        if (key != 0) client->KeyDown(this, key, shift);
      });
    }
  }
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TkvSceneWindow::KeyPress(char16_t& key) {
  // the root works on its own copy: the control's event gets the character as it came
  if (TkvScene* scene = GetScene()) {
    if (TkvSceneInput* root = scene->GetInput()) {
      root->KeyChar = key;
      root->KeyPress();
    }
  }
  if (OnKeyPress) OnKeyPress(this, key);
}

void TkvSceneWindow::Click(const QPoint& windowPoint) {
  if (TkvScene* scene = GetScene()) {
    // The point under the pixel itself, not the scene cursor's position that a press carries.
    // Button and Shift are not set for a click, so clients still have those of the release before
    // it.
    const TPoint3 scenePoint = scene->ScreenToScenePoint(windowPoint.x(), windowPoint.y());
    FEvents->ForEach([&](TkvSceneEvents* client) {
      client->MousePos = windowPoint;
      client->ScenePoint = scenePoint;
      client->UpdateCursor();
      client->Click(this);
    });
  }
  if (OnClick) OnClick(this);
}

void TkvSceneWindow::DblClick(const QPoint& windowPoint) {
  if (TkvScene* scene = GetScene()) {
    const TPoint3 scenePoint = scene->ScreenToScenePoint(windowPoint.x(), windowPoint.y());
    FEvents->ForEach([&](TkvSceneEvents* client) {
      client->ScenePoint = scenePoint;
      client->UpdateCursor();
      client->DblClick(this, windowPoint, scenePoint);
    });
  }
  if (OnDblClick) OnDblClick(this);
}

bool TkvSceneWindow::DoMouseWheel(TShiftState shift, int delta, const QPoint& windowPoint) {
  bool handled = false;
  if (TkvScene* scene = GetScene()) {
    const TPoint3 scenePoint = scene->ScreenToScenePoint(windowPoint.x(), windowPoint.y());
    // Notches with the sign turned: delta 120 gives -1, and a fine wheel's 60 gives -0.5, so the
    // value must be treated as a fraction.
    const double steps = -delta / 120.0;
    KvInUpdate(*scene, [&] {
      // every client gets the turn, also after one handled it
      FEvents->ForEach([&](TkvSceneEvents* client) {
        client->MousePos = windowPoint;
        client->ScenePoint = scenePoint;
        client->Shift = shift;
        client->WheelSteps = steps;
        client->WheelDelta = delta;
        if (client->MouseWheel()) handled = true;
      });
    });
  }
  bool inherited = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, delta, windowPoint, inherited);
  // One consent is enough, from a client or from the callback. False makes wheelEvent ignore the
  // event, and Qt offers it to the parent.
  return handled || inherited;
}

void TkvSceneWindow::MouseEnter() {
  TkvScene* scene = GetScene();
  if (hasFocus() && scene && scene->GetInput()) scene->GetInput()->MouseEnter();
}

void TkvSceneWindow::MouseLeave() {
  TkvScene* scene = GetScene();
  if (hasFocus() && scene && scene->GetInput()) scene->GetInput()->MouseLeave();
}

// --- Qt's events as the window messages

bool TkvSceneWindow::focusNextPrevChild(bool /*next*/) {
  // Tab is a key of the scene (its commands), not a way out of the window
  return false;
}

void TkvSceneWindow::mousePressEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!SceneWindowButtonOf(event->button(), button)) {
    QWidget::mousePressEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  // Both flags start afresh with a press, so one left over from a press whose release did not
  // arrive cannot affect this one.
  FFocusPress = false;
  if (button == mbLeft) FClickArmed = false;
  MouseDown(button, KvShiftStateOf(event->modifiers(), event->buttons()), at.x(), at.y());
  event->accept();
}

void TkvSceneWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!SceneWindowButtonOf(event->button(), button)) {
    QWidget::mouseDoubleClickEvent(event);
    return;
  }
  // Qt sends this in place of the second press
  const QPoint at = event->position().toPoint();
  FFocusPress = false;
  // In a focused window a left double click gives MouseDown, MouseUp, Click, then MouseDown with
  // ssDouble, DblClick and MouseUp. If this press only took the focus, DblClick is left out.
  MouseDown(button, TShiftState(KvShiftStateOf(event->modifiers(), event->buttons()) | ssDouble), at.x(), at.y());
  if (button == mbLeft && !FFocusPress) {
    FClickArmed = false;  // the release of a double click is no click
    DblClick(at);
  }
  event->accept();
}

void TkvSceneWindow::mouseReleaseEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!SceneWindowButtonOf(event->button(), button)) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  // Completes the press that only gave the focus: without this the scene would get a release with
  // no press before it.
  if (button == mbLeft && FFocusPress) {
    FFocusPress = false;
    return;
  }
  const QPoint at = event->position().toPoint();
  // On a release Qt's buttons() no longer contains the button let go, so the shift state of a left
  // release has no ssLeft.
  MouseUp(button, KvShiftStateOf(event->modifiers(), event->buttons()), at.x(), at.y());
  // Qt has no click: a left release inside the window after a left press in it is one
  if (button == mbLeft && FClickArmed) {
    FClickArmed = false;
    if (rect().contains(at)) Click(at);
  }
}

void TkvSceneWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  MouseMove(KvShiftStateOf(event->modifiers(), event->buttons()), at.x(), at.y());
  event->accept();
}

void TkvSceneWindow::keyPressEvent(QKeyEvent* event) {
  // the window wants every key (arrows, Tab, Enter, Esc too): none goes on to the parent
  event->accept();
  quint16 key = KvVirtualKeyOf(event->key(), event->modifiers());
  // Mouse buttons are not reported with keys: the shift state here holds Shift, Alt and Ctrl at
  // most.
  if (key != 0) KeyDown(key, KvShiftStateOf(event->modifiers(), Qt::NoButton));
  // the characters come whether or not the key down was consumed, as translated messages do
  if (event->key() == Qt::Key_Delete) return;  // no character on Windows
  const QString text = event->text();
  // One call per UTF-16 unit: a character outside the basic plane comes as two, and a key without
  // text gives none.
  for (const QChar c : text) {
    char16_t character = c.unicode();
    KeyPress(character);
  }
}

void TkvSceneWindow::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // No vertical turn, as with a sideways wheel: QWidget handles it, and no client is asked.
  if (delta == 0) {
    QWidget::wheelEvent(event);
    return;
  }
  const bool handled = DoMouseWheel(KvShiftStateOf(event->modifiers(), event->buttons()), delta,
                                    event->position().toPoint());
  event->setAccepted(handled);
}

void TkvSceneWindow::enterEvent(QEnterEvent* event) {
  MouseEnter();
  QWidget::enterEvent(event);
}

void TkvSceneWindow::leaveEvent(QEvent* event) {
  MouseLeave();
  QWidget::leaveEvent(event);
}

void TkvSceneWindow::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The choice between hidden and default cursor depends on the focus, so it is made again here
  // and when the focus leaves.
  UpdateCursor();
}

void TkvSceneWindow::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  UpdateCursor();
}

void TkvSceneWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = GetPopupMenu();
  if (!menu) {
    QWidget::contextMenuEvent(event);  // the parent may show its own
    return;
  }
  // popup returns at once and the menu stays open afterwards, so it must outlive this call. The
  // one GetPopupMenu builds is a child of the window and is kept for the next request.
  menu->popup(event->globalPos());
  event->accept();
}
