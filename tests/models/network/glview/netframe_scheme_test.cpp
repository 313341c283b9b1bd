// The "Схема" tab of both network editors, driven as a user does: segments picked on the
// OpenGL panel with the mouse, the Ctrl keys and the bar's buttons, the search, the metafile
// save, the inflowing-segment window, the image panel's bars. No server: a new calculation
// in edit mode (or view mode set by hand) over a tree the test fills.

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "calc/kv_test_mobilitygroups.h"
#include "models/common/gui/kv_schemecommands.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/network/gui/u_f_net_model_plot.h"
#include "models/network/gui/u_fr_net_model.h"
#include "models/network/gui/u_fr_net_model_childrens.h"
#include "models/network/gui/u_fr_net_ms_model.h"
#include "models/network/gui/u_gl_net_model.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_pointer.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace netframe_scheme_test {

// Rows are linked by id, not by position: parent names the id of the row that this one flows into,
// and an end has none. The number is only the label shown to the user and may repeat, so the tests
// look segments up by id.
struct TRow {
  std::string id, parent, number;
  bool opening = false;
};

// Works for the calculation of either editor, because the segment type comes from Calc::TPlot. It
// builds the segments, hands their ownership to the calculation, links them into a tree and only
// then rebuilds the ordinary list.
template <class Calc>
void Fill(Calc& c, const std::vector<TRow>& rows) {
  std::vector<std::unique_ptr<typename Calc::TPlot>> list;
  for (const TRow& r : rows) {
    auto s = std::make_unique<typename Calc::TPlot>();
    s->id = QString::fromStdString(r.id);
    s->id_parent = QString::fromStdString(r.parent);
    s->number = QString::fromStdString(r.number);
    s->type_index = r.opening ? kv_net_opening_type : 0;
    // type_plot is derived from type_index, so the index has to be set first for the two to agree.
    s->type_plot = kv_net_type_code(s->type_index);
    s->length = 10;
    s->width = 2;
    s->people_count = 5;
    // Only a segment type that has a time_start member gets it set; for a type without one the
    // line is dropped at compile time, which lets one template serve both calculations.
    if constexpr (requires { s->time_start; }) s->time_start = 0;
    list.push_back(std::move(s));
  }
  c.set_segments(std::move(list));
  // A failed assert returns from Fill alone, so the ordinary list is then not rebuilt and the
  // caller carries on.
  ASSERT_TRUE(c.build_tree());
  c.rebuild_ordinary_list();
}

// Two ends; "12" flows through the opening "12д" into "1"; two start segments numbered "5".
std::vector<TRow> Tree() {
  // Seven rows, one of them an opening. The counts in the tests follow from this: one delete
  // leaves 6 segments and 6 layout nodes, one add makes 8. s5a and s5b share the number "5" but
  // sit under different parents, so an action that looked segments up by number could hit the
  // wrong one.
  return {{"r1", "", "1"},       {"r2", "", "2"},       {"o12", "r1", "12д", true},
          {"s12", "o12", "12"},  {"s5a", "s12", "5"},   {"s5b", "r2", "5"},
          {"s7", "s12", "7"}};
}

const std::vector<kvtest::GroupRow>& Groups() {
  static const std::vector<kvtest::GroupRow> rows = {
      {1, QStringLiteral("М1"), QStringLiteral("Без ограничений"), 0.1, 1, {true, true, true, true, true, true}}};
  return rows;
}

// Fixture shared by both editors: the calculation type is taken from what the frame's calc pointer
// leads to, with the reference removed so that it can be used as a class. Each test gets a newly
// shown frame, and helpers such as Pick, Key and Dialogs act on its scheme panel and windows.
template <class Frame>
class NetSchemeTab : public ::testing::Test {
protected:
  using TCalc = std::remove_reference_t<decltype(*std::declval<Frame&>().calc)>;

