/*
 * Turns mouse, keyboard and actions on a scene window into edits of one bound drawing. SetMap
 * attaches the drawing to the scene and lends it a history if it has none. TkvObjectSelector
 * handles selection while no command runs; actions start a command, and starting one ends the
 * previous, so at most one is active. What the commands and dialogs change goes into the drawing's
 * history as undo steps. UpdateActions derives the enabled actions from drawing, mode, selection
 * and history, and it is held back or posted while many objects change at once.
 */
#include "core/gui/kv_data.h"
#include "graphics/objects/gui/kv_fr_mapview.h"

#include "core/kv_classfactory.h"
#include "core/kv_history.h"
#include "core/kv_question.h"
#include "db/kv_dbitem.h"
#include "graphics/engine/gui/kv_scenecommands.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_historyitems.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_points.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_sceneselection.h"
#include "graphics/objects/gui/kv_fr_graphicproperties.h"
#include "graphics/objects/gui/kv_fr_sharedpropsedit.h"
#include "graphics/objects/gui/kv_graphiccommands.h"
#include "graphics/objects/gui/kv_drawcommands.h"
#include "graphics/objects/gui/kv_measurecommands.h"
#include "graphics/objects/gui/kv_transformcommands.h"
#include "graphics/objects/kv_lines.h"
#include "graphics/objects/kv_textobjects.h"
#include "graphics/objects/opengl/kv_oglaxes.h"
#include "graphics/objects/opengl/kv_oglruler.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "ui/kv_dialoghelpers.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_objectedit.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_search.h"

#include <QApplication>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

const char* const KvMapViewErrNoMap = "Отсутствует объект чертежа";
const char* const KvMapViewErrNoSelectorView = "Не установлен владелец селектора.";
const char* const KvMapViewErrNoRotatable = "Выберите объекты для редактирования";
// Begins with a line break so that SetPrompt can append it to a prompt and have it on a line of
// its own.
const char* const KvMapViewEscHint = "\r\nДля завершения редактирования нажмите ESC";

namespace {

// The engine's line and polyline commands chain until someone ends them: the user, here.
void EndChain(Tfr_kv_MapView* view) {
  // Looks at the scene command alone, so a right click or Enter leaves a graphic command and the
  // other scene commands running. With no command both casts give null and nothing happens.
  TkvSceneCommand* command = view->GetSceneCommand();
  if (dynamic_cast<TkvCommandCreateLine*>(command) || dynamic_cast<TkvCommandCreatePolyLine*>(command))
    view->EndCommand();
}

// The drawing's edit bracket, closed on every way out.
class TEditBracket {
public:
  explicit TEditBracket(TkvGraphicObject* object) : FObject(object) { FObject->BeginEdit(); }
  ~TEditBracket() {
    if (TkvGraphicObject* object = FObject.Get()) object->EndEdit();
  }
  // A copy would call EndEdit a second time for one BeginEdit.
  TEditBracket(const TEditBracket&) = delete;
  TEditBracket& operator=(const TEditBracket&) = delete;

private:
  // Weak because the object may be destroyed inside the bracket; the destructor then skips EndEdit
  // instead of calling into a dead object.
  TkvWeakRef<TkvGraphicObject> FObject;
};

// Keeps the plan where it is on the screen while the command hint above the scene window
// comes, goes or changes height: the window's top moves, its bottom and width stay. The scale stays and the bottom edge keeps its drawing
// coordinate, so every point of the drawing keeps its place on the screen (what lies under
// the hint is hidden meanwhile). Any other resize fits the view as before.
class TkvMapViewPlanAnchor : public QObject {
public:
  TkvMapViewPlanAnchor(QWidget* frame, QWidget* hint, TkvSceneWindow* window)
      : QObject(window), FFrame(frame), FHint(hint), FWindow(window) {
    window->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != FWindow) return false;
    if (event->type() == QEvent::Resize)
      Resized(static_cast<QResizeEvent*>(event)->size());
    else if (event->type() == QEvent::Show)
      FLast = Now();  // shown as it was hidden; the layout may move it next
    else if (event->type() == QEvent::Hide)
      FLast.reset();  // a hidden window misses the layout's changes
    // False lets the event through: the window still has to carry out its own resize, show or
    // hide.
    return false;
  }

private:
  struct TPlace {
    int Top = 0;   // the window's top in the frame
    int Hint = 0;  // the hint's height, 0 while hidden: a change tells it is the hint's doing
  };
  // isVisibleTo asks whether the hint would show if the frame did. Plain isVisible is false while
  // the frame itself is hidden and would report a hint height of 0.
  TPlace Now() const {
    return {FWindow->mapTo(FFrame, QPoint(0, 0)).y(), FHint->isVisibleTo(FFrame) ? FHint->height() : 0};
  }
  // Runs before the window hands its new size to the scene, which is then the same.
  void Resized(const QSize& size) {
    // The new place is stored before the checks below, so a resize that is skipped still becomes
    // the base for the next comparison. An unchanged hint height means an ordinary resize of the
    // frame, which is left to the window.
    const TPlace now = Now();
    const std::optional<TPlace> last = std::exchange(FLast, now);
    TkvScene* scene = FWindow->GetScene();
    if (!last || now.Hint == last->Hint || !scene || !FWindow->isVisible()) return;
    // a 3D view turns the picture: its centre is no screen offset
    if (scene->GetView() != scene->GetOwnView() || scene->GetDimensionMode() != 1 || scene->HasPendingZoom()) return;
    // These are still the old sizes, and their difference from the new size has to equal the move
    // of the top. A hint of 40 moves the top from 26 to 66 and shrinks the window from 600 to 560:
    // 40 on both sides, so the bottom stood still.
    const double width = scene->GetWidth(), height = scene->GetHeight();
    if (width != size.width() || height <= 0 || size.height() <= 0) return;
    // the hint's own height runs ahead of the layout, which may take several passes to
    // follow its wrapped text: any move of the top while the hint changed is the hint's
    if (height - size.height() != now.Top - last->Top) return;
    const TPoint3 extents = scene->GetExtents();
    const TPoint3 bottom = scene->GetVisibleMin();
    const TPoint3 centre = scene->GetCenterPoint() ? scene->GetCenterPoint()->GetPoint() : TPoint3();
    // Height and extent shrink by the same factor, which keeps the scale. With the bottom at 0 and
    // an extent of 60 over 600 pixels, 560 pixels give an extent of 56 and a centre at 28 instead
    // of 30; both are 0.1 units a pixel.
    const double extentY = extents.Y * size.height() / height;
    TkvPoint moved;
    moved.SetXYZ(centre.X, bottom.Y + extentY / 2, centre.Z);
    // Size, extents and centre are one change for the scene; between them the picture would be
    // shifted or stretched. The catch keeps BeginUpdate and EndUpdate paired when a setter throws.
    scene->BeginUpdate();
    try {
      scene->SetViewportSize(size.width(), size.height());
      scene->SetExtents(extents.X, extentY, extents.Z);
      scene->SetCenterPoint(&moved);
    } catch (...) {
      scene->EndUpdate();
      throw;
    }
    scene->EndUpdate();
  }

  QWidget* FFrame;
  QWidget* FHint;
  TkvSceneWindow* FWindow;
  std::optional<TPlace> FLast;  // at the window's last resize
};

// A block in an enabled history unless one is open already; null otherwise.
TkvHistoryBlock* OpenBlockIfRecording(TkvEditHistory* history) {
  return history && history->GetEnabled() ? history->BeginBlockEx(true) : nullptr;
}

}  // namespace

// --- TkvObjectSelector

TkvObjectSelector::TkvObjectSelector(TkvSceneWindow* window, Tfr_kv_MapView* view)
    : TkvSceneEvents(window), FView(view) {
  // The other methods use FView without a test, so a selector without a view is refused here.
  if (!FView) throw Exception(QString::fromUtf8(KvMapViewErrNoSelectorView));
}

