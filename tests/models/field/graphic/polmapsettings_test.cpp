// The drawing settings: derived sizes and their minima, the "KPMS" record both ways and
// with damage, defaults that keep the shown kinds, the cache entry by key and the
// defaults file, also when it cannot be read or written.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <memory>

#include "core/kv_application.h"
#include "core/kv_cache.h"
#include "graphics/engine/kv_map.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/primitives/kv_polconsts.h"

namespace polmapsettings_test {

// Tests compare two settings by the bytes returned here, so one comparison covers every field that
// is written, without a list of getters.
QByteArray Written(TkvPolMapSettings& settings) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  settings.WriteToStream(&buffer);
  return buffer.data();
}

// The data goes in before the open, because QBuffer ignores setData on an open buffer.
void Read(TkvPolMapSettings& settings, const QByteArray& block) {
  QBuffer buffer;
  buffer.setData(block);
  buffer.open(QIODevice::ReadOnly);
  settings.ReadFromStream(&buffer);
}

// Unusual values everywhere, so that a field read into the wrong place shows.
void MakeUnusual(TkvPolMapSettings& s) {
  // Each value differs from what SetDefaults gives, so a reset, a skipped field and a swapped one
  // all become visible.
  s.Display().SetValue(pmsSizes);
  s.ObjectKinds().SetValue(pkfRoom | pkfWall);
  s.NameKinds().SetValue(pkfPlot);
  s.SizeKinds().SetValue(pkfSensor | pkfFirePlane);
  s.HatchKinds().SetValue(pkfVentilation);
  s.SetScale(2.5);
  s.Scales().SetHatching(0.25);
  s.Scales().SetVentilation(3.0);
  s.Scales().SetFirePoint(4.0);
}

// `at` counts from the start of the record, after the 8 bytes of tag and version: at 28 the value
// lands in bytes 36 to 39 of the block.
void PutInt(QByteArray& block, int at, qint32 value) { qToLittleEndian(value, block.data() + 8 + at); }
// Same offsets as PutInt. The bits are copied unchanged, so NaN and infinity can be planted too.
void PutDouble(QByteArray& block, int at, double value) {
  quint64 bits;
  std::memcpy(&bits, &value, 8);
  qToLittleEndian(bits, block.data() + 8 + at);
}

// Sizes are derived from the scale: text height is half of it, and the ventilation hatch step is
// 1.1 times that height times the hatching scale, here 0.5 * 1.1 = 0.55.
TEST(PolMapSettings, SizesFollowScalesInOrderWithHatchMinimum) {
  TkvPolMapSettings s(nullptr);
  EXPECT_DOUBLE_EQ(s.GetTextHeight(), 0.5);
  EXPECT_DOUBLE_EQ(s.GetVentHatchStep(), 0.55);
  s.SetScale(2.0);
  // With text height 1.0 this asks for a step of 0.001, which is raised to 0.01. All three steps
  // end at exactly 0.01, so the minimum applies after the factors 1.1 and 1.2.
  s.Scales().SetHatching(0.001);
  s.Scales().SetFirePoint(3.0);
  s.Scales().SetVentilation(0.5);
  EXPECT_DOUBLE_EQ(s.GetBaseSize(), 2.0);
  EXPECT_DOUBLE_EQ(s.GetTextHeight(), 1.0);
  EXPECT_DOUBLE_EQ(s.GetHalfSize(), 1.0);
  EXPECT_DOUBLE_EQ(s.GetFirePointSize(), 3.0);
  EXPECT_DOUBLE_EQ(s.GetVentSignScale(), 0.5);
  EXPECT_DOUBLE_EQ(s.GetVentArrowScale(), 0.5);
  EXPECT_DOUBLE_EQ(s.GetPlotHatchStep(), 0.01);
  EXPECT_DOUBLE_EQ(s.GetVentHatchStep(), 0.01);
  EXPECT_DOUBLE_EQ(s.GetFirePlaneHatchStep(), 0.01);
  s.Scales().SetHatching(1.0);
  EXPECT_DOUBLE_EQ(s.GetPlotHatchStep(), 1.0);
  EXPECT_DOUBLE_EQ(s.GetVentHatchStep(), 1.1);
  EXPECT_DOUBLE_EQ(s.GetFirePlaneHatchStep(), 1.2);
  // A scale below the minimum is replaced by the minimum, and the derived sizes follow the
  // replaced value, not -5.
  s.SetScale(-5);
  EXPECT_DOUBLE_EQ(s.GetScale(), s.GetMinScale());
  EXPECT_DOUBLE_EQ(s.GetTextHeight(), s.GetMinScale() * 0.5);
}

