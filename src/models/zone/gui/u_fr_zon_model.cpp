/*
 * Builds the zone model's editor frame and moves a calculation between the server, the calc object
 * and the controls. open shows a calculation read-only and edit_calc starts an edit or a new
 * calculation; both load calc first and then call load_controls, which fills the widgets, sets the
 * mode and brings the report options in. Stamps of the loaded data decide whether open may skip
 * the reload. The calculation's status decides which result pages can be seen.
 */
#include "models/zone/gui/u_fr_zon_model.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "calc/kv_calcstatus.h"
#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_cb.h"
#include "models/legacy/gui/u_fr_gb_clb.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "models/zone/gui/u_fr_zon_model_report.h"
#include "models/zone/u_rudoded_zon_model.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/plugin/kv_fr_shared.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"
#include "models/common/gui/kv_editfields.h"

namespace {

using TParam = _RARADURU_ZON_MODEL_CALC_PARAMETR_;

// The values are used as indices into the pages and pageLayouts arrays of the constructor, so
// their order must match there.
enum TParamPage { pgFire, pgConst, pgOfp };

// One parameter edit with a default box.
struct TzonParamEdit {
  // Also becomes the widget's object name, by which parameter_edit finds it.
  const char* name;
  const char* caption;
  const char* unit;
  // The default offered by the edit's box, and its starting text except for the completeness
  // coefficient.
  double value;
  int check_kind;
  int help;
  double TParam::*member;  // null: max_calc_time_second
  TParamPage page;
};

// The order matters in two ways. It is the order of the edits on each page, and load_controls
// pairs entry k with parameter_edits[k], so the vector must be filled in exactly this order. The
// entries for the step and the extraction delay also mark where extra controls are put in.
const TzonParamEdit kParamEdits[] = {
    {"e_mass_combust_subst_m2", "Масса горючей нагрузки на единицу площади поверхности пола, кг/м²", " кг/м²", 200,
     102, 1121, &TParam::mass_combust_subst_m2, pgFire},
    {"e_flame_height", "Расстояние от поверхности горения до пола, м", "", 0.5, 102, 1189, &TParam::flame_height,
     pgFire},
    {"e_absorption_part", "Доля, приходящаяся на поступающую в ограждения теплоту от выделившейся в очаге горения", "",
     0.25, 102, 1188, &TParam::absorption_part, pgFire},
    {"e_adiabat_value", "Показатель адиабаты", "", 1.4, 102, 1122, &TParam::adiabat_value, pgFire},
    {"e_begin_temperature", "Начальная температура воздуха в помещениях, °C", "°C", 38, 106, 1124,
     &TParam::begin_temperature, pgConst},
    {"e_atmospheric_temperature", "Температура наружного воздуха, °C", "°C", 38, 106, 1125,
     &TParam::atmospheric_temperature, pgConst},
    {"e_pressure_at_zero", "Давление на нулевой отметке, Па", " Па", 101325, 102, 1126, &TParam::pressure_at_zero,
     pgConst},
    {"e_specific_heat_isobaric", "Удельная изобарная теплоёмкость, Дж/(кг*К)", " Дж/(кг*К)", 1003.4, 102, 1127,
     &TParam::specific_heat_isobaric, pgConst},
    {"e_heat_loss_coeff", "Коэффициент теплопотерь", "", 0.25, 102, 1128, &TParam::heat_loss_coeff, pgConst},
    {"e_completeness_combustion_coeff", "Коэффициент полноты сгорания", "", 0.9, 102, 1129,
     &TParam::completeness_combustion_coeff, pgConst},
    {"e_min_oxygen_concentration", "Концентрация кислорода, при которой прекращается горение", "", 0.000001, 102, 1130,
     &TParam::min_oxygen_concentration, pgConst},
    {"e_count_step", "Шаг расчёта, с", " с", 0.00001, 102, 1132, &TParam::count_step, pgConst},
    {"e_max_calc_time_second", "Максимальное время пожара, с", " с", 1800, 11, 1133, nullptr, pgConst},
    {"e_extraction_vent_delay", "Время инерционности вытяжной противодымной вентиляции, с", " с", 1, 105, 1137,
     &TParam::extraction_vent_delay, pgConst},
    {"e_forced_vent_delay", "Время инерционности приточной противодымной вентиляции, с", " с", 1, 105, 1136,
     &TParam::forced_vent_delay, pgConst},
    {"e_critical_temperature", "Предельно допустимая температура, °C", "°C", 70, 106, 1139,
     &TParam::critical_temperature, pgOfp},
    {"e_reflection_coeff", "Коэффициент отражения предметов", "", 0.3, 102, 1140, &TParam::reflection_coeff, pgOfp},
    {"e_visibility_threshold", "Яркостный порог чувствительности, кд/м²", " кд/м²", 0.3, 102, 1141,
     &TParam::visibility_threshold, pgOfp},
    {"e_max_smoke_visibility_distance", "Предельная дальность видимости в дыму, м", " м", 20, 102, 1142,
     &TParam::max_smoke_visibility_distance, pgOfp},
    {"e_critical_o2", "Предельно допустимая парциальная плотность O2", "", 0.226, 102, 1143, &TParam::critical_o2,
     pgOfp},
    {"e_critical_co", "Предельно допустимая парциальная плотность CO", "", 0.00116, 102, 1146, &TParam::critical_co,
     pgOfp},
    {"e_critical_co2", "Предельно допустимая парциальная плотность CO2", "", 0.11, 102, 1144, &TParam::critical_co2,
     pgOfp},
    {"e_critical_hcl", "Предельно допустимая парциальная плотность HCl", "", 0.000023, 102, 1145,
     &TParam::critical_hcl, pgOfp},
};

const char* const kHelpProperty = kv_help_property;

// A page with its help context under the zone frame's own key.
QWidget* add_help_page(QTabWidget* pages, const char* name, const QString& caption, int help = 0) {
  QWidget* page = TkvLegacyEditorFrame::add_page(pages, name, caption);
  page->setProperty(kHelpProperty, help);
  return page;
}

// With no application object or no access data the answer is no, so the export button stays
// hidden.
bool integral_permitted() {
  const TkvUserAccess* access = KvApplication() ? KvApplication()->UserAccess() : nullptr;
  return access && access->FileTypePermitted(TkvUserAccess::ftCalcNetIm);
}

// calc->load takes the stamps by position, so this order must not change on its own.
std::array<QString, 5> load_stamps(const TFileChanges& c) { return {c.Calc, c.Res, c.Data, c.Report, c.VideoRes}; }

Tj_fr_sg_control_* add_table(QWidget* parent, const char* name, const QString& title) {
  auto* t = new Tj_fr_sg_control_(parent);
  t->setObjectName(QLatin1String(name));
  t->gb()->setTitle(title);
  return t;
}

// The program's main window, which asks before it closes; a frame not yet placed finds
// it among the top-level windows.
QWidget* main_window(QWidget* owner) {
  if (owner) return owner->window();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w)) return w;
  return nullptr;
}

