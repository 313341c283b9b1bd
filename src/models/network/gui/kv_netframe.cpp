/*
 * Builds and drives the editor frame of an evacuation calculation, one template for the network
 * and the multi-stream model. The constructor makes the pages once; open then shows a stored
 * calculation read only, while edit_calc loads one for change or starts an empty one. Both fill
 * the widgets through fill_controls under the loading flag, which keeps widget signals from
 * writing half-filled values back. During editing collect_and_validate copies the inputs into calc
 * and relists the errors, and a finished save or a Cancel ends in close_editor. The flags loading,
 * read_only and take_inputs decide which steps act, so the order in which they are set matters.
 */
#include "models/network/gui/kv_netframe.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCursor>
#include <QStyle>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <type_traits>

#include "calc/gui/kv_fr_mobilityradiogroup.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_application.h"
#include "db/kv_useraccess.h"
#include "models/common/gui/kv_dialogparts.h"
#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_editorlists.h"
#include "models/common/gui/kv_gridheaders.h"
#include "models/common/kv_modelcheck.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_gb_edit_cb.h"
#include "models/legacy/gui/u_fr_gb_richedit.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "models/network/gui/u_fr_net_model_childrens.h"
#include "models/network/gui/u_fr_net_model_report.h"
#include "models/network/gui/u_gl_net_acad.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/plugin/kv_fr_shared.h"
#include "ui/kv_f_load.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace {

TkvGridHeaderColumn col(QStringList lines, bool text = false) { return {std::move(lines), text}; }

const std::vector<TkvGridHeaderColumn>& segment_header() {
  // Built on the first call and shared by all frames. The order is bound to the cell numbers that
  // fill_segment_grid and refresh_segment_row write, 0 to 6; a column moved here has to move there
  // as well.
  static const std::vector<TkvGridHeaderColumn> columns = {
      col({QStringLiteral("№")}),
      col({QStringLiteral("Наименование"), QStringLiteral("участка")}),
      col({QStringLiteral("Длина"), QStringLiteral("участка, м")}),
      col({QStringLiteral("Ширина"), QStringLiteral("участка, м")}),
      col({QStringLiteral("Количество"), QStringLiteral("людей")}),
      col({QStringLiteral("Ширина"), QStringLiteral("проема, м")}),
      col({QStringLiteral("Тип участка")}, true)};
  return columns;
}

const std::vector<TkvGridHeaderColumn>& ms_segment_header() {
  static const std::vector<TkvGridHeaderColumn> columns = [] {
    // The eighth column has index 7. It goes with the 8 columns set in fill_segment_grid and with
    // the time_start cell in refresh_segment_row.
    auto c = segment_header();
    c.push_back(col({QStringLiteral("Время начала"), QStringLiteral("эвакуации, с")}));
    return c;
  }();
  return columns;
}

// The number text of a stored value; empty for the unset marker.
QString number_text(double value) { return kv_is_set(value) ? float_to_str(value) : QString(); }

// Null while there is no application object; build_export_menu then treats every export as not
// permitted.
const TkvUserAccess* user_access() { return KvApplication() ? KvApplication()->UserAccess() : nullptr; }

// Both bounds are allowed values, in square metres. The check on saving and the message to the
// user read the same constants, so they cannot drift apart.
constexpr double kProjectionLow = 0.022;
constexpr double kProjectionHigh = 1.58;

}  // namespace

void net_error_box(const QString& text) {
  KvMessageBox(TkvMessageKind::Error, text, KvApplicationTitle(), QMessageBox::Ok);
}

void net_information(const QString& text) {
  KvMessageBox(TkvMessageKind::Information, text, KvApplicationTitle(), QMessageBox::Ok);
}

