#pragma once
// The window a scene is shown in. It owns nothing of the drawing: it hands the scene its
// surface and size, asks it to paint, and feeds every mouse and key event, in this order,
// to the scene's root input handler, the scene's handle container and the window's
// event clients (map-editing commands, the object selector, the standard view gestures).
//
// Qt's events stand in for the window messages: a left press into an unfocused window
// only focuses it, key codes are the Windows virtual-key codes, a double click arrives as
// a press followed by DblClick, one wheel notch is 120 with positive away from the user.

#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_inputhandler.h"
#include "graphics/engine/kv_scene.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QMenu;
class QPainter;
class TkvSceneEvents;
class TkvSceneEventsCollection;
class TkvSceneWindow;

// Window cursor codes: the arrow; KvCursorNone (-1, kv_handles.h) hides the mouse cursor
// while the scene draws its own cross. The other codes are the usual negative ones
// (-2 arrow, -3 cross, -4 text beam, -6 .. -9 sizing, -11 hourglass, -21 hand, -22 size all).
constexpr int KvCursorDefault = 0;

// A Qt key as a Windows virtual-key code (0 for a key that has none); letters of the
// Russian layout give the code of their key on the Latin layout, as Windows does.
quint16 KvVirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Shift, Ctrl and Alt with the mouse buttons held.
TShiftState KvShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// --- TkvSceneEventsCollection

// The event clients of one window, in the order they receive events. A walk skips the
// clients marked deleted and destroys them when it (the outermost one) ends.
class TkvSceneEventsCollection {
public:
  // A null window raises.
  explicit TkvSceneEventsCollection(TkvSceneWindow* window);
  TkvSceneEventsCollection(const TkvSceneEventsCollection&) = delete;
  TkvSceneEventsCollection& operator=(const TkvSceneEventsCollection&) = delete;
  // Destroys every client, the last first.
  ~TkvSceneEventsCollection();

  TkvSceneWindow* GetWindow() const { return FWindow; }
  int Count() const { return int(FItems.size()); }
  // Raises KVG_ERR_INVALID_INDEX outside 0 .. Count - 1.
  TkvSceneEvents* Item(int index) const;
  int IndexOf(const TkvSceneEvents* client) const;

  // The walk: First, the current client's turn, then Next while it answers true.
  bool First();
  bool Next();
  TkvSceneEvents* GetCurrent() const { return FCurrent; }
  int GetCurrentIndex() const { return FIndex; }
  // Destroys the clients marked deleted, from the last to the first.
  void DestroyDeleted();
  // A whole walk; a walk started inside the body (a nested event) neither moves this one
  // nor destroys anything before this one ends.
  void ForEach(const std::function<void(TkvSceneEvents* client)>& body);

private:
  friend class TkvSceneEvents;

  void Insert(TkvSceneEvents* client);
  void Remove(TkvSceneEvents* client);
  // From FIndex on: the first client not deleted becomes current.
  bool SeekLive();

  TkvSceneWindow* FWindow;
  TkvSceneEvents* FCurrent = nullptr;
  int FIndex = -1;
  std::vector<TkvSceneEvents*> FItems;
  // positions of the running ForEach walks, the innermost last
  std::vector<int> FWalks;
};

// --- TkvSceneEvents

// One event client of a scene window. The window fills the data fields before each call.
class TkvSceneEvents {
public:
  using TKeyEvent = std::function<void(TkvSceneWindow* window, quint16& key, TShiftState shift)>;
  using TMouseDownEvent = std::function<void(TkvSceneWindow* window, TMouseButton button, TShiftState shift,
                                             const QPoint& windowPoint, const TPoint3& scenePoint)>;
  using TMouseMoveEvent =
      std::function<void(TkvSceneWindow* window, TShiftState shift, const QPoint& windowPoint, const TPoint3& scenePoint)>;
  using TMouseWheelEvent = std::function<void(TkvSceneWindow* window, TShiftState shift, bool& handled,
                                              const TPoint3& scenePoint, const QPoint& windowPoint, int wheelDelta)>;
  using TDblClickEvent = std::function<void(TkvSceneWindow* window, const QPoint& windowPoint, const TPoint3& scenePoint)>;

  // Joins the window's clients (none with a null window). SceneAttached of a derived
  // class is not reached from here: KvNewSceneEvents makes a client that hears it.
  explicit TkvSceneEvents(TkvSceneWindow* window = nullptr);
  TkvSceneEvents(const TkvSceneEvents&) = delete;
  TkvSceneEvents& operator=(const TkvSceneEvents&) = delete;
  // Restores the cursor and leaves the window. SceneDetached of a derived class is not
  // reached from here: clients destroyed by the collection (or through Free) hear it first.
  virtual ~TkvSceneEvents();
  // Leaves the window while the whole client can still hear SceneDetached, then destroys it.
  static void Free(TkvSceneEvents* client);

