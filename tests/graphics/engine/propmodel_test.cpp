/*
 * Checks how properties of several objects are described, collected, merged and edited as one.
 * Records give each property a key, a caption and a group, and two properties count as the same
 * when key and group agree. Sets own their properties; merging one set into another moves the
 * common ones across, destroys the rest and puts a combined property over those that match. A
 * write to the combined property goes to the properties it holds and is rolled back if one of them
 * refuses. The last tests reach the same combined properties from a list of shared ones kept with
 * a tree of shapes.
 */
#include "graphics/engine/kv_propmodel.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gformat.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_sharedprops.h"
#include "graphics/engine/kv_stdprops.h"
#include "support/kv_test_errors.h"

#include "kv_props_testutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace kv_propmodel_test {

using kvproptest::NewShape;
using kvproptest::TShape;
using kvtest::ErrorOf;

// Written out here and compared with KVG_PROP_DIFFERENT in the first test, so a change of the
// engine's text shows up there.
const QString Different = QStringLiteral("*РАЗЛИЧНЫЕ*");

// A text property over a plain field; counts writes and destructions, may be read-only
// or refuse a value.
class TTextProp : public TkvProperty {
public:
  // Shared by all instances and carried from one test to the next, so a test that counts
  // destructions must set it to zero first.
  static inline int Destroyed = 0;
  // Giving an owner registers the property with it, and the owner then destroys it, which is why
  // the tests call new without a delete. With a null owner the property waits to be added to a
  // set.
  TTextProp(IkvPropOwner* owner, const KVG_PROP* info, QString value = {})
      : TkvProperty(owner), Info(info), Value(std::move(value)) {}
  ~TTextProp() override { ++Destroyed; }
  const KVG_PROP* GetPropInfo() const override { return Info; }
  bool IsReadOnly() const override { return ReadOnly; }
  QString GetValueText() const override { return Value; }
  void SetValueText(const QString& text) override {
    // The refusal comes before anything is stored, so a refused write leaves both Value and Writes
    // as they were.
    if (text == Refused) throw Exception(QStringLiteral("refused"));
    Value = text;
    ++Writes;
  }

  const KVG_PROP* Info;
  QString Value;
  QString Refused = QStringLiteral("<none>");
  bool ReadOnly = false;
  int Writes = 0;
};

const KVG_PROP_GROUP GroupA = {"A", ""};
const KVG_PROP_GROUP GroupB = {"B", "second"};
// PropK and PropKUpper describe the same property, because letter case in the key and the caption
// do not count. PropKInB has the same key in another group and is a different one.
const KVG_PROP PropK = {"k", "Ка", &GroupA};
const KVG_PROP PropKUpper = {"K", "другой заголовок", &GroupA};
const KVG_PROP PropKInB = {"k", "Ка", &GroupB};
const KVG_PROP PropM = {"m", "", &GroupB};
// Has a key but no group, for the error that names the key.
const KVG_PROP NoGroup = {"lost", "Потерянное", nullptr};

// --- The engine's records

