// The rescue model's frames: the model frame's path grid following the selected plot's
// chain (and stopping on a loop), its result tabs over a model read from the stand-in,
// the plot editor's counts, floor and staff lists, the path editor's defaults, times,
// ladder and loop check, the result rows, the editor registry and the frames' pictures.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <unistd.h>

#include <memory>

#include "core/kv_classfactory.h"
#include "core/kv_errorlist.h"
#include "core/kv_xmldocument.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "db/kv_xmldataset.h"
#include "graphics/engine/kv_points.h"
#include "models/evacuation/rescue/gui/kv_fr_etsmodeledit.h"
#include "models/evacuation/rescue/gui/kv_fr_etspathedit.h"
#include "models/evacuation/rescue/gui/kv_fr_etsplotedit.h"
#include "models/evacuation/rescue/gui/kv_fr_etsresult.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"

namespace etsframes_test {

// Sends real key events instead of calling setText, so Qt treats the change as the user's own
// editing. The Delete key clears the old text even when the new text is empty, which is how the
// tests leave a field blank.
void Type(TFr_kv_Edit* edit, const QString& text) {
  edit->Edit()->selectAll();
  QTest::keyClick(edit->Edit(), Qt::Key_Delete);
  QTest::keyClicks(edit->Edit(), text);
}

// Chooses the combo's item as the user does (the activated signal follows).
void Choose(TFr_kv_ComboBox* combo, int index) {
  QComboBox* box = combo->ComboBox();
  box->setCurrentIndex(index);
  // setCurrentIndex does not emit activated by itself; Qt keeps that signal for the user's choice,
  // so it is raised by hand here.
  Q_EMIT box->activated(index);
}

// Clicks the middle of the tab's rectangle, so the page changes through the tab bar as for a user.
// The editor has to be shown first.
void ClickTab(QTabWidget* pages, int index) {
  QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(index).center());
}

void SetPoints(TkvDBGItem* item, const std::vector<TPoint3>& points) {
  TkvPoints* own = item->GetPoints();
  // The count is set first so that GetItem(i) finds a point for each index written below.
  own->SetCount(static_cast<int>(points.size()));
  for (size_t i = 0; i < points.size(); ++i) own->GetItem(static_cast<int>(i))->SetPoint(points[i]);
}

// A model with its plots and paths joined as partners, and the source of the items in the frame
// tests. Declare it before the frame under test: locals die in reverse order, so the frame then
// goes while the model still lives.
struct TRescue {
  TRescue() { Model->Plots()->SetPartner(Model->Paths()); }
  TkvEtsPlot* AddPlot(const QString& name, int nonMobile, int staff) {
    auto* plot = static_cast<TkvEtsPlot*>(Model->Plots()->AddItem());
    plot->SetName(name);
    // Each plot gets the same 4 by 3 rectangle; the tests tell plots apart by name, by counts and
    // by path.
    SetPoints(plot, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}});
    for (int i = 0; i < nonMobile; ++i) plot->GetPeoples()->AddItem();
    for (int i = 0; i < staff; ++i) plot->GetStaff()->AddItem();
    return plot;
  }
  TkvEtsPath* AddPath(const QString& name, const TPoint3& from, const TPoint3& to) {
    auto* path = static_cast<TkvEtsPath*>(Model->Paths()->AddItem());
    path->SetName(name);
    // Two points make one straight segment, so the path's length is the distance between them:
    // (1,1) to (4,5) gives 5.
    SetPoints(path, {from, to});
    return path;
  }
  // Owns what AddPlot and AddPath return; those raw pointers end with the model. It is built
  // before the constructor's body runs, so SetPartner already finds it there.
  std::unique_ptr<TkvEtsModel> Model = std::make_unique<TkvEtsModel>();
};

// Column 0 from the top row down, so a comparison checks the order of the rows as well as their
// names.
QStringList GridNames(TkvGridView* grid) {
  QStringList names;
  for (int i = 0; i < grid->Items()->Count(); ++i) names << grid->Items()->GetItem(i)->GetCellText(0);
  return names;
}

// Runs the event loop by hand, since the frames queue their refreshes. Several rounds let work
// that was posted during one round be done in the next.
void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// ---------------------------------------------------------------- model frame

