// The checks of an individual-flow plot network: the plot check and its messages, the
// person check, whether a person gets through a plot, duplicate numbers ignoring case and
// the route walk with its people counts and remarks, on loops and on split-and-merge
// networks too.

#include <gtest/gtest.h>

#include <QString>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <climits>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "core/kv_errorlist.h"
#include "models/evacuation/eteit/kv_eteit_testgroups.h"
#include "models/evacuation/eteit/kv_eteitchecks.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

namespace eteitchecks_test {

// A model of the older format (no floors): its plots keep the sizes given and a passage
// between two plots is as wide as the narrower one.
class EteItChecks : public eteit_testgroups::WithGroups {
protected:
  void SetUp() override {
    // The base set-up runs first, so the values set below it are the ones a test starts with. Two
    // tests further down set the version to 1 again, because they check the sloped sizes.
    WithGroups::SetUp();
    Model.model_version_data = 0;
    Model.Plots->GeometrySync = false;
    Model.Plots->FloorBased = false;
  }

  // The default size of 1.2 × 10 m lies above the 1 m limit of the route walk, so only plots given
  // a smaller width draw the width remark. The plot is not linked here, and a plot left without
  // links counts as a lonely one in its check.
  T_kv_EteItPlot* Add(const QString& number, int type = PTP_HORIZONTAL, double width = 1.2, double length = 10,
                      int people = 0) {
    auto* plot = static_cast<T_kv_EteItPlot*>(Model.Plots->AddItem(false));
    plot->SetName(number);
    plot->SetPlotType(type);
    plot->WidthField() = width;
    plot->LengthField() = length;
    // The count goes in first and ResetPeople then makes the generated persons from it: a plot
    // added with 10 people holds ten persons afterwards, as a later test asserts.
    plot->SetPeopleCount(kvInt(people));
    plot->ResetPeople();
    return plot;
  }
  // Individual persons of the sizes given.
  void AddPersons(T_kv_EteItPlot* plot, int count, double a, double c, kvInt group = kvInt()) {
    // The persons come on top of those already on the plot: three generated ones and two added
    // here give a passing count of 5. A test that wants only its own persons calls ClearPeople
    // first. A null group shows up as М1 in the messages, as long as the plot itself has no other
    // group.
    plot->set_peoples_manually = true;
    for (int i = 0; i < count; ++i) {
      auto* person = static_cast<T_kv_People*>(plot->GetPeople()->AddItem(false));
      person->a = a;
      person->c = c;
      person->id_mobility_group = group;
    }
    // The total is brought up to date once, after the whole batch, because the persons were put
    // into the list directly and not through SetPeopleCount.
    plot->SyncPeopleCount(false, false);
  }
  // This way of linking accepts a link that closes a loop, which the loop tests rely on. The link
  // is returned so that a test can forbid a group on it.
  TkvPlotLink* Link(T_kv_Plot* from, T_kv_Plot* to) { return from->LinkTo(to, false, 0); }

  // The texts keep the order of the list, so comparing them with an expected list checks the order
  // of the messages as well as their wording.
  QStringList Texts() const {
    QStringList texts;
    for (int i = 0; i < Errors.Count(); ++i)
      texts << Errors[i]->Text();
    return texts;
  }
  // This counts the entries that contain the part, not its occurrences. A short part therefore
  // matches more entries: "Ширина участка L" finds the remarks of L0 to L39 together.
  int CountOf(const QString& part) const { return int(Texts().filter(part).size()); }
  // Deleting from the end leaves the other indexes as they are. The checks add to the list, so a
  // test that checks twice has to empty it in between.
  void Clear() {
    while (Errors.Count() > 0)
      Errors.Delete(Errors.Count() - 1);
  }

  // Each test gets a new fixture and so an empty model; only tests that loop over a table have to
  // clear it themselves. The entries in Errors point to plots and persons of Model. Members are
  // destroyed in reverse order, so the entries go before the objects they point to.
  TkvEteItModel Model;
  TkvErrorList Errors;
  TkvEteItLocator Locator;
};

// ---- the plot check ---------------------------------------------------------------------

TEST_F(EteItChecks, SizesAreCheckedStrictlyWithTwoDecimals) {
  struct TCase {
    int Type;
    double Width;
    double Length;
    const char* Expected;  // empty: no size entry
  };
  // The bounds themselves are accepted: 0.3 and 1000 give no size entry, while 0.29 and 1000.01
  // do. Each row breaks one bound at most, so at most one size message is expected.
  const TCase cases[] = {
      {PTP_HORIZONTAL, 0.3, 10, ""},
      {PTP_HORIZONTAL, 0.29, 10, "Ширина участка 1 должна быть больше 0.30."},
      {PTP_HORIZONTAL, 1000, 10, ""},
      {PTP_HORIZONTAL, 1000.01, 10, "Ширина участка 1 должна быть меньше 1000.00."},
      {PTP_HORIZONTAL, 1, 0.29, "Длина участка 1 должна быть больше 0.30."},
      {PTP_HORIZONTAL, 1, 1000.5, "Длина участка 1 должна быть меньше 1000.00."},
      // an opening has no length
      {PTP_EMBRASURE, 1, 0, ""},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Expected);
    Model.Plots->Clear();
    Clear();
    T_kv_EteItPlot* plot = Add(QStringLiteral("1"), tc.Type, tc.Width, tc.Length);
    // The second plot keeps the first from being a lonely one, which would bring other messages.
    T_kv_EteItPlot* next = Add(QStringLiteral("2"));
    Link(plot, next);
    plot->Validate(&Errors, Locator);
    // Only the size messages are compared. The plot has no people, and a start plot without people
    // gets an entry of its own that has nothing to do with its sizes.
    const QStringList sizes = Texts().filter(QStringLiteral(" участка 1 должна быть"));
    if (*tc.Expected) {
      EXPECT_EQ(sizes, QStringList{QString::fromUtf8(tc.Expected)});
      EXPECT_TRUE(plot->HasError);
    } else {
      EXPECT_TRUE(sizes.isEmpty()) << sizes.join(u'|').toStdString();
    }
  }
}

