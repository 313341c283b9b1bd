#pragma once
// Relinking of rooms and openings, shared by the older fire models: the openings attached
// to each room and the groups of rooms joined through openings. Rooms and openings are
// given by index; an opening side with no room is -1 (the street, or a room not found).

#include <cstdint>
#include <vector>

struct TkvOpeningRooms {
  int32_t room1 = -1;  // index of the first room, -1 none
  int32_t room2 = -1;  // index of the second room, -1 the street
};

struct TkvRoomLinks {
  // Per room, the indices of the openings that name it, in opening order: an opening is
  // listed for its first room, then its second (twice in a room it joins to itself).
  std::vector<std::vector<int32_t>> attached;
  // Per room, its group from 1: rooms joined directly or through other rooms share it;
  // groups are numbered by the first room of each (in index order).
  std::vector<int32_t> group;
  int32_t group_count = 0;  // distinct groups (0 without rooms)
};

// The models' grouping rule: every room takes the largest index of the rooms it is joined
// to through openings with both rooms, then the values are renumbered 1, 2, ... by first
// appearance. By union-find in near-linear time; the result equals the models' repeated
// passes. Opening sides out of range count as missing.
std::vector<int32_t> kv_group_rooms(int32_t room_count, const std::vector<TkvOpeningRooms>& openings,
                                    int32_t* group_count = nullptr);

// Attachment lists and groups together.
TkvRoomLinks kv_link_rooms(int32_t room_count, const std::vector<TkvOpeningRooms>& openings);