TEST(EtsModelFrame, PathGridFollowsTheSelectedPlotsChain) {
  TRescue rescue;
  TkvEtsPlot* first = rescue.AddPlot("У1", 2, 2);
  TkvEtsPlot* second = rescue.AddPlot("У2", 1, 2);
  TkvEtsPath* a = rescue.AddPath("A", {1, 1, 0}, {11, 1, 0});
  TkvEtsPath* b = rescue.AddPath("B", {11, 1, 0}, {11, 7, 0});
  TkvEtsPath* other = rescue.AddPath("C", {2, 2, 0}, {3, 9, 0});
  // Two separate chains: У1 leads to A and then B, У2 leads to C alone. No path is shared, so a
  // row left over from the other plot would show up.
  first->SetPath(a);
  a->SetNextPath(b);
  second->SetPath(other);

  TFr_kv_SalvationModelEdit frame;
  frame.resize(1000, 500);
  frame.SetModel(rescue.Model.get());
  frame.show();
  Settle();
  // no results: the result tabs are hidden and not made
  EXPECT_FALSE(frame.Pages->isTabVisible(frame.Pages->indexOf(frame.TabResult)));
  EXPECT_FALSE(frame.Pages->isTabVisible(frame.Pages->indexOf(frame.TabPeopleResult)));
  EXPECT_EQ(frame.PlotResult(), nullptr);
  EXPECT_TRUE(frame.PlotsTableView->BtnAdd->isHidden());
  EXPECT_TRUE(frame.PathTableView->BtnAdd->isHidden());

  TkvGridView* plots = frame.PlotsTableView->GetGrid();
  TkvGridView* paths = frame.PathTableView->GetGrid();
  ASSERT_EQ(GridNames(plots), QStringList({"У1", "У2"}));
  // Column 3 names the path the plot leads to directly, here A and not the end of the chain.
  EXPECT_EQ(plots->Items()->GetItem(0)->GetCellText(3), "A");
  EXPECT_EQ(plots->Items()->GetItem(0)->GetCellText(6), "2");

  // Selecting the plot makes the frame walk from its path along the next paths; the grid lists
  // them in walking order, A before B.
  frame.PlotsTableView->SelectItem(first);
  Settle();
  EXPECT_EQ(GridNames(paths), QStringList({"A", "B"}));
  frame.PlotsTableView->SelectItem(second);
  Settle();
  EXPECT_EQ(GridNames(paths), QStringList({"C"}));

  // drawing a path onto the chain shows it; deleting it takes it away
  TkvEtsPath* d = rescue.AddPath("D", {3, 9, 0}, {8, 9, 0});
  other->SetNextPath(d);
  // A second change right after the link. The state must still be psPosted and the grid still old,
  // so no events may be processed between these changes and the checks below.
  d->SetSpeedWithPeople(kvDouble(50));
  // one queued refresh for the whole burst
  EXPECT_EQ(frame.PathGridState(), TFr_kv_SalvationModelEdit::psPosted);
  EXPECT_EQ(GridNames(paths), QStringList({"C"}));
  Settle();
  EXPECT_EQ(GridNames(paths), QStringList({"C", "D"}));
  EXPECT_EQ(frame.PathGridState(), TFr_kv_SalvationModelEdit::psIdle);
  // D was the next path of C, so once it is gone the walk from У2 ends at C again.
  rescue.Model->Paths()->DeleteItem(d, false);
  Settle();
  EXPECT_EQ(GridNames(paths), QStringList({"C"}));
  // a path away from the chain never shows
  rescue.AddPath("E", {30, 30, 0}, {40, 30, 0});
  Settle();
  EXPECT_EQ(GridNames(paths), QStringList({"C"}));
}

// Mended: the chain walk went round a loop of next paths for ever; it stops after as
// many steps as the table has paths.
TEST(EtsModelFrame, ChainWalkStopsOnALoop) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot("У1", 1, 2);
  TkvEtsPath* a = rescue.AddPath("A", {1, 1, 0}, {5, 1, 0});
  TkvEtsPath* b = rescue.AddPath("B", {5, 1, 0}, {5, 5, 0});
  TkvEtsPath* c = rescue.AddPath("C", {5, 5, 0}, {1, 1, 0});
  plot->SetPath(a);
  a->SetNextPath(b);
  b->SetNextPath(c);
  // Closes A, B, C back to A. The first two links are set the ordinary way, as they make no loop
  // yet.
  c->InLoad([&] { c->SetNextPath(a); });  // a stored loop: loading skips the check
  // The table has three paths, so the walk takes A, B and C and stops before it would take A a
  // second time.
  EXPECT_EQ(TFr_kv_SalvationModelEdit::ChainOf(plot).size(), 3u);
  TFr_kv_SalvationModelEdit frame;
  frame.SetModel(rescue.Model.get());
  frame.show();
  // The same loop once more, now through the selection and the queued refresh: each path must get
  // one row.
  frame.PlotsTableView->SelectItem(plot);
  Settle();
  EXPECT_EQ(GridNames(frame.PathTableView->GetGrid()), QStringList({"A", "B", "C"}));
}

// The order of destruction is turned round here: the frame is made outside the inner block, so the
// model dies at the block's end while the frame is still shown.
TEST(EtsModelFrame, ModelFreedBeforeTheFrame) {
  auto frame = std::make_unique<TFr_kv_SalvationModelEdit>();
  {
    TRescue rescue;
    rescue.AddPlot("У1", 1, 2);
    frame->SetModel(rescue.Model.get());
    frame->show();
    Settle();
  }
  // The frame has to drop its pointer when the model goes; the refresh after it then runs with no
  // model at all.
  EXPECT_EQ(frame->GetModel(), nullptr);
  frame->RefreshIfLoaded();
  frame.reset();  // the sanitizer sees any write into the freed model
}

