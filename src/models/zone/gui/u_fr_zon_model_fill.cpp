// The zone editor's filling runs: the combustible load and its values, the fire room, the
// copy of the controls into the calculation with the errors page, the report orders list,
// the rooms and openings lists with their colours and bars, and the scheme page.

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

#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/common/gui/kv_schemeview.h"
#include "models/legacy/gui/u_f_combustible_substances.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_fr_sg_search.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_symbols.h"
#include "models/zone/gui/u_fr_zon_model.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "ui/kv_stringgrid.h"

namespace {

using TParam = _RARADURU_ZON_MODEL_CALC_PARAMETR_;

constexpr int32_t kZonSchemeKind = 2;

// A number from an edit; false (the field keeps its value) when the text reads as none.
bool read_number(const QLineEdit* edit, double& field) {
  // Parsed into a local first, so the calculation's field is written only once the text has proved
  // readable.
  double value = 0;
  if (!try_float(edit->text(), value)) return false;
  field = value;
  return true;
}

// The page must not have a layout yet, since Qt refuses a second one. The page owns the list
// through the parent link, so the returned pointer must not be deleted separately.
Tj_fr_sg_control_* add_list(QWidget* page, const char* name, const QString& title) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* t = new Tj_fr_sg_control_(page);
  t->setObjectName(QLatin1String(name));
  t->gb()->setTitle(title);
  layout->addWidget(t);
  return t;
}

// Returns the bar inside the titled box, not the box. The Maximum height policy stops the box from
// growing past its size hint, which leaves the spare height to the picture below.
Tj_fr_sb_control_* add_bar(QWidget* parent, QLayout* layout, const char* name, const QString& title) {
  auto* box = new QGroupBox(title, parent);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(2, 2, 2, 2);
  auto* bar = new Tj_fr_sb_control_(box);
  bar->setObjectName(QLatin1String(name));
  boxLayout->addWidget(bar);
  box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  layout->addWidget(box);
  return bar;
}

}  // namespace

// The fire room combo and the FirePlacementContainsAUP tick must exist already; the load panel is
// made here. The combos are wired to activated, which Qt emits for a user's choice and not for a
// change made by code, so the refills below do not run the choice handlers.
void Tfr_zon_model_::build_inputs(QWidget* page, QVBoxLayout* layout) {
  const TkvCombustiblePanel panel = kv_build_combustible_panel(page);
  p_combustible_substance = panel.p_combustible_substance;
  cb_name_combustible_substance = panel.cb_name_combustible_substance;
  substance_labels = panel.labels;
  layout->addWidget(p_combustible_substance);

  connect(cb_name_combustible_substance->cb, &QComboBox::activated, this,
          [this] { cb_name_combustible_substancecbChange(); });
  connect(cb_name_combustible_substance->sb_update, &QToolButton::clicked, this,
          [this] { cb_name_combustible_substancesb_updateClick(); });
  connect(cb_name_fire_placement->cb, &QComboBox::activated, this, [this] { cb_name_fire_placementcbChange(); });
  connect(FirePlacementContainsAUP, &QCheckBox::toggled, this, [this] { FirePlacementContainsAUPClick(); });

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Once a second the tick compares the catalogue's load_time with the one the combo was filled
  // from, which is how a catalogue loaded later reaches this editor.
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
}

// Creates the error and order lists and attaches handlers to the room and opening lists, the name,
// the report frame and the parameter edits, all of which must exist beforehand.
void Tfr_zon_model_::build_lists() {
  sg_error = add_list(th_error, "sg_error", QStringLiteral("Список ошибок"));
  kv_set_grid_header(sg_error, {{{QStringLiteral("№")}}, {{QStringLiteral("Текст ошибки")}, true}});
  sg_files_report_options =
      add_list(th_files_report_options, "sg_files_report_options", QStringLiteral("Список отчётов"));
  kv_set_grid_header(sg_files_report_options, {{{QStringLiteral("№")}},
                                               {{QStringLiteral("Имя файла")}, true},
                                               {{QStringLiteral("Выслать"), QStringLiteral("на E-mail")}, true},
                                               {{QStringLiteral("Статус")}, true},
                                               {{QStringLiteral("Размер,"), QStringLiteral("байт")}},
                                               {{QStringLiteral("Дата и время"), QStringLiteral("создания")}, true},
                                               {{QStringLiteral("Длительность"), QStringLiteral("создания, c")}}});
  {
    Tj_fr_sb_control_* bar = sg_error->j_fr_sb_control_1;
    // Hiding every button first means that the bar offers just the ones named next, whatever it
    // showed by default.
    for (QToolButton* b : bar->buttons()) b->hide();
    bar->sb_word->show();
    bar->sb_excel->show();
    bar->sb_find->show();
    bar->arrange_buttons();
  }
  {
    Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
    for (QToolButton* b : bar->buttons()) b->hide();
    for (QToolButton* b : {bar->sb_insert, bar->sb_delete, bar->sb_ok, bar->sb_copy, bar->sb_view}) b->show();
    bar->sb_ok->setToolTip(QStringLiteral("Загрузить отчёт"));
    bar->arrange_buttons();
  }
  // Both lists start empty; sg_error_select and fill_report_orders show them once there are rows.
  sg_error->set_data_visible(false);
  sg_files_report_options->set_data_visible(false);

  // The three draw handlers add the fire and opening colours and then pass the cell on to the
  // list's own drawing.
  sg_placement->sg()->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect,
                                          TStringGridDrawState state) {
    sg_placement_DrawCell(sender, col, row, rect, state);
  };
  sg_embrasure->sg()->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect,
                                          TStringGridDrawState state) {
    sg_embrasure_DrawCell(sender, col, row, rect, state);
  };
  sg_sub_embrasure->sg()->OnDrawCell = [this](TStringGrid* sender, int col, int row, const QRect& rect,
                                              TStringGridDrawState state) {
    sg_sub_embrasure_DrawCell(sender, col, row, rect, state);
  };
  sg_placement->sg()->OnClick = [this](TStringGrid*) { sg_placement_Click(); };
  // The column is captured by value because the call runs after this handler has returned. With
  // the editor as its context, Qt drops the queued call if the editor is destroyed first.
  sg_placement->sg()->OnSelectCell = [this](QObject*, int col, int, bool&) {
    // the row changes after the question; the sub-list follows on the next turn
    QMetaObject::invokeMethod(this, [this, col] { sg_placement_SelectCell(col); }, Qt::QueuedConnection);
  };
  set_fire_button(sg_placement->j_fr_sb_control_1->sb_dop1);

  // the report follows the name and the longest fire until the user sets them apart
  connect(e_name->e_text, &QLineEdit::textChanged, this, [this] { e_namee_textChange(); });
  connect(fr_zon_model_report_1->e_sectionTitle->e_text, &QLineEdit::editingFinished, this,
          [this] { e_sectionTitlee_textExit(); });
  connect(parameter_edit("e_max_calc_time_second")->e_text, &QLineEdit::textChanged, this,
          [this] { e_max_calc_time_seconde_textChange(); });
}

