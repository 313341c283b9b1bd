// The person editor (values from the plot, typical projections, ranges) and the people table
// of a plot (cells, crowd rows, re-arranging), with their pictures.

#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit.h"

#include <QCheckBox>

#include "models/evacuation/eteit/gui/eteitplotedit_fixture.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinkedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotpeople.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_gridview.h"

namespace eteitpersonedit_test {

using namespace eteit_editors;

// Fixture for one plot 8 m long with three persons who start without values of their own. What a
// test sees in the editor or the table therefore comes from the plot until the test gives a person
// something else.
class PersonEdit : public EditorFixture {
protected:
  void SetUp() override {
    EditorFixture::SetUp();
    Plot = Calc->AddRect(QStringLiteral("5"), 0, 0, 2, 8, 0);
    Plot->LengthField() = 8.0;
    // Only a and the group differ from what a new plot has; c and the area are left alone, so the
    // 0.32 and 0.125 expected below are the plot's own starting values.
    Plot->a = 0.45;
    Plot->id_mobility_group = 2;
    Plot->people_count = 3;
    // The people are made from people_count, so the count has to be set first; Person(0) to
    // Person(2) rely on this call.
    Plot->ResetPeople();
  }
  T_kv_People* Person(int i) { return Plot->GetPeople()->GetPeople(i); }
  // The item is set before the window is shown, so the rows are already filled when it appears. A
  // failed ASSERT here leaves only this helper; the calling test runs on.
  void Open(T_kv_People* person) {
    Editor.SetItem(person);
    Editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor));
  }

  T_kv_EteItPlot* Plot = nullptr;
  TFr_kv_EteIt_PeopleEdit Editor;
};

// A person of no own parameters shows the plot's, every box ticked; saving keeps them null.
TEST_F(PersonEdit, ValuesFromThePlot) {
  Open(Person(1));
  EXPECT_EQ(Editor.windowTitle(), QStringLiteral("Параметры человека"));
  EXPECT_EQ(Editor.A->GetText(), QStringLiteral("0.45"));
  EXPECT_EQ(Editor.C->GetText(), QStringLiteral("0.32"));
  EXPECT_EQ(Editor.PeopleProjection->GetText(), QStringLiteral("0.125"));
  EXPECT_EQ(Editor.A->CheckBox()->text(), QStringLiteral("Из участка (0.45 м)"));
  EXPECT_EQ(Editor.PeopleProjection->CheckBox()->text(), QStringLiteral("Из участка (0.125 м²)"));
  EXPECT_EQ(Editor.MobilityGroup->CheckBox()->text(), QStringLiteral("Из участка (М2)"));
  EXPECT_EQ(Editor.MobilityGroup->ComboBox()->currentText(), QStringLiteral("М2 - Пожилые"));
  for (auto* edit : {Editor.A, Editor.C, Editor.PeopleProjection}) EXPECT_TRUE(edit->IsChecked());
  EXPECT_TRUE(Editor.MobilityGroup->IsChecked());
  EXPECT_TRUE(Editor.TypicalProjections->IsChecked());
  // Three people share the 8 m in four equal gaps of 2 m, so they stand at 2, 4 and 6; Person(1)
  // is the middle one.
  EXPECT_EQ(Editor.X->GetText(), QStringLiteral("4"));

  ASSERT_TRUE(Editor.Save(true));
  T_kv_People* p = Person(1);
  // A ticked box is stored as null, not as a copy of the number shown. Writing 0.45 here would
  // turn a value taken from the plot into the person's own.
  EXPECT_TRUE(p->a.IsNull());
  EXPECT_TRUE(p->c.IsNull());
  EXPECT_TRUE(p->people_projection.IsNull());
  EXPECT_TRUE(p->id_mobility_group.IsNull());
  EXPECT_TRUE(p->id_typical_pp.isEmpty());
  EXPECT_FALSE(p->IsIndividual());
}

