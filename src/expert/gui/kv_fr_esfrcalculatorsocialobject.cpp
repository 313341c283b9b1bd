/*
 * Builds the risk calculator form for public buildings and turns its inputs into an individual
 * risk, a verdict and stored values. Edits and clicks mostly lead to UpdateControls, which settles
 * visibility and the default evacuation start before Recalculate reads the form through
 * GatherInputs and hands the numbers to kvfr::CalculateSocialRisk. The chosen functional class
 * selects one of two methods, a rescue method with scenarios or one with evacuation and hours of
 * presence, and each has its own panel. FResults and FHasResults carry the last outcome to
 * ShowResults and WriteValues. For saving and loading, GatherState and ReadValues map the controls
 * to a plain state, and AfterLoad makes up for the updates held back while Loading().
 */
#include "expert/gui/kv_fr_esfrcalculatorsocialobject.h"

#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "expert/gui/kv_fr_esfrscenaries.h"
#include "expert/kv_esfrcalculatorconsts.h"
#include "expert/kv_esfrcommon.h"
#include "expert/kv_esfrsocialconsts.h"
#include "platform/sysutils.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kv_fr_esfrcalculatorsocialobject_impl {

// These widths are unscaled; BuildControls passes them through KvScaled before use, so they follow
// the UI scale of the widget.
constexpr int FrameWidth = 760;
constexpr int TitleWidth = 330;
constexpr int FlagTitleWidth = 640;

// The editor's number; 0 for an empty text or one that is no number (validation tells).
double NumberOf(const TFr_kv_Edit* editor) {
  // A typed 0 and an unreadable text both come out as 0, so a caller that must tell them apart has
  // to validate the editor first.
  double value = 0;
  if (!TryTextToFloat(editor->GetText(), value)) return 0;
  return value;
}

// The numbers this form writes into its frequency, start time, hours and risk editors go through
// kvDouble, which keeps their text format the same in those places.
QString NumberText(double value) { return kvDouble(value).ToText(); }

}  // namespace kv_fr_esfrcalculatorsocialobject_impl

// BuildControls connects its handlers only after the lists are filled, so no signal has brought
// the form into a consistent state yet. The explicit UpdateControls does that for the initial
// selection.
Tfr_kv_EsFRCalculatorSocialObject::Tfr_kv_EsFRCalculatorSocialObject(QWidget* parent)
    : Tfr_kv_EsFRCalculatorBase(parent) {
  setObjectName(QStringLiteral("Fr_kv_EsFRCalculatorSocialObject"));
  BuildControls();
  UpdateControls();
}

Tfr_kv_EsFRCalculatorSocialObject::~Tfr_kv_EsFRCalculatorSocialObject() = default;

// The widget is created without a parent, so whoever receives it must give it one or delete it.
QObject* Tfr_kv_EsFRCalculatorSocialObject::Create(const QString&, const QString&) {
  return new Tfr_kv_EsFRCalculatorSocialObject();
}

