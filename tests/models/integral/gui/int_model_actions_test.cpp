// The integral editor's room and opening actions by their buttons: refusals without a
// choice, the delete questions, rooms and openings added through the shared dialogs with
// the lists refreshed and new rooms ticked in the report lists, the fire room after
// deletions, the opening insert of the scheme page, and the load list following a
// catalogue reload made in another editor.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

#include "models/common/kv_scheme.h"
#include "models/integral/gui/u_f_int_model_embrasure.h"
#include "models/integral/gui/u_f_int_model_placement.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_clb.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace int_model_actions_test {

// Drives the editor frame through its buttons and handlers and checks the calculation, the lists
// and the messages that result. The fixture swaps the global substance catalogue for its own,
// records message boxes instead of showing them, and opens a new calculation; add_rooms,
// choose_room and with_dialog then bring a test to the state it needs. Questions and other
// messages land in separate lists, so a test can check exactly what was asked. Entries made by
// load get a new id on each call, so two entries of the same name are told apart by id.
_RARADURU_COMBUSTIBLE_SUBSTANCE_ load(const char* name, double lin_speed) {
  _RARADURU_COMBUSTIBLE_SUBSTANCE_ r;
  r.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  r.name = QString::fromUtf8(name);
  r.q = 13.8, r.lin_speed = lin_speed, r.psi_ud = 0.0145, r.dm = 270, r.l_o2 = 1.03, r.l_co = 0.0022;
  r.l_co2 = 0.203;
  return r;
}

// Counts the queued calls delivered to the object it watches.
class TQueuedCalls : public QObject {
public:
  // Runs on over the filter's life and is not reset, so later checks expect the running total.
  int count = 0;

protected:
  // Qt delivers a queued call as a MetaCall event to its receiver. The event is passed on after
  // counting, so the call still runs.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MetaCall) ++count;
    return QObject::eventFilter(watched, e);
  }
};

