#include "core/kv_property.h"

#include <QStringList>

#include <algorithm>

TkvProperty::TkvProperty() = default;

TkvProperty::~TkvProperty() {
  std::vector<IkvPropNotify*> listeners;
  listeners.swap(FListeners);
  for (IkvPropNotify* listener : listeners) listener->UnbindProperty(this);
}

void TkvProperty::AddListener(IkvPropNotify* listener) {
  if (!listener) return;
  BeginUpdate();
  try {
    if (!HasListener(listener)) {
      FListeners.push_back(listener);
      listener->BindProperty(this);
      // the listener may have refused and left again
      if (HasListener(listener)) ListenerAdded(listener);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TkvProperty::RemoveListener(IkvPropNotify* listener) {
  if (!listener) return;
  const auto it = std::find(FListeners.begin(), FListeners.end(), listener);
  if (it == FListeners.end()) return;
  FListeners.erase(it);
  if (FListeners.empty()) std::vector<IkvPropNotify*>().swap(FListeners);
  ListenerRemoved(listener);
  listener->UnbindProperty(this);
}

IkvPropNotify* TkvProperty::Listener(int index) const {
  return index >= 0 && index < ListenerCount() ? FListeners[static_cast<size_t>(index)] : nullptr;
}

bool TkvProperty::HasListener(const IkvPropNotify* listener) const {
  return std::find(FListeners.begin(), FListeners.end(), listener) != FListeners.end();
}

void TkvProperty::BeginUpdate() { ++FUpdateCount; }

void TkvProperty::EndUpdate() {
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0) Updated();
}

void TkvProperty::Notify(int kind) {
  NotifyOwner(kind);
  // a listener may unbind itself or others while it is told
  const std::vector<IkvPropNotify*> round = FListeners;
  for (IkvPropNotify* listener : round)
    if (HasListener(listener)) listener->PropertyNotify(this, kind);
}

void TkvProperty::Changed() { Notify(NotifyValue); }

bool TkvProperty::IsReadOnly() const { return false; }

QString TkvProperty::GetValueText() const { return QString(); }

void TkvProperty::SetValueText(const QString&) {}

void TkvProperty::FillValueList(QStringList&, int& index) { index = -1; }

void TkvProperty::SelectIndex(const QStringList&, int) {}
