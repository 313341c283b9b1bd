/*
 * Computes where the older frames put their controls, as pure arithmetic on sizes with no widget
 * involved. Each margin is scaled and rounded on its own by j_px before it is added or subtracted,
 * so results at other font factors are not simply the unscaled result multiplied. The combo row
 * builds on the two width functions, and the bar functions share the button order of the enum.
 */
#include "models/legacy/u_j_layout.h"

int group_box_width_in_frame(int frame_width, double s) { return frame_width - j_px(10, s); }

int edit_width_in_group_box(int group_box_width, double s) { return group_box_width - j_px(14, s); }

QRect group_box_in_panel(QSize panel, QRect control, double s) {
  return QRect(j_px(6, s), control.top(), panel.width() - j_px(12, s), control.height());
}

QRect group_box_in_bevel_panel(QSize panel, bool inner_bevel, double s) {
  if (inner_bevel)
    return QRect(j_px(6, s), j_px(1, s), panel.width() - j_px(11, s), panel.height() - j_px(6, s));
  return QRect(j_px(5, s), j_px(1, s), panel.width() - j_px(10, s), panel.height() - j_px(2, s));
}

QRect frame_in_group_box(QSize group_box, double s) {
  // The 13 taken from the width is 7 on the left plus 6 on the right; the height loses 13 above
  // and 6 below.
  return QRect(j_px(7, s), j_px(13, s), group_box.width() - j_px(13, s), group_box.height() - j_px(19, s));
}

QRect panel_in_group_box(QSize group_box, double s) {
  return QRect(j_px(7, s), j_px(13, s), group_box.width() - j_px(14, s), group_box.height() - j_px(20, s));
}

QRect group_box_in_frame(QSize frame, double s) {
  return QRect(j_px(5, s), 0, frame.width() - j_px(10, s), frame.height() - j_px(5, s));
}

Tj_two_buttons two_buttons_in_panel(int panel_width, double s) {
  // A panel 200 wide gives buttons of 97, the second at 101 and ending at 198.
  const int w = (panel_width - j_px(6, s)) / 2;  // C++ division truncates toward zero
  return {w, w + j_px(4, s)};
}

Tj_bar_layout arrange_bar_buttons(const std::array<bool, sb_count>& visible, double s) {
  Tj_bar_layout out;
  out.left.fill(-1);
  const int start = j_px(2, s);
  int x = start;
  // With OK, insert and copy visible the lefts are 2, 25 and 48; without OK, insert moves to 2.
  if (visible[sb_ok_i]) {
    out.left[sb_ok_i] = start;
    x = j_px(25, s);
  }
  for (int i = sb_insert_i; i < sb_count; ++i) {
    if (!visible[i]) continue;
    out.left[i] = x;
    x += j_px(23, s);
  }
  // `x` moves past `start` as soon as one button is placed, so an all-hidden bar is reported as
  // not visible.
  out.bar_visible = x > start;
  return out;
}

int bar_button_of_key(int key_code) {
  // Codes below 27 match what legacy_key_code returns for Ctrl with a letter, so Ctrl+C (3) is
  // copy.
  switch (key_code) {
    case 13: return sb_ok_i;
    case 14: return sb_insert_i;
    case 5: return sb_update_i;
    case 3: return sb_copy_i;
    case 24: return sb_cut_i;
    case 22: return sb_paste_i;
    case 4: return sb_delete_i;
    case 15: return sb_view_i;
    case 18: return sb_select_i;
    case '1': return sb_word_i;
    case '2': return sb_excel_i;
    default: return -1;
  }
}

Tj_combo_row combo_row_in_frame(int frame_width, int list_left, bool select_visible, bool update_visible,
                                double s) {
  Tj_combo_row r{};
  r.group_box_width = group_box_width_in_frame(frame_width, s);
  // `e` is the right edge still free and moves left with each visible button. For a frame of 300
  // and list_left 7 it starts at 283; select lands at 261, update at 237, and the list is 235 - 7
  // = 228 wide.
  int e = list_left + edit_width_in_group_box(r.group_box_width, s);
  const int button = j_px(22, s), gap = j_px(2, s);
  r.select_left = -1;
  r.update_left = -1;
  if (select_visible) {
    r.select_left = e - button;
    e = r.select_left - gap;
  }
  if (update_visible) {
    r.update_left = e - button;
    e = r.update_left - gap;
  }
  r.list_width = e - list_left;
  return r;
}
