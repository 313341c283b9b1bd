/*
 * Turns an XML description into live controls and moves their values to and from TkvDynValue
 * trees. LoadFromText parses the text into nodes, and LoadDescription passes each child node to
 * CreateChild, which makes an object by element name and class, puts its widget into the window,
 * lets it read its own element and then records it. A nested form repeats this for its own level.
 * Kinds are looked up in the process-wide registry first and among the built-in ones second.
 * FChildren owns the objects; FEdits lists those with a value again, and its order pairs edits
 * with value items.
 */
#include "ui/kv_dyncontrol.h"

#include <QBoxLayout>
#include <QSpacerItem>
#include <QWidget>
#include <QXmlStreamReader>

#include <climits>
#include <memory>

#include "core/kv_exception.h"
#include "core/kv_xmlattr.h"
#include "core/kv_xmlnode.h"
#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_dynstdcontrols.h"
#include "ui/kv_dyntable.h"

namespace kv_dyncontrol_impl {

const QString kUnknownKind = QStringLiteral("Неизвестный тип динамического элемента управления (Type:%s Class:%s)");
const QString kNoInterface = QStringLiteral(" не поддерживает интерфейс динамического элемента управления.");
const QString kNoKind = QStringLiteral("Не указан тип динамического элемента управления.");
const QString kNoFunction = QStringLiteral("Не указана функция создания динамического элемента управления.");
const QString kDuplicate =
    QStringLiteral("Динамический элемент с типом: '%s' и классом '%s' уже зарегистрирован.");
const QString kXmlError = QStringLiteral("Ошибка в описании элементов управления: %s (строка %d, позиция %d)");
const QString kNoDtd = QStringLiteral("описание не может содержать DTD");
const QString kUnresolvedEntity = QStringLiteral("неизвестная сущность &%s;");

// Marks the stretch the container puts under the stacked controls.
class TDynStretch : public QSpacerItem {
public:
  // No size of its own, but it takes the spare height, which keeps the controls together at the
  // top.
  TDynStretch() : QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding) {}
};

// Stacks the widget under the controls already placed in the window control.
static void PlaceInWindow(QWidget* widget, QWidget* window) {
  // The widget must already be a child of the window, so SetParent has to run before this.
  // Containers have no widget and end here too.
  if (!widget || !window || widget->parentWidget() != window) return;
  QLayout* layout = window->layout();
  if (!layout) {
    auto* box = new QVBoxLayout(window);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addItem(new TDynStretch);
    layout = box;
  }
  // A widget that is already laid out keeps its place, so a repeated call does no harm to the
  // order.
  if (layout->indexOf(widget) >= 0) return;
  auto* box = qobject_cast<QBoxLayout*>(layout);
  if (!box) {
    layout->addWidget(widget);
    return;
  }
  // The stretch must stay last. With two controls and the stretch the count is 3, the new widget
  // goes in at index 2 and the stretch moves to 3. If something else stands last, the widget is
  // appended.
  const int count = box->count();
  if (count > 0 && dynamic_cast<TDynStretch*>(box->itemAt(count - 1)))
    box->insertWidget(count - 1, widget);
  else
    box->addWidget(widget);
}

// Text beside child elements becomes a nameless text node; whitespace between elements
// is dropped.
static void AddMixedText(TkvXMLNode* node, QString& text) {
  // The test ignores blanks but the text is stored untrimmed. The new node belongs to the tree
  // through its parent and is not freed here.
  if (!text.trimmed().isEmpty()) (new TkvXMLNode(node))->SetText(text);
  text.clear();
}

}  // namespace kv_dyncontrol_impl

// ---------------------------------------------------------------------------------
// Description parsing

