// The segment grid's actions of both network editors: view, change, add, copy over a range
// of numbers, delete, and the inflowing-segment pane's buttons. They change the calculation
// in memory only, through the tree's own operations; the editor's save writes it.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>

#include <unordered_set>

#include "calc/gui/kv_fr_mobilityradiogroup.h"
#include "core/kv_convert.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/kv_modelcheck.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/network/gui/kv_netframe.h"
#include "models/network/gui/u_f_net_model_plot.h"
#include "models/network/gui/u_fr_net_model_childrens.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace {

// Shared by the change, copy and delete actions. The text is built on the first call and lives
// until the program ends, so returning a reference is valid.
const QString& no_segment_refusal() {
  static const QString text = QStringLiteral("В действие отказано!  Выберите участок.");
  return text;
}

// Reads a dialog field as a number. Text that str_to_float rejects by throwing becomes 0.0, which
// for the opening width means that there is no opening.
double entered_number(const Tj_fr_gb_edit* e) {
  try {
    return str_to_float(e->e_text->text().trimmed());
  } catch (const std::exception&) {
    return 0.0;  // the dialog let no such text through
  }
}

// The conversion's result is ignored on purpose: the value starts at 0, which is what an empty
// people count is meant to give.
int entered_int(const Tj_fr_gb_edit* e) {
  int value = 0;
  TryTextToInt(e->e_text->text().trimmed(), value);
  return value;
}

// An unset value is shown as an empty field instead of as a number.
QString value_text(double value) { return kv_is_set(value) ? float_to_str(value) : QString(); }

}  // namespace

// Tells whether a segment number is a whole number that also fits an int. The value is meaningful
// only when the result is true, so callers test the result first.
bool kv_net_int_number(const QString& number, int& value) {
  return is_int(number, false) && TryTextToInt(number.trimmed(), value);
}

// Wires the grid, its button bar and the inflowing-segment pane to the frame. The pane's clicks go
// through the frame instead of straight to the pane's handlers, so that run_pane_action can
// validate the calculation after a change.
template <class Calc>
void TkvNetFrame<Calc>::connect_segment_actions() {
  Tj_fr_sb_control_* bar = sg_plots->j_fr_sb_control_1;
  const std::pair<QToolButton*, void (TkvNetFrame::*)()> actions[] = {
      {bar->sb_insert, &TkvNetFrame::sg_plots_insertClick}, {bar->sb_update, &TkvNetFrame::sg_plots_updateClick},
      {bar->sb_copy, &TkvNetFrame::sg_plots_copyClick},     {bar->sb_delete, &TkvNetFrame::sg_plots_deleteClick},
      {bar->sb_view, &TkvNetFrame::sg_plots_viewClick}};
  // The member pointer is copied into the lambda, since the table it comes from ends with this
  // method.
  for (const auto& [button, action] : actions)
    QObject::connect(button, &QToolButton::clicked, this, [this, action = action] { (this->*action)(); });
  TStringGrid* g = sg_plots->sg();
  g->OnSelectCell = [this](QObject*, int col, int row, bool&) { sg_plots_SelectCell(col, row); };
  g->OnDblClick = [this](TStringGrid*) { sg_plots_DblClick(); };
  childrens->insert_click = [this] { sg_childrens_insertClick(); };
  childrens->delete_click = [this] { sg_childrens_deleteClick(); };
}

// Gives the current row's index in calc->ordinary, or -1 when the grid is hidden or the row
// matches no segment. This is not an index for calc->segment(), which covers the full list.
// row_to_index counts from 1, hence the subtraction.
template <class Calc>
int32_t TkvNetFrame<Calc>::selected_segment_index() {
  if (sg_plots->sg()->isHidden()) return -1;
  const int32_t i = sg_plots->row_to_index(-1) - 1;
  return i >= 0 && i < static_cast<int32_t>(calc->ordinary.size()) ? i : -1;
}