bool TkvObjectSelector::CommandRuns() const { return FView->CommandRunning(); }

TkvGraphicObject* TkvObjectSelector::HitAt(const QPoint& windowPoint) const {
  TkvScene* scene = GetScene();
  TkvGraphicObject* root = FView->GetSelectionRoot();
  // The root is the bound drawing, so with no drawing there is nothing to hit.
  if (!scene || !root) return nullptr;
  // one pixel round the cursor: the hit test reads its area downwards from (x, y), an
  // installed selector round (x, y)
  if (scene->GetSelector()) return scene->PickObject(windowPoint.x(), windowPoint.y(), 3, 3, root);
  // Shifted by one so that the cursor is the middle of the area: for a cursor at (100, 50) the
  // test starts at (99, 49) and covers 99 to 101 and 49 to 51.
  return scene->PickObject(windowPoint.x() - 1, windowPoint.y() - 1, 3, 3, root);
}

// Drops the band without selecting by it, unlike FinishBand, which hands it to the selection. The
// flag is cleared before the scene is asked for, so the band's state ends even without a scene.
void TkvObjectSelector::CancelBand() {
  if (!FBandActive) return;
  FBandActive = false;
  if (TkvScene* scene = GetScene())
    if (scene->GetSelection()) scene->GetSelection()->HideBand();
}

void TkvObjectSelector::FinishBand() {
  FBandActive = false;
  TkvScene* scene = GetScene();
  if (scene && scene->GetSelection())
    scene->GetSelection()->FinishBand((Shift & ssShift) != 0, FView->GetSelectionRoot());
}

// True means the mouse event is used up and the caller stops. While a command runs the mouse
// belongs to it, so a band left over is cancelled and not finished; otherwise an active band is
// finished.
bool TkvObjectSelector::CloseBand() {
  if (CommandRuns()) {
    CancelBand();
    return true;
  }
  if (!FBandActive) return false;
  FinishBand();
  return true;
}

void TkvObjectSelector::MouseDown() {
  TkvSceneEvents::MouseDown();
  if (Button == mbRight) EndChain(FView);
  if (Button != mbLeft) return;
  // Cleared before CloseBand, so a press that closes a band is no start of a click: MouseUp then
  // ignores the matching release, and MouseMove starts no new band from it.
  FPressed = false;
  if (CloseBand()) return;
  FPressed = true;
  FPressPos = MousePos;
  FPressScenePoint = ScenePoint;
}

void TkvObjectSelector::MouseUp() {
  TkvSceneEvents::MouseUp();
  if (Button != mbLeft || !FPressed) return;
  FPressed = false;
  // A band drawn with the button held ends here, on release. One started by a click stays open
  // after its release and is finished by the next press in MouseDown.
  if (CloseBand()) return;
  if (std::abs(MousePos.x() - FPressPos.x()) > Tolerance || std::abs(MousePos.y() - FPressPos.y()) > Tolerance) return;
  if (TkvGraphicObject* hit = HitAt(MousePos)) {
    // A plain click selects and a Shift click deselects. Nothing here clears the earlier
    // selection, so clicks on several objects add up.
    hit->SetSelected((Shift & ssShift) == 0);
    return;
  }
  TkvScene* scene = GetScene();
  if (!scene || !scene->GetSelection() || !scene->GetSelection()->GetEnabled()) return;
  // a click on empty space starts a band that the next press finishes
  FBandActive = true;
  FBandStart = ScenePoint;
  // The band starts with no size, both corners at the click; MouseMove then stretches it with no
  // button held.
  scene->GetSelection()->SetBand(TRect2(FBandStart, FBandStart));
}

void TkvObjectSelector::MouseMove() {
  TkvSceneEvents::MouseMove();
  TkvScene* scene = GetScene();
  if (!scene || !scene->GetSelection()) return;
  // Measured from the last press even after its release, so the value has a meaning only together
  // with the ssLeft test below.
  const bool far =
      std::abs(MousePos.x() - FPressPos.x()) > Tolerance || std::abs(MousePos.y() - FPressPos.y()) > Tolerance;
  if ((Shift & ssLeft) && !FBandActive && far) {
    // Dragging starts a band only from a press that MouseDown kept. A press that closed a band, a
    // running command or a disabled selection leaves the drag without effect.
    if (!FPressed || CommandRuns() || !scene->GetSelection()->GetEnabled()) {
      CancelBand();
      return;
    }
    FBandActive = true;
    // Starts where the button went down and not where the tolerance was passed, so the band
    // includes the first few pixels of the drag.
    FBandStart = FPressScenePoint;
  }
  if (FBandActive) scene->GetSelection()->SetBand(TRect2(FBandStart, ScenePoint));
}

void TkvObjectSelector::KeyDown(TkvSceneWindow* window, quint16& key, TShiftState shift) {
  TkvSceneEvents::KeyDown(window, key, shift);
  if (key == VkEscape && FView->GetMap()) {
    // the map-editing commands take Escape themselves; the engine's only end from outside
    if (FView->GetSceneCommand()) FView->EndCommand();
    // Escape goes to an open band first and keeps the selection; pressed again, without a band, it
    // clears the selection. A scene command ended just above does not use the key up, so the band
    // or the selection is handled in the same press.
    if (FBandActive)
      CancelBand();
    else
      FView->GetMap()->DeselectAll();
  } else if (key == VkReturn) {
    EndChain(FView);
  } else if (key == VkSpace && (shift & (ssShift | ssCtrl | ssAlt)) == 0 && !CommandRuns()) {
    // Space without Shift, Ctrl or Alt repeats the last action, provided no command runs that the
    // repetition would end.
    FView->RepeatLastAction();
  }
}

void TkvObjectSelector::DblClick(TkvSceneWindow* window, const QPoint& windowPoint, const TPoint3& scenePoint) {
  TkvSceneEvents::DblClick(window, windowPoint, scenePoint);
  if (CommandRuns()) return;
  // Posted and not called, so the dialog opens after the double click has been handled and not
  // inside the mouse event.
  if (TkvGraphicObject* hit = HitAt(windowPoint)) FView->PostEditObject(hit, false);
}

// --- Tfr_kv_MapView

class Tfr_kv_MapView::TSelectionClient : public IkvSelectionNotification {
public:
  explicit TSelectionClient(Tfr_kv_MapView* view) : FView(view) {}
  void SelectionAttached(TkvSceneSelection*) override {}
  void SelectionDetached(TkvSceneSelection*) override {}
  void ObjectSelected(TkvGraphicObject*) override { Update(); }
  void SelectionCleared() override { Update(); }
  void ObjectDeselected(TkvGraphicObject*) override { Update(); }
  // Set to null by the view's destructor; a notification that comes later does nothing.
  Tfr_kv_MapView* FView;

private:
  void Update() {
    // While WithActionsHeld runs, its own refresh at the end covers the notifications skipped
    // here.
    if (!FView || FView->FActionsLock != 0) return;
    // a command may (de)select thousands at once: once after it, not once each
    if (FView->CommandRunning())
      FView->PostUpdateActions();
    else
      FView->UpdateActions();
  }
};