// A new calculation in edit mode with rooms Зал, Коридор, Кухня (3 m, floor 0) and the
// openings Зал–Коридор and Кухня–Зал; boxes recorded and answered with `answer`.
class IntModelActions : public ::testing::Test {
protected:
  // The separator, the catalogue and the answerer are in place before the frame is made, so that
  // whatever it reads or reports while opening already goes through them.
  IntModelActions() {
    set_decimal_separator(QLatin1Char('.'));
    FSavedCatalogue = combustible_substances;
    combustible_substances = &catalogue;
    set_catalogue({load("Мебель", 0.0108), load("Бензин", -1)});
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind kind, const QString& text, const QString&, QMessageBox::StandardButtons) {
          (kind == TkvMessageKind::Question ? questions : errors) << text;
          // The answer is read when the box comes up, not when the answerer is installed, so a
          // test can switch from No to Yes between two clicks.
          return int(kind == TkvMessageKind::Question ? answer : QMessageBox::Ok);
        });
    frame = std::make_unique<Tfr_int_model_>();
    frame->set_owner_form(frame.get());
    frame->resize(900, 650);
    frame->show();
    frame->edit_calc(QString(), QStringLiteral("folder"), {});
  }
  // The frame goes first, while the test catalogue and the answerer still stand. The global
  // pointer is put back before the catalogue member it refers to is destroyed.
  ~IntModelActions() override {
    frame.reset();
    SetKvMessageAnswerer(FOldAnswerer);
    combustible_substances = FSavedCatalogue;
    set_decimal_separator(QChar());
  }
  // Replaces the contents in place, so the global pointer stays valid. Numbers follow the
  // positions, the stored count must match the vector, and the raised load_time is what tells the
  // editors that a reload took place.
  void set_catalogue(std::vector<_RARADURU_COMBUSTIBLE_SUBSTANCE_> items) {
    for (size_t i = 0; i < items.size(); ++i) items[i].number = static_cast<int32_t>(i);
    catalogue.items = std::move(items);
    catalogue.item_count = static_cast<int32_t>(catalogue.items.size());
    ++catalogue.load_time;
  }
  // Writes the rooms and openings straight into the calculation, without dialogs. The links and
  // controls must be brought up to date afterwards, or the lists would not show them.
  void add_rooms() {
    auto& c = *frame->calc;
    for (const char* name : {"Зал", "Коридор", "Кухня"}) {
      const int32_t i = c.add_placements(1);
      auto& r = c.placements[i];
      r.name = QString::fromUtf8(name);
      r.width = 4, r.length = 6, r.height = 3, r.floor_level = 0, r.free_volume_percent = 80;
      r.work_zone_level = 1.7, r.start_illumination = 33;
    }
    // The two figures are room indexes, turned into room numbers below. Зал (index 0) takes part
    // in both openings, Коридор and Кухня in one each, which the deletion tests build on.
    for (auto [name, a, b] : {std::tuple{"Зал - Коридор", 0, 1}, std::tuple{"Кухня - Зал", 2, 0}}) {
      const int32_t e = c.add_embrasures(1);
      auto& o = c.embrasures[e];
      o.name = QString::fromUtf8(name), o.width = 1, o.height = 2, o.level = 0, o.consumption_coeff = 0.64;
      o.placement1_number = c.placements[a].number;
      o.placement2_number = c.placements[b].number;
    }
    c.update_links();
    frame->fill_controls();
  }
  // The room list's data row (from 1) made current.
  void choose_room(int row) {
    // Grid row 0 is the header, so row 1 is the room at index 0. The list of the room's openings
    // is refreshed explicitly after the row is set.
    frame->pc_int_model->setCurrentWidget(frame->th_placement);
    frame->sg_placement->sg()->SetRow(row);
    frame->sg_sub_embrasure_select();
  }
  // Runs a click whose action shows dialog modally; step acts once it is up.
  void with_dialog(QDialog* dialog, QAbstractButton* button, const std::function<void()>& step) {
    // The click does not return while the dialog is up, so the step has to be arranged beforehand.
    // If the step leaves the dialog open, reject closes it, or the click would never come back;
    // the flag shows whether the dialog came up at all.
    bool ran = false;
    kvtest::WhenShown(dialog, [&] {
      step();
      ran = true;
      if (dialog->isVisible()) dialog->reject();
    });
    button->click();
    EXPECT_TRUE(ran);
  }

  // Declared before the frame, so it outlives it: the frame reads it through the global pointer.
  Raraduru_combustible_substances catalogue;
  std::unique_ptr<Tfr_int_model_> frame;
  QStringList questions, errors;
  QMessageBox::StandardButton answer = QMessageBox::Yes;

private:
  Raraduru_combustible_substances* FSavedCatalogue = nullptr;
  TkvMessageAnswerer FOldAnswerer;
};