  // The font and the two scheme view factories are set before the frame exists, so they are in
  // place when it first shows its tab. If an assert fails here, gtest skips the test body but
  // still runs TearDown.
  void SetUp() override {
    TkvSchemeFont::set_shared_face(QStringLiteral("Liberation Sans"));
    RegisterNetModelSchemeView();
    RegisterNetMsModelSchemeView();
    ASSERT_TRUE(FDir.isValid());
    kvtest::LoadGroupsFromCache(GetMobilityGroups(false), FDir.filePath(QStringLiteral("groups.kvc")), Groups());
    // Messages go into the F lists instead of a message box that would wait for a user. The
    // answerer that was set before is kept so that TearDown can put it back.
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(FErrors, FInfos, FQuestions, FAnswerYes));
    FPlot = std::make_unique<Tf_net_model_plot>();
    FRange = std::make_unique<Tf_range_select>();
    FPick = std::make_unique<Tf_net_model_childrens>();
    FMsPick = std::make_unique<Tf_net_ms_model_childrens>();
    FList = std::make_unique<Tf_net_model_childrens_list>();
    FMsList = std::make_unique<Tf_net_ms_model_childrens_list>();
    FFrame = std::make_unique<Frame>();
    FFrame->resize(900, 560);
    FFrame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FFrame.get()));
    FFrame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FFrame.get()));
    FFrame->edit_calc(QString(), QStringLiteral("folder"), {});
  }
  // Undoes SetUp: the frame goes first, then the dialogs in the reverse order of their creation.
  // The answerer, the view factories and the font are shared by the whole process, so they must be
  // put back or the next test would inherit them.
  void TearDown() override {
    FFrame.reset();
    FMsList.reset();
    FList.reset();
    FMsPick.reset();
    FPick.reset();
    FRange.reset();
    FPlot.reset();
    SetKvMessageAnswerer(FOldAnswerer);
    kv_set_net_scheme_view_factory<Raraduru_net_model_calc>({});
    kv_set_net_scheme_view_factory<Raraduru_net_ms_model_calc>({});
    TkvSchemeFont::set_shared_face(QStringLiteral("Tahoma"));
  }

  TCalc& Calc() { return *FFrame->calc; }
  Tj_fr_sb_control_* Bar() { return FFrame->sb_plots_shema; }
  // The tree loaded as the grid's actions leave it, then the tab shown.
  void Load(const std::vector<TRow>& rows) {
    Fill(Calc(), rows);
    FFrame->fill_segment_grid();
    // Set by hand because Fill bypasses the editor's own actions. The flag tells the tab that the
    // scheme is out of date, and showing the tab takes it back to false.
    Calc().modified = true;
    ShowTab();
  }
  // Goes to the other page first because QTabWidget reports a change only when the current page
  // really changes. Selecting the scheme page while it is already current would not run the
  // refresh.
  void ShowTab() {
    FFrame->pc_net_model->setCurrentWidget(FFrame->th_calc);
    FFrame->pc_net_model->setCurrentWidget(FFrame->th_chart);
    Paint();
  }
  // Null as long as the frame has no scheme panel, so tests assert it after Load, before Middle or
  // Pick use it.
  IkvNetSchemeView* ViewIf() { return dynamic_cast<IkvNetSchemeView*>(FFrame->scheme_panel); }
  TkvGLSchemeCanvas* Canvas() { return dynamic_cast<TkvGLSchemeCanvas*>(FFrame->scheme_panel); }
  // Events are processed before the canvas is looked up, so a panel created or hidden by them is
  // seen in its new state. With no visible canvas the result is a null image, and the call still
  // serves to run pending events.
  QImage Paint() {
    QApplication::processEvents();
    TkvGLSchemeCanvas* canvas = Canvas();
    return canvas && canvas->isVisible() ? canvas->grabFramebuffer() : QImage();
  }
  // The index holds only while the segment list stays as it is. After an add, delete or edit, ask
  // again by id instead of keeping the old number.
  int32_t IndexOf(const char* id) { return Calc().index_of_segment_id(QString::fromLatin1(id)); }
  // The widget point of a segment's box middle.
  QPoint Middle(int32_t i) {
    // Halving is done in whole scheme units, so edges 10 and 25 give 17. The result goes through
    // the present zoom and pan, so a point taken before a wheel step or a new layout may no longer
    // lie on the segment.
    const TkvNetRect& r = Calc().segment(i)->rect;
    int32_t x = 0, y = 0;
    ViewIf()->picture_to_widget((r.left + r.right) / 2, (r.top + r.bottom) / 2, x, y);
    return {x, y};
  }
  // Picks a segment with the mouse: over it, press, release.
  void Pick(int32_t i) {
    QWidget* panel = FFrame->scheme_panel;
    const QPoint p = Middle(i);
    kvtest::SendMove(panel, p);
    QTest::mousePress(panel, Qt::LeftButton, {}, p);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, p);
    Paint();
  }
  void Key(Qt::Key key) { QTest::keyClick(FFrame->scheme_panel, key, Qt::ControlModifier); }
  // Runs `act`; every dialog of the editors that shows meanwhile is noted by its title and
  // handed to `answer` (which must close it; none: cancelled). A dialog opened while another
  // is answered is answered too.
  QStringList Dialogs(const std::function<void()>& act, const std::function<void(QDialog*)>& answer = {}) {
    QStringList shown;
    const std::vector<QDialog*> dialogs = {FPlot.get(), FRange.get(), FPick.get(), FMsPick.get(),
                                           FList.get(), FMsList.get()};
    // Dialogs whose answer is still running. A tick that arrives meanwhile passes over them, so
    // one showing is not answered twice. The entry is removed afterwards, so a dialog shown again
    // later is noted again.
    std::vector<QDialog*> answering;
    // Declared after the lists its handler refers to, so on return it is destroyed before them and
    // cannot fire into dead variables.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QDialog* d : dialogs) {
        if (!d->isVisible() || std::find(answering.begin(), answering.end(), d) != answering.end()) continue;
        answering.push_back(d);
        // The title is noted before the answer runs, because the answer may change or close the
        // dialog.
        shown << d->windowTitle();
        if (answer)
          answer(d);
        else
          d->reject();
        // An answer that leaves its dialog open is reported as a failure, and the dialog is
        // rejected; otherwise act() would never return and the test would hang.
        if (d->isVisible()) {
          ADD_FAILURE() << d->objectName().toStdString() << " still open after its answer";
          d->reject();
        }
        std::erase(answering, d);
        // One dialog per tick: the answer may have opened or closed others, so the next tick looks
        // at all of them afresh.
        return;
      }
    });
    poll.start();
    act();
    // Runs what act() left queued, such as posted events, before the caller looks at the state.
    QApplication::processEvents();
    return shown;
  }
  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    for (int32_t i = 0; i < Calc().count(); ++i) ids.push_back(Calc().segment(i)->id.toStdString());
    return ids;
  }
  QStringList GridNumbers() {
    QStringList out;
    // Column 1 holds the segment number and row 0 is the header, so reading starts at row 1. The
    // texts come in the order shown, which follows the sorting and not the segment list.
    TStringGrid* g = FFrame->sg_plots->sg();
    for (int r = 1; r < g->RowCount(); ++r) out << g->Cells(1, r);
    return out;
  }
  bool Enabled(QToolButton* b) { return b->isEnabled(); }

  // Holds the group cache and the metafiles a test writes; the directory is removed together with
  // the fixture.
  QTemporaryDir FDir;
  TkvMessageAnswerer FOldAnswerer;
  QStringList FErrors, FInfos, FQuestions;
  // Yes by default, so a delete question is confirmed and the delete goes through.
  bool FAnswerYes = true;
  std::unique_ptr<Tf_net_model_plot> FPlot;
  std::unique_ptr<Tf_range_select> FRange;
  std::unique_ptr<Tf_net_model_childrens> FPick;
  std::unique_ptr<Tf_net_ms_model_childrens> FMsPick;
  std::unique_ptr<Tf_net_model_childrens_list> FList;
  std::unique_ptr<Tf_net_ms_model_childrens_list> FMsList;
  std::unique_ptr<Frame> FFrame;
};

