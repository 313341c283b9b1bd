/*
 * Loads the events of a calculation and turns each row into a line of text, extra data and a whole
 * second. LoadFromQuery collects the object ids of a row, DescribeObject resolves them against the
 * drawing, and the type name comes from the shared event types. FStore owns the events, while
 * FRows lists the same events by raw pointer in reading order.
 */
#include "models/field/calc/kv_polresultevents.h"

#include <cmath>
#include <limits>

#include "calc/kv_calcstatus.h"
#include "core/kv_sharedtexts.h"
#include "db/kv_query.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polrooms.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "platform/sysutils.h"

namespace kv_polresultevents_impl {

const QString sqlEvents = QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_sys_calc_events;");
const QString fEmbrasure = QStringLiteral("id_embrasure");
const QString fRoom = QStringLiteral("id_room");
const QString fPlot = QStringLiteral("id_plot");
const QString fVentilation = QStringLiteral("id_ventilation");
const QString fSensor = QStringLiteral("id_sensor");
const QString fType = QStringLiteral("id_type_event");
const QString fData = QStringLiteral("event_data");
const QString fTime = QStringLiteral("firetime_second");
const QString sEventText = QStringLiteral("%s - %s '%s'");
const QString sOpening = QStringLiteral("Проём");
const QString sPlot = QStringLiteral("Участок");
const QString sRoom = QStringLiteral("Помещение");
const QString sSensor = QStringLiteral("Датчик");
const QString sVentilation = QStringLiteral("Вентиляция");

// Cut towards zero; a time beyond what an int holds (or not a number) stays in range.
int WholeSeconds(const kvDouble& time) {
  // NaN has to be caught here: it fails both range comparisons below and would reach the cast,
  // which is undefined for it. A time of 12.9 gives 12, and -0.5 gives 0.
  if (time.IsNull() || std::isnan(time.Value())) return 0;
  const double cut = std::trunc(time.Value());
  if (cut >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (cut <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(cut);
}

}  // namespace kv_polresultevents_impl

TkvPolEvents::TkvPolEvents(const QString& schemeName) : TkvPolResultPart(schemeName) {}

TkvPolEvents::~TkvPolEvents() {
  FDestroying = true;
  FRows.SetCount(0);
  FStore.clear();
}

void TkvPolEvents::DoClear() {
  if (FDestroying) return;
  // FRows is emptied first, so it does not hold pointers to freed events.
  FRows.SetCount(0);
  FStore.clear();
}

void TkvPolEvents::DescribeObject(TkvPolMap* map, const TkvPolEventObject& object, QString& kind, QString& name) {
  using namespace kv_polresultevents_impl;
  kind.clear();
  name.clear();
  // The order of the entries is the order of precedence. The entries hold references to the
  // caller's ids and the constants above, so the array must not outlive this call.
  const struct {
    const QString& Id;
    TkvTable* Table;
    const QString& Kind;
  } candidates[] = {
      {object.Opening, map->GetOpenings(), sOpening},  {object.Plot, map->GetPlots(), sPlot},
      {object.Room, map->GetRooms(), sRoom},           {object.Sensor, map->GetSensors(), sSensor},
      {object.Ventilation, map->GetVentilation(), sVentilation},
  };
  TkvDBItem* found = nullptr;
  for (const auto& candidate : candidates) {
    if (candidate.Id.isEmpty()) continue;
    kind = candidate.Kind;
    found = candidate.Table->FindByID(candidate.Id);
    // The first id given settles the matter, even if the drawing lacks it: an unknown opening
    // together with a known room yields no room.
    break;
  }
  // A failed lookup replaces the kind already set in the loop, so a kind is reported only together
  // with an object that was found.
  if (found)
    name = found->GetName();
  else
    kind = kvsUndefined;
}

void TkvPolEvents::LoadFromQuery(TkvQuery* query) {
  using namespace kv_polresultevents_impl;
  OpenStatement(query, sqlEvents);
  if (query->RecordCount() <= 0 || query->Eof()) return;
  FRows.SetCapacity(query->RecordCount());
  FStore.reserve(static_cast<size_t>(query->RecordCount()));
  TkvCalcEventTypes* types = GetCalcEventTypes();
  while (!query->Eof()) {
    TkvPolEventObject object;
    object.Opening = query->GetString(fEmbrasure);
    object.Room = query->GetString(fRoom);
    object.Plot = query->GetString(fPlot);
    object.Ventilation = query->GetString(fVentilation);
    object.Sensor = query->GetString(fSensor);
    QString kind;
    QString name;
    DescribeObject(GetMap(), object, kind, name);
    const kvInt type = query->GetInt(fType);
    // An event without a type is named as type 0.
    const QString typeName = types->GetName(type.IsNull() ? 0 : type.Value());
    auto event = std::make_unique<TkvPolEvent>();
    // The arguments fill the placeholders in order: type, kind, object name. An unresolved object
    // leaves empty quotes at the end.
    event->Text = Format(sEventText, {typeName, kind, name});
    event->Data = query->GetString(fData);
    const kvDouble time = query->GetDouble(fTime);
    event->Time = WholeSeconds(time);
    // The pointer is taken before the move empties the unique_ptr; the event itself stays where it
    // is on the heap.
    FRows.Add(event.get());
    FStore.push_back(std::move(event));
    query->Next();
  }
}