// Updates the buttons and the inflowing-segment pane for a row. Besides being the grid's callback,
// it is called directly by select_scheme_segment_row and run_pane_action to bring both into line
// with the current row.
template <class Calc>
void TkvNetFrame<Calc>::sg_plots_SelectCell(int col, int row) {
  if (absorb_selection(sg_plots, col, row)) return;
  Tj_fr_sb_control_* bar = sg_plots->j_fr_sb_control_1;
  int32_t index = -1;
  // Row 0 is the header, so valid rows run from 1 to the number of ordinary segments. Outside that
  // range sb_insert is left as it is, because adding needs no selected row, and the pane receives
  // -1.
  if (row < 1 || row > static_cast<int>(calc->ordinary.size()) || sg_plots->sg()->isHidden()) {
    for (QToolButton* b : {bar->sb_update, bar->sb_copy, bar->sb_delete, bar->sb_view}) b->setEnabled(false);
  } else {
    for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_copy, bar->sb_delete}) b->setEnabled(!read_only);
    bar->sb_view->setEnabled(true);
    index = sg_plots->row_to_index(row) - 1;
  }
  childrens->show_segment(index);
}

// Copies a segment into the dialog's fields. A number that is not a whole number, such as 12a,
// leaves its field empty, so the user has to enter a new one; a negative people count is also
// shown as empty.
template <class Calc>
void TkvNetFrame<Calc>::fill_plot_dialog(Tf_net_model_plot* d, const typename Calc::TPlot* s) {
  int value = 0;
  d->e_number->e_text->setText(kv_net_int_number(s->number, value) ? QString::number(value) : QString());
  d->e_length->e_text->setText(value_text(s->length));
  d->e_width->e_text->setText(value_text(s->width));
  d->e_people_count->e_text->setText(s->people_count >= 0 ? QString::number(s->people_count) : QString());
  d->e_emb_width->e_text->setText(float_to_str(s->exit_opening_width));
  // time_start exists in just one kind of segment; the requires test removes this statement where
  // the member is missing, so the template compiles for both calculation types.
  if constexpr (requires { s->time_start; }) d->e_time_start->e_text->setText(value_text(s->time_start));
  d->e_time_start->setVisible(look.multi_stream);
}

// Shows the dialog until the number is unique or the user cancels, which gives false. With
// ordinary_only the comparison runs over calc->ordinary, otherwise over the full list including
// openings. skip is the segment being edited, which may keep its own number. Numbers are compared
// as trimmed text, so 5 and 05 count as different.
template <class Calc>
bool TkvNetFrame<Calc>::edit_until_unique(Tf_net_model_plot* d, bool ordinary_only, const typename Calc::TPlot* skip) {
  for (;;) {
    if (d->execute_edit() != 1) return false;
    const QString entered = d->e_number->e_text->text().trimmed();
    bool taken = false;
    const int32_t n = ordinary_only ? static_cast<int32_t>(calc->ordinary.size()) : calc->count();
    for (int32_t i = 0; i < n && !taken; ++i) {
      const auto* s = ordinary_only ? calc->ordinary[static_cast<size_t>(i)] : calc->segment(i);
      taken = s != skip && s->number.trimmed() == entered;
    }
    if (!taken) return true;
    // the dialog shows again with what the user entered
    net_error_box(QStringLiteral("Номера участков должны отличатся."));
  }
}

// Common ending after segments were added or removed. The ordinary list is rebuilt before the grid
// is filled, because grid rows are resolved through it, and validation comes before
// sg_error_select. Setting calc->modified makes the next refresh_scheme lay the scheme out again.
template <class Calc>
void TkvNetFrame<Calc>::segments_changed() {
  calc->modified = true;
  show_people_total();
  calc->rebuild_ordinary_list();
  fill_segment_grid();
  calc->validate();
  sg_error_select();
}

// Fills the same dialog as editing does but opens it with execute_view, and nothing is read back
// from it, so the segment stays as it is.
template <class Calc>
void TkvNetFrame<Calc>::sg_plots_viewClick() {
  const int32_t i = selected_segment_index();
  if (i < 0) return net_error_box(QStringLiteral("В действии отказано!  Выберите участок."));
  const auto* s = calc->ordinary[static_cast<size_t>(i)];
  Tf_net_model_plot* d = kv_net_dialog(f_net_model_plot, this);
  fill_plot_dialog(d, s);
  if (look.multi_stream)
    d->show_type_name(s->type_index);
  else
    d->show_single_type(s->type_index);
  d->execute_view();
}