const QString kLoadFailedText = QStringLiteral(
    "Произошла ошибка загрузки расчёта. Данная ошибка является фатальной для работы программы. Закрыть "
    "программу(Cancel) или попробовать загрузить расчёт ещё раз(Yes)");

}  // namespace

// Builds all pages and controls, then makes the calc object, and only at the end connects the page
// changes. Steps that run before calc exists must work on widgets alone.
Tfr_zon_model_::Tfr_zon_model_(QWidget* parent) : TkvLegacyEditorFrame(parent) {
  setObjectName(QStringLiteral("fr_zon_model_"));
  const TkvEditorTop top = kv_build_editor_top(this, QStringLiteral("Интегральная модель"));
  p_main = top.p_main;
  bb_yes_no = top.bb_yes_no;
  QVBoxLayout* mainLayout = top.main_layout;
  connect(bb_yes_no->bb_no, &QPushButton::clicked, this, [this] { bb_yes_nobb_noClick(); });
  p_placement_group = kv_build_unlinked_warning(p_main, 0);
  mainLayout->addWidget(p_placement_group);

  pc_zon_model = new QTabWidget(p_main);
  pc_zon_model->setObjectName(QStringLiteral("pc_zon_model"));
  mainLayout->addWidget(pc_zon_model, 1);
  th_calc = add_help_page(pc_zon_model, "th_calc", QStringLiteral("Расчёт"));
  th_placement = add_help_page(pc_zon_model, "th_placement", QStringLiteral("Помещения"), 1114);
  th_embrasure = add_help_page(pc_zon_model, "th_embrasure", QStringLiteral("Проёмы"), 1171);
  th_shema = add_help_page(pc_zon_model, "th_shema", QStringLiteral("Схема"), 1209);
  th_data_ofp = add_help_page(pc_zon_model, "th_data_ofp", QStringLiteral("Динамика ОФП"), 1072);
  th_data_res = add_help_page(pc_zon_model, "th_data_res", QStringLiteral("  НВЭ"), 1077);
  th_event = add_help_page(pc_zon_model, "th_event", QStringLiteral("События"), 1083);
  th_error = add_help_page(pc_zon_model, "th_error", QStringLiteral("Ошибки"), 1187);
  th_files_report_options = add_help_page(pc_zon_model, "th_files_report_options", QStringLiteral("Отчёты"), 1084);
  th_shared = add_help_page(pc_zon_model, "th_shared", QStringLiteral("Доступ к файлу"));

  pc_calc = add_page_control(th_calc, "pc_calc");
  th_fire = add_help_page(pc_calc, "th_fire", QStringLiteral("Параметры пожара"), 1113);
  th_const = add_help_page(pc_calc, "th_const", QStringLiteral("Физические величины"), 1123);
  th_ofp_const = add_help_page(pc_calc, "th_ofp_const", QStringLiteral("Предельно допустимые значения ОФП"), 1138);
  th_report = add_help_page(pc_calc, "th_report", QStringLiteral("Уведомления и отчёты"), 1147);

  // parameter pages scroll: the edits outgrow a small panel
  QVBoxLayout* pageLayouts[3];
  // Same order as TParamPage: 0 is the fire page, 1 the physical constants and 2 the limit values.
  QWidget* pages[] = {th_fire, th_const, th_ofp_const};
  for (int p = 0; p < 3; ++p) {
    auto* outer = new QVBoxLayout(pages[p]);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(pages[p]);
    // Lets the inner widget follow the width of the scroll area; without this the edits would keep
    // their own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    pageLayouts[p] = new QVBoxLayout(inner);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
  }
  QVBoxLayout* fireLayout = pageLayouts[pgFire];
  kv_take_widgets(*this, kv_build_fire_head(th_fire, fireLayout));
  build_inputs(th_fire, fireLayout);

  kv_take_widgets(*this, kv_build_load_placement(th_fire, {.circle_second = true, .sizes_in_row = true}));
  for (Tj_fr_gb_edit* edit : {e_l, e_w, e_r, e_s}) edit->setProperty(kHelpProperty, 1119);
  // clicked comes only from the user, not from setChecked. Code that sets one of these buttons
  // must call rb_geom_comb_subst_Click itself, as load_controls does.
  for (QRadioButton* rb : {rb_geom_comb_subst_is_all_placement, rb_geom_comb_subst_is_radius,
                           rb_geom_comb_subst_is_spill_square, rb_geom_comb_subst_is_w_l})
    connect(rb, &QRadioButton::clicked, this, [this] { rb_geom_comb_subst_Click(); });
  fireLayout->addWidget(p_combustible_substance_geom);
  rb_geom_comb_subst_Click();

  for (const TzonParamEdit& d : kParamEdits) {
    // Widgets are added to the layout in loop order, so making the check box here places it
    // directly above the calculation step.
    if (QLatin1String(d.name) == QLatin1String("e_count_step")) {
      cb_is_linear_speed_crop2_10min =
          new QCheckBox(QStringLiteral("Уменьшить линейную скорость распространения пламени в 2 раза"), th_const);
      cb_is_linear_speed_crop2_10min->setObjectName(QStringLiteral("cb_is_linear_speed_crop2_10min"));
      pageLayouts[pgConst]->addWidget(cb_is_linear_speed_crop2_10min);
    }
    // Both time edits start hidden, and so do the two inertia edits that follow them; the
    // constructor hides those after the loop, once they exist.
    if (QLatin1String(d.name) == QLatin1String("e_extraction_vent_delay")) {
      // the switch-on times come before the inertia times
      for (auto [edit, name, caption, help] :
           {std::tuple{&e_extraction_ventilation_time, "e_extraction_ventilation_time",
                       "Время включения вытяжной противодымной вентиляции, с", 1135},
            std::tuple{&e_forced_ventilation_time, "e_forced_ventilation_time",
                       "Время включения приточной противодымной вентиляции, с", 1134}}) {
        *edit = new Tj_fr_gb_edit(th_const);
        (*edit)->setObjectName(QLatin1String(name));
        (*edit)->gb_caption->setTitle(QString::fromUtf8(caption));
        (*edit)->check_kind = 105;
        (*edit)->setProperty(kHelpProperty, help);
        (*edit)->hide();
        pageLayouts[pgConst]->addWidget(*edit);
      }
    }
    auto* e = new Tfr_gb_edit_cb_(pages[d.page]);
    e->setObjectName(QLatin1String(d.name));
    e->gb_caption->setTitle(QString::fromUtf8(d.caption));
    e->set_default(QString::fromUtf8(d.unit), d.value);
    e->check_kind = d.check_kind;
    e->setProperty(kHelpProperty, d.help);
    // the completeness coefficient starts empty: the empirical relations decide it
    if (QLatin1String(d.name) != QLatin1String("e_completeness_combustion_coeff"))
      e->e_text->setText(e->default_text());
    pageLayouts[d.page]->addWidget(e);
    // Filled once per table entry, in table order, which is what load_controls counts on when it
    // pairs the two by index.
    parameter_edits.push_back(e);
  }
  parameter_edit("e_extraction_vent_delay")->hide();
  parameter_edit("e_forced_vent_delay")->hide();
  // The stretch takes up the free height below the last edit, so the edits stay together at the
  // top of a tall page.
  for (QVBoxLayout* l : pageLayouts) l->addStretch(1);

  auto* reportLayout = new QVBoxLayout(th_report);
  after_calc = kv_build_after_calc_mode(th_report);
  kv_take_widgets(*this, after_calc);
  reportLayout->addWidget(p_after_calc_mode);
  auto* l_level_caption = new QLabel(QStringLiteral(" Настройка отчёта"), th_report);
  l_level_caption->setObjectName(QStringLiteral("p_level_caption"));
  reportLayout->addWidget(l_level_caption);
  fr_zon_model_report_1 = new Tfr_zon_model_report_(th_report);
  fr_zon_model_report_1->setObjectName(QStringLiteral("fr_zon_model_report_1"));
  reportLayout->addWidget(fr_zon_model_report_1, 1);

  // rooms over the openings of the selected room; all openings on their own page
  auto* placementLayout = new QVBoxLayout(th_placement);
  placementLayout->setContentsMargins(0, 0, 0, 0);
  auto* placementSplitter = new QSplitter(Qt::Vertical, th_placement);
  placementLayout->addWidget(placementSplitter);
  // A widget made with the splitter as its parent joins it at once, so the order of creation puts
  // the rooms above their openings.
  sg_placement = add_table(placementSplitter, "sg_placement", QStringLiteral("Список помещений"));
  sg_sub_embrasure = add_table(placementSplitter, "sg_sub_embrasure",
                               QStringLiteral("Список проёмов, связанных с выделенным помещением"));
  auto* embrasureLayout = new QVBoxLayout(th_embrasure);
  embrasureLayout->setContentsMargins(0, 0, 0, 0);
  sg_embrasure = add_table(th_embrasure, "sg_embrasure", QStringLiteral("Список проёмов"));
  embrasureLayout->addWidget(sg_embrasure);
  zon_set_placement_header(sg_placement);
  zon_set_embrasure_header(sg_sub_embrasure);
  zon_set_embrasure_header(sg_embrasure);
  // empty until filled: the openings of the selected room come with the room commands
  for (Tj_fr_sg_control_* t : {sg_placement, sg_sub_embrasure, sg_embrasure}) t->set_data_visible(false);
  build_lists();
  build_scheme_page();

  // hazard dynamics: the table and seven charts, and right of a splitter the rooms shown
  auto* ofpLayout = new QVBoxLayout(th_data_ofp);
  ofpLayout->setContentsMargins(0, 0, 0, 0);
  auto* ofpSplitter = new QSplitter(Qt::Horizontal, th_data_ofp);
  ofpLayout->addWidget(ofpSplitter);
  pc_data_ofp = new QTabWidget(ofpSplitter);
  pc_data_ofp->setObjectName(QStringLiteral("pc_data_ofp"));
  add_help_page(pc_data_ofp, "th_data", QStringLiteral("Таблица динамики ОФП"));
  const struct {
    const char* page;
    const char* chart;
    const char* caption;
  } chartPages[7] = {{"th_t", "c_t", "Температура, °C"},   {"th_dm", "c_dm", "Оптическая плотность дыма"},
                     {"th_o2", "c_o2", "  O2"},            {"th_co", "c_co", "  CO"},
                     {"th_co2", "c_co2", " CO2"},          {"th_hcl", "c_hcl", "  HCl"},
                     {"th_zd", "c_zd", "Расстояние от пола до дыма, м"}};
  // charts[k] follows the order of chartPages. A page inserted before the last one would move
  // c_zd, which is taken by the fixed index 6 below.
  for (int k = 0; k < 7; ++k) {
    QWidget* page = add_help_page(pc_data_ofp, chartPages[k].page, QString::fromUtf8(chartPages[k].caption));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    charts[k] = new QChartView(page);
    charts[k]->setObjectName(QLatin1String(chartPages[k].chart));
    pageLayout->addWidget(charts[k]);
  }
  c_zd = charts[6];
  clp_placement = new Tj_fr_gb_clb_(ofpSplitter);
  clp_placement->setObjectName(QStringLiteral("clp_placement"));
  clp_placement->gb->setTitle(QStringLiteral("Список помещений для отображения"));
  ofpSplitter->addWidget(pc_data_ofp);
  ofpSplitter->addWidget(clp_placement);
  // Only the charts grow with the window, and the room list keeps its width. The list is part 1 of
  // the splitter, the index also used when its width is read back.
  ofpSplitter->setStretchFactor(0, 1);
  ofpSplitter->setStretchFactor(1, 0);
  placement_list_width = KvScaled(kPlacementListWidth, this);
  ofpSplitter->setSizes({KvScaled(400, this), placement_list_width});
  // a page never shown lays nothing out: the width the user left is kept here
  connect(ofpSplitter, &QSplitter::splitterMoved, this, [this, ofpSplitter] {
    if (ofpSplitter->isVisible()) placement_list_width = ofpSplitter->sizes().value(1);
  });
  build_result_pages();
  connect_commands();
  connect_room_commands();

  auto* sharedLayout = new QVBoxLayout(th_shared);
  sharedLayout->setContentsMargins(0, 0, 0, 0);
  fr_shared_1 = new Tfr_shared_(th_shared);
  fr_shared_1->setObjectName(QStringLiteral("fr_shared_1"));
  sharedLayout->addWidget(fr_shared_1);

  // calc is null until this line. Whatever the constructor calls earlier, such as
  // rb_geom_comb_subst_Click, can't use it.
  calc = std::make_unique<Raraduru_zon_model_calc>();
  calc->db = pg_db;
  calc->substances = combustible_substances;

  // report options: the end second defaults to the longest fire
  if (fr_zon_model_report_1->e_sectionNumber->e_text->text().isEmpty())
    fr_zon_model_report_1->e_sectionNumber->e_text->setText(QStringLiteral("2.2.1"));
  const Tfr_gb_edit_cb_* maxTime = parameter_edit("e_max_calc_time_second");
  // The report's end second takes its default from the longest fire time, 1800 in the table, so
  // changing the table entry changes both.
  fr_zon_model_report_1->e_endSecond->set_default(QStringLiteral(" с"), maxTime->default_value);
  fr_zon_model_report_1->e_endSecond->e_text->setText(maxTime->default_text());

  // Connected only now, since a QTabWidget already reports a page change when its first page is
  // added, and the handler needs pages that were not yet made at that point.
  connect(pc_zon_model, &QTabWidget::currentChanged, this, [this] {
    pc_zon_modelChange();
    if (pc_zon_model->currentWidget() == th_data_ofp) sg_data_select();
  });
  connect(pc_calc, &QTabWidget::currentChanged, this, [this] { pc_zon_modelChange(); });
  pc_zon_model->setCurrentWidget(th_calc);
  pc_calc->setCurrentWidget(th_fire);
  calc_control->bb_export->setVisible(integral_permitted());
  bb_yes_no->hide();
}

