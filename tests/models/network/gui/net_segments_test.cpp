// The segment dialog, the inflowing-segment pane and the segment grid's actions of both
// network editors, driven through their buttons with the dialogs and boxes answered by the
// test (no server: a new calculation in edit mode, the mobility groups from a cache file).

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include "calc/gui/kv_fr_mobilityradiogroup.h"
#include "calc/kv_test_mobilitygroups.h"
#include "models/common/gui/kv_editfields.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/gui/u_f_net_model_plot.h"
#include "models/network/gui/u_fr_net_model.h"
#include "models/network/gui/u_fr_net_model_childrens.h"
#include "models/network/gui/u_fr_net_ms_model.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace net_segments_test {

// Runs one step each time the dialog shows (inside its modal loop); a show with no step left
// fails the test and cancels.
class TDialogScript : public QObject {
public:
  // Does not take ownership of the dialog. The script has to be destroyed first, because its
  // destructor still calls into the dialog, so tests declare the script after the dialog or use a
  // dialog held by the fixture.
  TDialogScript(QDialog* dialog, std::deque<std::function<void()>> steps)
      : FDialog(dialog), FSteps(std::move(steps)) {
    // The filter sees each Show event, so a dialog that is hidden and shown again inside one call
    // uses up one step per showing.
    dialog->installEventFilter(this);
  }
  ~TDialogScript() override { FDialog->removeEventFilter(this); }
  // Steps that were not begun. Callers expect 0 after the action, which catches a dialog that was
  // shown fewer times than planned.
  size_t left() const { return FSteps.size(); }
  // Counts the showings, including one that found no step, so a test can assert that a key or
  // click opened nothing.
  int shows = 0;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FDialog && event->type() == QEvent::Show) {
      ++shows;
      // The step is queued, not run here, since the Show event arrives before the modal loop is
      // ready to handle input. With this script as the context object, a pending step is dropped
      // if the script is destroyed first.
      QTimer::singleShot(0, this, [this] {
        if (FSteps.empty()) {
          ADD_FAILURE() << "unexpected show of " << FDialog->objectName().toStdString();
          FDialog->reject();
          return;
        }
        // The step is taken out of the queue before it runs, so left() counts just the steps that
        // were never started, and a further showing finds the next one.
        auto step = std::move(FSteps.front());
        FSteps.pop_front();
        step();
        // a refused OK leaves it open: fail rather than wait forever
        if (FDialog->isVisible()) {
          ADD_FAILURE() << FDialog->objectName().toStdString() << " still open after its step";
          FDialog->reject();
        }
      });
    }
    // The event is only watched. Returning false passes it on, so the dialog handles its own
    // showing as usual.
    return false;
  }

private:
  // Not owned, and must stay alive as long as the script does.
  QDialog* FDialog;
  std::deque<std::function<void()>> FSteps;
};

// Texts to type into the segment dialog; a null text leaves the field as it is.
struct TPlotInput {
  // Defaulted arguments are null strings, so a test names the leading fields and leaves the rest
  // untouched. For example {QStringLiteral("6")} retypes the number alone, and five null strings
  // followed by "91" retype the start time alone.
  TPlotInput(QString n = {}, QString l = {}, QString w = {}, QString p = {}, QString o = {}, QString s = {})
      : number(std::move(n)), length(std::move(l)), width(std::move(w)), people(std::move(p)), opening(std::move(o)),
        start(std::move(s)) {}
  QString number, length, width, people, opening, start;
};

// Typed; a text the edit's key filter keeps out of it is pasted.
void Type(Tj_fr_gb_edit* e, const QString& text) {
  // Null and empty differ here: a null text keeps the field as it is, while an empty one goes on
  // to clear it. The case with an empty number in OkChecksTheRangesInOrder depends on this.
  if (text.isNull()) return;
  e->e_text->selectAll();
  e->e_text->clear();
  QTest::keyClicks(e->e_text, text);
  // setText sends no key events, so a text such as "1,5" still reaches the number field and it is
  // the check behind OK that gets tested, not the typing.
  if (e->e_text->text() != text) e->e_text->setText(text);
}

// The start time is written even when its field is hidden. The untimed case with 3601 uses that to
// show that a hidden value is not checked.
void Fill(Tf_net_model_plot* d, const TPlotInput& in) {
  Type(d->e_number, in.number);
  Type(d->e_length, in.length);
  Type(d->e_width, in.width);
  Type(d->e_people_count, in.people);
  Type(d->e_emb_width, in.opening);
  Type(d->e_time_start, in.start);
}

// Returns the step instead of running it. The input is captured by value because the step runs
// later, once the dialog is showing, when the caller's temporary is gone.
std::function<void()> PressOk(Tf_net_model_plot* d, TPlotInput in = {}) {
  return [d, in] {
    Fill(d, in);
    QTest::mouseClick(d->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
  };
}

std::function<void()> PressCancel(QDialog* d) {
  return [d] { d->reject(); };
}

// Group 1 allows everything; 4 takes no stairs; 5 no stairs and no ramp up; 6 horizontal only.
const std::vector<kvtest::GroupRow>& Groups() {
  // The flags do not quite follow the type indices: the fifth belongs to type 5 (ramp down) and
  // the sixth to type 4 (ramp up). Group 5 has true, false there, and TypesFollowTheGroup expects
  // it to offer type 5 but not 4. Keep that order when adding a row.
  static const std::vector<kvtest::GroupRow> rows = {
      {1, QStringLiteral("М1"), QStringLiteral("Без ограничений"), 0.1, 1, {true, true, true, true, true, true}},
      {4, QStringLiteral("М4"), QStringLiteral("Коляски"), 0.96, 4, {true, true, false, false, true, true}},
      {5, QStringLiteral("М5"), QString(), 0.5, 5, {true, true, false, false, true, false}},
      {6, QStringLiteral("М6"), QString(), 0.5, 6, {true, true, false, false, false, false}}};
  return rows;
}

// Common ground of the tests here: it loads four mobility groups from a temporary cache file,
// swaps the message boxes for a recorder that answers from FAnswerYes, and creates the dialogs
// that the editors and the pane open through global pointers. Tests then press real buttons and
// read the recorded texts. The dialogs live for the whole test, so the texts typed in one use are
// still there in the next.
class NetSegmentsBase : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    kvtest::LoadGroupsFromCache(GetMobilityGroups(false), FDir.filePath(QStringLiteral("groups.kvc")), Groups());
    // The count equals the rows of Groups(). A failed load stops the setup here, before later
    // tests fail with misleading type lists.
    ASSERT_EQ(GetMobilityGroups(true)->GetCount(), 4);
    // The recorder works on the fixture's own lists and flag, so a test can change FAnswerYes
    // between two clicks and the next question gets the new answer.
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FAnswerYes));
    FPlot = std::make_unique<Tf_net_model_plot>();
    FRange = std::make_unique<Tf_range_select>();
    FPick = std::make_unique<Tf_net_model_childrens>();
    FMsPick = std::make_unique<Tf_net_ms_model_childrens>();
    // Constructing the dialog must have set the global pointer. If it pointed elsewhere, a button
    // would open a dialog that no script is watching, and the test would hang in its modal loop.
    ASSERT_EQ(f_net_model_plot, FPlot.get());
    ASSERT_EQ(f_range_select, FRange.get());
  }
  // Put back while the lists the recorder writes to still exist, so no later message box lands in
  // a destroyed fixture.
  void TearDown() override { SetKvMessageAnswerer(FOldAnswerer); }

  QTemporaryDir FDir;
  TkvMessageAnswerer FOldAnswerer;
  QStringList FErrors, FInfos, FQuestions;
  // Questions are answered with yes unless a test sets this to false, which is why deletions go
  // through without further setup.
  bool FAnswerYes = true;
  std::unique_ptr<Tf_net_model_plot> FPlot;
  std::unique_ptr<Tf_range_select> FRange;
  std::unique_ptr<Tf_net_model_childrens> FPick;
  // The multi-stream editor has a pick dialog of its own, so tests that run for both editors must
  // choose between this one and FPick.
  std::unique_ptr<Tf_net_ms_model_childrens> FMsPick;
};

// ---------------------------------------------------------------- the segment dialog

