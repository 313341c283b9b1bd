/*
 * Carries an editor through the life of one object: set, load, validate, save and cancel. The base
 * fixes the order of the steps, and descendants fill them in through virtual methods. Layout and
 * deferred saves travel as posted events that come back through event(), with one pending flag
 * merging repeated layout requests. The object is held by a bare pointer and not owned, so it must
 * stay alive until another object or none is set.
 */
#include "ui/kv_fr_objectedit.h"

#include "core/kv_errorlist.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_customeditor.h"

#include <QCoreApplication>

// --- TkvObjUIConfig ---

TkvObjUIConfig::TkvObjUIConfig(TFr_kv_ObjectEdit* frame) : TkvUIConfigurator(frame), FFrame(frame) {}

void TkvObjUIConfig::DoUpdate() {
  if (OnUpdate())
    OnUpdate()(this);
  else if (FFrame)
    FFrame->ConfigureControls();
}

// --- TFr_kv_ObjectEdit ---

TFr_kv_ObjectEdit::TFr_kv_ObjectEdit(QWidget* parent) : QFrame(parent), FUIConfig(new TkvObjUIConfig(this)) {
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);
}

TFr_kv_ObjectEdit::~TFr_kv_ObjectEdit() {
  // Descendants are gone by now; only the base's own steps run here.
  SetObject(nullptr);
}

void TFr_kv_ObjectEdit::SetObject(const TkvEditObject& object) {
  if (object == FObject) return;
  if (FObject) CancelEdit();
  // A copy, because BeforeSetObject may replace it; meanwhile FObject still names the old object.
  TkvEditObject next = object;
  if (next) BeforeSetObject(next);
  FObject = next;
  Reload();
}

void TFr_kv_ObjectEdit::LoadFromOther(const TkvEditObject& other) {
  if (!other) return;
  TkvEditObject saved = FObject;
  // Swapped directly, past SetObject, because LoadFromObject reads FObject and no edit should be
  // cancelled. Unlike in Reload, a failure goes on to the caller, after the own object is back.
  FObject = other;
  try {
    LoadFromObject();
  } catch (...) {
    FObject = saved;
    throw;
  }
  FObject = saved;
}

void TFr_kv_ObjectEdit::SetReadOnly(bool value) {
  if (FReadOnly == value) return;
  FReadOnly = value;
  ReadOnlyChanged();
}

void TFr_kv_ObjectEdit::Reload() {
  if (!FObject) return;
  // While this is set, event() drops posted save requests, so half-loaded controls are not written
  // back.
  FLoading = true;
  try {
    LoadFromObject();
    ApplyLayout();
  } catch (const std::exception& e) {
    FLoading = false;
    ShowExceptionErrors(e);
    return;
  }
  FLoading = false;
}

bool TFr_kv_ObjectEdit::CheckErrors(TkvErrorList* errorList) {
  return CheckDynamicControls(this, errorList, true, true);
}

bool TFr_kv_ObjectEdit::Validate() {
  TkvErrorList list;
  CheckErrors(&list);
  if (list.Count() == 0) return true;
  // One error at elFatal or above is enough to rule out going on.
  const bool canContinue = list.MaxLevel() < elFatal;
  TkvError* chosen = nullptr;
  const int result = ShowErrorListDialog(Caption(), QString(), &list, chosen, canContinue);
  if (result == TKv_ErrorDialog::mrGoTo) {
    // Going to an error counts as not valid, so a Save that asked for validation stops here.
    if (chosen) chosen->GoToControl();
    return false;
  }
  return result == TKv_ErrorDialog::mrContinue && canContinue;
}

bool TFr_kv_ObjectEdit::Save(bool validate) {
  if (!FObject || FReadOnly) return false;
  if (validate && !Validate()) return false;
  // Stands outside the try: if BeginSave itself raises, EndSave does not run.
  BeginSave();
  bool result = false;
  try {
    result = SaveToObject();
  } catch (...) {
    EndSave();
    throw;
  }
  EndSave();
  return result;
}

void TFr_kv_ObjectEdit::Cancel() {
  CancelEdit();
  Reload();
}

void TFr_kv_ObjectEdit::ApplyLayout() {
  FLayoutPending = false;
  FUIConfig->Update();
}

void TFr_kv_ObjectEdit::PostSaveRequest() {
  QCoreApplication::postEvent(this, new QEvent(SaveRequestEventType()));
}

QEvent::Type TFr_kv_ObjectEdit::SaveRequestEventType() {
  // Registered once, on first use, so all frames share the same event number.
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void TFr_kv_ObjectEdit::RequestLayout() {
  if (FLayoutPending) return;
  FLayoutPending = true;
  // Before the native window exists nothing is posted; the flag stays set and the Show event runs
  // the layout.
  if (testAttribute(Qt::WA_WState_Created))
    QCoreApplication::postEvent(this, new TkvLayoutRequestEvent(1));
}

bool TFr_kv_ObjectEdit::event(QEvent* e) {
  if (e->type() == TkvLayoutRequestEvent::EventType()) {
    // Param 1 marks the frame's own posted request, which lays out now. Other values become a new
    // posted request, so several of them end in one layout.
    if (static_cast<TkvLayoutRequestEvent*>(e)->Param() == 1) {
      ApplyLayout();
    } else {
      RequestLayout();
    }
    return QFrame::event(e);
  }
  if (e->type() == TkvEditorLayoutRequestEvent::EventType()) {
    RequestLayout();
    return QFrame::event(e);
  }
  if (e->type() == SaveRequestEventType()) {
    // Tested on delivery, since the object or its state may have changed after the request was
    // posted.
    if (FObject && !FReadOnly && !FLoading) {
      // Nobody waits for a posted save: its failure is shown here.
      try {
        Save(false);
      } catch (const std::exception& ex) {
        ShowExceptionErrors(ex);
      }
    }
    return true;
  }
  if (e->type() == QEvent::Show && FLayoutPending) {
    FLayoutPending = false;
    ApplyLayout();
  }
  return QFrame::event(e);
}
