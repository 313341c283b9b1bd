// The path-section kinds: the fixed table, its lookups by code and by key, and the
// properties that decide a section's inputs.

#include "calc/kv_cat_plottypes.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/kv_application.h"
#include "support/kv_test_errors.h"

namespace cat_plottypes_test {

using kvtest::ErrorOf;

// Rows are compared by position as well as by code, so the order is pinned too: row i carries code
// i, and its text id is that code in decimal, such as "4" for the ramp up.
TEST(PlotTypes, TableHoldsTheSixKindsAsSoonAsItIsMade) {
  T_kv_PlotTypeTable table;  // not through Create: nobody opened it
  EXPECT_TRUE(table.IsActive());
  const struct {
    int code;
    const char* key;
    QString caption;
    // Both flags are false for code 1 alone; the other five kinds hold people and have a length.
    bool holdsPeople, hasLength;
  } kinds[] = {
      {0, "PTP_HORIZONTAL", QStringLiteral("Горизонтальный путь"), true, true},
      {1, "PTP_EMBRASURE", QStringLiteral("Проем"), false, false},
      {2, "PTP_LADDER_DOWN", QStringLiteral("Лестница вниз"), true, true},
      {3, "PTP_LADDER_UP", QStringLiteral("Лестница вверх"), true, true},
      {4, "PTP_RAMP_UP", QStringLiteral("Пандус вверх"), true, true},
      {5, "PTP_RAMP_DOWN", QStringLiteral("Пандус вниз"), true, true},
  };
  // An assertion, because the loop below reads rows 0 to 5 by index and must not run on a shorter
  // table.
  ASSERT_EQ(table.GetCount(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    T_kv_PlotType* row = table.GetItem(i);
    EXPECT_EQ(GetPlotTypeCode(row), kinds[i].code);
    EXPECT_EQ(GetPlotTypeKey(row), QString::fromLatin1(kinds[i].key));
    EXPECT_EQ(row->GetName(), kinds[i].caption);
    EXPECT_EQ(row->GetDisplayName(), kinds[i].caption);
    EXPECT_EQ(row->GetID(), QString::number(kinds[i].code));
    EXPECT_EQ(PlotTypeHoldsPeople(row), kinds[i].holdsPeople);
    EXPECT_EQ(PlotTypeHasLength(row), kinds[i].hasLength);
    EXPECT_EQ(IsDoorwayPlotType(row), kinds[i].code == 1);
    // Both lookups are compared by address: they have to return the table's own row, not an equal
    // one.
    EXPECT_EQ(FindPlotType(&table, kinds[i].code), row);
    EXPECT_EQ(table.FindByID(QString::number(kinds[i].code)), row);
  }
  // made through Create it is filled once, not twice
  auto created = TkvTable::Create<T_kv_PlotTypeTable>();
  // Twelve rows here would mean that the kinds were added again on top of those the constructor
  // had put in.
  EXPECT_EQ(created->GetCount(), 6);
  // a working copy is a table of the same kinds
  std::unique_ptr<TkvTable> copy(table.CreateCopy(nullptr, true));
  ASSERT_EQ(copy->GetCount(), 6);
  // Index 4 finds the ramp up because the copy keeps the order of the rows.
  EXPECT_EQ(GetPlotTypeKey(static_cast<T_kv_PlotType*>(copy->GetItem(4))), QStringLiteral("PTP_RAMP_UP"));
}

TEST(PlotTypes, ApplicationInstanceIsMadeOnceAndGoesWithTheApplication) {
  T_kv_PlotTypeTable* first = GetPlotTypes();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetCount(), 6);
  EXPECT_EQ(GetPlotTypes(), first);
  // The guarded pointer turns null when the table is destroyed, so it can still be asked after the
  // application is gone, while first then dangles.
  QPointer<T_kv_PlotTypeTable> watch(first);
  FreeKvApplication();
  EXPECT_TRUE(watch.isNull());
  // a new application gets a table of its own
  T_kv_PlotTypeTable* second = GetPlotTypes();
  // The new table is judged by its content and not compared with first, since the allocator may
  // hand out the freed address again.
  EXPECT_EQ(second->GetCount(), 6);
  FreeKvApplication();
}

TEST(PlotTypes, CodeFromKeyIgnoresCaseAndNamesAnUnknownKey) {
  T_kv_PlotTypeTable table;
  const struct {
    QString key;
    int code;
  } known[] = {
      {QStringLiteral("ptp_ramp_up"), 4},
      {QStringLiteral("PTP_Ramp_Down"), 5},
      {QStringLiteral("PTP_HORIZONTAL"), 0},
      {QString(), 0},
  };
  // The null key reads as 0, the same code as the horizontal path, and raises no error.
  for (const auto& c : known)
    EXPECT_EQ(PlotTypeCodeFromKey(&table, c.key), c.code) << c.key.toStdString();
  // A key is not trimmed, and a code written as text is not taken for a key. The message quotes
  // the key as it was given, leading space included.
  for (const QString& key : {QStringLiteral("PTP_STAIRS"), QStringLiteral(" PTP_RAMP_UP"), QStringLiteral("4")})
    EXPECT_EQ(ErrorOf([&] { PlotTypeCodeFromKey(&table, key); }),
              QStringLiteral("Неизвестный тип участка '%1'").arg(key));
  // without a table no key is known, yet the empty one still reads 0
  EXPECT_EQ(ErrorOf([] { PlotTypeCodeFromKey(nullptr, QStringLiteral("PTP_EMBRASURE")); }),
            QStringLiteral("Неизвестный тип участка 'PTP_EMBRASURE'"));
  EXPECT_EQ(PlotTypeCodeFromKey(nullptr, QString()), 0);
}

TEST(PlotTypes, LookupsByCodeGiveEmptyOrFalseForNoKind) {
  T_kv_PlotTypeTable table;
  const struct {
    kvInt code;
    const char* key;
    QString caption;
    bool hasLength;
  } cases[] = {
      {kvInt(), "PTP_HORIZONTAL", QStringLiteral("Горизонтальный путь"), true},  // a null code reads 0
      {kvInt(1), "PTP_EMBRASURE", QStringLiteral("Проем"), false},
      {kvInt(3), "PTP_LADDER_UP", QStringLiteral("Лестница вверх"), true},
      {kvInt(9), "", QString(), false},
      {kvInt(-1), "", QString(), false},
  };
  // The null code traces as 0 and must give the same answers as the horizontal path. Codes 9 and
  // -1 match no row, so key and caption are empty and the length flag is false, without an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.Value());
    EXPECT_EQ(PlotTypeKeyFromCode(&table, c.code), QString::fromLatin1(c.key));
    EXPECT_EQ(PlotTypeCaptionFromCode(&table, c.code), c.caption);
    EXPECT_EQ(PlotTypeHasLengthByCode(&table, c.code), c.hasLength);
  }
  EXPECT_EQ(FindPlotType(&table, 9), nullptr);
  EXPECT_EQ(FindPlotType(nullptr, 0), nullptr);
  EXPECT_EQ(PlotTypeKeyFromCode(nullptr, kvInt(0)), QString());
  // a missing row is no kind at all
  EXPECT_EQ(GetPlotTypeCode(nullptr), -1);
  EXPECT_EQ(GetPlotTypeKey(nullptr), QString());
  EXPECT_FALSE(PlotTypeHoldsPeople(nullptr));
  EXPECT_FALSE(PlotTypeHasLength(nullptr));
  EXPECT_FALSE(IsDoorwayPlotType(nullptr));
}

// The predicates take the bare code and need no table. Stairs are a part of the sloped kinds: 2
// and 3 are both, 4 and 5 are sloped only. Codes -1 and 6 lie just outside the range and are
// neither.
TEST(PlotTypes, StairsAndSlopedCodes) {
  const struct {
    int code;
    bool stairs, sloped;
  } cases[] = {{-1, false, false}, {0, false, false}, {1, false, false}, {2, true, true},
               {3, true, true},    {4, false, true},  {5, false, true},  {6, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsStairsPlotType(c.code), c.stairs) << c.code;
    EXPECT_EQ(IsSlopedPlotType(c.code), c.sloped) << c.code;
  }
}

}  // namespace cat_plottypes_test
