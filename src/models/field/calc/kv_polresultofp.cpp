/*
 * Loads the measured hazard values over fire time, groups them by section and works out which
 * sections are worth showing. LoadFromQuery stores each usable row once in FBlocks and links it
 * from both FRows and its section's Rows. When reading is done, the sections compute their
 * statistics, are sorted by them and get their Shown marks, and only then are the row values
 * rounded. These steps build on one another, so their order matters.
 */
#include "models/field/calc/kv_polresultofp.h"

#include <QCollator>
#include <QLocale>

#include "db/kv_query.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"

namespace kv_polresultofp_impl {

const QString sqlCalcData = QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_calc_data;");
const QString fIdPlot = QStringLiteral("id_plot");
const QString fTime = QStringLiteral("fire_time_second");
const QString fTemperature = QStringLiteral("temperature");
const QString fO2 = QStringLiteral("o2");
const QString fCO2 = QStringLiteral("co2");
const QString fHCL = QStringLiteral("hcl");
const QString fDM = QStringLiteral("dm");
const QString fCO = QStringLiteral("co");
const QString fQ = QStringLiteral("q");
constexpr double kKelvinZero = 273.15;
constexpr int kMaxShownWithShare = 16;
// toVirtual is a bit number, so it is shifted into a mask before it joins the default options.
constexpr uint32_t kMemoryTableOptions = TkvTable::DefaultOptions | (1u << TkvTable::toVirtual);

void RoundValue(kvDouble& value, int digits) {
  if (!value.IsNull()) value.SetValue(KvRoundHalfEven(value.Value(), digits));
}

// Plot is copied along with the values, so a copied Initial row still points to its section.
void CopyValues(TkvPolOfp& target, const TkvPolOfp& source) {
  target.Plot = source.Plot;
  target.Time = source.Time;
  target.Temperature = source.Temperature;
  target.O2 = source.O2;
  target.CO2 = source.CO2;
  target.HCL = source.HCL;
  target.DM = source.DM;
  target.CO = source.CO;
  target.Q = source.Q;
}

// The section names in the users' (Russian) order, case-sensitive.
const QCollator& NameCollator() {
  // Built once, on the first call, and shared by later comparisons.
  static const QCollator collator = [] {
    QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
    c.setCaseSensitivity(Qt::CaseSensitive);
    return c;
  }();
  return collator;
}

}  // namespace kv_polresultofp_impl

// ---------------------------------------------------------------- TkvPolOfpPlot

TkvPolOfpPlot::TkvPolOfpPlot(TCollection* collection) : TkvDBItem(collection) {
  // The negative time means that no row was taken yet. LoadFromQuery reads Initial.Time without a
  // null check, so it must hold a number from the start.
  Critical.Time = -1;
  Initial.Time = -1;
}

void TkvPolOfpPlot::InitFromPlot(TkvPolPlot* plot) {
  SetID(plot->GetID());
  SetName(plot->GetName());
}

// Needs Critical, Initial and Rows to be filled in. The results are reset first, so a repeated
// call starts afresh.
void TkvPolOfpPlot::CalcStatistics() {
  CriticalTime = -1;
  CriticalReached = false;
  HasShare = false;
  MaxShare = 0;
  for (int i = 0; i < Rows.GetCount(); ++i) {
    const TkvPolOfp* row = Rows.GetItem(i);
    if (row->Time.IsNull()) continue;
    const int64_t time = row->Time.Value();
    // Oxygen is the one factor that becomes dangerous by falling; the others do so by rising.
    CheckFactor(time, row->O2, true, Critical.O2, Initial.O2);
    CheckFactor(time, row->CO, false, Critical.CO, Initial.CO);
    CheckFactor(time, row->CO2, false, Critical.CO2, Initial.CO2);
    CheckFactor(time, row->HCL, false, Critical.HCL, Initial.HCL);
    CheckFactor(time, row->DM, false, Critical.DM, Initial.DM);
    CheckFactor(time, row->Q, false, Critical.Q, Initial.Q);
    CheckFactor(time, row->Temperature, false, Critical.Temperature, Initial.Temperature);
  }
  HasShare = MaxShare >= 0.01;
}

