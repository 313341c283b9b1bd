#pragma once
// What the user places on the site plan of an industrial-risk calculation: buildings,
// residential areas, pipelines and the circle objects share this base. An object is a
// polyline whose vertices are database points; on top of the geometry it keeps its
// identity (id, code, name), its own inputs and results of the risk calculation and, for
// equipment, its substances, parameters, situations and safe-radius display. It numbers
// itself once when it first lands on a plan and keeps a code label in the plan's
// "code_view" layer.

#include <QString>

#include <functional>
#include <memory>

#include "core/kv_nullable.h"
#include "graphics/objects/kv_lines.h"
#include "models/industrial/kv_indsubstance.h"

class TkvDataSet;
class TkvDBFields;
class TkvQuery;
class TkvErrorList;
class TkvSizeText;
class TkvCodeText;
class T_kv_EquipmentParams;
class T_kv_IndastrialMap;
class T_kv_SituationsTable;

// The notices a plan sends to its objects (T_kv_IndastrialObject::ObjectNotify).
enum : int {
  kvIndPlanCleared = 0,
  kvIndPlanLoaded = 1,
  kvIndObjectAdded = 2,
  kvIndObjectRemoved = 3,
  kvIndObjectChanged = 4,
};

// Type codes of the kinds; no kind uses 1003.
enum : qint32 {
  kvIndBuilding = 1000,
  kvIndResidentialArea = 1001,
  kvIndPipeline = 1002,
  kvIndReservoir = 1004,
  kvIndContainer = 1005,
  kvIndRiskPoint = 1006,
  kvIndValves = 1007,
};

// "Невозможно копировать данные из класса %s в класс %s"
extern const char* const kvIndErrCopyClass;
// Findings of Validate.
extern const char* const kvIndErrTwoPhaseContents;
extern const char* const kvIndErrTwoPhaseMass;
extern const char* const kvIndRemarkNoSituations;
// The vertex and object statements; %VAR_FIELDS% takes the literals of their fields.
extern const char* const kvIndSqlObjectPointsIU;
extern const char* const kvIndSqlObjectsIU;

// A vertex as the server keeps it: its own id, its object's and the previous vertex's.
class T_kv_DataBasePoint : public TkvPoint {
public:
  explicit T_kv_DataBasePoint(TCollection* collection = nullptr);

  // A new lower-case GUID on first request.
  const QString& GetID();
  // Empty: a new one is made when next asked for.
  void SetID(const QString& id) { FID = id; }
  bool HasID() const { return !FID.isEmpty(); }

  QString IdObject;
  QString IdParent;  // empty for the first vertex

  // A row of vw_object_points_c: id, id_object, id_parent, x, y, z (null reads as 0).
  virtual bool LoadFromDataSet(TkvDataSet* dataSet);
  // The fvw_object_points_iu call: the user, objectID, IdParent, x, y, z and the id.
  QString AppendSaveStatement(const QString& objectID, TkvDBFields* fields);
  // The engine point and, into another database point, the three texts.
  void AssignTo(TCollectionItem* dest) const override;

private:
  QString FID;
};

class T_kv_IndastrialObject : public TkvPolyLine, public IkvIndSubstanceOwner {
public:
  explicit T_kv_IndastrialObject(TkvGraphicObject* owner = nullptr);
  ~T_kv_IndastrialObject() override;

  // The size text needs the kind's HasSizeText, which a constructor cannot ask.
  void AfterConstruction() override;
  void BeforeDestruction() override;

  QString ClassName() const override { return QStringLiteral("T_kv_IndastrialObject"); }
  // "ia_" and the type key in lower case; "ia_object" for the base.
  QString GetClassKey() const override;
  QString GetTypeKey() const override { return QString(); }
  TkvPointClass GetPointClass() const override { return KvPointClass<T_kv_DataBasePoint>(); }

