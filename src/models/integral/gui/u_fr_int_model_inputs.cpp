// The integral editor's inputs: the combustible load and its properties, the fire room,
// the copy of the inputs into the calculation, the report options that follow the name
// and the fire time, and the colours of the room and opening lists.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/gui/kv_combustiblepanel.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/integral/gui/u_fr_int_model.h"
#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/gui/u_f_combustible_substances.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"
#include "ui/kv_stringgrid.h"

namespace {

// A number from an edit; false (the field keeps its value) when the text reads as none.
bool read_number(const QLineEdit* edit, double& field) {
  double value = 0;
  if (!try_float(edit->text(), value)) return false;
  field = value;
  return true;
}

}  // namespace

// The shared builder makes the widgets, and the frame keeps pointers to those it needs later: the
// combo to read the chosen load, the labels to show its properties.
void Tfr_int_model_::build_combustible_panel(QWidget* page, QVBoxLayout* layout) {
  const TkvCombustiblePanel panel = kv_build_combustible_panel(page);
  p_combustible_substance = panel.p_combustible_substance;
  cb_name_combustible_substance = panel.cb_name_combustible_substance;
  const TkvCombustibleLabels& labels = panel.labels;
  l_type = labels.l_type, l_v_caption = labels.l_v_caption, l_v = labels.l_v, l_q = labels.l_q;
  l_psi_ud = labels.l_psi_ud, l_dm = labels.l_dm, l_o2 = labels.l_o2, l_co2 = labels.l_co2, l_co = labels.l_co;
  l_hcl = labels.l_hcl;
  layout->addWidget(p_combustible_substance);

  QComboBox* combo = cb_name_combustible_substance->cb;
  // The activated signal comes only from a choice by the user, so refilling the combo in code does
  // not run the handler. Code that needs the handler has to call it.
  connect(combo, &QComboBox::activated, this, [this] { cb_name_combustible_substancecbChange(); });
  connect(cb_name_combustible_substance->sb_update, &QToolButton::clicked, this,
          [this] { cb_name_combustible_substancesb_updateClick(); });
}

// Picks the source of the shown values. Before a calculation they come from the catalogue, after
// one from the stored parameters; if neither applies, the default values are shown.
void Tfr_int_model_::show_combustible_properties() {
  const auto& p = calc->params;
  TkvCombustibleValues values;
  // The row is -1 both without a catalogue and for a number it does not hold, so the test on found
  // below covers the two cases.
  const int found = combustible_substances ? combustible_substances->index_of_number(p.combustible_substance_number)
                                           : -1;
  // With id_last_status 0 and a load found in row 3, the properties of row 3 are shown. With
  // id_last_status 1 the same load is shown from the stored figures, even if the catalogue has
  // changed since.
  if (p.combustible_substance_number >= 0 && p.id_last_status < 1 && found >= 0) {
    values = kv_combustible_values(combustible_substances->items[found], FirePlacementContainsAUP->isChecked());
  } else if (p.id_last_status > 0) {
    // what the calculation ran with (its burn-out rate halved when it was stored)
    values.q = p.q, values.lin_speed = p.lin_speed, values.psi_ud = p.psi_ud, values.dm = p.dm;
    values.o2 = p.l_o2, values.co = p.l_co, values.co2 = p.l_co2, values.hcl = p.l_hcl;
  }
  // The braces fill the labels by position, with CO2 before CO. Changing the order would put
  // values under the wrong captions.
  kv_show_combustible_values({l_type, l_v_caption, l_v, l_q, l_psi_ud, l_dm, l_o2, l_co2, l_co, l_hcl}, values);
}

void Tfr_int_model_::cb_name_combustible_substancecbChange() {
  const QString name = cb_name_combustible_substance->cb->currentText();
  const int index = combustible_substances ? combustible_substances->index_of_name(name, -1) : -1;
  // The catalogue's own number is stored and not the row, because rows can shift when the
  // catalogue is reloaded. An unknown name gives -1, meaning no load.
  calc->params.combustible_substance_number = index >= 0 ? combustible_substances->items[index].number : -1;
  update_geometry_choices();
  show_combustible_properties();
}

void Tfr_int_model_::cb_name_combustible_substancesb_updateClick() {
  if (!combustible_substances) return;
  // The returned stamp replaces the one Timer1Timer compares with load_time.
  combustible_stamp = kv_refill_from_catalogue(cb_name_combustible_substance->cb, *combustible_substances);
  // The refill may have changed the selection, so the stored number and the shown properties are
  // brought into line with the combo.
  cb_name_combustible_substancecbChange();
}

