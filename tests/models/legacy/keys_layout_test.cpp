// The key filter of the older edits, the key codes of the button bar and the fixed-margin
// placement rules, as numbers.

#include "models/legacy/u_j_keys.h"
#include "models/legacy/u_j_layout.h"
#include "models/legacy/u_j_symbols.h"

#include <QtCore/qnamespace.h>

#include <gtest/gtest.h>

namespace keys_layout_test {

// One key press: the text already in the edit, the key, the kind of field, the decimal separator
// in force, and the character that should come out.
struct KeyCase {
  const char* text;
  // A 16-bit character, since the table includes Cyrillic letters and the numero sign, which do
  // not fit into a char.
  char16_t key;
  int kind;
  char separator;
  char16_t expected;  // 0: dropped
};

TEST(EditKeyFilter, EveryKindMapsOrDropsItsKeys) {
  // The outcome depends on the text as well as the key. In a real kind with separator ',' a '.'
  // after "1" becomes ',', but after "1,5" it is dropped because a separator is already there. The
  // exponent works alike: 'e' after "1" gives 'E', after "1E5" nothing. The Cyrillic letters that
  // look like E are turned into the Latin one in these kinds.
  const KeyCase cases[] = {
      {"", u'\'', -1, ',', u'"'},  // an apostrophe never reaches SQL texts
      {"", u'\'', 0, ',', u'"'},
      {"", u'a', 0, ',', u'a'},
      // real kinds: the separator, the exponent, letters and punctuation
      {"1", u'.', 101, ',', u','},
      {"1,5", u',', 101, ',', 0},
      {"1,5", u'.', 101, ',', 0},
      {"1", u',', 101, '.', u'.'},
      {"1.5", u'.', 101, '.', 0},
      {"1", u'e', 101, ',', u'E'},
      {"1", u'\u0415', 102, ',', u'E'},
      {"1", u'\u0435', 103, ',', u'E'},
      {"1E5", u'e', 104, ',', 0},
      {"1E5", u'E', 105, ',', 0},
      {"", u'a', 106, ',', 0},
      {"", u'Z', 107, ',', 0},
      {"", u'\u0416', 101, ',', 0},
      {"", u'\u0451', 101, ',', 0},
      {"", u'\u0401', 101, ',', 0},
      {"", u' ', 101, ',', 0},
      {"", u'\'', 101, ',', 0},
      {"", u'%', 101, ',', 0},
      {"", u'\u2116', 101, ',', 0},
      {"", u'=', 101, ',', 0},
      {"", u'7', 101, ',', u'7'},
      {"", u'-', 101, ',', u'-'},
      {"", u'+', 101, ',', u'+'},
      {"12", u'\b', 101, ',', u'\b'},
      // whole numbers: 11 and 14 refuse a sign, 10, 12 and 13 let a minus pass
      {"", u'-', 11, ',', 0},
      {"", u'-', 14, ',', 0},
      {"", u'+', 14, ',', 0},
      {"", u'.', 14, ',', 0},
      {"", u',', 11, ',', 0},
      {"", u'x', 11, ',', 0},
      {"", u'\u0415', 14, ',', u'\u0415'},
      {"", u'\u0416', 14, ',', 0},
      {"", u'5', 14, ',', u'5'},
      {"", u'-', 10, ',', u'-'},
      {"", u'-', 12, ',', u'-'},
      {"", u'-', 13, ',', u'-'},
      {"", u'+', 12, ',', 0},
      // the range kinds are not filtered, not even the separator
      {"", u'a', 201, ',', u'a'},
      {"", u'.', 301, ',', u'.'},
  };
  for (const KeyCase& c : cases) {
    const QChar got = edit_key_filter(QString::fromUtf8(c.text), QChar(c.key), c.kind, QLatin1Char(c.separator));
    // The key is printed as a number, so a failure on a control or Cyrillic character can still be
    // told apart.
    EXPECT_EQ(got.unicode(), c.expected) << "text '" << c.text << "' key " << int(c.key) << " kind " << c.kind
                                         << " separator " << c.separator;
  }
}

TEST(LegacyKeyCode, CtrlLettersEnterAndTypedCharacters) {
  // With Ctrl a letter gives its place in the alphabet, the classic control code: N is the 14th
  // letter, E the 5th. The typed text is empty here and plays no part.
  EXPECT_EQ(legacy_key_code(Qt::Key_N, true, QString()), 14);
  EXPECT_EQ(legacy_key_code(Qt::Key_E, true, QString()), 5);
  EXPECT_EQ(legacy_key_code(Qt::Key_D, true, QString()), 4);
  EXPECT_EQ(legacy_key_code(Qt::Key_R, true, QString()), 18);
  EXPECT_EQ(legacy_key_code(Qt::Key_Return, false, QStringLiteral("\r")), 13);
  EXPECT_EQ(legacy_key_code(Qt::Key_Enter, false, QStringLiteral("\r")), 13);
  EXPECT_EQ(legacy_key_code(Qt::Key_1, false, QStringLiteral("1")), '1');
  // Without Ctrl the code is that of the typed character, so its case comes from the text and not
  // from Qt::Key_N.
  EXPECT_EQ(legacy_key_code(Qt::Key_N, false, QStringLiteral("n")), 'n');
  // A key that types nothing and has no code of its own gives 0.
  EXPECT_EQ(legacy_key_code(Qt::Key_Left, false, QString()), 0);
}

TEST(ButtonBar, KeysChooseTheirButtons) {
  // The numbers are codes of the sort checked above: 14 is Ctrl+N, 3, 24 and 22 are Ctrl+C, Ctrl+X
  // and Ctrl+V, and 13 is Enter. The digits are plain characters, not control codes. A key without
  // a button, such as 6 (Ctrl+F) or '3', gives -1.
  const std::pair<int, int> keys[] = {{13, sb_ok_i},     {14, sb_insert_i}, {5, sb_update_i}, {3, sb_copy_i},
                                      {24, sb_cut_i},    {22, sb_paste_i},  {4, sb_delete_i}, {15, sb_view_i},
                                      {18, sb_select_i}, {'1', sb_word_i},  {'2', sb_excel_i}, {6, -1},
                                      {'3', -1}};
  for (const auto& [key, button] : keys) EXPECT_EQ(bar_button_of_key(key), button) << key;
}

TEST(ButtonBar, VisibleButtonsLineUpFromTheLeft) {
  // The braces set every flag to false; a plain std::array of bool would start with undefined
  // values.
  std::array<bool, sb_count> visible{};
  Tj_bar_layout l = arrange_bar_buttons(visible);
  EXPECT_FALSE(l.bar_visible);  // nothing to show: the bar hides itself

  visible[sb_select_i] = true;
  l = arrange_bar_buttons(visible);
  EXPECT_TRUE(l.bar_visible);
  EXPECT_EQ(l.left[sb_select_i], 2);
  // A hidden button has -1 for its left side, which no placed button can have.
  EXPECT_EQ(l.left[sb_insert_i], -1);

  // The places follow the fixed order of the buttons, not the order in which they were switched
  // on: the select button moves from 2 to 48 as two others come in before it, each taking 23.
  visible[sb_ok_i] = visible[sb_insert_i] = true;
  l = arrange_bar_buttons(visible);
  EXPECT_EQ(l.left[sb_ok_i], 2);
  EXPECT_EQ(l.left[sb_insert_i], 25);
  EXPECT_EQ(l.left[sb_select_i], 48);

  visible.fill(false);
  for (int i : {sb_insert_i, sb_update_i, sb_delete_i, sb_select_i, sb_word_i, sb_excel_i, sb_exit_i})
    visible[i] = true;
  l = arrange_bar_buttons(visible);
  EXPECT_EQ(l.left[sb_insert_i], 2);  // sb_ok hidden: the first button starts the row
  EXPECT_EQ(l.left[sb_update_i], 25);
  EXPECT_EQ(l.left[sb_delete_i], 48);
  EXPECT_EQ(l.left[sb_select_i], 71);
  EXPECT_EQ(l.left[sb_word_i], 94);
  EXPECT_EQ(l.left[sb_excel_i], 117);
  // Seven buttons are visible, so the last starts at 2 + 6 * 23 = 140. The hidden ones between
  // them leave no gap.
  EXPECT_EQ(l.left[sb_exit_i], 140);

  // at a larger font every step grows with it
  l = arrange_bar_buttons(visible, 1.5);
  // The margin of 2 grows to 3, and the step of 23 becomes 34.5, which comes out as 35.
  EXPECT_EQ(l.left[sb_insert_i], 3);
  EXPECT_EQ(l.left[sb_update_i], 3 + 35);
}

TEST(Placement, FixedMarginsOfEveryOperation) {
  // The frame loses 10 and the group box another 14, so an edit in a frame of 451 is 427 wide, the
  // same width the titled list below has without buttons.
  EXPECT_EQ(group_box_width_in_frame(451), 441);
  EXPECT_EQ(edit_width_in_group_box(441), 427);
  // Top and height come from the rectangle passed in, while its left side and width are replaced:
  // 6 on either side of 200 leaves 188.
  EXPECT_EQ(group_box_in_panel(QSize(200, 90), QRect(0, 10, 50, 30)), QRect(6, 10, 188, 30));
  // The flag changes all but the top: with it the box starts one pixel further right and loses 11
  // and 6 of the panel's size, without it 10 and 2.
  EXPECT_EQ(group_box_in_bevel_panel(QSize(200, 100), true), QRect(6, 1, 189, 94));
  EXPECT_EQ(group_box_in_bevel_panel(QSize(200, 100), false), QRect(5, 1, 190, 98));
  EXPECT_EQ(frame_in_group_box(QSize(200, 100)), QRect(7, 13, 187, 81));
  // One pixel less each way than the frame in the same group box, from the same corner.
  EXPECT_EQ(panel_in_group_box(QSize(200, 100)), QRect(7, 13, 186, 80));
  EXPECT_EQ(group_box_in_frame(QSize(200, 100)), QRect(5, 0, 190, 95));
}

TEST(Placement, TwoButtonsShareThePanel) {
  // The numbers fit a margin total of 6 shared by two: 291 / 2 is cut to 145, while a panel of 298
  // gives an even 146. The second button starts 4 after the first one's width.
  const Tj_two_buttons b = two_buttons_in_panel(297);
  EXPECT_EQ(b.width, 145);
  EXPECT_EQ(b.second_left, 149);
  EXPECT_EQ(two_buttons_in_panel(298).width, 146);
  // a panel narrower than the margins: the width truncates toward zero, never below
  EXPECT_EQ(two_buttons_in_panel(5).width, 0);
  EXPECT_EQ(two_buttons_in_panel(5).second_left, 4);
}

TEST(Placement, TitledListMakesRoomForItsVisibleButtons) {
  // Each visible button takes 24 from the list: 427 with none, 403 with one, 379 with both. The
  // first argument is the frame width, from which the group box of 441 follows.
  Tj_combo_row r = combo_row_in_frame(451, 7, true, true);
  EXPECT_EQ(r.group_box_width, 441);
  EXPECT_EQ(r.select_left, 412);
  EXPECT_EQ(r.update_left, 388);
  EXPECT_EQ(r.list_width, 379);
  r = combo_row_in_frame(451, 7, false, true);
  EXPECT_EQ(r.select_left, -1);
  // With the select button hidden, the update button moves into its place at the right edge, so no
  // hole is left.
  EXPECT_EQ(r.update_left, 412);
  EXPECT_EQ(r.list_width, 403);
  r = combo_row_in_frame(451, 7, false, false);
  EXPECT_EQ(r.list_width, 427);
}

}  // namespace keys_layout_test