class NetPlotDialog : public NetSegmentsBase {};

TEST_F(NetPlotDialog, OkChecksTheRangesInOrder) {
  Tf_net_model_plot* d = FPlot.get();
  // the texts at creation, numbers with the locale's separator
  EXPECT_EQ(d->e_number->e_text->text(), QStringLiteral("1"));
  EXPECT_EQ(d->e_length->e_text->text(), QStringLiteral("20"));
  EXPECT_EQ(d->e_width->e_text->text(), QStringLiteral("0,5"));
  EXPECT_EQ(d->e_emb_width->e_text->text(), QStringLiteral("0"));
  const QString length = QStringLiteral("Длина участка должна быть от 0.3 до 1.0E100 м.");
  const QString width = QStringLiteral("Ширина участка должна быть от 0.3 до 1.0E100 м.");
  const QString opening = QStringLiteral("Ширина проёма должна быть: 0 или от 0,8 до 1.0E100 м.");
  const QString start = QStringLiteral("Время эвакуации должно быть от 0 до 3600.");
  struct TCase {
    TPlotInput input;
    // Whether the start time field is visible for this case. It decides both the expected height
    // and whether the start time is checked.
    bool timed;
    QString refusal;  // empty: accepted; "field": the field check
  };
  // Passes every check as it stands, so a case that changes one field can be refused only because
  // of that field. The number "007" also shows that leading zeros are accepted and kept in the
  // edit.
  const TPlotInput good{QStringLiteral("007"), QStringLiteral("10"), QStringLiteral("2"), QStringLiteral("5"),
                        QStringLiteral("0"), QStringLiteral("0")};
  // Copies the good input and replaces one member. fromUtf8("") gives an empty but non-null text,
  // so Type clears the field instead of skipping it.
  const auto with = [&](auto member, const char* text) {
    TPlotInput in = good;
    in.*member = QString::fromUtf8(text);
    return in;
  };
  // Each limit is tried from both sides: 0,3 passes and 0,29 is refused, an opening of 1000 passes
  // and 1000,5 is refused, a start of 3600 passes and 3601 is refused. Zero is allowed for the
  // opening and the number, but a width of 0 already fails the field check.
  const std::vector<TCase> cases = {
      {good, false, {}},
      {with(&TPlotInput::length, "0,3"), false, {}},
      {with(&TPlotInput::length, "0,29"), false, length},
      {with(&TPlotInput::width, "0,3"), false, {}},
      {with(&TPlotInput::width, "0,29"), false, width},
      {with(&TPlotInput::width, "0"), false, QStringLiteral("field")},
      {with(&TPlotInput::opening, "0,8"), false, {}},
      {with(&TPlotInput::opening, "1000"), false, {}},
      {with(&TPlotInput::opening, "1000,5"), false, opening},
      {with(&TPlotInput::opening, "0,5"), false, opening},
      {with(&TPlotInput::number, "0"), false, {}},
      {with(&TPlotInput::number, "1,5"), false, QStringLiteral("field")},
      {with(&TPlotInput::number, ""), false, QStringLiteral("field")},
      {with(&TPlotInput::start, "3600"), true, {}},
      {with(&TPlotInput::start, "3601"), true, start},
      {with(&TPlotInput::start, "2,5"), true, QStringLiteral("field")},
      // hidden: the start time is not looked at
      {with(&TPlotInput::start, "3601"), false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4 %5 %6 timed %7")
                     .arg(c.input.number, c.input.length, c.input.width, c.input.people, c.input.opening,
                          c.input.start)
                     .arg(c.timed)
                     .toStdString());
    // The error count below is per case, so the texts of the previous case have to go.
    FErrors.clear();
    d->e_time_start->setVisible(c.timed);
    int shown_height = 0;
    // The height is read inside the step because it is settled only when the dialog is shown. A
    // refused OK leaves the dialog open, so the step rejects it and execute_edit returns 2 instead
    // of waiting on.
    TDialogScript script(d, {[&] {
      shown_height = d->height();
      PressOk(d, c.input)();
      if (d->isVisible()) d->reject();
    }});
    const int result = d->execute_edit();
    // The visible start time field makes the dialog 42 pixels taller, 376 against 334.
    EXPECT_EQ(shown_height, c.timed ? 376 : 334);
    // 1 is the result of an accepted OK and 2 that of a cancelled dialog. A refusal has to leave
    // exactly one message, so the checks must stop at the first one that fails.
    if (c.refusal.isEmpty()) {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('\n').toStdString();
    } else {
      EXPECT_EQ(result, 2);
      ASSERT_EQ(FErrors.size(), 1);
      // A field check's message goes on with the name of the field, so just its beginning is
      // compared. The range messages are compared whole.
      if (c.refusal == QStringLiteral("field"))
        EXPECT_TRUE(FErrors[0].startsWith(QStringLiteral("В действие отказано! Поле '"))) << FErrors[0].toStdString();
      else
        EXPECT_EQ(FErrors[0], c.refusal);
    }
    // the texts stay as entered
    EXPECT_EQ(d->e_number->e_text->text(), c.input.number);
  }
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Редактирование участка"));
}

TEST_F(NetPlotDialog, ViewIsReadOnlyAndHelpFollowsTheStartTimeField) {
  Tf_net_model_plot* d = FPlot.get();
  // One dialog object serves both rounds, so the second also proves that help numbers set for the
  // short form are replaced when the start time field appears.
  for (const bool timed : {false, true}) {
    d->e_time_start->setVisible(timed);
    TDialogScript script(d, {[&] {
      EXPECT_EQ(d->windowTitle(), QStringLiteral("Просмотр участка"));
      EXPECT_TRUE(d->e_number->e_text->isReadOnly());
      // Holds in both rounds: the start time edit is made read-only even while it is hidden.
      EXPECT_TRUE(d->e_time_start->e_text->isReadOnly());
      EXPECT_FALSE(d->PlotTypeItems->cb->isEnabled());
      EXPECT_FALSE(d->j_fr_bb_yes_no1->bb_yes->isEnabled());
      EXPECT_EQ(d->property(kv_help_property).toInt(), timed ? 1332 : 1280);
      EXPECT_EQ(d->e_number->property(kv_help_property).toInt(), timed ? 1340 : 1287);
      EXPECT_EQ(d->PlotTypeItems->property(kv_help_property).toInt(), timed ? 1335 : 1292);
      // toInt() gives 0 for a property that is zero or was never set, so the hidden field only has
      // to be without a usable help number.
      EXPECT_EQ(d->e_time_start->property(kv_help_property).toInt(), timed ? 1334 : 0);
      QTest::mouseClick(d->j_fr_bb_yes_no1->bb_no, Qt::LeftButton);
    }});
    EXPECT_EQ(d->execute_view(), 2);
    // Mode 3 is a view and mode 1 an edit. KeysPressOnlyVisibleEnabledButtons reads the same field
    // to see which of the two a key has opened.
    EXPECT_EQ(d->mode, 3);
  }
  // an edit afterwards is editable again
  TDialogScript script(d, {[&] {
    // execute_edit has to undo what execute_view switched off, because the same dialog is used for
    // both in turn.
    EXPECT_FALSE(d->e_number->e_text->isReadOnly());
    EXPECT_TRUE(d->j_fr_bb_yes_no1->bb_yes->isEnabled());
    d->reject();
  }});
  d->execute_edit();
  EXPECT_EQ(d->mode, 1);
}

TEST_F(NetPlotDialog, LooksWholeWithTheStartTime) {
  Tf_net_model_plot* d = FPlot.get();
  d->e_time_start->show();
  // The dialog is opened with plain show() here, not through execute_edit, so the type list and
  // the mode have to be set by hand first.
  d->fill_types(1, 0);
  d->mode = 1;
  d->show();
  // The size and the picture are only meaningful once the window is really on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  EXPECT_EQ(d->size(), QSize(300, 376));
  EXPECT_TRUE(kvtest::ClippedTexts(d).isEmpty()) << kvtest::ClippedTexts(d).join('\n').toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(d), QStringLiteral("net_segment_dialog")));
  d->hide();
}

