#pragma once
// One industrial fire-risk calculation as the client holds it: the calculation row of
// sh_computing_industrial_accident.tbl_calcs_c (descriptive texts and the parameters of
// the model, with their defaults and input ranges), the literature list and the chosen
// measures. The server computes the risks; the three risk values only come back in the
// row.
//
// The calculation owns its site plan, job positions, distance table and acceptable
// probabilities, and moves them to and from the server in one load and one save
// transaction.

#include <QString>

#include <memory>

#include "calc/kv_calculation.h"
#include "core/kv_nullable.h"

class TkvDataSet;
class TkvDBFields;
class T_kv_CalcLiteratureTable;
class T_kv_CalculationActivitys;
class T_kv_IndastrialMap;
class T_kv_PositionsTable;
class T_kv_ObjectsDistanceTable;
class T_kv_AcceptableProbability;
class TkvQuery;

// Kinematic viscosity of air, m²/s, at t °C.
double CalcAirKinematicViscosity(double t);
// Heat conductivity of air, W/(m·K), at t °C; the odd powers keep the sign of t.
double CalcAirHeatConductivity(double t);

class T_kv_IndastrialRiskCalculation : public TkvCalculation {
  Q_OBJECT
public:
  static constexpr int FileTypeCode = 7;
  // 42 arguments of fnw_calcs_iu, filled by WriteFields.
  static inline const QString ParametersIU =
      QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calcs_iu(%s) AS id;");
  static inline const QString CalcRowS = QStringLiteral(
      "SELECT * FROM sh_computing_industrial_accident.tbl_calcs_c WHERE id='%CALC_ID%' AND oper_type!=3;");
  static inline const QString ClearD =
      QStringLiteral("SELECT sh_computing_industrial_accident.fnw_calc_clear_d('%USER_ID%','%CALC_ID%');");
  static inline const QString CalcLiteratureS = QStringLiteral(
      "SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_calc_literature_c;");
  static inline const QString CalcActivitesS = QStringLiteral(
      "SET var.id_calc='%s'; SELECT * FROM sh_computing_industrial_accident.vw_calc_activites_c;");

  // Every parameter at its default, the texts empty, status 0.
  explicit T_kv_IndastrialRiskCalculation(QObject* owner = nullptr);
  ~T_kv_IndastrialRiskCalculation() override;

  // ---- own texts ----
  const QString& OwnerUserID() const { return FOwnerUserID; }  // read only
  const QString& Log() const { return FLog; }                  // server-side, read only
  QString Data;  // written back as read
  QString Address;
  QString Customer;
  QString Executor;
  QString GenitiveName;  // the object's name in the genitive case

  // ---- parameters, in the units of their columns ----
  kvDouble WindDirection;  // azimuth, °
  kvDouble AirDensity;     // kg/m³
  kvDouble HumanMass;      // kg
  kvDouble DamageProbability;  // carried only
  kvDouble AdiabatValue;       // carried only
  kvDouble CalmProbability;    // fraction
  kvDouble ContainmentTime;    // s
  kvDouble EvacuationPathMultiplier;
  kvDouble FireballProbability;
  kvDouble HorizontalJetProbability;
  kvDouble PreEvacuationTime;  // s
  kvDouble SocialRisk;                 // result
  kvDouble ResidentialIndividualRisk;  // result
  kvDouble IndividualRisk;             // result
  kvDouble AirHeatConductivity;   // W/(m·K) at the design temperature
  kvDouble AirKinematicViscosity;  // m²/s at the design temperature
  kvDouble AverageWindSpeed;       // m/s
  kvDouble PressureWaveShare;
  kvDouble Width;   // carried only
  kvDouble Height;  // carried only
  kvTemperatureC Temperature;     // design air temperature
  kvTemperatureC MaxTemperature;  // outdoor maximum
  kvInt EncumberClass;  // 0 to 3 (I to IV)
  kvBool UseCascades;
  kvBool HasLiquefiedGas;
  kvBool CalculateAirKinematicViscosity;  // the viscosity follows the design temperature
  kvBool CalculateAirHeatConductivity;    // the conductivity follows the design temperature
  kvBool ShockwaveForTankLiquid;     // the shock-wave flags and the next: carried only
  kvBool ShockwaveForTankGas;
  kvBool ShockwaveForPipelineLiquid;
  kvBool ShockwaveForPipelineGas;
  kvBool ResidentialAreaAffected;

  // The one site plan, for the calculation's whole life.
  T_kv_IndastrialMap* Map() const { return FMap; }
  T_kv_CalcLiteratureTable* Literature() const { return FLiterature; }
  T_kv_CalculationActivitys* Activitys() const { return FActivitys.get(); }
  T_kv_PositionsTable* Positions() const { return FPositions; }
  T_kv_ObjectsDistanceTable* Distances() const { return FDistances; }
  T_kv_AcceptableProbability* AcceptableProbability() const { return FAcceptable.get(); }

  // ---- TkvCalculation ----
  void GetFileType(TkvCalcTypeInfo& info) override;
  // Errors, literature, measures and the plan emptied, then InitParameters.
  void ClearData() override;
  // Everything on the plan counts as stored, then the base's saved event.
  void AfterSave() override;
  // The plan reads and writes under the calculation's id.
  void BeginLoad() override;
  void PrepareSave() override;
  // An empty positions table and the required literature.
  void SetDefaults() override;
  void LoadCatalogues() override;
  // Rows of the catalogue-bound lists are read here and bound on the main thread, which
  // may reload the catalogues meanwhile.
  void LoadData(TkvQuery* query) override;
  // One transaction; any failed step raises, and the base rolls back.
  void SaveData(TkvQuery* query) override;
  void StartOnServer(TkvQuery* query) override;
  bool QueryStatus(TkvQuery* query, int& status) override;

  // Ranges and defaults of every parameter; name, description, parent folder and the own
  // texts emptied (owner, log, id and status stay).
  void InitParameters();
  // The current row of a tbl_calcs_c result, by column name; null stays null.
  void ReadFields(TkvDataSet* dataSet);
  // The arguments of fnw_calcs_iu in the server's order: null numbers stay null, a null
  // flag goes as false, a null class as 0.
  void WriteFields(TkvDBFields* fields);
  // ParametersIU with the literals of WriteFields.
  QString GetParametersStatement();
  // fnw_calcs_iu; its returned id becomes the calculation's. No id raises.
  void SaveParameters(TkvQuery* query);
  void ClearOnServer(TkvQuery* query);

private:
  QString FOwnerUserID;
  QString FLog;
  T_kv_IndastrialMap* FMap = nullptr;  // owned
  T_kv_CalcLiteratureTable* FLiterature = nullptr;  // child object
  std::unique_ptr<T_kv_CalculationActivitys> FActivitys;
  T_kv_PositionsTable* FPositions = nullptr;        // child object
  T_kv_ObjectsDistanceTable* FDistances = nullptr;  // child object
  std::unique_ptr<T_kv_AcceptableProbability> FAcceptable;
};