// A value that is no number (a file, a paste or the server may carry one) breaks the rule
// that looks at it: NaN passes every comparison and would be saved and started with.
TEST_F(EteItChecks, AValueThatIsNoNumberBreaksItsRule) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct TCase {
    const char* Field;
    // The setter gets both the plot and its person and writes to one of them, so one loop serves
    // the fields of both. The lambdas capture nothing, which is what lets them convert to plain
    // function pointers.
    void (*Set)(T_kv_EteItPlot* plot, T_kv_People* person, double v);
    const char* Message;  // for NaN and -inf
    const char* PlusInf;  // for +inf
  };
  const char* const personWidth = "Значение ширины человека должно быть больше 0";
  const char* const stairsHeight = "Высота лестничного марша участка 1 должна быть больше либо равна 0.";
  const char* const stairsLength = "Длина проекции лестничного марша участка 1 должна быть больше 0.";
  // Width and length have an upper bound, so +inf breaks that one and gives a different text. The
  // other fields have no upper bound with a message of its own; for them +inf has to be refused by
  // the same rule that refuses NaN and -inf.
  const TCase cases[] = {
      {"width", [](T_kv_EteItPlot* p, T_kv_People*, double v) { p->WidthField() = v; },
       "Ширина участка 1 должна быть больше 0.30.", "Ширина участка 1 должна быть меньше 1000.00."},
      {"length", [](T_kv_EteItPlot* p, T_kv_People*, double v) { p->LengthField() = v; },
       "Длина участка 1 должна быть больше 0.30.", "Длина участка 1 должна быть меньше 1000.00."},
      {"plot's a", [](T_kv_EteItPlot* p, T_kv_People*, double v) { p->a = v; }, personWidth, personWidth},
      {"plot's c", [](T_kv_EteItPlot* p, T_kv_People*, double v) { p->c = v; },
       "Значение толшины человека должно быть больше 0", "Значение толшины человека должно быть больше 0"},
      {"plot's projection", [](T_kv_EteItPlot* p, T_kv_People*, double v) { p->people_projection = v; },
       "Значение проекции человека должно быть больше 0", "Значение проекции человека должно быть больше 0"},
      {"plot's start time", [](T_kv_EteItPlot* p, T_kv_People*, double v) { p->t0 = v; },
       "Значение времени начала эвакуации должно быть больше или равно 0",
       "Значение времени начала эвакуации должно быть больше или равно 0"},
      {"stairs height", [](T_kv_EteItPlot* p, T_kv_People*, double v) { p->LadderHeightField() = v; }, stairsHeight,
       stairsHeight},
      {"stairs length", [](T_kv_EteItPlot* p, T_kv_People*, double v) { p->LadderLengthField() = v; }, stairsLength,
       stairsLength},
      {"person's a", [](T_kv_EteItPlot*, T_kv_People* q, double v) { q->a = v; }, personWidth, personWidth},
      {"person's c", [](T_kv_EteItPlot*, T_kv_People* q, double v) { q->c = v; },
       "Значение толшины человека должно быть больше 0", "Значение толшины человека должно быть больше 0"},
      {"person's projection", [](T_kv_EteItPlot*, T_kv_People* q, double v) { q->people_projection = v; },
       "Значение проекции человека должно быть больше 0", "Значение проекции человека должно быть больше 0"},
  };
  Model.model_version_data = 1;  // sloped sizes
  for (const TCase& c : cases) {
    for (const double v : {nan, -inf, inf}) {
      SCOPED_TRACE(testing::Message() << c.Field << " " << v);
      // The plot is built anew for each of the three values of each field. A bad value left from
      // the round before would still be reported and hide whether the new one is found.
      Model.Plots->Clear();
      Clear();
      T_kv_EteItPlot* plot = Add(QStringLiteral("1"), PTP_LADDER_UP);
      // A height of 3 and a length of 6 are valid, so the check has nothing to say about the
      // stairs until the setter has run.
      plot->LadderHeightField() = 3;
      plot->LadderLengthField() = 6;
      // The one person gives the setters of the person's fields an item 0 to write to, and keeps
      // the start plot from being reported as empty.
      AddPersons(plot, 1, 0.5, 0.32);
      Link(plot, Add(QStringLiteral("2")));
      plot->Validate(&Errors, Locator);
      // This has to hold before the value is set; otherwise a message found afterwards might come
      // from the plot as built. ASSERT ends the test here, since the later checks would mean
      // nothing.
      ASSERT_EQ(Texts(), QStringList{}) << "valid before the value is set";
      c.Set(plot, static_cast<T_kv_People*>(plot->GetPeople()->GetItem(0)), v);
      Clear();
      plot->Validate(&Errors, Locator);
      const QString expected = QString::fromUtf8(v == inf ? c.PlusInf : c.Message);
      // The message only has to be among the entries, because one bad value may break more than
      // one rule.
      EXPECT_TRUE(Texts().contains(expected)) << Texts().join(u'|').toStdString();
      EXPECT_TRUE(plot->HasError);
    }
  }
}

TEST_F(EteItChecks, StepsComeInOrderWithTheirLevels) {
  // a start plot with people too big for it: own values out of range, no outgoing door
  T_kv_EteItPlot* start = Add(QStringLiteral("5"), PTP_LADDER_UP, 0.2, 1, 0);
  T_kv_EteItPlot* end = Add(QStringLiteral("6"));
  Link(start, end);
  // The valid groups run from 1 to 4, so 7 is refused. Each assignment from here on breaks one
  // rule, and together with the width of 0.2 and the missing people this makes the nine entries
  // below.
  start->id_mobility_group = 7;
  start->a = 0;
  start->c = -1;
  start->people_projection = 0;
  start->t0 = -0.5;
  // A height that is not set fails, although the rule allows 0; the end plot further down has a
  // height of exactly 0 and gets no entry for it. The length has to be above 0, so there 0 fails
  // too.
  start->LadderHeightField().SetNull();
  start->LadderLengthField() = 0;
  Model.model_version_data = 1;  // sloped sizes
  start->Validate(&Errors, Locator);
  const QStringList expected = {
      "Ширина участка 5 должна быть больше 0.30.",
      "Значение группы мобильности должно быть от М1 до М4",
      "Значение ширины человека должно быть больше 0",
      "Значение толшины человека должно быть больше 0",
      "Значение проекции человека должно быть больше 0",
      "Значение времени начала эвакуации должно быть больше или равно 0",
      "Начальный участок 5 не содержит людей.",
      "Высота лестничного марша участка 5 должна быть больше либо равна 0.",
      "Длина проекции лестничного марша участка 5 должна быть больше 0.",
  };
  EXPECT_EQ(Texts(), expected);
  // Only the seventh entry, the start plot without people, has level 3. The broken values all have
  // level 4.
  const int levels[] = {4, 4, 4, 4, 4, 4, 3, 4, 4};
  // The bound of 9 matches the size of the levels array. The comparison above does not end the
  // test, so with more entries than expected the loop would otherwise read past the array.
  for (int i = 0; i < Errors.Count() && i < 9; ++i) {
    EXPECT_EQ(Errors[i]->Level(), levels[i]) << i;
    EXPECT_EQ(Errors[i]->OwnerObject(), start);
    EXPECT_EQ(Errors[i]->SectionText(), QStringLiteral("Участок 5"));
  }

  // the end plot: a remark for its missing door, and the mark cleared first
  end->HasError = true;
  Clear();
  end->Validate(&Errors, Locator);
  // The entry has only level 2 and still marks the plot. The level alone does not decide the mark:
  // a lonely plot with people also gets a level 2 entry and stays unmarked.
  EXPECT_EQ(Texts(), QStringList{"Конечный участок 6 не имеет дверного проёма."});
  EXPECT_EQ(Errors[0]->Level(), 2);
  EXPECT_TRUE(end->HasError);
  // Changing the type to a ramp changes the wording of the same two rules from "лестничного марша"
  // to "пандуса". The height of 0 passes and the length of -1 fails, so one message is expected.
  end->SetPlotType(PTP_RAMP_DOWN);
  end->LadderHeightField() = 0;
  end->LadderLengthField() = -1;
  Clear();
  end->Validate(&Errors, Locator);
  EXPECT_EQ(Texts().filter("пандуса"), QStringList{"Длина проекции пандуса участка 6 должна быть больше 0."});
}