using Editors = ::testing::Types<Tfr_net_model_, Tfr_net_ms_model_>;
// Every TYPED_TEST below is compiled and run once per editor, so its body may use only what both
// frames offer.
TYPED_TEST_SUITE(NetSchemeTab, Editors);

// Takes one frame through its whole life: no segments, a loaded tree, a pick, read-only, a return
// to the tab, a delete and an empty list again. Each stage starts from the state the one before it
// left, so their order matters.
TYPED_TEST(NetSchemeTab, PanelFollowsTheSegmentsAndKeepsItsViewWithoutAChange) {
  auto* f = this->FFrame.get();
  // no segment: the image panel, no scheme panel, every button off
  this->ShowTab();
  EXPECT_EQ(f->scheme_panel, nullptr);
  EXPECT_FALSE(f->p_shema->isHidden());
  EXPECT_FALSE(this->Enabled(f->sb_save_shema->sb_dop2));
  for (QToolButton* b : {this->Bar()->sb_find, this->Bar()->sb_update, this->Bar()->sb_copy, this->Bar()->sb_delete,
                         this->Bar()->sb_view, this->Bar()->sb_dop1})
    EXPECT_FALSE(this->Enabled(b)) << b->objectName().toStdString();
  EXPECT_TRUE(this->Enabled(this->Bar()->sb_insert)) << "add needs no segment";

  this->Load(Tree());
  ASSERT_NE(this->ViewIf(), nullptr);
  QWidget* panel = f->scheme_panel;
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(f->p_shema->isHidden());
  EXPECT_FALSE(this->Calc().modified) << "the refresh took the change";
  EXPECT_TRUE(this->Enabled(f->sb_save_shema->sb_dop2));
  EXPECT_TRUE(this->Enabled(this->Bar()->sb_find));
  EXPECT_FALSE(this->Enabled(this->Bar()->sb_view));

  // picked: view and inflows on, change, copy and delete as the editor may edit
  const int32_t seven = this->IndexOf("s7");
  this->Pick(seven);
  ASSERT_EQ(this->Calc().segment_view.selected, seven);
  for (QToolButton* b : {this->Bar()->sb_update, this->Bar()->sb_copy, this->Bar()->sb_delete, this->Bar()->sb_view,
                         this->Bar()->sb_dop1})
    EXPECT_TRUE(this->Enabled(b)) << b->objectName().toStdString();
  f->read_only = true;
  // Called by hand so that the buttons are worked out again with the flag just set; no pick
  // happens here to do it.
  f->scheme_highlight_changed();
  EXPECT_TRUE(this->Enabled(this->Bar()->sb_view));
  EXPECT_TRUE(this->Enabled(this->Bar()->sb_dop1));
  for (QToolButton* b : {this->Bar()->sb_update, this->Bar()->sb_copy, this->Bar()->sb_delete})
    EXPECT_FALSE(this->Enabled(b)) << b->objectName().toStdString();
  f->read_only = false;

  // away and back without a change: zoom, pan and selection stay, the panel is the same
  auto* canvas = this->Canvas();
  kvtest::SendMove(panel, this->Middle(seven));
  kvtest::SendWheel(panel, 4, this->Middle(seven));
  const double zoom = canvas->zoom(), panX = canvas->pan_x(), panY = canvas->pan_y();
  // Without a real zoom the comparisons below would hold even if the view had been reset to its
  // defaults.
  ASSERT_NE(zoom, 1.0);
  // The flag is false at this point, so this showing must not lay the scheme out again. That is
  // why zoom and pan are compared exactly, without a tolerance.
  this->ShowTab();
  EXPECT_EQ(f->scheme_panel, panel);
  EXPECT_EQ(canvas->zoom(), zoom);
  EXPECT_EQ(canvas->pan_x(), panX);
  EXPECT_EQ(canvas->pan_y(), panY);
  EXPECT_EQ(this->Calc().segment_view.selected, seven);

  // a delete through the grid: the scheme is laid out again at the next showing
  f->sg_plots->select_index(static_cast<int>(std::find(this->Calc().ordinary.begin(), this->Calc().ordinary.end(),
                                                       this->Calc().segment(seven)) -
                                             this->Calc().ordinary.begin()) +
                            1);
  // The delete works on the selected grid row. The +1 above steps over the header row, so position
  // 0 in the ordinary list is row 1.
  f->sg_plots_deleteClick();
  ASSERT_EQ(this->Calc().count(), 6);
  EXPECT_TRUE(this->Calc().modified);
  this->ShowTab();
  EXPECT_FALSE(this->Calc().modified);
  EXPECT_EQ(this->Calc().segment_view.selected, -1);
  // The nodes are counted apart from the segments because the panel keeps its own layout, which
  // would still hold 7 if it had not been rebuilt.
  EXPECT_EQ(static_cast<TkvGLNetSchemePanel<typename TestFixture::TCalc::TPlot>*>(canvas)->layout().nodes.size(), 6u);

  // every segment gone: the panel and the search bar hide, the buttons go off
  f->sb_plots_shemasb_findClick();
  // The search bar is opened here so that its being hidden below is a result of the list becoming
  // empty and not its starting state.
  EXPECT_FALSE(f->j_fr_sg_search_1->isHidden());
  this->Calc().set_segments({});
  this->Calc().rebuild_ordinary_list();
  f->fill_segment_grid();
  this->ShowTab();
  EXPECT_TRUE(panel->isHidden());
  EXPECT_TRUE(f->j_fr_sg_search_1->isHidden());
  EXPECT_FALSE(this->Enabled(f->sb_save_shema->sb_dop2));
  EXPECT_FALSE(this->Enabled(this->Bar()->sb_find));
  EXPECT_FALSE(this->Enabled(this->Bar()->sb_view));
}