// Typing a value clears its box; ticking it again brings the plot's value back; ticking the
// group's box selects the plot's group and stays ticked.
TEST_F(PersonEdit, OwnValuesAndBackToThePlot) {
  Open(Person(0));
  Type(Editor.A, QStringLiteral("0.55"));
  EXPECT_FALSE(Editor.A->IsChecked());
  Pick(Editor.MobilityGroup, QStringLiteral("М4"));
  EXPECT_FALSE(Editor.MobilityGroup->IsChecked());
  Type(Editor.X, QStringLiteral("1.5"));
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_EQ(Person(0)->a.Value(), 0.55);
  EXPECT_EQ(Person(0)->id_mobility_group.Value(), 4);
  EXPECT_EQ(Person(0)->x.Value(), 1.5);
  EXPECT_FALSE(Person(0)->IsXAuto());

  // The editor is emptied before the same person is opened again, so the steps below start from
  // the stored 0.55 and group 4.
  Editor.SetItem(nullptr);
  Open(Person(0));
  // The click goes 6 pixels from the left edge, onto the tick mark. A QCheckBox reacts only over
  // its mark and text, so the centre of a wide box could miss.
  QTest::mouseClick(Editor.A->CheckBox(), Qt::LeftButton, {}, QPoint(6, Editor.A->CheckBox()->height() / 2));
  EXPECT_TRUE(Editor.A->IsChecked());
  EXPECT_EQ(Editor.A->GetText(), QStringLiteral("0.45"));
  // Ticking moves the combo box from М4 back to М2. Picking a group by hand clears the tick, as
  // above, so this change made by the editor must not count as a pick.
  QTest::mouseClick(Editor.MobilityGroup->CheckBox(), Qt::LeftButton, {},
                    QPoint(6, Editor.MobilityGroup->CheckBox()->height() / 2));
  EXPECT_TRUE(Editor.MobilityGroup->IsChecked());
  EXPECT_EQ(Editor.MobilityGroup->ComboBox()->currentText(), QStringLiteral("М2 - Пожилые"));
  ASSERT_TRUE(Editor.Save(true));
  EXPECT_TRUE(Person(0)->a.IsNull());
  EXPECT_TRUE(Person(0)->id_mobility_group.IsNull());
  // X has no plot value to return to, so asking for one is an error and not a silent no-op.
  EXPECT_THROW(Editor.CalcValueCheckboxClick(Editor.X), Exception);
}

// A typical projection brings its group, area, a and c, their boxes cleared.
TEST_F(PersonEdit, TypicalProjectionFillsTheBody) {
  Open(Person(2));
  Pick(Editor.TypicalProjections, QStringLiteral("Офис"));
  EXPECT_FALSE(Editor.TypicalProjections->IsChecked());
  EXPECT_EQ(Editor.MobilityGroup->ComboBox()->currentText(), QStringLiteral("М3 - С опорой"));
  EXPECT_FALSE(Editor.MobilityGroup->IsChecked());
  EXPECT_EQ(Editor.A->GetText(), QStringLiteral("0.6"));
  EXPECT_EQ(Editor.C->GetText(), QStringLiteral("0.4"));
  EXPECT_EQ(Editor.PeopleProjection->GetText(), QStringLiteral("0.3"));
  for (auto* edit : {Editor.A, Editor.C, Editor.PeopleProjection}) EXPECT_FALSE(edit->IsChecked());
  ASSERT_TRUE(Editor.Save(true));
  // The projection's id is stored together with the values it brought, so the person holds group 3
  // and area 0.3 himself.
  EXPECT_EQ(Person(2)->id_typical_pp, OfficeID);
  EXPECT_EQ(Person(2)->id_mobility_group.Value(), 3);
  EXPECT_EQ(Person(2)->people_projection.Value(), 0.3);
}

// Row is the object name of an edit row, Text is what gets typed there, and Accepted means that
// the whole editor then reports no problem.
struct RangeCase {
  const char* Row;
  const char* Text;
  bool Accepted;
};

// X from 0 to the plot's length, a and c above 0.01, the area from 0.022 to 1.58.
TEST_F(PersonEdit, Ranges) {
  // Limits are tried on the bound and just beside it: 8 passes and 8.001 fails, so X includes its
  // end, while 0.01 fails and 0.0101 passes, so a and c exclude theirs.
  const RangeCase cases[] = {
      {"X", "0", true},          {"X", "8", true},           {"X", "8.001", false},
      {"A", "0.01", false},      {"A", "0.0101", true},      {"C", "0.01", false},
      {"C", "0.0101", true},     {"PeopleProjection", "0.022", true}, {"PeopleProjection", "1.58", true},
      {"PeopleProjection", "0.0219", false}, {"PeopleProjection", "1.5801", false},
  };
  Open(Person(0));
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(std::string(c.Row) + " " + c.Text);
    // Rows are found by object name; renaming one in the editor gives null here and ends the test.
    auto* row = Editor.findChild<TFr_kv_Edit*>(QString::fromLatin1(c.Row));
    ASSERT_NE(row, nullptr);
    const QString before = row->GetText();
    Type(row, QString::fromLatin1(c.Text));
    EXPECT_EQ(Problems(&Editor).isEmpty(), c.Accepted) << Problems(&Editor).join('\n').toStdString();
    // Problems looks at the whole editor, so a refused text left in place would make the next case
    // fail as well.
    Type(row, before);
  }
}

