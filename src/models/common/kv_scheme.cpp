/*
 * Arranges rooms as boxes and openings as links, level by level. kv_scheme_layout builds the
 * boxes, links, levels, neighbours and groups in that order, because each step reads the indexes
 * made before it; then every level goes through kv_scheme_simulate and kv_scheme_orient. Positions
 * live in one flat array of six floats per box, and boxes, neighbours and relation lists point
 * straight into it, so it must not be resized while they are in use. Links and level lists are
 * appended to, so data used before needs clear_layout first. Start positions come from one
 * generator shared by the whole process.
 */
#include "models/common/kv_scheme.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "models/common/kv_modellinks.h"

namespace {

std::atomic<uint32_t> g_rand_state{1};

// The level tolerance, held in single precision as the models have it.
constexpr double kLevelTolerance = static_cast<double>(0.1f);

// Both bounds are included, so floors at 0 and 0.1 count as one level.
bool within_level(double value, double f) { return value - kLevelTolerance <= f && f <= value + kLevelTolerance; }

int32_t count_of(size_t n) { return static_cast<int32_t>(n); }

}  // namespace

// A linear congruential step modulo 2^32 that returns bits 16 to 30, thus 0 to 32767; from the
// initial state 1 the first result is 346. When another thread gets in between, the failed
// exchange reloads state and the step is computed again, so two callers never use up the same
// step.
int32_t kv_scheme_rand() {
  uint32_t state = g_rand_state.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = state * 22695477u + 1u;
  } while (!g_rand_state.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return static_cast<int32_t>((next >> 16) & 0x7FFF);
}

void kv_scheme_srand(uint32_t seed) { g_rand_state.store(seed, std::memory_order_relaxed); }

// Boxes and state go together, since the boxes hold pointers into state. The canvas is left alone.
void TkvSchemeData::clear_layout() {
  level.clear();
  box.clear();
  state.clear();
  link.clear();
  n_level = n_box = n_link = 0;
}

uint64_t kv_scheme_next_revision() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// Takes a new revision even when the canvas is already empty, so a number remembered from before
// no longer matches.
void TkvSchemeData::clear_canvas() {
  canvas_revision = kv_scheme_next_revision();
  legends.items.clear();
  legends.count = 0;
  canvas_level.clear();
  canvas_link.clear();
  canvas_object.clear();
  n_canvas_level = n_canvas_link = n_canvas_object = 0;
}

