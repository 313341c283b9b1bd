// The scheme layout of the older fire models: boxes, links, levels, relations, groups, the
// force simulation, orientation and shift.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "models/common/kv_modellinks.h"
#include "models/common/kv_scheme.h"
#include "models/legacy/u_j_functions.h"

namespace {

// Rooms and openings as the models hold them, with the attachment lists of the relinking.
struct TCalc {
  // One entry for each room; the position is the room's index in openings and boxes.
  std::vector<double> levels;
  std::vector<TkvSchemeOpening> openings;
  // Kept as a member because the rooms passed to the layout point into it.
  std::vector<std::vector<int32_t>> attached;

  int32_t room(double level) {
    levels.push_back(level);
    return static_cast<int32_t>(levels.size()) - 1;
  }
  // -1 for b means the street; -1 for a means that the first room is not known.
  void open(int32_t a, int32_t b, double square = -1, bool temperature = false) {
    openings.push_back({a, b, square, temperature});
  }
  // Relinks the rooms, then runs the layout. The result holds for each opening the index of its
  // link, or -1 if the opening was left out.
  std::vector<int32_t> build(TkvSchemeData& s, const TkvSchemeSimulation& sim = {}) {
    std::vector<TkvOpeningRooms> sides;
    for (const TkvSchemeOpening& o : openings) sides.push_back({o.room1, o.room2});
    attached = kv_link_rooms(static_cast<int32_t>(levels.size()), sides).attached;
    std::vector<TkvSchemeRoom> rooms;
    // Takes addresses of elements, so attached must not be resized from here until the layout has
    // returned.
    for (size_t i = 0; i < levels.size(); ++i) rooms.push_back({levels[i], &attached[i]});
    std::vector<int32_t> links;
    kv_scheme_layout(s, rooms, openings, links, sim);
    return links;
  }
};

// Looks only in the list of a. 0 is unrelated, 1 linked by an opening, 2 chained; -1 means that b
// is no neighbour, as for boxes on different levels.
int32_t relation(const TkvSchemeData& s, int32_t a, int32_t b) {
  for (const TkvSchemeNeighbour& n : s.box[a].neighbour)
    if (n.box_index == b) return n.relation;
  return -1;
}

// The invariants every layout keeps.
void expect_invariants(const TCalc& c, const TkvSchemeData& s, const std::vector<int32_t>& links) {
  // The expected numbers are counted from the openings themselves, apart from the layout's own
  // counters.
  const int32_t n_room = static_cast<int32_t>(c.levels.size());
  std::set<int32_t> street_rooms;
  int32_t placed = 0;
  for (const TkvSchemeOpening& o : c.openings) {
    if (o.room1 < 0 || o.room1 >= n_room) continue;
    ++placed;
    // A set, because several street openings of one room share a single street box.
    if (o.room2 < 0) street_rooms.insert(o.room1);
  }
  ASSERT_EQ(s.n_box, n_room + static_cast<int32_t>(street_rooms.size()));
  ASSERT_EQ(s.n_box, static_cast<int32_t>(s.box.size()));
  for (int32_t i = 0; i < n_room; ++i) {
    // Rooms keep their own indices at the front of the box list; street boxes follow them.
    EXPECT_EQ(s.box[i].kind, 0);
    EXPECT_EQ(s.box[i].placement, i);
  }
  std::vector<int32_t> in_levels(static_cast<size_t>(s.n_box), 0);
  for (int32_t k = 0; k < s.n_level; ++k) {
    const TkvSchemeLevel& lv = s.level[k];
    if (k > 0) {
      // Strictly falling: the highest level comes first and no two share a height.
      EXPECT_GT(s.level[k - 1].floor_level, lv.floor_level);
    }
    ASSERT_EQ(lv.n_box, static_cast<int32_t>(lv.box.size()));
    float min_x = 1e30f, min_y = 1e30f;
    for (int32_t b : lv.box) {
      ++in_levels[b];
      EXPECT_EQ(s.box[b].level, k);
      // Every other box of the level is a neighbour, linked or not, and the three relation counts
      // below must divide them without a rest.
      EXPECT_EQ(s.box[b].n_neighbour, lv.n_box - 1);
      EXPECT_EQ(s.box[b].n_unrelated + s.box[b].n_linked + s.box[b].n_chained, s.box[b].n_neighbour);
      ASSERT_TRUE(std::isfinite(s.box[b].state[0]) && std::isfinite(s.box[b].state[1]));
      min_x = std::min(min_x, s.box[b].state[0]);
      min_y = std::min(min_y, s.box[b].state[1]);
    }
    // Exact equality is meant: shifting subtracts the smallest coordinate from itself.
    EXPECT_EQ(min_x, 0.0f);
    EXPECT_EQ(min_y, 0.0f);
    // the farthest pair lies on one horizontal line
    if (lv.n_box >= 2) {
      double best = -1, dy = 0;
      // Starting j at i compares each box with itself too, which gives distance 0, so best is
      // never left at -1.
      for (int32_t i = 0; i < lv.n_box; ++i)
        for (int32_t j = i; j < lv.n_box; ++j) {
          const float* p = s.box[lv.box[i]].state;
          const float* q = s.box[lv.box[j]].state;
          const double d = std::hypot(double(q[0]) - p[0], double(q[1]) - p[1]);
          if (d > best) {
            best = d;
            dy = std::fabs(double(q[1]) - p[1]);
          }
        }
      // The slope may be one part in 10,000 plus a small fixed share, since the coordinates are
      // floats: a pair 1000 apart may differ by 0.101 in height.
      EXPECT_LE(dy, best * 1e-4 + 1e-3) << "level " << k;
    }
  }
  for (int32_t b = 0; b < s.n_box; ++b) EXPECT_EQ(in_levels[b], 1) << "box " << b;
  // every opening counted once by the link it names; one link per pair of boxes
  int32_t counted = 0;
  std::set<std::pair<int32_t, int32_t>> pairs;
  for (const TkvSchemeLink& l : s.link) {
    counted += l.n_embresure;
    // Ordering the two indices makes A to B and B to A the same pair, so a second link between
    // them fails the insert.
    EXPECT_TRUE(pairs.insert({std::min(l.box1, l.box2), std::max(l.box1, l.box2)}).second);
  }
  EXPECT_EQ(counted, placed);
  // The total could be right with openings booked on the wrong link, so each link's count is also
  // compared with the openings that name it.
  std::vector<int32_t> per_link(s.link.size(), 0);
  for (size_t e = 0; e < links.size(); ++e) {
    const TkvSchemeOpening& o = c.openings[e];
    if (o.room1 < 0 || o.room1 >= n_room) {
      EXPECT_EQ(links[e], -1);
      continue;
    }
    ASSERT_GE(links[e], 0);
    ++per_link[links[e]];
  }
  for (size_t j = 0; j < s.link.size(); ++j) EXPECT_EQ(per_link[j], s.link[j].n_embresure);
}

// The run-time library's sequence after seeding with 1.
TEST(SchemeRandom, RunTimeGeneratorSequence) {
  kv_scheme_srand(1);
  for (int32_t expected : {346, 130, 10982, 1090, 11656}) EXPECT_EQ(kv_scheme_rand(), expected);
  // Seeding again must restart the sequence from its first number.
  kv_scheme_srand(1);
  EXPECT_EQ(kv_scheme_rand(), 346);
}

TEST(SchemeLayout, InvariantsOfRandomCalculations) {
  // A fixed seed gives the same series of calculations on each run, so a failing round can be
  // repeated.
  std::mt19937 gen(52);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    // Restarts the layout's own generator, so its numbers do not depend on how many the earlier
    // rounds used.
    kv_scheme_srand(static_cast<uint32_t>(round));
    TCalc c;
    const int rooms = 1 + static_cast<int>(gen() % 14);
    // 3.0 and 3.05 are close enough to share a level; the null value stands for a room without a
    // height.
    const double floors[] = {0.0, 3.0, 3.05, 6.0, legacy_null_double};
    for (int i = 0; i < rooms; ++i) c.room(floors[gen() % 5]);
    const int openings = static_cast<int>(gen() % 20);
    for (int i = 0; i < openings; ++i) {
      // One opening in ten has no first room and one in three leads to the street. Both ends may
      // also be the same room.
      const int32_t a = gen() % 10 == 0 ? -1 : static_cast<int32_t>(gen() % rooms);
      const int32_t b = gen() % 3 == 0 ? -1 : static_cast<int32_t>(gen() % rooms);
      c.open(a, b, gen() % 2 ? 1.0 : 0.0, gen() % 2);
    }
    TkvSchemeData s;
    // Even rounds take the vector loop and odd rounds the scalar one, so both have to keep the
    // invariants.
    const std::vector<int32_t> links = c.build(s, {150, 600, 100.0f, round % 2 == 0});
    expect_invariants(c, s, links);
  }
}