TEST(EtsModelFrame, EditorsRegisteredThroughTheModel) {
  // Comes before RegisterEditors, which puts the editors into whatever factory it is given. The
  // local factory keeps the check apart from any other.
  InstallKvEtsEditors();
  T_kv_ClassFactory factory;
  TkvEtsModel::RegisterEditors(&factory);
  // The key is the item's class name and the answer is the meta object of its editor, so comparing
  // addresses is enough.
  EXPECT_EQ(factory.FindByName("TkvEtsPlot"), &TFr_kv_SalvationPlotEdit::staticMetaObject);
  EXPECT_EQ(factory.FindByName("TkvEtsPath"), &TFr_kv_SalvationPathEdit::staticMetaObject);
}

// ---------------------------------------------------------------- plot editor

TEST(EtsPlotEdit, CountsGiveTheTripsAndTheFloorTheAllowableTrips) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot("У1", 0, 0);
  TFr_kv_SalvationPlotEdit editor;
  editor.show();
  editor.SetItem(plot);
  Type(editor.PeoplesCount, "5");
  Type(editor.PersonalCount, "2");
  // Two staff carry one person per trip. 5 people and 2 staff make one pair and 5 trips; with 4
  // staff there are two pairs, and 5 / 2 is rounded up to 3.
  EXPECT_EQ(editor.MaxRunCount->GetText(), "5");
  Type(editor.PersonalCount, "4");
  EXPECT_EQ(editor.MaxRunCount->GetText(), "3");
  EXPECT_TRUE(editor.MaxRunCount->GetReadOnly());

  // Zero and a blank floor hide the allowable trips; floors above and below zero show them. The
  // cases run in one editor, so the field has to come back after being hidden.
  const struct {
    const char* Floor;
    bool Shown;
    QString Allowable;
  } floors[] = {{"0", false, ""}, {"2", true, "11"}, {"", false, ""}, {"-3", true, "8"}};
  for (const auto& f : floors) {
    SCOPED_TRACE(f.Floor);
    Type(editor.FloorNumber, f.Floor);
    EXPECT_EQ(!editor.AllowableRunCount->isHidden(), f.Shown);
    if (f.Shown) {
      EXPECT_EQ(editor.AllowableRunCount->GetText(), f.Allowable);
    }
  }
  // Saving writes what the last entries left: 5 people, 4 staff and floor -3 from the last case,
  // hence 8 allowable trips. The plot began with no people and no staff, so these items are made
  // from the typed counts.
  ASSERT_TRUE(editor.Save(false));
  EXPECT_EQ(plot->GetPeoples()->GetCount(), 5);
  EXPECT_EQ(plot->GetStaff()->GetCount(), 4);
  EXPECT_EQ(plot->GetMaxRunCount(), kvInt(3));
  EXPECT_EQ(plot->GetFloor(), kvInt(-3));
  EXPECT_EQ(plot->GetAllowableRunCount(), kvInt(8));
}

TEST(EtsPlotEdit, StaffListsFollowTheCountsAcrossTabs) {
  TRescue rescue;
  // The plot starts with two staff, so the 3 typed below asks the editor for one more person.
  TkvEtsPlot* plot = rescue.AddPlot("У1", 1, 2);
  TFr_kv_SalvationPlotEdit editor;
  editor.show();
  editor.SetItem(plot);
  Type(editor.NameEdit, "Palata");
  Type(editor.PersonalCount, "3");
  // Going to the staff tab brings the list into line with the typed count: three rows, and the
  // added person has a name too.
  ClickTab(editor.Pages, 1);
  ASSERT_EQ(editor.Pages->currentWidget(), editor.TabPersonal);
  TkvGridView* staff = editor.PersonalTableView->GetGrid();
  ASSERT_EQ(staff->Items()->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(staff->Items()->GetItem(i)->GetCellText(0).isEmpty());
  // Deletes from the editor's working list and not from the plot's own staff. On the way back to
  // the first tab the count is taken from this list, 3 - 1 = 2.
  editor.WorkingStaff()->DeleteItem(editor.WorkingStaff()->GetItem(2), false);
  ClickTab(editor.Pages, 0);
  EXPECT_EQ(editor.PersonalCount->GetText(), "2");
  // the plot changes only on save
  EXPECT_EQ(plot->GetStaff()->GetCount(), 2);
  EXPECT_EQ(plot->GetPeoples()->GetCount(), 1);
}

// The editor reports an odd staff count at level 4, while the model's validator gives its message
// about odd staff at level 3. Keep the two levels apart when changing either.
TEST(EtsPlotEdit, OddStaffIsAnErrorAtLevelFour) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot("У1", 1, 2);
  TFr_kv_SalvationPlotEdit editor;
  editor.show();
  editor.SetItem(plot);
  Type(editor.PersonalCount, "3");
  TkvErrorList errors;
  // CheckErrors answers false and puts the reason in the list. The exact count of 1 also shows
  // that the rest of the plot's fields pass.
  EXPECT_FALSE(editor.CheckErrors(&errors));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.GetItem(0)->Text(), kvsEtsOddStaff);
  EXPECT_EQ(errors.GetItem(0)->Level(), 4);
  Type(editor.PersonalCount, "4");
  // A fresh list, so that the earlier error cannot be mistaken for a new one.
  TkvErrorList none;
  EXPECT_TRUE(editor.CheckErrors(&none));
}

