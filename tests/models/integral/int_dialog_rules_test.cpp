// The room and opening dialogs' rules on an integral calculation: the rooms an opening
// may lead to, the vertical opening between touching rooms, the automatic name and level,
// the three level views, the save checks with their texts and focus, the work zone, the
// values written back and the renaming of a room inside its openings' names.

#include <gtest/gtest.h>

#include <functional>

#include "models/common/kv_dialogrules.h"
#include "models/integral/u_rudoded_int_dialog.h"
#include "models/integral/u_rudoded_int_model.h"

namespace int_dialog_rules_test {

// Closes the full refusal texts in the tables below. The leading blank belongs to the constant, so
// the text before it ends at its full stop.
const QString kRetry = QStringLiteral(" Исправьте ошибку и повторите попытку.");

// Shared ground for the dialog tests. Googletest builds a new fixture object for each test, so
// each starts with an empty calculation and its rooms and openings are numbered from index 0
// again. The helpers add data straight to the calculation, past the dialogs' save checks.
class IntDialogRules : public ::testing::Test {
protected:
  // The forms hold numbers as text, such as "0.64" or "-273.15", so the separator is fixed to a
  // point before a test reads them. It is set through a free function and outlives the fixture,
  // which is why TearDown puts the null character back.
  void SetUp() override { set_decimal_separator(QLatin1Char('.')); }
  void TearDown() override { set_decimal_separator(QChar()); }

  // A room of the calculation; area >= 0 makes it round.
  int32_t room(const QString& name, double floor, double height, double width = 4, double length = 6,
               double area = legacy_null_double) {
    // The returned index is the new room's place in calc.placements. The tests keep it and use it
    // wherever a room is named by index, as in the forms' first and second.
    const int32_t i = calc.add_placements(1);
    auto& r = calc.placements[i];
    // With the default area the null marker is stored, and the room counts as a rectangle of width
    // by length.
    r.name = name, r.floor_level = floor, r.height = height, r.width = width, r.length = length, r.area = area;
    // Links are refreshed after each addition, so a test can use the calculation at once without a
    // call of its own.
    calc.update_links();
    return i;
  }
  // Joins two rooms by their number fields, not by their indexes, because the number is what an
  // opening stores. A negative b stores -1, the value that stands for the street.
  int32_t opening(const QString& name, int32_t a, int32_t b) {
    const int32_t e = calc.add_embrasures(1);
    calc.embrasures[e].name = name;
    calc.embrasures[e].placement1_number = calc.placements[a].number;
    calc.embrasures[e].placement2_number = b < 0 ? -1 : calc.placements[b].number;
    calc.update_links();
    return e;
  }
  // Returns a fresh list by value, which does not follow later changes of the calculation. Call it
  // again after adding a room, and keep the result in a local variable while pointers to its
  // elements are in use.
  std::vector<TkvDialogRoom> rooms() const { return int_model_dialog_rooms(calc); }