Tfr_kv_MapView::Tfr_kv_MapView(QWidget* parent) : QWidget(parent) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ToolBarPanel = new QWidget(this);
  ToolBarPanel->setObjectName(QStringLiteral("ToolBarPanel"));
  ToolBarPanel->setFixedHeight(26);
  auto* toolLayout = new QHBoxLayout(ToolBarPanel);
  toolLayout->setContentsMargins(0, 0, 0, 0);
  ToolBar = new QToolBar(ToolBarPanel);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  toolLayout->addWidget(ToolBar);
  layout->addWidget(ToolBarPanel);
  // a panel in its own colour with a column layout
  const auto colouredPanel = [this](const char* name, Qt::GlobalColor colour, QVBoxLayout*& panelLayout) {
    auto* panel = new QWidget(this);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    return panel;
  };
  QVBoxLayout* hintLayout = nullptr;
  HintPanel = colouredPanel("HintPanel", Qt::yellow, hintLayout);
  CommandHintLabel = new QLabel(QStringLiteral("Подсказка команды"), HintPanel);
  CommandHintLabel->setObjectName(QStringLiteral("CommandHintLabel"));
  CommandHintLabel->setWordWrap(true);
  hintLayout->addWidget(CommandHintLabel);
  hintLayout->addStretch();
  layout->addWidget(HintPanel);
  QVBoxLayout* graphicLayout = nullptr;
  GraphicWndPanel = colouredPanel("GraphicWndPanel", Qt::black, graphicLayout);
  // the property panel goes left of the scene
  FClientRow = new QHBoxLayout();
  FClientRow->setSpacing(0);
  FClientRow->addWidget(GraphicWndPanel, 1);
  layout->addLayout(FClientRow, 1);

  // EditObject searches this one by class name and then by type code, and falls back to the forms
  // below, searched by type code.
  FObjectEditors = new T_kv_ClassFactory(this);
  FObjectEditForms = new T_kv_ClassFactory(this);
  // Has to come before the selection client and UpdateActions, which use the action pointers
  // without a test.
  CreateActions();
  SetPrompt(QString());

  FScene = CreateScene();
  FScene->SetOnCanSelect([this](TkvScene* scene, TkvGraphicObject* object, bool& allow) {
    DoCanSelectObject(scene, object, allow);
  });
  FScene->SetMinTextHeight(5);
  FScene->SetCulling(true);
  FScene->MinExtents() = TPoint3(0.001, 0.001, 0.001);
  FScene->MaxExtents() = TPoint3(100000, 100000, 100000);
  // shown only while a drawing is bound
  FSceneWindow = new TkvSceneWindow(GraphicWndPanel);
  FSceneWindow->setObjectName(QStringLiteral("SceneWindow"));
  graphicLayout->addWidget(FSceneWindow);
  FSceneWindow->hide();
  FSceneWindow->SetScene(FScene.get());
  new TkvMapViewPlanAnchor(this, HintPanel, FSceneWindow);  // the window owns it
  new TkvSceneStandartShortCuts(FSceneWindow);
  FSelector = new TkvObjectSelector(FSceneWindow, this);
  CreateSceneObjects();
  // Asks for 20 by 20 units round (9, 9), that is from -1 to 19 on both axes. SetMap replaces this
  // view by zooming to the drawing.
  FScene->SetExtents2D(20, 20);
  TkvPoint centre;
  centre.SetXYZ(9, 9, 0);
  FScene->SetCenterPoint(&centre);
  FSelectionClient = std::make_shared<TSelectionClient>(this);
  if (FScene->GetSelection()) FScene->GetSelection()->AddClient(FSelectionClient);
  // Inside a constructor the call reaches this class's version, even when a derived class
  // overrides UpdateActions.
  UpdateActions();
}

Tfr_kv_MapView::~Tfr_kv_MapView() {
  // Silenced first, because ending the command and unbinding the drawing below may still change
  // the selection.
  FSelectionClient->FView = nullptr;
  // The form may belong to the enclosing window and would then outlive this frame while holding
  // its selection. The pointer is null when no form is open, and delete accepts that.
  delete FSharedPropsForm.data();
  // Command and drawing are let go while window, scene and history are still alive, since both use
  // them on their way out.
  EndCommand();
  SetMap(nullptr);
  // the window leaves the scene before the scene goes
  delete FSceneWindow;
  FSceneWindow = nullptr;
}

std::unique_ptr<TkvScene> Tfr_kv_MapView::CreateScene() { return std::make_unique<TkvOGLScene>(); }

// Ruler and axes hang under the scene's overlay root and not under the drawing, so the hit test,
// which searches below the drawing, passes them by and a change of drawing leaves them in place.
void Tfr_kv_MapView::CreateSceneObjects() {
  TkvGraphicObject* overlay = FScene->GetOverlayRoot();
  if (!overlay) return;
  KvNewGraphic<TkvScaleRuler>(overlay)->SetParent(overlay);
  KvNewGraphic<T_kv_CoordinateAxis>(overlay)->SetParent(overlay);
}

void Tfr_kv_MapView::FocusSceneWindow() {
  if (!FSceneWindow || !FSceneWindow->isVisible()) return;
  // a closed dialog (a file to open, a box) may leave no window active when no window
  // manager gives it back; the scene would then take the next click as the one that
  // focuses it
  if (!QApplication::activeWindow() && !QApplication::activeModalWidget()) window()->activateWindow();
  FSceneWindow->setFocus();
}

QAction* Tfr_kv_MapView::AddAction(const char* name, const QString& category, const QString& caption,
                                   const QString& hint, QKeySequence shortcut) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setProperty("category", category);
  action->setToolTip(hint.isEmpty() ? caption : hint);
  action->setStatusTip(hint);
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    // Qt fires such a shortcut while the focus is in the widget holding the action or in its
    // children, so several frames in one window do not compete for Ctrl+C. That is also why the
    // action is added to this frame below.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  addAction(action);
  return action;
}

std::vector<QAction*> Tfr_kv_MapView::MapViewActions() const {
  return {ActDeleteSelectedObjects, ActSelectAll,       ActClearSelection,      ActMoveObjects,
          ActRotateObjects,         ActShowObjectPropertys, ActCopy,            ActCut,
          ActPaste,                 ActShowAll,         ActSearch,              ActMeasereDistance,
          ActRotateByPresetAngle,   ActDrawLine,        ActAddText,             ActDrawRect,
          ActAddPolyLine,           ActAddObjectFromCatalog, ActShowSharedPropsForm, ActAddMultiLineText,
          ActUndo,                  ActRedo};
}