// Notices a reloaded catalogue by a load_time that differs from the stamp of the last refill, and
// asks for a new one.
void Tfr_int_model_::Timer1Timer() {
  // the refill waits for the event loop, never inside the tick, and is posted once
  if (refill_posted || !combustible_substances || combustible_substances->load_time == combustible_stamp) return;
  // Set before posting, so that further ticks add no second message; Dispatch clears it when the
  // message arrives.
  refill_posted = true;
  // The queued call is tied to this frame, so it is dropped if the frame is destroyed before the
  // event loop reaches it.
  QMetaObject::invokeMethod(this, [this] { Dispatch(kRefillMessage); }, Qt::QueuedConnection);
}

void Tfr_int_model_::refill_combustible_list() {
  if (!combustible_substances) return;
  // Taken before either branch, so that the read-only one also counts as refilled and the timer
  // does not keep posting.
  combustible_stamp = combustible_substances->load_time;
  QComboBox* combo = cb_name_combustible_substance->cb;
  // Clearing and filling would otherwise send index changes for selections that last only a
  // moment.
  const QSignalBlocker quiet(combo);
  // A read-only calculation shows the load name saved with it as the single entry, whatever the
  // catalogue holds now.
  if (read_only) {
    combo->clear();
    combo->addItem(calc->params.name_combustible_substance);
    combo->setCurrentIndex(0);
    return;
  }
  // Read before the list is cleared, as the text is the only link between the old selection and
  // the new rows.
  const QString noted = combo->currentText();
  combo->clear();
  int selected = -1;
  for (int i = 0; i < combustible_substances->item_count; ++i) {
    combo->addItem(combustible_substances->items[i].name);
    // The search does not stop at a match, so among equal names the last row is selected.
    if (combustible_substances->items[i].name == noted) selected = i;
  }
  // Needed for -1 too: a combo selects its first item when filling starts from empty, which would
  // show a load nobody chose. A load that has left the catalogue thus ends with no selection.
  combo->setCurrentIndex(selected);
}

// Only the shown values follow the box at once; the parameters take them up in controls_to_data.
void Tfr_int_model_::FirePlacementContainsAUPClick() { show_combustible_properties(); }

// Takes the fire room from the combo's text and carries it to the scheme, the parameters, the
// dependent inputs and the list colours.
void Tfr_int_model_::cb_name_fire_placementcbChange() {
  // Comes before the marking below, which works on calc->scheme.
  refresh_scheme_if_needed(true);
  const int32_t index = calc->find_placement_by_name(cb_name_fire_placement->cb->currentText(), -1);
  kv_scheme_mark_fire(calc->scheme, index);
  if (index >= 0) {
    // The room's number is stored, not its index, and the lists compare that number when they
    // colour their cells.
    calc->params.fire_placement_number = calc->placements[index].number;
  } else {
    calc->params.fire_placement_number = -1;
  }
  // The scheme is shown again only with a fire room found and a built scheme; otherwise only the
  // data and the lists change.
  if (calc->params.fire_placement_number >= 0 && gl_shema_fresh && calc->scheme_built) show_scheme();
  update_geometry_choices();
  show_combustible_properties();
  // the fire colours moved with the room
  for (Tj_fr_sg_control_* list : {sg_placement, sg_sub_embrasure, sg_embrasure}) list->sg()->viewport()->update();
}

