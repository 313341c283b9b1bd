/*
 * Builds the zone model's editor pages and moves one calculation's values between them and calc.
 * open shows a stored calculation read-only and keeps what is loaded when id and stamps have not
 * changed; edit_calc starts a new calculation or loads one for editing. Both go through
 * fill_controls and then refresh the current page. A table of the edits with default boxes drives
 * their creation, filling and locking, and flags such as read_only, filling and data_loaded tell
 * the other methods which phase is running.
 */
#include "models/integral/gui/u_fr_int_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/common/gui/kv_editfields.h"
#include "models/integral/gui/u_fr_int_model_report.h"
#include "models/integral/u_rudoded_int_model.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "models/legacy/u_j_symbols.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/plugin/kv_fr_shared.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace {

// Answers false without an application object or user access, so the export button stays hidden
// then. The constructor asks once; a right that changes later does not reach a frame already
// built.
bool zone_permitted() {
  const TkvUserAccess* access = KvApplication() ? KvApplication()->UserAccess() : nullptr;
  return access && access->FileTypePermitted(TkvUserAccess::ftCalcOfpZone);
}

// The values index the constructor's pages and pageLayouts arrays, so all three must keep the same
// order: epConst is 1, which picks th_const as the parent and constLayout as the layout.
enum TIntEditPage { epFire, epConst, epOfpConst };

// One edit with a default box: where it goes, how it is made and the field it shows.
struct TIntDefaultEdit {
  // A pointer to member rather than to a widget, so one static table serves every frame;
  // this->*edit reaches the widget of the frame at hand.
  Tfr_gb_edit_cb_* Tfr_int_model_::*edit;
  TIntEditPage page;
  // Null in four rows: the step, the maximum time and the two ventilation delays. fill_controls
  // writes those itself, because the delays depend on the rooms' equipment and the step on the
  // mode.
  double _RARADURU_INT_MODEL_CALC_PARAMETR_::*field;  // null: filled by its own rule
  TkvDefaultEditField made;
};