TEST_F(NetPlotDialog, TypesFollowTheGroup) {
  Tf_net_model_plot* d = FPlot.get();
  // Reads the combo box afresh on each call, so it can be used again after every refill.
  const auto names = [d] {
    QStringList out;
    for (int i = 0; i < d->PlotTypeItems->cb->count(); ++i) out << d->PlotTypeItems->cb->itemText(i);
    return out;
  };
  // Group and type go into fill_types; the selected type index and the number of entries come out.
  // Group 1 has 5 entries because openings are left out of the six types. A group that is not in
  // the table, such as 0 or 99, gives an empty list and -1.
  struct TCase {
    int32_t group, type, selected;
    int count;
  };
  // stairs down given to groups without stairs: the next allowed one in list order, else the first
  const TCase cases[] = {{1, 2, 2, 5}, {1, 1, 0, 5}, {1, -1, 0, 5}, {4, 2, 4, 3},
                         {5, 2, 5, 2}, {6, 2, 0, 1}, {4, 5, 5, 3}, {0, 2, -1, 0},
                         {99, 0, -1, 0}};
  // Traces: group 4 offers 0, 4 and 5, so a wanted 2 moves on to 4; group 6 offers just 0, so 2
  // falls back to 0. A wanted 1 or -1 is not a type that can be listed, and for group 1 it gives
  // the first entry, 0, not the 2 that follows.
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "group " << c.group << " type " << c.type);
    d->fill_types(c.group, c.type);
    EXPECT_EQ(d->selected_type(), c.selected);
    EXPECT_EQ(d->PlotTypeItems->cb->count(), c.count);
    EXPECT_FALSE(names().contains(QStringLiteral("Проем")));
  }
  d->fill_types(4, 2);
  EXPECT_EQ(names(), QStringList({QStringLiteral("Горизонтальный путь"), QStringLiteral("Пандус вверх"),
                                  QStringLiteral("Пандус вниз")}));
  EXPECT_EQ(d->PlotTypeItems->cb->currentText(), QStringLiteral("Пандус вверх"));
  // select_type does not look for a substitute as fill_types does: a type that the group lacks
  // clears the selection, which is then reported as -1.
  d->select_type(3);
  EXPECT_EQ(d->selected_type(), -1);
  d->select_type(5);
  EXPECT_EQ(d->selected_type(), 5);
  // Replaces the group's list by one entry, and so can show an opening, which fill_types does not
  // offer. The unknown type 7 leaves the list empty.
  d->show_single_type(1);
  EXPECT_EQ(names(), QStringList({QStringLiteral("Проем")}));
  EXPECT_EQ(d->selected_type(), 1);
  d->show_single_type(7);
  EXPECT_EQ(d->PlotTypeItems->cb->count(), 0);
  EXPECT_EQ(d->selected_type(), -1);
  // a name without its type row
  d->show_type_name(3);
  EXPECT_EQ(names(), QStringList({QStringLiteral("Лестница вверх")}));
  // The entry shows a name but carries no type index, so code reading selected_type() gets -1
  // although a text is visible.
  EXPECT_EQ(d->selected_type(), -1);
}

// ---------------------------------------------------------------- segments of a calculation

struct TSeg {
  const char* number;
  // 1 marks an opening. Build gives it no people and no length, and takes its width from the
  // opening field.
  int32_t type;
  int parent;  // index into the list; -1 a root
  // For an opening this becomes its width; for any other segment it becomes exit_opening_width.
  // The opening and the segment behind it therefore carry the same value, as 12д and 12 both have
  // 1.2.
  double opening = 0;  // the segment's opening width (its opening is listed before it)
};

// Appends the listed segments to the calculation and then links them. The returned pointers follow
// the order of the list and belong to the calculation, so one must not be used after its segment
// has been deleted.
template <class Calc>
std::vector<typename Calc::TPlot*> Build(Calc& calc, const std::vector<TSeg>& segs) {
  std::vector<typename Calc::TPlot*> made;
  for (const TSeg& s : segs) {
    auto p = std::make_unique<typename Calc::TPlot>();
    p->number = QString::fromUtf8(s.number);
    p->type_index = s.type;
    p->type_plot = kv_net_type_code(s.type);
    // Ten people per ordinary segment and none in an opening. The totals expected by the tests are
    // built on this, for instance 37 for three loaded segments and an added one with 7.
    p->people_count = s.type == 1 ? 0 : 10;
    p->width = s.type == 1 ? s.opening : 2.0;
    p->length = s.type == 1 ? 0.0 : 5.0;
    p->people_projection = 0.125;
    // Only the multi-stream segment has this member. The requires test lets one template serve
    // both calculations.
    if constexpr (requires { p->time_start; }) p->time_start = 0;
    // the opening is in the list already: append_segment must not add another
    made.push_back(calc.segment(calc.append_segment(std::move(p))));
    if (s.type != 1) made.back()->exit_opening_width = s.opening;
  }
  // Linking is a second pass because a parent index may point to any place in the list, and both
  // ends have to exist first. Links are made in list order, which is also the order of a parent's
  // children.
  for (size_t i = 0; i < segs.size(); ++i)
    if (segs[i].parent >= 0) {
      EXPECT_TRUE(calc.add_inflow(made[static_cast<size_t>(segs[i].parent)], made[i]));
    }
  // The ordinary list is what the grid and OrdinaryIndex go by, so it has to be renewed after
  // segments were added directly.
  calc.rebuild_ordinary_list();
  return made;
}

// Position in the ordinary list, which has no openings. It is one less than the grid row and
// differs from the index that calc.segment() takes. With equal numbers the first one wins; -1
// means not found.
template <class Calc>
int32_t OrdinaryIndex(const Calc& calc, const QString& number) {
  for (size_t i = 0; i < calc.ordinary.size(); ++i)
    if (calc.ordinary[i]->number == number) return static_cast<int32_t>(i);
  return -1;
}

// Looks among the segments and the openings alike, so "12д" is found too. Gives null if there is
// no such number, which tests use to prove a deletion.
template <class Calc>
typename Calc::TPlot* Seg(const Calc& calc, const QString& number) {
  const int32_t i = calc.index_of_segment_number(number);
  return i < 0 ? nullptr : calc.segment(i);
}

QStringList GridColumn(TStringGrid* g, int col) {
  QStringList out;
  // A hidden grid stands for an empty list, so whatever text its cells may still hold is not
  // reported.
  if (g->isHidden()) return out;
  for (int r = 1; r < g->RowCount(); ++r) out << g->Cells(col, r);
  return out;
}

// The tree's own walk reaches every segment exactly when no link closes a cycle.
template <class Calc>
void ExpectSoundTree(const Calc& calc) {
  // Segments on a closed ring have no root above them, so a walk down from the roots misses them
  // and comes out shorter than the count.
  EXPECT_EQ(static_cast<int32_t>(calc.tree_order().size()), calc.count());
  for (int32_t i = 0; i < calc.count(); ++i) {
    const auto* s = calc.segment(i);
    // The link is stored at both ends, and an edit that changes one end alone would show up here.
    for (const auto* c : s->children) EXPECT_EQ(c->parent, s);
    if (s->parent) {
      // Exactly one entry: 0 would be a lost child, 2 a segment that is linked twice.
      EXPECT_EQ(std::count(s->parent->children.begin(), s->parent->children.end(), s), 1);
    }
  }
}

// ---------------------------------------------------------------- the pane

class NetChildrenPane : public NetSegmentsBase {
protected:
  void SetUp() override {
    NetSegmentsBase::SetUp();
    FPane = std::make_unique<Tfr_net_model_childrens_>();
    FPane->resize(300, 300);
    FPane->show();
    // The pane only borrows the calculation. read_only must be set before update_buttons() runs,
    // since that call turns it into hidden or shown buttons.
    FPane->calc = &FCalc;
    FPane->read_only = false;
    FPane->update_buttons();
  }
  Tj_fr_sb_control_* Bar() { return FPane->sg_children_plots->j_fr_sb_control_1; }
  QStringList Listed() { return GridColumn(FPane->sg_children_plots->sg(), 1); }
  // Adds through the pick dialog: the proposal and the list are recorded, the entry chosen.
  void Add(int choose, QStringList* offered = nullptr, QString* proposed = nullptr) {
    // The pick dialog is modal, so its step has to be in place before the click on the add button,
    // which returns only after the dialog has closed.
    TDialogScript script(FPick.get(), {[&] {
      QComboBox* cb = FPick->cb_plot->cb;
      // Entries are appended to the caller's list, so a list used for a second call has to be
      // cleared first.
      if (offered)
        for (int i = 0; i < cb->count(); ++i) *offered << cb->itemText(i);
      if (proposed) *proposed = cb->currentText();
      // The argument is the position in the combo box, not a segment number. That is how two
      // entries with the same text can be told apart.
      cb->setCurrentIndex(choose);
      QTest::mouseClick(FPick->j_fr_bb_yes_no->bb_yes, Qt::LeftButton);
    }});
    QTest::mouseClick(Bar()->sb_insert, Qt::LeftButton);
    EXPECT_EQ(script.left(), 0u);
  }