void Tfr_kv_MapView::CreateActions() {
  const QString edit = QStringLiteral("Редактирование");
  const QString view = QStringLiteral("Вид");
  const QString draw = QStringLiteral("Примитивы");
  ActDeleteSelectedObjects = AddAction("ActDeleteSelectedObjects", edit, QStringLiteral("Удалить выделенные"),
                                       QStringLiteral("Удалить выделенные объекты"), QKeySequence(Qt::Key_Delete));
  ActSelectAll = AddAction("ActSelectAll", edit, QStringLiteral("Выделить всё"), QStringLiteral("Выделить все объекты"),
                           QKeySequence(Qt::CTRL | Qt::Key_A));
  ActClearSelection = AddAction("ActClearSelection", edit, QStringLiteral("Отменить выделение"),
                                QStringLiteral("Снять выделение"), {});
  ActMoveObjects = AddAction("ActMoveObjects", edit, QStringLiteral("Переместить"), QStringLiteral("Переместить объекты"), {});
  ActRotateObjects = AddAction("ActRotateObjects", edit, QStringLiteral("Повернуть"), QStringLiteral("Поворот объектов"), {});
  ActShowObjectPropertys = AddAction("ActShowObjectPropertys", edit, QStringLiteral("ActShowObjectPropertys"), {}, {});
  ActCopy = AddAction("ActCopy", edit, QStringLiteral("Копировать"), QStringLiteral("Копировать"),
                      QKeySequence(Qt::CTRL | Qt::Key_C));
  ActCut = AddAction("ActCut", edit, QStringLiteral("Вырезать"), QStringLiteral("Вырезать"), QKeySequence(Qt::CTRL | Qt::Key_X));
  ActPaste = AddAction("ActPaste", edit, QStringLiteral("Вставить"), QStringLiteral("Вставить"),
                       QKeySequence(Qt::CTRL | Qt::Key_V));
  ActShowAll = AddAction("ActShowAll", view, QStringLiteral("Показать всё"), QStringLiteral("Показать всё"), {});
  ActSearch = AddAction("ActSearch", view, QStringLiteral("Поиск"), QStringLiteral("Поиск на чертеже"),
                        QKeySequence(Qt::CTRL | Qt::Key_F));
  ActMeasereDistance = AddAction("ActMeasereDistance", QStringLiteral("Измерения"), QStringLiteral("Линейка"),
                                 QStringLiteral("Линейка"), {});
  ActRotateByPresetAngle = AddAction("ActRotateByPresetAngle", edit, QStringLiteral("Повернуть на указанный угол"),
                                     QStringLiteral("Повернуть на указанный угол"), {});
  ActDrawLine = AddAction("ActDrawLine", draw, QStringLiteral("Отрезок"), QStringLiteral("Отрезок"), {});
  ActAddText = AddAction("ActAddText", draw, QStringLiteral("Однострочный текст"), QStringLiteral("Однострочный текст"), {});
  ActDrawRect = AddAction("ActDrawRect", draw, QStringLiteral("Прямоугольник"), QStringLiteral("Прямоугольник"), {});
  ActAddPolyLine = AddAction("ActAddPolyLine", draw, QStringLiteral("Полилиния"), QStringLiteral("Полилиния"), {});
  ActAddObjectFromCatalog = AddAction("ActAddObjectFromCatalog", draw, QStringLiteral("Добавить из справочника"),
                                      QStringLiteral("Добавить объект из справочника"), {});
  ActShowSharedPropsForm = AddAction("ActShowSharedPropsForm", draw, QStringLiteral("Внешние свойства"),
                                     QStringLiteral("Показать редактор внешних свойств"), {});
  ActAddMultiLineText = AddAction("ActAddMultiLineText", draw, QStringLiteral("Многострочный текст"),
                                  QStringLiteral("Многострочный текст"), {});
  // the keys every editor of the platform has, wherever the frame is hosted
  ActUndo = AddAction("ActUndo", edit, QStringLiteral("Отменить"), QStringLiteral("Отменить"),
                      QKeySequence(Qt::CTRL | Qt::Key_Z));
  ActRedo = AddAction("ActRedo", edit, QStringLiteral("Восстановить"), QStringLiteral("Восстановить"),
                      QKeySequence(Qt::CTRL | Qt::Key_Y));
  // setShortcuts replaces the key AddAction has set, so Ctrl+Y is listed again beside
  // Ctrl+Shift+Z.
  ActRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});

  // positions in the drawing picture list
  if (TKvData* data = KvData()) {
    const std::pair<QAction*, int> pictures[] = {
        {ActDrawLine, 1},  {ActAddPolyLine, 2},          {ActDrawRect, 3},          {ActAddText, 4},
        {ActAddMultiLineText, 5}, {ActDeleteSelectedObjects, 6}, {ActMoveObjects, 9}, {ActRotateObjects, 10},
        {ActRotateByPresetAngle, 10}, {ActCopy, 11}, {ActCut, 12}, {ActPaste, 13}, {ActShowSharedPropsForm, 14},
        {ActUndo, 15}, {ActRedo, 16}, {ActMeasereDistance, 17}, {ActSearch, 18}, {ActShowAll, 8}};
    for (const auto& [action, index] : pictures) action->setIcon(data->Images16x16_Draw.Icon(index));
  }
  connect(ActDeleteSelectedObjects, &QAction::triggered, this, [this] { ActDeleteSelectedObjectsExecute(); });
  connect(ActSelectAll, &QAction::triggered, this, [this] { ActSelectAllExecute(); });
  connect(ActClearSelection, &QAction::triggered, this, [this] { ActClearSelectionExecute(); });
  connect(ActCopy, &QAction::triggered, this, [this] { ActCopyExecute(); });
  connect(ActPaste, &QAction::triggered, this, [this] { ActPasteExecute(); });
  connect(ActShowAll, &QAction::triggered, this, [this] { ActShowAllExecute(); });
  connect(ActSearch, &QAction::triggered, this, [this] {
    OpenSearch();
    Record(ActSearch);
  });
  connect(ActShowSharedPropsForm, &QAction::triggered, this, [this] { ActShowSharedPropsFormExecute(); });
  connect(ActRotateByPresetAngle, &QAction::triggered, this, [this] { ActRotateByPresetAngleExecute(); });
  connect(ActMoveObjects, &QAction::triggered, this, [this] { ActMoveObjectsExecute(); });
  connect(ActRotateObjects, &QAction::triggered, this, [this] { ActRotateObjectsExecute(); });
  connect(ActMeasereDistance, &QAction::triggered, this, [this] { ActMeasereDistanceExecute(); });
  connect(ActAddText, &QAction::triggered, this, [this] { ActAddTextExecute(); });
  connect(ActDrawLine, &QAction::triggered, this, [this] { ActDrawLineExecute(); });
  connect(ActAddPolyLine, &QAction::triggered, this, [this] { ActAddPolyLineExecute(); });
  connect(ActDrawRect, &QAction::triggered, this, [this] { ActDrawRectExecute(); });
  connect(ActAddMultiLineText, &QAction::triggered, this, [this] { ActAddMultiLineTextExecute(); });
  // the catalogue's dialog and the placing live in kv_mapviewcatalog.cpp
  connect(ActAddObjectFromCatalog, &QAction::triggered, this, [this] { ActAddObjectFromCatalogExecute(); });
  connect(ActUndo, &QAction::triggered, this, [this] { UndoRedo(false); });
  connect(ActRedo, &QAction::triggered, this, [this] { UndoRedo(true); });
}

template <class F>
void Tfr_kv_MapView::WithActionsHeld(F&& body) {
  // A counter and not a flag, so held sections may nest. While it is above zero the selection
  // client and the posted refresh do nothing, and selecting a thousand objects costs one refresh
  // at the end. After an exception the count is restored before the refresh, and the exception
  // goes on to the caller.
  ++FActionsLock;
  try {
    std::forward<F>(body)();
  } catch (...) {
    --FActionsLock;
    UpdateActions();
    throw;
  }
  --FActionsLock;
  UpdateActions();
}

TkvEditHistory* Tfr_kv_MapView::GetMapHistory() const { return FMap ? FMap->GetHistory() : nullptr; }

void Tfr_kv_MapView::UpdateActions() {
  const bool bound = FMap != nullptr;
  const bool editable = bound && !FReadOnly;
  TkvSceneSelection* selection = FScene ? FScene->GetSelection() : nullptr;
  ActDeleteSelectedObjects->setEnabled(!FReadOnly && !CommandRunning() && selection && selection->GetDeletableCount() > 0);
  ActSelectAll->setEnabled(editable);
  ActRotateByPresetAngle->setEnabled(editable);
  for (QAction* action : {ActMoveObjects, ActRotateObjects}) action->setEnabled(editable);
  // Copying reads the drawing and changes nothing, so it stays available in a read-only view,
  // unlike the editing actions.
  ActCopy->setEnabled(selection && selection->GetObjectCount() > 0);
  ActPaste->setEnabled(!FReadOnly && TMapClipboard::Instance().HasObjects());
  TkvEditHistory* history = GetMapHistory();
  // UndoRedo relies on these two states: an enabled action implies a bound drawing, an editable
  // view and an existing history.
  ActUndo->setEnabled(editable && history && history->CanUndo());
  ActRedo->setEnabled(editable && history && history->CanRedo());
}

// --- Drawing and mode

void Tfr_kv_MapView::WatchHistory(TkvEditHistory* history) {
  // The listener is registered under this frame, so it has to leave the old history before the
  // pointer moves on. A history that outlives the frame would otherwise call into it after its
  // end.
  if (FWatchedHistory) FWatchedHistory->RemoveChangeListener(this);
  FWatchedHistory = history;
  if (!history) return;
  // once per turn of the event loop however many items a change moved
  history->AddChangeListener(this, [this] { PostUpdateActions(); });
}

void Tfr_kv_MapView::PostUpdateActions() {
  // A change of a thousand items calls this a thousand times and posts one refresh. The flag is
  // cleared before UpdateActions runs, so a change made from then on posts again. With this frame
  // as the context, Qt drops the call if the frame is destroyed first.
  if (FHistoryUpdatePosted) return;
  FHistoryUpdatePosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        FHistoryUpdatePosted = false;
        if (FActionsLock == 0) UpdateActions();
      },
      Qt::QueuedConnection);
}