// Defined here, where Raraduru_zon_model_calc is a complete type, as the unique_ptr holding calc
// needs when it deletes the object.
Tfr_zon_model_::~Tfr_zon_model_() = default;

// Returns null for an unknown name. The callers pass fixed names and use the result without a
// check, so renaming a table entry means changing those calls too.
Tfr_gb_edit_cb_* Tfr_zon_model_::parameter_edit(const char* name) const {
  for (Tfr_gb_edit_cb_* e : parameter_edits)
    if (e->objectName() == QLatin1String(name)) return e;
  return nullptr;
}

// Four values in a fixed order that apply_ui_state reads back by position: main page, parameter
// page, dynamics page and the width of the room list.
QVector<int32_t> Tfr_zon_model_::ui_state() const {
  return {pc_zon_model->currentIndex(), pc_calc->currentIndex(), pc_data_ofp->currentIndex(),
          placement_list_width};
}

void Tfr_zon_model_::apply_ui_state(const QVector<int32_t>& values) {
  // A shorter list is ignored as a whole rather than applied in part.
  if (values.size() < 4) return;
  const bool pages = set_page_checked(pc_zon_model, values[0]);
  const bool calcPages = set_page_checked(pc_calc, values[1]);
  set_page_checked(pc_data_ofp, values[2]);
  // Tells open to leave the tabs alone for the first calculation. A restored dynamics page doesn't
  // count, since open never resets that one.
  ui_state_restored = pages || calcPages;
  // A width of zero or above the scaled maximum is dropped and the current one stays.
  if (values[3] > 0 && values[3] <= KvScaled(kPlacementListMaxWidth, this)) {
    auto* splitter = qobject_cast<QSplitter*>(clp_placement->parentWidget());
    placement_list_width = values[3];
    clp_placement->resize(values[3], clp_placement->height());
    // The first part is passed with its present size, so only the list's share is asked to change.
    if (splitter) splitter->setSizes({splitter->sizes().value(0), values[3]});
  }
}

