/*
 * Carries the base behaviour of a property: joining and leaving its owner, keeping a list of
 * listeners it does not own, and reading its identity from a static record. Changed reaches the
 * owner twice, first through PropertyChanged and then through the notification Notify sends before
 * it goes round the listeners. The brackets around list changes and rounds are closed on
 * exceptions too, so descendants see them in pairs. The value methods of TkvProperty are neutral
 * defaults for derived classes to replace.
 */
#include "core/kv_property.h"

#include "platform/sysutils.h"

#include <QStringList>

#include <algorithm>

const char* const KvPropEditorText = "text";
const char* const KvPropEditorSelect = "select";

namespace {

const char* const KvErrUnknownPropInfo = "Для класса свойства %s не установлена информация о свойстве";

template <class T>
TkvPropValue ValueOf(T v) {
  // Starts with all eight bytes zero, so the unused tail compares equal: FromBool(true) fills one
  // byte and leaves seven zeros. T must fit in eight bytes.
  TkvPropValue value;
  std::memcpy(value.Bytes, &v, sizeof v);
  return value;
}

template <class T>
T ValueAs(const TkvPropValue& value) {
  T v;
  std::memcpy(&v, value.Bytes, sizeof v);
  return v;
}

}  // namespace

// --- TkvPropValue

TkvPropValue TkvPropValue::FromBool(bool v) { return ValueOf<quint8>(v ? 1 : 0); }
TkvPropValue TkvPropValue::FromInt(qint32 v) { return ValueOf(v); }
TkvPropValue TkvPropValue::FromColor(quint32 v) { return ValueOf(v); }
TkvPropValue TkvPropValue::FromFloat(float v) { return ValueOf(v); }
qint32 TkvPropValue::AsInt() const { return ValueAs<qint32>(*this); }
quint32 TkvPropValue::AsColor() const { return ValueAs<quint32>(*this); }
float TkvPropValue::AsFloat() const { return ValueAs<float>(*this); }

// --- TkvPropClass

bool TkvPropClass::InheritsFrom(const TkvPropClass* ancestor) const {
  // Starts at this class, so a class inherits from itself; a null ancestor matches nothing and
  // gives false.
  for (const TkvPropClass* c = this; c; c = c->Parent)
    if (c == ancestor) return true;
  return false;
}

int TkvPropClass::Depth() const {
  int depth = 0;
  for (const TkvPropClass* c = Parent; c; c = c->Parent) ++depth;
  return depth;
}


// --- TkvProperty

TkvProperty::TkvProperty(IkvPropOwner* owner) : FOwner(owner) {
  // Runs before any derived constructor, so virtual calls the owner makes from AddProperty reach
  // the base versions.
  if (owner) owner->AddProperty(this);
}

TkvProperty::~TkvProperty() {
  std::vector<IkvPropNotify*> listeners;
  listeners.swap(FListeners);
  // The derived part is already destroyed here, so virtual calls made by a listener or the owner
  // reach the base versions.
  for (IkvPropNotify* listener : listeners) listener->UnbindProperty(this);
  if (FOwner) FOwner->RemoveProperty(this);
}

void TkvProperty::SetOwner(IkvPropOwner* owner) {
  if (owner == FOwner) return;
  // The old owner is still in FOwner during RemoveProperty, and the new one is set before
  // AddProperty.
  if (FOwner) FOwner->RemoveProperty(this);
  FOwner = owner;
  if (owner) owner->AddProperty(this);
}

void TkvProperty::AddListener(IkvPropNotify* listener) {
  if (!listener) return;
  // Opened before the presence check, so a repeated add also ends in Updated when no outer bracket
  // is open.
  BeginUpdate();
  BeginClientAccess();
  try {
    if (!HasListener(listener)) {
      FListeners.push_back(listener);
      listener->BindProperty(this);
      // the listener may have refused and left again
      if (HasListener(listener)) ListenerAdded(listener);
    }
  } catch (...) {
    EndClientAccess();
    EndUpdate();
    throw;
  }
  EndClientAccess();
  EndUpdate();
}

