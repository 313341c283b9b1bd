/*
 * Edits one individual-flow evacuation calculation in a status strip, a crowd warning and a set of
 * tabbed pages. CalculationChanged hands the model and its tables to the pages,
 * LoadFromCalculation fills the controls from the model, and SaveToCalculation writes them back
 * after CheckData has looked at them. Between load and save, some parameter edits write to the
 * model at once and set PlotsChanged, which makes the plots page refresh when it next comes to the
 * front. The result, rescue and admin views are made on first need, so their pointers can be null.
 * Handlers that react to edits ignore changes made while a calculation is being bound or loaded.
 */
#include "models/evacuation/editor/kv_fr_eteitmodeledit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/gui/kv_fr_calcadminpanel.h"
#include "calc/gui/kv_fr_calcdatasnapshottableview.h"
#include "calc/kv_calcsnapshot.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "calc/kv_filesharedtable.h"
#include "core/kv_application.h"
#include "core/kv_errorlist.h"
#include "core/kv_convert.h"
#include "core/kv_textutils.h"
#include "db/kv_datalink.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "models/common/gui/kv_savechecks.h"
#include "models/common/kv_modelcheck.h"
#include "models/evacuation/editor/kv_f_eteitreportorder.h"
#include "models/evacuation/editor/kv_fr_eteitplotspage.h"
#include "models/evacuation/editor/kv_fr_eteitreportspage.h"
#include "models/evacuation/editor/kv_fr_eteitschemepage.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpeopleview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit_rows.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitprojections.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitresultview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitstatistics.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/rescue/gui/kv_fr_etsmodeledit.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etsmodel.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "platform/sysutils.h"
#include "shell/plugin/kv_fr_fileshared.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "ui/kv_tabpage.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_errorstable.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_eteitmodeledit_impl {

const QString kNoData = QStringLiteral("<нет данных>");
const QString kNoPlots = QStringLiteral("Расчёт не содержит участков эвакуации");
const QString kUnknownEditor = QStringLiteral("Неизвестный редактор");
const QString kCrowdWarning =
    QStringLiteral("ВНИМАНИЕ! В расчёте присутсвуют участки со временем скопления 6 минут и более.");
// The formats with one %s go to SetCheckBoxCaptionFormat with a group name. Those with two go
// through Caption with a number and its unit: 0.5 and м give "Из справочника (0.5 м)".
const QString kFromCatalogue = QStringLiteral("Из справочника (%s)");
const QString kFromCatalogueUnit = QStringLiteral("Из справочника (%s %s)");
const QString kByDefault = QStringLiteral("По умолчанию (%s)");
const QString kByDefaultUnit = QStringLiteral("По умолчанию (%s %s)");
const QString kMinutes = QStringLiteral("мин");
const QString kMetres = QStringLiteral("м");
const QString kSquareMetres = QStringLiteral("м²");
// The texts kept in after_calc_mode. GetAfterCalcMode and SetAfterCalcMode translate them to and
// from the radio buttons, so a new mode has to be added to both.
const QString kNotify = QStringLiteral("NOTIFY");
const QString kFull = QStringLiteral("FULL");
const QString kNothing = QStringLiteral("NOTHING");

// Design sizes, scaled when used.
constexpr int kTitleWidth = 330;
// The gaps of the status strip, listed in the order in which UpdateStatusPanel uses them.
constexpr int kStripGap = 2;
constexpr int kFireCaptionGap = 8;
// Counted, like kFireCaptionGap, from the right edge of the export button, with the caption's
// width added. The value therefore follows its caption by 13 - 8 = 5, the same as kValueGap.
constexpr int kFireValueGap = 13;
constexpr int kCalcCaptionGap = 30;
constexpr int kValueGap = 5;
// Upper limits in minutes for the longest evacuation time: one hour normally, 24 hours for a user
// with the long-calculation flag. CheckData picks one of them.
constexpr int kMaxTimeShort = 60;
constexpr int kMaxTimeLong = 1440;

QString Caption(const QString& format, const QString& a, const QString& b = QString()) {
  return FormatText(format, {a, b});
}

// A null number becomes an empty text, so a catalogue entry without a value clears the edit
// instead of showing zero.
QString NumberText(const kvDouble& value) { return value.IsNull() ? QString() : value.ToText(); }

// A rescue table's data link that tells its owner about every change of the rows.
class TRescueLink : public TkvDataLink {
public:
  TRescueLink(QObject* owner, std::function<void()> changed) : TkvDataLink(owner), FChanged(std::move(changed)) {}
  // Detached in the destructor's body, while FChanged still exists, so a notice caused by the
  // detaching finds a live callback.
  ~TRescueLink() override { SetTable(nullptr); }
  void Notify(int kind, TkvDBItem* item, int index) override {
    // The base link does its own work before the owner is told, here and in the overrides below,
    // so the callback meets a link that is up to date.
    TkvDataLink::Notify(kind, item, index);
    Changed();
  }
  void Fill() override {
    TkvDataLink::Fill();
    Changed();
  }
  void Refresh() override {
    TkvDataLink::Refresh();
    Changed();
  }
  void TableClosed() override {
    TkvDataLink::TableClosed();
    Changed();
  }
  void ItemAdded(TkvDBItem* item) override {
    TkvDataLink::ItemAdded(item);
    Changed();
  }
  void ItemsDeleted(const std::vector<TkvDBItem*>& list) override {
    TkvDataLink::ItemsDeleted(list);
    Changed();
  }

private:
  void Changed() {
    if (FChanged) FChanged();
  }
  std::function<void()> FChanged;
};

}  // namespace kv_fr_eteitmodeledit_impl

// ---------------------------------------------------------------- construction

