// The save-check runner: steps in order, the first refusal ends the run on its page with
// its control focused and selected; and the report options' range rule shared by the
// editors' saves and the report-order dialogs.

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "models/common/gui/kv_reportorderdialog.h"
#include "models/common/gui/kv_savechecks.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "ui/kv_msgbox.h"

namespace {

// Records every box instead of showing it.
class Boxes {
public:
  // Puts the recorder in place of the current answerer and keeps that one in FOld, which the
  // destructor puts back. The lambda holds this, so the object must stay where it was made until
  // it goes, and nested recorders must go in reverse order.
  Boxes() {
    FOld = SetKvMessageAnswerer([this](TkvMessageKind kind, const QString& text, const QString&,
                                       QMessageBox::StandardButtons) {
      texts << text;
      kinds << kind;
      // Ok is returned at once, so a refusal never waits for a click.
      return int(QMessageBox::Ok);
    });
  }
  ~Boxes() { SetKvMessageAnswerer(FOld); }
  QStringList texts;
  QList<TkvMessageKind> kinds;

private:
  TkvMessageAnswerer FOld;
};

// The page is the edit's parent and frees it. The owner may be null: the room count edit is made
// that way, and its refusal is expected to show no box.
Tfr_gb_edit_cb_* int_edit(QWidget* page, const QString& caption, int kind, QWidget* owner) {
  auto* edit = new Tfr_gb_edit_cb_(page);
  edit->gb_caption->setTitle(caption);
  edit->check_kind = kind;
  edit->owner_form = owner;
  return edit;
}

// Two pages of a page control, a titled edit on each.
class SaveChecksTest : public ::testing::Test {
protected:
  // Once added, both pages and the edits on them belong to the tab widget, so the raw pointers
  // need no delete. As boxes is declared before pages, it is destroyed after it, and the recorder
  // stays in place while the widgets go.
  SaveChecksTest() {
    pages.resize(400, 300);
    first = new QWidget;
    second = new QWidget;
    pages.addTab(first, QStringLiteral("1"));
    pages.addTab(second, QStringLiteral("2"));
    name = new Tj_fr_gb_edit(first);
    name->gb_caption->setTitle(QStringLiteral("Имя"));
    value = new Tj_fr_gb_edit(second);
    value->gb_caption->setTitle(QStringLiteral("Значение"));
    // The pages are shown because a hidden widget cannot take the focus at once.
    pages.show();
  }
  Boxes boxes;
  QTabWidget pages;
  QWidget *first, *second;
  Tj_fr_gb_edit *name, *value;
};

TEST_F(SaveChecksTest, TheFirstRefusalEndsTheRunOnItsPageWithItsEditFocusedAndSelected) {
  std::vector<int> ran;
  value->e_text->setText(QStringLiteral("12"));
  TkvSaveChecks checks;
  // A step returning true refuses. Page entries take a number too, counted from zero: page 0, step
  // 1, page 2, refusal 3, step 4. The numbers pushed to ran are these same positions.
  checks.page(&pages, first)
      .step([&] { ran.push_back(1); return false; })
      .page(&pages, second)
      .refuse_if([&] { ran.push_back(3); return value->e_text->text().toInt() > 10; },
                 QStringLiteral("больше 10"), value)
      .step([&] { ran.push_back(4); return false; });
  // Starting on the first page makes the later switch to the second the work of the run.
  pages.setCurrentWidget(first);
  EXPECT_FALSE(checks.run());
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));  // the step after the refusal never runs
  EXPECT_EQ(checks.refused_step(), 3);
  EXPECT_EQ(pages.currentWidget(), second);
  EXPECT_EQ(checks.refused_control(), value->e_text);
  EXPECT_EQ(value->e_text->selectedText(), QStringLiteral("12"));
  ASSERT_EQ(boxes.texts, QStringList{QStringLiteral("больше 10")});
  EXPECT_EQ(boxes.kinds.value(0), TkvMessageKind::Error);

  // The lambdas read the edit at each run, so the same checks can run again after a correction: 7
  // is not above 10, every step runs, and the earlier refusal is forgotten.
  value->e_text->setText(QStringLiteral("7"));
  ran.clear();
  EXPECT_TRUE(checks.run());
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(checks.refused_step(), -1);
  EXPECT_EQ(checks.refused_control(), nullptr);
  // The recorder was not cleared, so one text means that the second run added none.
  EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(SaveChecksTest, AnEditsOwnCheckRefusesOnlyWhileItsConditionHolds) {
  name->check_kind = 11;  // positive integer
  name->e_text->setText(QStringLiteral("0"));
  name->owner_form = &pages;
  // Captured by reference, so changing it later switches the check already added.
  bool when = false;
  TkvSaveChecks checks;
  checks.page(&pages, second).check_if([&] { return when; }, name);
  // The edit holds 0, which its kind refuses, yet the run passes because the condition is asked
  // first.
  EXPECT_TRUE(checks.run());
  EXPECT_TRUE(boxes.texts.isEmpty());
  when = true;
  EXPECT_FALSE(checks.run());
  EXPECT_EQ(checks.refused_control(), name->e_text);
  EXPECT_EQ(boxes.texts.size(), 1);
}

