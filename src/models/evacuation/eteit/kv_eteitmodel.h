#pragma once
// The individual-flow evacuation calculation (kind 8): plots drawn on floors, the links
// between them, the people who start on the plots, the rescue sub-model and the
// calculation-wide people parameters that plots and persons fall back to. The server runs
// the calculation; the object prepares, stores and caches the data.
//
// Threads: the framework's load and save run in its background thread, the rest on the
// main thread.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "calc/kv_calculation.h"
#include "core/kv_errorlist.h"
#include "core/kv_nullable.h"
#include "models/evacuation/eteit/kv_eteitchecks.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/eteit/kv_eteitreport.h"
#include "models/common/kv_modelrecords.h"

class QIODevice;
class T_kv_Plot;
class T_kv_PlotTable;
class TkvLinkTable;
class TkvEtsModel;
class TkvDBFields;
class TkvDataSet;
class T_kv_EteIt_Map;
class TkvMobilityGroup;
class Tj_pg_db;
class TkvQuery;


class TkvEteItModel : public TkvCalculation, public IkvEteItCalculation {
  Q_OBJECT
public:
  static constexpr int KindCode = 8;
  static constexpr int CacheDataVersion = 4;
  // Cache parts beside the calculation's own record.
  static const QString PlotsPart;   // "plots"
  static const QString LinksPart;   // "links"
  static const QString PeoplePart;  // "peoples"

  // What SetDefaults applies; its id_typical_pp is not applied (the calculation keeps none).
  struct TDefaults {
    QString id_typical_pp;
    int id_mobility_group = 1;
    double people_projection = 0.125;
    double count_step = 0.0001;
    double max_calc_time = 60;
    double a = 0.5;
    double c = 0.32;
    double t0 = 0;
  };

  explicit TkvEteItModel(QObject* owner = nullptr);
  ~TkvEteItModel() override;

  // ---- TkvCalculation -------------------------------------------------------------
  void GetFileType(TkvCalcTypeInfo& info) override;
  void EndLoad(bool success) override;
  void EndReadFile(TkvCalcFile* file, bool success) override;
  void BeginLoad() override;
  void BeginReadFile(TkvCalcFile* file) override;
  void ClearData() override;
  void SetDefaults() override;
  bool LoadCacheData(QIODevice* stream) override;
  void SaveCacheData(QIODevice* stream) override;
  void PrepareData() override;
  bool HasData() override { return model_version_data > 0; }
  // kv_eteitstorage.cpp: the server load and save.
  void LoadData(TkvQuery* query) override;
  void SaveData(TkvQuery* query) override;
  // Main thread, before the save's thread starts: the values the rows work out on first
  // use (passage widths and ends, person positions, people counts) are worked out here,
  // where the drawing they come from lives.
  void PrepareSave() override;

  // ---- server start, status, copy and the model file (kv_eteitresults.cpp, kv_eteitfile.cpp)
  void StartOnServer(TkvQuery* query) override;
  bool QueryStatus(TkvQuery* query, int& status) override;
  // Export into the network models ("TF_CALC_NET", "TF_CALC_NET_MS"); raises with the
  // reasons when the calculation cannot be exported.
  bool DoCopyOnServer(TkvQuery* query, const QString& targetFileTypeKey, const QString& newName) override;
  void CreateCalcFile(TkvCalcFile*& file) override;

  // The results part of a load: server persons, their people rows, results, crowds and
  // the orders, with the progress texts. Raises on rows that name no person.
  void LoadServerResults(TkvQuery* query);
  void LoadSystemPeople(TkvQuery* query);
  void LoadResults(TkvQuery* query);
  void LoadDiedPeople(TkvQuery* query);
  // People, their result tables and the plots' result lists, larger exit times first.
  void SortResultOrders();
  // The person numbered `number`: at that position when it matches, else the first one;
  // raises when none.
  static T_kv_People* FindPersonByIndex(const T_kv_PeopleList& list, int64_t number);
  static T_kv_People* FindPersonByID(const T_kv_PeopleList& list, const QString& id);

  // Report orders through LegacyDB, which the editor sets; failures are shown, never raised.
  bool LoadReportOrders();
  bool SaveReportOrder(const TkvEteItReportOrder& order);
  bool DeleteReportOrder(int index);

  // The reasons (one line each) why the network models cannot take the calculation.
  bool CanExport(QString& reasons);
  bool ExportToNetworkModel(bool multiStream);

  TkvEteItReportFormat ReportFormat;
  TkvRecordArray<TkvEteItReportOrder> ReportOrders;
  int CurrentReportOrder = -1;
  Tj_pg_db* LegacyDB = nullptr;
  // Null until results are loaded; present and empty when nobody was caught in a crowd.
  std::unique_ptr<T_kv_PeopleList> DiedPeople;
  // ---- end of server start, status, copy and the model file

  // ---- IkvEteItCalculation --------------------------------------------------------
  TkvCalculation* AsCalculation() override { return this; }
  kvDouble GetA() const override { return a; }
  kvDouble GetC() const override { return c; }
  kvDouble GetT0() const override { return t0; }
  kvDouble GetPeopleProjection() const override { return people_projection; }
  kvInt GetMobilityGroupID() const override { return id_mobility_group; }
  QString GetTypicalProjectionID() const override { return id_typical_pp; }
  int GetModelVersionData() const override { return model_version_data; }
  void SetCongestedFlag() override { HasCongestion = true; }