void TkvPolOfpPlot::CheckFactor(int64_t time, const kvDouble& value, bool falls, const kvDouble& critical,
                                const kvDouble& initial) {
  // A factor without a critical value counts neither for the critical time nor for the share.
  if (value.IsNull() || critical.IsNull()) return;
  const double v = value.Value();
  const double c = critical.Value();
  // Rows may come in any order: a critical value met at 90 is replaced by one met at 60, whichever
  // factor it belongs to. Touching the critical value exactly is enough.
  if (!CriticalReached || time < CriticalTime) {
    if (falls ? v <= c : v >= c) {
      CriticalReached = true;
      CriticalTime = time;
    }
  }
  // no way to measure the distance covered without a start
  if (initial.IsNull()) return;
  const double start = initial.Value();
  const double denominator = falls ? start - c : c - start;
  // For a rising factor with start 20, critical value 70 and reading 45 this is 25 / 50 * 100 = 50
  // percent. For a falling one with start 0.23, critical value 0.21 and reading 0.22 it is 0.01 /
  // 0.02 * 100, again 50. A start equal to the critical value gives 0 instead of a division by
  // zero, and a reading past the critical value can give more than 100.
  const double share = denominator == 0 ? 0 : (falls ? start - v : v - start) / denominator * 100;
  if (share > 0 && (!HasShare || share > MaxShare)) {
    HasShare = share > 0.01;
    MaxShare = share;
  }
}

// ---------------------------------------------------------------- TkvPolOfpPlotTable

TkvPolOfpPlotTable::TkvPolOfpPlotTable(QObject* owner)
    : TkvTable(owner, kv_polresultofp_impl::kMemoryTableOptions, &kvMakeDBItem<TkvPolOfpPlot>) {}

TkvPolOfpPlot* TkvPolOfpPlotTable::FindOrAdd(TkvPolPlot* plot) {
  if (!plot) return nullptr;
  // Finding by id lets a section whose rows are not consecutive carry on with the same item.
  if (auto* found = static_cast<TkvPolOfpPlot*>(FindByID(plot->GetID()))) return found;
  auto* item = static_cast<TkvPolOfpPlot*>(AddItem());
  item->InitFromPlot(plot);
  return item;
}

void TkvPolOfpPlotTable::CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) {
  if (OnCompareItems) {
    OnCompareItems(this, a, b, result);
    return;
  }
  const auto* pa = static_cast<const TkvPolOfpPlot*>(a);
  const auto* pb = static_cast<const TkvPolOfpPlot*>(b);
  result = 0;
  // A section that reached a critical value at 90 comes after one that did so at 60, but before
  // one that only came as near as 99 percent. Shares are compared only if neither section reached
  // a critical value, and the names settle ties.
  if (pa->CriticalReached || pb->CriticalReached) {
    if (pa->CriticalReached != pb->CriticalReached)
      result = pa->CriticalReached ? -1 : 1;
    else if (pa->CriticalTime != pb->CriticalTime)
      result = pa->CriticalTime < pb->CriticalTime ? -1 : 1;
  } else if (pa->MaxShare != pb->MaxShare) {
    result = pa->MaxShare > pb->MaxShare ? -1 : 1;
  }
  if (result == 0) result = kv_polresultofp_impl::NameCollator().compare(pa->GetName(), pb->GetName());
}

// ---------------------------------------------------------------- TkvPolOfpTable

TkvPolOfpTable::TkvPolOfpTable(const QString& schemeName)
    : TkvPolResultPart(schemeName), FPlots(TkvTable::Create<TkvPolOfpPlotTable>()) {}

TkvPolOfpTable::~TkvPolOfpTable() {
  FDestroying = true;
  FRows.SetCount(0);
  FBlocks.clear();
  FPlots.reset();
}

void TkvPolOfpTable::DoClear() {
  if (FDestroying) return;
  // The rows point into the blocks, so they are dropped first.
  FRows.SetCount(0);
  FBlocks.clear();
  FBlockUsed = 0;
  FPlots->Clear();
}

TkvPolOfp& TkvPolOfpTable::NewRow() {
  constexpr int kRowsPerBlock = 256;
  // The 257th record opens a second block. Growing the vector moves only the pointers to the
  // blocks, so references handed out earlier stay valid.
  if (FBlocks.empty() || FBlockUsed == kRowsPerBlock) {
    FBlocks.push_back(std::make_unique<TkvPolOfp[]>(kRowsPerBlock));
    FBlockUsed = 0;
  }
  return FBlocks.back()[FBlockUsed++];
}