// Creates the controls in screen order, because each helper appends to the layout of the panel it
// is given; moving a call moves the row. The lists are filled next and the signals connected last,
// so that filling a list does not start a calculation on a half-built form.
void Tfr_kv_EsFRCalculatorSocialObject::BuildControls() {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(KvScaledMargins(4, 4, 4, 4, this));
  rows->setSpacing(0);
  const int titleWidth = KvScaled(kv_fr_esfrcalculatorsocialobject_impl::TitleWidth, this);
  const int flagWidth = KvScaled(kv_fr_esfrcalculatorsocialobject_impl::FlagTitleWidth, this);

  // Common last step for the editors: the object name, the title and its width, then the row in
  // the panel. The panel must already have a layout, which panelOf provides for sub-panels and the
  // constructor of rows provides for the form itself.
  const auto place = [&](QWidget* panel, TFr_kv_CustomEditor* editor, const QString& name, const QString& title,
                         int width) {
    editor->setObjectName(name);
    editor->SetTitle(title);
    editor->SetTitleWidth(width);
    panel->layout()->addWidget(editor);
  };
  const auto heading = [&](QWidget* panel, const QString& text) {
    auto* label = new QLabel(text, panel);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    label->setContentsMargins(KvScaledMargins(0, 6, 0, 3, this));
    panel->layout()->addWidget(label);
    return label;
  };
  // The nested layout has no margins or spacing of its own, so rows in a panel line up with rows
  // placed directly on the form, and hiding the panel removes its whole group at once.
  const auto panelOf = [&](QWidget* owner, const QString& name) {
    auto* panel = new QWidget(owner);
    panel->setObjectName(name);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    owner->layout()->addWidget(panel);
    return panel;
  };
  const auto combo = [&](QWidget* panel, const QString& name, const QString& title) {
    auto* box = new TFr_kv_ComboBox(panel);
    place(panel, box, name, title, titleWidth);
    box->SetDropDownList(true);
    return box;
  };
  const auto edit = [&](QWidget* panel, const QString& name, const QString& title) {
    auto* e = new TFr_kv_Edit(panel);
    place(panel, e, name, title, titleWidth);
    e->SetValueKind(2);
    return e;
  };
  const auto boxedEdit = [&](QWidget* panel, const QString& name, const QString& title) {
    auto* e = new TFr_kv_CheckBoxedEdit(panel);
    place(panel, e, name, title, titleWidth);
    e->SetValueKind(2);
    return e;
  };
  const auto flag = [&](QWidget* panel, const QString& name, const QString& title) {
    auto* box = new TFr_kv_CheckBox(panel);
    place(panel, box, name, title, flagWidth);
    return box;
  };
  // Lower limit 0, exclusive: 0.001 passes and 0 does not. No upper limit is set here.
  const auto positive = [](TFr_kv_Edit* e) {
    e->DoubleLimits().SetLower(0);
    e->DoubleLimits().LowerInclusive = false;
  };
  // Both ends belong to the range, so a coefficient of exactly 0 or exactly 1 is accepted.
  const auto unitRange = [](TFr_kv_Edit* e) { e->DoubleLimits().SetRange(0, true, 1, true); };

  CFPOItems = combo(this, QStringLiteral("CFPOItems"), QStringLiteral("Класс функциональной пожарной опасности:"));
  CFPOItems->SetRequired(true);
  heading(this, QStringLiteral("Определение частоты возникновения пожара (Qп)"));
  ObjectTypeItems = combo(this, QStringLiteral("ObjectTypeItems"), QStringLiteral("Наименование здания:"));
  FireFrequency = boxedEdit(this, QStringLiteral("FireFrequency"), QStringLiteral("Частота возникновения пожара:"));
  FireFrequency->SetRequired(true);
  // a frequency of none or fewer fires gives a risk that only looks as if it complied
  positive(FireFrequency);
  // The default 4e-2 is 0.04. It matters only while no building type with data is chosen;
  // otherwise the table's frequency is used.
  FireFrequency->SetDefault(QStringLiteral("По умолчанию"), QStringLiteral("4e-2"), true);

  heading(this, QStringLiteral("Определение коэффициента систем противопожарной защиты (Кпз)"));
  PanelKPZ = panelOf(this, QStringLiteral("PanelKPZ"));
  // The editor starts hidden because neither box of its pair is ticked yet; FireSystemClick shows
  // it once one of them is.
  const auto coefficient = [&](QWidget* panel, const QString& name, const QString& title, const QString& value) {
    TFr_kv_CheckBoxedEdit* e = boxedEdit(panel, name, title);
    unitRange(e);
    e->SetDefault(QStringLiteral("По умолчанию"), value, true);
    e->hide();
    return e;
  };
  // a pair of boxes (equipped / not required) and the coefficient they show
  const auto systemPair = [&](QWidget* panel, TSystem system, const QString& key, const QString& equipped,
                              const QString& notRequired, const QString& abbreviation, const QString& value) {
    // The pair is stored under its enum value, and ReadValues turns the position in FSystems back
    // into that enum. The array order and the TSystem values must therefore stay in step.
    TSystemPair& pair = FSystems[system];
    pair.First = flag(panel, QStringLiteral("Has") + key + QStringLiteral("1"), equipped);
    pair.Second = flag(panel, QStringLiteral("Has") + key + QStringLiteral("2"), notRequired);
    pair.Coof = coefficient(panel, key + QStringLiteral("Coof"),
                            QStringLiteral("Коэффициент соответствия %1:").arg(abbreviation), value);
  };
  systemPair(PanelKPZ, sysSPS, QStringLiteral("SPS"),
             QStringLiteral("Здание оборудовано СПС, соответствующей требованиям нормативных документов по "
                            "пожарной безопасности"),
             QStringLiteral("Оборудования здания СПС не требуется в соответствии с требованиями нормативных "
                            "документов по пожарной безопасности."),
             QStringLiteral("СПС"), QStringLiteral("0.8"));
  systemPair(PanelKPZ, sysSOUE, QStringLiteral("SOUE"),
             QStringLiteral("Здание оборудовано СОУЭ, соответствующей требованиям нормативных документов по "
                            "пожарной безопасности"),
             QStringLiteral("Оборудование здания СОУЭ не требуется в соответствии с требованиями нормативных "
                            "документов по пожарной безопасности"),
             QStringLiteral("СОУЭ"), QStringLiteral("0.8"));
  systemPair(PanelKPZ, sysPDZ, QStringLiteral("PDZ"),
             QStringLiteral("Здание оборудовано системой ПДЗ, соответствующей требованиям нормативных "
                            "документов по пожарной безопасности"),
             QStringLiteral("Оборудования здания системой ПДЗ не требуется в соответствии с требованиями "
                            "нормативных документов по пожарной безопасности"),
             QStringLiteral("ПДЗ"), QStringLiteral("0.8"));

  PanelWithoutCPFO = panelOf(this, QStringLiteral("PanelWithoutCPFO"));
  // This panel sits inside PanelWithoutCPFO, so the AUP pair disappears together with the
  // evacuation inputs when the rescue method applies. The other three pairs are in PanelKPZ and
  // stay visible for both methods.
  PanelAUP = panelOf(PanelWithoutCPFO, QStringLiteral("PanelAUP"));
  heading(PanelAUP, QStringLiteral("Определение коэффициента АУП (Кап)"));
  systemPair(PanelAUP, sysAUP, QStringLiteral("AUPT"),
             QStringLiteral("Здание оборудовано системой АУП, соответствующей требованиям нормативных "
                            "документов по пожарной безопасности"),
             QStringLiteral("Оборудование здания системой АУП не требуется в соответствии с требованиями "
                            "нормативных документов по пожарной безопасности"),
             QStringLiteral("АУП"), QStringLiteral("0.9"));
  // The named members are second pointers to the widgets held in FSystems, not further controls.
  // They can be set only after the four systemPair calls have filled the array.
  HasAUPT1 = FSystems[sysAUP].First;
  HasAUPT2 = FSystems[sysAUP].Second;
  AUPTCoof = FSystems[sysAUP].Coof;
  HasSPS1 = FSystems[sysSPS].First;
  HasSPS2 = FSystems[sysSPS].Second;
  SPSCoof = FSystems[sysSPS].Coof;
  HasSOUE1 = FSystems[sysSOUE].First;
  HasSOUE2 = FSystems[sysSOUE].Second;
  SOUECoof = FSystems[sysSOUE].Coof;
  HasPDZ1 = FSystems[sysPDZ].First;
  HasPDZ2 = FSystems[sysPDZ].Second;
  PDZCoof = FSystems[sysPDZ].Coof;
  heading(PanelWithoutCPFO, QStringLiteral("Определение вероятности эвакуации людей (Рэ)"));
  PeModePanel = new QWidget(PanelWithoutCPFO);
  PeModePanel->setObjectName(QStringLiteral("PeModePanel"));
  auto* peRow = new QHBoxLayout(PeModePanel);
  // the buttons stand in the value column of the editors
  peRow->setContentsMargins(titleWidth + KvScaled(4, this), KvScaled(2, this), 0, KvScaled(2, this));
  PeUseConst = new QRadioButton(QStringLiteral("Принять Рэ = 0.999"), PeModePanel);
  PeUseConst->setObjectName(QStringLiteral("PeUseConst"));
  // Checked before the toggled signals are connected, so the choice does not trigger an update.
  // PePanel is then hidden by the first UpdateControls that finds a class outside the rescue
  // method.
  PeUseConst->setChecked(true);
  PeCalculate = new QRadioButton(QStringLiteral("Рассчитать"), PeModePanel);
  PeCalculate->setObjectName(QStringLiteral("PeCalculate"));
  peRow->addWidget(PeUseConst);
  peRow->addWidget(PeCalculate);
  peRow->addStretch(1);
  PanelWithoutCPFO->layout()->addWidget(PeModePanel);
  PePanel = panelOf(PanelWithoutCPFO, QStringLiteral("PePanel"));
  CalculatetEvacuationTime = edit(PePanel, QStringLiteral("CalculatetEvacuationTime"),
                                  QStringLiteral("Расчётное время эвакуации людей, мин:"));
  positive(CalculatetEvacuationTime);
  ObjectKindItems = combo(PePanel, QStringLiteral("ObjectKindItems"), QStringLiteral("Вид объекта:"));
  SoueType = combo(PePanel, QStringLiteral("SoueType"), QStringLiteral("Тип СОУЭ:"));
  UseEvacuationTimeFromFireRoom = flag(PePanel, QStringLiteral("UseEvacuationTimeFromFireRoom"),
                                       QStringLiteral("Учесть время начала эвакуации из помещения пожара"));
  // Replaces the wide flag title width set by the helper, so that this box lines up with the value
  // column of the editors around it.
  UseEvacuationTimeFromFireRoom->SetTitleWidth(titleWidth);
  FireRoomSquare =
      edit(PePanel, QStringLiteral("FireRoomSquare"), QStringLiteral("Площадь помещения пожара, м²:"));
  positive(FireRoomSquare);
  EvacuationTimeStart = boxedEdit(PePanel, QStringLiteral("EvacuationTimeStart"),
                                  QStringLiteral("Время начала эвакуации людей, мин:"));
  EvacuationTimeStart->SetRequired(true);
  // Zero is allowed here, unlike for the other times that use positive: evacuation may start at
  // the very moment the fire does.
  EvacuationTimeStart->DoubleLimits().SetLower(0);
  EvacuationTimeStart->DoubleLimits().LowerInclusive = true;
  // No default value exists yet. UpdateControls supplies one from CalcEvacuationStartDefault each
  // time it runs for the evacuation method.
  EvacuationTimeStart->SetDefault(QStringLiteral("По умолчанию"), QString(), false);
  TimeBlockPath = edit(PePanel, QStringLiteral("TimeBlockPath"),
                       QStringLiteral("Время от начала пожара до блокирования \nэвакуационных путей без учёта "
                                      "коэффициента 0.8, мин:"));
  positive(TimeBlockPath);
  CrowdTime = edit(PePanel, QStringLiteral("CrowdTime"),
                   QStringLiteral("Максимальное время существования скоплений людей на участках пути эвакуации "
                                  "(плотность людского потока на путях эвакуации превышает значение 0.5 ), мин"));
  heading(PanelWithoutCPFO, QStringLiteral("Ввод вероятности присутствия людей на объекте (Pпр)"));
  HoursPerDay = edit(PanelWithoutCPFO, QStringLiteral("HoursPerDay"),
                     QStringLiteral("Время присутствия людей на объекте, часов в сутки:"));
  // More than 0 and up to 24 inclusive: 24 is valid for a building occupied around the clock, 0 is
  // rejected.
  HoursPerDay->DoubleLimits().SetRange(0, false, 24, true);
  HoursPerDay->SetRequired(true);
  HoursPerDay->AddButton(QStringLiteral("Подобрать"), [this] { FitHoursClick(); });
  HoursPerDay->ExtraButton()->setObjectName(QStringLiteral("BtnFitHours"));
  HoursPerDay->ExtraButton()->setFixedWidth(KvScaled(100, this));

  PanelWithCPFO = panelOf(this, QStringLiteral("PanelWithCPFO"));
  heading(PanelWithCPFO, QStringLiteral("Определение вероятности спасения (Pсп)"));
  FlagDislocation = flag(PanelWithCPFO, QStringLiteral("FlagDislocation"),
                         QStringLiteral("Дислокация подразделений пожарной охраны, на территории поселения или "
                                        "городского округа соответствует требованиям Технического регламента и "
                                        "нормативных документов по пожарной безопасности"));
  FlagNormDocF1 = flag(PanelWithCPFO, QStringLiteral("FlagNormDocF1"),
                       QStringLiteral("Здание соответствует требованиям нормативных документов по пожарной "
                                      "безопасности к оснащению первичными средствами пожаротушения"));
  FlagNormDocF1_3 = flag(PanelWithCPFO, QStringLiteral("FlagNormDocF1_3"),
                         QStringLiteral("Здание соответствует требованиям нормативных документов по пожарной "
                                        "безопасности к устройству аварийных выходов"));
  FlagEvacPath = flag(PanelWithCPFO, QStringLiteral("FlagEvacPath"),
                      QStringLiteral("Здание соответствует требованиям нормативных документов по пожарной "
                                     "безопасности к путям эвакуации"));
  ScenariesCount = edit(PanelWithCPFO, QStringLiteral("ScenariesCount"),
                        QStringLiteral("Укажите количество сценариев с не эвакуирующимися людьми"));
  // The count is a whole number, read with TryTextToInt, so its kind and limits differ from those
  // the edit helper gives. The range 0 to 100 must agree with the check in
  // ScenariesCountEditChange, which decides whether rows are created.
  ScenariesCount->SetValueKind(1);
  ScenariesCount->IntLimits().SetRange(0, true, 100, true);
  Scenaries = new TFr_kv_EsFRScenaries(PanelWithCPFO);
  PanelWithCPFO->layout()->addWidget(Scenaries);
  Scenaries->hide();

  heading(this, QStringLiteral("Результат"));
  PotentialRiskEdit = edit(this, QStringLiteral("PotentialRiskEdit"), QStringLiteral("Потенциальный риск:"));
  NotEvacuatedPercent = edit(this, QStringLiteral("NotEvacuatedPercent"),
                             QStringLiteral("Максимальный процент не эвакуировавшихся людей, %:"));
  IndividualRiskEdit = edit(this, QStringLiteral("IndividualRiskEdit"), QStringLiteral("Индивидуальный риск:"));
  Resolution = new TFr_kv_MemoEdit(this);
  place(this, Resolution, QStringLiteral("Resolution"), QStringLiteral("Заключение:"), titleWidth);
  Resolution->setFixedHeight(KvScaled(64, this));
  // The element type is spelled out because the list mixes edit and memo pointers, from which the
  // compiler could not deduce one type.
  for (TFr_kv_CustomEditor* e : std::initializer_list<TFr_kv_CustomEditor*>{PotentialRiskEdit, NotEvacuatedPercent,
                                                                             IndividualRiskEdit, Resolution})
    e->SetReadOnly(true);

  // lists: every row with data, then the row without
  QStringList texts;
  // The tables end with a row whose name is empty. List rows are added in table order, so a list
  // index is also a table index, and the added last row stands for no data. BuildingTypeIndex,
  // ObjectKindIndex and GetFunctionalClass depend on this; sorting the lists or adding a row
  // elsewhere would make them read the wrong table row.
  for (const kvfr::TkvFRBuildingType* row = kvfr::PublicBuildingTypes; row->Name[0]; ++row)
    texts << QString::fromUtf16(row->Name);
  texts << QString::fromUtf16(kvfr::NotDefinedText);
  ObjectTypeItems->SetItemTexts(texts);
  ObjectTypeItems->SetItemIndex(static_cast<int>(texts.size()) - 1);
  texts.clear();
  for (const kvfr::TkvFRObjectKind* row = kvfr::PublicObjectKinds; row->Name[0]; ++row)
    texts << QString::fromUtf16(row->Name);
  texts << QString::fromUtf16(kvfr::OtherKindText);
  ObjectKindItems->SetItemTexts(texts);
  ObjectKindItems->SetItemIndex(static_cast<int>(texts.size()) - 1);
  texts.clear();
  for (const kvfr::TkvFRFunctionalClass* row = kvfr::FunctionalClasses; row->Code[0]; ++row)
    texts << QString::fromUtf16(row->Description);
  texts << QString::fromUtf16(kvfr::NotDefinedText);
  CFPOItems->SetItemTexts(texts);
  CFPOItems->SetItemIndex(static_cast<int>(texts.size()) - 1);
  SoueType->SetItemTexts(QStringLiteral("I;II;III;IV;V").split(u';'));
  SoueType->SetItemIndex(0);
  // The popup is made as tall as its list, so the rows show without scrolling. This has to follow
  // the filling of the lists, since it uses their final size.
  for (TFr_kv_ComboBox* box : {CFPOItems, ObjectTypeItems, ObjectKindItems, SoueType})
    box->ComboBox()->setMaxVisibleItems(static_cast<int>(box->GetItemTexts().size()));


  // handlers
  const auto onIndex = [this](TFr_kv_ComboBox* box, void (Tfr_kv_EsFRCalculatorSocialObject::*handler)()) {
    connect(box->ComboBox(), &QComboBox::currentIndexChanged, this, [this, handler] { (this->*handler)(); });
  };
  onIndex(CFPOItems, &Tfr_kv_EsFRCalculatorSocialObject::UpdateControls);
  onIndex(ObjectKindItems, &Tfr_kv_EsFRCalculatorSocialObject::UpdateControls);
  onIndex(SoueType, &Tfr_kv_EsFRCalculatorSocialObject::UpdateControls);
  onIndex(ObjectTypeItems, &Tfr_kv_EsFRCalculatorSocialObject::ObjectTypeItemsComboBoxChange);
  // Switching the choice toggles both buttons, one off and one on. Reacting only to the one
  // switched on gives a single update per switch.
  for (QRadioButton* button : {PeUseConst, PeCalculate})
    connect(button, &QRadioButton::toggled, this, [this](bool on) {
      if (on) UpdateControls();
    });
  for (TFr_kv_CheckBox* box : {UseEvacuationTimeFromFireRoom, FlagDislocation, FlagNormDocF1, FlagNormDocF1_3,
                               FlagEvacPath})
    connect(box->CheckBox(), &QCheckBox::toggled, this, [this] { UpdateControls(); });
  // The clicked box is captured and passed on, since FireSystemClick has to find out which pair it
  // belongs to and which side of the pair it is.
  for (TSystemPair& pair : FSystems)
    for (TFr_kv_CheckBox* box : {pair.First, pair.Second}) {
      QCheckBox* check = box->CheckBox();
      connect(check, &QCheckBox::toggled, this, [this, check] { FireSystemClick(check); });
    }
  // The casts give the list one element type, as boxed and plain edits are mixed. The editor is
  // passed along so that EditDataChange can ignore changes that are not the user's typing.
  for (TFr_kv_Edit* e : {static_cast<TFr_kv_Edit*>(FireFrequency), static_cast<TFr_kv_Edit*>(SPSCoof),
                         static_cast<TFr_kv_Edit*>(SOUECoof), static_cast<TFr_kv_Edit*>(PDZCoof),
                         CalculatetEvacuationTime, static_cast<TFr_kv_Edit*>(EvacuationTimeStart), TimeBlockPath,
                         CrowdTime, HoursPerDay})
    connect(e->Edit(), &QLineEdit::textChanged, this, [this, e] { EditDataChange(e); });
  // "По умолчанию" puts the default back by program: the result follows it too
  for (TFr_kv_CheckBoxedEdit* e : {FireFrequency, SPSCoof, SOUECoof, PDZCoof, EvacuationTimeStart})
    connect(e->CheckBox(), &QCheckBox::toggled, this, [this, e](bool on) {
      if (on && !e->CheckGuard()) UpdateControls();
    });
  connect(FireRoomSquare->Edit(), &QLineEdit::textChanged, this, [this] { FireRoomSquareEditChange(); });
  connect(ScenariesCount->Edit(), &QLineEdit::textChanged, this, [this] { ScenariesCountEditChange(); });
  // A change inside the scenario rows alters numbers but not which controls are shown, so it goes
  // straight to Recalculate and skips the layout work of UpdateControls.
  Scenaries->OnChange = [this](QObject*) { Recalculate(); };
  resize(KvScaled(kv_fr_esfrcalculatorsocialobject_impl::FrameWidth, this), height());
}