TFr_kv_EteIt_ModelEdit::TFr_kv_EteIt_ModelEdit(QWidget* parent) : TFr_kv_CalculationEdit(parent) {
  using namespace kv_fr_eteitmodeledit_impl;
  setObjectName(QStringLiteral("Fr_kv_EteIt_ModelEdit"));
  // The cast relies on the base class having set a QVBoxLayout; the strip, the warning and the
  // tabs are added to it.
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  // the base's filler goes: the pages take the room
  for (int i = layout->count() - 1; i >= 0; --i)
    if (layout->itemAt(i)->spacerItem()) delete layout->takeAt(i);

  // the status strip above the pages
  CalcStatusStrip = new Tu_fr_nve_calc_control_(this);
  CalcStatusStrip->setObjectName(QStringLiteral("CalcStatusStrip"));
  // this editor places the strip's controls itself
  CalcStatusStrip->p_main->removeEventFilter(CalcStatusStrip);
  CalcStatusStrip->bb_export->setText(QStringLiteral("Экспорт"));
  CalcStatusStrip->l_fire_time_second_caption->setText(QStringLiteral("Время эвакуации:"));
  for (QLabel* value :
       {CalcStatusStrip->l_fire_time_second, CalcStatusStrip->l_calc_time_second, CalcStatusStrip->l_last_status})
    value->setText(kNoData);
  for (QLabel* label : {CalcStatusStrip->l_fire_time_second_caption, CalcStatusStrip->l_fire_time_second,
                        CalcStatusStrip->l_calc_time_second_caption, CalcStatusStrip->l_calc_time_second,
                        CalcStatusStrip->l_last_status_caption, CalcStatusStrip->l_last_status}) {
    // The labels are placed by hand from their widths, not by a layout, so they have to be sized
    // to their texts.
    label->adjustSize();
    label->hide();
  }
  // Stays hidden until UpdateControls finds a loaded calculation that lives on the server.
  CalcStatusStrip->hide();
  layout->insertWidget(0, CalcStatusStrip);

  // 2. the shared report dialog is made by its holder on first need
  BtnSaveAs->setVisible(true);

  p_has_crowd = new QWidget(this);
  p_has_crowd->setObjectName(QStringLiteral("p_has_crowd"));
  auto* crowd = new QHBoxLayout(p_has_crowd);
  crowd->setContentsMargins(KvScaledMargins(4, 2, 4, 2, this));
  auto* crowdImage = new QLabel(p_has_crowd);
  crowdImage->setObjectName(QStringLiteral("i_warning"));
  crowdImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(KvScaled(24, this)));
  l_warning = new QLabel(kCrowdWarning, p_has_crowd);
  l_warning->setObjectName(QStringLiteral("l_warning"));
  l_warning->setCursor(Qt::PointingHandCursor);
  // A label has no clicked signal: eventFilter turns a mouse release on it into l_warningClick and
  // underlines the text while the pointer is over it.
  l_warning->installEventFilter(this);
  crowd->addWidget(crowdImage);
  crowd->addWidget(l_warning, 1);
  layout->addWidget(p_has_crowd);

  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  layout->addWidget(Tabs, 1);

  // The order of these calls is the order of the tabs. Pages are looked up by widget pointer, so
  // they can be moved, but this one has to stay first: index 0 is selected when the editor is
  // built.
  th_calc = KvAddTabPage(Tabs, "th_calc", QStringLiteral("Расчёт"));
  pc_calc = new QTabWidget(th_calc);
  pc_calc->setObjectName(QStringLiteral("pc_calc"));
  th_calc->layout()->addWidget(pc_calc);
  th_calc_settings = KvAddTabPage(pc_calc, "th_calc_settings", QStringLiteral("Параметры расчёта"));
  th_report = KvAddTabPage(pc_calc, "th_report", QStringLiteral("Уведомления и отчёты"));
  TabDataSnapShots = KvAddTabPage(pc_calc, "TabDataSnapShots", QStringLiteral("Версии расчёта"));
  TabMap = KvAddTabPage(Tabs, "TabMap", QStringLiteral("Чертёж"));
  Tab3dModel = KvAddTabPage(Tabs, "Tab3dModel", QStringLiteral("3D модель"));
  TabPlots = KvAddTabPage(Tabs, "TabPlots", QStringLiteral("Участки"));
  TabPeoples = KvAddTabPage(Tabs, "TabPeoples", QStringLiteral("Люди"));
  TabSalvation = KvAddTabPage(Tabs, "TabSalvation", QStringLiteral("Спасение"));
  th_acad = KvAddTabPage(Tabs, "th_acad", QStringLiteral("th_acad"));
  TabScheme = KvAddTabPage(Tabs, "TabScheme", QStringLiteral("Схема"));
  TabStatistic = KvAddTabPage(Tabs, "TabStatistic", QStringLiteral("Статистика"));
  TabResults = KvAddTabPage(Tabs, "TabResults", QStringLiteral("Результаты"));
  TabErrors = KvAddTabPage(Tabs, "TabErrors", QStringLiteral("Ошибки"));
  TabReports = KvAddTabPage(Tabs, "TabReports", QStringLiteral("Отчёты"));
  TabShared = KvAddTabPage(Tabs, "TabShared", QStringLiteral("Доступ к файлу"));
  TabAdmin = KvAddTabPage(Tabs, "TabAdmin", QStringLiteral("Панель администратора"));
  SetPageVisible(th_acad, false);

  // ---- parameters ----
  auto* scroll = new QScrollArea(th_calc_settings);
  scroll->setObjectName(QStringLiteral("sb_calc_settings"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("p_calc_settings"));
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(KvScaledMargins(4, 4, 4, 4, this));
  rows->setSpacing(0);
  // One width for the titles of the parameter rows, so that their fields start at the same place.
  const int titleWidth = KvScaled(kTitleWidth, this);
  CalcName = new TFr_kv_Edit(content);
  kv_eteit_rows::Place(CalcName, rows, QStringLiteral("CalcName"), QStringLiteral("Наименование расчёта:"), titleWidth);
  Description = new TFr_kv_MemoEdit(content);
  kv_eteit_rows::Place(Description, rows, QStringLiteral("Description"), QStringLiteral("Описание расчёта:"),
                       titleWidth);
  TypicalProjections = new TFr_kv_DBComboBox(content);
  kv_eteit_rows::Place(TypicalProjections, rows, QStringLiteral("TypicalProjections"),
                       QStringLiteral("Типовые проекции:"), titleWidth);
  TypicalProjections->ComboBox()->setMaxVisibleItems(25);
  MobilityGroupEdit = kv_eteit_rows::AddCombo(content, rows, QStringLiteral("MobilityGroupEdit"),
                                              QStringLiteral("Группа мобильности:"), titleWidth);
  A = kv_eteit_rows::AddNumber(content, rows, QStringLiteral("A"), QStringLiteral("Максимальная ширина a, м:"),
                               titleWidth);
  C = kv_eteit_rows::AddNumber(content, rows, QStringLiteral("C"), QStringLiteral("Максимальная толщина c, м:"),
                               titleWidth);
  PeopleProjection = kv_eteit_rows::AddNumber(content, rows, QStringLiteral("PeopleProjection"),
                                              QStringLiteral("Площадь горизонтальной проекции людей, м²:"), titleWidth);
  CountStep = kv_eteit_rows::AddNumber(content, rows, QStringLiteral("CountStep"), QStringLiteral("Шаг расчёта, мин:"),
                                       titleWidth);
  MaxCalcTime = kv_eteit_rows::AddNumber(content, rows, QStringLiteral("MaxCalcTime"),
                                         QStringLiteral("Максимальное время эвакуации, мин:"), titleWidth);
  T0 = kv_eteit_rows::AddNumber(content, rows, QStringLiteral("T0"), QStringLiteral("Время начала эвакуации, мин:"),
                                titleWidth);
  for (TFr_kv_CheckBoxedEdit* edit : {A, C, PeopleProjection, CountStep, MaxCalcTime, T0})
    edit->SetDefaultMode(TFr_kv_CheckBoxedEdit::dmDefaultValue);
  rows->addStretch(1);
  scroll->setWidget(content);
  th_calc_settings->layout()->addWidget(scroll);

  // ---- notifications ----
  p_after_calc_mode = new QWidget(th_report);
  p_after_calc_mode->setObjectName(QStringLiteral("p_after_calc_mode"));
  p_after_calc_mode->setMinimumHeight(KvScaled(96, this));
  // The group box sits in this panel without a layout, so the filter watches for resizes to set
  // its geometry. For the same reason the panel has no size hint from its contents and needs the
  // minimum height above.
  p_after_calc_mode->installEventFilter(this);
  gb_after_calc_mode = new QGroupBox(QStringLiteral("По завершению расчёта"), p_after_calc_mode);
  gb_after_calc_mode->setObjectName(QStringLiteral("gb_after_calc_mode"));
  auto* modes = new QVBoxLayout(gb_after_calc_mode);
  rb_after_calc_mode_NOTIFY = new QRadioButton(QStringLiteral("Выслать уведомление на E-mail"), gb_after_calc_mode);
  rb_after_calc_mode_NOTIFY->setObjectName(QStringLiteral("rb_after_calc_mode_NOTIFY"));
  rb_after_calc_mode_FULL = new QRadioButton(QStringLiteral("Выслать отчёт на E-mail"), gb_after_calc_mode);
  rb_after_calc_mode_FULL->setObjectName(QStringLiteral("rb_after_calc_mode_FULL"));
  rb_after_calc_mode_NOTSEND = new QRadioButton(QStringLiteral("Не высылать на E-mail"), gb_after_calc_mode);
  rb_after_calc_mode_NOTSEND->setObjectName(QStringLiteral("rb_after_calc_mode_NOTSEND"));
  for (QRadioButton* b : {rb_after_calc_mode_NOTIFY, rb_after_calc_mode_FULL, rb_after_calc_mode_NOTSEND})
    modes->addWidget(b);
  rb_after_calc_mode_NOTIFY->setChecked(true);
  th_report->layout()->addWidget(p_after_calc_mode);
  ReportFormat = new Tfr_ete_it_model_report_(th_report);
  ReportFormat->setObjectName(QStringLiteral("ReportFormat"));
  th_report->layout()->addWidget(ReportFormat);
  static_cast<QVBoxLayout*>(th_report->layout())->addStretch(1);

  // ---- menus ----
  ExportMenu = new QMenu(this);
  ExportMenu->setObjectName(QStringLiteral("ExportMenu"));
  MenuExportToET = ExportMenu->addAction(QStringLiteral("Экспорта в «Vizedav ЭВ»"));
  MenuExportToET->setObjectName(QStringLiteral("MenuExportToET"));
  MenuExportToETMS = ExportMenu->addAction(QStringLiteral("Экспорта в «Vizedav ЭВ+»"));
  MenuExportToETMS->setObjectName(QStringLiteral("MenuExportToETMS"));
  CalcMenu = new QMenu(this);
  CalcMenu->setObjectName(QStringLiteral("CalcMenu"));
  MenuReloadCalcData = CalcMenu->addAction(QStringLiteral("Обновить данные расчёта"));
  MenuReloadCalcData->setObjectName(QStringLiteral("MenuReloadCalcData"));

  // 3.
  pc_calc->setCurrentIndex(0);
  // 4. the drawing editor
  MapEdit = new Tfr_kv_PlotsMapEdit(TabMap);
  MapEdit->setObjectName(QStringLiteral("MapEdit"));
  MapEdit->CalculationEditor = this;
  TabMap->layout()->addWidget(MapEdit);
  // 5. the plots page
  PlotsPage = new TFr_kv_EteIt_PlotsPage(TabPlots);
  PlotsPage->setObjectName(QStringLiteral("PlotsPage"));
  TabPlots->layout()->addWidget(PlotsPage);
  // 6. the rescue tables' watchers
  FRescuePlotsLink = new TRescueLink(this, [this] { WatchRescueTables(); });
  // Plots and paths share one callback, since a row in either table can decide whether the rescue
  // page is shown.
  FRescuePathsLink = new TRescueLink(this, [this] { WatchRescueTables(); });
  // 7. the reports and scheme pages
  ReportsPage = new TFr_kv_EteIt_ReportsPage(TabReports);
  ReportsPage->setObjectName(QStringLiteral("ReportsPage"));
  TabReports->layout()->addWidget(ReportsPage);
  // Takes PlotsPage as an argument, so the plots page has to be made before it.
  SchemePage = new TFr_kv_EteIt_SchemePage(PlotsPage, TabScheme);
  SchemePage->setObjectName(QStringLiteral("SchemePage"));
  TabScheme->layout()->addWidget(SchemePage);

  AllPeoples = new TkvEteItCalculationPeoplesView(TabPeoples);
  AllPeoples->setObjectName(QStringLiteral("AllPeoples"));
  TabPeoples->layout()->addWidget(AllPeoples);
  Statistic = new TFr_kv_EteItStatistic(TabStatistic);
  Statistic->setObjectName(QStringLiteral("Statistic"));
  TabStatistic->layout()->addWidget(Statistic);
  FileShared = new TFr_kv_FileShared(TabShared);
  FileShared->setObjectName(QStringLiteral("FileShared"));
  TabShared->layout()->addWidget(FileShared);

  // 8.
  p_has_crowd->hide();
  pc_calc->setCurrentWidget(th_calc_settings);
  Tabs->setCurrentIndex(0);
  // Results and reports are shown by LoadFromCalculation, errors by ShowErrors, rescue by
  // UpdateSalvationTabVisible and the admin page by UpdateAdminPanel. File access depends on the
  // read-only state and on where the calculation is kept.
  for (QWidget* page : {TabReports, TabErrors, TabResults, TabShared, Tab3dModel, TabAdmin, TabSalvation})
    SetPageVisible(page, false);
  pc_calc->setTabVisible(pc_calc->indexOf(TabDataSnapShots), false);
  // 9.
  TabErrors->layout()->addWidget(GetErrorsTable());
  CalcName->SetRequired(true);
  // 10.
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  MobilityGroupEdit->SetTable(groups);
  // Room for the whole list without scrolling: 7 groups give 7 rows, while an empty or absent
  // table gives 1.
  MobilityGroupEdit->ComboBox()->setMaxVisibleItems(std::max(1, groups ? groups->GetCount() : 1));
  // 12. the typical projections: from the server when connected, else from the cache
  TkvApplication* app = KvApplicationIfExists();
  T_kv_TypicalPeopleProjectionsTable* projections = GetTypicalPeopleProjections(false);
  if (projections) {
    if (app && app->Online()) {
      // A catalogue that is already active is not opened again. Opening goes through
      // RunShowingErrors, so that a failure there does not stop the editor from being built.
      if (!projections->GetActive()) RunShowingErrors([projections] { projections->Open(false); });
    } else {
      GetTypicalPeopleProjections(true);
    }
  }
  TypicalProjections->SetTable(projections);
  TypicalProjections->TableViewClass = &TFr_kv_TypicalPeopleProjectionsTableView::staticMetaObject;
  // 13.
  SnapShots = new TFr_kv_CalcDataSnapShotTableView(TabDataSnapShots);
  SnapShots->setObjectName(QStringLiteral("SnapShots"));
  TabDataSnapShots->layout()->addWidget(SnapShots);

  // ---- events ----
  connect(CalcStatusStrip->bb_start, &QPushButton::clicked, this,
          [this] { RunShowingErrors([this] { calc_controlbb_startClick(); }); });
  // The handlers connected here run inside RunShowingErrors because Qt does not support exceptions
  // leaving a slot, and some of them can raise, as FromCalcValueChanged does.
  connect(CalcStatusStrip->bb_export, &QPushButton::clicked, this,
          [this] { RunShowingErrors([this] { calc_controlbb_exportClick(); }); });
  connect(MenuExportToET, &QAction::triggered, this, [this] { RunShowingErrors([this] { MenuExportToETClick(); }); });
  connect(MenuExportToETMS, &QAction::triggered, this,
          [this] { RunShowingErrors([this] { MenuExportToETMSClick(); }); });
  connect(MenuReloadCalcData, &QAction::triggered, this,
          [this] { RunShowingErrors([this] { MenuReloadCalcDataClick(); }); });
  connect(Tabs, &QTabWidget::currentChanged, this, [this] { RunShowingErrors([this] { TabsChange(); }); });
  TypicalProjections->Link()->OnChange = [this](QComboBox*) {
    RunShowingErrors([this] { TypicalProjectionsComboBoxChange(); });
  };
  MobilityGroupEdit->Link()->OnChange = [this](QComboBox*) {
    RunShowingErrors([this] { MobilityGroupEditComboBoxChange(); });
  };
  // clicked is not emitted by setChecked, so the handler does not run when code updates the box.
  connect(MobilityGroupEdit->CheckBox(), &QCheckBox::clicked, this,
          [this] { RunShowingErrors([this] { MobilityGroupEditCheckBoxClick(); }); });
  // CountStep and MaxCalcTime are left out: they reach the model in SaveToCalculation, and
  // FromCalcValueChanged would raise for them. A further edit added here needs a branch there too.
  for (TFr_kv_CheckBoxedEdit* edit : {T0, A, C, PeopleProjection})
    connect(edit->Edit(), &QLineEdit::textChanged, this,
            [this, edit] { RunShowingErrors([this, edit] { FromCalcValueChanged(edit); }); });

  UpdateControls();
}