  // Declared before the pane so that it is destroyed after it; the pane keeps a pointer to it.
  Raraduru_net_model_calc FCalc;
  std::unique_ptr<Tfr_net_model_childrens_> FPane;
};

TEST_F(NetChildrenPane, CandidatesAreOtherTreesRootsAndTheProposalIsTheHighestBelow) {
  // roots 1, 3, 7; 5 with 2 flowing into it; 12 behind its opening 12д
  const auto s = Build(FCalc, {{"1", 0, -1}, {"3", 0, -1}, {"7", 0, -1}, {"5", 0, -1}, {"2", 0, 3},
                               {"12д", 1, -1, 1.2}, {"12", 0, 5, 1.2}});
  // For 5 the roots 1, 3, 7 and 12д qualify. The highest number below 5 is 3, so 3 is proposed
  // although the list begins with 1.
  FPane->show_segment(OrdinaryIndex(FCalc, QStringLiteral("5")));
  EXPECT_EQ(Listed(), QStringList({QStringLiteral("2")}));
  EXPECT_TRUE(Bar()->sb_insert->isEnabled());
  EXPECT_TRUE(Bar()->sb_delete->isEnabled());
  QStringList offered;
  QString proposed;
  Add(3, &offered, &proposed);  // 12, behind its opening
  // neither 5 itself nor 2 (inside 5's tree); the opening's segment by its own number
  EXPECT_EQ(offered, QStringList({"1", "3", "7", "12"}));
  EXPECT_EQ(proposed, QStringLiteral("3"));
  EXPECT_TRUE(FPane->changed);
  EXPECT_EQ(Listed(), QStringList({"2", "12"}));
  // The type shown is that of segment 12, not of the opening that was actually linked to 5.
  EXPECT_EQ(GridColumn(FPane->sg_children_plots->sg(), 2)[1], QStringLiteral("Горизонтальный путь"));
  // the opening went in with its segment behind it
  EXPECT_EQ(s[5]->parent, s[3]);
  EXPECT_EQ(s[6]->parent, s[5]);
  ExpectSoundTree(FCalc);

  // the tree of 12 now holds 5: from 12 only the other roots are offered
  FPane->show_segment(OrdinaryIndex(FCalc, QStringLiteral("12")));
  // The tree is now 5 with 2 and 12д below it, and 12 behind 12д. Numbers below 12 among the roots
  // are 1, 3 and 7, so 7 is proposed; entry 0 then puts 1 under 12.
  offered.clear();
  Add(0, &offered, &proposed);
  EXPECT_EQ(offered, QStringList({"1", "3", "7"}));
  EXPECT_EQ(proposed, QStringLiteral("7"));
  ExpectSoundTree(FCalc);

  // a number that is no integer proposes the first
  s[1]->number = QStringLiteral("3а");
  // The rename was written straight into the segment. The ordinary list points to the same object,
  // so the new text is found without a rebuild. 1 and 12 now belong to the tree of 5, which leaves
  // 7 and 5 as candidates.
  FPane->show_segment(OrdinaryIndex(FCalc, QStringLiteral("3а")));
  offered.clear();
  Add(0, &offered, &proposed);
  EXPECT_EQ(offered, QStringList({"7", "5"}));
  EXPECT_EQ(proposed, QStringLiteral("7"));
  ExpectSoundTree(FCalc);
}

TEST_F(NetChildrenPane, NoCandidateTellsAndDisablesAdd) {
  Build(FCalc, {{"1", 0, -1}, {"2", 0, 0}, {"3", 0, 1}});
  // All three segments form one tree, so 3 has no other root to take in. Nothing flows into 3
  // either, so there is nothing to remove and the grid is hidden.
  FPane->show_segment(OrdinaryIndex(FCalc, QStringLiteral("3")));
  EXPECT_FALSE(Bar()->sb_insert->isEnabled());
  EXPECT_TRUE(FPane->sg_children_plots->sg()->isHidden());
  EXPECT_FALSE(Bar()->sb_delete->isEnabled());
  // the handler run anyway (the scheme's bar): the box, nothing changed
  FPane->j_fr_sb_control_1sb_insertClick();
  EXPECT_EQ(FInfos, QStringList({QStringLiteral("Нет доступных участков для выбора как 'Вливающийся'.")}));
  // changed is how the pane reports an edit to its editor, so a refused add must not set it.
  EXPECT_FALSE(FPane->changed);
  ExpectSoundTree(FCalc);
  // read-only: both buttons hidden, the handlers do nothing
  Build(FCalc, {{"9", 0, -1}});
  // With 9 as a second root there would be a candidate again, so just the read-only flag can be
  // what keeps the handler from opening the dialog.
  FPane->read_only = true;
  FPane->update_buttons();
  EXPECT_TRUE(Bar()->sb_insert->isHidden());
  EXPECT_TRUE(Bar()->sb_delete->isHidden());
  FPane->j_fr_sb_control_1sb_insertClick();
  // Still the one message from before: in read-only mode the handler returns without even telling
  // that there is no candidate.
  EXPECT_EQ(FInfos.size(), 1);
  EXPECT_EQ(Seg(FCalc, QStringLiteral("9"))->parent, nullptr);
}

TEST_F(NetChildrenPane, EqualNumbersAreTheirOwnEntriesAndASortedPaneRemovesTheNamedSegment) {
  // two roots numbered 4 (server data): each entry its own candidate
  const auto s = Build(FCalc, {{"10", 0, -1}, {"4", 0, -1}, {"4", 2, -1}, {"6д", 1, 0, 0.9}, {"6", 0, 3, 0.9},
                               {"8", 0, 0}});
  // 10 takes in the opening 6д and 8. The list names the segment behind an opening, hence 6 and 8.
  FPane->show_segment(OrdinaryIndex(FCalc, QStringLiteral("10")));
  EXPECT_EQ(Listed(), QStringList({"6", "8"}));
  QStringList offered;
  // Entry 1 is the second "4", the one with type 2. The parents and the type text checked below
  // show that the choice was not resolved by number, which would have found the first "4".
  Add(1, &offered);
  EXPECT_EQ(offered, QStringList({"4", "4"}));
  EXPECT_EQ(s[2]->parent, s[0]);
  EXPECT_EQ(s[1]->parent, nullptr);
  EXPECT_EQ(Listed(), QStringList({"6", "8", "4"}));
  EXPECT_EQ(GridColumn(FPane->sg_children_plots->sg(), 2)[2], QStringLiteral("Лестница вниз"));

  // sort the pane by the name (descending after a second click): 8, 6, 4
  TStringGrid* g = FPane->sg_children_plots->sg();
  // The first click on the header sorts ascending and the second descending. The children of the
  // segment keep their own order 6, 8, 4.
  for (int i = 0; i < 2; ++i) QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, 0).center());
  ASSERT_EQ(Listed(), QStringList({"8", "6", "4"}));
  // the second row shows 6 (behind its opening): removing it asks for 6 and detaches 6д
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, 2).center());
  // In the unsorted order the second entry is 8. A removal that took the row as a child index
  // would detach 8 instead of the 6 that is shown.
  ASSERT_EQ(g->Row(), 2);
  FAnswerYes = false;
  QTest::mouseClick(Bar()->sb_delete, Qt::LeftButton);
  // takeLast() removes the question, so the same check after the second click cannot pass on this
  // older one.
  EXPECT_EQ(FQuestions.takeLast(), QStringLiteral("Вы уверены, что хотите удалить вливающийся участок '6'?"));
  // Answered with no, so the link must still be there.
  EXPECT_EQ(s[3]->parent, s[0]);
  FAnswerYes = true;
  QTest::mouseClick(Bar()->sb_delete, Qt::LeftButton);
  EXPECT_EQ(FQuestions.takeLast(), QStringLiteral("Вы уверены, что хотите удалить вливающийся участок '6'?"));
  EXPECT_EQ(s[3]->parent, nullptr);  // the opening with its segment: a tree of its own
  EXPECT_EQ(s[4]->parent, s[3]);
  EXPECT_EQ(s[5]->parent, s[0]);
  EXPECT_EQ(s[2]->parent, s[0]);
  // Removing an inflow cuts a link only. The count includes the openings: 10, 4, 4, 6д, 6 and 8.
  EXPECT_EQ(FCalc.count(), 6);  // nothing deleted
  EXPECT_EQ(Listed(), QStringList({"8", "4"}));
  ExpectSoundTree(FCalc);
}