TEST_F(IntModelActions, EveryActionNeedsAChoice) {
  frame->fill_controls();  // no rooms: every list hidden
  const QString refused = QStringLiteral("В действие отказано!  ");
  // Handlers are called directly through member pointers, so the refusal itself is tested whether
  // or not a button is enabled.
  const struct {
    void (Tfr_int_model_::*handler)();
    const char* message;
  } cases[] = {
      {&Tfr_int_model_::sb_placement_updateClick, "Выберите помещение, которое хотите изменить."},
      {&Tfr_int_model_::sb_placement_copyClick, "Выберите помещение, которое хотите копировать."},
      {&Tfr_int_model_::sb_placement_viewClick, "Выберите помещение, которое хотите посмотреть."},
      {&Tfr_int_model_::sb_placement_deleteClick, "Выберите помещение, которое хотите удалить."},
      {&Tfr_int_model_::sb_placement_set_fire_Click, "Выберите помещение, в котором хотите начать пажар."},
      {&Tfr_int_model_::sb_embrasure_updateClick, "Выберите проём, который хотите изменить."},
      {&Tfr_int_model_::sb_embrasure_copyClick, "Выберите проём, который хотите копировать."},
      {&Tfr_int_model_::sb_embrasure_viewClick, "Выберите проём, который хотите посмотреть."},
      {&Tfr_int_model_::sb_embrasure_deleteClick, "Выберите проём, который хотите удалить."},
      {&Tfr_int_model_::sb_sub_embrasure_deleteClick, "Выберите проём, который хотите удалить."},
  };
  frame->pc_int_model->setCurrentWidget(frame->th_placement);
  for (const auto& c : cases) {
    errors.clear();
    (frame.get()->*c.handler)();
    // Comparing the whole list also proves that there was just one message, as the list is cleared
    // before each handler.
    EXPECT_EQ(errors, QStringList{refused + QString::fromUtf8(c.message)}) << c.message;
  }
  // With no rooms there is nothing an opening could join, and both insert buttons are off.
  EXPECT_FALSE(frame->sg_embrasure->j_fr_sb_control_1->sb_insert->isEnabled());
  EXPECT_FALSE(frame->sg_sub_embrasure->j_fr_sb_control_1->sb_insert->isEnabled());
  EXPECT_EQ(frame->calc->placement_count(), 0);
}

TEST_F(IntModelActions, DeletingARoomWithTwoOpeningsAsksTheLongQuestion) {
  add_rooms();
  choose_room(1);
  // No comes first, so one fixture shows both that a refusal leaves the three rooms alone and that
  // the same click then deletes.
  answer = QMessageBox::No;
  QToolButton* remove = frame->sg_placement->j_fr_sb_control_1->sb_delete;
  remove->click();
  ASSERT_EQ(questions.size(), 1);
  EXPECT_EQ(questions[0], QStringLiteral("Вы уверены, что хотите удалить помещение 'Зал'? ВНИМАНИЕ: Вместе с данным "
                                         "помещением будут удалены связанные с ним проёмы(2 шт.)!"));
  EXPECT_EQ(frame->calc->placement_count(), 3) << "No changes nothing";
  answer = QMessageBox::Yes;
  // Set by hand, so that the check below can see the deletion clear it.
  frame->calc->scheme_built = true;
  remove->click();
  EXPECT_EQ(frame->calc->placement_count(), 2);
  EXPECT_EQ(frame->calc->embrasure_count(), 0);
  EXPECT_FALSE(frame->calc->scheme_built);
  // Two rooms and the header row.
  EXPECT_EQ(frame->sg_placement->sg()->RowCount(), 3);
  EXPECT_TRUE(frame->sg_embrasure->sg()->isHidden() || frame->calc->embrasure_count() == 0);
  // a room without openings gets the short question
  questions.clear();
  // Row 1 is now Коридор. Its only opening led to Зал and went with that room.
  choose_room(1);
  remove->click();
  EXPECT_EQ(questions, QStringList{QStringLiteral("Вы уверены, что хотите удалить помещение 'Коридор'?")});
}

