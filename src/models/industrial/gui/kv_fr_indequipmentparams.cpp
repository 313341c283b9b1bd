/*
 * Shows and edits the parameter set of one piece of equipment as a scrolling list of titled rows.
 * BuildControls makes the rows once; SetSubstanceKind then has the class of the equipment kind
 * list the rows it wants, PlaceControls reorders and shows them, and change handlers insert the
 * rows that depend on a check box. LoadFromItem copies the set, and two values of the equipment
 * object, into the edits, and SaveToItem copies them back, converting units on the way. Both need
 * the item to be a parameter set, and loading needs the equipment object as well. Mass and volume
 * follow each other through the density, as the two phase shares do through their sum of 100, with
 * guards that stop the handlers from answering their own changes.
 */
#include "models/industrial/gui/kv_fr_indequipmentparams.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "core/kv_exception.h"
#include "models/industrial/gui/kv_fr_indfireriskcalc.h"
#include "models/industrial/gui/kv_fr_indunderlayers.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indunderlayers.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_comboboxededit.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_temperature.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_layout.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_indequipmentparams_impl {

// Widths in unscaled units; each use passes them through KvScaled so that the form follows the
// screen's scale.
constexpr int kTitleWidth = 300;
constexpr int kFrameWidth = 640;
constexpr int kButtonWidth = 40;
constexpr int kQTableFirstColumn = 75;
constexpr int kSpillComboWidth = 250;

// The position in this array is the button's tag and also the row of kQMinRows, so the two arrays
// must keep the same order and length. The numbers double as button captions, which
// PressButtonByCaption compares with the stored value.
const int kTemperatures[5] = {250, 300, 350, 400, 500};
// One row for each temperature, with one field for each entry of kWarmupTimes, split at the
// semicolons. For 350 the index is 2, so the row is 34.90;25.80;22.70;15.50 and a warm-up of 15
// minutes reads 15.50. A dash is shown in the table as it stands.
const char* const kQMinRows[5] = {"21.30;13.20;11.90;9.90", "27.10;19.20;16.90;12.00", "34.90;25.80;22.70;15.50",
                                  "-;34.90;30.20;19.90", "-;-;34.90;27.90"};
// Used both as captions of the warm-up buttons and as headings of the table's four value columns,
// so a new time also needs a further field in each row of kQMinRows and a change of the fixed
// counts 4 and 5 in the code below.
const int kWarmupTimes[4] = {1, 3, 5, 15};

struct TSpillChoice {
  const char16_t* Caption;
  int Value;
};
// The entry for another surface type must stay first: SelectSpillChoice falls back to index 0 for
// a coefficient that matches none of the others. The values are whole numbers because picking an
// entry writes its item data into the edit as an integer.
const TSpillChoice kSpillChoices[4] = {{u"другой тип поверхности", 0},
                                       {u"бетонное или асфальтовое покрытие (150.0)", 150},
                                       {u"спланированное грунтовое покрытие (20.0)", 20},
                                       {u"не спланированное грунтовое покрытие (5.0)", 5}};

// HasBankingChanged swaps these two titles on the same edit: with banking ticked, SpillCoeff is
// titled as the coefficient beyond the banking, and BankingSpillCoeff in the banking panel has its
// own title for the inside.
const QString kSpillTitle = QStringLiteral("Коэффициент разлития, мˉ¹:");
const QString kSpillTitleBanking = QStringLiteral("Коэффициент разлития за обвалованием, мˉ¹:");

// The edit's number, null counting 0.
double NumberOrZero(const TFr_kv_Edit* edit) {
  const kvDouble v = KvIndEditNumber(edit);
  return v.IsNull() ? 0.0 : v.Value();
}

// The index in layout of the widget (a direct item), -1 when absent.
int IndexInLayout(QBoxLayout* box, QWidget* widget) { return box ? box->indexOf(widget) : -1; }

// Moves the control right below `anchor` (or to the top without one) in their common box
// layout and shows or hides it.
void PlaceBelow(QWidget* control, QWidget* anchor, bool visible) {
  if (!control) return;
  auto* box = qobject_cast<QBoxLayout*>(control->parentWidget() ? control->parentWidget()->layout() : nullptr);
  // Only a control about to be shown is moved. A hidden one keeps its old slot in the layout, and
  // one that is no direct item of its parent's box layout is just shown or hidden where it is.
  if (visible && box && IndexInLayout(box, control) >= 0) {
    // The control is taken out before the anchor's index is read, because the removal shifts what
    // follows. With the control at 2 and the anchor at 5, the anchor drops to 4 and the control
    // goes in at 5, right below it; an index read earlier would give 6, one row too low.
    box->removeWidget(control);
    const int at = anchor && IndexInLayout(box, anchor) >= 0 ? IndexInLayout(box, anchor) + 1 : 0;
    box->insertWidget(at, control);
  }
  control->setVisible(visible);
}

}  // namespace kv_fr_indequipmentparams_impl

namespace iepi = kv_fr_indequipmentparams_impl;

// ---------------------------------------------------------------- construction

TFr_kv_EquipmentParamsEdit::TFr_kv_EquipmentParamsEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_EquipmentParamsEdit"));
  Container()->setObjectName(QStringLiteral("Container"));
  // These two members are set before BuildControls, which calls UpdateQMinValues, and that method
  // reads the unit of this temperature to keep it when it replaces the number.
  FDestructionTemperature = kvTemperature(300, kvTemperature::unitCelsius);
  FWarmupTime = 15.0;
  BuildControls();
  resize(KvScaled(iepi::kFrameWidth, this), KvScaled(480, this));
}

TFr_kv_EquipmentParamsEdit::~TFr_kv_EquipmentParamsEdit() {
  // the combo's link may report once more while the children go
  if (Underlayer) {
    // The handler captures this frame, so it is cleared before the table is detached: a change
    // reported during SetTable must not run UnderlayerComboBoxChange on a frame that is being
    // destroyed.
    Underlayer->Link()->OnChange = nullptr;
    Underlayer->SetTable(nullptr);
  }
}

