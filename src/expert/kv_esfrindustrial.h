#pragma once
// The industrial-object fire-risk calculator without widgets: its inputs as the frame
// holds them (texts as typed), their inputs/report texts in the knowledge base, and the
// formulas from the fire frequency to the individual risk and the fits.

#include "core/kv_nullable.h"

#include <QString>

class TkvDynArray;

namespace kvfr {

// What the user entered; number texts as typed (empty = not entered).
struct TkvFRIndustrialInputs {
  bool CalculateFrequency = true;  // else entered by hand
  QString Area;
  QString ObjectType;  // text of the purpose / workshop row
  QString FireFrequency;
  bool HasAUPT = false;
  int AUPTType = 1;  // 1..3
  QString AUPTCoof;
  bool HasSPS = false;
  QString SPSCoof;
  bool HasSOUE = false;
  QString SOUECoof;
  bool HasPDZ = false;
  QString PDZCoof;
  bool HasOutputs = true;
  QString OutputProbability;
  bool CalculatePep = false;  // else Pэп = 0.999
  QString EvacuationTime;
  QString SOUEStartTime;
  QString SOUEInertTime;
  QString FireObject;  // text of the FireObjects row (without a warning system)
  QString EvacuationStart;
  QString TimeBlockPath;
  int TimeMode = 0;  // 0 hours a year, 1 hours a day and days, 2 hours a shift and shifts
  QString HoursPer;
  QString DaysPerYear;
};

// The numbers the formulas use; empty inputs count 0.
struct TkvFRIndustrialData {
  double FireFrequency = 0;
  double AUPT = 0;  // effectiveness of each system, 0 when absent
  double SPS = 0;
  double SOUE = 0;
  double PDZ = 0;
  double OutputProbability = 0;
  bool CalculatePep = false;
  double EvacuationTime = 0;
  double EvacuationStart = 0;
  double TimeBlockPath = 0;
  int TimeMode = 0;
  double HoursPer = 0;
  double DaysPerYear = 0;
};

struct TkvFRIndustrialResults {
  double ProtectionFactor = 0;       // D
  double RouteProbability = 0;       // Pэп
  double EvacuationProbability = 0;  // Pэ
  double DamageProbability = 0;      // Q
  double PotentialRisk = 0;          // P
  double PresenceProbability = 0;    // qm
  double IndividualRisk = 0;         // R
};

// A number text: null when empty; raises EConvertError for a text that is no number.
kvDouble IndustrialNumber(const QString& text);
// The formulas' numbers; raises for a text that is no number.
TkvFRIndustrialData IndustrialData(const TkvFRIndustrialInputs& inputs);

// The table for an area: purposes (Qп = a·F^b) above 1000 m², workshops (Qп = λ·F) else.
bool IndustrialLargeArea(double area);
// Qп of a row of the area's table; false when the text names no row of it.
bool IndustrialFireFrequency(double area, const QString& objectType, double& frequency);
// Pэп from tр, tбл (without the factor 0.8) and tнэ.
double IndustrialRouteProbability(double evacuationTime, double timeBlockPath, double evacuationStart);
// Default evacuation start: tСОУЭ + tинерц with a warning system, else the fire object's.
double IndustrialEvacuationStartDefault(bool hasSOUE, double soueStart, double soueInert, const QString& fireObject);
// Working hours a year of the time mode.
double IndustrialHoursPerYear(int mode, double hoursPer, double daysPerYear);
TkvFRIndustrialResults CalculateIndustrialRisk(const TkvFRIndustrialData& data);

// A fit of the hours or days so that R reaches the norm. Nothing is done for P = 0;
// a missing divisor gives the message for the user.
struct TkvFRFit {
  bool Done = false;
  QString Error;
  double Value = 0;
};
TkvFRFit FitIndustrialHours(double potentialRisk, int mode, double daysPerYear);
TkvFRFit FitIndustrialDays(double potentialRisk, int mode, double hoursPer);
// The total-hours problem of modes 1 and 2 (empty when none).
QString IndustrialTotalHoursError(int mode, double hoursPer, double daysPerYear);

// The items of the inputs text (report false) or of the report (report true, with the
// results when given), in their stored order, into an array that skips empty values.
void WriteIndustrialValues(const TkvFRIndustrialInputs& inputs, const TkvFRIndustrialResults* results, bool report,
                           TkvDynArray& array);
// The inputs back from an inputs text's array; missing keys keep the defaults.
TkvFRIndustrialInputs ReadIndustrialValues(const TkvDynArray& array);
// The same from the text itself.
TkvFRIndustrialInputs ReadIndustrialInputsText(const QString& text);

}  // namespace kvfr