// Room numbers survive the deletion of another room while indexes shift: once Коридор is gone,
// Кухня keeps number 2 but moves to index 1. The test checks that the fire room is kept, marked
// and painted by number.
TEST_F(IntModelActions, FireRoomAfterDeletions) {
  add_rooms();
  choose_room(2);  // Коридор
  frame->sg_placement->j_fr_sb_control_1->sb_delete->click();
  ASSERT_EQ(frame->calc->placement_count(), 2);
  // Кухня: number 2 at index 1
  choose_room(2);
  ASSERT_EQ(frame->sg_placement->sg()->Cells(1, 2), QStringLiteral("Кухня"));
  frame->refresh_scheme_if_needed(true);
  // The second click must replace the mark of the first, not add another.
  for (int twice = 0; twice < 2; ++twice) frame->sg_placement->j_fr_sb_control_1->sb_dop1->click();
  EXPECT_EQ(frame->calc->params.fire_placement_number, 2);
  EXPECT_EQ(frame->cb_name_fire_placement->cb->currentText(), QStringLiteral("Кухня"));
  int marks = 0;
  // The comparison counts as 1 or 0, so the sum is the number of objects of kind 1.
  for (const auto& object : frame->calc->scheme.canvas_object) marks += object.kind == 1;
  EXPECT_EQ(marks, 1) << "one fire mark";
  // Stops the test before index 1 is read from a list that is too short.
  ASSERT_GT(frame->calc->scheme.canvas_object.size(), 1u);
  EXPECT_EQ(frame->calc->scheme.canvas_object[1].kind, 1);
  // the fire room is painted by its number, not by its index
  TStringGrid* rooms = frame->sg_placement->sg();
  const QRect cell = rooms->CellRect(1, 2);
  // The pixel lies two in from the right edge at mid height, to catch the cell's background and
  // not its text.
  const QColor painted = rooms->viewport()->grab().toImage().pixelColor(cell.right() - 2, cell.center().y());
  EXPECT_EQ(painted, QColor(colorref_red(cl_object_placement_fire), colorref_green(cl_object_placement_fire),
                            colorref_blue(cl_object_placement_fire)));
}

// The two report lists start in opposite modes: the tables show chosen rooms only, the charts show
// all. Only the first kind has to record a new room in its id text.
TEST_F(IntModelActions, NewRoomsAreTickedInTheReportLists) {
  add_rooms();
  Tfr_int_model_report_* report = frame->fr_int_model_report_1;
  report->table_all = false;
  report->chart_all = true;
  // Each chosen room is written as its number in brackets followed by a comma. Room 0 is chosen at
  // the start, and the new fourth room has number 3, which gives "(0),(3),".
  report->table_ids = QStringLiteral("(0),");
  report->chart_ids.clear();
  report->fill_room_lists();
  Tf_int_model_placement* dialog = int_model_placement_dialog(frame.get());
  with_dialog(dialog, frame->sg_placement->j_fr_sb_control_1->sb_insert, [&] {
    dialog->e_name->e_text->setText(QStringLiteral("Склад"));
    dialog->e_length->e_text->setText(QStringLiteral("5"));
    dialog->e_width->e_text->setText(QStringLiteral("5"));
    dialog->j_fr_bb_yes_no1->bb_yes->click();
    // A dialog still open means the input was refused, and the recorded messages are printed to
    // say why.
    EXPECT_FALSE(dialog->isVisible()) << errors.join('\n').toStdString();
  });
  ASSERT_EQ(frame->calc->placement_count(), 4);
  EXPECT_EQ(report->table_ids, QStringLiteral("(0),(3),"));
  EXPECT_TRUE(report->chart_ids.isEmpty()) << "all rooms are charted anyway";
  EXPECT_EQ(report->clb_placement_table->j_fr_clb_1->clb->count(), 4);
  // Four rooms and the header row.
  EXPECT_EQ(frame->sg_placement->sg()->RowCount(), 5);
  // a cancelled copy adds nothing
  choose_room(1);
  with_dialog(dialog, frame->sg_placement->j_fr_sb_control_1->sb_copy,
              [&] { dialog->j_fr_bb_yes_no1->bb_no->click(); });
  EXPECT_EQ(frame->calc->placement_count(), 4);
  EXPECT_EQ(report->table_ids, QStringLiteral("(0),(3),"));
}

