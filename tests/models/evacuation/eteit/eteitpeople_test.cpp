// Persons on a plot: the automatic grid and its guard, the arrangement with the last
// person before the end, re-spacing and renaming on add, delete and plot rename, cutting
// the count, what makes a person individual, and the stream forms of persons and results.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QString>

#include <functional>
#include <memory>

#include <vector>

#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "core/kv_xmldocument.h"
#include "db/kv_xmldataset.h"
#include "db/kv_xmlfields.h"
#include "platform/sysutils.h"
#include "models/evacuation/eteit/kv_eteit_testcalc.h"

namespace eteitpeople_test {

using namespace eteit_testcalc;

std::vector<double> Xs(T_kv_PeopleTable* people) {
  std::vector<double> out;
  for (int i = 0; i < people->GetCount(); ++i)
    out.push_back(people->GetPeople(i)->x.Value());
  return out;
}

std::vector<QString> Names(T_kv_PeopleTable* people) {
  std::vector<QString> out;
  for (int i = 0; i < people->GetCount(); ++i)
    out.push_back(people->GetPeople(i)->Name());
  return out;
}

// Generated persons on a plot.
T_kv_EteItPlot* Generated(Calc& calc, const QString& name, double length, int count) {
  // The count is set first because ResetPeople makes as many persons as it says.
  T_kv_EteItPlot* plot = calc.AddPlot(name, length);
  plot->people_count = count;
  plot->ResetPeople();
  return plot;
}

struct TGridCase {
  double Length;
  int Index, Count;
  double Expected;
};

// The grid puts person i of n at L * (i + 1) / (n + 1) and cuts to thousandths, without rounding:
// 2/3 gives 0.666, not 0.667. In binary 0.7 / 7 comes out just under 0.1, so a bare cut would give
// 0.099; the case expects 0.1. A length of 0 puts everyone at 0.
TEST(EteItPeople, AutoPositionCutsToThousandthsKeepingExactValues) {
  const TGridCase cases[] = {
      {1, 0, 3, 0.25}, {1, 1, 3, 0.5},   {1, 2, 3, 0.75}, {1, 0, 2, 0.333}, {1, 1, 2, 0.666},
      {10, 0, 3, 2.5}, {10, 2, 3, 7.5},  {3, 0, 9, 0.3},  {0.7, 0, 6, 0.1}, {0, 0, 3, 0.0},
  };
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("1"), 1);
  for (const TGridCase& c : cases) {
    plot->LengthField() = c.Length;
    EXPECT_DOUBLE_EQ(plot->GetPeople()->AutoPosition(c.Index, c.Count), c.Expected)
        << "L=" << c.Length << " i=" << c.Index << " n=" << c.Count;
  }
}

// The grid gives 2.5, 5 and 7.5, but the last person stands half a thickness before the end: 10 -
// 0.32 / 2 = 9.84. The default name is the plot's name and the person's number from 1.
TEST(EteItPeople, ThreeOnTenMetresEndHalfAThicknessBeforeTheEnd) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 3);
  EXPECT_EQ(Xs(plot->GetPeople()), (std::vector<double>{2.5, 5, 9.84}));
  EXPECT_EQ(Names(plot->GetPeople()), (std::vector<QString>{"5 1", "5 2", "5 3"}));
}

// Four on 10 m stand at 2, 4, 6 and 8, the last one moved to 9.84. The person who was last before
// goes back to the grid at 6, while an x set by hand keeps its 3.
TEST(EteItPeople, AFourthPersonRespacesTheGridAndAHandSetXStays) {
  struct TCase {
    bool HandSet;
    std::vector<double> Expected;
  };
  const TCase cases[] = {{false, {2, 4, 6, 9.84}}, {true, {2, 3, 6, 9.84}}};
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 3);
    T_kv_PeopleTable* people = plot->GetPeople();
    if (c.HandSet)
      people->GetPeople(1)->SetX(3.0);
    people->AddItem();
    people->Arrange();
    EXPECT_EQ(Xs(people), c.Expected) << "hand-set " << c.HandSet;
    EXPECT_EQ(people->GetPeople(3)->Name(), QStringLiteral("5 4"));
  }
}

// Between BeginUpdate and EndUpdate an arrangement is just noted in ArrangePending and the
// positions stay. Closing the bracket runs it with the length of that moment, 20: 5, 10 and 20 -
// 0.16 = 19.84.
TEST(EteItPeople, ArrangeInsideBracketsWaitsForTheBracketToClose) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 3);
  T_kv_PeopleTable* people = plot->GetPeople();
  people->BeginUpdate();
  plot->LengthField() = 20;
  people->Arrange();
  EXPECT_TRUE(people->ArrangePending);
  EXPECT_EQ(Xs(people), (std::vector<double>{2.5, 5, 9.84}));
  people->EndUpdate();
  EXPECT_FALSE(people->ArrangePending);
  EXPECT_EQ(Xs(people), (std::vector<double>{5, 10, 19.84}));
}