// Called when a load has failed. calc_id is already set by then, so without this open could take
// its shortcut for the unchanged calculation and show contents that were never loaded.
void Tfr_zon_model_::forget_stamps() {
  forget_view_stamps(change_stamps);
  for (QString& s : calc->loaded_stamp) s = QStringLiteral("-1");
}

bool Tfr_zon_model_::load_for_view() {
  // The stamps are built again on each attempt, and data_loaded says whether the hazard dynamics
  // are wanted too. False means the user gave up after a failure.
  return load_with_retry([this] { return calc->load(calc_id, data_loaded, load_stamps(change_stamps)); },
                         kLoadFailedText);
}

// Shows a stored calculation read-only. Loading comes before the controls, and the controls before
// the tables and page restoring, because each step reads what the one before it left in calc. An
// unchanged calculation returns early, and a load given up by the user leaves the frame hidden.
void Tfr_zon_model_::open(const QString& id, const TFileChanges& stamps) {
  // 1.-2.
  if (combustible_substances && combustible_substances->item_count == 0) combustible_substances->load();
  pc_zon_modelChange();
  scheme_ready = false;
  editing = false;
  open_cancelled = false;
  // 3.
  show_share_page(fr_shared_1, pc_zon_model, th_shared, id);
  // 4. the same calculation unchanged: only the scheme again (the fifth stamp not compared)
  if (id == calc_id && same_view_stamps(stamps, change_stamps) && read_only) {
    // The controls still hold this calculation, so they are not filled again. The condition
    // includes read_only because after an edit they may show unsaved values, and then the full
    // load runs.
    show_scheme();
    pc_zon_modelChange();
    return;
  }
  // 5. pages restored from the last run stay
  if (calc_id.isEmpty() && !ui_state_restored) {
    pc_zon_model->setCurrentWidget(th_calc);
    pc_calc->setCurrentWidget(th_fire);
  }
  // 6.
  change_stamps = stamps;
  // Stays off for viewing; load_controls turns it on only for a calculation without an id.
  write_back = false;
  placements_loaded = false;
  calc_id = id;
  read_only = true;
  bb_yes_no->hide();
  calc_control->show();
  // 7.
  const int page = pc_zon_model->currentIndex();
  // The dynamics are asked for only when their page is the current one. The page index was noted
  // just before, since hiding tabs further down can make the tab widget move to another page.
  data_loaded = pc_zon_model->currentWidget() == th_data_ofp;
  data_table_built = false;
  // Charts need drawing only if their data is about to be loaded.
  charts_dirty = data_loaded;
  // 8. Cancel: nothing half loaded stays to be shown on reselecting, and the program
  // closes through its main window, which asks first
  if (!load_for_view()) {
    forget_stamps();
    open_cancelled = true;
    hide();
    // The close waits for the event loop, so it runs after open has returned and not in the middle
    // of it. Passing the window as context drops the call if the window is gone by then.
    if (QWidget* w = main_window(owner_form)) QTimer::singleShot(0, w, [w] { w->close(); });
    return;
  }
  // 9.-10.
  const int32_t status = calc->param.id_last_status;
  // The result pages need a status above 1, the report page exactly 3 or 5. Status 2 thus shows
  // the results without the reports, 3 shows both, and 1 shows neither.
  for (QWidget* p : {th_data_ofp, th_data_res, th_event}) set_page_visible(pc_zon_model, p, status > 1);
  load_controls();
  // 12.
  set_page_visible(pc_zon_model, th_files_report_options, status == 3 || status == 5);
  if (status == 3 || status == 5) fill_report_orders();
  // 13.
  show_calc_status(2, status, sec_to_time_str(calc->param.fire_time_second),
                   sec_to_time_str(calc->param.calc_time_second));
  // 14.
  if (status > 1) {
    sg_data_res_select();
    sg_event_select();
  }
  // Goes back to the page that was open before the load, unless this calculation's status has
  // hidden it.
  if (page < pc_zon_model->count() && pc_zon_model->isTabVisible(page)) pc_zon_model->setCurrentIndex(page);
  pc_zon_modelChange();
  // The current page may not have changed, in which case no signal came, so the dynamics page is
  // filled by a direct call.
  if (pc_zon_model->currentWidget() == th_data_ofp) sg_data_select();
}

