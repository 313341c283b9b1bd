#pragma once
// Persons of the individual-flow model: those who start on a plot (generated from the
// plot's count in the default layout, or individual), and their per-plot results from the
// server. Main thread, except while the calculation loads on its worker.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/kv_nullable.h"
#include "core/kv_xmlpool.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class T_kv_EteItPlot;
class T_kv_People;
class T_kv_PeopleTable;
class T_kv_PeopleResultTable;
class IkvEteItCalculation;
class TkvErrorList;
class TkvEteItRowReader;
struct TkvEteItLocator;

// "Для человека не установлен участок."
extern const char* const KvEteItPersonWithoutPlot;

namespace kv_eteit {
// Reads a table's item stream (TkvTable::SaveToStream) into the table, replacing its rows.
// The row count is checked against the bytes left (minRowBytes each) before any row is
// made; a sequential stream is not checked.
void LoadItemStream(TkvTable* table, QIODevice* stream, qint64 minRowBytes);
}  // namespace kv_eteit

// ---------------------------------------------------------------- results

class T_kv_PeopleResult : public TkvDBItem {
public:
  explicit T_kv_PeopleResult(TCollection* collection = nullptr);
  // A calculation reads a million of them: cut from pooled blocks, not one heap call each.
  static void* operator new(size_t size) { return KvXMLPool::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::Free(p, size); }

  void SaveToStream(QIODevice* stream) override;
  void LoadFromStream(QIODevice* stream) override;
  void ReadFrom(TkvEteItRowReader& reader);
  void DoAssign(TkvDBItem* source) override;

  T_kv_EteItPlot* Plot = nullptr;
  T_kv_People* Person = nullptr;
  kvDouble res_exit_time;
  kvDouble res_lag_time;
  kvDouble res_transit_time;
  kvInt64 i_id_plot;
  kvInt64 i_id_people;
  bool OnCongestedPlot = false;

  // Base block (tag 8, read-only 1, id text 8 at least) and the record's own fields.
  static constexpr qint64 MinStreamBytes = 8 + 1 + 8 + 3 * 9 + 2 * 5 + 1;
};

class T_kv_PeopleResultTable : public TkvTable {
  Q_OBJECT
public:
  // Memory-only; make it with TkvTable::Create so that it opens itself.
  Q_INVOKABLE explicit T_kv_PeopleResultTable(QObject* owner = nullptr);

  T_kv_PeopleResult* GetResult(int index) const { return static_cast<T_kv_PeopleResult*>(GetItem(index)); }
};

// The records of one plot; not owned.
using T_kv_PeopleResultList = std::vector<T_kv_PeopleResult*>;

// Larger exit time first (kv_eteit::CompareDoubles), equal ones in their order.
void SortResults(T_kv_PeopleResultList& list);

// Each of `max`'s three times rises to the record's when that is strictly larger (a null
// maximum takes any non-null time).
void RaiseResultMaxima(kvDouble& maxExit, kvDouble& maxLag, kvDouble& maxTransit, const T_kv_PeopleResult* result);

// ---------------------------------------------------------------- persons

struct TkvEteItCrowdPlot {
  T_kv_EteItPlot* Plot = nullptr;
  double t_died = 0.0;
};

// What a calculation found for a person: made with the first of it, as the persons of a
// model being edited (half a million in a large one) have none.
struct TkvEteItPersonOutcome {
  static void* operator new(size_t size) { return KvXMLPool::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::Free(p, size); }

  kvDouble MaxExitTime;
  kvDouble MaxLagTime;
  kvDouble MaxTransitTime;
  kvInt i_id_plot_begin;
  kvInt i_id_plot_end;
  T_kv_EteItPlot* StartPlot = nullptr;
  T_kv_EteItPlot* EndPlot = nullptr;
  // Records read from a stream stay in Loose until a table is asked for: a calculation
  // has hundreds of thousands of persons and few are ever shown one by one.
  std::unique_ptr<T_kv_PeopleResultTable> Results;
  std::vector<std::unique_ptr<T_kv_PeopleResult>> Loose;
  std::vector<TkvEteItCrowdPlot> CrowdPlots;
  int Earliest = -1;
  bool InCrowd = false;
  bool CrossesCongestion = false;
};

class T_kv_People : public TkvDBItem {
public:
  // x_auto_calc values.
  enum : uint8_t { xaManual = 0, xaAuto = 1, xaUndecided = 255 };

  explicit T_kv_People(TCollection* collection = nullptr);
  ~T_kv_People() override;
  // A reset makes a plot's persons all at once, and a large model has half a million.
  static void* operator new(size_t size) { return KvXMLPool::Allocate(size); }
  static void operator delete(void* p, size_t size) noexcept { KvXMLPool::Free(p, size); }

  QString GetName() const override { return Name(); }
  QString GetDisplayName() const override { return Name(); }
  void DoAssign(TkvDBItem* source) override;
  void InitNew() override;
  void ReadFields(TkvDataSet* dataSet) override;
  void SetName(const QString& value) override;
  void WriteFields(TkvDBFields* fields) override;
  void SaveToStream(QIODevice* stream) override;
  void LoadFromStream(QIODevice* stream) override;

  T_kv_PeopleTable* GetPeopleTable() const;
  // The table's plot; none without table; raises when the table has none.
  T_kv_EteItPlot* GetPlot() const;
  // The person's records as a table, made when first asked for; FindResults gives none
  // while the person has neither records nor a table.
  T_kv_PeopleResultTable* GetResults();
  T_kv_PeopleResultTable* FindResults() const;
  // The records without making the table.
  int ResultCount() const;
  T_kv_PeopleResult* ResultAt(int index) const;

