/*
 * Checks how fonts share descriptions and cached font data. A font starts on its manager's default
 * data; setting a name or style gives it a private description, and FontData() has the manager
 * look up or create cached data, which then becomes the font's description. Reference counts link
 * the two sides: the cache holds one count and each font using the data holds another. The helper
 * classes count notifications, creations, enumerations and destructions, so the tests can tell
 * sharing from copying. Fonts built without a manager of their own need the application manager,
 * which the fixture sets up before each test.
 */
#include "graphics/engine/kv_fonts.h"

#include "graphics/engine/kv_fontdata.h"
#include "kv_fonts_testutil.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace kv_fonts_test {

using kvtest::ErrorOf;

// Counts description changes.
class TWatchedFont : public TkvFont {
public:
  TWatchedFont() { kvtest::EnsureTestFontManager(); }
  // Counts first and then calls the base, which passes the change on to Changed(). A new name or
  // style therefore raises both counters.
  void DoChanged() override {
    ++DescriptionChanges;
    TkvFont::DoChanged();
  }
  // Does not call the base, so a change is counted here and goes no further.
  void Changed() override { ++Changes; }
  int DescriptionChanges = 0;
  int Changes = 0;
};

// Font data that counts its destruction.
class TCountedData : public TkvFontData {
public:
  // The counter is written from the destructor, so it must outlive the data. Data still held by a
  // font can outlive its manager, and the counter has to last that long too.
  TCountedData(TkvFontManager* manager, int* destroyed) : TkvFontData(manager), FDestroyed(destroyed) {}
  ~TCountedData() override { ++*FDestroyed; }

private:
  int* FDestroyed;
};

// A manager of its own (never installed) whose font data count their destruction.
class TLocalManager : public TkvFontManager {
public:
  // destroyed: counts freed font data; it must outlive the manager's data.
  explicit TLocalManager(int* destroyed = nullptr) : FDestroyed(destroyed ? destroyed : &Uncounted()) {}
  // Made rises only on success. With FailCreate set, the first call still succeeds because Made is
  // 0, so a font can be built on its default data; the next call returns null and leaves Made at
  // 1.
  TkvFontData* CreateFontData(TkvFont* /*font*/) override {
    if (FailCreate && Made > 0) return nullptr;
    ++Made;
    return new TCountedData(this, FDestroyed);
  }
  // Counting before the base call shows whether a list came from a new enumeration or from the
  // names the manager kept.
  void EnumerateFamilies(QStringList& families) override {
    ++Enumerations;
    TkvFontManager::EnumerateFamilies(families);
  }
  int Made = 0;
  int Enumerations = 0;
  bool FailCreate = false;  // only the default data is made

private:
  // A function-local static outlives the managers created inside the tests. Managers built without
  // a counter share it, so its value says nothing about a single test.
  static int& Uncounted() {
    static int count = 0;
    return count;
  }
  int* FDestroyed;
};

// A font bound to a local manager.
class TLocalFont : public TkvFont {
public:
  // The manager goes to the base constructor as an argument because a virtual call made there
  // cannot reach the GetFontManager() override below, and FManager is not set until the base is
  // built.
  explicit TLocalFont(TkvFontManager* manager) : TkvFont(nullptr, manager), FManager(manager) {}
  TkvFontManager* GetFontManager() override { return FManager; }

private:
  // Not owned, and not cleared when the manager is destroyed. After that, the font may be asked
  // only for what its description already holds.
  TkvFontManager* FManager;
};

// The caller owns the result, and the tests keep it in a unique_ptr. SetLogFont and GetFontData
// only read it, so it can be freed independently of the fonts and data made from it.
TkvLogFont* Describe(const QString& face, TkvFontStyles style = 0) {
  auto* d = new TkvLogFont();
  d->FaceName = face;
  d->Style = style;
  return d;
}

class FontsTest : public ::testing::Test {
protected:
  void SetUp() override { kvtest::EnsureTestFontManager(); }
};