TFr_kv_EteIt_ModelEdit::~TFr_kv_EteIt_ModelEdit() {
  // Set before the unbinding, which detaches the rescue tables; their links would otherwise ask
  // for another check of the rescue tab. The unbinding is done here because, once the base's
  // destructor runs, virtual calls no longer reach this class.
  Destroying = true;
  // the unbind hooks of this frame still run (see the base)
  SetCalculation(nullptr);
}

// The argument is not used. The editor comes back without a parent and without a calculation, so
// the caller has to place it, own it and bind it.
IkvCalculationControl* MakeEteItModelEdit(TkvCalculation*) { return new TFr_kv_EteIt_ModelEdit(); }

// ---------------------------------------------------------------- small helpers

TkvEteItModel* TFr_kv_EteIt_ModelEdit::GetModel() const { return dynamic_cast<TkvEteItModel*>(Calculation); }

void TFr_kv_EteIt_ModelEdit::SetModel(TkvEteItModel* calculation) { SetCalculation(calculation); }

// For pages of the outer Tabs. The versions page lies in pc_calc, where this does not look, so its
// tab is switched through pc_calc directly.
void TFr_kv_EteIt_ModelEdit::SetPageVisible(QWidget* page, bool visible) {
  Tabs->setTabVisible(Tabs->indexOf(page), visible);
}