// Copies each change of the name into the report title until keep_section_title is set.
void Tfr_zon_model_::e_namee_textChange() {
  if (!keep_section_title) fr_zon_model_report_1->e_sectionTitle->e_text->setText(e_name->e_text->text());
}

// Listens to editingFinished, which setText does not emit, so the automatic copy above is not
// mistaken for the user's own title. With name "A" and title changed to "B", a later name "C"
// leaves "B" in place. Typing the name back into the title does not clear the flag here.
void Tfr_zon_model_::e_sectionTitlee_textExit() {
  if (fr_zon_model_report_1->e_sectionTitle->e_text->text() != e_name->e_text->text()) keep_section_title = true;
}

// The ticked box means that the report ends with the calculation, so the end second follows the
// longest fire just then. Half-typed text that does not read as a number leaves the last good end
// in place.
void Tfr_zon_model_::e_max_calc_time_seconde_textChange() {
  Tfr_gb_edit_cb_* end = fr_zon_model_report_1->e_endSecond;
  if (!end->cb->isChecked()) return;
  const QString text = parameter_edit("e_max_calc_time_second")->e_text->text();
  double seconds = 0;
  if (!try_float(text, seconds)) return;
  end->set_default(QStringLiteral(" с"), seconds);
  end->e_text->setText(text);
  // Ticked again last, so that the box stays on whatever set_default and the text change did to
  // it; if it went off, the next change would no longer be followed.
  end->cb->setChecked(true);
}

// The page holds, from top to bottom, the bars, the picture label, the search strip and a spare
// stretch. The layout must stay a QVBoxLayout: show_scheme casts to it and inserts the drawing
// view at the label's place.
void Tfr_zon_model_::build_scheme_page() {
  auto* layout = new QVBoxLayout(th_shema);
  layout->setContentsMargins(0, 0, 0, 0);
  p_sb_shema = new QWidget(th_shema);
  p_sb_shema->setObjectName(QStringLiteral("p_sb_shema"));
  auto* bars = new QHBoxLayout(p_sb_shema);
  bars->setContentsMargins(0, 0, 0, 0);
  sb_placement_shema = add_bar(p_sb_shema, bars, "sb_placement_shema", QStringLiteral("Работа с помещениями"));
  sb_embrasure_shema = add_bar(p_sb_shema, bars, "sb_embrasure_shema", QStringLiteral("Работа с проёмами"));
  sb_save_shema = add_bar(p_sb_shema, bars, "sb_save_shema", QStringLiteral("Схема"));
  bars->addStretch(1);
  // This bar keeps a single button, the one that saves the scheme. The other two bars get most of
  // their button visibility from arrange_bars.
  for (QToolButton* b : sb_save_shema->buttons()) b->hide();
  sb_save_shema->sb_dop2->show();
  set_save_scheme_button(sb_save_shema->sb_dop2);
  sb_save_shema->arrange_buttons();
  set_fire_button(sb_placement_shema->sb_dop1);
  // Shown here because arrange_bars leaves the find button of the room bar alone, while it hides
  // the one on the openings bar.
  sb_placement_shema->sb_find->show();
  sb_placement_shema->arrange_buttons();
  sb_embrasure_shema->sb_insert->setToolTip(QStringLiteral("Добавить (Ctrl+M)"));
  layout->addWidget(p_sb_shema);
  i_shema = new QLabel(th_shema);
  i_shema->setObjectName(QStringLiteral("i_shema"));
  layout->addWidget(i_shema, 1);
  scheme_search = new Tj_fr_sg_search_(th_shema);
  scheme_search->setObjectName(QStringLiteral("j_fr_sg_search_1"));
  // The scheme is a picture without columns, so the choice of where to search is hidden; the strip
  // itself stays hidden until it is asked for.
  scheme_search->l_where->hide();
  scheme_search->cb_cols->hide();
  scheme_search->hide();
  layout->addWidget(scheme_search);
  // the bars stay at the top while neither the picture nor a view takes the page
  layout->addStretch(0);
  // Hands over the room and opening lists too, so they must be built before this page.
  connect_scheme_commands(this, {this, sb_placement_shema, sb_embrasure_shema, sb_save_shema, sg_placement,
                                 sg_embrasure, scheme_search});
}