TEST(PolMapSettings, RecordRoundTripsAndIgnoresTheUnusedField) {
  TkvPolMapSettings a(nullptr);
  MakeUnusual(a);
  QByteArray block = Written(a);
  // 8 bytes of header and a record of 68, which begins with its own size.
  ASSERT_EQ(block.size(), 8 + TkvPolMapSettings::RecordSize);
  EXPECT_EQ(block.left(4), QByteArray("KPMS"));
  EXPECT_EQ(qFromLittleEndian<qint32>(block.constData() + 4), 1);
  EXPECT_EQ(qFromLittleEndian<qint32>(block.constData() + 8), 68);
  // The field at record offset 28 is written as -1 whatever the settings hold.
  EXPECT_EQ(qFromLittleEndian<qint32>(block.constData() + 8 + 28), -1);
  EXPECT_EQ(block.mid(12, 8), QByteArray(8, '\0'));
  // A foreign value in that field must neither stop the reading nor be kept: the last check finds
  // -1 written again.
  PutInt(block, 28, 12345);
  TkvPolMapSettings b(nullptr);
  Read(b, block);
  EXPECT_EQ(b.GetScale(), 2.5);
  EXPECT_EQ(b.Scales().GetHatching(), 0.25);
  EXPECT_EQ(b.Scales().GetVentilation(), 3.0);
  EXPECT_EQ(b.Scales().GetFirePoint(), 4.0);
  EXPECT_EQ(b.Display().GetValue(), pmsSizes);
  EXPECT_EQ(b.ObjectKinds().GetValue(), pkfRoom | pkfWall);
  EXPECT_EQ(b.NameKinds().GetValue(), pkfPlot);
  EXPECT_EQ(b.SizeKinds().GetValue(), pkfSensor | pkfFirePlane);
  EXPECT_EQ(b.HatchKinds().GetValue(), pkfVentilation);
  // Not stored in the record but derived after reading: 2.5 * 0.5.
  EXPECT_DOUBLE_EQ(b.GetTextHeight(), 1.25);
  EXPECT_EQ(Written(b), Written(a));
}

TEST(PolMapSettings, DamagedRecordsChangeNothing) {
  TkvPolMapSettings source(nullptr);
  MakeUnusual(source);
  const QByteArray good = Written(source);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each block has one fault. The doubles sit at record offsets 36 (scale), 44 (hatching) and 60
  // (fire point, the last 8 of the 68 bytes), so a bad last field must not leave the earlier ones
  // taken over.
  const struct {
    const char* Name;
    QByteArray Block;
  } cases[] = {
      {"empty", QByteArray()},
      {"other tag", QByteArray("KPMX") + good.mid(4)},
      {"version 2", [&] { QByteArray b = good; b[4] = 2; return b; }()},
      {"short by one", good.left(good.size() - 1)},
      {"header only", good.left(8)},
      {"size 67", [&] { QByteArray b = good; PutInt(b, 0, 67); return b; }()},
      {"nan scale", [&] { QByteArray b = good; PutDouble(b, 36, nan); return b; }()},
      {"infinite hatching", [&] { QByteArray b = good; PutDouble(b, 44, inf); return b; }()},
      {"nan fire point", [&] { QByteArray b = good; PutDouble(b, 60, -nan); return b; }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvPolMapSettings s(nullptr);
    // A value other than the default, so that falling back to defaults would count as a change as
    // well.
    s.ObjectKinds().SetValue(pkfSensor);
    const QByteArray before = Written(s);
    EXPECT_NO_THROW(Read(s, c.Block));
    EXPECT_EQ(Written(s), before);
  }
}

TEST(PolMapSettings, DefaultsKeepTheShownKinds) {
  TkvPolMapSettings s(nullptr);
  MakeUnusual(s);
  s.SetDefaults();
  // Which kinds are shown survives the reset; the other masks go back to -1, every bit set.
  EXPECT_EQ(s.ObjectKinds().GetValue(), pkfRoom | pkfWall);
  for (int32_t value : {s.Display().GetValue(), s.NameKinds().GetValue(), s.SizeKinds().GetValue(),
                        s.HatchKinds().GetValue()})
    EXPECT_EQ(value, -1);
  EXPECT_EQ(s.GetScale(), 1.0);
  EXPECT_EQ(s.Scales().GetHatching(), 1.0);
  EXPECT_EQ(s.Scales().GetVentilation(), 1.0);
  EXPECT_EQ(s.Scales().GetFirePoint(), 1.0);
  EXPECT_DOUBLE_EQ(s.GetFirePointSize(), 0.5);
  EXPECT_DOUBLE_EQ(s.GetPlotHatchStep(), 0.5);
}

// Lets unique_ptr release the map through TkvGraphicObject::Free instead of delete.
struct TFreeMap {
  void operator()(TkvPolMap* map) const { TkvGraphicObject::Free(map); }
};

// The drawing's kind layers follow objectKinds, set by hand or read.
TEST(PolMapSettings, ObjectKindsShowAndHideTheDrawingsLayers) {
  KvgRegisterEngineClasses();
  std::unique_ptr<TkvPolMap, TFreeMap> map{KvNewGraphic<TkvPolMap>(nullptr, QStringLiteral("sh_test"))};
  // Declared after the map it points to, so it is destroyed first.
  TkvPolMapSettings s(map.get());
  // Starting from all bits set, this clears just the room bit, hence ~pkfRoom in the map.
  s.ObjectKinds().Include(pkfRoom, false);
  EXPECT_EQ(map->GetVisibleKinds(), ~int32_t(pkfRoom));
  EXPECT_FALSE(map->GetRoomsLayer()->GetVisible());
  EXPECT_TRUE(map->GetWallsLayer()->GetVisible());
  // Has no map and only supplies the bytes; reading them must update the map of `s` just as a
  // setter does.
  TkvPolMapSettings other(nullptr);
  other.ObjectKinds().SetValue(pkfSensor);
  Read(s, Written(other));
  EXPECT_EQ(map->GetVisibleKinds(), pkfSensor);
  EXPECT_TRUE(map->GetSensorsLayer()->GetVisible());
  EXPECT_FALSE(map->GetWallsLayer()->GetVisible());
}

// The tests share one real defaults file in the data folder, so it is removed before and after
// each of them.
class PolMapSettingsFiles : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(KvApplication()->Cache()->Enabled());
    QFile::remove(TkvPolMapSettings::GetDefaultsFileName());
  }
  void TearDown() override {
    QFile::remove(TkvPolMapSettings::GetDefaultsFileName());
  }
};

