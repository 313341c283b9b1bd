/*
 * Works out how openings connect rooms. kv_link_rooms lists the opening indices that touch each
 * room, then calls kv_group_rooms, which merges rooms through TkvMaxUnion and numbers the
 * connected groups from 1. A side outside 0..n−1 counts as no room, and a negative room count is
 * treated as 0.
 */
#include "models/common/kv_modellinks.h"

#include <numeric>

namespace {

// Union-find whose root carries the largest index of its set.
class TkvMaxUnion {
public:
  explicit TkvMaxUnion(int32_t n)
      : FParent(static_cast<size_t>(n)), FMax(static_cast<size_t>(n)), FSize(static_cast<size_t>(n), 1) {
    std::iota(FParent.begin(), FParent.end(), 0);
    std::iota(FMax.begin(), FMax.end(), 0);
  }
  int32_t root(int32_t i) {
    while (FParent[i] != i) {
      // Pointing each visited node at its grandparent shortens the path for later lookups without
      // changing the set.
      FParent[i] = FParent[FParent[i]];
      i = FParent[i];
    }
    return i;
  }
  void join(int32_t a, int32_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return;
    // The smaller tree goes under the larger to keep paths short. The root may therefore be any
    // member, which is why the largest index is kept apart in FMax.
    if (FSize[a] < FSize[b]) std::swap(a, b);
    FParent[b] = a;
    FSize[a] += FSize[b];
    if (FMax[b] > FMax[a]) FMax[a] = FMax[b];
  }
  int32_t max_of(int32_t i) { return FMax[root(i)]; }

private:
  // FMax and FSize are current only at a root; entries of absorbed roots go stale, so read them
  // through root().
  std::vector<int32_t> FParent;
  std::vector<int32_t> FMax;
  std::vector<int32_t> FSize;
};

bool in_range(int32_t i, int32_t n) { return i >= 0 && i < n; }

}  // namespace

std::vector<int32_t> kv_group_rooms(int32_t room_count, const std::vector<TkvOpeningRooms>& openings,
                                    int32_t* group_count) {
  const int32_t n = room_count > 0 ? room_count : 0;
  TkvMaxUnion sets(n);
  for (const TkvOpeningRooms& o : openings)
    if (in_range(o.room1, n) && in_range(o.room2, n)) sets.join(o.room1, o.room2);
  // renumber the largest indices by first appearance
  std::vector<int32_t> number_of(static_cast<size_t>(n), 0);
  std::vector<int32_t> group(static_cast<size_t>(n));
  int32_t next = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t& number = number_of[static_cast<size_t>(sets.max_of(i))];
    // Zero means not numbered yet. With 4 rooms and one opening between 0 and 2, the largest
    // indices are 2, 1, 2, 3 and the groups 1, 2, 1, 3.
    if (number == 0) number = ++next;
    group[static_cast<size_t>(i)] = number;
  }
  if (group_count) *group_count = next;
  return group;
}

TkvRoomLinks kv_link_rooms(int32_t room_count, const std::vector<TkvOpeningRooms>& openings) {
  const int32_t n = room_count > 0 ? room_count : 0;
  TkvRoomLinks links;
  links.attached.resize(static_cast<size_t>(n));
  std::vector<int32_t> counts(static_cast<size_t>(n), 0);
  for (const TkvOpeningRooms& o : openings) {
    if (in_range(o.room1, n)) ++counts[static_cast<size_t>(o.room1)];
    if (in_range(o.room2, n)) ++counts[static_cast<size_t>(o.room2)];
  }
  for (int32_t i = 0; i < n; ++i) links.attached[static_cast<size_t>(i)].reserve(static_cast<size_t>(counts[i]));
  for (int32_t e = 0; e < static_cast<int32_t>(openings.size()); ++e) {
    const TkvOpeningRooms& o = openings[static_cast<size_t>(e)];
    // An opening with the same room on both sides is listed twice for it, matching the two counts
    // reserved above.
    if (in_range(o.room1, n)) links.attached[static_cast<size_t>(o.room1)].push_back(e);
    if (in_range(o.room2, n)) links.attached[static_cast<size_t>(o.room2)].push_back(e);
  }
  links.group = kv_group_rooms(n, openings, &links.group_count);
  return links;
}