TEST(SchemeLayout, EdgeCases) {
  {
    SCOPED_TRACE("no rooms: openings are ignored");
    TCalc c;
    // Names room 0, which is already out of range when there are no rooms.
    c.openings.push_back({0, -1, 0, false});
    TkvSchemeData s;
    const std::vector<int32_t> links = c.build(s);
    EXPECT_EQ(s.n_box + s.n_level + s.n_link, 0);
    EXPECT_EQ(links, std::vector<int32_t>{-1});
  }
  for (int n : {2, 3, 4}) {
    SCOPED_TRACE(testing::Message() << n << " rooms without openings are chained in a ring");
    TCalc c;
    for (int i = 0; i < n; ++i) c.room(0);
    TkvSchemeData s;
    expect_invariants(c, s, c.build(s));
    EXPECT_EQ(s.n_link, 0);
    for (int i = 0; i < n; ++i) {
      // Each room is chained to the next and the last to the first. With two rooms both steps meet
      // the same pair, hence one chained neighbour instead of two.
      EXPECT_EQ(relation(s, i, (i + 1) % n), 2);
      EXPECT_EQ(s.box[i].n_chained, n == 2 ? 1 : 2);
    }
    if (n == 4) {
      // Only from four rooms on does the ring have opposite places, which stay unrelated.
      EXPECT_EQ(relation(s, 0, 2), 0);
    }
  }
  {
    SCOPED_TRACE("three openings between A and B, one entered from B: one link");
    TCalc c;
    const int32_t a = c.room(0), b = c.room(0);
    c.open(a, b);
    c.open(b, a);
    c.open(a, b, 2.0, true);
    TkvSchemeData s;
    const std::vector<int32_t> links = c.build(s);
    expect_invariants(c, s, links);
    ASSERT_EQ(s.n_link, 1);
    EXPECT_EQ(s.link[0].n_embresure, 3);
    // The first opening fixes the direction; the second, entered from B, does not turn the link
    // round.
    EXPECT_EQ(s.link[0].box1, a);
    // The two openings with the default square of -1 count as vertical, the one with 2.0 as
    // horizontal. As only one of the three has the temperature flag, the style is 2; the next
    // block shows 1 where all have it and 0 where none has.
    EXPECT_EQ(s.link[0].n_vert, 2);
    EXPECT_EQ(s.link[0].n_hor_t, 1);
    EXPECT_EQ(s.link[0].style, 2);
    EXPECT_EQ(relation(s, a, b), 1);
    EXPECT_EQ(s.box[a].cluster, 1);
    EXPECT_EQ(s.box[b].cluster, 1);
  }
  {
    SCOPED_TRACE("two street openings of A, then one of C: A's street box, then C's");
    TCalc c;
    const int32_t a = c.room(0), b = c.room(0), cc = c.room(0);
    c.open(a, -1, 0, true);
    c.open(a, -1, 1, true);
    c.open(cc, -1, 0, false);
    c.open(a, b);
    TkvSchemeData s;
    expect_invariants(c, s, c.build(s));
    // Three rooms and two street boxes. Street boxes are numbered by the first street opening of
    // each room, so A gets 3 and C gets 4.
    ASSERT_EQ(s.n_box, 5);
    EXPECT_EQ(s.box[3].placement, a);
    EXPECT_EQ(s.box[4].placement, cc);
    ASSERT_EQ(s.n_link, 3);
    EXPECT_EQ(s.link[0].n_vert_t_street + s.link[0].n_hor_t_street, 2);
    EXPECT_EQ(s.link[0].style, 1);
    EXPECT_EQ(s.link[1].style, 0);
    EXPECT_EQ(relation(s, a, 3), 1);
    // B reaches the street box only through A: the same group, but a relation of 1 needs a direct
    // link.
    EXPECT_EQ(relation(s, b, 3), 0);
    // In these cases the group carries the highest box index in it: boxes 0, 1 and 3 give 3, boxes
    // 2 and 4 give 4.
    EXPECT_EQ(s.box[a].cluster, 3);
    EXPECT_EQ(s.box[cc].cluster, 4);
    EXPECT_EQ(relation(s, a, cc), 2);  // the first boxes of the two groups
  }
  {
    SCOPED_TRACE("floor levels 0.0, 0.08, 0.16: two levels, 0.08 on the 0.16 level");
    TCalc c;
    c.room(0.0);
    c.room(0.08);
    c.room(0.16);
    c.room(legacy_null_double);
    TkvSchemeData s;
    expect_invariants(c, s, c.build(s));
    ASSERT_EQ(s.n_level, 3);
    // The level keeps the height of its highest room, and lower rooms are measured against that.
    // 0.08 joins 0.16, but 0.0 is 0.16 below it and opens its own level, although it is only 0.08
    // from room 1.
    EXPECT_EQ(s.level[0].floor_level, 0.16);
    EXPECT_EQ(s.level[1].floor_level, 0.0);
    EXPECT_EQ(s.level[2].floor_level, legacy_null_double);
    EXPECT_EQ(s.box[1].level, 0);
    EXPECT_EQ(s.box[0].level, 1);
  }
  {
    SCOPED_TRACE("an opening between levels: a link, no neighbours, no common group");
    TCalc c;
    const int32_t a = c.room(0), b = c.room(3);
    c.open(a, b);
    TkvSchemeData s;
    const std::vector<int32_t> links = c.build(s);
    expect_invariants(c, s, links);
    EXPECT_EQ(s.n_link, 1);
    EXPECT_EQ(links[0], 0);
    EXPECT_EQ(s.box[a].n_neighbour + s.box[b].n_neighbour, 0);
    EXPECT_NE(s.box[a].cluster, s.box[b].cluster);
  }
  {
    SCOPED_TRACE("two boxes: the first at (0, 0), the other at (D, 0)");
    TCalc c;
    c.room(0);
    c.room(0);
    TkvSchemeData s;
    c.build(s);
    EXPECT_EQ(s.box[0].state[0], 0.0f);
    EXPECT_EQ(s.box[0].state[1], 0.0f);
    // Shows the direction as well: the first box is the left end of the line.
    EXPECT_GT(s.box[1].state[0], 0.0f);
    EXPECT_NEAR(s.box[1].state[1], 0.0f, 1e-3f);
  }
}