// calc has to exist before the pages are built: the projection field takes its default from it,
// and the segment pane is given a pointer to it. The look parameter hides the member of the same
// name throughout this body.
template <class Calc>
TkvNetFrame<Calc>::TkvNetFrame(const TkvNetFrameLook& look, QWidget* parent)
    : TkvLegacyEditorFrame(parent), look(look) {
  setObjectName(QLatin1String(look.frame_name));
  calc = std::make_unique<Calc>();
  // The pointer is taken once, so pg_db has to be set before a frame is made.
  calc->db = pg_db;
  const TkvEditorTop top = kv_build_editor_top(this, QStringLiteral("Экспорт"));
  p_main = top.p_main;
  bb_yes_no = top.bb_yes_no;
  QVBoxLayout* mainLayout = top.main_layout;
  calc_control->l_last_status_caption->setText(QStringLiteral(" Статус расчёта:"));
  calc_control->l_fire_time_second_caption->setText(QStringLiteral("Смена статуса:"));
  calc_control->l_calc_time_second->hide();
  calc_control->l_calc_time_second_caption->hide();
  calc_control->bb_start->setText(QStringLiteral("Рассчитать"));
  calc_control->bb_start->hide();
  kv_set_help_context(calc_control->bb_start, look.start_help);
  if (look.export_help > 0) kv_set_help_context(calc_control->bb_export, look.export_help);
  calc_control->bb_export->setFixedWidth(KvScaled(115, this));
  connect(calc_control->bb_start, &QPushButton::clicked, this, [this] { calc_controlbb_startClick(); });
  bb_yes_no->setFixedHeight(KvScaled(25, this));
  kv_set_help_context(bb_yes_no->bb_yes, look.save_help);
  kv_set_help_context(bb_yes_no->bb_no, 1017);
  connect(bb_yes_no->bb_yes, &QPushButton::clicked, this, [this] { bb_yes_nobb_yesClick(); });
  connect(bb_yes_no->bb_no, &QPushButton::clicked, this, [this] { bb_yes_nobb_noClick(); });

  p_has_crowd = new QWidget(p_main);
  p_has_crowd->setObjectName(QStringLiteral("p_has_crowd"));
  p_has_crowd->setFixedHeight(KvScaled(41, this));
  {
    auto* row = new QHBoxLayout(p_has_crowd);
    i_warning = new QLabel(p_has_crowd);
    i_warning->setObjectName(QStringLiteral("i_warning"));
    i_warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    row->addWidget(i_warning);
    l_warning = new QLabel(
        QStringLiteral("ВНИМАНИЕ! В расчёте присутсвуют участки со временем скопления 6 минут и более."), p_has_crowd);
    l_warning->setObjectName(QStringLiteral("l_warning"));
    l_warning->setWordWrap(true);
    QFont bold = l_warning->font();
    bold.setBold(true);
    l_warning->setFont(bold);
    // click and hover (the crowd warning's handlers)
    l_warning->installEventFilter(this);
    row->addWidget(l_warning, 1);
  }
  p_has_crowd->hide();
  mainLayout->addWidget(p_has_crowd);

  pc_net_model = new QTabWidget(p_main);
  pc_net_model->setObjectName(QLatin1String(look.pages_name));
  kv_set_help_context(pc_net_model, look.pages_help);
  mainLayout->addWidget(pc_net_model, 1);
  th_calc = kv_add_help_page(pc_net_model, "th_calc", QStringLiteral("Расчёт"), look.calc_help);
  th_sources = kv_add_help_page(pc_net_model, "th_sources", QStringLiteral("Участки"), look.sources_help);
  if (!look.multi_stream) {
    // the CAD view's page: never shown by the editor
    th_acad = kv_add_help_page(pc_net_model, "th_acad", QStringLiteral("th_acad"), 0);
    set_page_visible(pc_net_model, th_acad, false);
    // the CAD geometry view, made should the page ever show
    if constexpr (std::is_same_v<Calc, Raraduru_net_model_calc>) kv_attach_net_acad_view(th_acad, *calc);
  }
  th_chart = kv_add_help_page(pc_net_model, "th_chart", QStringLiteral("Схема"), look.chart_help);
  th_data_res = kv_add_help_page(pc_net_model, "th_data_res", QStringLiteral("Результаты"), look.results_help);
  th_error = kv_add_help_page(pc_net_model, "th_error", QStringLiteral("Ошибки"), look.error_help);
  th_files_report_options =
      kv_add_help_page(pc_net_model, "th_files_report_options", QStringLiteral("Отчёты"), look.orders_help);
  th_shared = kv_add_help_page(pc_net_model, "th_shared", QStringLiteral("Доступ к файлу"), 0);
  pc_calc = add_page_control(th_calc, "pc_calc");
  th_calc_settings =
      kv_add_help_page(pc_calc, "th_calc_settings", QStringLiteral("Параметры расчёта"), look.settings_help);
  th_report = kv_add_help_page(pc_calc, "th_report", QStringLiteral("Уведомления и отчёты"), look.report_help);
  pc_res = add_page_control(th_data_res, "pc_res");
  th_total = kv_add_help_page(pc_res, "th_total", QStringLiteral("Итог"), look.total_help);
  th_analysis = kv_add_help_page(pc_res, "th_analysis", QStringLiteral("Анализ"), look.analysis_help);
  // the result views fill these pages; the two choices are kept per calculation
  cb_show_by_seconds = new QCheckBox(QStringLiteral("Отображать время в секундах"), th_data_res);
  cb_show_by_seconds->setObjectName(QStringLiteral("cb_show_by_seconds"));
  if (look.multi_stream) kv_set_help_context(cb_show_by_seconds, 1344);
  // The cast is unchecked: the page's layout has to be a QBoxLayout. Index 0 puts the check box
  // above the result tabs.
  static_cast<QBoxLayout*>(th_data_res->layout())->insertWidget(0, cb_show_by_seconds);
  build_results_pages();

  build_pages();
  build_segments_page();
  build_scheme_page();

  const TkvErrorReportLists lists = kv_build_error_report_lists(th_error, th_files_report_options);
  sg_error = lists.sg_error;
  sg_files_report_options = lists.sg_files_report_options;
  for (Tj_fr_sg_control_* list : {sg_error, sg_files_report_options}) kv_set_view_only_list(list);
  connect_report_actions();

  auto* sharedLayout = new QVBoxLayout(th_shared);
  sharedLayout->setContentsMargins(0, 0, 0, 0);
  fr_shared_1 = new Tfr_shared_(th_shared);
  fr_shared_1->setObjectName(QStringLiteral("fr_shared_1"));
  sharedLayout->addWidget(fr_shared_1);

  build_export_menu();

  pc_net_model->setCurrentWidget(th_calc);
  pc_res->setCurrentIndex(0);
  pc_calc->setCurrentWidget(th_calc_settings);
  // The frame starts as a viewer with the save buttons hidden; edit_calc is what turns it into an
  // editor.
  read_only = true;
  write_right = true;
  bb_yes_no->hide();
  show_people_total();

  // can_change is passed on by reference, so the user's answer in mobility_group_can_change
  // decides whether the new group is taken.
  MobilityGroups->OnCanChangeGroup = [this](QObject*, TkvMobilityGroup* current, TkvMobilityGroup* next,
                                            bool& can_change) { mobility_group_can_change(current, next, can_change); };
  MobilityGroups->OnGroupClick = [this](QObject*, int) { mobility_group_changed(); };
  // multi-stream: the results are read when their page is first chosen
  if (look.multi_stream) connect(pc_net_model, &QTabWidget::currentChanged, this, [this] { pc_net_ms_modelChange(); });
}