// Run it after all edits and the report frame exist, since it writes to each of them. The
// completeness coefficient is the exception: it gets null in place of the form.
void Tfr_zon_model_::set_owner_form(QWidget* form) {
  owner_form = form;
  for (Tj_fr_gb_edit* e : {e_name, e_l, e_w, e_r, e_s, e_extraction_ventilation_time, e_forced_ventilation_time})
    e->owner_form = form;
  for (Tfr_gb_edit_cb_* e : parameter_edits)
    e->owner_form = e->objectName() == QLatin1String("e_completeness_combustion_coeff") ? nullptr : form;
  fr_zon_model_report_1->set_owner_form(form);
}

// ---- the combustible load -----------------------------------------------------------------------

void Tfr_zon_model_::show_substance_params() {
  // Three cases. Before a calculation has a positive status the values come from the catalogue,
  // with the FirePlacementContainsAUP tick applied. With a positive status they come from the
  // saved fields, and neither the tick nor a new choice alters what is shown. Otherwise the labels
  // get the default values.
  const TParam& p = calc->param;
  TkvCombustibleValues values;
  const Raraduru_combustible_substances* list = calc->substances;
  if (p.combustible_substance_index >= 0 && p.id_last_status < 1 && list) {
    // combustible_substance_index holds the catalogue number, not a position. Number 57 standing
    // fourth in the list is found at 3, and items[3] is read. A number that the catalogue lacks
    // leaves the default values.
    const int found = list->index_of_number(p.combustible_substance_index);
    if (found >= 0) values = kv_combustible_values(list->items[found], FirePlacementContainsAUP->isChecked());
  } else if (p.id_last_status > 0) {
    // as saved: a halved Ψ stays halved
    values.q = p.q;
    values.lin_speed = p.lin_speed;
    values.psi_ud = p.psi_ud;
    values.dm = p.dm;
    values.o2 = p.l_o2;
    values.co = p.l_co;
    values.co2 = p.l_co2;
    values.hcl = p.l_hcl;
  }
  kv_show_combustible_values(substance_labels, values);
}

void Tfr_zon_model_::fill_substances() {
  const Raraduru_combustible_substances* list = calc->substances;
  // Noted before the refill, so the next tick finds the same load_time and stays quiet; 0 stands
  // for no catalogue.
  substances_tick = list ? list->load_time : 0;
  QComboBox* combo = cb_name_combustible_substance->cb;
  // Clearing and adding items moves the current index; blocked signals keep that from reaching any
  // listener as a change.
  const QSignalBlocker quiet(combo);
  // When reading, the saved name is the single item, so it is shown even if the catalogue is
  // missing or no longer has it.
  if (read_only) {
    combo->clear();
    combo->addItem(calc->param.name_combustible_substance);
    combo->setCurrentIndex(0);
    return;
  }
  // The choice is kept by name, because positions may shift between two loads of the catalogue.
  // The first of several equal names wins, and a name that is gone leaves nothing selected. The
  // number in the calculation is not touched here.
  const QString noted = combo->currentText();
  combo->clear();
  int selected = -1;
  for (int i = 0; list && i < list->item_count; ++i) {
    combo->addItem(list->items[i].name);
    if (selected < 0 && list->items[i].name == noted) selected = i;
  }
  combo->setCurrentIndex(selected);
}

void Tfr_zon_model_::Timer1Timer() {
  // stands for the window message the frame posts to itself: the refill runs on the next
  // turn of the event loop, never inside the tick
  const Raraduru_combustible_substances* list = calc->substances;
  // Nothing to do without a catalogue, with the load already shown, or with a refill still
  // waiting. The last test matters because substances_tick changes only when the refill runs, so a
  // second tick before that would queue another one.
  if (!list || list->load_time == substances_tick || substances_refill_posted) return;
  substances_refill_posted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the refill, so a later catalogue load can post again.
        substances_refill_posted = false;
        fill_substances();
      },
      Qt::QueuedConnection);
}

void Tfr_zon_model_::cb_name_combustible_substancecbChange() {
  const Raraduru_combustible_substances* list = calc->substances;
  const int index = list ? list->index_of_name(cb_name_combustible_substance->cb->currentText(), -1) : -1;
  // Stores the number, or -1 for a name that is not found, before the two calls below:
  // show_substance_params looks the load up by it.
  calc->param.combustible_substance_index = index >= 0 ? list->items[index].number : -1;
  update_geom_comb_subst_modes();
  show_substance_params();
}

void Tfr_zon_model_::cb_name_combustible_substancesb_updateClick() {
  Raraduru_combustible_substances* list = calc->substances;
  if (!list) return;
  // Taking over the returned tick stops the timer from repeating this refill. The combo may now
  // stand on another load, so the result is handled like a user's choice.
  substances_tick = kv_refill_from_catalogue(cb_name_combustible_substance->cb, *list);
  cb_name_combustible_substancecbChange();
}