// ---------------------------------------------------------------- path editor

TEST(EtsPathEdit, StairDefaultsCrossTheRowsAndFollowTheType) {
  TRescue rescue;
  TkvEtsPath* path = rescue.AddPath("A", {0, 0, 0}, {3, 4, 0});
  path->SetType(kvInt(etsPathStairUp));
  // Both speeds are emptied, so the values seen in the editor below are its own defaults for a
  // stair going up and not stored ones.
  path->SetSpeedWithPeople(kvDouble());
  path->SetSpeedWithoutPeople(kvDouble());
  TFr_kv_SalvationPathEdit editor;
  editor.show();
  editor.SetItem(path);
  EXPECT_EQ(editor.SpeedWithPeople->GetText(), "20");
  EXPECT_EQ(editor.SpeedWithoutPeople->GetText(), "80");
  EXPECT_TRUE(editor.LadderHint->text().contains("По лестнице ВВЕРХ персонал с человеком поднимается"));
  // The ladder panel and the plain length field take each other's place: a stair shows the panel,
  // a horizontal path the length.
  EXPECT_FALSE(editor.LadderPanel->isHidden());
  EXPECT_TRUE(editor.Length->isHidden());
  // an untouched speed follows the type, a typed one stays
  Type(editor.SpeedWithoutPeople, "75");
  // Row 2 is the stair down and row 0 the horizontal path. The speed with a person goes from 20 to
  // 30 and then to 70, while the typed 75 outlives the change to the stair down.
  Choose(editor.PathTypeItems, 2);
  EXPECT_EQ(editor.SpeedWithPeople->GetText(), "30");
  EXPECT_EQ(editor.SpeedWithoutPeople->GetText(), "75");
  EXPECT_TRUE(editor.LadderHint->text().contains("По лестнице ВНИЗ персонал с человеком спускается"));
  Choose(editor.PathTypeItems, 0);
  EXPECT_EQ(editor.SpeedWithPeople->GetText(), "70");
  EXPECT_TRUE(editor.LadderPanel->isHidden());
  EXPECT_FALSE(editor.Length->isHidden());
}

TEST(EtsPathEdit, TimesAndLadderLength) {
  TRescue rescue;
  TkvEtsPath* path = rescue.AddPath("A", {0, 0, 0}, {10, 0, 0});
  path->SetType(kvInt(etsPathHorizontal));
  TFr_kv_SalvationPathEdit editor;
  editor.show();
  editor.SetItem(path);
  // Time is length divided by speed, shown to four decimals: 10 / 70 = 0.142857 becomes 0.1429,
  // and 0.00001 / 1 becomes 0. A zero or blank speed gives an empty time, so nothing is divided by
  // zero.
  const struct {
    const char* Length;
    const char* Speed;
    QString Time;
  } times[] = {{"10", "70", "0.1429"}, {"1", "16", "0.0625"}, {"0.00001", "1", "0"}, {"10", "0", ""}, {"10", "", ""}};
  for (const auto& t : times) {
    SCOPED_TRACE(std::string(t.Length) + " / " + t.Speed);
    Type(editor.Length, t.Length);
    Type(editor.SpeedWithPeople, t.Speed);
    EXPECT_EQ(editor.TimeWithPeople->GetText(), t.Time);
  }
  // Row 1 is the stair up; from here the length is entered through the projection and the height.
  Choose(editor.PathTypeItems, 1);
  // The ladder is the hypotenuse of projection and height: 3 and 4 give 5. A height of 10000 still
  // counts, and the root of 9 + 100000000 shows as 10000.0004. At 10001 the height drops out and
  // the projection's 3 is left.
  const struct {
    const char* Projection;
    const char* Height;
    QString Ladder;
  } ladders[] = {{"3", "4", "5"}, {"0", "0", "0"}, {"3", "10001", "3"}, {"3", "10000", "10000.0004"}};
  for (const auto& l : ladders) {
    SCOPED_TRACE(std::string(l.Projection) + " / " + l.Height);
    Type(editor.LadderProjection, l.Projection);
    Type(editor.LadderHeight, l.Height);
    EXPECT_EQ(editor.LadderLength->GetText(), l.Ladder);
    EXPECT_EQ(editor.Length->GetText(), l.Projection);  // the projection carries the length
  }
  // shown lengths must be above 0, the read-only ladder length too
  Type(editor.LadderProjection, "0");
  Type(editor.LadderHeight, "0");
  TkvErrorList errors;
  EXPECT_FALSE(editor.CheckErrors(&errors));
  bool ladderReported = false;
  // Looks for the error tied to the ladder length's own control. Zero projection and height may
  // bring other errors too, so neither count nor order is checked.
  for (int i = 0; i < errors.Count(); ++i) ladderReported = ladderReported || errors.GetItem(i)->Control() == editor.LadderLength;
  EXPECT_TRUE(ladderReported);
  Type(editor.LadderProjection, "3");
  Type(editor.LadderHeight, "4");
  TkvErrorList none;
  // With 3 and 4 the ladder is 5, above zero again. Should the check fail, the first error's text
  // is printed with it.
  EXPECT_TRUE(editor.CheckErrors(&none)) << (none.Count() ? none.GetItem(0)->Text().toStdString() : "");
}