template <class Calc>
TkvNetFrame<Calc>::~TkvNetFrame() {
  // the panels draw the calculation's tree: they go before the calculation does, without
  // the page changes their going would report
  QObject::disconnect(pc_net_model, nullptr, this, nullptr);
  // calc is a member and is destroyed as soon as this body ends, while Qt deletes child widgets
  // later, in the base class destructor. Left to Qt, these widgets would outlive the tree they
  // draw.
  delete scheme_panel;
  scheme_panel = nullptr;
  delete th_acad;
}

template <class Calc>
void TkvNetFrame<Calc>::build_pages() {
  auto* settings = new QVBoxLayout(th_calc_settings);
  e_name = kv_make_plain_edit(th_calc_settings, "e_name", QStringLiteral("Наименование расчёта"), 0, look.name_help);
  settings->addWidget(e_name);
  re_description = new Tj_fr_gb_richedit_(th_calc_settings);
  re_description->setObjectName(QStringLiteral("re_description"));
  re_description->gb_caption->setTitle(QStringLiteral("Заметки по расчёту"));
  kv_set_help_context(re_description, look.notes_help);
  re_description->setFixedHeight(KvScaled(80, this));
  settings->addWidget(re_description);
  connect(re_description->re_text, &QTextEdit::textChanged, this, [this] {
    // at most 998 characters, as the stored form allows
    QTextEdit* text = re_description->re_text;
    const QString plain = text->toPlainText();
    // setPlainText raises textChanged again. The second pass finds exactly 998 characters, fails
    // the test and ends the recursion. The size counts UTF-16 units, so a character outside the
    // basic plane counts as two.
    if (plain.size() > 998) text->setPlainText(plain.left(998));
  });
  e_people_projection = kv_make_default_edit(
      th_calc_settings, {"e_people_projection", QStringLiteral("Площадь горизонтальной проекции людей, м²"),
                         QStringLiteral(" м²"), calc->default_people_projection, 102, look.projection_help, {}});
  settings->addWidget(e_people_projection);
  gb_mobility = new QGroupBox(QStringLiteral("Группа мобильности"), th_calc_settings);
  gb_mobility->setObjectName(QStringLiteral("gb_mobility"));
  kv_set_help_context(gb_mobility, 1313);
  auto* groupLayout = new QVBoxLayout(gb_mobility);
  MobilityGroups = new TFr_kv_MobilityRadioGroup(gb_mobility);
  MobilityGroups->setObjectName(QStringLiteral("MobilityGroups"));
  groupLayout->addWidget(MobilityGroups);
  settings->addWidget(gb_mobility, 1);

  auto* reportLayout = new QVBoxLayout(th_report);
  after_calc = kv_build_after_calc_mode(th_report);
  kv_take_widgets(*this, after_calc);
  kv_set_help_context(p_after_calc_mode, look.after_calc_help);
  reportLayout->addWidget(p_after_calc_mode);
  if (look.multi_stream) {
    QLabel* caption = kv_section_caption(th_report, "p_level_caption", QStringLiteral(" Настройка отчёта"));
    caption->setFixedHeight(KvScaled(16, this));
    reportLayout->addWidget(caption);
  }
  build_report_options(reportLayout);
  rb_after_calc_mode_NOTSEND->setChecked(true);
}

template <class Calc>
void TkvNetFrame<Calc>::build_segments_page() {
  auto* layout = new QHBoxLayout(th_sources);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, th_sources);
  splitter->setObjectName(QStringLiteral("sp_plots"));
  splitter->setHandleWidth(5);
  layout->addWidget(splitter);
  p_plots = new QWidget(splitter);
  p_plots->setObjectName(QStringLiteral("p_plots"));
  p_plots->setMinimumWidth(20);
  auto* plotsLayout = new QVBoxLayout(p_plots);
  plotsLayout->setContentsMargins(0, 0, 0, 0);
  l_no_data = new QLabel(QStringLiteral("Нет данных"), p_plots);
  l_no_data->setObjectName(QStringLiteral("l_no_data"));
  l_no_data->setAlignment(Qt::AlignCenter);
  plotsLayout->addWidget(l_no_data);
  sg_plots = kv_add_list(p_plots, plotsLayout, "sg_plots", QStringLiteral("Участки эвакуации"));
  plotsLayout->setStretchFactor(sg_plots, 1);
  kv_set_grid_header(sg_plots, look.multi_stream ? ms_segment_header() : segment_header());
  Tj_fr_sb_control_* bar = sg_plots->j_fr_sb_control_1;
  bar->sb_copy->setToolTip(QStringLiteral("Копировать/размножить (Ctrl+C)"));
  bar->sb_select->hide();
  bar->arrange_buttons();
  auto* totalRow = new QHBoxLayout();
  totalRow->addWidget(new QLabel(QStringLiteral("Количество людей на всех участках:"), p_plots));
  l_people_total = new QLabel(p_plots);
  l_people_total->setObjectName(QStringLiteral("l_people_total"));
  QFont bold = l_people_total->font();
  bold.setBold(true);
  l_people_total->setFont(bold);
  l_people_total->setStyleSheet(QStringLiteral("color: navy"));
  totalRow->addWidget(l_people_total);
  totalRow->addStretch(1);
  plotsLayout->addLayout(totalRow);
  if constexpr (std::is_same_v<Calc, Raraduru_net_model_calc>)
    childrens = new Tfr_net_model_childrens_(splitter);
  else
    childrens = new Tfr_net_ms_model_childrens_(splitter);
  childrens->setObjectName(look.multi_stream ? QStringLiteral("fr_net_ms_model_childrens_1")
                                             : QStringLiteral("fr_net_model_childrens_1"));
  // The frame keeps ownership and the pane only borrows the object. Loads refill this same object
  // instead of replacing it, so the pointer stays good from one calculation to the next.
  childrens->calc = calc.get();
  p_childrens = childrens;
  p_childrens->setMinimumWidth(20);
  kv_set_help_context(p_childrens, look.pane_help);
  // Both widgets were made with the splitter as parent and are in it already. Adding them again
  // moves each to the end in turn, which fixes the grid at index 0 and the pane at 1, the indexes
  // the stretch factors and sizes refer to.
  splitter->addWidget(p_plots);
  splitter->addWidget(p_childrens);
  // the grid keeps its width; the pane takes what the window adds
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({KvScaled(look.segments_width, this), KvScaled(139, this)});
  sg_plots->set_data_visible(false);
  connect_segment_actions();
}