// The tick is an input to the catalogue values, so the labels are worked out again; values of a
// calculation with a positive status stay as saved.
void Tfr_zon_model_::FirePlacementContainsAUPClick() { show_substance_params(); }

void Tfr_zon_model_::cb_name_fire_placementcbChange() {
  // Forced, so that the scheme is built before the fire room is marked in its drawing data, even
  // when another page is in front.
  show_scheme_if_needed(true);
  const int32_t index = calc->index_of_placement_name(cb_name_fire_placement->cb->currentText(), -1);
  kv_scheme_mark_fire(calc->draw, index);
  if (index >= 0) {
    // The room's number is kept, not its position, so the link does not depend on the room's place
    // in the list. No room found is stored as -1.
    calc->param.fire_placement_number = calc->placements[index].number;
  } else {
    calc->param.fire_placement_number = -1;
  }
  if (index >= 0 && scheme_ready && calc->scheme_built) show_scheme();
  update_geom_comb_subst_modes();
  show_substance_params();
  // All three grids colour cells by fire_placement_number, so they are repainted after it has
  // changed; otherwise the old fire room would keep its colour.
  sg_placement->sg()->Invalidate();
  sg_embrasure->sg()->Invalidate();
  sg_sub_embrasure->sg()->Invalidate();
}

// ---- the copy of the controls, errors and report orders -----------------------------------------

void Tfr_zon_model_::controls_to_calc() {
  // With write_back off the controls are left unread and the calculation is just validated again.
  // With it on, every field below is taken from the controls first.
  if (write_back) {
    TParam& p = calc->param;
    // Set to null first, so that a value whose control no longer applies does not survive. If a
    // spill area of 12 was stored and a radius of 2 is now chosen, the area ends as null and the
    // radius as 2. With the whole room chosen, all four shape fields stay null. For the fields in
    // this list an unreadable text therefore leaves null, not the earlier value.
    for (double* field : {&p.geom_comb_subst_w, &p.geom_comb_subst_l, &p.geom_comb_subst_radius, &p.spill_square,
                          &p.completeness_combustion_coeff, &p.forced_ventilation_time,
                          &p.extraction_ventilation_time, &p.extraction_vent_delay, &p.forced_vent_delay, &p.q,
                          &p.lin_speed, &p.psi_ud, &p.dm, &p.l_o2, &p.l_co, &p.l_co2, &p.l_hcl})
      *field = legacy_null_double;
    p.name = e_name->e_text->text();
    p.description = re_description->re_text->toPlainText();
    // The room is looked up by the combo's text, so the combo must hold the right selection when
    // this runs; an empty or unknown text stores -1.
    const int32_t fire = calc->index_of_placement_name(cb_name_fire_placement->cb->currentText(), -1);
    p.fire_placement_number = fire >= 0 ? calc->placements[fire].number : -1;
    // Must be set before the load values are worked out, since kv_combustible_values takes it as
    // an argument.
    p.fire_extinguishing_device = FirePlacementContainsAUP->isChecked();
    const Raraduru_combustible_substances* list = calc->substances;
    const int load = list ? list->index_of_name(cb_name_combustible_substance->cb->currentText(), -1) : -1;
    p.combustible_substance_index = load >= 0 ? list->items[load].number : -1;
    // Without a known load the eight load values stay null from the reset above, so values of an
    // earlier load cannot be saved with the new input.
    if (load >= 0) {
      const TkvCombustibleValues v = kv_combustible_values(list->items[load], p.fire_extinguishing_device);
      p.q = v.q, p.lin_speed = v.lin_speed, p.psi_ud = v.psi_ud, p.dm = v.dm;
      p.l_o2 = v.o2, p.l_co = v.co, p.l_co2 = v.co2, p.l_hcl = v.hcl;
    }
    // An unreadable text keeps that one field's value and the copy goes on: a room command
    // in between must not leave the later fields behind (the save refuses such texts first).
    if (rb_geom_comb_subst_is_spill_square->isChecked()) read_number(e_s->e_text, p.spill_square);
    else if (rb_geom_comb_subst_is_radius->isChecked()) read_number(e_r->e_text, p.geom_comb_subst_radius);
    else if (rb_geom_comb_subst_is_w_l->isChecked()) {
      // The sides are read separately: if the length cannot be read, the width is still stored.
      read_number(e_l->e_text, p.geom_comb_subst_l);
      read_number(e_w->e_text, p.geom_comb_subst_w);
    }
    // A name without an edit is passed over silently, so a misspelt name would show up as a value
    // that does not change.
    const auto copy = [this](const char* name, double& field) {
      if (const Tfr_gb_edit_cb_* e = parameter_edit(name)) read_number(e->e_text, field);
    };
    copy("e_mass_combust_subst_m2", p.mass_combust_subst_m2);
    copy("e_begin_temperature", p.begin_temperature);
    copy("e_specific_heat_isobaric", p.specific_heat_isobaric);
    copy("e_heat_loss_coeff", p.heat_loss_coeff);
    // Empty is a valid entry here and means null, as set by the reset above.
    if (!parameter_edit("e_completeness_combustion_coeff")->e_text->text().isEmpty())
      copy("e_completeness_combustion_coeff", p.completeness_combustion_coeff);
    copy("e_min_oxygen_concentration", p.min_oxygen_concentration);
    p.is_linear_speed_crop2_10min = cb_is_linear_speed_crop2_10min->isChecked();
    copy("e_count_step", p.count_step);
    {
      bool ok = false;
      // This field is an integer, unlike its neighbours. " 600 " gives 600, while "600.5" or an
      // empty text fails and keeps the stored time.
      const int32_t seconds = parameter_edit("e_max_calc_time_second")->e_text->text().trimmed().toInt(&ok);
      if (ok) p.max_calc_time_second = seconds;
    }
    copy("e_pressure_at_zero", p.pressure_at_zero);
    copy("e_atmospheric_temperature", p.atmospheric_temperature);
    // A hidden or empty time stays null. Visibility is set by fill_placements, so the two ways of
    // entering ventilation are not both stored.
    if (!e_forced_ventilation_time->isHidden() && !e_forced_ventilation_time->e_text->text().isEmpty())
      read_number(e_forced_ventilation_time->e_text, p.forced_ventilation_time);
    if (!e_extraction_ventilation_time->isHidden() && !e_extraction_ventilation_time->e_text->text().isEmpty())
      read_number(e_extraction_ventilation_time->e_text, p.extraction_ventilation_time);
    // Ties each edit's name to its field through a pointer to member, so another plain number
    // needs just one more row.
    static const struct {
      const char* name;
      double TParam::*member;
    } kLimits[] = {{"e_critical_temperature", &TParam::critical_temperature},
                   {"e_critical_o2", &TParam::critical_o2},
                   {"e_critical_co2", &TParam::critical_co2},
                   {"e_critical_hcl", &TParam::critical_hcl},
                   {"e_critical_co", &TParam::critical_co},
                   {"e_reflection_coeff", &TParam::reflection_coeff},
                   {"e_visibility_threshold", &TParam::visibility_threshold},
                   {"e_max_smoke_visibility_distance", &TParam::max_smoke_visibility_distance},
                   {"e_flame_height", &TParam::flame_height},
                   {"e_absorption_part", &TParam::absorption_part},
                   {"e_adiabat_value", &TParam::adiabat_value}};
    for (const auto& l : kLimits) copy(l.name, p.*l.member);
    // Kept apart from the table above because these two are read only while shown; hidden, they
    // stay null.
    for (auto [name, member] : {std::pair{"e_extraction_vent_delay", &TParam::extraction_vent_delay},
                                std::pair{"e_forced_vent_delay", &TParam::forced_vent_delay}}) {
      Tfr_gb_edit_cb_* e = parameter_edit(name);
      if (!e->isHidden()) read_number(e->e_text, p.*member);
    }
    p.after_calc_mode = after_calc.mode();
    // Prepares the report record on each copy. The save then writes the report frame's settings
    // into it, and so has to do that after this method.
    calc->report_format_default(p.report_format_record);
  }
  // Runs in both modes, so the error list and its page match the calculation as it now stands; the
  // start command relies on this count.
  calc->validate();
  sg_error_select();
}

