// People named by their place in a group, and plots whose numbers and names follow
// each other and stay unique in their table.

#include "models/evacuation/rescue/kv_etepeople.h"

#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

namespace etepeople_test {

using kvtest::ErrorOf;

// Calls SetNamePrefix from its own constructor, so the prefix stands before the first person is
// added and each test can pick its own.
class TPrefixedPeople : public TkvPeopleTable {
public:
  explicit TPrefixedPeople(const QString& prefix) { SetNamePrefix(prefix); }
};

// make_unique runs just the constructor, so AfterConstruction is called here by hand before the
// table is used. The group is set before the rows, though a later change of group would rename
// automatic names too.
std::unique_ptr<TPrefixedPeople> PeopleTable(const QString& prefix, const QString& group, int count) {
  auto table = std::make_unique<TPrefixedPeople>(prefix);
  table->AfterConstruction();
  table->SetGroupName(group);
  for (int i = 0; i < count; ++i)
    table->AddItem();
  return table;
}

std::unique_ptr<TkvEtePlotTable> PlotTable() {
  return TkvTable::Create<TkvEtePlotTable>(nullptr);
}

// The cast is unchecked: it relies on the table making TkvEtePlot rows, as the one from PlotTable
// does.
TkvEtePlot* AddPlot(TkvEtePlotTable* table) {
  return static_cast<TkvEtePlot*>(table->AddItem());
}

TEST(PeopleTest, ThirdPersonIsNamedFromPrefixGroupAndPlace) {
  struct Case {
    const char* Prefix;
    const char* Group;
    const char* Third;
  };
  // An empty prefix or group drops out together with its space: "P" and "" give "P 3" with one
  // space, and two empty parts leave the bare "3".
  for (const Case& c : {Case{"P", "", "P 3"}, Case{"P", "G", "P G 3"}, Case{"", "", "3"}, Case{"", "G", "G 3"}}) {
    auto table = PeopleTable(QString::fromUtf8(c.Prefix), QString::fromUtf8(c.Group), 3);
    TkvPeople* third = table->GetPeople(2);
    EXPECT_EQ(third->GetName(), QString::fromUtf8(c.Third)) << c.Prefix << "/" << c.Group;
    // Numbers count from 0 and names from 1, so the person at place 2 is called 3.
    EXPECT_EQ(third->GetNumber(), 2);
    EXPECT_TRUE(third->IsAutoName());
  }
}

TEST(PeopleTest, HandNameSurvivesRenumberingAndAssignTakesTheOthersFlagAndNumber) {
  auto table = PeopleTable("P", "", 3);
  // A name set by hand turns the automatic flag off, and from then on neither a new group nor a
  // new place touches it.
  table->GetPeople(1)->SetName("Иванов");
  EXPECT_FALSE(table->GetPeople(1)->IsAutoName());

  table->SetGroupName("G");
  EXPECT_EQ(table->GetPeople(0)->GetName(), "P G 1");
  EXPECT_EQ(table->GetPeople(1)->GetName(), "Иванов");
  EXPECT_EQ(table->GetPeople(2)->GetName(), "P G 3");

  // the first person leaves: the others move up by place, only automatic names follow
  table->DeleteItem(table->GetPeople(0), false);
  // Deleting leaves places 0 and 1 taken by the former second and third person. Renumbering from 0
  // with nobody excepted gives them numbers 0 and 1, so "P G 3" turns into "P G 2".
  table->Renumber(0, nullptr);
  EXPECT_EQ(table->GetPeople(0)->GetNumber(), 0);
  EXPECT_EQ(table->GetPeople(0)->GetName(), "Иванов");
  EXPECT_EQ(table->GetPeople(1)->GetName(), "P G 2");

  TkvPeople* auto2 = table->GetPeople(1);
  TkvPeople* hand = table->GetPeople(0);
  auto other = PeopleTable("Q", "", 1);
  TkvPeople* copy = other->GetPeople(0);
  // The copy takes name, flag and number as they are. Its own table has the prefix "Q" and holds
  // it at place 0, yet it ends as "P G 2" with number 1.
  copy->AssignItem(hand);
  EXPECT_EQ(copy->GetName(), "Иванов");
  EXPECT_FALSE(copy->IsAutoName());
  copy->AssignItem(auto2);
  EXPECT_EQ(copy->GetName(), "P G 2");
  EXPECT_TRUE(copy->IsAutoName());
  EXPECT_EQ(copy->GetNumber(), 1);
}

TEST(PeopleTest, RenumberSkipsTheExceptedPerson) {
  auto table = PeopleTable("P", "", 3);
  TkvPeople* skipped = table->GetPeople(0);
  // The excepted person uses up no place: the other two are counted 0 and 1 and become "P 1" and
  // "P 2", so the first name now occurs twice.
  table->Renumber(0, skipped);
  EXPECT_EQ(skipped->GetName(), "P 1");
  EXPECT_EQ(table->GetPeople(1)->GetName(), "P 1");
  EXPECT_EQ(table->GetPeople(2)->GetName(), "P 2");
}

TEST(EtePlotTest, PlotsTwoAndSevenGiveEightThenNineEvenAfterEightIsDeleted) {
  auto numbered = PlotTable();
  // rows read from a store: numbers only, no number handed out yet
  for (int n : {2, 7}) {
    // Adding through Items() goes round the numbering in the table's own AddItem, which is why
    // AfterConstruction and the number follow by hand.
    auto* row = static_cast<TkvEtePlot*>(numbered->Items()->AddItem());
    row->AfterConstruction();
    row->InLoad([&] { row->SetNumber(n); });
  }
  // The next number follows the largest one, 7 + 1 = 8, and not the count of rows, which would
  // give 3.
  TkvEtePlot* eight = AddPlot(numbered.get());
  EXPECT_EQ(eight->GetNumber(), 8);
  EXPECT_EQ(eight->GetName(), "8");
  EXPECT_TRUE(eight->IsDefaultName());
  numbered->DeleteItem(eight, false);
  // The largest number left is 7 again, but 8 has been handed out already and is not reused.
  TkvEtePlot* nine = AddPlot(numbered.get());
  EXPECT_EQ(nine->GetNumber(), 9);
  EXPECT_EQ(nine->GetName(), "9");
}

TEST(EtePlotTest, NameDecidesNumberAndDefaultState) {
  auto table = PlotTable();
  TkvEtePlot* plot = AddPlot(table.get());
  // A name that reads as a number sets the number too and still counts as a default name.
  plot->SetName("12");
  EXPECT_EQ(plot->GetNumber(), 12);
  EXPECT_TRUE(plot->IsDefaultName());
  EXPECT_EQ(plot->GetNameState(), TkvEtePlot::nsDefaultName);

  plot->SetName("Hall");
  EXPECT_FALSE(plot->IsDefaultName());
  EXPECT_EQ(plot->GetNumber(), 12);
  // an own name does not follow the number
  plot->SetNumber(13);
  EXPECT_EQ(plot->GetName(), "Hall");
  // The name equals the number again, so the plot is back to a default name and follows the change
  // to 14.
  plot->SetName("13");
  plot->SetNumber(14);
  EXPECT_EQ(plot->GetName(), "14");
}

TEST(EtePlotTest, DuplicateNumbersAndNamesAreRefusedTheOwnNameIncluded) {
  auto table = PlotTable();
  TkvEtePlot* hall = AddPlot(table.get());
  TkvEtePlot* other = AddPlot(table.get());
  hall->SetName("Hall");
  // Names are compared without regard to case and the plot itself is not left out, so a plot
  // cannot change just the case of its own name.
  EXPECT_EQ(ErrorOf([&] { hall->SetName("HALL"); }), "Участок с именем 'HALL' уже существует.");
  EXPECT_EQ(hall->GetName(), "Hall");
  EXPECT_EQ(ErrorOf([&] { other->SetName("hall"); }), "Участок с именем 'hall' уже существует.");

  // Kept to show that a refused number changes nothing: the number and the default name made from
  // it both stay.
  const int before = other->GetNumber();
  EXPECT_EQ(ErrorOf([&] { other->SetNumber(hall->GetNumber()); }),
            QStringLiteral("Участок с номером %1 уже существует.").arg(hall->GetNumber()));
  EXPECT_EQ(other->GetNumber(), before);
  EXPECT_EQ(other->GetName(), QString::number(before));
}

TEST(EtePlotTest, PlotWithoutNumberAndWithAWordForNameReportsZero) {
  TkvEtePlot plot;
  plot.AfterConstruction();
  // With no table nobody hands out a number, so it reads -1 until a name is set. A word for a name
  // then gives 0.
  EXPECT_EQ(plot.GetNumber(), -1);
  plot.SetName("Hall");
  EXPECT_EQ(plot.GetNumber(), 0);
}

TEST(EtePlotTest, TableOfAnotherItemClassIsRefused) {
  auto table = std::make_unique<TkvEtePlotTable>(nullptr, &kvMakeDBItem<TkvPeople>);
  table->AfterConstruction();
  // The table is built without an error and holds no rows. The item class is checked on the lookup
  // itself, before there is a plot to find.
  EXPECT_EQ(ErrorOf([&] { table->FindByNumber(1); }), "Элемент должен наследоваться от TkvPeople");
}

}  // namespace etepeople_test
