// The calculation validator: binding of calculation and error list for one run and
// their restoration, the tree (order, ownership, re-parenting, destruction), the message
// forms, per-row validation of a changing table and the name checks.

#include <gtest/gtest.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "calc/kv_calcvalidator.h"
#include "core/kv_errorlist.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"
#include "kv_calcstub.h"
#include "platform/sysutils.h"

namespace calcvalidator_test {

// A test row whose name is plain data, while its display name follows its position: the row at
// index 1 shows "строка 2". The tests expect that text wherever a row without a name has to be
// told apart.
class NamedRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return QStringLiteral("строка %1").arg(Index() + 1); }
};

// The cast is unchecked, so it holds only for rows of tables built by TableOf, whose factory makes
// NamedRow objects.
NamedRow* RowOf(TkvDBItem* item) { return static_cast<NamedRow*>(item); }

// The caller owns the table, and the rows live in it, so row pointers taken from the result must
// not outlive it. An empty name list gives a table with no rows.
std::unique_ptr<TkvTable> TableOf(const QStringList& names) {
  auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                          &kvMakeDBItem<NamedRow>);
  // The count is set first because the loop then names rows that must already be reachable by
  // index.
  table->SetCount(static_cast<int>(names.size()));
  for (int i = 0; i < names.size(); ++i) RowOf(table->GetItem(i))->Name = names[i];
  return table;
}

// A validator whose checks are set by the test; it logs its runs into a shared log.
class ScriptedValidator : public TkvCalcValidator {
public:
  using TkvCalcValidator::TkvCalcValidator;
  QString Tag;
  // Borrowed, and null when the test does not care about the order of runs. Several validators of
  // one tree share it, which makes their relative order visible.
  std::vector<QString>* Log = nullptr;
  // Both hooks may stay empty; an unset hook makes that check do nothing.
  std::function<void(ScriptedValidator*)> OnValidate;
  std::function<void(ScriptedValidator*, TkvDBItem*)> OnItem;
  // What the run saw.
  TkvCalculation* SeenCalculation = nullptr;
  // Kept apart from Errors() because the binding of a run is undone before Validate returns;
  // afterwards only this copy shows which list was in force.
  TkvErrorList* SeenErrors = nullptr;

protected:
  // The targets and the tag are recorded before the hook runs, so a hook that throws still leaves
  // its trace in the log and in the Seen fields.
  void DoValidate() override {
    SeenCalculation = Calculation();
    SeenErrors = Errors();
    if (Log) Log->push_back(Tag);
    if (OnValidate) OnValidate(this);
  }
  // Reached through ValidateItems, once for each row it visits; the row belongs to the table and
  // may be gone after a later check.
  void ValidateItem(TkvDBItem* item) override {
    if (OnItem) OnItem(this, item);
  }
};

// Turns a raised Exception into its message so that it can be compared like a value. An empty
// result means that nothing was raised; exceptions of other types pass through and fail the test.
QString MessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

const QString NoCalculation = QStringLiteral("Валидатор данных не связан с расчётом.");
const QString NoErrorList = QStringLiteral("Валидатор данных не связан со списком ошибок.");

// One reported message reduced to comparable values: the owner pointer becomes a row index, so
// expected lists can be written as literals.
struct Entry {
  QString Text;
  QString Section;
  int Row;  // index of the owner row, -1 for none
  bool operator==(const Entry& o) const { return Text == o.Text && Section == o.Section && Row == o.Row; }
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Entry; it
// makes a failed vector comparison readable.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.Text.toStdString() << " | " << e.Section.toStdString() << " | " << e.Row << "}";
}