// An x of 8 has no place on 4 m, so the person loses the manual mark and gets the grid's 2 like
// the others, instead of standing beyond the end.
TEST(EteItPeople, AManualPersonBeyondAShortenedPlotBecomesAutomatic) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 3);
  T_kv_PeopleTable* people = plot->GetPeople();
  people->GetPeople(1)->SetX(8.0);
  plot->LengthField() = 4;
  people->Arrange();
  EXPECT_EQ(people->GetPeople(1)->x_auto_calc, T_kv_People::xaAuto);
  EXPECT_EQ(Xs(people), (std::vector<double>{1, 2, 3.84}));
}

TEST(EteItPeople, TheLastPersonEndsByItsOwnThicknessOrThePlots) {
  struct TCase {
    int Own;  // the person with a thickness of its own, -1 for none
    double C, LastX;
  };
  // the plot's (the calculation's) thickness is 0.32
  const TCase cases[] = {{-1, 0, 9.84}, {0, 3.0, 9.84}, {2, 0.8, 9.6}};
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 3);
    T_kv_PeopleTable* people = plot->GetPeople();
    if (c.Own >= 0)
      people->GetPeople(c.Own)->c = c.C;
    people->Arrange();
    EXPECT_DOUBLE_EQ(people->GetPeople(2)->x.Value(), c.LastX) << "own " << c.Own;
  }
}

TEST(EteItPeople, AResetAfterEditsAndAgainGivesTheGeneratedPersonsOfTheCount) {
  struct TCase {
    int Before, After;
  };
  const TCase cases[] = {{3, 5}, {5, 3}, {4, 4}, {0, 2}};
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, c.Before);
    T_kv_PeopleTable* people = plot->GetPeople();
    // One edit of each kind: thickness, position, name and group. They touch the third person, so
    // smaller tables are left as generated.
    if (c.Before >= 3) {
      people->GetPeople(0)->c = 0.5;
      people->GetPeople(1)->SetX(1.0);
      people->GetPeople(2)->SetName(QStringLiteral("Сидоров"));
      people->GetPeople(2)->SetMobilityGroupID(kvInt(2));
    }
    plot->people_count = c.After;
    // The second reset starts from persons already generated and must change nothing.
    for (int reset = 1; reset <= 2; ++reset) {
      plot->ResetPeople();
      // The expected persons come from a new calculation that has never been edited, so traces of
      // the old state show up as differences.
      auto fresh = MakeCalc();
      T_kv_PeopleTable* expected = Generated(*fresh, QStringLiteral("5"), 10, c.After)->GetPeople();
      const std::string trace = std::to_string(c.Before) + " -> " + std::to_string(c.After) + ", reset " +
                                std::to_string(reset);
      EXPECT_EQ(Names(people), Names(expected)) << trace;
      EXPECT_EQ(Xs(people), Xs(expected)) << trace;
      for (int i = 0; i < people->GetCount(); ++i) {
        T_kv_People* person = people->GetPeople(i);
        EXPECT_FALSE(person->IsIndividual()) << trace << " person " << i;
        EXPECT_TRUE(person->c.IsNull() && person->id_mobility_group.IsNull()) << trace << " person " << i;
      }
      // The answer about other groups must also forget the group given to the third person before
      // the reset.
      EXPECT_EQ(people->HasOtherGroups(), expected->HasOtherGroups()) << trace;
    }
  }
}

// What the persons of a plot show, one text each, with the rows the table keeps deleted.
std::vector<QString> Shown(T_kv_EteItPlot* plot) {
  // Asking for the table makes persons still waiting, so this is called once the steps are over.
  T_kv_PeopleTable* people = plot->GetPeople();
  std::vector<QString> out;
  for (int i = 0; i < people->GetCount(); ++i) {
    T_kv_People* p = people->GetPeople(i);
    out.push_back(QStringLiteral("%1 x=%2 null=%3 custom=%4 auto=%5 individual=%6 state=%7")
                      .arg(p->Name())
                      .arg(p->x.Value())
                      .arg(p->x.IsNull())
                      .arg(p->CustomName)
                      .arg(p->IsXAuto())
                      .arg(p->IsIndividual())
                      .arg(p->State()));
  }
  // The count of deleted rows is compared too: making persons late must not leave more or fewer
  // rows for the save than making them at once.
  out.push_back(QStringLiteral("deleted %1").arg(people->DeletedCount()));
  return out;
}

