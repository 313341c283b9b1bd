/*
 * Reads and writes the people of a rescue plot and ties the server's result rows to the paths,
 * plots and people already in memory. Loading takes all rows out of the query first, indexes them
 * by lower-case id, hands each path and person its rows, and at last orders the people by their
 * largest time. The result table owns the rows, while the people keep plain pointers to them and
 * the table keeps plain pointers to the people. So plots, people and paths must be loaded before
 * the results and must outlive them.
 */
#include "models/evacuation/rescue/kv_etspeople.h"

#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "platform/sysutils.h"

#include <QHash>

#include <algorithm>

namespace kv_etspeople_impl {

// A missing time counts as 0 here, so it ranks level with a real time of 0.
double TimeOf(const TkvEtsPeopleResult* result) {
  return result->T.IsNull() ? 0.0 : result->T.Value();
}

}  // namespace kv_etspeople_impl

// ---------------------------------------------------------------- TkvEtsPeople

TkvEtsPeople::TkvEtsPeople(TCollection* collection) : TkvPeople(collection) {}

// A person in no table, or in a table of another kind, has no plot: the cast then gives null.
TkvEtsPlot* TkvEtsPeople::GetPlot() const {
  const auto* table = dynamic_cast<TkvEtsCustomPeopleTable*>(GetTable());
  return table ? table->GetPlot() : nullptr;
}

QString TkvEtsPeople::GetPlotID() const {
  TkvEtsPlot* plot = GetPlot();
  return plot ? plot->GetID() : QString();
}

void TkvEtsPeople::AddResult(TkvEtsPeopleResult* result) {
  result->People = this;
  // The comparison is strict, so of several equal largest times the first one added stays the
  // maximum; it is also the front of FResults.
  if (!FMaxResult || kv_etspeople_impl::TimeOf(result) > kv_etspeople_impl::TimeOf(FMaxResult))
    FMaxResult = result;
  const double time = kv_etspeople_impl::TimeOf(result);
  // Finds the first result with a smaller time and inserts before it. With 5, 3, 3 in the list, a
  // 4 goes between 5 and the first 3, and another 3 goes to the end.
  const auto before = std::find_if(FResults.begin(), FResults.end(), [&](const TkvEtsPeopleResult* each) {
    return kv_etspeople_impl::TimeOf(each) < time;
  });
  FResults.insert(before, result);
}

// Forgets the pointers only; the result rows belong to the result table and are not freed here.
void TkvEtsPeople::ClearResults() {
  FResults.clear();
  FMaxResult = nullptr;
}

void TkvEtsPeople::WriteFields(TkvDBFields* fields) {
  fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetText(QStringLiteral("name"), FName);
  // The plot id comes from the table that holds the person, so the person must sit in its plot's
  // table when it is written. Reading does not take the id back: the table being filled decides
  // the plot.
  fields->SetUUID(QStringLiteral("id_plot_salvations"), GetPlotID());
  fields->SetInteger(QStringLiteral("i_id"), FNumber);
  fields->SetBoolean(QStringLiteral("is_def_name"), FAutoName);
}

void TkvEtsPeople::ReadFields(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(QStringLiteral("id")));
  SetName(dataSet->GetString(QStringLiteral("name")));
  const kvInt number = dataSet->GetInt(QStringLiteral("i_id"));
  // A missing number is kept as -1.
  FNumber = number.IsNull() ? -1 : number.Value();
  FAutoName = dataSet->GetBool(QStringLiteral("is_def_name"));
}

// ---------------------------------------------------------------- people tables

TkvEtsCustomPeopleTable::TkvEtsCustomPeopleTable(QObject* owner)
    : TkvPeopleTable(owner, &kvMakeDBItem<TkvEtsPeople>) {}

TkvEtsPeopleTable::TkvEtsPeopleTable(QObject* owner) : TkvEtsCustomPeopleTable(owner) {
  SetNamePrefix(QStringLiteral("НМ"));
}

TkvEtsPersonalsTable::TkvEtsPersonalsTable(QObject* owner) : TkvEtsCustomPeopleTable(owner) {
  SetNamePrefix(QStringLiteral("П"));
}

// ---------------------------------------------------------------- results

TkvEtsPeopleResultTable::TkvEtsPeopleResultTable(QObject* owner) : QObject(owner) {}

// Clear calls into each person listed by the last Load, so those people must still exist at this
// point.
TkvEtsPeopleResultTable::~TkvEtsPeopleResultTable() {
  Clear();
}

void TkvEtsPeopleResultTable::Clear() {
  for (TkvEtsPeople* person : FPeople)
    person->ClearResults();
  FPeople.clear();
  FResults.clear();
}