TEST_F(IntModelActions, EditingARoomRefreshesEveryListShowingIt) {
  add_rooms();
  Tf_int_model_placement* dialog = int_model_placement_dialog(frame.get());
  choose_room(1);
  // Set by hand, so that the edit can be seen to clear it.
  frame->calc->scheme_built = true;
  with_dialog(dialog, frame->sg_placement->j_fr_sb_control_1->sb_update, [&] {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Редактирование помещения"));
    EXPECT_EQ(dialog->e_name->e_text->text(), QStringLiteral("Зал"));
    dialog->e_name->e_text->setText(QStringLiteral("Холл"));
    dialog->j_fr_bb_yes_no1->bb_yes->click();
  });
  EXPECT_FALSE(frame->calc->scheme_built);
  EXPECT_EQ(frame->sg_placement->sg()->Cells(1, 1), QStringLiteral("Холл"));
  TStringGrid* openings = frame->sg_embrasure->sg();
  EXPECT_EQ(openings->Cells(1, 1), QStringLiteral("Зал - Коридор")) << "no blank before the name: kept";
  // The old room name is replaced inside an opening's name only where a blank stands before it:
  // "Кухня - Зал" changes, "Зал - Коридор" begins with the name and stays.
  EXPECT_EQ(openings->Cells(1, 2), QStringLiteral("Кухня - Холл"));
  // The room column shows the new name even in the row whose opening name was kept, so it does not
  // come from that name.
  EXPECT_EQ(openings->Cells(2, 1), QStringLiteral("Холл"));
  EXPECT_EQ(frame->fr_int_model_report_1->clb_placement_table->j_fr_clb_1->clb->item(0)->text(),
            QStringLiteral("Холл"));
  EXPECT_EQ(frame->cb_name_fire_placement->cb->itemText(0), QStringLiteral("Холл"));
}

TEST_F(IntModelActions, OpeningInsertPresetsOnlyAChosenRoom) {
  add_rooms();
  Tf_int_model_embrasure* dialog = int_model_embrasure_dialog(frame.get());
  // the current room's openings: that room
  choose_room(2);
  with_dialog(dialog, frame->sg_sub_embrasure->j_fr_sb_control_1->sb_insert,
              [&] { EXPECT_EQ(dialog->cb_placement1->currentText(), QStringLiteral("Коридор")); });
  // the scheme page: a chosen link whose index is a room's presets nothing, a chosen room does
  frame->pc_int_model->setCurrentWidget(frame->th_shema);
  // Index 0 and 2 are both valid room indexes, so a handler that ignored the kind would preset a
  // room for the links as well. Kind 0 with index 2 is the room Кухня and gives 2; -1 stands for
  // no choice.
  struct {
    int32_t kind, index;
    int preset;
  } const picks[] = {{1, 0, -1}, {1, 2, -1}, {0, 2, 2}, {-1, -1, -1}};
  for (const auto& p : picks) {
    // Elements 4 and 5 of the pick hold the kind and the index of the chosen object. They are
    // written directly here in place of a click on the drawing.
    frame->calc->scheme.pick[4] = p.kind;
    frame->calc->scheme.pick[5] = p.index;
    bool shown = false;
    // The handler is called without a button, so with_dialog does not fit and the step is arranged
    // here. The reject lets the call return before the next pick.
    kvtest::WhenShown(dialog, [&] {
      shown = true;
      EXPECT_EQ(dialog->cb_placement1->currentIndex(), p.preset) << p.kind << " " << p.index;
      dialog->reject();
    });
    frame->sb_embrasure_insertClick();
    EXPECT_TRUE(shown);
  }
  // saved from the opening list: the lists show it
  frame->pc_int_model->setCurrentWidget(frame->th_embrasure);
  with_dialog(dialog, frame->sg_embrasure->j_fr_sb_control_1->sb_insert, [&] {
    dialog->cb_placement1->setCurrentIndex(1);
    dialog->cb_placement1Change();
    dialog->e_width->e_text->setText(QStringLiteral("1"));
    dialog->e_height->e_text->setText(QStringLiteral("2"));
    dialog->j_fr_bb_yes_no1->bb_yes->click();
    EXPECT_FALSE(dialog->isVisible()) << errors.join('\n').toStdString();
  });
  ASSERT_EQ(frame->calc->embrasure_count(), 3);
  EXPECT_EQ(frame->sg_embrasure->sg()->RowCount(), 4);
  // No name was typed and only one room was chosen, so the name was made by the program: from that
  // room to the outside.
  EXPECT_EQ(frame->calc->embrasures[2].name, QStringLiteral("Из Коридор на улицу"));
}

