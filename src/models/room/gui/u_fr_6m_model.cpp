/*
 * Shows one room fire calculation in a tabbed frame, either for viewing or for editing. Both open
 * and edit_calc load the data class calc, and fill_controls then copies calc->params into the
 * widgets. On the way back, a change by the user sets dirty and collect_inputs copies the whole
 * form into calc->params, validates it and refreshes the error page. The flags read_only and
 * loading hold back that return path while the program itself writes the widgets, so they must be
 * right before any text is set. Saving runs the field checks first, then one last collect_inputs,
 * then calc->save. A one-second timer watches the shared substance catalogue and refills the load
 * grid when its load time changes.
 */
#include "models/room/gui/u_fr_6m_model.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "calc/kv_calcstatus.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_editorlists.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "models/legacy/u_j_symbols.h"
#include "models/room/gui/u_fr_6m_model_report.h"
#include "models/room/u_rudoded_6m_model.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/plugin/kv_fr_shared.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace {

Tj_fr_gb_edit* make_plain_edit(QWidget* parent, const char* name, const QString& caption, const QString& text,
                               int check, int help) {
  Tj_fr_gb_edit* edit = kv_make_plain_edit(parent, name, caption, check, help);
  // The text goes in before build_pages connects any handler to the edit, so a starting value
  // never counts as a change by the user.
  edit->e_text->setText(text);
  return edit;
}

// A panel that holds one titled edit (the stored form shows and hides the panels).
QWidget* edit_panel(QWidget* parent, const char* name, QWidget* edit) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QLatin1String(name));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  // The edit was made with another parent, so it moves under the panel here. From then on, hiding
  // the panel hides the edit with its title, and the handlers switch the p_ panels without
  // touching the edits inside them.
  edit->setParent(panel);
  layout->addWidget(edit);
  return panel;
}

// Qt makes radio buttons exclusive among the children of one parent. The parent passed here
// therefore has to be the group box of that one choice; two choices under one parent would switch
// each other off.
QRadioButton* radio(QWidget* parent, QLayout* layout, const char* name, const QString& caption) {
  auto* rb = new QRadioButton(caption, parent);
  rb->setObjectName(QLatin1String(name));
  layout->addWidget(rb);
  return rb;
}

QLabel* caption_panel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setStyleSheet(QStringLiteral("color: green"));
  return label;
}

// Checks a radio button of an exclusive group, or unchecks it.
void set_radio(QRadioButton* rb, bool checked) {
  if (checked) {
    rb->setChecked(true);
    return;
  }
  // Qt does not let the checked button of an exclusive group be unchecked directly, so exclusivity
  // is lifted for the moment of the change. It has to come back on, or later clicks could leave
  // both buttons of the pair checked.
  rb->setAutoExclusive(false);
  rb->setChecked(false);
  rb->setAutoExclusive(true);
}