// An opening without a first room (a reference that did not resolve) is left out of the
// scheme instead of being looked up through a room that does not exist.
TEST(SchemeLayout, OpeningWithoutFirstRoomIsLeftOut) {
  TCalc c;
  const int32_t a = c.room(0), b = c.room(0);
  c.open(-1, b);
  c.open(-1, -1);
  c.open(a, b);
  TkvSchemeData s;
  const std::vector<int32_t> links = c.build(s);
  expect_invariants(c, s, links);
  // Openings left out use up no link index, so the third one still gets link 0.
  EXPECT_EQ(links, (std::vector<int32_t>{-1, -1, 0}));
  // An opening with neither room creates no street box.
  EXPECT_EQ(s.n_box, 2);
  EXPECT_EQ(s.n_link, 1);
}

// Boxes at one place: the forces stay finite and the boxes part; a level whose boxes all
// lie at one place is not turned.
TEST(SchemeLayout, CoincidentBoxesStayFinite) {
  for (bool vector : {true, false}) {
    SCOPED_TRACE(vector ? "vector" : "scalar");
    TCalc c;
    for (int i = 0; i < 6; ++i) c.room(0);
    c.open(0, 1);
    c.open(2, 3);
    TkvSchemeData s;
    // Run only for the boxes and their relations; the places it finds are overwritten below.
    c.build(s, {1, 1, 0.0f, vector});
    for (int32_t b = 0; b < s.n_box; ++b) {
      s.box[b].state[0] = 1000.0f;
      s.box[b].state[1] = 2000.0f;
      s.box[b].state[2] = s.box[b].state[3] = 0.0f;
    }
    kv_scheme_orient(s, 0);
    for (int32_t b = 0; b < s.n_box; ++b) {
      // Without a farthest pair there is no direction to turn to, so only the shift acts and
      // brings all boxes to exactly zero.
      EXPECT_EQ(s.box[b].state[0], 0.0f);
      EXPECT_EQ(s.box[b].state[1], 0.0f);
    }
    // Starts with all six boxes at (0, 0), where every distance between them is zero.
    kv_scheme_simulate(s, 0, {150, 2000, 100.0f, vector});
    kv_scheme_orient(s, 0);
    std::set<std::pair<float, float>> places;
    for (int32_t b = 0; b < s.n_box; ++b) {
      const float* st = s.box[b].state;
      for (int i = 0; i < 6; ++i) ASSERT_TRUE(std::isfinite(st[i])) << "box " << b << " value " << i;
      places.insert({st[0], st[1]});
    }
    // The set holds exact pairs of coordinates, so six entries mean that no two boxes still
    // coincide.
    EXPECT_EQ(places.size(), 6u);
  }
}