TkvXMLNode* ParseDynamicDescription(const QString& text) {
  using namespace kv_dyncontrol_impl;
  // Owns the unfinished tree, so an exception from fail frees it.
  auto document = std::make_unique<TkvXMLNode>();
  QXmlStreamReader reader(text);
  TkvXMLNode* current = document.get();
  // The bottom entry stands for the document node; each start tag adds one entry and each end tag
  // removes it, in step with current.
  std::vector<QString> texts{QString()};  // pending text per open element
  auto fail = [&reader](const QString& message) {
    throw Exception(Format(kXmlError, {message, static_cast<int>(reader.lineNumber()),
                                       static_cast<int>(reader.columnNumber())}));
  };
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        // Text seen so far is stored before the new element, which keeps the order. In
        // <e>ab<x/>cd</e> the children of e become the text "ab", the element x and the text "cd".
        if (current != document.get()) AddMixedText(current, texts.back());
        auto* node = new TkvXMLNode(current);
        node->SetName(reader.name().toString());
        node->SetPrefix(reader.prefix().toString());
        const QXmlStreamAttributes attributes = reader.attributes();
        // Attributes are stored under their qualified name, prefix included, while an element
        // keeps its local name and prefix apart.
        for (const QXmlStreamAttribute& attribute : attributes)
          node->AddAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        current = node;
        texts.emplace_back();
        break;
      }
      case QXmlStreamReader::EndElement: {
        // Only an element without children carries its text itself, blanks included: <e>ab</e>
        // gives e the text "ab" and no child.
        if (current->HasChildren())
          AddMixedText(current, texts.back());
        else if (!texts.back().isEmpty())
          current->SetText(texts.back());
        texts.pop_back();
        current = current->Parent();
        break;
      }
      case QXmlStreamReader::Characters:
        // Appended, because the reader may deliver one run of text in several pieces. Text outside
        // the top-level elements is ignored.
        if (current != document.get()) texts.back() += reader.text();
        break;
      case QXmlStreamReader::DTD:
        fail(kNoDtd);
        break;
      case QXmlStreamReader::EntityReference:
        fail(Format(kUnresolvedEntity, {reader.name().toString()}));
        break;
      default:  // comments, processing instructions, the declaration
        break;
    }
  }
  // The reader also counts as being at its end after an error, so malformed text leaves the loop
  // normally and is reported only here.
  if (reader.hasError()) fail(reader.errorString());
  // The caller takes ownership of the tree.
  return document.release();
}

// ---------------------------------------------------------------------------------
// Attribute readers

TkvXMLNode* FindXMLNode(const TkvXMLNode* node, const QString& name) {
  // Looks at direct children only and returns the first match, or null.
  if (!node) return nullptr;
  const int count = node->GetChildCount();
  for (int i = 0; i < count; ++i) {
    TkvXMLNode* child = node->GetChild(i);
    if (child->Name().compare(name, Qt::CaseInsensitive) == 0) return child;
  }
  return nullptr;
}

bool XMLNodeNameIs(const TkvXMLNode* node, const QString& name) {
  return node && node->Name().compare(name, Qt::CaseInsensitive) == 0;
}

static const TkvXMLAttr* KvDynFindAttr(const TkvXMLNode* node, const QString& name) {
  if (!node) return nullptr;
  const int count = node->GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const TkvXMLAttr* attribute = node->GetAttribute(i);
    if (attribute->Name().compare(name, Qt::CaseInsensitive) == 0) return attribute;
  }
  return nullptr;
}

QString XMLAttrText(const TkvXMLNode* node, const QString& name) {
  const TkvXMLAttr* attribute = KvDynFindAttr(node, name);
  return attribute ? attribute->Value() : QString();
}

bool XMLAttrBool(const TkvXMLNode* node, const QString& name, bool defaultValue) {
  const TkvXMLAttr* attribute = KvDynFindAttr(node, name);
  if (!attribute) return defaultValue;
  const QString& value = attribute->Value();
  // Once the attribute is present the default no longer counts: any other text, such as "1" or an
  // empty value, reads as false.
  return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
         value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
         value.compare(QStringLiteral("да"), Qt::CaseInsensitive) == 0;
}