  kvDouble GetA() const;
  kvDouble GetC() const;
  kvDouble GetPeopleProjection() const;
  kvInt GetMobilityGroupID() const;
  QString GetTypicalProjectionID() const;

  // negative: the person's own index
  bool HasDefaultName(int index) const;
  bool IsIndividual();
  bool IsXAuto();
  void SetX(const kvDouble& value);
  void PlaceAt(double value);
  void SetMobilityGroupID(const kvInt& value);
  void ResetPerson(int index);
  void ReadServerRow(TkvDataSet* dataSet);
  bool HasCrowdPlot(const T_kv_EteItPlot* plot) const;
  void AddCrowdPlot(T_kv_EteItPlot* plot, double time);
  const std::vector<TkvEteItCrowdPlot>& CrowdPlots() const { return Outcome().CrowdPlots; }
  const TkvEteItCrowdPlot* EarliestCrowdPlot() const;
  // The checks (kv_eteitchecks.cpp). Whether the person gets through the plot; the reason
  // and its level when not.
  bool CanPass(T_kv_EteItPlot* plot, QString& message, int& severity);
  // In group mode the entries speak for all people of the plot.
  void Validate(TkvErrorList* errors, const TkvEteItLocator& locator, bool groupMode);
  // Same effective group, width and thickness (their values only).
  bool IsEquivalent(const T_kv_People* other) const;

  // A generated person's name is made when first asked for.
  const QString& Name() const;
  // The text alone (SetName also decides whether the name is the person's own).
  void SetNameText(const QString& value);

  // larger members first: no padding between them
  QString id_typical_pp;
  kvDouble a;
  kvDouble c;
  kvDouble people_projection;
  kvDouble x;
  kvDouble acad_x;
  kvDouble acad_y;
  kvDouble t0;
  kvInt id_mobility_group;
  kvInt i_id;
  bool CustomName = false;
  uint8_t x_auto_calc = xaAuto;

  // The calculation's findings; a person without any answers empty ones.
  const TkvEteItPersonOutcome& Outcome() const { return FOutcome ? *FOutcome : NoOutcome(); }
  TkvEteItPersonOutcome& MakeOutcome();
  bool HasOutcome() const { return FOutcome != nullptr; }
  // Both ends of the route; an empty route makes nothing.
  void SetRoute(T_kv_EteItPlot* start, T_kv_EteItPlot* end);

  // Base block and the person's own fields (texts 8 bytes each at least) and an empty
  // result stream.
  static constexpr qint64 MinStreamBytes = 8 + 1 + 8 + 2 * 8 + 10 * 9 + 3 * 5 + 3 + 12;

private:
  void ReadResults(TkvEteItRowReader& reader);
  void TakeResults(std::vector<std::unique_ptr<T_kv_PeopleResult>>& rows);
  void WriteResults(QIODevice* stream);

  static const TkvEteItPersonOutcome& NoOutcome();

  // While FNameNumber is set, FName holds the prefix of the generated name with that number.
  mutable int FNameNumber = 0;
  mutable QString FName;
  std::unique_ptr<TkvEteItPersonOutcome> FOutcome;
};

using T_kv_PeopleList = std::vector<T_kv_People*>;

// What persons generated from a plot's count take from the plot: its name, length and the
// thickness of a person without one of their own, as they were when the persons were due.
struct TkvEteItPlotSnapshot {
  QString Name;
  double Length = 0.0;
  double Thickness = 0.0;
};

class T_kv_PeopleTable : public TkvTable {
  Q_OBJECT
public:
  // Memory-only; make it with TkvTable::Create so that it opens itself.
  Q_INVOKABLE explicit T_kv_PeopleTable(QObject* owner = nullptr);

  T_kv_People* GetPeople(int index) const { return static_cast<T_kv_People*>(GetItem(index)); }
  IkvEteItCalculation* GetCalculation() const;

  T_kv_EteItPlot* Plot = nullptr;
  bool AutoRespace = true;
  bool ArrangePending = false;
  // While set, names and places are made from it instead of the plot.
  const TkvEteItPlotSnapshot* Snapshot = nullptr;

  static QString DefaultName(const QString& prefix, int index);
  QString DefaultNameFor(int index) const { return DefaultName(NamePrefix(), index); }
  // What generated names start with: the snapshot's or the plot's name.
  QString NamePrefix() const;
  // (i + 1) L / (n + 1) cut toward zero to thousandths; n < 1: the current count.
  double AutoPosition(int index, int count) const;
  void UpdateAutoFlags();
  void Arrange();
  // The first `count` persons (all when negative) back to their generated state.
  void ResetAll(int count = -1);
  void SetCount(int count);
  void RenamePrefix(const QString& oldPrefix, const QString& newPrefix);
  double GetTotalProjection() const;
  bool HasIndividual() const;
  // `waiting`: persons a reset left to be generated (the table is empty then); they have
  // the plot's group.
  bool HasOtherGroups(int waiting = 0);
  // The plot's values that generating and arranging the persons reads now; raises as
  // Arrange does when the thickness cannot be had.
  TkvEteItPlotSnapshot TakeSnapshot() const;
  void InvalidateGroups() { FMixedGroups = 255; }
  // The item stream (count checked before any person is made).
  void LoadItems(QIODevice* stream);
  // Steps over an item stream without making anyone; raises as a damaged one does.
  void SkipItems(QIODevice* stream);

protected:
  void DoAdded(TkvDBItem* item) override;
  void AfterDelete() override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
  void UpdateStateChanged(bool entering) override;

private:
  double PlotLength() const;
  uint8_t FMixedGroups = 255;
};