// Tells whether the page's tab is switched on, not whether the page is in front. The versions page
// is the one page looked up in the inner tabs.
bool TFr_kv_EteIt_ModelEdit::IsPageVisible(QWidget* page) const {
  if (page == TabDataSnapShots) return pc_calc->isTabVisible(pc_calc->indexOf(page));
  return Tabs->isTabVisible(Tabs->indexOf(page));
}

bool TFr_kv_EteIt_ModelEdit::IsMapMode() const {
  TkvEteItModel* calc = GetModel();
  return calc && calc->HasDrawing;
}

bool TFr_kv_EteIt_ModelEdit::UserMayLongCalc() const { return kv_model_calc_flags().long_fire_time; }

// Reading can change the combo box: with nothing current, the first group is selected.
// FSelectingGroup is up meanwhile, so MobilityGroupEditComboBoxChange does not take this for a
// user's choice and write it to the model. The old value is put back, not false, so a nested call
// cannot lower the flag of an outer one.
kvInt TFr_kv_EteIt_ModelEdit::GetMobilityGroupId() {
  TkvDBLinkComboBox* link = MobilityGroupEdit->Link();
  if (!link->GetCurrent()) {
    const bool old = FSelectingGroup;
    FSelectingGroup = true;
    link->SelectFirst(true);
    FSelectingGroup = old;
  }
  return kv_eteit_rows::SelectedGroup(MobilityGroupEdit);
}

// Shows a group without writing it to the model; callers that want both also call
// SetMobilityGroup. A null id keeps the present selection, the id already selected returns early,
// and if Locate leaves nothing current, the first group is taken.
void TFr_kv_EteIt_ModelEdit::SelectMobilityGroup(const kvInt& id) {
  const kvInt current = GetMobilityGroupId();
  if (!id.IsNull() && !current.IsNull() && current.Value() == id.Value()) return;
  const bool old = FSelectingGroup;
  FSelectingGroup = true;
  TkvDBLinkComboBox* link = MobilityGroupEdit->Link();
  if (!id.IsNull()) link->Locate(QString::number(id.Value()));
  if (!link->GetCurrent()) link->SelectFirst(true);
  FSelectingGroup = old;
}

// Null when nothing is selected. The callers use that to choose between the catalogue entry's
// values and the calculation's own defaults.
T_kv_TypicalPeopleProjection* TFr_kv_EteIt_ModelEdit::GetTypicalProjection() const {
  return dynamic_cast<T_kv_TypicalPeopleProjection*>(TypicalProjections->GetSelectedItem());
}

QString TFr_kv_EteIt_ModelEdit::GetAfterCalcMode() const {
  using namespace kv_fr_eteitmodeledit_impl;
  if (rb_after_calc_mode_NOTIFY->isChecked()) return kNotify;
  if (rb_after_calc_mode_FULL->isChecked()) return kFull;
  if (rb_after_calc_mode_NOTSEND->isChecked()) return kNothing;
  // Reached when no button is checked, the state SetAfterCalcMode leaves for a text it does not
  // know.
  return QString();
}

void TFr_kv_EteIt_ModelEdit::SetAfterCalcMode(const QString& mode) {
  using namespace kv_fr_eteitmodeledit_impl;
  // an unknown text checks none: the group is exclusive only among checked buttons
  const QRadioButton* buttons[] = {rb_after_calc_mode_NOTIFY, rb_after_calc_mode_FULL, rb_after_calc_mode_NOTSEND};
  const QString texts[] = {kNotify, kFull, kNothing};
  for (const QRadioButton* b : buttons) {
    auto* button = const_cast<QRadioButton*>(b);
    // Qt refuses to uncheck the checked button of an exclusive set, so exclusiveness is lifted for
    // the reset and given back at the end. Going from FULL to NOTHING clears the three buttons,
    // checks the third and then makes them exclusive again.
    button->setAutoExclusive(false);
    button->setChecked(false);
  }
  for (int i = 0; i < 3; ++i)
    if (mode == texts[i]) const_cast<QRadioButton*>(buttons[i])->setChecked(true);
  for (const QRadioButton* b : buttons) const_cast<QRadioButton*>(b)->setAutoExclusive(true);
}

// ---------------------------------------------------------------- binding

void TFr_kv_EteIt_ModelEdit::CalculationChanged() {
  using namespace kv_fr_eteitmodeledit_impl;
  // Null on an unbind, and also for a calculation of another kind, since GetModel casts
  // dynamically. Both cases take the branch that detaches the pages.
  TkvEteItModel* calc = GetModel();
  if (calc) {
    // 1.
    MapEdit->Calculation = calc;
    MapEdit->SetMap(calc->Map);
    // 2., 3. (the pages bind their tables and selection events)
    PlotsPage->SetCalculation(calc);
    SchemePage->SetCalculation(calc);
    FileShared->SetTable(calc->GetSharedFiles());
    SnapShots->SetTable(calc->Snapshots());
    // 4.
    calc->LegacyDB = pg_db;
    // 5.
    CountStep->SetDefaultValueUnit(kvDouble(calc->Defaults.count_step).ToText(), kMinutes, true);
    // The step, the longest time and the start time have defaults that come from the calculation
    // alone. Those of A, C and PeopleProjection also depend on the chosen catalogue entry and are
    // set in UpdateDefaults.
    MaxCalcTime->SetDefaultValueUnit(kvDouble(calc->Defaults.max_calc_time).ToText(), kMinutes, true);
    T0->SetDefaultValueUnit(kvDouble(calc->Defaults.t0).ToText(), kMinutes, true);
    // 6.
    TypicalProjections->SelectById(calc->Defaults.id_typical_pp);
    // 7.
    FRescuePlotsLink->SetTable(calc->Rescue ? static_cast<TkvTable*>(calc->Rescue->Plots()) : nullptr);
    FRescuePathsLink->SetTable(calc->Rescue ? static_cast<TkvTable*>(calc->Rescue->Paths()) : nullptr);
    ReportsPage->SetCalculation(calc);
    if (SalvationEdit && calc->Rescue) SalvationEdit->SetModel(calc->Rescue);
  } else {
    FileShared->SetTable(nullptr);
    MapEdit->Calculation = nullptr;
    MapEdit->SetMap(nullptr);
    PlotsPage->SetCalculation(nullptr);
    SchemePage->SetCalculation(nullptr);
    FRescuePlotsLink->SetTable(nullptr);
    FRescuePathsLink->SetTable(nullptr);
    SnapShots->SetTable(nullptr);
    ReportsPage->SetCalculation(nullptr);
    SetPageVisible(TabResults, false);
    // Deletes the admin panel, which was given the calculation's pointer, so it cannot keep one
    // that has been unbound.
    UpdateAdminPanel(false);
    if (SalvationEdit) SalvationEdit->SetModel(nullptr);
  }
  AllPeoples->SetCalculation(calc);
  Statistic->SetModel(calc);
  // Brings captions and default marks in line with the new calculation; after an unbind it returns
  // at once.
  UpdateDefaults();
}