int XMLAttrInt(const TkvXMLNode* node, const QString& name, int defaultValue) {
  const TkvXMLAttr* attribute = KvDynFindAttr(node, name);
  if (!attribute) return defaultValue;
  bool ok = false;
  // Read as 64 bits so that the range test can work: "3000000000" parses but exceeds INT_MAX and
  // gives the default, while " 42 " gives 42.
  const qlonglong value = attribute->Value().trimmed().toLongLong(&ok);
  if (!ok || value < INT_MIN || value > INT_MAX) return defaultValue;
  return static_cast<int>(value);
}

int XMLAttrValueKind(const TkvXMLNode* node) {
  const QString type = XMLAttrText(node, QStringLiteral("type"));
  if (type.compare(QLatin1String("int"), Qt::CaseInsensitive) == 0) return 1;
  if (type.compare(QLatin1String("float"), Qt::CaseInsensitive) == 0) return 2;
  return 3;
}

TkvDynBounds XMLAttrBounds(const TkvXMLNode* node) {
  TkvDynBounds bounds;
  if (!node) return bounds;
  bool lowerFound = false;
  bool upperFound = false;
  const int count = node->GetAttributeCount();
  for (int i = 0; i < count; ++i) {
    const TkvXMLAttr* attribute = node->GetAttribute(i);
    const QString& name = attribute->Name();
    const bool isMin = name.compare(QLatin1String("min"), Qt::CaseInsensitive) == 0;
    const bool isMore = name.compare(QLatin1String("more"), Qt::CaseInsensitive) == 0;
    const bool isMax = name.compare(QLatin1String("max"), Qt::CaseInsensitive) == 0;
    const bool isLess = name.compare(QLatin1String("less"), Qt::CaseInsensitive) == 0;
    // Only the first attribute for each side counts. With more="0" max="10" the bounds are "0"
    // exclusive and "10" inclusive; a min after that more is ignored. The texts are neither
    // converted nor compared here.
    if (!lowerFound && (isMin || isMore)) {
      lowerFound = true;
      bounds.Lower = attribute->Value();
      bounds.LowerInclusive = isMin;
    } else if (!upperFound && (isMax || isLess)) {
      upperFound = true;
      bounds.Upper = attribute->Value();
      bounds.UpperInclusive = isMax;
    }
  }
  return bounds;
}

// ---------------------------------------------------------------------------------
// Registry and creation

bool TkvDynamicControlFactory::Register(const QString& elementName, const QString& className,
                                        TkvDynCreateFunction function) {
  using namespace kv_dyncontrol_impl;
  // All checks come before Add, so a refused registration leaves no half-filled entry behind.
  if (elementName.isEmpty()) throw Exception(kNoKind);
  if (!function) throw Exception(kNoFunction);
  if (Find(elementName, className)) throw Exception(Format(kDuplicate, {elementName, className}));
  TkvDynFactoryItem* item = FItems.Add();
  item->SetElementName(elementName);
  item->SetClassName(className);
  item->SetCreateFunction(function);
  return true;
}

TkvDynFactoryItem* TkvDynamicControlFactory::Find(const QString& elementName, const QString& className) const {
  const int count = FItems.Count();
  for (int i = 0; i < count; ++i) {
    TkvDynFactoryItem* item = FItems.GetItem(i);
    if (item->ElementName().compare(elementName, Qt::CaseInsensitive) == 0 &&
        item->ClassName().compare(className, Qt::CaseInsensitive) == 0)
      return item;
  }
  return nullptr;
}

QObject* TkvDynamicControlFactory::CreateControl(const QString& elementName, const QString& className,
                                                 bool raiseWhenMissing) {
  const TkvDynFactoryItem* item = Find(elementName, className);
  // A create function that returns null is treated like a missing entry.
  QObject* result = item ? item->CreateFunction()(elementName, className) : nullptr;
  if (!result && raiseWhenMissing) throw Exception(DynamicControlUnknownKindMessage(elementName, className));
  return result;
}