// Showing the tab with the modified flag set recomputes the segment roles only in edit mode. In
// read-only mode a role that came with the results must survive, or the scheme would lose the
// delay mark.
TYPED_TEST(NetSchemeTab, RolesAreRecomputedOnlyWhenEditable) {
  auto* f = this->FFrame.get();
  this->Load(Tree());
  const int32_t seven = this->IndexOf("s7");
  ASSERT_EQ(this->Calc().segment(seven)->role, kv_net_role_start);
  for (const bool view : {true, false}) {
    SCOPED_TRACE(view ? "view" : "edit");
    f->read_only = view;
    // the results marked a delay: a view keeps it, an edit recomputes the roles
    this->Calc().segment(seven)->role = kv_net_role_ordinary_lag;
    // Needed in both rounds: the showing in Load or in the round before took the flag back to
    // false, and without it the tab would have nothing to refresh.
    this->Calc().modified = true;
    this->ShowTab();
    EXPECT_EQ(this->Calc().segment(seven)->role, view ? kv_net_role_ordinary_lag : kv_net_role_start);
  }
}

// Picks one of two segments that share the number "5" and deletes it with Ctrl+D. The question
// names only the number, so the check that the right one went is made on ids.
TYPED_TEST(NetSchemeTab, DeletingThePickedTwinDeletesThatOneAndRedrawsAtOnce) {
  this->Load(Tree());
  ASSERT_NE(this->ViewIf(), nullptr);
  // the grid in list order: the first row numbered "5" is the other twin
  const int32_t second = this->IndexOf("s5b");
  this->Pick(second);
  ASSERT_EQ(this->Calc().segment_view.selected, second);
  const int frames = this->Canvas()->frames_painted();
  this->FQuestions.clear();
  this->Key(Qt::Key_D);
  // An assert, because the next line reads the first element and must not run on an empty list.
  ASSERT_EQ(this->FQuestions.size(), 1);
  EXPECT_EQ(this->FQuestions[0], QStringLiteral("Вы уверены, что хотите удалить участок '5'?"));
  const std::vector<std::string> left = this->Ids();
  EXPECT_EQ(std::count(left.begin(), left.end(), "s5b"), 0) << "the picked twin is gone";
  EXPECT_EQ(std::count(left.begin(), left.end(), "s5a"), 1) << "the other twin stays";
  EXPECT_EQ(this->GridNumbers().count(QStringLiteral("5")), 1);
  // laid out again at once: the panel's layout has one node fewer
  this->Paint();
  EXPECT_GT(this->Canvas()->frames_painted(), frames);
  auto* panel = static_cast<TkvGLNetSchemePanel<typename TestFixture::TCalc::TPlot>*>(this->Canvas());
  EXPECT_FALSE(panel->layout_dirty());
  EXPECT_EQ(panel->layout().nodes.size(), 6u);
  // The flag is already false without leaving the tab, which shows that the delete itself
  // refreshed the scheme.
  EXPECT_FALSE(this->Calc().modified);
  EXPECT_TRUE(this->FErrors.isEmpty()) << this->FErrors.join('|').toStdString();
}

