/*
 * Checks the ready-made choice tables and the properties that show a graphic object's values as
 * text and write edited text back. Table tests read the records directly; property tests build a
 * property on a shape, or on a setter and getter pair, then change one side and read the other. A
 * property is created with new, joins the set handed to its constructor and is freed with it.
 * Choice properties turn values into captions through a table, number properties round and format,
 * vertex properties reach into a point. Later tests free the shape under its properties and
 * compare the class records.
 */
#include "graphics/engine/kv_stdprops.h"

#include "graphics/engine/kv_gformat.h"
#include "graphics/engine/kv_propinfo.h"
#include "support/kv_test_errors.h"

#include "kv_props_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace kv_stdprops_test {

using kvproptest::NewShape;
using kvproptest::TShape;
using kvtest::ErrorOf;

// Every property of one shape, freed with it unless a test frees the shape first.
class OneShape : public ::testing::Test {
protected:
  // The set goes first, while the shape its properties refer to still exists. A test that frees
  // the shape itself has to set Shape to nullptr, or this would free it a second time.
  void TearDown() override {
    Set.Clear();
    TkvGraphicObject::Free(Shape);
  }
  QStringList ListOf(TkvProperty* p, int& index) {
    QStringList list;
    p->FillValueList(&list, index);
    return list;
  }

  TShape* Shape = NewShape();
  TkvPropertySet Set;
};

// --- Choice tables and their helpers

TEST(ChoiceTables, ColoursAreTheEnginesInThePlatformsByteOrder) {
  // Red is the low byte and blue the high one of three: 0x0000FF is Красный, 0xFF0000 is Синий.
  // The order counts too, since other tests refer to records by index, such as 10 for blue and 13
  // for white.
  const std::pair<quint32, const char*> colours[] = {
      {0x000000, "Чёрный"},  {0xC0C0C0, "Светло серый"},   {0x808080, "Серый"},   {0x0000FF, "Красный"},
      {0x000080, "Бардовый"}, {0x800080, "Пурпурный"},      {0x00FF00, "Светло зелёный"}, {0x008000, "Зелёный"},
      {0x008080, "Оливковый"}, {0xFFFF00, "Голубой"},       {0xFF0000, "Синий"},   {0x800000, "Тёмно синий"},
      {0x00FFFF, "Жёлтый"},  {0xFFFFFF, "Белый"},
  };
  const TkvPropRec* table = KvgColorRecords();
  ASSERT_EQ(RecCount(table), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(table[i].Caption, QString::fromUtf8(colours[i].second));
    EXPECT_EQ(table[i].Value, TkvPropValue::FromColor(colours[i].first));
    EXPECT_EQ(table[i].Tag, 0);
  }
  EXPECT_EQ(table[14].Value, TkvPropValue());
}

TEST(ChoiceTables, LineWeightsAreTheNearestSingles) {
  const char* captions[] = {"0.00", "0.05", "0.09", "0.13", "0.15", "0.18", "0.20", "0.25",
                            "0.30", "0.35", "0.40", "0.50", "0.53", "0.60", "0.70", "0.80",
                            "0.90", "1.00", "1.06", "1.20", "1.40", "1.58", "2.00", "2.11"};
  const TkvPropRec* table = KvgLineWeightRecords();
  ASSERT_EQ(RecCount(table), 24);
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(table[i].Caption, QString::fromUtf8(captions[i]) + " мм");
    // Values are compared as raw bytes, so the table must hold the very single that parsing the
    // caption yields. A weight that is off by one bit would fail here and also miss lookups by
    // value.
    EXPECT_EQ(table[i].Value, TkvPropValue::FromFloat(std::strtof(captions[i], nullptr)));
  }
}

