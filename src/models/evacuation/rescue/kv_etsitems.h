#pragma once
// The rescue of non-mobile people: start plots where they lie, chains of paths along
// which staff carry them out, and the trips and times the client computes itself.
// Lengths in m, speeds in m/min, times in min. Main thread, except the table loads.

#include "models/evacuation/rescue/kv_etepeople.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TkvEtsPath;
class TkvEtsPathTable;
class TkvEtsPlotTable;
class TkvEtsPeopleTable;
class TkvEtsPersonalsTable;

// ---- path types

enum : int { etsPathHorizontal = 1, etsPathStairUp = 2, etsPathStairDown = 3 };

struct TkvEtsPathSpeeds {
  int Key;
  const char* Name;
  double SpeedWithPeople;
  double SpeedWithoutPeople;
};

// The path types in order, ending with key 0 and an empty name.
extern const TkvEtsPathSpeeds KvEtsPathTypes[4];
QString GetPathTypeName(int key);
// None for key 0 and unknown keys.
const TkvEtsPathSpeeds* FindPathSpeeds(int key);
// Null when the key has no row.
kvDouble GetDefaultSpeed(int key, bool withPeople);
// The allowable trip count of a floor ("N_рейс,доп").
int GetAllowableRunCount(int floor);
// ceil((nonMobile / staff) * 2) for staff > 0, else 0.
int CalcMaxRunCount(int nonMobile, int staff);

inline constexpr double EtsDefaultHandlingTime = 0.15;

// To 4 decimals: halves to even (path lengths, result times), halves away from zero
// (L, L_max, t_max).
double EtsRoundHalfEven(double value);
double EtsRoundHalfAway(double value);

// "Не указана таблица участков спасения", "Не указана таблица путей спасения"
extern const char* const KvEtsNoPlotTable;
extern const char* const KvEtsNoPathTable;
// "Соединение пути спасения '%s' с '%s' зацикливает эвакуационный путь"
extern const char* const KvEtsPathLoop;

// ---- items

// Plots and paths: a numbered item on one floor of the plan map.
class TkvEtsCustomPlot : public TkvEtePlot {
public:
  explicit TkvEtsCustomPlot(TCollection* collection = nullptr);

  const QString& GetLayerID() const { return FLayerID; }
  void SetLayerID(const QString& id) { FLayerID = id; }

protected:
  QString FLayerID;
};

class TkvEtsPlot : public TkvEtsCustomPlot {
public:
  explicit TkvEtsPlot(TCollection* collection = nullptr);
  ~TkvEtsPlot() override;

  // The first path; the pending id is resolved on first use.
  TkvEtsPath* GetPath();
  TkvEtsPath* CurrentPath() const { return FPath; }
  const QString& PendingPathID() const { return FPathID; }
  void SetPath(TkvEtsPath* path);

  const kvInt& GetFloor() const { return FFloor; }
  void SetFloor(const kvInt& value);
  const kvDouble& GetTimeLaying() const { return FTimeLaying; }
  void SetTimeLaying(const kvDouble& value);
  const kvDouble& GetTimeShifting() const { return FTimeShifting; }
  void SetTimeShifting(const kvDouble& value);
  // Stored once both tables have somebody; never recomputed after.
  const kvInt& GetMaxRunCount();
  void SetMaxRunCount(const kvInt& value);
  const kvInt& GetAllowableRunCount() const { return FAllowableRunCount; }
  void SetAllowableRunCount(const kvInt& value);

  // Computed once, on the first read of a null value.
  const kvDouble& GetPathLength();
  const kvDouble& GetRescueTime();
  const kvDouble& GetMaxTripLength();
  const kvDouble& GetMaxTripTime();
  void Calculate();
  // Set by the result table.
  void SetRescueTime(const kvDouble& value) { FRescueTime = value; }

  TkvEtsPeopleTable* GetPeoples() const { return FPeoples.get(); }
  TkvEtsPersonalsTable* GetStaff() const { return FStaff.get(); }
  TkvEtsPlotTable* GetPlotTable() const;

  // Also renews the people's ids and marks them new.
  void ClearID() override;
  void WriteFields(TkvDBFields* fields) override;
  void ReadFields(TkvDataSet* dataSet) override;
  TkvGraphicObject* CreateGraphic() override;
  void GetDefaultName(int n, QString& out) const override;

private:
  friend class TkvEtsPath;
  friend class TkvEtsPathTable;
  // The pending id looked up through `find`.
  TkvEtsPath* ResolvePath(const std::function<TkvEtsPath*(const QString&)>& find);

