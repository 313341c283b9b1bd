#pragma once
// The field-model calculation: owns its drawing, the parameters the drawing reads (flame
// height, drawing scale, version) and the order its floors and objects load and save in.

#include "calc/kv_calculation.h"
#include "core/kv_nullable.h"
#include "models/field/drawing/kv_polmodellink.h"

#include <QString>

#include <functional>
#include <mutex>
#include <vector>

class TkvConnection;
class TkvPolFreeVolume;
class TkvPolMap;
class TkvPolMapTable;
class TkvQuery;

// The schema of the field model's server data; the FDS model passes its own.
extern const QString kvPolFieldSchemaName;

// The session text in front of a save's writes: calculation, acting user and client address
// (the application's), each put in as one literal.
QString KvPolSessionPrelude(const QString& calcId);
// The session text in front of a load's reads.
QString KvPolCalcIdPrelude(const QString& calcId);

class TkvPolModel : public TkvCalculation, public IkvPolModelLink {
  Q_OBJECT
public:
  explicit TkvPolModel(QObject* owner = nullptr, const QString& schemaName = kvPolFieldSchemaName);
  ~TkvPolModel() override;

  void GetFileType(TkvCalcTypeInfo& info) override;
  void ClearData() override;
  // A new calculation: one floor and a 3D model to build.
  void SetDefaults() override;
  // On the calculation's thread: the session prelude (and a saved version asked for), then
  // LoadDrawing.
  void LoadData(TkvQuery* query) override;
  // On the calculation's thread, one transaction on the query's connection: BEGIN, the
  // session prelude, the clear of the stored drawing (not for a new calculation),
  // SaveDrawing, COMMIT. A failure rolls back and raises again.
  void SaveData(TkvQuery* query) override;
  // Build3DBeforeSave, on the main thread before the save's thread starts.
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

  // ---- parameters the drawing reads ----
  kvDouble GetFlameHeight() const override { return FFlameHeight; }
  void SetFlameHeight(const kvDouble& value) override;
  kvInt GetVersion() const override { return FVersion; }
  void SetVersion(const kvInt& value) { FVersion = value; }
  kvDouble GetDrawingScale() const override { return FDrawingScale; }
  void SetDrawingScale(const kvDouble& value) { FDrawingScale = value; }
  // 1 / drawing_scale; 1 when it is null or 0.
  double GetOutlineScale() const;
  // Null or 0: rows of the old form, which carry their own levels.
  bool IsOldForm() const;

  // Before a table loads: its outline scale and, for the old form, its readLevels flag.
  void PrepareTableLoad(TkvPolMapTable* table) const;

  // ---- the fire plane's ids (kept here until the parameters row is stored) ----
  // Taken again from the drawing's fire plane: its point's vertex and its room; empty
  // without a plane (or a room).
  QString GetFireVertexID();
  QString GetFireRoomID();
  // What a read of the parameters gives.
  void SetFireIDs(const QString& vertexID, const QString& roomID);
  // The plane from its stored outline and triangle links, at the stored fire vertex and
  // bound to the stored room; none when no outline point came. Under the load lock.
  void LoadFirePlane(TkvConnection* connection);

  // Called when SetFlameHeight changed the value (the editors showing it).
  std::function<void(TkvPolModel* sender)> OnFlameHeightChanged;

private:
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
  kvDouble FFlameHeight;
  QString FFireVertexID;
  QString FFireRoomID;
  kvDouble FDrawingScale;
  kvInt FVersion;
};