TEST(EtsPathEdit, TargetsOutsideFirstAndLoopsReported) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot("У1", 1, 2);
  TkvEtsPath* a = rescue.AddPath("A", {1, 1, 0}, {4, 5, 0});
  TkvEtsPath* b = rescue.AddPath("B", {4, 5, 0}, {9, 5, 0});
  plot->SetPath(a);
  a->SetNextPath(b);
  TFr_kv_SalvationPathEdit editor;
  editor.show();
  editor.SetItem(b);
  // The way outside comes first, then the other paths; B itself is not offered as its own target.
  // B leads nowhere yet, so row 0 is selected.
  EXPECT_EQ(editor.PathTo->GetItemTexts(), QStringList({kvsEtsToOutside, "A"}));
  EXPECT_EQ(editor.PathTo->GetItemIndex(), 0);
  // B's own length, from (4,5) to (9,5).
  EXPECT_EQ(editor.Length->GetText(), "5");
  // A starts 5 m away from B's start
  Type(editor.Length, "7");
  // Choosing A measures from B's start (4,5) to A's start (1,1): 3 and 4 give 5. B's own length is
  // 5 as well, so the 7 typed before is what proves that the field is written anew.
  Choose(editor.PathTo, 1);
  EXPECT_EQ(editor.Length->GetText(), "5");
  // A → B → A closes a loop
  TkvErrorList errors;
  // The choice itself is allowed; the loop is reported by the check, as one error tied to the
  // target combo.
  EXPECT_FALSE(editor.CheckErrors(&errors));
  ASSERT_EQ(errors.Count(), 1);
  EXPECT_EQ(errors.GetItem(0)->Text(), "Соединение пути спасения 'B' с 'A' зацикливает эвакуационный путь");
  EXPECT_EQ(errors.GetItem(0)->Level(), 4);
  EXPECT_EQ(errors.GetItem(0)->Control(), editor.PathTo);
  // "На улицу" keeps the path's own length
  Type(editor.Length, "7");
  // Leaving for outside breaks the loop and puts B's own 5 back over the typed 7.
  Choose(editor.PathTo, 0);
  EXPECT_EQ(editor.Length->GetText(), "5");
  TkvErrorList none;
  EXPECT_TRUE(editor.CheckErrors(&none));
}

// ---------------------------------------------------------------- results

std::unique_ptr<TkvXMLDataSet> Rows(const QString& xml) {
  auto document = std::make_unique<TkvXMLDocument>();
  // EXPECT and not ASSERT: googletest allows its ASSERT macros only in functions that return void.
  EXPECT_TRUE(document->LoadFromString(xml));
  auto rows = std::make_unique<TkvXMLDataSet>();
  // release() gives the document up to the data set, so nothing here frees it afterwards.
  rows->OpenRead(document.release(), nullptr, TkvDataSet::dmTable);
  return rows;
}

// One result row: a person, the plot they start from, a path and the time t. t_pr is the same in
// each row, so the tests tell rows apart by t.
QString ResultRow(const QString& people, const QString& plot, const QString& path, const QString& t) {
  return QStringLiteral(
             "<Item><id_people>%1</id_people><id_plot_salvations>%2</id_plot_salvations>"
             "<id_track_salvation>%3</id_track_salvation><t>%4</t><t_pr>0.5</t_pr></Item>")
      .arg(people, plot, path, t);
}

// Three plots with different results. The first person of У1 has two rows on A, 2.5 and 1.5; the
// second has one row whose path id matches nothing. У2 has a row on A though it has no path of its
// own, and У3 has a path but no results. Both result tests rest on these times, so a change here
// moves their expected rows.
struct TResults : TRescue {
  TResults() {
    First = AddPlot("У1", 2, 2);
    Second = AddPlot("У2", 1, 2);
    Quiet = AddPlot("У3", 1, 2);
    A = AddPath("A", {1, 1, 0}, {11, 1, 0});
    First->SetPath(A);
    Quiet->SetPath(AddPath("Q", {2, 2, 0}, {2, 8, 0}));
    TkvEtsPeople* p1 = First->GetPeoples()->GetEtsPeople(0);
    TkvEtsPeople* p2 = First->GetPeoples()->GetEtsPeople(1);
    TkvEtsPeople* s = Second->GetPeoples()->GetEtsPeople(0);
    // The ids are read from the items just made, so the plots, people and paths must exist before
    // the rows are written.
    const QString xml = QStringLiteral("<RudodedTable>") + ResultRow(p1->GetID(), First->GetID(), A->GetID(), "2.5") +
                        ResultRow(p1->GetID(), First->GetID(), A->GetID(), "1.5") +
                        ResultRow(p2->GetID(), First->GetID(), "{no-such-path}", "4") +
                        ResultRow(s->GetID(), Second->GetID(), A->GetID(), "7") + QStringLiteral("</RudodedTable>");
    auto rows = Rows(xml);
    Model->Results()->Load(rows.get());
  }
  // Borrowed from the model in the base class, which owns them.
  TkvEtsPlot* First;
  TkvEtsPlot* Second;
  TkvEtsPlot* Quiet;
  TkvEtsPath* A;
};