TEST(PropInfo, GroupsAndRecordsAreTheEnginesInOrder) {
  const char* groups[] = {"Общие", "Геометрия", "Текст", "Шрифт", "Выравнивание текста"};
  ASSERT_EQ(KvgPropGroupCount(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(KvgPropGroupAt(i)->Caption, groups[i]);
    EXPECT_STREQ(KvgPropGroupAt(i)->Description, "");
  }
  struct Row {
    const char *Key, *Caption, *Group;
  };
  // Rows are matched by position, so a record inserted in the middle shifts all those after it and
  // fails the test. The key "height" occurs twice, under geometry and under text, so a key alone
  // does not identify a record.
  const Row rows[] = {
      {"name", "Имя", "Общие"},
      {"color", "Цвет", "Общие"},
      {"lweight", "Вес линий", "Общие"},
      {"lwidth", "Толщина линий", "Общие"},
      {"print_style", "Стиль печати", "Общие"},
      {"width", "Ширина", "Геометрия"},
      {"height", "Высота", "Геометрия"},
      {"posx", "Позиция X", "Геометрия"},
      {"posy", "Позиция Y", "Геометрия"},
      {"posz", "Позиция Z", "Геометрия"},
      {"rotation", "Поворот", "Геометрия"},
      {"beginx", "Начало X", "Геометрия"},
      {"beginy", "Начало Y", "Геометрия"},
      {"beginz", "Начало Z", "Геометрия"},
      {"endx", "Конец X", "Геометрия"},
      {"endy", "Конец Y", "Геометрия"},
      {"endz", "Конец Z", "Геометрия"},
      {"text", "Текст", "Текст"},
      {"mltext", "Текст", "Текст"},
      {"font_name", "Имя шрифта", "Шрифт"},
      {"font_bold", "Жирный", "Шрифт"},
      {"font_italic", "Курсив", "Шрифт"},
      {"font_underline", "Подчёркнутый", "Шрифт"},
      {"font_strikeout", "Перечёркнутый", "Шрифт"},
      {"height", "Высота", "Текст"},
      {"alignment", "Горизонтальное", "Выравнивание текста"},
      {"layout", "Вертикальное", "Выравнивание текста"},
      {"layout_ml", "Вертикальное", "Выравнивание текста"},
      {"textRectHeight", "Высота прямоугольника", "Геометрия"},
      {"textRectWidth", "Ширина прямоугольника", "Геометрия"},
      {"textPaddingAll", "Отступы", "Геометрия"},
      {"textPaddingLeft", "Отступ слева", "Геометрия"},
      {"textPaddingRight", "Отступ справа", "Геометрия"},
      {"textPaddingTop", "Отступ сверху", "Геометрия"},
      {"textPaddingBottom", "Отступ снизу", "Геометрия"},
  };
  ASSERT_EQ(KvgPropInfoCount(), 35);
  for (int i = 0; i < 35; ++i) {
    // Adds the key to any failure in this round, which would otherwise show just the loop's source
    // line.
    SCOPED_TRACE(rows[i].Key);
    EXPECT_STREQ(KvgPropInfoAt(i)->Key, rows[i].Key);
    EXPECT_STREQ(KvgPropInfoAt(i)->Caption, rows[i].Caption);
    EXPECT_STREQ(KvgPropInfoAt(i)->Group->Caption, rows[i].Group);
  }
  // One past the last record gives null, not an error.
  EXPECT_EQ(KvgPropInfoAt(35), nullptr);
  EXPECT_EQ(QString::fromUtf8(KVG_PROP_DIFFERENT), Different);
}

TEST(PropInfo, TheTwoHeightsAreDifferentProperties) {
  TkvPropertySet set;
  auto* geometric = new TTextProp(&set, &KVG_PROP_HEIGHT);
  auto* text = new TTextProp(&set, &KVG_PROP_TEXT_HEIGHT);
  // The keys are equal, so the groups alone tell these two apart.
  EXPECT_FALSE(geometric->SameProperty(text));
  EXPECT_EQ(set.BuildGroups(), 2);
  ASSERT_EQ(set.GetGroupCount(), 2);
  EXPECT_EQ(set.GetGroupAt(0)->GetCaption(), "Геометрия");
  EXPECT_EQ(set.GetGroupAt(1)->GetCaption(), "Текст");
}

TEST(PropInfo, MissingRecordOrGroupRaisesWithClassOrKey) {
  TkvPropertySet set;
  auto* none = new TTextProp(&set, nullptr);
  auto* lost = new TTextProp(&set, &NoGroup);
  const QString text = QString::fromUtf8(KVG_ERR_UNKNOWN_PROP_INFO);
  // Without a record there is no key to show, so the message names the class. TTextProp has no
  // class name of its own and appears under its base. The second property does have a record, and
  // its message names the key.
  EXPECT_EQ(ErrorOf([&] { none->GetKey(); }), Format(text, {QStringLiteral("TkvProperty")}));
  EXPECT_EQ(ErrorOf([&] { lost->GetGroup(); }), Format(text, {QStringLiteral("lost")}));
}

TEST(PropInfo, EmptyCaptionShowsTheKey) {
  TkvPropertySet set;
  EXPECT_EQ((new TTextProp(&set, &PropM))->GetCaption(), "m");
}

// --- Collection and set

TEST(PropCollection, IndexOutOfRangeRaisesInvalidIndex) {
  TkvPropCollection collection;
  new TTextProp(&collection, &PropK);
  new TTextProp(&collection, &PropM);
  EXPECT_EQ(ErrorOf([&] { collection.GetProperty(5); }), "Ошибочный индекс 5.");
  EXPECT_EQ(ErrorOf([&] { collection.GetProperty(-1); }), "Ошибочный индекс -1.");
  EXPECT_NE(collection.GetProperty(1), nullptr);
  // The set's own list has its range check instead.
  TkvPropertySet set;
  new TTextProp(&set, &PropK);
  // With one property listed, 1 is the first index out of range.
  EXPECT_EQ(ErrorOf([&] { set.GetProperty(1); }), "Индекс 1 выходит за пределы границ.");
}

TEST(PropCollection, ClearAndDestructorDestroyEveryPropertyOnce) {
  TTextProp::Destroyed = 0;
  auto set = std::make_unique<TkvPropertySet>();
  for (int i = 0; i < 5; ++i) new TTextProp(set.get(), &PropK);
  set->Clear();
  EXPECT_EQ(TTextProp::Destroyed, 5);
  EXPECT_EQ(set->GetRegisteredCount(), 0);
  for (int i = 0; i < 3; ++i) new TTextProp(set.get(), &PropK);
  new TTextProp(set.get(), &PropM);
  // From here each property is known to both the list and a group, yet it must be destroyed once.
  // The five cleared earlier and these four make nine.
  set->BuildGroups();
  set.reset();
  EXPECT_EQ(TTextProp::Destroyed, 9);
}

TEST(PropCollection, PropertyTakenFromAnotherCollectionChangesOwner) {
  TkvPropertySet from, to;
  auto* p = new TTextProp(&from, &PropK);
  // Adding moves the property: it leaves its former set, so two owners never try to destroy it.
  to.AddProperty(p);
  EXPECT_EQ(p->GetOwner(), static_cast<IkvPropOwner*>(&to));
  EXPECT_EQ(from.GetRegisteredCount(), 0);
  EXPECT_EQ(to.GetCount(), 1);
  delete p;  // leaves its new owner
  EXPECT_EQ(to.GetRegisteredCount(), 0);
}

TEST(PropertySet, DestroyedPropertyLeavesListAndGroup) {
  TkvPropertySet set;
  auto* k = new TTextProp(&set, &PropK);
  auto* m = new TTextProp(&set, &PropM);
  ASSERT_EQ(set.BuildGroups(), 2);
  ASSERT_EQ(set.GetGroupCount(), 2);
  // This was the one property of its group, so the group goes with it and group B moves up to
  // index 0.
  delete k;
  EXPECT_EQ(set.GetCount(), 1);
  ASSERT_EQ(set.GetGroupCount(), 1);
  EXPECT_EQ(set.GetGroupAt(0)->GetProperty(0), m);
}

TEST(PropertySet, UnlistedFindByKeyAndFindSame) {
  TkvPropertySet set;
  auto* listed = new TTextProp(&set, &PropK);
  // Created without an owner and then handed over. The set owns it and counts it as registered,
  // but neither GetCount nor FindByKey sees it.
  auto* hidden = new TTextProp(nullptr, &PropM);
  set.AddUnlisted(hidden);
  EXPECT_EQ(set.GetCount(), 1);
  EXPECT_EQ(set.GetRegisteredCount(), 2);
  EXPECT_FALSE(set.IsSuspended());
  EXPECT_EQ(set.FindByKey("K"), listed);
  EXPECT_EQ(set.FindByKey("m"), nullptr);
  TkvPropertySet other;
  auto* upper = new TTextProp(&other, &PropKUpper);
  auto* inB = new TTextProp(&other, &PropKInB);
  // A value that neither result can produce, so both a hit, 0, and a miss, -1, are seen to
  // overwrite it.
  int index = 7;
  EXPECT_EQ(set.FindSame(upper, index), listed);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(set.FindSame(inB, index), nullptr);
  EXPECT_EQ(index, -1);
}

// --- Merging the sets of a selection

// Each object's set filled by the object and merged, as the properties panel does.
class Selection : public ::testing::Test {
protected:
  void TearDown() override {
    // The properties go first because they work on the shapes freed in the next step.
    Set.Clear();
    for (TShape* s : Shapes) TkvGraphicObject::Free(s);
  }
  TShape* Add(quint32 color = 0, float weight = 0) { return Shapes.emplace_back(NewShape(color, weight)); }
  // Fills a separate set for each shape and merges it at once. Merge takes the properties it
  // keeps, so the temporary set can go at the end of each round. Groups are built once, after the
  // last merge has settled which properties remain.
  void Build() {
    Set.Clear();
    for (TShape* s : Shapes) {
      TkvPropertySet one;
      s->CreateProperties(&one);
      Set.Merge(&one);
    }
    Set.BuildGroups();
  }
  TkvProperty* Find(const char* key) { return Set.FindByKey(QString::fromUtf8(key)); }

  TkvPropertySet Set;
  std::vector<TShape*> Shapes;
};

TEST_F(Selection, RedAndBlueShowDifferentAndWritingBlueColoursBoth) {
  // Colours keep red in the low byte and blue in the high one, so 0x0000FF is red and 0xFF0000 is
  // blue.
  TShape* red = Add(0x0000FF);
  TShape* blue = Add(0xFF0000);
  Build();
  TkvProperty* color = Find("color");
  ASSERT_NE(dynamic_cast<TkvMultiProperty*>(color), nullptr);
  EXPECT_EQ(color->GetValueText(), Different);
  EXPECT_EQ(color->GetEditorKey(), "select");
  color->SetValueText("Синий");
  EXPECT_EQ(red->GetColor(), 0xFF0000u);
  EXPECT_EQ(blue->GetColor(), 0xFF0000u);
  // Both shapes now agree, so the combined text is the colour's name again and no longer the mark
  // for differing values.
  EXPECT_EQ(color->GetValueText(), "Синий");
}

TEST_F(Selection, PropertyMissingInOneOfThreeIsNotListed) {
  Add();
  // The shape in the middle lacks the width, so the property must go even though the first and the
  // last both have it.
  Add()->WithWidth = false;
  Add();
  Build();
  EXPECT_EQ(Find("lwidth"), nullptr);
  auto* color = dynamic_cast<TkvMultiProperty*>(Find("color"));
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->GetPropertyCount(), 3);
  EXPECT_EQ(color->GetCaption(), "Цвет");
  EXPECT_EQ(color->GetGroup(), "Общие");
  // The shape's seven properties less the width, in the first object's order.
  ASSERT_EQ(Set.GetCount(), 6);
  EXPECT_EQ(Set.GetProperty(0)->GetKey(), "name");
  EXPECT_EQ(Set.GetProperty(5)->GetKey(), "endz");
  ASSERT_EQ(Set.GetGroupCount(), 2);
  EXPECT_EQ(Set.GetGroupAt(0)->GetCount(), 4);
  // The set owns the six common properties of each object and the six combined ones;
  // the widths of the first and third objects were destroyed.
  EXPECT_EQ(Set.GetRegisteredCount(), 3 * 6 + 6);
}