// The order of the rows is the order of the edits on their pages, since the constructor appends
// them one by one. The check box and the two switch-on times have no row; they are slotted in next
// to the step, maximum time and exhaust delay rows.
const std::vector<TIntDefaultEdit>& int_default_edits() {
  using F = Tfr_int_model_;
  using P = _RARADURU_INT_MODEL_CALC_PARAMETR_;
  const _RARADURU_INT_MODEL_DEFAULTS_ d{};
  const QString empirical = QStringLiteral("по эмпирическим зависимостям");
  // Built on the first call and shared from then on. The defaults are copied out of d at that
  // moment, so the table does not depend on d afterwards.
  static const std::vector<TIntDefaultEdit> edits = {
      {&F::e_mass_combust_subst_m2, epFire, &P::mass_combust_subst_m2,
       {"e_mass_combust_subst_m2", QStringLiteral("Масса горючей нагрузки на единицу площади поверхности пола, кг/м²"),
        QStringLiteral(" кг/м") + sup_2, d.mass_combust_subst_m2, 102, 1035, {}}},
      {&F::e_adiabat_value, epFire, &P::adiabat_value,
       {"e_adiabat_value", QStringLiteral("Показатель адиабаты"), {}, d.adiabat_value, 102, 1036, {}}},
      {&F::e_begin_temperature, epConst, &P::begin_temperature,
       {"e_begin_temperature", QStringLiteral("Начальная температура воздуха в помещениях, °C"), QStringLiteral("°C"),
        d.begin_temperature, 106, 1037, {}}},
      {&F::e_atmospheric_temperature, epConst, &P::atmospheric_temperature,
       {"e_atmospheric_temperature", QStringLiteral("Температура наружного воздуха, °C"), QStringLiteral("°C"),
        d.atmospheric_temperature, 106, 1038, {}}},
      {&F::e_pressure_at_zero, epConst, &P::pressure_at_zero,
       {"e_pressure_at_zero", QStringLiteral("Давление на нулевой отметке, Па"), QStringLiteral(" Па"),
        d.pressure_at_zero, 102, 1039, {}}},
      {&F::e_specific_heat_isobaric, epConst, &P::specific_heat_isobaric,
       {"e_specific_heat_isobaric", QStringLiteral("Удельная изобарная теплоёмкость, Дж/(кг*К)"),
        QStringLiteral(" Дж/(кг*К)"), d.specific_heat_isobaric, 102, 1040, {}}},
      {&F::e_heat_loss_coeff, epConst, &P::heat_loss_coeff,
       {"e_heat_loss_coeff", QStringLiteral("Коэффициент теплопотерь"), {}, d.heat_loss_coeff, 102, 1041, empirical}},
      {&F::e_completeness_combustion_coeff, epConst, &P::completeness_combustion_coeff,
       {"e_completeness_combustion_coeff", QStringLiteral("Коэффициент полноты сгорания"), {},
        d.completeness_combustion_coeff, 102, 1042, empirical}},
      {&F::e_min_oxygen_concentration, epConst, &P::min_oxygen_concentration,
       {"e_min_oxygen_concentration", QStringLiteral("Концентрация кислорода, при которой прекращается горение"), {},
        d.min_oxygen_concentration, 102, 1043, {}}},
      {&F::e_count_step, epConst, nullptr,
       {"e_count_step", QStringLiteral("Шаг расчёта, с"), QStringLiteral(" с"), d.count_step, 102, 1045, {}}},
      {&F::e_max_calc_time_second, epConst, nullptr,
       {"e_max_calc_time_second", QStringLiteral("Максимальное время пожара, с"), QStringLiteral(" с"),
        d.max_calc_time_second, 11, 1046, {}}},
      {&F::e_extraction_vent_delay, epConst, nullptr,
       {"e_extraction_vent_delay", QStringLiteral("Время инерционности вытяжной противодымной вентиляции, с"),
        QStringLiteral(" с"), d.extraction_vent_delay, 105, 1050, {}}},
      {&F::e_forced_vent_delay, epConst, nullptr,
       {"e_forced_vent_delay", QStringLiteral("Время инерционности приточной противодымной вентиляции, с"),
        QStringLiteral(" с"), d.forced_vent_delay, 105, 1049, {}}},
      {&F::e_critical_temperature, epOfpConst, &P::critical_temperature,
       {"e_critical_temperature", QStringLiteral("Предельно допустимая температура, °C"), QStringLiteral("°C"),
        d.critical_temperature, 106, 1051, {}}},
      {&F::e_reflection_coeff, epOfpConst, &P::reflection_coeff,
       {"e_reflection_coeff", QStringLiteral("Коэффициент отражения предметов"), {}, d.reflection_coeff, 102, 1058, {}}},
      {&F::e_visibility_threshold, epOfpConst, &P::visibility_threshold,
       {"e_visibility_threshold", QStringLiteral("Яркостный порог чувствительности, кд/м²"),
        QStringLiteral(" кд/м") + sup_2, d.visibility_threshold, 102, 1057, {}}},
      {&F::e_max_smoke_visibility_distance, epOfpConst, &P::max_smoke_visibility_distance,
       {"e_max_smoke_visibility_distance", QStringLiteral("Предельная дальность видимости в дыму, м"),
        QStringLiteral(" м"), d.max_smoke_visibility_distance, 102, 1056, {}}},
      {&F::e_critical_o2, epOfpConst, &P::critical_o2,
       {"e_critical_o2", QStringLiteral("Предельно допустимая парциальная плотность O2"), {}, d.critical_o2, 102, 1055,
        {}}},
      {&F::e_critical_co2, epOfpConst, &P::critical_co2,
       {"e_critical_co2", QStringLiteral("Предельно допустимая парциальная плотность CO2"), {}, d.critical_co2, 102,
        1054, {}}},
      {&F::e_critical_hcl, epOfpConst, &P::critical_hcl,
       {"e_critical_hcl", QStringLiteral("Предельно допустимая парциальная плотность HCl"), {}, d.critical_hcl, 102,
        1053, {}}},
      {&F::e_critical_co, epOfpConst, &P::critical_co,
       {"e_critical_co", QStringLiteral("Предельно допустимая парциальная плотность CO"), {}, d.critical_co, 102, 1052,
        {}}},
  };
  return edits;
}


}  // namespace