TYPED_TEST(NetSchemeTab, ChangeAndViewOpenThePickedSegment) {
  auto* f = this->FFrame.get();
  this->Load(Tree());
  ASSERT_NE(this->ViewIf(), nullptr);
  // sorted by number, falling: the row map leads from rows to segments
  f->sg_plots->sort_rows(1, false);
  const int32_t second = this->IndexOf("s5b");
  this->Pick(second);
  // Ctrl+E: the twin picked gets the new number
  QString number;
  const QStringList shown = this->Dialogs([&] { this->Key(Qt::Key_E); },
                                          [&](QDialog* d) {
                                            auto* plot = static_cast<Tf_net_model_plot*>(d);
                                            // Read before the new text goes in: the old value "5"
                                            // shows that the dialog was filled from a segment with
                                            // that number, and the lookups by id afterwards tell
                                            // which twin was changed.
                                            number = plot->e_number->e_text->text();
                                            plot->e_number->e_text->setText(QStringLiteral("55"));
                                            QTest::mouseClick(plot->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
                                          });
  EXPECT_EQ(shown, QStringList{QStringLiteral("Редактирование участка")});
  EXPECT_EQ(number, QStringLiteral("5"));
  EXPECT_EQ(this->Calc().segment(this->IndexOf("s5b"))->number, QStringLiteral("55"));
  EXPECT_EQ(this->Calc().segment(this->IndexOf("s5a"))->number, QStringLiteral("5"));
  EXPECT_EQ(this->Calc().segment_view.selected, -1) << "the number change laid the scheme out anew";

  // read-only: the double click shows the segment
  f->read_only = true;
  // Applies the mode as opening the tab does, which is what hides the add button in read-only
  // mode.
  f->scheme_opened();
  EXPECT_TRUE(this->Bar()->sb_insert->isHidden());
  this->Pick(this->IndexOf("s7"));
  const QStringList viewed = this->Dialogs(
      [&] {
        // The point is worked out inside the action, from the layout and view as they stand when
        // the double click is sent.
        const QPoint p = this->Middle(this->IndexOf("s7"));
        QTest::mouseDClick(f->scheme_panel, Qt::LeftButton, {}, p);
      },
      [&](QDialog* d) {
        number = static_cast<Tf_net_model_plot*>(d)->e_number->e_text->text();
        d->reject();
      });
  EXPECT_EQ(viewed, QStringList{QStringLiteral("Просмотр участка")});
  EXPECT_EQ(number, QStringLiteral("7"));
  // The dialog took the mouse away from the panel, so no segment may stay marked as hovered after
  // it closes.
  EXPECT_EQ(this->Calc().segment_view.hovered, -1);
  // read-only: Ctrl+E, C, D do nothing even though their handlers run
  const int32_t count = this->Calc().count();
  EXPECT_TRUE(this->Dialogs([&] {
                    for (Qt::Key k : {Qt::Key_E, Qt::Key_C, Qt::Key_D, Qt::Key_N}) this->Key(k);
                  }).isEmpty());
  EXPECT_EQ(this->Calc().count(), count);
  EXPECT_TRUE(this->FQuestions.isEmpty());
  EXPECT_TRUE(this->FErrors.isEmpty()) << this->FErrors.join('|').toStdString();
}

// Checks the handlers' own guards: with nothing selected, or with an opening selected, change,
// view and inflows must end without a dialog, a question or an error. Copy and delete are tried on
// the opening as well.
TYPED_TEST(NetSchemeTab, AnOpeningPickedLeavesEverythingButAdd) {
  auto* f = this->FFrame.get();
  this->Load(Tree());
  ASSERT_NE(this->ViewIf(), nullptr);
  // nothing picked: the handlers run and do nothing
  ASSERT_EQ(this->Calc().segment_view.selected, -1);
  EXPECT_TRUE(this->Dialogs([&] {
                    for (Qt::Key k : {Qt::Key_E, Qt::Key_O, Qt::Key_I}) this->Key(k);
                  }).isEmpty());
  // an opening itself as the selection (the panel picks the segment behind it)
  this->Calc().segment_view.selected = this->IndexOf("o12");
  // The selection was written straight into the calculation, so the frame has to be told before
  // its buttons match.
  f->scheme_highlight_changed();
  // With the delete button on, a Ctrl+D that does nothing must have been stopped by the check for
  // an opening and not by a disabled button.
  ASSERT_TRUE(this->Enabled(this->Bar()->sb_delete));
  const std::vector<std::string> before = this->Ids();
  const QStringList none = this->Dialogs([&] {
    for (Qt::Key k : {Qt::Key_E, Qt::Key_C, Qt::Key_D, Qt::Key_O, Qt::Key_I}) this->Key(k);
    QTest::mouseDClick(f->scheme_panel, Qt::LeftButton, {}, QPoint(2, 2));
  });
  EXPECT_TRUE(none.isEmpty()) << none.join('|').toStdString();
  EXPECT_EQ(this->Ids(), before);
  EXPECT_TRUE(this->FQuestions.isEmpty());
  EXPECT_TRUE(this->FErrors.isEmpty()) << this->FErrors.join('|').toStdString();
  // add works: a new end segment, laid out at once
  const QStringList added = this->Dialogs([&] { this->Key(Qt::Key_N); },
                                          [&](QDialog* d) {
                                            auto* plot = static_cast<Tf_net_model_plot*>(d);
                                            QTest::mouseClick(plot->j_fr_bb_yes_no1->bb_yes, Qt::LeftButton);
                                          });
  EXPECT_EQ(added, QStringList{QStringLiteral("Редактирование участка")});
  EXPECT_EQ(this->Calc().count(), static_cast<int32_t>(before.size()) + 1);
  this->Paint();
  auto* panel = static_cast<TkvGLNetSchemePanel<typename TestFixture::TCalc::TPlot>*>(this->Canvas());
  EXPECT_EQ(panel->layout().nodes.size(), before.size() + 1);
}

// Typing a number into the search selects the segment together with its opening and moves the view
// so that the pair stands in the middle of the panel.
TYPED_TEST(NetSchemeTab, FindSelectsThePairAndCentresIt) {
  auto* f = this->FFrame.get();
  this->Load(Tree());
  ASSERT_NE(this->ViewIf(), nullptr);
  // Ctrl+F with the find button off does nothing
  this->Bar()->sb_find->setEnabled(false);
  this->Key(Qt::Key_F);
  EXPECT_TRUE(f->j_fr_sg_search_1->isHidden());
  this->Bar()->sb_find->setEnabled(true);
  this->Key(Qt::Key_F);
  ASSERT_FALSE(f->j_fr_sg_search_1->isHidden());
  QApplication::processEvents();
  EXPECT_EQ(f->window()->focusWidget(), f->j_fr_sg_search_1->edit);
  // zoomed in, so that the sheet can be centred anywhere
  auto* canvas = this->Canvas();
  kvtest::SendMove(f->scheme_panel, QPoint(20, 20));
  kvtest::SendWheel(f->scheme_panel, 20, QPoint(20, 20));
  ASSERT_GT(canvas->zoom(), 1.5);
  const int32_t twelve = this->IndexOf("s12"), opening = this->IndexOf("o12");
  const TkvNetRect& a = this->Calc().segment(twelve)->rect;
  const TkvNetRect& b = this->Calc().segment(opening)->rect;
  // Distance in widget pixels from the canvas centre to the middle of the pair, taken as one box
  // from the segment's left edge to the opening's right edge. It is computed anew at each call, so
  // the same lambda serves before and after the search.
  const auto away = [&] {
    int32_t x = 0, y = 0;
    this->ViewIf()->picture_to_widget((a.left + b.right) / 2, (a.top + a.bottom) / 2, x, y);
    return QPoint(x - canvas->width() / 2, y - canvas->height() / 2);
  };
  // Makes the later check mean something: if the pair began in the middle, a search that never
  // moved the view would pass.
  ASSERT_GT(away().manhattanLength(), 60) << "the pair starts away from the middle";
  // The characters are sent one at a time and no Enter follows, so the selection has to come from
  // the typing itself. The end result must be "12" and not "1", which also exists, with "12д" kept
  // apart as the opening.
  QTest::keyClicks(f->j_fr_sg_search_1->edit, QStringLiteral("12"));
  this->Paint();
  EXPECT_EQ(this->Calc().segment_view.selected, twelve);
  EXPECT_EQ(this->Calc().segment_view.selected_opening, opening);
  EXPECT_TRUE(this->Enabled(this->Bar()->sb_view));
  // the pair's middle at the panel's middle (vertically within a scroll bar: the canvas
  // centres on its whole height)
  EXPECT_LE(std::abs(away().x()), 2);
  EXPECT_LE(std::abs(away().y()), canvas->h_scroll()->height() + 2);
}

// Adds a link through two nested modal windows, the list of inflowing segments and the pick opened
// from it, and checks that grid, tree and scheme agree once the outer one has closed.
TYPED_TEST(NetSchemeTab, InflowingWindowAddsALinkShownAfterItCloses) {
  auto* f = this->FFrame.get();
  this->Load(Tree());
  ASSERT_NE(this->ViewIf(), nullptr);
  auto* panel = static_cast<TkvGLNetSchemePanel<typename TestFixture::TCalc::TPlot>*>(this->Canvas());
  const int32_t one = this->IndexOf("r1"), two = this->IndexOf("r2");
  // The fixture builds the windows of both editors for either frame, so both branches of each
  // choice compile; the casts bring the two types to the common QDialog pointer.
  constexpr bool ms = std::is_same_v<TypeParam, Tfr_net_ms_model_>;
  QDialog* window = ms ? static_cast<QDialog*>(this->FMsList.get()) : static_cast<QDialog*>(this->FList.get());
  QDialog* pick = ms ? static_cast<QDialog*>(this->FMsPick.get()) : static_cast<QDialog*>(this->FPick.get());
  Tj_fr_sb_control_* pane_bar = ms ? this->FMsList->pane->sg_children_plots->j_fr_sb_control_1
                                   : this->FList->pane->sg_children_plots->j_fr_sb_control_1;
  QPushButton* close = ms ? this->FMsList->j_fr_bb_yes_no1->bb_no : this->FList->j_fr_bb_yes_no1->bb_no;

  // closed without a change: nothing refreshed, the pick stays
  this->Pick(two);
  EXPECT_EQ(this->Dialogs([&] { this->Key(Qt::Key_I); }), QStringList{QStringLiteral("Вливающиеся участки")});
  EXPECT_EQ(this->Calc().segment_view.selected, two);
  EXPECT_FALSE(panel->layout_dirty());

  // "1" added as inflowing into "2": the grid, the tree and the scheme after the window closed
  QStringList offered;
  const QStringList shown = this->Dialogs(
      [&] { QTest::mouseClick(this->Bar()->sb_dop1, Qt::LeftButton); },
      [&](QDialog* d) {
        // Dialogs also watches the pick window; whatever is not the expected list is rejected so
        // that it cannot block the test.
        if (d != window) return d->reject();
        EXPECT_FALSE(pane_bar->sb_insert->isHidden());
        // the pick runs modally inside this answer: its own watcher
        kvtest::WhenShown(pick, [&] {
          auto* p = static_cast<TkvNetChildrenPick*>(pick);
          // Only "1" is expected: of the tree's segments just r1 and r2 flow into nothing, and r2
          // is the one being added to.
          for (int i = 0; i < p->cb_plot->cb->count(); ++i) offered << p->cb_plot->cb->itemText(i);
          p->cb_plot->cb->setCurrentIndex(p->cb_plot->cb->findText(QStringLiteral("1")));
          QTest::mouseClick(p->j_fr_bb_yes_no->bb_yes, Qt::LeftButton);
          // If the confirmation was refused the pick would stay open and hold up both windows, so
          // it is closed here and the checks below report the missing link.
          if (p->isVisible()) p->reject();
        });
        QTest::mouseClick(pane_bar->sb_insert, Qt::LeftButton);
        QTest::mouseClick(close, Qt::LeftButton);
      });
  EXPECT_EQ(shown, QStringList{QStringLiteral("Вливающиеся участки")});
  EXPECT_EQ(offered, QStringList{QStringLiteral("1")});
  EXPECT_EQ(this->Calc().segment(one)->parent, this->Calc().segment(two));
  this->Paint();
  EXPECT_FALSE(panel->layout_dirty());
  bool linked = false;
  // A node names its segment and the one it flows into by index, so this looks for r1 drawn as
  // flowing into r2.
  for (const TkvNetSchemeNode& n : panel->layout().nodes) linked = linked || (n.segment == one && n.parent == two);
  EXPECT_TRUE(linked) << "the scheme shows 1 flowing into 2";
  EXPECT_EQ(this->Calc().segment_view.selected, -1);
  // The inflows pane must still stand on "2". Its current value is a zero-based position in the
  // ordinary list, without the header offset that the grid uses.
  EXPECT_EQ(f->childrens->current, static_cast<int32_t>(std::find(this->Calc().ordinary.begin(),
                                                                  this->Calc().ordinary.end(),
                                                                  this->Calc().segment(two)) -
                                                        this->Calc().ordinary.begin()));
}

using NetSchemeTabNet = NetSchemeTab<Tfr_net_model_>;

// The svg emf2svg-conv makes of a metafile; empty when it could not read it.
QString ReadBack(const QString& emf) {
  const QString svg = emf + QStringLiteral(".svg");
  QProcess conv;
  conv.start(QStringLiteral("emf2svg-conv"), {QStringLiteral("-i"), emf, QStringLiteral("-o"), svg});
  // A converter that cannot be started also ends here, since waitForFinished then returns false.
  // The limit of 30 seconds keeps a stuck process from holding the test.
  if (!conv.waitForFinished(30000) || conv.exitCode() != 0) return {};
  QFile out(svg);
  return out.open(QIODevice::ReadOnly) ? QString::fromUtf8(out.readAll()) : QString();
}

TEST_F(NetSchemeTabNet, SaveProposesASafeNameAndWritesAFreshMetafile) {
  auto* f = FFrame.get();
  QStringList asked;
  QString answer;
  // The file dialog is replaced by a lambda that records what was proposed and returns `answer`.
  // It refers to local variables, so the old asker has to be put back before the test ends.
  const TkvSaveFileAsker old = SetKvSchemePictureAsker(
      [&](QWidget*, const QString&, const QString& name, const QString& suffix, const QString& filter) {
        asked << name << suffix << filter;
        return answer;
      });
  const QString cwd = QDir::currentPath();
  // no scheme: refused before any question
  ShowTab();
  f->sb_plots_shemasb_saveClick();
  EXPECT_EQ(FErrors, QStringList{QStringLiteral("В действие отказано!  Схема не построена.")});
  EXPECT_TRUE(asked.isEmpty());
  FErrors.clear();

  Load(Tree());
  ASSERT_NE(ViewIf(), nullptr);
  // The name holds a dot and a slash, which the proposed file name must turn into underscores:
  // "a.b/c" becomes "a_b_c".
  Calc().name = QStringLiteral("a.b/c");
  Pick(IndexOf("s7"));
  // Saving draws the whole scheme, while the panel draws and picks by these same rectangles. The
  // edges are kept to show that a save leaves them as they were.
  std::vector<std::pair<int32_t, int32_t>> before;
  for (int32_t i = 0; i < Calc().count(); ++i) before.emplace_back(Calc().segment(i)->rect.left, Calc().segment(i)->rect.right);

  // cancelled: nothing written
  QTest::mouseClick(f->sb_save_shema->sb_dop2, Qt::LeftButton);
  // Each question adds three entries, name, suffix and filter, so three means that it was asked
  // exactly once.
  ASSERT_EQ(asked.size(), 3);
  EXPECT_EQ(asked[0], QStringLiteral("Схема_к_расчету_a_b_c.emf"));
  EXPECT_EQ(asked[1], QStringLiteral("emf"));
  EXPECT_TRUE(asked[2].contains(QStringLiteral("*.emf")));
  EXPECT_TRUE(QDir(FDir.path()).entryList({QStringLiteral("*.emf")}).isEmpty());

  answer = FDir.filePath(QStringLiteral("first.emf"));
  QTest::mouseClick(f->sb_save_shema->sb_dop2, Qt::LeftButton);
  const QString first = ReadBack(answer);
  EXPECT_TRUE(first.contains(QStringLiteral("<svg"))) << first.left(200).toStdString();
  // The "<svg" check above shows that the file was really read, since an empty text would pass
  // here too. The number is absent now, so finding it in the second file proves a fresh drawing.
  EXPECT_FALSE(first.contains(QStringLiteral("4321")));
  EXPECT_EQ(QDir::currentPath(), cwd);
  EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join('|').toStdString();

  // the panel keeps its own layout, selection and the modified flag it waits for
  Paint();
  for (int32_t i = 0; i < Calc().count(); ++i) {
    EXPECT_EQ(Calc().segment(i)->rect.left, before[static_cast<size_t>(i)].first) << i;
    EXPECT_EQ(Calc().segment(i)->rect.right, before[static_cast<size_t>(i)].second) << i;
  }
  EXPECT_EQ(Calc().segment_view.selected, IndexOf("s7"));
  Calc().segment(IndexOf("s7"))->number = QStringLiteral("4321");
  Calc().modified = true;
  // `answer` still names the first file, so this save goes over it; only the flag matters here.
  f->sb_plots_shemasb_saveClick();
  EXPECT_TRUE(Calc().modified) << "the save left the change for the panel";

  // drawn afresh: the renamed segment is in the next file
  answer = FDir.filePath(QStringLiteral("second.emf"));
  QTest::mouseClick(f->sb_save_shema->sb_dop2, Qt::LeftButton);
  EXPECT_TRUE(ReadBack(answer).contains(QStringLiteral("4321")));
  SetKvSchemePictureAsker(old);
}

// With no segments the image panel is shown, and its two scroll bars must follow the scheme size
// and the size of the image area. The cases are too wide, too high and small in both directions.
TEST_F(NetSchemeTabNet, ImageBarsFollowTheSchemeExtents) {
  auto* f = FFrame.get();
  ShowTab();
  ASSERT_FALSE(f->p_shema->isHidden());
  struct TCase {
    int32_t width, height;
  };
  for (const TCase c : {TCase{2000, 30}, TCase{10, 3000}, TCase{10, 10}}) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    Calc().scheme_width = c.width;
    Calc().scheme_height = c.height;
    // The width grows by 7 each round, so every case goes through a real resize with the new
    // extents already set.
    f->resize(f->width() + 7, f->height());
    QApplication::processEvents();
    f->p_shemaResize();
    const int w = f->i_shema->width(), h = f->i_shema->height();
    // One step of a bar is 10 units and 20 are added as margin. For a 2000 wide scheme in an 850
    // wide area the maximum is (2000 - 850 + 20) / 10 = 117; for a width of 10 the value is
    // negative and becomes 0.
    EXPECT_EQ(f->sb_h->maximum(), std::max((c.width - w + 20) / 10, 0));
    EXPECT_EQ(f->sb_v->maximum(), std::max((c.height + 20 - h) / 10, 0));
    // Both bars show or hide together: if only the width overflows, the vertical bar is visible as
    // well, with a maximum of 0.
    const bool bars = f->sb_h->maximum() > 0 || f->sb_v->maximum() > 0;
    EXPECT_EQ(f->sb_v->isVisible(), bars);
    EXPECT_EQ(f->p_sb_h->isVisible(), bars);
    EXPECT_EQ(f->image_width, w);
    EXPECT_EQ(f->image_height, h);
    EXPECT_EQ(f->i_shema->pixmap().size(), QSize(w, h));
  }
}