TEST_F(NetChildrenPane, ListWindowShowsAPaneOfItsOwnAndCloses) {
  Build(FCalc, {{"1", 0, -1}, {"2", 0, 0}, {"3", 0, -1}});
  Tf_net_model_childrens_list window;
  // Creating the window sets the global pointer, as with the dialogs that the fixture makes.
  EXPECT_EQ(f_net_model_childrens_list, &window);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Вливающиеся участки"));
  TDialogScript script(&window, {[&] {
    EXPECT_TRUE(window.j_fr_bb_yes_no1->bb_yes->isHidden());
    EXPECT_EQ(window.j_fr_bb_yes_no1->bb_no->text(), QStringLiteral("Закрыть"));
    // The window has its own pane, which execute() has to fill from the index given; the fixture
    // has no pane in this test.
    EXPECT_EQ(GridColumn(window.fr_net_model_childrens_list_1->sg_children_plots->sg(), 1), QStringList({"2"}));
    EXPECT_TRUE(window.fr_net_model_childrens_list_1->sg_children_plots->j_fr_sb_control_1->sb_insert->isHidden());
    QTest::mouseClick(window.j_fr_bb_yes_no1->bb_no, Qt::LeftButton);
  }});
  // The second argument makes the pane read-only, which is why the add button is hidden in the
  // step. Closing gives 2, like a cancelled dialog.
  EXPECT_EQ(window.execute(&FCalc, true, OrdinaryIndex(FCalc, QStringLiteral("1"))), 2);
  EXPECT_EQ(script.left(), 0u);
}

// ---------------------------------------------------------------- the editors' grid actions

template <class Frame>
class NetGridActions : public NetSegmentsBase {
protected:
  void SetUp() override {
    NetSegmentsBase::SetUp();
    // A failed ASSERT in the base setup returns from that function only, so it has to be asked for
    // here before the editor is built on missing dialogs or groups.
    if (HasFatalFailure()) return;
    FFrame = std::make_unique<Frame>();
    FFrame->resize(1073, 474);
    FFrame->show();
    // The empty id starts a new calculation in edit mode, so no server is needed.
    FFrame->edit_calc(QString(), QStringLiteral("folder"), {});
    FFrame->pc_net_model->setCurrentWidget(FFrame->th_sources);
  }
  void TearDown() override {
    // The editor goes first, while the message recorder is still installed and the dialogs it uses
    // are still alive.
    FFrame.reset();
    NetSegmentsBase::TearDown();
  }
  auto& Calc() { return *FFrame->calc; }
  Tj_fr_sb_control_* Bar() { return FFrame->sg_plots->j_fr_sb_control_1; }
  TStringGrid* Grid() { return FFrame->sg_plots->sg(); }
  // Segments built behind the editor's back do not appear by themselves, so the grid is filled
  // explicitly afterwards.
  void Load(const std::vector<TSeg>& segs) {
    Build(Calc(), segs);
    FFrame->fill_segment_grid();
  }
  void ClickRow(int row, int col = 1) {
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, Grid()->CellRect(col, row).center());
  }
  // Selects the grid row of the segment numbered so.
  void SelectSegment(const QString& number) {
    const int i = OrdinaryIndex(Calc(), number);
    ASSERT_GE(i, 0) << number.toStdString();
    // Row 0 is the header, so index i sits in row i + 1. The check that follows makes sure the
    // editor translates the row back to the same segment.
    FFrame->sg_plots->select_index(i + 1);
    ASSERT_EQ(FFrame->selected_segment_index(), i);
  }
  // Clicks a button whose dialog should be shown once per step. The click returns only when the
  // dialog has closed for good, so a refused entry that brings the dialog back needs a second
  // step. Without a dialog argument the segment dialog is watched.
  void Press(QToolButton* button, std::deque<std::function<void()>> steps, QDialog* dialog = nullptr) {
    TDialogScript script(dialog ? dialog : FPlot.get(), std::move(steps));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(script.left(), 0u);
  }
  QStringList Numbers() { return GridColumn(Grid(), 1); }

  std::unique_ptr<Frame> FFrame;
};

using Editors = ::testing::Types<Tfr_net_model_, Tfr_net_ms_model_>;
// Each typed test runs once per editor. The fixture is a template, so its members have to be
// reached through this-> in the test bodies.
TYPED_TEST_SUITE(NetGridActions, Editors);

TYPED_TEST(NetGridActions, AddProposesTheNextNumberAndRefusesADuplicate) {
  Tf_net_model_plot* d = this->FPlot.get();
  // no segment yet: 1
  QString proposed;
  this->Press(this->Bar()->sb_insert, {[&] {
                proposed = d->e_number->e_text->text();
                PressCancel(d)();
              }});
  EXPECT_EQ(proposed, QStringLiteral("1"));
  // The field for the start time belongs to the multi-stream editor alone, and the dialog is
  // shared, so the editor has to switch it each time.
  EXPECT_EQ(d->time_start_shown(), this->FFrame->look.multi_stream);
  this->Load({{"1", 0, -1}, {"2", 0, 0}, {"5д", 1, -1, 1.0}, {"5", 0, 2, 1.0}});
  const int32_t before = this->Calc().count();
  // the number proposed follows the highest (the opening 5д never counts); 2 is taken
  this->Press(this->Bar()->sb_insert,
              {[&] {
                 proposed = d->e_number->e_text->text();
                 PressOk(d, {QStringLiteral("2"), QStringLiteral("12"), QStringLiteral("1,5"), QStringLiteral("7"),
                             QStringLiteral("0"), QStringLiteral("30")})();
               },
               [&] {
                 // shown again with the entered values
                 EXPECT_EQ(d->e_number->e_text->text(), QStringLiteral("2"));
                 EXPECT_EQ(d->e_length->e_text->text(), QStringLiteral("12"));
                 PressOk(d, {QStringLiteral("6")})();
               }});
  // The highest number among 1, 2 and 5 is 5, so 6 is proposed.
  EXPECT_EQ(proposed, QStringLiteral("6"));
  EXPECT_EQ(this->FErrors, QStringList({QStringLiteral("Номера участков должны отличатся.")}));
  // The refused first attempt must not have left a segment behind; both showings together add one.
  ASSERT_EQ(this->Calc().count(), before + 1);
  const auto* s = Seg(this->Calc(), QStringLiteral("6"));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->parent, nullptr);
  // The second step typed just the number, so length, width, people and start time come from the
  // attempt that was refused.
  EXPECT_DOUBLE_EQ(s->length, 12);
  EXPECT_DOUBLE_EQ(s->width, 1.5);
  EXPECT_EQ(s->people_count, 7);
  EXPECT_EQ(s->type_index, 0);
  if constexpr (requires { s->time_start; }) {
    EXPECT_DOUBLE_EQ(s->time_start, 30);
  }
  EXPECT_EQ(this->Numbers(), QStringList({"1", "2", "5", "6"}));
  // Three loaded segments with 10 people each and the new one with 7; the opening holds nobody.
  EXPECT_EQ(this->FFrame->l_people_total->text(), QStringLiteral("37"));
  EXPECT_TRUE(this->Calc().modified);
  // an opening width adds the segment with its opening
  this->Press(this->Bar()->sb_insert, {PressOk(d, {QString(), QString(), QString(), QString(), QStringLiteral("1,1")})});
  // The number was not typed, so the proposal 7 was taken, one above the 6 just added.
  const auto* seven = Seg(this->Calc(), QStringLiteral("7"));
  ASSERT_NE(seven, nullptr);
  ASSERT_NE(seven->parent, nullptr);
  EXPECT_EQ(seven->parent->number, QStringLiteral("7д"));
  EXPECT_DOUBLE_EQ(seven->parent->width, 1.1);
  // the other fields kept the previous use's texts
  EXPECT_DOUBLE_EQ(seven->length, 12);
  EXPECT_EQ(seven->people_count, 7);
  ExpectSoundTree(this->Calc());
}