// Creates the widgets first, then calc, then most of the signal connections, and picks the
// starting pages last. Moving a step up risks using a member that is still null.
Tfr_int_model_::Tfr_int_model_(QWidget* parent) : TkvLegacyEditorFrame(parent) {
  setObjectName(QStringLiteral("fr_int_model_"));
  const TkvEditorTop top = kv_build_editor_top(this, QStringLiteral("Зонная модель"));
  p_main = top.p_main;
  bb_yes_no = top.bb_yes_no;
  QVBoxLayout* mainLayout = top.main_layout;
  calc_control->bb_export->setFixedWidth(KvScaled(132, this));
  connect(bb_yes_no->bb_no, &QPushButton::clicked, this, [this] { bb_yes_nobb_noClick(); });
  p_placement_group = kv_build_unlinked_warning(p_main, 41);
  mainLayout->addWidget(p_placement_group);

  pc_int_model = new QTabWidget(p_main);
  pc_int_model->setObjectName(QStringLiteral("pc_int_model"));
  mainLayout->addWidget(pc_int_model, 1);
  // The order of these pages matters beyond looks: ui_state keeps the current page as an index,
  // and edit_calc falls back to index 0, which has to remain th_calc.
  th_calc = add_page(pc_int_model, "th_calc", QStringLiteral("Расчёт"));
  th_placement = add_page(pc_int_model, "th_placement", QStringLiteral("Помещения"));
  th_embrasure = add_page(pc_int_model, "th_embrasure", QStringLiteral("Проёмы"));
  th_shema = add_page(pc_int_model, "th_shema", QStringLiteral("Схема"));
  th_data_ofp = add_page(pc_int_model, "th_data_ofp", QStringLiteral("Динамика ОФП"));
  th_data_res = add_page(pc_int_model, "th_data_res", QStringLiteral("  НВЭ"));
  th_event = add_page(pc_int_model, "th_event", QStringLiteral("События"));
  th_error = add_page(pc_int_model, "th_error", QStringLiteral("Ошибки"));
  th_files_report_options = add_page(pc_int_model, "th_files_report_options", QStringLiteral("Отчёты"));
  th_shared = add_page(pc_int_model, "th_shared", QStringLiteral("Доступ к файлу"));

  // input pages
  pc_calc = add_page_control(th_calc, "pc_calc");
  th_fire = add_page(pc_calc, "th_fire", QStringLiteral("Параметры пожара"));
  th_const = add_page(pc_calc, "th_const", QStringLiteral("Физические величины"));
  th_ofp_const = add_page(pc_calc, "th_ofp_const", QStringLiteral("Предельно допустимые значения ОФП"));
  th_report = add_page(pc_calc, "th_report", QStringLiteral("Уведомления и отчёты"));

  auto* fireLayout = new QVBoxLayout(th_fire);
  kv_take_widgets(*this, kv_build_fire_head(th_fire, fireLayout));
  build_combustible_panel(th_fire, fireLayout);
  // The placement edits and radios start as null members and are used right below, so their
  // widgets have to be taken over here first.
  kv_take_widgets(*this, kv_build_load_placement(th_fire, {}));
  for (Tj_fr_gb_edit* edit : {e_l, e_w, e_r, e_s}) kv_set_help_context(edit->e_text, 1034);
  // clicked comes from the user and not from setChecked. Filling the frame therefore does not
  // trigger this handler, and fill_controls calls rb_geom_comb_subst_Click itself.
  for (QRadioButton* rb : {rb_geom_comb_subst_is_all_placement, rb_geom_comb_subst_is_spill_square,
                           rb_geom_comb_subst_is_w_l, rb_geom_comb_subst_is_radius})
    connect(rb, &QRadioButton::clicked, this, [this] { rb_geom_comb_subst_Click(); });
  fireLayout->addWidget(p_combustible_substance_geom);
  auto* constLayout = new QVBoxLayout(th_const);
  auto* ofpConstLayout = new QVBoxLayout(th_ofp_const);
  QVBoxLayout* pageLayouts[] = {fireLayout, constLayout, ofpConstLayout};
  QWidget* pages[] = {th_fire, th_const, th_ofp_const};
  for (const TIntDefaultEdit& e : int_default_edits()) {
    // Comparing pointers to members finds the step's row by the edit it names, so the row may move
    // in the table without breaking this.
    if (e.edit == &Tfr_int_model_::e_count_step) {
      // the step's check box, then the step, as the stored form stacks them
      p_cb_is_linear_speed_crop2_10min = new QWidget(th_const);
      p_cb_is_linear_speed_crop2_10min->setObjectName(QStringLiteral("p_cb_is_linear_speed_crop2_10min"));
      auto* boxLayout = new QVBoxLayout(p_cb_is_linear_speed_crop2_10min);
      cb_is_linear_speed_crop2_10min = new QCheckBox(
          QStringLiteral("Уменьшить линейную скорость распространения пламени в 2 раза"), p_cb_is_linear_speed_crop2_10min);
      cb_is_linear_speed_crop2_10min->setObjectName(QStringLiteral("cb_is_linear_speed_crop2_10min"));
      boxLayout->addWidget(cb_is_linear_speed_crop2_10min);
      constLayout->addWidget(p_cb_is_linear_speed_crop2_10min);
    }
    Tfr_gb_edit_cb_* edit = kv_make_default_edit(pages[e.page], e.made);
    // Until this assignment the member is null. The report's last second, set further down, reads
    // e_max_calc_time_second and so depends on the loop having finished.
    this->*e.edit = edit;
    pageLayouts[e.page]->addWidget(edit);
    // Each switch-on time goes just before its own delay. The page then reads: maximum time,
    // exhaust switch-on, exhaust delay, supply switch-on, supply delay.
    if (e.edit == &Tfr_int_model_::e_max_calc_time_second) {
      e_extraction_ventilation_time =
          kv_make_plain_edit(th_const, "e_extraction_ventilation_time",
                          QStringLiteral("Время включения вытяжной противодымной вентиляции, с"), 105, 1048);
      constLayout->addWidget(e_extraction_ventilation_time);
    } else if (e.edit == &Tfr_int_model_::e_extraction_vent_delay) {
      e_forced_ventilation_time =
          kv_make_plain_edit(th_const, "e_forced_ventilation_time",
                          QStringLiteral("Время включения приточной противодымной вентиляции, с"), 105, 1047);
      constLayout->addWidget(e_forced_ventilation_time);
    }
  }
  // Added after the last edit of each page, so spare height collects at the bottom instead of
  // spreading between the edits.
  for (QVBoxLayout* pageLayout : pageLayouts) pageLayout->addStretch(1);
  // the switch-on times keep a short edit, as the stored form sizes them
  for (Tj_fr_gb_edit* edit : {e_extraction_ventilation_time, e_forced_ventilation_time})
    edit->e_text->setFixedWidth(KvScaled(130, this));

  auto* reportLayout = new QVBoxLayout(th_report);
  after_calc = kv_build_after_calc_mode(th_report);
  kv_take_widgets(*this, after_calc);
  reportLayout->addWidget(p_after_calc_mode);
  auto* reportCaption = new QLabel(QStringLiteral(" Настройка отчёта"), th_report);
  QFont captionFont = reportCaption->font();
  captionFont.setBold(true);
  reportCaption->setFont(captionFont);
  reportCaption->setStyleSheet(QStringLiteral("color: green"));
  reportLayout->addWidget(reportCaption);
  fr_int_model_report_1 = new Tfr_int_model_report_(th_report);
  fr_int_model_report_1->setObjectName(QStringLiteral("fr_int_model_report_1"));
  reportLayout->addWidget(fr_int_model_report_1, 1);

  // hazard dynamics: the pages and, right of a splitter, the room check list
  auto* ofpLayout = new QVBoxLayout(th_data_ofp);
  ofpLayout->setContentsMargins(0, 0, 0, 0);
  auto* ofpSplitter = new QSplitter(Qt::Horizontal, th_data_ofp);
  ofpLayout->addWidget(ofpSplitter);
  pc_data_ofp = new QTabWidget(ofpSplitter);
  pc_data_ofp->setObjectName(QStringLiteral("pc_data_ofp"));
  th_data = add_page(pc_data_ofp, "th_data", QStringLiteral("Таблица динамики ОФП"));
  th_t = add_page(pc_data_ofp, "th_t", QStringLiteral("Температура, °C"));
  th_dm = add_page(pc_data_ofp, "th_dm", QStringLiteral("Оптическая плотность дыма"));
  th_o2 = add_page(pc_data_ofp, "th_o2", QStringLiteral("  O2"));
  th_co = add_page(pc_data_ofp, "th_co", QStringLiteral("  CO"));
  th_co2 = add_page(pc_data_ofp, "th_co2", QStringLiteral(" CO2"));
  th_hcl = add_page(pc_data_ofp, "th_hcl", QStringLiteral("  HCl"));
  clp_placement = new Tj_fr_gb_clb_(ofpSplitter);
  clp_placement->setObjectName(QStringLiteral("clp_placement"));
  clp_placement->gb->setTitle(QStringLiteral("Список помещений для отображения"));
  // Index 0 is the pages and index 1 the room list; the stretch factors, setSizes and
  // sizes().value(1) rely on that. With stretch 1 and 0, extra width goes to the pages and the
  // list keeps its own.
  ofpSplitter->addWidget(pc_data_ofp);
  ofpSplitter->addWidget(clp_placement);
  ofpSplitter->setStretchFactor(0, 1);
  ofpSplitter->setStretchFactor(1, 0);
  FPlacementWidth = KvScaled(kPlacementListWidth, this);
  ofpSplitter->setSizes({KvScaled(400, this), FPlacementWidth});
  // setSizes does not emit splitterMoved, so this follows drags of the handle only; apply_ui_state
  // has to set FPlacementWidth on its own.
  connect(ofpSplitter, &QSplitter::splitterMoved, this,
          [this, ofpSplitter] { FPlacementWidth = ofpSplitter->sizes().value(1); });

  auto* sharedLayout = new QVBoxLayout(th_shared);
  sharedLayout->setContentsMargins(0, 0, 0, 0);
  fr_shared_1 = new Tfr_shared_(th_shared);
  fr_shared_1->setObjectName(QStringLiteral("fr_shared_1"));
  sharedLayout->addWidget(fr_shared_1);

  // The grids must exist once these builders return, because the cell drawing handlers are
  // attached to them below. calc is still null here, so the builders cannot read from it.
  build_lists();
  build_scheme_page();
  if (fr_int_model_report_1->e_sectionNumber->e_text->text().isEmpty())
    fr_int_model_report_1->e_sectionNumber->e_text->setText(QStringLiteral("2.2.1"));
  {
    // Copied by hand because the textChanged handler of the maximum time is connected only later.
    // Both the default and the text are set, so the report's range starts out ending with the
    // calculation.
    Tfr_gb_edit_cb_* end = fr_int_model_report_1->e_endSecond;
    const QString maxTime = e_max_calc_time_second->e_text->text();
    end->set_default(QStringLiteral(" с"), maxTime.toDouble());
    end->e_text->setText(maxTime);
  }

  // Gets the same load catalogue that open, edit_calc and fill_controls use, so load numbers mean
  // the same in the object and in the combo box.
  calc = std::make_unique<Raraduru_int_model_calc>();
  calc->db = pg_db;
  calc->combustible_substances = combustible_substances;

  // Connected only now: adding the first page of a tab widget emits currentChanged, and setting
  // texts emits textChanged, which would have run these handlers while widgets or calc were still
  // missing.
  connect(pc_int_model, &QTabWidget::currentChanged, this, [this] { pc_int_modelChange(); });
  connect(pc_calc, &QTabWidget::currentChanged, this, [this] { pc_calcChange(); });
  connect(e_name->e_text, &QLineEdit::textChanged, this, [this] { e_namee_textChange(); });
  connect(fr_int_model_report_1->e_sectionTitle->e_text, &QLineEdit::editingFinished, this,
          [this] { e_sectionTitlee_textExit(); });
  connect(e_max_calc_time_second->e_text, &QLineEdit::textChanged, this, [this] { e_max_calc_time_seconde_textChange(); });
  // toggled also fires on setChecked, so fill_controls runs this handler while filling is set. The
  // room combo below uses activated instead, which fires for the user's choice only.
  connect(FirePlacementContainsAUP, &QCheckBox::toggled, this, [this] { FirePlacementContainsAUPClick(); });
  connect(cb_name_fire_placement->cb, &QComboBox::activated, this, [this] { cb_name_fire_placementcbChange(); });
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
  // follows a reload of the load catalogue by another window
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();

  pc_int_model->setCurrentWidget(th_calc);
  pc_calc->setCurrentWidget(th_fire);
  calc_control->bb_export->setVisible(zone_permitted());
  bb_yes_no->hide();
  connect_save_actions();
  connect_result_pages();
  connect_room_actions();
}