void TFr_kv_EteIt_ModelEdit::LoadFromCalculation() {
  TkvEteItModel* calc = GetModel();
  if (!calc) return;
  // 1.
  CalcName->SetText(calc->Name());
  Description->SetText(calc->Description());
  // Goes through SelectMobilityGroup so that showing the stored group is not written back as a
  // user's choice.
  SelectMobilityGroup(calc->id_mobility_group);
  SetAfterCalcMode(calc->after_calc_mode);
  // 2.
  PeopleProjection->SetDoubleValue(calc->people_projection);
  CountStep->SetDoubleValue(calc->count_step);
  MaxCalcTime->SetDoubleValue(calc->max_calc_time);
  A->SetDoubleValue(calc->a);
  C->SetDoubleValue(calc->c);
  T0->SetDoubleValue(calc->t0);
  for (TFr_kv_CheckBoxedEdit* edit : {PeopleProjection, CountStep, MaxCalcTime, A, C, T0}) edit->UpdateCheckState();
  // 3.
  TypicalProjections->SelectById(calc->id_typical_pp);
  ReportFormat->LoadSettings(calc->ReportFormat);
  // 4.
  p_has_crowd->setVisible(calc->HasCongestion);
  PlotsPage->DataLoaded();
  // 5.
  const bool results = calc->HasResults();
  SetPageVisible(TabResults, results);
  if (results) {
    // Made at the first load that has results and then kept for later loads. Until then the
    // pointer is null, which l_warningClick has to allow for.
    if (!ResultView) {
      ResultView = new TFr_kv_EteIt_ResultView(TabResults);
      ResultView->setObjectName(QStringLiteral("ResultView"));
      TabResults->layout()->addWidget(ResultView);
    }
    if (ResultView->Calculation())
      ResultView->Refresh();
    else
      ResultView->SetCalculation(calc);
  }
  // 6.
  SetPageVisible(TabReports, results);
  if (results) ReportsPage->Reload();
  // 7.
  if (Tabs->currentWidget() == TabShared && FileShared->GetTable()) FileShared->OpenTable();
  // The sharing, scheme and people pages are filled here only if they are in front; otherwise
  // TabsChange fills them when they get there.
  if (Tabs->currentWidget() == TabScheme) SchemePage->TabSchemeShow();
  // 8. the drawing editor reloads
  MapEdit->SetMap(nullptr);
  MapEdit->SetMap(calc->Map);
  // 9.
  AllPeoples->ClearTable();
  if (Tabs->currentWidget() == TabPeoples) AllPeoples->Fill();
  if (SalvationEdit) SalvationEdit->RefreshIfLoaded();
  SchemePage->DataLoaded();
  // 10.
  PlotsChanged = false;
  UpdateStatusPanel();
  UpdateDefaults();
  TkvApplication* app = KvApplicationIfExists();
  UpdateAdminPanel(app && app->Login() == QStringLiteral("admin"));
}

void TFr_kv_EteIt_ModelEdit::SaveToCalculation() {
  TkvEteItModel* calc = GetModel();
  if (!calc) return;
  // 1.
  calc->SetDescription(Description->GetText());
  calc->SetName(CalcName->GetText());
  calc->id_typical_pp = TypicalProjections->GetSelectedId();
  calc->after_calc_mode = GetAfterCalcMode();
  // 2. (an empty edit gives null)
  calc->a = A->GetValue();
  // GetValue raises on a text that is no number, so the checks have to pass before this runs.
  calc->count_step = CountStep->GetValue();
  calc->people_projection = PeopleProjection->GetValue();
  calc->t0 = T0->GetValue();
  calc->max_calc_time = MaxCalcTime->GetValue();
  calc->c = C->GetValue();
  // 3.
  calc->SetMobilityGroup(GetMobilityGroupId());
  // Raises if the subsection or table number is no whole number; CheckData tests both before a
  // save.
  ReportFormat->SaveSettings(calc->ReportFormat);
  calc->UpdatePeopleCounts();
}

// ---------------------------------------------------------------- checks

void TFr_kv_EteIt_ModelEdit::CheckData(TkvErrorList* errors) {
  using namespace kv_fr_eteitmodeledit_impl;
  TkvEteItModel* calc = GetModel();
  if (!calc) return;
  // 1. only while a save runs
  if (CheckingBeforeSave) {
    if (calc->Map && calc->Map->GetImages()) {
      // The lambda adds the layer to the image's name, so that the user can tell which drawing is
      // meant: plan.png on a layer shown as "1 этаж" becomes "plan.png (1 этаж)". If an image is
      // not available, SaveAllowed is cleared and the return skips the remaining checks.
      const bool available = CheckImagesAvailable(calc->Map->GetImages(), [](TkvDBImageItem* item, QString& name) {
        auto* image = dynamic_cast<T_kv_EteItImage*>(item);
        if (image && image->GetLayer()) name += QStringLiteral(" (") + image->GetLayer()->GetDisplayName() + u')';
      });
      if (!available) {
        SaveAllowed = false;
        return;
      }
    }
    // the report numbers: the settings frame's own checks, with their messages
    TkvSaveChecks checks;
    // The pages are named from the outside in, th_calc in Tabs and then th_report in pc_calc,
    // because the two edits lie inside both.
    checks.page(Tabs, th_calc)
        .page(pc_calc, th_report)
        .check(ReportFormat->e_subSectionNumber)
        .check(ReportFormat->e_tabNumber);
    if (!checks.run()) {
      SaveAllowed = false;
      return;
    }
  }
  // 2.
  TDoubleLimits& limits = MaxCalcTime->DoubleLimits();
  limits = TDoubleLimits();
  limits.Check = true;
  // The limits are reset and set anew at each check, so they follow the present flag: the upper
  // end is 1440 minutes with it and 60 without.
  limits.SetRange(0, false, UserMayLongCalc() ? kMaxTimeLong : kMaxTimeShort, true);
  limits.MessageText.clear();
  MaxCalcTime->SetRequired(true);
  // 3.
  CheckDynamicControls(this, errors, true, !Starting);
  // 4.
  if (calc->Plots && calc->Plots->GetCount() > 0) {
    // Carries the callbacks that lead from an error entry to its object. The static casts rely on
    // Validate handing each callback an object of the kind it is named for.
    TkvEteItLocator locator;
    locator.Plot = [this](void* o) { GoToPlot(static_cast<T_kv_EteItPlot*>(o)); };
    locator.Link = [this](void* o) { GoToLink(static_cast<T_kv_EteItPlotLink*>(o)); };
    locator.Person = [this](void* o) { GoToPerson(static_cast<T_kv_People*>(o)); };
    calc->Validate(errors, locator);
  } else {
    // Without plots there is nothing for Validate to look at, so a single entry that points to the
    // plots table takes its place.
    errors->AddError(kNoPlots, 4, PlotsPage->PlotsTableView);
  }
  // 5. (an entry of the rescue checks leads to its plot or path on the rescue page, as the
  // entries of the plots lead to theirs)
  if (calc->Rescue && !calc->Rescue->IsEmpty()) {
    // The handler is swapped while the rescue model adds its entries and put back afterwards, so
    // that entries added later do not lead to the rescue page.
    const TkvErrorGoToEvent before = errors->OnGoTo();
    errors->SetOnGoTo([this](void* o) { GoToRescueItem(static_cast<TkvDBItem*>(o)); });
    calc->Rescue->Validate(errors);
    errors->SetOnGoTo(before);
  }
  // 6.
  errors->Sort();
}

void TFr_kv_EteIt_ModelEdit::GoToPlot(T_kv_EteItPlot* plot) {
  if (!plot) return;
  Tabs->setCurrentWidget(TabPlots);
  if (plot->GetPlotType() == PTP_EMBRASURE) {
    // openings are not listed: the link into it stands for it, shown with its start plot
    if (TkvPlotLink* link = plot->GetFirstInputLink()) GoToLink(link);
    return;
  }
  // The plot has to be made current first, because EditCurrent opens whatever is current.
  PlotsPage->PlotsTableView->GetDataLink()->SetCurrent(plot);
  PlotsPage->PlotsTableView->GetDataLink()->EditCurrent();
}

