#pragma once
// The field-model calculation: owns its drawing, its parameters row and report options,
// and the order its row, floors and objects load and save in; starts and exports it.

#include "calc/kv_calculation.h"
#include "core/kv_nullable.h"
#include "models/field/drawing/kv_polmodellink.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QDateTime;
class TkvCombustibleInstance;
class TkvConnection;
class TkvPolDBTriangle;
class TkvPolFreeVolume;
class TkvPolMap;
class TkvPolMapTable;
class TkvPolFirePlane;
class TkvPolModelParams;
class TkvPolModelResult;
class TkvPolReport;
class TkvQuery;
class TkvXMLDocument;

// The schema of the field model's server data; the FDS model passes its own.
extern const QString kvPolFieldSchemaName;

// The session text in front of a save's writes: calculation, acting user and client address
// (the application's), each put in as one literal.
QString KvPolSessionPrelude(const QString& calcId);
// The session text in front of a load's reads.
QString KvPolCalcIdPrelude(const QString& calcId);
// The text that asks the views for a saved version: the id as one literal.
QString KvPolTIDPrelude(const QString& tid);
// The default name of a new calculation at that moment: "Расчёт от DD.MM.YYYY HH:MM:SS".
QString KvPolDefaultCalcName(const QDateTime& moment);

class TkvPolModel : public TkvCalculation, public IkvPolModelLink {
  Q_OBJECT
public:
  explicit TkvPolModel(QObject* owner = nullptr, const QString& schemaName = kvPolFieldSchemaName);
  ~TkvPolModel() override;

  void GetFileType(TkvCalcTypeInfo& info) override;
  // When ok: AfterLoad; a calculation without status in the old format builds its 3D
  // model again.
  void EndLoad(bool success) override;
  // Name, description, stages, drawing, free volume, results and versions gone; the report
  // options back to their defaults.
  void ClearData() override;
  // A new calculation: defaults, the catalogue, a dated name, one floor, a 3D model to
  // build, the report request.
  void SetDefaults() override;
  void AfterOpen() override { AfterLoad(); }
  // A TkvPolModelFile (kv_polmodelfile.cpp).
  void CreateCalcFile(TkvCalcFile*& file) override;
  // When ok: the 3D model is built again (the file holds none).
  void EndReadFile(TkvCalcFile* file, bool success) override;
  // Export to FDS: only with the user's right and for "TF_CALC_FDS" (any case).
  bool DoCopyOnServer(TkvQuery* query, const QString& targetFileTypeKey, const QString& newName) override;
  // On the calculation's thread: the session prelude (and a saved version asked for, once),
  // the parameters row ("Расчёт не найден." without one), LoadDrawing, the results bound
  // for status 3 or 5, the versions.
  void LoadData(TkvQuery* query) override;
  // Data from a file or another calculation made new: version 1, every id cleared, links
  // made again, a 3D model to build.
  void PrepareData() override;
  // On the calculation's thread, one transaction on the query's connection: BEGIN, the
  // session prelude, the clear of the stored drawing (not for a new calculation), the
  // parameters row, SaveDrawing, the edit log, the version, COMMIT. A failure rolls back
  // and raises again with the server's text.
  void SaveData(TkvQuery* query) override;
  // The four quoted values of fn_calcs_start_u; no answer read.
  void StartOnServer(TkvQuery* query) override;
  // The status the start left, so that a running calculation is watched until it ends.
  bool QueryStatus(TkvQuery* query, int& status) override;
  // Every table and list of the drawing, the free volume and the results on the new
  // connection.
  void ConnectionChanged() override;
  // The section title := the name, the end second := max_calc_time_second.
  void FillReportRequest(TkvReport* report) override;
  const QMetaObject* GetReportClass() override;
  bool HasData() override { return true; }

  // ---- introduced slots ----
  virtual TkvPolModelParams* CreateParams();
  // A load of no owner.
  virtual TkvCombustibleInstance* CreateCombustible();
  // The schema of every $SCHEME_NAME$ statement.
  virtual QString GetSchemeName() const { return FSchemaName; }
  // The user's right to the file type "TF_CALC_FDS".
  virtual bool CanExportToFds();

  // version null or 0: data written before the current format.
  bool IsOldFormat() const;
  // After a load or an opened file: a floor at least, the report options from the
  // parameters' report_format (an empty text keeps the defaults), the kind layers, the
  // drawing's settings. Main thread.
  void AfterLoad();
  // Made with the schema name on first need.
  TkvPolModelResult* NeedResults();

  TkvPolModelParams* GetParams() const { return FParams.get(); }
  TkvPolReport* GetReport() const { return FReport.get(); }
  // Null until a calculation with results was loaded, and again after ClearData.
  TkvPolModelResult* GetResults() const { return FResults.get(); }
  const kvInt& GetIdStage() const { return FIdStage; }
  void SetIdStage(const kvInt& stage) { FIdStage = stage; }
  const kvInt& GetIdStageVideo() const { return FIdStageVideo; }
  void SetIdStageVideo(const kvInt& stage) { FIdStageVideo = stage; }
  // False for the FDS model: no heat-flux chart in its reports.
  bool HasHeatFlux() const { return FHasHeatFlux; }