// Each export gets an action even when the user may not run it; such an action is hidden, so
// export_items keeps the order and length of look.exports. The export button is shown only if at
// least one action is permitted.
template <class Calc>
void TkvNetFrame<Calc>::build_export_menu() {
  pm_export = new QMenu(this);
  pm_export->setObjectName(QStringLiteral("pm_export"));
  const TkvUserAccess* access = user_access();
  bool any = false;
  for (const TkvNetExportItem& item : look.exports) {
    QAction* action = pm_export->addAction(item.caption);
    action->setObjectName(QLatin1String(item.name));
    const bool permitted =
        access && access->FileTypePermitted(static_cast<TkvUserAccess::TFileType>(item.file_type));
    action->setVisible(permitted);
    any = any || permitted;
    // Copied into a local so that the handler holds the number itself; item refers to an element
    // of the loop and is gone when the click comes.
    const int32_t mode = item.mode;
    connect(action, &QAction::triggered, this, [this, mode] { export_to(mode); });
    export_items.push_back(action);
  }
  calc_control->bb_export->setVisible(any);
  connect(calc_control->bb_export, &QPushButton::clicked, this, [this] {
    pm_export->popup(QCursor::pos());
  });
}

template <class Calc>
void TkvNetFrame<Calc>::set_owner_form(QWidget* form) {
  TkvLegacyEditorFrame::set_owner_form(form);
  e_name->owner_form = form;
  e_people_projection->owner_form = form;
}

template <class Calc>
void TkvNetFrame<Calc>::forget_stamps() {
  // Both copies go together: open compares the frame's stamps to decide whether to reload, and
  // calc keeps its own record of what it loaded.
  for (TFileChanges* changes : {&stamps, &calc->loaded_stamps}) forget_view_stamps(*changes);
}

// Loads through the wait form when there is one and through a plain thread runner otherwise;
// open_calc does the work either way. On false the contents of calc should not be shown or saved
// as this calculation, and the callers forget the stamps.
template <class Calc>
bool TkvNetFrame<Calc>::load_calc(const QString& id, bool results) {
  // the worker holds the calculation until the load returns; the controls wait for it
  loading = true;
  results_asked = results;
  // the rows point into the results the load replaces
  route_rows.clear();
  bool ok = false;
  if (j_f_load) {
    TkvNetFormRunner<Tj_f_load> runner(j_f_load);
    ok = calc->open_calc(id, folder_id, results, stamps, runner);
  } else {
    TkvNetThreadRunner runner;
    ok = calc->open_calc(id, folder_id, results, stamps, runner);
  }
  // Cleared before results_read, since filling code such as fill_segment_grid returns at once
  // while loading is set.
  loading = false;
  if (ok && results) results_read();
  return ok;
}