void TFr_kv_EteIt_ModelEdit::GoToLink(TkvPlotLink* link) {
  // For an opening between two rooms there are two links, room 1 to opening and opening to room 2.
  // The second starts at a doorway, so it is replaced by the first link into that opening, and
  // both lead the user to the same row.
  if (!link) return;
  // the second link of an opening pair stands for the pair through its first
  if (link->FromIsDoorway() && link->GetFromPlot() && link->GetFromPlot()->GetFirstInputLink())
    link = link->GetFromPlot()->GetFirstInputLink();
  Tabs->setCurrentWidget(TabPlots);
  // The start plot is selected before the link, so that the links table stands on that plot when
  // the row is looked for.
  if (link->GetFromPlot()) PlotsPage->PlotsTableView->GetDataLink()->SetCurrent(link->GetFromPlot());
  PlotsPage->LinksTableView->GetDataLink()->SetCurrent(link);
  PlotsPage->LinksTableView->GetDataLink()->EditCurrent();
}

void TFr_kv_EteIt_ModelEdit::GoToPerson(T_kv_People* person) {
  // Leads to the plot the person stands in; the person's own row is not selected.
  if (person) GoToPlot(person->GetPlot());
}

void TFr_kv_EteIt_ModelEdit::GoToRescueItem(TkvDBItem* item) {
  // The check of the rescue tab is put off by a timer and may still be waiting. Running it now
  // makes the editor and shows the tab before the item is looked for.
  UpdateSalvationTabVisible();
  if (!SalvationEdit || !IsPageVisible(TabSalvation)) return;
  Tabs->setCurrentWidget(TabSalvation);
  TFr_kv_DataBaseTableView* view = nullptr;
  if (dynamic_cast<TkvEtsPlot*>(item))
    view = SalvationEdit->PlotsTableView;
  else if (dynamic_cast<TkvEtsPath*>(item))
    view = SalvationEdit->PathTableView;
  if (!view) return;  // a check of the whole rescue model: its page
  // As with plots, the row is made current before it is opened for editing.
  view->GetDataLink()->SetCurrent(item);
  view->GetDataLink()->EditCurrent();
}

void TFr_kv_EteIt_ModelEdit::ShowErrors(bool visible, bool activate) {
  if (!Tabs) return;  // the base's constructor
  SetPageVisible(TabErrors, visible);
  if (visible && activate) Tabs->setCurrentWidget(TabErrors);
}

// ---------------------------------------------------------------- states

void TFr_kv_EteIt_ModelEdit::ReadOnlyChanged() {
  if (!Tabs) return;
  const bool readOnly = IsReadOnly();
  // 1.
  SetDynamicControlsReadOnly(th_calc_settings, readOnly, true);
  // Has to follow the general call, which would make the step editable again. Without the
  // free_step flag the step stays read-only even in a calculation that may be edited.
  if (!kv_model_calc_flags().free_step) CountStep->SetReadOnly(true);
  // 2.
  MapEdit->SetReadOnly(readOnly);
  PlotsPage->SetReadOnly(readOnly);
  AllPeoples->SetReadOnly(readOnly);
  p_after_calc_mode->setEnabled(!readOnly);
  ReportFormat->SetReadOnly(readOnly);
  // 3.
  SetPageVisible(TabShared, readOnly);
  // A rescue editor made later gets this state from ShowSalvationModel.
  if (SalvationEdit) SalvationEdit->SetReadOnly(readOnly);
  // 4.
  SchemePage->SetReadOnly(readOnly);
}

void TFr_kv_EteIt_ModelEdit::StateChanged(int state) {
  TFr_kv_CalculationEdit::StateChanged(state);
  // UpdateControls counts a server calculation as loaded only in the csReady state, so it runs
  // again when that state is reached.
  if (state == csReady && GetCalculation()) UpdateControls();
}

void TFr_kv_EteIt_ModelEdit::UpdateControls() {
  TFr_kv_CalculationEdit::UpdateControls();
  if (!Tabs) return;  // the base's constructor
  TkvEteItModel* calc = GetModel();
  // True for a server calculation that is loaded and not being edited. It implies that calc is not
  // null, so the terms after && below may use calc. The strip has one more condition: a shared
  // calculation with status 0, the status that would offer the start button, does not get it.
  const bool onServerLoaded = calc && !calc->IsLocal() && calc->State() == csReady && !calc->Editing();
  // 1.
  CalcStatusStrip->setVisible(onServerLoaded && !(calc->IsShared() && calc->StatusValue() == 0));
  // 2.
  SetPageVisible(TabShared, onServerLoaded && !calc->IsShared());
  // 3.
  const bool map = IsMapMode();
  // The drawing and the statistics are offered only for a calculation that has a drawing.
  SetPageVisible(TabMap, map);
  SetPageVisible(TabStatistic, map);
  PlotsPage->UpdateControls();
  // 4.
  SchemePage->UpdateControls();
  TkvApplication* app = KvApplicationIfExists();
  const bool online = app && app->Online();
  TypicalProjections->SetButtonsVisible(online, online, online);
  // 5.
  pc_calc->setTabVisible(pc_calc->indexOf(TabDataSnapShots), onServerLoaded && !calc->IsShared());
}

void TFr_kv_EteIt_ModelEdit::ClearView() {
  if (AllPeoples) AllPeoples->ClearTable();
}

void TFr_kv_EteIt_ModelEdit::Notify(int code) {
  if (code == cnStatusChanged) {
    // A status change redraws the strip alone; the results and reports tabs are switched when the
    // calculation is loaded again.
    UpdateStatusPanel();
  } else if (code == cnPlotChanged) {
    SchemePage->SelectionChanged();
  }
}

void TFr_kv_EteIt_ModelEdit::SharedFilesChanged() {
  TkvTable* table = FileShared->GetTable();
  if (!table) return;
  // In front, the table is read again at once. Otherwise it is closed, so that TabsChange opens it
  // afresh when the user goes to the page.
  if (Tabs->currentWidget() == TabShared)
    table->Refresh();
  else
    table->Close();
}

void TFr_kv_EteIt_ModelEdit::UpdateStatusPanel() {
  using namespace kv_fr_eteitmodeledit_impl;
  TkvEteItModel* calc = GetModel();
  Tu_fr_nve_calc_control_* s = CalcStatusStrip;
  // 1.
  QString status;
  if (calc) calc->GetStatusText(status);
  s->l_last_status->setText(status);
  // 2.
  const bool results = calc && calc->HasResults();
  // Results can be there while a time is null, and that value then reads as no data. The cast
  // drops part seconds: 125.9 is shown as 125 seconds.
  s->l_fire_time_second->setText(results && !calc->evac_time_second.IsNull()
                                     ? sec_to_time_str(static_cast<int>(calc->evac_time_second.Value()))
                                     : kNoData);
  s->l_calc_time_second->setText(results && !calc->calc_time_second.IsNull()
                                     ? sec_to_time_str(calc->calc_time_second.Value())
                                     : kNoData);
  // 3.
  const int code = calc ? calc->StatusValue() : 0;
  s->LastStatus = code;
  // Status 0 offers the start button and no status text; other statuses show their text in place
  // of the button.
  s->bb_start->setVisible(code == 0);
  s->bb_export->setVisible(true);
  s->l_last_status_caption->setVisible(code != 0);
  s->l_last_status->setVisible(code != 0);
  for (QLabel* label : {s->l_fire_time_second_caption, s->l_fire_time_second, s->l_calc_time_second_caption,
                        s->l_calc_time_second})
    label->setVisible(results);
  // 4.
  for (QLabel* label : {s->l_fire_time_second_caption, s->l_fire_time_second, s->l_calc_time_second_caption,
                        s->l_calc_time_second, s->l_last_status_caption, s->l_last_status})
    label->adjustSize();
  // Moves sideways and keeps the height. The positions below build on each other from left to
  // right, so the labels have to be sized to their new texts before this point.
  const auto move = [](QWidget* w, int left) { w->move(left, w->y()); };
  QPushButton* start = s->bb_start;
  // isVisibleTo asks about the button's own state within the strip; isVisible would say no
  // whenever the strip itself is hidden. With a start button at 4 that is 80 wide, and no scaling,
  // export goes to 4 + 80 + 2 = 86; without the button it goes to 4.
  move(s->bb_export, start->isVisibleTo(s) ? start->x() + start->width() + KvScaled(kStripGap, this) : start->x());
  const int x = s->bb_export->x() + s->bb_export->width();
  QLabel* fireCaption = s->l_fire_time_second_caption;
  move(fireCaption, x + KvScaled(kFireCaptionGap, this));
  move(s->l_fire_time_second, x + KvScaled(kFireValueGap, this) + fireCaption->width());
  move(s->l_calc_time_second_caption,
       s->l_fire_time_second->x() + s->l_fire_time_second->width() + KvScaled(kCalcCaptionGap, this));
  move(s->l_calc_time_second, s->l_calc_time_second_caption->x() + s->l_calc_time_second_caption->width() +
                                  KvScaled(kValueGap, this));
  // Lines up the right edges of the two captions: with the first at 100 and 90 wide, a status
  // caption 60 wide starts at 130, and both end at 190.
  move(s->l_last_status_caption, fireCaption->x() + fireCaption->width() - s->l_last_status_caption->width());
  move(s->l_last_status,
       s->l_last_status_caption->x() + s->l_last_status_caption->width() + KvScaled(kValueGap, this));
}