TEST_F(Selection, FirstObjectWithoutPropertiesTakesTheSecondsWhole) {
  TkvPropertySet empty;
  TkvPropertySet second;
  TShape* shape = Add();
  shape->CreateProperties(&second);
  // Merging an empty set into an empty one must not count as an object that has nothing in common
  // with the next, or the second merge would leave no properties.
  Set.Merge(&empty);
  Set.Merge(&second);
  EXPECT_EQ(Set.GetCount(), 7);
  // With one object there is nothing to combine, so its properties are listed as they are.
  EXPECT_EQ(dynamic_cast<TkvMultiProperty*>(Set.GetProperty(0)), nullptr);
  EXPECT_EQ(second.GetRegisteredCount(), 0);
}

TEST_F(Selection, MergeDestroysWhatTheNewObjectLacks) {
  TTextProp::Destroyed = 0;
  TkvPropertySet first, second;
  new TTextProp(&first, &PropK, "1");
  new TTextProp(&first, &PropM, "1");
  new TTextProp(&second, &PropKUpper, "2");  // the same property: key case is ignored
  auto* extra = new TTextProp(&second, &PropKInB, "2");
  (void)extra;
  Set.Merge(&first);
  Set.Merge(&second);
  // m was listed only by the first, k in group B only by the second.
  EXPECT_EQ(TTextProp::Destroyed, 2);
  ASSERT_EQ(Set.GetCount(), 1);
  auto* k = dynamic_cast<TkvMultiProperty*>(Set.GetProperty(0));
  ASSERT_NE(k, nullptr);
  // The second object's record has another caption, which is not used.
  EXPECT_EQ(k->GetCaption(), "Ка");  // from the first object
  EXPECT_EQ(k->GetValueText(), Different);
  Set.Clear();
  // The two k properties behind the combined one go as well, 2 + 2. The combined property is not a
  // TTextProp and is not counted.
  EXPECT_EQ(TTextProp::Destroyed, 4);
}