namespace keys_layout_test {

// The scheme colours are Windows colour values, red in the low byte.
TEST(SchemeColours, ChannelsAreReadRedFirst) {
  struct Colour {
    uint32_t value;
    int r, g, b;
  };
  // With red lowest, the first colour 64, 96, 128 is the value 0x806040, the reverse of the usual
  // RRGGBB notation. Channels that differ from each other are what would show red and blue
  // swapped.
  const Colour colours[] = {{cl_object_placement, 64, 96, 128},   {cl_object_placement_fire, 128, 0, 0},
                            {cl_object_street, 0, 64, 64},        {cl_link_door, 0, 128, 255},
                            {cl_link_window, 0, 128, 0},          {cl_link_door_and_window, 128, 0, 255}};
  for (const Colour& c : colours) {
    EXPECT_EQ(colorref_red(c.value), c.r) << std::hex << c.value;
    EXPECT_EQ(colorref_green(c.value), c.g) << std::hex << c.value;
    EXPECT_EQ(colorref_blue(c.value), c.b) << std::hex << c.value;
  }
  // Each of these must be exactly one character; the comparison would also fail on a wrongly
  // decoded source text, which yields two.
  EXPECT_EQ(sup_2, QString(QChar(0x00B2)));
  EXPECT_EQ(sup_3, QString(QChar(0x00B3)));
  EXPECT_EQ(FI, QString(QChar(0x03A8)));  // psi, not phi
}

}  // namespace keys_layout_test
