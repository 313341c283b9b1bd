// Boundaries of code the older models share: the level tolerance of the scheme (0.1 held
// in single precision, so floors 0.7 and 0.8 share a level) and the room keys of the report
// options (an entry counts only with its comma).

#include <gtest/gtest.h>

#include <vector>

#include "models/common/kv_modellinks.h"
#include "models/common/kv_reportoptions.h"
#include "models/common/kv_scheme.h"

namespace model_boundaries_test {

// The levels of rooms on the given floors, without openings: level index per room.
std::vector<int32_t> levels_of(const std::vector<double>& floors, TkvSchemeData& s) {
  const std::vector<std::vector<int32_t>> attached =
      kv_link_rooms(static_cast<int32_t>(floors.size()), {}).attached;
  std::vector<TkvSchemeRoom> rooms;
  for (size_t i = 0; i < floors.size(); ++i) rooms.push_back({floors[i], &attached[i]});
  std::vector<int32_t> links;
  kv_scheme_layout(s, rooms, {}, links, {});
  std::vector<int32_t> level;
  for (size_t i = 0; i < floors.size(); ++i) level.push_back(s.box[i].level);
  return level;
}

// 0.7 + 0.1 is 0.7999999999999999 in double precision, below 0.8; with the single-precision
// 0.1 (0.10000000149011612) the sum reaches past 0.8, in either order of the rooms.
TEST(SchemeLevels, ToleranceIsTheSinglePrecisionTenth) {
  struct Case {
    const char* what;
    std::vector<double> floors;
    int32_t levels;
  };
  const Case cases[] = {
      {"0.7 then 0.8", {0.7, 0.8}, 1},
      {"0.8 then 0.7", {0.8, 0.7}, 1},
      {"0 and 0.1000000012", {0.0, 0.1000000012}, 1},
      {"0 and 0.1000000016: beyond the single tenth", {0.0, 0.1000000016}, 2},
      {"0.7 and 0.80000001", {0.7, 0.80000001}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TkvSchemeData s;
    const std::vector<int32_t> level = levels_of(c.floors, s);
    EXPECT_EQ(s.n_level, c.levels);
    if (c.levels == 1) {
      EXPECT_EQ(level[0], level[1]);
      EXPECT_EQ(s.level[0].floor_level, c.floors[0]);  // the first collected value names it
    }
  }
}

// The rooms a key text selects: "(number)," per room; the digits between "(" and ")" count
// only when a comma follows.
TEST(ReportRoomKeys, AnEntryNeedsItsComma) {
  const std::vector<TkvReportRoom> rooms = {
      {QStringLiteral("R-1"), 1}, {QStringLiteral("R-3"), 3}, {QStringLiteral("R-4"), 4}, {QStringLiteral("R-13"), 13}};
  struct Case {
    const char* keys;
    const char* ids;
  };
  const Case cases[] = {
      {"(3),", "<_.R-3/>"},
      {"(3)", ""},
      {"(3) ,", ""},
      {"(3)(4),", "<_.R-4/>"},
      {"(13),", "<_.R-13/>"},
      {"(4),(1),(3)", "<_.R-1/><_.R-4/>"},  // room order, not key order
      {"(3", ""},
      {"3),", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    QString out;
    kv_report_xml::append_room_ids(out, QString::fromLatin1(c.keys), rooms);
    EXPECT_EQ(out, QString::fromLatin1(c.ids));
  }
}

}  // namespace model_boundaries_test