// Starts an edit of a stored calculation or, with an empty id, of a new one. Both ways meet at
// load_controls, so calc must be in its final state by then: cleared in place for a new
// calculation, loaded for a stored one.
void Tfr_zon_model_::edit_calc(const QString& id, const QString& parent, const TFileChanges& stamps) {
  if (combustible_substances && combustible_substances->item_count == 0) combustible_substances->load();
  pc_zon_modelChange();
  scheme_ready = false;
  fr_shared_1->FileId = id;
  set_page_visible(pc_zon_model, th_shared, false);
  change_stamps = stamps;
  calc_id = id;
  parent_id = parent;
  read_only = false;
  write_back = false;
  reload_tree = false;
  editing = true;
  if (calc_id.isEmpty()) {
    // calc is reused between calculations, so a new one must drop the rooms, openings, ids and
    // substance of the last one shown. The numeric parameters are left here, as load_controls puts
    // the default texts into their edits.
    e_name->e_text->clear();
    re_description->re_text->clear();
    rb_after_calc_mode_NOTIFY->setChecked(true);
    calc->clear_placements();
    calc->clear_embrasures();
    calc->param.id.clear();
    calc->param.id_combustible_substance.clear();
    calc->param.id_parent = parent_id;
    calc->param.combustible_substance_index = -1;
    // Below 1, so load_controls offers the whole substance catalogue and not a stored name.
    calc->param.id_last_status = -1;
    pc_zon_model->setCurrentWidget(th_calc);
    pc_calc->setCurrentWidget(th_fire);
  } else if (!calc->load(calc_id, false, load_stamps(change_stamps))) {
    // the load showed its error; the object holds cleared rooms or another calculation,
    // and a save would wipe the stored one with it: end the edit as Cancel does
    forget_stamps();
    end_edit();
    return;
  }
  bb_yes_no->show();
  calc_control->hide();
  // Results and reports belong to the stored state, so their pages are put away while the input is
  // being changed.
  for (QWidget* page : {th_data_ofp, th_data_res, th_event, th_files_report_options})
    set_page_visible(pc_zon_model, page, false);
  // The page open until now may be one of those just hidden; the first page is shown instead.
  if (!pc_zon_model->isTabVisible(pc_zon_model->currentIndex())) pc_zon_model->setCurrentIndex(0);
  load_controls();
  pc_zon_modelChange();
}