// Relies on the table being sorted already, since both fallbacks take sections from the front.
void TkvPolOfpTable::MarkShownPlots() {
  const int count = FPlots->GetCount();
  if (count == 0) return;
  int marked = 0;
  for (int i = 0; i < count; ++i) {
    TkvPolOfpPlot* plot = FPlots->GetPlot(i);
    // Assigned for every section, which also removes marks left by an earlier call.
    plot->Shown = plot->CriticalReached;
    if (plot->Shown) ++marked;
  }
  if (marked == 0) {
    for (int i = 0; i < count && marked < kv_polresultofp_impl::kMaxShownWithShare; ++i) {
      TkvPolOfpPlot* plot = FPlots->GetPlot(i);
      if (plot->HasShare) {
        plot->Shown = true;
        ++marked;
      }
    }
  }
  if (marked == 0) FPlots->GetPlot(0)->Shown = true;
}

void TkvPolOfpTable::LoadFromQuery(TkvQuery* query) {
  using namespace kv_polresultofp_impl;
  OpenStatement(query, sqlCalcData);
  if (query->RecordCount() <= 0 || query->Eof()) return;
  FRows.SetCapacity(query->RecordCount());

  TkvPolModelParams* params = GetModel()->GetParams();
  TkvPolOfp critical;
  critical.Time = -1;
  // These limits are the same for the whole calculation; the one for smoke density is taken from
  // each section further down.
  critical.Temperature = params->critical_temperature;
  critical.O2 = params->critical_o2;
  critical.CO2 = params->critical_co2;
  critical.HCL = params->critical_hcl;
  critical.CO = params->critical_co;
  critical.Q = params->critical_q;

  TkvTable* sections = GetMap()->GetPlots();
  QString currentId;
  bool haveCurrent = false;
  TkvPolOfpPlot* plot = nullptr;
  bool hasQ = false;
  bool first = true;
  while (!query->Eof()) {
    const QString id = query->GetString(fIdPlot);
    // The exact comparison comes first and spares the case-insensitive one for the usual run of
    // equal ids.
    if (!haveCurrent || (id != currentId && currentId.compare(id, Qt::CaseInsensitive) != 0)) {
      haveCurrent = true;
      currentId = id;
      auto* section = static_cast<TkvPolPlot*>(sections->FindByID(id));
      plot = FPlots->FindOrAdd(section);
      if (plot) {
        CopyValues(plot->Critical, critical);
        plot->Critical.Plot = nullptr;
        plot->Critical.DM = section->GetNuDop();
      }
    }
    if (first) {
      // The result may lack the heat flux column, so it is checked once and Q stays null in the
      // rows if it is missing.
      hasQ = query->FieldExists(fQ);
      first = false;
    }
    // rows of a section the drawing lacks have nowhere to go
    if (!plot) {
      query->Next();
      continue;
    }
    TkvPolOfp& row = NewRow();
    row.Plot = plot;
    row.Time = query->GetInt64(fTime);
    const kvDouble kelvin = query->GetDouble(fTemperature);
    // Kelvin to Celsius: 293.15 becomes 20. A null temperature stays null.
    if (!kelvin.IsNull()) row.Temperature.SetValue(kelvin.Value() - kKelvinZero);
    row.O2 = query->GetDouble(fO2);
    row.CO2 = query->GetDouble(fCO2);
    row.HCL = query->GetDouble(fHCL);
    row.DM = query->GetDouble(fDM);
    row.CO = query->GetDouble(fCO);
    if (hasQ) {
      const kvDouble q = query->GetDouble(fQ);
      // Scaled to kW/m²: 2500 becomes 2.5.
      if (!q.IsNull()) row.Q.SetValue(q.Value() / 1000);
    }
    // This comes after the conversions, so that Initial has the same units as the rows. With equal
    // times the row read first stays.
    if (!row.Time.IsNull() && (plot->Initial.Time.Value() < 0 || row.Time.Value() < plot->Initial.Time.Value()))
      CopyValues(plot->Initial, row);
    FRows.Add(&row);
    plot->Rows.Add(&row);
    query->Next();
  }

  // The statistics need the complete rows, the sorting needs the statistics and the marking needs
  // the sorted order.
  for (int i = 0; i < FPlots->GetCount(); ++i) FPlots->GetPlot(i)->CalcStatistics();
  FPlots->Sort();
  MarkShownPlots();

  // Rounding comes last so that critical times and shares are computed from the full values. The
  // digits differ by factor: a CO value of 0.00012345 would vanish at two digits but survives at
  // eight.
  for (int i = 0; i < FRows.GetCount(); ++i) {
    TkvPolOfp& row = *FRows.GetItem(i);
    RoundValue(row.Temperature, 2);
    RoundValue(row.DM, 3);
    RoundValue(row.O2, 4);
    RoundValue(row.CO, 8);
    RoundValue(row.CO2, 8);
    RoundValue(row.HCL, 8);
    RoundValue(row.Q, 3);
  }
}
