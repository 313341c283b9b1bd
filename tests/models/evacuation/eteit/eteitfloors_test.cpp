// The individual-flow map without a server: display settings kept per calculation in the
// settings cache (a damaged entry opens with the defaults), its own clipboard type, and a
// deleted floor kept for the server.

#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmarkers.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"

#include "core/kv_cache.h"
#include "graphics/engine/kv_map.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eteitfloors_test {

// A fixed id does no harm here, because every test has a cache folder of its own.
const QString kCalcId = QStringLiteral("3b1f0c8e-5a7d-4e2f-9c61-0d2a4b6e8f10");

class EteItMapSettings : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FCache.SetWorkPath(FDir.path());
    ASSERT_TRUE(FCache.Enabled());
  }
  // All models from here share one cache and one id, so what one of them saves is found by the
  // next. The caller owns the model, and FCache has to outlive it.
  std::unique_ptr<TkvEteItModel> Model() {
    auto model = std::make_unique<TkvEteItModel>();
    model->SetID(kCalcId);
    model->SetCache(&FCache);
    return model;
  }
  // Finds the entry by calculation id plus suffix, the key under which the map keeps its settings.
  // The file is looked up on every call, because a new save changes its name.
  QString EntryFile() {
    QString file, stamp, type;
    EXPECT_TRUE(FCache.GetEntryInfo(kCalcId + QStringLiteral("ETEIT_MAPSET"), file, stamp, type));
    EXPECT_TRUE(type.isEmpty());
    return file;
  }

  // Declared before the cache and so destroyed after it: the folder still exists while the cache
  // shuts down.
  QTemporaryDir FDir;
  T_kv_Cache FCache;
};

TEST_F(EteItMapSettings, SettingsComeBackForTheSameCalculation) {
  auto saved = Model();
  TPlotsMapSettings* settings = saved->Map->GetPlotsSettings();
  settings->SetShowLinks(false);
  settings->SetShowPlotSquare(true);
  settings->SetElementsSize(2.5);
  saved->Map->SaveSettingsToCache();
  const QString first = EntryFile();
  // each store is a new entry file, never a rewrite of the one a reader may hold
  settings->SetElementsSize(3.5);
  saved->Map->SaveSettingsToCache();
  EXPECT_NE(EntryFile(), first);

  // A second model starts with settings of its own, so the values below can only have come through
  // the cache. The size must be the 3.5 of the second save, not the 2.5 of the first.
  auto loaded = Model();
  loaded->Map->LoadSettingsFromCache();
  TPlotsMapSettings* read = loaded->Map->GetPlotsSettings();
  EXPECT_FALSE(read->GetShowLinks());
  EXPECT_TRUE(read->GetShowPlotSquare());
  EXPECT_DOUBLE_EQ(read->GetElementsSize(), 3.5);
}

// Mended: a damaged settings file raised at the end of loading, so the calculation no
// longer opened.
TEST_F(EteItMapSettings, DamagedEntryOpensWithTheDefaults) {
  auto saved = Model();
  saved->Map->GetPlotsSettings()->SetShowLinks(false);
  saved->Map->GetPlotsSettings()->SetElementsSize(2.5);
  saved->Map->SaveSettingsToCache();
  // The file is cut to 6 bytes and then further to 2, so reading breaks off at two different
  // places. EntryFile also checks in the second pass that the damaged entry is still listed.
  for (const qint64 keep : {qint64(6), qint64(2)}) {
    QFile file(EntryFile());
    ASSERT_TRUE(file.resize(keep));
    auto loaded = Model();
    // The default is true, so the setting is switched off first. Otherwise the check below would
    // pass even if the load had left everything untouched.
    loaded->Map->GetPlotsSettings()->SetShowLinks(false);
    ASSERT_NO_THROW(loaded->Map->LoadSettingsFromCache()) << keep;
    EXPECT_TRUE(loaded->Map->GetPlotsSettings()->GetShowLinks()) << keep;
    EXPECT_DOUBLE_EQ(loaded->Map->GetPlotsSettings()->GetElementsSize(), 1.2) << keep;
  }
}