// Set once the registry was made, so CreateDynamicControl does not make it.
static TkvDynamicControlFactory* KvDynFactoryInstance = nullptr;

TkvDynamicControlFactory* DynamicControlFactory() {
  // Never freed: registrations live for the whole process.
  if (!KvDynFactoryInstance) KvDynFactoryInstance = new TkvDynamicControlFactory;
  return KvDynFactoryInstance;
}

QString DynamicControlUnknownKindMessage(const QString& elementName, const QString& className) {
  return Format(kv_dyncontrol_impl::kUnknownKind, {elementName, className});
}

QObject* CreateDynamicControl(const QString& elementName, const QString& className) {
  QObject* result = nullptr;
  // Asked first and without raising, so a registered kind with an empty class takes precedence
  // over the built-in one of that name, and a null result can still fall through to the built-in
  // list.
  if (KvDynFactoryInstance) result = KvDynFactoryInstance->CreateControl(elementName, className, false);
  if (!result && className.isEmpty()) {
    auto is = [&elementName](const char* kind) {
      return elementName.compare(QLatin1String(kind), Qt::CaseInsensitive) == 0;
    };
    // Made without a parent container: CreateChild records the object itself, and a parent given
    // here would record it a second time.
    if (is("form")) result = new TkvDynamicControl(nullptr);
    else if (is("table")) result = new TkvDynTable(nullptr);
    else if (is("label")) result = new TkvDynLabel(nullptr);
    else if (is("edit")) result = new TkvDynEdit(nullptr);
    else if (is("checklist")) result = new TkvDynCheckListBox(nullptr);
    else if (is("radiogroup")) result = new TkvDynRadioListBox(nullptr);
  }
  if (!result) throw Exception(DynamicControlUnknownKindMessage(elementName, className));
  return result;
}

IkvDynamicControl* GetDynamicControlIntf(QObject* object) {
  auto* intf = dynamic_cast<IkvDynamicControl*>(object);
  if (!intf) throw Exception(QStringLiteral("Класс ") + ClassNameOf(object) + kv_dyncontrol_impl::kNoInterface);
  return intf;
}

// ---------------------------------------------------------------------------------
// TkvDynamicControl

TkvDynamicControl::TkvDynamicControl(TkvDynamicControl* parentContainer) {
  if (parentContainer) {
    // This runs during construction, when the object is still no more than a TkvDynamicControl, so
    // the casts in AddChild do not see interfaces that a derived class adds.
    parentContainer->AddChild(this);
    FParentContainer = parentContainer;
  }
}

TkvDynamicControl::~TkvDynamicControl() { ClearChildren(); }

void TkvDynamicControl::AddChild(QObject* object) {
  if (!object) return;
  // The interfaces are looked up once and kept beside the object. One that lacks IkvDynamicControl
  // is accepted too; GetChild raises for it later.
  TChild child{object, dynamic_cast<IkvDynamicControl*>(object), dynamic_cast<IkvDynamicEdit*>(object)};
  FChildren.push_back(child);
  if (child.Edit) FEdits.push_back(child);
  // A widget child also belongs to its window control, which may go first.
  connect(object, &QObject::destroyed, this, &TkvDynamicControl::ChildDestroyed);
}

// Called when the object is already down to its QObject part, so the pointer may only be compared,
// not cast or used. An edit stands in both lists and has to leave both.
void TkvDynamicControl::ChildDestroyed(QObject* object) {
  auto drop = [object](std::vector<TChild>& list) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->Object == object) {
        list.erase(it);
        return;
      }
    }
  };
  drop(FChildren);
  drop(FEdits);
}

