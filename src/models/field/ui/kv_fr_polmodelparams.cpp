/*
 * Builds a tabbed form for a field model's parameters and carries the values between its edits and
 * the model. SetModel attaches a model and Reload fills the edits from it; SaveToModel goes the
 * other way in two passes, first reading the edits into FValues and then writing the model.
 * UpdateControls fits the visible rows to the drawing, so it has to run again when vents or
 * sensors change. Three members steer the handlers: FLoading silences those that react to a user's
 * change, FSaveDepth marks the form's own writes of the flame height, and FReadOnly blocks edits.
 */
#include "models/field/ui/kv_fr_polmodelparams.h"

#include <QCheckBox>
#include <QEvent>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

#include "calc/gui/kv_fr_calcdatasnapshottableview.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "calc/kv_calcsnapshot.h"
#include "core/kv_application.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/calc/kv_polreport.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/drawing/kv_polventilation.h"
#include "models/field/ui/kv_fr_polmodelcombustible.h"
#include "models/field/ui/kv_fr_polreportedit.h"
#include "models/field/ui/kv_poledithook.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"
#include "ui/kv_wraptabwidget.h"

namespace kv_fr_polmodelparams_impl {

const QString NoFireRoom = QStringLiteral("Не установлено");

}  // namespace kv_fr_polmodelparams_impl

// What SaveToModel read from the edits before it writes any of it.
struct TFr_kv_PolModelCustomParamsEdit::TValues {
  QString Name, Description;
  kvDouble Mass, Flame;
  bool Aup = false;
  kvTemperature TempInternal, TempExternal, TempCritical;
  kvDouble PressureInternal, PressureExternal;
  kvInt MaxCalcTime;
  kvDouble MinOxygen;
  // Time and delay in pairs: extraction at 0 and 1, forced at 2 and 3, natural at 4 and 5.
  // ReadValues and WriteValues each list their six targets in this order, so a change in one must
  // be made in the other, or a value lands in another vent's parameter.
  kvDouble Vent[6];
  kvDouble Reflection, Visibility, SmokeDistance, O2, Co, Co2, Hcl;
  // The mode as the model keeps it: 0 for AfterCalcNotify, 1 for AfterCalcFull, 2 for
  // AfterCalcNothing.
  int AfterCalc = 0;
};