void Tfr_zon_model_::sg_error_select() {
  // Remembered because Qt moves to another page when the current tab is hidden, and showing a tab
  // may move it as well.
  QWidget* before = pc_zon_model->currentWidget();
  const int32_t n = calc->error_count();
  const int tab = pc_zon_model->indexOf(th_error);
  if (n <= 0) {
    pc_zon_model->setTabVisible(tab, false);
    sg_error->set_data_visible(false);
    // Goes back to the earlier page only if that page can still be shown; the errors page itself
    // has just been hidden.
    if (before && before != th_error && pc_zon_model->isTabVisible(pc_zon_model->indexOf(before)))
      pc_zon_model->setCurrentWidget(before);
    return;
  }
  pc_zon_model->setTabVisible(tab, true);
  // New errors make their tab appear but do not pull the user away from the page being edited.
  if (before) pc_zon_model->setCurrentWidget(before);
  TStringGrid* g = sg_error->sg();
  // One row more than the errors for the heading: 3 errors make 4 rows, and errors[0] goes to row
  // 1 with the number 1.
  g->SetRowCount(n + 1);
  g->SetColCount(2);
  kv_write_header_numbers(g, 2);
  for (int32_t i = 0; i < n; ++i) {
    g->SetCells(0, i + 1, QString::number(i + 1));
    g->SetCells(1, i + 1, calc->errors[i].text);
  }
  sg_error->set_data_visible(true);
  sg_error->auto_size_columns();
}

void Tfr_zon_model_::fill_report_orders() {
  // With no orders the cells are left as they are and the grid is hidden, so old rows are not
  // seen.
  const int32_t n = calc->report_order_count();
  TStringGrid* g = sg_files_report_options->sg();
  if (n > 0) {
    g->SetRowCount(n + 1);
    g->SetColCount(7);
    kv_write_header_numbers(g, 7);
    for (int32_t i = 0; i < n; ++i) {
      const _RARADURU_ZON_MODEL_FILES_REPORT_OPTIONS& o = calc->report_orders[i];
      // The order must match the headings set in build_lists, because the loop below writes text c
      // to column c. A generation time of -1 shows as a dash, while 0 shows as 0.
      const QString texts[7] = {QString::number(i + 1),
                                o.filename,
                                o.send_email ? QStringLiteral("Да") : QStringLiteral("Нет"),
                                o.status_text,
                                QString::number(o.size),
                                o.oper_date,
                                o.generation_time == -1 ? QStringLiteral("-") : QString::number(o.generation_time)};
      for (int c = 0; c < 7; ++c) g->SetCells(c, i + 1, texts[c]);
    }
  }
  sg_files_report_options->set_data_visible(n > 0);
  if (n > 0) sg_files_report_options->auto_size_columns();
  Tj_fr_sb_control_* bar = sg_files_report_options->j_fr_sb_control_1;
  const bool orders = n > 0;
  // Download, copy and delete need both an order and the write right; a new order needs just the
  // right, and viewing just an order. A reader with two orders can therefore view them and nothing
  // else.
  kv_set_enabled(bar->sb_ok, orders && write_right);
  kv_set_enabled(bar->sb_copy, orders && write_right);
  kv_set_enabled(bar->sb_delete, orders && write_right);
  kv_set_enabled(bar->sb_insert, write_right);
  kv_set_enabled(bar->sb_view, orders);
}