TEST(EtsResultFrames, PeopleLatestFirstWithTheirPathRows) {
  // Four people are in the model, but the one in У3 has no result and so gets no row.
  TResults r;
  TFr_kv_SalvationPeoplesResult frame;
  frame.show();
  frame.Fill(r.Model.get());
  TkvGridView* people = frame.TablePeoples->TableControl();
  // staff without results get no row; the latest rescued comes first and is selected
  ASSERT_EQ(people->Items()->Count(), 3);
  EXPECT_EQ(people->Items()->GetItem(0)->GetCellText(0), r.Second->GetPeoples()->GetItem(0)->GetName());
  // Plot and path are taken from the result row: У2 itself leads to no path, yet its person shows
  // A.
  EXPECT_EQ(people->Items()->GetItem(0)->GetCellText(1), "У2 - A");
  EXPECT_EQ(people->Items()->GetItem(0)->GetCellText(2), "7");
  EXPECT_EQ(people->SelectedIndex(), 0);
  // a path id matching no path: "Нет данных", also with the plot known
  EXPECT_EQ(people->Items()->GetItem(1)->GetCellText(1), "Нет данных");
  EXPECT_EQ(people->Items()->GetItem(2)->GetCellText(1), "У1 - A");
  // Selecting a person fills the lower table with that person's rows, here both of those on A.
  people->SetSelectedIndex(2);
  TkvGridView* path = frame.TableEvacuationPath->TableControl();
  ASSERT_EQ(path->Items()->Count(), 2);
  EXPECT_EQ(path->Items()->GetItem(0)->GetCellText(1), "A");
  EXPECT_EQ(path->Items()->GetItem(0)->GetCellText(2), "2.5");
  EXPECT_EQ(path->Items()->GetItem(1)->GetCellText(2), "1.5");
  // Moving to the person with the unknown path replaces the two rows with one, which says that
  // there is no data.
  people->SetSelectedIndex(1);
  ASSERT_EQ(path->Items()->Count(), 1);
  EXPECT_EQ(path->Items()->GetItem(0)->GetCellText(1), "Нет данных");
  EXPECT_FALSE(frame.IsEmpty());
  // Clearing must empty the lower table as well, not just the list of people.
  frame.Clear();
  EXPECT_TRUE(frame.IsEmpty());
  EXPECT_EQ(path->Items()->Count(), 0);
}

TEST(EtsResultFrames, PlotRowsAndThePeopleOfTheSelectedPlot) {
  TResults r;
  TFr_kv_SalvationPlotResult frame;
  frame.show();
  frame.Fill(r.Model.get());
  TkvGridView* plots = frame.TablePlots->TableControl();
  ASSERT_EQ(plots->Items()->Count(), 3);
  // The first plot is selected without any click, so the tables below are filled right after Fill.
  EXPECT_EQ(plots->SelectedIndex(), 0);
  EXPECT_EQ(plots->Items()->GetItem(0)->GetCellText(4), "4");  // t_рсп: the largest time
  // a plot without results: empty t_рсп, its path's lengths still shown
  TGridItem* quiet = plots->Items()->GetItem(2);
  EXPECT_EQ(quiet->GetCellText(4), "");
  EXPECT_FALSE(quiet->GetCellText(5).isEmpty());
  EXPECT_FALSE(quiet->GetCellText(6).isEmpty());
  EXPECT_FALSE(quiet->GetCellText(7).isEmpty());
  TkvGridView* people = frame.TablePlotPeoples->TableControl();
  ASSERT_EQ(people->Items()->Count(), 2);
  // Within the plot the latest comes first here too: 4 stands before 2.5.
  EXPECT_EQ(frame.TablePlotPeoples->ResultAt(0)->T, kvDouble(4.0));
  EXPECT_FALSE(people->Columns()->GetItem(TFr_kv_SalvationPeopleResultTableView::colPath)->Visible());
  // The choice runs on downwards: plot, its first person, that person's path rows. The person with
  // time 4 has one row.
  EXPECT_EQ(frame.TableEvacuationPath->TableControl()->Items()->Count(), 1);
  plots->SetSelectedIndex(1);
  ASSERT_EQ(people->Items()->Count(), 1);
  // У3 has no results, so both lower tables must become empty and not keep what У2 left there.
  plots->SetSelectedIndex(2);
  EXPECT_EQ(people->Items()->Count(), 0);
  EXPECT_EQ(frame.TableEvacuationPath->TableControl()->Items()->Count(), 0);
}

// ---------------------------------------------------------------- pictures