// Writes the dialog's values into the existing segment. calc->modified is raised only for changes
// handled as affecting the scheme: the number, the presence of an opening, and whether there are
// people at all. A new length or type alone updates the grid row without a new layout.
template <class Calc>
void TkvNetFrame<Calc>::sg_plots_updateClick() {
  const int32_t i = selected_segment_index();
  if (i < 0) return net_error_box(no_segment_refusal());
  auto* s = calc->ordinary[static_cast<size_t>(i)];
  // Taken before the dialog opens, so that the row refreshed at the end is the one the editing
  // started from.
  const int row = sg_plots->sg()->Row();
  Tf_net_model_plot* d = kv_net_dialog(f_net_model_plot, this);
  fill_plot_dialog(d, s);
  const int32_t group = MobilityGroups->GetSelectedGroupID();
  if (look.multi_stream) {
    // a type the group does not offer stays unselected
    d->fill_types(group, -1);
    d->select_type(s->type_index);
  } else {
    d->fill_types(group, s->type_index);
  }
  if (!edit_until_unique(d, true, s)) return;
  const QString number = d->e_number->e_text->text().trimmed();
  if (number != s->number.trimmed()) calc->modified = true;
  s->number = number;
  const bool behind_opening = s->parent && s->parent->type_index == kv_net_opening_type;
  // An opening carries its segment's number with a suffix, so it is renamed along with it: segment
  // 12 has the opening 12д.
  if (behind_opening) s->parent->number = number + QStringLiteral("д");
  const double old_width = s->exit_opening_width;
  const double new_width = entered_number(d->e_emb_width);
  // The old and new widths decide what happens to the opening. From 0 to 1.2 an opening is
  // inserted; from 1.2 to 0 it is removed; from 1.2 to 0.9 the tree keeps its shape and the width
  // is written to both the segment and its opening.
  if (old_width == 0 && new_width > 0) {
    calc->insert_opening(s, new_width);
    calc->modified = true;
  } else if (old_width != 0 && new_width == 0) {
    // If no opening stands before the segment, or it could not be removed, the segment's own width
    // is cleared here instead.
    if (!behind_opening || !calc->remove_opening(s)) s->exit_opening_width = 0.0;
    calc->modified = true;
  } else {
    s->exit_opening_width = new_width;
    if (behind_opening) s->parent->width = new_width;
  }
  s->type_index = d->selected_type();
  s->type_plot = kv_net_type_code(s->type_index);
  s->length = entered_number(d->e_length);
  s->width = entered_number(d->e_width);
  const int32_t people = entered_int(d->e_people_count);
  // Only the step between nobody and somebody counts: going from 0 to 5 people raises the flag,
  // going from 5 to 8 does not.
  if ((s->people_count > 0) != (people > 0)) calc->modified = true;
  s->people_count = people;
  if constexpr (requires { s->time_start; }) s->time_start = entered_int(d->e_time_start);
  show_people_total();
  // Neither the order nor the number of ordinary segments was edited here, so one row is rewritten
  // instead of filling the whole grid as segments_changed does.
  refresh_segment_row(row, i);
  calc->validate();
  sg_error_select();
}

// Adds a segment after proposing a number one above the highest whole number in the full list: 1,
// 2 and 7 propose 8. Numbers that are not whole are skipped, and without a positive one the
// proposal is 1. The sum is 64-bit, so adding 1 to the largest int does not overflow.
template <class Calc>
void TkvNetFrame<Calc>::sg_plots_insertClick() {
  int64_t highest = 0;
  for (int32_t i = 0; i < calc->count(); ++i) {
    int value = 0;
    if (kv_net_int_number(calc->segment(i)->number, value) && value > highest) highest = value;
  }
  Tf_net_model_plot* d = kv_net_dialog(f_net_model_plot, this);
  d->e_time_start->setVisible(look.multi_stream);
  d->e_number->e_text->setText(QString::number(highest < 1 ? 1 : highest + 1));
  d->fill_types(MobilityGroups->GetSelectedGroupID(), d->selected_type());
  // The new segment must differ from the full list, openings included, and there is no segment to
  // exempt, hence nullptr.
  if (!edit_until_unique(d, false, nullptr)) return;
  auto s = std::make_unique<typename Calc::TPlot>();
  s->number = d->e_number->e_text->text().trimmed();
  s->people_projection = 0.0;
  s->length = entered_number(d->e_length);
  s->width = entered_number(d->e_width);
  s->people_count = entered_int(d->e_people_count);
  s->exit_opening_width = entered_number(d->e_emb_width);
  s->type_index = d->selected_type();
  s->type_plot = kv_net_type_code(s->type_index);
  if constexpr (requires { s->time_start; }) s->time_start = entered_int(d->e_time_start);
  // Ownership passes to the calculation here; s is empty afterwards and must not be used again.
  calc->append_segment(std::move(s));
  segments_changed();
}

