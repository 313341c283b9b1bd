#pragma once
// One property of one or more graphic objects, as the editors and the property grid see
// it: an identity (key, caption, group from a static information record), a value that
// reads and writes as text, as an 8-byte choice value or as a choice from a list, an
// owner (the collection that holds it) and the clients that follow its changes. The
// graphics engine derives its property model and typed properties from this base.

#include <QString>
#include <QStringList>

#include <cstring>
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

// Static description of a property group: its caption is its identity.
struct KVG_PROP_GROUP {
  const char* Caption;      // UTF-8
  const char* Description;  // UTF-8, empty in the engine's groups
};

// Static description of a property: properties with the same key (and group, editor key
// and hint) are the same property of different objects.
struct KVG_PROP {
  const char* Key;      // UTF-8
  const char* Caption;  // UTF-8; empty shows the key
  const KVG_PROP_GROUP* Group;
};

// A choice value: a bool, a 32-bit integer, a colour or a single in the first bytes,
// the rest zero; equal when all 8 bytes are.
struct TkvPropValue {
  unsigned char Bytes[8] = {};

  static TkvPropValue FromBool(bool v);
  static TkvPropValue FromInt(qint32 v);
  static TkvPropValue FromColor(quint32 v);
  static TkvPropValue FromFloat(float v);
  bool AsBool() const { return Bytes[0] != 0; }
  qint32 AsInt() const;
  quint32 AsColor() const;
  float AsFloat() const;
  bool operator==(const TkvPropValue& other) const { return std::memcmp(Bytes, other.Bytes, 8) == 0; }
  bool operator!=(const TkvPropValue& other) const { return !(*this == other); }
};

// The collection that holds a property; a property knows its owner only through this.
class IkvPropOwner {
public:
  virtual void AddProperty(TkvProperty* property) = 0;
  virtual void RemoveProperty(TkvProperty* property) = 0;
  virtual void PropertyChanged(TkvProperty* property) = 0;
  virtual int PropertyNotify(TkvProperty* property, int kind) = 0;
  virtual void* GetCollection() = 0;
  virtual int GetObjectCount() = 0;

protected:
  ~IkvPropOwner() = default;
};

// A property class described as data, so that "this class or a descendant" can be told
// by registries below the classes themselves (the engine gives each of its property
// classes one).
struct TkvPropClass {
  const char* Name;
  const TkvPropClass* Parent;                  // none for the root class
  bool (*IsInstance)(const TkvProperty* property);

  // True for this class and its descendants' records asked about an ancestor.
  bool InheritsFrom(const TkvPropClass* ancestor) const;
  int Depth() const;
};

template <class T>
bool KvPropIsInstance(const TkvProperty* property) {
  return dynamic_cast<const T*>(property) != nullptr;
}

// Editor keys: edited as text, chosen from a list.
extern const char* const KvPropEditorText;    // "text"
extern const char* const KvPropEditorSelect;  // "select"

class TkvProperty {
public:
  enum {
    NotifyValue = 4,   // what Changed sends
    NotifyLayout = 6,  // the editors must re-layout
  };

  // Registers with the owner when one is given.
  explicit TkvProperty(IkvPropOwner* owner = nullptr);
  // Every client still registered hears UnbindProperty (the list is dropped first, so a
  // client that asks to be removed during that call finds nothing to do); then the
  // property leaves its owner.
  virtual ~TkvProperty();

  TkvProperty(const TkvProperty&) = delete;
  TkvProperty& operator=(const TkvProperty&) = delete;

  // The class's own name, for messages.
  virtual QString ClassName() const { return QStringLiteral("TkvProperty"); }

  IkvPropOwner* GetOwner() const { return FOwner; }
  // Leaves the old owner, joins the new one.
  void SetOwner(IkvPropOwner* owner);

  // Clients (the editors bound to the property). Adds the client once (nothing for none
  // or one already present), then calls its BindProperty(this) and ClientAdded; all
  // between BeginClientAccess and EndClientAccess.
  void AddListener(IkvPropNotify* listener);
  void AddClient(IkvPropNotify* client) { AddListener(client); }
  // Removes the client when present, calls ClientRemoved, then its UnbindProperty(this).
  void RemoveListener(IkvPropNotify* listener);
  void RemoveClient(IkvPropNotify* client) { RemoveListener(client); }
  int ListenerCount() const { return static_cast<int>(FListeners.size()); }
  IkvPropNotify* Listener(int index) const;  // none outside 0 .. count-1
  bool HasListener(const IkvPropNotify* listener) const;

  // Update bracket of the client list; EndUpdate of the outermost calls Updated.
  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }

  // Tells the owner (PropertyChanged), then Notify(NotifyValue).
  virtual void Changed();
  // Tells the owner (PropertyNotify), then every client in registration order. A client
  // removed by an earlier one during the round is not called; one added during the
  // round hears from the next notification on.
  virtual void Notify(int kind);

  // Identity and kind.
  virtual int GetObjectCount() const;
  virtual QString GetEditorKey() const;  // "text"
  virtual QString GetHint() const { return {}; }
  // From the information record (GetPropInfoChecked).
  virtual QString GetKey() const;
  // The record's caption, or its key when the caption is empty.
  virtual QString GetCaption() const;
  // The caption of the record's group.
  virtual QString GetGroup() const;
  // The information record; none in the base.
  virtual const KVG_PROP* GetPropInfo() const { return nullptr; }
  // GetPropInfo; none, or a record without group, raises.
  const KVG_PROP* GetPropInfoChecked() const;
  // Key, group, editor key and hint equal, letter case ignored.
  bool SameProperty(const TkvProperty* other) const;
  bool HasEditorKey(const QString& key) const;

  // The object the property reads is gone: it reads empty and writes nothing. False in
  // the base.
  virtual bool IsDetached() const { return false; }

  // Values. False in the base.
  virtual bool IsReadOnly() const;
  virtual bool IsEnabled() const { return true; }
  // The 8-byte choice value; all zero in the base.
  virtual void GetValue(TkvPropValue& value) const { value = TkvPropValue(); }
  virtual void SetValue(const TkvPropValue& /*value*/) {}
  // The value as text; empty in the base.
  virtual QString GetValueText() const;
  // Parses and stores the value; raises Exception for a text that is not a valid value.
  // The base stores nothing.
  virtual void SetValueText(const QString& text);
  // A property chosen from a list fills `list` (when given) with the captions of its
  // choices in order and sets index to the current one, -1 when the value is none of
  // them; the base only sets index to -1.
  virtual void FillValueList(QStringList* list, int& index);
  // Sets the value to the choice at `index` of the list FillValueList filled; nothing
  // for a negative index; the base does nothing.
  virtual void SelectIndex(const QStringList& list, int index);

protected:
  // Hooks for descendants; empty in the base.
  virtual void ListenerAdded(IkvPropNotify* listener) {}
  virtual void ListenerRemoved(IkvPropNotify* listener) {}
  // Brackets every change of the client list and every notification round.
  virtual void BeginClientAccess() {}
  virtual void EndClientAccess() {}
  // Called first by Notify: tells the owner.
  virtual void NotifyOwner(int kind);
  // The outermost update bracket closed.
  virtual void Updated() {}

private:
  IkvPropOwner* FOwner = nullptr;
  std::vector<IkvPropNotify*> FListeners;
  int FUpdateCount = 0;
};