// Defaulted here and not in the header, where Raraduru_int_model_calc is only declared: the
// unique_ptr needs the complete type to delete it.
Tfr_int_model_::~Tfr_int_model_() = default;

// The positions are a contract with apply_ui_state, and their number with ui_state_count: main
// page, input page, dynamics page, list width.
QVector<int32_t> Tfr_int_model_::ui_state() const {
  return {pc_int_model->currentIndex(), pc_calc->currentIndex(), pc_data_ofp->currentIndex(),
          FPlacementWidth};
}

void Tfr_int_model_::apply_ui_state(const QVector<int32_t>& values) {
  // A list that is too short is dropped whole, so a state is not applied in part.
  if (values.size() < 4) return;
  // Both results are taken before the || below, so the input page is tried even when the main page
  // was set. The dynamics page does not count towards ui_state_restored, as open resets only the
  // other two.
  const bool pages = set_page_checked(pc_int_model, values[0]);
  const bool calcPages = set_page_checked(pc_calc, values[1]);
  set_page_checked(pc_data_ofp, values[2]);
  ui_state_restored = pages || calcPages;
  // A width of 0, which a list dragged shut leaves behind, is refused and the current width stays;
  // so is anything above the scaled maximum. Otherwise the list could come back invisible or push
  // the pages out.
  if (values[3] > 0 && values[3] <= KvScaled(kPlacementListMaxWidth, this)) {
    FPlacementWidth = values[3];
    // The splitter is the list's parent because QSplitter adopts what is added to it. The pages'
    // present width is passed along unchanged.
    if (auto* splitter = qobject_cast<QSplitter*>(clp_placement->parentWidget()))
      splitter->setSizes({splitter->sizes().value(0), FPlacementWidth});
  }
}