// Makes the widgets before any model is known, so the loading and saving methods can use them
// without null tests. The order of the calls is the order on the screen, because AddRow without a
// `before` row appends to its page. A page has to exist before its rows are made, since TabRows
// looks it up for their parent.
TFr_kv_PolModelCustomParamsEdit::TFr_kv_PolModelCustomParamsEdit(QWidget* parent) : QWidget(parent) {
  using namespace kv_fr_polmodelparams_impl;
  setObjectName(QStringLiteral("Fr_kv_PolModelCustomParamsEdit"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // a narrow editor puts the pages' tabs in more rows rather than cut a caption
  Tabs = new TkvWrapTabWidget(this, QTabWidget::North);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  outer->addWidget(Tabs);

  TabMain = NewTab(QStringLiteral("TabMain"), QStringLiteral("Основные параметры"));
  TabParamsEx = NewTab(QStringLiteral("TabParamsEx"), QStringLiteral("Дополнительные параметры"));
  TabOfp = NewTab(QStringLiteral("TabOfp"), QStringLiteral("Предельно допустимые значения ОФП"));
  TabReports = NewTab(QStringLiteral("TabReports"), QStringLiteral("Уведомления и отчёты"));
  // Built by hand rather than by NewTab because the version table fills the page without a scroll
  // box. TabRows finds no box here and would dereference null, so this page must stay out of the
  // loops over the pages' rows.
  TabDataSnapShots = new QWidget(Tabs);
  TabDataSnapShots->setObjectName(QStringLiteral("TabDataSnapShots"));
  Tabs->addTab(TabDataSnapShots, QStringLiteral("Версии расчёта"));

  // ---- main ----
  Label1 = NewCaption(TabMain, QStringLiteral("Label1"), QStringLiteral("Информация о расчёте"));
  CalcName = new TFr_kv_Edit(TabRows(TabMain)->parentWidget());
  CalcName->setObjectName(QStringLiteral("CalcName"));
  CalcName->SetTitle(QStringLiteral("Наименование расчёта:"));
  CalcName->SetRequired(true);
  AddRow(TabMain, CalcName);
  Description = new TFr_kv_MemoEdit(TabRows(TabMain)->parentWidget());
  Description->setObjectName(QStringLiteral("Description"));
  Description->SetTitle(QStringLiteral("Заметки по расчёту:"));
  AddRow(TabMain, Description);
  Label2 = NewCaption(TabMain, QStringLiteral("Label2"), QStringLiteral("Параметры пожара"));
  FireRoom = new TFr_kv_Edit(TabRows(TabMain)->parentWidget());
  FireRoom->setObjectName(QStringLiteral("FireRoom"));
  FireRoom->SetTitle(QStringLiteral("Помещение, в котором начинается пожар:"));
  AddRow(TabMain, FireRoom);
  FireRoomContainsAUP = new TFr_kv_CheckBox(TabRows(TabMain)->parentWidget());
  FireRoomContainsAUP->setObjectName(QStringLiteral("FireRoomContainsAUP"));
  FireRoomContainsAUP->SetTitle(
      QStringLiteral("Помещение очага пожара оборудовано установкой автоматического пожаротушения:"));
  AddRow(TabMain, FireRoomContainsAUP);
  // Holds the place of the combustible editor among the rows. RecreateCombustibleEdit deletes and
  // remakes the editor inside this panel, so a new one appears in the same position without
  // touching the page's layout.
  CombustiblePanel = new QWidget(TabRows(TabMain)->parentWidget());
  CombustiblePanel->setObjectName(QStringLiteral("CombustiblePanel"));
  auto* panelRows = new QVBoxLayout(CombustiblePanel);
  panelRows->setContentsMargins(0, 0, 0, 0);
  AddRow(TabMain, CombustiblePanel);
  MassCombustSubstM2 = NewNumberEdit(TabMain, QStringLiteral("MassCombustSubstM2"),
                                     QStringLiteral("Масса горючей нагрузки на единицу поверхности пола, кг/м²:"));
  FlameHeight = NewNumberEdit(TabMain, QStringLiteral("FlameHeight"),
                              QStringLiteral("Расстояние от плоскости горения до пола, м:"));
  MaxCalcTimeSecond =
      NewNumberEdit(TabMain, QStringLiteral("MaxCalcTimeSecond"), QStringLiteral("Максимальное время пожара, с:"));
  // Replaces the kind 2 that NewNumberEdit gave it: this value is loaded and read as an integer,
  // through SetIntValue and GetInt.
  MaxCalcTimeSecond->SetValueKind(1);
  BeginTemperatureExternal = NewTemperatureEdit(TabMain, QStringLiteral("BeginTemperatureExternal"),
                                                QStringLiteral("Температура наружного воздуха:"));

  // ---- additional ----
  BeginTemperatureInternal = NewTemperatureEdit(TabParamsEx, QStringLiteral("BeginTemperatureInternal"),
                                                QStringLiteral("Начальная температура воздуха в помещениях:"));
  BeginPressureInternal = NewNumberEdit(TabParamsEx, QStringLiteral("BeginPressureInternal"),
                                        QStringLiteral("Начальное давление в помещениях, Па:"));
  BeginPressureExternal =
      NewNumberEdit(TabParamsEx, QStringLiteral("BeginPressureExternal"), QStringLiteral("Атмосферное давление, Па:"));
  MinOxygenConcentration =
      NewNumberEdit(TabParamsEx, QStringLiteral("MinOxygenConcentration"),
                    QStringLiteral("Концентрация кислорода, при которой прекращается горение:"));
  ExtractionVentilationTime =
      NewNumberEdit(TabParamsEx, QStringLiteral("ExtractionVentilationTime"),
                    QStringLiteral("Время включения вытяжной противодымной вентиляции, с:"));
  ExtractionVentDelay = NewNumberEdit(TabParamsEx, QStringLiteral("ExtractionVentDelay"),
                                      QStringLiteral("Время инерционности вытяжной противодымной вентиляции, с:"));
  ForcedVentilationTime = NewNumberEdit(TabParamsEx, QStringLiteral("ForcedVentilationTime"),
                                        QStringLiteral("Время включения приточной противодымной вентиляции, с:"));
  ForcedVentDelay = NewNumberEdit(TabParamsEx, QStringLiteral("ForcedVentDelay"),
                                  QStringLiteral("Время инерционности приточной противодымной вентиляции, с:"));
  NaturalVentilationTime =
      NewNumberEdit(TabParamsEx, QStringLiteral("NaturalVentilationTime"),
                    QStringLiteral("Время включения естественной противодымной вентиляции, с:"));
  NaturalVentDelay = NewNumberEdit(TabParamsEx, QStringLiteral("NaturalVentDelay"),
                                   QStringLiteral("Время инерционности естественной противодымной вентиляции, с:"));
  Dx = NewNumberEdit(TabParamsEx, QStringLiteral("Dx"), QStringLiteral("Шаг сетки вдоль оси X, м:"));
  Dy = NewNumberEdit(TabParamsEx, QStringLiteral("Dy"), QStringLiteral("Шаг сетки вдоль оси Y, м:"));
  Dz = NewNumberEdit(TabParamsEx, QStringLiteral("Dz"), QStringLiteral("Шаг сетки вдоль оси Z, м:"));
  // The grid steps are display only: ShowDefaults has no default for them, SetReadOnly keeps them
  // locked and WriteValues does not write them. Hiding the box also keeps them out of the width
  // that FitDefaultBoxes computes.
  for (TFr_kv_CheckBoxedEdit* step : {Dx, Dy, Dz}) {
    step->CheckBox()->setVisible(false);
    step->Realign();
  }

  // ---- hazard limits ----
  CriticalTemperature = NewTemperatureEdit(TabOfp, QStringLiteral("CriticalTemperature"),
                                           QStringLiteral("Предельно допустимая температура:"));
  ReflectionCoeff =
      NewNumberEdit(TabOfp, QStringLiteral("ReflectionCoeff"), QStringLiteral("Коэффициент отражения предметов:"));
  VisibilityThreshold = NewNumberEdit(TabOfp, QStringLiteral("VisibilityThreshold"),
                                      QStringLiteral("Яркостной порог чувствительности, кд/м²:"));
  MaxSmokeVisibilityDistance = NewNumberEdit(TabOfp, QStringLiteral("MaxSmokeVisibilityDistance"),
                                             QStringLiteral("Предельная дальность видимости в дыму, м:"));
  CriticalO2 = NewNumberEdit(TabOfp, QStringLiteral("CriticalO2"),
                             QStringLiteral("Предельно допустимая парциальная плотность O2:"));
  CriticalCo = NewNumberEdit(TabOfp, QStringLiteral("CriticalCo"),
                             QStringLiteral("Предельно допустимая парциальная плотность CO:"));
  CriticalCo2 = NewNumberEdit(TabOfp, QStringLiteral("CriticalCo2"),
                              QStringLiteral("Предельно допустимая парциальная плотность CO2:"));
  CriticalHcl = NewNumberEdit(TabOfp, QStringLiteral("CriticalHcl"),
                              QStringLiteral("Предельно допустимая парциальная плотность HCl:"));

  // ---- notifications and reports ----
  Label4 = NewCaption(TabReports, QStringLiteral("Label4"), QStringLiteral("По завершению расчёта:"));
  Panel1 = new QWidget(TabRows(TabReports)->parentWidget());
  Panel1->setObjectName(QStringLiteral("Panel1"));
  auto* radios = new QVBoxLayout(Panel1);
  radios->setContentsMargins(KvScaledMargins(16, 2, 2, 2, this));
  radios->setSpacing(KvScaled(2, this));
  // The buttons share Panel1 as their parent, and Qt makes radio buttons of one parent exclusive,
  // so no button group is needed. A radio button for another question must get a different parent.
  const auto radio = [&](const QString& name, const QString& text) {
    auto* button = new QRadioButton(text, Panel1);
    button->setObjectName(name);
    radios->addWidget(button);
    return button;
  };
  AfterCalcNotify = radio(QStringLiteral("AfterCalcNotify"), QStringLiteral("Выслать уведомление на E-mail"));
  AfterCalcFull = radio(QStringLiteral("AfterCalcFull"), QStringLiteral("Выслать отчёт на E-mail"));
  AfterCalcNothing = radio(QStringLiteral("AfterCalcNothing"), QStringLiteral("Не высылать на E-mail"));
  AfterCalcNotify->setChecked(true);
  AddRow(TabReports, Panel1);
  Label5 = NewCaption(TabReports, QStringLiteral("Label5"), QStringLiteral("Параметры отчёта:"));
  ReportParams = new TFr_kv_PolReportEdit(TabRows(TabReports)->parentWidget());
  ReportParams->setObjectName(QStringLiteral("ReportParams"));
  if (ReportParams->SendEmail) ReportParams->SendEmail->setVisible(false);
  // Keeps the page's layout from squeezing the nested editor below its built height; when the
  // window is too low, the scroll box of the page scrolls instead.
  ReportParams->setMinimumHeight(ReportParams->height());
  AddRow(TabReports, ReportParams);

  // ---- state ----
  Tabs->setCurrentIndex(0);
  RecreateCombustibleEdit();

  VersionsView = new TFr_kv_CalcDataSnapShotTableView(TabDataSnapShots);
  VersionsView->setObjectName(QStringLiteral("VersionsView"));
  auto* versionsRows = new QVBoxLayout(TabDataSnapShots);
  versionsRows->setContentsMargins(0, 0, 0, 0);
  versionsRows->addWidget(VersionsView);

  // The stretch takes the spare height so that the rows stay packed at the top. AddRow knows it as
  // the last spacer item and puts later rows in front of it.
  for (QWidget* tab : {TabMain, TabParamsEx, TabOfp, TabReports}) TabRows(tab)->addStretch(1);

  // Enter is seen before the edit's own key handling, the exit after the edit's own
  const auto apply = [this] { ApplyFlameHeight(); };
  // The hook objects are remembered so that the destructor can delete them first; their callback
  // captures this frame.
  for (QObject* hook : KvPolHookEnterAndExit(FlameHeight, apply)) FHooks << hook;
  // after the check-boxed edit's own change handling, connected in its constructor
  connect(MaxCalcTimeSecond->Edit(), &QLineEdit::textChanged, this, [this] { MaxCalcTimeSecondEditChange(); });
  connect(FireRoomContainsAUP->CheckBox(), &QCheckBox::toggled, this, [this] { FireRoomContainsAUPChecked(); });

  // Comes last so that the lock reaches the edits created above. The form stays locked until its
  // owner calls SetReadOnly(false).
  SetReadOnly(true);
}

TFr_kv_PolModelCustomParamsEdit::~TFr_kv_PolModelCustomParamsEdit() {
  // the edits lose the focus as they go: no hook may reach this half-destroyed frame
  for (const QPointer<QObject>& hook : FHooks) delete hook.data();
  if (CombustibleEdit) CombustibleEdit->ContainerWidget()->removeEventFilter(this);
  // The callback set by SetModel captures this frame. Parameters that outlive the frame would
  // otherwise call into a destroyed object at the next change of the flame height.
  if (TkvPolModelParams* params = Params()) params->OnFlameHeightChanged = nullptr;
}

// Nests a scroll box and a content widget in the tab and names them after it: TabMain gets
// TabMainBox and TabMainRows. TabRows finds the box again by that name, so a tab must not be
// renamed later. The content follows the width of the box, which lets long titles wrap.
QWidget* TFr_kv_PolModelCustomParamsEdit::NewTab(const QString& name, const QString& caption) {
  auto* tab = new QWidget(Tabs);
  tab->setObjectName(name);
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* box = new QScrollArea(tab);
  box->setObjectName(name + QStringLiteral("Box"));
  box->setWidgetResizable(true);
  box->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(box);
  content->setObjectName(name + QStringLiteral("Rows"));
  auto* rows = new QVBoxLayout(content);
  rows->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  rows->setSpacing(0);
  box->setWidget(content);
  layout->addWidget(box);
  Tabs->addTab(tab, caption);
  return tab;
}

// Valid only for a tab made by NewTab: neither the search result nor the layout is checked, and
// the cast relies on NewTab having installed a QVBoxLayout.
QVBoxLayout* TFr_kv_PolModelCustomParamsEdit::TabRows(QWidget* tab) const {
  auto* box = tab->findChild<QScrollArea*>(tab->objectName() + QStringLiteral("Box"));
  return static_cast<QVBoxLayout*>(box->widget()->layout());
}

// Inserts the row in front of `before`, or at the end if that is null or not in this tab. With
// five rows and the closing stretch the count is 6 and item 5 is the spacer, so the new row goes
// in at 5 and the stretch stays last.
void TFr_kv_PolModelCustomParamsEdit::AddRow(QWidget* tab, QWidget* row, QWidget* before) {
  QVBoxLayout* rows = TabRows(tab);
  row->setParent(rows->parentWidget());
  int at = before ? rows->indexOf(before) : -1;
  if (at < 0) {
    // before the closing stretch, once there is one
    at = rows->count();
    if (at > 0 && rows->itemAt(at - 1)->spacerItem()) --at;
  }
  rows->insertWidget(at, row);
  // one title column over every tab
  if (auto* editor = qobject_cast<TFr_kv_CustomEditor*>(row)) editor->SetTitleWidth(KvScaled(TitleWidth, this));
}

// Measures first and resizes second, because the common width is known only after every box has
// been seen: boxes wanting 120 and 150 pixels both get 150. isHidden reports only the box's own
// hidden state, so edits on pages that are not on screen still count, while the grid steps with
// their hidden boxes do not. It measures the boxes as they stand, hence its place after
// ShowDefaults.
void TFr_kv_PolModelCustomParamsEdit::FitDefaultBoxes() {
  // as wide as the widest caption, so the edits line up
  QList<TFr_kv_CheckBoxedEdit*> edits;
  for (QWidget* tab : {TabMain, TabParamsEx, TabOfp}) {
    QVBoxLayout* rows = TabRows(tab);
    for (int i = 0; i < rows->count(); ++i)
      if (auto* edit = qobject_cast<TFr_kv_CheckBoxedEdit*>(rows->itemAt(i)->widget()))
        if (!edit->CheckBox()->isHidden()) edits << edit;
  }
  int width = 0;
  for (TFr_kv_CheckBoxedEdit* edit : edits) width = std::max(width, edit->CheckBox()->sizeHint().width());
  for (TFr_kv_CheckBoxedEdit* edit : edits) {
    if (edit->CheckBox()->width() == width) continue;
    edit->CheckBox()->resize(width, edit->CheckBox()->height());
    edit->Realign();
  }
  for (TFr_kv_TemperatureEdit* edit : {BeginTemperatureExternal, BeginTemperatureInternal, CriticalTemperature})
    edit->Realign();
}

QLabel* TFr_kv_PolModelCustomParamsEdit::NewCaption(QWidget* tab, const QString& name, const QString& text) {
  auto* label = new QLabel(text, TabRows(tab)->parentWidget());
  label->setObjectName(name);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->setContentsMargins(KvScaledMargins(4, 6, 4, 4, this));
  AddRow(tab, label);
  return label;
}

TFr_kv_CheckBoxedEdit* TFr_kv_PolModelCustomParamsEdit::NewNumberEdit(QWidget* tab, const QString& name,
                                                                      const QString& title, QWidget* before) {
  auto* edit = new TFr_kv_CheckBoxedEdit(TabRows(tab)->parentWidget());
  edit->setObjectName(name);
  edit->SetTitle(title);
  edit->SetValueKind(2);
  AddRow(tab, edit, before);
  return edit;
}

TFr_kv_TemperatureEdit* TFr_kv_PolModelCustomParamsEdit::NewTemperatureEdit(QWidget* tab, const QString& name,
                                                                            const QString& title) {
  auto* edit = new TFr_kv_TemperatureEdit(TabRows(tab)->parentWidget());
  edit->setObjectName(name);
  edit->SetTitle(title);
  AddRow(tab, edit);
  return edit;
}

// Replaces the combustible editor with a new one that has no catalogue and no item yet;
// LoadFromModel supplies both, so with a model attached a Reload has to follow. When the
// constructor calls this, C++ cannot reach a derived class's version of CreateCombustibleEdit, so
// a derived class would have to call it again after its base is built.
void TFr_kv_PolModelCustomParamsEdit::RecreateCombustibleEdit() {
  // gone from the filter before its widgets go
  delete std::exchange(CombustibleEdit, nullptr);
  CombustibleEdit = CreateCombustibleEdit();
  CombustibleEdit->setParent(CombustiblePanel);
  CombustiblePanel->layout()->addWidget(CombustibleEdit);
  // the panel takes the editor's height, and follows its rows as they show, hide or wrap
  CombustibleEdit->setMinimumHeight(CombustibleEdit->height());
  // Starts the panel at the same minimum as the editor. FitCombustibleHeight raises both together,
  // and a new editor brings both back to its own height.
  CombustiblePanel->setMinimumHeight(CombustibleEdit->height());
  CombustibleEdit->ContainerWidget()->installEventFilter(this);
  CombustibleEdit->SetReadOnly(FReadOnly);
  CombustibleEdit->show();
}

// Watches the content widget inside the combustible editor and asks for a new fit when its rows or
// its width change. A change of height alone is ignored, because the fit itself causes one. The
// event is passed on to the base, so the editor still handles it.
bool TFr_kv_PolModelCustomParamsEdit::eventFilter(QObject* watched, QEvent* event) {
  // rows shown or hidden, or another width that wraps the titles anew; fitted once the
  // layout has settled (fitting from inside the resize would resize again)
  const bool rows = event->type() == QEvent::LayoutRequest;
  const auto* resized = event->type() == QEvent::Resize ? static_cast<QResizeEvent*>(event) : nullptr;
  const bool width = resized && resized->size().width() != resized->oldSize().width();
  if (CombustibleEdit && watched == CombustibleEdit->ContainerWidget() && (rows || width) && !FFitQueued) {
    FFitQueued = true;
    // FFitQueued merges a burst of events into one fit and is cleared before fitting, so that
    // changes caused by the fit can queue another. The frame is the context of the call, so Qt
    // drops it if the frame is destroyed first. The editor may have been replaced in the meantime
    // and is looked up afresh.
    QMetaObject::invokeMethod(this, [this] {
      FFitQueued = false;
      if (CombustibleEdit) FitCombustibleHeight();
    }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

// Raises the minimum height until the editor shows its rows without scrolling. It never lowers it:
// rows that disappear leave the height as it is until RecreateCombustibleEdit sets a new start.
void TFr_kv_PolModelCustomParamsEdit::FitCombustibleHeight() {
  QWidget* content = CombustibleEdit->ContainerWidget();
  const QWidget* viewport = CombustibleEdit->Container()->viewport();
  // Before the first layout the viewport has no size, so neither the wrapping width nor the frame
  // around it can be measured.
  if (viewport->height() <= 0) return;
  // Wrapped titles make the height depend on the width. Content without such a dependence yields
  // -1, which loses to the minimum size hint in the next step.
  const int wrapped = content->hasHeightForWidth() ? content->heightForWidth(viewport->width()) : -1;
  const int rows = std::max(wrapped, content->minimumSizeHint().height());
  // Editor height minus viewport height is what surrounds the rows. An editor of 200 with a
  // viewport of 160 has 40 around it, so rows needing 220 give 260.
  const int height = CombustibleEdit->height() - viewport->height() + rows;
  if (height <= CombustibleEdit->minimumHeight()) return;
  CombustibleEdit->setMinimumHeight(height);
  CombustiblePanel->setMinimumHeight(height);
}

// Null without a model. The entry points test it before touching parameters; WriteValues relies on
// the test in SaveToModel.
TkvPolModelParams* TFr_kv_PolModelCustomParamsEdit::Params() const {
  return FModel ? FModel->GetParams() : nullptr;
}

TFr_kv_CombustibleInstanceEdit* TFr_kv_PolModelCustomParamsEdit::CreateCombustibleEdit() {
  return new TFr_kv_PolModelCombustibleEdit(CombustiblePanel);
}

// Takes the callback off the old parameters before switching, so the old model must still be alive
// at this point. Setting the same model again does nothing; call Reload to read it afresh. Without
// parameters the nested editors and the version table are detached, so they do not keep pointing
// into the former model.
void TFr_kv_PolModelCustomParamsEdit::SetModel(TkvPolModel* model) {
  if (model == FModel) return;
  if (TkvPolModelParams* old = Params()) old->OnFlameHeightChanged = nullptr;
  FModel = model;
  if (TkvPolModelParams* params = Params()) {
    params->OnFlameHeightChanged = [this](TkvPolModelParams*) { FlameHeightChanged(); };
    Reload();
    return;
  }
  ReportParams->SetItem(nullptr);
  VersionsView->SetTable(nullptr);
  // Mend: the load belongs to the parameters of the model that went
  CombustibleEdit->SetItem(nullptr);
}

// Filling the edits fires the same change signals as typing does. FLoading makes the handlers
// ignore them; otherwise loading the extinguishing check box would copy catalogue values over the
// stored combustible. The flag is cleared on failure too, or the handlers would stay silent
// afterwards.
void TFr_kv_PolModelCustomParamsEdit::Reload() {
  FLoading = true;
  try {
    LoadFromModel();
  } catch (...) {
    FLoading = false;
    throw;
  }
  FLoading = false;
}

// Gives the edits the defaults of the attached model's parameters. Numbers are passed as text; the
// grid steps are left out because they have no default to return to.
void TFr_kv_PolModelCustomParamsEdit::ShowDefaults() {
  TkvPolModelParams* params = Params();
  if (!params) return;
  const TkvPolModelDefaultParams& d = params->Defaults();
  const std::pair<TFr_kv_CheckBoxedEdit*, QString> numbers[] = {
      {MassCombustSubstM2, d.mass_combust_subst_m2.ToText()},
      {FlameHeight, d.flame_height.ToText()},
      {MaxCalcTimeSecond, d.max_calc_time_second.ToText()},
      {BeginPressureInternal, d.begin_pressure_internal.ToText()},
      {BeginPressureExternal, d.begin_pressure_external.ToText()},
      {MinOxygenConcentration, d.min_oxygen_concentration.ToText()},
      {ExtractionVentilationTime, d.extraction_ventilation_time.ToText()},
      {ExtractionVentDelay, d.extraction_vent_delay.ToText()},
      {ForcedVentilationTime, d.forced_ventilation_time.ToText()},
      {ForcedVentDelay, d.forced_vent_delay.ToText()},
      {NaturalVentilationTime, d.natural_ventilation_time.ToText()},
      {NaturalVentDelay, d.natural_vent_delay.ToText()},
      {ReflectionCoeff, d.reflection_coeff.ToText()},
      {VisibilityThreshold, d.visibility_threshold.ToText()},
      {MaxSmokeVisibilityDistance, d.max_smoke_visibility_distance.ToText()},
      {CriticalO2, d.critical_o2.ToText()},
      {CriticalCo, d.critical_co.ToText()},
      {CriticalCo2, d.critical_co2.ToText()},
      {CriticalHcl, d.critical_hcl.ToText()},
  };
  for (const auto& [edit, text] : numbers) edit->SetDefaultValue(text);
  // Points into the defaults referenced by `d` instead of copying them. The stored values are
  // plain Celsius numbers, so the unit is named when they are turned into a kvTemperature.
  const std::pair<TFr_kv_TemperatureEdit*, const kvTemperatureC*> temperatures[] = {
      {BeginTemperatureExternal, &d.begin_temperature_external},
      {BeginTemperatureInternal, &d.begin_temperature_internal},
      {CriticalTemperature, &d.critical_temperature},
  };
  for (const auto& [edit, value] : temperatures)
    edit->SetDefaultTemperature(QString(), kvTemperature(value->Value(), kvTemperature::unitCelsius));
}

// Walks from the map to the fire plane to its room, any of which may be absent; the placeholder
// text is then shown. The room is derived from the drawing, so UpdateControls repeats this after
// the drawing has changed.
void TFr_kv_PolModelCustomParamsEdit::UpdateFireRoom() {
  using namespace kv_fr_polmodelparams_impl;
  TkvPolMap* map = FModel ? FModel->GetMap() : nullptr;
  TkvPolFirePlane* plane = map ? map->GetFirePlane() : nullptr;
  TkvPolDBGItem* room = plane ? plane->GetRoom() : nullptr;
  FireRoom->SetText(room ? room->GetName() : NoFireRoom);
}

// Called through Reload, which holds FLoading up for its duration. Catalogue and defaults go in
// before the values, so the edits already have them when the stored values arrive.
void TFr_kv_PolModelCustomParamsEdit::LoadFromModel() {
  TkvPolModelParams* params = Params();
  if (!params) return;
  CombustibleEdit->SetCatalogue(GetCombustibleSubstances(true));
  ShowDefaults();
  FitDefaultBoxes();
  CalcName->SetText(FModel->Name());
  Description->SetText(FModel->Description());
  UpdateFireRoom();
  MassCombustSubstM2->SetDoubleValue(params->mass_combust_subst_m2);
  FlameHeight->SetDoubleValue(params->flame_height);
  FireRoomContainsAUP->SetChecked(params->fire_extinguishing_device.Value());
  // Set by hand because FireRoomContainsAUPChecked, which normally does it, returns at once during
  // a load. It precedes SetItem so that the editor has the right flag when the combustible
  // arrives.
  CombustibleEdit->HalveBurningRate = FireRoomContainsAUP->GetChecked();
  // Going through null makes the next call a real change of item even when a Reload brings the
  // same combustible object again.
  CombustibleEdit->SetItem(nullptr);
  CombustibleEdit->SetItem(params->GetCombustible());

  BeginTemperatureInternal->SetDoubleValue(params->begin_temperature_internal);
  BeginTemperatureExternal->SetDoubleValue(params->begin_temperature_external);
  BeginPressureInternal->SetDoubleValue(params->begin_pressure_internal);
  BeginPressureExternal->SetDoubleValue(params->begin_pressure_external);
  // a plain integer: the edit has no range of its own and null shows 0
  kvInt maxTime;
  maxTime = static_cast<int>(params->max_calc_time_second.Value());
  MaxCalcTimeSecond->SetIntValue(maxTime);
  MinOxygenConcentration->SetDoubleValue(params->min_oxygen_concentration);
  Dx->SetDoubleValue(params->dx);
  Dy->SetDoubleValue(params->dy);
  Dz->SetDoubleValue(params->dz);
  ExtractionVentilationTime->SetDoubleValue(params->extraction_ventilation_time);
  ExtractionVentDelay->SetDoubleValue(params->extraction_vent_delay);
  ForcedVentilationTime->SetDoubleValue(params->forced_ventilation_time);
  ForcedVentDelay->SetDoubleValue(params->forced_vent_delay);
  NaturalVentilationTime->SetDoubleValue(params->natural_ventilation_time);
  NaturalVentDelay->SetDoubleValue(params->natural_vent_delay);
  CriticalTemperature->SetDoubleValue(params->critical_temperature);
  ReflectionCoeff->SetDoubleValue(params->reflection_coeff);
  VisibilityThreshold->SetDoubleValue(params->visibility_threshold);
  MaxSmokeVisibilityDistance->SetDoubleValue(params->max_smoke_visibility_distance);
  CriticalO2->SetDoubleValue(params->critical_o2);
  CriticalCo->SetDoubleValue(params->critical_co);
  CriticalCo2->SetDoubleValue(params->critical_co2);
  CriticalHcl->SetDoubleValue(params->critical_hcl);

  const int mode = FModel->AfterCalcMode();
  // Any mode other than 1 or 2 selects the notification: a stored 5 checks AfterCalcNotify, and
  // the next save writes 0. Qt does not let the checked button of an exclusive set be unchecked
  // directly, but the one call with true unchecks the others, so exactly one ends up checked.
  AfterCalcNotify->setChecked(mode != 1 && mode != 2);
  AfterCalcFull->setChecked(mode == 1);
  AfterCalcNothing->setChecked(mode == 2);

  ReportParams->SetItem(FModel->GetReport());
  ReportParams->Cancel();
  VersionsView->SetTable(FModel->Snapshots());
}

// Reads everything, then writes everything; an error is passed on to the caller after the cleanup.
// FSaveDepth is up throughout so that the flame height written to the parameters does not come
// back through FlameHeightChanged into the edit. FValues lives only for the duration of the call.
void TFr_kv_PolModelCustomParamsEdit::SaveToModel() {
  if (!Params()) return;
  ++FSaveDepth;
  try {
    ReadValues();
    WriteValues();
  } catch (...) {
    FValues.reset();
    --FSaveDepth;
    throw;
  }
  FValues.reset();
  --FSaveDepth;
}

void TFr_kv_PolModelCustomParamsEdit::ReadValues() {
  // Mend: everything is converted before the first write, so a text that is no number
  // fails the save with the model as it was.
  auto v = std::make_unique<TValues>();
  v->Name = CalcName->GetText();
  v->Description = Description->GetText();
  v->Mass = MassCombustSubstM2->GetValue();
  v->Flame = FlameHeight->GetValue();
  v->Aup = FireRoomContainsAUP->GetChecked();
  // the sub-editors write as they read: their numbers are tried here, in the order of the
  // writes, so two bad values raise the error the first write would
  if (!CombustibleEdit->ReadOnly()) CombustibleEdit->CheckNumbers();
  v->TempInternal = BeginTemperatureInternal->GetCelsius();
  v->TempExternal = BeginTemperatureExternal->GetCelsius();
  v->PressureInternal = BeginPressureInternal->GetValue();
  v->PressureExternal = BeginPressureExternal->GetValue();
  v->MaxCalcTime = MaxCalcTimeSecond->GetInt();
  v->MinOxygen = MinOxygenConcentration->GetValue();
  const TFr_kv_CheckBoxedEdit* vents[6] = {ExtractionVentilationTime, ExtractionVentDelay, ForcedVentilationTime,
                                           ForcedVentDelay,           NaturalVentilationTime, NaturalVentDelay};
  // A hidden vent edit is saved as null, whatever text it still holds. With sensors in the drawing
  // the times are hidden, so entries 0, 2 and 4 become null and only the shown delays are read.
  // UpdateControls must therefore have run for the present drawing before a save.
  for (int i = 0; i < 6; ++i) v->Vent[i] = vents[i]->IsShown() ? vents[i]->GetValue() : kvDouble();
  v->TempCritical = CriticalTemperature->GetCelsius();
  v->Reflection = ReflectionCoeff->GetValue();
  v->Visibility = VisibilityThreshold->GetValue();
  v->SmokeDistance = MaxSmokeVisibilityDistance->GetValue();
  v->O2 = CriticalO2->GetValue();
  v->Co = CriticalCo->GetValue();
  v->Co2 = CriticalCo2->GetValue();
  v->Hcl = CriticalHcl->GetValue();
  v->AfterCalc = AfterCalcNotify->isChecked() ? 0 : AfterCalcFull->isChecked() ? 1 : 2;
  // The results are dropped on purpose: GetInt is called for the error it raises on a bad text.
  // ReportParams->Save reads the same edits again during the write pass, when earlier parameters
  // have already been changed.
  if (!ReportParams->ReadOnly())
    for (TFr_kv_CheckBoxedEdit* edit :
         {ReportParams->StartSecond, ReportParams->EndSecond, ReportParams->TableStep, ReportParams->PlotCountOnChart})
      if (edit) edit->GetInt();
  // Handed over only once every read has succeeded, so WriteValues cannot meet a half-filled set.
  FValues = std::move(v);
}

// Expects FValues to be filled and the parameters to exist; SaveToModel ensures both. The grid
// steps are not written, as the form only displays them.
void TFr_kv_PolModelCustomParamsEdit::WriteValues() {
  TkvPolModelParams* params = Params();
  const TValues& v = *FValues;
  FModel->SetName(v.Name);
  FModel->SetDescription(v.Description);
  params->mass_combust_subst_m2 = v.Mass;
  // Goes through the setter, unlike the plain fields around it, because the flame height has a
  // change callback; the raised FSaveDepth keeps that callback from touching the edit.
  params->SetFlameHeight(v.Flame);
  params->fire_extinguishing_device = v.Aup;
  CombustibleEdit->Save(false);
  params->begin_temperature_internal = v.TempInternal;
  params->begin_temperature_external = v.TempExternal;
  params->begin_pressure_internal = v.PressureInternal;
  params->begin_pressure_external = v.PressureExternal;
  params->max_calc_time_second = v.MaxCalcTime;
  params->min_oxygen_concentration = v.MinOxygen;
  kvDouble* vents[6] = {&params->extraction_ventilation_time, &params->extraction_vent_delay,
                        &params->forced_ventilation_time,     &params->forced_vent_delay,
                        &params->natural_ventilation_time,    &params->natural_vent_delay};
  for (int i = 0; i < 6; ++i) *vents[i] = v.Vent[i];
  params->critical_temperature = v.TempCritical;
  params->reflection_coeff = v.Reflection;
  params->visibility_threshold = v.Visibility;
  params->max_smoke_visibility_distance = v.SmokeDistance;
  params->critical_o2 = v.O2;
  params->critical_co = v.Co;
  params->critical_co2 = v.Co2;
  params->critical_hcl = v.Hcl;
  FModel->SetAfterCalcMode(v.AfterCalc);
  ReportParams->Save(false);
}

// Adapts the rows to the drawing: a vent type that is present shows its switch-on time when there
// are no sensors and its delay when there are, and an absent type shows neither. Without a model
// nothing changes.
void TFr_kv_PolModelCustomParamsEdit::UpdateControls(bool /*unused*/) {
  if (!FModel) return;
  UpdateFireRoom();
  TkvPolMap* map = FModel->GetMap();
  const bool detectors = map && map->GetSensors() && map->GetSensors()->GetCount() > 0;
  // Indexed directly by the vent type, 1 to 3, so slot 0 stays unused. The range test before the
  // write keeps other type numbers from running past the array.
  bool present[4] = {false, false, false, false};
  if (TkvPolVentilationTable* vents = map ? map->GetVentilation() : nullptr)
    for (int i = 0; i < vents->GetCount(); ++i)
      if (auto* vent = dynamic_cast<TkvPolVentilation*>(vents->GetItem(i)))
        if (vent->GetTypeID() >= 1 && vent->GetTypeID() <= 3) present[vent->GetTypeID()] = true;
  const struct {
    int Type;
    TFr_kv_CheckBoxedEdit* Time;
    TFr_kv_CheckBoxedEdit* Delay;
  } chain[] = {{2, ExtractionVentilationTime, ExtractionVentDelay},
               {1, ForcedVentilationTime, ForcedVentDelay},
               {3, NaturalVentilationTime, NaturalVentDelay}};
  // The last row shown so far, under which the next one is placed. With types 2 and 3 present and
  // no sensors, ExtractionVentilationTime goes under MinOxygenConcentration and
  // NaturalVentilationTime under that, leaving no gap for the forced pair.
  QWidget* last = MinOxygenConcentration;
  for (const auto& link : chain) {
    const bool on = present[link.Type];
    SetVisibleBelow(link.Time, last, on && !detectors);
    if (on && !detectors) last = link.Time;
    SetVisibleBelow(link.Delay, last, on && detectors);
    if (on && detectors) last = link.Delay;
  }
  // An edit that was hidden during a save has a null value, so it can reappear empty; it then
  // takes its default. A text already there is kept. isHidden is used because an edit on a page
  // that is not current is not visible, yet still needs its value.
  for (const auto& link : chain)
    for (TFr_kv_CheckBoxedEdit* edit : {link.Time, link.Delay})
      if (!edit->isHidden() && edit->GetText().isEmpty()) {
        edit->ApplyDefaultValue();
        edit->UpdateCheckState();
      }

  const bool online = KvApplication()->Online();
  if (CombustibleEdit->CombustibleItems) CombustibleEdit->CombustibleItems->SetButtonsVisible(true, online, online);

  // The version page needs a finished calculation that is neither local, shared nor a cluster's,
  // and a form that is locked. SetReadOnly does not call this method itself, so it should be
  // called after the lock changes.
  const bool versions = FModel->State() == csReady && !FModel->IsLocal() && FReadOnly && !FModel->IsShared() &&
                        !FModel->Cluster();
  Tabs->setTabVisible(Tabs->indexOf(TabDataSnapShots), versions);
}

// Runs on Enter and on leaving the edit, so the height reaches the parameters and the fire plane
// in the drawing without waiting for SaveToModel. FSaveDepth stops the parameters' callback from
// rewriting the edit the user is in; it is a counter, so this may also run inside a save without
// ending that save's protection.
void TFr_kv_PolModelCustomParamsEdit::ApplyFlameHeight() {
  TkvPolModelParams* params = Params();
  if (FReadOnly || !params) return;
  const kvDouble value = FlameHeight->GetDouble();
  // No number to apply: the edit returns to the stored height, and neither the parameters nor the
  // drawing is touched.
  if (value.IsNull()) {
    FlameHeight->SetDoubleValue(params->flame_height);
    return;
  }
  ++FSaveDepth;
  try {
    params->SetFlameHeight(value);
    TkvPolMap* map = FModel->GetMap();
    if (TkvPolFirePlane* plane = map ? map->GetFirePlane() : nullptr) plane->SetHeightAboveRoom(value.Value());
  } catch (...) {
    --FSaveDepth;
    throw;
  }
  --FSaveDepth;
}

// Shows a flame height that was changed outside this form. Changes the form makes itself arrive
// here as well and are skipped while FSaveDepth is above zero.
void TFr_kv_PolModelCustomParamsEdit::FlameHeightChanged() {
  TkvPolModelParams* params = Params();
  if (FSaveDepth > 0 || FReadOnly || !params) return;
  FlameHeight->SetDoubleValue(params->flame_height);
}

// Keeps the default end of the report equal to the maximum fire time as it is typed: entering 600
// makes the default 600. A text that yields no integer leaves the previous default in place.
void TFr_kv_PolModelCustomParamsEdit::MaxCalcTimeSecondEditChange() {
  if (FLoading) return;
  const kvInt seconds = MaxCalcTimeSecond->GetIntSafe();
  if (!seconds.IsNull() && ReportParams->EndSecond) ReportParams->EndSecond->SetDefaultValueMode(seconds.ToText(), 3);
}

// A click by the user has the combustible's values copied from the catalogue again, with the flag
// set first so that the copy can take it into account. During a load this is skipped, since the
// stored values must stand.
void TFr_kv_PolModelCustomParamsEdit::FireRoomContainsAUPChecked() {
  if (FLoading || !FModel) return;
  CombustibleEdit->HalveBurningRate = FireRoomContainsAUP->GetChecked();
  CombustibleEdit->CopyFromCatalogue(3);
}

// Locks or unlocks the whole form. An unchanged flag returns early, so controls added later do not
// get their state from a repeated call; RecreateCombustibleEdit passes FReadOnly to its new editor
// for that reason.
void TFr_kv_PolModelCustomParamsEdit::SetReadOnly(bool flag) {
  if (flag == FReadOnly) return;
  FReadOnly = flag;
  SetDynamicControlsReadOnly(this, flag, true);
  ReportParams->SetReadOnly(flag);
  CombustibleEdit->SetReadOnly(flag);
  // Must follow the general pass, which would otherwise leave these unlocked. The room comes from
  // the drawing and the grid steps are not saved, so typing into them would have no effect on the
  // model.
  for (TFr_kv_CustomEditor* fixed : std::initializer_list<TFr_kv_CustomEditor*>{FireRoom, Dx, Dy, Dz})
    fixed->SetReadOnly(true);
  // Plain Qt buttons have no read-only state, so they are disabled instead.
  for (QRadioButton* button : {AfterCalcNotify, AfterCalcFull, AfterCalcNothing}) button->setEnabled(!flag);
}
