#pragma once
// The arithmetic of the public-building fire-risk calculator, without widgets: the
// fire-protection factor, the evacuation probability, the potential and individual risk,
// the rescue method of the classes Ф1.1, Ф1.3 and Ф1.4 with its non-evacuation
// scenarios, the fitted presence time, and the calculator's stored inputs.

#include "core/kv_nullable.h"
#include "platform/collection.h"

#include <QString>

class TkvDynArray;

namespace kvfr {

// ---------------------------------------------------------------------------------
// Scenarios of people who do not evacuate.

class TkvFRCScenario : public TCollectionItem {
public:
  explicit TkvFRCScenario(TCollection* collection = nullptr);

  QString Name;
  kvInt PeopleCount;       // Ni, above 0
  kvInt NotEvacuated;      // Nнеэв,i, 0 or more
  kvInt MaxNotEvacuated;   // Nнеэв,max,i (computed)
  kvDouble EvacuationProbability;  // Pэ,i (computed)
  kvDouble Risk;           // Qв,i (computed)
};

using TkvFRCScenarios = TTypedCollection<TkvFRCScenario>;

// One scenario's results for the percentage x, the rescue probability and the fire
// frequency; true when a stored result changed.
bool CalculateScenario(TkvFRCScenario& scenario, double percent, double rescue, double frequency);

// The largest risk and evacuation probability over the first `count` scenarios (both 0
// without any), each scenario recalculated.
struct TkvFRScenarioMaxima {
  double Risk = 0.0;
  double EvacuationProbability = 0.0;
};
TkvFRScenarioMaxima CalculateScenarios(TkvFRCScenarios& scenarios, int count, double percent, double rescue,
                                       double frequency);

// The list text of the first `count` scenarios: one nested list per scenario with
// name, Ni, Nнеэв,i (decimal, empty when null), Pэ,i and Qв,i ("0" when null).
QString ScenariosToText(const TkvFRCScenarios& scenarios, int count);
// Empties the collection and reads the scenarios of a list text; entries that are no
// list, have too few values, a bad number or a count outside its range are skipped.
// Answers how many were read.
int ScenariosFromText(TkvFRCScenarios& scenarios, const QString& text);

// Line breaks cannot stand in a name=value line: the scenario list inside the inputs
// text carries them (and "%") as %0D, %0A and %25.
QString EscapeInputsLine(const QString& text);
QString UnescapeInputsLine(const QString& text);

// ---------------------------------------------------------------------------------
// The calculation.

// The class codes whose risk follows from the rescue probability.
bool IsRescueClass(const QString& classCode);

// Кпз = 1 − (1 − Kобн·Kсоуэ)(1 − Kобн·Kпдз).
double ProtectionFactor(double kSps, double kSoue, double kPdz);
// Рэ from tр, tнэ, tбл (without the factor 0.8) and tск.
double CalculatedEvacuationProbability(double evacuationTime, double startTime, double blockTime, double crowdTime);
// Default evacuation start (minutes) by category and warning-system type 1..5; raises
// "Ошибочный тип СОУЭ" for a type below 1.
double EvacuationStartByCategory(int category, int soueType);
// Start time of evacuation from the fire room of the given area, minutes.
double FireRoomStartTime(double area);
// Hours a day that bring the risk to the norm for the potential risk p (p > 0): at
// most 24, rounded down to three decimals.
double FitHoursPerDay(double potentialRisk);

struct TkvFRSocialInputs {
  QString ClassCode;           // empty: not chosen
  double FireFrequency = 0.0;  // Qп
  // coefficients, 0 for a system whose pair has no box checked
  double KAup = 0.0;
  double KSps = 0.0;
  double KSoue = 0.0;
  double KPdz = 0.0;
  bool PeCalculate = false;
  double EvacuationTime = 0.0;  // tр
  double StartTime = 0.0;       // tнэ
  double BlockTime = 0.0;       // tбл
  double CrowdTime = 0.0;       // tск
  double HoursPerDay = 0.0;
  // rescue method: the flags as counted (a flag that is not shown counts as unchecked)
  bool Dislocation = false;
  bool PrimaryMeans = false;  // Ф1.1's primary means or Ф1.3's emergency exits
  bool EvacuationPath = false;
};

struct TkvFRSocialResults {
  double FireFrequency = 0.0;
  double ProtectionFactor = 0.0;
  double EvacuationProbability = 0.0;
  double PotentialRisk = 0.0;
  double PresenceProbability = 0.0;
  double IndividualRisk = 0.0;
  // rescue method only
  double Dislocation = 0.0;
  double PrimaryMeans = 0.0;
  double EvacuationPath = 0.0;
  double Rescue = 0.0;
  double Percent = 0.0;         // x after its lower bound 0
  int MaxNotEvacuatedPercent = 0;
};

// The whole calculation in normal mode; the scenarios (may be null) count only for the
// rescue classes.
TkvFRSocialResults CalculateSocialRisk(const TkvFRSocialInputs& inputs, TkvFRCScenarios* scenarios, int scenarioCount);

// ---------------------------------------------------------------------------------
// The stored inputs: what the calculator writes into its inputs text and reads back.

struct TkvFRSocialState {
  QString ClassCode;
  QString BuildingType;       // the chosen building type with data, else empty
  QString ObjectKind;         // the chosen object kind with data, else empty
  QString FireFrequency;      // texts as typed
  int SpsState = 0;           // 0 none, 1 equipped, 2 not required
  int SoueState = 0;
  int PdzState = 0;
  int AuptState = 0;
  QString SpsCoof;
  QString SoueCoof;
  QString PdzCoof;
  QString AuptCoof;
  bool PeCalculate = false;
  QString EvacuationTime;
  int SoueType = 1;  // 1..5
  bool UseFireRoom = false;
  QString FireRoomSquare;
  QString EvacuationStart;
  QString TimeBlockPath;
  QString CrowdTime;
  QString HoursPerDay;
  bool FlagDislocation = false;
  bool FlagPrimaryMeans = false;
  bool FlagEmergencyExits = false;
  bool FlagEvacuationPath = false;
  int ScenariesCount = 0;
  QString ScenariesText;
};

// Writes the values of one mode: 0 the inputs (input-only items included), 1 the report
// (report-only items included). `results` null: the calculation failed, no result goes.
void WriteSocialValues(const TkvFRSocialState& state, const TkvFRSocialResults* results, TkvDynArray& array,
                       int mode);
// Reads a stored inputs array; absent keys give the defaults. Never raises.
TkvFRSocialState ReadSocialValues(const TkvDynArray& array);

}  // namespace kvfr