TEST_F(EteItChecks, LonelyPlotsAndOpenings) {
  struct TCase {
    const char* Name;
    int Type;
    int People;
    QStringList Expected;
    bool Mark;
  };
  // A lonely plot gets the plain remark in all three cases. With people on it that is all; without
  // people, or as an opening, a second entry follows, and only this second entry goes with the
  // mark.
  const TCase cases[] = {
      {"with people", PTP_HORIZONTAL, 2, {"Участок 3 одиночный."}, false},
      {"without people", PTP_HORIZONTAL, 0,
       {"Участок 3 одиночный.", "Участок 3 одиночный. Разместите людей на данном участке."}, true},
      {"an opening", PTP_EMBRASURE, 0,
       {"Участок 3 одиночный.", "Участок 3 одиночный. Одиночные участок не может быть типа “Проём”."}, true},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    // The plot has to be alone in the model and without links, so the plot of the case before is
    // removed first.
    Model.Plots->Clear();
    Clear();
    T_kv_EteItPlot* plot = Add(QStringLiteral("3"), tc.Type, 1.2, 10, tc.People);
    plot->Validate(&Errors, Locator);
    EXPECT_EQ(Texts(), tc.Expected);
    EXPECT_EQ(Errors[0]->Level(), 2);
    // The second entry is worse for an opening (level 4) than for a plot that merely lacks people
    // (level 3).
    if (Errors.Count() > 1) {
      EXPECT_EQ(Errors[1]->Level(), tc.Type == PTP_EMBRASURE ? 4 : 3);
    }
    EXPECT_EQ(plot->HasError, tc.Mark);
  }
}

TEST_F(EteItChecks, OpeningsBetweenOnePlotAndOneOther) {
  T_kv_EteItPlot* a = Add(QStringLiteral("1"), PTP_HORIZONTAL, 1.2, 10, 3);
  T_kv_EteItPlot* b = Add(QStringLiteral("2"), PTP_HORIZONTAL, 1.2, 10, 3);
  T_kv_EteItPlot* door = Add(QStringLiteral("Д"), PTP_EMBRASURE, 1, 0);
  T_kv_EteItPlot* c = Add(QStringLiteral("3"));
  T_kv_EteItPlot* d = Add(QStringLiteral("4"));
  Link(a, door);
  Link(b, door);
  Link(door, c);
  Link(door, d);
  // Only the opening is checked, so the list holds nothing about its four neighbours. It has two
  // links in and two links out; each side breaks the rule separately and gets its own message.
  door->Validate(&Errors, Locator);
  EXPECT_EQ(Texts(), (QStringList{"В участок Д типа проём вливается несколько участков.",
                                  "Участок Д типа проём вливается в несколько участков."}));
  EXPECT_TRUE(door->HasError);
}

TEST_F(EteItChecks, ProjectionsAndTheGroupPersonCheck) {
  // ten generated persons of 0.125 m² on 1 m²: too many; one person check for all of them
  T_kv_EteItPlot* plot = Add(QStringLiteral("8"), PTP_HORIZONTAL, 1, 1, 10);
  Link(plot, Add(QStringLiteral("9")));
  plot->people_projection = 0.3;  // above a × c = 0.16
  // The plot covers 1 × 1 = 1 m². Ten persons go beyond that at 0.125 m² each (1.25 m²) as well as
  // at 0.3 m² each (3 m²), so the first message does not depend on which projection is counted.
  plot->Validate(&Errors, Locator);
  const QStringList expected = {
      "На участке 8 cуммарная проекция людей превышает площадь участка",
      "Площадь проекции человека 0.3 м2 с участка 8 больше произведения его максимальной ширины (0.5 м) на "
      "максимальную толщину (0.32 м)",
  };
  // The ten persons share one set of sizes taken from the plot, so their person message comes
  // once. Its owner is the plot and its section names the people of the plot, not a single person.
  EXPECT_EQ(Texts(), expected);
  ASSERT_EQ(Errors.Count(), 2);
  EXPECT_EQ(Errors[0]->Level(), 3);
  EXPECT_EQ(Errors[1]->Level(), 3);
  EXPECT_EQ(Errors[1]->SectionText(), QStringLiteral("Люди с участка 8"));
  EXPECT_EQ(Errors[1]->OwnerObject(), plot);

  // individual persons: each one checked, under its own name
  Clear();
  // With the plot's own projection removed and its generated people cleared, what is reported next
  // can only come from the two persons added here.
  plot->people_projection.SetNull();
  plot->ClearPeople(false);
  AddPersons(plot, 2, 0.5, 0.32);
  // The index starts at 0, so this is the second person. The first one stays valid and has to
  // cause no entry, which is why exactly two are expected.
  T_kv_People* second = plot->GetPeople()->GetPeople(1);
  // A person of 0.5 × 0.32 m covers at most 0.16 m², so 0.2 breaks the projection rule. The group
  // of 40 breaks the group rule, and that message comes first.
  second->people_projection = 0.2;
  second->id_mobility_group = 40;
  void* reached = nullptr;
  // GoToControl has to call this with the person and not with the plot, which shows that the entry
  // leads to the right place. The lambda refers to a local variable, so it may only be called
  // while this test body runs.
  Locator.Person = [&reached](void* owner) { reached = owner; };
  plot->Validate(&Errors, Locator);
  ASSERT_EQ(Errors.Count(), 2) << Texts().join(u'|').toStdString();
  EXPECT_EQ(Errors[0]->Text(), QStringLiteral("Значение группы мобильности должно быть от М1 до М4"));
  EXPECT_EQ(Errors[0]->SectionText(), QStringLiteral("Участок 8 человек ") + second->Name());
  EXPECT_EQ(Errors[1]->OwnerObject(), second);
  EXPECT_TRUE(Errors[1]->GoToControl());
  EXPECT_EQ(reached, second);
}

// ---- passing a plot ---------------------------------------------------------------------

TEST_F(EteItChecks, APersonTurnsSidewaysOnlyInAnOpening) {
  T_kv_EteItPlot* start = Add(QStringLiteral("1"));
  // The person is 0.6 m wide and 0.3 m thick. The values in the table lie between or just below
  // these two sizes, so each case shows which of them the plot is compared with.
  AddPersons(start, 1, 0.6, 0.3);
  T_kv_People* person = start->GetPeople()->GetPeople(0);
  struct TCase {
    const char* Name;
    int Type;
    double Width;
    double Length;
    bool Passes;
    const char* Message;
  };
  // An opening of 0.5 m lets the person through because only the thickness of 0.3 m counts there,
  // while a plot of 0.5 m stops the person by the width of 0.6 m. The stairs case runs before the
  // group is set to 4, so the stairs are allowed in it.
  const TCase cases[] = {
      {"a 0.5 m opening", PTP_EMBRASURE, 0.5, 0, true, ""},
      {"a 0.25 m opening", PTP_EMBRASURE, 0.25, 0, false,
       "Ширина участка 2 0.25 м меньше толщины людей 0.3 м с участка 1."},
      {"a 0.5 m plot", PTP_HORIZONTAL, 0.5, 10, false, "Ширина участка 2 0.5 м меньше ширины людей 0.6 м с участка 1."},
      {"a short plot", PTP_HORIZONTAL, 1, 0.29, false, "Длина участка 2 0.29 м меньше толщины людей 0.3 м с участка 1."},
      {"stairs for M4", PTP_LADDER_DOWN, 1, 10, true, ""},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Name);
    T_kv_EteItPlot* plot = Add(QStringLiteral("2"), tc.Type, tc.Width, tc.Length);
    // CanPass returns the reason and its level through these two variables. They are compared only
    // when the person is stopped.
    QString message;
    int severity = 0;
    const bool passes = person->CanPass(plot, message, severity);
    EXPECT_EQ(passes, tc.Passes);
    if (!tc.Passes) {
      EXPECT_EQ(severity, 3);
      EXPECT_EQ(message, QString::fromUtf8(tc.Message));
    }
    // CanPass needs no link between the plots, so the tested plot can be taken out again at once
    // and the next one can have the same number.
    Model.Plots->DeleteItem(plot, false);
  }
  // a wheelchair may not take the stairs
  person->id_mobility_group = 4;
  T_kv_EteItPlot* stairs = Add(QStringLiteral("2"), PTP_LADDER_DOWN, 1.2, 10);
  QString message;
  int severity = 0;
  EXPECT_FALSE(person->CanPass(stairs, message, severity));
  EXPECT_EQ(severity, 3);
  // The type name is asked from the plot, so this test does not depend on how the type is worded.
  EXPECT_EQ(message, QStringLiteral("Людям группы мобильности М4 с участка 1 запрещено эвакуироваться по участку 2 типа ") +
                         stairs->GetTypeName() + u'.');
}

