/*
 * Modal dialog that hosts one object-editing frame above a button bar and reports whether it was
 * confirmed. The frame is either created from FrameClass and owned by the form, or lent through
 * SetFrame, marked with the kvLentFrame property and handed back instead of deleted. Execute
 * prepares the frame, loads the object, restores the placement, fits the size and runs the modal
 * loop. ExOkClick then saves or validates, and closes with 1 only on success. Without a frame,
 * ShowWithoutFrame and ApplyWithoutFrame take over those steps.
 */
#include "ui/kv_f_objectedit.h"

#include "core/gui/kv_appgui.h"
#include "core/kv_sharedtexts.h"
#include "platform/sysutils.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_focus.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_uiscale.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kv_f_objectedit_impl {

// One hook for the whole program: setting another replaces it, and null turns it off.
TObjectEditChangedHook ChangedHook = nullptr;

const QString FormClassName = QStringLiteral("Tkv_ObjectEditForm");

// newInstance finds only a Q_INVOKABLE constructor that takes a QWidget*, and returns null
// otherwise. Null and an object of a wrong class both end in the exception; the wrong object is
// deleted first so that it does not leak.
TFr_kv_ObjectEdit* CreateFrameOfClass(const QMetaObject* cls, QWidget* owner) {
  QObject* made = cls->newInstance(Q_ARG(QWidget*, owner));
  if (auto* frame = qobject_cast<TFr_kv_ObjectEdit*>(made)) return frame;
  delete made;
  throw Exception(kvsBadParameter);
}

}  // namespace kv_f_objectedit_impl

void SetObjectEditChangedHook(TObjectEditChangedHook hook) { kv_f_objectedit_impl::ChangedHook = hook; }

Tkv_ObjectEditForm::Tkv_ObjectEditForm(QWidget* parent) : T_kv_Form(parent) {
  setObjectName(QStringLiteral("kv_ObjectEditForm"));
  resize(KvScaled(354, this), KvScaled(310, this));
  Buttons = AddDialogButtonBar(this, [this] { ExOkClick(); }, [this] { done(2); });
}

Tkv_ObjectEditForm::~Tkv_ObjectEditForm() {
  // A frame lent by the caller outlives the form.
  if (FFrame && FFrame->parent() == this && FFrame->property("kvLentFrame").toBool()) {
    // The base destructor deletes the children still attached, so a lent frame has to be
    // unparented before that runs.
    layout()->removeWidget(FFrame);
    FFrame->hide();
    FFrame->setParent(nullptr);
  }
}

void Tkv_ObjectEditForm::ShowWithoutFrame(const TkvEditObject&) {}

void Tkv_ObjectEditForm::ApplyWithoutFrame(const TkvEditObject&) {}

// May be called before a frame exists: the value is kept and LayoutFrame passes it on. The Yes
// button follows only at the next Execute.
void Tkv_ObjectEditForm::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  if (FFrame) FFrame->SetReadOnly(value);
}

void Tkv_ObjectEditForm::LayoutFrame() {
  if (!FFrame) return;
  FFrame->SetReadOnly(FReadOnly);
  // Taken before the layout can resize the frame. A frame of 400 x 300 over a bar 40 high gives
  // 400 x 340.
  const QSize size(FFrame->width(), FFrame->height() + Buttons->height());
  FDesignedSize = size;
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // The stretch fills the space above the bar while there is no frame; the frame takes over its
  // place and its stretch factor of 1.
  if (QLayoutItem* first = layout->itemAt(0); first && first->spacerItem()) delete layout->takeAt(0);
  if (layout->indexOf(FFrame) < 0) layout->insertWidget(0, FFrame, 1);
  FFrame->show();
  resize(size);
}

void Tkv_ObjectEditForm::FreeFrame() {
  if (!FFrame) return;
  TFr_kv_ObjectEdit* frame = FFrame;
  // Cleared before the frame is detached or deleted, so nothing called meanwhile finds it through
  // the form.
  FFrame = nullptr;
  layout()->removeWidget(frame);
  if (frame->property("kvLentFrame").toBool() && frame->parent() == this) {
    frame->hide();
    frame->setParent(nullptr);
  } else {
    delete frame;
  }
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // Only the button bar is left, so the stretch that LayoutFrame removed is put back above it.
  if (layout->count() == 1) layout->insertStretch(0, 1);
}