TYPED_TEST(NetGridActions, ChangeRenamesAndInsertsChangesAndRemovesTheOpening) {
  Tf_net_model_plot* d = this->FPlot.get();
  this->Load({{"1", 0, -1}, {"2", 0, 0}, {"5", 0, 0}});
  auto* five = Seg(this->Calc(), QStringLiteral("5"));
  auto* one = Seg(this->Calc(), QStringLiteral("1"));
  this->SelectSegment(QStringLiteral("5"));
  // 2 is taken; keeping 5 is fine
  this->Press(this->Bar()->sb_update, {PressOk(d, {QStringLiteral("2")}), PressOk(d, {QStringLiteral("5")})});
  // One message for two attempts: a segment's own number does not count as a duplicate when it is
  // kept.
  EXPECT_EQ(this->FErrors, QStringList({QStringLiteral("Номера участков должны отличатся.")}));
  EXPECT_EQ(five->number, QStringLiteral("5"));
  // widths 0 -> 1.2 -> 1.5 -> 0
  const auto opening_of = [&]() -> decltype(five) {
    // Evaluated anew on each call, because the opening above the segment comes and goes during the
    // test.
    return five->parent && five->parent->type_index == 1 ? five->parent : nullptr;
  };
  this->Press(this->Bar()->sb_update, {PressOk(d, {QString(), QString(), QString(), QString(), QStringLiteral("1,2")})});
  ASSERT_NE(opening_of(), nullptr);
  EXPECT_EQ(opening_of()->number, QStringLiteral("5д"));
  EXPECT_DOUBLE_EQ(opening_of()->width, 1.2);
  // The opening is put between the two: 5 flows into 5д, and 5д into 1.
  EXPECT_EQ(opening_of()->parent, one);
  EXPECT_EQ(one->children.back(), opening_of());  // the segment's place below 1
  const int32_t with_opening = this->Calc().count();
  this->Press(this->Bar()->sb_update, {[&] {
                EXPECT_EQ(d->e_emb_width->e_text->text(), QStringLiteral("1,2"));
                PressOk(d, {QString(), QString(), QString(), QString(), QStringLiteral("1,5")})();
              }});
  ASSERT_NE(opening_of(), nullptr);
  EXPECT_DOUBLE_EQ(opening_of()->width, 1.5);
  EXPECT_DOUBLE_EQ(five->exit_opening_width, 1.5);
  // The width is changed in the opening that is there; replacing 1,2 by 1,5 must not add a second
  // one.
  EXPECT_EQ(this->Calc().count(), with_opening);
  // a rename renames the opening
  this->Press(this->Bar()->sb_update, {PressOk(d, {QStringLiteral("9")})});
  EXPECT_EQ(five->number, QStringLiteral("9"));
  EXPECT_EQ(opening_of()->number, QStringLiteral("9д"));
  this->Press(this->Bar()->sb_update, {PressOk(d, {QString(), QString(), QString(), QString(), QStringLiteral("0")})});
  EXPECT_EQ(opening_of(), nullptr);
  EXPECT_EQ(five->parent, one);
  EXPECT_EQ(one->children.back(), five);
  EXPECT_DOUBLE_EQ(five->exit_opening_width, 0);
  EXPECT_EQ(this->Calc().count(), with_opening - 1);
  // The grid is refilled after the change, and the row of the edited segment has to be current
  // again.
  EXPECT_EQ(this->Grid()->Cells(1, this->Grid()->Row()), QStringLiteral("9"));
  ExpectSoundTree(this->Calc());
  // view shows, changes nothing; a stored 007 shows as 7
  five->number = QStringLiteral("007");
  this->Press(this->Bar()->sb_view, {[&] {
                EXPECT_EQ(d->e_number->e_text->text(), QStringLiteral("7"));
                EXPECT_EQ(d->windowTitle(), QStringLiteral("Просмотр участка"));
                QTest::mouseClick(d->j_fr_bb_yes_no1->bb_no, Qt::LeftButton);
              }});
  // The 7 in the dialog is for display only. Viewing must not write it back over the stored text.
  EXPECT_EQ(five->number, QStringLiteral("007"));
}

using NetMsGridActions = NetGridActions<Tfr_net_ms_model_>;