// --- The combined property

class Combined : public ::testing::Test {
protected:
  TTextProp* Add(QString value) {
    // The property is registered with the set and also held by the combined one; registration is
    // what gets it destroyed.
    auto* p = new TTextProp(&Set, &PropK, std::move(value));
    Multi->AddProperty(p);
    return p;
  }
  TkvPropertySet Set;
  // Registers with Set, which is declared above and so already exists. The set also destroys it,
  // so the fixture has no delete.
  TkvMultiProperty* Multi = new TkvMultiProperty(&Set);
};

TEST_F(Combined, EmptyAndEqualTexts) {
  EXPECT_EQ(Multi->GetValueText(), "");
  Multi->SetValueText("x");  // nothing held: nothing to do
  TTextProp* a = Add("v");
  TTextProp* b = Add("v");
  Multi->AddProperty(a);  // held once
  EXPECT_EQ(Multi->GetPropertyCount(), 2);
  EXPECT_EQ(Multi->GetValueText(), "v");
  // The value is changed behind the combined property's back, so its text has to be worked out
  // from the held properties at each reading.
  b->Value = "V";  // compared with letter case
  EXPECT_EQ(Multi->GetValueText(), Different);
}

TEST_F(Combined, SameTextWritesNothing) {
  TTextProp* a = Add("v");
  TTextProp* b = Add("v");
  Multi->SetValueText("v");
  // Writing the text they already share touches neither of them.
  EXPECT_EQ(a->Writes + b->Writes, 0);
  Multi->SetValueText("w");
  EXPECT_EQ(a->Writes + b->Writes, 2);
}