// ---------------------------------------------------------------- live parameter edits

void TFr_kv_EteIt_ModelEdit::UpdateDefaults() {
  using namespace kv_fr_eteitmodeledit_impl;
  TkvEteItModel* calc = GetModel();
  if (!calc) return;
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  // Read straight from the combo box; GetMobilityGroupId could change the selection while the
  // captions are being updated.
  const kvInt selected = kv_eteit_rows::SelectedGroup(MobilityGroupEdit);
  // The box is set here to report a state, so its signals are held back until this function ends.
  const QSignalBlocker quiet(MobilityGroupEdit->CheckBox());
  if (T_kv_TypicalPeopleProjection* projection = GetTypicalProjection()) {
    const kvInt group = projection->id_mobility_group;
    const QString name = groups && !group.IsNull() ? groups->GetShortName(group.Value()) : QString();
    MobilityGroupEdit->SetCheckBoxCaptionFormat(kFromCatalogue, name);
    // Checked when the group shown is the catalogue entry's own: with group 2 in the entry, a
    // selected 2 checks the box and a selected 3 clears it. A null on either side clears it too.
    MobilityGroupEdit->CheckBox()->setChecked(!selected.IsNull() && !group.IsNull() &&
                                              selected.Value() == group.Value());
    A->SetDefault(Caption(kFromCatalogueUnit, NumberText(projection->a), kMetres), NumberText(projection->a), false);
    C->SetDefault(Caption(kFromCatalogueUnit, NumberText(projection->c), kMetres), NumberText(projection->c), false);
    PeopleProjection->SetDefault(
        Caption(kFromCatalogueUnit, NumberText(projection->people_projection), kSquareMetres),
        NumberText(projection->people_projection), false);
  } else {
    // With no entry chosen, the default group of the table plays the same part. If there is no
    // table or no default group, the caption and the check stay as they were.
    if (TkvMobilityGroup* group = groups ? groups->DefaultGroup() : nullptr) {
      MobilityGroupEdit->SetCheckBoxCaptionFormat(kByDefault, groups->GetShortName(group->GroupID));
      MobilityGroupEdit->CheckBox()->setChecked(!selected.IsNull() && selected.Value() == group->GroupID);
    }
    // The same text goes into the caption and into the default value, so what the box promises is
    // what it gives.
    const auto byDefault = [](TFr_kv_CheckBoxedEdit* edit, double value, const QString& unit) {
      const QString text = kvDouble(value).ToText();
      edit->SetDefault(Caption(kByDefaultUnit, text, unit), text, false);
    };
    byDefault(A, calc->Defaults.a, kMetres);
    byDefault(C, calc->Defaults.c, kMetres);
    byDefault(PeopleProjection, calc->Defaults.people_projection, kSquareMetres);
  }
  // Run after the captions have changed, because their lengths have changed with them.
  kv_eteit_rows::FitCheckBoxes({MobilityGroupEdit, A, C, PeopleProjection, CountStep, MaxCalcTime, T0});
}

void TFr_kv_EteIt_ModelEdit::FromCalcValueChanged(QObject* sender) {
  using namespace kv_fr_eteitmodeledit_impl;
  TkvEteItModel* calc = GetModel();
  // While a calculation is loaded or bound the edits are filled from the model, and those changes
  // are not the user's.
  if (!calc || IsLoading() || IsBinding()) return;
  auto* edit = qobject_cast<TFr_kv_CheckBoxedEdit*>(sender);
  // a text that is no number yet is not written
  kvDouble value;
  try {
    if (edit) value = edit->GetValue();
  } catch (const Exception&) {
    // With a lone "-" typed so far, the model keeps its last value and PlotsChanged is left as it
    // was. An emptied edit is different: it gives null, which is written.
    return;
  }
  if (edit == T0)
    calc->t0 = value;
  else if (edit == A)
    calc->a = value;
  else if (edit == C)
    calc->c = value;
  else if (edit == PeopleProjection)
    calc->people_projection = value;
  else
    throw Exception(kUnknownEditor);
  // The plots are not refreshed at each keystroke; TabsChange does it once, when their page comes
  // to the front.
  PlotsChanged = true;
}

void TFr_kv_EteIt_ModelEdit::TypicalProjectionsComboBoxChange() {
  TkvEteItModel* calc = GetModel();
  if (!calc || IsLoading() || IsBinding()) return;
  calc->id_typical_pp = TypicalProjections->GetSelectedId();
  if (T_kv_TypicalPeopleProjection* projection = GetTypicalProjection()) {
    calc->SetMobilityGroup(projection->id_mobility_group);
    // This selection does not reach the model, because FSelectingGroup silences the combo box
    // handler, so SetMobilityGroup is called separately above.
    SelectMobilityGroup(projection->id_mobility_group);
    // the edits write the values into the calculation through their change
    PeopleProjection->SetText(kv_fr_eteitmodeledit_impl::NumberText(projection->people_projection));
    A->SetText(kv_fr_eteitmodeledit_impl::NumberText(projection->a));
    C->SetText(kv_fr_eteitmodeledit_impl::NumberText(projection->c));
  }
  PlotsChanged = true;
  // Comes last, since it compares the group just selected with that of the new entry and takes its
  // captions from that entry.
  UpdateDefaults();
}

void TFr_kv_EteIt_ModelEdit::MobilityGroupEditComboBoxChange() {
  TkvEteItModel* calc = GetModel();
  // FSelectingGroup marks selections made by code, here and in the catalogue and check box
  // handlers; they write to the model themselves where that is wanted.
  if (!calc || IsLoading() || IsBinding() || FSelectingGroup) return;
  {
    const QSignalBlocker quiet(MobilityGroupEdit->CheckBox());
    // A group picked by hand clears the mark for the default group, until UpdateDefaults compares
    // the two again.
    MobilityGroupEdit->SetChecked(false);
  }
  calc->SetMobilityGroup(kv_eteit_rows::SelectedGroup(MobilityGroupEdit));
  PlotsChanged = true;
}