// Fills the widgets from calc, sets their mode and then loads the report options. The tables and
// the substance come first, and the parameter texts have to be in place before apply_mode, which
// may replace the step's text. keep_section_title is held on for the whole run.
void Tfr_zon_model_::load_controls() {
  // 1.
  keep_section_title = true;
  sg_placement_select();
  sg_embrasure_select();
  // 2.
  {
    // Setting the box from stored data is not a change by the user, so its signals are held back.
    const QSignalBlocker quiet(FirePlacementContainsAUP);
    FirePlacementContainsAUP->setChecked(calc->param.fire_extinguishing_device);
  }
  // 3.-4. a calculated calculation whose load left the catalogue shows its stored name
  {
    const TParam& p = calc->param;
    const Raraduru_combustible_substances* list = calc->substances;
    const int found = list && p.combustible_substance_index >= 0 ? list->index_of_number(p.combustible_substance_index)
                                                                 : -1;
    QComboBox* loads = cb_name_combustible_substance->cb;
    const QSignalBlocker quiet(loads);
    loads->clear();
    // The catalogue is listed when editing, for a calculation not yet run, or when its substance
    // is still found. Otherwise the box holds just the stored name: a viewed calculation with
    // status 3 whose substance number is missing shows that one entry. In edit mode a missing
    // substance leaves the box with nothing selected.
    if (!read_only || p.id_last_status < 1 || found >= 0) {
      for (int i = 0; list && i < list->item_count; ++i) loads->addItem(list->items[i].name);
      loads->setCurrentIndex(found);
    } else {
      loads->addItem(p.name_combustible_substance);
      loads->setCurrentIndex(0);
    }
    // Remembers which load of the catalogue the box was filled from; 0 stands for no catalogue.
    substances_tick = list ? list->load_time : 0;
    show_substance_params();
  }
  // 5.
  const TParam& p = calc->param;
  re_description->re_text->clear();
  if (!calc_id.isEmpty()) {
    e_name->e_text->setText(p.name);
    if (!p.description.isEmpty()) re_description->re_text->setPlainText(p.description);
    // Entry k of the table describes edit k. Two entries leave the common path: the longest fire
    // time has no double member, and the step is written by QString::number, which gives 0.00001
    // as 1e-05.
    for (size_t k = 0; k < parameter_edits.size(); ++k) {
      const TzonParamEdit& d = kParamEdits[k];
      QLineEdit* text = parameter_edits[k]->e_text;
      if (!d.member) text->setText(QString::number(p.max_calc_time_second));
      else if (d.member == &TParam::count_step) text->setText(QString::number(p.count_step));
      else text->setText(float_to_str(p.*d.member));
    }
    // The whole room is the starting choice, and a stored size above zero replaces it below. If
    // several sizes are stored, the last one checked wins, so length and width go before radius
    // and radius before spill square.
    rb_geom_comb_subst_is_all_placement->setChecked(true);
    // isHidden asks whether the button itself was hidden. isVisible would also be false while its
    // page is not on show, and the stored choice would then be lost.
    if (!rb_geom_comb_subst_is_spill_square->isHidden() && p.spill_square > 0) {
      rb_geom_comb_subst_is_spill_square->setChecked(true);
      e_s->e_text->setText(QString::number(p.spill_square));
    }
    if (!rb_geom_comb_subst_is_radius->isHidden() && p.geom_comb_subst_radius > 0) {
      rb_geom_comb_subst_is_radius->setChecked(true);
      e_r->e_text->setText(QString::number(p.geom_comb_subst_radius));
    }
    if (!rb_geom_comb_subst_is_w_l->isHidden() && p.geom_comb_subst_l > 0) {
      rb_geom_comb_subst_is_w_l->setChecked(true);
      e_l->e_text->setText(QString::number(p.geom_comb_subst_l));
      e_w->e_text->setText(QString::number(p.geom_comb_subst_w));
    }
    // setChecked doesn't send clicked, so the size edits are matched to the choice by hand.
    rb_geom_comb_subst_Click();
    e_extraction_ventilation_time->e_text->setText(float_to_str(p.extraction_ventilation_time));
    e_forced_ventilation_time->e_text->setText(float_to_str(p.forced_ventilation_time));
    cb_is_linear_speed_crop2_10min->setChecked(p.is_linear_speed_crop2_10min);
    after_calc.show(p.after_calc_mode);
  } else {
    e_name->e_text->clear();
    rb_after_calc_mode_NOTIFY->setChecked(true);
    rb_geom_comb_subst_is_all_placement->setChecked(true);
    rb_geom_comb_subst_Click();
    // The completeness coefficient is left out here for the same reason as in the constructor, so
    // its edit doesn't get the default text.
    for (Tfr_gb_edit_cb_* e : parameter_edits)
      if (e->objectName() != QLatin1String("e_completeness_combustion_coeff")) e->e_text->setText(e->default_text());
    // calc still carries the report options of the calculation shown before, and a new one must
    // not inherit its section title.
    calc->param.report_format_record.sectionTitle.clear();
  }
  // 6.
  apply_mode();
  // 7.
  fr_zon_model_report_1->read_only = read_only;
  fr_zon_model_report_1->set_owner_form(owner_form);
  // A new calculation has its values only in the controls, so writing back is turned on before
  // controls_to_calc. The report options are loaded after that step, because load_format is also
  // given calc.
  if (calc_id.isEmpty()) write_back = true;
  controls_to_calc();
  fr_zon_model_report_1->load_format(calc->param.report_format_record, calc.get());
  // 8.
  keep_section_title = false;
  // 9.
  arrange_bars();
}

