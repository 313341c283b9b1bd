#include "models/field/calc/kv_polmodel.h"

#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfloors.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"

const QString kvPolFieldSchemaName = QStringLiteral("sh_computing_field");

TkvPolModel::TkvPolModel(QObject* owner, const QString& schemaName)
    : TkvCalculation(owner), FSchemaName(schemaName) {
  FMap = KvNewGraphic<TkvPolMap>(static_cast<IkvPolModelLink*>(this), FSchemaName);
}

TkvPolModel::~TkvPolModel() {
  BeforeDestruction();
  // the drawing asks the model for its parameters until it is gone
  TkvGraphicObject::Free(FMap);
  FMap = nullptr;
}

void TkvPolModel::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = 3;
  info.Key = QStringLiteral("TF_CALC_FIELD");
  info.Name = QStringLiteral("Vizedav-ОП (полевая модель)");
  info.Extension = QStringLiteral(".krrtef");
}

QString TkvPolModel::FillSchemeName(const QString& sql) const {
  return ReplaceSQLVariable(sql, sqlvSchemeName, FSchemaName);
}

void TkvPolModel::SetFlameHeight(const kvDouble& value) {
  if (value == FFlameHeight)
    return;
  FFlameHeight = value;
  if (OnFlameHeightChanged)
    OnFlameHeightChanged(this);
}

double TkvPolModel::GetOutlineScale() const {
  const double scale = FDrawingScale.IsNull() ? 0.0 : FDrawingScale.Value();
  return scale == 0 ? 1.0 : 1.0 / scale;
}

bool TkvPolModel::IsOldForm() const { return FVersion.IsNull() || FVersion.Value() == 0; }

void TkvPolModel::PrepareTableLoad(TkvPolMapTable* table) const {
  table->SetOutlineScale(GetOutlineScale());
  table->SetReadLevels(IsOldForm());
}

std::vector<TkvPolMapTable*> TkvPolModel::DrawingTables() const {
  return {FMap->GetFloors(), FMap->GetRooms(), FMap->GetOpenings()};
}

void TkvPolModel::ClearData() { FMap->Clear(); }

void TkvPolModel::SetDefaults() {
  if (FMap->GetFloors()->GetCount() == 0)
    FMap->GetFloors()->AddItem();
  FMap->Invalidate3D(true);
}

void TkvPolModel::LoadData(TkvQuery* query) { LoadDrawing(query); }

void TkvPolModel::SaveData(TkvQuery* query) { SaveDrawing(query); }

void TkvPolModel::LoadDrawing(TkvQuery* query) {
  struct TLoadLock {
    TkvPolMap* Map;
    explicit TLoadLock(TkvPolMap* map) : Map(map) { Map->BeginLoadLock(); }
    ~TLoadLock() { Map->EndLoadLock(); }
    TLoadLock(const TLoadLock&) = delete;
    TLoadLock& operator=(const TLoadLock&) = delete;
  };
  {
    const TLoadLock lock(FMap);
    for (TkvPolMapTable* table : DrawingTables()) {
      PrepareTableLoad(table);
      table->SetConnection(query->Connection());
      table->Load();
    }
  }
  if (FMap->GetFloors()->GetCount() == 0)
    FMap->GetFloors()->AddItem();
  FMap->AssignKindLayers();
}

void TkvPolModel::SaveDrawing(TkvQuery* query) {
  for (TkvPolMapTable* table : DrawingTables()) {
    table->SetConnection(query->Connection());
    table->WriteItems(true, false);
  }
}