void kv_scheme_layout(TkvSchemeData& s, const std::vector<TkvSchemeRoom>& rooms,
                      const std::vector<TkvSchemeOpening>& openings, std::vector<int32_t>& opening_link,
                      const TkvSchemeSimulation& simulation) {
  const int32_t n_room = count_of(rooms.size());
  // Every opening gets an entry, even when there are no rooms; -1 remains for an opening whose
  // room1 is not a room.
  opening_link.assign(openings.size(), -1);
  if (n_room < 1) return;
  auto placed = [n_room](const TkvSchemeOpening& o) { return o.room1 >= 0 && o.room1 < n_room; };
  auto to_street = [n_room](const TkvSchemeOpening& o) { return o.room2 < 0 || o.room2 >= n_room; };

  // 3. boxes: the rooms, then one street box per room in the order of its first street opening
  std::vector<int32_t> street_box(static_cast<size_t>(n_room), -1);
  // Box i is room i, so room indexes serve directly as box indexes below; street boxes follow from
  // n_room on. With 3 rooms and street openings first at room 1, then at room 0, box 3 belongs to
  // room 1 and box 4 to room 0.
  s.box.resize(static_cast<size_t>(n_room));
  for (int32_t i = 0; i < n_room; ++i) s.box[i].placement = i;
  for (const TkvSchemeOpening& o : openings) {
    if (!placed(o) || !to_street(o) || street_box[o.room1] >= 0) continue;
    street_box[o.room1] = count_of(s.box.size());
    TkvSchemeBox b;
    b.kind = 1;
    b.placement = o.room1;
    s.box.push_back(std::move(b));
  }
  s.n_box = count_of(s.box.size());

  // 4. random start
  s.state.assign(static_cast<size_t>(s.n_box) * 6, 0.0f);
  // Runs only once all boxes exist, because the pointers need the final size of state. x is drawn
  // before y, box by box, so this order decides which random number goes where; the other four
  // floats stay 0.
  for (int32_t i = 0; i < s.n_box; ++i) {
    float* st = &s.state[static_cast<size_t>(i) * 6];
    st[0] = static_cast<float>(kv_scheme_rand());
    st[1] = static_cast<float>(kv_scheme_rand());
    s.box[i].state = st;
  }

  // 5. links: one per pair of boxes, found by a pair key instead of a scan of all links
  s.link.reserve(openings.size());
  std::vector<int32_t> street_link(static_cast<size_t>(n_room), -1);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> room_links(static_cast<size_t>(n_room));
  for (size_t e = 0; e < openings.size(); ++e) {
    const TkvSchemeOpening& o = openings[e];
    if (!placed(o)) continue;
    int32_t index = -1;
    const bool street = to_street(o);
    if (street) {
      index = street_link[o.room1];
      if (index < 0) {
        index = street_link[o.room1] = count_of(s.link.size());
        s.link.push_back({o.room1, street_box[o.room1]});
      }
    } else {
      // Filed under the smaller room, so openings 4 to 2 and 2 to 4 share one link. The link
      // itself keeps the direction of its first opening.
      const int32_t a = std::min(o.room1, o.room2), b = std::max(o.room1, o.room2);
      for (const auto& [other, l] : room_links[a])
        if (other == b) index = l;
      if (index < 0) {
        index = count_of(s.link.size());
        room_links[a].push_back({b, index});
        s.link.push_back({o.room1, o.room2});
      }
    }
    TkvSchemeLink& l = s.link[index];
    ++l.n_embresure;
    opening_link[e] = index;
    const bool vertical = o.square <= 0;
    int32_t* counter;
    if (vertical)
      counter = street ? (o.with_temperature ? &l.n_vert_t_street : &l.n_vert_street)
                       : (o.with_temperature ? &l.n_vert_t : &l.n_vert);
    else
      counter = street ? (o.with_temperature ? &l.n_hor_t_street : &l.n_hor_street)
                       : (o.with_temperature ? &l.n_hor_t : &l.n_hor);
    ++*counter;
  }
  s.n_link = count_of(s.link.size());
  for (TkvSchemeLink& l : s.link) {
    const int32_t a = l.n_vert + l.n_vert_street + l.n_hor + l.n_hor_street;
    const int32_t b = l.n_vert_t + l.n_vert_t_street + l.n_hor_t + l.n_hor_t_street;
    // 0 means only openings without temperature, 1 only with, 2 both. Each link has at least one
    // opening, so a of 0 implies b of 1 or more.
    l.style = a >= 1 ? (b >= 1 ? 2 : 0) : 1;
  }

  // 6. levels: the first collected value within the tolerance takes a room
  std::vector<double> values;
  // Depends on room order: floors 0, 0.08 and 0.16 give the values 0 and 0.16, as 0.08 is taken by
  // 0 and 0.16 is too far from it.
  for (const TkvSchemeRoom& r : rooms) {
    bool found = false;
    for (double v : values)
      if (within_level(v, r.floor_level)) {
        found = true;
        break;
      }
    if (!found) values.push_back(r.floor_level);
  }
  // Sorts downwards, so level 0 is the highest floor.
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = i + 1; j < values.size(); ++j)
      if (values[i] < values[j]) std::swap(values[i], values[j]);
  s.n_level = count_of(values.size());
  s.level.resize(values.size());
  for (size_t k = 0; k < values.size(); ++k) s.level[k].floor_level = values[k];

  // 7. box to level: the first level in level order
  for (int32_t i = 0; i < s.n_box; ++i) {
    // A street box takes the floor of its room and so shares its level. The search starts at the
    // highest level, so the room at 0.08 in the example lands on 0.16, not on the 0 that took it
    // while collecting.
    const double f = rooms[s.box[i].placement].floor_level;
    for (int32_t k = 0; k < s.n_level; ++k)
      if (within_level(s.level[k].floor_level, f)) {
        s.level[k].box.push_back(i);
        s.box[i].level = k;
        break;
      }
  }
  std::vector<int32_t> position(static_cast<size_t>(s.n_box), 0);  // index in the level's list
  for (TkvSchemeLevel& lv : s.level) {
    lv.n_box = count_of(lv.box.size());
    for (int32_t p = 0; p < lv.n_box; ++p) position[lv.box[p]] = p;
  }

  // 8. neighbours; rooms linked through the openings attached to a room, marked per room
  std::vector<int32_t> mark(static_cast<size_t>(n_room), -1);
  // mark holds the index of the box that last set it, so it needs no clearing between boxes.
  for (int32_t k = 0; k < s.n_box; ++k) {
    TkvSchemeBox& b = s.box[k];
    if (b.level < 0) continue;
    if (b.kind == 0 && rooms[b.placement].openings)
      for (int32_t e : *rooms[b.placement].openings) {
        if (e < 0 || e >= count_of(openings.size())) continue;
        const TkvSchemeOpening& o = openings[e];
        if (o.room1 >= 0 && o.room1 < n_room) mark[o.room1] = k;
        if (o.room2 >= 0 && o.room2 < n_room) mark[o.room2] = k;
      }
    const TkvSchemeLevel& lv = s.level[b.level];
    b.neighbour.reserve(static_cast<size_t>(lv.n_box > 0 ? lv.n_box - 1 : 0));
    // Neighbours are all other boxes of the level in the order of its list, with only the box
    // itself left out; chain computes its positions from exactly this order.
    for (int32_t j : lv.box) {
      if (j == k) continue;
      const TkvSchemeBox& other = s.box[j];
      int32_t relation;
      // A street box is linked only to the box of its own room. Relations are 0 unrelated, 1
      // linked and 2 chained.
      if (b.kind == 1 || other.kind == 1)
        relation = b.placement == other.placement ? 1 : 0;
      else
        relation = mark[other.placement] == k ? 1 : 0;
      b.neighbour.push_back({j, relation, other.state});
    }
    b.n_neighbour = count_of(b.neighbour.size());
  }

  // 9. groups: the largest box index of the boxes joined by links on one level
  std::vector<TkvOpeningRooms> joins;
  joins.reserve(s.link.size());
  for (const TkvSchemeLink& l : s.link)
    if (l.box1 >= 0 && l.box2 >= 0 && s.box[l.box1].level == s.box[l.box2].level) joins.push_back({l.box1, l.box2});
  const std::vector<int32_t> group = kv_group_rooms(s.n_box, joins);
  std::vector<int32_t> largest(static_cast<size_t>(s.n_box) + 1, -1);
  // Indexes rise, so the last write wins and leaves the largest: joined boxes 1, 3 and 4 all get
  // cluster 4.
  for (int32_t i = 0; i < s.n_box; ++i) largest[group[i]] = i;
  for (int32_t i = 0; i < s.n_box; ++i) s.box[i].cluster = largest[group[i]];

  // 10, 11. chains: the first box of each group on a level (in first-appearance order,
  // which the level's list keeps), each chained to the previous one, closed into a ring
  auto chain = [&](int32_t a, int32_t b) {
    auto entry = [&](int32_t from, int32_t to) -> TkvSchemeNeighbour& {
      // The list of `from` lacks `from` itself, so later boxes move down by one. In a level of
      // boxes 2, 5 and 7, box 5 finds box 7 at 2 - 1 = 1 and box 2 at 0.
      const int32_t p = position[to] - (position[to] > position[from] ? 1 : 0);
      return s.box[from].neighbour[p];
    };
    entry(a, b).relation = 2;
    entry(b, a).relation = 2;
  };
  // One array serves all levels, because groups join boxes of the same level only.
  std::vector<char> seen(static_cast<size_t>(s.n_box), 0);
  for (TkvSchemeLevel& lv : s.level) {
    int32_t first = -1, previous = -1;
    for (int32_t i : lv.box) {
      const int32_t c = s.box[i].cluster;
      if (seen[c]) continue;
      seen[c] = 1;
      if (previous >= 0) chain(previous, i);
      if (first < 0) first = i;
      previous = i;
    }
    // With a single group previous equals first, and chaining a box to itself would mark some
    // other neighbour. With two groups this only sets the same pair again.
    if (previous >= 0 && previous != first) chain(previous, first);
  }

  // 12. relation lists
  for (TkvSchemeBox& b : s.box) {
    for (const TkvSchemeNeighbour& nb : b.neighbour)
      (nb.relation == 0 ? b.unrelated : nb.relation == 1 ? b.linked : b.chained).push_back(nb.state);
    b.n_unrelated = count_of(b.unrelated.size());
    b.n_unrelated_16 = b.n_unrelated / 16;
    b.n_unrelated_2 = (b.n_unrelated % 16) / 2;
    b.n_unrelated_1 = b.n_unrelated % 2;
    b.n_linked = count_of(b.linked.size());
    b.n_linked_16 = b.n_linked / 16;
    b.n_linked_2 = (b.n_linked % 16) / 2;
    b.n_linked_1 = b.n_linked % 2;
    b.n_chained = count_of(b.chained.size());
    b.n_chained_16 = b.n_chained / 16;
    b.n_chained_rest = b.n_chained % 16;
  }

  // 13 to 15
  for (int32_t k = 0; k < s.n_level; ++k) {
    kv_scheme_simulate(s, k, simulation);
    kv_scheme_orient(s, k);
  }
}