// Switches the controls between viewing and editing. Text edits become read-only, so their text
// can still be selected and copied, while boxes and lists are disabled.
void Tfr_zon_model_::apply_mode() {
  const bool R = read_only;
  e_name->e_text->setReadOnly(R);
  re_description->re_text->setReadOnly(R);
  for (Tfr_gb_edit_cb_* e : parameter_edits) e->e_text->setReadOnly(R);
  for (Tj_fr_gb_edit* e : {e_forced_ventilation_time, e_extraction_ventilation_time, e_l, e_w, e_r, e_s})
    e->e_text->setReadOnly(R);
  for (QWidget* w : {static_cast<QWidget*>(FirePlacementContainsAUP), static_cast<QWidget*>(cb_name_fire_placement),
                     static_cast<QWidget*>(cb_name_combustible_substance),
                     p_combustible_substance_geom,
                     static_cast<QWidget*>(cb_is_linear_speed_crop2_10min), p_after_calc_mode})
    w->setEnabled(!R);
  // the step is the user's only with its access key, and set back in edit mode
  Tfr_gb_edit_cb_* step = parameter_edit("e_count_step");
  const TkvUserAccess* access = KvApplication() ? KvApplication()->UserAccess() : nullptr;
  const bool stepKey = access && access->HasKey(QStringLiteral("FF_RET_IMODEL_CALC_STEP"));
  // Runs after the loop above has unlocked the step together with the other edits, and locks it
  // again without the key. The text goes back to the default even with the key: a stored step of
  // 0.001 shows as 0.00001 once the edit starts. load_controls therefore calls this after filling
  // the texts and before controls_to_calc.
  if (!R) {
    step->e_text->setReadOnly(!stepKey);
    step->e_text->setText(step->default_text());
  }
}

