// A calculation's literature list and measure choice over their catalogues, without a
// server: one row per catalogue entry, the required entries, following a choice, and a
// catalogue the application freed under them.

#include "models/industrial/kv_indliterature.h"
#include "models/industrial/kv_indmeasures.h"
#include "models/industrial/kv_indunderlayers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/kv_application.h"
#include "core/kv_exception.h"
#include "core/kv_sharedtexts.h"

namespace indlists_test {

// Pads n with zeros to twelve decimal digits, so Id(7) ends in 000000000007 and has the length of
// a real id. The same number gives the same text, which lets a test name a row without keeping its
// pointer.
QString Id(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }

// Turns a raised Exception into its text. A run that raises nothing gives a null string, so
// comparing with a real message fails when the call went through. Other exception types are not
// caught here and reach the test framework.
QString Message(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

// A catalogue as loaded: active, with stored rows of the given ids.
template <class Table>
std::unique_ptr<Table> Catalogue() {
  // The caller owns the table through the unique_ptr, which lets a test free a catalogue early
  // with reset() while lists still name it.
  auto table = TkvTable::Create<Table>();
  table->Open(true);
  return table;
}

// AddItem returns the general row type; the unchecked cast relies on a literature table making
// T_kv_Literature rows.
T_kv_Literature* AddEntry(T_kv_LiteratureTable* table, int n, const QString& reference, bool required) {
  auto* entry = static_cast<T_kv_Literature*>(table->AddItem());
  entry->SetID(Id(n));
  entry->Reference = reference;
  entry->Required = required;
  return entry;
}

// Works as AddEntry does, for measures. The id set here is the one a chosen item later carries as
// IDActivity.
T_kv_Activity* AddMeasure(T_kv_ActivitysTable* table, int n, const QString& label) {
  auto* measure = static_cast<T_kv_Activity*>(table->AddItem());
  measure->SetID(Id(n));
  measure->Label = label;
  return measure;
}

// Collects the catalogue ids the rows refer to, not the rows' own ids, in list order. Comparing
// the result therefore checks order as well as membership.
QStringList LiteratureIds(const T_kv_CalcLiteratureTable* list) {
  QStringList ids;
  for (int i = 0; i < list->GetCount(); ++i) ids << list->GetItem(i)->IDLiterature;
  return ids;
}

TEST(IndListsTest, LiteratureListHoldsOneRowPerCatalogueEntry) {
  auto catalogue = Catalogue<T_kv_LiteratureTable>();
  AddEntry(catalogue.get(), 1, QStringLiteral("123-ФЗ"), true);
  AddEntry(catalogue.get(), 2, QStringLiteral("ГОСТ"), false);
  AddEntry(catalogue.get(), 3, QStringLiteral("Методика"), true);
  auto list = TkvTable::Create<T_kv_CalcLiteratureTable>();
  list->SetCatalogue(catalogue.get());

  // The result is 3 with three catalogue entries, although only the two required ones became rows;
  // it is not the number of rows added.
  EXPECT_EQ(list->AddRequired(), 3);
  EXPECT_EQ(LiteratureIds(list.get()), QStringList({Id(1), Id(3)}));
  EXPECT_EQ(list->GetItem(0)->Reference, QStringLiteral("123-ФЗ"));
  EXPECT_TRUE(list->GetItem(1)->Required.Value());
  // again: nothing new, the existing row comes back
  EXPECT_EQ(list->AddRequired(), 3);
  EXPECT_EQ(list->GetCount(), 2);
  T_kv_Literature* first = list->GetItem(0);
  // Adding an entry that already has a row returns that same row and makes it the current one, so
  // callers may add without looking first.
  EXPECT_EQ(list->AddFromCatalogue(catalogue->GetItem(0)), first);
  EXPECT_EQ(list->Current(), first);
  EXPECT_EQ(list->AddFromCatalogue(nullptr), nullptr);

  // The cases run in order on one list, each starting from the rows the last one left. The first
  // starts from entries 1 and 3: choosing 2, 9 and 1 drops 3, keeps 1 in place and appends 2. In
  // the third, row 2 already exists and stays first; 3 and 1 follow in the order chosen.
  const struct {
    const char* what;
    QStringList ids;
    QStringList rows;
  } syncs[] = {
      {"an id not in the catalogue is ignored", {Id(2), Id(9), Id(1)}, {Id(1), Id(2)}},
      {"a row not chosen goes, the others stay", {Id(2)}, {Id(2)}},
      {"the choice in its order", {Id(3), Id(2), Id(1)}, {Id(2), Id(3), Id(1)}},
      {"an empty choice removes every row", {}, {}},
  };
  for (const auto& s : syncs) {
    SCOPED_TRACE(s.what);
    // The result is the number of rows after the sync: 2, 1, 3 and 0 over the four cases.
    EXPECT_EQ(list->SyncWithList(s.ids), s.rows.size());
    EXPECT_EQ(LiteratureIds(list.get()), s.rows);
  }
}

TEST(IndListsTest, MeasureChoiceHoldsOneItemPerMeasureAndKeepsTheIdsThatStay) {
  auto catalogue = Catalogue<T_kv_ActivitysTable>();
  T_kv_Activity* a = AddMeasure(catalogue.get(), 1, QStringLiteral("Обвалование"));
  T_kv_Activity* b = AddMeasure(catalogue.get(), 2, QStringLiteral("Пожаротушение"));
  T_kv_Activity* c = AddMeasure(catalogue.get(), 3, QStringLiteral("Обучение"));
  T_kv_CalculationActivitys choice;
  choice.SetCatalogue(catalogue.get());

  // The item returned belongs to the choice and points back to the measure through IDActivity. A
  // second call with the same measure gives the same item, so the count stays 1.
  T_kv_Activity* chosen = choice.AddActivity(a);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(choice.AddActivity(a), chosen);
  EXPECT_EQ(choice.Count(), 1);
  EXPECT_EQ(chosen->IDActivity, Id(1));
  EXPECT_EQ(choice.AddActivity(nullptr), nullptr);

  // The measure a is already chosen, so only b gets a new item and the count goes from 1 to 2.
  choice.SetSelection({b, a});
  ASSERT_EQ(choice.Count(), 2);
  // This is the item's own id, not the measure's. It is kept as text to compare after the next
  // selection, where a remade item would show a different id.
  const QString keptID = choice.FindByActivityID(Id(1))->GetID();
  EXPECT_FALSE(keptID.isEmpty());
  // One measure leaves (b), one arrives (c) and one stays (a), so a single call covers all three
  // outcomes.
  choice.SetSelection({c, a});
  ASSERT_EQ(choice.Count(), 2);
  EXPECT_EQ(choice.FindByActivityID(Id(2)), nullptr);
  ASSERT_NE(choice.FindByActivityID(Id(1)), nullptr);
  EXPECT_EQ(choice.FindByActivityID(Id(1))->GetID(), keptID);
  EXPECT_NE(choice.FindByActivityID(Id(3)), nullptr);

  // a measure of another table is refused
  auto other = Catalogue<T_kv_ActivitysTable>();
  // The stranger has the same id as measure a, so the refusal has to rest on the table the measure
  // belongs to; comparing ids would let it in.
  T_kv_Activity* stranger = AddMeasure(other.get(), 1, QStringLiteral("Чужое"));
  EXPECT_EQ(Message([&] { choice.AddActivity(stranger); }), iasActivityForeignTable);
  EXPECT_EQ(choice.Count(), 2);
}

// The catalogues belong to the application, which frees and remakes them; a list that
// still names a freed one must say so, never read it.
TEST(IndListsTest, ListsWhoseCatalogueWasFreedRaiseInsteadOfReadingIt) {
  auto literature = Catalogue<T_kv_LiteratureTable>();
  AddEntry(literature.get(), 1, QStringLiteral("123-ФЗ"), true);
  auto list = TkvTable::Create<T_kv_CalcLiteratureTable>();
  list->SetCatalogue(literature.get());
  list->AddRequired();
  auto measures = Catalogue<T_kv_ActivitysTable>();
  T_kv_Activity* measure = AddMeasure(measures.get(), 1, QStringLiteral("Обвалование"));
  T_kv_CalculationActivitys choice;
  choice.SetCatalogue(measures.get());
  choice.AddActivity(measure);

  // Both catalogues go while the list and the choice still live and hold one row each, the state
  // the calls below run in.
  literature.reset();
  measures.reset();
  EXPECT_EQ(list->Catalogue(), nullptr);
  EXPECT_EQ(choice.Catalogue(), nullptr);
  // Each call has to raise before it looks at its arguments: even an empty selection or a null
  // data set gives the message about the catalogue.
  const struct {
    const char* what;
    std::function<void()> fn;
    QString message;
  } calls[] = {
      {"required literature", [&] { list->AddRequired(); }, iasNoLiteratureCatalogue},
      {"literature choice", [&] { list->SyncWithList({Id(1)}); }, iasNoLiteratureCatalogue},
      {"literature entry", [&] { list->CheckCatalogue(); }, iasNoLiteratureCatalogue},
      {"measure choice", [&] { choice.SetSelection({}); }, iasNoActivityCatalogue},
      {"stored measures", [&] { choice.LoadFromDataSet(nullptr); }, iasNoActivityCatalogue},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Message(c.fn), c.message);
  }
  // what the lists hold themselves stays
  EXPECT_EQ(list->GetCount(), 1);
}

// Each catalogue is one table of the application object: freed with it, and the next
// application gets a new one.
TEST(IndListsTest, CatalogueGettersKeepOneTableOfTheApplication) {
  const struct {
    const char* what;
    std::function<TkvTable*()> get;
    QString caption;
  } getters[] = {
      {"surfaces", [] { return static_cast<TkvTable*>(GetUnderlayersTable()); }, QString()},
      {"literature", [] { return static_cast<TkvTable*>(GetLiteratureTable()); }, kvsLiterature},
      {"measures", [] { return static_cast<TkvTable*>(GetActivitysTable()); }, kvsMeasures},
  };
  // Each step frees the application, so every getter starts from a state without tables of an
  // earlier step.
  for (const auto& g : getters) {
    SCOPED_TRACE(g.what);
    TkvTable* table = g.get();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(g.get(), table);
    // The getter hands out the table unopened; loading it is left to the caller.
    EXPECT_FALSE(table->IsActive());
    EXPECT_EQ(table->Connection(), KvApplication()->Connection());
    EXPECT_EQ(table->Caption(), g.caption);
    bool freed = false;
    // The destroyed signal tells that the table went. Comparing addresses would not do, since the
    // next table may be placed where the old one was.
    QObject::connect(table, &QObject::destroyed, [&] { freed = true; });
    FreeKvApplication();
    ASSERT_TRUE(freed);
    TkvTable* again = g.get();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(g.get(), again);
    EXPECT_EQ(again->Connection(), KvApplication()->Connection());
  }
  // The last step made an application again through the getter, so it is freed here and not left
  // to the tests that follow.
  FreeKvApplication();
}

TEST(IndListsTest, SurfacesFoundByNameFoldOnlyLatinLettersAndCopyOnlyTheirValues) {
  auto table = Catalogue<T_kv_UnderlayersTable>();
  const QString names[] = {QStringLiteral("Concrete"), QStringLiteral("Бетон")};
  for (const QString& name : names) {
    auto* entry = static_cast<T_kv_Underlayer*>(table->AddItem());
    entry->Name = name;
  }
  const struct {
    QString text;
    int found;  // index, -1 none
  } cases[] = {
      {QStringLiteral("CONCRETE"), 0},
      {QStringLiteral("concrete"), 0},
      {QStringLiteral("Concrete "), -1},
      {QStringLiteral("Бетон"), 1},
      {QStringLiteral("БЕТОН"), -1},
      {QStringLiteral("бетон"), -1},
  };
  // Only A to Z is folded: CONCRETE finds row 0, while the Cyrillic name in capitals misses row 1.
  // Spaces count too, so a trailing one prevents a match.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(FindUnderlayerByName(table.get(), c.text), c.found < 0 ? nullptr : table->GetItem(c.found));
  }
  EXPECT_EQ(FindUnderlayerByName(nullptr, QStringLiteral("Concrete")), nullptr);

  // The source has a name, an id and three coefficients; the fresh copy takes over the
  // coefficients and keeps its own empty name and id.
  T_kv_Underlayer* source = table->GetItem(0);
  source->SetID(Id(7));
  source->HeatConductivityCoeff = 1.3;
  source->SpecificHeat = 840.0;
  source->Density = 2200.0;
  T_kv_Underlayer copy;
  copy.AssignItem(source);
  EXPECT_TRUE(copy.Name.isEmpty());
  EXPECT_TRUE(copy.GetID().isEmpty());
  EXPECT_EQ(copy.HeatConductivityCoeff, kvDouble(1.3));
  EXPECT_EQ(copy.SpecificHeat, kvDouble(840.0));
  EXPECT_EQ(copy.Density, kvDouble(2200.0));
  T_kv_Literature notASurface;
  // A row of another type is refused by raising. Just the presence of a message is checked, not
  // its wording.
  EXPECT_FALSE(Message([&] { copy.AssignItem(&notASurface); }).isEmpty());
}

}  // namespace indlists_test