void TkvDynamicControl::ClearChildren() {
  if (FChildren.empty()) return;
  // These entries point to the objects deleted below, so they go first.
  FEdits.clear();
  QWidget* window = FParentControl.data();
  // Painting is switched back on only if it was on before, so a caller's own suspension stays in
  // force.
  const bool updates = window && window->updatesEnabled();
  if (updates) window->setUpdatesEnabled(false);
  try {
    while (!FChildren.empty()) {
      const TChild child = FChildren.back();
      // Taken off the list before it is freed, so the list does not hold a dead object if
      // something raises. Children go last to first.
      FChildren.pop_back();
      // This deletion is our own; without the disconnect it would call ChildDestroyed in the
      // middle of the loop.
      disconnect(child.Object, &QObject::destroyed, this, &TkvDynamicControl::ChildDestroyed);
      try {
        if (child.Control) child.Control->SetParent(nullptr);
      } catch (...) {
        // The object has left the list already, so it must be freed here. The children not yet
        // reached stay in FChildren.
        delete child.Object;
        throw;
      }
      delete child.Object;
    }
  } catch (...) {
    if (updates && FParentControl) FParentControl->setUpdatesEnabled(true);
    throw;
  }
  // Asks the QPointer again and not the local pointer, since the window may have gone along with a
  // child.
  if (updates && FParentControl) FParentControl->setUpdatesEnabled(true);
}

QObject* TkvDynamicControl::GetChildObject(int index) const {
  if (index < 0 || index >= ChildCount()) throw KvExceptionInvalidIndex(index);
  return FChildren[static_cast<size_t>(index)].Object;
}

IkvDynamicControl* TkvDynamicControl::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) throw KvExceptionInvalidIndex(index);
  const TChild& child = FChildren[static_cast<size_t>(index)];
  return child.Control ? child.Control : GetDynamicControlIntf(child.Object);
}

IkvDynamicEdit* TkvDynamicControl::GetEdit(int index) const {
  if (index < 0 || index >= EditCount()) throw KvExceptionInvalidIndex(index);
  return FEdits[static_cast<size_t>(index)].Edit;
}

void TkvDynamicControl::SetParent(QWidget* parent) {
  if (parent == FParentControl.data()) return;
  // a copy: a child may go away while being moved
  const std::vector<TChild> children = FChildren;
  // All children leave the old window before the new one is recorded. With a null parent they stay
  // detached but are still owned.
  for (const TChild& child : children)
    if (child.Control) child.Control->SetParent(nullptr);
  FParentControl = parent;
  if (!parent) return;
  for (const TChild& child : children) {
    if (!child.Control) continue;
    // The order matters: PlaceInWindow skips a widget whose parent is not yet this window. A child
    // container yields no widget there and places its own children through this same method.
    child.Control->SetParent(parent);
    kv_dyncontrol_impl::PlaceInWindow(child.Control->GetControl(), parent);
  }
}

int TkvDynamicControl::NextTop() const {
  // Searches backwards for the last child with a widget: y 40 and height 25 give 65, and a
  // negative result becomes 0. Child containers are passed over, and a level without widgets asks
  // its parent container.
  for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it) {
    if (!it->Control) continue;
    if (QWidget* control = it->Control->GetControl()) {
      const int top = control->y() + control->height();
      return top < 0 ? 0 : top;
    }
  }
  if (FParentContainer) return FParentContainer->NextTop();
  return 0;
}

QObject* TkvDynamicControl::CreateControl(const QString& elementName, const QString& className) {
  return CreateDynamicControl(elementName, className);
}

QObject* TkvDynamicControl::CreateChild(TkvXMLNode* node) {
  if (!node) return nullptr;
  const QString className = XMLAttrText(node, QStringLiteral("class"));
  // a stray text among the elements names itself as the platform's text node would
  const QString elementName = node->IsTextNode() ? QStringLiteral("#text") : node->Name();
  // A virtual call, so a derived container can supply its own objects. If it returns null, the
  // node is skipped without an error.
  QObject* object = CreateControl(elementName, className);
  if (!object) return nullptr;
  try {
    IkvDynamicControl* control = GetDynamicControlIntf(object);
    // The object is not in FChildren yet, so NextTop measures the controls before it.
    if (QWidget* widget = control->GetControl()) widget->move(widget->x(), NextTop());
    // The window has to be known before LoadDescription: a nested form hands it on to the children
    // it builds there.
    control->SetParent(FParentControl.data());
    kv_dyncontrol_impl::PlaceInWindow(control->GetControl(), FParentControl.data());
    control->LoadDescription(node);
    // Last, because until here the handlers below must free the object; from now on FChildren owns
    // it.
    AddChild(object);
  } catch (const Exception& e) {
    delete object;
    // Raised anew as a plain Exception: the message survives, a more special type does not.
    throw Exception(e.Message());
  } catch (...) {
    delete object;
    throw;
  }
  return object;
}