void Tfr_int_model_::forget_stamps() {
  // the frame's stamps and those the calculation holds, or the load would keep what it has
  for (TFileChanges* changes : {&file_changes, &calc->loaded_changes}) forget_view_stamps(*changes);
}

// Each attempt reads calc_id, data_loaded and file_changes afresh from the frame, so open must
// have set all three before calling this.
bool Tfr_int_model_::load_for_view() {
  return load_with_retry([this] { return calc->load(calc_id, data_loaded, file_changes); },
                         load_failed_question());
}

void Tfr_int_model_::open(const QString& id, const TFileChanges& stamps) {
  // 1.-2.
  if (combustible_substances && combustible_substances->item_count == 0) combustible_substances->load();
  pc_int_modelChange();
  // Marks the scheme as out of date. The pc_int_modelChange at the end of a successful open then
  // lets the scheme page refresh with the new data, if it is the one showing.
  gl_shema_fresh = false;
  editing = false;
  open_cancelled = false;
  pc_calcChange();
  // 3.
  show_share_page(fr_shared_1, pc_int_model, th_shared, id);
  // 4.
  if (id == calc_id && same_view_stamps(stamps, file_changes) && read_only) {
    // Same calculation, same stamps and already in view mode, so the loaded data is kept. After an
    // edit read_only is false, which makes an open of the same id load again and drops whatever
    // was typed and not saved.
    pc_int_modelChange();
    return;
  }
  // 5. pages restored from the last run stay
  if (calc_id.isEmpty() && !ui_state_restored) {
    // An empty calc_id means that no stored calculation was shown before, or that the last edit
    // was of a new one. Later opens leave the user on the page chosen.
    pc_int_model->setCurrentWidget(th_calc);
    pc_calc->setCurrentWidget(th_fire);
  }
  // 6.
  file_changes = stamps;
  // Cleared before the load, so the texts of the previous calculation are not read into the one
  // now coming in.
  read_controls = false;
  rooms_shown = false;
  calc_id = id;
  read_only = true;
  bb_yes_no->hide();
  calc_control->show();
  // 7.
  const int page = pc_int_model->currentIndex();
  // Serves as a request first: true asks the load to bring the dynamics series too, which happens
  // only when that page is in front. On other pages the series is left for the first showing of
  // the dynamics page.
  data_loaded = pc_int_model->currentWidget() == th_data_ofp;
  data_table_filled = false;
  charts_dirty = data_loaded;
  // 8. a Cancel leaves nothing half loaded to show again on reselecting
  if (!load_for_view()) {
    forget_stamps();
    // The frame already holds the new calc_id here. With the stamps forgotten, choosing the same
    // calculation again does not take the early return above but tries the load once more.
    open_cancelled = true;
    hide();
    return;
  }
  // 9.-10.
  const int32_t status = calc->params.id_last_status;
  // Results need a status above 1, the report orders exactly 3 or 5. Status 2 or 4 thus shows the
  // result pages without the orders, 5 shows both, and 1 shows neither.
  set_page_visible(pc_int_model, th_data_ofp, status > 1);
  set_page_visible(pc_int_model, th_data_res, status > 1);
  set_page_visible(pc_int_model, th_event, status > 1);
  fill_controls();
  set_page_visible(pc_int_model, th_files_report_options, status == 3 || status == 5);
  if (status == 3 || status == 5) fill_reports();
  if (status > 1) {
    sg_data_res_select();
    sg_event_select();
    // the series came with the load when the dynamics page was shown
    if (data_loaded) sg_data_select();
  }
  // 11.
  show_calc_status(1, status, sec_to_time_str(calc->params.fire_time_second),
                   sec_to_time_str(calc->params.calc_time_second));
  // 12.
  if (page < pc_int_model->count() && pc_int_model->isTabVisible(page)) pc_int_model->setCurrentIndex(page);
  // Called directly because setCurrentIndex emits nothing when the index stays the same, and the
  // help context and scheme would then not be brought up to date.
  pc_int_modelChange();
}