  // ---- what the kinds answer
  virtual QString GetTypeCaption() const { return QString(); }
  virtual QString GetDefaultCode() const { return QString(); }
  virtual QString GetDefaultName() const { return QString(); }
  virtual bool HasSizeText() const { return false; }
  // False for the circle objects: they are their vertex, not an outline.
  virtual bool IsOutline() const { return true; }
  // New parameters take the kind's defaults; nothing in the base.
  virtual void InitEquipmentParams(T_kv_EquipmentParams* /*params*/) {}
  // Another object of the plan arrived, left or changed, or the plan was cleared or
  // loaded (sender null); nothing in the base.
  virtual void ObjectNotify(T_kv_IndastrialObject* /*sender*/, int /*kind*/) {}
  // False for a kind whose ObjectNotify does nothing with another object's arrival,
  // change or removal: the plan spares it those notices.
  virtual bool HearsOtherObjects() const { return true; }
  // The xy box of the vertices, kept until they change; false without vertices.
  bool GetVertexBox(TkvBounds& box);
  // Everything just written counts as stored; the index is not used.
  virtual void MarkSaved(int index);
  // Only with a primary substance: on makes the secondary substance (kind 2) and
  // parameters, off frees them.
  virtual void SetSecondaryComponent(bool on);
  // The label at the first vertex, or at the centre of the extent for more than one.
  virtual void PlaceCodeText(TkvCodeText* text);
  // Equipment only: the two-phase contents and mass, missing situations, the substances,
  // then the situations and the object validator under the object's name (else code).
  virtual void Validate(TkvErrorList* errors);

  // ---- the object's rows
  // Empties the query's list, then: the object, its substances with their links and
  // parameters, its vertices, its situations.
  virtual void AppendSaveStatements(TkvQuery* query);
  // The lazy ids and what the writers store (two-phase mass, the parts' values, the
  // vertex chain, the rows' object ids), set on the main thread so that the save's
  // thread only reads the object; a second call changes nothing.
  virtual void SettleForSave();
  // A row of vw_objects_c; the object counts as stored.
  virtual bool LoadFromDataSet(TkvDataSet* dataSet);
  // The 45 arguments of fnw_objects_iu in their declared order; a null two-phase mass
  // becomes 0 in the object first.
  virtual void FillDBFields(TkvDBFields* fields);
  // The statements of AppendSaveStatements run as one text.
  virtual void SaveToDatabase(TkvQuery* query);

  // Only from an object of exactly this class; the id and the name stay, the vertices
  // get new ids and the code goes.
  void AssignGraphic(const TkvGraphicObject* source) override;
  // The safe-radius display survives (detached around the engine's clear).
  void Clear() override;
  void Notify(int kind) override;

  // The object's fields and vertex ids travel with it through streams and the clipboard;
  // a pasted object takes neither the id, the code nor the vertex ids.
  void WriteData(TkvgObjectEntry* record) override;
  void ReadData(TkvgObjectEntry* record) override;

  // ---- identity
  // A new lower-case GUID on first request.
  const QString& GetID();
  void SetID(const QString& id) { FID = id; }
  bool HasID() const { return !FID.isEmpty(); }
  const QString& GetCode() const { return FCode; }
  // A different code is stored, marks the object changed and updates the label.
  void SetCode(const QString& code);
  T_kv_IndastrialMap* GetPlan() const { return FPlan; }
  // The plan's calculation id; empty off a plan.
  QString GetCalcID() const;
  bool IsNew() const { return FNew; }
  bool IsNumbered() const { return FNumbered; }
  TkvCodeText* GetCodeText() const { return FCodeText; }
  TkvSizeText* GetSizeText() const { return FSizeText; }
  // Label made, retexted or dropped as the code, the plan and the vertices say.
  void UpdateCodeText();
  // The label is being destroyed by someone else.
  void CodeTextDestroyed(TkvCodeText* text);

  // ---- equipment, owned; null until made
  T_kv_CombustibleInstance* PrimarySubstance() const { return FPrimarySubstance.get(); }
  T_kv_CombustibleInstance* SecondarySubstance() const { return FSecondarySubstance.get(); }
  T_kv_EquipmentParams* PrimaryParams() const { return FPrimaryParams.get(); }
  T_kv_EquipmentParams* SecondaryParams() const { return FSecondaryParams.get(); }
  T_kv_SituationsTable* Situations() const { return FSituations.get(); }
  TkvGraphicObject* SafeRadiusDisplay() const { return FSafeRadiusDisplay.Get(); }
  // Substance and parameters once, then InitEquipmentParams.
  void CreateEquipment();
  // Situations once, with the safe-radius display as the object's child.
  void CreateSituations();
  // The primary substance's type; 0 without one.
  int GetSubstanceKind() const;
  // On a plan whose calculation has a status.
  bool HasResults() const;
  // The first vertex, made at the origin when there is none.
  TkvPoint* EnsureFirstVertex();

