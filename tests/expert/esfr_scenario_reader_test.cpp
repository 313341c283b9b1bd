// The stored scenario list read back: a count outside its range (people above 0, people
// not evacuated 0 or more) makes the entry as bad as a malformed number, and whatever
// reaches the calculation is computed without overflow.

#include <gtest/gtest.h>

#include <climits>

#include "expert/kv_esfrsocial.h"

namespace esfr_scenario_reader_test {

using namespace kvfr;

TEST(EsFRScenarioReader, CountsOutsideTheirRangeSkipTheEntry) {
  struct Case {
    const char* People;
    const char* NotEvacuated;
    bool Kept;
  };
  const Case cases[] = {
      {"1", "0", true},           // the smallest counts allowed
      {"2147483647", "0", true},  // the largest
      {"10", "10", true},
      {"", "", true},             // a fresh scenario: both counts empty
      {"NULL", "3", true},
      {"0", "0", false},          // no people: the lower bound is excluded
      {"-5", "0", false},
      {"10", "-1", false},
      {"2147483647", "-1", false},  // the fuzzer's find
      {"-2147483648", "0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.People << " / " << c.NotEvacuated);
    const QString text = QStringLiteral("{{\"before\",\"1\",\"0\",\"0\",\"0\"},{\"x\",\"%1\",\"%2\",\"0\",\"0\"},"
                                        "{\"after\",\"2\",\"1\",\"0\",\"0\"}}")
                             .arg(QString::fromLatin1(c.People), QString::fromLatin1(c.NotEvacuated));
    TkvFRCScenarios list;
    const int read = ScenariosFromText(list, text);
    ASSERT_EQ(read, c.Kept ? 3 : 2);
    EXPECT_EQ(list[0]->Name, QStringLiteral("before"));
    EXPECT_EQ(list[read - 1]->Name, QStringLiteral("after"));  // reading goes on past a bad entry
    if (c.Kept && !list[1]->PeopleCount.IsNull()) {
      EXPECT_EQ(list[1]->PeopleCount.ToText(), QString::fromLatin1(c.People));
    }
    // what was kept recalculates to a probability
    CalculateScenarios(list, read, 50, 0.5, 0.01);
    for (int i = 0; i < read; ++i) {
      EXPECT_GE(list[i]->EvacuationProbability.Value(), 0.0);
      EXPECT_LE(list[i]->EvacuationProbability.Value(), 0.999);
    }
  }
}

TEST(EsFRScenarioReader, DifferenceOfExtremeCountsDoesNotOverflow) {
  struct Case {
    int People, NotEvacuated;
    double Pe;
  };
  // counts set in code bypass the reader: the arithmetic must hold for any pair
  const Case cases[] = {
      {INT_MAX, -1, (static_cast<double>(INT_MAX) + 1) / INT_MAX * 0.999},
      {INT_MAX, INT_MIN, (static_cast<double>(INT_MAX) - INT_MIN) / INT_MAX * 0.999},
      {1, INT_MAX, (1.0 - INT_MAX) * 0.999},
      {INT_MAX, 0, 0.999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.People << " / " << c.NotEvacuated);
    TkvFRCScenarios list;
    TkvFRCScenario* s = list.Add();
    s->PeopleCount = c.People;
    s->NotEvacuated = c.NotEvacuated;
    CalculateScenario(*s, 100, 0, 1);
    EXPECT_DOUBLE_EQ(s->EvacuationProbability.Value(), c.Pe);
    EXPECT_EQ(s->MaxNotEvacuated.Value(), c.People);
  }
}

}  // namespace esfr_scenario_reader_test