// A reset leaves the persons of an empty table to be made when first asked for; whatever
// comes between, they are the persons an immediate look would have made at the reset.
TEST(EteItPeople, PersonsLeftWaitingByAResetAreThoseMadeAtOnce) {
  struct TCase {
    const char* Name;
    // `reset` resets the plot (and looks at once in the twin); `seen` takes what the
    // steps observe on the way
    std::function<void(Calc&, T_kv_EteItPlot*, const std::function<void()>& reset, QStringList& seen)> Steps;
  };
  // The steps change what persons are made from after the reset. Waiting persons must still come
  // from the values at the reset: four on 10 m are 2, 4, 6 and 9.84 even if the length has become
  // 4 and both thicknesses have changed, because nothing arranged them anew.
  const TCase cases[] = {
      {"sizes, thickness and calculation change without an arrangement",
       [](Calc& calc, T_kv_EteItPlot* plot, const auto& reset, QStringList&) {
         reset();
         plot->LengthField() = 4.0;
         plot->c = 1.0;
         calc.C = 0.5;
       }},
      {"a new length arranged",
       [](Calc&, T_kv_EteItPlot* plot, const auto& reset, QStringList&) {
         reset();
         plot->LengthField() = 6.0;
         plot->SizesChanged();
       }},
      {"renamed and renamed back",
       [](Calc&, T_kv_EteItPlot* plot, const auto& reset, QStringList&) {
         reset();
         // Waiting persons have to follow the renames as made ones do, also through a name equal
         // to the first.
         plot->SetName(QStringLiteral("9"));
         plot->SetName(QStringLiteral("5"));
         plot->SetName(QStringLiteral("12"));
       }},
      {"reset twice, more and then fewer",
       [](Calc&, T_kv_EteItPlot* plot, const auto& reset, QStringList&) {
         reset();
         // The twin makes 4, then 6, then 2 persons, while the other run need not make a row
         // before the end; the rows and the deleted count must agree all the same.
         plot->people_count = 6;
         reset();
         plot->people_count = 2;
         reset();
       }},
      {"count to none and reset",
       [](Calc&, T_kv_EteItPlot* plot, const auto& reset, QStringList& seen) {
         reset();
         plot->people_count = 0;
         // Asked once between the changed count and the reset and once after the reset, so the
         // answer must be the same whether the persons are there or still waiting.
         seen << QString::number(plot->HasPeople());
         reset();
         seen << QString::number(plot->HasPeople());
       }},
      {"a person edited, then the plot reset",
       [](Calc&, T_kv_EteItPlot* plot, const auto& reset, QStringList&) {
         reset();
         // This look makes the persons in both runs; the second reset then has edited rows to deal
         // with instead of an empty table.
         T_kv_PeopleTable* people = plot->GetPeople();
         people->GetPeople(1)->SetX(1.0);
         people->GetPeople(2)->SetName(QStringLiteral("Сидоров"));
         plot->LengthField() = 8.0;
         reset();
       }},
      {"groups asked for before and after a group change",
       [](Calc&, T_kv_EteItPlot* plot, const auto& reset, QStringList& seen) {
         reset();
         seen << QString::number(plot->PeopleHaveOtherGroups());
         plot->SetMobilityGroupID(2);
         seen << QString::number(plot->PeopleHaveOtherGroups());
       }},
      {"made individual, the count taken from the table",
       [](Calc&, T_kv_EteItPlot* plot, const auto& reset, QStringList& seen) {
         reset();
         // The 7 is written after the reset and does not change the table, which holds the four
         // persons of the reset; that number is what the sync must take.
         plot->people_count = 7;
         plot->set_peoples_manually = true;
         plot->SyncPeopleCount(false, false);
         seen << plot->people_count.ToText();
       }},
      {"copied from itself and cleared",
       [](Calc&, T_kv_EteItPlot* plot, const auto& reset, QStringList& seen) {
         reset();
         // Source and target are the same plot here, so persons still waiting must not be lost
         // between being cleared and being copied.
         plot->DoAssign(plot);
         seen << QString::number(plot->GetPeople()->GetCount());
         plot->ClearPeople(false);
         plot->people_count = 2;
         reset();
       }},
  };
  for (const TCase& c : cases) {
    std::vector<QString> shown[2];
    QStringList seen[2];
    // Round 0 leaves the persons waiting after each reset; round 1 is the twin, which asks for
    // them at once. Each round has its own calculation, so no state passes between them.
    for (int look = 0; look < 2; ++look) {
      auto calc = MakeCalc();
      T_kv_EteItPlot* plot = calc->AddPlot(QStringLiteral("5"), 10);
      plot->people_count = 4;
      c.Steps(*calc, plot, [&] {
        plot->ResetPeople();
        if (look)
          plot->GetPeople();
      }, seen[look]);
      shown[look] = Shown(plot);
    }
    EXPECT_EQ(shown[0], shown[1]) << c.Name;
    EXPECT_EQ(seen[0], seen[1]) << c.Name;
  }
}

