#pragma once
// The rescue model of the individual-flow calculation: its start plots, paths (with the
// people and staff of each plot) and the server's results per person, loaded and saved
// through the individual-flow schema or that calculation's file. The host calculation
// owns it, sets its schema, calculation id and connection and calls it from its own
// load, save, file, check and map operations; the model sends no BEGIN, COMMIT or delete
// of its own (the host's save first calls the schema's fn_kv_calc_before_iu).
//
// Loads may run on the host's load thread: clearing, the loaded flag and the events run
// on the main thread (a blocking hand-off), the tables load on the calling thread, and
// the items' graphics stay without parent until BindLayers.

#include <QObject>
#include <QString>

#include <functional>

class T_kv_ClassFactory;
class TkvCalcFile;
class TkvConnection;
class TkvErrorList;
class TkvEtsPathTable;
class TkvEtsPlotTable;
class TkvEtsPeopleResultTable;
class TkvGraphicObject;

class TkvEtsModel : public QObject {
  Q_OBJECT
public:
  static const QString sNoSchema;       // "Для модели спасения не установлено имя схемы БД."
  static const QString sNoPlot;         // "Не удалось найти участок с id=%s"
  static const QString sNoLayerMethod;  // "Не указан метод определения нового ID слоя"

  // Entries of the host's calculation file.
  static const QString PlotsEntry;    // "Salvation.Plots.xml"
  static const QString PathsEntry;    // "Salvation.Paths.xml"
  static const QString PeoplesEntry;  // "Salvation.Peoples.xml"

  // Statement texts; "$SCHEME_NAME$" takes the schema, "$VALUES$" a row's literals.
  static const QString sqlPlotIU, sqlPathIU, sqlPeopleIU, sqlStaffIU;
  static const QString sqlPlotSelect, sqlPathSelect, sqlPeopleSelect, sqlStaffSelect, sqlResultSelect;

  // Item kinds the layer functions get.
  enum : int { ikPlot = 0, ikPath = 1 };

  explicit TkvEtsModel(QObject* owner = nullptr);
  ~TkvEtsModel() override;

  bool Loaded() const { return FLoaded; }
  bool WithResults() const { return FWithResults; }

  TkvConnection* Connection() const { return FConnection; }
  void SetConnection(TkvConnection* connection);
  const QString& SchemeName() const { return FSchemeName; }
  void SetSchemeName(const QString& name);
  // The calculation the reads and writes are for: when set, each text the model sends
  // starts by setting var.id_calc to it; when empty the host's session has set it.
  const QString& CalcID() const { return FCalcID; }
  void SetCalcID(const QString& id) { FCalcID = id; }

  TkvEtsPlotTable* Plots() const { return FPlots; }
  TkvEtsPathTable* Paths() const { return FPaths; }
  TkvEtsPeopleResultTable* Results() const { return FResults; }

  std::function<void(TkvEtsModel* model)> OnBeginLoad;
  std::function<void(TkvEtsModel* model)> OnEndLoad;

  bool IsEmpty() const;
  // Loaded and empty, without results.
  void Clear();

  void LoadFromBase(bool withResults);
  void SaveToBase();
  void SaveToCalcFile(TkvCalcFile* file);
  // Results are never read from a file.
  void LoadFromCalcFile(TkvCalcFile* file);

  // Adds the rescue checks to the list.
  void Validate(TkvErrorList* errors);

  // The floor graphic of an item's layer (kind ikPlot or ikPath); none detaches.
  using TFindLayer = std::function<TkvGraphicObject*(QObject* host, int kind, const QString& layerID)>;
  // Moves every plot's, then every path's graphic under its floor; on the main thread.
  void BindLayers(const TFindLayer& find, QObject* host);
  // The new layer id of an item (preset with its current one); may replace the parent.
  using TAssignLayer = std::function<QString(QObject* host, int kind, TkvGraphicObject*& parent,
                                             const QString& layerID, const QString& currentLayerID)>;
  // Every item gets a new identity (written anew) and its layer's new id.
  void RenewLayerIds(const TAssignLayer& assign, QObject* host);
  // Deletes the plots and paths drawn inside the floor graphic.
  void DeleteLayerItems(TkvGraphicObject* layer);

  // Registers the editor frames of the plots and paths in a map view's factory; the
  // frames live in a library above this one, which installs the registrar.
  using TEditorRegistrar = std::function<void(T_kv_ClassFactory* factory)>;
  static void SetEditorRegistrar(TEditorRegistrar registrar);
  static void RegisterEditors(T_kv_ClassFactory* factory);

private:
  void CheckScheme() const;
  // The text with the schema and, when the calculation is known, the calculation prelude.
  QString ForCalc(const QString& sql) const;
  void SetTemplates();
  void BeginLoad();
  void EndLoad(bool loaded);
  void LoadPeopleFromBase();
  void LoadResultsFromBase();

  bool FLoaded = true;
  bool FWithResults = false;
  TkvConnection* FConnection = nullptr;
  QString FSchemeName;
  QString FCalcID;
  TkvEtsPlotTable* FPlots;
  TkvEtsPathTable* FPaths;
  TkvEtsPeopleResultTable* FResults;
};
