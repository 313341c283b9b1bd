#pragma once
// The field-model calculation: owns its drawing, the parameters the drawing reads (flame
// height, drawing scale, version) and the order its floors and objects load and save in.

#include "calc/kv_calculation.h"
#include "core/kv_nullable.h"
#include "models/field/drawing/kv_polmodellink.h"

#include <QString>

#include <functional>
#include <vector>

class TkvPolMap;
class TkvPolMapTable;
class TkvQuery;

// The schema of the field model's server data; the FDS model passes its own.
extern const QString kvPolFieldSchemaName;

class TkvPolModel : public TkvCalculation, public IkvPolModelLink {
  Q_OBJECT
public:
  explicit TkvPolModel(QObject* owner = nullptr, const QString& schemaName = kvPolFieldSchemaName);
  ~TkvPolModel() override;

  void GetFileType(TkvCalcTypeInfo& info) override;
  void ClearData() override;
  // A new calculation: one floor and a 3D model to build.
  void SetDefaults() override;
  void LoadData(TkvQuery* query) override;
  void SaveData(TkvQuery* query) override;

  // Made with the model on its thread, freed with it.
  TkvPolMap* GetMap() const { return FMap; }
  // Under the drawing's load lock: floors, rooms, openings from the query's connection
  // (var.id_calc set there), then a floor when none came and the kind layers.
  void LoadDrawing(TkvQuery* query);
  // Every floor, room and opening, in that order, through the query's connection.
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

  // Called when SetFlameHeight changed the value (the editors showing it).
  std::function<void(TkvPolModel* sender)> OnFlameHeightChanged;

private:
  // The tables in their load and save order.
  std::vector<TkvPolMapTable*> DrawingTables() const;

  QString FSchemaName;
  TkvPolMap* FMap = nullptr;
  kvDouble FFlameHeight;
  kvDouble FDrawingScale;
  kvInt FVersion;
};