TEST(EteItPeople, APlotDeletedOrFreedWithWaitingPersons) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* deleted = calc->AddPlot(QStringLiteral("1"), 10);
  T_kv_EteItPlot* freed = calc->AddPlot(QStringLiteral("2"), 10);
  // Two ends for waiting persons: one plot is deleted and then asked for them, the other is never
  // asked and goes with the calculation.
  for (T_kv_EteItPlot* plot : {deleted, freed}) {
    plot->people_count = 3;
    plot->ResetPeople();
  }
  calc->Plots->DeleteItem(deleted, false);
  // a deleted plot is kept for the save: its persons are still there to be had
  EXPECT_EQ(Names(deleted->GetPeople()), (std::vector<QString>{"1 1", "1 2", "1 3"}));
  EXPECT_EQ(calc->Plots->GetCount(), 1);
}

TEST(EteItPeople, RenamingThePlotRenamesDefaultNamesOnly) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 3);
  // SetName marks the name as the person's own, and such a name no longer follows the plot.
  plot->GetPeople()->GetPeople(2)->SetName(QStringLiteral("Иванов"));
  EXPECT_TRUE(plot->GetPeople()->GetPeople(2)->CustomName);
  plot->SetName(QStringLiteral("7"));
  EXPECT_EQ(Names(plot->GetPeople()), (std::vector<QString>{"7 1", "7 2", "Иванов"}));
}

// A generated name is made when first asked for, from the plot's name as it was when the
// person was made, as if it had been made then; a copy, a set text and a write see it so.
TEST(EteItPeople, GeneratedNamesAreThoseOfWhenThePersonsWereMade) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 3);
  T_kv_PeopleTable* people = plot->GetPeople();
  // a plot row read leaves its persons' names as they are
  plot->T_kv_Plot::SetName(QStringLiteral("9"));
  // The qualified call above runs the base class method and so skips the override that renames the
  // persons. The plot is now 9, but a first write must still give 5 1.
  const QByteArray written = Written([&](QIODevice* s) { people->GetPeople(0)->SaveToStream(s); });
  EXPECT_TRUE(written.contains(Bytes().Text(QStringLiteral("5 1")).Data()));
  // The copy is the fourth row yet carries 5 2, the name of its source, and not a name made from
  // its own place.
  auto* copy = static_cast<T_kv_People*>(people->AddItem());
  copy->AssignItem(people->GetPeople(1));
  // A text set before the generated name was ever asked for must win over it.
  people->GetPeople(2)->SetNameText(QStringLiteral("Пётр"));
  EXPECT_EQ(people->GetPeople(2)->GetName(), QStringLiteral("Пётр"));
  EXPECT_EQ(Names(people), (std::vector<QString>{"5 1", "5 2", "Пётр", "5 2"}));
}

// After the second person goes, the third moves up and becomes 5 2. Петров moves up as well but
// keeps the name, as it is not a default one.
TEST(EteItPeople, DeletingRenamesTheFollowingDefaultNamedPersons) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 4);
  T_kv_PeopleTable* people = plot->GetPeople();
  people->GetPeople(3)->SetName(QStringLiteral("Петров"));
  people->DeleteItem(people->GetPeople(1), false);
  EXPECT_EQ(Names(people), (std::vector<QString>{"5 1", "5 2", "Петров"}));
}

TEST(EteItPeople, LoweringTheCountKeepsIndividualPersons) {
  struct TCase {
    std::vector<int> Individual;
    std::vector<QString> Kept;
  };
  // Persons without values of their own go first, from the end. With 2 and 4 individual the other
  // three go; with 1, 3 and 5 individual there are still too many, so the last of them goes too
  // and two are left.
  const TCase cases[] = {
      {{}, {"5 1", "5 2"}},
      {{1, 3}, {"5 2", "5 4"}},
      {{0, 2, 4}, {"5 1", "5 3"}},
  };
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 5);
    T_kv_PeopleTable* people = plot->GetPeople();
    // Switched off so that the names keep their old numbers and show which persons were kept.
    people->AutoRespace = false;
    for (int i : c.Individual)
      people->GetPeople(i)->a = 0.6;
    people->SetCount(2);
    EXPECT_EQ(Names(people), c.Kept);
  }
}

TEST(EteItPeople, IndividualUnlessOnlyStartTimeIsSet) {
  struct TCase {
    const char* What;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*Set)(T_kv_People*);
    bool Individual;
  };
  const TCase cases[] = {
      {"nothing", [](T_kv_People*) {}, false},
      {"t0", [](T_kv_People* p) { p->t0 = 2.0; }, false},
      {"a", [](T_kv_People* p) { p->a = 0.6; }, true},
      {"c", [](T_kv_People* p) { p->c = 0.3; }, true},
      {"group", [](T_kv_People* p) { p->id_mobility_group = 2; }, true},
      {"projection", [](T_kv_People* p) { p->people_projection = 0.1; }, true},
      {"typical", [](T_kv_People* p) { p->id_typical_pp = QStringLiteral("x"); }, true},
      {"name", [](T_kv_People* p) { p->SetName(QStringLiteral("Сидоров")); }, true},
      {"x", [](T_kv_People* p) { p->SetX(1.0); }, true},
  };
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 2);
    c.Set(plot->GetPeople()->GetPeople(0));
    EXPECT_EQ(plot->GetPeople()->GetPeople(0)->IsIndividual(), c.Individual) << c.What;
  }
}

