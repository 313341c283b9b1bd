#pragma once
// Controls built at run time from an XML description sent by the server: every element
// is one control of the kind its name gives ("form", "table", "label", "edit",
// "checklist", "radiogroup" or a registered kind), a "form" holds further controls.
// TkvDynamicControl builds and owns the controls of one level and stacks their widgets
// top-down in one window control; values move through TkvDynValue trees.
//
// Every dynamic control is a QObject (widgets, or containers without a widget of their
// own) reached through the interfaces below with dynamic_cast. Objects live by
// ownership only: a container frees its children.

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

#include "platform/collection.h"
#include "ui/kv_dynamiccontrolintf.h"

class QWidget;
class TkvDynValue;
class TkvXMLNode;

// The expert system's calculation-data record; the framework passes it through untouched.
struct TkvCalculationDataRecord;

// A dynamic control that holds a value.
class IkvDynamicEdit {
public:
  virtual QString GetName() const = 0;
  virtual void SetName(const QString& name) = 0;
  // Writes the control's value into the item (never its name).
  virtual void SaveValue(TkvDynValue* item) = 0;
  // Shows the value the item holds.
  virtual void LoadValue(TkvDynValue* item) = 0;
  // Back to the initial value.
  virtual void ResetValue() = 0;

protected:
  ~IkvDynamicEdit() = default;
};

// Exchange of a control's state with the expert system's calculation data.
class IkvCalculationData {
public:
  virtual void LoadCalculationData(TkvCalculationDataRecord* record) = 0;
  virtual void SaveCalculationData(TkvCalculationDataRecord* record) = 0;

protected:
  ~IkvCalculationData() = default;
};

// Makes a control for an element name and class; null when it cannot.
using TkvDynCreateFunction = QObject* (*)(const QString& elementName, const QString& className);

class TkvDynFactoryItem : public TCollectionItem {
public:
  explicit TkvDynFactoryItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  const QString& ElementName() const { return FElementName; }
  void SetElementName(const QString& value) { FElementName = value; }
  const QString& ClassName() const { return FClassName; }
  void SetClassName(const QString& value) { FClassName = value; }
  TkvDynCreateFunction CreateFunction() const { return FCreateFunction; }
  void SetCreateFunction(TkvDynCreateFunction value) { FCreateFunction = value; }

private:
  QString FElementName;
  QString FClassName;
  TkvDynCreateFunction FCreateFunction = nullptr;
};

// The registry of kinds other subsystems add; one per process (DynamicControlFactory).
// Registrations happen while units initialise, on the main thread; none is ever removed.
class TkvDynamicControlFactory {
public:
  TkvDynamicControlFactory() = default;
  TkvDynamicControlFactory(const TkvDynamicControlFactory&) = delete;
  TkvDynamicControlFactory& operator=(const TkvDynamicControlFactory&) = delete;

  // Raises for an empty element name, a missing function or an entry of the same name
  // and class (ignoring case); an empty class is allowed. True otherwise.
  bool Register(const QString& elementName, const QString& className, TkvDynCreateFunction function);
  // The first entry, in registration order, matching name and class ignoring case.
  TkvDynFactoryItem* Find(const QString& elementName, const QString& className) const;
  // The entry's control; null (or the unknown-kind exception when raiseWhenMissing) when
  // there is no entry or it made nothing.
  QObject* CreateControl(const QString& elementName, const QString& className, bool raiseWhenMissing);

  int Count() const { return FItems.Count(); }
  TkvDynFactoryItem* Item(int index) const { return FItems.GetItem(index); }

private:
  TTypedCollection<TkvDynFactoryItem> FItems;
};

// The one registry, made on first use and never freed.
TkvDynamicControlFactory* DynamicControlFactory();
// The registry's control if it makes one, else a built-in kind (only for an empty
// class); raises "Неизвестный тип динамического элемента управления ..." otherwise.
QObject* CreateDynamicControl(const QString& elementName, const QString& className);
// The object's control interface, or an exception naming its class.
IkvDynamicControl* GetDynamicControlIntf(QObject* object);
// The unknown-kind message for an element name and class.
QString DynamicControlUnknownKindMessage(const QString& elementName, const QString& className);

// Parses a description into a tree of nodes: an unnamed document node whose children are
// the top-level elements. Comments and processing instructions are dropped, whitespace
// between elements too; standard and numeric entities are resolved. Malformed text, a
// DTD or an unresolved entity raise Exception with the reader's message and line.
TkvXMLNode* ParseDynamicDescription(const QString& text);