void TkvDynamicControl::LoadDescription(TkvXMLNode* description) {
  if (!description) return;
  const int count = description->GetChildCount();
  // An exception ends the loop, and the children built up to then stay.
  for (int i = 0; i < count; ++i) CreateChild(description->GetChild(i));
}

void TkvDynamicControl::LoadFromText(const QString& text) {
  // Runs before the parsing, so a malformed description still leaves the container empty.
  ClearChildren();
  if (text.isEmpty()) return;
  // The nodes are freed on return, so a control must copy what it needs from its element while
  // loading.
  std::unique_ptr<TkvXMLNode> document(ParseDynamicDescription(text));
  LoadDescription(document.get());
}

void TkvDynamicControl::WriteValues(TkvDynValue* item, bool asArray) {
  if (!item) return;
  item->Clear();
  item->SetIsArray(asArray);
  if (!FEdits.empty()) {
    // A lone edit writes name and value straight into the item unless a list was asked for. Two
    // edits always make a list with one sub-item each, even with asArray false.
    if (FEdits.size() == 1 && !item->IsArray()) {
      item->SetName(FEdits.front().Edit->GetName());
      FEdits.front().Edit->SaveValue(item);
      return;
    }
    item->SetIsArray(true);
    for (const TChild& edit : FEdits) {
      TkvDynValue* sub = item->AddSubItem();
      sub->SetName(edit.Edit->GetName());
      edit.Edit->SaveValue(sub);
    }
    return;
  }
  // Considered only when this level has no edits. One container fills the same item; two forms
  // with one edit each give a list of two items, each named after its edit.
  std::vector<TkvDynamicControl*> containers;
  for (const TChild& child : FChildren)
    if (auto* container = qobject_cast<TkvDynamicControl*>(child.Object)) containers.push_back(container);
  if (containers.size() == 1) {
    containers.front()->WriteValues(item, false);
  } else if (containers.size() > 1) {
    item->SetIsArray(true);
    for (TkvDynamicControl* container : containers) container->WriteValues(item->AddSubItem(), false);
  }
}

void TkvDynamicControl::ReadValues(TkvDynValue* item, bool asArray) {
  if (!item || FEdits.empty()) return;
  // A single edit with asArray false gets the list item itself, because the list is then its own
  // value; this mirrors the lone-edit case in WriteValues.
  if (item->IsArray() && (asArray || FEdits.size() > 1)) {
    // Pairs by position and ignores the names. Three items for two edits fill both and drop the
    // third; one item for two edits leaves the second edit unchanged.
    const int count = std::min(item->SubCount(), EditCount());
    for (int i = 0; i < count; ++i) FEdits[static_cast<size_t>(i)].Edit->LoadValue(item->SubItems()->GetItem(i));
  } else {
    FEdits.front().Edit->LoadValue(item);
  }
}

void TkvDynamicControl::LoadCalculationData(TkvCalculationDataRecord* record) {
  // Goes through the direct children in creation order and passes over those without the
  // interface.
  for (const TChild& child : FChildren)
    if (auto* data = dynamic_cast<IkvCalculationData*>(child.Object)) data->LoadCalculationData(record);
}

void TkvDynamicControl::SaveCalculationData(TkvCalculationDataRecord* record) {
  for (const TChild& child : FChildren)
    if (auto* data = dynamic_cast<IkvCalculationData*>(child.Object)) data->SaveCalculationData(record);
}