// Copies the selected segment once for each free number in a range the user enters. Taken numbers
// are skipped silently instead of being refused.
template <class Calc>
void TkvNetFrame<Calc>::sg_plots_copyClick() {
  const int32_t i = selected_segment_index();
  if (i < 0) return net_error_box(no_segment_refusal());
  const auto* s = calc->ordinary[static_cast<size_t>(i)];
  int64_t highest = 0;
  for (const auto* o : calc->ordinary) {
    int value = 0;
    if (kv_net_int_number(o->number, value) && value > highest) highest = value;
  }
  // Without a positive whole number among the ordinary segments there is nothing to base the
  // proposed range on, so the action ends without a message.
  if (highest == 0) return;
  Tf_range_select* range = kv_net_dialog(f_range_select, this);
  const QString proposal = QString::number(highest + 1);
  range->e_range_b->e_text->setText(proposal);
  range->e_range_e->e_text->setText(proposal);
  const int help = look.multi_stream ? 1330 : 1282;
  for (QWidget* w : {static_cast<QWidget*>(range), static_cast<QWidget*>(range->j_fr_bb_yes_no1),
                     static_cast<QWidget*>(range->e_range_b), static_cast<QWidget*>(range->e_range_e)})
    kv_set_help_context(w, help);
  if (range->execute() != 1) return;
  int first = 0, last = 0;
  // An end that does not convert to int, or a range that runs backwards, ends the action before
  // anything is created.
  if (!TryTextToInt(range->e_range_b->e_text->text().trimmed(), first) ||
      !TryTextToInt(range->e_range_e->e_text->text().trimmed(), last) || last < first)
    return;
  // the numbers of the range already taken, each once: a number is taken by a segment whose
  // trimmed text is its decimal text
  std::unordered_set<int64_t> taken;
  for (int32_t k = 0; k < calc->count(); ++k) {
    const QString number = calc->segment(k)->number.trimmed();
    int value = 0;
    // The comparison with the decimal text matters: a segment numbered 05 converts to 5 but does
    // not block a copy numbered 5, in line with the text comparison in edit_until_unique.
    if (TryTextToInt(number, value) && value >= first && value <= last && QString::number(value) == number)
      taken.insert(value);
  }
  // For the range 10 to 14 with 11 and 13 taken this gives 14 - 10 + 1 - 2 = 3. The operands are
  // widened before subtracting, since the distance between two ints may not fit an int.
  const int64_t free_count = int64_t(last) - int64_t(first) + 1 - static_cast<int64_t>(taken.size());
  // Checked before the first copy is made, so a refused range leaves the calculation unchanged.
  if (free_count > max_copies) {
    net_error_box(QStringLiteral("В действие отказано! В диапазоне от %1 до %2 свободных номеров: %3. "
                                 "За один раз можно создать не более %4 участков. Уменьшите диапазон.")
                      .arg(first)
                      .arg(last)
                      .arg(free_count)
                      .arg(max_copies));
    return;
  }
  if (free_count > 0) {
    // the range holds at most max_copies free numbers and the taken ones: a short walk
    int32_t next = calc->append_segment_copies(s, static_cast<int32_t>(free_count));
    // The copies are already appended one after another from index next, and this walk hands out
    // the numbers: in the example above they get 10, 12 and 14. The 64-bit counter lets the loop
    // end even when last is the largest int.
    for (int64_t k = first; k <= last; ++k) {
      if (taken.count(k)) continue;
      auto* copy = calc->segment(next++);
      copy->number = QString::number(k);
      // The identifiers are emptied so that a copy does not go under those of the segment it came
      // from.
      copy->id.clear();
      copy->id_parent.clear();
      // A copied width does not bring an opening with it, so each copy that has a width gets its
      // own opening in the tree.
      if (copy->exit_opening_width > 0) calc->insert_opening(copy, copy->exit_opening_width);
    }
  }
  segments_changed();
}