  // On the main thread before the save's thread starts: Build3DBeforeSave, then the
  // parameters' free-graphics stream and free volume settled for the save thread.
  void PrepareSave() override;
  // With the 3D model to rebuild: Build3D, not quiet; otherwise the images' links and the
  // labels when out of date. Main thread.
  bool Build3DBeforeSave();
  // When the drawing asks for a rebuild: the free volume's Rebuild on the main thread, its
  // quiet flag := quiet meanwhile. Any thread.
  void Build3D(bool quiet);

  // Made with the model on its thread, freed with it.
  TkvPolMap* GetMap() const { return FMap; }
  // The drawing's free volume: made and freed with the drawing.
  TkvPolFreeVolume* GetFreeVolume() const { return FFreeVolume; }
  // Under the drawing's load lock, from the query's connection (var.id_calc set there):
  // floors, the 3D model's vertices, triangles, faces and free-volume links, then rooms and
  // openings with their outlines and links; then a floor when none came and the kind layers.
  void LoadDrawing(TkvQuery* query);
  // Floors, the 3D model's lists and the free volume's links, then rooms and openings each
  // with their link tables, through the query's connection.
  void SaveDrawing(TkvQuery* query);

  const QString& GetSchemaName() const { return FSchemaName; }
  // Every $SCHEME_NAME$ of the text := the model's schema.
  QString FillSchemeName(const QString& sql) const;

  // ---- parameters the drawing reads (the parameters row's) ----
  kvDouble GetFlameHeight() const override;
  // The parameters' SetFlameHeight.
  void SetFlameHeight(const kvDouble& value) override;
  kvInt GetVersion() const override;
  void SetVersion(const kvInt& value);
  kvDouble GetDrawingScale() const override;
  void SetDrawingScale(const kvDouble& value);
  // 1 / drawing_scale; 1 when it is null or 0.
  double GetOutlineScale() const;
  // Null or 0: rows of the old form, which carry their own levels.
  bool IsOldForm() const { return IsOldFormat(); }

  // Before a table loads: its outline scale and, for the old form, its readLevels flag.
  void PrepareTableLoad(TkvPolMapTable* table) const;

  // ---- the fire plane's ids (the parameters row's) ----
  // Taken again from the drawing's fire plane: its point's vertex and its room; empty
  // without a plane (or a room).
  QString GetFireVertexID();
  QString GetFireRoomID();
  // What a read of the parameters gives.
  void SetFireIDs(const QString& vertexID, const QString& roomID);
  // The plane from its stored outline and triangle links, at the stored fire vertex and
  // bound to the stored room; none when no outline point came. Under the load lock.
  void LoadFirePlane(TkvConnection* connection);
  // The same from the outline links of an old calculation file's document, on the drawing's
  // vertex list; no triangles (kv_polmodelfile.cpp).
  void LoadFirePlaneFromFile(TkvXMLDocument* document);

  // Called when SetFlameHeight changed the value (the editors showing it), after the
  // parameters' own callback.
  std::function<void(TkvPolModel* sender)> OnFlameHeightChanged;

private:
  // On the main thread: the plane shaped from its loaded outline links, at the stored fire
  // vertex and bound to the stored room; deleted when no outline point came.
  void ShapeLoadedFirePlane(TkvPolFirePlane* plane);
  // The same for a calculation of the old form: the plane linked to the fire-type triangles
  // and outlined by them at flame_height above them.
  void RebuildOldFirePlane(TkvPolFirePlane* plane, const std::vector<TkvPolDBTriangle*>& triangles);
  // The shaped plane put at the stored fire vertex (its x and y by scale) and bound to the
  // stored room; deleted when it has no outline point.
  void PlaceLoadedFirePlane(TkvPolFirePlane* plane, double scale);
  // After the sections of an old calculation, when none had its outline stored: their
  // outlines from their faces.
  void RebuildOldPlotOutlines();
  // An object table with its progress texts.
  struct TObjectStep {
    TkvPolMapTable* Table;
    const QString* LoadText;
    const QString* SaveText;
  };
  // The object tables in their load and save order (floors come before the 3D model).
  std::vector<TObjectStep> ObjectTables() const;
  // The drawing's tables and lists, their link tables too, on the connection.
  void BindConnection(TkvConnection* connection);
  // Rows, then outline, triangle and face links; the objects' outlines and solids from them.
  void LoadObjectTable(TkvPolMapTable* table);
  // Rows, then the link tables.
  void SaveObjectTable(TkvPolMapTable* table);
  // The drawing's 3D-data lock, held while the 3D lists are cleared or filled.
  std::unique_lock<std::mutex> Lock3DData();

  QString FSchemaName;
  TkvPolMap* FMap = nullptr;
  TkvPolFreeVolume* FFreeVolume = nullptr;
  std::unique_ptr<TkvPolModelParams> FParams;
  std::unique_ptr<TkvPolReport> FReport;
  std::unique_ptr<TkvPolModelResult> FResults;
  kvInt FIdStage;
  kvInt FIdStageVideo;

protected:
  // A descendant's own parameters: the constructor could only make the base's.
  void RenewParams();
  // the FDS model clears it
  bool FHasHeatFlux = true;
};
