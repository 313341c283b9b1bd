#pragma once
// Plots of the individual-flow model: a plot of the plot network with the parameters of
// the people who start on it, its persons, the results that concern it and their maxima.
// Unset parameters fall back to the calculation's (plot, then person).

#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/kv_nullable.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/plots/kv_plotnetwork.h"

class TkvCalculation;
class TkvErrorList;
class TkvMobilityGroup;
struct TkvEteItLocator;

// What plots and persons take from their calculation; the individual-flow calculation
// implements it.
class IkvEteItCalculation {
public:
  virtual ~IkvEteItCalculation() = default;
  virtual TkvCalculation* AsCalculation() = 0;
  virtual kvDouble GetA() const = 0;
  virtual kvDouble GetC() const = 0;
  virtual kvDouble GetT0() const = 0;
  virtual kvDouble GetPeopleProjection() const = 0;
  virtual kvInt GetMobilityGroupID() const = 0;
  virtual QString GetTypicalProjectionID() const = 0;
  // Above 0: floors, vertices and sloped sizes.
  virtual int GetModelVersionData() const = 0;
  // A plot with a crowd of 6 minutes and more was read with results.
  virtual void SetCongestedFlag() = 0;
  // The catalogue row of the calculation's group (the catalogue loaded first); null when
  // absent.
  virtual TkvMobilityGroup* GetMobilityGroup();
  // The selected plot or link changed.
  virtual void NotifySelection() {}
};

class T_kv_EteItPlotTable;

// "Для участка не указан расчёт."
extern const char* const KvEteItPlotWithoutCalc;
// "Неизвестный тип участка '%s'"
extern const char* const KvEteItUnknownPlotType;

class T_kv_EteItPlot : public T_kv_Plot {
public:
  explicit T_kv_EteItPlot(TCollection* collection = nullptr);
  ~T_kv_EteItPlot() override;

  void DoAssign(TkvDBItem* source) override;
  void InitNew() override;
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  void SetName(const QString& value) override;
  void ClearID() override;
  void SaveToStream(QIODevice* stream) override;
  void LoadFromStream(QIODevice* stream) override;
  void SizesChanged() override;
  // The individual-flow outline (kv_eteitgraphics.h).
  TEtePolyLine* CreateGraphic() override;
  // The table's OnRowDeleting hears of it first.
  void DoDeleting() override;

  // Copy from another plot (people and state bits 1 and 10 included).
  void Assign(T_kv_EteItPlot* source);
  void CopyFields(T_kv_EteItPlot* source);

  T_kv_EteItPlotTable* GetEteItPlotTable() const;
  // The table's calculation, else Calculation; raises without either.
  IkvEteItCalculation* GetCalculation() const;
  // Persons a reset left to be generated are made first.
  T_kv_PeopleTable* GetPeople() const;
  T_kv_PeopleResultList* GetResults();
  T_kv_PeopleResultList* FindResults() const { return FResults.get(); }

  kvDouble GetA() const;
  kvDouble GetC() const;
  kvDouble GetT0() const;
  kvDouble GetPeopleProjection() const;
  kvInt GetMobilityGroupID() const;
  QString GetTypicalProjectionID() const;
  // The catalogue row of the effective group; null when absent.
  TkvMobilityGroup* GetMobilityGroup() const;