TEST(EtsFramePictures, EditorsAndResults) {
  // The snapshots are compared with stored references, so the fixture's names and numbers and the
  // fixed window sizes belong to the pictures. Changing one of them calls for new references.
  TResults r;
  // A floor other than zero makes the plot editor show the allowable trips, so that field is in
  // the picture as well.
  r.First->SetFloor(kvInt(2));
  TkvEtsPath* stair = r.AddPath("Лестница", {11, 1, 0}, {11, 5, 0});
  stair->SetType(kvInt(etsPathStairUp));
  // The stair runs 4 in plan and rises 3, which gives a ladder of 5.
  stair->SetLadderHeight(kvDouble(3));
  r.A->SetNextPath(stair);
  {
    TFr_kv_SalvationPlotEdit editor;
    editor.resize(900, 330);
    editor.show();
    editor.SetItem(r.First);
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&editor), "ets_plot_edit"));
  }
  {
    TFr_kv_SalvationPathEdit editor;
    editor.resize(900, 480);
    editor.show();
    editor.SetItem(stair);
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&editor), "ets_path_edit"));
  }
  {
    TFr_kv_SalvationModelEdit frame;
    frame.resize(1200, 400);
    frame.SetModel(r.Model.get());
    frame.show();
    frame.PlotsTableView->SelectItem(r.First);
    // The path grid is filled by a queued refresh; without this wait the picture could be taken
    // before its rows are there.
    Settle();
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), "ets_model_frame"));
  }
  {
    TFr_kv_SalvationPlotResult frame;
    frame.resize(1200, 400);
    frame.show();
    frame.Fill(r.Model.get());
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), "ets_plot_result"));
  }
  {
    TFr_kv_SalvationPeoplesResult frame;
    frame.resize(1000, 300);
    frame.show();
    frame.Fill(r.Model.get());
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), "ets_peoples_result"));
  }
}

}  // namespace etsframes_test

// ---------------------------------------------------------------- with results from the server

namespace etsframes_server_test {

// Used for the model and for the call before saving. The insert in Store spells the schema out
// again, so the two have to change together.
const QString Schema = QStringLiteral("sh_computing_ete_it");

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// A calculation of the owner with one plot (two people, a path) saved and one result per
// person stored as the server's calculation leaves them.
class EtsModelFrameServer : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be asked for here before the connection is made.
    if (IsSkipped() || HasFatalFailure()) return;
    // A new user for each test; TearDown finds what the test left by this id.
    FUser = NewId();
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-rescue-frames-%1").arg(getpid()));
    FConnection->SetSessionUser(QString::fromStdString(FUser), QString::fromStdString(kvtest::RecordSessionKey(FUser)));
    // The last argument, false, keeps the setting for the session and not just one transaction, so
    // the later calls on this same connection see it.
    Exec("SELECT set_config('var.oper_ip', '127.0.0.1', false);");
    FCalc = NewId();
    // A failed assertion in SetUp keeps the test's body from running without its calculation.
    ASSERT_EQ(Exec("SELECT sh_computing.fn_kv_calc_file_save('" + FUser + "', '127.0.0.1', '" + FCalc +
                   "', NULL, 'Спасение', 8);"),
              QString());
  }
  void TearDown() override {
    // The model's connection is closed first; the clean-up then uses the fixture's own one, which
    // must still be open, so the base TearDown comes last. An empty FUser means that SetUp stopped
    // early and there is nothing to delete.
    FConnection.reset();
    if (FConn && !FUser.empty()) Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FUser + "'");
    kvtest::DbTest::TearDown();
  }
  QString Exec(const std::string& sql) {
    QString error;
    TkvQuery q(nullptr, FConnection.get());
    q.MapServerErrors = false;
    // An error that carries no text becomes "?", so an empty result means success and callers can
    // compare with QString().
    q.OnError = [&](QObject*, const QString& text) { error = text.isEmpty() ? QStringLiteral("?") : text; };
    q.ExecSQL(QString::fromStdString(sql));
    return error;
  }
  // Each call gives a new model tied to the stored calculation but with nothing loaded. Store
  // writes through one and the test reads through another, so what the frame shows has come from
  // the database.
  std::unique_ptr<TkvEtsModel> Model() {
    auto model = std::make_unique<TkvEtsModel>();
    model->SetSchemeName(Schema);
    model->SetConnection(FConnection.get());
    model->SetCalcID(QString::fromStdString(FCalc));
    return model;
  }
  void Store() {
    auto model = Model();
    auto* plot = static_cast<TkvEtsPlot*>(model->Plots()->AddItem());
    plot->SetName(QStringLiteral("У1"));
    etsframes_test::SetPoints(plot, {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {0, 3, 0}});
    plot->GetPeoples()->AddItem();
    plot->GetPeoples()->AddItem();
    plot->GetStaff()->AddItem();
    plot->GetStaff()->AddItem();
    auto* path = static_cast<TkvEtsPath*>(model->Paths()->AddItem());
    etsframes_test::SetPoints(path, {{1, 1, 0}, {11, 1, 0}});
    plot->SetPath(path);
    // Runs before the model is saved, and its failure ends Store at once.
    ASSERT_EQ(Exec("SELECT " + Schema.toStdString() + ".fn_kv_calc_before_iu('" + FCalc + "');"), QString());
    // The plot, its people and the path are saved before the results below, which refer to them by
    // id.
    model->SaveToBase();
    // Raised before each use, so the first person gets time 1 and the second time 2.
    int n = 0;
    for (TkvDBItem* person : {plot->GetPeoples()->GetItem(0), plot->GetPeoples()->GetItem(1)})
      Scalar("INSERT INTO sh_computing_ete_it.tbl_kv_sys_salvation_people_results "
             "(id_calc, id_people, id_plot_salvations, id_track_salvation, t, t_pr) VALUES ('" +
             FCalc + "', '" + person->GetID().toStdString() + "', '" + plot->GetID().toStdString() + "', '" +
             path->GetID().toStdString() + "', " + std::to_string(++n) + ", 0.5)");
  }

  std::string FUser, FCalc;
  std::unique_ptr<TkvConnection> FConnection;
};