// Shows a stored calculation read only. The load comes first, then page visibility and controls,
// which depend on the status it brought, and last the tab the user was on.
template <class Calc>
void TkvNetFrame<Calc>::open(const QString& id, const TFileChanges& given) {
  editing = false;
  open_cancelled = false;
  show_share_page(fr_shared_1, pc_net_model, th_shared, id);
  // Nothing is reloaded for the same calculation with equal stamps, provided the frame was already
  // a viewer. After an edit read_only is false, so the stored state is read again and unsaved
  // input disappears.
  if (id == calc_id && read_only && same_view_stamps(given, stamps)) return;
  stamps = given;
  // With this off, the validation at the end of fill_controls checks the stored values as loaded
  // and does not copy the widgets' texts over them.
  take_inputs = false;
  if (id != calc_id) {
    // These view choices belong to one calculation: another id resets them, while a reload of the
    // same id keeps them.
    cb_show_by_seconds->setChecked(false);
    cb_show_all_crowds->setChecked(false);
  } else {
    calc->modified = true;
  }
  calc_id = id;
  folder_id.clear();
  read_only = true;
  bb_yes_no->hide();
  calc_control->show();
  pc_calc->setCurrentWidget(th_calc_settings);
  // Remembered because the visibility changes below can move the current tab. It is restored only
  // if that page still exists and is visible, so a calculation without results does not reopen the
  // results page.
  const int page = pc_net_model->currentIndex();
  // a Cancel leaves nothing that would read as current on the next selection
  const bool results = !look.multi_stream || pc_net_model->currentWidget() == th_data_res;
  if (!load_with_retry([this, id, results] { return load_calc(id, results); }, load_failed_question())) {
    // With the stamps forgotten, choosing the same calculation again does not take the early
    // return above and the load is tried afresh.
    forget_stamps();
    open_cancelled = true;
    hide();
    return;
  }
  const int32_t status = calc->id_last_status;
  // Statuses 3 and 5 open the results and report pages; with other values both stay hidden.
  const bool finished = status == 3 || status == 5;
  set_page_visible(pc_net_model, th_data_res, finished);
  fill_controls();
  calc->rebuild_ordinary_list();
  show_people_total();
  set_page_visible(pc_net_model, th_files_report_options, finished);
  if (finished) fill_report_grid();
  // The stamp of the results is preferred and the calculation's own stands in when there is none.
  const QString time = (stamps.Res.isEmpty() ? stamps.Calc : stamps.Res).left(19);
  show_calc_status(look.multi_stream ? 6 : 5, status, time, std::nullopt);
  if (status >= 0) {
    for (QLabel* label : {calc_control->l_last_status, calc_control->l_fire_time_second})
      label->move(label->x() + 5, label->y());
  }
  results_dirty = true;
  // Records whether this load brought the results. The network model asks for them each time, the
  // multi-stream one only when its results page was in front.
  results_loaded = results;
  if (!look.multi_stream) cb_show_over_6_minClick();
  if (page < pc_net_model->count() && pc_net_model->isTabVisible(page)) pc_net_model->setCurrentIndex(page);
  // setCurrentIndex sends no currentChanged when the page is already current, so the fill cannot
  // be left to that signal's handler.
  if (look.multi_stream && pc_net_model->currentWidget() == th_data_res) fill_results();
  calc->modified = true;
  scheme_opened();
}

// Opens the editor. An empty id starts a new calculation in the folder `parent`; any other id is
// loaded without its results.
template <class Calc>
void TkvNetFrame<Calc>::edit_calc(const QString& id, const QString& parent, const TFileChanges& given) {
  editing = true;
  open_cancelled = false;
  fr_shared_1->FileId = id;
  set_page_visible(pc_net_model, th_shared, false);
  stamps = given;
  calc_id = id;
  folder_id = parent;
  read_only = false;
  take_inputs = false;
  // Stays false unless a save succeeds, so a Cancel does not ask for the tree to be read again.
  reload_tree = false;
  results_dirty = false;
  results_loaded = false;
  pc_net_model->setCurrentWidget(th_calc);
  pc_res->setCurrentIndex(0);
  pc_calc->setCurrentWidget(th_calc_settings);
  if (calc_id.isEmpty()) {
    // Nothing is loaded for a new calculation, so calc still holds the segments of the one before
    // it until fill_controls empties them.
    e_name->e_text->clear();
    re_description->re_text->clear();
    calc->id.clear();
    calc->id_parent = folder_id;
    calc->id_last_status = -1;
  } else if (!load_calc(calc_id, false)) {
    // the load showed its error; the object does not hold this calculation, and a save
    // would overwrite the stored one with what it holds
    forget_stamps();
    close_editor();
    return;
  }
  bb_yes_no->show();
  calc_control->hide();
  set_page_visible(pc_net_model, th_data_res, false);
  set_page_visible(pc_net_model, th_files_report_options, false);
  if (!pc_net_model->isTabVisible(pc_net_model->currentIndex())) pc_net_model->setCurrentIndex(0);
  fill_controls();
  // the stored group decides once which stairs and ramps the calculation keeps
  if (convert_segment_types()) fill_segment_grid();
  calc->rebuild_ordinary_list();
  show_people_total();
  calc->modified = true;
  pc_net_model->setCurrentWidget(th_calc);
  scheme_opened();
}

template <class Calc>
void TkvNetFrame<Calc>::fill_controls() {
  // Setting texts and the group fires the same signals as user input. Under this flag
  // collect_and_validate and mobility_group_changed do not copy values back or convert segments.
  loading = true;
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  MobilityGroups->SetTable(groups);
  if (!calc_id.isEmpty()) {
    e_name->e_text->setText(calc->name);
    re_description->re_text->clear();
    if (!calc->description.isEmpty()) re_description->re_text->setPlainText(calc->description);
    MobilityGroups->SetSelectedGroupID(calc->id_mobility_group);
    const TkvMobilityGroup* group = MobilityGroups->GetSelectedGroup(false);
    // The group's own default is used if it has one, otherwise the model's fixed value. This sets
    // just the default offered by the field; the text written next is the stored projection, empty
    // when it was never set.
    const double def = group && !group->FDef.IsNull() ? group->FDef.Value() : calc->default_people_projection;
    e_people_projection->set_default(QStringLiteral(" м²"), def);
    e_people_projection->e_text->setText(number_text(calc->people_projection));
    p_has_crowd->setVisible(calc->has_crowd);
    after_calc.show(calc->after_calc_mode);
  } else {
    e_name->e_text->clear();
    re_description->re_text->clear();
    p_has_crowd->hide();
    rb_after_calc_mode_NOTSEND->setChecked(true);
    calc->report_format_default(calc->report_options);
    // Drops the segments left from the calculation shown before; without this a new one would
    // start with them.
    calc->set_segments({});
    MobilityGroups->SetSelectedGroupID(calc->id_mobility_group);
    const TkvMobilityGroup* group = MobilityGroups->GetSelectedGroup(true);
    // the multi-stream model takes the checked group's default, the network model a fixed one
    const double def = look.multi_stream && group && !group->FDef.IsNull() ? group->FDef.Value()
                                                                           : calc->default_people_projection;
    e_people_projection->set_default(QStringLiteral(" м²"), def);
    e_people_projection->e_text->setText(float_to_str(calc->default_people_projection));
  }
  set_read_only_state();
  show_report_options();
  // For a new calculation the first validation has to copy the defaults from the widgets into
  // calc. A stored one has its values there already.
  if (calc_id.isEmpty()) take_inputs = true;
  // Has to be cleared before the next two calls, as both return at once while it is set.
  loading = false;
  collect_and_validate();
  fill_segment_grid();
}