TEST_F(Combined, ReadOnlyOnlyWhenAllAreAndOnlyWritablesWritten) {
  TTextProp* a = Add("v");
  a->ReadOnly = true;
  TTextProp* b = Add("v");
  b->ReadOnly = true;
  EXPECT_TRUE(Multi->IsReadOnly());
  TTextProp* c = Add("v");  // adding recomputes
  EXPECT_FALSE(Multi->IsReadOnly());
  // One writable property is enough to make the whole editable, but the write passes over the two
  // read-only ones.
  Multi->SetValueText("w");
  EXPECT_EQ(a->Value, "v");
  EXPECT_EQ(b->Value, "v");
  EXPECT_EQ(c->Value, "w");
}

// Mend: a refused value is rolled back and then reported, instead of vanishing.
TEST_F(Combined, FailedWriteIsRolledBackAndRaised) {
  TTextProp* a = Add("old a");
  TTextProp* b = Add("old b");
  TTextProp* c = Add("old c");
  b->Refused = "new";
  // The properties are written in the order they were added. The first accepts "new", the second
  // throws, so the first gets "old a" back and the third is not tried. The original error then
  // reaches the caller.
  EXPECT_EQ(ErrorOf([&] { Multi->SetValueText("new"); }), "refused");
  EXPECT_EQ(a->Value, "old a");
  EXPECT_EQ(b->Value, "old b");
  EXPECT_EQ(c->Value, "old c");
  EXPECT_EQ(c->Writes, 0);  // never reached
}