TEST_F(EteItChecks, AProjectionLargerThanThePlotStopsThePerson) {
  T_kv_EteItPlot* start = Add(QStringLiteral("1"));
  AddPersons(start, 1, 0.6, 0.3);
  T_kv_People* person = start->GetPeople()->GetPeople(0);
  person->people_projection = 0.5;
  // The width equals the person's 0.6 m and the length of 0.5 m exceeds the thickness of 0.3 m, so
  // both size rules are met. Only the area of 0.6 × 0.5 = 0.3 m² is below the projection of 0.5
  // m². This reason has level 4, the size reasons have level 3.
  T_kv_EteItPlot* plot = Add(QStringLiteral("2"), PTP_HORIZONTAL, 0.6, 0.5);
  QString message;
  int severity = 0;
  EXPECT_FALSE(person->CanPass(plot, message, severity));
  EXPECT_EQ(severity, 4);
  EXPECT_EQ(message, QStringLiteral("Площадь участка 2 0.3 м2 меньше площади проекции людей 0.5 м2 с участка 1."));
}

// ---- the route walk ---------------------------------------------------------------------

TEST_F(EteItChecks, RegulatoryWidthsDependOnTheGroup) {
  struct TCase {
    int Group;
    double Width;
    const char* Expected;
  };
  // An opening needs 0.8 m for group 1 and 0.9 m for group 2. The same 0.85 m therefore passes for
  // the first and is remarked for the second, and exactly 0.9 m is enough.
  const TCase cases[] = {
      {1, 0.85, ""},
      {2, 0.85,
       "Ширина проёма Д 0.85 м для людей группы мобильности М2 с участка 1 должна быть больше или равна 0.9 м в "
       "соответствии с СП 59.13330.2016"},
      {1, 0.79,
       "Ширина проёма Д 0.79 м для людей группы мобильности М1 с участка 1 должна быть больше или равна 0.8 м в "
       "соответствии с СП 1.13130"},
      {2, 0.9, ""},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.Expected);
    Model.Plots->Clear();
    Clear();
    T_kv_EteItPlot* start = Add(QStringLiteral("1"), PTP_HORIZONTAL, 1, 10, 4);
    start->id_mobility_group = tc.Group;
    T_kv_EteItPlot* door = Add(QStringLiteral("Д"), PTP_EMBRASURE, tc.Width, 0);
    // At 0.95 m this plot is below the 1 m limit in every case, so its remark has to come each
    // time with the group of that case in it.
    T_kv_EteItPlot* end = Add(QStringLiteral("2"), PTP_HORIZONTAL, 0.95, 10);
    Link(start, door);
    Link(door, end);
    Model.Plots->CheckRoutes(&Errors, Locator);
    // The filter keeps the remarks on openings. The plot remark begins with "Ширина участка" and
    // is counted separately below.
    const QStringList remarks = Texts().filter(QStringLiteral("Ширина проёма"));
    if (*tc.Expected) {
      EXPECT_EQ(remarks, QStringList{QString::fromUtf8(tc.Expected)});
    } else {
      EXPECT_TRUE(remarks.isEmpty());
    }
    // a plot below 1 m, whatever the group
    EXPECT_EQ(Texts().filter(QStringLiteral("Ширина участка 2 0.95 м для людей группы мобильности М%1 с участка 1 "
                                            "должна быть больше или равна 1 м в соответствии с СП 1.13130")
                                 .arg(tc.Group))
                  .size(),
              1);
    // A width below the regulations is only a remark: the opening stays unmarked, and all four
    // people still go through it and reach the end.
    EXPECT_FALSE(door->HasError);
    EXPECT_EQ(door->PassingCount, 4);
    EXPECT_EQ(end->PassingCount, 4);
  }
}

TEST_F(EteItChecks, TenGeneratedPersonsWalkAsOneGroup) {
  T_kv_EteItPlot* start = Add(QStringLiteral("1"), PTP_HORIZONTAL, 1.2, 10, 10);
  T_kv_EteItPlot* narrow = Add(QStringLiteral("2"), PTP_HORIZONTAL, 0.9, 10);
  T_kv_EteItPlot* end = Add(QStringLiteral("3"));
  Link(start, narrow);
  Link(narrow, end);
  // The test means something only with ten separate persons on the plot; then the single remark
  // below shows that they were walked as a group.
  ASSERT_EQ(start->GetPeople()->GetCount(), 10);
  // This runs the checks of the whole model, of which the route walk is one part. The second half
  // of the test calls only the walk.
  Model.Validate(&Errors, Locator);
  EXPECT_EQ(start->PassingCount, 10);
  EXPECT_EQ(narrow->PassingCount, 10);
  EXPECT_EQ(end->PassingCount, 10);
  // once for the group, not once a person
  EXPECT_EQ(CountOf(QStringLiteral("Ширина участка 2 0.9 м для людей")), 1);

  // individual persons: the equivalent ones walk together, a group of their own each
  start->ClearPeople(false);
  // Three persons without a group of their own and two of group 2 make two walking groups. Both
  // reach the end, 3 + 2 = 5, and each brings its own remark for the narrow plot.
  AddPersons(start, 3, 0.5, 0.32);
  AddPersons(start, 2, 0.5, 0.32, kvInt(2));
  Clear();
  Model.Plots->CheckRoutes(&Errors, Locator);
  EXPECT_EQ(end->PassingCount, 5);
  EXPECT_EQ(CountOf(QStringLiteral("Ширина участка 2 0.9 м для людей группы мобильности М1")), 1);
  EXPECT_EQ(CountOf(QStringLiteral("Ширина участка 2 0.9 м для людей группы мобильности М2")), 1);
}

