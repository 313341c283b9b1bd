#pragma once
// Turning a share of the fully mobile people (group 1) on selected plots into people of
// limited mobility: the rows of projections to apply, how many people each row gets, the
// check of each row against the plots and their routes, the spread of the rows over the
// plots and the four ways of choosing the persons inside a plot. No widgets: the dialog
// binds these (kv_fr_eteitmgn.h).

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class T_kv_EteItPlot;
class T_kv_People;
class T_kv_TypicalPeopleProjection;
class TkvMobilityGroup;
class TmgnProjection;
class TmgnProjectionTable;

using TmgnPeopleList = std::vector<T_kv_People*>;
using TmgnProjectionList = std::vector<TmgnProjection*>;

namespace kv_mgn {
// x / y × 100; 0 when x ≤ 0 or y ≤ 0.
double PercentOf(double x, double y);
// Half away from zero to 3 decimals.
double Round3(double value);
kvDouble Round3(const kvDouble& value);
}  // namespace kv_mgn

// One selected plot during the dialog.
class TmgnPlot {
public:
  explicit TmgnPlot(T_kv_EteItPlot* plot);

  T_kv_EteItPlot* Plot;
  // Its people of effective group 1, in table order.
  TmgnPeopleList Candidates;
  int PeopleCount = 0;
  int MGNCount = 0;
  // One entry per person still to convert here.
  TmgnProjectionList Assigned;
  double Step = 0;
  double Fill = 0;
};
using TmgnPlotList = std::vector<TmgnPlot*>;

// One kind of person of limited mobility and how many people of it the plots get.
class TmgnProjection : public TkvDBItem {
public:
  explicit TmgnProjection(TCollection* collection = nullptr);

  QString GetDisplayName() const override;
  QString GetName() const override { return GetDisplayName(); }

  TmgnProjectionTable* GetProjectionTable() const;
  void SetMobilityGroup(const kvInt& id);
  void SetAuto(bool value);
  void ResetToExisting();

  bool Auto = false;
  TmgnPlotList Plots;
  kvDouble A;
  kvDouble C;
  kvDouble F;
  TkvMobilityGroup* MobilityGroup = nullptr;
  kvInt MobilityGroupID;
  QString MobilityGroupName;
  T_kv_TypicalPeopleProjection* TypicalProjection = nullptr;
  QString TypicalName;
  kvDouble Percent;
  kvInt Count;
  bool Manual = false;
  kvInt ExistingCount;
  kvDouble ExistingPercent;
  // The people one confirmation still has to place; Count itself is never consumed, so a
  // confirmation that is called off leaves the row as the user set it.
  int Pending = 0;
};

class TmgnProjectionTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TmgnProjectionTable(QObject* owner = nullptr);

  TmgnProjection* GetProjection(int index) const { return static_cast<TmgnProjection*>(GetItem(index)); }

  TmgnProjection* Find(T_kv_TypicalPeopleProjection* typical, const kvDouble& a, const kvDouble& c, const kvDouble& f,
                       const kvInt& group) const;
  TmgnProjection* FindOrAdd(T_kv_TypicalPeopleProjection* typical, const kvDouble& a, const kvDouble& c,
                            const kvDouble& f, const kvInt& group, int n);
  void AddTypical(T_kv_TypicalPeopleProjection* entry);
  // Every catalogue entry not of group 1 (the catalogue read when needed).
  void AddCatalogue();
  void AddFromPlots(const TmgnPlotList& plots);
  void SetDesired(int n);
  void Recalculate();
  // The automatic row with the fewest people, the earliest on ties; none without one.
  TmgnProjection* NextAutoRow() const;

  int PeopleTotal = 0;
  int Desired = 0;
  int Total = 0;
  double TotalPercent = 0;
  // The owner's totals follow each recalculation.
  std::function<void(TmgnProjectionTable* sender)> OnTotalsChanged;
};

// Chooses persons inside one plot and gives each one row.
class TmgnMethod {
public:
  virtual ~TmgnMethod() = default;
  // True when at least one person was changed.
  virtual bool Allocate() = 0;
  // The person takes the row's sizes, group and typical projection.
  static void ApplyProjection(T_kv_People* person, TmgnProjection* row);

  // Empty entries are persons already converted.
  TmgnPeopleList People;
  TmgnProjectionList Projections;
};

class TmgnMethodRandom : public TmgnMethod {
public:
  bool Allocate() override;
  // Unset: each call seeds a generator of its own from the clock.
  std::optional<uint64_t> Seed;
};

class TmgnMethodFromStart : public TmgnMethod {
public:
  bool Allocate() override;
};

class TmgnMethodFromEnd : public TmgnMethod {
public:
  bool Allocate() override;
};

class TmgnMethodProportional : public TmgnMethod {
public:
  bool Allocate() override;
};

// "Не установлен метод распределения людей."
extern const char* const KvMgnNoMethod;

// One confirmation: rows checked against the plots, spread over them, applied.
class TmgnAllocator {
public:
  TmgnAllocator(const TmgnPlotList& plots, TmgnProjectionTable* table, int peopleTotal, TmgnMethod* method);
  ~TmgnAllocator();

  // True when the allocation ran.
  bool Execute();
  bool CheckRows();
  // The person gets through the plot and on along some permitted link to an exit.
  bool PathFits(T_kv_EteItPlot* plot, T_kv_People* person);
  void DistributeProjection(TmgnProjection* row);
  void ApplyToPlot(TmgnPlot* plot);

  const TmgnPlotList& Plots;
  TmgnProjectionTable* Table;
  int PeopleTotal;
  int Remaining = 0;
  std::unique_ptr<T_kv_People> TempPerson;
  TmgnMethod* Method;
  // The yes/no question on rows that fit no plot; No without one.
  std::function<bool(const QString& text)> Ask;

private:
  enum class TFit : uint8_t { OnPath, Fits, NoFit };
  struct TWalk {
    bool Fits = false;
    // The shallowest plot of the current route the walk ran into (a loop); INT_MAX for none.
    int LoopDepth = 0;
  };
  struct TWalkFrame {
    T_kv_EteItPlot* Plot;
    int Depth;
    size_t Next;
    int LoopDepth;
  };
  TWalk Walk(T_kv_EteItPlot* start, int depth);
  // False with the plot's answer when it is known at once; else the plot goes on the stack.
  bool Enter(T_kv_EteItPlot* plot, int depth, TWalk& answer);

  T_kv_People* FWalkPerson = nullptr;
  std::vector<TWalkFrame> FWalkStack;
  int FWalkGroup = 0;
  std::unordered_map<T_kv_EteItPlot*, std::pair<TFit, int>> FWalkState;
};