TEST_F(EteItMapSettings, NothingWithoutCacheOrCalculation) {
  // A map without a model has neither cache nor calculation. Saving and loading settings then do
  // nothing, while NeedCalculation raises for callers that cannot go on without one.
  T_kv_EteIt_Map* loose = KvNewGraphic<T_kv_EteIt_Map>();
  EXPECT_NO_THROW(loose->SaveSettingsToCache());
  EXPECT_NO_THROW(loose->LoadSettingsFromCache());
  EXPECT_THROW(loose->NeedCalculation(), std::exception);
  // No model owns this map, so the test frees it itself.
  TkvGraphicObject::Free(loose);
  auto model = Model();
  // Now the model and its id are there but the cache is gone. The save must pass quietly and leave
  // no entry behind.
  model->SetCache(nullptr);
  model->Map->SaveSettingsToCache();
  QString file, stamp, type;
  EXPECT_FALSE(FCache.GetEntryInfo(kCalcId + QStringLiteral("ETEIT_MAPSET"), file, stamp, type));
}

// A calculation prepared anew gives its floors, pictures and markers new ids.
TEST(EteItMap, ResetIDsRenewsFloorsImagesAndMarkers) {
  TkvEteItModel model;
  // Supplies the floor that is used below as floor 0.
  model.SetDefaults();
  auto* floor = model.Map->GetEteItFloor(0);
  auto* image = static_cast<T_kv_EteItImage*>(model.Map->GetImages()->AddItem());
  image->SetLayer(floor);
  auto* marker = static_cast<T_kv_EteItMarker*>(model.Map->GetMarkers()->AddItem());
  const QString floorId = floor->GetIdentifier(), imageId = image->GetID(), markerId = marker->GetID();
  // Rows just added count as new. The flag is cleared so that finding it set at the end proves
  // that ResetIDs did it.
  for (TkvDBItem* row : {static_cast<TkvDBItem*>(image), static_cast<TkvDBItem*>(marker)}) row->SetState(TkvDBItem::isNew, false);
  model.Map->ResetIDs();
  EXPECT_NE(floor->GetIdentifier(), floorId);
  EXPECT_FALSE(floor->GetIdentifier().isEmpty());
  EXPECT_NE(image->GetID(), imageId);
  EXPECT_NE(marker->GetID(), markerId);
  EXPECT_TRUE(image->HasState(TkvDBItem::isNew));
  EXPECT_TRUE(marker->HasState(TkvDBItem::isNew));
}

TEST(EteItMap, ClipboardTypeIsItsOwn) {
  TkvEteItModel model;
  EXPECT_EQ(model.Map->GetClipboardFormatName(), QStringLiteral("RUDODED_C_ETEIT_MAP"));
  // The type must also differ from that of the plain map, so that a paste does not confuse the
  // contents of the two.
  EXPECT_NE(model.Map->GetClipboardMime(), QString::fromUtf8(KvgMapClipboardMime));
}

TEST(EteItFloorList, TextAndItsReverse) {
  struct TCase {
    QStringList Ids;
    QString Text;
  };
  // An apostrophe inside an id is doubled, and a comma is harmless because each id is quoted: o'x
  // and c,d become {'o''x','c,d'}. An empty list gives an empty text, not a pair of braces.
  const TCase cases[] = {
      {{}, QString()},
      {{QStringLiteral("a1"), QStringLiteral("b2")}, QStringLiteral("{'a1','b2'}")},
      {{QStringLiteral("o'x"), QStringLiteral("c,d")}, QStringLiteral("{'o''x','c,d'}")},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(KvEteItFloorListText(c.Ids), c.Text);
    EXPECT_EQ(KvEteItParseFloorList(c.Text), c.Ids) << c.Text.toStdString();
  }
  // Reading accepts more than writing produces: ids without quotes, blanks around them and empty
  // entries, which are dropped. Four entries here leave two ids.
  EXPECT_EQ(KvEteItParseFloorList(QStringLiteral(" {a1, ,'b2',''} ")), (QStringList{"a1", "b2"}));
}