// Persons who differ only in their thickness walk as two groups: the thicker ones are
// stopped by a short plot the others pass.
TEST_F(EteItChecks, PersonsDifferingOnlyInThicknessWalkAsTwoGroups) {
  T_kv_EteItPlot* start = Add(QStringLiteral("1"));
  // The length of 0.35 m lies between the two thicknesses: 0.32 m passes and 0.4 m does not. So 3
  // of the 5 persons reach the end, and the two who are stopped share one message.
  T_kv_EteItPlot* shortPlot = Add(QStringLiteral("2"), PTP_HORIZONTAL, 1.2, 0.35);
  T_kv_EteItPlot* end = Add(QStringLiteral("3"));
  Link(start, shortPlot);
  Link(shortPlot, end);
  AddPersons(start, 3, 0.5, 0.32);
  AddPersons(start, 2, 0.5, 0.4);
  Model.Plots->CheckRoutes(&Errors, Locator);
  EXPECT_EQ(end->PassingCount, 3);
  EXPECT_EQ(CountOf(QStringLiteral("Длина участка 2 0.35 м меньше толщины людей 0.4 м с участка 1.")), 1);
}

TEST_F(EteItChecks, ForbiddenGroupsEndTheirRouteOnThePlotBefore) {
  T_kv_EteItPlot* start = Add(QStringLiteral("1"), PTP_HORIZONTAL, 1.2, 10, 2);
  start->id_mobility_group = 3;
  T_kv_EteItPlot* end = Add(QStringLiteral("2"));
  TkvPlotLink* link = Link(start, end);
  // The group is forbidden on the link, not on the plot. The route therefore ends on the plot
  // before the link, and the message names that plot as the final one for the group.
  link->SetGroupAllowed(3, false);
  Model.Plots->CheckRoutes(&Errors, Locator);
  const QStringList finals = Texts().filter(QStringLiteral("является конечным"));
  // a Latin "M" and two blanks
  EXPECT_EQ(finals, QStringList{"Участок 1 является конечным для людей группы мобильности M3  с участка 1."});
  EXPECT_TRUE(start->HasError);
  EXPECT_EQ(end->PassingCount, 0);
  // The plot behind the forbidden link gets the remark for plots no one passes, because its count
  // stays at 0.
  EXPECT_EQ(Texts().filter(QStringLiteral("ни при каких обстоятельствах")),
            QStringList{"Через участок 2, ни при каких обстоятельствах не проходят люди."});
}

TEST_F(EteItChecks, APlotNoRouteReachesGetsItsRemark) {
  T_kv_EteItPlot* start = Add(QStringLiteral("1"), PTP_HORIZONTAL, 1.2, 10, 3);
  T_kv_EteItPlot* end = Add(QStringLiteral("2"));
  T_kv_EteItPlot* side = Add(QStringLiteral("7"));
  Link(start, end);
  // The side plot has no people and no link leading to it, so no route starts on it or comes
  // through it. Its link to the end plot must not add to the end plot's count.
  Link(side, end);
  Model.Plots->CheckRoutes(&Errors, Locator);
  EXPECT_EQ(side->PassingCount, 0);
  EXPECT_EQ(end->PassingCount, 3);
  EXPECT_EQ(Texts().filter(QStringLiteral("ни при каких обстоятельствах")),
            QStringList{"Через участок 7, ни при каких обстоятельствах не проходят люди."});
  // without a list only the counts
  Clear();
  // This walks the routes again without a list to write to. The count is still 3 and not 6, so the
  // counts are worked out afresh on each call.
  Model.Plots->CountPassingPeople();
  EXPECT_EQ(Errors.Count(), 0);
  EXPECT_EQ(end->PassingCount, 3);
}

TEST_F(EteItChecks, ALoopEndsTheRouteAndEachMessageComesOncePerGroup) {
  // S → A → B → E with B → A: the walk must end
  T_kv_EteItPlot* s = Add(QStringLiteral("S"), PTP_HORIZONTAL, 1.2, 10, 6);
  T_kv_EteItPlot* a = Add(QStringLiteral("A"), PTP_HORIZONTAL, 0.9, 10);
  T_kv_EteItPlot* b = Add(QStringLiteral("B"));
  T_kv_EteItPlot* e = Add(QStringLiteral("E"));
  Link(s, a);
  Link(a, b);
  Link(b, a);
  Link(b, e);
  // The way back from B to A adds nothing: A is counted with 6 people and not with 12, and its
  // width remark is not given a second time.
  Model.Plots->CheckRoutes(&Errors, Locator);
  EXPECT_EQ(a->PassingCount, 6) << Texts().join(u'|').toStdString();
  EXPECT_EQ(b->PassingCount, 6);
  EXPECT_EQ(e->PassingCount, 6);
  EXPECT_EQ(CountOf(QStringLiteral("Ширина участка A 0.9 м")), 1);
}

TEST_F(EteItChecks, SplitAndMergePairsCountEveryRouteAtOnce) {
  // start → (left | right) → merge, forty times; a group of 3
  T_kv_EteItPlot* start = Add(QStringLiteral("S"), PTP_HORIZONTAL, 1.2, 10, 3);
  T_kv_EteItPlot* previous = start;
  std::vector<T_kv_EteItPlot*> merges;
  // Each round doubles the number of routes, so 40 rounds give 2^40 of them over only 121 plots.
  // Following the routes one by one would never finish in the time allowed below; the counts have
  // to be added up plot by plot.
  for (int i = 0; i < 40; ++i) {
    T_kv_EteItPlot* left = Add(QStringLiteral("L%1").arg(i), PTP_HORIZONTAL, 0.9, 10);
    T_kv_EteItPlot* right = Add(QStringLiteral("R%1").arg(i));
    T_kv_EteItPlot* merge = Add(QStringLiteral("M%1").arg(i));
    Link(previous, left);
    Link(previous, right);
    Link(left, merge);
    Link(right, merge);
    merges.push_back(merge);
    previous = merge;
  }
  const auto started = std::chrono::steady_clock::now();
  Model.Plots->CheckRoutes(&Errors, Locator);
  // The time limit is far above what a walk by plots needs and far below what a walk by single
  // routes would take.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // 2^k routes reach the k-th merge, each of 3 persons; too many for the count saturate
  EXPECT_EQ(merges[0]->PassingCount, 3 * 2);
  // Index 9 is the tenth merge, so 3 × 2^10 = 3072. The last one would be 3 × 2^40, which does not
  // fit into an int. The limit is first passed at index 29, where 3 × 2^30 is 3221225472 and
  // INT_MAX is 2147483647.
  EXPECT_EQ(merges[9]->PassingCount, 3 * 1024);
  EXPECT_EQ(merges[39]->PassingCount, INT_MAX);
  EXPECT_EQ(CountOf(QStringLiteral("Ширина участка L39 0.9 м")), 1);
  // One remark for each of the 40 narrow plots: although the number of routes doubles each time, a
  // plot's message comes once for the group.
  EXPECT_EQ(CountOf(QStringLiteral("Ширина участка L")), 40);
}

// ---- whole networks: every message in its order, and the counts ---------------------------

// Plots: name, then "@" for an opening, "%t" another type, "/w" its width, "*n" generated
// people, "#n,a,c,g" n persons placed by hand; links: "from>to", "!g" forbids group g.
struct TNetworkCase {
  const char* What;
  const char* Plots;
  const char* Links;
  // "level section: text" per message, then "name=passing" per plot ("!" marks an error)
  std::vector<const char*> Expected;
};