// ---------------------------------------------------------------------------------
// Lists

QString Tfr_kv_EsFRCalculatorSocialObject::GetFunctionalClass() const {
  // Returns an empty string for the last row and for no selection. The rest of the form takes that
  // as "class not chosen", which CheckInputs reports as a fatal error.
  const int index = CFPOItems->GetItemIndex();
  int count = 0;
  while (kvfr::FunctionalClasses[count].Code[0]) ++count;
  if (index < 0 || index >= count) return QString();
  return QString::fromUtf16(kvfr::FunctionalClasses[index].Code);
}

// The loop leaves the index at the table's end mark when the code is empty or unknown, and that
// number is also the position of the extra last row.
void Tfr_kv_EsFRCalculatorSocialObject::SelectFunctionalClass(const QString& code) {
  int index = 0;
  for (; kvfr::FunctionalClasses[index].Code[0]; ++index)
    if (!code.isEmpty() && QString::fromUtf16(kvfr::FunctionalClasses[index].Code) == code) break;
  CFPOItems->SetItemIndex(index);  // the last row, "Не определено", when none matched
}

// A kind that is no longer in the list, or an empty text, selects the last row, the one without
// data.
void Tfr_kv_EsFRCalculatorSocialObject::SelectObjectKind(const QString& text) {
  const int index = static_cast<int>(ObjectKindItems->GetItemTexts().indexOf(text));
  ObjectKindItems->SetItemIndex(index >= 0 ? index : static_cast<int>(ObjectKindItems->GetItemTexts().size()) - 1);
}