// An empty id means a new calculation under parent_id; otherwise the stored one is loaded without
// its dynamics series. Either way the sharing and result pages are hidden, since they belong to
// view mode.
void Tfr_int_model_::edit_calc(const QString& id, const QString& parent_id, const TFileChanges& stamps) {
  if (combustible_substances && combustible_substances->item_count == 0) combustible_substances->load();
  pc_calcChange();
  pc_int_modelChange();
  gl_shema_fresh = false;
  fr_shared_1->FileId = id;
  set_page_visible(pc_int_model, th_shared, false);
  file_changes = stamps;
  calc_id = id;
  id_parent = parent_id;
  read_only = false;
  read_controls = false;
  reload_tree = false;
  editing = true;
  if (calc_id.isEmpty()) {
    e_name->e_text->clear();
    re_description->re_text->clear();
    rb_after_calc_mode_NOTIFY->setChecked(true);
    calc->clear_placements();
    calc->clear_embrasures();
    // fill_controls tells a new calculation by the empty params.id. The calc object is reused, so
    // without this the name, texts and placement of the previous calculation would be shown again.
    calc->params.id.clear();
    calc->params.id_parent = id_parent;
    calc->params.id_combustible_substance.clear();
    calc->params.combustible_substance_number = -1;
    calc->params.id_last_status = -1;
    pc_int_model->setCurrentWidget(th_calc);
    pc_calc->setCurrentWidget(th_fire);
  } else if (!calc->load(calc_id, false, file_changes)) {
    // the load showed its error; what the object holds is not this calculation, and a save
    // would overwrite the stored one with it
    forget_stamps();
    // Leaves before the Yes/No bar is shown and the controls are filled. Ending the edit the way
    // No does also sends the change notice, so the frame is not left in an edit that never began.
    end_edit();
    return;
  }
  bb_yes_no->show();
  calc_control->hide();
  for (QWidget* page : {th_data_ofp, th_data_res, th_event, th_files_report_options})
    set_page_visible(pc_int_model, page, false);
  // Index 0 is th_calc, the first page added, which edit mode never hides here.
  if (!pc_int_model->isTabVisible(pc_int_model->currentIndex())) pc_int_model->setCurrentIndex(0);
  fill_controls();
  pc_int_modelChange();
}