class EteItNetworkChecks : public EteItChecks {
protected:
  // Builds the network from the two strings, checks the whole model and returns the result as
  // lines: first the messages in their order, then one line for each plot. The caller has to empty
  // the model and the list before, since this only adds to them.
  QStringList Run(const QString& plotCodes, const QString& linkCodes) {
    std::map<QString, T_kv_EteItPlot*> byName;
    std::vector<T_kv_EteItPlot*> plots;
    for (const QString& code : plotCodes.split(u' ', Qt::SkipEmptyParts)) {
      // The split is made before each mark and leaves the mark on its part:
      // "s2#2,0.6,0.4,1#1,0.6,0.4,3" becomes "s2", "#2,0.6,0.4,1" and "#1,0.6,0.4,3". The first
      // part is always the name, and the marks are applied from left to right.
      const QStringList parts = code.split(QRegularExpression(QStringLiteral("(?=[@%/*#])")), Qt::SkipEmptyParts);
      T_kv_EteItPlot* plot = Add(parts[0]);
      for (const QString& part : parts.mid(1)) {
        if (part == u"@")
          plot->SetPlotType(PTP_EMBRASURE);
        else if (part.startsWith(u'%'))
          plot->SetPlotType(part.mid(1).toInt());
        else if (part.startsWith(u'/'))
          plot->WidthField() = part.mid(1).toDouble();
        else if (part.startsWith(u'*')) {
          plot->SetPeopleCount(kvInt(part.mid(1).toInt()));
          plot->ResetPeople();
        } else {
          // All four numbers have to be given, as they are read by position. A code may hold
          // several such parts, each adding its persons to those already there.
          const QStringList n = part.mid(1).split(u',');
          AddPersons(plot, n[0].toInt(), n[1].toDouble(), n[2].toDouble(), kvInt(n[3].toInt()));
        }
      }
      // The map finds the plots for the links; the vector keeps them in the order of the code, in
      // which the counts are listed. Names have to differ within a network, since a second plot of
      // the same name would replace the first in the map.
      byName[parts[0]] = plot;
      plots.push_back(plot);
    }
    for (const QString& code : linkCodes.split(u' ', Qt::SkipEmptyParts)) {
      // "2>3!2" gives "2", "3" and "2": from, to and the forbidden group. Without "!" there are
      // two parts and every group stays allowed. A name that is not in the map makes at() throw.
      const QStringList ends = code.split(QRegularExpression(QStringLiteral("[>!]")));
      T_kv_EteItPlot* from = byName.at(ends[0]);
      T_kv_EteItPlot* to = byName.at(ends[1]);
      // Random networks can ask for a link between two openings, so such a link is left out here
      // and not treated as an error in the code.
      if (from->IsDoorway() && to->IsDoorway())
        continue;  // refused when linked
      TkvPlotLink* link = Link(from, to);
      if (ends.size() > 2)
        link->SetGroupAllowed(ends[2].toInt(), false);
    }
    Model.Validate(&Errors, Locator);
    QStringList got;
    // The section and the text are put in by one call with two arguments. Qt fills both in one
    // pass, so a percent sign inside a message is not taken for another placeholder.
    for (int i = 0; i < Errors.Count(); ++i)
      got << QStringLiteral("%1 %2: %3").arg(Errors[i]->Level()).arg(Errors[i]->SectionText(), Errors[i]->Text());
    for (T_kv_EteItPlot* plot : plots)
      got << QStringLiteral("%1=%2%3").arg(plot->GetName()).arg(plot->PassingCount).arg(plot->HasError ? "!" : "");
    return got;
  }
};