// The old results go before the tables are checked, so a throw leaves none behind. With no active
// query the list of people stays empty too, not only the results.
void TkvEtsPeopleResultTable::Load(TkvDataSet* query) {
  Clear();
  if (!FPlotTable)
    throw Exception(QString::fromUtf8(KvEtsNoPlotTable));
  if (!FPathTable)
    throw Exception(QString::fromUtf8(KvEtsNoPathTable));
  if (!query || !query->Active())
    return;

  while (!query->Eof()) {
    auto result = std::make_unique<TkvEtsPeopleResult>();
    // ids compare without case: folded once, in place
    result->IDPeople = query->GetString(QStringLiteral("id_people")).toLower();
    // Keeps its case because nothing here is matched on it: the plot of a row is taken from the
    // person it is tied to.
    result->IDPlot = query->GetString(QStringLiteral("id_plot_salvations"));
    result->IDPath = query->GetString(QStringLiteral("id_track_salvation")).toLower();
    result->T = query->GetDouble(QStringLiteral("t"));
    result->TPr = query->GetDouble(QStringLiteral("t_pr"));
    if (!result->T.IsNull())
      result->T = EtsRoundHalfEven(result->T.Value());
    if (!result->TPr.IsNull())
      result->TPr = EtsRoundHalfEven(result->TPr.Value());
    FResults.push_back(std::move(result));
    query->Next();
  }

  // Results by id, in row order: a scan per item would be quadratic. Each id keeps its
  // first and last row, the rows of one id are chained, so no list is made per id.
  const int count = int(FResults.size());
  // Holds the next row with the same id, or -1 at the end of a chain. If rows 0, 2 and 5 share an
  // id, the index holds {0, 5}, next[0] is 2, next[2] is 5 and next[5] stays -1.
  std::vector<int> nextOfPath(size_t(count), -1), nextOfPeople(size_t(count), -1);
  QHash<QString, std::pair<int, int>> byPath, byPeople;
  byPath.reserve(count);
  byPeople.reserve(count);
  auto chain = [](QHash<QString, std::pair<int, int>>& index, std::vector<int>& next, const QString& key, int row) {
    const auto it = index.find(key);
    if (it == index.end()) {
      index.insert(key, {row, row});
    } else {
      next[size_t(it->second)] = row;
      it->second = row;
    }
  };
  for (int row = 0; row < count; ++row) {
    chain(byPath, nextOfPath, FResults[size_t(row)]->IDPath, row);
    chain(byPeople, nextOfPeople, FResults[size_t(row)]->IDPeople, row);
  }

  for (int i = 0; i < FPathTable->GetCount(); ++i) {
    TkvEtsPath* path = FPathTable->GetPath(i);
    const auto found = byPath.constFind(path->GetID().toLower());
    if (found == byPath.constEnd())
      continue;
    for (int row = found->first; row >= 0; row = nextOfPath[size_t(row)]) {
      TkvEtsPeopleResult* result = FResults[size_t(row)].get();
      // If two paths carry the same id, the first one in the table keeps the row.
      if (!result->Path)
        result->Path = path;
    }
  }

  for (int i = 0; i < FPlotTable->GetCount(); ++i) {
    TkvEtsPlot* plot = FPlotTable->GetPlot(i);
    // Stays null until some time above 0 is found.
    kvDouble rescueTime;
    // Staff come first, which fixes the order of people with equal times, as the sorts below are
    // stable.
    TkvEtsCustomPeopleTable* const tables[] = {plot->GetStaff(), plot->GetPeoples()};
    for (TkvEtsCustomPeopleTable* table : tables) {
      for (int k = 0; k < table->GetCount(); ++k) {
        TkvEtsPeople* person = table->GetEtsPeople(k);
        FPeople.push_back(person);
        const auto found = byPeople.constFind(person->GetID().toLower());
        if (found == byPeople.constEnd())
          continue;
        for (int row = found->first; row >= 0; row = nextOfPeople[size_t(row)]) {
          TkvEtsPeopleResult* result = FResults[size_t(row)].get();
          // The row already went to an earlier person with the same id; it is neither listed twice
          // nor counted again for a plot's time.
          if (result->People)
            continue;
          result->Plot = plot;
          person->AddResult(result);
          if (!result->T.IsNull() && result->T.Value() > (rescueTime.IsNull() ? 0.0 : rescueTime.Value()))
            rescueTime = result->T;
        }
      }
    }
    // Set for plots without results as well, so a value from an earlier load does not survive.
    plot->SetRescueTime(rescueTime);
  }

  // People without results keep their order after those with results: "equal to
  // everything" is no ordering a sort may rely on.
  const auto withResults = std::stable_partition(FPeople.begin(), FPeople.end(),
                                                 [](const TkvEtsPeople* person) { return person->MaxResult(); });
  // sorted on the times taken out once: comparing through the people walks memory
  std::vector<std::pair<double, TkvEtsPeople*>> keyed;
  keyed.reserve(size_t(withResults - FPeople.begin()));
  for (auto it = FPeople.begin(); it != withResults; ++it)
    keyed.emplace_back(kv_etspeople_impl::TimeOf((*it)->MaxResult()), *it);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  // Only the front part is rewritten. Times 3, none, 7, 3 end as 7, the first 3, the second 3,
  // none.
  for (size_t i = 0; i < keyed.size(); ++i) FPeople[i] = keyed[i].second;
}