// With layoutNow false the caller must call LayoutFrame itself, as Execute does. A null FrameClass
// leaves the form without a frame and is not an error.
void Tkv_ObjectEditForm::CreateFrame(bool layoutNow) {
  FreeFrame();
  if (!FrameClass) return;
  FFrame = kv_f_objectedit_impl::CreateFrameOfClass(FrameClass, this);
  if (layoutNow) LayoutFrame();
}

void Tkv_ObjectEditForm::SetFrame(TFr_kv_ObjectEdit* frame) {
  // Setting the same frame again would otherwise make FreeFrame drop the very frame being
  // installed.
  if (frame == FFrame) return;
  FreeFrame();
  FFrame = frame;
  if (frame) {
    // Not ours: it is handed back when the form goes.
    if (frame->parent() != this) frame->setProperty("kvLentFrame", true);
    // The mark has to be set before this: once the form is the parent, a lent frame cannot be told
    // from an owned one. setParent also hides the widget, and LayoutFrame shows it again.
    frame->setParent(this);
    LayoutFrame();
  }
}

bool Tkv_ObjectEditForm::Execute(const TkvEditObject& object) {
  Buttons->BtnYes->setEnabled(!FReadOnly);
  bool created = false;
  if (!FFrame) {
    CreateFrame(false);
    created = FFrame != nullptr;
  }
  Object = object;
  // Keyed by the frame's class, so forms with different frames keep separate placements.
  FPlacementKey = FFrame ? QString::fromLatin1(FFrame->metaObject()->className()) : kv_f_objectedit_impl::FormClassName;
  if (FFrame) {
    if (created) LayoutFrame();
    FFrame->SetObject(object);
    // A title set by the caller wins, then the frame's caption, then the general text. The caption
    // is asked after SetObject, so it can depend on the object.
    if (windowTitle().isEmpty() && !FFrame->Caption().isEmpty()) setWindowTitle(FFrame->Caption());
    if (windowTitle().isEmpty()) setWindowTitle(QStringLiteral("Свойства объекта"));
  } else {
    ShowWithoutFrame(object);
  }
  TkvApplication* app = KvApplicationIfExists();
  if (app) RestoreFormPlacement(*app, FPlacementKey, this);
  // Has to follow the restore, which may bring back a size too small for the content.
  FitToContent();
  const int result = exec();
  // Saved whatever the answer was, so a cancelled dialog keeps its new place too.
  if (app) SaveFormPlacement(*app, FPlacementKey, this);
  if (result == 1 && !FReadOnly && kv_f_objectedit_impl::ChangedHook) kv_f_objectedit_impl::ChangedHook(object);
  return result == 1;
}