TEST(EteItPeople, UndecidedAutoFlagIsDecidedByTheGrid) {
  struct TCase {
    double X;
    bool Auto;
  };
  // grid of 2 on 10 m: 3.333.., 6.666..
  const TCase cases[] = {{3.333, true}, {3.334, true}, {3.3, false}, {9.84, false}};
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 2);
    T_kv_People* person = plot->GetPeople()->GetPeople(0);
    // Written to the field directly, because SetX would mark the position as set by hand and leave
    // nothing to decide.
    person->x = c.X;
    person->x_auto_calc = T_kv_People::xaUndecided;
    EXPECT_EQ(person->IsXAuto(), c.Auto) << c.X;
    // IsXAuto does not just answer: it stores its decision, so the undecided flag is gone after
    // the first question.
    EXPECT_EQ(person->x_auto_calc, c.Auto ? T_kv_People::xaAuto : T_kv_People::xaManual);
  }
}

TEST(EteItPeople, EffectiveValuesCascadeAndNeedAPlot) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 1);
  T_kv_People* person = plot->GetPeople()->GetPeople(0);
  plot->c = 0.4;
  person->a = 0.7;
  // The person's own value comes first, then the plot's: a is the person's 0.7 and c the plot's
  // 0.4. Neither of them names a typical projection, so its id comes from the calculation.
  EXPECT_EQ(person->GetA().Value(), 0.7);
  EXPECT_EQ(person->GetC().Value(), 0.4);
  EXPECT_EQ(person->GetPeopleProjection().Value(), 0.125);
  EXPECT_EQ(person->GetTypicalProjectionID(), calc->TypicalID);

  // A table made on its own has no plot, so there is nowhere to fall back to, and asking for a
  // thickness raises an error.
  auto orphanTable = TkvTable::Create<T_kv_PeopleTable>();
  auto* orphan = static_cast<T_kv_People*>(orphanTable->AddItem());
  try {
    orphan->GetC();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Для человека не установлен участок."));
  }
}

// The names of the columns in the order in which they are written, so a changed order fails as
// well as a changed set.
QString Columns(TkvDBItem* item) {
  TkvXMLFields fields;
  item->WriteFields(&fields);
  return fields.GetNamesText();
}

TEST(EteItPeople, ColumnFormStartsWithTheCalculationForNewPersons) {
  const QString stored = QStringLiteral(
      "id,id_plot,x,name,a,c,id_typical_pp,id_mobility_group,people_projection,i_id,i_id_plot,x_auto_calc");
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 1);
  T_kv_People* person = plot->GetPeople()->GetPeople(0);
  // The three columns of calculation and user lead the row for a new person and are left out for
  // one already stored.
  person->SetState(TkvDBItem::isNew, true);
  EXPECT_EQ(Columns(person), QStringLiteral("id_calc,oper_id_user,oper_ip,") + stored);
  person->SetState(TkvDBItem::isNew, false);
  EXPECT_EQ(Columns(person), stored);
  // The file form has no such leading columns, not even for a new person, but adds t0 at the end.
  calc->Plots->FileForm = true;
  person->SetState(TkvDBItem::isNew, true);
  EXPECT_EQ(Columns(person), stored + QStringLiteral(",t0"));
}

TEST(EteItPeople, CrowdPlotsKeepTimeOrderAndTheEarliest) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* p1 = calc->AddPlot(QStringLiteral("1"), 10);
  T_kv_EteItPlot* p2 = calc->AddPlot(QStringLiteral("2"), 10);
  T_kv_EteItPlot* p3 = calc->AddPlot(QStringLiteral("3"), 10);
  T_kv_People person;
  // A null plot is ignored and does not put the person into a crowd.
  person.AddCrowdPlot(nullptr, 0.5);
  EXPECT_FALSE(person.Outcome().InCrowd);
  person.AddCrowdPlot(p1, 4.0);
  person.AddCrowdPlot(p2, 2.0);
  // The same time as the first plot: equal times keep the order in which they were added, so the
  // result is p2, p1, p3.
  person.AddCrowdPlot(p3, 4.0);
  EXPECT_TRUE(person.Outcome().InCrowd);
  std::vector<T_kv_EteItPlot*> order;
  for (const TkvEteItCrowdPlot& each : person.CrowdPlots())
    order.push_back(each.Plot);
  EXPECT_EQ(order, (std::vector<T_kv_EteItPlot*>{p2, p1, p3}));
  ASSERT_NE(person.EarliestCrowdPlot(), nullptr);
  EXPECT_EQ(person.EarliestCrowdPlot()->Plot, p2);
  EXPECT_TRUE(person.HasCrowdPlot(p3));
  EXPECT_FALSE(person.HasCrowdPlot(nullptr));
}

