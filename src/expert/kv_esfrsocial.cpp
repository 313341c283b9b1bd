#include "expert/kv_esfrsocial.h"

#include "core/kv_exception.h"
#include "expert/kv_esfrcalculatorconsts.h"
#include "expert/kv_esfrcommon.h"
#include "expert/kv_esfrsocialconsts.h"
#include "ui/data/kv_dynvalue.h"

#include <algorithm>
#include <cmath>

namespace kvfr {

// ---------------------------------------------------------------------------------
// Scenarios

TkvFRCScenario::TkvFRCScenario(TCollection* collection) : TCollectionItem(collection) {
  PeopleCount.GetLimits(true)->SetLower(0);
  NotEvacuated.GetLimits(true)->SetLower(0);
  NotEvacuated.GetLimits(true)->LowerInclusive = true;
}

bool CalculateScenario(TkvFRCScenario& scenario, double percent, double rescue, double frequency) {
  const int people = scenario.PeopleCount.IsNull() ? 0 : scenario.PeopleCount.Value();
  const int notEvacuated = scenario.NotEvacuated.IsNull() ? 0 : scenario.NotEvacuated.Value();
  // in double: counts set in code need not keep their ranges, and their int difference could overflow
  const double pe = people > 0 ? (static_cast<double>(people) - notEvacuated) / people * 0.999 : 0.0;
  double n = people * percent / 100.0;
  if (n < 0) n = 0;
  if (n > people) n = people;
  const double risk = ((1 - pe) - (1 - pe) * rescue) * frequency;
  const int maxNotEvacuated = static_cast<int>(std::trunc(n));
  const bool changed = scenario.MaxNotEvacuated.IsNull() || scenario.MaxNotEvacuated.Value() != maxNotEvacuated ||
                       scenario.EvacuationProbability.IsNull() || scenario.EvacuationProbability.Value() != pe ||
                       scenario.Risk.IsNull() || scenario.Risk.Value() != risk;
  if (changed) {
    scenario.MaxNotEvacuated = maxNotEvacuated;
    scenario.EvacuationProbability = pe;
    scenario.Risk = risk;
  }
  return changed;
}

TkvFRScenarioMaxima CalculateScenarios(TkvFRCScenarios& scenarios, int count, double percent, double rescue,
                                       double frequency) {
  TkvFRScenarioMaxima result;
  count = std::min(count, scenarios.Count());
  for (int i = 0; i < count; ++i) {
    TkvFRCScenario& scenario = *scenarios.GetItem(i);
    CalculateScenario(scenario, percent, rescue, frequency);
    if (i == 0 || scenario.Risk.Value() > result.Risk) result.Risk = scenario.Risk.Value();
    if (i == 0 || scenario.EvacuationProbability.Value() > result.EvacuationProbability)
      result.EvacuationProbability = scenario.EvacuationProbability.Value();
  }
  return result;
}

QString ScenariosToText(const TkvFRCScenarios& scenarios, int count) {
  TkvDynArray list;
  count = std::min(count, scenarios.Count());
  for (int i = 0; i < count; ++i) {
    const TkvFRCScenario& scenario = *scenarios.GetItem(i);
    TkvDynArray* values = list.AddArray()->SubItems();
    values->AddValue(scenario.Name);
    values->AddValue(scenario.PeopleCount.ToText());
    values->AddValue(scenario.NotEvacuated.ToText());
    values->AddValue(scenario.EvacuationProbability.ValueToText());
    values->AddValue(scenario.Risk.ValueToText());
  }
  return list.ToText();
}

int ScenariosFromText(TkvFRCScenarios& scenarios, const QString& text) {
  scenarios.Clear();
  if (text.trimmed().isEmpty()) return 0;
  TkvDynArray list;
  try {
    list.FromText(text);
  } catch (const std::exception&) {
    // an unmatched brace: what was read before it still counts
  }
  for (int i = 0; i < list.Count(); ++i) {
    const TkvDynValue* item = list.GetItem(i);
    if (!item->IsArray()) continue;
    const TkvDynArray* values = item->SubItems();
    TkvFRCScenario* scenario = scenarios.Add();
    try {
      if (values->Count() < 5) throw Exception(QStringLiteral("Недостаточно значений сценария"));
      scenario->Name = values->GetItem(0)->Value();
      scenario->PeopleCount = values->GetItem(1)->Value();
      scenario->NotEvacuated = values->GetItem(2)->Value();
      // a count outside its range is as damaged as a bad number
      for (const kvInt* count : {&scenario->PeopleCount, &scenario->NotEvacuated})
        if (!count->IsNull() && !count->Limits()->Contains(count->Value()))
          throw Exception(count->Limits()->ErrorText());
      scenario->EvacuationProbability = values->GetItem(3)->Value();
      scenario->Risk = values->GetItem(4)->Value();
    } catch (const std::exception&) {
      delete scenario;
    }
  }
  return scenarios.Count();
}

QString EscapeInputsLine(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (const QChar c : text) {
    if (c == u'%')
      result += QLatin1String("%25");
    else if (c == u'\r')
      result += QLatin1String("%0D");
    else if (c == u'\n')
      result += QLatin1String("%0A");
    else
      result += c;
  }
  return result;
}

QString UnescapeInputsLine(const QString& text) {
  QString result;
  result.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (text[i] == u'%' && i + 2 < n) {
      const QStringView code = QStringView(text).mid(i + 1, 2);
      if (code == u"25" || code == u"0D" || code == u"0A") {
        result += code == u"25" ? QChar(u'%') : code == u"0D" ? QChar(u'\r') : QChar(u'\n');
        i += 2;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

// ---------------------------------------------------------------------------------
// Calculation

bool IsRescueClass(const QString& classCode) {
  for (const char16_t* code : {u"Ф1.1", u"Ф1.3", u"Ф1.4"})
    if (classCode.compare(QString::fromUtf16(code), Qt::CaseInsensitive) == 0) return true;
  return false;
}

double ProtectionFactor(double kSps, double kSoue, double kPdz) {
  return 1 - (1 - kSps * kSoue) * (1 - kSps * kPdz);
}

double CalculatedEvacuationProbability(double evacuationTime, double startTime, double blockTime, double crowdTime) {
  const double t = 0.8 * blockTime;
  if (evacuationTime < t && t < evacuationTime + startTime && crowdTime <= 6) return (t - evacuationTime) / startTime;
  if (evacuationTime + startTime <= t && crowdTime <= 6) return 0.999;
  return 0.0;
}

double EvacuationStartByCategory(int category, int soueType) {
  if (soueType < 1) throw Exception(QStringLiteral("Ошибочный тип СОУЭ"));
  for (const TkvFREvacuationStart* row = EvacuationStartTimes; row->Description[0]; ++row)
    if (row->Category == category) return soueType <= 2 ? row->TypesIToII : row->TypesIIIToV;
  return 0.0;
}

double FireRoomStartTime(double area) { return (0.01 * area + 5) / 60; }

double FitHoursPerDay(double potentialRisk) {
  double hours = 24 * NormativeRisk / potentialRisk;
  if (hours > 24) hours = 24;
  return RoundFitDown3(hours);
}

TkvFRSocialResults CalculateSocialRisk(const TkvFRSocialInputs& in, TkvFRCScenarios* scenarios, int scenarioCount) {
  TkvFRSocialResults r;
  r.FireFrequency = in.FireFrequency;
  r.ProtectionFactor = ProtectionFactor(in.KSps, in.KSoue, in.KPdz);
  r.EvacuationProbability = in.PeCalculate ? CalculatedEvacuationProbability(in.EvacuationTime, in.StartTime,
                                                                             in.BlockTime, in.CrowdTime)
                                           : 0.999;
  r.PotentialRisk = in.FireFrequency * (1 - in.KAup) * (1 - r.EvacuationProbability) * (1 - r.ProtectionFactor);
  r.PresenceProbability = in.HoursPerDay / 24;
  r.IndividualRisk = r.PotentialRisk * r.PresenceProbability;
  if (!IsRescueClass(in.ClassCode)) return r;

  r.Dislocation = in.Dislocation ? 0.95 : 0.0;
  r.PrimaryMeans = in.PrimaryMeans || in.ClassCode.compare(QStringLiteral("Ф1.4"), Qt::CaseInsensitive) == 0 ? 0.75 : 0.0;
  r.EvacuationPath = in.EvacuationPath ? 0.8 : 0.0;
  r.Rescue = 1 - (1 - r.ProtectionFactor) * (1 - r.Dislocation) * (1 - r.PrimaryMeans) * (1 - r.EvacuationPath);
  double x = (1 - ((1 - NormativeRisk / in.FireFrequency) - r.Rescue) / ((1 - r.Rescue) * 0.999)) * 100;
  if (!(x >= 0)) x = 0;  // NaN too (no frequency)
  r.Percent = x;
  r.MaxNotEvacuatedPercent = x > 100 ? 100 : static_cast<int>(std::trunc(x));
  if (scenarios && scenarioCount > 0) {
    const TkvFRScenarioMaxima maxima = CalculateScenarios(*scenarios, scenarioCount, x, r.Rescue, in.FireFrequency);
    r.EvacuationProbability = maxima.EvacuationProbability;
    r.IndividualRisk = maxima.Risk;
  } else {
    r.EvacuationProbability = 0.999;
    r.IndividualRisk = in.FireFrequency * 0.001 * (1 - r.Rescue);
  }
  return r;
}

// ---------------------------------------------------------------------------------
// Stored inputs

namespace kv_esfrsocial_impl {

QString Id(const char16_t* id) { return QString::fromUtf16(id); }

QString Number(double value) { return kvDouble(value).ValueToText(); }

}  // namespace kv_esfrsocial_impl

void WriteSocialValues(const TkvFRSocialState& s, const TkvFRSocialResults* results, TkvDynArray& a, int mode) {
  const bool input = mode == 0;
  const bool report = mode == 1;
  const bool rescue = IsRescueClass(s.ClassCode);
  a.AddValue(s.ClassCode, kv_esfrsocial_impl::Id(IdSocialClass));
  a.AddValue(s.BuildingType, kv_esfrsocial_impl::Id(IdObjectType));
  a.AddValue(s.FireFrequency, kv_esfrsocial_impl::Id(IdFireFrequency));
  a.AddInt(s.SpsState, kv_esfrsocial_impl::Id(IdSocialSPSState));
  a.AddInt(s.SoueState, kv_esfrsocial_impl::Id(IdSocialSOUEState));
  a.AddInt(s.PdzState, kv_esfrsocial_impl::Id(IdSocialPDZState));
  if (results) a.AddValue(kv_esfrsocial_impl::Number(results->ProtectionFactor), kv_esfrsocial_impl::Id(IdSocialKpz));
  if (s.SpsState != 0) a.AddValue(s.SpsCoof, kv_esfrsocial_impl::Id(IdSocialSPSCoof));
  if (s.SoueState != 0) a.AddValue(s.SoueCoof, kv_esfrsocial_impl::Id(IdSocialSOUECoof));
  if (s.PdzState != 0) a.AddValue(s.PdzCoof, kv_esfrsocial_impl::Id(IdSocialPDZCoof));
  // the object kind counts for the evacuation start too: kept whenever one is chosen
  if (input) a.AddValue(s.ObjectKind, kv_esfrsocial_impl::Id(KeyObjectKind));
  if (rescue) {
    if (results) {
      a.AddValue(kv_esfrsocial_impl::Number(results->Dislocation), kv_esfrsocial_impl::Id(IdSocialDislocation));
      a.AddValue(kv_esfrsocial_impl::Number(results->PrimaryMeans), kv_esfrsocial_impl::Id(IdSocialPrimaryMeans));
      a.AddValue(kv_esfrsocial_impl::Number(results->EvacuationPath), kv_esfrsocial_impl::Id(IdSocialEscapeRoutes));
    }
    a.AddInt(s.ScenariesCount, kv_esfrsocial_impl::Id(IdSocialScenarioCount));
    if (results) a.AddValue(kv_esfrsocial_impl::Number(results->Rescue), kv_esfrsocial_impl::Id(IdSocialRescueProbability));
    if (s.ScenariesCount > 0)
      a.AddValue(input ? EscapeInputsLine(s.ScenariesText) : s.ScenariesText, kv_esfrsocial_impl::Id(IdSocialScenarioList));
    if (input) {
      a.AddBool(s.FlagDislocation, kv_esfrsocial_impl::Id(KeyDislocation));
      a.AddBool(s.FlagPrimaryMeans, kv_esfrsocial_impl::Id(KeyPrimaryMeans));
      a.AddBool(s.FlagEmergencyExits, kv_esfrsocial_impl::Id(KeyEmergencyExits));
      a.AddBool(s.FlagEvacuationPath, kv_esfrsocial_impl::Id(KeyEscapeRoutes));
    }
  } else {
    a.AddInt(s.AuptState, kv_esfrsocial_impl::Id(IdSocialAUPState));
    if (s.AuptState != 0) a.AddValue(s.AuptCoof, kv_esfrsocial_impl::Id(IdSocialAUPCoof));
    if (s.PeCalculate) {
      if (input) a.AddValue(QStringLiteral("TRUE"), kv_esfrsocial_impl::Id(KeyCalculatePe));
      a.AddValue(s.EvacuationTime, kv_esfrsocial_impl::Id(IdEvacuationTime));
      if (s.SoueState != 0) a.AddValue(QString::number(s.SoueType), kv_esfrsocial_impl::Id(IdSocialSOUEType));
      if (s.UseFireRoom) {
        if (input) a.AddValue(QStringLiteral("TRUE"), kv_esfrsocial_impl::Id(KeyStartFromFireRoom));
        a.AddValue(s.FireRoomSquare, kv_esfrsocial_impl::Id(IdSocialRoomArea));
      }
      a.AddValue(s.EvacuationStart, kv_esfrsocial_impl::Id(IdEvacuationStart));
      a.AddValue(s.TimeBlockPath, kv_esfrsocial_impl::Id(IdTimeBlockPath));
      a.AddValue(s.CrowdTime, kv_esfrsocial_impl::Id(IdSocialCrowdTime));
    }
    a.AddValue(s.HoursPerDay, kv_esfrsocial_impl::Id(IdSocialHoursPerDay));
    if (report && results) {
      a.AddValue(kv_esfrsocial_impl::Number(results->PresenceProbability), kv_esfrsocial_impl::Id(IdPresenceProbability));
      a.AddValue(kv_esfrsocial_impl::Number(results->PotentialRisk), kv_esfrsocial_impl::Id(IdPotentialRisk));
    }
  }
  if (report && results) {
    a.AddValue(kv_esfrsocial_impl::Number(results->EvacuationProbability), kv_esfrsocial_impl::Id(IdEvacuationProbability));
    a.AddValue(kv_esfrsocial_impl::Number(results->IndividualRisk), kv_esfrsocial_impl::Id(IdIndividualRisk));
  }
}

TkvFRSocialState ReadSocialValues(const TkvDynArray& a) {
  TkvFRSocialState s;
  s.BuildingType = a.ValueByName(kv_esfrsocial_impl::Id(IdObjectType));
  s.FireFrequency = a.ValueByName(kv_esfrsocial_impl::Id(IdFireFrequency));
  s.ClassCode = a.ValueByName(kv_esfrsocial_impl::Id(IdSocialClass));
  s.ScenariesCount = a.IntByName(kv_esfrsocial_impl::Id(IdSocialScenarioCount), 0);
  s.ScenariesText = UnescapeInputsLine(a.ValueByName(kv_esfrsocial_impl::Id(IdSocialScenarioList)));
  s.SpsState = a.IntByName(kv_esfrsocial_impl::Id(IdSocialSPSState), 0);
  s.SoueState = a.IntByName(kv_esfrsocial_impl::Id(IdSocialSOUEState), 0);
  s.PdzState = a.IntByName(kv_esfrsocial_impl::Id(IdSocialPDZState), 0);
  s.AuptState = a.IntByName(kv_esfrsocial_impl::Id(IdSocialAUPState), 0);
  s.SpsCoof = a.ValueByName(kv_esfrsocial_impl::Id(IdSocialSPSCoof));
  s.SoueCoof = a.ValueByName(kv_esfrsocial_impl::Id(IdSocialSOUECoof));
  s.PdzCoof = a.ValueByName(kv_esfrsocial_impl::Id(IdSocialPDZCoof));
  s.AuptCoof = a.ValueByName(kv_esfrsocial_impl::Id(IdSocialAUPCoof));
  s.PeCalculate = a.BoolByName(kv_esfrsocial_impl::Id(KeyCalculatePe), false);
  s.EvacuationTime = a.ValueByName(kv_esfrsocial_impl::Id(IdEvacuationTime));
  s.SoueType = a.IntByName(kv_esfrsocial_impl::Id(IdSocialSOUEType), 1);
  s.UseFireRoom = a.BoolByName(kv_esfrsocial_impl::Id(KeyStartFromFireRoom), false);
  s.FireRoomSquare = a.ValueByName(kv_esfrsocial_impl::Id(IdSocialRoomArea));
  s.EvacuationStart = a.ValueByName(kv_esfrsocial_impl::Id(IdEvacuationStart));
  s.TimeBlockPath = a.ValueByName(kv_esfrsocial_impl::Id(IdTimeBlockPath));
  s.CrowdTime = a.ValueByName(kv_esfrsocial_impl::Id(IdSocialCrowdTime));
  s.HoursPerDay = a.ValueByName(kv_esfrsocial_impl::Id(IdSocialHoursPerDay));
  s.FlagDislocation = a.BoolByName(kv_esfrsocial_impl::Id(KeyDislocation), false);
  s.FlagPrimaryMeans = a.BoolByName(kv_esfrsocial_impl::Id(KeyPrimaryMeans), false);
  s.FlagEmergencyExits = a.BoolByName(kv_esfrsocial_impl::Id(KeyEmergencyExits), false);
  s.FlagEvacuationPath = a.BoolByName(kv_esfrsocial_impl::Id(KeyEscapeRoutes), false);
  s.ObjectKind = a.ValueByName(kv_esfrsocial_impl::Id(KeyObjectKind));
  return s;
}

}  // namespace kvfr
