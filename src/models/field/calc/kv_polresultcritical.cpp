/*
 * Reads the calculated critical times from the server into records, one per row, and marks which
 * hazards decide the critical time of their section. LoadFromQuery fills FStore, which owns the
 * records, and FRows, which lists them by raw pointer, so the two are emptied together. While
 * reading, it also lowers the critical time held by the drawing's sections, and a second pass
 * compares the records with that time.
 */
#include "models/field/calc/kv_polresultcritical.h"

#include "db/kv_query.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"

namespace kv_polresultcritical_impl {

const QString sqlCriticalData = QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_sys_calc_data_res;");
const QString fIdPlot = QStringLiteral("id_plot");
const QString fDffName = QStringLiteral("dff_name");
const QString fTime = QStringLiteral("fire_time_sec");
const QString fValue = QStringLiteral("danger_factor_value");
constexpr double kEvacuationShare = 0.8;

struct TOFPName {
  const char16_t* Key;
  const char16_t* Caption;
};

// ends with the empty pair
const TOFPName TkvOFPName[] = {
    {u"OFP_DM", u"Оптическая плотность дыма"},
    {u"OFP_HCL", u"Парциальная плотность HCL"},
    {u"OFP_O2", u"Парциальная плотность O2"},
    {u"OFP_CO2", u"Парциальная плотность CO2"},
    {u"OFP_CO", u"Парциальная плотность CO"},
    {u"OFP_T", u"Температура"},
    {u"OFP_Q", u"Интенсивность теплового потока"},
    {u"", u""},
};

}  // namespace kv_polresultcritical_impl

QString FindOFPCaption(const QString& key) {
  for (const auto& entry : kv_polresultcritical_impl::TkvOFPName) {
    const QString name = QString::fromUtf16(entry.Key);
    // The empty pair ends the search, so an empty key finds nothing.
    if (name.isEmpty()) break;
    if (name.compare(key, Qt::CaseInsensitive) == 0) return QString::fromUtf16(entry.Caption);
  }
  return QString();
}

TkvPolCalcResultData::TkvPolCalcResultData(const QString& schemeName) : TkvPolResultPart(schemeName) {}

TkvPolCalcResultData::~TkvPolCalcResultData() {
  FDestroying = true;
  // The raw pointers go before the records they point to.
  FRows.SetCount(0);
  FStore.clear();
}

void TkvPolCalcResultData::DoClear() {
  if (FDestroying) return;
  FRows.SetCount(0);
  FStore.clear();
}

void TkvPolCalcResultData::LoadFromQuery(TkvQuery* query) {
  using namespace kv_polresultcritical_impl;
  OpenStatement(query, sqlCriticalData);
  if (query->RecordCount() <= 0 || query->Eof()) return;
  FRows.SetCapacity(query->RecordCount());
  FStore.reserve(static_cast<size_t>(query->RecordCount()));
  TkvTable* sections = GetMap()->GetPlots();
  TkvPolPlot* section = nullptr;
  QString currentId;
  bool haveCurrent = false;
  while (!query->Eof()) {
    const QString id = query->GetString(fIdPlot);
    // The section is looked up only when the id changes from one row to the next. Rows in mixed
    // order still load correctly, just with more lookups; haveCurrent forces the lookup for the
    // first row even if its id is empty.
    if (!haveCurrent || currentId.compare(id, Qt::CaseInsensitive) != 0) {
      haveCurrent = true;
      currentId = id;
      section = static_cast<TkvPolPlot*>(sections->FindByID(id));
    }
    auto record = std::make_unique<TkvPolCriticalOfp>();
    record->Plot = section;
    if (section) record->PlotName = section->GetName();
    record->DffName = query->GetString(fDffName);
    record->Caption = FindOFPCaption(record->DffName);
    record->Time = query->GetDouble(fTime);
    record->Value = query->GetDouble(fValue);
    if (!record->Time.IsNull() && record->Time.Value() > 0)
      record->EvacuationTime = record->Time.Value() * kEvacuationShare;
    if (section && !record->Time.IsNull() &&
        (section->GetCriticalTime().IsNull() || section->GetCriticalTime().Value() > record->Time.Value()))
      section->SetCriticalTime(record->Time);
    FRows.Add(record.get());
    FStore.push_back(std::move(record));
    query->Next();
  }
  // The smallest time of a section is known only after the last row, hence the second pass. With
  // times 120 and 90 and no earlier time in the section, it ends at 90: 90 >= 120 fails, 90 >= 90
  // holds, so the second record is decisive. Equal smallest times are both decisive.
  for (int i = 0; i < FRows.GetCount(); ++i) {
    TkvPolCriticalOfp* record = FRows.GetItem(i);
    if (!record->Plot) continue;
    const kvDouble& least = record->Plot->GetCriticalTime();
    record->Decisive = !least.IsNull() && !record->Time.IsNull() && least.Value() >= record->Time.Value();
  }
}