// Copies the inputs into the parameters if read_controls allows it. The validation and the refresh
// of the error list at the end run in either case.
void Tfr_int_model_::controls_to_data() {
  if (read_controls) {
    auto& p = calc->params;
    // These fields start from the null value because the code below may skip them. With a radius
    // chosen, for example, the spill area, length and width stay null and no figure from an
    // earlier choice survives.
    for (double* field : {&p.geom_comb_subst_w, &p.geom_comb_subst_l, &p.geom_comb_subst_radius, &p.spill_square,
                          &p.forced_ventilation_time, &p.extraction_ventilation_time, &p.heat_loss_coeff,
                          &p.completeness_combustion_coeff, &p.forced_vent_delay, &p.extraction_vent_delay, &p.q,
                          &p.lin_speed, &p.psi_ud, &p.dm, &p.l_o2, &p.l_co, &p.l_co2, &p.l_hcl})
      *field = legacy_null_double;
    p.name = e_name->e_text->text();
    p.description = re_description->re_text->toPlainText();
    const int32_t fire = calc->find_placement_by_name(cb_name_fire_placement->cb->currentText(), -1);
    p.fire_placement_number = fire >= 0 ? calc->placements[fire].number : -1;
    const int load = combustible_substances
                         ? combustible_substances->index_of_name(cb_name_combustible_substance->cb->currentText(), -1)
                         : -1;
    p.combustible_substance_number = load >= 0 ? combustible_substances->items[load].number : -1;
    // Without a load found in the catalogue, its eight properties keep the null value set above.
    if (load >= 0) {
      const TkvCombustibleValues v =
          kv_combustible_values(combustible_substances->items[load], FirePlacementContainsAUP->isChecked());
      p.q = v.q, p.lin_speed = v.lin_speed, p.psi_ud = v.psi_ud, p.dm = v.dm;
      p.l_o2 = v.o2, p.l_co = v.co, p.l_co2 = v.co2, p.l_hcl = v.hcl;
    }
    // An unreadable text keeps that one field's value; the save refuses such texts before
    // it copies, and a room action in between must not leave the later fields behind.
    if (rb_geom_comb_subst_is_spill_square->isChecked()) read_number(e_s->e_text, p.spill_square);
    else if (rb_geom_comb_subst_is_radius->isChecked()) read_number(e_r->e_text, p.geom_comb_subst_radius);
    else if (rb_geom_comb_subst_is_w_l->isChecked()) {
      read_number(e_l->e_text, p.geom_comb_subst_l);
      read_number(e_w->e_text, p.geom_comb_subst_w);
    }
    read_number(e_mass_combust_subst_m2->e_text, p.mass_combust_subst_m2);
    read_number(e_begin_temperature->e_text, p.begin_temperature);
    read_number(e_specific_heat_isobaric->e_text, p.specific_heat_isobaric);
    // An empty text is allowed for these two coefficients and leaves them null.
    for (auto [edit, field] : {std::pair{e_heat_loss_coeff, &p.heat_loss_coeff},
                               std::pair{e_completeness_combustion_coeff, &p.completeness_combustion_coeff}})
      if (!edit->e_text->text().isEmpty()) read_number(edit->e_text, *field);
    read_number(e_min_oxygen_concentration->e_text, p.min_oxygen_concentration);
    p.is_linear_speed_crop2_10min = cb_is_linear_speed_crop2_10min->isChecked();
    read_number(e_count_step->e_text, p.count_step);
    // Only a whole number is accepted: " 600 " gives 600, while "600.5" or an empty text leaves
    // the earlier time in place.
    bool isInt = false;
    const int maxTime = e_max_calc_time_second->e_text->text().trimmed().toInt(&isInt);
    if (isInt) p.max_calc_time_second = maxTime;
    read_number(e_pressure_at_zero->e_text, p.pressure_at_zero);
    read_number(e_atmospheric_temperature->e_text, p.atmospheric_temperature);
    // isHidden() tells whether the field itself was hidden, so one on a tab page that is not open
    // is still read. A hidden or empty time stays null.
    for (auto [edit, field] : {std::pair{e_forced_ventilation_time, &p.forced_ventilation_time},
                               std::pair{e_extraction_ventilation_time, &p.extraction_ventilation_time}})
      if (!edit->isHidden() && !edit->e_text->text().isEmpty()) read_number(edit->e_text, *field);
    for (auto [edit, field] : {std::pair{e_critical_temperature, &p.critical_temperature},
                               std::pair{e_critical_o2, &p.critical_o2}, std::pair{e_critical_co2, &p.critical_co2},
                               std::pair{e_critical_hcl, &p.critical_hcl}, std::pair{e_critical_co, &p.critical_co},
                               std::pair{e_reflection_coeff, &p.reflection_coeff},
                               std::pair{e_visibility_threshold, &p.visibility_threshold},
                               std::pair{e_max_smoke_visibility_distance, &p.max_smoke_visibility_distance},
                               std::pair{e_adiabat_value, &p.adiabat_value}})
      read_number(edit->e_text, *field);
    // A hidden delay stays null, so a value typed before it was hidden does not reach the
    // calculation.
    for (auto [edit, field] : {std::pair{e_extraction_vent_delay, &p.extraction_vent_delay},
                               std::pair{e_forced_vent_delay, &p.forced_vent_delay}})
      if (!edit->isHidden()) read_number(edit->e_text, *field);
    p.after_calc_mode = after_calc.mode();
    calc->report_format_default(p.report_options);
    p.fire_extinguishing_device = FirePlacementContainsAUP->isChecked();
  }
  calc->validate();
  sg_error_select();
}