void TFr_kv_EteIt_ModelEdit::MobilityGroupEditCheckBoxClick() {
  TkvEteItModel* calc = GetModel();
  if (!calc || IsLoading() || IsBinding()) return;
  QCheckBox* box = MobilityGroupEdit->CheckBox();
  // The group the box stands for: that of the chosen catalogue entry, or the table's default group
  // when no entry is chosen. It stays null if neither gives one, and a click then changes no
  // group.
  kvInt target;
  if (T_kv_TypicalPeopleProjection* projection = GetTypicalProjection()) {
    target = projection->id_mobility_group;
  } else {
    TkvMobilityGroupTable* groups = GetMobilityGroups(false);
    if (TkvMobilityGroup* group = groups ? groups->DefaultGroup() : nullptr) target = group->GroupID;
  }
  const kvInt selected = kv_eteit_rows::SelectedGroup(MobilityGroupEdit);
  // By the time clicked arrives the box has its new state. With target 2 and group 3 shown,
  // checking selects 2 and writes it to the model; unchecking while 2 is shown puts the check
  // back.
  if (box->isChecked()) {
    if (!target.IsNull()) {
      SelectMobilityGroup(target);
      calc->SetMobilityGroup(target);
      PlotsChanged = true;
    }
  } else if (!target.IsNull() && !selected.IsNull() && selected.Value() == target.Value()) {
    // the box stands for the group shown: it cannot be unchecked while that is selected
    const QSignalBlocker quiet(box);
    box->setChecked(true);
  }
}

// ---------------------------------------------------------------- commands

void TFr_kv_EteIt_ModelEdit::calc_controlbb_startClick() {
  // allowed level 2 (remarks); the base's start runs the check with the error dialog
  StartCalculation();
}

void TFr_kv_EteIt_ModelEdit::calc_controlbb_exportClick() {
  QPushButton* button = CalcStatusStrip->bb_export;
  // the button's top in its strip, its height and 2, counted from the button's own origin
  ExportMenu->popup(button->mapToGlobal(QPoint(0, button->y() + button->height() + 2)));
}

void TFr_kv_EteIt_ModelEdit::MenuExportToETClick() {
  if (TkvEteItModel* calc = GetModel()) {
    // Lives until the end of the block, so it is undone even when the export raises.
    TkvCursorScope hourGlass;
    calc->ExportToNetworkModel(false);
  }
}

void TFr_kv_EteIt_ModelEdit::MenuExportToETMSClick() {
  if (TkvEteItModel* calc = GetModel()) {
    TkvCursorScope hourGlass;
    calc->ExportToNetworkModel(true);
  }
}

void TFr_kv_EteIt_ModelEdit::MenuReloadCalcDataClick() {
  if (Calculation) Calculation->Reload(true);
}

void TFr_kv_EteIt_ModelEdit::p_after_calc_modeResize() {
  // Leaves 6 on both sides: a panel 500 wide gives a box at 6 that is 488 wide, before scaling.
  gb_after_calc_mode->setGeometry(KvScaled(6, this), 0, p_after_calc_mode->width() - KvScaled(12, this),
                                  p_after_calc_mode->height());
}

void TFr_kv_EteIt_ModelEdit::l_warningClick() {
  Tabs->setCurrentWidget(TabResults);
  // The warning depends on HasCongestion and the view on HasResults, so the view may not exist
  // when the warning is clicked.
  if (ResultView) ResultView->ShowOnlyCrowds();
}

void TFr_kv_EteIt_ModelEdit::TabsChange() {
  QWidget* page = Tabs->currentWidget();
  // Told on every change of tab, so that the scheme page learns both when it comes to the front
  // and when it leaves it.
  SchemePage->SetActive(page == TabScheme);
  if (page == TabPlots) {
    if (PlotsChanged) {
      // Cleared before the refresh, so that a change noted while it runs is kept for the next
      // visit.
      PlotsChanged = false;
      PlotsPage->RefreshPlots();
    }
    // people placed on the map or the people page change the total the page shows
    PlotsPage->UpdatePeopleCount();
  } else if (page == TabScheme) {
    SchemePage->RefreshScheme();
  } else if (page == TabShared) {
    if (FileShared->GetTable()) FileShared->OpenTable();
  } else if (page == TabPeoples) {
    AllPeoples->Fill();
  } else if (page == TabStatistic) {
    Statistic->Refresh();
  }
}

void TFr_kv_EteIt_ModelEdit::WatchRescueTables() {
  // a deletion tells before the rows go: looked at once the table is done
  if (FRescueCheckPosted || Destroying) return;
  // Merges a burst of notices: deleting ten rows sets the flag once and leads to one check.
  FRescueCheckPosted = true;
  // A zero timer fires when control is back in the event loop, after the table has finished its
  // change. With this as the context, Qt drops the call if the editor is gone by then.
  QTimer::singleShot(0, this, [this] {
    // Lowered before the check, so that a change made during it can ask for another one.
    FRescueCheckPosted = false;
    RunShowingErrors([this] { UpdateSalvationTabVisible(); });
  });
}

void TFr_kv_EteIt_ModelEdit::UpdateSalvationTabVisible() {
  if (Destroying) return;
  TkvEteItModel* calc = GetModel();
  const bool show = calc && calc->Rescue && !calc->Rescue->IsEmpty();
  // Acts only when the tab has to appear or go, so editing rows in a model that stays filled does
  // not bind the rescue page again.
  if (show == IsPageVisible(TabSalvation)) return;
  // The editor is made and bound before its tab appears, so the page is not shown empty.
  if (show) ShowSalvationModel();
  SetPageVisible(TabSalvation, show);
}

void TFr_kv_EteIt_ModelEdit::ShowSalvationModel() {
  TkvEteItModel* calc = GetModel();
  if (!SalvationEdit) {
    SalvationEdit = new TFr_kv_SalvationModelEdit(TabSalvation);
    SalvationEdit->setObjectName(QStringLiteral("SalvationEdit"));
    TabSalvation->layout()->addWidget(SalvationEdit);
    // ReadOnlyChanged has passed over this editor until now, so the present state is handed to it
    // here.
    SalvationEdit->SetReadOnly(IsReadOnly());
  }
  SalvationEdit->SetModel(calc ? calc->Rescue : nullptr);
}

void TFr_kv_EteIt_ModelEdit::UpdateAdminPanel(bool show) {
  if (show) {
    if (!AdminPanel) {
      AdminPanel = new TFr_kv_CalcAdminPanel(TabAdmin);
      AdminPanel->setObjectName(QStringLiteral("AdminPanel"));
      TabAdmin->layout()->addWidget(AdminPanel);
    }
    SetPageVisible(TabAdmin, true);
    // Given again on each call, as a panel kept from an earlier load may have to show another
    // calculation.
    AdminPanel->SetCalculation(Calculation);
  } else {
    SetPageVisible(TabAdmin, false);
    delete AdminPanel;
    // Cleared so that the next call with show makes a new panel; the delete above accepts null
    // when there was none.
    AdminPanel = nullptr;
  }
}

// ---------------------------------------------------------------- window

void TFr_kv_EteIt_ModelEdit::showEvent(QShowEvent* event) {
  TFr_kv_CalculationEdit::showEvent(event);
  if (FShownOnce) return;
  // The rest runs at the first show and not in the constructor, because the frame does not yet sit
  // in its final window there and window() would give another widget.
  FShownOnce = true;
  // the report numbers' own messages go to the window the frame sits in
  ReportFormat->SetOwnerForm(window());
  // the active page once more, so that it shows as selected
  const int index = Tabs->currentIndex();
  Tabs->setCurrentIndex(-1 < index ? index : 0);
}

bool TFr_kv_EteIt_ModelEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == l_warning) {
    if (event->type() == QEvent::MouseButtonRelease) {
      RunShowingErrors([this] { l_warningClick(); });
    } else if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
      QFont font = l_warning->font();
      // Enter sets the underline and Leave removes it, so the label looks like a link while the
      // pointer is on it.
      font.setUnderline(event->type() == QEvent::Enter);
      l_warning->setFont(font);
    }
  } else if (watched == p_after_calc_mode && event->type() == QEvent::Resize) {
    p_after_calc_modeResize();
  }
  // The event goes on to the base in each case, so the branches above add to the widgets' own
  // handling and do not replace it.
  return TFr_kv_CalculationEdit::eventFilter(watched, event);
}