  // ---- own operations -------------------------------------------------------------
  // The catalogue row of the group, an id the catalogue does not know made its default
  // group first; null when the catalogue has none.
  TkvMobilityGroup* GetMobilityGroup() override;
  void SetMobilityGroup(const kvInt& group);
  // SyncPeopleCount on every plot; the number of plots.
  int UpdatePeopleCounts();
  // Notification 8 while the object is not being destroyed.
  void NotifySelection() override;
  // End of a server load or a file read; a second run changes nothing.
  void FinishLoading(bool ok);
  // The checks of the whole model before a save or a start.
  void Validate(TkvErrorList* errors, const TkvEteItLocator& locator);
  // First step of a save after a failed one: every row is written anew.
  void MarkAllNew();
  // Links People, the persons' plots and the result records after a cache read.
  void RebuildResults();
  // Every person of the model by its largest exit time, larger first.
  void SortPeople();
  // Inside an update bracket of the map, the rescue items move under the floors they name.
  void LinkRescueGraphics();

  // ---- server storage (kv_eteitstorage.cpp) ------------------------------------------
  // The calculation row: the server form is the 17 values of fn_kv_calcs_iu; the file
  // form leaves out the operator and acad_data and adds the names, the data version and
  // the result times. report_format is rebuilt from ReportFormat first.
  void WriteFields(TkvDBFields* fields, bool toFile);
  // By column name; the report settings are parsed from report_format every time.
  void ReadFields(TkvDataSet* dataSet, bool fromFile);
  // A stamp on the server differs from the one the model holds.
  bool ServerDataChanged(TkvQuery* query);
  // The people of a calculation without results; rows of unknown plots are skipped.
  void LoadPeople(TkvQuery* query);
  // The bulk writes of a save; each gives the number of rows it wrote.
  int SavePlots(bool full);
  int SaveLinks(bool full);
  int SavePeople(bool full);

  // ---- data -------------------------------------------------------------------------
  int model_version_data = 1;
  T_kv_EteItPlotTable* Plots = nullptr;  // child object
  T_kv_EteItLinkTable* Links = nullptr;  // child object
  T_kv_EteIt_Map* Map = nullptr;
  bool HasDrawing = true;
  T_kv_PeopleList People;  // not owning
  QString plots_od;
  QString links_od;
  QString people_od;
  bool FullSaveNeeded = false;
  bool SaveFailed = false;
  TkvEtsModel* Rescue = nullptr;  // child object
  kvInt id_mobility_group;
  QString id_typical_pp;
  QString acad_data;
  QString report_format;
  QString after_calc_mode;
  QString people_data_name;
  QString people_result_name;
  kvDouble count_step;
  kvDouble people_projection;
  kvDouble t0;
  kvDouble max_calc_time;
  kvDouble a;
  kvDouble c;
  kvInt calc_time_second;
  kvInt64 evac_time_second;
  bool HasCongestion = false;
  TDefaults Defaults;

private:
  void ApplyDefaults();
  void SetRanges();
  // The session statement of a load or a save; a load of a saved version adds its tid.
  QString SessionPrelude(bool withVersion) const;
  // LoadData after the session statement.
  void LoadSession(TkvQuery* query);
  // The server's stamps become the model's.
  void ReadStamps(TkvQuery* query);
  // After COMMIT: every row stored as it is, the deleted ones forgotten.
  void MarkAllStored();
  // The parts of a cache read; false when one is missing.
  bool LoadPart(const QString& name, const QString& stamp, const std::function<void(QIODevice*)>& read);
  void SavePart(const QString& name, const QString& stamp, const std::function<void(QIODevice*)>& write);
  bool CachesPeopleOf(T_kv_EteItPlot* plot) const;

  bool FDestroyingModel = false;
};

// Walks over a plot network. Each plot is entered once per walk, so a network with a loop
// (refused when drawn, possible when loaded) answers too: a link back into the route being
// walked is not followed.
namespace kv_eteit {

// Following the plot's incoming links backwards reaches `other`.
bool IsUpstream(const T_kv_Plot* plot, const T_kv_Plot* other);

// The plots that reach one another along the links, found in one pass over the network
// of the given plots: the loop check of every link of a large network without a walk each.
class TUpstreamIndex {
public:
  explicit TUpstreamIndex(const std::vector<const T_kv_Plot*>& plots);
  // Every plot a link of the table joins.
  static TUpstreamIndex OfLinks(const TkvLinkTable* links);
  // IsUpstream(from, to); without a walk for the ends of a link of the network.
  bool IsUpstream(const T_kv_Plot* from, const T_kv_Plot* to, const TkvPlotLink* link) const;

private:
  TStrongComponents<const T_kv_Plot> FComponents;
};
// 1 plus the largest depth among the plots its connected outgoing links lead to.
int GetPathDepth(const T_kv_Plot* plot);
// The largest depth over the plots without incoming links; 0 without plots.
int GetMaxPathDepth(const T_kv_PlotTable* table);
// Routes from the plot: 1 for a plot without onward plots, else the sum over them.
int64_t CountPaths(const T_kv_Plot* plot);
// The sum over the plots without incoming links.
int64_t CountPaths(const T_kv_PlotTable* table);

}  // namespace kv_eteit