// Turns the level so that its farthest pair lies along the x axis, then moves it so that the
// smallest x and the smallest y are 0. It rewrites the positions in place, so it comes after the
// level's simulation.
void kv_scheme_orient(TkvSchemeData& s, int32_t level) {
  const TkvSchemeLevel& lv = s.level[level];
  const int32_t n = lv.n_box;
  if (n >= 2) {
    // the farthest pair: a float sum, its root in double; the first strictly farther wins
    double best = -1;
    int32_t bi = 0, bj = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
      const float* p = s.box[lv.box[i]].state;
      // Starting at j = i compares a box with itself too, which gives 0; best then stays 0 when
      // all boxes coincide.
      for (int32_t j = i; j < n; ++j) {
        const float* q = s.box[lv.box[j]].state;
        const float dx = q[0] - p[0], dy = q[1] - p[1];
        const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
        if (d > best) {
          best = d;
          bi = i;
          bj = j;
        }
      }
    }
    // all boxes in one place have no direction to turn to
    if (best > 0) {
      // Copied first, because the loop sets this box to 0 as well and later boxes would then be
      // moved by nothing.
      const float ox = s.box[lv.box[bi]].state[0], oy = s.box[lv.box[bi]].state[1];
      for (int32_t b : lv.box) {
        s.box[b].state[0] -= ox;
        s.box[b].state[1] -= oy;
      }
      const double xj = s.box[lv.box[bj]].state[0], yj = s.box[lv.box[bj]].state[1];
      // Rounding can push the ratio just above 1, where acos gives NaN, hence the limit. The
      // result lies between 0 and pi / 2, and the signs then choose the quadrant: (-3, 4) gives
      // acos(0.6) = 0.927, then pi - 0.927 = 2.214, and turning back by that puts the box at (5,
      // 0).
      double a = std::acos(std::min(1.0, std::fabs(xj) / best));
      constexpr double pi = std::numbers::pi;
      if (xj <= 0 && yj <= 0)
        a = pi + a;
      else if (xj <= 0 && yj > 0)
        a = pi - a;
      else if (xj > 0 && yj <= 0)
        a = 2 * pi - a;
      const double c = std::cos(-a), sn = std::sin(-a);
      for (int32_t b : lv.box) {
        float* st = s.box[b].state;
        // Both old coordinates are needed for both results, so they are read before either is
        // written.
        const double x = st[0], y = st[1];
        st[0] = static_cast<float>(x * c - y * sn);
        st[1] = static_cast<float>(y * c + x * sn);
      }
    }
  }
  float min_x = 3.14e38f, min_y = 3.14e38f;
  for (int32_t b : lv.box) {
    min_x = std::min(min_x, s.box[b].state[0]);
    min_y = std::min(min_y, s.box[b].state[1]);
  }
  // Also reached by a level with one box, which ends at (0, 0). The two minima may come from
  // different boxes, so no box need lie at the origin.
  for (int32_t b : lv.box) {
    s.box[b].state[0] -= min_x;
    s.box[b].state[1] -= min_y;
  }
}