void Tfr_int_model_::e_namee_textChange() {
  // The report title follows the name as it is typed, but not while the controls are being filled,
  // nor once the user has given the title a text of its own.
  if (filling || title_locked) return;
  fr_int_model_report_1->e_sectionTitle->e_text->setText(e_name->e_text->text());
}

void Tfr_int_model_::e_sectionTitlee_textExit() {
  // Leaving the title equal to the name keeps it following; leaving it different locks it, and
  // e_namee_textChange then no longer overwrites it.
  if (fr_int_model_report_1->e_sectionTitle->e_text->text() != e_name->e_text->text()) title_locked = true;
}

void Tfr_int_model_::e_max_calc_time_seconde_textChange() {
  Tfr_gb_edit_cb_* end = fr_int_model_report_1->e_endSecond;
  // A ticked box means that the report's end follows the calculation time. Unticked, the user's
  // own end is left alone.
  if (!end->cb->isChecked()) return;
  const QString text = e_max_calc_time_second->e_text->text();
  double value = 0;
  // A text that reads as no number, such as one half typed, leaves the report's end as it was.
  // With "600" both the default and the text become 600.
  if (try_float(text, value)) {
    end->set_default(QStringLiteral(" с"), value);
    end->e_text->setText(text);
  }
  // Ticked again last, whatever the calls above did to the box, so that the next change of the
  // time is followed too.
  end->cb->setChecked(true);
}

void Tfr_int_model_::pc_calcChange() {
  QWidget* page = pc_calc->currentWidget();
  // A page without the property gives 0, the same context as having no page at all.
  kv_set_help_context(pc_calc, page ? page->property(kv_help_property).toInt() : 0);
}

_RARADURU_INT_MODEL_PLACEMENT_* Tfr_int_model_::selected_room() {
  // only a chosen room: a link's index names no room
  const int32_t index = selected_index();
  if (selected_kind() != 0 || index < 0 || index >= calc->placement_count()) return nullptr;
  // The pointer leads into the calculation's room list, so it must not be kept across adding or
  // deleting rooms.
  return &calc->placements[index];
}

// Colours the fire room's row and then hands the cell on to the list's usual drawing. The header
// row and column 0 get no colour.
void Tfr_int_model_::sg_placement_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state) {
  if (row > 0 && col >= 1 && !sg_placement->isHidden()) {
    // row_to_index counts records from 1, so its 1 becomes room 0, and a result of 0 becomes -1
    // and fails the range check.
    const int index = sg_placement->row_to_index(row) - 1;
    if (index >= 0 && index < calc->placement_count() &&
        calc->placements[index].number == calc->params.fire_placement_number)
      kv_paint_cell(sender, col, row, rect, cl_object_placement_fire);
  }
  sg_placement->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

// Serves both opening lists. Columns 2 and 3 stand for the two rooms an opening joins, and the
// helper receives the fire room's number to compare with theirs.
void Tfr_int_model_::paint_opening_cell(TStringGrid* grid, int col, int row, const QRect& rect, int32_t opening) {
  if (row <= 0 || (col != 2 && col != 3) || opening < 0 || opening >= calc->embrasure_count()) return;
  const _RARADURU_INT_MODEL_EMBRESURE_& e = calc->embrasures[opening];
  kv_paint_opening_rooms(grid, col, row, rect, e.placement1_number, e.placement2_number,
                         calc->params.fire_placement_number);
}

void Tfr_int_model_::sg_embrasure_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect, unsigned state) {
  // In the full list the record itself is the opening's index; paint_opening_cell checks its
  // range.
  if (row > 0) paint_opening_cell(sender, col, row, rect, sg_embrasure->row_to_index(row) - 1);
  sg_embrasure->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

void Tfr_int_model_::sg_sub_embrasure_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect,
                                               unsigned state) {
  if (row > 0) {
    // Here the record is only a position in FSubOpenings: record 2 becomes position 1, and the
    // entry there is the opening to paint. The position is checked first because
    // paint_opening_cell can check only the opening's index.
    const int shown = sg_sub_embrasure->row_to_index(row) - 1;
    if (shown >= 0 && shown < static_cast<int>(FSubOpenings.size()))
      paint_opening_cell(sender, col, row, rect, FSubOpenings[shown]);
  }
  sg_sub_embrasure->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}