TEST_F(EteItNetworkChecks, MessagesAndCountsOfLoopsBranchesAndMergesAsRecorded) {
  // The order is the same throughout: remarks on end plots, links that close a loop, messages of
  // the route walk, then plots no one passes. The counts add up over routes. In the grid, e has 1
  // person of its own and gets 2 from a through b and 2 through d, so 5; f and h each get 5 + 2 =
  // 7, and i gets 14. The same link given twice counts once: with "1>2" repeated, plot 2 still has
  // 2.
  const std::vector<TNetworkCase> cases = {
      {"a loop inside the route", "S*6 A/0.9 B E", "S>A A>B B>A B>E", {
      "2 Участок E: Конечный участок E не имеет дверного проёма.",
      "4 Связь участков: Связь участка A с участком B зацикливает эвакуационный путь.",
      "4 Связь участков: Связь участка B с участком A зацикливает эвакуационный путь.",
      "2 Участок A: Ширина участка A 0.9 м для людей группы мобильности М1 с участка S должна быть больше или равна 1 м в соответствии с СП 1.13130",
      "S=6",
      "A=6!",
      "B=6!",
      "E=6!",
       }},
      {"two loops sharing a plot, two starts", "1*2 2 3 4 5*3 6", "1>2 2>3 3>1 3>4 4>2 5>4 4>6", {
      "2 Участок 6: Конечный участок 6 не имеет дверного проёма.",
      "4 Связь участков: Связь участка 1 с участком 2 зацикливает эвакуационный путь.",
      "4 Связь участков: Связь участка 2 с участком 3 зацикливает эвакуационный путь.",
      "4 Связь участков: Связь участка 3 с участком 1 зацикливает эвакуационный путь.",
      "4 Связь участков: Связь участка 3 с участком 4 зацикливает эвакуационный путь.",
      "4 Связь участков: Связь участка 4 с участком 2 зацикливает эвакуационный путь.",
      "1=5!",
      "2=5!",
      "3=5!",
      "4=5!",
      "5=3",
      "6=5!",
       }},
      {"a tree with narrow branches", "R*4 a/0.8 b c/0.3 d e", "R>a R>b a>c a>d b>e", {
      "2 Участок c: Конечный участок c не имеет дверного проёма.",
      "2 Участок d: Конечный участок d не имеет дверного проёма.",
      "2 Участок e: Конечный участок e не имеет дверного проёма.",
      "2 Участок a: Ширина участка a 0.8 м для людей группы мобильности М1 с участка R должна быть больше или равна 1 м в соответствии с СП 1.13130",
      "3 Участок a: Ширина перехода с участка a в учаток c 0.3 м меньше ширины людей 0.5 м с участка R.",
      "2 Участок a: Через участок a, ни при каких обстоятельствах не проходят люди.",
      "2 Участок c: Через участок c, ни при каких обстоятельствах не проходят люди.",
      "2 Участок d: Через участок d, ни при каких обстоятельствах не проходят люди.",
      "R=4",
      "a=0!",
      "b=4",
      "c=0!",
      "d=0!",
      "e=4!",
       }},
      {"a group refused by both ways on", "1#3,0.5,0.3,2 2 3 4", "1>2 2>3!2 2>4!2", {
      "2 Участок 3: Конечный участок 3 не имеет дверного проёма.",
      "2 Участок 4: Конечный участок 4 не имеет дверного проёма.",
      "2 Участок 1: Участок 2 является конечным для людей группы мобильности M2  с участка 1.",
      "2 Участок 3: Через участок 3, ни при каких обстоятельствах не проходят люди.",
      "2 Участок 4: Через участок 4, ни при каких обстоятельствах не проходят люди.",
      "1=3",
      "2=3!",
      "3=0!",
      "4=0!",
       }},
      {"two starts, three groups, a diamond", "s1*5 s2#2,0.6,0.4,1#1,0.6,0.4,3 m l r x",
       "s1>m s2>m m>l m>r l>x r>x", {
      "2 Участок x: Конечный участок x не имеет дверного проёма.",
      "s1=5",
      "s2=3",
      "m=8",
      "l=8",
      "r=8",
      "x=16!",
       }},
      {"openings on the way", "1*3#2,0.5,0.3,2 d@/0.85 2 e@ 3", "1>d d>2 2>e e>3", {
      "2 Участок 3: Конечный участок 3 не имеет дверного проёма.",
      "2 Участок d: Ширина проёма d 0.85 м для людей группы мобильности М2 с участка 1 должна быть больше или равна 0.9 м в соответствии с СП 59.13330.2016",
      "1=5",
      "d=5",
      "2=5",
      "e=5",
      "3=5!",
       }},
      {"stairs refused to one group", "1*2 2#2,0.5,0.3,4 m l%2 r x", "1>m 2>m m>l m>r l>x r>x", {
      "2 Участок x: Конечный участок x не имеет дверного проёма.",
      "3 Участок l: Людям группы мобильности М4 с участка 2 запрещено эвакуироваться по участку l типа Лестница вниз.",
      "1=2",
      "2=2",
      "m=4",
      "l=2!",
      "r=4",
      "x=6!",
       }},
      {"a narrow plot met by two starts", "1*1 2*2 3/0.9 4*3 5", "1>2 2>3 3>4 4>5", {
      "2 Участок 5: Конечный участок 5 не имеет дверного проёма.",
      "2 Участок 3: Ширина участка 3 0.9 м для людей группы мобильности М1 с участка 1 должна быть больше или равна 1 м в соответствии с СП 1.13130",
      "2 Участок 3: Ширина участка 3 0.9 м для людей группы мобильности М1 с участка 2 должна быть больше или равна 1 м в соответствии с СП 1.13130",
      "1=1",
      "2=3",
      "3=3",
      "4=6",
      "5=6!",
       }},
      {"a loop no person reaches", "1*2 2 3 4", "1>2 3>4 4>3", {
      "2 Участок 2: Конечный участок 2 не имеет дверного проёма.",
      "4 Связь участков: Связь участка 3 с участком 4 зацикливает эвакуационный путь.",
      "4 Связь участков: Связь участка 4 с участком 3 зацикливает эвакуационный путь.",
      "2 Участок 3: Через участок 3, ни при каких обстоятельствах не проходят люди.",
      "2 Участок 4: Через участок 4, ни при каких обстоятельствах не проходят люди.",
      "1=2",
      "2=2!",
      "3=0!",
      "4=0!",
       }},
      {"a grid of three by three", "a*2 b c d e*1 f g h i", "a>b b>c a>d b>e c>f d>e e>f d>g e>h f>i g>h h>i", {
      "2 Участок i: Конечный участок i не имеет дверного проёма.",
      "a=2",
      "b=2",
      "c=2",
      "d=2",
      "e=5",
      "f=7",
      "g=2",
      "h=7",
      "i=14!",
       }},
      {"parallel routes of one pair", "1*2 2 3", "1>2 2>3 1>3 1>2", {
      "2 Участок 3: Конечный участок 3 не имеет дверного проёма.",
      "1=2",
      "2=2",
      "3=4!",
       }},
      {"a plot too narrow for the persons", "1#2,0.7,0.4,1 2/0.6 3 4", "1>2 1>3 2>4 3>4", {
      "2 Участок 4: Конечный участок 4 не имеет дверного проёма.",
      "3 Участок 1: Ширина перехода с участка 1 в учаток 2 0.6 м меньше ширины людей 0.7 м с участка 1.",
      "2 Участок 2: Через участок 2, ни при каких обстоятельствах не проходят люди.",
      "2 Участок 3: Через участок 3, ни при каких обстоятельствах не проходят люди.",
      "2 Участок 4: Через участок 4, ни при каких обстоятельствах не проходят люди.",
      "1=2!",
      "2=0",
      "3=0",
      "4=0!",
       }},
      {"a loop back to the start", "1*2 2 3 4*1", "1>2 2>3 3>1 4>3", {
      "4 Связь участков: Связь участка 1 с участком 2 зацикливает эвакуационный путь.",
      "4 Связь участков: Связь участка 2 с участком 3 зацикливает эвакуационный путь.",
      "4 Связь участков: Связь участка 3 с участком 1 зацикливает эвакуационный путь.",
      "1=3!",
      "2=3!",
      "3=3!",
      "4=1",
       }},
  };
  for (const TNetworkCase& k : cases) {
    // The cases use the same plot names again, so anything left from the case before would be
    // checked and counted along with the new network.
    Model.Links->Clear();
    Model.Plots->Clear();
    Clear();
    const QStringList got = Run(QString::fromUtf8(k.Plots), QString::fromUtf8(k.Links));
    QStringList expected;
    for (const char* line : k.Expected)
      expected << QString::fromUtf8(line);
    // The lines received are written out as they would stand in the table above, quoted and with
    // inner quotes escaped. They are shown only when the comparison fails.
    QString listing;
    for (const QString& line : got)
      listing += QStringLiteral("\n      \"%1\",").arg(QString(line).replace(u'"', QStringLiteral("\\\"")));
    EXPECT_EQ(got, expected) << k.What << listing.toStdString();
  }
}

// Forty plots with narrow ones, stairs, openings and several groups of people, linked
// mostly onward with a few links back (loops) and a few groups forbidden on a link.
std::pair<QString, QString> RandomNetwork(uint32_t seed) {
  // The sequence of mt19937 is fixed by the C++ standard for a given seed, so a seed gives the
  // same network on every platform. The standard distributions have no such guarantee, which is
  // why pick takes a plain remainder.
  std::mt19937 random(seed);
  // Gives 0 to n - 1, so n has to be above 0. Every call moves the sequence on: adding, removing
  // or reordering a call changes all that follows, and with it the recorded digests.
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  constexpr int count = 40;
  QStringList plots;
  for (int i = 0; i < count; ++i) {
    QString code = QStringLiteral("p%1").arg(i);
    // Of the twenty values, 0 makes an opening and 1 and 2 make stairs. In the text "%%1" only
    // "%1" is replaced, so the first percent sign remains as the mark for the type.
    const int kind = pick(20);
    if (kind == 0)
      code += QStringLiteral("@");
    else if (kind <= 2)
      code += QStringLiteral("%%1").arg(PTP_LADDER_DOWN);
    // The widths lie on both sides of the limits: 0.6 m stops persons of 0.7 m, 0.85 m is too
    // narrow for group 2 in an opening but not for group 1, and 0.95 m is just below the 1 m for a
    // plot.
    const double widths[] = {0.6, 0.85, 0.95, 1.2, 2, 3};
    code += QStringLiteral("/%1").arg(widths[pick(6)]);
    // Openings get no people. The test for the kind stands first, so an opening draws no number
    // here; swapping the two conditions would shift the sequence.
    if (kind != 0 && pick(3) == 0)
      code += QStringLiteral("*%1").arg(1 + pick(9));
    // This draws up to four numbers in one expression. The chained calls are evaluated from left
    // to right as of C++17, so the order of the draws is fixed.
    if (kind != 0 && pick(6) == 0)
      code += QStringLiteral("#%1,%2,0.3,%3").arg(1 + pick(3)).arg(pick(2) ? 0.5 : 0.7).arg(1 + pick(4));
    plots << code;
  }
  QStringList links;
  // Each plot but the last gets one or two links onward. The number is drawn once, when the inner
  // loop starts.
  for (int i = 0; i + 1 < count; ++i)
    for (int k = 1 + pick(2); k > 0; --k) {
      // The target lies one to six plots ahead but never past the last: for i = 38 the range
      // shrinks to min(6, 1) = 1, which leaves only p39. The same target may be drawn twice.
      QString code = QStringLiteral("p%1>p%2").arg(i).arg(i + 1 + pick(std::min(6, count - 1 - i)));
      if (pick(15) == 0)
        code += QStringLiteral("!%1").arg(1 + pick(4));
      links << code;
    }
  for (int k = 0; k < 4; ++k) {
    // Starting at 5 or above keeps the target valid: it lies one to five plots back, so from 5 it
    // is 0 at the lowest.
    const int from = 5 + pick(count - 5);
    links << QStringLiteral("p%1>p%2").arg(from).arg(from - 1 - pick(5));
  }
  return {plots.join(u' '), links.join(u' ')};
}