// Reads the list in its stored order, so comparing the result also checks the order of messages. A
// null table is allowed and leaves each Row at -1.
std::vector<Entry> EntriesOf(const TkvErrorList& list, TkvTable* table) {
  std::vector<Entry> out;
  for (int i = 0; i < list.Count(); ++i) {
    TkvError* e = list.GetItem(i);
    // Level 4 is what CheckNames reports with, so this helper suits its messages only. A wrong
    // level fails the test but the walk goes on.
    EXPECT_EQ(e->Level(), 4) << "entry " << i;
    int row = -1;
    // Rows are matched by address. An owner that is not a row of this table also ends as -1, the
    // same as no owner.
    for (int r = 0; table && r < table->GetCount(); ++r)
      if (static_cast<void*>(table->GetItem(r)) == e->OwnerObject()) row = r;
    out.push_back({e->Text(), e->SectionText(), row});
  }
  return out;
}

// gtest builds a new fixture for each test, so the list starts empty. Validators local to a test
// body die before these members, which they may point to.
class CalcValidatorTest : public ::testing::Test {
protected:
  kvtest::TkvCalcStub FCalc;
  TkvErrorList FErrors;
};

// ---- binding of the targets ----

TEST_F(CalcValidatorTest, MissingTargetsRaiseAndGivenTargetsAreOnlyLentForTheRun) {
  struct Case {
    const char* Name;
    // Bind sets the target on the validator beforehand, Give passes it to Validate. An argument
    // wins over the bound target, and a null argument falls back to it.
    bool BindCalc, GiveCalc, BindList, GiveList;
    QString Expected;  // empty: the run adds its message
  };
  // With both targets missing the calculation is reported first, so the "nothing" case expects
  // NoCalculation and not NoErrorList.
  const Case cases[] = {
      {"nothing", false, false, false, false, NoCalculation},
      {"list only", false, false, true, true, NoCalculation},
      {"calc given, no list", false, true, false, false, NoErrorList},
      {"calc bound, no list", true, false, false, false, NoErrorList},
      {"both given", false, true, false, true, QString()},
      {"both bound", true, false, true, false, QString()},
      {"bound, other given", true, true, true, true, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Declared before the validator, so the validator is destroyed first and does not outlive its
    // targets.
    kvtest::TkvCalcStub boundCalc;
    TkvErrorList boundList;
    ScriptedValidator v;
    v.OnValidate = [](ScriptedValidator* self) { self->AddError(3, QStringLiteral("x")); };
    if (c.BindCalc) v.SetCalculation(&boundCalc);
    if (c.BindList) v.SetErrors(&boundList);
    // The fixture's list is shared by all turns of the loop, and the count of 1 checked below
    // needs it empty at the start of each.
    FErrors.Clear();
    EXPECT_EQ(MessageOf([&] { v.Validate(c.GiveCalc ? &FCalc : nullptr, c.GiveList ? &FErrors : nullptr); }),
              c.Expected);
    if (c.Expected.isEmpty()) {
      EXPECT_EQ(v.SeenCalculation, c.GiveCalc ? static_cast<TkvCalculation*>(&FCalc) : &boundCalc);
      EXPECT_EQ(v.SeenErrors, c.GiveList ? &FErrors : &boundList);
      // The one message must be in the list that was in force, which ties the recorded pointer to
      // where AddError really wrote.
      EXPECT_EQ((c.GiveList ? FErrors : boundList).Count(), 1);
    }
    // Whatever happened, the validator is bound as before.
    EXPECT_EQ(v.Calculation(), c.BindCalc ? static_cast<TkvCalculation*>(&boundCalc) : nullptr);
    EXPECT_EQ(v.Errors(), c.BindList ? &boundList : nullptr);
  }
}

TEST_F(CalcValidatorTest, ARaisingCheckEndsTheTreeAndEveryLevelGetsItsTargetsBack) {
  std::vector<QString> log;
  TkvErrorList ownList;
  ScriptedValidator top;
  top.Tag = QStringLiteral("top"), top.Log = &log;
  auto* first = new ScriptedValidator(&top);
  first->Tag = QStringLiteral("first"), first->Log = &log;
  // Only this level has a list of its own, so the test can tell a restored binding from one merely
  // set to null.
  first->SetErrors(&ownList);
  auto* grandchild = new ScriptedValidator(first);
  grandchild->Tag = QStringLiteral("grand"), grandchild->Log = &log;
  // Thrown at the third of four validators: two levels are unwinding above it and one sibling
  // branch has not started.
  grandchild->OnValidate = [](ScriptedValidator*) { throw Exception(QStringLiteral("сбой")); };
  auto* second = new ScriptedValidator(&top);
  second->Tag = QStringLiteral("second"), second->Log = &log;

  EXPECT_EQ(MessageOf([&] { top.Validate(&FCalc, &FErrors); }), QStringLiteral("сбой"));
  // "grand" is logged before its hook throws, and "second" is absent because the exception leaves
  // the whole walk.
  EXPECT_EQ(log, (std::vector<QString>{"top", "first", "grand"}));
  // The list given to the top reaches the grandchild, past the list bound to its own parent.
  EXPECT_EQ(grandchild->SeenErrors, &FErrors);
  for (TkvCalcValidator* v : std::vector<TkvCalcValidator*>{&top, first, grandchild, second})
    EXPECT_EQ(v->Calculation(), nullptr);
  EXPECT_EQ(top.Errors(), nullptr);
  EXPECT_EQ(first->Errors(), &ownList);
  EXPECT_EQ(grandchild->Errors(), nullptr);
}

TEST_F(CalcValidatorTest, AFreedCalculationLeavesTheValidatorUnbound) {
  auto* calc = new kvtest::TkvCalcStub;
  ScriptedValidator v;
  v.SetCalculation(calc);
  // Freeing the calculation must clear the validator's pointer. The next run then raises the
  // ordinary message instead of using a dead object; the list is passed so that the calculation is
  // the only thing missing.
  TkvCalculation::Free(calc);
  EXPECT_EQ(v.Calculation(), nullptr);
  EXPECT_EQ(MessageOf([&] { v.Validate(nullptr, &FErrors); }), NoCalculation);
}

// ---- the tree ----

TEST_F(CalcValidatorTest, TheTreeRunsParentFirstThenChildrenInOrderIntoOneList) {
  std::vector<QString> log;
  TkvErrorList ownList;
  ScriptedValidator top;
  top.Tag = "top", top.Log = &log;
  auto* a = new ScriptedValidator(&top);
  a->Tag = "a", a->Log = &log;
  auto* a1 = new ScriptedValidator(a);
  a1->Tag = "a1", a1->Log = &log;
  a1->SetErrors(&ownList);
  auto* b = new ScriptedValidator(&top);
  b->Tag = "b", b->Log = &log;
  for (auto* v : {&top, a, a1, b})
    v->OnValidate = [](ScriptedValidator* self) { self->AddError(3, self->Tag); };

  top.Validate(&FCalc, &FErrors);

  // The walk goes depth first: a1, the child of a, comes before b, the sibling of a.
  EXPECT_EQ(log, (std::vector<QString>{"top", "a", "a1", "b"}));
  ASSERT_EQ(FErrors.Count(), 4);
  // Each validator writes its tag as the message, so message i must equal log entry i, although a1
  // has another list bound.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(FErrors.GetItem(i)->Text(), log[static_cast<size_t>(i)]);
  for (auto* v : {&top, a, a1, b}) EXPECT_EQ(v->SeenCalculation, &FCalc) << v->Tag.toStdString();
  // The parent's list served only for the run.
  EXPECT_EQ(ownList.Count(), 0);
  EXPECT_EQ(a1->Errors(), &ownList);
  // Run alone and without a list argument, a1 falls back to its own list, which now gets its first
  // message.
  a1->Validate(&FCalc);
  EXPECT_EQ(ownList.Count(), 1);
}

TEST_F(CalcValidatorTest, OwnersFreeChildrenButTheTreeOnlyLinksThem) {
  QObject owner;
  // A QPointer turns null when its object is destroyed, so it can be asked after the delete which
  // of the two survived.
  QPointer<ScriptedValidator> child;
  QPointer<ScriptedValidator> adopted;
  {
    auto* top = new ScriptedValidator(&owner);
    EXPECT_EQ(top->Parent(), nullptr);  // a plain owner is no parent
    // Given a validator as owner, the constructor does two things: top owns the child and also
    // lists it in the tree.
    child = new ScriptedValidator(top);
    adopted = new ScriptedValidator(&owner);
    // SetParent makes only the tree link. The object still belongs to owner, which frees it at the
    // end of the test.
    adopted->SetParent(top);
    ASSERT_EQ(top->ChildCount(), 2);
    EXPECT_EQ(top->Child(0), child.data());
    EXPECT_EQ(top->Child(1), adopted.data());
    delete top;
  }
  EXPECT_TRUE(child.isNull());  // owned by the freed validator
  ASSERT_FALSE(adopted.isNull());
  // The survivor's link must be cleared, or it would point to the freed validator.
  EXPECT_EQ(adopted->Parent(), nullptr);

  ScriptedValidator top;
  auto* x = new ScriptedValidator(&top);
  auto* y = new ScriptedValidator(&top);
  auto* z = new ScriptedValidator(&top);
  // A dying child takes itself out of its parent's list; x and z close up to indexes 0 and 1.
  delete y;
  ASSERT_EQ(top.ChildCount(), 2);
  EXPECT_EQ(top.Child(0), x);
  EXPECT_EQ(top.Child(1), z);
  // Moving a child appends it to its new parent and takes it from the old one.
  z->SetParent(x);
  EXPECT_EQ(top.ChildCount(), 1);
  EXPECT_EQ(x->ChildCount(), 1);
  EXPECT_EQ(z->Parent(), x);
  // The same parent again changes nothing (no second entry).
  x->AddChild(z);
  EXPECT_EQ(x->ChildCount(), 1);
  // Removing a child from a validator that is not its parent is ignored, so the link to x stays.
  top.RemoveChild(z);  // not top's
  EXPECT_EQ(z->Parent(), x);
  x->RemoveChild(z);
  EXPECT_EQ(z->Parent(), nullptr);
  EXPECT_EQ(x->ChildCount(), 0);
}

TEST_F(CalcValidatorTest, ACycleIsRefusedSoValidateEnds) {
  std::vector<QString> log;
  ScriptedValidator top;
  top.Tag = "top", top.Log = &log;
  auto* mid = new ScriptedValidator(&top);
  mid->Tag = "mid", mid->Log = &log;
  auto* leaf = new ScriptedValidator(mid);
  leaf->Tag = "leaf", leaf->Log = &log;

  // Three ways to close a loop: under its own grandchild, under itself, and a middle node under
  // its own child. Each call is ignored without an exception and leaves the parents as they were;
  // otherwise the recursive run would not end.
  top.SetParent(leaf);
  top.SetParent(&top);
  mid->SetParent(leaf);
  EXPECT_EQ(top.Parent(), nullptr);
  EXPECT_EQ(mid->Parent(), &top);
  EXPECT_EQ(leaf->Parent(), mid);

  top.Validate(&FCalc, &FErrors);
  EXPECT_EQ(log, (std::vector<QString>{"top", "mid", "leaf"}));
}

TEST_F(CalcValidatorTest, AChildFreedOrMovedDuringTheRunIsSkipped) {
  std::vector<QString> log;
  ScriptedValidator top;
  top.Tag = "top", top.Log = &log;
  ScriptedValidator elsewhere;
  auto* a = new ScriptedValidator(&top);
  a->Tag = "a", a->Log = &log;
  auto* b = new ScriptedValidator(&top);
  b->Tag = "b", b->Log = &log;
  auto* c = new ScriptedValidator(&top);
  c->Tag = "c", c->Log = &log;
  auto* d = new ScriptedValidator(&top);
  d->Tag = "d", d->Log = &log;
  // Runs while top is walking its children: b is destroyed and c leaves before their turns. The
  // walk must neither touch the freed b nor lose its place, so d still runs.
  a->OnValidate = [&](ScriptedValidator*) {
    delete b;
    c->SetParent(&elsewhere);
  };
  top.Validate(&FCalc, &FErrors);
  EXPECT_EQ(log, (std::vector<QString>{"top", "a", "d"}));
}

// ---- messages ----

TEST_F(CalcValidatorTest, MessagesCarryLevelSectionOwnerAndTheRightGoToEvent) {
  auto table = TableOf({QStringLiteral("Комната 1"), QString()});
  std::vector<QString> wentTo;
  // The list's own handler serves messages that were added without a handler of the validator.
  FErrors.SetOnGoTo([&](void*) { wentTo.push_back(QStringLiteral("list")); });
  ScriptedValidator v;
  v.SetErrors(&FErrors);
  v.SetSectionText(QStringLiteral("Помещения"));
  v.SetItemFormat(QStringLiteral("Помещение '%s'"));

  v.AddError(2, QStringLiteral("общее"));
  v.AddItemError(3, table->GetItem(0), QStringLiteral("по имени"));
  // The second row has no name, so its display name "строка 2" goes into the format instead.
  v.AddItemError(1, table->GetItem(1), QStringLiteral("без имени"));
  // An owner can be any address, not only a row; its name is then passed explicitly because it
  // cannot be asked for one.
  int local = 0;
  // Set after three messages were added: a message keeps the handler in force when it was added,
  // so only the fourth uses this one. It logs "own+row" for any owner that is not null, here
  // &local.
  v.SetOnGoTo([&](void* owner) { wentTo.push_back(owner ? QStringLiteral("own+row") : QStringLiteral("own")); });
  v.AddNamedItemError(4, &local, QStringLiteral("объект"), QStringLiteral("Узел"));

  ASSERT_EQ(FErrors.Count(), 4);
  struct Want {
    int Level;
    QString Text, Section;
    void* Owner;
  };
  const Want want[] = {
      {2, "общее", "Помещения", nullptr},
      {3, "по имени", "Помещение 'Комната 1'", table->GetItem(0)},
      {1, "без имени", "Помещение 'строка 2'", table->GetItem(1)},
      {4, "объект", "Помещение 'Узел'", &local},
  };
  for (int i = 0; i < 4; ++i) {
    TkvError* e = FErrors.GetItem(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(e->Level(), want[i].Level);
    EXPECT_EQ(e->Text(), want[i].Text);
    EXPECT_EQ(e->SectionText(), want[i].Section);
    EXPECT_EQ(e->OwnerObject(), want[i].Owner);
    EXPECT_TRUE(e->GoToControl());
  }
  EXPECT_EQ(wentTo, (std::vector<QString>{"list", "list", "list", "own+row"}));
}

// An empty format returns the name unchanged, and an empty name gives an empty text rather than a
// format with a hole in it.
TEST_F(CalcValidatorTest, FormatItemNameUsesTheFormatOnlyForANamedItem) {
  struct Case {
    QString Format, Name, Expected;
  };
  const Case cases[] = {
      {"", "Комната", "Комната"},
      {"Помещение '%s'", "", ""},
      {"Помещение '%s'", "Комната", "Помещение 'Комната'"},
      {"Путь %s", "100%s %d", "Путь 100%s %d"},  // the name is data, not format
  };
  ScriptedValidator v;
  for (const Case& c : cases) {
    v.SetItemFormat(c.Format);
    EXPECT_EQ(v.FormatItemName(c.Name), c.Expected) << c.Format.toStdString() << " / " << c.Name.toStdString();
  }
}

// ---- rows ----

TEST_F(CalcValidatorTest, ValidateItemsFollowsATableThatChangesUnderIt) {
  // Each check appends a row while there are fewer than five and deletes the row after
  // the second: every row present when its turn comes is checked once.
  auto table = TableOf({"a", "b", "c"});
  std::vector<QString> seen;
  ScriptedValidator v;
  // Traced: a adds na (a, b, c, na); b drops c and adds nb (a, b, na, nb); na adds nna, which
  // makes five; nb and nna change nothing. So c is never seen, and the added rows are.
  v.OnItem = [&](ScriptedValidator*, TkvDBItem* item) {
    seen.push_back(RowOf(item)->Name);
    if (item->Index() == 1) table->DeleteItemEx(table->GetItem(2), TkvTable::dmFree, true, TkvTable::cmNoAsk);
    if (table->GetCount() < 5) RowOf(table->AddItem())->Name = "n" + RowOf(item)->Name;
  };
  // The result counts the rows checked, including those added during the walk; a null table counts
  // as 0.
  EXPECT_EQ(v.ValidateItems(table.get()), 5);
  EXPECT_EQ(seen, (std::vector<QString>{"a", "b", "na", "nb", "nna"}));
  EXPECT_EQ(v.ValidateItems(nullptr), 0);
}

struct NamesCase {
  const char* Name;
  QStringList Names;
  bool RequireName, RequireUnique;
  std::vector<Entry> Expected;
};

// Without this gtest would print the parameter as raw bytes; the short name identifies the failing
// case.
void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.Name; }

class CheckNamesTest : public ::testing::TestWithParam<NamesCase> {};

const QString NoName = QStringLiteral("Не указано имя объекта");
// Both messages of a pair carry the spelling of the earlier row: "Room" and "room" are both
// reported as "Room".
QString Dup(const QString& name) { return QStringLiteral("Дублирующееся имя объекта '%1'").arg(name); }

TEST_P(CheckNamesTest, ReportsMissingAndRepeatedNames) {
  const NamesCase& c = GetParam();
  auto table = TableOf(c.Names);
  TkvErrorList errors;
  ScriptedValidator v;
  // Only the list is bound, since the name checks do not need a calculation.
  v.SetErrors(&errors);
  v.CheckNames(table.get(), c.RequireName, c.RequireUnique);
  EXPECT_EQ(EntriesOf(errors, table.get()), c.Expected);
}

// Each equal pair gives two messages, earlier row first, and pairs are ordered by earlier row,
// then by later row. Equal names at rows 0, 2 and 3 pair as 0-2, 0-3, 2-3, which makes six
// messages. When names are required, a row without one is reported as missing and takes no part in
// pairing. Case is ignored, but a trailing space counts, and Е differs from Ё.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckNamesTest,
    ::testing::Values(
        NamesCase{"unique", {"a", "b", "c"}, true, true, {}},
        NamesCase{"checks off", {"", "", "x", "x"}, false, false, {}},
        NamesCase{"missing names, none unique check",
                  {"", "x", "", "x"},
                  true,
                  false,
                  {{NoName, "строка 1", 0}, {NoName, "строка 3", 2}}},
        NamesCase{"missing names are not duplicates of each other",
                  {"", "x", ""},
                  true,
                  true,
                  {{NoName, "строка 1", 0}, {NoName, "строка 3", 2}}},
        NamesCase{"empty names pair when names are optional",
                  {"", "x", ""},
                  false,
                  true,
                  {{Dup(""), "строка 1", 0}, {Dup(""), "строка 3", 2}}},
        NamesCase{"case is ignored, also in Cyrillic",
                  {"Room", "КОМНАТА", "ёлка", "room", "комната", "Ёлка"},
                  true,
                  true,
                  {{Dup("Room"), "Room", 0},
                   {Dup("Room"), "room", 3},
                   {Dup("КОМНАТА"), "КОМНАТА", 1},
                   {Dup("КОМНАТА"), "комната", 4},
                   {Dup("ёлка"), "ёлка", 2},
                   {Dup("ёлка"), "Ёлка", 5}}},
        NamesCase{"near names are distinct", {"Room", "Room ", "Rooms", "Е", "Ё"}, true, true, {}},
        NamesCase{"three equal names give three pairs",
                  {"a", "b", "A", "a"},
                  true,
                  true,
                  {{Dup("a"), "a", 0},
                   {Dup("a"), "A", 2},
                   {Dup("a"), "a", 0},
                   {Dup("a"), "a", 3},
                   {Dup("A"), "A", 2},
                   {Dup("A"), "a", 3}}},
        NamesCase{"a name with format characters",
                  {"%s%d", "%S%D"},
                  true,
                  true,
                  {{Dup("%s%d"), "%s%d", 0}, {Dup("%s%d"), "%S%D", 1}}}));