TEST_F(FontsTest, OneApplicationManager) {
  TkvFontManager* installed = AppFontManager();
  // Never becomes the application manager, so its destruction at the end of the test does not
  // disturb the installed one.
  TkvFontManager other;
  EXPECT_EQ(ErrorOf([&] { InstallAppFontManager(&other); }),
            QStringLiteral("Для приложения уже установлен менеджер шрифтов."));
  EXPECT_EQ(AppFontManager(), installed);
  EXPECT_EQ(installed->GetTypeTag(), nullptr);
}

TEST_F(FontsTest, NewFontHoldsUncountedDefaultData) {
  TkvFont a, b;
  TkvLogFont* def = a.GetLogFont();
  ASSERT_TRUE(def->IsFontData());
  EXPECT_EQ(def, b.GetLogFont());
  EXPECT_EQ(def->FaceName, QStringLiteral("Tahoma"));
  // A count of -1 marks data that stays outside reference counting; counted data has 0 or more.
  EXPECT_EQ(def->RefCount, -1);
  EXPECT_EQ(a.GetHeight(), 1.0f);
  EXPECT_EQ(a.GetColor(), 0);
  // the default data is already realised and is never counted, whatever uses it
  EXPECT_EQ(a.FontData(), def);
  def->AddRef();
  def->Release();
  b.Assign(&a);
  { TkvFont c; }
  EXPECT_EQ(def->RefCount, -1);
  EXPECT_GT(a.TextWidth(QStringLiteral("Tahoma")), 0.0f);
}

// The cache key is the face name without regard to case, plus the style. The italic font has the
// same face as the first but needs data of its own.
TEST_F(FontsTest, FaceNamesDifferingInCaseShareCachedData) {
  TkvFont upper, lower, other;
  upper.SetName(QStringLiteral("Arial Shared"));
  lower.SetName(QStringLiteral("arial shared"));
  other.SetName(QStringLiteral("Arial Shared"));
  other.SetStyle(fsItalic);
  TkvFontData* data = upper.FontData();
  EXPECT_EQ(lower.FontData(), data);
  EXPECT_NE(other.FontData(), data);
  // one for the cache and one for each font
  EXPECT_EQ(data->RefCount, 3);
  EXPECT_EQ(data->GetManager(), AppFontManager());
}

TEST_F(FontsTest, SetNameNotifiesOnlyRealChanges) {
  TWatchedFont font;
  font.SetName(QStringLiteral("Courier"));
  EXPECT_EQ(font.DescriptionChanges, 1);
  // Kept to show that calls which change nothing also leave the description object in place, not
  // just the notification count.
  TkvLogFont* description = font.GetLogFont();
  font.SetName(QStringLiteral("Courier"));
  EXPECT_EQ(font.DescriptionChanges, 1);
  // An empty name is ignored; it does not clear the face or restore the default one.
  font.SetName(QString());
  EXPECT_EQ(font.DescriptionChanges, 1);
  EXPECT_EQ(font.GetName(), QStringLiteral("Courier"));
  EXPECT_EQ(font.GetLogFont(), description);
  // another letter case is a change of the name, though the same font data
  font.SetName(QStringLiteral("COURIER"));
  EXPECT_EQ(font.DescriptionChanges, 2);
  EXPECT_EQ(font.GetName(), QStringLiteral("COURIER"));
  font.SetStyle(0);
  EXPECT_EQ(font.DescriptionChanges, 2);
  font.SetStyle(fsBold | fsUnderline);
  EXPECT_EQ(font.DescriptionChanges, 3);
  EXPECT_EQ(font.GetStyle(), fsBold | fsUnderline);
  EXPECT_EQ(font.Changes, 3);  // DoChanged passes on to Changed
  // The second call sets the height already held and adds nothing. From 3, one change of height
  // and one of colour give 5.
  font.SetHeight(2.5f);
  font.SetHeight(2.5f);
  font.SetColor(0xFF);
  EXPECT_EQ(font.Changes, 5);
}