TEST_F(EteItNetworkChecks, RandomNetworksGiveTheRecordedMessagesAndCounts) {
  struct TDigest {
    uint32_t Seed;
    int Lines;
    const char* Md5;
  };
  // Each network gives forty lines of counts, and the remaining lines are messages: for seed 1
  // that is 209 - 40 = 169. The digest covers all lines in their order, so a changed word, level,
  // count or order makes it differ.
  const std::vector<TDigest> digests = {
      {1, 209, "f7d2f568fce6587301fc3b62b806c3fb"},
      {2, 260, "4d28adf00d46c39049bb04e46d17d7a6"},
      {3, 166, "d2658fe8958ca45a3705c5eac9abde6b"},
      {4, 144, "db1455b67f1abdc37e755a96a3c925ac"},
      {5, 147, "0415f25998941406a1d168588a9076e9"},
  };
  for (const TDigest& d : digests) {
    Model.Links->Clear();
    Model.Plots->Clear();
    Clear();
    const auto [plots, links] = RandomNetwork(d.Seed);
    const QStringList got = Run(plots, links);
    const QByteArray md5 = QCryptographicHash::hash(got.join(u'\n').toUtf8(), QCryptographicHash::Md5).toHex();
    // The number of lines is compared separately because it tells a missing or extra message from
    // a changed one. The full text is printed when the digest differs, as the digest itself does
    // not show where.
    EXPECT_EQ(got.size(), d.Lines) << d.Seed;
    EXPECT_EQ(md5, QByteArray(d.Md5)) << d.Seed << "\n" << got.join(u'\n').toStdString();
    // counted without a list, the links not yet checked: the same counts
    std::vector<int> counts;
    // The count is taken out and -1 is left in its place, so a plot that the next count passes
    // over cannot match by still holding its old value.
    for (int i = 0; i < Model.Plots->GetCount(); ++i)
      counts.push_back(std::exchange(Model.Plots->GetEteItPlot(i)->PassingCount, -1));
    // The full check has already been over these links. Setting them back to unchecked shows that
    // counting gives the same result when nothing has looked at them before.
    for (int i = 0; i < Model.Links->GetCount(); ++i)
      Model.Links->GetEteItLink(i)->CheckState = T_kv_EteItPlotLink::csUnchecked;
    Model.Plots->CountPassingPeople();
    for (int i = 0; i < Model.Plots->GetCount(); ++i)
      EXPECT_EQ(Model.Plots->GetEteItPlot(i)->PassingCount, counts[size_t(i)]) << d.Seed << " " << i;
  }
}

// ---- duplicate numbers and the whole model --------------------------------------------------

TEST_F(EteItChecks, DuplicateNumbersIgnoreCaseAndReportEveryPairOnBothPlots) {
  // The three spellings of a1 make three pairs and the two of b make one. Each pair is reported on
  // both plots, so 4 × 2 = 8 entries are expected.
  T_kv_EteItPlot* first = Add(QStringLiteral("a1"));
  Add(QStringLiteral("b"));
  T_kv_EteItPlot* second = Add(QStringLiteral("A1"));
  T_kv_EteItPlot* third = Add(QStringLiteral("a1"));
  T_kv_EteItPlot* fourth = Add(QStringLiteral("B"));
  Model.Plots->CheckDuplicateNumbers(&Errors, Locator);
  // pairs (1,3), (1,4), (3,4) and (2,5), in table order
  const QStringList expected = {
      "Дублирующийся номер участка a1.", "Дублирующийся номер участка A1.", "Дублирующийся номер участка a1.",
      "Дублирующийся номер участка a1.", "Дублирующийся номер участка b.",  "Дублирующийся номер участка B.",
      "Дублирующийся номер участка A1.", "Дублирующийся номер участка a1.",
  };
  // The entries follow the first plot of each pair, so (2,5) comes before (3,4). Every text keeps
  // the spelling of the plot it belongs to, although the comparison ignores case.
  EXPECT_EQ(Texts(), expected);
  std::vector<void*> owners;
  for (int i = 0; i < Errors.Count(); ++i) {
    EXPECT_EQ(Errors[i]->Level(), 4);
    owners.push_back(Errors[i]->OwnerObject());
  }
  EXPECT_EQ(owners[0], first);
  EXPECT_EQ(owners[1], second);
  EXPECT_EQ(Errors[1]->SectionText(), QStringLiteral("Участок A1"));
  // The last a1 is the second plot in two pairs, with the first a1 and with A1, so it owns two
  // entries. A plot gets one entry for each pair it is in.
  EXPECT_EQ(std::count(owners.begin(), owners.end(), third), 2);
  for (T_kv_EteItPlot* plot : {first, second, third, fourth})
    EXPECT_TRUE(plot->HasError);
}

TEST_F(EteItChecks, ALoadedLoopValidatesAndIsNamed) {
  T_kv_EteItPlot* s = Add(QStringLiteral("1"), PTP_HORIZONTAL, 1.2, 10, 4);
  T_kv_EteItPlot* a = Add(QStringLiteral("2"));
  T_kv_EteItPlot* b = Add(QStringLiteral("3"));
  Link(s, a);
  Link(a, b);
  Link(b, a);  // refused when drawn: here as a loaded calculation holds it
  const auto started = std::chrono::steady_clock::now();
  // The whole model is checked here and not just the walk, because every part of it has to come to
  // an end on a loop.
  Model.Validate(&Errors, Locator);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  const QStringList loops = Texts().filter(QStringLiteral("зацикливает"));
  // It is enough that the loop is named at least once; the exact messages of such loops are
  // compared in the network cases above.
  EXPECT_FALSE(loops.isEmpty()) << Texts().join(u'|').toStdString();
  // The four people are counted once on each plot of the loop, however often it could be gone
  // round.
  EXPECT_EQ(a->PassingCount, 4);
  EXPECT_EQ(b->PassingCount, 4);
}

}  // namespace eteitchecks_test