  // Declared without any rooms; the tests that need some add them first, and the order of adding
  // decides the indexes they rely on.
  Raraduru_int_model_calc calc;
};

// Room A spans 0 to 3 and the band reaches 0.7 beyond it on both sides, from -0.7 to 3.7. A room
// is offered when its floor or its top lies in the band: floor -4 with height 3.5 has its top at
// -0.5 and is in. A room from -1 to 4 has neither end inside, so it is not offered although it
// overlaps A.
TEST_F(IntDialogRules, SecondRoomsMeetTheBandWithEndsIncluded) {
  const int32_t a = room("A", 0, 3);
  struct {
    const char* name;
    double floor, height;
    bool offered;
  } const cases[] = {
      {"floor -0.5", -0.5, 1, true},     {"same floor", 0, 3, true},        {"floor 3.6", 3.6, 2, true},
      {"top -0.5", -4, 3.5, true},       {"floor 3.7 (end)", 3.7, 2, true}, {"top -0.7 (end)", -1.7, 1, true},
      {"floor 3.8", 3.8, 2, false},      {"encloses the band", -1, 5, false}, {"top -0.71", -3.71, 3, false},
  };
  // Filled in the order of adding, so the comparison also fixes the order of the choices:
  // ascending room index, without room A itself.
  std::vector<int32_t> expected;
  for (const auto& c : cases) {
    const int32_t i = room(QString::fromUtf8(c.name), c.floor, c.height);
    if (c.offered) expected.push_back(i);
  }
  EXPECT_EQ(kv_second_room_choices(rooms(), a), expected);
  // An index on either side of the valid range gives an empty list. The count used on the next
  // line is one past the last room.
  EXPECT_TRUE(kv_second_room_choices(rooms(), -1).empty());
  EXPECT_TRUE(kv_second_room_choices(rooms(), calc.placement_count()).empty());
}

// The shared band must have some height. Against A at 0 to 3, a room at 3 to 6 or at -3 to 0 just
// touches it and is refused, a room at 2 to 5 shares one metre and one at -2 to 0.5 shares half a
// metre. A room at 3.5 to 4.5 lies clear of it.
TEST_F(IntDialogRules, VerticalNeedsACommonHeightBand) {
  const int32_t a = room("A", 0, 3);
  struct {
    double floor, height;
    bool vertical;
  } const cases[] = {{3, 3, false}, {-3, 3, false}, {2, 3, true}, {-2, 2.5, true}, {0, 3, true}, {3.5, 1, false}};
  for (const auto& c : cases) {
    // The count is taken before the room is added, so the names run B1, B2 and so on and stay
    // distinct.
    const int32_t b = room(QStringLiteral("B%1").arg(calc.placement_count()), c.floor, c.height);
    // Rebuilt on each pass because a room was just added, and named because the calls below take
    // addresses of its elements.
    const auto all = rooms();
    EXPECT_EQ(kv_vertical_allowed(all[a], &all[b]), c.vertical) << c.floor << " " << c.height;
    EXPECT_EQ(kv_vertical_allowed(all[b], &all[a]), c.vertical) << "the other way round";
  }
  EXPECT_TRUE(kv_vertical_allowed(rooms()[a], nullptr)) << "the street";
}

// A spans 0 to 3, B 3 to 6 and C 2 to 5. A door between A and C starts at the bottom of their
// shared part, 2, and a hatch sits in its middle, (2 + 3) / 2 = 2.5. For A and B the shared part
// shrinks to the plane at 3. Towards the street a door takes the room's floor, 3 for B, and a
// hatch its top, 6.
TEST_F(IntDialogRules, DefaultLevel) {
  room("A", 0, 3);
  room("B", 3, 3);
  room("C", 2, 3);
  // Must stay alive and unchanged while the table is used, since the cases keep pointers into it.
  const auto r = rooms();
  struct {
    const char* what;
    const TkvDialogRoom* first;
    // Null has two meanings, told apart by chosen: the street when it is true, no answer yet when
    // it is false. The second gives level 0.
    const TkvDialogRoom* second;
    bool chosen, vertical;
    double level;
  } const cases[] = {
      {"stacked, hatch", &r[0], &r[1], true, false, 3},
      {"overlapping, door", &r[0], &r[2], true, true, 2},
      {"overlapping, hatch", &r[0], &r[2], true, false, 2.5},
      {"street, door", &r[1], nullptr, true, true, 3},
      {"street, hatch", &r[1], nullptr, true, false, 6},
      {"no second choice", &r[0], nullptr, false, true, 0},
      {"no first room", nullptr, &r[1], true, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(kv_default_opening_level(c.first, c.second, c.chosen, c.vertical), c.level) << c.what;
}

// The plain name is tried first, then the same name with (1), (2) and so on until the lookup
// reports it free. Each name is stored before the next is asked for, because the function knows
// taken names through the lookup it is given.
TEST_F(IntDialogRules, AutomaticNameTakesTheFirstFreeNumber) {
  const int32_t a = room("A", 0, 3), b = room("B", 3, 3);
  // The lookup skips the opening at index except; -1 skips none, as for a new opening. A result of
  // 0 or more is the index of another opening with that name, so it means taken.
  const auto name_for = [this](int32_t except) {
    return kv_opening_auto_name("A", "B", false,
                                [&](const QString& n) { return calc.find_embrasure_by_name(n, except) >= 0; });
  };
  EXPECT_EQ(name_for(-1), QStringLiteral("Из A в B"));
  opening(name_for(-1), a, b);
  EXPECT_EQ(name_for(-1), QStringLiteral("Из A в B (1)"));
  opening(name_for(-1), a, b);
  EXPECT_EQ(name_for(-1), QStringLiteral("Из A в B (2)"));
  // the opening being edited keeps its own name; a copy (index -1) takes the next
  EXPECT_EQ(name_for(0), QStringLiteral("Из A в B"));
  // The plain name belongs to opening 0 and is taken, while (1) is this opening's own name and
  // counts as free.
  EXPECT_EQ(name_for(1), QStringLiteral("Из A в B (1)"));
  // The third argument selects the wording for the street, and the second name is then not needed.
  // Without a lookup the plain name comes back.
  EXPECT_EQ(kv_opening_auto_name("A", QString(), true, {}), QStringLiteral("Из A на улицу"));
  // Empty room names are put in as they are, which leaves the two blanks side by side and one at
  // the end.
  EXPECT_EQ(kv_opening_auto_name(QString(), QString(), false, {}), QStringLiteral("Из  в "));
}

TEST_F(IntDialogRules, LevelViewsFeedEachOther) {
  const double floor2 = 3;
  struct {
    int source;
    const char* text;
    bool second;
    // No value means that the field is left alone, which holds for the source itself, so the text
    // being typed is not rewritten. An empty string is different: it clears the field.
    std::optional<QString> level, level1, level2;
  } const cases[] = {
      {0, "4", true, std::nullopt, "3", "1"},
      {0, "4", false, std::nullopt, "3", std::nullopt},
      {1, "0.5", true, "1.5", std::nullopt, "-1.5"},
      {1, "0.5", false, "1.5", std::nullopt, std::nullopt},
      {2, "0.5", true, "3.5", "2.5", std::nullopt},
      {2, "0.5", false, std::nullopt, std::nullopt, std::nullopt},
      // a text that is no number empties what it feeds
      {1, "-", true, "", std::nullopt, ""},
      {2, "-", true, "", "", std::nullopt},
      {0, "", true, std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    // A null floor means there is no second room. Its view is then not filled, and typing into it
    // feeds nothing, not even the level.
    const TkvLevelTexts t = kv_sync_levels(c.source, QString::fromUtf8(c.text), 1, c.second ? &floor2 : nullptr);
    EXPECT_EQ(t.level, c.level) << c.source << " " << c.text;
    EXPECT_EQ(t.level1, c.level1) << c.source << " " << c.text;
    EXPECT_EQ(t.level2, c.level2) << c.source << " " << c.text;
  }
}

// ---- the opening's save checks -----------------------------------------------------------

// A check's answer against a case: no refusal, or the field it focuses and (when given)
// its whole text.
template <class TField>
void expect_refusal(const char* what, const std::optional<TkvDialogRefusal<TField>>& refusal,
                    const std::optional<TField>& field, const QString& message) {
  // A case without a field expects the form to pass; the return keeps the checks below from
  // reading a refusal that is not there.
  if (!field) {
    EXPECT_FALSE(refusal.has_value()) << what << ": " << (refusal ? refusal->message.toStdString() : "");
    return;
  }
  // ASSERT leaves just this helper, so a missing refusal is not dereferenced below and the
  // caller's loop goes on with the next case.
  ASSERT_TRUE(refusal.has_value()) << what;
  EXPECT_EQ(refusal->field, *field) << what << ": " << refusal->message.toStdString();
  if (!message.isEmpty()) {
    EXPECT_EQ(refusal->message, message) << what;
  }
}

// One row of the save check table. The change is applied to a new form, so a row does not see what
// an earlier row set.
struct TOpeningCase {
  const char* what;
  std::function<void(TkvOpeningForm&)> change;
  std::optional<TkvOpeningField> field;  // none: the opening may be saved
  QString message;                        // checked when not empty
};

// Each row starts from an opening that passes and spoils one thing, so the refusal can be traced
// to that value. The forms name rooms by index in the order added here: A is 0, B is 1, R is 2 and
// L is 3.
TEST_F(IntDialogRules, OpeningSaveChecks) {
  room("A", 0, 3);                                    // 4 × 6 m
  // Gives the hatch at level 3 a second room whose floor lies at that level, so it fits both
  // rooms.
  room("B", 3, 3);                                    // above A
  // The width limit of a round room is its circumference, worked out from the area: 2 * sqrt(pi *
  // 10) is about 11.21. So 11.2 passes and 11.22 does not.
  room("R", 0, 3, 0, 0, 10);                          // round, 10 m²
  // Its ceiling at 2 makes openings that fit A and fail on the second room. A door 2.5 high is
  // below A's 3 but above 2; a door 1 high at level 1.5 ends at 2.5, again between the two
  // ceilings.
  room("L", 0, 2);                                    // lower than A
  using F = TkvOpeningField;
  const QString field = QStringLiteral("В действие отказано! Поле '");
  // A door of 2 by 2 m from A to the street that passes as it stands. Its top is at 0 + 2 = 2, so
  // level 1 just reaches A's ceiling at 3. The position is the entry in the list of second rooms:
  // 0 is the street and -1 no choice.
  const auto vertical = [](TkvOpeningForm& f) {
    f.first = 0, f.second_position = 0, f.name = "D", f.width = "2", f.height = "2", f.consumption_coeff = "0.64";
    f.level = "0";
  };
  // A hatch of 1 m² in A's ceiling, leading to the street. Its level may lie 0.7 beyond the room,
  // from -0.7 to 3.7, and its area is held against the floor of 4 * 6 = 24 m². With L as second
  // room the band ends at 2 + 0.7 = 2.7, so 3.5 fails there although A allows it.
  const auto hatch = [](TkvOpeningForm& f) {
    f.first = 0, f.second_position = 0, f.name = "H", f.horizontal = true, f.square = "1", f.level = "3";
  };
  // Slits that add up to the whole size are refused: 0.5 + 1.5 = 2 fails on a 2 m door and 0.5 +
  // 1.4 = 1.9 passes. The focus goes to the largest slit and, on a tie, to the first of them. A
  // single slit that is too large has its own text. A hatch adds up all four against its area, so
  // 4 * 0.25 = 1 m² is refused.
  const TOpeningCase cases[] = {
      {"no first room", [](TkvOpeningForm& f) { f.first = -1; }, F::placement1,
       "В действие отказано! Укажите с каким помещением связан проём." + kRetry},
      {"no second choice", [&](TkvOpeningForm& f) { vertical(f), f.second_position = -1; }, F::placement2,
       "В действие отказано! Укажите куда ведёт проём." + kRetry},
      {"empty name", [&](TkvOpeningForm& f) { vertical(f), f.name.clear(); }, F::name,
       field + "Наименование' не может быть пустым." + kRetry},
      {"name taken", [&](TkvOpeningForm& f) { vertical(f), f.name_taken = true; }, F::name,
       field + "Наименование' должно иметь уникальное значение." + kRetry},
      {"door passes", vertical, std::nullopt, {}},
      {"width 0", [&](TkvOpeningForm& f) { vertical(f), f.width = "0"; }, F::width, {}},
      {"higher than the room", [&](TkvOpeningForm& f) { vertical(f), f.height = "3.1"; }, F::height,
       "В действие отказано! Высота проёма не может быть больше высоты помещения." + kRetry},
      {"higher than the 2nd room", [&](TkvOpeningForm& f) { vertical(f), f.second_position = 1, f.second = 3,
                                                            f.height = "2.5"; },
       F::height, "В действие отказано! Высота проёма не может быть больше высоты 2-ого помещения." + kRetry},
      {"coefficient 1", [&](TkvOpeningForm& f) { vertical(f), f.consumption_coeff = "1"; }, std::nullopt, {}},
      {"coefficient 1.0001", [&](TkvOpeningForm& f) { vertical(f), f.consumption_coeff = "1.0001"; },
       F::consumption_coeff, field + "Коэффициент расхода' должно быть больше 0 и меньше или равно 1." + kRetry},
      {"coefficient 0", [&](TkvOpeningForm& f) { vertical(f), f.consumption_coeff = "0"; }, F::consumption_coeff, {}},
      {"slits 0.5 + 1.5 of 2 m", [&](TkvOpeningForm& f) { vertical(f), f.slit_h1 = "0.5", f.slit_h2 = "1.5"; },
       F::slit_h2,
       "В действие отказано! Сумма ширин вертикальных щелей не может превышать или быть равной длине проёма." + kRetry},
      {"slits 0.5 + 1.4 of 2 m", [&](TkvOpeningForm& f) { vertical(f), f.slit_h1 = "0.5", f.slit_h2 = "1.4"; },
       std::nullopt, {}},
      {"slits tie: the first", [&](TkvOpeningForm& f) { vertical(f), f.slit_w1 = "1", f.slit_w2 = "1"; }, F::slit_w1,
       {}},
      {"one slit as wide as the door", [&](TkvOpeningForm& f) { vertical(f), f.slit_h1 = "2"; }, F::slit_h1,
       "В действие отказано! Ширина вертикальной щели не может превышать или быть равной длине проёма." + kRetry},
      {"lower slit as high as the door", [&](TkvOpeningForm& f) { vertical(f), f.slit_w2 = "2"; }, F::slit_w2,
       "В действие отказано! Ширина горизонтальной щели не может превышать или быть равной высоте проёма." + kRetry},
      {"negative slit", [&](TkvOpeningForm& f) { vertical(f), f.slit_w1 = "-0.1"; }, F::slit_w1,
       "В действие отказано! Щель должна быть указана в виде не отрицательного числа." + kRetry},
      {"slit not a number", [&](TkvOpeningForm& f) { vertical(f), f.slit_h2 = "x"; }, F::slit_h2, {}},
      {"hatch slits 4 × 0.25 of 1 m²",
       [&](TkvOpeningForm& f) { hatch(f), f.slit_h1 = f.slit_h2 = f.slit_w1 = f.slit_w2 = "0.25"; }, F::slit_h1,
       "В действие отказано!Сумма площадей щелей ('1' м²) не может превышать или быть равной пдощади проёма." + kRetry},
      {"hatch slits, largest focused",
       [&](TkvOpeningForm& f) { hatch(f), f.slit_h1 = "0.1", f.slit_w1 = "0.6", f.slit_w2 = "0.6"; }, F::slit_w1, {}},
      {"door closing, empty time", [&](TkvOpeningForm& f) { vertical(f), f.always_open = false, f.close_time = ""; },
       F::close_time,
       field + "Время закрытия проёма, с' должно быть не отрицательным числом(больше или равно 0)." + kRetry},
      {"door closing at 0 s", [&](TkvOpeningForm& f) { vertical(f), f.always_open = false, f.close_time = "0"; },
       std::nullopt, {}},
      {"window at -273.15", [&](TkvOpeningForm& f) { vertical(f), f.window = true, f.opening_temperature = "-273.15"; },
       std::nullopt, {}},
      {"window at -273.16", [&](TkvOpeningForm& f) { vertical(f), f.window = true, f.opening_temperature = "-273.16"; },
       F::opening_temperature,
       field + "Температура вскрытия, °C' должно быть больше или равно абсолютному нулю(-273.15)." + kRetry},
      {"top at the ceiling", [&](TkvOpeningForm& f) { vertical(f), f.level = "1"; }, std::nullopt, {}},
      {"top above the ceiling", [&](TkvOpeningForm& f) { vertical(f), f.level = "1.001"; }, F::level,
       field + "Относительно нулевой отметки, м' + поле 'Высота, м' не может выходить за границы(отметки пола,потолка) "
               "помещения." + kRetry},
      {"below the floor", [&](TkvOpeningForm& f) { vertical(f), f.level = "-0.001"; }, F::level,
       field + "Относительно нулевой отметки, м' не может выходить за границы помещения(отметки пола,потолка)." + kRetry},
      {"level not a number", [&](TkvOpeningForm& f) { vertical(f), f.level = "a"; }, F::level, {}},
      {"wider than the longer wall", [&](TkvOpeningForm& f) { vertical(f), f.width = "6.01"; }, F::width,
       field + "Ширина, м' не может выходить за границы большей границы помещения(длина, ширина)." + kRetry},
      {"as wide as the longer wall", [&](TkvOpeningForm& f) { vertical(f), f.width = "6"; }, std::nullopt, {}},
      {"round room, 11.2 m", [&](TkvOpeningForm& f) { vertical(f), f.first = 2, f.width = "11.2"; }, std::nullopt, {}},
      {"round room, 11.22 m", [&](TkvOpeningForm& f) { vertical(f), f.first = 2, f.width = "11.22"; }, F::width,
       field + "Ширина, м' не может выходить за границы помещения(длина окружности)." + kRetry},
      {"2nd room's floor", [&](TkvOpeningForm& f) { vertical(f), f.second_position = 1, f.second = 3, f.height = "1",
                                                    f.level = "1.5"; },
       F::level,
       field + "Относительно нулевой отметки, м' + поле 'Высота, м' не может выходить за границы 2-ого "
               "помещения(отметки пола,потолка)." + kRetry},
      {"hatch at -0.7", [&](TkvOpeningForm& f) { hatch(f), f.level = "-0.7"; }, std::nullopt, {}},
      {"hatch at -0.71", [&](TkvOpeningForm& f) { hatch(f), f.level = "-0.71"; }, F::level, {}},
      {"hatch at 3.7", [&](TkvOpeningForm& f) { hatch(f), f.level = "3.7"; }, std::nullopt, {}},
      {"hatch larger than the floor", [&](TkvOpeningForm& f) { hatch(f), f.square = "24.5"; }, F::square,
       field + "Площадь, м²' не может быть больше площади помещения." + kRetry},
      {"hatch into the room above", [&](TkvOpeningForm& f) { hatch(f), f.second_position = 1, f.second = 1; },
       std::nullopt, {}},
      {"hatch above the 2nd room's band",
       [&](TkvOpeningForm& f) { hatch(f), f.second_position = 1, f.second = 3, f.level = "3.5"; }, F::level, {}},
  };
  const auto all = rooms();
  for (const TOpeningCase& c : cases) {
    TkvOpeningForm form;
    // The two base forms do not set the slits, so they get a valid zero here. This has to come
    // before the change, which would otherwise lose its own slit values.
    form.slit_h1 = form.slit_h2 = form.slit_w1 = form.slit_w2 = "0";
    c.change(form);
    expect_refusal(c.what, kv_check_opening(form, all), c.field, c.message);
  }
}

// Stores a hatch as a new opening, then turns it into a window by an edit. Values that do not
// apply to the chosen kind are replaced on the way, even where the form still holds text for them.
TEST_F(IntDialogRules, OpeningValuesWrittenBack) {
  room("A", 0, 3);
  room("B", 3, 3);
  TkvOpeningForm form;
  form.first = 0, form.second_position = 1, form.second = 1, form.name = "H", form.horizontal = true;
  // Height and width of 9 would not fit the room, and the check passes all the same because a
  // hatch does not use them.
  form.square = "1.5", form.height = "9", form.width = "9", form.consumption_coeff = "0.5";
  form.slit_h1 = "0.1", form.slit_h2 = "0", form.slit_w1 = "0", form.slit_w2 = "0.2", form.level = "3";
  form.close_time = "12", form.always_open = false;
  ASSERT_FALSE(kv_check_opening(form, rooms()).has_value());
  // Index -1 adds an opening, and the result is its index. An index of 0 or more overwrites the
  // opening there, as the edit below does.
  const int32_t e = int_model_store_opening(calc, -1, kv_opening_values(form, rooms()));
  const auto& o = calc.embrasures[e];
  EXPECT_EQ(o.placement1_number, calc.placements[0].number);
  EXPECT_EQ(o.placement2_number, calc.placements[1].number);
  // The numbers above are what the opening stores, while these are indexes into the room list. The
  // test makes no call to update_links, so storing must have resolved them, and the room's own
  // list of openings as well.
  EXPECT_EQ(o.placement1, 0);
  EXPECT_EQ(o.placement2, 1);
  EXPECT_DOUBLE_EQ(o.square, 1.5);
  EXPECT_EQ(o.height, legacy_null_double) << "a hatch keeps no height";
  EXPECT_EQ(o.width, legacy_null_double);
  // The form says 0.5, but a hatch is stored with a coefficient of 1.
  EXPECT_DOUBLE_EQ(o.consumption_coeff, 1.0);
  EXPECT_DOUBLE_EQ(o.close_time, 12);
  // Not a window, so the null marker is stored instead of a temperature.
  EXPECT_EQ(o.opening_temperature, legacy_null_double);
  EXPECT_DOUBLE_EQ(o.slit_w2, 0.2);
  EXPECT_EQ(calc.placements[0].embrasure_links, std::vector<int32_t>{e});
  // an edit keeps the ids, a window keeps no close time
  calc.embrasures[e].id = "ID-E";
  // Set by hand so that the last check can tell that storing clears it: a changed opening makes
  // the built scheme out of date.
  calc.scheme_built = true;
  // The close time of 12 and the flag that the opening closes are still in the form, so the null
  // close time below comes from the window choice. This form is not checked: its top at 3 + 1 = 4
  // is above A's ceiling, and storing does not refuse it.
  form.window = true, form.opening_temperature = "400", form.horizontal = false, form.height = "1";
  // Position 0 means the street and wins over the room index still left in second, so -1 is stored
  // as the second number.
  form.width = "1", form.level = "3", form.second_position = 0;
  const int32_t again = int_model_store_opening(calc, e, kv_opening_values(form, rooms()));
  EXPECT_EQ(again, e);
  EXPECT_EQ(calc.embrasures[e].id, QStringLiteral("ID-E"));
  EXPECT_EQ(calc.embrasures[e].close_time, legacy_null_double);
  EXPECT_EQ(calc.embrasures[e].placement2_number, -1);
  EXPECT_FALSE(calc.scheme_built);
}

// ---- the room's save checks ---------------------------------------------------------------

struct TRoomCase {
  const char* what;
  std::function<void(TkvRoomForm&)> change;
  // No value means that the room may be saved. An empty message leaves the wording unchecked, and
  // the focused field is still compared.
  std::optional<TkvRoomField> field;
  QString message;
};

// Checks the limits from both sides where a bound is included: 100 percent passes and 100.5 fails,
// a work zone at the ceiling of 3 passes and 3.1 fails. What the chosen mode does not use is
// skipped, such as the sides of an area room or the heights of a detector that is not ticked.
TEST_F(IntDialogRules, RoomSaveChecks) {
  using F = TkvRoomField;
  const QString field = QStringLiteral("В действие отказано! Поле '");
  // Switches the form from a typed work zone to one worked out from platform height and floor
  // difference. The difference is checked in this mode alone, as the base form passes with 0. A
  // result outside the room puts the focus on the platform height, even when the difference caused
  // it.
  const auto computed = [](TkvRoomForm& f, const char* p, const char* d) {
    f.work_zone_given = false, f.platform_height = p, f.level_difference = d;
  };
  // For the ventilation flows empty and zero differ: an empty text means no flow and passes, while
  // "0" is refused. Detector heights are counted from the room's floor here, so 3 is the ceiling
  // and 3.01 is above it.
  const TRoomCase cases[] = {
      {"valid", [](TkvRoomForm&) {}, std::nullopt, {}},
      {"empty name", [](TkvRoomForm& f) { f.name.clear(); }, F::name,
       field + "Наименование' не может быть пустым." + kRetry},
      {"a copy keeping the name", [](TkvRoomForm& f) { f.name_taken = true; }, F::name,
       field + "Наименование' должно иметь уникальное значение." + kRetry},
      {"floor not a number", [](TkvRoomForm& f) { f.floor_level = "x"; }, F::floor_level, {}},
      {"length 0", [](TkvRoomForm& f) { f.length = "0"; }, F::length, {}},
      {"area mode skips the sides", [](TkvRoomForm& f) { f.rectangle = false, f.length = "0", f.area = "10"; },
       std::nullopt, {}},
      {"area 0", [](TkvRoomForm& f) { f.rectangle = false, f.area = "0"; }, F::area, {}},
      {"free volume 100", [](TkvRoomForm& f) { f.free_volume_percent = "100"; }, std::nullopt, {}},
      {"free volume 0", [](TkvRoomForm& f) { f.free_volume_percent = "0"; }, F::free_volume_percent, {}},
      {"free volume 100.5", [](TkvRoomForm& f) { f.free_volume_percent = "100.5"; }, F::free_volume_percent,
       field + "Процент свободного объёма, %' должно быть меньше или равно 100." + kRetry},
      {"work zone at the ceiling", [](TkvRoomForm& f) { f.work_zone_level = "3"; }, std::nullopt, {}},
      {"work zone above the ceiling", [](TkvRoomForm& f) { f.work_zone_level = "3.1"; }, F::work_zone_level,
       field + "Высота рабочей зоны, м' должно быть меньше или равно полю 'Высота помещения (от пола), м'." + kRetry},
      {"computed 1.7", [&](TkvRoomForm& f) { computed(f, "0.1", "0.2"); }, std::nullopt, {}},
      {"difference 0", [&](TkvRoomForm& f) { computed(f, "0.1", "0"); }, F::level_difference, {}},
      {"computed -0.7", [&](TkvRoomForm& f) { computed(f, "0.1", "5"); }, F::platform_height,
       field + "Высота площадки, м' или поле 'Разность высот пола, м' заданы не верно т.к. расчётная высота рабочей "
               "зоны(-0.7)  должна быть больше или равна нулю." + kRetry},
      {"computed 2.2 in 2 m", [&](TkvRoomForm& f) { computed(f, "1", "1"), f.height = "2"; }, F::platform_height,
       field + "Высота площадки, м' или поле 'Разность высот пола, м' заданы не верно т.к. расчётная высота рабочей "
               "зоны(2.2)  должна быть меньше или равна полю 'Высота помещения (от пола), м'." + kRetry},
      {"computed 2.2 in 2.2 m", [&](TkvRoomForm& f) { computed(f, "1", "1"), f.height = "2.2"; }, std::nullopt, {}},
      {"illumination 0", [](TkvRoomForm& f) { f.start_illumination = "0"; }, F::start_illumination, {}},
      {"flows empty", [](TkvRoomForm& f) { f.vent_in.clear(), f.vent_out.clear(); }, std::nullopt, {}},
      {"exhaust 0", [](TkvRoomForm& f) { f.vent_out = "0"; }, F::vent_out, {}},
      {"heat detector at the ceiling", [](TkvRoomForm& f) { f.heat_detector = true; }, std::nullopt, {}},
      {"heat detector above", [](TkvRoomForm& f) { f.heat_detector = true, f.h_ofp_t = "3.01"; }, F::h_ofp_t,
       field + "Высота размещения относительно пола помещения, м' должно быть меньше или равно полю 'Высота помещения "
               "(от пола), м'." + kRetry},
      {"heat threshold -273.16", [](TkvRoomForm& f) { f.heat_detector = true, f.ofp_t = "-273.16"; }, F::ofp_t, {}},
      {"unticked detector unchecked", [](TkvRoomForm& f) { f.h_ofp_t = "99", f.h_ofp_nu = "99"; }, std::nullopt, {}},
      {"smoke detector above", [](TkvRoomForm& f) { f.smoke_detector = true, f.h_ofp_nu = "4"; }, F::h_ofp_nu, {}},
      {"smoke threshold 0", [](TkvRoomForm& f) { f.smoke_detector = true, f.ofp_nu = "0"; }, F::ofp_nu, {}},
  };
  for (const TRoomCase& c : cases) {
    // Built anew for each row with values that pass, since a change may set several fields and
    // must not leak into the next row.
    TkvRoomForm form;
    form.name = "Зал", form.floor_level = "0", form.length = "4", form.width = "6", form.area = "0",
    form.height = "3", form.free_volume_percent = "80", form.work_zone_level = "1.7", form.platform_height = "0",
    form.level_difference = "0", form.start_illumination = "33.9445", form.vent_in = "1", form.vent_out = "2",
    form.h_ofp_t = "3", form.ofp_t = "70", form.h_ofp_nu = "3", form.ofp_nu = "0.2";
    c.change(form);
    expect_refusal(c.what, kv_check_room(form), c.field, c.message);
  }
}

// The expected levels follow 1.7 + p - d / 2. For d = 5 and p = 0.1 that is 1.8 - 2.5 = -0.7; the
// function returns the negative level as it is, and refusing it is left to the room check. The
// tolerance covers rounding in the sums.
TEST_F(IntDialogRules, WorkZone) {
  const struct {
    double d, p, h;
  } cases[] = {{0.2, 0.1, 1.7}, {5, 0.1, -0.7}, {1, 1, 2.2}, {0, 0, 1.7}};
  for (const auto& c : cases) EXPECT_NEAR(kv_work_zone_level(c.d, c.p), c.h, 1e-12) << c.d << " " << c.p;
}

// Takes a room from the form to the calculation and back to a form, then stores it again as an
// area room. The detector height changes its zero point on the way: 2.5 above a floor at 2 is
// stored as 4.5 and shown as 2.5 again.
TEST_F(IntDialogRules, RoomStoredAndShownAgain) {
  TkvRoomForm form;
  form.name = "Зал", form.floor_level = "2", form.length = "4", form.width = "6", form.height = "3";
  form.free_volume_percent = "80", form.work_zone_given = false, form.platform_height = "0.1";
  form.level_difference = "0.2", form.start_illumination = "30", form.heat_detector = true;
  form.h_ofp_t = "2.5", form.ofp_t = "70";
  ASSERT_FALSE(kv_check_room(form).has_value());
  calc.placement_index = -1;
  // The last argument is the room's former name, by which its openings are renamed. A new room has
  // none, so it is empty.
  const int32_t i = int_model_store_room(calc, -1, kv_room_values(form), QString());
  // The form has no such field in these tests, so it is written straight to the room to see what
  // the second store does with it.
  calc.placements[i].start_temperature_atmosphere = 20;
  const auto& r = calc.placements[i];
  EXPECT_DOUBLE_EQ(r.h_ofp_t, 4.5) << "stored above the zero mark";
  EXPECT_NEAR(r.work_zone_level, 1.7, 1e-12);
  EXPECT_EQ(r.area, legacy_null_double) << "a rectangle keeps no area";
  EXPECT_EQ(r.vent_in_consumption_coeff, legacy_null_double) << "an empty flow is NULL";
  EXPECT_EQ(r.ofp_nu, legacy_null_double) << "no smoke detector";

  // shown again: the same choices, the detector above the floor, NULL as an empty text
  const TkvRoomForm shown = kv_room_form(int_model_room_values(r), TkvRoomForm{}, 70, 0.2);
  EXPECT_EQ(shown.h_ofp_t, QStringLiteral("2.5"));
  EXPECT_FALSE(shown.work_zone_given);
  EXPECT_TRUE(shown.rectangle);
  EXPECT_TRUE(shown.heat_detector);
  EXPECT_FALSE(shown.smoke_detector);
  EXPECT_EQ(shown.h_ofp_nu, QStringLiteral("3")) << "the room height for a missing detector";
  EXPECT_EQ(shown.ofp_nu, QStringLiteral("0.2"));
  EXPECT_TRUE(shown.vent_in.isEmpty());

  // an area room: no sides; a room from the server with NULL values shows empty edits
  form.rectangle = false, form.area = "10";
  int_model_store_room(calc, i, kv_room_values(form), r.name);
  EXPECT_EQ(calc.placements[i].length, legacy_null_double);
  EXPECT_EQ(calc.placements[i].start_temperature_atmosphere, legacy_null_double) << "what the dialog hides is reset";
  EXPECT_FALSE(kv_room_form(int_model_room_values(calc.placements[i]), TkvRoomForm{}, 70, 0.2).rectangle);
  TkvRoomValues nulls;
  nulls.name = "N";
  const TkvRoomForm empty = kv_room_form(nulls, TkvRoomForm{}, 70, 0.2);
  // A missing number must appear as an empty edit, not as the digits of the null marker.
  for (const QString* text : {&empty.floor_level, &empty.length, &empty.width, &empty.height,
                              &empty.work_zone_level, &empty.start_illumination})
    EXPECT_TRUE(text->isEmpty()) << text->toStdString();
}

// The name is replaced when a blank stands before it and after it comes a blank, the end of the
// text or one last character. So "Зал1" at the end changes, while "Залы в" does not, since more
// text follows the extra letter.
TEST_F(IntDialogRules, RenamingARoomRenamesItsOpenings) {
  const struct {
    const char* opening;
    const char* renamed;
  } names[] = {
      {"Дверь Зал - Коридор", "Дверь Холл - Коридор"},
      {"Дверь Коридор - Зал", "Дверь Коридор - Холл"},
      {"Из Зал в Коридор", "Из Холл в Коридор"},
      {"Зал-дверь", "Зал-дверь"},  // no blank before the name
      {"Из Залы в Коридор", "Из Залы в Коридор"},  // followed by more than a blank
      {"Окно Зал1", "Окно Холл1"},  // one character after it
  };
  for (const auto& n : names)
    EXPECT_EQ(kv_rename_room_in_opening(QString::fromUtf8(n.opening), "Зал", "Холл"), QString::fromUtf8(n.renamed))
        << n.opening;

  // Added in this order, the hall is the room to rename, and the third room gives an opening that
  // does not touch it.
  const int32_t hall = room("Зал", 0, 3), corridor = room("Коридор", 0, 3), other = room("Кухня", 0, 3);
  opening("Дверь Зал - Коридор", hall, corridor);
  opening("Дверь Коридор - Зал", corridor, hall);
  // By its text alone this name would match, with a blank before the word and the end after it. It
  // stays because renaming goes through the room's own openings.
  opening("Дверь Коридор - Кухня Зал", corridor, other);  // not an opening of the hall
  // Read from the stored room so that the name is the one value that changes. The old name is
  // passed separately to the store, which needs both to replace one by the other.
  TkvRoomValues v = int_model_room_values(calc.placements[hall]);
  v.name = "Холл";
  // Set so that the final check proves that saving a room, too, discards the built scheme.
  calc.scheme_built = true;
  int_model_store_room(calc, hall, v, "Зал");
  EXPECT_EQ(calc.embrasures[0].name, QStringLiteral("Дверь Холл - Коридор"));
  EXPECT_EQ(calc.embrasures[1].name, QStringLiteral("Дверь Коридор - Холл"));
  EXPECT_EQ(calc.embrasures[2].name, QStringLiteral("Дверь Коридор - Кухня Зал"));
  EXPECT_FALSE(calc.scheme_built);
}

}  // namespace int_dialog_rules_test