template <class Calc>
void TkvNetFrame<Calc>::set_read_only_state() {
  const bool R = read_only;
  e_name->e_text->setReadOnly(R);
  re_description->re_text->setReadOnly(R);
  e_people_projection->e_text->setReadOnly(R);
  e_people_projection->cb->setEnabled(!R);
  MobilityGroups->setEnabled(!R);
  p_after_calc_mode->setEnabled(!R);
  Tj_fr_sb_control_* bar = sg_plots->j_fr_sb_control_1;
  // Viewers lose the buttons that change segments but keep sb_view, so a segment can still be
  // looked at. The bar is arranged again afterwards because the set of visible buttons has
  // changed.
  for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_copy, bar->sb_delete}) b->setVisible(!R);
  bar->sb_view->show();
  bar->arrange_buttons();
  childrens->read_only = R;
  childrens->update_buttons();
}

QString kv_net_type_text(int32_t type_index, const QString& code) {
  // A type without a known name shows its stored code, so the cell still tells the user something.
  const QString name = kv_net_type_name(type_index);
  return name.isEmpty() ? code : name;
}

// Writes the whole segment list anew from calc->ordinary and then selects a row again. It does
// nothing while loading is set, so a caller that needs the list refreshed has to clear the flag
// first.
template <class Calc>
void TkvNetFrame<Calc>::fill_segment_grid() {
  TStringGrid* g = sg_plots->sg();
  if (loading) return;
  // the report's segment list holds the segments themselves
  th_selected_plotsShow();
  if (calc->count() == 0) {
    sg_plots->set_data_visible(false);
    l_no_data->show();
    // Row -1 stands for no selection, so the pane does not go on showing children of a segment
    // that is gone.
    sg_plots_SelectCell(0, -1);
    return;
  }
  // Read before the row count changes, since shrinking the grid may move the current row.
  const int row = g->Row();
  calc->rebuild_ordinary_list();
  const int n = static_cast<int>(calc->ordinary.size());
  // One row more for the header: 5 segments make 6 rows, and grid row r shows ordinary[r - 1].
  g->SetRowCount(n + 1);
  g->SetColCount(look.multi_stream ? 8 : 7);
  // The rows are written in the order of ordinary again; a map left from an earlier sort would
  // lead to the wrong segments.
  sg_plots->row_map.clear();
  for (int i = 0; i < n; ++i) {
    // With no parent, or a parent that is not an opening, exit_opening_width keeps the value it
    // had.
    auto* s = calc->ordinary[i];
    // the opening a segment leaves through lends it its width
    if (s->parent && s->parent->type_index == kv_net_opening_type) s->exit_opening_width = s->parent->width;
    g->SetCells(0, i + 1, QString::number(i + 1));
    refresh_segment_row(i + 1, i);
  }
  sg_plots->auto_size_columns();
  l_no_data->hide();
  sg_plots->set_data_visible(true);
  // the current row again (the last one when the list got shorter); this relists the pane
  const int keep = std::clamp(row, 1, n > 0 ? n : 1);
  // If row 9 was current and 5 segments remain, row 5 is chosen; row 0, the header, becomes 1.
  if (g->Row() != keep) g->SetRow(keep);
  // Called explicitly because SetRow is skipped when the row number stays the same, although
  // another segment may now stand in it.
  sg_plots_SelectCell(0, g->Row());
}

// `row` is the grid row and `index` the position in calc->ordinary. They are passed separately
// because row = index + 1 holds only until the grid is sorted. An index out of range leaves the
// row untouched.
template <class Calc>
void TkvNetFrame<Calc>::refresh_segment_row(int row, int index) {
  if (index < 0 || index >= static_cast<int>(calc->ordinary.size())) return;
  const auto* s = calc->ordinary[index];
  TStringGrid* g = sg_plots->sg();
  g->SetCells(1, row, s->number);
  g->SetCells(2, row, number_text(s->length));
  g->SetCells(3, row, number_text(s->width));
  g->SetCells(4, row, QString::number(s->people_count));
  g->SetCells(5, row, float_to_str(s->exit_opening_width));
  g->SetCells(6, row, kv_net_type_text(s->type_index, s->type_plot));
  // Decided at compile time: only a model whose segments have time_start writes column 7, the one
  // that exists in the eight-column grid.
  if constexpr (requires { s->time_start; }) g->SetCells(7, row, number_text(s->time_start));
}

// Goes over all segments, not just those listed in the grid. A negative count is left out so that
// it cannot lower the sum: 10 and -1 give 10.
template <class Calc>
int32_t TkvNetFrame<Calc>::people_total() const {
  int32_t total = 0;
  for (int32_t i = 0; i < calc->count(); ++i) {
    const int32_t n = calc->segment(i)->people_count;
    if (n > 0) total += n;
  }
  return total;
}