void Tfr_kv_MapView::UnbindHistory() {
  // Watching stops first, because the history may be destroyed below. The drawing's slot is
  // emptied only if it still holds this frame's history; one put there by someone else stays. A
  // history the drawing brought along is not owned and just stops being watched.
  WatchHistory(nullptr);
  if (!FOwnHistory) return;
  if (FMap && FMap->GetHistorySlot() == FOwnHistory.get()) FMap->SetHistorySlot(nullptr);
  FOwnHistory.reset();
}

void Tfr_kv_MapView::SetMap(TkvMap* map) {
  if (map == FMap) return;
  // The order matters: the command may hold objects of the old drawing, and UnbindHistory needs
  // FMap to be the old drawing still to empty its slot. Only then does the old drawing leave the
  // scene and the new one take its place.
  EndCommand();
  UnbindHistory();
  if (FMap) FMap->SetScene(nullptr);
  FMap = map;
  if (FMap) {
    // A drawing without a history gets one that this frame owns, so undo works; UnbindHistory
    // takes it back when the drawing changes.
    if (!FMap->GetHistory()) {
      FOwnHistory = std::make_unique<TkvEditHistory>();
      FMap->SetHistorySlot(FOwnHistory.get());
    }
    WatchHistory(FMap->GetHistory());
    FMap->SetScene(FScene.get());
    FSceneWindow->show();
    FScene->ZoomToObject(FMap);
  } else {
    FSceneWindow->hide();
  }
  if (FPropertiesPanel) FPropertiesPanel->SetMap(FMap);
  // The form stays open over a change of drawing and takes the new one's properties. Without a
  // drawing it closes, which also deletes it and empties the guarded pointer.
  if (FSharedPropsForm) {
    if (FMap)
      FSharedPropsForm->Editor()->SetSharedPropList(FMap->GetSharedProps());
    else
      FSharedPropsForm->close();
  }
  DoMapChanged();
  DoAfterMapChanged();
  UpdateActions();
}

void Tfr_kv_MapView::SetReadOnly(bool readOnly) {
  if (readOnly == FReadOnly) return;
  FReadOnly = readOnly;
  if (FScene->GetHandles()) FScene->GetHandles()->SetEnabled(!readOnly);
  DoReadOnlyChanged();
  UpdateActions();
}

// --- Commands

void Tfr_kv_MapView::SetPrompt(const QString& text) {
  if (text.isEmpty()) {
    CommandHintLabel->setText(QString());
    HintPanel->hide();
    return;
  }
  CommandHintLabel->setText(text + QString::fromUtf8(KvMapViewEscHint));
  HintPanel->show();
  // The height follows the wrapped text plus 10 pixels, so a hint of 30 gives a panel of 40. This
  // resizes the scene window below, and TkvMapViewPlanAnchor keeps the drawing still meanwhile.
  HintPanel->setFixedHeight(CommandHintLabel->sizeHint().height() + 10);
}

void Tfr_kv_MapView::EndCommand() {
  // At most one of the two pointers is set, because BeginCommand comes through here before it
  // stores a new command. Destroying the command runs the OnDestroy hook and with it
  // CommandFinished; the clearing below leaves both pointers null on every path.
  if (TkvGraphicCommand* command = FGraphicCommand) {
    TkvSceneEvents::Free(command);  // its OnDestroy forgets it
  } else if (TkvSceneCommand* command = FSceneCommand) {
    delete command;
  }
  FGraphicCommand = nullptr;
  FSceneCommand = nullptr;
  SetPrompt(QString());
}

// Runs while the command is being destroyed, also when it ended by itself, so it forgets the
// pointers and deletes nothing.
void Tfr_kv_MapView::CommandFinished() {
  FGraphicCommand = nullptr;
  FSceneCommand = nullptr;
  SetPrompt(QString());
  UpdateActions();
}

template <class T>
bool Tfr_kv_MapView::BeginCommand(T* command, T*& running) {
  // False tells the setter to do nothing more: either the command is the running one, or it is
  // null and the call merely ended what was running.
  if (command && command == running) return false;
  // Checked before EndCommand, so a refused command leaves the running one untouched. It has not
  // been taken over at this point and still belongs to the caller, who has to destroy it.
  if (command && !FMap) throw Exception(QString::fromUtf8(KvMapViewErrNoMap));
  EndCommand();
  if (!command) return false;
  running = command;
  // The handler the command came with is kept and called first. The hook captures the member
  // pointer by reference and compares at the time of the call, so a command that is no longer the
  // current one does not clear its successor.
  auto previous = std::move(command->OnDestroy);
  command->OnDestroy = [this, previous, &running](T* sender) {
    if (previous) previous(sender);
    if (sender == running) CommandFinished();
  };
  return true;
}

void Tfr_kv_MapView::CommandBegun() {
  DoCommandStarted();
  FocusSceneWindow();
  UpdateActions();
}

void Tfr_kv_MapView::SetGraphicCommand(TkvGraphicCommand* command) {
  if (!BeginCommand(command, FGraphicCommand)) return;
  command->SetWindow(FSceneWindow);
  // Only a default: a command given its parent beforehand, such as the text command with the work
  // layer, keeps it.
  if (!command->GetParentGraphic()) command->SetParentGraphic(FMap);
  command->OnPromptChanged = [this](TkvGraphicCommand* sender) {
    // A command that is not the current one cannot change the hint.
    if (sender == FGraphicCommand) SetPrompt(sender->GetPrompt());
  };
  // what a drawing command made is one undo step (the commands record nothing themselves)
  auto created = std::move(command->OnObjectCreated);
  // A handler set before SetGraphicCommand is kept and runs first; PasteObjects depends on this.
  // The owner is filled in before the object is recorded.
  command->OnObjectCreated = [this, created](TkvGraphicObject* object) {
    if (created) created(object);
    if (!object) return;
    if (!object->GetOwner() && object->GetParent()) object->SetOwner(object->GetParent());
    RecordAdded(object);
  };
  SetPrompt(command->GetPrompt());
  CommandBegun();
}

void Tfr_kv_MapView::SetSceneCommand(TkvSceneCommand* command) {
  if (BeginCommand(command, FSceneCommand)) CommandBegun();
}

void Tfr_kv_MapView::RecordAdded(TkvGraphicObject* object) {
  TkvEditHistory* history = GetMapHistory();
  if (!object || !KvHistoryRecords(history)) return;
  // The block makes the addition one undo step of its own. It is closed before UpdateActions, so
  // that the refresh already finds the step and can enable Undo.
  TkvHistoryBlockGuard guard(history, history->BeginBlock());
  new TkvHistoryAddGraphic(history, object);
  guard.Close();
  UpdateActions();
}

void Tfr_kv_MapView::StartCommonCommand(TkvSceneCommand* command, QAction* action) {
  command->SetParentObject(GetTargetParent());
  try {
    // Without a drawing BeginCommand throws before taking the command, so it is deleted here and
    // the error goes on to the user. ActDrawRectExecute, which checks nothing itself, relies on
    // this.
    SetSceneCommand(command);
  } catch (...) {
    delete command;
    throw;
  }
  // Reached only when the command has started; a failed start is not recorded.
  Record(action);
}

// The drawing commands' default objects are made here, so that the frame records them.
template <class TCommand, class TObject>
void Tfr_kv_MapView::StartDrawing(QAction* action, bool closed) {
  auto* command = new TCommand(FScene.get());
  // The command asks for an object through the reference. An empty one is filled with the default
  // type under the command's parent, closed for a rectangle; one already supplied is kept. Both
  // are recorded, each call as a step of its own.
  command->OnCreateObject = [this, closed](TkvSceneCommand* sender, TkvGraphicObject*& object) {
    if (!object) {
      object = KvNewGraphic<TObject>(sender->GetParentObject());
      if (closed) object->SetOption(goClosed, true);
    }
    RecordAdded(object);
  };
  StartCommonCommand(command, action);
}