  kvInt FFloor;
  kvDouble FTimeLaying{EtsDefaultHandlingTime};
  kvDouble FTimeShifting{EtsDefaultHandlingTime};
  kvInt FMaxRunCount;
  kvInt FAllowableRunCount;
  TkvEtsPath* FPath = nullptr;
  QString FPathID;
  kvDouble FPathLength;
  kvDouble FRescueTime;
  kvDouble FMaxTripLength;
  kvDouble FMaxTripTime;
  std::unique_ptr<TkvEtsPersonalsTable> FStaff;
  std::unique_ptr<TkvEtsPeopleTable> FPeoples;
};

class TkvEtsPath : public TkvEtsCustomPlot {
public:
  explicit TkvEtsPath(TCollection* collection = nullptr);
  ~TkvEtsPath() override;

  TkvEtsPath* GetNextPath() const { return FNextPath; }
  const QString& PendingNextPathID() const { return FNextPathID; }
  // Refuses a loop (not while loading) and moves the end onto the target's start.
  void SetNextPath(TkvEtsPath* path);
  TkvEtsPlot* GetPlot() const { return FPlot; }
  void SetPlot(TkvEtsPlot* plot);
  const std::vector<TkvEtsPath*>& InPaths() const { return FInPaths; }

  // Start to end, 4 decimals, halves to even.
  double GetLength();
  void SetLength(double length);
  bool IsHorizontal() const { return FType.Value() == etsPathHorizontal && !FType.IsNull(); }
  bool IsStair() const;
  // Null for a horizontal path.
  kvDouble GetLadderHeight() const;
  void SetLadderHeight(const kvDouble& value);
  const kvDouble& GetSpeedWithPeople() const { return FSpeedWithPeople; }
  void SetSpeedWithPeople(const kvDouble& value);
  const kvDouble& GetSpeedWithoutPeople() const { return FSpeedWithoutPeople; }
  void SetSpeedWithoutPeople(const kvDouble& value);
  // Whether linking this path to target would close a loop; with raise, raises instead.
  bool CheckCycle(TkvEtsPath* target, bool raise);
  bool IsReachable() const { return FPlot || !FInPaths.empty(); }
  bool IsFinal() const { return IsReachable() && !FNextPath; }
  bool LeadsFrom(const TkvEtsPlot* plot) const;
  TkvEtsPathTable* GetPathTable() const;
  // The most steps a walk along the chain may take: the paths of the table.
  int WalkLimit() const;

  void WriteFields(TkvDBFields* fields) override;
  void ReadFields(TkvDataSet* dataSet) override;
  TkvGraphicObject* CreateGraphic() override;
  void GetDefaultName(int n, QString& out) const override;
  // Keeps the connected ends of the neighbours on this path's ends.
  void DoReadGraphic() override;

private:
  friend class TkvEtsPlot;
  friend class TkvEtsPathTable;
  // Sets the link without checks or vertex moves (link resolution after a load).
  void LinkNext(TkvEtsPath* path);

  kvDouble FLadderHeight;
  kvDouble FSpeedWithPeople{70.0};
  kvDouble FSpeedWithoutPeople{100.0};
  TkvEtsPath* FNextPath = nullptr;
  QString FNextPathID;
  TkvEtsPlot* FPlot = nullptr;
  std::vector<TkvEtsPath*> FInPaths;
  bool FMovingNeighbours = false;
};

// ---- tables

class TkvEtsPlotTable : public TkvEtePlotTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvEtsPlotTable(QObject* owner = nullptr);
  TkvEtsPathTable* GetPartner() const { return FPartner; }
  void SetPartner(TkvEtsPathTable* table) { FPartner = table; }
  TkvEtsPlot* GetPlot(int index) const { return static_cast<TkvEtsPlot*>(GetItem(index)); }

private:
  TkvEtsPathTable* FPartner = nullptr;
};

class TkvEtsPathTable : public TkvEtePlotTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvEtsPathTable(QObject* owner = nullptr);
  TkvEtsPlotTable* GetPartner() const { return FPartner; }
  void SetPartner(TkvEtsPlotTable* table) { FPartner = table; }
  TkvEtsPath* GetPath(int index) const { return static_cast<TkvEtsPath*>(GetItem(index)); }

  // Links the loaded paths to their next paths and the plots to their first paths; a
  // stored loop loses its closing link (logged), so that no chain goes round.
  void ResolveLinks();
  // Drops (and logs) the link that closes each loop of next paths.
  void BreakLoops();

protected:
  void AfterLoad() override;

private:
  TkvEtsPlotTable* FPartner = nullptr;
};

// ---- geometry

// Whether the path's start lies inside the plot outline (XY, even-odd).
bool IsPointInPlot(TkvEtsPlot* plot, TkvEtsPath* path);
// Moves the path's start to the centre of the plot's bounds when it lies outside.
void PlacePathStartInPlot(TkvEtsPlot* plot, TkvEtsPath* path);