void Tkv_ObjectEditForm::FitToContent() {
  // A kept placement, or a frame's own designed size, may be smaller than its fields need:
  // the dialog never opens below what its layout asks for, nor past the screen.
  // Before the first show no widget tells the layouts of a changed hint (rows given their
  // captions by the load): every hint is asked afresh.
  const auto refresh = [this] {
    for (QWidget* w : findChildren<QWidget*>()) w->updateGeometry();
    for (QLayout* l : findChildren<QLayout*>()) l->invalidate();
  };
  refresh();
  // A scroll box asks for no width of its own: for the opening it asks for its rows' least
  // width, so they open uncrushed; narrowed by hand later, it scrolls.
  QList<std::pair<QScrollArea*, int>> boxes;
  for (QScrollArea* box : findChildren<QScrollArea*>()) {
    QWidget* rows = box->widget();
    if (!box->widgetResizable() || !rows || box->horizontalScrollBarPolicy() != Qt::ScrollBarAsNeeded) continue;
    // Rows needing 300, a frame 1 wide and a scroll bar of 16 give 300 + 2 + 16 = 318.
    const int need =
        rows->minimumSizeHint().width() + 2 * box->frameWidth() + box->verticalScrollBar()->sizeHint().width();
    if (need <= box->minimumWidth()) continue;
    // The old minimum is remembered because the raised one serves only the measuring; left in
    // place, it would stop the user from narrowing the dialog.
    boxes.append({box, box->minimumWidth()});
    box->setMinimumWidth(need);
  }
  if (!boxes.isEmpty()) refresh();
  if (QLayout* rows = layout()) rows->activate();
  // Takes the largest of each dimension: a size of 354 x 310, a minimum of 400 x 200 and a hint of
  // 380 x 350 give 400 x 350.
  QSize wanted = size().expandedTo(minimumSizeHint()).expandedTo(sizeHint());
  for (const auto& [box, least] : boxes) box->setMinimumWidth(least);
  // a frame placed by hand has no size hint: its own designed size is what it asks for
  if (FFrame && !FFrame->layout()) wanted = wanted.expandedTo(FDesignedSize);
  const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
  const QRect room = shown ? shown->availableGeometry() : QRect();
  if (room.isValid()) wanted = wanted.boundedTo(room.size());
  if (wanted != size()) resize(wanted);
  if (!room.isValid() || !isWindow()) return;
  QRect placed = geometry();
  // Right and bottom are corrected first, left and top last, so the top left corner wins if both
  // cannot fit. With a screen from 0 to 1919, a window spanning 1601 to 2000 moves left by 81.
  placed.moveRight(std::min(placed.right(), room.right()));
  placed.moveBottom(std::min(placed.bottom(), room.bottom()));
  placed.moveLeft(std::max(placed.left(), room.left()));
  placed.moveTop(std::max(placed.top(), room.top()));
  // geometry() leaves out the window frame while pos() and move() include it, so only the
  // difference is carried over.
  const QPoint shift = placed.topLeft() - geometry().topLeft();
  if (!shift.isNull()) move(pos() + shift);
}

// With an object the frame saves it; without one the frame is only validated and nothing is
// stored. A false result keeps the dialog open.
void Tkv_ObjectEditForm::ExOkClick() {
  bool ok = true;
  if (!FFrame) {
    ApplyWithoutFrame(Object);
  } else if (Object) {
    // A failing save is the frame's to show; it must not cross the event loop.
    try {
      ok = FFrame->Save(true);
    } catch (const std::exception& e) {
      ShowErrorListCaption(windowTitle(), ExceptionMessage(e));
      ok = false;
    }
  } else {
    ok = FFrame->Validate();
  }
  if (ok) done(1);
}

void Tkv_ObjectEditForm::keyPressEvent(QKeyEvent* event) {
  if (EnterConfirms && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // In read-only mode the button is disabled, and Enter is swallowed without effect.
    if (Buttons->BtnYes->isEnabled()) ExOkClick();
    return;
  }
  T_kv_Form::keyPressEvent(event);
}

void Tkv_ObjectEditForm::showEvent(QShowEvent* event) {
  T_kv_Form::showEvent(event);
  if (FFrame)
    if (QWidget* first = FindFirstFocusable(FFrame)) first->setFocus();
}

bool ShowObjectEditForm(const QString& caption, const QMetaObject* frameClass, const TkvEditObject& object,
                        bool readOnly) {
  if (!frameClass) throw Exception(kvsBadParameter);
  auto form = std::make_unique<Tkv_ObjectEditForm>(nullptr);
  form->setWindowTitle(caption);
  form->FrameClass = frameClass;
  form->SetReadOnly(readOnly);
  // A read-only run never counts as a change, however it was closed.
  return form->Execute(object) && !readOnly;
}

// The frame stays the caller's: it comes back hidden and without a parent, even if it had one
// before, so the caller must see to its deletion.
bool ShowObjectEditFormWithFrame(const QString& caption, TFr_kv_ObjectEdit* frame, const TkvEditObject& object,
                                 bool readOnly) {
  auto form = std::make_unique<Tkv_ObjectEditForm>(nullptr);
  form->setWindowTitle(caption);
  form->SetReadOnly(readOnly);
  form->SetFrame(frame);
  return form->Execute(object) && !readOnly;
}