// Makes the rows in one fixed order, which matters little because PlaceControls reorders them.
// What does matter is FContainerControls: a direct row of the scroll box must be appended to it,
// or PlaceControls will not hide it when the layout changes. Rows inside a panel stay out of the
// list, since they appear and vanish with the panel.
void TFr_kv_EquipmentParamsEdit::BuildControls() {
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  rows->setAlignment(Qt::AlignTop);
  const int titleWidth = KvScaled(iepi::kTitleWidth, this);

  const auto named = [](auto* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
  };
  // An editor row in `parent`, added to `box`.
  const auto editor = [&](auto* made, const char* name, const QString& title, QBoxLayout* box) {
    named(made, name);
    made->SetTitle(title);
    made->SetTitleWidth(titleWidth);
    box->addWidget(made);
    return made;
  };
  // For the panels: adds the row and registers it in one step. The single edits use the editor
  // helper, which also serves rows nested in panels and therefore leaves the registration to the
  // caller.
  const auto top = [&](QWidget* control) {
    rows->addWidget(control);
    FContainerControls.append(control);
    return control;
  };
  const auto panel = [&](const char* name, QWidget* parentWidget) {
    auto* frame = named(new QFrame(parentWidget), name);
    frame->setFrameShape(QFrame::NoFrame);
    // as high as its rows: the scroll box's spare height stays below the last row
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* box = new QVBoxLayout(frame);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    return frame;
  };

  Volume = editor(new TFr_kv_Edit(content), "Volume", QStringLiteral("Объём, м³:"), rows);
  FContainerControls.append(Volume);
  TimeToShutdown = editor(new TFr_kv_Edit(content), "TimeToShutdown", QStringLiteral("Время отключения, с:"), rows);
  FContainerControls.append(TimeToShutdown);
  ExcessPressure =
      editor(new TFr_kv_Edit(content), "ExcessPressure", QStringLiteral("Избыточное давление, МПа:"), rows);
  FContainerControls.append(ExcessPressure);
  Consumption = editor(new TFr_kv_Edit(content), "Consumption", QStringLiteral("Максимальный расход вещества, кг/с:"), rows);
  FContainerControls.append(Consumption);
  EmergencyDumpingDiameter = editor(new TFr_kv_Edit(content), "EmergencyDumpingDiameter",
                                    QStringLiteral("Диаметр аварийного сброса, м:"), rows);
  FContainerControls.append(EmergencyDumpingDiameter);
  Diameter = editor(new TFr_kv_Edit(content), "Diameter", QStringLiteral("Диаметр, м:"), rows);
  FContainerControls.append(Diameter);
  Length = editor(new TFr_kv_CheckBoxedEdit(content), "Length", QStringLiteral("Длина, м:"), rows);
  Length->CheckBox()->setText(QStringLiteral("Рассчитать"));
  FContainerControls.append(Length);
  CalculateDestruction = editor(new TFr_kv_CheckBox(content), "CalculateDestruction",
                                QStringLiteral("Учитывать разрушение оборудования:"), rows);
  FContainerControls.append(CalculateDestruction);

  // ---- destruction
  DestructionPanel = static_cast<QFrame*>(top(panel("DestructionPanel", content)));
  // The cast holds because the panel helper above gives its frames a QVBoxLayout; the same goes
  // for the banking, phase and surface panels further down.
  auto* destruction = static_cast<QVBoxLayout*>(DestructionPanel->layout());
  const auto buttonRow = [&](QLabel*& title, const char* titleName, const QString& text, QToolButton** buttons,
                             const int* values, int count, const char* prefix, const auto& onClick) {
    auto* row = new QWidget(DestructionPanel);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
    title = named(new QLabel(text, row), titleName);
    title->setFixedWidth(titleWidth);
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(title);
    for (int i = 0; i < count; ++i) {
      auto* button = new QToolButton(row);
      button->setObjectName(QString::fromLatin1(prefix) + QString::number(values[i]));
      button->setText(QString::number(values[i]));
      button->setCheckable(true);
      // The tag is the index in the array of values; UpdateQMinValues uses it to pick the row of
      // kQMinRows.
      button->setProperty("tag", i);
      button->setFixedWidth(KvScaled(iepi::kButtonWidth, this));
      buttons[i] = button;
      line->addWidget(button);
      // The button and the handler are captured by value, because the connection outlives this
      // call and the loop variable. Only clicked is connected, so buttons pressed by program code
      // do not run the handler; PressButtonByCaption calls it itself.
      connect(button, &QToolButton::clicked, this, [button, onClick] {
        // A click on a checkable button that is already pressed would release it. Pressing it
        // again here keeps one button of the row down, as with radio buttons, while the handler
        // releases the others.
        button->setChecked(true);
        onClick(button);
      });
    }
    line->addStretch(1);
    destruction->addWidget(row);
  };
  buttonRow(DestructionTemperatureTitle, "DestructionTemperatureTitle",
            QStringLiteral("Температура, при которой \r\nпроисходит разрушение, °C:"), BtnTemperature, iepi::kTemperatures, 5,
            "BtnTemperature", [this](QToolButton* b) { UpdateQMinValues(b); });
  buttonRow(WarmupTimeTitle, "WarmupTimeTitle", QStringLiteral("Время прогрева до разрушения, мин:"), BtnWarmupTime,
            iepi::kWarmupTimes, 4, "BtnWarmupTime", [this](QToolButton* b) { SetWarmupTime(b); });
  DeltaPressure = editor(new TFr_kv_Edit(DestructionPanel), "DeltaPressure",
                         QStringLiteral("Давление, при котором \r\nпроисходит полное разрушение, кПа:"), destruction);
  QTablePanel = named(new QFrame(DestructionPanel), "QTablePanel");
  QTablePanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* qbox = new QVBoxLayout(QTablePanel);
  qbox->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
  auto* qlabel = named(new QLabel(QStringLiteral("Имеются экспериментальные данные по минимальной плотности теплового "
                                                 "потока qmin, при которой возможен прогрев труб до температур "
                                                 "самовоспламенения типичных нефтепродуктов."),
                                  QTablePanel),
                       "QTableLabel");
  qlabel->setWordWrap(true);
  qbox->addWidget(qlabel);
  QTable = named(new QTableWidget(2, 5, QTablePanel), "QTable");
  QTable->horizontalHeader()->setVisible(false);
  QTable->verticalHeader()->setVisible(false);
  QTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QTable->setColumnWidth(0, KvScaled(iepi::kQTableFirstColumn, this));
  QTable->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Время, мин")));
  QTable->setItem(1, 0, new QTableWidgetItem(QStringLiteral("q, кВт/м²")));
  for (int i = 0; i < 4; ++i) QTable->setItem(0, i + 1, new QTableWidgetItem(QString::number(iepi::kWarmupTimes[i])));
  // The cells must exist before the first UpdateQMinValues, which writes to item(1, i + 1) without
  // a null check; a QTableWidget creates no items by itself.
  for (int i = 0; i < 4; ++i) QTable->setItem(1, i + 1, new QTableWidgetItem);
  QTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll bars are off, so the height is fixed to the two rows plus the frame above and
  // below; a third row would be cut off unless it is added to this sum.
  QTable->setFixedHeight(QTable->rowHeight(0) + QTable->rowHeight(1) + 2 * QTable->frameWidth());
  qbox->addWidget(QTable);
  destruction->addWidget(QTablePanel);

  // ---- banking
  HasBanking = editor(new TFr_kv_CheckBox(content), "HasBanking", QStringLiteral("Наличие обвалования:"), rows);
  FContainerControls.append(HasBanking);
  BankingPanel = static_cast<QFrame*>(top(panel("BankingPanel", content)));
  auto* banking = static_cast<QVBoxLayout*>(BankingPanel->layout());
  BankingHeight = editor(new TFr_kv_Edit(BankingPanel), "BankingHeight", QStringLiteral("Высота обвалования, м:"), banking);
  BankingArea = editor(new TFr_kv_Edit(BankingPanel), "BankingArea", QStringLiteral("Площадь обвалования, м²:"), banking);
  BankingDrainageDiameter = editor(new TFr_kv_Edit(BankingPanel), "BankingDrainageDiameter",
                                   QStringLiteral("Диаметр дренажа обвалования, м:"), banking);
  BankingType = named(new QFrame(BankingPanel), "BankingType");
  {
    auto* line = new QHBoxLayout(BankingType);
    line->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
    auto* label = named(new QLabel(QStringLiteral("Тип обвалования:"), BankingType), "BankingTypeTitle");
    label->setFixedWidth(titleWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(label);
    BankingTypeVertical = named(new QRadioButton(QStringLiteral("вертикальная стена"), BankingType), "BankingTypeVertical");
    BankingTypeTrapezoid =
        named(new QRadioButton(QStringLiteral("трапецеидальное"), BankingType), "BankingTypeTrapezoid");
    line->addWidget(BankingTypeVertical);
    line->addWidget(BankingTypeTrapezoid);
    line->addStretch(1);
    // Toggled fires for the button that is switched off as well, so only the one switched on
    // writes FBankingType. It also fires when LoadFromItem checks a button, which then stores the
    // standard spelling of the type.
    connect(BankingTypeVertical, &QRadioButton::toggled, this, [this](bool on) {
      if (on) BankingTypeVerticalClick();
    });
    connect(BankingTypeTrapezoid, &QRadioButton::toggled, this, [this](bool on) {
      if (on) BankingTypeTrapezoidClick();
    });
  }
  banking->addWidget(BankingType);
  // This row and the four hidden after it belong to the reservoir, whose constructor shows them
  // again. The other kinds' constructors leave them hidden even while the banking panel is open.
  BankingType->setVisible(false);
  DistanceToBanking = editor(new TFr_kv_Edit(BankingPanel), "DistanceToBanking",
                             QStringLiteral("Расстояние от стенки резервуара \r\nдо обвалования, м:"), banking);
  DistanceToBanking->setVisible(false);
  BankingGrossVolume = editor(new TFr_kv_Edit(BankingPanel), "BankingGrossVolume",
                              QStringLiteral("Грязный объём обвалования, м³:"), banking);
  BankingGrossVolume->setVisible(false);
  BankingNeighborsArea = editor(new TFr_kv_Edit(BankingPanel), "BankingNeighborsArea",
                                QStringLiteral("Площадь других резервуаров в обваловании, м²:"), banking);
  BankingNeighborsArea->setVisible(false);
  MaxSpillArea =
      editor(new TFr_kv_Edit(BankingPanel), "MaxSpillArea", QStringLiteral("Максимальная площадь разлива, м²:"), banking);
  MaxSpillArea->setVisible(false);
  BankingSpillCoeff = editor(new TFr_kv_ComboBoxedEdit(BankingPanel), "BankingSpillCoeff",
                             QStringLiteral("Коэффициент разлития для обвалования, мˉ¹:"), banking);

  OperatingTemperature = editor(new TFr_kv_TemperatureEdit(content), "OperatingTemperature",
                                QStringLiteral("Рабочая температура жидкости:"), rows);
  FContainerControls.append(OperatingTemperature);
  DrainageDiameter = editor(new TFr_kv_Edit(content), "DrainageDiameter", QStringLiteral("Диаметр дренажа, м:"), rows);
  FContainerControls.append(DrainageDiameter);
  SafeguardActivationPressure =
      editor(new TFr_kv_Edit(content), "SafeguardActivationPressure",
             QStringLiteral("Давление срабатывания предохранительного\r\nустройства, кПа:"), rows);
  FContainerControls.append(SafeguardActivationPressure);
  HeadAfterShutdown =
      editor(new TFr_kv_Edit(content), "HeadAfterShutdown", QStringLiteral("Напор после отключения, м:"), rows);
  FContainerControls.append(HeadAfterShutdown);
  WithSafeguard = editor(new TFr_kv_CheckBox(content), "WithSafeguard",
                         QStringLiteral("Наличие предохранительного устройства\r\n(клапан или мембрана):"), rows);
  FContainerControls.append(WithSafeguard);
  LiquefiedGasTemperature = editor(new TFr_kv_TemperatureEdit(content), "LiquefiedGasTemperature",
                                   QStringLiteral("Температура сжиженного газа в оборудовании:"), rows);
  FContainerControls.append(LiquefiedGasTemperature);
  LiquefiedGasPressure = editor(new TFr_kv_Edit(content), "LiquefiedGasPressure",
                                QStringLiteral("Избыточное давление сжиженного\r\nгаза в оборудовании, МПа:"), rows);
  FContainerControls.append(LiquefiedGasPressure);
  LiquidPhaseTemperature = editor(new TFr_kv_TemperatureEdit(content), "LiquidPhaseTemperature",
                                  QStringLiteral("Температура жидкой фазы:"), rows);
  FContainerControls.append(LiquidPhaseTemperature);

  // ---- phases
  Phase = static_cast<QFrame*>(top(panel("Phase", content)));
  auto* phase = static_cast<QVBoxLayout*>(Phase->layout());
  LiquidPhaseShare = editor(new TFr_kv_Edit(Phase), "LiquidPhaseShare", QStringLiteral("Объём жидкой фазы, %:"), phase);
  // The two share edits stay hidden until SetPercentPhases switches the panel to percentages;
  // before that the check boxes below are the way to enter the phase.
  LiquidPhaseShare->setVisible(false);
  GasPhaseShare = editor(new TFr_kv_Edit(Phase), "GasPhaseShare", QStringLiteral("Объём паровой фазы, %:"), phase);
  GasPhaseShare->setVisible(false);
  PhaseContainer = named(new QFrame(Phase), "PhaseContainer");
  {
    auto* line = new QHBoxLayout(PhaseContainer);
    line->setContentsMargins(KvScaledMargins(2, 2, 2, 2, this));
    auto* label = named(new QLabel(QStringLiteral("Фаза вещества:"), PhaseContainer), "PhaseTitle");
    label->setFixedWidth(titleWidth);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(label);
    BtnLiquidPhaseShare = named(new QCheckBox(QStringLiteral("Жидкая"), PhaseContainer), "BtnLiquidPhaseShare");
    BtnGasPhaseShare = named(new QCheckBox(QStringLiteral("Паровая"), PhaseContainer), "BtnGasPhaseShare");
    line->addWidget(BtnLiquidPhaseShare);
    line->addWidget(BtnGasPhaseShare);
    line->addStretch(1);
    // only the user's click: the boxes set by program (load, percentages, the classifier)
    // keep exactly the state they are given
    for (QCheckBox* box : {BtnLiquidPhaseShare, BtnGasPhaseShare})
      connect(box, &QCheckBox::clicked, this, [this, box] { PhaseBtnClick(box); });
  }
  phase->addWidget(PhaseContainer);

  // ---- underlying surface
  UnderlayerPanel = static_cast<QFrame*>(top(panel("UnderlayerPanel", content)));
  auto* under = static_cast<QVBoxLayout*>(UnderlayerPanel->layout());
  Underlayer = editor(new TFr_kv_DBComboBox(UnderlayerPanel), "Underlayer", QStringLiteral("Подстилающая поверхность:"),
                      under);
  Underlayer->ComboBox()->setMaxVisibleItems(25);
  Underlayer->BtnDeselect()->setToolTip(QStringLiteral("Ввести параметры вручную"));
  Underlayer->BtnOpenTable()->setToolTip(QStringLiteral("Открыть редактор подстилающих поверхностей"));
  Underlayer->TableViewClass = &TFr_kv_UnderlayersTableView::staticMetaObject;
  UnderlayerHeatConductivityCoeff =
      editor(new TFr_kv_Edit(UnderlayerPanel), "UnderlayerHeatConductivityCoeff",
             QStringLiteral("Коэффициент теплопроводимости \r\nматериала, Вт/(мхК):"), under);
  UnderlayerDensity =
      editor(new TFr_kv_Edit(UnderlayerPanel), "UnderlayerDensity", QStringLiteral("Плотность материала, кг/м³:"), under);
  UnderlayerSpecificHeat = editor(new TFr_kv_Edit(UnderlayerPanel), "UnderlayerSpecificHeat",
                                  QStringLiteral("Удельная теплоёмкость материала, Дж/(кгхК):"), under);
  UnderlayerStartTemperature = editor(new TFr_kv_TemperatureEdit(UnderlayerPanel), "UnderlayerStartTemperature",
                                      QStringLiteral("Начальная температура подстилающей поверхности:"), under);

  TwoPhaseConsumption = editor(new TFr_kv_Edit(content), "TwoPhaseConsumption",
                               QStringLiteral("Максимальный расход двухфазной смеси, кг/с:"), rows);
  FContainerControls.append(TwoPhaseConsumption);
  VentExplosionProbability =
      editor(new TFr_kv_CheckBoxedEdit(content), "VentExplosionProbability",
             QStringLiteral("Вероятность взрыва  при пожаре \r\nна дыхательной арматуре:"), rows);
  FContainerControls.append(VentExplosionProbability);
  FillingHeight = editor(new TFr_kv_Edit(content), "FillingHeight", QStringLiteral("Высота взлива, м:"), rows);
  FContainerControls.append(FillingHeight);
  Area = editor(new TFr_kv_Edit(content), "Area", QStringLiteral("Площадь, м²:"), rows);
  FContainerControls.append(Area);
  Mass = editor(new TFr_kv_Edit(content), "Mass", QStringLiteral("Масса вещества, кг:"), rows);
  FContainerControls.append(Mass);
  ContainsPipeline = editor(new TFr_kv_CheckBox(content), "ContainsPipeline",
                            QStringLiteral("Наличие подключаемых трубопроводов:"), rows);
  FContainerControls.append(ContainsPipeline);
  // Hidden until a layout lists it. Loading, saving and BindValidator read the hidden state as
  // meaning that there is no choice to make and that Consumption counts as it stands.
  ContainsPipeline->setVisible(false);
  SpillCoeff = editor(new TFr_kv_ComboBoxedEdit(content), "SpillCoeff", iepi::kSpillTitle, rows);
  FContainerControls.append(SpillCoeff);
  TwoPhaseMass = editor(new TFr_kv_Edit(content), "TwoPhaseMass", QStringLiteral("Масса двухфазной смеси на участке, кг:"),
                        rows);
  FContainerControls.append(TwoPhaseMass);

  // the spare height of the scroll box stays below the last row
  rows->addStretch(1);

  // ---- initial state, handlers
  for (TFr_kv_ComboBoxedEdit* spill : {SpillCoeff, BankingSpillCoeff}) {
    QComboBox* combo = spill->ComboBox();
    combo->resize(KvScaled(kv_fr_indequipmentparams_impl::kSpillComboWidth, this), combo->height());
    // The coefficient travels as item data, so SetSpillCoeff does not have to parse it from the
    // caption.
    for (const iepi::TSpillChoice& choice : iepi::kSpillChoices) combo->addItem(QString::fromUtf16(choice.Caption), choice.Value);
    combo->setCurrentIndex(0);
    // Activated comes only from the user's choice. With currentIndexChanged, typing 7 would make
    // SelectSpillChoice select entry 0, and that would in turn overwrite the typed 7 with 0.
    connect(combo, &QComboBox::activated, this, [this, combo] { SetSpillCoeff(combo); });
    connect(spill->Edit(), &QLineEdit::textChanged, this, [this, spill] { SpillCoeffEditChange(spill); });
  }
  // textChanged also fires for texts set by program code. The mass and volume handlers therefore
  // test Loading, IsUpdating or the hidden state of a row before they derive one number from
  // another.
  connect(Volume->Edit(), &QLineEdit::textChanged, this, [this] { VolumeEditChange(); });
  connect(Mass->Edit(), &QLineEdit::textChanged, this, [this] { MassEditChange(); });
  connect(TwoPhaseMass->Edit(), &QLineEdit::textChanged, this, [this] { TwoPhaseMassEditChange(); });
  connect(TwoPhaseConsumption->Edit(), &QLineEdit::textChanged, this, [this] { TwoPhaseConsumptionEditChange(); });
  connect(LiquidPhaseShare->Edit(), &QLineEdit::textChanged, this, [this] { LiquidPhaseShareEditChange(); });
  connect(GasPhaseShare->Edit(), &QLineEdit::textChanged, this, [this] { GasPhaseShareEditChange(); });
  connect(Length->CheckBox(), &QCheckBox::toggled, this, [this] { LengthCheckBoxClick(); });
  connect(CalculateDestruction->CheckBox(), &QCheckBox::toggled, this, [this] { CalculateDestractionChanged(); });
  connect(HasBanking->CheckBox(), &QCheckBox::toggled, this, [this] { HasBankingChanged(); });
  connect(WithSafeguard->CheckBox(), &QCheckBox::toggled, this, [this] { WithSafeguardCheckBoxClick(); });
  connect(ContainsPipeline->CheckBox(), &QCheckBox::toggled, this, [this] { ContainsPipelineCheckBoxClick(); });
  Underlayer->Link()->OnChange = [this](QComboBox*) { UnderlayerComboBoxChange(); };
  connect(Underlayer->BtnDeselect(), &QToolButton::clicked, this, [this] { UnderlayerBtnDeselectClick(); });

  for (int i = 0; i < 4; ++i) QTable->item(1, i + 1)->setText(QString::fromLatin1(iepi::kQMinRows[1]).split(';').value(i));
  UpdateQMinValues(BtnTemperature[0]);
  UnderlayerStartTemperature->SetValueText(kvTemperature(20, kvTemperature::unitCelsius));
  VentExplosionProbability->SetDefaultValue(QStringLiteral("1"));
  RelayoutBankingPanel();
}

T_kv_EquipmentParams* TFr_kv_EquipmentParamsEdit::Params() const { return Object().As<T_kv_EquipmentParams>(); }

// Gives the control's number in the last layout placed, or -1 when it was not in that list. Rows
// inserted by the change handlers, such as WithSafeguard, have no number either.
int TFr_kv_EquipmentParamsEdit::TabPosition(const QWidget* control) const { return FTabPositions.value(control, -1); }

QList<QWidget*> TFr_kv_EquipmentParamsEdit::ContainerControls() const { return FContainerControls; }

// Reads the layout itself rather than the list last placed, so rows inserted by the change
// handlers are included, in their order on the screen. It tests isHidden and not isVisible, so a
// row set visible counts even while the frame or a parent is not on the screen yet.
QList<QWidget*> TFr_kv_EquipmentParamsEdit::ShownControls() const {
  QList<QWidget*> shown;
  QLayout* rows = ContainerWidget()->layout();
  for (int i = 0; i < rows->count(); ++i)
    if (QWidget* w = rows->itemAt(i)->widget())
      if (!w->isHidden() && FContainerControls.contains(w)) shown.append(w);
  return shown;
}

// ---------------------------------------------------------------- layout

void TFr_kv_EquipmentParamsEdit::SetSubstanceKind(int kind, bool twoPhase) {
  // An unchanged kind returns early, which spares a full re-layout when the same substance is
  // reported again. The two-phase flag takes part because the container and pipeline layouts add
  // rows for it.
  if (kind == FSubstanceKind && twoPhase == FTwoPhase) return;
  FSubstanceKind = kind;
  FTwoPhase = twoPhase;
  UpdateLayout();
}

// Kind 1 is gas, 2 liquid and 3 liquefied gas; the kind's class supplies the list of rows. Any
// other value hides all the registered rows. VolumeFromMass, MassFromVolume and
// CalculateDestractionChanged test the same numbers, so a new kind has to be considered there too.
void TFr_kv_EquipmentParamsEdit::UpdateLayout() {
  switch (FSubstanceKind) {
    case 1: ShowGasLayout(); break;
    case 2: ShowLiquidLayout(); break;
    case 3: ShowLiquefiedLayout(); break;
    default: ShowControlList({}); break;
  }
}

// Hides all the registered rows, then places the listed ones one below the other, starting at the
// top. Updates are off meanwhile so that the half-built state is not painted. A null entry is
// skipped but uses up its number: in the container's gas layout Mass has position 1 whether or not
// the two-phase mass at 0 is there.
void TFr_kv_EquipmentParamsEdit::PlaceControls(const QList<QWidget*>& controls) {
  ContainerWidget()->setUpdatesEnabled(false);
  for (QWidget* control : FContainerControls) control->setVisible(false);
  FTabPositions.clear();
  QWidget* previous = nullptr;
  for (int position = 0; position < controls.size(); ++position) {
    QWidget* control = controls[position];
    if (!control) continue;  // a placeholder keeps its position number
    iepi::PlaceBelow(control, previous, true);
    FTabPositions.insert(control, position);
    // Chains the keyboard order to the visual order, since Qt would otherwise keep the order in
    // which the widgets were created.
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
  ContainerWidget()->setUpdatesEnabled(true);
}

// Unlike ShowControls, this drops null entries before numbering, so positions run without gaps,
// and it does not bring up the dependent rows. UpdateLayout uses it with an empty list to clear
// the form.
void TFr_kv_EquipmentParamsEdit::ShowControlList(const QList<QWidget*>& controls) {
  QList<QWidget*> listed;
  for (QWidget* control : controls)
    if (control) listed.append(control);
  PlaceControls(listed);
}

// Rows that depend on a check box, such as the banking and destruction panels, are not in the
// layout lists, and PlaceControls has just hidden them; the handlers called here put them back
// below their boxes, so they must run after it.
void TFr_kv_EquipmentParamsEdit::ShowControls(const QList<QWidget*>& controls) {
  PlaceControls(controls);
  CalculateDestractionChanged();
  HasBankingChanged();
  // Only when the box is part of the layout. Otherwise the handler would move or hide Consumption,
  // which some layouts list directly at a place of its own.
  if (!ContainsPipeline->isHidden()) ContainsPipelineCheckBoxClick();
}

// ---------------------------------------------------------------- load and save

void TFr_kv_EquipmentParamsEdit::LoadFromItem() {
  // The equipment object must be assigned before loading, because the two-phase mass and
  // consumption are kept there and not in the parameter set. Both checks come first, so a refused
  // load leaves the edits as they were.
  T_kv_EquipmentParams* p = Params();
  if (!p) throw Exception(iasParamsNotParams);
  if (!FEquipmentObject) throw Exception(iasParamsNoObject);

  // 2. the surface
  // without a connection the combo stays empty and the stored id and values are kept; the
  // shared catalogue is not made then, so it never lives on without its connection
  T_kv_UnderlayersTable* catalogue = nullptr;
  if (KvApplicationIfExists() && KvApplication()->Connection()) catalogue = GetUnderlayersTable();
  if (catalogue && !catalogue->IsActive() && catalogue->GetConnection()) catalogue->Open(false);
  if (Underlayer->GetTable() != catalogue) Underlayer->SetTable(catalogue);
  // The surface is loaded before the numbers: if selecting it reports a change, SelectUnderlayer
  // fills the three coefficients from the catalogue, and the stored values written in step 5 then
  // have the last word.
  FUnderlayerId = p->UnderlayerId;
  Underlayer->SelectById(p->UnderlayerId);
  Underlayer->SetText(p->UnderlayerName);
  UpdateUnderlayerReadOnly();

  // 3. banking type
  FBankingType = p->BankingType;
  // The comparison ignores case. A text that matches neither type leaves the radio buttons alone
  // and stays in FBankingType, from which SaveToItem writes it back unchanged unless the user
  // picks a type.
  if (FBankingType.compare(QStringLiteral("Vertical"), Qt::CaseInsensitive) == 0)
    BankingTypeVertical->setChecked(true);
  else if (FBankingType.compare(QStringLiteral("Trapezoid"), Qt::CaseInsensitive) == 0)
    BankingTypeTrapezoid->setChecked(true);

  // 4. phases
  BtnLiquidPhaseShare->setChecked(!p->LiquidPhaseShare.IsNull() && p->LiquidPhaseShare.Value() != 0);
  // Any share other than zero ticks its box, so a stored mixture ticks both.
  BtnGasPhaseShare->setChecked(!p->GasPhaseShare.IsNull() && p->GasPhaseShare.Value() != 0);
  // Shares are stored as fractions and shown in percent: 0.3 becomes 30, and SaveToItem divides by
  // 100 again.
  LiquidPhaseShare->SetValueText(p->LiquidPhaseShare * 100.0);
  GasPhaseShare->SetValueText(p->GasPhaseShare * 100.0);

  // 5. the values
  const struct {
    // Pairs an edit with a reference into the parameter set, so a new plain number needs one line
    // here, one in the table of SaveToItem and one in its list of numbers checked beforehand.
    // Values that need a conversion or live elsewhere are handled after the loop.
    TFr_kv_Edit* Edit;
    const kvDouble& Value;
  } plain[] = {{Volume, p->Volume},
               {TimeToShutdown, p->TimeToShutdown},
               {Consumption, p->Consumption},
               {EmergencyDumpingDiameter, p->EmergencyDumpingDiameter},
               {Diameter, p->Diameter},
               {Length, p->Length},
               {BankingHeight, p->BankingHeight},
               {BankingArea, p->BankingArea},
               {BankingDrainageDiameter, p->BankingDrainageDiameter},
               {DistanceToBanking, p->DistanceToBanking},
               {BankingGrossVolume, p->BankingGrossVolume},
               {BankingNeighborsArea, p->BankingNeighborsArea},
               {MaxSpillArea, p->MaxSpillArea},
               {BankingSpillCoeff, p->BankingSpillCoeff},
               {OperatingTemperature, p->OperatingTemperature},
               {DrainageDiameter, p->DrainageDiameter},
               {SafeguardActivationPressure, p->SafeguardActivationPressure},
               {HeadAfterShutdown, p->HeadAfterShutdown},
               {LiquefiedGasTemperature, p->LiquefiedGasTemperature},
               {LiquefiedGasPressure, p->LiquefiedGasPressure},
               {LiquidPhaseTemperature, p->LiquidPhaseTemperature},
               {UnderlayerHeatConductivityCoeff, p->UnderlayerHeatConductivityCoeff},
               {UnderlayerDensity, p->UnderlayerDensity},
               {UnderlayerSpecificHeat, p->UnderlayerSpecificHeat},
               {UnderlayerStartTemperature, p->UnderlayerStartTemperature},
               {VentExplosionProbability, p->VentExplosionProbability},
               {FillingHeight, p->FillingHeight},
               {Area, p->Area},
               {Mass, p->Mass},
               {SpillCoeff, p->SpillCoeff}};
  for (const auto& each : plain) each.Edit->SetDoubleValue(each.Value);
  // the screen's units; range and required flag as the stored value's
  ExcessPressure->SetDoubleValue(p->ExcessPressure);
  // The order matters: SetDoubleValue puts the stored value into the edit first, then the text is
  // replaced by the number in the unit of the title. 1600000 Pa is shown as 1.6 MPa.
  ExcessPressure->SetValueText(p->ExcessPressure / 1000000.0);
  DeltaPressure->SetDoubleValue(p->DeltaPressure);
  // Shown in kilopascals: a stored 5000 Pa reads 5.
  DeltaPressure->SetValueText(p->DeltaPressure / 1000.0);
  TwoPhaseMass->SetDoubleValue(FEquipmentObject->TwoPhaseMass);
  HasBanking->SetChecked(p->HasBanking.Value());
  WithSafeguard->SetChecked(p->WithSafeguard.Value());
  CalculateDestruction->SetChecked(p->CalculateDestruction.Value());

  // 6., 7. the pressed buttons
  FWarmupTime = p->WarmupTime;
  // Each button of the row is visited, so the matching one is pressed and the rest are released. A
  // stored time that equals none of the captions leaves the row unpressed, while FWarmupTime still
  // holds it for the next save.
  for (QToolButton* button : BtnWarmupTime) PressButtonByCaption(button, FWarmupTime.ToText());
  FDestructionTemperature = p->DestructionTemperature;
  for (QToolButton* button : BtnTemperature) PressButtonByCaption(button, FDestructionTemperature.ToText());

  // 8.
  TwoPhaseConsumption->SetDoubleValue(FEquipmentObject->TwoPhaseConsumption);
  // 9.
  SelectSpillChoice(SpillCoeff);
  SelectSpillChoice(BankingSpillCoeff);
  // 10.
  if (!ContainsPipeline->isHidden()) {
    // A null consumption is how the set records that no pipelines are connected; SaveToItem writes
    // the null when this box is shown and not ticked.
    ContainsPipeline->SetChecked(!p->Consumption.IsNull());
    // Called directly because toggled is emitted only when the state changes: if the box already
    // had the loaded state, Consumption would otherwise not be placed or hidden here.
    ContainsPipelineCheckBoxClick();
  }
  // 11.
  Length->SetChecked(p->CalculateLength.Value());
  // Called for the same reason as above: a check box that keeps its state emits nothing, and the
  // edit must still be enabled or disabled to suit it.
  LengthCheckBoxClick();
  // 12.
  for (TFr_kv_Edit* share : {LiquidPhaseShare, GasPhaseShare}) {
    // The share edits show percent and are not in the table above, so they get bounds in percent
    // here, 0 and 100 both allowed. Assigning a fresh TDoubleLimits first drops whatever was set
    // before.
    TDoubleLimits& limits = share->DoubleLimits();
    limits = TDoubleLimits();
    limits.SetLower(0);
    limits.SetUpper(100);
    limits.LowerInclusive = true;
    limits.UpperInclusive = true;
  }
  // the boxes set to their stored state lay their panels out again
  CalculateDestractionChanged();
  HasBankingChanged();
  UpdateUnderlayerReadOnly();
}

bool TFr_kv_EquipmentParamsEdit::SaveToItem() {
  // A failure is reported by an exception; when the method reaches its end it returns true. Hidden
  // rows are read and written as well, so numbers belonging to another substance kind are kept,
  // and a bad text in a hidden row also refuses the save.
  T_kv_EquipmentParams* p = Params();
  if (!p) throw Exception(iasParamsNotParams);

  // every number is read before anything is written: a text that is no number refuses
  // the save with the set untouched
  const QList<TFr_kv_Edit*> numbers = {
      Volume, TimeToShutdown, ExcessPressure, Consumption, EmergencyDumpingDiameter, Diameter, Length, DeltaPressure,
      BankingHeight, BankingArea, BankingDrainageDiameter, DistanceToBanking, BankingGrossVolume, BankingNeighborsArea,
      MaxSpillArea, BankingSpillCoeff, OperatingTemperature, DrainageDiameter, SafeguardActivationPressure,
      HeadAfterShutdown, LiquefiedGasTemperature, LiquefiedGasPressure, LiquidPhaseTemperature, LiquidPhaseShare,
      GasPhaseShare, UnderlayerHeatConductivityCoeff, UnderlayerDensity, UnderlayerSpecificHeat,
      UnderlayerStartTemperature, TwoPhaseConsumption, VentExplosionProbability, FillingHeight, Area, Mass, SpillCoeff,
      TwoPhaseMass};
  for (TFr_kv_Edit* edit : numbers) (void)edit->GetValue();  // raises for a text that is no number

  // 1.
  TkvDBItem* surface = Underlayer->GetSelectedItem();
  p->UnderlayerId = surface ? surface->GetID() : QString();
  p->UnderlayerName = Underlayer->GetText();
  p->BankingType = FBankingType;
  // 2.
  if (FPercentPhases) {
    // Percent back to fractions: 30 and 70 are stored as 0.3 and 0.7.
    p->LiquidPhaseShare = LiquidPhaseShare->GetValue() / 100.0;
    p->GasPhaseShare = GasPhaseShare->GetValue() / 100.0;
  } else {
    // Without percentages the substance has one phase and the liquid box alone decides it: ticked
    // stores 1 and 0, not ticked stores 0 and 1, so the two shares always add up to 1.
    p->LiquidPhaseShare = BtnLiquidPhaseShare->isChecked() ? 1.0 : 0.0;
    p->GasPhaseShare = BtnLiquidPhaseShare->isChecked() ? 0.0 : 1.0;
  }
  // 3.
  const struct {
    TFr_kv_Edit* Edit;
    // Not in this table, because each needs its own step: the two pressures change units, the
    // temperatures go through GetKelvin, the shares depend on the phase mode, and Consumption may
    // have to be stored as null.
    kvDouble& Value;
  } plain[] = {{Volume, p->Volume},
               {TimeToShutdown, p->TimeToShutdown},
               {EmergencyDumpingDiameter, p->EmergencyDumpingDiameter},
               {Diameter, p->Diameter},
               {Length, p->Length},
               {BankingHeight, p->BankingHeight},
               {BankingArea, p->BankingArea},
               {BankingDrainageDiameter, p->BankingDrainageDiameter},
               {DistanceToBanking, p->DistanceToBanking},
               {BankingGrossVolume, p->BankingGrossVolume},
               {BankingNeighborsArea, p->BankingNeighborsArea},
               {MaxSpillArea, p->MaxSpillArea},
               {BankingSpillCoeff, p->BankingSpillCoeff},
               {DrainageDiameter, p->DrainageDiameter},
               {SafeguardActivationPressure, p->SafeguardActivationPressure},
               {HeadAfterShutdown, p->HeadAfterShutdown},
               {LiquefiedGasPressure, p->LiquefiedGasPressure},
               {UnderlayerHeatConductivityCoeff, p->UnderlayerHeatConductivityCoeff},
               {UnderlayerDensity, p->UnderlayerDensity},
               {UnderlayerSpecificHeat, p->UnderlayerSpecificHeat},
               {VentExplosionProbability, p->VentExplosionProbability},
               {FillingHeight, p->FillingHeight},
               {Area, p->Area},
               {Mass, p->Mass},
               {SpillCoeff, p->SpillCoeff}};
  for (const auto& each : plain) each.Value.Assign(each.Edit->GetValue());
  const struct {
    TFr_kv_TemperatureEdit* Edit;
    kvTemperature& Value;
  } temperatures[] = {{OperatingTemperature, p->OperatingTemperature},
                      {LiquefiedGasTemperature, p->LiquefiedGasTemperature},
                      {LiquidPhaseTemperature, p->LiquidPhaseTemperature},
                      {UnderlayerStartTemperature, p->UnderlayerStartTemperature}};
  // Temperatures are taken through GetKelvin rather than GetValue, so what is stored does not
  // depend on the unit selected in the edit.
  for (const auto& each : temperatures) each.Value = each.Edit->GetKelvin();
  p->ExcessPressure = ExcessPressure->GetValue() * 1000000.0;
  p->DeltaPressure = DeltaPressure->GetValue() * 1000.0;
  // The two-phase mass belongs to the equipment object, so it is written only when there is one;
  // unlike loading, saving does not insist on it.
  if (FEquipmentObject) FEquipmentObject->TwoPhaseMass.Assign(TwoPhaseMass->GetValue());
  // 4.
  if (ContainsPipeline->isHidden() || ContainsPipeline->GetChecked())
    p->Consumption.Assign(Consumption->GetValue());
  else
    p->Consumption.SetNull();
  // 5.
  p->WarmupTime.Assign(FWarmupTime);
  p->DestructionTemperature = FDestructionTemperature;
  p->HasBanking = HasBanking->GetChecked();
  p->WithSafeguard = WithSafeguard->GetChecked();
  p->CalculateDestruction = CalculateDestruction->GetChecked();
  // 6.
  if (FTwoPhase && FEquipmentObject) FEquipmentObject->TwoPhaseConsumption.Assign(TwoPhaseConsumption->GetValue());
  // 7.
  p->CalculateLength = Length->IsChecked();
  return true;
}

// Handles one button of a row; LoadFromItem runs it over the whole row. With the text 350, the
// buttons 250 and 300 are released, 350 is pressed, and 400 and 500 are released after it. The
// matching button is enabled even in a read-only frame, so that the chosen value stays legible,
// while the others are greyed out there.
void TFr_kv_EquipmentParamsEdit::PressButtonByCaption(QToolButton* button, const QString& text) {
  if (button->text() == text) {
    button->setEnabled(true);
    button->setChecked(true);
    bool temperature = false;
    // The group is found by comparing pointers with BtnTemperature, because the tags of both rows
    // start at 0 and could not tell them apart.
    for (QToolButton* each : BtnTemperature) temperature = temperature || each == button;
    if (temperature)
      UpdateQMinValues(button);
    else
      SetWarmupTime(button);
  } else {
    button->setChecked(false);
    button->setEnabled(!ReadOnly());
  }
}

// ---------------------------------------------------------------- mass, volume, density

void TFr_kv_EquipmentParamsEdit::ShowDerived(TFr_kv_Edit* edit, const kvDouble& value) { edit->SetValueText(value); }

// Volume is mass divided by density: 1700 kg at 850 kg/m³ gives 2 m³. Nothing happens when the
// mass or the density is null, zero or negative, which also rules out a division by zero, nor for
// liquefied gas and two-phase mixtures, where one density does not link the two numbers.
void TFr_kv_EquipmentParamsEdit::VolumeFromMass(const kvDouble& mass) {
  if (ReadOnly() || Loading() || Volume->isHidden()) return;
  if (mass.IsNull() || mass.Value() <= 0 || FDensity.IsNull() || FDensity.Value() <= 0) return;
  if ((FSubstanceKind != 1 && FSubstanceKind != 2) || FTwoPhase) return;
  ShowDerived(Volume, kvDouble(mass.Value() / FDensity.Value()));
}

// The way back: 2 m³ at 850 kg/m³ gives 1700 kg, written to the two-phase mass if that row is
// shown and otherwise to Mass. The IsUpdating test keeps a volume under update from changing the
// mass it may have been derived from.
void TFr_kv_EquipmentParamsEdit::MassFromVolume() {
  if (ReadOnly() || Loading() || FDensity.IsNull() || FDensity.Value() <= 0 || Volume->IsUpdating()) return;
  if ((FSubstanceKind != 1 && FSubstanceKind != 2) || FTwoPhase) return;
  const kvDouble volume = KvIndEditNumber(Volume);
  if (volume.IsNull() || volume.Value() <= 0) return;
  const kvDouble mass(volume.Value() * FDensity.Value());
  if (!TwoPhaseMass->isHidden())
    ShowDerived(TwoPhaseMass, mass);
  else if (!Mass->isHidden())
    ShowDerived(Mass, mass);
}

void TFr_kv_EquipmentParamsEdit::SetDensity(const kvDouble& density) {
  if (density == FDensity) return;
  // The density is stored even while loading, but the numbers just loaded are not recalculated
  // then.
  FDensity.Assign(density);
  if (Loading()) return;
  // The shown mass takes precedence. With 1700 kg and 2 m³ a density changed from 850 to 1000
  // first gives 1.7 m³, and the call of MassFromVolume below then arrives at 1700 kg again. If no
  // mass has been entered, the volume of 2 m³ stays and the mass becomes 2000 kg.
  if (!TwoPhaseMass->isHidden())
    VolumeFromMass(KvIndEditNumber(TwoPhaseMass));
  else if (!Mass->isHidden())
    VolumeFromMass(KvIndEditNumber(Mass));
  if (Volume->GetText().isEmpty()) {
    if (!Mass->GetText().isEmpty()) VolumeFromMass(KvIndEditNumber(Mass));
  } else {
    MassFromVolume();
  }
}

void TFr_kv_EquipmentParamsEdit::VolumeEditChange() {
  if (!Loading()) MassFromVolume();
}

void TFr_kv_EquipmentParamsEdit::MassEditChange() {
  // While the two-phase mass is shown, that row is the one tied to the volume, so changes of Mass
  // are not passed on.
  if (Mass->IsUpdating() || !TwoPhaseMass->isHidden()) return;
  VolumeFromMass(KvIndEditNumber(Mass));
}

void TFr_kv_EquipmentParamsEdit::TwoPhaseMassEditChange() {
  const kvDouble value = KvIndEditNumber(TwoPhaseMass);
  // The listener is told of each change outside loading, including one that comes while the edit
  // is updating; only the recalculation of the volume is held back in that case.
  if (!Loading() && OnTwoPhaseMassChanged) OnTwoPhaseMassChanged(this, value);
  if (!TwoPhaseMass->IsUpdating()) VolumeFromMass(value);
}

void TFr_kv_EquipmentParamsEdit::TwoPhaseConsumptionEditChange() {
  if (TwoPhaseConsumption->IsUpdating()) return;
  if (OnTwoPhaseConsumptionChanged) OnTwoPhaseConsumptionChanged(this, KvIndEditNumber(TwoPhaseConsumption));
}

// ---------------------------------------------------------------- phases

void TFr_kv_EquipmentParamsEdit::ShareEditChange(TFr_kv_Edit* changed, TFr_kv_Edit* partner) {
  // Keeps the sum at 100: typing 30 sets the partner to 70, and an empty text counts as 0 and
  // gives 100. Writing the partner fires its own handler, so the IsUpdating test is needed to keep
  // the two edits from answering each other.
  if (changed->IsUpdating()) return;
  partner->SetValueText(kvDouble(100.0 - iepi::NumberOrZero(changed)));
  // The boxes mirror the percentages, ticked for a share above 0. This does not run PhaseBtnClick,
  // which listens to clicked only, so both can stay ticked for a mixture.
  BtnLiquidPhaseShare->setChecked(iepi::NumberOrZero(LiquidPhaseShare) > 0);
  BtnGasPhaseShare->setChecked(iepi::NumberOrZero(GasPhaseShare) > 0);
}

void TFr_kv_EquipmentParamsEdit::LiquidPhaseShareEditChange() { ShareEditChange(LiquidPhaseShare, GasPhaseShare); }

void TFr_kv_EquipmentParamsEdit::GasPhaseShareEditChange() { ShareEditChange(GasPhaseShare, LiquidPhaseShare); }

void TFr_kv_EquipmentParamsEdit::PhaseBtnClick(QCheckBox* box) {
  // In percent mode the boxes merely reflect the edits, so clicks are ignored. Otherwise they act
  // like radio buttons: Qt has already toggled the clicked box, so a click on the ticked one is
  // undone by ticking it again, and the other is cleared.
  if (Loading() || FPercentPhases || FInPhaseClick) return;
  FInPhaseClick = true;
  box->setChecked(true);
  (box == BtnLiquidPhaseShare ? BtnGasPhaseShare : BtnLiquidPhaseShare)->setChecked(false);
  FInPhaseClick = false;
}

void TFr_kv_EquipmentParamsEdit::SetPercentPhases(bool on) {
  if (on == FPercentPhases) return;
  FPercentPhases = on;
  // With percentages on, the boxes only display the result of the edits and are therefore
  // disabled; when the mode ends they are released again unless the frame is read-only.
  for (QCheckBox* box : {BtnLiquidPhaseShare, BtnGasPhaseShare}) box->setEnabled(!ReadOnly() && !on);
  SetVisibleAbove(LiquidPhaseShare, PhaseContainer, on);
  SetVisibleBelow(GasPhaseShare, LiquidPhaseShare, on);
  if (on) {
    // The liquid share leads: with 30 in it, the first call sets the gas share to 70 and the
    // second sets the liquid share to 30 again. Empty edits end up as 0 and 100, so the pair adds
    // up to 100 from the start.
    LiquidPhaseShareEditChange();
    GasPhaseShareEditChange();
  } else {
    // Leaving percent mode returns to a single phase, the liquid one, because a mixture cannot be
    // entered with the boxes.
    BtnLiquidPhaseShare->setChecked(true);
    BtnGasPhaseShare->setChecked(false);
  }
  Phase->adjustSize();
}

void TFr_kv_EquipmentParamsEdit::SetPhases(bool gas, bool liquid, bool lock) {
  // A request with neither phase is ignored, so the boxes keep their last state. Both may be
  // requested at once. The lock only disables the boxes; passing false does not release them,
  // which happens in SetPercentPhases or ReadOnlyChanged.
  if (!gas && !liquid) return;
  BtnGasPhaseShare->setChecked(gas);
  BtnLiquidPhaseShare->setChecked(liquid);
  if (lock)
    for (QCheckBox* box : {BtnLiquidPhaseShare, BtnGasPhaseShare}) box->setEnabled(false);
}

// ---------------------------------------------------------------- destruction and safeguard

void TFr_kv_EquipmentParamsEdit::CalculateDestractionChanged() {
  ContainerWidget()->setUpdatesEnabled(false);
  // A box that the current layout does not list counts as not ticked, so its dependent rows do not
  // appear without it. The safeguard rows are further limited to liquid and liquefied gas.
  const bool shown = !CalculateDestruction->isHidden() && CalculateDestruction->GetChecked();
  const bool safeguard = shown && (FSubstanceKind == 2 || FSubstanceKind == 3);
  iepi::PlaceBelow(WithSafeguard, CalculateDestruction, safeguard);
  LayoutSafeguardControls(safeguard, WithSafeguard);
  // Finds the lowest row shown so far, so that the panel always closes the group: the destruction
  // box, the safeguard box, then the activation pressure or the liquid phase temperature, then the
  // panel.
  QWidget* last = CalculateDestruction;
  if (safeguard) {
    last = WithSafeguard;
    for (QWidget* w : {static_cast<QWidget*>(SafeguardActivationPressure), static_cast<QWidget*>(LiquidPhaseTemperature)})
      if (!w->isHidden()) last = w;
  }
  iepi::PlaceBelow(DestructionPanel, last, shown);
  ContainerWidget()->setUpdatesEnabled(true);
}

void TFr_kv_EquipmentParamsEdit::LayoutSafeguardControls(bool shown, QWidget* below) {
  // The two rows exclude each other: with a safeguard its activation pressure is asked for,
  // without one the temperature of the liquid phase. Both are placed directly below the same
  // anchor.
  const bool with = WithSafeguard->GetChecked();
  iepi::PlaceBelow(SafeguardActivationPressure, below, shown && with);
  iepi::PlaceBelow(LiquidPhaseTemperature, below, shown && !with);
}

void TFr_kv_EquipmentParamsEdit::WithSafeguardCheckBoxClick() {
  // DestructionPanel need not be moved here, because the newly shown row is inserted right below
  // the box and pushes the panel down.
  LayoutSafeguardControls(!WithSafeguard->isHidden(), WithSafeguard);
}

void TFr_kv_EquipmentParamsEdit::UpdateQMinValues(QToolButton* button) {
  const int tag = button->property("tag").toInt();
  if (tag < 0 || tag >= 5) return;
  for (QToolButton* other : BtnTemperature)
    if (other != button) other->setChecked(false);
  // While loading, the stored temperature is about to be or already is in the member and must not
  // be replaced by the caption. Otherwise the caption supplies the number and the previous unit is
  // kept.
  if (!Loading()) {
    const int unit = FDestructionTemperature.Unit();
    FDestructionTemperature = kvTemperature(TextToFloat(button->text()), unit);
  }
  // Tag 3, the 400 button, gives a dash, 34.90, 30.20 and 19.90 for 1, 3, 5 and 15 minutes. A row
  // with fewer fields would leave the remaining cells empty, since value returns an empty string
  // beyond the end.
  const QStringList values = QString::fromLatin1(iepi::kQMinRows[tag]).split(QLatin1Char(';'));
  for (int i = 0; i < 4; ++i) QTable->item(1, i + 1)->setText(values.value(i));
}

void TFr_kv_EquipmentParamsEdit::SetWarmupTime(QToolButton* button) {
  for (QToolButton* other : BtnWarmupTime)
    if (other != button) other->setChecked(false);
  // As with the temperature, a load keeps the stored number; only a press outside loading takes it
  // from the caption.
  if (!Loading()) FWarmupTime = TextToFloat(button->text());
}

// ---------------------------------------------------------------- banking

void TFr_kv_EquipmentParamsEdit::HasBankingChanged() {
  const bool checked = HasBanking->GetChecked();
  // The panel goes right under its box, so in the liquid layouts it stands between the box and the
  // spill coefficient, without being listed there.
  iepi::PlaceBelow(BankingPanel, HasBanking, !HasBanking->isHidden() && checked);
  SpillCoeff->SetTitle(checked ? iepi::kSpillTitleBanking : iepi::kSpillTitle);
  RelayoutBankingPanel();
}

void TFr_kv_EquipmentParamsEdit::RelayoutBankingPanel() {
  // Dropping the cached size hints first makes adjustSize measure the rows as they are now, after
  // some have been shown or hidden; updateGeometry then tells the outer layout about the new
  // height.
  BankingPanel->layout()->invalidate();
  BankingPanel->adjustSize();
  BankingPanel->updateGeometry();
}

// These two spellings are what SaveToItem stores and what LoadFromItem compares with, so they must
// not be translated or renamed on one side only.
void TFr_kv_EquipmentParamsEdit::BankingTypeVerticalClick() { FBankingType = QStringLiteral("Vertical"); }

void TFr_kv_EquipmentParamsEdit::BankingTypeTrapezoidClick() { FBankingType = QStringLiteral("Trapezoid"); }

// ---------------------------------------------------------------- spill coefficients

void TFr_kv_EquipmentParamsEdit::SelectSpillChoice(TFr_kv_ComboBoxedEdit* edit) {
  // Matches the typed number exactly against the list: 20 selects entry 2, while 7.5 or an empty
  // edit selects entry 0. Only the combo changes; the typed text is left alone, because a
  // programmatic index change does not emit activated.
  const double value = iepi::NumberOrZero(edit);
  int index = 0;
  for (int i = 0; i < 4; ++i)
    if (iepi::kSpillChoices[i].Value == value) index = i;
  edit->ComboBox()->setCurrentIndex(index);
}

void TFr_kv_EquipmentParamsEdit::SetSpillCoeff(QWidget* combo) {
  auto* edit = qobject_cast<TFr_kv_ComboBoxedEdit*>(combo ? combo->parentWidget() : nullptr);
  auto* box = qobject_cast<QComboBox*>(combo);
  // The edit is found as the direct parent of the combo, so wrapping the combo in another widget
  // would end in this exception.
  if (!edit || !box) throw Exception(iasParamsSpillCoeffEditor);
  const int index = box->currentIndex();
  // Writing the text fires SpillCoeffEditChange, which selects the same entry again, so combo and
  // edit settle at once: entry 1 writes 150, and 150 leads back to entry 1. Picking the other
  // surface type writes 0, to be replaced by hand.
  edit->SetText(index < 0 ? QStringLiteral("0") : QString::number(box->itemData(index).toInt()));
}

void TFr_kv_EquipmentParamsEdit::SpillCoeffEditChange(TFr_kv_ComboBoxedEdit* edit) { SelectSpillChoice(edit); }

// ---------------------------------------------------------------- consumption and length

void TFr_kv_EquipmentParamsEdit::ContainsPipelineCheckBoxClick() {
  const bool checked = ContainsPipeline->GetChecked();
  // Unticking the box only hides the row. The number stays in the edit and returns when the box is
  // ticked again, although SaveToItem stores null in the meantime.
  iepi::PlaceBelow(Consumption, ContainsPipeline, checked);
  // A ticked box needs a number beside it, because LoadFromItem reads a null consumption as an
  // unticked box; 0 keeps the choice through a save and a load.
  if (checked && Consumption->GetText().isEmpty()) Consumption->SetText(QStringLiteral("0"));
}

// A length that is to be calculated cannot be typed; the text stays in the disabled edit and is
// still read by SaveToItem.
void TFr_kv_EquipmentParamsEdit::LengthCheckBoxClick() { Length->Edit()->setEnabled(!Length->IsChecked()); }

// ---------------------------------------------------------------- underlying surface

void TFr_kv_EquipmentParamsEdit::SelectUnderlayer(T_kv_Underlayer* underlayer) {
  // A catalogue surface supplies the three coefficients and locks them; null clears them and opens
  // them for typing. The start temperature is not a property of the catalogue entry here and is
  // left as entered.
  if (underlayer) {
    FUnderlayerId = underlayer->GetID();
    // The comparison stops the recursion: SelectItem may report a change that leads back into this
    // method, and the second time the item is already selected. The branch below does the same for
    // clearing.
    if (Underlayer->GetSelectedItem() != underlayer) Underlayer->SelectItem(underlayer);
    UnderlayerHeatConductivityCoeff->SetValueText(underlayer->HeatConductivityCoeff);
    UnderlayerSpecificHeat->SetValueText(underlayer->SpecificHeat);
    UnderlayerDensity->SetValueText(underlayer->Density);
  } else {
    FUnderlayerId.clear();
    if (Underlayer->GetSelectedItem()) Underlayer->SelectItem(nullptr);
    for (TFr_kv_Edit* edit : {UnderlayerHeatConductivityCoeff, UnderlayerSpecificHeat, UnderlayerDensity})
      edit->SetText(QString());
  }
  UpdateUnderlayerReadOnly();
}

// A non-empty id means that the coefficients come from the catalogue and must not be edited by
// hand. This has to be called after each change of the id or of the read-only state.
void TFr_kv_EquipmentParamsEdit::UpdateUnderlayerReadOnly() {
  // a read-only frame keeps them read-only whatever the choice
  const bool locked = ReadOnly() || !FUnderlayerId.isEmpty();
  for (TFr_kv_Edit* edit : {UnderlayerHeatConductivityCoeff, UnderlayerSpecificHeat, UnderlayerDensity})
    edit->SetReadOnly(locked);
}

void TFr_kv_EquipmentParamsEdit::UnderlayerComboBoxChange() {
  // An item of another type, or none, becomes null through the cast and is treated as a
  // deselection.
  SelectUnderlayer(dynamic_cast<T_kv_Underlayer*>(Underlayer->GetSelectedItem()));
}

void TFr_kv_EquipmentParamsEdit::UnderlayerBtnDeselectClick() {
  // Without this test a click with no surface chosen would wipe the coefficients that the user has
  // typed by hand.
  if (!FUnderlayerId.isEmpty()) SelectUnderlayer(nullptr);
}

void TFr_kv_EquipmentParamsEdit::BtnSetManualUnderlayerClick() { UnderlayerBtnDeselectClick(); }

// ---------------------------------------------------------------- read-only, checks, validator

void TFr_kv_EquipmentParamsEdit::ReadOnlyChanged() {
  const bool ro = ReadOnly();
  // The general pass comes first; the lines after it correct the controls whose state depends on
  // more than the read-only flag, such as the phase boxes in percent mode.
  SetDynamicControlsReadOnly(this, ro, true);
  for (QCheckBox* box : {BtnLiquidPhaseShare, BtnGasPhaseShare}) box->setEnabled(!ro && !FPercentPhases);
  BankingTypeVertical->setEnabled(!ro);
  BankingTypeTrapezoid->setEnabled(!ro);
  QTable->setEnabled(!ro);
  // The pressed button stays enabled in a read-only frame, the same rule as in
  // PressButtonByCaption, so that the chosen value is not greyed out with the rest.
  for (QToolButton* button : BtnTemperature) button->setEnabled(!ro || button->isChecked());
  for (QToolButton* button : BtnWarmupTime) button->setEnabled(!ro || button->isChecked());
  // Repeated after the general pass, so that a frame made editable again still keeps the
  // coefficients of a chosen catalogue surface locked.
  UpdateUnderlayerReadOnly();
  LengthCheckBoxClick();
}

bool TFr_kv_EquipmentParamsEdit::CheckErrors(TkvErrorList* errorList) {
  bool result = TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  // The sum is checked only in percent mode with both edits on show: 60 and 50 are refused, 30 and
  // 70 pass. The result of the base check is kept, so this can turn success into failure but not
  // the reverse.
  if (FPercentPhases && !LiquidPhaseShare->isHidden() && !GasPhaseShare->isHidden() &&
      iepi::NumberOrZero(LiquidPhaseShare) + iepi::NumberOrZero(GasPhaseShare) > 100) {
    errorList->AddSectionError(iasParamsPhasesSection, iasParamsPhasesOver100, LiquidPhaseShare, elFatal);
    result = false;
  }
  return result;
}

void TFr_kv_EquipmentParamsEdit::BindValidator(T_kv_DataValidator* validator) {
  if (!validator) return;
  // The old bindings are dropped first, so the method can be called again without doubling them.
  // The values passed are those on the form at this moment, not the stored ones, so it has to run
  // again after the user has changed something.
  validator->Clear();
  const QString none;
  validator->AddValue(none, BankingType, FBankingType);
  for (TFr_kv_Edit* edit :
       {Diameter, Mass, ExcessPressure, DeltaPressure, BankingDrainageDiameter, BankingHeight, BankingArea,
        BankingGrossVolume, BankingNeighborsArea, HeadAfterShutdown, DrainageDiameter, Area, DistanceToBanking,
        FillingHeight, MaxSpillArea, static_cast<TFr_kv_Edit*>(VentExplosionProbability), Volume,
        static_cast<TFr_kv_Edit*>(SpillCoeff), static_cast<TFr_kv_Edit*>(BankingSpillCoeff), EmergencyDumpingDiameter})
    validator->AddValue(none, edit, KvIndEditNumber(edit));
  // The warm-up time and the destruction temperature are chosen with buttons and have no edit of
  // their own, so both are bound to the panel that holds the buttons and told apart by name.
  validator->AddValue(QStringLiteral("WarmupTime"), DestructionPanel, FWarmupTime);
  for (TFr_kv_Edit* edit : {TimeToShutdown, static_cast<TFr_kv_Edit*>(Length), LiquefiedGasPressure,
                            SafeguardActivationPressure, UnderlayerDensity, UnderlayerSpecificHeat,
                            UnderlayerHeatConductivityCoeff})
    validator->AddValue(none, edit, KvIndEditNumber(edit));
  // The same control is already bound above for the number; the explicit name marks this entry as
  // the state of its check box.
  validator->AddValue(QStringLiteral("CalculateLength"), Length, kvBool(Length->IsChecked()));
  for (TFr_kv_CheckBox* box : {CalculateDestruction, HasBanking, WithSafeguard})
    validator->AddValue(none, box, kvBool(box->GetChecked()));
  validator->AddValue(none, TwoPhaseConsumption, KvIndEditNumber(TwoPhaseConsumption));
  for (TFr_kv_TemperatureEdit* edit :
       {UnderlayerStartTemperature, LiquefiedGasTemperature, LiquidPhaseTemperature, OperatingTemperature}) {
    kvDouble kelvin;
    // GetKelvin is asked only when the edit holds a number; otherwise a null is passed on, so that
    // an empty field is not taken for a temperature.
    if (!KvIndEditNumber(edit).IsNull()) kelvin.Assign(edit->GetKelvin());
    validator->AddValue(none, edit, kelvin);
  }
  kvDouble destruction;
  // The member keeps the unit of the captions or of the stored value, so it is converted here: 300
  // °C goes in as 573.15 K.
  destruction.Assign(kvTemperature::ToKelvin(FDestructionTemperature));
  validator->AddValue(QStringLiteral("DestructionTemperature"), DestructionPanel, destruction);
  kvDouble consumption = KvIndEditNumber(Consumption);
  // The same rule as in SaveToItem: a box that is shown but not ticked means no consumption,
  // whatever number the hidden edit still holds.
  if (!ContainsPipeline->isHidden() && !ContainsPipeline->GetChecked()) consumption.SetNull();
  validator->AddValue(none, Consumption, consumption);
  if (FPercentPhases) {
    // Passed as fractions, the way they are stored: 30 percent becomes 0.3. In the branch for the
    // boxes a ticked one counts as 1.0 and an unticked one as 0.0.
    validator->AddValue(none, LiquidPhaseShare, KvIndEditNumber(LiquidPhaseShare) / 100.0);
    validator->AddValue(none, GasPhaseShare, KvIndEditNumber(GasPhaseShare) / 100.0);
  } else {
    validator->AddValue(QStringLiteral("LiquidPhaseShare"), BtnLiquidPhaseShare,
                        kvDouble(BtnLiquidPhaseShare->isChecked() ? 1.0 : 0.0));
    validator->AddValue(QStringLiteral("GasPhaseShare"), BtnGasPhaseShare,
                        kvDouble(BtnGasPhaseShare->isChecked() ? 1.0 : 0.0));
  }
}

// ---------------------------------------------------------------- the four kinds

TFr_kv_ContainerParamsEdit::TFr_kv_ContainerParamsEdit(QWidget* parent) : TFr_kv_EquipmentParamsEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_ContainerParamsEdit"));
  // The base constructor has already made the rows, so the kinds can simply rename what they need;
  // the titles are not touched again when the substance changes.
  Mass->SetTitle(QStringLiteral("Масса вещества на участке, кг:"));
  Diameter->SetTitle(QStringLiteral("Максимальный диаметр подводящего трубопровода, м:"));
  Consumption->SetTitle(QStringLiteral("Максимальный расход поступающего\nв оборудование вещества, кг/с:"));
  Area->SetTitle(QStringLiteral("Площадь горизонтального сечения ёмкости, м²:"));
}

void TFr_kv_ContainerParamsEdit::ShowGasLayout() {
  // Consumption is not listed, because the handler of ContainsPipeline inserts it below the box
  // when that is ticked. The null entries hold the positions of the two-phase rows, so TabPosition
  // gives the other rows the same number with or without them.
  ShowControls({TwoPhase() ? TwoPhaseMass : nullptr, Mass, Volume, Diameter, EmergencyDumpingDiameter, ContainsPipeline,
                TwoPhase() ? TwoPhaseConsumption : nullptr, ExcessPressure, TimeToShutdown, CalculateDestruction});
}

void TFr_kv_ContainerParamsEdit::ShowLiquidLayout() {
  // Banking and its spill coefficient come in for liquids; the banking panel opens between the two
  // when the box is ticked.
  ShowControls({TwoPhase() ? TwoPhaseMass : nullptr, Mass, Volume, OperatingTemperature, HasBanking, SpillCoeff,
                DrainageDiameter, Diameter, ContainsPipeline, TwoPhase() ? TwoPhaseConsumption : nullptr, ExcessPressure,
                HeadAfterShutdown, TimeToShutdown, CalculateDestruction});
}

void TFr_kv_ContainerParamsEdit::ShowLiquefiedLayout() {
  // No two-phase rows here. Phase, the surface panel and the gas temperature are listed only in
  // the liquefied layouts of the kinds.
  ShowControls({Mass, Volume, OperatingTemperature, HasBanking, SpillCoeff, DrainageDiameter, Diameter, ContainsPipeline,
                ExcessPressure, HeadAfterShutdown, TimeToShutdown, Phase, UnderlayerPanel, LiquefiedGasTemperature,
                CalculateDestruction});
}

TFr_kv_PipelineParamsEdit::TFr_kv_PipelineParamsEdit(QWidget* parent) : TFr_kv_EquipmentParamsEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_PipelineParamsEdit"));
}