// Attribute readers. `node` is the element whose attributes (or, for FindXMLNode, whose
// children) are read; a null node gives the empty or default result. Names compare
// ignoring case.
TkvXMLNode* FindXMLNode(const TkvXMLNode* node, const QString& name);
bool XMLNodeNameIs(const TkvXMLNode* node, const QString& name);
QString XMLAttrText(const TkvXMLNode* node, const QString& name);
// True for "true", "yes", "да" (any case); the default when absent.
bool XMLAttrBool(const TkvXMLNode* node, const QString& name, bool defaultValue);
// The default when absent or not a 32-bit integer.
int XMLAttrInt(const TkvXMLNode* node, const QString& name, int defaultValue);
// "type": 1 for "int", 2 for "float", 3 otherwise.
int XMLAttrValueKind(const TkvXMLNode* node);
struct TkvDynBounds {
  QString Lower;
  QString Upper;
  bool LowerInclusive = false;
  bool UpperInclusive = false;
};
// First "min"/"more" gives the lower bound (inclusive for "min"), first "max"/"less" the
// upper (inclusive for "max"), in attribute order; empty texts when absent.
TkvDynBounds XMLAttrBounds(const TkvXMLNode* node);

// Builds and owns the controls of one description level.
class TkvDynamicControl : public QObject, public IkvDynamicControl {
  Q_OBJECT

public:
  // A given parent container records the new one as its child.
  explicit TkvDynamicControl(TkvDynamicControl* parentContainer = nullptr);
  // Frees all children.
  ~TkvDynamicControl() override;

  TkvDynamicControl* ParentContainer() const { return FParentContainer; }

  // IkvDynamicControl. A container has no control of its own; the title is only stored.
  QWidget* GetControl() override { return nullptr; }
  QString GetTitle() const override { return FTitle; }
  void SetTitle(const QString& title) override { FTitle = title; }
  QString GetName() const override { return FName; }
  void SetName(const QString& name) override { FName = name; }
  QWidget* GetParentControl() const override { return FParentControl; }
  // Moves the widgets of all children to the new window control.
  void SetParent(QWidget* parent) override;
  // One child per child node, in order; existing children stay.
  void LoadDescription(TkvXMLNode* description) override;

  // Replaces all children by the controls of a description (none for the empty text).
  void LoadFromText(const QString& text);
  // Builds one child from its element; a failure frees it and raises the message again.
  QObject* CreateChild(TkvXMLNode* node);
  // Takes ownership.
  void AddChild(QObject* object);
  void ClearChildren();
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  int EditCount() const { return static_cast<int>(FEdits.size()); }
  QObject* GetChildObject(int index) const;
  // Both raise KvExceptionInvalidIndex outside 0 .. count - 1.
  IkvDynamicControl* GetChild(int index) const;
  IkvDynamicEdit* GetEdit(int index) const;

  // The top coordinate for the next child's control.
  int NextTop() const;

  void WriteValues(TkvDynValue* item, bool asArray);
  // An array item's sub-items go to the value edits by position, a plain item to the
  // first edit. A lone list-valued edit written with asArray false does not come back
  // this way: its list is taken for the edits' list.
  void ReadValues(TkvDynValue* item) { ReadValues(item, true); }
  // The exact reverse of WriteValues with the same asArray: with asArray false a single
  // value edit gets the item itself (its value may be a list).
  void ReadValues(TkvDynValue* item, bool asArray);

  void LoadCalculationData(TkvCalculationDataRecord* record);
  void SaveCalculationData(TkvCalculationDataRecord* record);

protected:
  // Makes the object for an element; CreateDynamicControl here.
  virtual QObject* CreateControl(const QString& elementName, const QString& className);

private:
  // A child freed by someone else (its widget's Qt parent): forget it.
  void ChildDestroyed(QObject* object);

  struct TChild {
    QObject* Object;
    IkvDynamicControl* Control;  // null until known
    IkvDynamicEdit* Edit;        // null for a child without a value
  };

  TkvDynamicControl* FParentContainer = nullptr;
  QString FTitle;
  QString FName;
  QPointer<QWidget> FParentControl;
  std::vector<TChild> FChildren;  // owned objects
  std::vector<TChild> FEdits;     // the children that hold values, in creation order
};