  TkvSceneWindow* GetWindow() const;
  TkvScene* GetScene() const;
  // Moves the client to another window's clients (out of any with null).
  void SetWindow(TkvSceneWindow* window);
  TkvSceneEventsCollection* GetCollection() const { return FCollection; }

  // No further events; destroyed at the end of the next walk over the clients.
  void Delete() { FDeleted = true; }
  bool GetDeleted() const { return FDeleted; }
  // -1 also while none is saved.
  qint16 GetSavedCursor() const { return FSavedCursor; }
  bool GetCursorSaved() const { return FCursorSaved; }

  // The window cursor; the one shown before the first change comes back on destruction.
  void SetWindowCursor(int cursor);
  void RestoreCursor();
  // Asks GetCursor for the coming event's cursor.
  void UpdateCursor();

  // Event data.
  QPoint MousePos;     // window pixels
  TPoint3 ScenePoint;  // scene coordinates
  TShiftState Shift = 0;
  TMouseButton Button = mbLeft;
  quint16 Key = 0;        // virtual-key code; 0 when consumed
  double WheelSteps = 0;  // minus the wheel delta over 120: towards the user is positive
  qint32 WheelDelta = 0;  // as Windows reports it

  TKeyEvent OnKeyDown;
  TMouseDownEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TDblClickEvent OnDblClick;

  // --- Virtual interface, in slot order

  virtual void FillPopupMenu(QMenu* /*menu*/) {}
  virtual void SceneAttached() {}
  virtual void SceneDetached() {}
  // Fires OnKeyDown.
  virtual void KeyDown(TkvSceneWindow* window, quint16& key, TShiftState shift);
  // Before KeyDown; may consume the key (Key := 0).
  virtual void DoKeyDown() {}
  // Fires OnMouseDown, then DoMouseDown.
  virtual void MouseDown();
  virtual void MouseUp() {}
  virtual void DoMouseDown(TkvSceneWindow* /*window*/, TMouseButton /*button*/, TShiftState /*shift*/,
                           const QPoint& /*windowPoint*/, const TPoint3& /*scenePoint*/) {}
  // Fires OnMouseMove, then DoMouseMove.
  virtual void MouseMove();
  virtual void DoMouseMove(TkvSceneWindow* /*window*/, TShiftState /*shift*/, const QPoint& /*windowPoint*/,
                           const TPoint3& /*scenePoint*/) {}
  // OnMouseWheel's answer; false without it.
  virtual bool MouseWheel();
  virtual void Click(TkvSceneWindow* /*window*/) {}
  // Fires OnDblClick.
  virtual void DblClick(TkvSceneWindow* window, const QPoint& windowPoint, const TPoint3& scenePoint);
  // The cursor for the coming event; -1 (the value given) leaves the window's cursor.
  virtual void GetCursor(int& /*cursor*/) {}

private:
  friend class TkvSceneEventsCollection;

  TkvSceneEventsCollection* FCollection = nullptr;
  qint16 FSavedCursor = -1;
  bool FCursorSaved = false;
  bool FDeleted = false;
};

// A client of a derived class, made outside any window and then joined to this one, so
// that its own SceneAttached runs. The class takes the window as its first argument.
template <class T, class... Args>
T* KvNewSceneEvents(TkvSceneWindow* window, Args&&... args) {
  T* client = new T(nullptr, std::forward<Args>(args)...);
  client->SetWindow(window);
  return client;
}

// --- TkvSceneStandartShortCuts

// The view gestures every map view has: the middle button pans, a middle double press
// fits the drawing, the wheel zooms about the point under the mouse. The scene's view
// (an input handler) sees every gesture first.
class TkvSceneStandartShortCuts : public TkvSceneEvents {
public:
  explicit TkvSceneStandartShortCuts(TkvSceneWindow* window = nullptr);

  void DoKeyDown() override;
  void MouseDown() override;
  void MouseUp() override;
  void MouseMove() override;
  // Always handled.
  bool MouseWheel() override;

  const TPoint3& GetPanStartPoint() const { return FPanStartPoint; }
  bool GetPanActive() const { return FPanActive; }
  qint32 GetMiddleClickCount() const { return FMiddleClickCount; }

  // A second middle press within this time and distance of the first fits the drawing.
  static constexpr qint64 DoublePressMs = 500;
  static constexpr int DoublePressPixels = 3;
  // One wheel notch grows or shrinks each half of the view by this many pixels' worth.
  static constexpr double WheelZoomPixels = 30;

protected:
  // Milliseconds of a monotonic clock.
  virtual qint64 GetTickCount() const;
  // The mouse on the screen at the current event.
  virtual QPoint GetScreenCursorPos() const;

private:
  // The view (an input handler) gets the client's event data.
  void FeedView(TkvSceneView* view) const;
  // The view, when the scene has one, gets the data and the event first; true when it
  // ended the event there.
  bool ViewEnded(void (TkvInputHandler::*dispatch)()) const;

  TPoint3 FPanStartPoint;
  bool FPanActive = false;
  qint32 FMiddleClickCount = 0;
  qint64 FMiddleClickTime = 0;
  QPoint FMiddleClickPos;
};