// Returns the table row, or -1 when nothing is selected or the last row is. With 10 table rows the
// list has 11 texts: index 9 is returned as 9, index 10 as -1. Test for -1 before using the result
// on PublicBuildingTypes.
int Tfr_kv_EsFRCalculatorSocialObject::BuildingTypeIndex() const {
  const int index = ObjectTypeItems->GetItemIndex();
  return index >= 0 && index < ObjectTypeItems->GetItemTexts().size() - 1 ? index : -1;
}

// Same rule as BuildingTypeIndex, applied to PublicObjectKinds: the last row gives -1.
int Tfr_kv_EsFRCalculatorSocialObject::ObjectKindIndex() const {
  const int index = ObjectKindItems->GetItemIndex();
  return index >= 0 && index < ObjectKindItems->GetItemTexts().size() - 1 ? index : -1;
}

bool Tfr_kv_EsFRCalculatorSocialObject::RescueMethod() const { return kvfr::IsRescueClass(GetFunctionalClass()); }

// Condenses the two boxes into one number: 1 equipped, 2 not required, 0 neither. GatherState
// stores these numbers and SetSystemState reads them back, so changing them would break saved
// answers.
int Tfr_kv_EsFRCalculatorSocialObject::SystemState(TSystem system) const {
  const TSystemPair& pair = FSystems[system];
  if (pair.First->GetChecked()) return 1;
  if (pair.Second->GetChecked()) return 2;
  return 0;
}

