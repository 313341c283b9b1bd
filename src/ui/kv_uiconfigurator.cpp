/*
 * Holds back painting and layout of the registered root controls while a screen rearranges its
 * widgets, then lets each lay itself out once. Update calls BeginUpdate, which locks the roots,
 * runs DoUpdate, and has EndUpdate unlock them. The configurator and each root keep their own
 * count, so nested calls act only at the outermost level. RequestParentLayout is separate: it
 * offers a layout event to a widget and, if asked, to its parents.
 */
#include "ui/kv_uiconfigurator.h"

#include <QCoreApplication>
#include <QLayout>
#include <QWidget>

// --- TkvControlDesc ---

TkvControlDesc::TkvControlDesc(TCollection* collection) : TCollectionItem(collection) {}

// --- TkvUIRootControl ---

TkvUIRootControl::TkvUIRootControl(TCollection* collection)
    : TCollectionItem(collection), FControls(new TkvUIControls(this)) {}

TkvUIRootControl::~TkvUIRootControl() {
  if (FLockCount > 0) EnableAlign();
  delete FControls;
}

void TkvUIRootControl::SetControl(QWidget* control) {
  if (FControl == control) return;
  // The saved flags belong to the old control, so it is released before DisableAlign overwrites
  // them with the new control's state.
  if (FLockCount > 0) EnableAlign();
  FControl = control;
  if (FLockCount > 0) DisableAlign();
}

void TkvUIRootControl::Lock() {
  ++FLockCount;
  if (FLockCount == 1) DisableAlign();
}

void TkvUIRootControl::Unlock() {
  if (FLockCount == 0) return;
  --FLockCount;
  if (FLockCount == 0) EnableAlign();
}

// Qt has no alignment switch: painting and the layout are held, and the layout runs
// once when released.
void TkvUIRootControl::DisableAlign() {
  if (!FControl) return;
  FHadUpdates = FControl->updatesEnabled();
  FControl->setUpdatesEnabled(false);
  if (QLayout* layout = FControl->layout()) {
    FHadLayout = layout->isEnabled();
    layout->setEnabled(false);
  }
}

void TkvUIRootControl::EnableAlign() {
  if (!FControl) return;
  if (QLayout* layout = FControl->layout()) {
    // The layout runs while painting is still off, so the geometry is settled before the control
    // is redrawn; a layout disabled before the lock stays disabled.
    layout->setEnabled(FHadLayout);
    if (FHadLayout) layout->activate();
  }
  FControl->setUpdatesEnabled(FHadUpdates);
}

// --- TkvUIConfigurator ---

TkvUIConfigurator::TkvUIConfigurator(QObject* owner)
    : QObject(owner), FRootControls(new TkvUIRootControls(this)) {}

TkvUIConfigurator::~TkvUIConfigurator() { delete FRootControls; }

void TkvUIConfigurator::BeginUpdate() {
  ++FUpdateCount;
  if (FUpdateCount == 1)
    for (int i = 0; i < FRootControls->Count(); ++i) FRootControls->GetItem(i)->Lock();
}

void TkvUIConfigurator::EndUpdate() {
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0)
    for (int i = 0; i < FRootControls->Count(); ++i) FRootControls->GetItem(i)->Unlock();
}

void TkvUIConfigurator::Update() {
  BeginUpdate();
  try {
    DoUpdate();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvUIConfigurator::DoUpdate() {
  if (FOnUpdate) FOnUpdate(this);
}

// --- layout requests ---

TkvLayoutRequestEvent::TkvLayoutRequestEvent(int param) : QEvent(EventType()), FParam(param) {}

QEvent::Type TkvLayoutRequestEvent::EventType() {
  // registerEventType hands out a new number at each call, so the static keeps one type for
  // senders and receivers.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool RequestParentLayout(QWidget* control, bool walkUp) {
  for (QWidget* w = control; w; w = w->parentWidget()) {
    if (w->testAttribute(Qt::WA_WState_Created)) {
      TkvLayoutRequestEvent request(0);
      // sendEvent delivers at once, so the answer can be read from this local event right after
      // it.
      QCoreApplication::sendEvent(w, &request);
      if (request.Result() != 0) return true;
    }
    if (!walkUp) break;
  }
  return false;
}