// Asks before deleting. The number is read for the question while the segment still exists; s must
// not be used once delete_segment has succeeded.
template <class Calc>
void TkvNetFrame<Calc>::sg_plots_deleteClick() {
  if (!sg_plots->j_fr_sb_control_1->sb_delete->isEnabled()) return;
  const int32_t i = selected_segment_index();
  if (i < 0) return net_error_box(no_segment_refusal());
  auto* s = calc->ordinary[static_cast<size_t>(i)];
  if (!QuestionYesNo(QStringLiteral("Вы уверены, что хотите удалить участок '") + s->number + QStringLiteral("'?")))
    return;
  // a segment behind an opening that carries others stays
  if (!calc->delete_segment(s)) return;
  segments_changed();
}

// Follows the buttons' state, so a double click cannot start an action that the bar currently
// refuses: viewing in read-only mode, changing otherwise.
template <class Calc>
void TkvNetFrame<Calc>::sg_plots_DblClick() {
  Tj_fr_sb_control_* bar = sg_plots->j_fr_sb_control_1;
  if (read_only) {
    if (bar->sb_view->isEnabled()) sg_plots_viewClick();
  } else if (bar->sb_update->isEnabled()) {
    sg_plots_updateClick();
  }
}

// Runs one of the pane's handlers for the grid's current segment. childrens->current is set first,
// because the pane's handlers take no argument saying which segment they work on. The pane raises
// changed when it altered something; this method lowers it and then validates. Without a change
// nothing further is done.
template <class Calc>
void TkvNetFrame<Calc>::run_pane_action(void (TkvNetChildrenPane<Calc>::*action)()) {
  childrens->current = selected_segment_index();
  (childrens->*action)();
  if (!childrens->changed) return;
  childrens->changed = false;
  // buttons and the pane's list for the current row; the grid itself stays
  sg_plots_SelectCell(0, sg_plots->sg()->Row());
  // Links between segments are part of the drawn scheme, so the flag makes refresh_scheme lay it
  // out again when it next runs.
  calc->modified = true;
  calc->validate();
  sg_error_select();
}

template <class Calc>
void TkvNetFrame<Calc>::sg_childrens_insertClick() {
  run_pane_action(&TkvNetChildrenPane<Calc>::j_fr_sb_control_1sb_insertClick);
}

template <class Calc>
void TkvNetFrame<Calc>::sg_childrens_deleteClick() {
  run_pane_action(&TkvNetChildrenPane<Calc>::j_fr_sb_control_1sb_deleteClick);
}

// Passes the selection on to the pane, which keeps the state of its own list and buttons.
template <class Calc>
void TkvNetFrame<Calc>::sg_childrens_SelectCell(int col, int row) {
  childrens->j_fr_sg_1sgSelectCell(col, row);
}

// the class itself is instantiated with the frame; these are its members defined here
#define KV_NET_SEGMENT_ACTIONS(C)                                                                      \
  template void TkvNetFrame<C>::connect_segment_actions();                                           \
  template int32_t TkvNetFrame<C>::selected_segment_index();                                         \
  template void TkvNetFrame<C>::sg_plots_SelectCell(int, int);                                       \
  template void TkvNetFrame<C>::fill_plot_dialog(Tf_net_model_plot*, const C::TPlot*);               \
  template bool TkvNetFrame<C>::edit_until_unique(Tf_net_model_plot*, bool, const C::TPlot*);        \
  template void TkvNetFrame<C>::segments_changed();                                                  \
  template void TkvNetFrame<C>::sg_plots_viewClick();                                                \
  template void TkvNetFrame<C>::sg_plots_updateClick();                                              \
  template void TkvNetFrame<C>::sg_plots_insertClick();                                              \
  template void TkvNetFrame<C>::sg_plots_copyClick();                                                \
  template void TkvNetFrame<C>::sg_plots_deleteClick();                                              \
  template void TkvNetFrame<C>::sg_plots_DblClick();                                                 \
  template void TkvNetFrame<C>::run_pane_action(void (TkvNetChildrenPane<C>::*)());                  \
  template void TkvNetFrame<C>::sg_childrens_insertClick();                                          \
  template void TkvNetFrame<C>::sg_childrens_deleteClick();                                          \
  template void TkvNetFrame<C>::sg_childrens_SelectCell(int, int);
// Instantiates the members defined in this file for both calculation types. A member added above
// has to be added to the macro as well if other source files call it.
KV_NET_SEGMENT_ACTIONS(Raraduru_net_model_calc)
KV_NET_SEGMENT_ACTIONS(Raraduru_net_ms_model_calc)
#undef KV_NET_SEGMENT_ACTIONS