// Mend, through the standard number property: "abc" raises the conversion error.
TEST(CombinedNumbers, TextThatIsNoNumberRaisesAndChangesNothing) {
  TkvPropertySet set;
  // The properties below keep references to these elements, so the vector must not be resized
  // while they are in use.
  std::vector<float> widths = {1.5f, 1.5f};
  auto* multi = new TkvMultiProperty(&set);
  for (float& w : widths)
    multi->AddProperty(new TkvFloatProperty(
        &set, [&w](float v) { w = v; }, [&w] { return w; }, &KVG_PROP_LWIDTH));
  EXPECT_EQ(ErrorOf([&] { multi->SetValueText("abc"); }), ErrorOf([] { KvgStrToFloat("abc"); }));
  // If the conversion raised nothing, both sides of the check above would be "<no error>" and it
  // would prove nothing.
  EXPECT_NE(ErrorOf([] { KvgStrToFloat("abc"); }), "<no error>");
  EXPECT_EQ(widths, (std::vector<float>{1.5f, 1.5f}));
  multi->SetValueText("2.25");
  EXPECT_EQ(widths, (std::vector<float>{2.25f, 2.25f}));
}

TEST(CombinedChoices, ValueListIndexAgreesOrIsNone) {
  TkvPropertySet set;
  TShape* a = NewShape(0x0000FF);
  TShape* b = NewShape(0x0000FF);
  auto* multi = new TkvMultiProperty(&set);
  multi->AddProperty(new TkvPropertyColor(&set, a));
  multi->AddProperty(new TkvPropertyColor(&set, b));
  QStringList list;
  // Neither a valid choice nor -1, so the result must have been set by FillValueList.
  int index = 99;
  multi->FillValueList(&list, index);
  EXPECT_EQ(list.size(), 14);
  // Both shapes are red, which stands at index 3 of the 14 choices. Once one turns green there is
  // no common choice and the index is -1.
  EXPECT_EQ(index, 3);
  b->SetColor(0x00FF00);
  list.clear();
  multi->FillValueList(&list, index);
  EXPECT_EQ(index, -1);
  // An index of -1 means no choice was made and must leave both colours alone.
  multi->SelectIndex(list, -1);  // nothing
  EXPECT_EQ(a->GetColor(), 0x0000FFu);
  multi->SelectIndex(list, list.indexOf("Белый"));
  EXPECT_EQ(a->GetColor(), 0xFFFFFFu);
  EXPECT_EQ(b->GetColor(), 0xFFFFFFu);
  TkvPropValue value;
  multi->GetValue(value);
  EXPECT_EQ(value, TkvPropValue::FromColor(0xFFFFFF));
  multi->SetValue(TkvPropValue::FromColor(0x808080));
  EXPECT_EQ(b->GetColor(), 0x808080u);
  // The colour properties were built on these shapes, so they are destroyed before the shapes are.
  set.Clear();
  TkvGraphicObject::Free(a);
  TkvGraphicObject::Free(b);
}

TEST(PropClasses, RecordsNameTheClassesAndTheirBases) {
  TkvPropertySet set;
  TkvMultiProperty* multi = new TkvMultiProperty(&set);
  EXPECT_EQ(multi->ClassName(), "TkvMultiProperty");
  EXPECT_STREQ(TkvMultiProperty::PropClass().Name, "TkvMultiProperty");
  // Compared by address, so the base class must give the same record at each call.
  EXPECT_EQ(TkvMultiProperty::PropClass().Parent, &KvgPropertyBaseClass());
  EXPECT_TRUE(TkvMultiProperty::PropClass().IsInstance(multi));
  EXPECT_FALSE(TkvPropertyColor::PropClass().IsInstance(multi));
}

// --- Shared properties become combined properties

class SharedBuild : public ::testing::Test {
protected:
  void SetUp() override {
    Root = NewShape();
    // Both shapes are red and are children of the root. TearDown therefore frees just the root,
    // and the shapes go with it.
    for (TShape*& s : Shapes) s = NewShape(0x0000FF, 0, Root);
    List.SetRoot(Root);
  }
  void TearDown() override {
    Set.Clear();
    List.Clear();
    TkvGraphicObject::Free(Root);
  }
  // The result lives in Temp and is destroyed by the next call, which clears it. Use it at once
  // and do not keep it across two calls.
  TkvProperty* PropertyOf(TShape* shape, const char* key) {
    Temp.Clear();
    shape->CreateProperties(&Temp);
    return Temp.FindByKey(QString::fromUtf8(key));
  }

