// The zone editor's scheme tab driven through its bars and its view (a fake view without
// OpenGL registered through the factory): the double click and the Ctrl shortcuts by mode
// and selection, the choice among the openings of one link with its text sorts, the room
// search, and the scheme saved as an EMF file of the picture as it is now.

#include "kv_test_zon_rooms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>

#include "models/common/gui/kv_schemecommands.h"
#include "models/common/gui/kv_test_schemeview.h"
#include "models/common/paint/kv_emf.h"
#include "models/common/paint/kv_schemefont.h"
#include "models/common/paint/kv_schemepaint.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/zone/gui/u_f_zon_model_embrasure_shema_select.h"
#include "ui/kv_stringgrid.h"

namespace zon_scheme_commands_test {

using kvtest::RunNotingDialogs;
using kvtest::TkvShownDialog;

const QString kRoomForm = QStringLiteral("f_zon_model_placement");
const QString kOpeningForm = QStringLiteral("f_zon_model_embrasure");
const QString kChoice = QStringLiteral("f_zon_model_embrasure_shema_select");

// Rooms Зал, Коридор, Кухня; doors "2", "10", "9" between Зал and Коридор (one link) and
// "Выход" from Кухня to the street; the scheme tab open.
class ZonSchemeCommands : public kvtest::ZonRoomsFixture {
protected:
  ZonSchemeCommands() : views(2) {}
  void SetUp() override {
    ZonRoomsFixture::SetUp();
    for (const char* name : {"Зал", "Коридор", "Кухня"}) add_room(name, 0, 3);
    add_door("2", 0, 1);
    add_door("10", 0, 1);
    add_door("9", 1, 0);
    add_door("Выход", 2, -1);
    refill();
    Frame.e_name->e_text->setText(QStringLiteral("Склад: корпус 2.1"));
    Frame.pc_zon_model->setCurrentWidget(Frame.th_shema);
    ASSERT_NE(views.made, nullptr);
  }
  void select(int32_t kind, int32_t index) {
    Frame.calc->draw.selected_kind = kind;
    Frame.calc->draw.selected_index = index;
    Frame.update_scheme_buttons();
  }
  int32_t link_of(int32_t opening) const { return Frame.calc->embrasures[opening].link_index; }
  std::vector<TkvShownDialog> press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    return RunNotingDialogs([&] { QTest::keyClick(views.made, Qt::Key(key), modifiers); });
  }

  kvtest::TkvFakeSchemeViews views;
};

TEST_F(ZonSchemeCommands, DoubleClickAndShortcutsByModeAndSelection) {
  ASSERT_EQ(link_of(0), link_of(2));
  struct Case {
    bool view_mode;
    int32_t kind, index;  // index: a room, or an opening whose link is selected
    int key;              // 0: a double click
    QString form;         // empty: nothing opens
    int32_t mode;
  };
  const Case cases[] = {
      {false, 0, 2, 0, kRoomForm, TkvItemDialog::edit_mode},
      {false, 1, 3, 0, kOpeningForm, TkvItemDialog::edit_mode},
      {false, 0, 2, Qt::Key_C, kRoomForm, TkvItemDialog::copy_mode},
      {false, 1, 3, Qt::Key_C, QString(), -1},
      {false, 1, 3, Qt::Key_O, kOpeningForm, TkvItemDialog::view_mode},
      {false, 1, 0, Qt::Key_D, kChoice, -1},
      {false, 0, 2, Qt::Key_M, kOpeningForm, TkvItemDialog::create_mode},
      {true, 0, 2, 0, kRoomForm, TkvItemDialog::view_mode},
      {true, 1, 3, 0, kOpeningForm, TkvItemDialog::view_mode},
      {true, 0, 2, Qt::Key_E, QString(), -1},
      {true, 0, 2, Qt::Key_D, QString(), -1},
      {true, 0, 2, Qt::Key_N, QString(), -1},
      {true, 1, 3, Qt::Key_E, QString(), -1},
      {true, 0, 2, Qt::Key_O, kRoomForm, TkvItemDialog::view_mode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.view_mode << " " << c.kind << " " << c.index << " " << c.key);
    if (c.view_mode && !Frame.read_only) {
      Frame.read_only = true;
      Frame.arrange_bars();
    }
    select(c.kind, c.kind == 1 ? link_of(c.index) : c.index);
    const int skipped = views.made->skipped;
    const auto shown = c.key ? press(c.key)
                             : RunNotingDialogs([&] { QTest::mouseDClick(views.made, Qt::LeftButton); });
    if (c.form.isEmpty()) {
      EXPECT_TRUE(shown.empty()) << kvtest::ShownText(shown);
    } else {
      ASSERT_EQ(shown.size(), 1u) << kvtest::ShownText(shown);
      EXPECT_EQ(shown[0].name, c.form);
      EXPECT_EQ(shown[0].mode, c.mode);
    }
    if (!c.key) {
      EXPECT_EQ(views.made->skipped, skipped + 1);
    }
    EXPECT_EQ(Frame.calc->embrasure_count(), 4);
    EXPECT_EQ(Frame.calc->placement_count(), 3);
  }
  EXPECT_TRUE(Texts.isEmpty()) << Texts.join('|').toStdString();
}