// ---- rooms and openings ---------------------------------------------------------------------------

void Tfr_zon_model_::sg_placement_select() {
  // Repainting of the combo is held back while it is emptied and refilled, so the steps in between
  // do not flicker.
  QComboBox* fireRooms = cb_name_fire_placement->cb;
  fireRooms->setUpdatesEnabled(false);
  fill_placements();
  fireRooms->setUpdatesEnabled(true);
}

// Refreshes everything that depends on the rooms. The order counts: the table comes before the
// sub-list, which reads the selected row, and the scheme comes last.
void Tfr_zon_model_::fill_placements() {
  const bool rooms = calc->placement_count() > 0;
  Tj_fr_sb_control_* bar = sg_placement->j_fr_sb_control_1;
  for (QToolButton* b : {bar->sb_update, bar->sb_delete, bar->sb_copy, bar->sb_view, bar->sb_dop1})
    kv_set_enabled(b, rooms);
  QComboBox* fireRooms = cb_name_fire_placement->cb;
  {
    const QSignalBlocker quiet(fireRooms);
    fireRooms->clear();
    for (const _RARADURU_ZON_MODEL_PLACEMENT_& room : calc->placements) fireRooms->addItem(room.name);
    // The selection is restored from the stored number. controls_to_calc later reads the room back
    // from the combo's text, so without this line the next copy would lose the fire room.
    fireRooms->setCurrentIndex(calc->index_of_placement_number(calc->param.fire_placement_number));
  }
  placement_column_flags = zon_fill_placement_table(sg_placement, *calc);
  // The group panel needs rooms as well as extra groups; either one alone keeps it hidden.
  p_placement_group->setVisible(rooms && calc->extra_group_count != 0);
  update_geom_comb_subst_modes();
  // ventilation: inertia times with detectors, switch-on times without
  const TParam& p = calc->param;
  // One detector of either kind is enough. With a smoke detector and one vent out, the extraction
  // delay is shown and the extraction time hidden; without detectors it is the reverse. With no
  // vents of a kind both of its edits are hidden. save_checks and controls_to_calc go by this
  // visibility.
  const bool detectors = p.count_heat_detector > 0 || p.count_smoke_detector > 0;
  parameter_edit("e_extraction_vent_delay")->setVisible(p.count_vent_out > 0 && detectors);
  parameter_edit("e_forced_vent_delay")->setVisible(p.count_vent_in > 0 && detectors);
  e_extraction_ventilation_time->setVisible(p.count_vent_out > 0 && !detectors);
  e_forced_ventilation_time->setVisible(p.count_vent_in > 0 && !detectors);
  placements_loaded = true;
  sg_sub_embrasure_select();
  show_scheme_if_needed(false);
}

void Tfr_zon_model_::sg_embrasure_select() {
  // An opening refers to rooms by number, so adding one needs a room, while changing, copying or
  // viewing one needs an opening.
  const bool rooms = calc->placement_count() > 0;
  const bool openings = calc->embrasure_count() > 0;
  Tj_fr_sb_control_* bar = sg_embrasure->j_fr_sb_control_1;
  kv_set_enabled(bar->sb_insert, rooms);
  for (QToolButton* b : {bar->sb_update, bar->sb_delete, bar->sb_copy, bar->sb_view}) kv_set_enabled(b, openings);
  zon_fill_embrasure_table(sg_embrasure, *calc);
  // Read after the table has been filled, since the selection may have moved; -1 when there are no
  // openings.
  calc->embrasure_index = openings ? kv_selected_record(sg_embrasure, calc->embrasure_count()) : -1;
}

// Lists the openings of the selected room and records that room in placement_index, which
// sg_placement_SelectCell compares with later.
void Tfr_zon_model_::sg_sub_embrasure_select() {
  const bool rooms = calc->placement_count() > 0;
  kv_set_enabled(sg_embrasure->j_fr_sb_control_1->sb_insert, rooms);
  kv_set_enabled(sg_sub_embrasure->j_fr_sb_control_1->sb_insert, rooms);
  // An empty list is passed when there is no room. Leaving the argument out, as
  // sg_embrasure_select does, would ask for the full list instead. It is static, so the pointer
  // stays valid.
  static const std::vector<int32_t> kNone;
  const std::vector<int32_t>* refs = &kNone;
  if (rooms) {
    calc->placement_index = selected_placement();
    // An index outside the rooms gives null here, and the sub-list then stays empty.
    if (const _RARADURU_ZON_MODEL_PLACEMENT_* room = calc->placements.at_or_null(calc->placement_index))
      refs = &room->embrasure_refs;
  }
  zon_fill_embrasure_table(sg_sub_embrasure, *calc, refs);
  // The filling hides the grid when it has no rows, so its state tells whether the buttons have an
  // opening to work on.
  const bool filled = !sg_sub_embrasure->sg()->isHidden();
  Tj_fr_sb_control_* bar = sg_sub_embrasure->j_fr_sb_control_1;
  for (QToolButton* b : {bar->sb_update, bar->sb_delete, bar->sb_copy, bar->sb_view}) kv_set_enabled(b, filled);
}