TEST(ChoiceTables, SmallTablesInFull) {
  struct Case {
    const TkvPropRec* Table;
    std::vector<std::pair<TkvPropValue, const char*>> Records;
  };
  // Position and value are separate things in these tables: print style -1 sits at index 1, and
  // the last layout table starts at value 1, so there value 1 has index 0.
  const Case cases[] = {
      {KvgBoolRecords(), {{TkvPropValue::FromBool(false), "Нет"}, {TkvPropValue::FromBool(true), "Да"}}},
      {KvgPrintStyleRecords(), {{TkvPropValue::FromInt(0), "По цвету"}, {TkvPropValue::FromInt(-1), "Не печатать"}}},
      {KvgTextAlignmentRecords(),
       {{TkvPropValue::FromInt(0), "Слева"}, {TkvPropValue::FromInt(1), "По центру"}, {TkvPropValue::FromInt(2), "Справа"}}},
      {KvgTextLayoutRecords(),
       {{TkvPropValue::FromInt(0), "По линии"},
        {TkvPropValue::FromInt(1), "Сверху"},
        {TkvPropValue::FromInt(2), "По центру"},
        {TkvPropValue::FromInt(3), "Снизу"}}},
      {KvgTextLayoutMultiRecords(),
       {{TkvPropValue::FromInt(1), "Сверху"}, {TkvPropValue::FromInt(2), "По центру"}, {TkvPropValue::FromInt(3), "Снизу"}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RecCount(c.Table), int(c.Records.size()));
    for (size_t i = 0; i < c.Records.size(); ++i) {
      EXPECT_EQ(c.Table[i].Value, c.Records[i].first);
      EXPECT_EQ(c.Table[i].Caption, QString::fromUtf8(c.Records[i].second));
    }
  }
}

TEST(ChoiceTables, HelpersWithAndWithoutDefault) {
  const TkvPropRec* colours = KvgColorRecords();
  const TkvPropValue violet = TkvPropValue::FromColor(0xEE82EE);
  EXPECT_EQ(RecCount(nullptr), 0);
  // The last argument picks what a failed search gives: false yields -1, nullptr or an empty
  // caption, true yields the first record. Violet is in no record, so with true it gets index 0
  // and Чёрный.
  EXPECT_EQ(IndexOfValue(colours, TkvPropValue::FromColor(0xFF0000), false), 10);
  EXPECT_EQ(IndexOfValue(colours, violet, false), -1);
  EXPECT_EQ(IndexOfValue(colours, violet, true), 0);
  EXPECT_EQ(FindRecByValue(colours, violet, false), nullptr);
  EXPECT_EQ(FindRecByValue(colours, violet, true), colours);
  EXPECT_EQ(FindRecByValue(nullptr, violet, true), nullptr);
  EXPECT_EQ(FindRecByCaption(colours, "БЕЛЫЙ", false), &colours[13]);
  EXPECT_EQ(FindRecByCaption(colours, "violet", false), nullptr);
  EXPECT_EQ(FindRecByCaption(colours, "violet", true), colours);
  EXPECT_EQ(CaptionOfValue(colours, violet, false), "");
  EXPECT_EQ(CaptionOfValue(colours, violet, true), "Чёрный");
  EXPECT_EQ(CaptionOfValue(nullptr, violet, true), "");
  // Values differ in any of the 8 bytes.
  TkvPropValue high = TkvPropValue::FromColor(0xFF0000);
  // This differs from blue in the last byte alone. A lookup that compared just part of the value
  // could still return 10.
  high.Bytes[7] = 1;
  EXPECT_EQ(IndexOfValue(colours, high, false), -1);

  QStringList list{"before"};
  FillStrings(KvgBoolRecords(), &list);
  FillStrings(nullptr, &list);
  FillStrings(KvgBoolRecords(), nullptr);
  EXPECT_EQ(list, (QStringList{"before", "Нет", "Да"}));

  EXPECT_EQ(ConcatTables(nullptr, nullptr, 0), nullptr);
  const TkvPropRec prefix{QStringLiteral("Другой"), violet, 5};
  // The extra records go in front of the table's own: one prefix and two records make 3, and Да
  // moves from index 1 to 2. The result is a table owned by the caller, not a shared one.
  TkvPropTable joined = ConcatTables(KvgBoolRecords(), &prefix, 1);
  ASSERT_EQ(RecCount(joined.get()), 3);
  EXPECT_EQ(joined[0].Caption, "Другой");
  EXPECT_EQ(joined[0].Tag, 5);
  EXPECT_EQ(joined[2].Caption, "Да");
  EXPECT_EQ(RecCount(ConcatTables(nullptr, &prefix, 1).get()), 1);
}

// --- Choice properties of a shape

TEST_F(OneShape, LineWeightInAndOutOfTheTable) {
  auto* weight = new TkvPropertyLineWeight(&Set, Shape);
  int index = 0;
  Shape->SetLineWeight(0.25f);
  EXPECT_EQ(weight->GetValueText(), "0.25 мм");
  EXPECT_EQ(ListOf(weight, index).size(), 24);
  EXPECT_EQ(index, 7);
  // 0.27 has no record. The text falls back to the first record while the list position is -1, so
  // a shown caption alone doesn't prove that the value is in the table.
  Shape->SetLineWeight(0.27f);
  EXPECT_EQ(weight->GetValueText(), "0.00 мм");  // the first record
  ListOf(weight, index);
  EXPECT_EQ(index, -1);
  weight->SetValueText("0.30 мм");
  EXPECT_EQ(double(Shape->GetLineWeight()), double(0.3f));
  weight->SetValue(TkvPropValue::FromFloat(-1));  // below 0: ignored
  EXPECT_EQ(Shape->GetLineWeight(), 0.3f);
  EXPECT_EQ(weight->GetKey(), "lweight");
}

TEST_F(OneShape, PrintStyleOutsideTheTableAndChosenFromTheList) {
  auto* style = new TkvPropertyPrintStyle(&Set, Shape);
  Shape->SetPrintStyle(5);
  EXPECT_EQ(style->GetValueText(), "По цвету");
  int index = 0;
  const QStringList list = ListOf(style, index);
  EXPECT_EQ(index, -1);
  style->SelectIndex(list, list.indexOf("Не печатать"));
  EXPECT_EQ(Shape->GetPrintStyle(), -1);
  style->SelectIndex(list, 7);  // no such entry
  EXPECT_EQ(Shape->GetPrintStyle(), -1);
  EXPECT_EQ(style->GetKey(), "print_style");
}

TEST_F(OneShape, ColourOutsideTheTableIsListedFirstAsOther) {
  auto* color = new TkvPropertyColor(&Set, Shape);
  Shape->SetColor(0x123456);
  int index = 7;
  QStringList list = ListOf(color, index);
  // The 14 table colours follow one record made for a value outside the table. The captions behind
  // it move down by one, so Чёрный is at 1 and Синий at 11 instead of 10.
  ASSERT_EQ(list.size(), 15);
  EXPECT_EQ(list.first(), "Другой");
  EXPECT_EQ(list.at(1), "Чёрный");
  EXPECT_EQ(index, 0);
  EXPECT_EQ(color->GetValueText(), "Другой");
  // The caption Другой is the same for different colours, so the record behind it has to carry the
  // shape's real colour.
  const TkvPropRec* other = color->RecordAt(list, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Value, TkvPropValue::FromColor(0x123456));

  color->SelectIndex(list, list.indexOf("Синий"));
  EXPECT_EQ(Shape->GetColor(), 0xFF0000u);
  list = ListOf(color, index);
  EXPECT_EQ(list.size(), 14);
  EXPECT_EQ(index, 10);
  EXPECT_EQ(color->GetRecords(), KvgColorRecords());

  // Another colour outside the table replaces the first one's record.
  Shape->SetColor(0x654321);
  ListOf(color, index);
  EXPECT_EQ(color->GetRecords()[0].Value, TkvPropValue::FromColor(0x654321));
}

TEST_F(OneShape, ColourCaptionsIgnoreCaseAndUnknownOnesSelectTheFirst) {
  auto* color = new TkvPropertyColor(&Set, Shape);
  color->SetValueText("синий");
  EXPECT_EQ(Shape->GetColor(), 0xFF0000u);
  // An unknown caption is not ignored: it selects the first record and writes its value, here
  // black over the blue set before.
  color->SetValueText("violet");
  EXPECT_EQ(Shape->GetColor(), 0x000000u);
  color->SetValue(TkvPropValue::FromColor(0x0000FF));
  EXPECT_EQ(color->GetValueText(), "Красный");
}

TEST(ChoiceProperties, WithoutObjectTheDefaultsShow) {
  TkvPropertySet set;
  auto* color = new TkvPropertyColor(&set, nullptr);
  TkvPropValue value;
  color->GetValue(value);
  EXPECT_EQ(value, TkvPropValue::FromColor(0x1FFFFFFF));
  EXPECT_EQ(color->GetValueText(), "Другой");
  // Having no object from the start is not the same state as outliving one: IsDetached stays
  // false, and defaults show instead of the empty text that a freed object leaves.
  EXPECT_FALSE(color->IsDetached());
  auto* weight = new TkvPropertyLineWeight(&set, nullptr);
  EXPECT_EQ(weight->GetValueText(), "0.00 мм");
}

TEST(ChoiceProperties, BoolTakesOnlyTableValues) {
  TkvPropertySet set;
  bool flag = false;
  int writes = 0;
  auto* bold = new TkvPropertySelectBool(
      &set, [&](bool v) { flag = v, ++writes; }, [&] { return flag; }, &KVG_PROP_FONT_BOLD);
  EXPECT_EQ(bold->GetValueText(), "Нет");
  bold->SetValueText("да");
  EXPECT_TRUE(flag);
  // Unlike an unknown caption on a colour, a value that no record holds is dropped. The one write
  // counted is the caption да, matched without regard to case.
  bold->SetValue(TkvPropValue::FromInt(2));  // no record has it
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(bold->GetEditorKey(), "select");
  EXPECT_EQ(bold->GetGroup(), "Шрифт");
}

// --- Number and text properties

TEST(NumberTexts, RoundedHalfAwayFromZeroAndShortestForSingles) {
  struct Case {
    double Value;
    // The power of ten to round to: -2 keeps two decimals, 1 rounds to tens. 0 turns rounding off,
    // so 2.5 stays 2.5.
    int Digits;
    const char* Float;   // as a single
    const char* Double;  // as a double
  };
  // 0.625 and 0.125 are exact in binary, so they are true halves and go to 0.63 and 0.13. 0.00005
  // is not exact: the nearest double is just above the half and gives 0.0001, the nearest single
  // is below it and gives 0.
  const Case cases[] = {
      {1.23456, -4, "1.2346", "1.2346"},
      {0.3, -4, "0.3", "0.3"},
      {0.3, 0, "0.3", "0.3"},
      {0.00005, -4, "0", "0.0001"},  // the single lies just below the half
      {-0.00005, -4, "0", "-0.0001"},
      {0.625, -2, "0.63", "0.63"},  // halves to even would give 0.62
      {-0.625, -2, "-0.63", "-0.63"},
      {2.5, 0, "2.5", "2.5"},  // 0: not rounded
      {0.125, -2, "0.13", "0.13"},
      {-0.125, -2, "-0.13", "-0.13"},
      {25, 1, "30", "30"},  // positive digits round to tens
      {-25, 1, "-30", "-30"},
      {1e20, -4, "1E20", "1E20"},
      {123456.789, -4, "123456.79", "123456.789"},  // singles are 1/128 apart there
      {1.0 / 3, 0, "0.33333334", "0.333333333333333"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Value);
    float f = float(c.Value);
    double d = c.Value;
    TkvPropertySet set;
    auto* fp = new TkvFloatProperty(
        &set, [&](float v) { f = v; }, [&] { return f; }, &KVG_PROP_LWIDTH);
    auto* dp = new TkvDoubleProperty(
        &set, [&](double v) { d = v; }, [&] { return d; }, &KVG_PROP_WIDTH);
    fp->SetDigits(c.Digits);
    dp->SetDigits(c.Digits);
    EXPECT_EQ(fp->GetValueText(), QString::fromUtf8(c.Float));
    EXPECT_EQ(dp->GetValueText(), QString::fromUtf8(c.Double));
    // the stored values are not rounded
    EXPECT_EQ(f, float(c.Value));
    EXPECT_EQ(d, c.Value);
  }
}

TEST(NumberTexts, SameTextWritesNothingAndBadTextRaises) {
  TkvPropertySet set;
  float f = 1.23456f;
  int writes = 0;
  auto* fp = new TkvFloatProperty(
      &set, [&](float v) { f = v, ++writes; }, [&] { return f; }, &KVG_PROP_LWIDTH);
  EXPECT_EQ(fp->GetDigits(), -4);
  // With the default of four decimals, 1.23456 reads 1.2346. Writing that text back would cut the
  // stored value to 1.2346, so a text equal to the shown one must not reach the setter.
  fp->SetValueText(fp->GetValueText());
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(f, 1.23456f);
  // The expected message is taken from KvgStrToFloat itself, so a new wording doesn't break the
  // test. The error is raised before the setter runs, hence writes is still 0.
  EXPECT_EQ(ErrorOf([&] { fp->SetValueText("abc"); }), ErrorOf([] { KvgStrToFloat("abc"); }));
  EXPECT_EQ(writes, 0);
  fp->SetValueText("2,5");  // the engine's format reads a comma too
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(fp->GetEditorKey(), "text");
}

TEST(TextProperties, WithoutSetterWritesAreIgnored) {
  TkvPropertySet set;
  auto* name = new TkvStringProperty(&set, nullptr, [] { return QStringLiteral("имя"); }, &KVG_PROP_NAME);
  name->SetValueText("другое");
  EXPECT_EQ(name->GetValueText(), "имя");
  auto* blind = new TkvStringProperty(&set, nullptr, nullptr, &KVG_PROP_NAME);
  EXPECT_EQ(blind->GetValueText(), "");
  auto* bare = new TkvDoubleProperty(&set);
  EXPECT_EQ(bare->GetValueText(), "0");
  EXPECT_EQ(ErrorOf([&] { bare->GetKey(); }).isEmpty(), false);  // no record of its own
}

// --- Vertex properties

TEST_F(OneShape, VertexComponentsAndPositionRecords) {
  TkvPoint* end = Shape->GetPoint(1);
  // The number after the record picks the coordinate, 0 for X and 2 for Z. The point is (4, 5, 6),
  // so x reads 4 and z reads 6. The record has no say in it.
  auto* x = new TkvPropertyVertexComponent(&Set, &KVG_PROP_ENDX, 0, end);
  auto* z = new TkvPropertyVertexComponent(&Set, &KVG_PROP_ENDZ, 2, end);
  auto* bad = new TkvPropertyVertexComponent(&Set, &KVG_PROP_ENDY, 3, end);
  EXPECT_EQ(x->GetValueText(), "4");
  EXPECT_EQ(z->GetValueText(), "6");
  EXPECT_EQ(bad->GetValueText(), "0");
  // Index 3 names no coordinate. It reads 0, and this write must leave the point alone, as the
  // checks of X, Y and Z below confirm.
  bad->SetValueText("9");
  x->SetValueText("7.5");
  EXPECT_EQ(end->GetX(), 7.5);
  EXPECT_EQ(end->GetY(), 5);
  EXPECT_EQ(end->GetZ(), 6);

  TkvPoint* begin = Shape->GetPoint(0);
  auto* posy = new TkvPositionPropertyY(&Set, begin);
  // Rotation is read from the point's Z coordinate, in line with its descent from
  // TkvVertexPropertyZ. The begin point has Z 3, so the text is 3.
  auto* rotation = new TkvPropertyRotation(&Set, begin);
  EXPECT_EQ(posy->GetKey(), "posy");
  EXPECT_EQ(rotation->GetKey(), "rotation");
  EXPECT_EQ(rotation->GetValueText(), "3");
  posy->SetDouble(-1);
  EXPECT_EQ(begin->GetY(), -1);
  EXPECT_EQ((new TkvPositionPropertyX(&Set, begin))->GetKey(), "posx");
  EXPECT_EQ((new TkvPositionPropertyZ(&Set, begin))->GetKey(), "posz");
}

// Mend: properties outlive the object they read when it is freed while the set is
// shown; they read empty and write nothing instead of reaching freed memory.
TEST_F(OneShape, PropertiesOfAFreedObjectReadEmptyAndWriteNothing) {
  Shape->CreateProperties(&Set);
  auto* position = new TkvPositionPropertyX(&Set, Shape->GetPosition());
  // Both lambdas go through Shape, which is null after the free, so they must not be called then.
  // The last argument ties the property to the shape and lets it notice the free.
  auto* bold = new TkvPropertySelectBool(
      &Set, [this](bool) { Shape->SetColor(1); }, [this] { return Shape->GetColor() != 0; }, &KVG_PROP_FONT_BOLD,
      Shape);
  // CreateProperties makes seven and the two above bring the count to nine. Without this check an
  // empty set would let the loop below pass with nothing tested.
  ASSERT_EQ(Set.GetCount(), 9);
  EXPECT_FALSE(position->IsDetached());
  TkvGraphicObject::Free(Shape);
  Shape = nullptr;
  EXPECT_TRUE(bold->IsDetached());
  for (int i = 0; i < Set.GetCount(); ++i) {
    TkvProperty* p = Set.GetProperty(i);
    SCOPED_TRACE(p->GetKey().toStdString());
    EXPECT_TRUE(p->IsDetached());
    EXPECT_EQ(p->GetValueText(), "");
    p->SetValueText("1");
    p->SetValue(TkvPropValue::FromInt(1));
    QStringList list;
    int index = 5;
    p->FillValueList(&list, index);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(list.isEmpty());
    p->SelectIndex(QStringList{"Да", "Красный", "0.25 мм"}, 1);
  }
  // A combined property over them reads and writes the same way.
  TkvMultiProperty* multi = new TkvMultiProperty(&Set);
  multi->AddProperty(Set.GetProperty(1));
  EXPECT_EQ(multi->GetValueText(), "");
}

// --- Class records for the registries

TEST(StdPropClasses, NamesParentsAndInstances) {
  struct Case {
    const TkvPropClass& Class;
    const char* Name;
    // Compared by address, so PropClass has to return the same record on repeated calls; a copy
    // with equal contents would fail.
    const TkvPropClass* Parent;
  };
  const Case cases[] = {
      {TkvStringProperty::PropClass(), "TkvStringProperty", &KvgPropertyBaseClass()},
      {TkvFloatProperty::PropClass(), "TkvFloatProperty", &KvgPropertyBaseClass()},
      {TkvDoubleProperty::PropClass(), "TkvDoubleProperty", &KvgPropertyBaseClass()},
      {TkvCustomVertexProperty::PropClass(), "TkvCustomVertexProperty", &TkvDoubleProperty::PropClass()},
      {TkvVertexPropertyX::PropClass(), "TkvVertexPropertyX", &TkvCustomVertexProperty::PropClass()},
      {TkvPositionPropertyZ::PropClass(), "TkvPositionPropertyZ", &TkvVertexPropertyZ::PropClass()},
      {TkvPropertyRotation::PropClass(), "TkvPropertyRotation", &TkvVertexPropertyZ::PropClass()},
      {TkvPropertyVertexComponent::PropClass(), "TkvPropertyVertexComponent", &TkvCustomVertexProperty::PropClass()},
      {TkvCustomPropertySelect::PropClass(), "TkvCustomPropertySelect", &KvgPropertyBaseClass()},
      {TkvPropertySelectRec::PropClass(), "TkvPropertySelectRec", &TkvCustomPropertySelect::PropClass()},
      {TkvPropertySelectBool::PropClass(), "TkvPropertySelectBool", &TkvPropertySelectRec::PropClass()},
      {TkvPropertyColor::PropClass(), "TkvPropertyColor", &TkvPropertySelectRec::PropClass()},
      {TkvPropertyLineWeight::PropClass(), "TkvPropertyLineWeight", &TkvPropertySelectRec::PropClass()},
      {TkvPropertyPrintStyle::PropClass(), "TkvPropertyPrintStyle", &TkvPropertySelectRec::PropClass()},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.Class.Name, c.Name);
    EXPECT_EQ(c.Class.Parent, c.Parent);
  }
  TkvPropertySet set;
  TkvProperty* color = new TkvPropertyColor(&set, nullptr);
  EXPECT_EQ(color->ClassName(), "TkvPropertyColor");
  // IsInstance accepts descendants, so a colour property counts as a TkvPropertySelectRec. A
  // sibling class such as TkvPropertyLineWeight refuses it.
  EXPECT_TRUE(TkvPropertySelectRec::PropClass().IsInstance(color));
  EXPECT_TRUE(TkvPropertyColor::PropClass().InheritsFrom(&TkvPropertySelectRec::PropClass()));
  EXPECT_FALSE(TkvPropertyLineWeight::PropClass().IsInstance(color));
}

}  // namespace kv_stdprops_test