void Tfr_kv_MapView::ActDrawLineExecute() {
  if (FMap && !FReadOnly) StartDrawing<TkvCommandCreateLine, TkvLine>(ActDrawLine, false);
}

void Tfr_kv_MapView::ActAddPolyLineExecute() {
  if (FMap && !FReadOnly) StartDrawing<TkvCommandCreatePolyLine, TkvPolyLineEx>(ActAddPolyLine, false);
}

void Tfr_kv_MapView::ActDrawRectExecute() {
  // as the other editors have it: neither the drawing nor the mode is checked here
  StartDrawing<TkvCommandCreateRectPolyLine, TkvPolyLineEx>(ActDrawRect, true);
}

void Tfr_kv_MapView::ActAddMultiLineTextExecute() {
  if (!FMap || FReadOnly) return;
  auto* command = new TkvCommandCreateMultiLineText(FScene.get());
  command->OnTextCreated = [this](TkvSceneCommand*, TkvMultiLineText* text, bool& accept) {
    QString entered;
    // Cancelling and confirming an empty text mean the same: accept becomes false, and the text is
    // neither filled nor recorded.
    accept = InputQueryMemo(QString(), QStringLiteral("Введите текст надписи:"), entered) && !entered.isEmpty();
    if (!accept) return;
    text->SetText(entered);
    RecordAdded(text);
  };
  StartCommonCommand(command, ActAddMultiLineText);
}

// --- Selection, clipboard, view

void Tfr_kv_MapView::ActDeleteSelectedObjectsExecute() {
  if (FReadOnly) return;
  DeleteObjects(nullptr);
  Record(ActDeleteSelectedObjects);
}

void Tfr_kv_MapView::ActSelectAllExecute() {
  if (FMap) WithActionsHeld([this] { FScene->SelectAll(FMap); });
  Record(ActSelectAll);
}

void Tfr_kv_MapView::ActClearSelectionExecute() {
  if (FScene->GetSelection()) FScene->GetSelection()->Clear();
  Record(ActClearSelection);
}

void Tfr_kv_MapView::ActCopyExecute() {
  TMapClipboard::Instance().Assign(FScene.get());
  UpdateActions();
}

void Tfr_kv_MapView::ActPasteExecute() { PasteObjects(TMapClipboard::Instance().Objects(), true, 0); }

void Tfr_kv_MapView::ActShowAllExecute() {
  if (FMap) FScene->ZoomToObject(FMap);
  Record(ActShowAll);
}

void Tfr_kv_MapView::OpenSearch() {
  if (!FSearchFrame) {
    FSearchFrame = new Tfr_kv_Search(this);
    FSearchFrame->setObjectName(QStringLiteral("SearchFrame"));
    FSearchFrame->OnSearch = [this](Tfr_kv_Search* frame, TkvSearchData& data) { DoSearch(frame, data); };
    // The constructor installs a QVBoxLayout, which makes this cast valid. The search frame is
    // added last and so sits below the scene.
    static_cast<QVBoxLayout*>(layout())->addWidget(FSearchFrame);
  }
  FSearchFrame->ShowSearch();
}

Tfr_kv_Search* Tfr_kv_MapView::GetSearchFrame() const { return FSearchFrame.data(); }

// --- Companion frames

TFr_kv_GraphicProperties* Tfr_kv_MapView::GetPropertiesPanel() const { return FPropertiesPanel.data(); }

TF_kv_SharedPropsForm* Tfr_kv_MapView::GetSharedPropsForm() const { return FSharedPropsForm.data(); }

void Tfr_kv_MapView::ShowPropertiesPanel() {
  if (!FScene->GetSelection()) return;
  if (!FPropertiesPanel) {
    FPropertiesPanel = new TFr_kv_GraphicProperties(this);
    FPropertiesPanel->setMinimumWidth(200);
    FClientRow->insertWidget(0, FPropertiesPanel);
  }
  FPropertiesPanel->show();
  FPropertiesPanel->SetSelection(FScene->GetSelection());
  FPropertiesPanel->SetMap(FMap);
}

// The guarded pointer becomes null by itself, so the next ShowPropertiesPanel builds a new panel.
// Without a panel the delete does nothing.
void Tfr_kv_MapView::HidePropertiesPanel() { delete FPropertiesPanel.data(); }

void Tfr_kv_MapView::ActShowSharedPropsFormExecute() {
  if (!FMap) return;
  if (!FSharedPropsForm) {
    // a tool window of the enclosing window, top-level without one
    QWidget* owner = window() != this ? window() : nullptr;
    FSharedPropsForm = new TF_kv_SharedPropsForm(owner);
    FSharedPropsForm->setAttribute(Qt::WA_DeleteOnClose);
    FSharedPropsForm->Editor()->SetSelection(FScene->GetSelection());
  }
  FSharedPropsForm->Editor()->SetSharedPropList(FMap->GetSharedProps());
  FSharedPropsForm->ShowEditor();
}

void Tfr_kv_MapView::UndoRedo(bool redo) {
  // A change of history refreshes the actions by a posted call, so their state may lag behind. It
  // is brought up to date before it decides whether the step is allowed.
  UpdateActions();
  if (!(redo ? ActRedo : ActUndo)->isEnabled()) return;
  // a running command holds objects the undo may change
  EndCommand();
  WithActionsHeld([&] {
    // Deselected first, so that the selection does not hold objects the step takes away.
    FMap->DeselectAll();
    if (redo)
      GetMapHistory()->Redo();
    else
      GetMapHistory()->Undo();
  });
}

void Tfr_kv_MapView::RepeatLastAction() {
  QAction* action = FLastAction.data();
  // A disabled action is not repeated, so the conditions in UpdateActions hold for the repetition
  // too. If the action throws, it is forgotten and the error ends here, so the next Space does not
  // run into it again.
  if (!action || !action->isEnabled()) return;
  try {
    action->trigger();
  } catch (...) {
    FLastAction.clear();
  }
}

// --- Deleting

TkvGraphicObject* Tfr_kv_MapView::GetTargetParent() const {
  if (!FMap) return nullptr;
  // New lines, shapes and texts go into the work layer when the drawing has one, otherwise
  // straight into the drawing.
  if (TkvLayer* layer = FMap->GetWorkLayer()) return layer;
  return FMap;
}

TkvGraphicObject* Tfr_kv_MapView::GetSelectionRoot() const { return FMap; }

namespace {

// A closed four-vertex outline with square corners: what the rectangle action draws.
bool IsRectangle(TkvGraphicObject* object) {
  if (!dynamic_cast<TkvPolyLine*>(object) || !object->HasOption(goClosed)) return false;
  TkvPoints* points = object->GetPoints();
  if (!points || points->GetCount() != 4) return false;
  // Tests all four corners, wrapping round at the end: for i = 3 the points are 3, 0 and 1. For
  // (0,0), (4,0), (4,3), (0,3) the first sides are (4,0) and (0,3) with a dot product of 0. The
  // tolerance is scaled by both lengths, so it limits the angle whatever the size, and a side of
  // no length is refused.
  for (int i = 0; i < 4; ++i) {
    const TPoint3 a = points->GetItem(i)->GetPoint();
    const TPoint3 b = points->GetItem((i + 1) % 4)->GetPoint();
    const TPoint3 c = points->GetItem((i + 2) % 4)->GetPoint();
    const TPoint3 u = b - a, v = c - b;
    const double uu = u.Length(), vv = v.Length();
    if (uu == 0 || vv == 0 || std::abs(u.Dot(v)) > 1e-9 * uu * vv) return false;
  }
  return true;
}

}  // namespace

QString Tfr_kv_MapView::UserNameOf(TkvGraphicObject* object) const {
  // A rectangle is stored as a closed polyline, so an unnamed one is called by the text of the
  // action that draws it. One with a name keeps its display name.
  if (object->GetName().isEmpty() && IsRectangle(object)) return ActDrawRect->text();
  return object->GetDisplayName();
}