// The zone's choice: the openings found with the link (not the record's count), names
// sorted as texts, and the chosen row's opening edited.
TEST_F(ZonSchemeCommands, TheChoiceListsTheOpeningsFoundAndSortsNamesAsTexts) {
  const int32_t link = link_of(0);
  Frame.calc->draw.canvas_link[link].n_embresure = 5;
  select(1, link);
  Tf_zon_model_embrasure_shema_select* choice = zon_model_embrasure_shema_select_form(&Frame);
  QStringList order;
  int columns = 0;
  QString chosen;
  int32_t edited = -1;
  const auto shown = RunNotingDialogs(
      [&] { QTest::mouseClick(Frame.sb_embrasure_shema->sb_update, Qt::LeftButton); },
      [&](QDialog* d) {
        if (d != choice) {
          edited = Frame.calc->embrasure_index;
          return;
        }
        TStringGrid* g = choice->sg_embrasure->sg();
        columns = g->ColCount();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, 0).center());
        for (int r = 1; r < g->RowCount(); ++r) order << g->Cells(1, r);
        chosen = g->Cells(1, 2);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, 2).center());
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, 2).center());
      });
  ASSERT_EQ(shown.size(), 2u) << kvtest::ShownText(shown);
  EXPECT_EQ(shown[0].name, kChoice);
  EXPECT_EQ(shown[1].name, kOpeningForm);
  EXPECT_EQ(columns, 9);  // no window, closing time or slit among them
  ASSERT_EQ(order.size(), 3);
  // as texts "10" and "9" stand at the two ends (as numbers, and as filled, side by side)
  const auto pos = [&](const char* name) { return order.indexOf(QString::fromUtf8(name)); };
  EXPECT_EQ(std::abs(pos("10") - pos("9")), 2) << order.join(' ').toStdString();
  ASSERT_GE(edited, 0);
  EXPECT_EQ(Frame.calc->embrasures[edited].name, chosen);
  EXPECT_EQ(Frame.calc->draw.selected_kind, 1);
}

TEST_F(ZonSchemeCommands, FindCentresTheRoomFound) {
  QTest::keyClick(views.made, Qt::Key_F, Qt::ControlModifier);
  Tj_fr_sg_search_* search = Frame.scheme_search;
  ASSERT_TRUE(search->isVisible());
  EXPECT_EQ(search->grid, Frame.sg_placement->sg());
  search->edit->setText(QStringLiteral("коридор"));
  EXPECT_EQ(Frame.calc->draw.selected_kind, 0);
  EXPECT_EQ(Frame.calc->draw.selected_index, 1);
  EXPECT_EQ(views.made->centred, 1);
}

TEST_F(ZonSchemeCommands, TheSchemeIsSavedAsEmfOfThePictureAsItIsNow) {
  QTemporaryDir dir;
  QString proposed, answer = dir.filePath(QStringLiteral("first.emf"));
  const TkvSaveFileAsker old = SetKvSchemePictureAsker(
      [&](QWidget*, const QString&, const QString& name, const QString&, const QString&) {
        proposed = name;
        return answer;
      });
  QTest::mouseClick(Frame.sb_save_shema->sb_dop2, Qt::LeftButton);
  EXPECT_EQ(proposed, QStringLiteral("Схема_к_расчету_Склад- корпус 2_1.emf"));
  const QImage first = Frame.calc->draw.canvas_bitmap;
  ASSERT_FALSE(first.isNull());
  QFile file(answer);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), kv_emf_picture(first));
  // the fire room moved through the scheme: the next file shows it
  select(0, 2);
  QTest::mouseClick(Frame.sb_placement_shema->sb_dop1, Qt::LeftButton);
  ASSERT_EQ(Frame.calc->param.fire_placement_number, Frame.calc->placements[2].number);
  answer = dir.filePath(QStringLiteral("second.emf"));
  QTest::mouseClick(Frame.sb_save_shema->sb_dop2, Qt::LeftButton);
  QImage now;
  kv_scheme_draw_canvas(Frame.calc->draw, Frame.calc->placement_count(), now, TkvSchemeFont::shared());
  QFile second(answer);
  ASSERT_TRUE(second.open(QIODevice::ReadOnly));
  const QByteArray bytes = second.readAll();
  EXPECT_EQ(bytes, kv_emf_picture(now));
  EXPECT_NE(bytes, kv_emf_picture(first));
  EXPECT_TRUE(Texts.isEmpty()) << Texts.join('|').toStdString();
  SetKvSchemePictureAsker(old);
}

}  // namespace zon_scheme_commands_test