TEST_F(EtsModelFrameServer, ResultTabsOnlyWithResultsAndMadeOnce) {
  Store();
  auto model = Model();
  TFr_kv_SalvationModelEdit frame;
  // The frame gets the model before anything is loaded, so the tabs have to follow the two loads
  // below by themselves.
  frame.SetModel(model.get());
  frame.show();
  // false loads without results: the tabs stay hidden and their frames are not made.
  model->LoadFromBase(false);
  EXPECT_FALSE(frame.Pages->isTabVisible(frame.Pages->indexOf(frame.TabResult)));
  EXPECT_EQ(frame.PeoplesResult(), nullptr);

  model->LoadFromBase(true);
  ASSERT_TRUE(model->WithResults());
  EXPECT_TRUE(frame.Pages->isTabVisible(frame.Pages->indexOf(frame.TabResult)));
  EXPECT_TRUE(frame.Pages->isTabVisible(frame.Pages->indexOf(frame.TabPeopleResult)));
  // Kept to be compared after the refresh, which has to fill the same frames again and not make
  // new ones.
  TFr_kv_SalvationPlotResult* plots = frame.PlotResult();
  TFr_kv_SalvationPeoplesResult* people = frame.PeoplesResult();
  ASSERT_TRUE(plots && people);
  EXPECT_EQ(plots->TablePlots->TableControl()->Items()->Count(), 1);
  ASSERT_EQ(people->TablePeoples->RowCount(), 2);
  // the latest rescued first
  EXPECT_EQ(people->TablePeoples->ResultAt(0)->T, kvDouble(2.0));
  // The plot's time is the larger of its people's 1 and 2.
  EXPECT_EQ(plots->TablePlots->TableControl()->Items()->GetItem(0)->GetCellText(4), "2");

  frame.RefreshIfLoaded();
  EXPECT_EQ(frame.PlotResult(), plots);
  EXPECT_EQ(frame.PeoplesResult(), people);
  // Loading without results undoes the step before: the tabs hide and the getters return null
  // again, so the pointers kept above are of no more use.
  model->LoadFromBase(false);
  EXPECT_EQ(frame.PlotResult(), nullptr);
  EXPECT_FALSE(frame.Pages->isTabVisible(frame.Pages->indexOf(frame.TabPeopleResult)));
}

}  // namespace etsframes_server_test

namespace etsframes_test {

// A person added through the staff list's dialog and one whose dialog is cancelled.
TEST(EtsPlotEdit, PersonAddedAndCancelledThroughTheListDialog) {
  TRescue rescue;
  TkvEtsPlot* plot = rescue.AddPlot("У1", 1, 2);
  TFr_kv_SalvationPlotEdit editor;
  editor.resize(900, 400);
  editor.show();
  editor.SetItem(plot);
  ClickTab(editor.Pages, 1);
  // Confirming comes first and takes the staff from 2 to 3; cancelling then has to leave it at 3,
  // so both rounds expect the same count.
  for (const bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    QString caption;
    // Set before the button is clicked, because the click does not return while the modal dialog
    // is open. The timer fires inside the dialog's own event loop and answers it from there.
    QTimer::singleShot(200, [&] {
      auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      caption = dialog->windowTitle();
      auto* person = qobject_cast<TFr_kv_SalvationPeopleEdit*>(dialog->Editor());
      ASSERT_TRUE(person);
      Type(person->NameEdit, "Ivanov");
      if (confirm)
        QTest::mouseClick(dialog->GetYesButton(), Qt::LeftButton);
      else
        QTest::mouseClick(dialog->GetNoButton(), Qt::LeftButton);
    });
    // Returns once the dialog has been closed, so the caption captured by reference is still alive
    // when the timer's code writes it.
    QTest::mouseClick(editor.PersonalTableView->BtnAdd, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Добавление человека"));
    EXPECT_EQ(editor.WorkingStaff()->GetCount(), 3);
  }
  // The new person stands after the two existing ones and has the name typed in the confirmed
  // round.
  EXPECT_EQ(editor.WorkingStaff()->GetItem(2)->GetName(), "Ivanov");
  // Going back to the first tab takes the count from the working list, so a person added through
  // the dialog shows there too.
  ClickTab(editor.Pages, 0);
  EXPECT_EQ(editor.PersonalCount->GetText(), "3");
}

}  // namespace etsframes_test
