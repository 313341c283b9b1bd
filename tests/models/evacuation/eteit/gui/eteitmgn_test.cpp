// The dialog that turns a share of the fully mobile people on selected plots into people
// of limited mobility: its proposal, the rows and their check column, the row editor, the
// four placement methods on confirming, the question on rows too wide for every route, and
// its picture.

#include "models/evacuation/eteit/gui/kv_fr_eteitmgn.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QLabel>
#include <QTest>

#include <memory>

#include "core/gui/kv_data.h"
#include "models/evacuation/eteit/gui/eteitplotedit_fixture.h"
#include "models/evacuation/eteit/kv_eteitallocation.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace eteitmgn_test {

using namespace eteit_editors;

class AllocateMGN : public EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    Previous = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    // a wheelchair row too wide for any plot of these tests
    auto* wide = static_cast<T_kv_TypicalPeopleProjection*>(GetTypicalPeopleProjections(false)->AddItem(false));
    wide->SetID(QStringLiteral("5b1a0d3e-0000-4000-8000-0000000000f2"));
    wide->SetName(QStringLiteral("Коляска"));
    wide->id_mobility_group = 4;
    wide->a = 5.0;
    wide->c = 1.2;
    wide->people_projection = 0.96;
  }
  void TearDown() override {
    Frame.reset();
    SetKvMessageAnswerer(Previous);
    EditorFixture::TearDown();
  }

  // A plot 4 m wide with n persons, the first `others` of them of group 2.
  T_kv_EteItPlot* AddPlot(int n, int others) {
    const int i = Calc->Plots->GetCount();
    T_kv_EteItPlot* plot = Calc->AddRect(QString::number(i + 1), 0, 12 * i, 4, 12 * i + 10, 2);
    plot->WidthField() = 4.0;
    plot->LengthField() = 10.0;
    plot->people_count = n;
    plot->ResetPeople();
    for (int k = 0; k < others; ++k) Person(plot, k)->SetMobilityGroupID(2);
    List.Items.push_back(plot);
    return plot;
  }
  static T_kv_People* Person(T_kv_EteItPlot* plot, int i) { return plot->GetPeople()->GetPeople(i); }
  static std::vector<int> Converted(T_kv_EteItPlot* plot) {
    std::vector<int> out;
    for (int i = 0; i < plot->GetPeople()->GetCount(); ++i)
      if (Person(plot, i)->GetMobilityGroupID().Value() != 1) out.push_back(i);
    return out;
  }
  void Open() {
    Frame = std::make_unique<TFr_kv_AllocateMGN>();
    Frame->SetObject(&List);
    Frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Frame.get()));
  }
  TmgnProjection* Row(int i) const { return Frame->Table()->GetProjection(i); }
  // "name|%|count" per row, as the grid shows them.
  QStringList Rows() const {
    QStringList rows;
    TGridItems* items = Frame->ProjectionTable->GetGrid()->Items();
    for (int i = 0; i < items->Count(); ++i) {
      TGridItem* row = items->GetItem(i);
      rows << row->GetCellText(0) + u'|' + row->GetCellText(4) + u'|' + row->GetCellText(3) + u'|' +
                  row->GetCellText(1) + u'|' + row->GetCellText(2);
    }
    return rows;
  }
  // A click on the check cell of a grid row, as a user does.
  void ClickCheck(int row) {
    T_kv_DataBaseGrid* grid = Frame->ProjectionTable->GetGrid();
    TGridColumn* column = grid->Columns()->GetItem(0);
    const QRect cell = grid->CellRect(column->GetVisibleIndex(), row + grid->FixedRows());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->viewport()->mapFrom(grid, cell.center()));
  }
  void Choose(int method) {
    QComboBox* box = Frame->AllocateMethod->ComboBox();
    box->setCurrentIndex(method);
    Q_EMIT box->activated(method);
  }

  // the shared state images of the check column
  TKvData Data;
  TkvEteItPlotList List;
  std::unique_ptr<TFr_kv_AllocateMGN> Frame;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;
  TkvMessageAnswerer Previous;
};