TEST_F(IntModelActions, DeletingAnAttachedOpening) {
  add_rooms();
  choose_room(1);  // Зал: both openings
  ASSERT_FALSE(frame->sg_sub_embrasure->isHidden());
  // Row 2 of the room's own list is "Кухня - Зал". The question and the remaining opening show
  // that the deletion took this row.
  frame->sg_sub_embrasure->sg()->SetRow(2);
  frame->calc->scheme_built = true;
  frame->sg_sub_embrasure->j_fr_sb_control_1->sb_delete->click();
  EXPECT_EQ(questions, QStringList{QStringLiteral("Вы уверены, что хотите удалить проём 'Кухня - Зал'?")});
  ASSERT_EQ(frame->calc->embrasure_count(), 1);
  EXPECT_EQ(frame->calc->embrasures[0].name, QStringLiteral("Зал - Коридор"));
  EXPECT_FALSE(frame->calc->scheme_built);
  // One opening is left, plus the header row.
  EXPECT_EQ(frame->sg_sub_embrasure->sg()->RowCount(), 2);
}

TEST_F(IntModelActions, ACatalogueReloadInAnotherEditorRefillsWithinASecond) {
  Tfr_int_model_ second;
  // Both editors read the same global catalogue, so one reload has to reach the two of them.
  second.edit_calc(QString(), QStringLiteral("folder"), {});
  QComboBox* combo = frame->cb_name_combustible_substance->cb;
  frame->refill_combustible_list();
  // Index 1 is Бензин here and index 2 after the reload, so keeping the index would end on Мебель.
  combo->setCurrentIndex(1);
  // the other editor's catalogue dialog reloads the catalogue
  set_catalogue({load("Бумага", 0.01), load("Мебель", 0.0108), load("Бензин", -1)});
  QElapsedTimer clock;
  clock.start();
  QComboBox* other = second.cb_name_combustible_substance->cb;
  // The wait runs the event loop, which lets the editors' own timers notice the reload. It may
  // last 2000 ms so that a late refill shows up in the time check below, not as a bare timeout.
  EXPECT_TRUE(QTest::qWaitFor([&] { return combo->count() == 3 && other->count() == 3; }, 2000));
  EXPECT_LE(clock.elapsed(), 1300) << "each editor within a second";
  // The reloaded entries have new ids and positions, so the selection can only have been carried
  // over by name.
  EXPECT_EQ(combo->currentText(), QStringLiteral("Бензин"));

  // one refill on its way at a time: two ticks before the loop runs post one call
  TQueuedCalls calls;
  // Installed after the first refill, so the count starts from zero for the calls below.
  frame->installEventFilter(&calls);
  set_catalogue({load("Бумага", 0.01)});
  frame->Timer1Timer();
  EXPECT_TRUE(frame->refill_posted);
  // The flag is still up from the first tick, so this one must not post again. Only the event
  // processing below delivers the call and takes the flag down.
  frame->Timer1Timer();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls.count, 1);
  EXPECT_FALSE(frame->refill_posted);
  EXPECT_EQ(combo->count(), 1);
  // The stamp must equal the catalogue's load_time after a refill, or the next tick would take the
  // same reload for a new one.
  EXPECT_EQ(frame->combustible_stamp, catalogue.load_time);
  // the next reload is followed again
  set_catalogue({load("Бумага", 0.01), load("Торф", 0.01)});
  frame->Timer1Timer();
  QCoreApplication::processEvents();
  // The running total: one call from the previous reload and one from this. A flag left standing
  // would have kept it at 1.
  EXPECT_EQ(calls.count, 2);
  EXPECT_EQ(combo->count(), 2);
}

}  // namespace int_model_actions_test