// Shows what calc holds and then sets every control for view or edit mode. filling stays true from
// start to end, so that change handlers can tell these writes from the user's. The load's
// properties come before the placement radios, and the report frame is filled only after
// controls_to_data.
void Tfr_int_model_::fill_controls() {
  filling = true;
  const bool R = read_only;
  sg_placement_select();
  sg_embrasure_select();
  FirePlacementContainsAUP->setChecked(calc->params.fire_extinguishing_device);
  {
    // a finished calculation keeps showing the load it ran with, even one gone from the catalogue
    QComboBox* combo = cb_name_combustible_substance->cb;
    // Clearing and refilling the combo would emit index changes for choices nobody made. The block
    // ends with this scope.
    const QSignalBlocker quiet(combo);
    combo->clear();
    const int32_t number = calc->params.combustible_substance_number;
    const int found = combustible_substances ? combustible_substances->index_of_number(number) : -1;
    // Editing always offers the catalogue. In view mode, a calculation with status 3 whose load
    // number is no longer found gets one item with its saved name; with status 0 it gets the
    // catalogue with nothing selected.
    if (!R || calc->params.id_last_status < 1 || found >= 0) {
      for (int i = 0; combustible_substances && i < combustible_substances->item_count; ++i)
        combo->addItem(combustible_substances->items[i].name);
      combo->setCurrentIndex(found);
    } else {
      combo->addItem(calc->params.name_combustible_substance);
      combo->setCurrentIndex(0);
    }
  }
  show_combustible_properties();
  re_description->re_text->clear();
  if (!calc->params.id.isEmpty()) {
    e_name->e_text->setText(calc->params.name);
    if (!calc->params.description.isEmpty()) re_description->re_text->setPlainText(calc->params.description);
    const auto& p = calc->params;
    // The whole room is the starting choice and the last test that passes wins. With a spill
    // square of 12 and the other sizes 0 the square is chosen; with a length of 4 as well, length
    // and width end up chosen.
    rb_geom_comb_subst_is_all_placement->setChecked(true);
    // isHidden asks whether this radio itself is hidden. isVisible would also be false whenever
    // another page or no page of the frame is showing, and the stored choice would be lost.
    if (!rb_geom_comb_subst_is_spill_square->isHidden() && p.spill_square > 0) {
      rb_geom_comb_subst_is_spill_square->setChecked(true);
      e_s->e_text->setText(float_to_str(p.spill_square));
    }
    if (!rb_geom_comb_subst_is_radius->isHidden() && p.geom_comb_subst_radius > 0) {
      rb_geom_comb_subst_is_radius->setChecked(true);
      e_r->e_text->setText(float_to_str(p.geom_comb_subst_radius));
    }
    if (!rb_geom_comb_subst_is_w_l->isHidden() && p.geom_comb_subst_l > 0) {
      rb_geom_comb_subst_is_w_l->setChecked(true);
      e_l->e_text->setText(float_to_str(p.geom_comb_subst_l));
      e_w->e_text->setText(float_to_str(p.geom_comb_subst_w));
    }
    // setChecked above emits no clicked, so the edits that belong to the chosen radio are brought
    // in line by this call.
    rb_geom_comb_subst_Click();
    for (const TIntDefaultEdit& e : int_default_edits())
      if (e.field) (this->*e.edit)->e_text->setText(float_to_str(p.*e.field));
    cb_is_linear_speed_crop2_10min->setChecked(p.is_linear_speed_crop2_10min);
    // Fifteen significant digits keep a fine step whole: the default of six would turn 1.2345678
    // into 1.23457, while 0.1 still prints as 0.1.
    e_count_step->e_text->setText(QString::number(p.count_step, 'g', 15));
    e_max_calc_time_second->e_text->setText(QString::number(p.max_calc_time_second));
    // a ventilation's times only when some room has it (and a detector, for the delay)
    const bool detectors = p.heat_detector_count > 0 || p.smoke_detector_count > 0;
    if (p.exhaust_vent_count > 0) {
      e_extraction_ventilation_time->e_text->setText(float_to_str(p.extraction_ventilation_time));
      if (detectors) e_extraction_vent_delay->e_text->setText(float_to_str(p.extraction_vent_delay));
    }
    if (p.supply_vent_count > 0) {
      e_forced_ventilation_time->e_text->setText(float_to_str(p.forced_ventilation_time));
      if (detectors) e_forced_vent_delay->e_text->setText(float_to_str(p.forced_vent_delay));
    }
    after_calc.show(p.after_calc_mode);
  } else {
    e_name->e_text->clear();
    rb_geom_comb_subst_is_all_placement->setChecked(true);
    rb_geom_comb_subst_Click();
    rb_after_calc_mode_NOTIFY->setChecked(true);
  }
  // Text fields become read-only and not disabled, so their content can still be selected and
  // copied in view mode. Combos, check boxes and radio panels have no such state and are disabled.
  e_name->e_text->setReadOnly(R);
  cb_name_fire_placement->setEnabled(!R);
  cb_name_combustible_substance->setEnabled(!R);
  FirePlacementContainsAUP->setEnabled(!R);
  p_combustible_substance_geom->setEnabled(!R);
  for (Tj_fr_gb_edit* edit : {e_l, e_w, e_r, e_s}) edit->e_text->setReadOnly(R);
  re_description->re_text->setReadOnly(R);
  p_after_calc_mode->setEnabled(!R);
  // The step is left out because its lock depends on a user right as well as on the mode.
  for (const TIntDefaultEdit& e : int_default_edits())
    if (e.edit != &Tfr_int_model_::e_count_step) (this->*e.edit)->e_text->setReadOnly(R);
  for (Tj_fr_gb_edit* edit : {e_extraction_ventilation_time, e_forced_ventilation_time}) edit->e_text->setReadOnly(R);
  p_cb_is_linear_speed_crop2_10min->setEnabled(!R);
  const TkvUserAccess* access = KvApplication() ? KvApplication()->UserAccess() : nullptr;
  // Open for typing only in edit mode and with the right to change the step; a missing application
  // or user access counts as not having it.
  e_count_step->e_text->setReadOnly(R || !access || !access->RetIModelCalcStep);
  // Overwrites the stored step written above, so an edit starts from the default step whatever the
  // calculation ran with. View mode keeps showing the stored one.
  if (!R) e_count_step->e_text->setText(e_count_step->default_text());
  fr_int_model_report_1->read_only = R;
  fr_int_model_report_1->set_owner_form(owner_form);
  // Only a new calculation takes its first values from the controls. A stored one has just been
  // written to them, and reading it back would replace its numbers with their text form.
  read_controls = calc_id.isEmpty();
  controls_to_data();
  // Stands between reading the controls and filling the report frame, so a section title left over
  // from an earlier calculation does not show up in a new one.
  if (calc->params.id.isEmpty()) calc->params.report_options.sectionTitle.clear();
  fr_int_model_report_1->fill(calc->params.report_options, calc.get());
  // 7. the room and opening bars, the scheme's included, by mode
  Tj_fr_sb_control_* const bars[] = {sg_placement->j_fr_sb_control_1, sg_sub_embrasure->j_fr_sb_control_1,
                                     sg_embrasure->j_fr_sb_control_1, sb_placement_shema, sb_embrasure_shema};
  for (Tj_fr_sb_control_* bar : bars) {
    for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_delete, bar->sb_copy}) b->setVisible(!R);
    bar->sb_view->show();
    for (QToolButton* b : {bar->sb_select, bar->sb_ok, bar->sb_exit}) b->hide();
  }
  for (Tj_fr_sb_control_* bar : {sb_placement_shema, sb_embrasure_shema})
    for (QToolButton* b : {bar->sb_word, bar->sb_excel}) b->hide();
  sg_placement->j_fr_sb_control_1->sb_dop1->setVisible(!R);
  sb_placement_shema->sb_dop1->setVisible(!R);
  // Comes after the last change of button visibility, the extra room button included, so the bars
  // are arranged for the final set.
  for (Tj_fr_sb_control_* bar : bars) bar->arrange_buttons();
  // Each fill starts with the section title following the name again, until the user gives it a
  // text of its own.
  title_locked = false;
  filling = false;
}

