#include "expert/kv_esfrindustrial.h"

#include "core/kv_convert.h"
#include "expert/kv_esfrcalculatorconsts.h"
#include "expert/kv_esfrcommon.h"
#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"

#include <algorithm>
#include <cmath>

namespace kvfr {

kvDouble IndustrialNumber(const QString& text) {
  kvDouble value(text.trimmed());
  if (!value.IsNull() && !std::isfinite(value.Value()))
    throw EConvertError(QStringLiteral("\"%1\" не является конечным числом.").arg(text));
  return value;
}

namespace ind_impl {

double NumberOrZero(const QString& text) { return IndustrialNumber(text).Value(); }

double SystemValue(bool present, const QString& text) { return present ? NumberOrZero(text) : 0.0; }

QString Flag(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

// A number of an editor as the store writes it; nothing for an empty or broken text.
void AddNumber(TkvDynArray& array, const QString& text, const char16_t* id) {
  kvDouble value;
  try {
    value = IndustrialNumber(text);
  } catch (const Exception&) {
    return;
  }
  array.AddDouble(value, QString::fromUtf16(id));
}

void AddResult(TkvDynArray& array, double value, const char16_t* id) {
  array.AddDouble(kvDouble(value), QString::fromUtf16(id));
}

QString AUPTCaption(int type) {
  if (type < 1 || type > 3) type = 1;
  return QString::fromUtf16(AUPTTypes[type - 1].Text);
}

}  // namespace ind_impl

TkvFRIndustrialData IndustrialData(const TkvFRIndustrialInputs& in) {
  TkvFRIndustrialData data;
  data.FireFrequency = ind_impl::NumberOrZero(in.FireFrequency);
  data.AUPT = ind_impl::SystemValue(in.HasAUPT, in.AUPTCoof);
  data.SPS = ind_impl::SystemValue(in.HasSPS, in.SPSCoof);
  data.SOUE = ind_impl::SystemValue(in.HasSOUE, in.SOUECoof);
  data.PDZ = ind_impl::SystemValue(in.HasPDZ, in.PDZCoof);
  data.OutputProbability = ind_impl::NumberOrZero(in.OutputProbability);
  data.CalculatePep = in.CalculatePep;
  if (in.CalculatePep) {
    data.EvacuationTime = ind_impl::NumberOrZero(in.EvacuationTime);
    data.EvacuationStart = ind_impl::NumberOrZero(in.EvacuationStart);
    data.TimeBlockPath = ind_impl::NumberOrZero(in.TimeBlockPath);
  }
  data.TimeMode = in.TimeMode;
  data.HoursPer = ind_impl::NumberOrZero(in.HoursPer);
  if (in.TimeMode != 0) data.DaysPerYear = ind_impl::NumberOrZero(in.DaysPerYear);
  return data;
}

bool IndustrialLargeArea(double area) { return area > LargeAreaLimit; }

bool IndustrialFireFrequency(double area, const QString& objectType, double& frequency) {
  if (IndustrialLargeArea(area)) {
    for (const TkvFRPurposeRow* row = IndustrialPurposes; *row->Text; ++row)
      if (objectType == QString::fromUtf16(row->Text)) {
        frequency = row->A * std::pow(area, row->B);
        return true;
      }
    return false;
  }
  for (const TkvFRValueRow* row = IndustrialWorkshops; *row->Text; ++row)
    if (objectType == QString::fromUtf16(row->Text)) {
      frequency = row->Value * area;
      return true;
    }
  return false;
}

double IndustrialRouteProbability(double tr, double timeBlockPath, double tne) {
  const double t = RouteFactor * timeBlockPath;
  if (tne != 0 && tr < t && t < tr + tne) return (t - tr) / tne;
  if (tr + tne <= t) return DefaultRouteProbability;
  // tр ≥ t, and anything not comparable (NaN) fails too
  return RouteFailureProbability;
}

double IndustrialEvacuationStartDefault(bool hasSOUE, double soueStart, double soueInert, const QString& fireObject) {
  if (hasSOUE) return soueStart + soueInert;
  for (const TkvFRValueRow* row = FireObjects; *row->Text; ++row)
    if (fireObject == QString::fromUtf16(row->Text)) return row->Value;
  return 0;
}

double IndustrialHoursPerYear(int mode, double hoursPer, double daysPerYear) {
  return mode == 0 ? hoursPer : hoursPer * daysPerYear;
}

TkvFRIndustrialResults CalculateIndustrialRisk(const TkvFRIndustrialData& d) {
  TkvFRIndustrialResults r;
  r.ProtectionFactor = 1 - (1 - d.AUPT) * (1 - d.SPS) * (1 - d.SOUE) * (1 - d.PDZ);
  r.RouteProbability = d.CalculatePep ? IndustrialRouteProbability(d.EvacuationTime, d.TimeBlockPath, d.EvacuationStart)
                                      : DefaultRouteProbability;
  r.EvacuationProbability = 1 - (1 - r.RouteProbability) * (1 - d.OutputProbability);
  r.DamageProbability = (1 - r.EvacuationProbability) * (1 - r.ProtectionFactor);
  r.PotentialRisk = r.DamageProbability * d.FireFrequency;
  r.PresenceProbability = IndustrialHoursPerYear(d.TimeMode, d.HoursPer, d.DaysPerYear) / HoursPerYearMax;
  r.IndividualRisk = r.PotentialRisk * r.PresenceProbability;
  return r;
}

TkvFRFit FitIndustrialHours(double potentialRisk, int mode, double daysPerYear) {
  TkvFRFit fit;
  if (potentialRisk == 0) return fit;
  double hours = RoundFitDown3(HoursPerYearMax * NormativeRisk / potentialRisk);
  if (mode == 0) {
    hours = std::min(hours, static_cast<double>(HoursPerYearMax));
  } else {
    if (daysPerYear <= 0) {
      fit.Error = mode == 1 ? QStringLiteral("Укажите количество рабочих дней в году.")
                            : QStringLiteral("Укажите количество рабочих смен в году.");
      return fit;
    }
    hours = std::min(hours / daysPerYear, mode == 1 ? HoursPerDayMax : HoursPerShiftMax);
  }
  fit.Done = true;
  fit.Value = hours;
  return fit;
}

TkvFRFit FitIndustrialDays(double potentialRisk, int mode, double hoursPer) {
  TkvFRFit fit;
  if (potentialRisk == 0) return fit;
  if (hoursPer <= 0) {
    fit.Error = mode == 1 ? QStringLiteral("Укажите количество рабочих часов в день.")
                          : QStringLiteral("Укажите количество рабочих часов в смену.");
    return fit;
  }
  const double total = std::min(HoursPerYearMax * NormativeRisk / potentialRisk, static_cast<double>(HoursPerYearMax));
  fit.Done = true;
  fit.Value = RoundFitDown3(std::min(total / hoursPer, DaysPerYearMax));
  return fit;
}

QString IndustrialTotalHoursError(int mode, double hoursPer, double daysPerYear) {
  if (mode == 0) return QString();
  const double total = hoursPer * daysPerYear;
  if (!(total > HoursPerYearMax)) return QString();
  return QStringLiteral("Общее количество рабочих часов в год (%1) превышает максимально допустимое значение (%2).")
      .arg(total, 0, 'f', 2)
      .arg(static_cast<double>(HoursPerYearMax), 0, 'f', 2);
}

void WriteIndustrialValues(const TkvFRIndustrialInputs& in, const TkvFRIndustrialResults* results, bool report,
                           TkvDynArray& a) {
  const bool input = !report;
  const auto key = [](const char16_t* k) { return QString::fromUtf16(k); };
  if (input) a.AddValue(ind_impl::Flag(in.CalculateFrequency), key(KeyCalculateFrequency));
  if (in.CalculateFrequency) {
    ind_impl::AddNumber(a, in.Area, IdIndArea);
    a.AddValue(in.ObjectType, key(IdObjectType));
  }
  ind_impl::AddNumber(a, in.FireFrequency, IdFireFrequency);
  if (in.HasAUPT) {
    if (input) {
      a.AddValue(ind_impl::Flag(true), key(KeyHasAUPT));
      a.AddValue(QString::number(in.AUPTType), key(KeyAUPTType));
    } else {
      a.AddValue(ind_impl::AUPTCaption(in.AUPTType), key(IdIndAUPTKind));
    }
    ind_impl::AddNumber(a, in.AUPTCoof, IdIndAUPTCoof);
  }
  const struct {
    bool Has;
    const char16_t* Key;
    const QString& Text;
    const char16_t* Id;
  } systems[] = {{in.HasSPS, KeyHasSPS, in.SPSCoof, IdIndSPSCoof},
                 {in.HasSOUE, KeyHasSOUE, in.SOUECoof, IdIndSOUECoof},
                 {in.HasPDZ, KeyHasPDZ, in.PDZCoof, IdIndPDZCoof}};
  for (const auto& s : systems) {
    if (!s.Has) continue;
    if (input) a.AddValue(ind_impl::Flag(true), key(s.Key));
    ind_impl::AddNumber(a, s.Text, s.Id);
  }
  a.AddValue(ind_impl::Flag(in.HasOutputs), key(IdIndHasOutputs));
  ind_impl::AddNumber(a, in.OutputProbability, IdIndOutputProbability);
  if (in.CalculatePep) {
    if (input) a.AddValue(ind_impl::Flag(true), key(KeyCalculatePe));
    ind_impl::AddNumber(a, in.EvacuationTime, IdEvacuationTime);
    if (in.HasSOUE) {
      ind_impl::AddNumber(a, in.SOUEStartTime, IdIndSOUEStartTime);
      ind_impl::AddNumber(a, in.SOUEInertTime, IdIndSOUEInertTime);
    } else if (input) {
      a.AddValue(in.FireObject, key(IdIndSOUEInertTime));
    }
    ind_impl::AddNumber(a, in.EvacuationStart, IdEvacuationStart);
    ind_impl::AddNumber(a, in.TimeBlockPath, IdTimeBlockPath);
  }
  switch (in.TimeMode) {
    case 1:
      ind_impl::AddNumber(a, in.HoursPer, IdIndHoursPerDay);
      ind_impl::AddNumber(a, in.DaysPerYear, IdIndDaysPerYear);
      break;
    case 2:
      ind_impl::AddNumber(a, in.HoursPer, IdIndHoursPerShift);
      ind_impl::AddNumber(a, in.DaysPerYear, IdIndShiftsPerYear);
      break;
    default: ind_impl::AddNumber(a, in.HoursPer, IdIndHoursPerYear); break;
  }
  if (input) a.AddValue(QString::number(in.TimeMode), key(KeyTimeMode));
  if (report && results) {
    ind_impl::AddResult(a, results->ProtectionFactor, IdIndProtectionFactor);
    ind_impl::AddResult(a, results->RouteProbability, IdIndRouteProbability);
    ind_impl::AddResult(a, results->PresenceProbability, IdPresenceProbability);
    ind_impl::AddResult(a, results->EvacuationProbability, IdEvacuationProbability);
    ind_impl::AddResult(a, results->PotentialRisk, IdPotentialRisk);
    ind_impl::AddResult(a, results->IndividualRisk, IdIndividualRisk);
    ind_impl::AddResult(a, results->DamageProbability, IdIndDamageProbability);
  }
}

TkvFRIndustrialInputs ReadIndustrialValues(const TkvDynArray& a) {
  const auto key = [](const char16_t* k) { return QString::fromUtf16(k); };
  const auto text = [&](const char16_t* id) { return a.ValueByName(key(id)); };
  TkvFRIndustrialInputs in;
  in.CalculateFrequency = a.BoolByName(key(KeyCalculateFrequency), true);
  if (in.CalculateFrequency) {
    in.Area = text(IdIndArea);
    in.ObjectType = text(IdObjectType);
  }
  in.FireFrequency = text(IdFireFrequency);
  in.HasAUPT = a.BoolByName(key(KeyHasAUPT), false);
  in.HasSPS = a.BoolByName(key(KeyHasSPS), false);
  in.HasSOUE = a.BoolByName(key(KeyHasSOUE), false);
  in.HasPDZ = a.BoolByName(key(KeyHasPDZ), false);
  if (in.HasAUPT) {
    const int type = a.IntByName(key(KeyAUPTType), 0);
    in.AUPTType = type >= 1 && type <= 3 ? type : 1;
    in.AUPTCoof = text(IdIndAUPTCoof);
  }
  if (in.HasSPS) in.SPSCoof = text(IdIndSPSCoof);
  if (in.HasSOUE) in.SOUECoof = text(IdIndSOUECoof);
  if (in.HasPDZ) in.PDZCoof = text(IdIndPDZCoof);
  in.HasOutputs = a.BoolByName(key(IdIndHasOutputs), true);
  in.OutputProbability = text(IdIndOutputProbability);
  in.CalculatePep = a.BoolByName(key(KeyCalculatePe), false);
  if (in.CalculatePep) {
    in.EvacuationTime = text(IdEvacuationTime);
    if (in.HasSOUE) {
      in.SOUEStartTime = text(IdIndSOUEStartTime);
      in.SOUEInertTime = text(IdIndSOUEInertTime);
    } else {
      in.FireObject = text(IdIndSOUEInertTime);
    }
    in.EvacuationStart = text(IdEvacuationStart);
    in.TimeBlockPath = text(IdTimeBlockPath);
  }
  const int mode = a.IntByName(key(KeyTimeMode), 0);
  in.TimeMode = mode >= 0 && mode <= 2 ? mode : 0;
  switch (in.TimeMode) {
    case 1:
      in.HoursPer = text(IdIndHoursPerDay);
      in.DaysPerYear = text(IdIndDaysPerYear);
      break;
    case 2:
      in.HoursPer = text(IdIndHoursPerShift);
      in.DaysPerYear = text(IdIndShiftsPerYear);
      break;
    default: in.HoursPer = text(IdIndHoursPerYear); break;
  }
  return in;
}

TkvFRIndustrialInputs ReadIndustrialInputsText(const QString& text) {
  TkvDynArray array;
  array.SetNameValueText(text);
  return ReadIndustrialValues(array);
}

}  // namespace kvfr