// ---------------------------------------------------------------------------------
// Handlers

std::optional<double> Tfr_kv_EsFRCalculatorSocialObject::CalcEvacuationStartDefault() const {
  // Finds the start time offered as default, or nothing when it can't be derived. Without the
  // first SOUE box it is 6 minutes, also when the system is marked as not required. With it, a
  // category is needed: the building type's if it has data, otherwise the object kind's. If
  // neither is chosen the result stays empty.
  std::optional<double> result;
  if (!HasSOUE1->GetChecked()) {
    result = 6.0;
  } else if (BuildingTypeIndex() >= 0 || ObjectKindIndex() >= 0) {
    const int category = BuildingTypeIndex() >= 0 ? kvfr::PublicBuildingTypes[BuildingTypeIndex()].Category
                                                   : kvfr::PublicObjectKinds[ObjectKindIndex()].Category;
    result = kvfr::EvacuationStartByCategory(category, SoueType->GetItemIndex() + 1);
  }
  // The fire room time can only raise the default: with 6.0 so far, a room time of 2 leaves 6.0
  // and one of 7 gives 7. When nothing could be derived above, the room time alone becomes the
  // default. An empty area is read as 0.
  if (UseEvacuationTimeFromFireRoom->GetChecked()) {
    const double t = kvfr::FireRoomStartTime(kv_fr_esfrcalculatorsocialobject_impl::NumberOf(FireRoomSquare));
    if (!result || *result < t) result = t;
  }
  return result;
}

// Brings visibility, defaults and results in line with the inputs. The order counts: the default
// start time and the hidden state of the flags must be settled before Recalculate, because
// GatherInputs reads both. While Loading() it does nothing, so that half-restored values are not
// calculated; AfterLoad calls it through ObjectTypeItemsComboBoxChange.
void Tfr_kv_EsFRCalculatorSocialObject::UpdateControls() {
  if (Loading()) return;
  setUpdatesEnabled(false);
  const bool typeWithData = BuildingTypeIndex() >= 0;
  // A building type with data fixes the frequency, so the editor is disabled and its default box
  // hidden. Disabling also makes EditDataChange ignore the text set for that type.
  FireFrequency->CheckBox()->setVisible(!typeWithData);
  FireFrequency->Edit()->setEnabled(!typeWithData);
  const bool rescue = RescueMethod();
  PanelWithCPFO->setVisible(rescue);
  PanelWithoutCPFO->setVisible(!rescue);
  if (rescue) {
    const QString code = GetFunctionalClass();
    // Each flag belongs to a single class: the first shows for Ф1.1, the second for Ф1.3, and
    // neither for another rescue class. Their hidden state is more than appearance, since
    // GatherInputs uses it to decide which tick counts.
    FlagNormDocF1->setVisible(code.compare(QStringLiteral("Ф1.1"), Qt::CaseInsensitive) == 0);
    FlagNormDocF1_3->setVisible(code.compare(QStringLiteral("Ф1.3"), Qt::CaseInsensitive) == 0);
    Scenaries->setVisible(Scenaries->Count() > 0);
  } else {
    const bool soue = HasSOUE1->GetChecked();
    FireRoomSquare->setVisible(UseEvacuationTimeFromFireRoom->GetChecked());
    // The object kind is asked only when the building type gives no category, as the building type
    // takes precedence. The SOUE type appears only once one of the two supplies a category,
    // because the table lookup needs both.
    ObjectKindItems->setVisible(soue && !typeWithData);
    SoueType->setVisible(soue && (typeWithData || ObjectKindIndex() >= 0));
    const std::optional<double> start = CalcEvacuationStartDefault();
    // With no derivable time the default text is "0" and its box is hidden, so the user has no
    // "default" to tick and types the start time.
    EvacuationTimeStart->SetDefaultValueMode(start ? kv_fr_esfrcalculatorsocialobject_impl::NumberText(*start) : QStringLiteral("0"), 3);
    EvacuationTimeStart->CheckBox()->setVisible(start.has_value());
    PePanel->setVisible(PeCalculate->isChecked());
  }
  FitDefaultBoxes();
  PotentialRiskEdit->setVisible(!rescue);
  NotEvacuatedPercent->setVisible(rescue);
  Recalculate();
  setUpdatesEnabled(true);
  FitSize();
}

// The base class function of the same name is hidden by this one without parameters, so it has to
// be called by its qualified name. The list holds this form's editors that have a default box.
void Tfr_kv_EsFRCalculatorSocialObject::FitDefaultBoxes() {
  Tfr_kv_EsFRCalculatorBase::FitDefaultBoxes({FireFrequency, AUPTCoof, SPSCoof, SOUECoof, PDZCoof, EvacuationTimeStart});
}