TEST_F(PolMapSettingsFiles, CacheEntryByKeyAndNoneWithoutOne) {
  T_kv_Cache* cache = KvApplication()->Cache();
  TkvPolMapSettings a(nullptr);
  MakeUnusual(a);
  // Without a key saving is refused, and no entry may appear under the bare prefix either.
  EXPECT_FALSE(a.SaveToCache());
  std::unique_ptr<QIODevice> none;
  EXPECT_FALSE(cache->OpenCachedFile(QStringLiteral("POL_MAP_S:"), none));
  a.SetKey(QStringLiteral("calc-1"));
  EXPECT_TRUE(a.SaveToCache());
  std::unique_ptr<QIODevice> entry;
  ASSERT_TRUE(cache->OpenCachedFile(QStringLiteral("POL_MAP_S:calc-1"), entry));
  // The cache entry is the same block that WriteToStream gives, with nothing around it.
  EXPECT_EQ(entry->readAll(), Written(a));

  TkvPolMapSettings unkeyed(nullptr);
  const QByteArray fresh = Written(unkeyed);
  EXPECT_FALSE(unkeyed.LoadFromCache());
  EXPECT_EQ(Written(unkeyed), fresh);
  TkvPolMapSettings b(nullptr);
  b.SetKey(QStringLiteral("calc-1"));
  EXPECT_TRUE(b.LoadFromCache());
  EXPECT_EQ(Written(b), Written(a));
  // The key is looked up at each load, so changing it on the same object leads to another entry,
  // here a missing one.
  b.SetKey(QStringLiteral("calc-2"));
  EXPECT_FALSE(b.LoadFromCache());
}

TEST_F(PolMapSettingsFiles, DefaultsFileNeverRaisesOnLoading) {
  EXPECT_EQ(TkvPolMapSettings::GetDefaultsFileName(), KvApplication()->DataFolder() + "DefPolMapSettings.pms");
  TkvPolMapSettings a(nullptr);
  MakeUnusual(a);
  a.SaveAsDefault();
  TkvPolMapSettings b(nullptr);
  b.LoadDefaults();
  EXPECT_EQ(Written(b), Written(a));

  // a short defaults file is read as nothing
  QFile file(TkvPolMapSettings::GetDefaultsFileName());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The tag alone: it matches, but the version and the record are absent.
  file.write("KPMS");
  file.close();
  TkvPolMapSettings e(nullptr);
  MakeUnusual(e);
  EXPECT_NO_THROW(e.LoadDefaults());
  EXPECT_EQ(e.GetScale(), 2.5);  // a record too short to read changes nothing

  // a defaults path that cannot be written or read (root passes every permission check)
  ASSERT_TRUE(QFile::remove(TkvPolMapSettings::GetDefaultsFileName()));
  // A directory under the file's name makes opening fail even for root. The file had to go first,
  // as mkdir fails on an existing name.
  ASSERT_TRUE(QDir().mkdir(TkvPolMapSettings::GetDefaultsFileName()));
  // Saving reports the failure to its caller, while loading below swallows it.
  EXPECT_ANY_THROW(a.SaveAsDefault());
  TkvPolMapSettings f(nullptr);
  MakeUnusual(f);
  EXPECT_NO_THROW(f.LoadDefaults());
  // Unlike the short file, which left 2.5 in place, a file that cannot be opened gives the
  // defaults.
  EXPECT_EQ(f.GetScale(), 1.0);
  EXPECT_EQ(f.NameKinds().GetValue(), -1);
  // QFile::remove in TearDown does not delete a directory, so it is removed here.
  EXPECT_TRUE(QDir().rmdir(TkvPolMapSettings::GetDefaultsFileName()));
}

}  // namespace polmapsettings_test