TEST(EteItPeople, OtherGroupsFollowGroupChanges) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 2);
  T_kv_PeopleTable* people = plot->GetPeople();
  EXPECT_FALSE(people->HasOtherGroups());
  people->GetPeople(1)->SetMobilityGroupID(3);
  EXPECT_TRUE(people->HasOtherGroups());
  people->GetPeople(1)->SetMobilityGroupID(kvInt());
  EXPECT_FALSE(people->HasOtherGroups());
  // No person has a group of its own by now, yet the answer turns true: the group taken from the
  // plot counts, so a change on the plot must refresh it as well.
  plot->SetMobilityGroupID(2);
  EXPECT_TRUE(people->HasOtherGroups());
}

// ---------------------------------------------------------------- streams

QByteArray ResultBytes(const QString& id) {
  // Serves both as the bytes a write must give and as input for a read. The null in the middle is
  // the transit time, which the row leaves unset.
  Bytes b;
  b.Item(id).KvDouble(3.5, false).KvDouble(0.25, false).Null().KvInt(5, false).KvInt(-2, false).Bool(true);
  return b.Data();
}

TEST(EteItPeople, ResultStreamCutsNumbersTo32Bits) {
  T_kv_PeopleResult result;
  result.SetID(QStringLiteral("r1"));
  result.res_exit_time = 3.5;
  result.res_lag_time = 0.25;
  // 2^32 + 5: the stream keeps the low 32 bits, so 5 comes back. The -2 below shows that the sign
  // survives the cut.
  result.i_id_plot = int64_t(0x100000005);
  result.i_id_people = int64_t(-2);
  result.OnCongestedPlot = true;
  EXPECT_EQ(Written([&](QIODevice* s) { result.SaveToStream(s); }), ResultBytes(QStringLiteral("r1")));

  QByteArray data = ResultBytes(QStringLiteral("r1"));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  T_kv_PeopleResult back;
  back.LoadFromStream(&buffer);
  EXPECT_EQ(int64_t(back.i_id_plot), 5);
  EXPECT_EQ(int64_t(back.i_id_people), -2);
  EXPECT_EQ(back.res_exit_time.Value(), 3.5);
  EXPECT_TRUE(back.res_transit_time.IsNull());
  EXPECT_TRUE(back.OnCongestedPlot);
}

QByteArray PersonBytes(int resultCount) {
  // Position 9.84 is that of a single person on 10 m, who is also the last one, so a generated
  // person matches these bytes once its other values are set.
  Bytes b;
  b.Item(QStringLiteral("p1")).Text(QStringLiteral("5 1")).Text(QString());
  b.Null().Null().KvDouble(9.84, false).KvDouble(0.6, false).Null().Null().KvDouble(2, false);
  b.KvDouble(7.25, false).Null().Null();
  b.KvInt(0, true).KvInt(5, false).KvInt(9, false);
  b.Bool(true).Bool(false).Bool(true);
  b.Table(resultCount);
  QByteArray data = b.Data();
  // One row is added for any count above 0, so with a count over 1 the header and the rows would
  // disagree.
  if (resultCount > 0)
    data += ResultBytes(QStringLiteral("r1"));
  return data;
}

TEST(EteItPeople, PersonStreamCarriesItsResults) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 1);
  T_kv_People* person = plot->GetPeople()->GetPeople(0);
  person->SetID(QStringLiteral("p1"));
  person->a = 0.6;
  person->t0 = 2.0;
  // The first call makes the findings and the later ones return the same object; otherwise the
  // values set so far would be lost.
  person->MakeOutcome().MaxExitTime = 7.25;
  person->MakeOutcome().i_id_plot_begin = 5;
  person->MakeOutcome().i_id_plot_end = 9;
  person->MakeOutcome().CrossesCongestion = true;
  auto* result = static_cast<T_kv_PeopleResult*>(person->GetResults()->AddItem());
  result->SetID(QStringLiteral("r1"));
  result->res_exit_time = 3.5;
  result->res_lag_time = 0.25;
  result->i_id_plot = 5;
  result->i_id_people = -2;
  result->OnCongestedPlot = true;
  EXPECT_EQ(Written([&](QIODevice* s) { person->SaveToStream(s); }), PersonBytes(1));

  QByteArray data = PersonBytes(1);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  auto* back = static_cast<T_kv_People*>(plot->GetPeople()->AddItem());
  back->LoadFromStream(&buffer);
  EXPECT_EQ(back->x.Value(), 9.84);
  EXPECT_EQ(back->x_auto_calc, T_kv_People::xaAuto);
  ASSERT_EQ(back->GetResults()->GetCount(), 1);
  EXPECT_EQ(back->GetResults()->GetResult(0)->res_exit_time.Value(), 3.5);
  // Reading must stop exactly at the end, since whatever follows a person in a larger stream
  // starts there.
  EXPECT_EQ(buffer.pos(), data.size());
}