// Returns false for a blank text or one that str_to_float refuses, and value then keeps what the
// caller put there. Callers rely on this: some start from 0, and e_spill_squaree_textChange passes
// a variable that already holds width times length.
bool text_number(const QLineEdit* edit, double& value) {
  const QString text = edit->text().trimmed();
  if (text.isEmpty()) return false;
  try {
    value = str_to_float(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}


}  // namespace

void room_error_box(const QString& text) {
  KvMessageBox(TkvMessageKind::Error, text, KvApplicationTitle(), QMessageBox::Ok);
}

void room_information(const QString& text) {
  KvMessageBox(TkvMessageKind::Information, text, KvApplicationTitle(), QMessageBox::Ok);
}

// Builds the frame in dependency order: the data class and its database link, the top bar, the
// tabs, and then the contents that need those tabs as parents. The frame ends up read-only with
// the Save and Cancel bar hidden, which is the viewing state until edit_calc is called.
Tfr_6m_model_::Tfr_6m_model_(QWidget* parent) : TkvLegacyEditorFrame(parent) {
  setObjectName(QStringLiteral("fr_6m_model_"));
  // the report dialog exists once; made here when the program has not made it
  kv_6m_model_report_dialog(this);
  write_right = true;
  catalogue_tick = 0;
  all_selected = false;
  clicked_row = clicked_col = 0;
  // Stays true until the pages, grids and share page exist, so a handler that fires during
  // building cannot copy a half-built form into calc.
  loading = true;
  calc = std::make_unique<Raraduru_6m_model_calc>();
  calc->db = pg_db;
  calc->catalogue = combustible_substances;
  // The catalogue lives outside this frame and may be absent. It gets the database connection here
  // just when it has none yet, so a connection set elsewhere is kept.
  if (combustible_substances && !combustible_substances->db) combustible_substances->db = pg_db;
  // the room model has no export
  const TkvEditorTop top = kv_build_editor_top(this, QStringLiteral("<нет экспорта>"));
  p_main = top.p_main;
  bb_yes_no = top.bb_yes_no;
  QVBoxLayout* mainLayout = top.main_layout;
  calc_control->bb_export->hide();
  kv_set_help_context(calc_control->bb_start, 1246);
  connect(calc_control->bb_start, &QPushButton::clicked, this, [this] { calc_controlbb_startClick(); });
  bb_yes_no->setFixedHeight(KvScaled(25, this));
  kv_set_help_context(bb_yes_no->bb_yes, 1242);
  kv_set_help_context(bb_yes_no->bb_no, 1017);
  connect(bb_yes_no->bb_yes, &QPushButton::clicked, this, [this] { bb_yes_nobb_yesClick(); });
  connect(bb_yes_no->bb_no, &QPushButton::clicked, this, [this] { bb_yes_nobb_noClick(); });

  pc_6m_model = new QTabWidget(p_main);
  pc_6m_model->setObjectName(QStringLiteral("pc_6m_model"));
  kv_set_help_context(pc_6m_model, 1111);
  mainLayout->addWidget(pc_6m_model, 1);
  th_calc = kv_add_help_page(pc_6m_model, "th_calc", QStringLiteral("Расчёт"), 1151);
  th_data_res = kv_add_help_page(pc_6m_model, "th_data_res", QStringLiteral("Результаты"), 1239);
  th_error = kv_add_help_page(pc_6m_model, "th_error", QStringLiteral("Ошибки"), 1238);
  th_files_report_options = kv_add_help_page(pc_6m_model, "th_files_report_options", QStringLiteral("Отчёты"), 1237);
  th_shared = kv_add_help_page(pc_6m_model, "th_shared", QStringLiteral("Доступ к файлу"), 0);
  pc_calc = add_page_control(th_calc, "pc_calc");
  th_fire = kv_add_help_page(pc_calc, "th_fire", QStringLiteral("Параметры пожара"), 1226);
  th_comb = kv_add_help_page(pc_calc, "th_comb", QStringLiteral("Параметры горючих нагрузок"), 1227);
  th_report = kv_add_help_page(pc_calc, "th_report", QStringLiteral("Уведомления и отчёты"), 1237);

  build_pages();
  build_load_grid();
  build_result_grids();

  auto* sharedLayout = new QVBoxLayout(th_shared);
  sharedLayout->setContentsMargins(0, 0, 0, 0);
  fr_shared_1 = new Tfr_shared_(th_shared);
  fr_shared_1->setObjectName(QStringLiteral("fr_shared_1"));
  sharedLayout->addWidget(fr_shared_1);

  pc_6m_model->setCurrentWidget(th_calc);
  pc_calc->setCurrentWidget(th_fire);
  read_only = true;
  bb_yes_no->hide();
  loading = false;

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // Starts last because a tick can lead to refresh_load_grid, which needs the grid built above.
  Timer1->start();
}

// Defined in the source file, where the full type behind calc is known; the smart pointer needs
// that type to delete the object.
Tfr_6m_model_::~Tfr_6m_model_() = default;

// Fills the three input tabs: fire parameters, fire loads, and notices with report settings.
// Starting texts and checks are set before the handlers are connected, and the panels hidden here
// match the radio buttons checked here. Changing a starting choice means changing the matching
// hide calls too.
void Tfr_6m_model_::build_pages() {
  // "Параметры пожара" scrolls: the stored form is taller than most write panels
  auto* fireOuter = new QVBoxLayout(th_fire);
  fireOuter->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(th_fire);
  scroll->setObjectName(QStringLiteral("sb_fire"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  fireOuter->addWidget(scroll);
  auto* fire = new QWidget(scroll);
  fire->setObjectName(QStringLiteral("p_fire"));
  scroll->setWidget(fire);
  auto* fireLayout = new QVBoxLayout(fire);

  e_name = make_plain_edit(fire, "e_name", QStringLiteral("Наименование расчёта"), QString(), 0, 1228);
  fireLayout->addWidget(e_name);
  re_description = new Tj_fr_gb_richedit_(fire);
  re_description->setObjectName(QStringLiteral("re_description"));
  re_description->gb_caption->setTitle(QStringLiteral("Заметки по расчёту"));
  re_description->setFixedHeight(KvScaled(80, this));
  fireLayout->addWidget(re_description);
  connect(re_description->re_text, &QTextEdit::textChanged, this, [this] {
    // at most 996 characters, as the stored form allows
    QTextEdit* text = re_description->re_text;
    const QString plain = text->toPlainText();
    // Setting the shortened text fires textChanged again, so this handler runs a second time
    // inside the first. With 1000 characters the first pass cuts to 996, and the second finds 996,
    // which is not above the limit, and stops. A cut to more than the tested limit would never
    // end.
    if (plain.size() > 996) text->setPlainText(plain.left(996));
  });

  fireLayout->addWidget(caption_panel(fire, "p_size_caption", QStringLiteral(" Размеры помещения")));
  gb_area_or_length = new QGroupBox(QStringLiteral("Способ задания геометрии пола"), fire);
  gb_area_or_length->setObjectName(QStringLiteral("gb_area_or_length"));
  auto* geomLayout = new QHBoxLayout(gb_area_or_length);
  rb_rectangle = radio(gb_area_or_length, geomLayout, "rb_rectangle", QStringLiteral("прямоугольный"));
  rb_area = radio(gb_area_or_length, geomLayout, "rb_area",
                  QStringLiteral("произвольной формы (приводится к круговому)"));
  rb_rectangle->setChecked(true);
  fireLayout->addWidget(gb_area_or_length);
  e_length = make_plain_edit(fire, "e_length", QStringLiteral("Длина, м"), QStringLiteral("0"), 102, 1232);
  e_width = make_plain_edit(fire, "e_width", QStringLiteral("Ширина, м"), QStringLiteral("0"), 102, 1232);
  e_area = make_plain_edit(fire, "e_area", QStringLiteral("Площадь, м") + sup_2, QStringLiteral("0"), 102, 1232);
  e_height = make_plain_edit(fire, "e_height", QStringLiteral("Высота помещения (от пола), м"), QStringLiteral("3"),
                             102, 1232);
  const _RARADURU_6M_MODEL_DEFAULTS_ d{};
  // Built without the def helper used further down, because def puts its edit straight into the
  // page layout, while this one goes into a panel that shares a row with the height.
  e_free_volume_percent =
      kv_make_default_edit(fire, {"e_free_volume_percent", QStringLiteral("Процент свободного объёма, %"),
                                  QStringLiteral("%"), double(d.default_free_volume_percent), 102, 1232, {}});
  p_length = edit_panel(fire, "p_length", e_length);
  p_width = edit_panel(fire, "p_width", e_width);
  p_area = edit_panel(fire, "p_area", e_area);
  p_height = edit_panel(fire, "p_height", e_height);
  p_free_volume_percent = edit_panel(fire, "p_free_volume_percent", e_free_volume_percent);
  p_area->hide();
  auto* sizeRow1 = new QHBoxLayout();
  sizeRow1->addWidget(p_length);
  sizeRow1->addWidget(p_area);
  sizeRow1->addWidget(p_width);
  fireLayout->addLayout(sizeRow1);
  auto* sizeRow2 = new QHBoxLayout();
  sizeRow2->addWidget(p_height);
  sizeRow2->addWidget(p_free_volume_percent);
  fireLayout->addLayout(sizeRow2);

  gb_work_zone = new QGroupBox(QStringLiteral("Способ задания высоты рабочей зоны"), fire);
  gb_work_zone->setObjectName(QStringLiteral("gb_work_zone"));
  auto* zoneLayout = new QHBoxLayout(gb_work_zone);
  rb_work_zone_level = radio(gb_work_zone, zoneLayout, "rb_work_zone_level", QStringLiteral("Задать"));
  rb_calcule_work_zone_level =
      radio(gb_work_zone, zoneLayout, "rb_calcule_work_zone_level", QStringLiteral("Рассчитать"));
  rb_work_zone_level->setChecked(true);
  fireLayout->addWidget(gb_work_zone);
  e_platform_height =
      make_plain_edit(fire, "e_platform_height", QStringLiteral("Высота площадки, м"), QStringLiteral("0"), 105, 1230);
  e_level_difference = make_plain_edit(fire, "e_level_difference", QStringLiteral("Разность высот пола, м"),
                                       QStringLiteral("0"), 105, 1230);
  p_platform_height = edit_panel(fire, "p_platform_height", e_platform_height);
  p_level_difference = edit_panel(fire, "p_level_difference", e_level_difference);
  p_platform_height->hide();
  p_level_difference->hide();
  auto* zoneRow = new QHBoxLayout();
  zoneRow->addWidget(p_platform_height);
  zoneRow->addWidget(p_level_difference);
  fireLayout->addLayout(zoneRow);
  // Adds each edit to the page as it is made, so the order of the def calls is the order on
  // screen.
  const auto def = [&](const char* name, const QString& caption, const QString& unit, double value, int check,
                       int help) {
    Tfr_gb_edit_cb_* edit = kv_make_default_edit(fire, {name, caption, unit, value, check, help, {}});
    fireLayout->addWidget(edit);
    return edit;
  };
  e_work_zone_level = def("e_work_zone_level", QStringLiteral("Высота рабочей зоны, м"), QStringLiteral("м"),
                          d.default_work_zone_level, 102, 1230);
  e_begin_temperature =
      def("e_begin_temperature", QStringLiteral("Начальная температура воздуха в помещениях, °C"),
          QStringLiteral("°C"), d.default_begin_temperature, 106, 1233);
  e_heat_loss_coeff =
      def("e_heat_loss_coeff", QStringLiteral("Коэффициент теплопотерь"), {}, d.default_heat_loss_coeff, 102, 1231);
  e_reflection_coeff =
      def("e_reflection_coeff", QStringLiteral("Коэффициент отражения предметов на путях эвакуации"), {},
          d.default_reflection_coeff, 102, 1234);
  e_start_illumination = def("e_start_illumination", QStringLiteral("Начальная освещенность, лк"),
                             QStringLiteral("лк"), d.default_start_illumination, 102, 1235);
  e_max_smoke_visibility_distance =
      def("e_max_smoke_visibility_distance", QStringLiteral("Предельная дальность видимости в дыму, м"),
          QStringLiteral(" м"), d.default_max_smoke_visibility_distance, 102, 1236);
  e_specific_heat_isobaric_flue_gas =
      def("e_specific_heat_isobaric_flue_gas",
          QStringLiteral("Удельная изобарная теплоёмкость дымовых газов МДж/(кг*К)"), {}, d.default_specific_heat, 102,
          0);
  fireLayout->addStretch(1);

  // The handlers hang on clicked, which Qt emits for the user's action but not for setChecked.
  // fill_controls can thus set the buttons without running them, and for the same reason it has to
  // set the visibility of the dependent panels itself.
  connect(rb_rectangle, &QRadioButton::clicked, this, [this] { rb_rectangleClick(); });
  connect(rb_area, &QRadioButton::clicked, this, [this] { rb_rectangleClick(); });
  connect(rb_work_zone_level, &QRadioButton::clicked, this, [this] { rb_work_zone_levelClick(); });
  connect(rb_calcule_work_zone_level, &QRadioButton::clicked, this, [this] { rb_work_zone_levelClick(); });
  connect(e_area->e_text, &QLineEdit::textChanged, this, [this] { e_areae_textChange(); });
  connect(e_length->e_text, &QLineEdit::textChanged, this, [this] { e_length_or_width_textChange(); });
  connect(e_width->e_text, &QLineEdit::textChanged, this, [this] { e_length_or_width_textChange(); });
  // the plain and default edits whose change reaches the data class (the name does not)
  for (QLineEdit* text :
       {e_height->e_text, e_platform_height->e_text, e_level_difference->e_text, e_work_zone_level->e_text,
        e_begin_temperature->e_text, e_heat_loss_coeff->e_text, e_reflection_coeff->e_text,
        e_start_illumination->e_text, e_max_smoke_visibility_distance->e_text, e_free_volume_percent->e_text,
        e_specific_heat_isobaric_flue_gas->e_text})
    connect(text, &QLineEdit::textChanged, this, [this] {
      // Both flags are needed. In viewing, fill_controls runs with loading already false and
      // read_only true; in editing it runs with read_only false and loading still true. Without
      // this test, each text set by the program would mark the form dirty and copy fields that are
      // still half old and half new.
      if (read_only || loading) return;
      dirty = true;
      collect_inputs();
    });

  // "Параметры горючих нагрузок"
  auto* combLayout = new QVBoxLayout(th_comb);
  FirePlacementContainsAUP = new QCheckBox(
      QStringLiteral("Помещение очага пожара оборудовано установкой автоматического пожаротушения"), th_comb);
  FirePlacementContainsAUP->setObjectName(QStringLiteral("FirePlacementContainsAUP"));
  combLayout->addWidget(FirePlacementContainsAUP);
  p_cb_is_linear_speed_crop2_10min = new QWidget(th_comb);
  p_cb_is_linear_speed_crop2_10min->setObjectName(QStringLiteral("p_cb_is_linear_speed_crop2_10min"));
  auto* cropLayout = new QVBoxLayout(p_cb_is_linear_speed_crop2_10min);
  cropLayout->setContentsMargins(0, 0, 0, 0);
  cb_is_linear_speed_crop2_10min = new QCheckBox(
      QStringLiteral("Уменьшить линейную скорость распространения пламени в 2 раза"), p_cb_is_linear_speed_crop2_10min);
  cb_is_linear_speed_crop2_10min->setObjectName(QStringLiteral("cb_is_linear_speed_crop2_10min"));
  cropLayout->addWidget(cb_is_linear_speed_crop2_10min);
  combLayout->addWidget(p_cb_is_linear_speed_crop2_10min);
  p_luquid_square = new QWidget(th_comb);
  p_luquid_square->setObjectName(QStringLiteral("p_luquid_square"));
  // the fire-zone edit takes a row of its own: its caption is longer than a shared row leaves
  auto* liquidRows = new QVBoxLayout(p_luquid_square);
  liquidRows->setContentsMargins(0, 0, 0, 0);
  auto* liquidLayout = new QHBoxLayout();
  liquidRows->addLayout(liquidLayout);
  e_spill_square = make_plain_edit(p_luquid_square, "e_spill_square", QStringLiteral("Площадь розлива, м") + sup_2,
                                   QStringLiteral("0"), 102, 1243);
  p_spill_square = edit_panel(p_luquid_square, "p_spill_square", e_spill_square);
  liquidLayout->addWidget(p_spill_square, 1);
  p_fire_type = new QWidget(p_luquid_square);
  p_fire_type->setObjectName(QStringLiteral("p_fire_type"));
  auto* typeOuter = new QVBoxLayout(p_fire_type);
  typeOuter->setContentsMargins(0, 0, 0, 0);
  auto* gb_fire_type = new QGroupBox(QStringLiteral("Вариант распространения пожара"), p_fire_type);
  gb_fire_type->setObjectName(QStringLiteral("gb_fire_type"));
  typeOuter->addWidget(gb_fire_type);
  auto* typeLayout = new QHBoxLayout(gb_fire_type);
  rb_fire_type_radial = radio(gb_fire_type, typeLayout, "rb_fire_type_radial", QStringLiteral("Круговой"));
  rb_fire_type_both_way = radio(gb_fire_type, typeLayout, "rb_fire_type_both_way", QStringLiteral("Двунаправленный"));
  rb_fire_type_radial->setChecked(true);
  liquidLayout->addWidget(p_fire_type);
  e_fire_zone = make_plain_edit(
      p_luquid_square, "e_fire_zone",
      QStringLiteral("Перепендикулярный к направлению движения пламени размер зоны горения, м"), QStringLiteral("0"),
      102, 1245);
  p_fire_zone = edit_panel(p_luquid_square, "p_fire_zone", e_fire_zone);
  liquidRows->addWidget(p_fire_zone);
  combLayout->addWidget(p_luquid_square);
  connect(rb_fire_type_radial, &QRadioButton::clicked, this, [this] { rb_fire_type_Click(); });
  connect(rb_fire_type_both_way, &QRadioButton::clicked, this, [this] { rb_fire_type_Click(); });
  connect(e_spill_square->e_text, &QLineEdit::textChanged, this, [this] { e_spill_squaree_textChange(); });
  connect(e_fire_zone->e_text, &QLineEdit::textChanged, this, [this] {
    if (read_only || loading) return;
    dirty = true;
    collect_inputs();
  });
  connect(FirePlacementContainsAUP, &QCheckBox::clicked, this, [this] {
    // the Ψ column shows half the catalogue value with extinguishing
    fill_load_grid();
    if (!read_only) loads_changed();
  });

  // "Уведомления и отчёты"
  auto* reportLayout = new QVBoxLayout(th_report);
  after_calc = kv_build_after_calc_mode(th_report);
  // p_after_calc_mode is used on the next line and rb_after_calc_mode_NOTIFY by edit_calc and
  // fill_controls, so the widgets have to be taken over into the frame first.
  kv_take_widgets(*this, after_calc);
  reportLayout->addWidget(p_after_calc_mode);
  reportLayout->addWidget(caption_panel(th_report, "p_level_caption", QStringLiteral(" Настройка отчёта")));
  fr_6m_model_report_1 = new Tfr_6m_model_report_(th_report);
  fr_6m_model_report_1->setObjectName(QStringLiteral("fr_6m_model_report_1"));
  reportLayout->addWidget(fr_6m_model_report_1);
  reportLayout->addStretch(1);
}

// Clears both copies of the view stamps: the frame's own, which open compares with the stamps it
// is given, and the ones the data class recorded for its load. Called after a failed load, when
// calc_id already names a calculation that the object does not hold.
void Tfr_6m_model_::forget_stamps() {
  for (TFileChanges* changes : {&stamps, &calc->loaded_stamps}) forget_view_stamps(*changes);
}

// The load is passed as a callable so that it can be run again after the question. It reads
// calc_id and stamps from the frame on each run, so open has to set both before calling. A false
// result means that the load was given up.
bool Tfr_6m_model_::load_for_view() {
  return load_with_retry([this] { return calc->load(calc_id, stamps); }, load_failed_question());
}

QString Tfr_6m_model_::fire_time_text(double seconds) {
  // Written as a negated comparison so that a NaN also takes this branch and never reaches the
  // cast to int below. Exactly 1800 still prints as a time, while 1800.5 gives the text. Below the
  // limit, fractions are dropped and negatives count as zero: 125.9 prints as 125 seconds and -3
  // as 0.
  if (!(seconds <= 1800)) return QStringLiteral("более 1800");
  return sec_to_time_str(static_cast<int>(std::trunc(std::max(seconds, 0.0))));
}

// Shows a stored calculation read-only. The same id with the same stamps returns early and keeps
// what is on screen, but only if the frame was already read-only: after editing, the widgets may
// hold unsaved input, so the data is loaded again. The share page and the editing flags are
// updated before that test and so change in either case.
void Tfr_6m_model_::open(const QString& id, const TFileChanges& given) {
  editing = false;
  open_cancelled = false;
  show_share_page(fr_shared_1, pc_6m_model, th_shared, id);
  // the video stamp is not the room model's
  if (id == calc_id && same_view_stamps(given, stamps) && read_only)
    return;
  loading = true;
  stamps = given;
  dirty = false;
  calc_id = id;
  read_only = true;
  bb_yes_no->hide();
  calc_control->show();
  // Remembered before any tab is hidden, since hiding the current tab makes Qt select another. The
  // last line returns to it if it is still visible for this calculation, so stepping through
  // calculations keeps the reader on the same tab.
  const int page = pc_6m_model->currentIndex();
  // a Cancel leaves nothing that would read as current on the next selection
  if (!load_for_view()) {
    forget_stamps();
    loading = false;
    open_cancelled = true;
    hide();
    return;
  }
  const int32_t status = calc->params.id_last_status;
  set_page_visible(pc_6m_model, th_data_res, status > 1);
  update_load_kinds();
  // Cleared before fill_controls on purpose. With read_only true the change handlers do nothing,
  // and with dirty false collect_inputs skips the copying and goes straight to validation. This is
  // how the error page, which the Start button depends on, gets filled in viewing.
  loading = false;
  fill_controls();
  const bool finished = status == 3 || status == 5;
  set_page_visible(pc_6m_model, th_files_report_options, finished);
  if (finished) fill_report_grid();
  // the room model keeps no calculation time
  show_calc_status(4, status, fire_time_text(calc->results.critical_time), std::nullopt);
  if (page < pc_6m_model->count() && pc_6m_model->isTabVisible(page)) pc_6m_model->setCurrentIndex(page);
}

// Opens the form for input. An empty id means a new calculation under parent; any other id is
// loaded first. Unlike open, the load is tried once, and a failure closes the editor rather than
// leaving a form that could be saved.
void Tfr_6m_model_::edit_calc(const QString& id, const QString& parent, const TFileChanges& given) {
  editing = true;
  open_cancelled = false;
  fr_shared_1->FileId = id;
  set_page_visible(pc_6m_model, th_shared, false);
  loading = true;
  stamps = given;
  calc_id = id;
  parent_id = parent;
  read_only = false;
  dirty = false;
  reload_tree = false;
  // the check messages go over the shell's form
  for (Tj_fr_gb_edit* edit : {e_name, e_length, e_width, e_area, e_height, e_platform_height, e_level_difference,
                              e_spill_square, e_fire_zone})
    edit->owner_form = owner_form;
  for (Tfr_gb_edit_cb_* edit : {e_free_volume_percent, e_work_zone_level, e_begin_temperature, e_heat_loss_coeff,
                                e_reflection_coeff, e_start_illumination, e_max_smoke_visibility_distance,
                                e_specific_heat_isobaric_flue_gas})
    edit->owner_form = owner_form;
  if (calc_id.isEmpty()) {
    e_name->e_text->clear();
    re_description->re_text->clear();
    rb_after_calc_mode_NOTIFY->setChecked(true);
    // The data class may still hold the calculation viewed last. Its id, parent, status and loads
    // have to go, or the new calculation would carry the identity and loads of the old one.
    calc->params.id.clear();
    calc->params.id_parent = parent_id;
    calc->params.id_last_status = -1;
    pc_6m_model->setCurrentWidget(th_calc);
    pc_calc->setCurrentWidget(th_fire);
    calc->clear_loads();
  } else if (!calc->load(calc_id, stamps)) {
    // the load showed its error; the object does not hold this calculation, and a save
    // would overwrite the stored one with what it holds
    forget_stamps();
    loading = false;
    close_editor();
    return;
  }
  bb_yes_no->show();
  calc_control->hide();
  set_page_visible(pc_6m_model, th_data_res, false);
  set_page_visible(pc_6m_model, th_files_report_options, false);
  if (!pc_6m_model->isTabVisible(pc_6m_model->currentIndex())) pc_6m_model->setCurrentIndex(0);
  fill_controls();
  // loading stays true through fill_controls, so the collect_inputs call inside it returns at
  // once. That is why validation and the error list are run by hand in the next two lines.
  loading = false;
  calc->validate();
  sg_error_select();
}

// Copies calc->params into the widgets for both viewing and editing. An empty calc_id skips most
// of the fields, since a new calculation has no stored values to show. The order of the
// assignments matters for the size, spill and fire zone edits, whose handlers write into one
// another.
void Tfr_6m_model_::fill_controls() {
  const auto& p = calc->params;
  FirePlacementContainsAUP->setChecked(p.fire_extinguishing_device);
  re_description->re_text->clear();
  if (!calc_id.isEmpty()) {
    e_name->e_text->setText(p.name);
    if (!p.description.isEmpty())
      re_description->re_text->setPlainText(p.description.size() >= 990 ? p.description.left(990) : p.description);
    set_radio(rb_rectangle, p.is_rectangular);
    set_radio(rb_area, !p.is_rectangular);
    p_length->setVisible(p.is_rectangular);
    p_width->setVisible(p.is_rectangular);
    p_area->setVisible(!p.is_rectangular);
    // calc_work_zone holds three cases: 2 means the level is computed from the platform height and
    // the floor difference, while 0 and 1 mean it is entered, with 0 when the edit's check box is
    // ticked. collect_inputs writes the same codes, so the two must change together.
    const bool calculated = p.calc_work_zone == 2;
    set_radio(rb_calcule_work_zone_level, calculated);
    set_radio(rb_work_zone_level, !calculated);
    e_work_zone_level->setVisible(!calculated);
    p_platform_height->setVisible(calculated);
    p_level_difference->setVisible(calculated);
    e_width->e_text->setText(float_to_str(p.width));
    e_height->e_text->setText(float_to_str(p.height));
    e_length->e_text->setText(float_to_str(p.length));
    e_area->e_text->setText(float_to_str(p.area));
    e_free_volume_percent->e_text->setText(float_to_str(p.free_volume_percent));
    e_begin_temperature->e_text->setText(float_to_str(p.begin_temperature));
    e_work_zone_level->e_text->setText(float_to_str(p.work_zone_level));
    if (!calculated) e_work_zone_level->cb->setChecked(p.calc_work_zone == 0);
    e_heat_loss_coeff->e_text->setText(float_to_str(p.heat_loss_coeff));
    e_specific_heat_isobaric_flue_gas->e_text->setText(float_to_str(p.specific_heat_isobaric_flue_gas));
    e_reflection_coeff->e_text->setText(float_to_str(p.reflection_coeff));
    e_max_smoke_visibility_distance->e_text->setText(float_to_str(p.max_smoke_visibility_distance));
    e_start_illumination->e_text->setText(float_to_str(p.start_illumination));
    e_level_difference->e_text->setText(float_to_str(p.level_difference));
    e_platform_height->e_text->setText(float_to_str(p.platform_height));
    // The fire zone and spill area come after width, length and area. In editing, the handlers of
    // those edits run even while loading and write derived values into these two, so filling them
    // earlier would lose the stored values. Setting the spill area last also settles
    // spill_square_by_hand against the final room size.
    e_fire_zone->e_text->setText(float_to_str(p.fire_zone));
    e_spill_square->e_text->setText(float_to_str(p.spill_square));
    cb_is_linear_speed_crop2_10min->setChecked(p.is_linear_speed_crop2_10min);
    set_radio(rb_fire_type_radial, p.fire_type_radial);
    set_radio(rb_fire_type_both_way, !p.fire_type_radial);
    after_calc.show(p.after_calc_mode);
  } else {
    e_name->e_text->clear();
    rb_after_calc_mode_NOTIFY->setChecked(true);
  }
  set_read_only_state();
  // Nothing of a new calculation is stored yet, so the form counts as changed from the start and
  // the next collect_inputs that is not held back copies all of it.
  if (calc_id.isEmpty()) dirty = true;
  collect_inputs();
  fill_load_grid();
  update_load_kinds();
  show_results();
  fr_6m_model_report_1->show_options(calc->params.report_options);
}

// Edits become read-only rather than disabled, so their text can still be selected and copied in
// viewing. Groups, panels and check boxes have no such mode and are disabled instead.
void Tfr_6m_model_::set_read_only_state() {
  const bool R = read_only;
  for (QWidget* w : {static_cast<QWidget*>(FirePlacementContainsAUP), static_cast<QWidget*>(gb_area_or_length),
                     p_cb_is_linear_speed_crop2_10min, static_cast<QWidget*>(gb_work_zone), p_after_calc_mode,
                     p_fire_type})
    w->setEnabled(!R);
  for (Tj_fr_gb_edit* edit : {e_name, e_length, e_width, e_height, e_area, e_level_difference, e_platform_height,
                              e_fire_zone, e_spill_square})
    edit->e_text->setReadOnly(R);
  for (Tfr_gb_edit_cb_* edit : {e_free_volume_percent, e_begin_temperature, e_heat_loss_coeff,
                                e_specific_heat_isobaric_flue_gas, e_work_zone_level, e_reflection_coeff,
                                e_max_smoke_visibility_distance, e_start_illumination}) {
    edit->e_text->setReadOnly(R);
    edit->cb->setEnabled(!R);
  }
  re_description->re_text->setReadOnly(R);
  fr_6m_model_report_1->read_only = R;
}

// Copies the form into calc->params when dirty is set, then validates in either case. It is called
// from fill_controls, from the change handlers and before a save. During loading it does nothing
// at all, since the widgets are then only partly filled.
void Tfr_6m_model_::collect_inputs() {
  if (loading) return;
  if (dirty) {
    auto& p = calc->params;
    // These two start from null, so a blank edit means no value. The room size, free volume
    // percent and reflection edits behave differently: a blank one leaves the value that
    // calc->params already had.
    p.spill_square = legacy_null_double;
    p.fire_zone = legacy_null_double;
    const auto number = [](const QLineEdit* edit) { return str_to_float(edit->text().trimmed()); };
    const auto filled = [](const QLineEdit* edit) { return !edit->text().trimmed().isEmpty(); };
    try {
      p.name = e_name->e_text->text();
      p.description = re_description->re_text->toPlainText();
      p.fire_extinguishing_device = FirePlacementContainsAUP->isChecked();
      p.begin_temperature = number(e_begin_temperature->e_text);
      p.heat_loss_coeff = number(e_heat_loss_coeff->e_text);
      p.specific_heat_isobaric_flue_gas = number(e_specific_heat_isobaric_flue_gas->e_text);
      if (filled(e_width->e_text)) p.width = number(e_width->e_text);
      if (filled(e_height->e_text)) p.height = number(e_height->e_text);
      if (filled(e_length->e_text)) p.length = number(e_length->e_text);
      if (filled(e_area->e_text)) p.area = number(e_area->e_text);
      if (filled(e_free_volume_percent->e_text)) p.free_volume_percent = number(e_free_volume_percent->e_text);
      p.is_geometry = e_free_volume_percent->cb->isChecked();
      p.is_rectangular = rb_rectangle->isChecked();
      // The percentage is applied to the full room volume. A room of 6 by 5 m, 3 m high, with 80
      // percent free gives 6 * 5 * 3 * 80 / 100 = 72 cubic metres; a room given by area uses the
      // area in place of width times length.
      p.free_volume = p.is_rectangular ? p.width * p.length * p.height * p.free_volume_percent / 100
                                       : p.area * p.height * p.free_volume_percent / 100;
      if (rb_work_zone_level->isChecked()) {
        // An entered level makes the platform height and floor difference meaningless, so they are
        // zeroed and not kept from an earlier computed setting.
        p.platform_height = 0;
        p.level_difference = 0;
        p.work_zone_level = number(e_work_zone_level->e_text);
        p.calc_work_zone = e_work_zone_level->cb->isChecked() ? 0 : 1;
      } else {
        p.platform_height = number(e_platform_height->e_text);
        p.level_difference = number(e_level_difference->e_text);
        p.calc_work_zone = 2;
        // The level is 1.7 m above the platform, less half the floor difference. With a platform
        // of 0.5 m and a difference of 0.4 m it is 0.5 + 1.7 - 0.2 = 2.0 m. bb_yes_nobb_yesClick
        // repeats this formula for its height check, so both places have to stay the same.
        p.work_zone_level = p.platform_height + 1.7 - p.level_difference / 2;
      }
      p.start_illumination = number(e_start_illumination->e_text);
      if (filled(e_spill_square->e_text)) p.spill_square = number(e_spill_square->e_text);
      p.fire_type_radial = rb_fire_type_radial->isChecked();
      if (filled(e_fire_zone->e_text)) p.fire_zone = number(e_fire_zone->e_text);
      p.is_linear_speed_crop2_10min = cb_is_linear_speed_crop2_10min->isChecked();
      if (filled(e_reflection_coeff->e_text)) p.reflection_coeff = number(e_reflection_coeff->e_text);
      p.max_smoke_visibility_distance = number(e_max_smoke_visibility_distance->e_text);
      p.after_calc_mode = after_calc.mode();
      calc->report_format_default(p.report_options);
    } catch (const std::exception&) {
      // a text that is no number ends the copying; its field check shows it
    }
  }
  // Runs even when the copying ended early or was skipped, so the error page follows the current
  // contents of calc.
  calc->validate();
  sg_error_select();
}

// Serves both buttons of the pair, so it reads the state of rb_rectangle and does not assume which
// one was clicked. Panels are switched before the guard; only the copying into calc depends on
// edit mode.
void Tfr_6m_model_::rb_rectangleClick() {
  const bool rectangle = rb_rectangle->isChecked();
  p_length->setVisible(rectangle);
  p_width->setVisible(rectangle);
  p_area->setVisible(!rectangle);
  set_radio(rectangle ? rb_area : rb_rectangle, false);
  if (read_only || loading) return;
  dirty = true;
  collect_inputs();
}

void Tfr_6m_model_::rb_work_zone_levelClick() {
  const bool set = rb_work_zone_level->isChecked();
  e_work_zone_level->setVisible(set);
  p_platform_height->setVisible(!set);
  p_level_difference->setVisible(!set);
  set_radio(set ? rb_calcule_work_zone_level : rb_work_zone_level, false);
  if (read_only || loading) return;
  dirty = true;
  collect_inputs();
}

void Tfr_6m_model_::rb_fire_type_Click() {
  // The zone size matters only for two-way spread and only while a load that needs it is chosen,
  // so both conditions are tested. The save skips the check of this field when its panel is
  // hidden.
  p_fire_zone->setVisible(rb_fire_type_both_way->isChecked() && calc->params.has_spread_load);
  if (read_only || loading) return;
  dirty = true;
  collect_inputs();
}

void Tfr_6m_model_::e_areae_textChange() {
  if (read_only) return;
  // The spill area follows the floor area until the user enters another one. Setting the text runs
  // e_spill_squaree_textChange at once, which compares the two again, so equal values keep the
  // link alive.
  if (!calc->params.spill_square_by_hand) e_spill_square->e_text->setText(e_area->e_text->text());
  if (loading) return;
  dirty = true;
  collect_inputs();
}

void Tfr_6m_model_::e_length_or_width_textChange() {
  if (read_only) return;
  double width = 0, length = 0;
  // Derived values are written only when both sides are numbers; half-typed input leaves them
  // alone. A room of 6 by 4 m gives a spill area of 24, unless one was entered by hand, and a fire
  // zone of 6, the longer side. This runs during loading as well, which is why fill_controls sets
  // those two edits later.
  if (text_number(e_width->e_text, width) && text_number(e_length->e_text, length)) {
    if (!calc->params.spill_square_by_hand) e_spill_square->e_text->setText(float_to_str(width * length));
    if (calc->params.has_spread_load) e_fire_zone->e_text->setText(float_to_str(std::max(width, length)));
  }
  if (loading) return;
  dirty = true;
  collect_inputs();
}

void Tfr_6m_model_::e_spill_squaree_textChange() {
  if (read_only) return;
  if (e_spill_square->e_text->text().trimmed().isEmpty()) {
    // Clearing the field gives up the entered value, so the next change of the room size fills it
    // in again.
    calc->params.spill_square_by_hand = false;
    return;
  }
  double spill = 0, width = 0, length = 0;
  if (text_number(e_spill_square->e_text, spill) && text_number(e_width->e_text, width) &&
      text_number(e_length->e_text, length)) {
    double room = width * length;
    // For a room given by area, the area replaces width times length in the comparison. An
    // unreadable area would leave the rectangle's product in room, so it is set to 0 and any other
    // spill value counts as entered by hand.
    if (!rb_rectangle->isChecked() && !text_number(e_area->e_text, room)) room = 0;
    // The flag comes from comparing values, not from who typed them. In a 6 by 4 m room, 10 sets
    // it and the spill area stops following the room; typing 24 clears it and the link returns.
    calc->params.spill_square_by_hand = spill != room;
  }
  if (loading) return;
  dirty = true;
  collect_inputs();
}

void Tfr_6m_model_::sg_error_select() { kv_show_errors(pc_6m_model, th_error, sg_error, calc->errors); }

// The common way out of editing for Cancel, a successful save, a started calculation and a failed
// load. Save and start set reload_tree beforehand, so the flag is in place when notify_changed
// runs.
void Tfr_6m_model_::close_editor() {
  editing = false;
  notify_changed();
}

void Tfr_6m_model_::bb_yes_nobb_noClick() { close_editor(); }

// Checks the fields in order and stops at the first failure, then collects, saves and closes. A
// check_value result of true means the field was refused. The tab holding the fields is brought to
// the front before its checks, so an early return leaves the user looking at the field concerned.
void Tfr_6m_model_::bb_yes_nobb_yesClick() {
  pc_6m_model->setCurrentWidget(th_calc);
  const int calcPage = pc_calc->currentIndex();
  pc_calc->setCurrentWidget(th_fire);
  const auto fail = [](const QString& text) { room_information(text); };
  // An unreadable text counts as 0 here. For required numbers, check_value runs on the field
  // first, so the comparisons below work on text that has already passed.
  const auto value = [](const QLineEdit* edit) {
    double v = 0;
    return text_number(edit, v) ? v : 0.0;
  };
  const bool rectangle = rb_rectangle->isChecked();
  if (e_name->check_value()) return;
  if (rectangle) {
    if (e_width->check_value() || e_length->check_value()) return;
  } else if (e_area->check_value()) {
    return;
  }
  if (e_height->check_value()) return;
  const double height = value(e_height->e_text);
  if (height > 6) return fail(QStringLiteral("Высота помещения должна быть не больше 6 м."));
  if (rb_calcule_work_zone_level->isChecked()) {
    if (e_level_difference->check_value()) return;
    const double difference = value(e_level_difference->e_text);
    if (difference > height) return fail(QStringLiteral("Разность высот пола не должна превышать высоту помещения."));
    if (e_platform_height->check_value()) return;
    const double platform = value(e_platform_height->e_text);
    if (platform > height)
      return fail(QStringLiteral("Высота площадки, на которой находятся люди, не должна превышать высоту помещения."));
    const double w = platform + 1.7 - difference / 2;
    // A computed level has to fit under the ceiling. A platform of 2 m with a difference of 0.6 m
    // gives 2 + 1.7 - 0.3 = 3.4 m, which a room 3 m high refuses.
    if (height < w || w == 0)
      return fail(
          QStringLiteral("Высота рассчитанной рабочей зоны не должна превышать высоту помещения или равна нулю."));
  } else {
    if (e_work_zone_level->check_value()) return;
    if (value(e_work_zone_level->e_text) > height)
      return fail(QStringLiteral("Высота рабочей зоны не должна превышать высоту помещения."));
  }
  if (e_free_volume_percent->check_value()) return;
  const double percent = value(e_free_volume_percent->e_text);
  if (percent > 100) return fail(QStringLiteral("Процент свободного объёма не может больше 100%."));
  const double floor = rectangle ? value(e_width->e_text) * value(e_length->e_text) : value(e_area->e_text);
  const double volume = floor * percent / 100;
  // The negated range also catches NaN, which fails every comparison. A floor area or percentage
  // of zero gives 0, which is below the lower bound, so it is refused here along with results that
  // are too large.
  if (!(volume >= 1e-300 && volume <= 1e300))
    return fail(rectangle ? QStringLiteral("Переполнение при рассчёте свободного объема помещения. Уменьшите длину, "
                                           "ширину и/или процент.")
                          : QStringLiteral("Переполнение при рассчёте свободного объема помещения. Уменьшите площадь "
                                           "и/или процент."));
  if (e_begin_temperature->check_value()) return;
  const double temperature = value(e_begin_temperature->e_text);
  if (temperature >= 70 || temperature <= -273)
    return fail(QStringLiteral("Начальная температура воздуха в помещениях должна быть больше -273°C и меньше 70°C"));
  if (e_heat_loss_coeff->check_value() || e_specific_heat_isobaric_flue_gas->check_value() ||
      e_reflection_coeff->check_value())
    return;
  if (value(e_reflection_coeff->e_text) > 1)
    return fail(QStringLiteral("Коэффициент отражения предметов не может быть больше 1."));
  if (value(e_heat_loss_coeff->e_text) >= 1)
    return fail(QStringLiteral("Коэффициент теплопотерь не может быть больше или равен 1."));
  if (e_start_illumination->check_value() || e_max_smoke_visibility_distance->check_value()) return;
  pc_calc->setCurrentWidget(th_comb);
  // isHidden tells whether the panel itself was hidden, whatever tab is in front, while isVisible
  // would also depend on its parents. Fields that do not apply to the chosen loads are hidden and
  // therefore left unchecked.
  if (!p_spill_square->isHidden() && !p_luquid_square->isHidden()) {
    if (e_spill_square->check_value()) return;
    if (value(e_spill_square->e_text) > floor)
      return fail(QStringLiteral("Площадь розлива не должна превышать площадь помещения."));
  }
  if (!p_luquid_square->isHidden() && !p_fire_type->isHidden() && !p_fire_zone->isHidden() &&
      e_fire_zone->check_value())
    return;
  if (calc->loads.count() == 0) return fail(QStringLiteral("Должна быть выбрана хотя бы одна пожарная нагрузка."));
  // Forced because edits of the name and the notes do not set dirty by themselves. Without it,
  // collect_inputs would skip the copying and a change to just those fields would not be saved.
  dirty = true;
  collect_inputs();
  // Has to follow collect_inputs, which ends its copying by putting the default report format into
  // the same options. In the opposite order the user's report choices would be overwritten before
  // the save.
  fr_6m_model_report_1->read_options(calc->params.report_options);
  collect_selected_loads();
  const bool saved = calc->save();
  if (saved) {
    room_information(QStringLiteral("Расчёт успешно сохранён в БД Vizedavа."));
    reload_tree = true;
    // Only a new calculation has an empty calc_id at this point, so an edited one does not raise
    // this call. The id is taken from calc->params because the frame's own calc_id is still empty.
    if (calc_id.isEmpty() && on_new_calc) on_new_calc(calc->params.id);
  } else {
    room_error_box(QStringLiteral("Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа."));
  }
  pc_calc->setCurrentIndex(calcPage);
  // A failed save keeps the editor open with everything entered, so the user can try again.
  if (saved) close_editor();
}

void Tfr_6m_model_::calc_controlbb_startClick() {
  // The list is the one left by the last validation, which open runs through fill_controls. With
  // errors present the start is refused and the error tab comes forward; if start_calc itself
  // returns false, the frame stays as it is.
  if (calc->errors.count() > 0) {
    room_error_box(QStringLiteral("В действие отказано! Исправьте ошибки в расчёте."));
    pc_6m_model->setCurrentWidget(th_error);
    return;
  }
  if (!calc->start_calc()) return;
  reload_tree = true;
  close_editor();
}

void Tfr_6m_model_::Timer1Timer() {
  // FRefreshPosted keeps later ticks from queuing a second refill while one is waiting.
  if (!combustible_substances || combustible_substances->load_time == catalogue_tick || FRefreshPosted) return;
  // the refill runs after the tick, as the posted message did; one change, one refill
  FRefreshPosted = true;
  // Queued with this as its context object, so Qt drops the call if the frame is destroyed first.
  // The catalogue and its load time are tested again inside because either may have changed
  // between the tick and the call.
  QMetaObject::invokeMethod(
      this,
      [this] {
        FRefreshPosted = false;
        if (combustible_substances && combustible_substances->load_time != catalogue_tick) refresh_load_grid();
      },
      Qt::QueuedConnection);
}