TEST_F(CalcValidatorTest, CheckNamesSectionsFollowTheItemFormat) {
  auto table = TableOf({"Узел", "", "узел"});
  ScriptedValidator v;
  v.SetItemFormat(QStringLiteral("Узел сети '%s'"));
  v.SetErrors(&FErrors);
  v.CheckNames(table.get(), true, true);
  // Messages follow the earlier row of a pair, not the row each one points to: row 0 reports its
  // pair with row 2 before the missing name of row 1 comes up.
  EXPECT_EQ(EntriesOf(FErrors, table.get()), (std::vector<Entry>{{Dup("Узел"), "Узел сети 'Узел'", 0},
                                                                 {Dup("Узел"), "Узел сети 'узел'", 2},
                                                                 {NoName, "Узел сети 'строка 2'", 1}}));
  ScriptedValidator unbound;
  EXPECT_EQ(MessageOf([&] { unbound.CheckNames(table.get(), true, true); }), NoErrorList);
}

TEST_F(CalcValidatorTest, CheckNamesMatchesThePairwiseWalkOnRandomTables) {
  // Few distinct names in mixed case, some empty: many groups, interleaved.
  std::mt19937 random(12);
  // Ten spellings but only five names once case is ignored, so tables of up to 39 rows are full of
  // repeats. The fixed seed gives the same tables on each run.
  const QStringList pool = {"", "a", "A", "b", "B", "ж", "Ж", "abc", "ABC", "aBc"};
  for (int round = 0; round < 20; ++round) {
    QStringList names;
    const int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) names << pool[static_cast<int>(random() % pool.size())];
    const bool requireName = round % 2 == 0;
    auto table = TableOf(names);
    std::vector<Entry> expected;
    // The plain pair-by-pair model that CheckNames must match in content and order, whatever way
    // it finds its groups.
    for (int i = 0; i < count; ++i) {
      if (requireName && names[i].isEmpty()) {
        expected.push_back({NoName, QStringLiteral("строка %1").arg(i + 1), i});
        // A missing name is reported once and not paired. The inner loop needs no such test,
        // because a name that is not empty never equals an empty one.
        continue;
      }
      // Starting after i visits each pair once and never compares a row with itself.
      for (int j = i + 1; j < count; ++j)
        if (names[i].compare(names[j], Qt::CaseInsensitive) == 0) {
          // No item format is set here, so the section is the bare name, or the display name of a
          // row without one.
          auto section = [&](int k) {
            return names[k].isEmpty() ? QStringLiteral("строка %1").arg(k + 1) : names[k];
          };
          expected.push_back({Dup(names[i]), section(i), i});
          expected.push_back({Dup(names[i]), section(j), j});
        }
    }
    TkvErrorList errors;
    ScriptedValidator v;
    v.SetErrors(&errors);
    v.CheckNames(table.get(), requireName, true);
    // The first mismatch ends the test, and the round number tells which table to rebuild; even
    // rounds require names.
    ASSERT_EQ(EntriesOf(errors, table.get()), expected) << "round " << round;
  }
}

}  // namespace calcvalidator_test