template <class Calc>
void TkvNetFrame<Calc>::show_people_total() {
  // Blank while a load runs, because the worker holds the calculation then and its segments must
  // not be read here.
  l_people_total->setText(loading ? QString() : QString::number(people_total()));
}

// Copies the inputs into calc when take_inputs allows it, then validates in either case, so a
// read-only view lists the errors of the stored values too.
template <class Calc>
void TkvNetFrame<Calc>::collect_and_validate() {
  if (loading) return;
  if (take_inputs) {
    // Marked unset before the text is parsed, so a text that is no number leaves no projection
    // rather than the previous one. As parsing comes before the other assignments, a failure also
    // leaves the name, notes, group and mode in calc unchanged.
    calc->people_projection = legacy_null_double;
    try {
      const double projection = str_to_float(e_people_projection->e_text->text().trimmed());
      calc->name = e_name->e_text->text();
      calc->description = re_description->re_text->toPlainText();
      calc->id_mobility_group = MobilityGroups->GetSelectedGroupID();
      calc->people_projection = projection;
      calc->after_calc_mode = after_calc.mode();
      // the segment list of the report follows the segments' marks (rebuilt by the save)
      calc->report_format_default(calc->report_options);
      // report_format_default has just reset the options, so the page's settings are read after
      // it; the other way round they would be lost.
      if constexpr (std::is_same_v<Calc, Raraduru_net_model_calc>) fr_report->read_settings(calc->report_options);
      else fr_report->read_options(calc->report_options);
    } catch (const std::exception&) {
      // a projection that is no number ends the copying; its field check shows it
    }
  }
  calc->validate();
  sg_error_select();
}

template <class Calc>
void TkvNetFrame<Calc>::sg_error_select() {
  kv_show_errors(pc_net_model, th_error, sg_error, calc->errors);
}

// Asks the user before a change of group that would convert segments. On the early returns
// can_change is not touched, so the value the caller put there stands.
template <class Calc>
void TkvNetFrame<Calc>::mobility_group_can_change(TkvMobilityGroup* current, TkvMobilityGroup* next, bool& can_change) {
  if (!current || !next) return;
  // A type counts as lost only if the current group may use it and the next one may not. One
  // already barred now causes no question.
  const auto lost = [&](int32_t type) {
    return TkvMobilityGroup::CanUsePlotType(type, current) && !TkvMobilityGroup::CanUsePlotType(type, next);
  };
  // Types 2 and 3 are the stairs, 4 and 5 the ramps. Losing both kinds joins the two phrases with
  // a comma in a single question.
  const bool stairs = lost(2) || lost(3);
  const bool ramps = lost(5) || lost(4);
  if (!stairs && !ramps) return;
  QString text = QStringLiteral("Изменение группы мобильности на ") + next->ShortName + QStringLiteral(" приведет ");
  if (stairs) text += QStringLiteral("к преобразованию лестниц в пандусы");
  if (stairs && ramps) text += QStringLiteral(", ");
  if (ramps) text += QStringLiteral("к преобразованию пандусов в лестницы");
  text += QStringLiteral(". Продолжить?");
  can_change = QuestionYesNo(text);
}

// Replaces stairs and ramps the selected group may not use with their counterparts, 2 with 5 and 3
// with 4, keeping the direction. Returns true if a segment changed, which tells the caller to
// refill the grid; with no group selected nothing changes.
template <class Calc>
bool TkvNetFrame<Calc>::convert_segment_types() {
  const TkvMobilityGroup* group = MobilityGroups->GetSelectedGroup(false);
  if (!group) return false;
  // stairs down <-> ramp down, stairs up <-> ramp up
  static const int32_t swap[6] = {-1, -1, 5, 4, 3, 2};
  bool changed = false;
  for (int32_t i = 0; i < calc->count(); ++i) {
    auto* s = calc->segment(i);
    const int32_t t = s->type_index;
    // The bounds limit the change to stairs and ramps and keep the index inside the six entries of
    // swap. The replacement is not tested against the group again.
    if (t < 2 || t > 5 || TkvMobilityGroup::CanUsePlotType(t, group)) continue;
    // type_index and type_plot describe the same type, one as a number and one as the stored code,
    // so they are changed together.
    s->type_index = swap[t];
    s->type_plot = kv_net_type_code(swap[t]);
    changed = true;
  }
  return changed;
}

template <class Calc>
void TkvNetFrame<Calc>::mobility_group_changed() {
  const TkvMobilityGroup* group = MobilityGroups->GetSelectedGroup(false);
  if (group && !group->FDef.IsNull()) {
    e_people_projection->set_default(QStringLiteral(" м²"), group->FDef.Value());
    // The text follows the group's default only while the box is ticked; a projection typed by the
    // user survives a change of group.
    if (e_people_projection->cb->isChecked()) e_people_projection->e_text->setText(float_to_str(group->FDef.Value()));
  }
  // filling and views convert nothing: only the user's choice in the editor does
  if (loading || read_only) return;
  if (convert_segment_types()) fill_segment_grid();
  // From here on the widgets are the source of the values, so the validation below copies them
  // into calc first.
  take_inputs = true;
  collect_and_validate();
}