struct ProposalCase {
  const char* Name;
  int People;
  int Others;
  const char* Percent;
  const char* Count;
  const char* StatisticPercent;
  const char* StatisticCount;
  bool CountRefused;
};

// 5 % unless the people of limited mobility already standing there are more; then their
// share, whose count may be refused by the lower limit of the count.
TEST_F(AllocateMGN, ProposalFollowsTheExistingShare) {
  const ProposalCase cases[] = {
      {"100 with 3", 100, 3, "5", "5", "5", "5", false},
      {"81 with 10: 12.3457 %, 10.00026 cut", 81, 10, "12.346", "10", "12.346", "10", false},
      {"3 with 1: 0.99999 cut", 3, 1, "33.333", "0", "33.333", "1", true},
  };
  for (const ProposalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    List.Items.clear();
    AddPlot(c.People, c.Others);
    Open();
    EXPECT_EQ(Frame->CountAll->GetText(), QString::number(c.People));
    EXPECT_EQ(Frame->CountM1->GetText(), QString::number(c.People - c.Others));
    EXPECT_EQ(Frame->Percent->GetText(), QString::fromLatin1(c.Percent));
    EXPECT_EQ(Frame->Count->GetText(), QString::fromLatin1(c.Count));
    EXPECT_EQ(Frame->StatisticPercent->GetText(), QString::fromLatin1(c.StatisticPercent));
    EXPECT_EQ(Frame->StatisticCount->GetText(), QString::fromLatin1(c.StatisticCount));
    const QStringList problems = Problems(Frame.get());
    EXPECT_EQ(problems.join('\n').contains(QStringLiteral("Желаемое общие количество МГН")), c.CountRefused)
        << problems.join('\n').toStdString();
    // mended: the proposed share itself is never refused
    EXPECT_FALSE(problems.join('\n').contains(QStringLiteral("Желаемый общий процент МГН")))
        << problems.join('\n').toStdString();
  }
}

// The kinds already there are automatic rows with their own numbers, the catalogue's other
// kinds follow with empty numbers; the 2 missing people go to the automatic row with the
// fewest, the earliest on ties; the first row is current.
TEST_F(AllocateMGN, MissingPeopleGoToTheFewestAutomaticRow) {
  T_kv_EteItPlot* plot = AddPlot(100, 0);
  Person(plot, 0)->SetMobilityGroupID(2);
  for (int k = 1; k < 3; ++k) Person(plot, k)->SetMobilityGroupID(3);
  Open();
  EXPECT_EQ(Rows(), (QStringList{"Да|М2||3|3", "Да|М3||2|2", "Нет|М3|Офис||", "Нет|М4|Коляска||"}));
  EXPECT_EQ(Frame->ProjectionTable->GetSelectedItem(), Row(0));
  EXPECT_EQ(Frame->StatisticCount->GetText(), QStringLiteral("5"));

  // a typed share: 2.5 % of 99 is 2.475, cut to 2
  List.Items.clear();
  AddPlot(99, 0);
  Open();
  Type(Frame->Percent, QStringLiteral("2.5"));
  EXPECT_EQ(Frame->Count->GetText(), QStringLiteral("2"));
  Type(Frame->Count, QStringLiteral("9"));
  EXPECT_EQ(Frame->Percent->GetText(), QStringLiteral("9.091"));
}

// Switching rows by their check cell: without an automatic row nothing is distributed and
// the total is the fixed rows' sum; a switched-on catalogue row takes the rest.
TEST_F(AllocateMGN, CheckColumnSwitchesRows) {
  AddPlot(100, 3);
  Open();
  Type(Frame->Count, QStringLiteral("10"));
  EXPECT_EQ(Rows().first(), QStringLiteral("Да|М2||10|10"));
  ClickCheck(0);
  EXPECT_FALSE(Row(0)->Auto);
  EXPECT_EQ(Rows().first(), QStringLiteral("Нет|М2||3|3"));
  EXPECT_EQ(Frame->StatisticCount->GetText(), QStringLiteral("3"));
  EXPECT_EQ(Frame->StatisticPercent->GetText(), QStringLiteral("3"));
  ClickCheck(1);
  EXPECT_EQ(Rows()[1], QStringLiteral("Да|М3|Офис|7|7"));
  EXPECT_EQ(Frame->StatisticCount->GetText(), QStringLiteral("10"));
}