void Tfr_kv_MapView::DeleteObjects(TkvGraphicObject* object) {
  if (FReadOnly || !FMap) return;
  std::vector<TkvGraphicObject*> list;
  if (object) {
    // DeleteObjectList passes over objects that are not selected, so a single object has to be
    // selected to be deleted at all.
    object->SetSelected(true);
    list.push_back(object);
  } else if (FScene->GetSelection()) {
    FScene->GetSelection()->CollectWithOption(list, goDeletable);
  }
  if (list.empty()) return;
  const QString text = list.size() == 1
                           ? QStringLiteral("Вы действительно хотите удалить объект \"%1\"?").arg(UserNameOf(list.front()))
                           : QStringLiteral("Вы действительно хотите удалить выделенные объекты?");
  if (!KvAskYesNo(text, QStringLiteral("Удаление объектов"))) return;
  bool clearSelection = true;
  DoDeletingObjects(list, clearSelection);
  WithActionsHeld([&] {
    {
      // The scopes nest as edit, scene update, history block, and end in reverse: the block closes
      // while the scene is still held, and the drawing's edit ends last.
      TEditBracket edit(FMap);
      KvInUpdate(*FScene, [&] {
        TkvEditHistory* history = GetMapHistory();
        TkvHistoryBlockGuard block(history, OpenBlockIfRecording(history));
        // the handles of what goes go first, all at once (one by one is quadratic)
        if (FScene->GetHandles()) FScene->GetHandles()->Clear();
        DeleteObjectList(list);
      });
    }
    // After deleting the selection, what is left of it, such as objects that cannot be deleted, is
    // deselected. Deleting one given object leaves the other selected objects alone.
    if (!object && clearSelection && FMap) FMap->DeselectAll();
  });
}

void Tfr_kv_MapView::DeleteObjectList(const std::vector<TkvGraphicObject*>& list) {
  std::vector<TkvWeakRef<TkvGraphicObject>> refs(list.begin(), list.end());
  for (const auto& ref : refs) {
    TkvGraphicObject* object = ref.Get();
    // deleting one may already have taken others
    if (object && object->GetSelected()) DeleteObject(object);
  }
}

void Tfr_kv_MapView::DeleteObject(TkvGraphicObject* object) {
  // An object bound to a database item is deleted through that item, and no undo step is made
  // here.
  if (auto* bound = dynamic_cast<IkvDBGraphic*>(object)) {
    if (TkvDBItem* item = bound->GetDBItem()) {
      item->Delete(false);
      return;
    }
  }
  TkvEditHistory* history = GetMapHistory();
  // With an enabled history the deletion runs as an action that belongs to the undo history; the
  // object is freed outright only without one.
  if (history && history->GetEnabled()) {
    (new TkvActionDeleteGraphic(history, object))->Execute();
    return;
  }
  TkvGraphicObject::Free(object);
}

// --- Rotating by an entered angle

void Tfr_kv_MapView::ActRotateByPresetAngleExecute() {
  if (FReadOnly || !FMap) return;
  TkvSceneSelection* selection = FScene->GetSelection();
  if (!selection || selection->GetRotatableCount() == 0) {
    ShowErrorMessage(QString::fromUtf8(KvMapViewErrNoRotatable));
    return;
  }
  double angle = 0;
  // An angle of 0 counts as a cancel, since it would turn nothing and still leave an undo step.
  if (!InputQueryDouble(QStringLiteral("Поворот выбранных объектов"), QStringLiteral("Введите угол поворота"), angle) ||
      angle == 0)
    return;
  std::vector<TkvGraphicObject*> objects;
  selection->CollectWithOption(objects, goRotatable);
  TkvBounds bounds;
  for (TkvGraphicObject* object : objects) {
    TPoint3 min, max;
    // An object without an extent does not shift the centre but is turned with the others.
    if (object->GetExtent(min, max, false)) {
      bounds.Add(min);
      bounds.Add(max);
    }
  }
  // The centre of the common box, not the mean of the objects' centres: boxes from 0 to 2 and from
  // 6 to 10 in X give 5, where the mean would be 4.5.
  const TPoint3 centre((bounds.Min.X + bounds.Max.X) / 2, (bounds.Min.Y + bounds.Max.Y) / 2,
                       (bounds.Min.Z + bounds.Max.Z) / 2);
  {
    TEditBracket edit(FMap);
    TkvEditHistory* history = GetMapHistory();
    TkvHistoryBlockGuard block(history, OpenBlockIfRecording(history));
    TkvHistoryRotateObjects* item = nullptr;
    // One item holds centre, angle and objects of the whole turn, so it is undone as one step.
    // Without a block the objects still turn, but nothing is recorded.
    if (block.Block()) {
      item = new TkvHistoryRotateObjects(history);
      item->SetCentre(centre);
      item->SetAngle(angle);
    }
    KvInUpdate(*FScene, [&] {
      if (FScene->GetHandles()) FScene->GetHandles()->Clear();
      for (TkvGraphicObject* object : objects) {
        object->Rotate(centre, TPoint3(0, 0, 1), true, angle);
        if (item) item->AddObject(object);
      }
    });
  }
  UpdateActions();
}

// --- Moving and rotating by the mouse, the ruler, the single-line text

template <class TCommand>
void Tfr_kv_MapView::StartTransform(QAction* action, int option) {
  if (FReadOnly || !FMap) return;
  auto* command = new TCommand();
  try {
    std::vector<TkvGraphicObject*> objects;
    if (FScene->GetSelection()) FScene->GetSelection()->CollectWithOption(objects, option);
    command->PickList(objects);
    // Objects already selected are taken over and the command starts one step later. With nothing
    // suitable selected it stays at its first step, and the user picks objects below the pick
    // root.
    if (command->GetObjectCount() > 0) {
      command->SetStep(1);
      if (FScene->GetHandles()) FScene->GetHandles()->Clear();
    }
    command->SetPickRoot(GetSelectionRoot());
    TkvEditHistory* history = GetMapHistory();
    command->SetHistory(history);
    // a live change would record at every mouse move
    if (history && history->GetEnabled()) command->HotChange = false;
    SetGraphicCommand(command);
  } catch (...) {
    // Also right when the frame has already taken the command: its OnDestroy hook then clears the
    // frame's pointer.
    TkvSceneEvents::Free(command);
    throw;
  }
  Record(action);
}

void Tfr_kv_MapView::ActMoveObjectsExecute() { StartTransform<TkvCommandMoveObjects>(ActMoveObjects, goMovable); }

void Tfr_kv_MapView::ActRotateObjectsExecute() { StartTransform<TkvCommandRotateObjects>(ActRotateObjects, goRotatable); }

void Tfr_kv_MapView::ActMeasereDistanceExecute() {
  // Read-only mode is not tested, because measuring is allowed there too.
  if (!FMap) return;
  auto* command = new TkvCommandDistance();
  try {
    SetGraphicCommand(command);
  } catch (...) {
    TkvSceneEvents::Free(command);
    throw;
  }
  command->SetParentGraphic(FMap);
  Record(ActMeasereDistance);
}

void Tfr_kv_MapView::ActAddTextExecute() {
  if (!FMap || FReadOnly) return;
  QString entered;
  // Asked before anything is created, so a cancel leaves the drawing as it was.
  if (!InputQueryString(QStringLiteral("Добавление текста"), QStringLiteral("Введите текст надписи"), entered)) return;
  TkvGraphicObject* parent = GetTargetParent();
  auto* text = KvNewGraphic<TkvText>(parent);
  text->SetText(entered);
  text->SetParent(parent);
  auto* command = new TkvCommandAddText();
  // the command owns the text until it is placed
  command->SetText(text);
  command->SetParentGraphic(parent);
  command->AskAngle = true;
  command->AskHeight = true;
  try {
    SetGraphicCommand(command);
  } catch (...) {
    // Frees the text as well, since the command owns it by now.
    TkvSceneEvents::Free(command);
    throw;
  }
  Record(ActAddText);
}