QString kv_net_projection_range_message() {
  // Built from the constants, so the text reads from 0.022 to 1.58. QString::number writes a point
  // in every locale.
  return QStringLiteral("Ошибка в параметрах расчёта. Площадь горизонтальной проекции людей должна быть от ") +
         QString::number(kProjectionLow, 'g', 6) + QStringLiteral(" до ") + QString::number(kProjectionHigh, 'g', 6);
}

// Callers set reload_tree, and tell on_new_calc of a new id, before this call, so that both are
// settled when the owner is notified.
template <class Calc>
void TkvNetFrame<Calc>::close_editor() {
  editing = false;
  notify_changed();
}

template <class Calc>
void TkvNetFrame<Calc>::bb_yes_nobb_noClick() {
  calc->clear_segment_results();
  // The requires tests let one body serve both models: a clear is compiled in only where the
  // calculation type has that method.
  if constexpr (requires { calc->clear_routes(); }) calc->clear_routes();
  if constexpr (requires { calc->clear_stream_compositions(); }) calc->clear_stream_compositions();
  calc->set_segments({});
  calc->clear_errors();
  calc->clear_report_orders();
  if (scheme_panel) scheme_panel->hide();
  close_editor();
}

// Saves in stages: field checks, range, segments and people first, then the copy into calc, new
// ids, the report list and the save. An early return leaves the editor open with the input in
// place.
template <class Calc>
void TkvNetFrame<Calc>::bb_yes_nobb_yesClick() {
  // The pages are brought to the front first, so the field that check_value complains about is on
  // view.
  pc_net_model->setCurrentWidget(th_calc);
  pc_calc->setCurrentWidget(th_calc_settings);
  // check_value returns true for a bad field. The name is tested first, and if it fails the
  // projection is not checked until the next try.
  if (e_name->check_value() || e_people_projection->check_value()) return;
  double p = 0;
  try {
    p = str_to_float(e_people_projection->e_text->text().trimmed());
  } catch (const std::exception&) {
    return;
  }
  // Written as a negation so that NaN is refused as well: its comparisons are false, and the test
  // p < low || p > high would let it through.
  if (!(p >= kProjectionLow && p <= kProjectionHigh)) return net_information(kv_net_projection_range_message());
  if (calc->count() == 0)
    return net_information(QStringLiteral("Ошибка в параметрах расчёта. В расчете нет ни одного участка эвакуации."));
  if (people_total() == 0) return net_information(QStringLiteral("Ошибка в параметрах расчёта. В расчете нет людей."));
  take_inputs = true;
  // The errors this lists do not stop the save; calc_controlbb_startClick is where they block the
  // calculation.
  collect_and_validate();
  // Called for the segments without a parent only. It has to run before the report list is built,
  // because that list is made of the segment ids.
  for (int32_t i = 0; i < calc->count(); ++i)
    if (!calc->segment(i)->parent) calc->renew_segment_ids(calc->segment(i));
  if constexpr (requires { calc->report_options.lastPlotProvider; }) {
    // the segment list of the report, rebuilt from the marks
    auto& options = calc->report_options;
    // Emptied first, so repeated saves do not pile up entries. Two marked segments with ids a and
    // b give "(a),(b)," with the comma at the end, and a count of 2.
    options.lastPlotProvider.clear();
    options.provider_count = 0;
    for (int32_t i = 0; i < calc->count(); ++i) {
      const auto* s = calc->segment(i);
      if (!s->selected_for_report) continue;
      options.lastPlotProvider += QStringLiteral("(") + s->id + QStringLiteral("),");
      ++options.provider_count;
    }
  }
  // After a failed save the editor stays open and reload_tree stays unset, so the user's input is
  // still there for another try.
  if (!calc->save()) {
    net_error_box(QStringLiteral("Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа."));
    return;
  }
  net_information(QStringLiteral("Расчёт успешно сохранён в БД Vizedavа."));
  reload_tree = true;
  // The frame's calc_id is still empty for a new calculation, which is how it is recognised; the
  // id itself is read from calc after the save.
  if (calc_id.isEmpty() && on_new_calc) on_new_calc(calc->id);
  close_editor();
}

template <class Calc>
void TkvNetFrame<Calc>::calc_controlbb_startClick() {
  // An entry whose text contains "Предупреждение" is a warning and does not block the start; the
  // first entry without that word does, and the error page is shown. Changing the wording of the
  // warnings would therefore change what blocks.
  for (int32_t i = 0; i < calc->errors.count(); ++i) {
    if (!calc->errors[i].text.contains(QStringLiteral("Предупреждение"))) {
      net_error_box(QStringLiteral("В действие отказано! Исправьте ошибки в расчёте."));
      pc_net_model->setCurrentWidget(th_error);
      return;
    }
  }
  // When the start does not go through, the frame stays as it is, without a message from here.
  if (!calc->start_calc()) return;
  reload_tree = true;
  close_editor();
}

template <class Calc>
void TkvNetFrame<Calc>::export_to(int32_t mode) {
  // export_calc gives the id of the calculation it made, or an empty one on failure. The id goes
  // to on_new_calc, while the frame goes on showing the calculation it had.
  const QString id = calc->export_calc(mode);
  if (id.isEmpty()) {
    net_error_box(QStringLiteral("Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа."));
    return;
  }
  reload_tree = true;
  if (on_new_calc) on_new_calc(id);
}

// The member bodies stand in a source file, so other units can link the frame only for the types
// instantiated here. These lines have to follow the definitions: a member defined further down
// would not be instantiated by them.
template class TkvNetFrame<Raraduru_net_model_calc>;
template class TkvNetFrame<Raraduru_net_ms_model_calc>;