// The row editor: a row set to 0 people is proposed, when the editor opens again, with the
// number automatic distribution would give it; a number below the row's existing people is
// refused.
TEST_F(AllocateMGN, RowEditorProposesTheAutomaticNumberForAnEmptyRow) {
  AddPlot(100, 3);
  Open();
  Type(Frame->Count, QStringLiteral("10"));
  {
    TFr_kv_MGNPercentEdit editor;
    editor.SetItem(Row(0));
    EXPECT_EQ(editor.Count->GetText(), QStringLiteral("10"));
    Type(editor.Count, QStringLiteral("2"));
    EXPECT_EQ(editor.Percent->GetText(), QStringLiteral("2"));
    EXPECT_FALSE(Problems(&editor).isEmpty());  // below the row's existing 3
  }
  ClickCheck(1);  // the office kind shares the 7 beyond the existing 3: one at a time to the fewer
  EXPECT_EQ(Row(0)->Count.Value(), 5);
  EXPECT_EQ(Row(1)->Count.Value(), 5);
  {
    TFr_kv_MGNPercentEdit editor;
    editor.SetItem(Row(1));
    Type(editor.Count, QStringLiteral("0"));
    EXPECT_EQ(editor.Percent->GetText(), QStringLiteral("0"));
    EXPECT_TRUE(Problems(&editor).isEmpty());
    ASSERT_TRUE(editor.Save(true));
  }
  EXPECT_FALSE(Row(1)->Auto);
  EXPECT_TRUE(Row(1)->Manual);
  EXPECT_EQ(Row(1)->Count.Value(), 0);
  EXPECT_EQ(Row(0)->Count.Value(), 10);
  // switched on for the proposal: 5 again
  TFr_kv_MGNPercentEdit again;
  again.SetItem(Row(1));
  EXPECT_EQ(again.Count->GetText(), QStringLiteral("5"));
  EXPECT_EQ(again.Percent->GetText(), QStringLiteral("5"));
  EXPECT_FALSE(Row(1)->Auto);
}

struct MethodCase {
  int Method;
  std::vector<int> Converted;
};

// Six persons, the first of group 2, three wanted: the two new ones are placed by the
// chosen method among the five candidates.
TEST_F(AllocateMGN, ConfirmingPlacesByTheChosenMethod) {
  const MethodCase cases[] = {
      {1, {0, 1, 2}},  // from start: candidates 1 and 2
      {2, {0, 4, 5}},  // from end: candidates 4 and 5
      {3, {0, 2, 4}},  // proportional: d = 5/3, candidates at 1 and 3
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(c.Method);
    List.Items.clear();
    T_kv_EteItPlot* plot = AddPlot(6, 1);
    Open();
    Choose(c.Method);
    Type(Frame->Count, QStringLiteral("3"));
    ASSERT_TRUE(Frame->Save(true));
    EXPECT_EQ(Converted(plot), c.Converted);
    EXPECT_TRUE(plot->set_peoples_manually);
    EXPECT_TRUE(Questions.isEmpty());
  }
}