void TkvProperty::RemoveListener(IkvPropNotify* listener) {
  if (!listener) return;
  const auto it = std::find(FListeners.begin(), FListeners.end(), listener);
  if (it == FListeners.end()) return;
  BeginClientAccess();
  try {
    FListeners.erase(it);
    // Swapping with a temporary frees the buffer, which erase alone would keep.
    if (FListeners.empty()) std::vector<IkvPropNotify*>().swap(FListeners);
    ListenerRemoved(listener);
    listener->UnbindProperty(this);
  } catch (...) {
    EndClientAccess();
    throw;
  }
  EndClientAccess();
}

IkvPropNotify* TkvProperty::Listener(int index) const {
  return index >= 0 && index < ListenerCount() ? FListeners[static_cast<size_t>(index)] : nullptr;
}

bool TkvProperty::HasListener(const IkvPropNotify* listener) const {
  return std::find(FListeners.begin(), FListeners.end(), listener) != FListeners.end();
}

void TkvProperty::BeginUpdate() { ++FUpdateCount; }

void TkvProperty::EndUpdate() {
  // An unmatched call is ignored, so the count stays at zero or above; after two BeginUpdate calls
  // only the second EndUpdate calls Updated.
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) Updated();
}

void TkvProperty::Notify(int kind) {
  NotifyOwner(kind);
  // a listener may unbind itself or others while it is told
  const std::vector<IkvPropNotify*> round = FListeners;
  BeginClientAccess();
  try {
    // The live list is searched before each call, so the property must stay alive until the round
    // ends.
    for (IkvPropNotify* listener : round)
      if (HasListener(listener)) listener->PropertyNotify(this, kind);
  } catch (...) {
    EndClientAccess();
    throw;
  }
  EndClientAccess();
}

void TkvProperty::NotifyOwner(int kind) {
  if (FOwner) FOwner->PropertyNotify(this, kind);
}

void TkvProperty::Changed() {
  if (FOwner) FOwner->PropertyChanged(this);
  Notify(NotifyValue);
}

int TkvProperty::GetObjectCount() const { return FOwner ? FOwner->GetObjectCount() : 0; }

QString TkvProperty::GetEditorKey() const { return QString::fromUtf8(KvPropEditorText); }

const KVG_PROP* TkvProperty::GetPropInfoChecked() const {
  const KVG_PROP* info = GetPropInfo();
  if (!info) throw Exception(Format(QString::fromUtf8(KvErrUnknownPropInfo), {ClassName()}));
  // A record with a null group is rejected with its key in the message, or the class name when the
  // key is empty.
  if (!info->Group) {
    const QString key = QString::fromUtf8(info->Key);
    throw Exception(Format(QString::fromUtf8(KvErrUnknownPropInfo), {key.isEmpty() ? ClassName() : key}));
  }
  return info;
}

QString TkvProperty::GetKey() const { return QString::fromUtf8(GetPropInfoChecked()->Key); }

QString TkvProperty::GetCaption() const {
  const KVG_PROP* info = GetPropInfoChecked();
  return QString::fromUtf8(info->Caption && *info->Caption ? info->Caption : info->Key);
}

QString TkvProperty::GetGroup() const { return QString::fromUtf8(GetPropInfoChecked()->Group->Caption); }

bool TkvProperty::SameProperty(const TkvProperty* other) const {
  if (!other) return false;
  const auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
  // The base GetKey raises for a property without a complete record; captions take no part in the
  // match.
  return same(GetKey(), other->GetKey()) && same(GetGroup(), other->GetGroup()) &&
         same(GetEditorKey(), other->GetEditorKey()) && same(GetHint(), other->GetHint());
}

bool TkvProperty::HasEditorKey(const QString& key) const { return GetEditorKey().compare(key, Qt::CaseInsensitive) == 0; }

bool TkvProperty::IsReadOnly() const { return false; }

QString TkvProperty::GetValueText() const { return QString(); }

void TkvProperty::SetValueText(const QString&) {}

void TkvProperty::FillValueList(QStringList*, int& index) { index = -1; }

void TkvProperty::SelectIndex(const QStringList&, int) {}