// The tables and charts pages of an options frame.
struct RangeFrame {
  // The tab widget has no parent, so the destructor deletes it, and the pages and controls go with
  // it. The plain first page keeps the frame from opening on either page under test.
  explicit RangeFrame(QWidget* owner) {
    pages = new QTabWidget;
    tables = new QWidget;
    charts = new QWidget;
    pages->addTab(new QWidget, QStringLiteral("Основное"));
    pages->addTab(tables, QStringLiteral("Таблицы динамики"));
    pages->addTab(charts, QStringLiteral("Графики"));
    include = new QCheckBox(tables);
    by_hand = new QRadioButton(tables);
    step = int_edit(tables, QStringLiteral("Шаг в таблицах, с"), 11, owner);
    // Kind 14 lets the first second be 0, as the passing cases below need; kind 11 refuses 0.
    start = int_edit(tables, QStringLiteral("Первая секунда в отчёте, с"), 14, owner);
    end = int_edit(tables, QStringLiteral("Последняя секунда в отчёте, с"), 11, owner);
    rooms = int_edit(charts, QStringLiteral("Максимальное количество помещений на одном графике"), 11, nullptr);
    // A valid count lets the range cases get past the room check.
    rooms->e_text->setText(QStringLiteral("5"));
  }
  ~RangeFrame() { delete pages; }
  TkvReportRangeControls controls() const {
    // Filled by position: the four edits share one type, so swapping two of them could compile
    // unnoticed.
    return {pages, tables, charts, include, by_hand, step, start, end, rooms};
  }
  QTabWidget* pages;
  QWidget *tables, *charts;
  QCheckBox* include;
  QRadioButton* by_hand;
  Tfr_gb_edit_cb_ *step, *start, *end, *rooms;
};

TEST(ReportRangeChecks, StepAndFirstSecondMustStayBelowTheLastOnlyWhenSetByHand) {
  Boxes boxes;
  QWidget owner;
  RangeFrame f(&owner);
  f.pages->show();
  const QString sum = QStringLiteral(
      "В действие отказано! Сумма полей 'Шаг в таблицах, с' и 'Первая секунда в отчёте, с' не может быть больше "
      "или равна полю 'Последняя секунда в отчёте, с'. Исправьте ошибку и повторите попытку.");
  struct Case {
    bool include, by_hand;
    const char *step, *start, *end;
    bool passes;
  };
  // The sum must stay strictly below the last second: 10 + 0 passes against 11 but not against 10,
  // and 5 + 7 = 12 fails against 11. Twice 2147483647 is 4294967294, which in 32 bits would wrap
  // to -2 and pass. In the last case, "x" and the empty texts pass because nothing is read without
  // tables.
  const Case cases[] = {
      {true, true, "10", "0", "10", false},  // the sum equal to the last second
      {true, true, "10", "0", "11", true},
      {true, true, "5", "7", "11", false},
      {true, true, "1", "0", "2147483647", true},
      {true, true, "2147483647", "2147483647", "2147483647", false},  // no wrap of the sum
      {true, false, "10", "0", "10", true},  // automatic tables: nothing checked
      {false, true, "10", "0", "10", true},  // no tables
      {false, true, "x", "", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + "+" + c.start + " vs " + c.end);
    // The frame and recorder serve every case, so old texts must go first; the checks are built
    // anew.
    boxes.texts.clear();
    f.include->setChecked(c.include);
    f.by_hand->setChecked(c.by_hand);
    f.step->e_text->setText(QString::fromLatin1(c.step));
    f.start->e_text->setText(QString::fromLatin1(c.start));
    f.end->e_text->setText(QString::fromLatin1(c.end));
    TkvSaveChecks checks;
    kv_add_report_range_checks(checks, f.controls());
    EXPECT_EQ(checks.run(), c.passes);
    if (c.passes) {
      EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
      // The room check comes after the range checks, so a run that passes ends on its page.
      EXPECT_EQ(f.pages->currentWidget(), f.charts);
    } else {
      EXPECT_EQ(boxes.texts, QStringList{sum});
      EXPECT_EQ(f.pages->currentWidget(), f.tables);
      // Three edits take part in the rule, but the focus goes to the first second.
      EXPECT_EQ(checks.refused_control(), f.start->e_text);
      EXPECT_EQ(f.start->e_text->selectedText(), f.start->e_text->text());
    }
  }
}

TEST(ReportRangeChecks, AWrongRoomCountStopsSilentlyOnTheChartsPage) {
  Boxes boxes;
  QWidget owner;
  RangeFrame f(&owner);
  // Without tables the empty range edits are not checked, which leaves the room count as the only
  // possible refusal.
  f.include->setChecked(false);
  f.rooms->e_text->setText(QStringLiteral("0"));
  TkvSaveChecks checks;
  kv_add_report_range_checks(checks, f.controls());
  EXPECT_FALSE(checks.run());
  EXPECT_EQ(f.pages->currentWidget(), f.charts);
  EXPECT_EQ(checks.refused_control(), f.rooms->e_text);
  EXPECT_TRUE(boxes.texts.isEmpty());
}

}  // namespace