// --- Pasting

void Tfr_kv_MapView::PasteObjects(const std::vector<TkvGraphicObject*>& list, bool withMoveCommand, int count) {
  if (!FMap || FReadOnly || list.empty()) return;
  // Used when the copies are placed at once. The shift is in pixels turned into scene units, so it
  // looks the same at every zoom: 50 pixels for a count of 0 or 1, 100 for 2 and 150 for 3.
  const double offset = FScene->PixelsToScene(count < 2 ? 50.0 : count * 50.0);
  // the copies follow the mouse until a click; Escape or another command takes them away
  std::unique_ptr<TkvCommandPasteObjects, void (*)(TkvCommandPasteObjects*)> command(
      withMoveCommand ? new TkvCommandPasteObjects() : nullptr, [](TkvCommandPasteObjects* c) { TkvSceneEvents::Free(c); });
  TPoint3 base;
  if (FScene->GetSelection()) FScene->GetSelection()->Clear();
  std::vector<TkvGraphicObject*> made;
  FMap->BeginUpdate();
  try {
    for (TkvGraphicObject* source : list) {
      CheckObjectClass<TkvGraphicObject>(source);
      TkvGraphicObject* object = FMap->CreateObjectForTypeKey(source->GetTypeKey());
      // A type the drawing cannot create is left out, and the rest is still pasted.
      if (!object) continue;
      object->AssignGraphic(source);
      if (command) {
        command->Pick(object);
        TPoint3 min, max;
        if (object->GetExtent(min, max, false)) {
          // The point the mouse will hold takes the largest left edge and the largest lower edge
          // of the copies: boxes starting at (0, 5) and (3, 2) give (3, 5).
          base.X = made.empty() ? min.X : std::max(base.X, min.X);
          base.Y = made.empty() ? min.Y : std::max(base.Y, min.Y);
        }
      } else {
        object->Move(TPoint3(offset, offset, 0), true);
      }
      // Parent and owner are set only where creation left them empty, the parent first because the
      // owner is taken from it.
      if (!object->GetParent()) object->SetParent(FMap);
      if (!object->GetOwner()) object->SetOwner(object->GetParent());
      made.push_back(object);
    }
  } catch (...) {
    FMap->EndUpdate();
    // Copies meant for the mouse are destroyed, as they were not placed yet. Copies placed at once
    // stay in the drawing, so those finished before the error are recorded and can be undone.
    if (command) {
      command->DestroyObjects();
    } else {
      for (TkvGraphicObject* object : made) RecordAdded(object);
    }
    throw;
  }
  FMap->EndUpdate();
  // Weak, because the click that places the copies may come much later and some may be gone by
  // then; those are skipped when recording. The rest goes into one block, so a paste of ten
  // objects is undone in one step.
  const std::vector<TkvWeakRef<TkvGraphicObject>> refs(made.begin(), made.end());
  const auto recordMade = [this, refs] {
    TkvEditHistory* history = GetMapHistory();
    if (refs.empty() || !KvHistoryRecords(history)) return;
    TkvHistoryBlockGuard guard(history, history->BeginBlock());
    for (const auto& ref : refs)
      if (TkvGraphicObject* object = ref.Get()) new TkvHistoryAddGraphic(history, object);
    guard.Close();
  };
  if (!command) {
    recordMade();
    UpdateActions();
    return;
  }
  // Nothing could be created, so the command is freed by its deleter and the one running before
  // goes on.
  if (command->GetObjectCount() == 0) return;
  // the paste's block holds the move; the new objects join it when the click places them
  command->SetHistory(GetMapHistory());
  command->SetObjectsState(true, KvgPastingState);
  command->OnObjectCreated = [recordMade](TkvGraphicObject*) { recordMade(); };
  // The smart pointer keeps the command until SetGraphicCommand has returned, so an exception
  // there still frees it. After that the frame owns it, and letting go of it is what prevents a
  // second destruction.
  TkvCommandPasteObjects* placing = command.get();
  SetGraphicCommand(placing);
  command.release();
  // Objects and base point are given here instead of by clicks, so the command goes on at step 2
  // and waits for the place.
  placing->SetBasePoint(base);
  placing->SetStep(2);
}

// --- Object dialogs

void Tfr_kv_MapView::PostEditObject(TkvGraphicObject* object, bool readOnly) {
  // The object may be deleted before the event loop gets to the call; the reference is then empty
  // and no dialog opens.
  TkvWeakRef<TkvGraphicObject> ref(object);
  QMetaObject::invokeMethod(
      this,
      [this, ref, readOnly] {
        if (TkvGraphicObject* target = ref.Get()) EditObject(target, readOnly);
      },
      Qt::QueuedConnection);
}

bool Tfr_kv_MapView::EditObject(TkvGraphicObject* object, bool readOnly) {
  if (!object) return false;
  TkvEditHistory* history = GetMapHistory();
  const bool ro = FReadOnly || readOnly;
  TkvDBItem* item = nullptr;
  if (auto* bound = dynamic_cast<IkvDBGraphic*>(object)) item = bound->GetDBItem();
  // Wraps an object that has no database item for the dialog. It lives on the stack, which is
  // enough because both dialogs below run to their end inside this method.
  TkvGraphicEditTarget target(object);
  const TkvEditObject edited = item ? TkvEditObject(item) : TkvEditObject(&target);
  const QString className = item ? ClassNameOf(item) : object->ClassName();
  // The class name is the more exact key and is tried first; the type code follows. For a bound
  // object the name is that of its database item, while the type code is the graphic object's.
  const void* frameClass = FObjectEditors->FindByName(className);
  if (!frameClass) frameClass = FObjectEditors->FindByKey(object->GetTypeCode());
  // An edit may change the outline the handles sit on, so a selected object gets its handles anew
  // and one no longer selected loses them.
  auto refreshHandles = [this, object] {
    if (TKvHandleContainer* handles = FScene->GetHandles()) {
      if (object->GetSelected())
        handles->AddSelectedAncestor(object);
      else
        handles->DeleteHandlesOf(object, nullptr);
    }
  };
  bool confirmed = false;
  if (frameClass) {
    Tkv_ObjectEditForm form(this);
    form.FrameClass = static_cast<const QMetaObject*>(frameClass);
    form.SetReadOnly(ro);
    // True only if this call opened the session, so one already open elsewhere is not ended here.
    // Confirming keeps the session's changes as history, while a cancel or an exception takes the
    // session back.
    const bool session = history && history->BeginSession(this);
    try {
      confirmed = form.Execute(edited);
    } catch (...) {
      if (session) history->CancelSession(this);
      throw;
    }
    if (confirmed) refreshHandles();
    if (session) {
      if (confirmed)
        history->EndSession(this);
      else
        history->CancelSession(this);
    }
  } else {
    const void* formClass = FObjectEditForms->FindByKey(object->GetTypeCode());
    // With neither a frame nor a form registered the object cannot be edited: no dialog opens, and
    // the result is the same as a cancel.
    if (!formClass) return false;
    // The frame is the form's parent, yet the smart pointer deletes the form on return. Otherwise
    // a form for each edit would pile up until the frame goes.
    std::unique_ptr<QObject> made(CreateComponentOfClass(static_cast<const QMetaObject*>(formClass), this));
    auto* form = CheckObjectClass<Tkv_ObjectEditForm>(made.get());
    // A form of its own is covered by a block instead of a session. It is null without an enabled
    // history, and the edit then runs unrecorded.
    TkvHistoryBlock* block = history && history->GetEnabled() ? history->BeginBlock() : nullptr;
    try {
      form->SetReadOnly(ro);
      confirmed = form->Execute(edited);
    } catch (...) {
      if (block) history->CancelBlock(block, true);
      throw;
    }
    refreshHandles();
    if (block) {
      if (confirmed)
        history->EndBlock(block, true);
      else
        history->CancelBlock(block, true);
    }
  }
  UpdateActions();
  return confirmed;
}