// Decides which ways of giving the burning area are offered for the current substance and fire
// room, then brings the size edits and calc into line with the choice.
void Tfr_zon_model_::update_geom_comb_subst_modes() {
  const TParam& p = calc->param;
  const int substance = calc->substances && p.combustible_substance_index >= 0
                            ? calc->substances->index_of_number(p.combustible_substance_index)
                            : -1;
  const bool fireRoom = calc->index_of_placement_number(p.fire_placement_number) >= 0;
  const auto offer = [](QRadioButton* rb, bool shown) {
    if (!shown) rb->setChecked(false);
    rb->setVisible(shown);
  };
  // Sizes are offered only when the substance is found in the catalogue and the fire room exists;
  // with either missing just the whole room remains on offer.
  if (substance < 0 || !fireRoom) {
    offer(rb_geom_comb_subst_is_radius, false);
    offer(rb_geom_comb_subst_is_spill_square, false);
    offer(rb_geom_comb_subst_is_w_l, false);
  } else {
    // A negative linear speed marks a liquid, which is described by its spill square. With a speed
    // of zero or more the radius and the length with width are offered instead.
    const bool liquid = calc->substances->items[substance].lin_speed < 0;
    offer(rb_geom_comb_subst_is_spill_square, liquid);
    offer(rb_geom_comb_subst_is_radius, !liquid);
    offer(rb_geom_comb_subst_is_w_l, !liquid);
  }
  // a hidden choice unchecked leaves the whole room
  if (!rb_geom_comb_subst_is_radius->isChecked() && !rb_geom_comb_subst_is_spill_square->isChecked() &&
      !rb_geom_comb_subst_is_w_l->isChecked())
    rb_geom_comb_subst_is_all_placement->setChecked(true);
  rb_geom_comb_subst_Click();
  // Comes last, so calc receives the choice as it stands after the buttons were changed.
  controls_to_calc();
}

// Hides all four size edits and then shows those of the checked choice. It touches widgets only,
// since the constructor calls it before calc is made.
void Tfr_zon_model_::rb_geom_comb_subst_Click() {
  for (QWidget* panel : {p_l, p_w, p_r, p_s}) panel->hide();
  bool sized = true;
  if (rb_geom_comb_subst_is_radius->isChecked()) p_r->show();
  else if (rb_geom_comb_subst_is_spill_square->isChecked()) p_s->show();
  else if (rb_geom_comb_subst_is_w_l->isChecked()) {
    p_l->show();
    p_w->show();
  } else sized = false;
  // The height is fixed, so the panel doesn't shrink by itself when the edits are hidden: 95
  // leaves room for a row of sizes, 54 is enough for the buttons alone, both scaled to the screen.
  p_combustible_substance_geom->setFixedHeight(KvScaled(sized ? 95 : 54, this));
}

int32_t Tfr_zon_model_::selected_placement() const { return kv_selected_record(sg_placement, calc->placement_count()); }

// Runs on each page change of both tab widgets and by direct call from open and edit_calc, as
// setting the page already shown sends no signal.
void Tfr_zon_model_::pc_zon_modelChange() {
  const QWidget* page = pc_zon_model->currentWidget();
  // The scheme is drawn on arrival at its page, so the other pages don't pay for it.
  if (page == th_shema) show_scheme_if_needed(true);
  // The calculation page has no help number of its own, so the inner page decides: with the
  // physical constants open the frame's number becomes 1123. A page made without a number gives 0.
  if (page == th_calc) page = pc_calc->currentWidget();
  setProperty(kHelpProperty, page ? page->property(kHelpProperty).toInt() : 0);
}

// Cancel writes nothing back and reads nothing again; it just ends the edit.
void Tfr_zon_model_::bb_yes_nobb_noClick() { end_edit(); }

// Shared by Cancel and by a failed load in edit_calc. editing is cleared before notify_changed, so
// whoever reacts to it already finds the edit finished.
void Tfr_zon_model_::end_edit() {
  editing = false;
  notify_changed();
}