TEST_F(FontsTest, SharedDescriptionIsCopiedBeforeStyleChange) {
  TkvFont a;
  TWatchedFont b;
  a.SetName(QStringLiteral("Verdana"));
  a.SetHeight(3);
  a.SetColor(0x123456);
  // Assign shares the description by adding a count, giving 2. Height and colour are carried over
  // as well, and the whole assignment is one description change for b.
  b.Assign(&a);
  TkvLogFont* shared = a.GetLogFont();
  ASSERT_EQ(b.GetLogFont(), shared);
  EXPECT_EQ(shared->RefCount, 2);
  EXPECT_EQ(b.GetHeight(), 3.0f);
  EXPECT_EQ(b.GetColor(), 0x123456);
  EXPECT_EQ(b.DescriptionChanges, 1);
  // With two fonts on the description, b must take a copy before changing it, or a would turn bold
  // too. The copy lowers the shared count from 2 to 1.
  b.SetStyle(fsBold);
  EXPECT_NE(b.GetLogFont(), shared);
  EXPECT_EQ(a.GetLogFont(), shared);
  EXPECT_EQ(shared->RefCount, 1);
  EXPECT_EQ(a.GetStyle(), 0);
  EXPECT_EQ(b.GetStyle(), fsBold);
  EXPECT_EQ(b.GetName(), QStringLiteral("Verdana"));
  // a private description is changed in place
  TkvLogFont* own = b.GetLogFont();
  b.SetStyle(fsItalic);
  EXPECT_EQ(b.GetLogFont(), own);
}

TEST_F(FontsTest, AssignMovesSourceOntoRealisedEqualData) {
  TkvFont realised, source;
  realised.SetName(QStringLiteral("Georgia Assign"));
  TkvFontData* data = realised.FontData();
  // Read after FontData(), so it covers the cache's count and the one held by realised. When
  // source joins, the count goes from 2 to 3.
  const int before = data->RefCount;
  source.SetName(QStringLiteral("georgia assign"));
  // The receiver already has real data for an equal face, so it keeps that data and the source is
  // moved onto it. Copying the plain description the other way would lose the realised data.
  realised.Assign(&source);
  EXPECT_EQ(source.GetLogFont(), data);
  EXPECT_EQ(realised.GetLogFont(), data);
  EXPECT_EQ(data->RefCount, before + 1);
  // the source keeps its own name only through the data it now shares
  EXPECT_EQ(source.GetName(), QStringLiteral("Georgia Assign"));
}

TEST_F(FontsTest, SetLogFontCopiesIntoPrivateDescription) {
  TWatchedFont font;
  // Ownership stays with the unique_ptr. The count of 0 checked below shows that the font took no
  // reference to an object that will be deleted here.
  std::unique_ptr<TkvLogFont> given(Describe(QStringLiteral("Times"), fsItalic));
  font.SetLogFont(given.get());
  EXPECT_NE(font.GetLogFont(), given.get());
  EXPECT_EQ(font.GetName(), QStringLiteral("Times"));
  EXPECT_EQ(font.GetStyle(), fsItalic);
  EXPECT_EQ(given->RefCount, 0);
  // Passing a font its own description must be recognised as no change; the count of notifications
  // stays at 1.
  font.SetLogFont(font.GetLogFont());
  EXPECT_EQ(font.DescriptionChanges, 1);
  // Null brings back the default face, but in a plain description of the font's own and not as the
  // shared default data.
  font.SetLogFont(nullptr);
  EXPECT_EQ(font.GetName(), QStringLiteral("Tahoma"));
  EXPECT_FALSE(font.GetLogFont()->IsFontData());
  EXPECT_EQ(font.DescriptionChanges, 2);
}

TEST_F(FontsTest, TextWidthAndPoints) {
  TkvFont font;
  font.SetName(QStringLiteral("Liberation Sans"));
  font.SetHeight(12);
  TkvFontData* data = font.FontData();
  // With true, the width is given for a height of 1, so TextWidth has to multiply it by the font's
  // height of 12.
  const float scaled = data->MeasureWidth(QStringLiteral("Ширина"), true);
  EXPECT_GT(scaled, 0.0f);
  EXPECT_FLOAT_EQ(font.TextWidth(QStringLiteral("Ширина")), scaled * 12);
  EXPECT_EQ(font.TextWidth(QString()), 0.0f);
  // 12 pixels * 72 points per inch / 96 pixels per inch = 9 points.
  EXPECT_FLOAT_EQ(font.HeightInPoints(), 9.0f);  // 96 pixels per inch in the tests
}