// The table: one row per person with the effective values, crowd rows yellow; "Расставить
// людей" places them anew.
TEST_F(PersonEdit, PeopleTableRowsAndArranging) {
  // Each person differs in one way: an own a, a place in the crowd, an own x. A value in the wrong
  // row or column would show.
  Person(0)->a = 0.7;
  Person(1)->MakeOutcome().InCrowd = true;
  Person(2)->SetX(1.0);
  TFr_kv_EteIt_PeoplesTableView view;
  view.SetTable(Plot->GetPeople());
  view.resize(700, 220);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(view.GetTitle(), QStringLiteral("Люди на участке"));
  EXPECT_EQ(view.ActRefresh->text(), QStringLiteral("Расставить людей"));
  EXPECT_EQ(view.ActRefresh->toolTip(), QStringLiteral("Расставить людей по участку"));

  TGridItems* items = view.GetGrid()->Items();
  ASSERT_EQ(items->Count(), 3);
  QStringList rows;
  // The cells read name, x, group, a, c, area. Person 0 shows his own 0.7 and the others the
  // plot's 0.45.
  for (int i = 0; i < items->Count(); ++i) rows << items->GetItem(i)->SubItems()->ToStringList().join('|');
  const QString n0 = Person(0)->Name(), n1 = Person(1)->Name(), n2 = Person(2)->Name();
  EXPECT_EQ(rows, (QStringList{n0 + "|2|М2|0.7|0.32|0.125", n1 + "|4|М2|0.45|0.32|0.125",
                               n2 + "|1|М2|0.45|0.32|0.125"}));

  for (int i = 0; i < items->Count(); ++i) {
    auto* row = static_cast<TDBGridItem*>(items->GetItem(i));
    const QColor base = view.GetGrid()->palette().color(QPalette::Base);
    TGridColors colors{base, Qt::black};
    // The colour handler is called directly. It gets the base colour and changes it only for a
    // crowd row, so an untouched colour means an ordinary row.
    view.GetGrid()->OnGetCellBrushColor(view.GetGrid(), 0, nullptr, row, colors);
    EXPECT_EQ(colors.BrushColor, row->DBItem() == Person(1) ? QColor(255, 255, 0) : base) << i;
  }
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&view), QStringLiteral("eteit_plot_people")));

  // a man moved by hand keeps his place, the others are placed anew
  Person(0)->PlaceAt(3.3);
  view.ActRefresh->trigger();
  // PlaceAt does not fix a place: the person put at 3.3 returns to his even share, 8 / 4 = 2. The
  // 1.0 given through SetX is kept.
  EXPECT_EQ(Person(0)->x.Value(), 2);
  EXPECT_EQ(Person(2)->x.Value(), 1);
}

TEST_F(PersonEdit, Screenshot) {
  // One own value makes the picture show a cleared box beside ticked ones. It is set before Open
  // because the editor reads the person there.
  Person(0)->c = 0.3;
  Editor.resize(560, 250);
  Open(Person(0));
  EXPECT_TRUE(kvtest::ClippedTexts(&Editor).isEmpty()) << kvtest::ClippedTexts(&Editor).join('\n').toStdString();
  EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&Editor), QStringLiteral("eteit_person_edit")));
}

}  // namespace eteitpersonedit_test

namespace eteitpersonedit_test {

// No caption of the three editors is cut at the desktop's font sizes.
TEST_F(PersonEdit, NothingIsCutAtTheDesktopsFont) {
  T_kv_EteItPlot* next = Calc->AddRect(QStringLiteral("6"), 0, 20, 2, 28, 0);
  // The link goes through an opening, so the link editor is checked with its opening rows showing.
  TkvPlotLink* link = Calc->LinkThrough(Plot, next, 1.0);
  kvtest::AtDesktopFontSizes([&](double) {
    // The editors are built anew inside the callback, so each pass lays them out under the font
    // size then in force. The order matters: the indexes below pair each editor with an item of
    // its own type.
    std::unique_ptr<TFr_kv_DataBaseItemEdit> editors[] = {std::make_unique<TFr_kv_PlotEdit>(),
                                                         std::make_unique<TFr_kv_PlotLinkEdit>(),
                                                         std::make_unique<TFr_kv_EteIt_PeopleEdit>()};
    editors[0]->SetItem(Plot);
    editors[1]->SetItem(link);
    editors[2]->SetItem(Person(0));
    for (auto& editor : editors) {
      SCOPED_TRACE(editor->objectName().toStdString());
      editor->show();
      // A failed ASSERT leaves the callback, skipping the remaining editors of this font size
      // only.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
      EXPECT_EQ(kvtest::ClippedTexts(editor.get()), QStringList());
    }
  });
}

}  // namespace eteitpersonedit_test
