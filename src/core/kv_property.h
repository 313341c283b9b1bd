#pragma once
// One typed property of one or more graphic objects, as the editors see it: a value
// that reads and writes as text (or as a choice from a list) and a list of listeners
// that hear about its changes. The graphics engine derives its typed properties from
// this base; the editor frames reach a property only through the operations here.

#include <QString>
#include <QStringList>

#include <vector>

class TkvProperty;

// What an editor implements to follow a property.
class IkvPropNotify {
public:
  // The property has added this listener / is dropping it.
  virtual void BindProperty(TkvProperty* property) = 0;
  virtual void UnbindProperty(TkvProperty* property) = 0;
  // The property changed; kinds 3, 4, 5 and 8 are value changes, 6 a layout change.
  virtual void PropertyNotify(TkvProperty* property, int kind) = 0;

protected:
  ~IkvPropNotify() = default;  // listeners are never deleted through this interface
};

class TkvProperty {
public:
  enum {
    NotifyValue = 4,   // what Changed sends
    NotifyLayout = 6,  // the editors must re-layout
  };

  TkvProperty();
  // Every listener still registered hears UnbindProperty; the list is dropped first, so
  // a listener that asks to be removed during that call finds nothing to do.
  virtual ~TkvProperty();

  TkvProperty(const TkvProperty&) = delete;
  TkvProperty& operator=(const TkvProperty&) = delete;

  // Adds the listener once (nothing for none or one already present), then calls its
  // BindProperty(this) and ListenerAdded; all inside BeginUpdate/EndUpdate.
  void AddListener(IkvPropNotify* listener);
  // Removes the listener when present, then calls ListenerRemoved and its
  // UnbindProperty(this). Nothing for none or a listener not registered.
  void RemoveListener(IkvPropNotify* listener);
  int ListenerCount() const { return static_cast<int>(FListeners.size()); }
  IkvPropNotify* Listener(int index) const;  // none outside 0 .. count-1
  bool HasListener(const IkvPropNotify* listener) const;

  // Update bracket; EndUpdate of the outermost bracket calls Updated.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }

  // Tells the owner (NotifyOwner), then every listener in registration order. A
  // listener removed by an earlier one during the round is not called; one added
  // during the round hears from the next notification on.
  void Notify(int kind);
  // After a value change: Notify(NotifyValue).
  void Changed();

  // False in the base.
  virtual bool IsReadOnly() const;
  // The value as text; empty in the base.
  virtual QString GetValueText() const;
  // Parses and stores the value; raises Exception for a text that is not a valid value.
  // The base stores nothing.
  virtual void SetValueText(const QString& text);
  // A property chosen from a list fills `list` with the captions of its choices and
  // sets index to the current one; the base only sets index to -1.
  virtual void FillValueList(QStringList& list, int& index);
  // Sets the value to the choice at `index` of the list FillValueList filled; the base
  // does nothing.
  virtual void SelectIndex(const QStringList& list, int index);

protected:
  // Hooks for descendants; empty in the base.
  virtual void ListenerAdded(IkvPropNotify* listener) {}
  virtual void ListenerRemoved(IkvPropNotify* listener) {}
  // Called first by Notify: the set of properties this one belongs to.
  virtual void NotifyOwner(int kind) {}
  // The outermost update bracket closed.
  virtual void Updated() {}

private:
  std::vector<IkvPropNotify*> FListeners;
  int FUpdateCount = 0;
};