TEST_F(NetMsGridActions, StartTimeAndTypeNotOffered) {
  Tf_net_model_plot* d = this->FPlot.get();
  this->Load({{"1", 0, -1}, {"2", 2, 0}});
  auto* two = Seg(this->Calc(), QStringLiteral("2"));
  if constexpr (requires { two->time_start; }) {
    // stairs kept in a group without stairs (as stored data may hold them): nothing selected,
    // OK stores no type
    this->FFrame->MobilityGroups->SetSelectedGroupID(4);
    // Set directly, since the dialog would not offer stairs in group 4.
    two->type_index = 2;
    two->time_start = 90.5;
    this->SelectSegment(QStringLiteral("2"));
    this->Press(this->Bar()->sb_update, {[&] {
                  EXPECT_TRUE(d->time_start_shown());
                  EXPECT_EQ(d->e_time_start->e_text->text(), QStringLiteral("90,5"));
                  // fill_types(4, 2) alone would select type 4. For a stored segment the editor
                  // leaves the choice empty, so the user does not get a ramp without having asked
                  // for it.
                  EXPECT_EQ(d->selected_type(), -1);
                  QTest::mouseClick(d->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
                  // The field check refuses 90,5, as the start time must be whole, and keeps the
                  // dialog open. That is why the second OK belongs to the same step, whereas a
                  // duplicate number brings the dialog up a second time.
                  ASSERT_TRUE(d->isVisible());
                  ASSERT_EQ(this->FErrors.size(), 1);
                  EXPECT_TRUE(this->FErrors[0].contains(QStringLiteral("Время начала эвакуации, с")));
                  PressOk(d, {QString(), QString(), QString(), QString(), QString(), QStringLiteral("91")})();
                }});
    EXPECT_DOUBLE_EQ(two->time_start, 91);
    EXPECT_EQ(two->type_index, -1);
    // view: the type's name alone
    this->Press(this->Bar()->sb_view, {[&] {
                  // The OK above stored -1 as the type, so there is no name left to show and the
                  // list is empty.
                  EXPECT_EQ(d->PlotTypeItems->cb->count(), 0);
                  d->reject();
                }});
  }
}

TYPED_TEST(NetGridActions, CopyFillsTheFreeNumbersOfTheRange) {
  Tf_net_model_plot* d = this->FPlot.get();
  Q_UNUSED(d);
  Tf_range_select* range = this->FRange.get();
  this->Load({{"1", 0, -1}, {"3д", 1, 0, 0.9}, {"3", 0, 1, 0.9}, {"5", 0, -1}, {"7", 0, 3}});
  auto* three = Seg(this->Calc(), QStringLiteral("3"));
  this->SelectSegment(QStringLiteral("3"));
  // Makes a step for the range dialog. It keeps the plain pointers, which is fine for the string
  // literals passed here because they outlive the step.
  const auto set_range = [range](const char* b, const char* e) {
    return [range, b, e] {
      Type(range->e_range_b, QString::fromLatin1(b));
      Type(range->e_range_e, QString::fromLatin1(e));
      QTest::mouseClick(range->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
    };
  };
  QString proposal;
  this->Press(this->Bar()->sb_copy,
              {[&] {
                 proposal = range->e_range_b->e_text->text() + "-" + range->e_range_e->e_text->text();
                 EXPECT_EQ(range->property(kv_help_property).toInt(), this->FFrame->look.multi_stream ? 1330 : 1282);
                 set_range("4", "9")();
               }},
              range);
  // The highest number is 7, so the dialog proposes one copy, numbered 8.
  EXPECT_EQ(proposal, QStringLiteral("8-8"));
  // Of 4 to 9 the numbers 5 and 7 are taken and skipped without a message. The four copies come
  // after the existing segments, not in numeric order.
  EXPECT_EQ(this->Numbers(), QStringList({"1", "3", "5", "7", "4", "6", "8", "9"}));
  for (const char* n : {"4", "6", "8", "9"}) {
    SCOPED_TRACE(n);
    const auto* c = Seg(this->Calc(), QString::fromLatin1(n));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->parent, nullptr);
    EXPECT_EQ(c->parent->number, QString::fromLatin1(n) + QStringLiteral("д"));
    // Segment 3 flows into 1 through its opening. A copy takes over the opening and its width but
    // not that link.
    EXPECT_EQ(c->parent->parent, nullptr);  // a root of its own
    EXPECT_DOUBLE_EQ(c->parent->width, 0.9);
    EXPECT_TRUE(c->id.isEmpty());
    EXPECT_DOUBLE_EQ(c->length, three->length);
  }
  ExpectSoundTree(this->Calc());
  // the whole int range: refused at once, nothing added
  const int32_t count = this->Calc().count();
  QElapsedTimer t;
  t.start();
  this->Press(this->Bar()->sb_copy, {set_range("1", "2147483647")}, range);
  // The time limit makes sure the size of the range is worked out and not found by walking over
  // two thousand million numbers.
  EXPECT_LT(t.elapsed(), 2000);
  ASSERT_EQ(this->FErrors.size(), 1);
  EXPECT_TRUE(this->FErrors[0].contains(QStringLiteral("не более 10000"))) << this->FErrors[0].toStdString();
  // The message gives the numbers that are free: 8 segments exist by now, and 2147483647 - 8 =
  // 2147483639.
  EXPECT_TRUE(this->FErrors[0].contains(QStringLiteral("2147483639"))) << this->FErrors[0].toStdString();
  EXPECT_EQ(this->Calc().count(), count);
  // one more than the limit is refused, the limit itself goes through
  this->Press(this->Bar()->sb_copy, {set_range("20000", "30000")}, range);
  // Both ends count, so 20000 to 30000 is 10001 numbers, one too many. The messages were not
  // cleared, hence 2.
  EXPECT_EQ(this->FErrors.size(), 2);
  EXPECT_EQ(this->Calc().count(), count);
  this->FErrors.clear();
  this->Press(this->Bar()->sb_copy, {set_range("100", "10099")}, range);
  EXPECT_TRUE(this->FErrors.isEmpty());
  // 100 to 10099 is exactly 10000 numbers, and each copy brings its opening along, so the count
  // grows by twice that.
  EXPECT_EQ(this->Calc().count(), count + 2 * 10000);
  ExpectSoundTree(this->Calc());
}

TYPED_TEST(NetGridActions, DeleteRelinksTheInflowsDownstreamFirst) {
  // 1 <- 2 <- {3, 4}; 1 <- 5; root 10 <- {11, 12д <- 12}
  this->Load({{"1", 0, -1}, {"2", 0, 0}, {"3", 0, 1}, {"4", 0, 1}, {"5", 0, 0}, {"10", 0, -1}, {"11", 0, 5},
              {"12д", 1, 5, 1.0}, {"12", 0, 7, 1.0}});
  auto& c = this->Calc();
  auto* one = Seg(c, QStringLiteral("1"));
  // The answer no comes first, to show that the question alone changes nothing; the second click
  // then deletes.
  this->SelectSegment(QStringLiteral("2"));
  this->FAnswerYes = false;
  QTest::mouseClick(this->Bar()->sb_delete, Qt::LeftButton);
  EXPECT_EQ(this->FQuestions.takeLast(), QStringLiteral("Вы уверены, что хотите удалить участок '2'?"));
  EXPECT_NE(Seg(c, QStringLiteral("2")), nullptr);
  this->FAnswerYes = true;
  QTest::mouseClick(this->Bar()->sb_delete, Qt::LeftButton);
  EXPECT_EQ(Seg(c, QStringLiteral("2")), nullptr);
  QStringList below;
  for (const auto* k : one->children) below << k->number;
  // 3 and 4 take the place that 2 had among the children of 1, ahead of 5, and are not added at
  // the end.
  EXPECT_EQ(below, QStringList({"3", "4", "5"}));
  // a root's inflows become roots; its opening-held inflow keeps its opening
  this->SelectSegment(QStringLiteral("10"));
  QTest::mouseClick(this->Bar()->sb_delete, Qt::LeftButton);
  EXPECT_EQ(Seg(c, QStringLiteral("11"))->parent, nullptr);
  EXPECT_EQ(Seg(c, QStringLiteral("12д"))->parent, nullptr);
  // Only the link from 12д to the deleted root is cut; the pair of opening and segment stays
  // together as a tree of its own.
  EXPECT_EQ(Seg(c, QStringLiteral("12"))->parent, Seg(c, QStringLiteral("12д")));
  // a segment with its opening goes with it
  this->SelectSegment(QStringLiteral("12"));
  QTest::mouseClick(this->Bar()->sb_delete, Qt::LeftButton);
  EXPECT_EQ(Seg(c, QStringLiteral("12д")), nullptr);
  EXPECT_EQ(this->Numbers(), QStringList({"1", "3", "4", "5", "11"}));
  // The deleted segment must not remain marked as selected, since its index may now belong to
  // another segment or to none.
  EXPECT_EQ(c.segment_view.selected, -1);
  ExpectSoundTree(c);
  // the pane lists the current row's segment after the refill
  EXPECT_EQ(this->FFrame->childrens->current, this->FFrame->selected_segment_index());
}

TYPED_TEST(NetGridActions, NothingSelectedIsRefused) {
  Tf_net_model_plot* d = this->FPlot.get();
  Q_UNUSED(d);
  // the grid is hidden without segments
  this->FFrame->sg_plots_updateClick();
  this->FFrame->sg_plots_copyClick();
  this->FFrame->sg_plots_viewClick();
  // One message per call, in the order of the calls. No script is installed, so a handler that
  // opened its dialog regardless would leave the test waiting in it.
  EXPECT_EQ(this->FErrors, QStringList({QStringLiteral("В действие отказано!  Выберите участок."),
                                        QStringLiteral("В действие отказано!  Выберите участок."),
                                        QStringLiteral("В действии отказано!  Выберите участок.")}));
  EXPECT_FALSE(this->Bar()->sb_delete->isEnabled());
}

TYPED_TEST(NetGridActions, EveryUserSelectionListsItsSegmentAndRepeatsAreAbsorbed) {
  this->Load({{"1", 0, -1}, {"2", 0, 0}, {"3", 0, -1}, {"4", 0, 2}, {"5", 0, 2}});
  auto* f = this->FFrame.get();
  const auto pane_list = [f] { return GridColumn(f->childrens->sg_children_plots->sg(), 1); };
  // each click on another row (inner column) is acted on
  for (const auto& [row, listed] : std::vector<std::pair<int, QStringList>>{
           {3, {"4", "5"}}, {1, {"2"}}, {3, {"4", "5"}}, {4, {}}, {1, {"2"}}}) {
    SCOPED_TRACE(row);
    // Column 2 is an inner column, where repeated selections may be absorbed. Moving to another
    // row must be acted on every time, even when a row was visited before.
    this->ClickRow(row, 2);
    EXPECT_EQ(f->childrens->current, row - 1);
    EXPECT_EQ(pane_list(), listed);
  }
  // repeats of one selection in an inner column: two absorbed, the third handled
  f->childrens->current = -7;
  f->sg_plots_SelectCell(2, 1);
  f->sg_plots_SelectCell(3, 1);
  // No row gives -7, so finding it unchanged proves that the two calls were absorbed. They count
  // as repeats because the last click of the loop above was also on row 1.
  EXPECT_EQ(f->childrens->current, -7);
  f->sg_plots_SelectCell(2, 1);
  EXPECT_EQ(f->childrens->current, 0);
  // the first and last columns are never absorbed
  f->childrens->current = -7;
  f->sg_plots_SelectCell(0, 1);
  // Handled at the first call, without two absorbed ones before it as in an inner column.
  EXPECT_EQ(f->childrens->current, 0);
}

TYPED_TEST(NetGridActions, PaneButtonsOfTheEditorRefreshTheRowAndValidate) {
  this->Load({{"1", 0, -1}, {"3", 0, -1}, {"5", 0, -1}});
  auto* f = this->FFrame.get();
  this->SelectSegment(QStringLiteral("5"));
  // Loading and selecting may have touched the flag, so it is reset to let the later check prove
  // that the pane's button sets it.
  this->Calc().modified = false;
  Tj_fr_sb_control_* pane_bar = f->childrens->sg_children_plots->j_fr_sb_control_1;
  // Both pick dialogs share a base class. The casts give the two branches one type, so the rest of
  // the test is the same for both editors.
  TkvNetChildrenPick* pick = f->look.multi_stream ? static_cast<TkvNetChildrenPick*>(this->FMsPick.get())
                                                   : static_cast<TkvNetChildrenPick*>(this->FPick.get());
  this->Press(pane_bar->sb_insert, {[&] {
                EXPECT_EQ(pick->cb_plot->cb->currentText(), QStringLiteral("3"));
                QTest::mouseClick(pick->j_fr_bb_yes_no->bb_yes, Qt::LeftButton);
              }},
              pick);
  EXPECT_EQ(Seg(this->Calc(), QStringLiteral("3"))->parent, Seg(this->Calc(), QStringLiteral("5")));
  // The pane raised this flag and the editor has already dealt with it and lowered it. In the
  // tests of the pane alone, without an editor, it stays raised.
  EXPECT_FALSE(f->childrens->changed);
  EXPECT_TRUE(this->Calc().modified);
  EXPECT_EQ(GridColumn(f->childrens->sg_children_plots->sg(), 1), QStringList({"3"}));
  QTest::mouseClick(pane_bar->sb_delete, Qt::LeftButton);
  EXPECT_EQ(Seg(this->Calc(), QStringLiteral("3"))->parent, nullptr);
  EXPECT_TRUE(f->childrens->sg_children_plots->sg()->isHidden());
}

TYPED_TEST(NetGridActions, KeysPressOnlyVisibleEnabledButtons) {
  this->Load({{"1", 0, -1}});
  this->SelectSegment(QStringLiteral("1"));
  Tf_net_model_plot* d = this->FPlot.get();
  TStringGrid* g = this->Grid();
  // The shortcuts are tested with the focus in the grid, where the user would press them.
  g->setFocus();
  // edit mode: Ctrl+E changes
  {
    TDialogScript script(d, {PressCancel(d)});
    QTest::keyClick(g, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(script.shows, 1);
  }
  // read-only: add, change, copy and delete are hidden; view stays
  this->FFrame->read_only = true;
  // The changed flag takes effect through fill_controls(), which passes it on to the buttons and
  // to the pane.
  this->FFrame->fill_controls();
  this->Load({{"1", 0, -1}});
  this->SelectSegment(QStringLiteral("1"));
  EXPECT_TRUE(this->Bar()->sb_insert->isHidden());
  EXPECT_TRUE(this->FFrame->childrens->read_only);
  {
    // With no steps at all, any showing of the segment dialog is a failure.
    TDialogScript script(d, {});
    for (Qt::Key k : {Qt::Key_N, Qt::Key_E, Qt::Key_C, Qt::Key_D}) QTest::keyClick(g, k, Qt::ControlModifier);
    EXPECT_EQ(script.shows, 0);
    EXPECT_EQ(this->Calc().count(), 1);
  }
  {
    TDialogScript script(d, {PressCancel(d)});
    QTest::keyClick(g, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(script.shows, 1);
    // Ctrl+O has opened the view and not the edit form, as mode 3 tells.
    EXPECT_EQ(d->mode, 3);
  }
}

TYPED_TEST(NetGridActions, RandomActionsNeverCloseACycle) {
  auto* f = this->FFrame.get();
  Tf_net_model_plot* d = this->FPlot.get();
  Tf_range_select* range = this->FRange.get();
  TkvNetChildrenPick* pick = f->look.multi_stream ? static_cast<TkvNetChildrenPick*>(this->FMsPick.get())
                                                   : static_cast<TkvNetChildrenPick*>(this->FPick.get());
  QComboBox* pick_cb = pick->cb_plot->cb;
  // The fixed seed makes each run repeat the same sequence, so a step number from a failure can be
  // reproduced.
  QRandomGenerator random(64);
  this->Load({{"1", 0, -1}, {"2", 0, 0}, {"3", 0, -1}});
  Tj_fr_sb_control_* pane_bar = f->childrens->sg_children_plots->j_fr_sb_control_1;
  for (int step = 0; step < 150; ++step) {
    SCOPED_TRACE(step);
    // Deletions can empty the calculation. The actions that need a selected segment are then
    // skipped, while adding remains possible.
    const int n = static_cast<int>(this->Calc().ordinary.size());
    if (n > 0) f->sg_plots->select_index(1 + random.bounded(n));
    switch (random.bounded(6)) {
      case 0:
        // The number is left as proposed, so it cannot collide and one step is enough. About half
        // of the new segments get an opening.
        this->Press(this->Bar()->sb_insert,
                    {PressOk(d, {QString(), QString(), QString(), QString(),
                                 random.bounded(2) ? QStringLiteral("0") : QStringLiteral("1")})});
        break;
      case 1:
        if (n == 0) break;
        this->Press(this->Bar()->sb_copy, {[&] {
                      // The upper bound is exclusive: the range begins at 1 to 39 and spans one to
                      // three numbers, so it often meets numbers that are taken.
                      const int b = random.bounded(1, 40);
                      Type(range->e_range_b, QString::number(b));
                      Type(range->e_range_e, QString::number(b + random.bounded(3)));
                      QTest::mouseClick(range->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
                    }},
                    range);
        break;
      case 2:
        if (n == 0) break;
        QTest::mouseClick(this->Bar()->sb_delete, Qt::LeftButton);
        break;
      // Two of the six draws link segments, because an added inflow is the action that could close
      // a cycle.
      case 3:
      case 4:
        if (n == 0 || !pane_bar->sb_insert->isEnabled()) break;
        this->Press(pane_bar->sb_insert, {[&] {
                      // bounded() needs a count above zero. The enabled add button checked before
                      // guarantees at least one candidate.
                      pick_cb->setCurrentIndex(random.bounded(pick_cb->count()));
                      QTest::mouseClick(pick->j_fr_bb_yes_no->bb_yes, Qt::LeftButton);
                    }},
                    pick);
        break;
      case 5:
        if (n == 0 || !pane_bar->sb_delete->isEnabled()) break;
        QTest::mouseClick(pane_bar->sb_delete, Qt::LeftButton);
        break;
    }
    ExpectSoundTree(this->Calc());
    // Stops at the first broken tree, so the traced step is the one that broke it and later steps
    // do not bury it in further failures.
    if (this->HasFailure()) break;
  }
}

TEST_F(NetSegmentsBase, SegmentPageWithThePane) {
  Tfr_net_model_ frame;
  frame.resize(1073, 474);
  frame.show();
  frame.edit_calc(QString(), QStringLiteral("folder"), {});
  Build(*frame.calc, {{"1", 0, -1}, {"2д", 1, 0, 0.9}, {"2", 0, 1, 0.9}, {"3", 2, 0}, {"4", 0, 0}, {"5", 0, -1}});
  frame.fill_segment_grid();
  // Build adds people without the editor noticing, so the total is refreshed by hand before the
  // picture is taken.
  frame.show_people_total();
  frame.pc_net_model->setCurrentWidget(frame.th_sources);
  frame.sg_plots->select_index(1);
  // The opening 2д is what flows into 1, yet the pane lists it as 2. Checking the contents first
  // tells a wrong list apart from a mere difference in the picture.
  ASSERT_EQ(GridColumn(frame.childrens->sg_children_plots->sg(), 1), QStringList({"2", "3", "4"}));
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("net_segments_page_pane")));
}

}  // namespace net_segments_test