  // ---- IkvIndSubstanceOwner
  bool SubstanceCalcExists() const override;
  kvTemperature SubstanceCalcTemperature() const override;
  QString SubstanceOwnerCode() const override { return FCode; }
  void* SubstanceErrorOwner() override { return this; }

  // ---- row values
  QString Data;
  QString Uid;
  QString IdPrimaryEquipment;
  QString IdPrimaryCombustible;
  QString IdSecondaryEquipment;
  QString IdSecondaryCombustible;

  kvBool FlameOn = true;
  kvBool SplintersOn = false;
  kvBool FireballOn = true;
  kvBool PressureOn = true;
  kvBool HeatWaveOn = true;
  kvBool FlashOn = true;
  kvBool UsingNeighborRisk = false;
  kvBool UsingAccidentRisk = false;
  kvBool DensitySet = false;
  kvBool AbovePremises = false;
  kvBool UsingFireRisk = false;
  kvBool CalculateDestruction;
  kvBool Mobile = false;
  kvBool VerticalJetOn = true;
  kvBool HorizontalJetOn = true;

  kvDouble AccidentRiskValueOvr;
  kvDouble NeighborRiskValueOvr;
  kvDouble FireRiskValueOvr;
  kvDouble TwoPhaseMass = 0.0;  // required
  kvDouble TwoPhaseConsumption = 0.0;
  kvDouble LiquidContents = 0.0;  // per cent, 0 to 100
  kvDouble GasContents = 0.0;     // per cent, 0 to 100
  kvDouble DispositionProbability = 1.0;  // 0 to 1
  kvDouble NeighborRiskValue;
  kvDouble FireRiskValue;
  kvDouble SocialRisk;
  kvDouble Population = 0.0;
  kvDouble Density;
  kvDouble AverageDeathToll;
  kvDouble AccidentRiskValue;
  kvDouble AccidentRisk;
  kvDouble Risk;

  kvInt IdApparatusClass;

protected:
  // The outline and, while the plan shows them, its dimension labels: a page or a view
  // fitted to the plan holds them whole.
  bool CalcPointsBounds(TkvBounds& bounds) override;

  void DoGeometryChanged() override;
  void DoMarkDirty(quint8 kinds) override;
  // The blue highlight of a selected object, the outline, then the size text when shown.
  void DrawOutline(TkvScene* scene) override;

private:
  friend class T_kv_IndastrialMap;
  void SetPlan(T_kv_IndastrialMap* plan) { FPlan = plan; }
  void CopyRowValues(const T_kv_IndastrialObject& source);
  void ForgetVertexIDs();

  QString FID;
  QString FCode;
  T_kv_IndastrialMap* FPlan = nullptr;
  TkvSizeText* FSizeText = nullptr;  // owned through the owner tree
  TkvCodeText* FCodeText = nullptr;  // owned through the owner tree
  std::unique_ptr<T_kv_CombustibleInstance> FPrimarySubstance;
  std::unique_ptr<T_kv_CombustibleInstance> FSecondarySubstance;
  std::unique_ptr<T_kv_EquipmentParams> FPrimaryParams;
  std::unique_ptr<T_kv_EquipmentParams> FSecondaryParams;
  std::unique_ptr<T_kv_SituationsTable> FSituations;
  TkvWeakRef<TkvGraphicObject> FSafeRadiusDisplay;  // owned and a child
  bool FNew = true;
  bool FNumbered = false;
  quint64 FPlanOrder = 0;  // the plan's count when it listed the object
  TkvBounds FVertexBox;
  enum class TBoxState : quint8 { Unknown, None, Kept } FVertexBoxState = TBoxState::Unknown;
};

// The shortest distance between two objects' shapes (outline, centre of a circle object,
// a one-vertex pipeline as a zero-length segment); null for a missing b, the same object
// twice, or a side without vertices.
kvDouble IndastrialObjectsDistance(T_kv_IndastrialObject* a, T_kv_IndastrialObject* b);

// The plan's highlight of a selected object: three blue passes (alpha 50, 100, 150), each
// drawn by pass with the line width baseWidth + 3, + 2, + 1; nothing while hit-testing.
void KvIndDrawHighlightPasses(TkvScene* scene, double baseWidth, const std::function<void(double width, quint8 alpha)>& pass);
// Whether the scene draws for a pixel hit test (then no highlights, sizes or zones).
bool KvIndHitTesting(const TkvScene* scene);