// Both loops do the same arithmetic in another order: the same start ends in nearly the
// same places.
TEST(SchemeLayout, VectorAndScalarLoopsAgree) {
  TCalc c;
  // 23 is no multiple of 2, 4 or 8, so a vector loop of such a width has a remainder to handle.
  // The openings join 0 with 1 up to 20 with 21, and box 22 stays without one.
  for (int i = 0; i < 23; ++i) c.room(0);
  for (int i = 0; i + 1 < 23; i += 2) c.open(i, i + 1);
  TkvSchemeData a, b;
  kv_scheme_srand(7);
  c.build(a, {150, 150, 100.0f, true});
  // Seeded again with the same number, so that both builds draw the same random sequence.
  kv_scheme_srand(7);
  c.build(b, {150, 150, 100.0f, false});
  for (int32_t i = 0; i < a.n_box; ++i) {
    // Rounding differs with the order of summing and grows over the steps, so the limit is 1 plus
    // a thousandth of the coordinate: 3 at 2000.
    EXPECT_NEAR(a.box[i].state[0], b.box[i].state[0], 1.0f + std::fabs(b.box[i].state[0]) * 1e-3f);
    EXPECT_NEAR(a.box[i].state[1], b.box[i].state[1], 1.0f + std::fabs(b.box[i].state[1]) * 1e-3f);
  }
}

}  // namespace