TEST_F(NetSchemeTabNet, TabLooksAsItsReferences) {
  auto* f = FFrame.get();
  QDir().mkpath(QStringLiteral("/work/briefs/shots-net67a"));
  ShowTab();
  const QImage empty = kvtest::Snapshot(f);
  // The saved pictures are for looking at; the test's result comes from the comparison with the
  // named reference.
  empty.save(QStringLiteral("/work/briefs/shots-net67a/scheme_tab_empty.png"));
  EXPECT_TRUE(kvtest::CompareWithReference(empty, QStringLiteral("net_scheme_tab_empty")));
  Load(Tree());
  ASSERT_NE(ViewIf(), nullptr);
  Pick(IndexOf("s12"));
  // The mouse rests on "7" while "12" is selected, so one picture covers the selected and the
  // hovered state.
  kvtest::SendMove(f->scheme_panel, Middle(IndexOf("s7")));
  Paint();
  const QImage shown = kvtest::Snapshot(f);
  shown.save(QStringLiteral("/work/briefs/shots-net67a/scheme_tab.png"));
  EXPECT_TRUE(kvtest::CompareWithReference(shown, QStringLiteral("net_scheme_tab")));
  EXPECT_TRUE(kvtest::ClippedTexts(f->p_sb_plots_shema).isEmpty()) << kvtest::ClippedTexts(f->p_sb_plots_shema).join('\n').toStdString();
}

}  // namespace netframe_scheme_test
