// The integral editor's scheme page: the scheme built without a view and, in view mode,
// kept in the input cache file; the view from its factory; the scheme bars by mode and by
// what is chosen on the scheme.

#include <QLabel>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include "models/common/gui/kv_schemeview.h"
#include "models/common/kv_modelcache.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_fr_sb_control.h"

namespace {

class IntModelSchemeTest : public ::testing::Test {
protected:
  IntModelSchemeTest() {
    auto& c = *frame.calc;
    c.params.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.cache_folder = folder.path();
    c.add_placements(3);
    for (int i = 0; i < 3; ++i) {
      auto& r = c.placements[i];
      r.name = QStringLiteral("Помещение %1").arg(i + 1);
      r.area = 20;
      r.height = 3;
      r.free_volume_percent = 80;
    }
    c.add_embrasures(1);
    auto& door = c.embrasures[0];
    door.name = QStringLiteral("Дверь");
    door.placement1_number = c.placements[0].number;
    door.placement2_number = c.placements[1].number;
    door.width = 0.9;
    door.height = 2;
    c.update_links();
    // the inputs as the last load left them: read and already in the cache file
    c.loaded_changes.Calc = c.cache_changes.Calc = QStringLiteral("c1");
  }
  ~IntModelSchemeTest() override { kv_set_scheme_view_factory(1, {}); }
  // A calculation of the same id reading the input cache file as a load would.
  std::unique_ptr<Raraduru_int_model_calc> read_back() const {
    auto again = std::make_unique<Raraduru_int_model_calc>();
    again->params.id = frame.calc->params.id;
    again->cache_folder = folder.path();
    again->server_changes.Calc = QStringLiteral("c1");
    return again;
  }

  QTemporaryDir folder;
  Tfr_int_model_ frame;
};

TEST_F(IntModelSchemeTest, ViewModeBuildsTheSchemeAndKeepsItInTheInputCacheFile) {
  ASSERT_TRUE(frame.read_only);
  frame.fill_controls();
  EXPECT_TRUE(frame.calc->scheme_built);
  EXPECT_TRUE(frame.gl_shema_fresh);
  EXPECT_EQ(frame.gl_shema, nullptr);  // no view registered: the page shows its bars only
  auto again = read_back();
  ASSERT_TRUE(again->cache_read_cpe());
  EXPECT_EQ(again->cache_changes.Calc, QStringLiteral("c1"));  // under the unchanged stamp
  EXPECT_TRUE(again->scheme_built);
  EXPECT_EQ(again->scheme.n_canvas_object, frame.calc->scheme.n_canvas_object);
  // taken down by the pool for another frame: the picture goes, the layout stays
  frame.calc->scheme_draw_canvas();
  ASSERT_FALSE(frame.calc->scheme.bitmap.isNull());
  frame.taken_down();
  EXPECT_TRUE(frame.calc->scheme.bitmap.isNull());
  EXPECT_TRUE(frame.calc->scheme_built);
}

TEST_F(IntModelSchemeTest, EditModeBuildsTheSchemeWithoutWritingTheCacheFile) {
  frame.read_only = false;
  frame.fill_controls();
  EXPECT_TRUE(frame.calc->scheme_built);
  EXPECT_TRUE(kv_cache_read_stamp(frame.calc->cache_file_name(TkvCachePart::Cpe)).isEmpty());
}

TEST_F(IntModelSchemeTest, TheViewComesFromItsFactoryOnceAndShowsOnTheSchemePage) {
  int made = 0;
  TkvSchemeData* shown = nullptr;
  kv_set_scheme_view_factory(1, [&](QWidget* parent, TkvSchemeData& scheme, const TkvSchemeViewHooks& hooks) {
    ++made;
    shown = &scheme;
    EXPECT_TRUE(hooks.on_selection_changed);
    return new QLabel(QStringLiteral("схема"), parent);
  });
  frame.fill_controls();
  ASSERT_NE(frame.gl_shema, nullptr);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(shown, &frame.calc->scheme);
  EXPECT_EQ(frame.gl_shema->parentWidget(), frame.th_shema);
  EXPECT_TRUE(frame.sb_shema->isHidden());
  // a rebuilt scheme reuses the view
  frame.calc->scheme_built = false;
  frame.pc_int_model->setCurrentWidget(frame.th_shema);
  EXPECT_TRUE(frame.calc->scheme_built);
  EXPECT_EQ(made, 1);
}

TEST_F(IntModelSchemeTest, TheSchemeBarsFollowTheModeAndTheChoice) {
  Tj_fr_sb_control_* rooms = frame.sb_placement_shema;
  Tj_fr_sb_control_* openings = frame.sb_embrasure_shema;
  for (bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly);
    frame.read_only = readOnly;
    frame.fill_controls();
    for (QToolButton* b : {rooms->sb_insert, rooms->sb_update, rooms->sb_delete, rooms->sb_copy, rooms->sb_dop1,
                           openings->sb_insert, openings->sb_update, openings->sb_delete, openings->sb_copy})
      EXPECT_EQ(b->isHidden(), readOnly) << b->objectName().toStdString();
    for (Tj_fr_sb_control_* bar : {rooms, openings}) {
      EXPECT_FALSE(bar->sb_view->isHidden());
      for (QToolButton* b : {bar->sb_select, bar->sb_word, bar->sb_excel, bar->sb_ok, bar->sb_exit})
        EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
    }
    EXPECT_FALSE(rooms->sb_find->isHidden());
  }
  // nothing chosen, then a room, then a link
  frame.update_scheme_buttons();
  EXPECT_FALSE(rooms->sb_update->isEnabled());
  EXPECT_FALSE(openings->sb_update->isEnabled());
  EXPECT_TRUE(openings->sb_insert->isEnabled());
  frame.calc->scheme.pick[4] = 0;
  frame.calc->scheme.pick[5] = 1;
  frame.update_scheme_buttons();
  EXPECT_TRUE(rooms->sb_update->isEnabled());
  EXPECT_TRUE(rooms->sb_dop1->isEnabled());
  EXPECT_FALSE(openings->sb_delete->isEnabled());
  frame.calc->scheme.pick[4] = 1;
  frame.calc->scheme.pick[5] = 0;
  frame.update_scheme_buttons();
  EXPECT_FALSE(rooms->sb_update->isEnabled());
  EXPECT_TRUE(openings->sb_delete->isEnabled());
  // no rooms: nothing to save or join
  frame.calc->clear_embrasures();
  frame.calc->clear_placements();
  frame.show_scheme();
  EXPECT_FALSE(frame.sb_save_shema->sb_dop2->isEnabled());
  EXPECT_FALSE(openings->sb_insert->isEnabled());
  EXPECT_FALSE(rooms->sb_find->isEnabled());
}

// The room chosen on the scheme is a room only when a room is chosen: a chosen link's
// index names no room.
TEST_F(IntModelSchemeTest, SelectedRoomIsARoomChosenOnTheScheme) {
  struct Case {
    int32_t kind, index;
    int expected;  // room index, -1 none
  };
  const Case cases[] = {{0, 2, 2}, {0, 0, 0}, {1, 1, -1}, {-1, -1, -1}, {0, 3, -1}, {0, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "," << c.index);
    frame.calc->scheme.pick[4] = c.kind;
    frame.calc->scheme.pick[5] = c.index;
    _RARADURU_INT_MODEL_PLACEMENT_* room = frame.selected_room();
    EXPECT_EQ(room, c.expected < 0 ? nullptr : &frame.calc->placements[c.expected]);
  }
}

}  // namespace