// Fits the height to the rows now visible and keeps the width. The layout is activated first,
// because otherwise the size could still be that of the rows before the last change. Word-wrapped
// labels make the height depend on the width, hence heightForWidth where the layout supports it.
// Resizing only on a difference avoids needless resize events.
void Tfr_kv_EsFRCalculatorSocialObject::FitSize() {
  layout()->activate();
  const int height = layout()->hasHeightForWidth() ? layout()->heightForWidth(width()) : layout()->sizeHint().height();
  if (height > 0 && height != this->height()) resize(width(), height);
}

// Copies the table's frequency into the editor so the user sees the number in use; the calculation
// itself takes it from the table. On a return to the last row the copied text stays in the editor
// and can be changed again.
void Tfr_kv_EsFRCalculatorSocialObject::ObjectTypeItemsComboBoxChange() {
  const int index = BuildingTypeIndex();
  if (index >= 0) {
    // the table's value; the frequency stays required for a return to "Не определено"
    FireFrequency->SetText(kv_fr_esfrcalculatorsocialobject_impl::NumberText(kvfr::PublicBuildingTypes[index].FireFrequency));
    FireFrequency->UpdateCheckState();
  }
  UpdateControls();
}

// The area affects the result only through the default start time, so the full update is needed
// rather than Recalculate alone.
void Tfr_kv_EsFRCalculatorSocialObject::FireRoomSquareEditChange() { UpdateControls(); }

void Tfr_kv_EsFRCalculatorSocialObject::EditDataChange(TFr_kv_Edit* editor) {
  // A disabled editor holds a value set by the program, such as a table frequency or the
  // coefficient of a system that is not required. The code that sets it runs UpdateControls itself
  // afterwards, so reacting here would only calculate in between.
  if (!editor->Edit()->isEnabled() || editor->IsUpdating()) return;
  UpdateControls();
}

// Keeps the two boxes of a system exclusive and switches its coefficient between editable and
// fixed. Unticking the partner fires its toggled signal, which would enter here again and update
// the form before the coefficient is settled; the guard stops that. It is released on an exception
// too, as the boxes would otherwise stop responding.
void Tfr_kv_EsFRCalculatorSocialObject::FireSystemClick(QCheckBox* box) {
  if (FSystemClickGuard) return;
  FSystemClickGuard = true;
  try {
    for (TSystemPair& pair : FSystems) {
      const bool first = box == pair.First->CheckBox();
      if (!first && box != pair.Second->CheckBox()) continue;
      TFr_kv_CheckBox* other = first ? pair.Second : pair.First;
      if (box->isChecked()) other->SetChecked(false);
      pair.Coof->setVisible(pair.First->GetChecked() || pair.Second->GetChecked());
      QCheckBox* coofBox = pair.Coof->CheckBox();
      // The hidden state of the default box serves as the memory of which mode the coefficient is
      // in. Coming back to "equipped" restores the text set aside earlier: with 0.5 typed, ticking
      // "not required" shows the default 0.8, and ticking "equipped" again brings 0.5 back.
      if (first && coofBox->isHidden()) {
        coofBox->show();
        pair.Coof->Edit()->setEnabled(true);
        pair.Coof->SetText(pair.SetAside);
        pair.Coof->UpdateCheckState();
      } else if (!first && !coofBox->isHidden()) {
        coofBox->hide();
        // The editor is disabled before the default is applied, so EditDataChange ignores that
        // change. The user's text must be saved before ApplyDefaultValue overwrites it.
        pair.Coof->Edit()->setEnabled(false);
        pair.SetAside = pair.Coof->GetText();
        pair.Coof->ApplyDefaultValue();
        pair.Coof->UpdateCheckState();
      }
      break;
    }
  } catch (...) {
    FSystemClickGuard = false;
    throw;
  }
  FSystemClickGuard = false;
  UpdateControls();
}

// State 0, or another number, changes nothing: boxes already ticked stay ticked. Going through the
// real check box runs FireSystemClick, which shows the coefficient and unticks the partner.
void Tfr_kv_EsFRCalculatorSocialObject::SetSystemState(TSystem system, int state) {
  TSystemPair& pair = FSystems[system];
  // as a user's click would
  if (state == 1) pair.First->CheckBox()->setChecked(true);
  if (state == 2) pair.Second->CheckBox()->setChecked(true);
}

void Tfr_kv_EsFRCalculatorSocialObject::ScenariesCountEditChange() {
  if (Loading()) return;
  int n = 0;
  // An empty or unreadable text counts as 0 and removes the rows. Typing 150 passes through 1 and
  // 15, so 15 rows remain when the last digit takes the count out of range.
  if (!TryTextToInt(ScenariesCount->GetText(), n)) n = 0;
  // a count out of range changes no row, yet the result shows the error
  if (n >= 0 && n <= 100) Scenaries->SetCount(n);
  UpdateControls();
}

// Fills in hours of presence that suit the potential risk. Validation of the hours editor is
// switched off meanwhile, because it is required and the user presses the button just when it has
// no usable value; both exits switch it on again.
void Tfr_kv_EsFRCalculatorSocialObject::FitHoursClick() {
  HoursPerDay->SetSkipValidation(true);
  try {
    if (ShowErrors()) {
      // No scenarios are passed, as the button belongs to the panel shown only for the evacuation
      // method. A potential risk of 0 or one that is not finite offers no basis for fitting, so
      // the editor is then left as it is.
      const kvfr::TkvFRSocialResults results = kvfr::CalculateSocialRisk(GatherInputs(), nullptr, 0);
      if (results.PotentialRisk != 0 && std::isfinite(results.PotentialRisk)) {
        // the editor keeps its range and required mark
        HoursPerDay->SetText(kv_fr_esfrcalculatorsocialobject_impl::NumberText(kvfr::FitHoursPerDay(results.PotentialRisk)));
        UpdateControls();
      }
    }
  } catch (...) {
    HoursPerDay->SetSkipValidation(false);
    throw;
  }
  HoursPerDay->SetSkipValidation(false);
}

// ---------------------------------------------------------------------------------
// Calculation