// A person's findings are made with the first of them: a generated person has none, writes
// empty ones, and a read of a person without findings takes back any it had.
TEST(EteItPeople, FindingsAreMadeWithTheFirstAndTakenBackByARead) {
  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 3);
  T_kv_PeopleTable* people = plot->GetPeople();
  T_kv_People* plain = people->GetPeople(0);
  EXPECT_FALSE(plain->HasOutcome());
  EXPECT_TRUE(plain->Outcome().MaxExitTime.IsNull());
  EXPECT_TRUE(plain->Outcome().i_id_plot_begin.IsNull());
  EXPECT_EQ(plain->FindResults(), nullptr);
  EXPECT_EQ(plain->ResultCount(), 0);
  EXPECT_EQ(plain->EarliestCrowdPlot(), nullptr);
  // Clearing a route that was never set must not make findings.
  plain->SetRoute(nullptr, nullptr);
  EXPECT_FALSE(plain->HasOutcome());
  const QByteArray without = Written([&](QIODevice* s) { plain->SaveToStream(s); });
  // empty findings write as none
  T_kv_People* empty = people->GetPeople(1);
  // Takes over the first person's id, name and position, so that the empty findings are the one
  // thing that could make the bytes differ.
  empty->SetID(plain->GetID());
  empty->SetNameText(plain->Name());
  empty->x = plain->x;
  empty->MakeOutcome();
  EXPECT_EQ(Written([&](QIODevice* s) { empty->SaveToStream(s); }), without);

  // The bytes are taken by value because QBuffer needs an array it may write to, and the expected
  // ones are used again.
  const auto load = [](T_kv_People* person, QByteArray data) {
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    person->LoadFromStream(&buffer);
  };
  T_kv_People* found = people->GetPeople(2);
  load(found, PersonBytes(1));
  ASSERT_TRUE(found->HasOutcome());
  EXPECT_EQ(found->Outcome().MaxExitTime, kvDouble(7.25));
  EXPECT_EQ(found->Outcome().i_id_plot_begin, kvInt(5));
  EXPECT_EQ(found->Outcome().i_id_plot_end, kvInt(9));
  EXPECT_TRUE(found->Outcome().CrossesCongestion);
  EXPECT_EQ(found->ResultCount(), 1);
  EXPECT_EQ(Written([&](QIODevice* s) { found->SaveToStream(s); }), PersonBytes(1));

  // a copy takes the person's own values, never the calculation's findings
  auto* copy = static_cast<T_kv_People*>(people->AddItem());
  copy->AssignItem(found);
  EXPECT_FALSE(copy->HasOutcome());
  // A real plot in the route does make findings, unlike the two nulls above.
  copy->SetRoute(plot, nullptr);
  EXPECT_EQ(copy->Outcome().StartPlot, plot);

  // A read replaces what was found before. Without this, times and results of an earlier
  // calculation would stay on a person whose stream has none.
  load(found, without);
  EXPECT_TRUE(found->Outcome().MaxExitTime.IsNull());
  EXPECT_TRUE(found->Outcome().i_id_plot_begin.IsNull());
  EXPECT_TRUE(found->Outcome().i_id_plot_end.IsNull());
  EXPECT_FALSE(found->Outcome().CrossesCongestion);
  EXPECT_EQ(found->ResultCount(), 0);
  EXPECT_EQ(Written([&](QIODevice* s) { found->SaveToStream(s); }), without);
  T_kv_People* fresh = static_cast<T_kv_People*>(people->AddItem());
  load(fresh, without);
  EXPECT_FALSE(fresh->HasOutcome());
}

TEST(EteItPeople, DamagedResultCountIsRefusedBeforeAnyRowIsRead) {
  // One more than the single row there, far more, the largest 32-bit number and a negative one.
  const int counts[] = {2, 1000, 0x7fffffff, -1};
  for (int count : counts) {
    // one result follows, whatever the count says
    QByteArray data = PersonBytes(0);
    // With no results the person's bytes end in the table's 12-byte header, and its last four
    // bytes, from offset 8, are the count replaced here.
    const qint64 header = data.size() - 12;
    data.replace(int(header) + 8, 4, Bytes().Int32(count).Data());
    data += ResultBytes(QStringLiteral("r1"));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    auto calc = MakeCalc();
    T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 1);
    T_kv_People* person = plot->GetPeople()->GetPeople(0);
    EXPECT_THROW(person->LoadFromStream(&buffer), Exception) << count;
    // The refusal leaves the stream at the start of the table header and the results empty, so the
    // count is checked before a row is made.
    EXPECT_EQ(buffer.pos(), header) << count;
    EXPECT_EQ(person->GetResults()->GetCount(), 0) << count;
  }
}

