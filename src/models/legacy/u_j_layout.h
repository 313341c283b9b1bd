#pragma once
// Fixed-margin placement rules of the older frames, as numbers: each takes the
// container's size (and what it needs of the control) and gives the control's new
// geometry. Margins are scaled by the program's font factor `s` (1 at the reference font).

#include <QRect>
#include <QSize>

#include <array>

inline int j_px(int pixels, double s) { return static_cast<int>(pixels * s + (pixels >= 0 ? 0.5 : -0.5)); }

// A group box in its frame, an edit or combo box in its group box: width − 10 / − 14.
int group_box_width_in_frame(int frame_width, double s = 1);
int edit_width_in_group_box(int group_box_width, double s = 1);
// A group box in a panel: left 6, width − 12 (top and height kept from `control`).
QRect group_box_in_panel(QSize panel, QRect control, double s = 1);
// A group box filling a panel; the margins differ with the panel's inner bevel.
QRect group_box_in_bevel_panel(QSize panel, bool inner_bevel, double s = 1);
// A frame in a group box: left 7, top 13, width − 13, height − 19.
QRect frame_in_group_box(QSize group_box, double s = 1);
// A panel or rich edit in a group box: left 7, top 13, width − 14, height − 20.
QRect panel_in_group_box(QSize group_box, double s = 1);
// A group box in a rich-edit frame: left 5, top 0, width − 10, height − 5.
QRect group_box_in_frame(QSize frame, double s = 1);

// Two buttons sharing a panel: both (width − 6) / 2 wide, the second at that width + 4.
struct Tj_two_buttons {
  int width;
  int second_left;
};
Tj_two_buttons two_buttons_in_panel(int panel_width, double s = 1);

// The legacy button bar's fifteen buttons, in the order the bar lays them out
// (sb_ok first, then left to right).
enum Tj_sb_button {
  sb_ok_i, sb_insert_i, sb_update_i, sb_copy_i, sb_cut_i, sb_paste_i, sb_delete_i, sb_view_i,
  sb_select_i, sb_word_i, sb_excel_i, sb_dop1_i, sb_dop2_i, sb_find_i, sb_exit_i, sb_count
};
struct Tj_bar_layout {
  std::array<int, sb_count> left{};  // −1 for a hidden button (left where it was)
  bool bar_visible = false;
};
Tj_bar_layout arrange_bar_buttons(const std::array<bool, sb_count>& visible, double s = 1);
// The button a key code clicks (Enter 13, Ctrl+N 14, … , '1' Word, '2' Excel), or −1.
int bar_button_of_key(int key_code);

// The titled list's resize: the list and the visible speed buttons right of it.
struct Tj_combo_row {
  int group_box_width;
  int list_width;
  int select_left;  // −1 when hidden
  int update_left;  // −1 when hidden
};
Tj_combo_row combo_row_in_frame(int frame_width, int list_left, bool select_visible, bool update_visible,
                                double s = 1);