void TFr_kv_PipelineParamsEdit::ShowGasLayout() {
  // Consumption is listed directly and ContainsPipeline is not, so ShowControls leaves the row at
  // this place and SaveToItem stores its number without a condition. Length and Area are in none
  // of the layouts, yet they are loaded and saved like the other rows.
  ShowControls({EmergencyDumpingDiameter, TwoPhase() ? TwoPhaseConsumption : nullptr, Consumption, ExcessPressure,
                TimeToShutdown, CalculateDestruction});
}

void TFr_kv_PipelineParamsEdit::ShowLiquidLayout() {
  ShowControls({HasBanking, SpillCoeff, DrainageDiameter, OperatingTemperature, HeadAfterShutdown, TimeToShutdown,
                EmergencyDumpingDiameter, TwoPhase() ? TwoPhaseConsumption : nullptr, Consumption, ExcessPressure,
                CalculateDestruction});
}

void TFr_kv_PipelineParamsEdit::ShowLiquefiedLayout() {
  // Here the pressure row is that of the liquefied gas and takes over from ExcessPressure, which
  // the gas and liquid layouts use; the valves follow the same pattern.
  ShowControls({HasBanking, SpillCoeff, DrainageDiameter, Consumption, LiquefiedGasPressure, OperatingTemperature,
                HeadAfterShutdown, TimeToShutdown, Phase, UnderlayerPanel, LiquefiedGasTemperature, CalculateDestruction});
}

