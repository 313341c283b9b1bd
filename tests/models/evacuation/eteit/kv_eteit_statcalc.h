#pragma once
// A calculation for the statistics: three floors, the third empty. Floor 1: A (horizontal,
// 3 people, t0 2.5) splits into B (stairs down) and C; B → D (ramp down, 1 person, the
// calculation's t0 4) → a new exit opening. Floor 2: C (ramp up, 2 people, t0 1) → E (stairs
// up) → a new exit opening. AddResults gives it hand-made results with two congested plots
// on one route and an undefined exit time.

#include <QString>

#include "models/evacuation/eteit/kv_eteit_chain.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/eteit/kv_eteitstatistics.h"
#include "models/evacuation/plots/kv_plotsmap.h"

namespace eteit_statcalc {

struct StatCalc {
  void Build() {
    for (int i = 0; i < 3; ++i)
      Floor[i] = Model->Map->AddFloor(QStringLiteral("Этаж %1").arg(i + 1), 3.0 * i);
    Model->SetDefaults();
    Model->t0 = 4.0;
    A = Add(0, "A", PTP_HORIZONTAL, 10, 2, 3, kvDouble(2.5));
    B = Add(0, "B", PTP_LADDER_DOWN, 4, 1.5, 0, kvDouble(0.5));
    D = Add(0, "D", PTP_RAMP_DOWN, 2, 1, 1, kvDouble());
    C = Add(1, "C", PTP_RAMP_UP, 5, 2, 2, kvDouble(1.0));
    E = Add(1, "E", PTP_LADDER_UP, 3, 1, 0, kvDouble());
    A->LinkTo(B, false, 0);
    A->LinkTo(C, false, 0);
    B->LinkTo(D, false, 0);
    C->LinkTo(E, false, 0);
    // new openings, as drawn: never saved, so their length is still the constructor's
    O1 = Exit(D, 0);
    O2 = Exit(E, 1);
  }

  // Status 3; B (exactly 6) and D crowded; the first person crosses both, the second never
  // leaves B (undefined exit time), the third starts on floor 2.
  void AddResults() {
    Model->SetStatus(kvInt(3));
    Crowd(A, 1);
    Crowd(B, 6);
    Crowd(D, 7.5);
    Crowd(C, 0.5);
    A->ResetPeople();
    C->ResetPeople();
    T_kv_People* first = A->GetPeople()->GetPeople(0);
    T_kv_People* second = A->GetPeople()->GetPeople(1);
    T_kv_People* third = C->GetPeople()->GetPeople(0);
    Record(first, A, 1, 0, 1);
    Record(first, B, 2, 0.5, 1);
    Record(first, D, 3.5, 1, 1.5);
    Record(second, A, 1.2, 0.1, 1.1);
    Record(second, B, kv_eteit::UndefinedTime, 2, 1);
    Record(third, C, 2, 0, 2);
    Record(third, E, 4, 0.25, 2);
  }

  T_kv_EteItPlot* Add(int floor, const char* name, int type, double length, double width, int people,
                      const kvDouble& t0) {
    auto* plot = static_cast<T_kv_EteItPlot*>(Model->Plots->AddItem(false));
    plot->SetName(QString::fromLatin1(name));
    plot->SetLayer(Floor[floor]);
    plot->SetPlotType(type);
    plot->LengthField() = length;
    plot->WidthField() = width;
    plot->people_count = kvInt(people);
    plot->t0 = t0;
    return plot;
  }
  T_kv_EteItPlot* Exit(T_kv_EteItPlot* from, int floor) {
    TkvPlotLink* link = from->LinkTo(nullptr, true, 0);
    auto* opening = static_cast<T_kv_EteItPlot*>(link->GetDoorway());
    opening->SetLayer(Floor[floor]);
    return opening;
  }
  // A record of the person on the plot, as the result loader makes it.
  static T_kv_PeopleResult* Record(T_kv_People* person, T_kv_EteItPlot* plot, double exit, double lag,
                                   double transit) {
    auto* record = static_cast<T_kv_PeopleResult*>(person->GetResults()->AddItem());
    record->Person = person;
    record->Plot = plot;
    record->res_exit_time = exit;
    record->res_lag_time = lag;
    record->res_transit_time = transit;
    if (plot->Congested) {
      record->OnCongestedPlot = true;
      person->MakeOutcome().CrossesCongestion = true;
    }
    plot->GetResults()->push_back(record);
    plot->AddResultTimes(record);
    RaiseResultMaxima(person->MakeOutcome().MaxExitTime, person->MakeOutcome().MaxLagTime,
                      person->MakeOutcome().MaxTransitTime, record);
    return record;
  }
  static void Crowd(T_kv_EteItPlot* plot, double tz) {
    plot->t_z = tz;
    plot->Congested = tz >= 6;
  }

  eteit_chain::TModelPtr Model{new TkvEteItModel()};
  T_kv_PlotsLayer* Floor[3] = {};
  T_kv_EteItPlot *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr, *E = nullptr, *O1 = nullptr, *O2 = nullptr;
};

}  // namespace eteit_statcalc