  TShape* Root = nullptr;
  TShape* Shapes[2] = {};
  TkvSharedPropList List;
  TkvPropertySet Set;
  TkvPropertySet Temp;
};

TEST_F(SharedBuild, ObjectsMakeTheirPropertiesOnceAndTheCombinedOneIsNamed) {
  // The shared property takes its key, caption and group from the property passed in, and still
  // has them after Temp has been cleared.
  TkvSharedProp* color = List.ShareProperty(Shapes[0], PropertyOf(Shapes[0], "color"));
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->Key, "color");
  EXPECT_EQ(color->Caption, "Цвет");
  EXPECT_EQ(color->GetGroup()->Name, "Общие");
  ASSERT_NE(color->AddEntry(Shapes[1], PropertyOf(Shapes[1], "color")), nullptr);
  // The caption can be changed after sharing, and the combined property shows the changed one.
  color->Caption = "Цвет обоих";
  TkvSharedProp* name = List.AddSharedProp(List.FindOrAddGroup("Подписи"), Shapes[0], PropertyOf(Shapes[0], "name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(List.ShareProperty(Shapes[0], PropertyOf(Shapes[0], "name")), nullptr);  // shared already
  EXPECT_EQ(List.ShareProperty(Shapes[0], nullptr), nullptr);
  // PropertyOf makes properties as well, so the counters are reset to count the build alone.
  for (TShape* s : Shapes) s->PropertiesMade = 0;

  List.BuildProperties(&Set);
  EXPECT_EQ(Shapes[0]->PropertiesMade, 1);  // two shared properties, one making
  EXPECT_EQ(Shapes[1]->PropertiesMade, 1);
  ASSERT_EQ(Set.GetCount(), 2);
  auto* combined = dynamic_cast<TkvMultiProperty*>(Set.GetProperty(0));
  ASSERT_NE(combined, nullptr);
  EXPECT_EQ(combined->GetPropertyCount(), 2);
  EXPECT_EQ(combined->GetCaption(), "Цвет обоих");
  EXPECT_EQ(combined->GetGroup(), "Общие");
  EXPECT_EQ(combined->GetValueText(), "Красный");
  // The name is shared by a single shape, but it still arrives as a combined property, which lets
  // it carry its own group.
  auto* named = dynamic_cast<TkvMultiProperty*>(Set.GetProperty(1));
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetGroup(), "Подписи");
  ASSERT_EQ(Set.GetGroupCount(), 2);
  EXPECT_EQ(Set.GetGroupAt(1)->GetCaption(), "Подписи");
  // The linked properties live in the set, unlisted; the rest went with the temporary sets.
  EXPECT_EQ(Set.GetRegisteredCount(), 2 + 3);
  // The entries keep no pointers to the built properties, which belong to the set and disappear
  // when it is cleared.
  for (int i = 0; i < color->EntryCount(); ++i) EXPECT_EQ(color->Entries(i)->Property, nullptr);

  combined->SetValueText("Жёлтый");
  EXPECT_EQ(Shapes[0]->GetColor(), 0x00FFFFu);
  EXPECT_EQ(Shapes[1]->GetColor(), 0x00FFFFu);
}

TEST_F(SharedBuild, NothingSharedBuildsNothing) {
  List.BuildProperties(&Set);
  EXPECT_EQ(Set.GetRegisteredCount(), 0);
  TkvSharedProp* gone = List.ShareProperty(Shapes[1], PropertyOf(Shapes[1], "color"));
  ASSERT_NE(gone, nullptr);
  // Temp still holds properties made for the shape that is about to be freed.
  Temp.Clear();
  // Freeing the shape leaves its shared property in the list with an entry that has lost its
  // object. The build has to pass over it and make no combined property with nothing behind it.
  TkvGraphicObject::Free(Shapes[1]);
  List.BuildProperties(&Set);
  EXPECT_EQ(Set.GetRegisteredCount(), 0);  // an entry without object takes no part
}

}  // namespace kv_propmodel_test
