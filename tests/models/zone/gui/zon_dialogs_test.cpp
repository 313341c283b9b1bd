// The zone's room and opening forms by synthetic input: the save checks of an opening (slits,
// coefficient, level, width in a round and a rectangular room, the hatch band) and of a room
// (free volume, work zone given and calculated) as one table each, what a new, an edited
// and a viewed room shows, the detector heights following the room height, and the pictures
// of both forms in create and view mode.

#include "kv_test_zon_rooms.h"

#include "models/common/gui/kv_editfields.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <functional>
#include <QGroupBox>
#include <QScopeGuard>
#include <QRadioButton>

namespace zon_dialogs_test {

using kvtest::ZonRoomsFixture;

// Types and clicks through the two forms while they run modally, then checks what was stored or
// which box text and focused control a refusal left. A test sets the calculation's room or opening
// index (-1 for a new one), with_dialog opens the form and runs the step inside its loop, and save
// presses the button and collects the text. Both forms are made once and shown again and again, so
// a case types its fields anew, and three tests look at what an earlier showing leaves behind. The
// sizes in the tables refer to the three rooms made in SetUp. This tail closes an opening's
// refusal.
const QString kTail = QStringLiteral(" Исправьте ошибку и повторите попытку.");

class ZonDialogs : public ZonRoomsFixture {
public:
  void SetUp() override {
    ZonRoomsFixture::SetUp();
    // The order gives the rooms indices 0, 1 and 2, which later tests use directly. This one is 4
    // x 6 m, with its floor at 0 and its ceiling at 3.
    add_room("Прямоугольное", 0, 3, 4, 6);
    // An area of 10 makes add_room skip length and width, which gives a round room. Its
    // circumference is 2 × √(10π), about 11.21 m.
    add_room("Круглое", 0, 3, 0, 0, 10);
    // Its floor at 3 is the ceiling of the first room (0 + 3), so a hatch can join the two.
    add_room("Верхнее", 3, 3, 4, 6);
    // Relinks the calculation and refreshes the frame's lists after the rooms were written into it
    // directly.
    refill();
  }
};

// One opening case: the rooms, the orientation and type, the typed texts (null: left as
// the row before the case set them up), and the refusal with the control it focuses, or
// a save.
struct TOpeningCase {
  const char* what;
  const char* room1;
  const char* room2;  // null: the street
  // True for a hatch, which is given by its area: the step then types square and leaves width,
  // height and coeff unused.
  bool horizontal;
  const char* width = "1";
  const char* height = "2";
  const char* coeff = "0.64";
  const char* square = "1";
  const char* slits[4] = {"0", "0", "0", "0"};  // h1, h2, w1, w2
  const char* level = nullptr;                  // null: the proposed one
  const char* close_time = nullptr;             // null: "Всегда открыт"
  const char* refusal = nullptr;                // a part of the box text; null: saved
  // A function instead of a widget, because the table is built before the form is fetched; null in
  // the cases that save.
  QLineEdit* (*focus)(Tf_zon_model_embrasure*) = nullptr;
};

// These pick the edit that must hold the focus after a refusal. Titled edits keep their line edit
// in e_text, while the slits and the closing time are line edits themselves.
QLineEdit* width_edit(Tf_zon_model_embrasure* f) { return f->e_width->e_text; }
QLineEdit* height_edit(Tf_zon_model_embrasure* f) { return f->e_height->e_text; }
QLineEdit* coeff_edit(Tf_zon_model_embrasure* f) { return f->e_consumption_coeff->e_text; }
QLineEdit* square_edit(Tf_zon_model_embrasure* f) { return f->e_square->e_text; }
QLineEdit* level_edit(Tf_zon_model_embrasure* f) { return f->e_level->e_text; }
QLineEdit* h1_edit(Tf_zon_model_embrasure* f) { return f->e_slit_h1; }
QLineEdit* h2_edit(Tf_zon_model_embrasure* f) { return f->e_slit_h2; }
QLineEdit* w1_edit(Tf_zon_model_embrasure* f) { return f->e_slit_w1; }
QLineEdit* w2_edit(Tf_zon_model_embrasure* f) { return f->e_slit_w2; }
QLineEdit* close_edit(Tf_zon_model_embrasure* f) { return f->e_close_time; }

// The same texts as in SetUp: choose looks the item up by its full text, so a name changed in one
// place has to be changed in the other.
const char* const kRect = "Прямоугольное";
const char* const kRound = "Круглое";
const char* const kUpper = "Верхнее";

TEST_F(ZonDialogs, OpeningSaveChecksAgainstTheSizeTheSlitsAndTheRooms) {
  // A door may be as wide as the room's longer side (6 m) or the round room's circumference (11.2
  // passes, 11.3 does not), and the second room is checked as well: 7 m fits the round room but
  // not the 6 m one. A hatch may cover the whole floor, 4 × 6 = 24 m² or 10 m². Its level may lie
  // 0.7 m beyond floor and ceiling, so from -0.7 to 3.7. A door has to stay inside: level 1 plus
  // height 2 touches the ceiling at 3, while 1.001 goes through it.
  const TOpeningCase cases[] = {
      {"coefficient 1 is accepted", kRect, nullptr, false, "1", "2", "1"},
      {"coefficient above 1", kRect, nullptr, false, "1", "2", "1.01", "1", {"0", "0", "0", "0"}, nullptr, nullptr,
       "Поле 'Коэффициент расхода' должно быть больше 0 и меньше или равно 1.", coeff_edit},
      {"coefficient 0 fails its field check", kRect, nullptr, false, "1", "2", "0", "1", {"0", "0", "0", "0"},
       nullptr, nullptr, "должно быть положительным действительным числом", coeff_edit},
      {"opening higher than the room", kRect, nullptr, false, "1", "3.5", "0.64", "1", {"0", "0", "0", "0"},
       nullptr, nullptr, "Высота проёма не может быть больше высоты помещения.", height_edit},
      {"a vertical slit as wide as the opening", kRect, nullptr, false, "1", "2", "0.64", "1", {"1", "0", "0", "0"},
       nullptr, nullptr, "Ширина вертикальной щели не может превышать или быть равной длине проёма.", h1_edit},
      {"vertical slits 0.5 + 0.5 on 1 m, the tie on the left", kRect, nullptr, false, "1", "2", "0.64", "1",
       {"0.5", "0.5", "0", "0"}, nullptr, nullptr,
       "Сумма ширин вертикальных щелей не может превышать или быть равной длине проёма.", h1_edit},
      {"vertical slits 0.4 + 0.6 on 1 m, the larger right", kRect, nullptr, false, "1", "2", "0.64", "1",
       {"0.4", "0.6", "0", "0"}, nullptr, nullptr, "Сумма ширин вертикальных щелей", h2_edit},
      {"horizontal slits 0.5 + 1.5 on 2 m", kRect, nullptr, false, "1", "2", "0.64", "1", {"0", "0", "0.5", "1.5"},
       nullptr, nullptr, "Сумма ширин горизонтальных щелей не может превышать или быть равной высоте проёма.",
       w2_edit},
      {"an empty slit", kRect, nullptr, false, "1", "2", "0.64", "1", {"0", "0", "0", ""}, nullptr, nullptr,
       "Щель должна быть указана в виде не отрицательного числа.", w2_edit},
      {"slits below the sizes pass", kRect, nullptr, false, "1", "2", "0.64", "1", {"0.4", "0.5", "0.5", "1.4"}},
      {"hatch slits 4 × 0.25 on 1 m²", kRect, nullptr, true, "1", "2", "0.64", "1", {"0.25", "0.25", "0.25", "0.25"},
       nullptr, nullptr, "В действие отказано!Сумма площадей щелей ('1' м²) не может превышать или быть равной "
                         "пдощади проёма.",
       h1_edit},
      {"width of the larger side 6 m", kRect, nullptr, false, "6"},
      {"width above the larger side", kRect, nullptr, false, "6.01", "2", "0.64", "1", {"0", "0", "0", "0"}, nullptr,
       nullptr, "Поле 'Ширина, м' не может выходить за границы большей границы помещения(длина, ширина).",
       width_edit},
      {"width 11.2 m in a round room of 10 m²", kRound, nullptr, false, "11.2"},
      {"width above the circumference 11.21 m", kRound, nullptr, false, "11.3", "2", "0.64", "1", {"0", "0", "0", "0"},
       nullptr, nullptr, "Поле 'Ширина, м' не может выходить за границы помещения(длина окружности).", width_edit},
      {"width fits room 1 but not room 2", kRound, kRect, false, "7", "2", "0.64", "1", {"0", "0", "0", "0"}, nullptr,
       nullptr, "не может выходить за границы большей границы 2-ого помещения(длина, ширина).", width_edit},
      {"hatch of the round room's area", kRound, nullptr, true, "1", "2", "0.64", "10"},
      {"hatch above the round room's area", kRound, nullptr, true, "1", "2", "0.64", "10.01", {"0", "0", "0", "0"},
       nullptr, nullptr, "Поле 'Площадь, м²' не может быть больше площади помещения.", square_edit},
      {"hatch of 4 × 6 m", kRect, nullptr, true, "1", "2", "0.64", "24"},
      {"hatch above 4 × 6 m", kRect, nullptr, true, "1", "2", "0.64", "24.1", {"0", "0", "0", "0"}, nullptr, nullptr,
       "не может быть больше площади помещения.", square_edit},
      {"hatch at the band's lower end", kRect, nullptr, true, "1", "2", "0.64", "1", {"0", "0", "0", "0"}, "-0.7"},
      {"hatch below the band", kRect, nullptr, true, "1", "2", "0.64", "1", {"0", "0", "0", "0"}, "-0.71", nullptr,
       "Поле 'Относительно нулевой отметки, м' не может выходить за границы помещения(отметки пола,потолка).",
       level_edit},
      {"hatch at the band's upper end", kRect, nullptr, true, "1", "2", "0.64", "1", {"0", "0", "0", "0"}, "3.7"},
      {"hatch above the band", kRect, nullptr, true, "1", "2", "0.64", "1", {"0", "0", "0", "0"}, "3.71", nullptr,
       "не может выходить за границы помещения(отметки пола,потолка).", level_edit},
      {"hatch between stacked rooms at their boundary", kRect, kUpper, true, "1", "2", "0.64", "1",
       {"0", "0", "0", "0"}},
      {"door touching the ceiling", kRect, nullptr, false, "1", "2", "0.64", "1", {"0", "0", "0", "0"}, "1"},
      {"door through the ceiling", kRect, nullptr, false, "1", "2", "0.64", "1", {"0", "0", "0", "0"}, "1.001",
       nullptr,
       "Поле 'Относительно нулевой отметки, м' + поле 'Высота, м' не может выходить за границы(отметки "
       "пола,потолка) помещения.",
       level_edit},
      {"door below the floor", kRect, nullptr, false, "1", "2", "0.64", "1", {"0", "0", "0", "0"}, "-0.001", nullptr,
       "не может выходить за границы помещения(отметки пола,потолка).", level_edit},
      {"an empty closing time", kRect, nullptr, false, "1", "2", "0.64", "1", {"0", "0", "0", "0"}, nullptr, "",
       "Поле 'Время закрытия проёма, с' должно быть не отрицательным числом(больше или равно 0).", close_edit},
      {"a closing time of 0", kRect, nullptr, false, "1", "2", "0.64", "1", {"0", "0", "0", "0"}, nullptr, "0"},
  };
  Tf_zon_model_embrasure* f = opening_form();
  // Counts the cases expected to save; the calculation must hold exactly that many openings after
  // each case.
  int saved = 0;
  for (const TOpeningCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Set again for each case, so that the form creates an opening and does not edit the one just
    // saved.
    Frame.calc->embrasure_index = -1;
    with_dialog(f, [f] { f->show_create(nullptr); }, [&] {
      // The rooms are chosen before the rest because the form proposes the level from them.
      choose(f->cb_placement1, QString::fromUtf8(c.room1));
      choose(f->cb_placement2, c.room2 ? QString::fromUtf8(c.room2) : QStringLiteral("На улицу"));
      click(c.horizontal ? f->rb_gorison : f->rb_vertikal);
      // Makes the case a plain door or hatch, whatever window setting the shared form opened with.
      if (f->rb_window->isChecked()) click(f->rb_not_window);
      if (c.horizontal) {
        type(f->e_square, c.square);
      } else {
        type(f->e_width, c.width);
        type(f->e_height, c.height);
        type(f->e_consumption_coeff, c.coeff);
      }
      QLineEdit* slits[4] = {f->e_slit_h1, f->e_slit_h2, f->e_slit_w1, f->e_slit_w2};
      // Zeros are typed too: they replace what the previous case left, and an empty text clears
      // the edit, which the empty slit case depends on.
      for (int i = 0; i < 4; ++i) type(slits[i], QString::fromUtf8(c.slits[i]));
      // Null and "" differ here: null keeps the opening without a closing time, while "" unticks
      // that box and leaves the time empty, which has to be refused.
      if (c.close_time != nullptr) {
        if (f->cb_close_time_null->isChecked()) click(f->cb_close_time_null);
        type(f->e_close_time, QString::fromUtf8(c.close_time));
      } else if (!f->cb_close_time_null->isChecked()) {
        click(f->cb_close_time_null);
      }
      // Typed last, since a choice of room made after it could propose another level.
      if (c.level) type(f->e_level, c.level);
      const bool closed = save(f);
      if (!c.refusal) {
        EXPECT_TRUE(closed) << Refusal.toStdString();
        // Leaves just the step; the form has closed itself and the count is checked after
        // with_dialog returns.
        return;
      }
      EXPECT_FALSE(closed);
      EXPECT_TRUE(Refusal.startsWith(QStringLiteral("В действие отказано!"))) << Refusal.toStdString();
      EXPECT_TRUE(Refusal.contains(QString::fromUtf8(c.refusal))) << Refusal.toStdString();
      EXPECT_TRUE(Refusal.trimmed().endsWith(kTail)) << Refusal.toStdString();
      if (c.focus) {
        // focusWidget gives the control that holds the focus within this form, so the user lands
        // on the field to correct.
        EXPECT_EQ(f->focusWidget(), c.focus(f));
      }
    });
    if (!c.refusal) ++saved;
    // Checked after refused cases too: a refusal must not leave a half-made opening behind.
    EXPECT_EQ(Frame.calc->embrasure_count(), saved);
  }
  // the last saved one: a door closing at 0 s with the proposed level of its room's floor
  const _RARADURU_ZON_MODEL_EMBRESURE_& door = Frame.calc->embrasures[saved - 1];
  // The table ends with a saved case, so the last record is its door. A closing time of 0 is a
  // real value, distinct from an opening without one.
  EXPECT_EQ(door.close_time, 0);
  // No level was typed, so this is the proposed one, the floor of the first room.
  EXPECT_EQ(door.level, 0);
  EXPECT_EQ(door.placement2_number, -1);
  // A door is stored by width and height; its area stays unset, which is a negative number.
  EXPECT_TRUE(door.square < 0);
}

// What the last showing left in the level or the name edit is not the user's choice in the
// next one: the focus leaving that edit while the form shows must not take it over.
TEST_F(ZonDialogs, ANewOpeningProposesTheLevelAndTheNameAgainAfterTypedOnes) {
  Tf_zon_model_embrasure* f = opening_form();
  Frame.calc->embrasure_index = -1;
  with_dialog(f, [f] { f->show_create(nullptr); }, [&] {
    choose(f->cb_placement1, QString::fromUtf8(kRect));
    type(f->e_width, "1");
    type(f->e_height, "2");
    // Just below the floor at 0, so the save is refused and the form stays open with the focus in
    // the level edit, the state this test needs.
    type(f->e_level, "-0.001");
    EXPECT_FALSE(save(f));
    EXPECT_TRUE(Refusal.contains(QStringLiteral("не может выходить за границы помещения"))) << Refusal.toStdString();
    // The takeover under test happens when the focus leaves this edit, so the test has no meaning
    // if the focus is elsewhere.
    ASSERT_EQ(f->focusWidget(), f->e_level->e_text);
    // the next showing's run, in the active window, the typed level still in its edit
    QApplication::setActiveWindow(f);
    // Runs the showing code again on the open form, which stands in for closing it and opening it
    // once more.
    f->FormShow();
    // The flag marks a level the user typed. If the focus leaving the edit set it during the
    // showing, the room chosen next could no longer propose its floor.
    EXPECT_FALSE(f->level_own);
    choose(f->cb_placement1, QString::fromUtf8(kUpper));
    // The upper room's floor is at 3; a level still held as the user's would have stayed at
    // -0.001.
    EXPECT_EQ(f->e_level->e_text->text(), QStringLiteral("3"));

    type(f->e_name, "Своё имя");
    f->FormShow();
    EXPECT_FALSE(f->name_own);
    choose(f->cb_placement1, QString::fromUtf8(kRect));
    // The proposed name is built from both rooms, here the first one and the street, and replaces
    // the typed one because that belonged to the showing before.
    EXPECT_EQ(f->e_name->e_text->text(), QStringLiteral("Из Прямоугольное на улицу"));
  });
}

// The same for a detector height left apart from the room height in the last showing.
TEST_F(ZonDialogs, ANewRoomsDetectorHeightFollowsTheRoomHeightAgain) {
  Tf_zon_model_placement* f = room_form();
  Frame.calc->placement_index = -1;
  with_dialog(f, [f] { f->show_create(); }, [&] {
    // The detector is switched on first, so that its height can be typed.
    if (!f->cb_ofp_t2_exist->isChecked()) click(f->cb_ofp_t2_exist);
    type(f->e_height, "3");
    // 2.5 against a room height of 3 sets the two apart, which is what the next showing has to
    // forget.
    type(f->e_h_ofp_t2, "2.5");
    QApplication::setActiveWindow(f);
    f->FormShow();
    EXPECT_FALSE(f->h_ofp_t_own);
    // With the flag cleared the detector takes over the new room height; otherwise 2.5 would
    // remain.
    type(f->e_height, "4");
    EXPECT_EQ(f->e_h_ofp_t2->e_text->text(), QStringLiteral("4"));
  });
}

// Every number edit filters its keys by its kind: a comma becomes the separator, letters
// and a second separator are dropped, an exponent mark becomes "E".
TEST_F(ZonDialogs, NumberEditsFilterTheirKeys) {
  Tf_zon_model_embrasure* opening = opening_form();
  Tf_zon_model_placement* room = room_form();
  Frame.calc->embrasure_index = -1;
  Frame.calc->placement_index = -1;
  // Traced key by key, "1,5x.2" gives "1", then "." for the comma, "5", nothing for "x", nothing
  // for the second separator and "2": 1.52. "0,3e1" shows the exponent mark raised to "E". The
  // level edits also take a leading minus, as "-1,25" and "-3,b5" show.
  struct {
    QDialog* form;
    // A function, so each row can reach its edit through the form it belongs to.
    std::function<QLineEdit*()> edit;
    const char* typed;
    const char* shown;
  } const cases[] = {
      {opening, [opening] { return opening->e_slit_h1; }, "1,5x.2", "1.52"},
      {opening, [opening] { return opening->e_slit_w2; }, "0,3e1", "0.3E1"},
      {opening, [opening] { return opening->e_width->e_text; }, "2,a5", "2.5"},
      {opening, [opening] { return opening->e_level->e_text; }, "-1,25", "-1.25"},
      {room, [room] { return room->e_floor_level->e_text; }, "-3,b5", "-3.5"},
      {room, [room] { return room->e_h_ofp_nu->e_text; }, "2,,7", "2.7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    with_dialog(
        c.form,
        [&] {
          // The two forms open by different calls: the opening's takes an argument and the room's
          // does not.
          if (c.form == opening) {
            opening->show_create(nullptr);
          } else {
            room->show_create();
          }
        },
        [&] {
          // The detector height is typed into in one of the room cases, so its detector is ticked
          // first if the form opened without it.
          if (c.form == room && !room->cb_ofp_nu_exist->isChecked()) click(room->cb_ofp_nu_exist);
          // Sent as single keys, because the filter acts on key presses; setting the text at once
          // would bypass it.
          type(c.edit(), QString::fromUtf8(c.typed));
          EXPECT_EQ(c.edit()->text(), QString::fromUtf8(c.shown));
        });
  }
}

struct TRoomCase {
  const char* what;
  const char* height;
  const char* free_volume;
  // Chooses which input the step types: the given work zone height, or the platform and floor
  // difference it is calculated from.
  bool calculated;
  const char* work_zone;  // given
  const char* platform;   // calculated
  const char* difference;
  const char* refusal;  // null: saved
  QLineEdit* (*focus)(Tf_zon_model_placement*);
  // Compared for saved cases alone, so the 0 in refused rows means nothing.
  double stored_work_zone;
};

QLineEdit* volume_edit(Tf_zon_model_placement* f) { return f->e_free_volume_percent->e_text; }
QLineEdit* zone_edit(Tf_zon_model_placement* f) { return f->e_work_zone_level->e_text; }
QLineEdit* platform_edit(Tf_zon_model_placement* f) { return f->e_platform_height->e_text; }

// The calculated results fit platform + 1.7 - 0.5 × difference: 0.5 + 1.7 - 2.5 = -0.3, refused as
// negative, and 1 + 1.7 - 0.5 = 2.2, refused in a room 2 m high and stored in one of 2.2 m. The
// given height may likewise equal the room's 3 m but not exceed it, and a free volume of exactly
// 100 % passes.
TEST_F(ZonDialogs, RoomSaveChecksTheFreeVolumeAndTheWorkZone) {
  const TRoomCase cases[] = {
      {"free volume 100", "3", "100", false, "1.7", "", "", nullptr, nullptr, 1.7},
      {"free volume above 100", "3", "100.5", false, "1.7", "", "", "Поле 'Процент свободного объёма, %' должно "
                                                                      "быть меньше или равно 100.",
       volume_edit, 0},
      {"work zone as high as the room", "3", "80", false, "3", "", "", nullptr, nullptr, 3},
      {"work zone above the room", "3", "80", false, "3.1", "", "",
       "Поле 'Высота рабочей зоны, м' должно быть меньше или равно полю 'Высота помещения (от пола), м'.", zone_edit,
       0},
      {"calculated: platform 0.5, difference 5 gives -0.3", "3", "80", true, "", "0.5", "5",
       "Поле 'Высота площадки, м' или поле 'Разность высот пола, м' заданы не верно т.к. расчётная высота рабочей "
       "зоны(-0.3)  должна быть больше или равна нулю.",
       platform_edit, 0},
      {"calculated 2.2 in a room 2 m high", "2", "80", true, "", "1", "1",
       "расчётная высота рабочей зоны(2.2)  должна быть меньше или равна полю 'Высота помещения (от пола), м'.",
       platform_edit, 0},
      {"calculated 2.2 in a room 2.2 m high", "2.2", "80", true, "", "1", "1", nullptr, nullptr, 2.2},
      {"calculated with a platform of 0", "3", "80", true, "", "0", "1",
       "Поле 'Высота площадки, м' должно быть положительным действительным числом!", platform_edit, 0},
  };
  Tf_zon_model_placement* f = room_form();
  // Starts from the three rooms of SetUp, so it also serves as the index after the last room.
  int count = Frame.calc->placement_count();
  int n = 0;
  for (const TRoomCase& c : cases) {
    SCOPED_TRACE(c.what);
    Frame.calc->placement_index = -1;
    with_dialog(f, [f] { f->show_create(); }, [&] {
      // The running number gives each case a name of its own, so no room repeats that of one saved
      // before.
      type(f->e_name, QStringLiteral("Новое %1").arg(++n).toUtf8().constData());
      type(f->e_floor_level, "0");
      // The shape is chosen before its sizes, since length and width describe the rectangle.
      click(f->rb_rectangle);
      type(f->e_length, "5");
      type(f->e_width, "4");
      type(f->e_height, c.height);
      type(f->e_free_volume_percent, c.free_volume);
      // Picks the way the work zone is given before its edits are filled, for the same reason.
      click(c.calculated ? f->rb_calcule_work_zone_level : f->rb_work_zone_level);
      if (c.calculated) {
        type(f->e_level_difference, c.difference);
        type(f->e_platform_height, c.platform);
      } else {
        type(f->e_work_zone_level, c.work_zone);
      }
      const bool closed = save(f);
      if (!c.refusal) {
        EXPECT_TRUE(closed) << Refusal.toStdString();
        return;
      }
      EXPECT_FALSE(closed);
      EXPECT_TRUE(Refusal.contains(QString::fromUtf8(c.refusal))) << Refusal.toStdString();
      // Refused rows all name a focus function, so unlike the opening test no null check is made.
      EXPECT_EQ(f->focusWidget(), c.focus(f));
    });
    if (c.refusal) continue;
    // The count grows on saved cases alone, so a room added by an earlier refused case would show
    // up here. It has to hold before the last room is read.
    ASSERT_EQ(Frame.calc->placement_count(), ++count);
    const _RARADURU_ZON_MODEL_PLACEMENT_& room = Frame.calc->placements[count - 1];
    EXPECT_DOUBLE_EQ(room.work_zone_level, c.stored_work_zone);
    // The platform height is stored as a positive number just for a calculated work zone, which is
    // how the two ways can be told apart in the record.
    EXPECT_EQ(room.platform_height > 0, c.calculated);
  }
}

// A stored room's unset values show empty edits; a new room starts from the last one shown
// with only its name emptied; view mode saves nothing.
TEST_F(ZonDialogs, RoomFormShowsUnsetValuesEmptyAndKeepsTheLastRoomForANewOne) {
  _RARADURU_ZON_MODEL_PLACEMENT_& stored = Frame.calc->placements[0];
  // The unset value is a negative number in the record; the form must show an empty edit and not
  // that number.
  stored.start_illumination = legacy_null_double;
  stored.free_volume_percent = legacy_null_double;
  // A stored detector value with its height is what makes the form open with this detector ticked.
  stored.ofp_nu = 0.3;
  stored.h_ofp_nu = 2.5;
  Tf_zon_model_placement* f = room_form();
  Frame.calc->placement_index = 0;
  with_dialog(f, [f] { f->show_view(); }, [&] {
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Просмотр помещения"));
    EXPECT_EQ(f->e_start_illumination->e_text->text(), QString());
    EXPECT_EQ(f->e_free_volume_percent->e_text->text(), QString());
    EXPECT_EQ(f->e_length->e_text->text(), QStringLiteral("4"));
    EXPECT_TRUE(f->cb_ofp_nu_exist->isChecked());
    EXPECT_EQ(f->e_h_ofp_nu->e_text->text(), QStringLiteral("2.5"));
    // View mode locks the form in three ways: saving is disabled, text edits become read-only and
    // the choice of shape is disabled as a whole.
    EXPECT_FALSE(f->j_fr_bb_yes_no1->bb_yes->isEnabled());
    EXPECT_TRUE(f->e_name->e_text->isReadOnly());
    EXPECT_FALSE(f->gb_area_or_length->isEnabled());
  });
  // The index changes between two showings of the same form, so what the new room starts with
  // comes from the room viewed just before: its length of 4 stays and its name is emptied.
  Frame.calc->placement_index = -1;
  with_dialog(f, [f] { f->show_create(); }, [&] {
    EXPECT_EQ(f->e_name->e_text->text(), QString());
    EXPECT_EQ(f->e_length->e_text->text(), QStringLiteral("4"));
    // the empty default fields take their defaults
    EXPECT_EQ(f->e_start_illumination->e_text->text(), QStringLiteral("33.9445"));
    EXPECT_TRUE(f->j_fr_bb_yes_no1->bb_yes->isEnabled());
    // a detector height left equal follows the room height; one set apart stays
    click(f->cb_ofp_t2_exist);
    type(f->e_height, "4");
    // The viewed room had this detector at 2.5 m in a room 3 m high, yet it follows here: a height
    // counts as set apart when it is typed during the current showing.
    EXPECT_EQ(f->e_h_ofp_nu->e_text->text(), QStringLiteral("4"));
    EXPECT_EQ(f->e_h_ofp_t2->e_text->text(), QStringLiteral("4"));
    type(f->e_h_ofp_t2, "3.5");
    type(f->e_height, "5");  // the focus leaves the heat detector's height first
    EXPECT_EQ(f->e_h_ofp_t2->e_text->text(), QStringLiteral("3.5"));
    // Setting one detector apart does not stop the other from following the room height.
    EXPECT_EQ(f->e_h_ofp_nu->e_text->text(), QStringLiteral("5"));
  });
  // Still the three rooms of SetUp: viewing adds none, and the unsaved new room is dropped when
  // with_dialog rejects the form.
  EXPECT_EQ(Frame.calc->placement_count(), 3);
}

// F1 asks the focused control and then its parents: the nearest help context wins.
int help_of(const QWidget* w) {
  for (; w; w = w->parentWidget())
    if (w->property(kv_help_property).isValid()) return w->property(kv_help_property).toInt();
  // No widget up to the window carries a context; -1 differs from each number expected below.
  return -1;
}

TEST_F(ZonDialogs, FormsCarryTheZoneHelpContextsNamesAndSizes) {
  Tf_zon_model_placement* room = room_form();
  Tf_zon_model_embrasure* opening = opening_form();
  EXPECT_EQ(room->objectName(), QStringLiteral("f_zon_model_placement"));
  EXPECT_EQ(opening->objectName(), QStringLiteral("f_zon_model_embrasure"));
  // The sizes are design sizes and are scaled for the form's screen, so the test does not depend
  // on the display's scale.
  EXPECT_EQ(room->size(), QSize(KvScaled(619, room), KvScaled(621, room)));
  EXPECT_EQ(opening->size(), QSize(KvScaled(458, opening), KvScaled(581, opening)));
  // The context may sit on the edit or on a parent, so several edits can share a number, as length
  // and height do. Rows for the forms themselves give the number used where nothing nearer has
  // one.
  const std::pair<const QWidget*, int> helps[] = {
      {room, 1159},
      {room->e_name->e_text, 1160},
      {room->e_floor_level->e_text, 1161},
      {room->e_length->e_text, 1162},
      {room->e_height->e_text, 1162},
      {room->e_work_zone_level->e_text, 1163},
      {room->e_platform_height->e_text, 1163},
      {room->e_start_illumination->e_text, 1164},
      {room->e_vent_out_consumption_coeff->e_text, 1165},
      {room->e_h_ofp_nu->e_text, 1166},
      {room->e_ofp_t2->e_text, 1166},
      {opening, 1174},
      {opening->cb_placement2, 1175},
      {opening->e_name->e_text, 1176},
      {opening->rb_gorison, 1177},
      {opening->e_width->e_text, 1178},
      {opening->e_slit_w2, 1179},
      {opening->e_opening_temperature->e_text, 1180},
      {opening->e_close_time, 1181},
      {opening->e_level_placement2->e_text, 1182},
  };
  for (const auto& [widget, help] : helps) EXPECT_EQ(help_of(widget), help) << widget->objectName().toStdString();
}

TEST_F(ZonDialogs, FormsInCreateAndViewModeMatchTheirPictures) {
  // Gives the opening's view picture something to show: index 0, a door from the rectangular to
  // the round room.
  add_door("Из Прямоугольное в Круглое", 0, 1);
  refill();
  struct {
    QDialog* form;
    // Each function sets the index right before it opens its form, because the four shots share
    // one calculation.
    std::function<void()> open;
    const char* picture;
  } const shots[] = {
      {room_form(), [this] { Frame.calc->placement_index = -1; room_form()->show_create(); }, "zon_placement_create"},
      {room_form(), [this] { Frame.calc->placement_index = 1; room_form()->show_view(); }, "zon_placement_view"},
      {opening_form(), [this] { Frame.calc->embrasure_index = -1; opening_form()->show_create(nullptr); },
       "zon_embrasure_create"},
      {opening_form(), [this] { Frame.calc->embrasure_index = 0; opening_form()->show_view(); },
       "zon_embrasure_view"},
  };
  // a steady text cursor: the picture must not depend on the blink's phase
  const int flash = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0);
  // The blink time belongs to the whole application, so the guard restores it however the test
  // ends.
  const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
  for (const auto& s : shots) {
    SCOPED_TRACE(s.picture);
    // The picture is taken inside the step, while the form is really shown and filled for its
    // mode. Cut-off texts are checked first and listed by name, which tells more than a differing
    // picture would.
    with_dialog(s.form, s.open, [&] {
      EXPECT_TRUE(kvtest::ClippedTexts(s.form).isEmpty()) << kvtest::ClippedTexts(s.form).join('\n').toStdString();
      EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(s.form), QString::fromUtf8(s.picture)));
    });
  }
}

}  // namespace zon_dialogs_test