  QString GetCaption() const;
  void SetPeopleCount(const kvInt& value);
  void SetT0(const kvDouble& value);
  void SetMobilityGroupID(const kvInt& value);
  bool SyncPeopleCount(bool signal, bool notify);
  void SyncFromPeople();
  void ResetPeople();
  void ClearPeople(bool resetParameters);
  double GetArea() const;
  bool UsesSlopedDimensions() const;
  int GetShownPeopleCount() const;
  int GetRole() const;
  int GetSchemeKind() const;
  bool IsStartPlot() const { return InputLinks().empty(); }
  // The network walks (loop-safe, kv_eteitmodel.h).
  bool IsUpstream(const T_kv_Plot* other) const;
  int GetPathDepth() const;
  // The type's caption from the plot-type catalogue.
  QString GetTypeName() const;
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool value);
  // The record's times raise the plot's maxima (strictly larger only).
  void AddResultTimes(const T_kv_PeopleResult* result);
  // Whether the table keeps floors, vertices and exit edges.
  bool IsFloorBased() const;
  // The link the plot leaves by: the one into a final opening, else the first into an
  // opening, else the first; without links a new one into a new final opening. The
  // others go with removeOthers; an openingWidth above 0 widens the link's opening.
  // None without a link table.
  TkvPlotLink* EnsureExitLink(bool removeOthers, double openingWidth);
  // The plot's own checks (kv_eteitchecks.cpp).
  void Validate(TkvErrorList* errors, const TkvEteItLocator& locator);
  // people_count above 0 or a person in the table.
  bool HasPeople() const;
  // A person of the plot has a mobility group other than 1 (the people table's
  // HasOtherGroups, without generating waiting persons).
  bool PeopleHaveOtherGroups() const;

  // The most persons a plot's stream may have generated from its count, and all the plots
  // of one stream together: damaged counts would otherwise make millions.
  static constexpr int MaxStreamGeneratedPeople = 100000;
  // Base block and the plot's own fields outside a floor-based table, without people.
  static constexpr qint64 MinStreamBytes = 8 + 1 + 8 + 1 + 3 * 8 + 10 * 9 + 4 + 3 * 5 + 2 + 2 * 9;

  IkvEteItCalculation* Calculation = nullptr;
  bool set_peoples_manually = false;
  kvDouble a;
  kvDouble c;
  kvInt id_mobility_group;
  kvDouble t0;
  QString id_typical_pp;
  kvDouble people_projection;
  kvInt people_count;
  int PassingCount = 0;
  QString Note;
  kvDouble t_z;
  kvDouble MaxExitTime;
  kvDouble MaxLagTime;
  kvDouble MaxTransitTime;
  bool Congested = false;
  bool HasCrowdVictims = false;
  QRect SchemeRect;

private:
  friend class T_kv_EteItPlotTable;
  // A reset into an empty table never handed out (a plot just read) keeps the count and
  // what the persons take from the plot; they are made when the table is first asked
  // for. A large calculation resets hundreds of thousands of persons seldom looked at.
  struct TPendingPeople {
    int Count = 0;
    TkvEteItPlotSnapshot Snapshot;
  };
  void GeneratePeople(int count);
  bool CanDeferPeople() const;
  std::unique_ptr<T_kv_PeopleTable> FPeople;
  mutable std::optional<TPendingPeople> FPending;
  mutable bool FPeopleShown = false;
  std::unique_ptr<T_kv_PeopleResultList> FResults;
  bool FSelected = false;
};

class T_kv_EteItPlotTable : public T_kv_PlotTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_EteItPlotTable(QObject* owner = nullptr);
  ~T_kv_EteItPlotTable() override;

  T_kv_EteItPlot* GetEteItPlot(int index) const { return static_cast<T_kv_EteItPlot*>(GetItem(index)); }
  // The owner as an individual-flow calculation; none otherwise.
  IkvEteItCalculation* GetCalculation() const;

  // The calculation sets it (model_version_data above 0).
  bool FloorBased = false;
  // Set while the table is written to or read from a calculation file.
  bool FileForm = false;
  // Set while the table's stream is read when the persons of its individual plots follow
  // in a stream of their own: the plots step over theirs.
  bool PeopleFollow = false;

  // A stream of plots begins (a load or a paste): the persons its plots generate from
  // their counts are counted from none against the cap of one stream.
  void BeginStreamPeople() { FStreamGeneratedPeople = 0; }

  int GetTotalPeopleCount() const;
  int GetMaxPathDepth() const;
  int64_t CountPaths() const;
  T_kv_EteItPlot* FindPlotAt(int x, int y) const;
  T_kv_EteItPlot* GetSelectedPlot() const { return FSelected; }
  void SetSelectedPlot(T_kv_EteItPlot* plot);
  int DeleteIsolatedOpenings();
  // The checks of the network (kv_eteitchecks.cpp). Without a list the route walk only
  // counts the people passing each plot and sets the error marks.
  void CheckDuplicateNumbers(TkvErrorList* errors, const TkvEteItLocator& locator);
  void CheckRoutes(TkvErrorList* errors, const TkvEteItLocator& locator);
  void CountPassingPeople();

  std::function<void(T_kv_EteItPlotTable* sender)> OnSelectionChanged;
  // Told of each plot and link of the network about to be deleted, before the deletion
  // releases its graphics and its links: an undo record keeps what it needs then.
  std::function<void(TEteDBItem* row)> OnRowDeleting;
  void RowDeleting(TEteDBItem* row) {
    if (OnRowDeleting) OnRowDeleting(row);
  }

protected:
  void RowRemoved(TkvDBItem* row) override;
  void BeforeLoad() override { BeginStreamPeople(); }

private:
  friend class T_kv_EteItPlot;
  void PlotGone(T_kv_EteItPlot* plot);
  T_kv_EteItPlot* FSelected = nullptr;
  int64_t FStreamGeneratedPeople = 0;
};