void Tfr_int_model_::set_owner_form(QWidget* form) {
  owner_form = form;
  for (Tj_fr_gb_edit* edit : {e_name, e_l, e_w, e_r, e_s, e_forced_ventilation_time, e_extraction_ventilation_time})
    edit->owner_form = form;
  for (const TIntDefaultEdit& e : int_default_edits()) {
    Tfr_gb_edit_cb_* edit = this->*e.edit;
    // Null is assigned and not skipped, so a two-box edit also loses a form it was given earlier.
    edit->owner_form = e.made.second_caption.isEmpty() ? form : nullptr;
  }
  fr_int_model_report_1->set_owner_form(form);
}

void Tfr_int_model_::pc_int_modelChange() {
  // the dynamics page fills with the result pages
  QWidget* page = pc_int_model->currentWidget();
  if (page == th_shema) refresh_scheme_if_needed(false);
  // The calculation page has tabs of its own, so the help number is taken from the inner page:
  // with th_const in front it is th_const's. A page without the property, or no page at all, gives
  // 0.
  if (page == th_calc) page = pc_calc->currentWidget();
  kv_set_help_context(pc_int_model, page ? page->property(kv_help_property).toInt() : 0);
}

void Tfr_int_model_::bb_yes_nobb_noClick() { end_edit(); }

// editing is cleared before the notice goes out, so whoever reacts to it already finds the edit
// closed. Nothing is restored in calc or the controls.
void Tfr_int_model_::end_edit() {
  editing = false;
  notify_changed();
}