// --- TkvSceneWindow

// The child that shows a scene in place of the window's own painting (the OpenGL widget of
// OpenGL scenes), made when the window gets the scene; null keeps the window's raster path.
// The window sizes it, keeps the focus and takes its mouse events.
using TkvSceneSurfaceFactory = std::function<QWidget*(TkvSceneWindow* window, TkvScene* scene)>;
TkvSceneSurfaceFactory& KvSceneSurfaceFactory();

class TkvSceneWindow : public QWidget, public IkvSceneWindowHandle {
public:
  explicit TkvSceneWindow(QWidget* parent = nullptr);
  // Destroys the clients (each hears SceneDetached), then leaves the scene.
  ~TkvSceneWindow() override;

  TkvSceneEventsCollection* GetEvents() const { return FEvents.get(); }
  // Null also once the bound scene is destroyed.
  TkvScene* GetScene() const { return FScene.data(); }
  // Null unbinds; the clients hear SceneDetached and SceneAttached.
  void SetScene(TkvScene* scene);
  // Hidden (the scene draws its cross) while a scene with a shown cursor has the focus.
  void UpdateCursor();
  bool CanFocus() const { return true; }
  // The child the surface factory made for the scene; null on the raster path.
  QWidget* GetSurfaceChild() const { return FSurfaceChild.data(); }

  int GetWindowCursor() const { return FCursor; }
  void SetWindowCursor(int cursor);

  // A menu of the owner's, shown in place of the clients' menu.
  QMenu* GetAssignedPopupMenu() const { return FAssignedMenu.data(); }
  void SetAssignedPopupMenu(QMenu* menu) { FAssignedMenu = menu; }
  // The menu a context request shows: the assigned one, else the window's own filled by
  // the clients; null when there is none or it stays empty.
  QMenu* GetPopupMenu();

  // IkvSceneWindowHandle
  TkvDrawSurface* AcquireSurface() override;
  void ReleaseSurface(TkvDrawSurface* surface) override;
  void InvalidateScene() override;
  int SetSceneCursor(int cursor) override;
  bool WarpCursor(const QPoint& windowPoint) override;

  // The control's own events, fired by its inherited handling after the receivers.
  std::function<void(TkvSceneWindow* sender, quint16& key, TShiftState shift)> OnKeyDown;
  std::function<void(TkvSceneWindow* sender, char16_t& key)> OnKeyPress;
  std::function<void(TkvSceneWindow* sender, TMouseButton button, TShiftState shift, int x, int y)> OnMouseDown;
  std::function<void(TkvSceneWindow* sender, TMouseButton button, TShiftState shift, int x, int y)> OnMouseUp;
  std::function<void(TkvSceneWindow* sender, TShiftState shift, int x, int y)> OnMouseMove;
  std::function<void(TkvSceneWindow* sender)> OnClick;
  std::function<void(TkvSceneWindow* sender)> OnDblClick;
  std::function<void(TkvSceneWindow* sender, TShiftState shift, int delta, const QPoint& windowPoint, bool& handled)>
      OnMouseWheel;

protected:
  // How the scene's picture reaches the screen. Here: a forced redraw, then the picture of
  // a scene that paints into one (IkvSceneImage). Scenes that draw straight onto the
  // window (OpenGL) override it.
  virtual void PaintScene(QPainter& painter, TkvScene* scene);

  // The window messages, in the terms of the receivers (window pixels).
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void KeyDown(quint16& key, TShiftState shift);
  virtual void KeyPress(char16_t& key);
  virtual void Click(const QPoint& windowPoint);
  virtual void DblClick(const QPoint& windowPoint);
  virtual bool DoMouseWheel(TShiftState shift, int delta, const QPoint& windowPoint);
  virtual void MouseEnter();
  virtual void MouseLeave();

  bool focusNextPrevChild(bool next) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  class TSurface;

  // The cursor object's (possibly snapped) point; the converted window point without one.
  TPoint3 CursorPoint(TkvScene* scene, const QPoint& windowPoint) const;
  // A press, release or key the container ended reaches no client.
  static bool ContainerEnded(const TKvHandleContainer* container);
  // The container, then (unless it ended the event) the clients get a press or release.
  void FeedButton(TkvScene* scene, bool press, TMouseButton button, TShiftState shift, const QPoint& at,
                  const TPoint3& scenePoint);
  void MakeSurfaceChild(TkvScene* scene);
  void DropSurfaceChild();

  std::unique_ptr<TkvSceneEventsCollection> FEvents;
  QPointer<TkvScene> FScene;
  QPointer<QMenu> FAssignedMenu;
  QMenu* FPopupMenu = nullptr;
  std::unique_ptr<TSurface> FSurface;
  QPointer<QWidget> FSurfaceChild;
  int FCursor = KvCursorDefault;
  // the left press only focused the window: its release and click are not seen either
  bool FFocusPress = false;
  // a left press was processed here; its release inside the window is a click
  bool FClickArmed = false;
};
