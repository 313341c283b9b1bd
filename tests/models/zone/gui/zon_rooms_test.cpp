// The zone editor's room and opening commands, driven through the frame's buttons and the
// shared room and opening forms: the second-room offer and automatic names, renaming, the
// delete question, the copy refusal, the fire room after deletions, the report's room keys,
// the scheme's preset room and the refill of the load list when the catalogue reloads.

#include "kv_test_zon_rooms.h"

#include "models/common/kv_scheme.h"
#include "models/legacy/gui/u_f_combustible_substances.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "ui/kv_stringgrid.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

#include <tuple>

namespace zon_rooms_test {

using kvtest::ZonRoomsFixture;

const QString kStreet = QStringLiteral("На улицу");

class ZonRooms : public ZonRoomsFixture {
public:
  Tj_fr_sb_control_* rooms_bar() { return Frame.sg_placement->j_fr_sb_control_1; }
  Tj_fr_sb_control_* sub_bar() { return Frame.sg_sub_embrasure->j_fr_sb_control_1; }
  Tj_fr_sb_control_* openings_bar() { return Frame.sg_embrasure->j_fr_sb_control_1; }
  // Rooms on the zero mark, 3 m high, in this order, and doors between them (room
  // indices; -1 the street), as a load leaves them in the lists.
  void same_floor(std::initializer_list<const char*> rooms,
                  std::initializer_list<std::tuple<const char*, int32_t, int32_t>> doors) {
    for (const char* name : rooms) add_room(name, 0, 3);
    for (const auto& [name, room1, room2] : doors) add_door(name, room1, room2);
    refill();
  }
  // The row chosen as a click does, the sub-list following on the next turn.
  void select_room(int32_t index) {
    Frame.sg_placement->select_index(index + 1);
    QCoreApplication::processEvents();
  }
  QStringList opening_names() const {
    QStringList names;
    for (const auto& e : Frame.calc->embrasures) names << e.name;
    return names;
  }
  // A hatch from the room chosen first to the room named second, saved at once.
  void add_hatch_through_dialog(const QString& second, const char* square) {
    Tf_zon_model_embrasure* f = opening_form();
    with_dialog(f, [this] { click(sub_bar()->sb_insert); }, [&] {
      choose(f->cb_placement2, second);
      type(f->e_square, square);
      EXPECT_TRUE(save(f)) << Refusal.toStdString();
    });
  }
};

TEST_F(ZonRooms, WithoutRoomsTheCommandsRefuseAndOnlyTheRoomInsertOpens) {
  refill();
  struct {
    void (Tfr_zon_model_::*command)();
    const char* text;
  } const refusals[] = {
      {&Tfr_zon_model_::sb_placement_updateClick, "В действие отказано!  Выберите помещение, которое хотите изменить."},
      {&Tfr_zon_model_::sb_placement_copyClick, "В действие отказано!  Выберите помещение, которое хотите копировать."},
      {&Tfr_zon_model_::sb_placement_viewClick, "В действие отказано!  Выберите помещение, которое хотите посмотреть."},
      {&Tfr_zon_model_::sb_placement_deleteClick, "В действие отказано!  Выберите помещение, которое хотите удалить."},
      {&Tfr_zon_model_::sb_placement_set_fire_Click,
       "В действие отказано!  Выберите помещение, в котором хотите начать пажар."},
      {&Tfr_zon_model_::sb_embrasure_updateClick, "В действие отказано!  Выберите проём, который хотите изменить."},
      {&Tfr_zon_model_::sb_sub_embrasure_copyClick, "В действие отказано!  Выберите проём, который хотите копировать."},
      {&Tfr_zon_model_::sb_embrasure_viewClick, "В действие отказано!  Выберите проём, который хотите посмотреть."},
      {&Tfr_zon_model_::sb_sub_embrasure_deleteClick, "В действие отказано!  Выберите проём, который хотите удалить."},
  };
  for (const auto& r : refusals) {
    Texts.clear();
    (Frame.*r.command)();
    EXPECT_EQ(Texts, QStringList{QString::fromUtf8(r.text)});
  }
  EXPECT_FALSE(sub_bar()->sb_insert->isEnabled());
  EXPECT_FALSE(openings_bar()->sb_insert->isEnabled());

  Tf_zon_model_placement* f = room_form();
  with_dialog(f, [this] { click(rooms_bar()->sb_insert); }, [&] {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Создание помещения"));
    type(f->e_name, "Зал");
    type(f->e_length, "5");
    type(f->e_width, "4");
    EXPECT_TRUE(save(f)) << Refusal.toStdString();
  });
  ASSERT_EQ(Frame.calc->placement_count(), 1);
  EXPECT_TRUE(sub_bar()->sb_insert->isEnabled());
  EXPECT_TRUE(openings_bar()->sb_insert->isEnabled());
}

// Shown read-only only the view buttons stay: the room opens for viewing, and the fire
// room cannot be moved through its hidden button.
TEST_F(ZonRooms, ViewModeOnlyShowsTheRoom) {
  same_floor({"A", "B"}, {});
  Frame.read_only = true;
  Frame.arrange_bars();
  EXPECT_TRUE(rooms_bar()->sb_dop1->isHidden());
  EXPECT_TRUE(rooms_bar()->sb_insert->isHidden());
  select_room(1);
  Texts.clear();
  Frame.sb_placement_set_fire_Click();
  EXPECT_TRUE(Texts.isEmpty());
  EXPECT_EQ(Frame.calc->param.fire_placement_number, -1);
  Tf_zon_model_placement* f = room_form();
  with_dialog(f, [this] { click(rooms_bar()->sb_view); }, [&] {
    EXPECT_EQ(f->e_name->e_text->text(), QStringLiteral("B"));
    EXPECT_TRUE(f->e_name->e_text->isReadOnly());
    EXPECT_FALSE(f->j_fr_bb_yes_no1->bb_yes->isEnabled());
  });
  EXPECT_EQ(Frame.calc->placement_count(), 2);
}

// Rooms A (floor 0, height 3) and B (floor 3, height 3): B is offered, only a hatch fits,
// the level is their common boundary and a second such opening takes " (1)".
TEST_F(ZonRooms, OpeningBetweenStackedRoomsIsAHatchWithItsNameAndLevel) {
  add_room("A", 0, 3);
  add_room("B", 3, 3);
  add_room("C", 4, 3);  // floor above A's band [−0.7, 3.7], top too
  refill();
  select_room(0);
  Tf_zon_model_embrasure* f = opening_form();
  with_dialog(f, [this] { click(sub_bar()->sb_insert); }, [&] {
    EXPECT_EQ(f->cb_placement1->currentText(), QStringLiteral("A"));
    EXPECT_EQ(items(f->cb_placement2), (QStringList{kStreet, QStringLiteral("B")}));
    EXPECT_EQ(f->e_name->e_text->text(), QStringLiteral("Из A на улицу"));
    choose(f->cb_placement2, QStringLiteral("B"));
    EXPECT_FALSE(f->rb_vertikal->isEnabled());
    EXPECT_TRUE(f->rb_gorison->isChecked());
    EXPECT_EQ(f->rb_not_window->text(), QStringLiteral("Люк"));
    EXPECT_EQ(f->e_name->e_text->text(), QStringLiteral("Из A в B"));
    EXPECT_EQ(f->e_level->e_text->text(), QStringLiteral("3"));
    EXPECT_EQ(f->e_level_placement1->e_text->text(), QStringLiteral("3"));
    EXPECT_EQ(f->e_level_placement2->e_text->text(), QStringLiteral("0"));
    type(f->e_square, "1");
    EXPECT_TRUE(save(f)) << Refusal.toStdString();
  });
  add_hatch_through_dialog(QStringLiteral("B"), "1");
  ASSERT_EQ(opening_names(), (QStringList{QStringLiteral("Из A в B"), QStringLiteral("Из A в B (1)")}));
  const auto& e = Frame.calc->embrasures[1];
  EXPECT_EQ(e.square, 1);
  EXPECT_EQ(e.consumption_coeff, 1.0);
  EXPECT_EQ(e.level, 3);
  EXPECT_EQ(e.placement2_number, Frame.calc->placements[1].number);
  EXPECT_EQ(Frame.sg_embrasure->sg()->RowCount(), 3);
  EXPECT_EQ(Frame.calc->placements[0].embrasure_ref_count(), 2);

  // a typed level is kept when the rooms change afterwards; the room-1 view feeds the others
  with_dialog(f, [this] { click(sub_bar()->sb_insert); }, [&] {
    type(f->e_level_placement1, "1.2");
    EXPECT_EQ(f->e_level->e_text->text(), QStringLiteral("1.2"));
    choose(f->cb_placement2, QStringLiteral("B"));
    type(f->e_level_placement2, "x");
    EXPECT_EQ(f->e_level->e_text->text(), QString());
    EXPECT_EQ(f->e_level_placement1->e_text->text(), QString());
  });
}

// The room's list of openings leads to the opening of its row, not to the opening of that
// number among all; a copy of an automatically named opening takes the next suffix.
TEST_F(ZonRooms, LinkedOpeningsListOpensTheRowsOpening) {
  same_floor({"A", "B", "C"}, {{"Из B в C", 1, 2}, {"Из A в B", 0, 1}, {"Из A в C", 0, 2}});
  select_room(0);
  ASSERT_EQ(Frame.sg_sub_embrasure->sg()->RowCount(), 3);
  Frame.sg_sub_embrasure->select_index(2);
  Tf_zon_model_embrasure* f = opening_form();
  with_dialog(f, [this] { click(sub_bar()->sb_view); }, [&] {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Просмотр проёма"));
    EXPECT_EQ(f->e_name->e_text->text(), QStringLiteral("Из A в C"));
    EXPECT_FALSE(f->j_fr_bb_yes_no1->bb_yes->isEnabled());
  });
  with_dialog(f, [this] { click(sub_bar()->sb_copy); }, [&] {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Копирование проёма"));
    EXPECT_EQ(f->e_name->e_text->text(), QStringLiteral("Из A в C (1)"));
    EXPECT_TRUE(save(f)) << Refusal.toStdString();
  });
  ASSERT_EQ(Frame.calc->embrasure_count(), 4);
  EXPECT_EQ(Frame.calc->embrasures[3].name, QStringLiteral("Из A в C (1)"));
  EXPECT_EQ(Frame.calc->embrasures[3].placement2_number, Frame.calc->placements[2].number);
  EXPECT_EQ(Frame.sg_embrasure->sg()->RowCount(), 5);

  select_room(0);
  Frame.sg_sub_embrasure->select_index(1);
  with_dialog(f, [this] { click(sub_bar()->sb_update); }, [&] {
    EXPECT_EQ(f->e_name->e_text->text(), QStringLiteral("Из A в B"));
    type(f->e_width, "1.5");
    EXPECT_TRUE(save(f)) << Refusal.toStdString();
  });
  EXPECT_EQ(Frame.calc->embrasures[1].width, 1.5);
  EXPECT_EQ(Frame.calc->embrasure_count(), 4);
}

TEST_F(ZonRooms, RenamingARoomRenamesItsOpenings) {
  same_floor({"A", "B", "C"},
             {{"Из A в B", 0, 1}, {"Из C в A", 2, 0}, {"Из A на улицу (1)", 0, -1}, {"Из B в C", 1, 2}});
  select_room(0);
  Tf_zon_model_placement* f = room_form();
  with_dialog(f, [this] { click(rooms_bar()->sb_update); }, [&] {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Редактирование помещения"));
    type(f->e_name, "D");
    EXPECT_TRUE(save(f)) << Refusal.toStdString();
  });
  EXPECT_EQ(opening_names(), (QStringList{QStringLiteral("Из D в B"), QStringLiteral("Из C в D"),
                                          QStringLiteral("Из D на улицу (1)"), QStringLiteral("Из B в C")}));
  EXPECT_EQ(Frame.sg_embrasure->sg()->Cells(1, 1), QStringLiteral("Из D в B"));
  EXPECT_EQ(Frame.cb_name_fire_placement->cb->itemText(0), QStringLiteral("D"));
}

TEST_F(ZonRooms, DeletingARoomAsksWithItsOpeningCountAndTakesThemAlong) {
  same_floor({"A", "B", "C"}, {{"Из A в B", 0, 1}, {"Из B в C", 1, 2}, {"Из A в C", 0, 2}});
  select_room(1);
  const QString question = QStringLiteral(
      "Вы уверены, что хотите удалить помещение 'B'? ВНИМАНИЕ: Вместе с данным помещением будут удалены связанные с "
      "ним проёмы(2 шт.)!");
  Answers = {QMessageBox::No};
  Texts.clear();
  click(rooms_bar()->sb_delete);
  EXPECT_EQ(Texts, QStringList{question});
  EXPECT_EQ(Frame.calc->placement_count(), 3);
  EXPECT_EQ(Frame.calc->embrasure_count(), 3);

  Frame.calc->scheme_built = true;
  Answers = {QMessageBox::Yes};
  Texts.clear();
  click(rooms_bar()->sb_delete);
  EXPECT_EQ(Texts.value(0), question);
  ASSERT_EQ(Frame.calc->placement_count(), 2);
  EXPECT_EQ(Frame.calc->placements[1].name, QStringLiteral("C"));
  EXPECT_EQ(Frame.calc->placements[1].number, 2);  // the others keep their numbers
  EXPECT_EQ(opening_names(), QStringList{QStringLiteral("Из A в C")});
  EXPECT_FALSE(Frame.calc->scheme_built);
  EXPECT_EQ(Frame.sg_placement->sg()->RowCount(), 3);
  EXPECT_EQ(Frame.sg_embrasure->sg()->RowCount(), 2);

  // a room without openings: the short question
  select_room(1);
  Answers = {QMessageBox::No};
  Texts.clear();
  Frame.calc->embrasures.remove(0);
  refill();
  select_room(1);
  click(rooms_bar()->sb_delete);
  EXPECT_EQ(Texts, QStringList{QStringLiteral("Вы уверены, что хотите удалить помещение 'C'?")});

  // an opening: its own question; Yes removes it
  add_door("Из A в C", 0, 1);
  refill();
  Frame.sg_embrasure->select_index(1);
  Answers = {QMessageBox::Yes};
  Texts.clear();
  click(openings_bar()->sb_delete);
  EXPECT_EQ(Texts.value(0), QStringLiteral("Вы уверены, что хотите удалить проём 'Из A в C'?"));
  EXPECT_EQ(Frame.calc->embrasure_count(), 0);
}

TEST_F(ZonRooms, CopyingARoomNeedsANewNameAndAddsItsKeyToTheChosenReportRooms) {
  same_floor({"A", "B"}, {});
  Tfr_zon_model_report_* report = Frame.fr_zon_model_report_1;
  report->all_tables = false;
  report->table_keys = QStringLiteral("(0),(1),");
  report->all_charts = true;
  report->chart_keys.clear();
  report->fill_placement_lists();
  select_room(1);
  Tf_zon_model_placement* f = room_form();
  with_dialog(f, [this] { click(rooms_bar()->sb_copy); }, [&] {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Копирование помещения"));
    EXPECT_EQ(f->e_name->e_text->text(), QStringLiteral("B"));
    EXPECT_FALSE(save(f));
    EXPECT_EQ(Refusal, QStringLiteral("В действие отказано! Поле 'Наименование' должно иметь уникальное значение. "
                                      "Исправьте ошибку и повторите попытку."));
    EXPECT_EQ(f->focusWidget(), f->e_name->e_text);
    type(f->e_name, "B2");
    EXPECT_TRUE(save(f)) << Refusal.toStdString();
    EXPECT_EQ(Frame.calc->placement_index, 2);  // before the lists take the selected row again
  });
  ASSERT_EQ(Frame.calc->placement_count(), 3);
  EXPECT_EQ(Frame.calc->placements[2].name, QStringLiteral("B2"));
  EXPECT_EQ(report->table_keys, QStringLiteral("(0),(1),(2),"));
  EXPECT_EQ(report->chart_keys, QString());

  // cancelled copy: nothing added, the index left at −1 for the next show
  select_room(0);
  with_dialog(f, [this] { click(rooms_bar()->sb_copy); },
              [this] { EXPECT_EQ(Frame.calc->placement_index, -1); });
  EXPECT_EQ(Frame.calc->placement_count(), 3);
}

TEST_F(ZonRooms, FireRoomAfterDeletionsIsMarkedByItsNumber) {
  same_floor({"A", "B", "C", "D"}, {{"Из C в D", 2, 3}, {"Из B в C", 1, 2}});
  Answers = {QMessageBox::Yes, QMessageBox::Yes};
  select_room(0);
  click(rooms_bar()->sb_delete);
  select_room(0);
  click(rooms_bar()->sb_delete);  // B with its opening
  ASSERT_EQ(Frame.calc->placement_count(), 2);
  Frame.show_scheme();  // the scheme as the page shows it
  select_room(0);
  click(rooms_bar()->sb_dop1);
  EXPECT_EQ(Frame.calc->param.fire_placement_number, 2);
  EXPECT_EQ(Frame.cb_name_fire_placement->cb->currentText(), QStringLiteral("C"));
  int marked = 0;
  for (size_t i = 0; i < Frame.calc->draw.canvas_object.size(); ++i)
    if (Frame.calc->draw.canvas_object[i].kind == 1) {
      ++marked;
      EXPECT_EQ(i, 0u);
    }
  EXPECT_EQ(marked, 1);
  // moved to D: still one mark
  select_room(1);
  click(rooms_bar()->sb_dop1);
  EXPECT_EQ(Frame.calc->param.fire_placement_number, 3);
  marked = 0;
  for (const auto& o : Frame.calc->draw.canvas_object) marked += o.kind == 1;
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(Frame.calc->draw.canvas_object[1].kind, 1);
  const auto& legend = Frame.calc->draw.legends.items;
  ASSERT_GE(legend.size(), 2u);
  EXPECT_EQ(legend[0].is_fire, 0);
  EXPECT_EQ(legend[1].is_fire, 1);
}

// On the scheme page only a selected room is preset; a selected link's index is no room's.
TEST_F(ZonRooms, SchemeInsertPresetsOnlyASelectedRoom) {
  same_floor({"A", "B"}, {{"Из A в B", 0, 1}});
  Frame.pc_zon_model->setCurrentWidget(Frame.th_shema);
  Tf_zon_model_embrasure* f = opening_form();
  struct {
    int32_t kind, index;
    const char* first;
  } const cases[] = {{1, 1, ""}, {0, 1, "B"}, {-1, -1, ""}};
  for (const auto& c : cases) {
    Frame.calc->draw.selected_kind = c.kind;
    Frame.calc->draw.selected_index = c.index;
    with_dialog(f, [this] { Frame.sb_embrasure_insertClick(); }, [&] {
      EXPECT_EQ(f->cb_placement1->currentText(), QString::fromUtf8(c.first)) << c.kind;
      if (*c.first == 0) {
        EXPECT_EQ(f->cb_placement2->count(), 0);
      }
    });
  }
}

// An opening whose first room is gone leaves the first list without a choice; the save
// asks for the room instead of reading a missing one.
TEST_F(ZonRooms, OpeningWithoutItsFirstRoomAsksForOne) {
  add_room("A", 0, 3);
  add_door("Из X в A", 0, -1);
  Frame.calc->embrasures[0].placement1_number = 77;
  Frame.calc->embrasures[0].placement2_number = Frame.calc->placements[0].number;
  refill();
  Frame.sg_embrasure->select_index(1);
  Tf_zon_model_embrasure* f = opening_form();
  with_dialog(f, [this] { click(openings_bar()->sb_update); }, [&] {
    EXPECT_EQ(f->cb_placement1->currentIndex(), -1);
    EXPECT_EQ(f->e_name->e_text->text(), QStringLiteral("Из X в A"));
    EXPECT_FALSE(save(f));
    EXPECT_EQ(Refusal, QStringLiteral("В действие отказано! Укажите с каким помещением связан проём. Исправьте "
                                      "ошибку и повторите попытку."));
    EXPECT_EQ(f->focusWidget(), f->cb_placement1);
  });
  EXPECT_EQ(Frame.calc->embrasures[0].placement1_number, 77);
}

// The catalogue reloaded through another editor's catalogue dialog refills this editor's
// list within a second, with one refill however many ticks passed, keeping the choice.
TEST_F(ZonRooms, CatalogueReloadInAnotherEditorRefillsThisOneWithinASecond) {
  QComboBox* loads = Frame.cb_name_combustible_substance->cb;
  choose(loads, QStringLiteral("Древесина"));
  Tfr_zon_model_ other;
  other.calc->substances = &Catalogue;
  other.calc->calc_flags = [] { return TkvModelCalcFlags{}; };
  other.show();
  other.edit_calc(QString(), QStringLiteral("folder"), {});
  Tf_combustible_substances catalogue;
  QElapsedTimer clock;
  kvtest::WhenShown(&catalogue, [&] {
    // the user adds a load there: the catalogue reloads, the new entry first
    _RARADURU_COMBUSTIBLE_SUBSTANCE_ paper;
    paper.id = QStringLiteral("7e2d4f60-1a3b-4c5d-8e9f-0a1b2c3d4e5f");
    paper.name = QStringLiteral("Бумага");
    paper.lin_speed = 0.005;
    Catalogue.items.insert(Catalogue.items.begin(), paper);
    Catalogue.item_count = 2;
    for (int i = 0; i < 2; ++i) Catalogue.items[i].number = i;
    Catalogue.load_time = 2;
    clock.start();
    catalogue.reject();
  });
  click(other.cb_name_combustible_substance->sb_update);
  EXPECT_EQ(other.cb_name_combustible_substance->cb->count(), 2);
  QSignalSpy refills(loads->model(), &QAbstractItemModel::rowsRemoved);
  // the timer's period and one turn of a loaded event loop
  QTRY_COMPARE_WITH_TIMEOUT(loads->count(), 2, 3000);
  EXPECT_LE(clock.elapsed(), 1400);
  EXPECT_EQ(loads->currentText(), QStringLiteral("Древесина"));
  EXPECT_EQ(Frame.substances_tick, 2u);

  // two ticks before the loop turns post one refill
  Catalogue.load_time = 3;
  refills.clear();
  Frame.Timer1Timer();
  Frame.Timer1Timer();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(refills.count(), 1);
}

}  // namespace zon_rooms_test