// Random with one candidate takes it; with a seed the same persons twice.
TEST_F(AllocateMGN, RandomMethodWithOneCandidateAndWithASeed) {
  T_kv_EteItPlot* single = AddPlot(2, 1);
  Open();
  EXPECT_EQ(Frame->AllocateMethod->GetText(), QStringLiteral("Случайным образом"));
  Type(Frame->Count, QStringLiteral("2"));
  ASSERT_TRUE(Frame->Save(true));
  EXPECT_EQ(Converted(single), (std::vector<int>{0, 1}));

  std::vector<int> chosen[2];
  for (std::vector<int>& out : chosen) {
    List.Items.clear();
    T_kv_EteItPlot* plot = AddPlot(20, 1);
    Open();
    static_cast<TmgnMethodRandom*>(Frame->Method(0))->Seed = 77;
    Type(Frame->Count, QStringLiteral("6"));
    ASSERT_TRUE(Frame->Save(true));
    out = Converted(plot);
  }
  EXPECT_EQ(chosen[0].size(), 6u);
  EXPECT_EQ(chosen[0], chosen[1]);
}

// A row too wide for every plot asks first; Yes places it anyway.
TEST_F(AllocateMGN, UnfittingRowAsksAndYesDistributes) {
  T_kv_EteItPlot* plot = AddPlot(10, 1);
  Open();
  ClickCheck(0);  // the existing kind keeps its one person
  ClickCheck(2);  // the wheelchair kind takes the rest
  ASSERT_EQ(Row(2)->TypicalName, QStringLiteral("Коляска"));
  Choose(1);
  Type(Frame->Count, QStringLiteral("3"));
  AnswerYes = false;
  EXPECT_FALSE(Frame->Save(true));
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Questions.front().contains(QStringLiteral("Коляска (М4 a=5.00, c=1.20, f=0.96)")));
  EXPECT_EQ(Converted(plot), std::vector<int>{0});
  AnswerYes = true;
  ASSERT_TRUE(Frame->Save(true));
  EXPECT_EQ(Converted(plot), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Person(plot, 1)->id_typical_pp, QStringLiteral("5b1a0d3e-0000-4000-8000-0000000000f2"));
  EXPECT_EQ(Person(plot, 2)->a.Value(), 5.0);
}

// The view's edit command opens the row editor under its caption; rows set by hand beyond
// the people on the plots block confirming.
TEST_F(AllocateMGN, RowEditorFromTheViewAndTooManyPeople) {
  AddPlot(100, 3);
  Open();
  QString caption;
  QTimer::singleShot(0, Frame.get(), [&] {
    auto* form = qobject_cast<Tkv_DataBaseDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    caption = form->windowTitle();
    auto* editor = form->findChild<TFr_kv_MGNPercentEdit*>();
    ASSERT_NE(editor, nullptr);
    Type(editor->Count, QStringLiteral("60"));
    form->Buttons->BtnYes->click();
    if (form->isVisible()) form->reject();
  });
  Frame->ProjectionTable->SelectItem(Row(1));
  Frame->ProjectionTable->BtnEdit->click();
  EXPECT_EQ(caption, QStringLiteral("Редектирование количества МГН"));
  EXPECT_EQ(Row(1)->Count.Value(), 60);
  EXPECT_TRUE(Row(1)->Manual);
  EXPECT_TRUE(Problems(Frame.get()).isEmpty());

  TFr_kv_MGNPercentEdit editor;
  editor.SetItem(Row(2));
  Type(editor.Count, QStringLiteral("60"));
  ASSERT_TRUE(editor.Save(true));
  EXPECT_EQ(Frame->StatisticCount->GetText(), QStringLiteral("123"));
  EXPECT_EQ(Problems(Frame.get()),
            QStringList{QStringLiteral("Желаемое общие количество МГН, чел: Общее количество МГН превышает количество "
                                       "людей на участках")});
}

// The rows and the table readable whole at the desktop's font sizes.
TEST_F(AllocateMGN, FitsAtDesktopFontSizes) {
  AddPlot(40, 2);
  kvtest::AtDesktopFontSizes([&](double) {
    Open();
    const QStringList clipped = kvtest::ClippedTexts(Frame.get());
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
  });
}

TEST_F(AllocateMGN, Screenshot) {
  AddPlot(40, 2);
  AddPlot(60, 3);
  Open();
  const QStringList clipped = kvtest::ClippedTexts(Frame.get());
  EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(Frame.get()), QStringLiteral("eteit_allocate_mgn")));
}

}  // namespace eteitmgn_test