kvfr::TkvFRSocialInputs Tfr_kv_EsFRCalculatorSocialObject::GatherInputs() const {
  kvfr::TkvFRSocialInputs in;
  in.ClassCode = GetFunctionalClass();
  const int type = BuildingTypeIndex();
  // The table value is used directly rather than the editor's text, so converting to text and back
  // can't change it.
  in.FireFrequency = type >= 0 ? kvfr::PublicBuildingTypes[type].FireFrequency : kv_fr_esfrcalculatorsocialobject_impl::NumberOf(FireFrequency);
  const auto coefficient = [this](TSystem system) {
    // A coefficient counts only while one box of its pair is ticked. Its editor keeps a text even
    // when hidden, for instance 0.8, and that must not enter the calculation.
    return SystemState(system) != 0 ? kv_fr_esfrcalculatorsocialobject_impl::NumberOf(FSystems[system].Coof) : 0.0;
  };
  in.KAup = coefficient(sysAUP);
  in.KSps = coefficient(sysSPS);
  in.KSoue = coefficient(sysSOUE);
  in.KPdz = coefficient(sysPDZ);
  in.PeCalculate = PeCalculate->isChecked();
  in.EvacuationTime = kv_fr_esfrcalculatorsocialobject_impl::NumberOf(CalculatetEvacuationTime);
  in.StartTime = kv_fr_esfrcalculatorsocialobject_impl::NumberOf(EvacuationTimeStart);
  in.BlockTime = kv_fr_esfrcalculatorsocialobject_impl::NumberOf(TimeBlockPath);
  in.CrowdTime = kv_fr_esfrcalculatorsocialobject_impl::NumberOf(CrowdTime);
  in.HoursPerDay = kv_fr_esfrcalculatorsocialobject_impl::NumberOf(HoursPerDay);
  in.Dislocation = FlagDislocation->GetChecked();
  // The two flags feed one input, but only the one belonging to the current class may count: a
  // tick made under Ф1.1 has no effect after changing to Ф1.3. isHidden is used because isVisible
  // would also be false while the form itself is not on screen.
  in.PrimaryMeans = (!FlagNormDocF1->isHidden() && FlagNormDocF1->GetChecked()) ||
                    (!FlagNormDocF1_3->isHidden() && FlagNormDocF1_3->GetChecked());
  in.EvacuationPath = FlagEvacPath->GetChecked();
  return in;
}

// RunRecalculation gets the calculation as a function and tells whether it succeeded; the form
// then shows either results or problems, so stale numbers do not stay next to an error.
void Tfr_kv_EsFRCalculatorSocialObject::Recalculate() {
  const bool done = RunRecalculation([this] {
    // Cleared first and set only after the checks, so an exception on the way leaves the results
    // marked as unusable for WriteValues.
    FHasResults = false;
    FResults = kvfr::CalculateSocialRisk(GatherInputs(), &Scenaries->Scenarios(), Scenaries->Count());
    // The scenario rows need the percent, rescue and frequency values of FResults, so this must
    // follow CalculateSocialRisk.
    if (RescueMethod() && Scenaries->Count() > 0)
      Scenaries->Calculate(FResults.Percent, FResults.Rescue, FResults.FireFrequency);
    // A division by zero in floating point gives infinity or NaN without an exception. Throwing
    // here turns it into a reported problem instead of a risk figure.
    if (!std::isfinite(FResults.IndividualRisk) || !std::isfinite(FResults.PotentialRisk))
      throw Exception(QStringLiteral("Результат расчёта не является числом."));
    FHasResults = true;
    return kvDouble(FResults.IndividualRisk);
  });
  if (done)
    ShowResults();
  else
    ShowProblems(Problems());
}

// The verdict rests on the individual risk alone, and its colour is given to the other result
// fields too. Potential risk and percent are both filled, although UpdateControls shows only one
// of them, depending on the method.
void Tfr_kv_EsFRCalculatorSocialObject::ShowResults() {
  NotEvacuatedPercent->SetText(QString::number(FResults.MaxNotEvacuatedPercent));
  PotentialRiskEdit->SetText(kv_fr_esfrcalculatorsocialobject_impl::NumberText(FResults.PotentialRisk));
  IndividualRiskEdit->SetText(kv_fr_esfrcalculatorsocialobject_impl::NumberText(FResults.IndividualRisk));
  const kvfr::TkvRiskVerdict verdict = kvfr::CompareRiskWithNorm(FResults.IndividualRisk);
  Resolution->SetText(kvfr::RiskConclusionText(verdict));
  const QColor color = ComplyColor(kvfr::RiskComplies(verdict));
  for (QWidget* w : {static_cast<QWidget*>(Resolution->Memo()), static_cast<QWidget*>(PotentialRiskEdit->Edit()),
                     static_cast<QWidget*>(IndividualRiskEdit->Edit()),
                     static_cast<QWidget*>(NotEvacuatedPercent->Edit())})
    SetTextColor(w, color);
}

// The result fields get the same error text, so no earlier number remains visible, while the
// conclusion lists the problems one per line.
void Tfr_kv_EsFRCalculatorSocialObject::ShowProblems(const QStringList& problems) {
  Resolution->SetLines(problems);
  const QString text = QStringLiteral("Ошибка в исходных данных");
  for (TFr_kv_Edit* e : {PotentialRiskEdit, IndividualRiskEdit, NotEvacuatedPercent}) e->SetText(text);
  const QColor red = ComplyColor(false);
  for (QWidget* w : {static_cast<QWidget*>(Resolution->Memo()), static_cast<QWidget*>(PotentialRiskEdit->Edit()),
                     static_cast<QWidget*>(IndividualRiskEdit->Edit()),
                     static_cast<QWidget*>(NotEvacuatedPercent->Edit())})
    SetTextColor(w, red);
}

// Adds the one check that editor limits can't express: the class list always has a row selected at
// the start, but its last row means no class.
void Tfr_kv_EsFRCalculatorSocialObject::CheckInputs(TkvErrorList* errorList) {
  if (!GetFunctionalClass().isEmpty()) return;
  errorList->AddSectionError(CFPOItems->GetValidationName(),
                             QStringLiteral("Не определён класс функциональной пожарной опасности:"), CFPOItems,
                             elFatal);
}

// ---------------------------------------------------------------------------------
// Store

QString Tfr_kv_EsFRCalculatorSocialObject::InputsTextId() const { return QString::fromUtf16(kvfr::IdSocialInputs); }

QStringList Tfr_kv_EsFRCalculatorSocialObject::ClearingIds() const {
  return kvfr::FillStringList(kvfr::SocialVariableIds);
}