// While the grid is hidden the index is not read from it; the sub-list is refilled in either case.
void Tfr_zon_model_::sg_placement_Click() {
  if (!sg_placement->sg()->isHidden()) calc->placement_index = selected_placement();
  sg_sub_embrasure_select();
}

void Tfr_zon_model_::sg_placement_SelectCell(int col) {
  // a move along the row keeps the sub-list; another room (by mouse or by key) refills it,
  // so the openings shown are always the selected room's
  Q_UNUSED(col);
  // Compares the row now selected with the room the sub-list was last filled for. The same room
  // just adds to the count; a different room, or a hidden grid, resets it and refills.
  if (!sg_placement->sg()->isHidden() && selected_placement() == calc->placement_index) {
    ++select_cell_count;
    return;
  }
  select_cell_count = 0;
  sg_placement_Click();
}

void Tfr_zon_model_::sg_placement_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect,
                                           unsigned state) {
  if (row > 0 && col > 0) {
    // row_to_index counts from 1, so a result of 4 means placements[3]. The grid row is not used
    // directly, because it need not equal the room's position. The heading row and the number
    // column are left out by the test above.
    const int32_t index = sg_placement->row_to_index(row) - 1;
    const _RARADURU_ZON_MODEL_PLACEMENT_* room = calc->placements.at_or_null(index);
    if (room && room->number == calc->param.fire_placement_number)
      kv_paint_cell(sender, col, row, rect, cl_object_placement_fire);
  }
  // Runs for every cell, coloured or not, and after the colour, so that the list's own drawing
  // goes on top of it.
  sg_placement->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

// Takes a position in embrasures and draws nothing if there is none. Both of the opening's room
// numbers go along with the fire room's, so the cells can be coloured by the rooms the opening
// joins.
void Tfr_zon_model_::paint_opening_cells(TStringGrid* sender, int col, int row, const QRect& rect,
                                         int32_t opening) {
  const _RARADURU_ZON_MODEL_EMBRESURE_* e = calc->embrasures.at_or_null(opening);
  if (!e) return;
  kv_paint_opening_rooms(sender, col, row, rect, e->placement1_number, e->placement2_number,
                         calc->param.fire_placement_number);
}

void Tfr_zon_model_::sg_embrasure_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect,
                                           unsigned state) {
  // The full list shows openings in calculation order behind row_to_index, so the position can be
  // used as it is, unlike in the sub-list below.
  if (row > 0) paint_opening_cells(sender, col, row, rect, sg_embrasure->row_to_index(row) - 1);
  sg_embrasure->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

void Tfr_zon_model_::sg_sub_embrasure_DrawCell(TStringGrid* sender, int col, int row, const QRect& rect,
                                               unsigned state) {
  const _RARADURU_ZON_MODEL_PLACEMENT_* room = calc->placements.at_or_null(selected_placement());
  if (row > 0 && room && (col == 2 || col == 3)) {
    // k is a place in the room's own list, not an opening. With refs {4, 9} the second record has
    // k = 1 and stands for opening 9. The bounds test covers a repaint that comes while the grid
    // and the room's list differ in length.
    const int32_t k = sg_sub_embrasure->row_to_index(row) - 1;
    if (k >= 0 && k < room->embrasure_ref_count()) paint_opening_cells(sender, col, row, rect, room->embrasure_refs[k]);
  }
  sg_sub_embrasure->j_fr_sg_1sgDrawCell(sender, col, row, rect, state);
}

// Sets which buttons exist in each mode; whether they are enabled is decided by the filling
// methods. Editing buttons follow read_only, the listed extras are hidden in both modes, and
// viewing stays available.
void Tfr_zon_model_::arrange_bars() {
  const bool edit = !read_only;
  const auto set = [](Tj_fr_sb_control_* bar, std::initializer_list<QToolButton*> editing,
                      std::initializer_list<QToolButton*> hidden, bool edit) {
    for (QToolButton* b : editing) b->setVisible(edit);
    for (QToolButton* b : hidden) b->hide();
    bar->sb_view->show();
    // Arranged last, because the places depend on which buttons are shown.
    bar->arrange_buttons();
  };
  Tj_fr_sb_control_* rooms = sg_placement->j_fr_sb_control_1;
  set(rooms, {rooms->sb_insert, rooms->sb_update, rooms->sb_delete, rooms->sb_copy, rooms->sb_dop1},
      {rooms->sb_select, rooms->sb_ok, rooms->sb_exit}, edit);
  // The sub-list and the full list of openings offer the same commands.
  for (Tj_fr_sg_control_* list : {sg_sub_embrasure, sg_embrasure}) {
    Tj_fr_sb_control_* b = list->j_fr_sb_control_1;
    set(b, {b->sb_insert, b->sb_update, b->sb_delete, b->sb_copy}, {b->sb_select, b->sb_ok, b->sb_exit}, edit);
  }
  // The scheme bars repeat the list commands but have no export to Word or Excel in either mode.
  Tj_fr_sb_control_* sp = sb_placement_shema;
  set(sp, {sp->sb_insert, sp->sb_update, sp->sb_delete, sp->sb_copy, sp->sb_dop1},
      {sp->sb_select, sp->sb_word, sp->sb_excel, sp->sb_ok, sp->sb_exit}, edit);
  Tj_fr_sb_control_* se = sb_embrasure_shema;
  set(se, {se->sb_insert, se->sb_update, se->sb_delete, se->sb_copy},
      {se->sb_select, se->sb_word, se->sb_excel, se->sb_ok, se->sb_exit, se->sb_find}, edit);
}

// ---- the scheme ---------------------------------------------------------------------------------

void Tfr_zon_model_::show_scheme() {
  // Without rooms there is nothing to draw: the search and any existing view are hidden, the
  // buttons are still refreshed, and no scheme is built.
  const bool rooms = calc->placement_count() > 0;
  kv_set_enabled(sb_placement_shema->sb_find, rooms);
  if (!rooms) {
    scheme_search->hide();
    if (scheme_view) scheme_view->hide();
    update_scheme_buttons();
    return;
  }
  i_shema->hide();
  // Two separate states: scheme_built says that the calculation has a layout, scheme_ready that
  // the view shows it. If both hold, just the buttons are refreshed. A layout built during loading
  // skips the build and goes straight to the view.
  if (!calc->scheme_built || !scheme_ready) {
    if (!calc->scheme_built) {
      // The legend is made after the layout, and the cache is written after both, so that it holds
      // the finished scheme.
      calc->scheme_build();
      calc->scheme_legend();
      // view mode: a stamp that never matches makes the input cache file take the new layout
      if (read_only) {
        calc->cache_stamp[0] = QStringLiteral("test");
        calc->cache_write();
      }
    }
    // The view is made once and then reused; later calls show it and ask for a repaint. Focus goes
    // to it only while it is really on screen, so a rebuild behind another tab does not take the
    // keyboard away.
    if (scheme_view) {
      scheme_view->show();
      scheme_view->update();
      if (scheme_view->isVisible()) scheme_view->setFocus();
    } else {
      // The hooks call back into this editor, so clicks and selection changes in the picture keep
      // the two scheme bars up to date.
      TkvSchemeViewHooks hooks;
      hooks.on_click = [this] { update_scheme_buttons(); };
      hooks.on_selection_changed = [this] { update_scheme_buttons(); };
      hooks.on_dbl_click = [this] { scheme_double_click(); };
      hooks.on_key = [this](int key, Qt::KeyboardModifiers modifiers) { scheme_key(key, modifiers); };
      scheme_view = kv_make_scheme_view(kZonSchemeKind, th_shema, calc->draw, hooks);
      // No view may come back, and then there is nothing to name or place. Otherwise it goes in
      // just before the hidden label, with the stretch that lets it fill the page.
      if (scheme_view) {
        scheme_view->setObjectName(QStringLiteral("gl_shema"));
        if (auto* pageLayout = qobject_cast<QVBoxLayout*>(th_shema->layout()))
          pageLayout->insertWidget(pageLayout->indexOf(i_shema), scheme_view, 1);
      }
    }
    scheme_ready = true;
  }
  update_scheme_buttons();
}

void Tfr_zon_model_::show_scheme_if_needed(bool force) {
  // the load builds the scheme itself: on the scheme page a view not yet showing this
  // calculation (none made yet, or another one opened since) needs show_scheme as well
  const bool on_page = pc_zon_model->currentWidget() == th_shema;
  // An empty canvas calls for a build on any page. A layout that is not built does so on the
  // scheme page or when forced, and a view that is not ready only on the scheme page. So with a
  // filled canvas, on another page and unforced, the work waits until the scheme is opened.
  if (calc->draw.canvas_object.empty() || (!calc->scheme_built && (on_page || force)) || (on_page && !scheme_ready))
    show_scheme();
}

// Decides from the selection in the drawing, not from the lists: kind 0 is a room, kind 1 an
// opening, and index -1 means nothing is selected. Kind 0 with index 3 enables the room buttons
// and disables the opening ones.
void Tfr_zon_model_::update_scheme_buttons() {
  const bool rooms = calc->placement_count() > 0;
  kv_set_enabled(sb_save_shema->sb_dop2, rooms);
  kv_set_enabled(sb_embrasure_shema->sb_insert, rooms);
  const auto& draw = calc->draw;
  const bool room = rooms && draw.selected_kind == 0 && draw.selected_index != -1;
  for (QToolButton* b : {sb_placement_shema->sb_update, sb_placement_shema->sb_delete, sb_placement_shema->sb_copy,
                         sb_placement_shema->sb_view, sb_placement_shema->sb_dop1, sb_placement_shema->sb_word,
                         sb_placement_shema->sb_excel})
    kv_set_enabled(b, room);
  // Reads the save button's state in place of the room test, so it has to follow the line that
  // sets that button. In Qt isEnabled is also false while a parent widget is disabled, and the
  // opening buttons then go off as well.
  const bool link = sb_save_shema->sb_dop2->isEnabled() && calc->embrasure_count() != 0 &&
                    draw.selected_kind == 1 && draw.selected_index != -1;
  for (QToolButton* b : {sb_embrasure_shema->sb_update, sb_embrasure_shema->sb_delete, sb_embrasure_shema->sb_copy,
                         sb_embrasure_shema->sb_view})
    kv_set_enabled(b, link);
}