TEST_F(FontsTest, SceneOwnedFontUsesTheScenesManager) {
  TLocalManager local;
  int scene = 0;
  // The scene is only an address to this font, so an int will do. The manager comes from the
  // callback, which captures local by reference; local is declared first and is therefore
  // destroyed after the font.
  TkvSceneOwnedFont font(&scene, [&] { return &local; });
  EXPECT_EQ(font.GetOwner(), &scene);
  EXPECT_EQ(font.FontManager(), &local);
  font.SetName(QStringLiteral("Scene Face"));
  TkvFontData* data = font.FontData();
  EXPECT_EQ(data->GetManager(), &local);
  EXPECT_EQ(local.CachedData(), std::vector<TkvFontData*>{data});
}

TEST_F(FontsTest, FontWithoutManagerOrDataRaises) {
  // The error comes from the constructor itself: a font whose callback gives no manager cannot be
  // created.
  EXPECT_EQ(ErrorOf([] { TkvSceneOwnedFont font(nullptr, [] { return nullptr; }); }),
            QStringLiteral("Объект шрифта (class: TkvSceneOwnedFont) не привязан к менеджеру шрифтов"));
  TLocalManager local;
  // Set before the font is built. The default data is still made, so the failure appears only when
  // data for the new face is requested.
  local.FailCreate = true;
  TLocalFont font(&local);
  font.SetName(QStringLiteral("Nowhere"));
  EXPECT_EQ(ErrorOf([&] { font.FontData(); }),
            QStringLiteral("Для шрифта (class: %1) не удалось создать данные.").arg(ClassNameOf<TkvFont>(&font)));
  // After the failure the font still has its plain description and has not been left pointing at
  // missing data.
  EXPECT_FALSE(font.GetLogFont()->IsFontData());
}

TEST_F(FontsTest, CacheKeepsMostUsedFirst) {
  int destroyed = 0;
  TLocalManager local(&destroyed);
  std::unique_ptr<TkvLogFont> a(Describe(QStringLiteral("A"))), b(Describe(QStringLiteral("B"))),
      c(Describe(QStringLiteral("C")));
  // Each call returns the data with a count for the caller besides the cache's own, so all three
  // start at 2. Equal counts keep the order of creation.
  TkvFontData* da = local.GetFontData(nullptr, a.get());
  TkvFontData* db = local.GetFontData(nullptr, b.get());
  TkvFontData* dc = local.GetFontData(nullptr, c.get());
  EXPECT_EQ(local.CachedData(), (std::vector<TkvFontData*>{da, db, dc}));
  EXPECT_EQ(local.GetFontData(nullptr, c.get()), dc);  // 3: past b and a
  EXPECT_EQ(local.CachedData(), (std::vector<TkvFontData*>{dc, da, db}));
  local.AddRefData(db);  // 3: stops behind the equal count
  EXPECT_EQ(local.CachedData(), (std::vector<TkvFontData*>{dc, db, da}));
  // Four releases against a count of 3 go 3, 2, 1, 0 and then stay at 0.
  local.ReleaseData(dc);
  local.ReleaseData(dc);
  local.ReleaseData(dc);
  local.ReleaseData(dc);
  EXPECT_EQ(dc->RefCount, 0);  // never below 0, never freed by the manager's counting
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(local.GetFontData(nullptr, nullptr), nullptr);
  // The second request for C found the cached data and the null request made nothing. No font was
  // built, so no default data was made either.
  EXPECT_EQ(local.Made, 3);
  // only the cache's counts are left for the manager to drop
  for (int i = 0; i < 2; ++i) local.ReleaseData(db);
  local.ReleaseData(da);
}