TFr_kv_ReservoirParamsEdit::TFr_kv_ReservoirParamsEdit(QWidget* parent) : TFr_kv_EquipmentParamsEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_ReservoirParamsEdit"));
  // The reservoir lays itself out here with one list that has no two-phase rows, instead of
  // waiting for a substance kind.
  ShowControls({Volume, Mass, FillingHeight, OperatingTemperature, HasBanking, SpillCoeff, DrainageDiameter,
                VentExplosionProbability, Consumption, TimeToShutdown, CalculateDestruction});
  // Shows the rows that BuildControls hid. They sit inside the banking panel, so they appear on
  // the screen only while HasBanking is ticked.
  for (QWidget* control : {static_cast<QWidget*>(BankingType), static_cast<QWidget*>(DistanceToBanking),
                           static_cast<QWidget*>(BankingGrossVolume), static_cast<QWidget*>(BankingNeighborsArea),
                           static_cast<QWidget*>(MaxSpillArea)})
    control->setVisible(true);
  // Needed once more because ShowControls had already sized the panel before these rows became
  // part of it.
  RelayoutBankingPanel();
}

TFr_kv_ValvesParamsEdit::TFr_kv_ValvesParamsEdit(QWidget* parent) : TFr_kv_EquipmentParamsEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_ValvesParamsEdit"));
  DrainageDiameter->SetTitle(QStringLiteral("Диаметр дренажа трубопровода, м"));
  HeadAfterShutdown->SetTitle(QStringLiteral("Напор в трубопроводе после отключения, м"));
  // For valves the length is only typed, so the box for calculating it is taken off the row.
  Length->CheckBox()->setVisible(false);
}

void TFr_kv_ValvesParamsEdit::ShowGasLayout() {
  // The two-phase consumption is listed here without a condition, so unlike in the pipeline
  // layouts no placeholder is needed to keep the numbering.
  ShowControls({EmergencyDumpingDiameter, TwoPhaseConsumption, Consumption, ExcessPressure, TimeToShutdown,
                CalculateDestruction});
}

void TFr_kv_ValvesParamsEdit::ShowLiquidLayout() {
  ShowControls({HasBanking, SpillCoeff, DrainageDiameter, TwoPhaseConsumption, Consumption, ExcessPressure,
                OperatingTemperature, HeadAfterShutdown, TimeToShutdown, CalculateDestruction});
}

void TFr_kv_ValvesParamsEdit::ShowLiquefiedLayout() {
  // Differs from the liquid layout in the gas pressure row in place of ExcessPressure, the missing
  // two-phase row and the added phase, surface and gas temperature rows.
  ShowControls({HasBanking, SpillCoeff, DrainageDiameter, Consumption, LiquefiedGasPressure, OperatingTemperature,
                HeadAfterShutdown, TimeToShutdown, Phase, UnderlayerPanel, LiquefiedGasTemperature,
                CalculateDestruction});
}
