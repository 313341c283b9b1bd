// The zone editor's room and opening commands on a calculation from the stand-in server:
// a new opening, a renamed room and a deleted room with its door reach the server with the
// save, and what the server holds afterwards is what the lists showed.

#include "kv_test_zon_rooms.h"
#include "kv_test_zon_server.h"

#include "models/common/gui/kv_modeldialogs.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/zone/gui/kv_zonmodeldialogs.h"
#include "models/zone/kv_test_zon_saved.h"
#include "ui/kv_stringgrid.h"

#include <QTemporaryDir>
#include <QToolButton>

namespace zon_rooms_server_test {

class ZonRoomsServer : public kvtest::ZonServerTest, public kvtest::ZonFormInput {
protected:
  void SetUp() override {
    kvtest::ZonServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (auto& room : Saved.placements) room.floor_level = 0;
    Catalogue.items[0].name = QStringLiteral("Древесина");
    Catalogue.items[0].lin_speed = 0.01;
    ASSERT_TRUE(Saved.save()) << FBoxes.join('\n').toStdString();
    FOldAnswerer = SetKvMessageAnswerer(
        [this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons buttons) {
          Questions << text;
          return int(buttons & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
        });
    MakeZonModelDialogs();
  }

  TkvModelDialogs Holder;
};

TEST_F(ZonRoomsServer, OpeningRenameAndDeleteReachTheServerWithTheSave) {
  Tfr_zon_model_ frame;
  point(frame);
  frame.set_owner_form(&frame);
  frame.resize(900, 650);
  frame.show();
  frame.edit_calc(Saved.param.id, Saved.param.id_parent, {});
  ASSERT_EQ(frame.calc->placement_count(), 2) << FBoxes.join('\n').toStdString();
  Tj_fr_sb_control_* rooms = frame.sg_placement->j_fr_sb_control_1;

  // a door from the hall to the street, from the hall's linked openings
  frame.sg_placement->select_index(1);
  QCoreApplication::processEvents();
  Tf_zon_model_embrasure* opening = zon_model_embrasure_form(nullptr);
  with_dialog(opening, [&] { click(frame.sg_sub_embrasure->j_fr_sb_control_1->sb_insert); }, [&] {
    EXPECT_EQ(opening->e_name->e_text->text(), QStringLiteral("Из Зал на улицу"));
    type(opening->e_width, "0.9");
    type(opening->e_height, "2");
    EXPECT_TRUE(press_save(opening)) << FBoxes.join('\n').toStdString();
  });
  // the hall renamed: both its openings follow where they carry its name
  Tf_zon_model_placement* room = zon_model_placement_form(nullptr);
  with_dialog(room, [&] { click(rooms->sb_update); }, [&] {
    type(room->e_name, "Склад");
    // what the stored room lacks shows empty and is filled in
    EXPECT_EQ(room->e_work_zone_level->e_text->text(), QString());
    type(room->e_work_zone_level, "1.7");
    type(room->e_start_illumination, "30");
    EXPECT_TRUE(press_save(room)) << (FBoxes + Questions).join(QLatin1Char(10)).toStdString();
  });
  // the lobby goes with its door
  frame.sg_placement->select_index(2);
  QCoreApplication::processEvents();
  Questions.clear();
  click(rooms->sb_delete);
  ASSERT_EQ(Questions.size(), 1);
  EXPECT_TRUE(Questions[0].endsWith(QStringLiteral("связанные с ним проёмы(1 шт.)!"))) << Questions[0].toStdString();
  ASSERT_EQ(frame.calc->placement_count(), 1);
  EXPECT_EQ(frame.sg_embrasure->sg()->Cells(1, 1), QStringLiteral("Из Склад на улицу"));

  // the parameters the stored calculation lacks take their defaults
  for (Tfr_gb_edit_cb_* e : frame.parameter_edits)
    if (!e->isHidden() && e->e_text->text().isEmpty() && e->has_default()) type(e->e_text, e->default_text());
  FBoxes.clear();
  Questions.clear();
  click(frame.bb_yes_no->bb_yes);
  ASSERT_EQ(frame.refused_control, nullptr) << (FBoxes + Questions).join(QLatin1Char(10)).toStdString();

  Raraduru_zon_model_calc stored;
  stored.db = FDb.get();
  stored.substances = &Catalogue;
  stored.cache_folder = Cache.path() + QStringLiteral("/other");
  ASSERT_TRUE(stored.load(Saved.param.id, false, {})) << FBoxes.join('\n').toStdString();
  ASSERT_EQ(stored.placement_count(), 1);
  EXPECT_EQ(stored.placements[0].name, QStringLiteral("Склад"));
  EXPECT_EQ(stored.placements[0].floor_level, 0);
  ASSERT_EQ(stored.embrasure_count(), 1);
  const _RARADURU_ZON_MODEL_EMBRESURE_& door = stored.embrasures[0];
  EXPECT_EQ(door.name, QStringLiteral("Из Склад на улицу"));
  EXPECT_EQ(door.width, 0.9);
  EXPECT_EQ(door.placement1_number, stored.placements[0].number);
  EXPECT_EQ(door.placement2_number, -1);
  EXPECT_EQ(stored.param.fire_placement_number, stored.placements[0].number);
}

}  // namespace zon_rooms_server_test