TEST_F(FontsTest, DestroyedManagerFreesWhatNoFontHolds) {
  int destroyed = 0;
  // Held by a unique_ptr so that the manager can be destroyed in mid-test while a font still uses
  // its data.
  auto local = std::make_unique<TLocalManager>(&destroyed);
  auto held = std::make_unique<TLocalFont>(local.get());
  held->SetName(QStringLiteral("Held"));
  TkvFontData* heldData = held->FontData();
  {
    TLocalFont dropped(local.get());
    dropped.SetName(QStringLiteral("Dropped"));
    dropped.FontData();
  }  // its data stays cached with the cache's count
  std::unique_ptr<TkvLogFont> unused(Describe(QStringLiteral("Unused"))), zero(Describe(QStringLiteral("Zero")));
  // The lookup gives a count of 2 and the release returns it to 1, leaving just the cache's count.
  local->ReleaseData(local->GetFontData(nullptr, unused.get()));
  TkvFontData* zeroData = local->GetFontData(nullptr, zero.get());
  local->ReleaseData(zeroData);
  local->ReleaseData(zeroData);
  ASSERT_EQ(zeroData->RefCount, 0);
  ASSERT_EQ(heldData->RefCount, 2);
  ASSERT_EQ(local->Made, 5);  // default, held, dropped, unused, zero
  EXPECT_EQ(destroyed, 0);

  local.reset();
  // the default data, and dropped, unused and zero whose only count was the cache's
  EXPECT_EQ(destroyed, 4);
  // held lives on as a plain description counted by its font
  EXPECT_EQ(heldData->GetManager(), nullptr);
  EXPECT_EQ(heldData->RefCount, 1);
  EXPECT_EQ(held->GetName(), QStringLiteral("Held"));
  EXPECT_GT(heldData->MeasureWidth(QStringLiteral("Held"), true), 0.0f);
  // The font held the last count, so the data is freed now, without a manager: the fifth
  // destruction.
  held.reset();
  EXPECT_EQ(destroyed, 5);
}

TEST_F(FontsTest, FamiliesAreListedOnceUnlessRefreshed) {
  TLocalManager local;
  QStringList first;
  local.ListFontFamilies(&first);
  // the pinned configuration holds Liberation Sans alone
  EXPECT_EQ(first, QStringList{QStringLiteral("Liberation Sans")});
  EXPECT_EQ(local.Enumerations, 1);
  // The entry already present must survive, since families are appended to the caller's list.
  QStringList second{QStringLiteral("kept")};
  local.ListFontFamilies(&second);
  local.ListFontFamilies(nullptr);
  EXPECT_EQ(local.Enumerations, 1);
  EXPECT_EQ(second, (QStringList{QStringLiteral("kept"), QStringLiteral("Liberation Sans")}));
  // The list pointer is optional; with refresh set, the call still renews the stored names.
  local.ListFontFamilies(nullptr, true);
  EXPECT_EQ(local.Enumerations, 2);
}

// Families come back sorted without case and each once, whatever the enumeration gives.
TEST_F(FontsTest, FamiliesSortedWithoutCase) {
  class TFixedFamilies : public TkvFontManager {
  protected:
    void EnumerateFamilies(QStringList& families) override {
      families << QStringLiteral("beta") << QStringLiteral("Alpha") << QStringLiteral("Gamma");
    }
  } manager;
  QStringList list;
  manager.ListFontFamilies(&list);
  // A comparison by character code would put the lower-case "beta" after "Gamma".
  EXPECT_EQ(list, (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Gamma")}));
}

TEST_F(FontsTest, CacheCountsStayRightAcrossThreads) {
  TLocalManager local;
  std::vector<std::unique_ptr<TkvLogFont>> descriptions;
  for (int i = 0; i < 4; ++i) descriptions.emplace_back(Describe(QStringLiteral("Face %1").arg(i)));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < 500; ++round) {
        // Every thread walks the same four faces in the same order, so first requests compete to
        // create the same data. The lookup and AddRef add two counts and the two releases drop
        // them, so each round nets to 0.
        TkvFontData* data = local.GetFontData(nullptr, descriptions[size_t(round % 4)].get());
        data->AddRef();
        data->Release();
        data->Release();
      }
    });
  }
  // Joining comes first because the checks below need final counts, and because the threads use
  // local and descriptions by reference.
  for (std::thread& thread : threads) thread.join();
  const std::vector<TkvFontData*> cached = local.CachedData();
  ASSERT_EQ(cached.size(), 4u);
  // Only the cache's count may remain after 2000 rounds. A lost update would leave another number,
  // and a face created twice would show in Made.
  for (TkvFontData* data : cached) EXPECT_EQ(data->RefCount, 1);
  EXPECT_EQ(local.Made, 4);
}

}  // namespace kv_fonts_test