// Takes editor texts as typed instead of converting them, so an incomplete or invalid input can be
// stored and shown again. The last list rows are stored as an empty name, and the SOUE type as 1
// to 5.
kvfr::TkvFRSocialState Tfr_kv_EsFRCalculatorSocialObject::GatherState() const {
  kvfr::TkvFRSocialState s;
  s.ClassCode = GetFunctionalClass();
  if (BuildingTypeIndex() >= 0) s.BuildingType = ObjectTypeItems->GetText();
  if (ObjectKindIndex() >= 0) s.ObjectKind = ObjectKindItems->GetText();
  s.FireFrequency = FireFrequency->GetText();
  s.SpsState = SystemState(sysSPS);
  s.SoueState = SystemState(sysSOUE);
  s.PdzState = SystemState(sysPDZ);
  s.AuptState = SystemState(sysAUP);
  s.SpsCoof = SPSCoof->GetText();
  s.SoueCoof = SOUECoof->GetText();
  s.PdzCoof = PDZCoof->GetText();
  s.AuptCoof = AUPTCoof->GetText();
  s.PeCalculate = PeCalculate->isChecked();
  s.EvacuationTime = CalculatetEvacuationTime->GetText();
  s.SoueType = SoueType->GetItemIndex() + 1;
  s.UseFireRoom = UseEvacuationTimeFromFireRoom->GetChecked();
  s.FireRoomSquare = FireRoomSquare->GetText();
  s.EvacuationStart = EvacuationTimeStart->GetText();
  s.TimeBlockPath = TimeBlockPath->GetText();
  s.CrowdTime = CrowdTime->GetText();
  s.HoursPerDay = HoursPerDay->GetText();
  s.FlagDislocation = FlagDislocation->GetChecked();
  // Both flags are stored whatever the class, including a hidden one. Only GatherInputs filters by
  // class, so a tick survives a change of class and back.
  s.FlagPrimaryMeans = FlagNormDocF1->GetChecked();
  s.FlagEmergencyExits = FlagNormDocF1_3->GetChecked();
  s.FlagEvacuationPath = FlagEvacPath->GetChecked();
  int count = 0;
  s.ScenariesCount = TryTextToInt(ScenariesCount->GetText(), count) ? count : 0;
  if (Scenaries->Count() > 0) s.ScenariesText = Scenaries->ToText();
  return s;
}

// Results are written only if the calculation function reached its end and the base class reports
// no failure; otherwise a null pointer is passed and only the inputs are there to write.
void Tfr_kv_EsFRCalculatorSocialObject::WriteValues(TkvDynArray& array, TWriteMode mode) {
  const bool calculated = FHasResults && !CalculationFailed();
  kvfr::WriteSocialValues(GatherState(), calculated ? &FResults : nullptr, array, mode == wmInput ? 0 : 1);
}

// Restores the controls from the stored values. The order matters in places: the building type
// comes before the frequency, which is needed only without a type, and the system boxes come
// before their coefficients, since ticking a box may replace the coefficient's text.
void Tfr_kv_EsFRCalculatorSocialObject::ReadValues(const TkvDynArray& array) {
  const kvfr::TkvFRSocialState s = kvfr::ReadSocialValues(array);
  // The building is found by its name, not by a stored index, so reordering the table does not
  // harm saved answers. A name not found leaves the current selection as it is.
  const int type = static_cast<int>(ObjectTypeItems->GetItemTexts().indexOf(s.BuildingType));
  if (!s.BuildingType.isEmpty() && type >= 0) ObjectTypeItems->SetItemIndex(type);
  if (BuildingTypeIndex() < 0) FireFrequency->SetText(s.FireFrequency);
  SelectFunctionalClass(s.ClassCode);
  // the count keeps its range 0 to 100
  ScenariesCount->SetText(QString::number(s.ScenariesCount));
  Scenaries->FromText(s.ScenariesText);
  SetSystemState(sysSPS, s.SpsState);
  SetSystemState(sysSOUE, s.SoueState);
  SetSystemState(sysPDZ, s.PdzState);
  SetSystemState(sysAUP, s.AuptState);
  for (TSystemPair& pair : FSystems) {
    if (!pair.First->GetChecked() && !pair.Second->GetChecked()) continue;
    // The distance from the start of the array is the enum value, because systemPair stored each
    // pair under it. This works only while the loop takes the pairs by reference.
    const TSystem system = static_cast<TSystem>(&pair - FSystems);
    const QString text = system == sysSPS ? s.SpsCoof : system == sysSOUE ? s.SoueCoof
                                                     : system == sysPDZ   ? s.PdzCoof
                                                                          : s.AuptCoof;
    pair.Coof->SetText(text);
    pair.Coof->UpdateCheckState();
  }
  (s.PeCalculate ? PeCalculate : PeUseConst)->setChecked(true);
  // The evacuation details are restored only when the probability is to be calculated; with the
  // constant chosen these editors keep what they have.
  if (s.PeCalculate) {
    CalculatetEvacuationTime->SetText(s.EvacuationTime);
    if (HasSOUE1->GetChecked()) {
      const int index = s.SoueType - 1;
      // A stored 3 becomes row 2, type III. Numbers outside 1 to 5, such as 0 when nothing was
      // stored, fall back to row 0, type I.
      SoueType->SetItemIndex(index >= 0 && index < SoueType->GetItemTexts().size() ? index : 0);
    }
    UseEvacuationTimeFromFireRoom->SetChecked(s.UseFireRoom);
    if (s.UseFireRoom) FireRoomSquare->SetText(s.FireRoomSquare);
    // a stored start time is the user's, whatever default the load leads to
    EvacuationTimeStart->SetDefault(QString(), QString(), false);
    EvacuationTimeStart->SetText(s.EvacuationStart);
    TimeBlockPath->SetText(s.TimeBlockPath);
    CrowdTime->SetText(s.CrowdTime);
  }
  HoursPerDay->SetText(s.HoursPerDay);
  FlagDislocation->SetChecked(s.FlagDislocation);
  FlagNormDocF1->SetChecked(s.FlagPrimaryMeans);
  FlagNormDocF1_3->SetChecked(s.FlagEmergencyExits);
  FlagEvacPath->SetChecked(s.FlagEvacuationPath);
  SelectObjectKind(s.ObjectKind);
}

// Goes through the building type handler rather than UpdateControls alone, because the table's
// frequency still has to be put into the editor: ReadValues leaves it out when a type is chosen.
void Tfr_kv_EsFRCalculatorSocialObject::AfterLoad() { ObjectTypeItemsComboBoxChange(); }
