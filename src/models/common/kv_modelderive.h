#pragma once
// Fields derived when the results of an older fire model are read: each hazard row's room,
// evacuation time, caption and kind and the room's earliest hazard; each event's room,
// opening and caption. The models name these fields differently, so each passes its
// members once.

#include <QString>

#include <cstdint>
#include <functional>

#include "models/common/kv_modelrecords.h"
#include "models/legacy/u_j_functions.h"

// The caption and kind of a hazard code ("OFP_T" ... "OFP_HCL", exact case); an empty
// caption and kind -1 for any other code.
struct TkvHazardKind {
  QString caption;
  int32_t kind = -1;
};
TkvHazardKind kv_hazard_kind(const QString& dff_name);

// The required evacuation time of a hazard time: 0.8 of it, NULL for a negative time.
inline double kv_evacuation_time(double fire_time_sec) {
  return fire_time_sec < 0 ? legacy_null_double : 0.8 * fire_time_sec;
}

template <class Res, class Room>
struct TkvHazardMembers {
  QString Res::*id_placement;
  QString Res::*dff_name;
  double Res::*fire_time_sec;
  QString Res::*caption;
  int32_t Res::*placement;  // room index, -1 none
  double Res::*evacuation_time;
  bool Res::*is_first;
  int32_t Res::*kind;
  QString Room::*room_id;
  double Room::*min_fire_time;
};

// Every room's earliest hazard time (NULL first, then the rows in order: a row takes it when
// the room's value is below 0 or above the row's), then each row is first when its room's
// earliest time is not below its own (ties: every tied row). A row without a room is not
// first and takes no part.
template <class Res, class Room>
void kv_derive_hazards(TkvRecordArray<Res>& results, TkvRecordArray<Room>& rooms,
                       const TkvHazardMembers<Res, Room>& m) {
  for (Room& room : rooms) room.*m.min_fire_time = legacy_null_double;
  const TkvIdIndex ids(rooms, m.room_id);
  for (Res& row : results) {
    const int32_t room = ids.find(row.*m.id_placement);
    const double time = row.*m.fire_time_sec;
    row.*m.placement = room;
    row.*m.evacuation_time = kv_evacuation_time(time);
    const TkvHazardKind hazard = kv_hazard_kind(row.*m.dff_name);
    row.*m.caption = hazard.caption;
    row.*m.kind = hazard.kind;
    if (room >= 0) {
      double& earliest = rooms[room].*m.min_fire_time;
      if (earliest < 0 || earliest > time) earliest = time;
    }
  }
  for (Res& row : results) {
    const int32_t room = row.*m.placement;
    row.*m.is_first = room >= 0 && !(rooms[room].*m.min_fire_time < row.*m.fire_time_sec);
  }
}

template <class Event, class Room, class Opening>
struct TkvEventMembers {
  QString Event::*id_embrasure;
  QString Event::*id_placement;
  int32_t Event::*id_type_event;
  QString Event::*caption;
  int32_t Event::*embrasure;  // opening index, -1 none
  int32_t Event::*placement;  // room index, -1 none
  QString Room::*room_id;
  QString Opening::*opening_id;
};

// The event's opening and room by id and its caption from `type_name` (the calculation
// event types' name of the type, the unknown-event text for an unknown type).
template <class Event, class Room, class Opening>
void kv_derive_event(Event& event, const TkvRecordArray<Room>& rooms, const TkvRecordArray<Opening>& openings,
                     const TkvEventMembers<Event, Room, Opening>& m,
                     const std::function<QString(int32_t)>& type_name) {
  event.*m.embrasure = kv_index_of(openings, m.opening_id, event.*m.id_embrasure);
  event.*m.placement = kv_index_of(rooms, m.room_id, event.*m.id_placement);
  event.*m.caption = type_name ? type_name(event.*m.id_type_event) : QString();
}
