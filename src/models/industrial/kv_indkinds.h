#pragma once
// The seven kinds of site-plan object: buildings and residential areas (closed outlines),
// pipelines (an open outline shown as a band as wide as the pipe) and the circle objects
// (reservoirs, containers, valves, risk points: a circle at each vertex, sized from the
// equipment's area or a few screen pixels).

#include <QString>

#include <memory>

#include "models/industrial/kv_indobject.h"

class TkvCircle;
class TkvPolyLineEx;
class T_kv_FireRisk;
class T_kv_IncludingBuildingTable;

// The colour (red in the lowest byte) of equipment holding a substance kind: the pipeline
// band, the circles and the legend's symbols.
quint32 SubstanceKindColor(int substanceKind);

// --- Outlines

class T_kv_Building : public T_kv_IndastrialObject {
public:
  explicit T_kv_Building(TkvGraphicObject* owner = nullptr);
  ~T_kv_Building() override;

  QString ClassName() const override { return QStringLiteral("T_kv_Building"); }
  qint32 GetTypeCode() const override { return kvIndBuilding; }
  QString GetTypeKey() const override { return QStringLiteral("Building"); }
  QString GetTypeCaption() const override { return QStringLiteral("Помещение"); }
  QString GetDefaultCode() const override { return QStringLiteral("П"); }
  QString GetDefaultName() const override { return QStringLiteral("Помещение"); }
  bool HasSizeText() const override { return true; }

  T_kv_FireRisk* FireRisk() const { return FFireRisk.get(); }
  // Which other objects lie in the building.
  T_kv_IncludingBuildingTable* Inclusions() const { return FInclusions.get(); }

  void AssignGraphic(const TkvGraphicObject* source) override;
  void MarkSaved(int index) override;
  void ObjectNotify(T_kv_IndastrialObject* sender, int kind) override;
  // The object's statements, then its fire risk's.
  void AppendSaveStatements(TkvQuery* query) override;
  void SettleForSave() override;

protected:
  // The building's outline changed: every object of the plan is looked at again.
  void DoChanged() override;

private:
  std::unique_ptr<T_kv_FireRisk> FFireRisk;
  std::unique_ptr<T_kv_IncludingBuildingTable> FInclusions;
};

class T_kv_ResidentialArea : public T_kv_IndastrialObject {
public:
  explicit T_kv_ResidentialArea(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("T_kv_ResidentialArea"); }
  qint32 GetTypeCode() const override { return kvIndResidentialArea; }
  QString GetTypeKey() const override { return QStringLiteral("ResidentialArea"); }
  QString GetTypeCaption() const override { return QStringLiteral("Селитебная зона"); }
  QString GetDefaultCode() const override { return QStringLiteral("СЗ"); }
  QString GetDefaultName() const override { return QStringLiteral("Селитебная зона"); }
  bool HasSizeText() const override { return true; }
  bool HearsOtherObjects() const override { return false; }
};

class T_kv_Pipeline : public T_kv_IndastrialObject {
public:
  explicit T_kv_Pipeline(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("T_kv_Pipeline"); }
  qint32 GetTypeCode() const override { return kvIndPipeline; }
  QString GetTypeKey() const override { return QStringLiteral("Pipeline"); }
  QString GetTypeCaption() const override { return QStringLiteral("Трубопровод"); }
  QString GetDefaultCode() const override { return QStringLiteral("Т"); }
  QString GetDefaultName() const override { return QStringLiteral("Трубопровод"); }
  bool HasSizeText() const override { return true; }
  bool HearsOtherObjects() const override { return false; }

  // The visible pipe over the pipeline's vertices; owned, not a child.
  TkvPolyLineEx* GetBand() const { return FBand; }
  // The equipment's diameter; 0 when not given.
  double Diameter() const;
  // Width from the diameter, the pipeline's pen, fill by substance.
  void UpdateBand();
  // Next to the vertex nearest the extent's centre, half a diameter and a tenth above it.
  void PlaceCodeText(TkvCodeText* text) override;

protected:
  void DoDraw(TkvScene* scene) override;
  void FreeFill() override;
  // Only hands the vertices to the band: the pipeline itself is not filled.
  bool BuildFill() override;

private:
  TkvPolyLineEx* FBand = nullptr;
};