TEST(EteItPeople, ItemStreamsOfTheSmallestRowsStillLoad) {
  auto results = TkvTable::Create<T_kv_PeopleResultTable>();
  results->AddItem();
  results->AddItem();
  QByteArray data = Written([&](QIODevice* s) { results->SaveToStream(s); });
  // Two rows of the least possible size after the 12-byte header. A count check that uses
  // MinStreamBytes must accept a stream that fits exactly; were the constant too large, good
  // streams of small rows would be refused.
  EXPECT_EQ(data.size(), 12 + 2 * T_kv_PeopleResult::MinStreamBytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  auto back = TkvTable::Create<T_kv_PeopleResultTable>();
  kv_eteit::LoadItemStream(back.get(), &buffer, T_kv_PeopleResult::MinStreamBytes);
  EXPECT_EQ(back->GetCount(), 2);

  auto calc = MakeCalc();
  T_kv_EteItPlot* plot = Generated(*calc, QString(), 10, 3);
  for (int i = 0; i < 3; ++i) {
    T_kv_People* person = plot->GetPeople()->GetPeople(i);
    // An empty name and a null position bring the row down to its least size, apart from the id:
    // 36 characters of two bytes add 72.
    person->SetNameText(QString());
    person->x.SetNull();
  }
  QByteArray people = Written([&](QIODevice* s) { plot->GetPeople()->SaveToStream(s); });
  // ids are made on first read: 36 units each
  EXPECT_EQ(people.size(), 12 + 3 * (T_kv_People::MinStreamBytes + 72));
  QBuffer peopleBuffer(&people);
  peopleBuffer.open(QIODevice::ReadOnly);
  // The three rows read take the place of the three already in the table, so the count stays 3 and
  // does not become 6.
  plot->GetPeople()->LoadItems(&peopleBuffer);
  EXPECT_EQ(plot->GetPeople()->GetCount(), 3);
}

TEST(EteItPeople, RowWithoutAutoColumnLeavesTheFlagUndecided) {
  struct TCase {
    const char* Column;
    double X;
    // What the flag holds right after the read; the Auto below is the answer once the grid has
    // been asked.
    uint8_t Flag;
    bool Auto;
  };
  // grid of 2 on 10 m: 3.333..
  const TCase cases[] = {{"", 3.333, T_kv_People::xaUndecided, true},
                         {"", 4.0, T_kv_People::xaUndecided, false},
                         {"<x_auto_calc>false</x_auto_calc>", 3.333, T_kv_People::xaManual, false},
                         {"<x_auto_calc/>", 3.333, T_kv_People::xaUndecided, true}};
  for (const TCase& c : cases) {
    auto calc = MakeCalc();
    T_kv_EteItPlot* plot = Generated(*calc, QStringLiteral("5"), 10, 2);
    T_kv_People* person = plot->GetPeople()->GetPeople(0);
    const QString xml = QStringLiteral(
                            "<RudodedTable><Item><id_typical_pp/><id>p</id><name>5 1</name><x>%1</x>"
                            "<people_projection/><a/><c/><t0/><id_mobility_group/><i_id>0</i_id>%2</Item>"
                            "</RudodedTable>")
                            .arg(c.X)
                            .arg(QString::fromUtf8(c.Column));
    auto document = std::make_unique<TkvXMLDocument>();
    ASSERT_TRUE(document->LoadFromString(xml));
    TkvXMLDataSet rows;
    // release() gives up the pointer's ownership, so the document must not be freed here as well.
    rows.OpenRead(document.release(), nullptr, TkvDataSet::dmTable);
    person->ReadFields(&rows);
    // Checked before IsXAuto is called, as that call would turn an undecided flag into a decision.
    EXPECT_EQ(person->x_auto_calc, c.Flag) << c.Column << " " << c.X;
    // The name read equals the default one for the first person of plot 5, so it is not taken for
    // a custom name.
    EXPECT_FALSE(person->CustomName);
    EXPECT_EQ(person->IsXAuto(), c.Auto) << c.Column << " " << c.X;
  }
}

TEST(EteItPeople, MaximaRiseOnlyByStrictlyLargerTimes) {
  T_kv_PeopleResult first, second, equal;
  first.res_exit_time = 3.5;
  first.res_lag_time = 1.0;
  second.res_exit_time = 7.25;
  second.res_transit_time = 0.5;
  equal.res_exit_time = 7.25;
  // All three start null, and a null in a result leaves its maximum alone. The maxima therefore
  // come from different rows: exit 7.25 and transit 0.5 from the second, lag 1.0 from the first.
  kvDouble exit, lag, transit;
  RaiseResultMaxima(exit, lag, transit, &first);
  RaiseResultMaxima(exit, lag, transit, &second);
  RaiseResultMaxima(exit, lag, transit, &equal);
  EXPECT_EQ(exit.Value(), 7.25);
  EXPECT_EQ(lag.Value(), 1.0);
  EXPECT_EQ(transit.Value(), 0.5);

  T_kv_PeopleResultList list{&first, &second, &equal};
  // The latest exit comes first, and equal times keep their order in the list, so second stays
  // before equal.
  SortResults(list);
  EXPECT_EQ(list, (T_kv_PeopleResultList{&second, &equal, &first}));
}

}  // namespace eteitpeople_test
