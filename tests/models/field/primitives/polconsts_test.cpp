// Object kinds of the field-model drawing and the 3D triangle types: keys found in any
// letter case, the kind bits of the settings and layers, the triangle-type lookup.

#include <gtest/gtest.h>

#include <set>

#include "models/field/primitives/kv_polconsts.h"
#include "platform/sysutils.h"

namespace polconsts_test {

// One expected row of the kind list. A flag of 0, as for Door, means the kind has no bit of its
// own, and label is compared with the info's LabelType.
struct TKindRow {
  TkvPolKind kind;
  const char* key;
  const char* caption;
  int32_t flag;
  int32_t label;
  bool vertical;
};

// The two ventilation kinds share a flag and a label code, as do the two wall kinds; within such a
// pair vertical is what tells the settings apart.
const TKindRow kKinds[] = {
    {TkvPolKind::Room, "PolRoom", "Помещение", pkfRoom, pltRoom, false},
    {TkvPolKind::Embrasure, "PolEmbrasure", "Проём", pkfEmbrasure, pltEmbrasure, false},
    {TkvPolKind::Door, "PolDoor", "Дверь", 0, pltNone, false},
    {TkvPolKind::RemVolume, "PolRemVolume", "Удалённый объём", pkfRemVolume, pltRemVolume, false},
    {TkvPolKind::Plot, "PolPlot", "Участок замера", pkfPlot, pltPlot, false},
    {TkvPolKind::FirePlane, "PolFirePlane", "Плоскость пожара", pkfFirePlane, pltNone, false},
    {TkvPolKind::VentHoriz, "PolVentHoriz", "Горизонтальная вентиляция", pkfVentilation, pltVentilation, false},
    {TkvPolKind::VentVert, "PolVentVert", "Вертикальная вентиляция", pkfVentilation, pltVentilation, true},
    {TkvPolKind::Sensor, "PolSensor", "Извещатель", pkfSensor, pltNone, false},
    {TkvPolKind::WallHoriz, "PolWallHoriz", "Горизонтальная стена", pkfWall, pltWall, false},
    {TkvPolKind::WallVert, "PolWallVert", "Вертикальная стена", pkfWall, pltWall, true},
};

TEST(PolConsts, EveryKindHasItsKeyCaptionBitsAndLabelCode) {
  // Both sizes are asserted before the loop, so a kind added to the list without a row here stops
  // the test instead of going unchecked.
  ASSERT_EQ(std::size(kKinds), size_t(kvPolKindCount));
  ASSERT_EQ(KvPolKinds().size(), size_t(kvPolKindCount));
  for (const TKindRow& row : kKinds) {
    SCOPED_TRACE(row.key);
    const TkvPolKindInfo* info = KvPolKindInfo(row.kind);
    // Asserted, since the next lines read through the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Kind, row.kind);
    EXPECT_EQ(info->Key, QString::fromUtf8(row.key));
    EXPECT_EQ(info->Caption, QString::fromUtf8(row.caption));
    EXPECT_EQ(KvPolKindKey(row.kind), QString::fromUtf8(row.key));
    EXPECT_EQ(KvPolKindCaption(row.kind), QString::fromUtf8(row.caption));
    EXPECT_EQ(info->KindFlag, row.flag);
    EXPECT_EQ(info->LabelType, row.label);
    EXPECT_EQ(info->Vertical, row.vertical);
    // the list is indexed by the kind
    EXPECT_EQ(&KvPolKinds()[static_cast<int>(row.kind)], info);
  }
  // None has no row in the list, so its info is null, and the key and caption lookups must answer
  // an empty string without reading through it.
  EXPECT_EQ(KvPolKindInfo(TkvPolKind::None), nullptr);
  EXPECT_TRUE(KvPolKindKey(TkvPolKind::None).isEmpty());
  EXPECT_TRUE(KvPolKindCaption(TkvPolKind::None).isEmpty());
}

TEST(PolConsts, KeysAreFoundInAnyLetterCaseAndNothingElseIs) {
  struct TCase {
    const char* key;
    TkvPolKind expected;
  } cases[] = {
      {"PolRoom", TkvPolKind::Room},
      {"polroom", TkvPolKind::Room},
      {"POLEMBRASURE", TkvPolKind::Embrasure},
      {"pOLdOOR", TkvPolKind::Door},
      {"polremvolume", TkvPolKind::RemVolume},
      {"POLPLOT", TkvPolKind::Plot},
      {"polfireplane", TkvPolKind::FirePlane},
      {"polventhoriz", TkvPolKind::VentHoriz},
      {"polventvert", TkvPolKind::VentVert},
      {"POLVENTVERT", TkvPolKind::VentVert},
      {"PolSensor", TkvPolKind::Sensor},
      {"polwallhoriz", TkvPolKind::WallHoriz},
      {"PolWallVERT", TkvPolKind::WallVert},
      // not kind keys: the drawing hands them to its user layer
      {"", TkvPolKind::None},
      {"PolRoom ", TkvPolKind::None},
      {" PolRoom", TkvPolKind::None},
      {"PolRooms", TkvPolKind::None},
      {"PolVent", TkvPolKind::None},
      {"Room", TkvPolKind::None},
      {"Помещение", TkvPolKind::None},
      {"TkvPolyLine", TkvPolKind::None},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(KvPolKindByKey(QString::fromUtf8(c.key)), c.expected);
  }
  // Upper-cased keys of the list itself, so a kind added later is covered even when the cases
  // above don't name it.
  for (const TkvPolKindInfo& info : KvPolKinds())
    EXPECT_EQ(KvPolKindByKey(info.Key.toUpper()), info.Kind) << info.Key.toStdString();
}

TEST(PolConsts, KindBitsAreSeparateAndTheFullSetHoldsThemAll) {
  // the settings' sets, the layer visibility and the graphics test these bits one by one
  const int32_t bits[] = {pkfRoom, pkfEmbrasure, pkfRemVolume, pkfPlot, pkfVentilation,
                          pkfSensor, pkfFirePlane, pkfWall, pkfImages, pkfUser};
  const int32_t expected[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x1000000, 0x2000000};
  // Collects the bits met so far; a bit already in it is shared by two flags. At pkfPlot, for
  // example, it holds 0x7, and 0x7 & 0x8 gives 0.
  int32_t all = 0;
  for (size_t i = 0; i < std::size(bits); ++i) {
    EXPECT_EQ(bits[i], expected[i]) << i;
    EXPECT_EQ(all & bits[i], 0) << "bit shared: " << i;
    all |= bits[i];
  }
  EXPECT_EQ(kvPolAllKindFlags, all);
  // The eight low flags add up to 0xFF; 0x1000000 and 0x2000000 on top of them give 0x30000FF.
  EXPECT_EQ(kvPolAllKindFlags, 0x30000FF);

  // both ventilation kinds share one bit, both wall kinds another; other kinds stand alone
  std::set<int32_t> seen;
  for (const TkvPolKindInfo& info : KvPolKinds()) {
    // A kind with a bit outside the full set would stay off even with all kinds switched on.
    EXPECT_EQ(info.KindFlag & ~kvPolAllKindFlags, 0) << info.Key.toStdString();
    if (info.KindFlag != 0)
      seen.insert(info.KindFlag);
  }
  // Of the eleven kinds Door has no bit, which leaves ten; the ventilation pair and the wall pair
  // each fold into one bit, so eight remain. pkfImages and pkfUser belong to no kind in the list.
  EXPECT_EQ(seen.size(), 8u);
  EXPECT_EQ(KvPolKindInfo(TkvPolKind::VentHoriz)->KindFlag, KvPolKindInfo(TkvPolKind::VentVert)->KindFlag);
  EXPECT_EQ(KvPolKindInfo(TkvPolKind::WallHoriz)->KindFlag, KvPolKindInfo(TkvPolKind::WallVert)->KindFlag);
}

TEST(PolConsts, TriangleTypesInTableOrder) {
  // One expected row of the triangle-type table; the order of the rows is checked too, not only
  // their contents.
  struct TRow {
    int32_t type;
    int32_t color;
    int alpha;
    bool scaled;
  } rows[] = {
      {-1, 0x00FFFF, 150, false}, {-2, 0x00FF00, 30, false}, {0, 0xFF0000, 70, false},
      {1, 0xC0C0C0, 70, false},   {2, 0x008000, 70, false},  {3, 0x0000FF, 70, false},
      {4, 0x008000, 200, true},   {6, 0xFF9B9B, 70, false},  {7, 0xC0C0C0, 200, true},
  };
  // The address checks below hold only if this is a view over the shared rows; a table returned as
  // a copy would have other addresses.
  const auto table = KvPolTriangleTypes();
  ASSERT_EQ(table.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].type);
    EXPECT_EQ(table[i].Type, rows[i].type);
    EXPECT_EQ(table[i].Color, rows[i].color);
    EXPECT_EQ(int(table[i].Alpha), rows[i].alpha);
    EXPECT_EQ(table[i].Scaled, rows[i].scaled);
    // the lookup answers the row itself, with or without raising
    EXPECT_EQ(GetTriangleTypeInfo(rows[i].type, false), &table[i]);
    // For a type that exists the second argument must make no difference.
    EXPECT_EQ(GetTriangleTypeInfo(rows[i].type, true), &table[i]);
  }
}

TEST(PolConsts, TriangleTypeLookupOfMissingTypes) {
  // The mixed type has a row of its own, so asking for it with raising on must not throw; its
  // colour and alpha are those of the table's first row.
  const TkvPolTriangleTypeInfo* mixed = GetTriangleTypeInfo(pttMixed, true);
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->Color, 0x00FFFF);
  EXPECT_EQ(int(mixed->Alpha), 150);

  // 5 is the gap in the table; -3 (merged away) and the ends around it have no colour
  for (int32_t type : {5, -3, 8, -4, 100, -2147483647 - 1}) {
    // The last value is the lowest int32_t, written as a subtraction because 2147483648 does not
    // fit an int. A lookup that negated the type or subtracted from it would overflow here.
    SCOPED_TRACE(type);
    // The same missing type answers null quietly with false and raises with true.
    EXPECT_EQ(GetTriangleTypeInfo(type, false), nullptr);
    try {
      GetTriangleTypeInfo(type, true);
      // Reached only when the call above returned instead of throwing.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      // The message ends with the type as a signed number, such as -3.
      EXPECT_EQ(e.Message(), QStringLiteral("Не удалось получить информацию о типе треугольника ") + QString::number(type));
    }
  }
}

}  // namespace polconsts_test