// Further floors: unknown ids skipped, never the own floor nor one twice, the floors'
// lists in step, AlwaysDraw on every other floor.
TEST(EteItImage, FurtherFloorsFollowTheRules) {
  TkvEteItModel model;
  T_kv_EteIt_Map* map = model.Map;
  map->ClearLayers();
  auto* own = static_cast<TkvEteItLayer*>(map->AddFloor(QStringLiteral("1"), 0));
  auto* second = static_cast<TkvEteItLayer*>(map->AddFloor(QStringLiteral("2"), 3));
  auto* third = static_cast<TkvEteItLayer*>(map->AddFloor(QStringLiteral("3"), 6));
  auto* image = static_cast<T_kv_EteItImage*>(map->GetImages()->AddItem());
  image->SetLayer(own);
  EXPECT_EQ(image->GetImage()->GetParent(), own->GetUnderlayGroup());

  // Five entries are given: the third floor in upper case, an unknown id, the picture's own floor,
  // the second floor, and the third again. Two remain, third and second, in the order of their
  // first mention.
  image->SetDrawFloorsText(QStringLiteral("{'") + third->GetIdentifier().toUpper() + QStringLiteral("','nowhere','") +
                           own->GetIdentifier() + QStringLiteral("','") + second->GetIdentifier() + QStringLiteral("','") +
                           third->GetIdentifier() + QStringLiteral("'}"));
  ASSERT_EQ(image->GetDrawLayers(), (std::vector<TkvEteItLayer*>{third, second}));
  // The text is built from the floors found, so the upper-case spelling of the input is gone.
  EXPECT_EQ(image->GetDrawFloorsText(), KvEteItFloorListText({third->GetIdentifier(), second->GetIdentifier()}));
  EXPECT_EQ(second->GetImages(), std::vector<T_kv_EteItImage*>{image});
  EXPECT_FALSE(image->IsDrawnOn(own));
  EXPECT_TRUE(image->IsDrawnOn(second));
  using TImages = std::vector<T_kv_EteItImage*>;
  // Counts pictures that belong to another floor but are drawn on this one. The picture's own
  // floor therefore lists nothing, although the picture lies on it.
  EXPECT_EQ(second->ForeignImages(), TImages{image});
  EXPECT_EQ(own->ForeignImages(), TImages{});

  image->RemoveDrawLayer(second);
  EXPECT_TRUE(second->GetImages().empty());
  EXPECT_FALSE(image->IsDrawnOn(second));
  EXPECT_EQ(second->ForeignImages(), TImages{});
  // The second floor was just taken off the list, so being drawn on it again is due to the flag
  // alone. The flag adds no entry to the list, as the HasDrawLayer check below shows.
  image->SetAlwaysDraw(true);
  EXPECT_TRUE(image->IsDrawnOn(second));
  EXPECT_FALSE(image->IsDrawnOn(own));
  EXPECT_EQ(second->ForeignImages(), TImages{image});
  EXPECT_EQ(own->ForeignImages(), TImages{});
  EXPECT_FALSE(image->HasDrawLayer(second));

  // a deleted floor takes its pictures and markers with it and leaves the others' lists
  auto* kept = static_cast<T_kv_EteItMarker*>(map->GetMarkers()->AddItem());
  kept->SetFloor(second);
  auto* gone = static_cast<T_kv_EteItMarker*>(map->GetMarkers()->AddItem());
  gone->SetFloor(own);
  // The third floor was the last one left on the picture's list. Deleting it must clear that
  // entry, or the picture would keep a pointer to a floor that is gone.
  map->DeleteLayer(third);
  EXPECT_TRUE(image->GetDrawLayers().empty());
  // Deleting the picture's own floor removes the picture and the marker placed there, while the
  // marker on the second floor stays. Both deleted floors, third and own, wait in the list for the
  // server.
  map->DeleteLayer(own);
  EXPECT_EQ(map->GetImages()->GetCount(), 0);
  ASSERT_EQ(map->GetMarkers()->GetCount(), 1);
  EXPECT_EQ(map->GetMarkers()->GetMarker(0), kept);
  EXPECT_EQ(map->GetDeletedFloorCount(), 2);
}

}  // namespace eteitfloors_test