// --- Circle objects

class T_kv_IndastrialCircleObject : public T_kv_IndastrialObject {
public:
  explicit T_kv_IndastrialCircleObject(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("T_kv_IndastrialCircleObject"); }
  bool IsOutline() const override { return false; }
  bool HearsOtherObjects() const override { return false; }

  // Owned, not a child: drawn at each vertex in turn.
  TkvCircle* GetCircle() const { return FCircle; }
  // In drawing units with equipment parameters: the radius of a circle of their area;
  // otherwise the circle's own (pixels in screen-size mode).
  double GetRadius() const;
  // In drawing units with equipment parameters it sets their area.
  void SetRadius(double radius);

protected:
  void DoDraw(TkvScene* scene) override;
  // The first vertex ± the radius (pixels taken as drawing units in screen-size mode).
  bool CalcPointsBounds(TkvBounds& bounds) override;

private:
  TkvCircle* FCircle = nullptr;
};

class T_kv_Reservoir : public T_kv_IndastrialCircleObject {
public:
  explicit T_kv_Reservoir(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("T_kv_Reservoir"); }
  qint32 GetTypeCode() const override { return kvIndReservoir; }
  QString GetTypeKey() const override { return QStringLiteral("Reservoir"); }
  QString GetTypeCaption() const override { return QStringLiteral("Резервуар"); }
  QString GetDefaultCode() const override { return QStringLiteral("Р"); }
  QString GetDefaultName() const override { return QStringLiteral("Резервуар"); }
  void InitEquipmentParams(T_kv_EquipmentParams* params) override;
  // A reservoir holds one liquid only.
  void SetSecondaryComponent(bool /*on*/) override {}
};

class T_kv_Container : public T_kv_IndastrialCircleObject {
public:
  explicit T_kv_Container(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("T_kv_Container"); }
  qint32 GetTypeCode() const override { return kvIndContainer; }
  QString GetTypeKey() const override { return QStringLiteral("Container"); }
  QString GetTypeCaption() const override { return QStringLiteral("Ёмкость"); }
  QString GetDefaultCode() const override { return QStringLiteral("ЁМК"); }
  QString GetDefaultName() const override { return QStringLiteral("Ёмкость"); }
  void InitEquipmentParams(T_kv_EquipmentParams* params) override;
};

class T_kv_RiskPoint : public T_kv_IndastrialCircleObject {
public:
  explicit T_kv_RiskPoint(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("T_kv_RiskPoint"); }
  qint32 GetTypeCode() const override { return kvIndRiskPoint; }
  QString GetTypeKey() const override { return QStringLiteral("MeasuringPoint"); }
  QString GetTypeCaption() const override { return QStringLiteral("Точка риска"); }
  QString GetDefaultCode() const override { return QStringLiteral("ТР"); }
  QString GetDefaultName() const override { return QStringLiteral("Точка риска"); }
};

class T_kv_Valves : public T_kv_IndastrialCircleObject {
public:
  explicit T_kv_Valves(TkvGraphicObject* owner = nullptr);

  QString ClassName() const override { return QStringLiteral("T_kv_Valves"); }
  qint32 GetTypeCode() const override { return kvIndValves; }
  QString GetTypeKey() const override { return QStringLiteral("Valves"); }
  QString GetTypeCaption() const override { return QStringLiteral("Запорно-регулирующая арматура"); }
  QString GetDefaultCode() const override { return QStringLiteral("ЗРА"); }
  QString GetDefaultName() const override { return QStringLiteral("Запорная арматура"); }
};

// New objects without parent, for the editor's add commands.
T_kv_Reservoir* CreateReservoir();
T_kv_Container* CreateContainer();
T_kv_Valves* CreateValves();
T_kv_RiskPoint* CreateRiskPoint();
