/*
 * Builds the input form for an industrial object's fire risk and shows the potential risk, the
 * individual risk and a conclusion as the inputs change. Signals from the editors, boxes and radio
 * buttons lead to UpdateControls, which adjusts visibility, ranges, defaults and lists and then
 * recalculates. GatherInputs takes a snapshot of the widgets that serves both the calculation and
 * the store. The flags FCreated, Loading() and FUpdating keep that pass from running on a
 * half-built form, during a restore or inside itself. A restore runs ReadValues with the passes
 * held back, then AfterLoad makes one full pass.
 */
#include "expert/gui/kv_fr_esfrcalculatorindustrialobject.h"

#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "expert/kv_esfrcalculatorconsts.h"
#include "expert/kv_esfrcommon.h"
#include "ui/data/kv_dynvalue.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace kv_fr_esfrcalculatorindustrialobject_impl {

// Width of the title column before KvScaled. Rows without a title are indented by the same scaled
// amount so that their contents line up with the editors.
const int kTitleWidth = 300;
const int kEmbedGap = 5;
const QString kInputError = QStringLiteral("Ошибка в исходных данных");

// A system's check box with its effectiveness editor embedded to the right of the box.
class TSystemBox : public TFr_kv_CheckBox {
public:
  using TFr_kv_CheckBox::TFr_kv_CheckBox;
  // Stays null until the form builder assigns it, and layout may run before that, so
  // ArrangeControls has to test it.
  TFr_kv_CustomEditor* Embedded = nullptr;
  void ArrangeControls(TkvEditorArea& area) override {
    TFr_kv_CheckBox::ArrangeControls(area);
    // isHidden() reports an explicit hide, whereas isVisible() would also be false while the whole
    // frame is not shown yet, and the editor would then miss its first placement.
    if (!Embedded || Embedded->isHidden()) return;
    // The editor takes what is left of the row after the box. With an area from 0 to 600 and a box
    // at 300 that is 20 wide, left is 325 and the width 275. The floor of 10 keeps the width
    // positive when the row is too narrow.
    const int left = CheckBox()->x() + CheckBox()->width() + kEmbedGap;
    const int width = std::max(area.Left + area.Width - left, 10);
    Embedded->setGeometry(left, area.Top, width, Embedded->heightForWidth(width));
  }
};

// A wrapped caption beside a radio button; a click on it chooses the button.
class TRadioCaption : public QLabel {
public:
  // A QRadioButton does not wrap its own text, so long captions go into this label while the
  // button itself stays without text.
  TRadioCaption(const QString& text, QRadioButton* button, QWidget* parent) : QLabel(text, parent), FButton(button) {
    setWordWrap(true);
  }

protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // click() takes the same path as a click on the button itself, so the group's exclusivity and
    // the toggled handlers work as usual.
    if (e->button() == Qt::LeftButton && FButton->isEnabled()) FButton->click();
  }

private:
  // Not owned: the button and this caption are children of the same line widget.
  QRadioButton* FButton;
};

// Section headings share the colour of a complying conclusion, so a change in ComplyColor
// recolours them too.
QLabel* Heading(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  Tfr_kv_EsFRCalculatorBase::SetTextColor(label, Tfr_kv_EsFRCalculatorBase::ComplyColor(true));
  label->setContentsMargins(2, 6, 2, 2);
  return label;
}

// A row that starts at the value column of the editors.
QWidget* ValueRow(QWidget* parent, QBoxLayout*& layout, int indent) {
  // The layout goes back through the reference parameter so that the caller can add its buttons
  // and, where the row is nested in a padded panel, replace the margins.
  auto* row = new QWidget(parent);
  layout = new QHBoxLayout(row);
  layout->setContentsMargins(indent, 2, 2, 2);
  return row;
}

// Zero margins and spacing let a nested panel's editors line up with those placed directly on the
// frame.
QVBoxLayout* Column(QWidget* panel) {
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return layout;
}

void SetRange(TFr_kv_Edit* editor, double lower, bool lowerIncl, double upper, bool upperIncl) {
  editor->DoubleLimits().SetRange(lower, lowerIncl, upper, upperIncl);
}

// Passing false for lowerIncl with a lower bound of 0 refuses 0 itself, which suits areas and
// durations that must be positive.
void SetLowerOnly(TFr_kv_Edit* editor, double lower, bool lowerIncl) {
  editor->DoubleLimits().ClearUpper();
  editor->DoubleLimits().SetLower(lower);
  editor->DoubleLimits().LowerInclusive = lowerIncl;
}

// Without a length fromUtf16 reads up to the terminating zero, so the text must be
// zero-terminated.
QString Text(const char16_t* text) { return QString::fromUtf16(text); }

}  // namespace kv_fr_esfrcalculatorindustrialobject_impl

namespace kv_frind = kv_fr_esfrcalculatorindustrialobject_impl;

// Checking buttons while the form is built already emits toggled signals. FCreated is still false
// then, so UpdateControls returns at once instead of touching widgets that do not exist yet; a
// single pass follows when everything is in place.
Tfr_kv_EsFRCalculatorIndustrialObject::Tfr_kv_EsFRCalculatorIndustrialObject(QWidget* parent)
    : Tfr_kv_EsFRCalculatorBase(parent) {
  BuildControls();
  ApplyAUPTDefault();
  FillFireObjects();
  HasOutputs->SetChecked(true);
  FCreated = true;
  UpdateControls();
}

Tfr_kv_EsFRCalculatorIndustrialObject::~Tfr_kv_EsFRCalculatorIndustrialObject() = default;

// Both arguments are ignored. The frame is created without a parent, so the caller has to give it
// one or delete it.
QObject* Tfr_kv_EsFRCalculatorIndustrialObject::Create(const QString&, const QString&) {
  return new Tfr_kv_EsFRCalculatorIndustrialObject();
}

// Widgets are appended to the layout as they are created, so the order of the statements is the
// order on the form. Some steps also need earlier ones: AUPTCoof must exist before an AUPT type is
// checked, because that check applies a default to it.
void Tfr_kv_EsFRCalculatorIndustrialObject::BuildControls() {
  const int titleWidth = KvScaled(kv_frind::kTitleWidth, this);
  auto* layout = kv_frind::Column(this);
  layout->setContentsMargins(4, 4, 4, 4);

  // every number editor: titled in the one column, a float, required while shown
  const auto prepare = [&](TFr_kv_Edit* e, QBoxLayout* into, const QString& name, const QString& title) {
    e->setObjectName(name);
    e->SetTitle(title);
    e->SetTitleWidth(titleWidth);
    e->SetValueKind(2);
    e->SetRequired(true);
    // The editors embedded in a system's box come with no layout, as TSystemBox positions them
    // itself.
    if (into) into->addWidget(e);
    // The result editors pass through here too. Their texts are written inside an UpdateControls
    // pass, so the change signals they emit cannot start another one.
    ConnectEditor(e);
  };
  const auto edit = [&](QWidget* parent, QBoxLayout* into, const QString& name, const QString& title) {
    auto* e = new TFr_kv_Edit(parent);
    prepare(e, into, name, title);
    return e;
  };
  const auto boxedEdit = [&](QWidget* parent, QBoxLayout* into, const QString& name, const QString& title) {
    auto* e = new TFr_kv_CheckBoxedEdit(parent);
    prepare(e, into, name, title);
    // the default put back by the box comes without a change of the edit
    connect(e->CheckBox(), &QCheckBox::clicked, this, [this] { UpdateControls(); });
    return e;
  };
  const auto radio = [&](QWidget* parent, QBoxLayout* into, const QString& name, const QString& caption) {
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    into->addWidget(b);
    // toggled comes from the button switched off as well as from the one switched on, so one
    // choice can run UpdateControls twice; the pass must give the same result when repeated.
    connect(b, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    return b;
  };
  // Builds a protection system's row: the box, and its effectiveness editor, which is shown only
  // while the box is checked. Both pointers are returned so that std::tie can store them in the
  // members.
  const auto system = [&](const QString& name, const QString& title, const QString& editName) {
    auto* box = new kv_frind::TSystemBox(this);
    box->setObjectName(name);
    box->SetTitle(title);
    box->SetTitleWidth(titleWidth);
    layout->addWidget(box);
    connect(box->CheckBox(), &QCheckBox::toggled, this, [this] { UpdateControls(); });
    auto* coof = boxedEdit(nullptr, nullptr, editName, QStringLiteral("Условная вероятность эффективного срабатывания:"));
    // Replaces the full title width set by prepare(), since this editor has only the rest of the
    // row to itself.
    coof->SetTitleWidth(KvScaled(170, this));
    // The value is a probability, so both 0 and 1 are allowed.
    kv_frind::SetRange(coof, 0, true, 1, true);
    coof->SetOwnerCheckBox(box);
    box->Embedded = coof;
    return std::make_pair(static_cast<TFr_kv_CheckBox*>(box), coof);
  };

  layout->addWidget(kv_frind::Heading(QStringLiteral("Определение частоты возникновения пожара (Qп)"), this));
  QBoxLayout* row = nullptr;
  QWidget* frequencyPanel = kv_frind::ValueRow(this, row, titleWidth);
  frequencyPanel->setObjectName(QStringLiteral("FrequencyPanel"));
  FireFrequencyCalculate = radio(frequencyPanel, row, QStringLiteral("FireFrequencyCalculate"), QStringLiteral("Рассчитать"));
  FireFrequencySetManual =
      radio(frequencyPanel, row, QStringLiteral("FireFrequencySetManual"), QStringLiteral("Указать вручную"));
  row->addStretch();
  FireFrequencyCalculate->setChecked(true);
  layout->addWidget(frequencyPanel);

  ObjectSquare = edit(this, layout, QStringLiteral("ObjectSquare"), QStringLiteral("Площадь объекта (F), м²:"));
  kv_frind::SetLowerOnly(ObjectSquare, 0, false);
  ObjectTypeItems = new TFr_kv_ComboBox(this);
  ObjectTypeItems->setObjectName(QStringLiteral("ObjectTypeItems"));
  ObjectTypeItems->SetTitle(QStringLiteral("Функциональное назначение объекта:"));
  ObjectTypeItems->SetTitleWidth(titleWidth);
  ObjectTypeItems->SetDropDownList(true);
  connect(ObjectTypeItems->ComboBox(), &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
  layout->addWidget(ObjectTypeItems);
  // Serves both ways: an input when the frequency is given by hand, and a disabled display that
  // CalcFireFrequency fills when it is calculated.
  FireFrequency = edit(this, layout, QStringLiteral("FireFrequency"), QStringLiteral("Частота возникновения пожара:"));
  // a frequency of none or fewer fires gives a risk that only looks as if it complied
  kv_frind::SetLowerOnly(FireFrequency, 0, false);

  layout->addWidget(kv_frind::Heading(QStringLiteral("Расчёт условной вероятности поражения человека (Q)"), this));
  layout->addWidget(kv_frind::Heading(QStringLiteral("Учёт систем противопожарной защиты объекта (D)"), this));
  // This coefficient gets its default from the chosen AUPT type through ApplyAUPTDefault, while
  // the other three systems start from a fixed 0.8.
  std::tie(HasAUPT, AUPTCoof) = system(QStringLiteral("HasAUPT"), QStringLiteral("АУП:"), QStringLiteral("AUPTCoof"));
  AUPTCoof->setToolTip(QStringLiteral("Условная вероятности эффективного срабатывания"));

  AUPTTypePanel = new QWidget(this);
  AUPTTypePanel->setObjectName(QStringLiteral("AUPTTypePanel"));
  {
    auto* grid = new QVBoxLayout(AUPTTypePanel);
    grid->setContentsMargins(2, 2, 2, 2);
    auto* title = new QLabel(QStringLiteral("Тип АУП:"), AUPTTypePanel);
    grid->addWidget(title);
    // Each button sits in its own line widget, and Qt makes radio buttons exclusive by themselves
    // only among siblings, so the group is what links the three.
    FAUPTGroup = new QButtonGroup(this);
    QRadioButton** items[] = {&AUPTTypeItem1, &AUPTTypeItem2, &AUPTTypeItem3};
    for (int i = 0; i < 3; ++i) {
      auto* line = new QWidget(AUPTTypePanel);
      auto* h = new QHBoxLayout(line);
      h->setContentsMargins(titleWidth, 0, 2, 0);
      auto* b = new QRadioButton(line);
      b->setObjectName(QStringLiteral("AUPTTypeItem%1").arg(i + 1));
      // the caption wraps in the label beside the button
      b->setAccessibleName(kv_frind::Text(kvfr::AUPTTypes[i].Text));
      b->setToolTip(kv_frind::Text(kvfr::AUPTTypes[i].Text));
      h->addWidget(b, 0, Qt::AlignTop);
      h->addWidget(new kv_frind::TRadioCaption(kv_frind::Text(kvfr::AUPTTypes[i].Text), b, line), 1);
      // Ids run from 1 to 3 in the order of AUPTTypes, so a type's row in that table is its id
      // minus 1.
      FAUPTGroup->addButton(b, i + 1);
      *items[i] = b;
      // Only the button being switched on reacts, so the default is applied once per change and
      // for the new type.
      connect(b, &QRadioButton::toggled, this, [this](bool on) {
        if (on) AUPTTypeChanged();
      });
      grid->addWidget(line);
    }
    AUPTTypeItem1->setChecked(true);
  }
  layout->addWidget(AUPTTypePanel);

  std::tie(HasSPS, SPSCoof) = system(QStringLiteral("HasSPS"), QStringLiteral("СПС:"), QStringLiteral("SPSCoof"));
  std::tie(HasSOUE, SOUECoof) = system(QStringLiteral("HasSOUE"), QStringLiteral("СОУЭ:"), QStringLiteral("SOUECoof"));
  std::tie(HasPDZ, PDZCoof) = system(QStringLiteral("HasPDZ"), QStringLiteral("ПДЗ:"), QStringLiteral("PDZCoof"));
  for (TFr_kv_CheckBoxedEdit* coof : {SPSCoof, SOUECoof, PDZCoof})
    coof->SetDefaultValueMode(QStringLiteral("0.8"), 1);

  layout->addWidget(kv_frind::Heading(QStringLiteral("Определение вероятности эвакуации людей (Pэ)"), this));
  HasOutputs = new TFr_kv_CheckBox(this);
  HasOutputs->setObjectName(QStringLiteral("HasOutputs"));
  HasOutputs->SetTitle(QStringLiteral("Наличие аварийных или иных выходов из здания:"));
  HasOutputs->SetTitleWidth(titleWidth);
  connect(HasOutputs->CheckBox(), &QCheckBox::toggled, this, [this] { UpdateControls(); });
  layout->addWidget(HasOutputs);
  OutputProbability =
      boxedEdit(this, layout, QStringLiteral("OutputProbability"),
                QStringLiteral("Вероятность выхода людей из здания, через аварийные или иные выходы:"));

  PepModePanel = new QWidget(this);
  PepModePanel->setObjectName(QStringLiteral("PepModePanel"));
  {
    auto* h = new QHBoxLayout(PepModePanel);
    h->setContentsMargins(2, 2, 2, 2);
    auto* title = new QLabel(QStringLiteral("Вероятность эвакуации людей по эвакуационным путям Pэп:"), PepModePanel);
    title->setWordWrap(true);
    // The layout's left margin of 2 plus this width gives the title column: with 300 that is 2 +
    // 298, so the buttons begin near the value column.
    title->setFixedWidth(titleWidth - 2);
    h->addWidget(title);
    PepUseConst = radio(PepModePanel, h, QStringLiteral("PepUseConst"), QStringLiteral("Принять Pэп = 0.999"));
    PepCalculate = radio(PepModePanel, h, QStringLiteral("PepCalculate"), QStringLiteral("Рассчитать"));
    h->addStretch();
    PepUseConst->setChecked(true);
  }
  layout->addWidget(PepModePanel);

  PepPanel = new QWidget(this);
  PepPanel->setObjectName(QStringLiteral("PepPanel"));
  auto* pep = kv_frind::Column(PepPanel);
  CalculatetEvacuationTime = edit(PepPanel, pep, QStringLiteral("CalculatetEvacuationTime"),
                                  QStringLiteral("Расчётное время эвакуации людей, мин:"));
  kv_frind::SetLowerOnly(CalculatetEvacuationTime, 0, false);
  // This panel and FireObject are alternatives: UpdateControls shows the SOUE times when the
  // system is present and the fire object when it is not.
  SoueParamsPanel = new QWidget(PepPanel);
  SoueParamsPanel->setObjectName(QStringLiteral("SoueParamsPanel"));
  auto* soue = kv_frind::Column(SoueParamsPanel);
  SOUEStartTime = edit(SoueParamsPanel, soue, QStringLiteral("SOUEStartTime"), QStringLiteral("Время срабатывания СОУЭ, мин:"));
  SOUEInertTime = edit(SoueParamsPanel, soue, QStringLiteral("SOUEInertTime"), QStringLiteral("Время инертности  СОУЭ, мин:"));
  pep->addWidget(SoueParamsPanel);
  FireObject = new TFr_kv_ComboBox(PepPanel);
  FireObject->setObjectName(QStringLiteral("FireObject"));
  FireObject->SetTitle(QStringLiteral("Объект пожара:"));
  FireObject->SetTitleWidth(titleWidth);
  FireObject->SetDropDownList(true);
  connect(FireObject->ComboBox(), &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
  pep->addWidget(FireObject);
  EvacuationTimeStart = boxedEdit(PepPanel, pep, QStringLiteral("EvacuationTimeStart"),
                                  QStringLiteral("Время начала эвакуации людей, мин:"));
  // Evacuation may start at minute 0, so zero is accepted here, unlike for the evacuation and
  // blocking times.
  kv_frind::SetLowerOnly(EvacuationTimeStart, 0, true);
  TimeBlockPath = edit(PepPanel, pep, QStringLiteral("TimeBlockPath"),
                       QStringLiteral("Время от начала пожара до блокирования \nэвакуационных путей без учёта "
                                      "коэффициента 0.8, мин:"));
  kv_frind::SetLowerOnly(TimeBlockPath, 0, false);
  layout->addWidget(PepPanel);

  layout->addWidget(kv_frind::Heading(QStringLiteral("Ввод вероятности присутствия людей на объекте (qm)"), this));
  auto* panel1 = new QWidget(this);
  panel1->setObjectName(QStringLiteral("Panel1"));
  {
    auto* v = new QVBoxLayout(panel1);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    auto* h = new QHBoxLayout();
    h->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Часов в году через:"), panel1);
    title->setFixedWidth(titleWidth - 2);
    h->addWidget(title);
    // The three buttons have two row widgets and the panel as parents, so exclusivity depends on
    // this group. Its ids 0, 1 and 2 are the values TimeMode() returns, and they go into the
    // inputs as well.
    FTimeGroup = new QButtonGroup(this);
    BtnHoursPerYear = radio(panel1, h, QStringLiteral("BtnHoursPerYear"), QStringLiteral("Часов в году"));
    h->addStretch();
    v->addLayout(h);
    QBoxLayout* r2 = nullptr;
    QWidget* line2 = kv_frind::ValueRow(panel1, r2, titleWidth - 2);
    // Drops the vertical margins that ValueRow sets, because the panel's own layout already spaces
    // its rows.
    r2->setContentsMargins(titleWidth - 2, 0, 0, 0);
    BtnHoursPerDayAndYear =
        radio(line2, r2, QStringLiteral("BtnHoursPerDayAndYear"), QStringLiteral("Часов в день и рабочих дней в году"));
    r2->addStretch();
    v->addWidget(line2);
    QBoxLayout* r3 = nullptr;
    QWidget* line3 = kv_frind::ValueRow(panel1, r3, titleWidth - 2);
    r3->setContentsMargins(titleWidth - 2, 0, 0, 0);
    BtnHoursPerShiftAndYear = radio(line3, r3, QStringLiteral("BtnHoursPerShiftAndYear"),
                                    QStringLiteral("Часов в смену и количество смен в году"));
    r3->addStretch();
    v->addWidget(line3);
    FTimeGroup->addButton(BtnHoursPerYear, 0);
    FTimeGroup->addButton(BtnHoursPerDayAndYear, 1);
    FTimeGroup->addButton(BtnHoursPerShiftAndYear, 2);
    BtnHoursPerYear->setChecked(true);
  }
  layout->addWidget(panel1);
  // One editor serves all three time modes; its title and upper limit here are replaced by
  // UpdateTimeMode.
  HoursPer = edit(this, layout, QStringLiteral("HoursPer"), QStringLiteral("Часов в году:"));
  HoursPer->AddButton(QStringLiteral("Подобрать количество часов"), [this] { BtnCalcHoursClick(); });
  HoursPer->ExtraButton()->setFixedWidth(KvScaled(175, this));
  DaysPerYear = edit(this, layout, QStringLiteral("DaysPerYear"), QStringLiteral("Рабочих дней в году:"));
  // The caption is left empty because UpdateTimeMode names days or shifts whenever it shows this
  // editor.
  DaysPerYear->AddButton(QString(), [this] { BtnCalcDaysClick(); });
  DaysPerYear->ExtraButton()->setFixedWidth(KvScaled(175, this));
  kv_frind::SetRange(DaysPerYear, 0, true, kvfr::DaysPerYearMax, true);
  DaysPerYear->hide();

  layout->addWidget(kv_frind::Heading(QStringLiteral("Результат"), this));
  PotentialRiskEdit = edit(this, layout, QStringLiteral("PotentialRiskEdit"), QStringLiteral("Потенциальный риск:"));
  IndividualRiskEdit = edit(this, layout, QStringLiteral("IndividualRiskEdit"), QStringLiteral("Индивидуальный риск:"));
  // prepare() made these two required float inputs. That is undone here because they are outputs
  // and must also be able to hold the text of kInputError.
  for (TFr_kv_Edit* e : {PotentialRiskEdit, IndividualRiskEdit}) {
    e->SetRequired(false);
    e->SetValueKind(0);
    e->SetReadOnly(true);
  }
  Resolution = new TFr_kv_MemoEdit(this);
  Resolution->setObjectName(QStringLiteral("Resolution"));
  Resolution->SetTitle(QStringLiteral("Заключение:"));
  Resolution->SetTitleWidth(titleWidth);
  Resolution->SetReadOnly(true);
  Resolution->setFixedHeight(KvScaled(90, this));
  layout->addWidget(Resolution);
  layout->addStretch();
}

// textChanged fires for typed and for programmed changes alike; EditDataChange sorts them out.
void Tfr_kv_EsFRCalculatorIndustrialObject::ConnectEditor(TFr_kv_Edit* editor) {
  connect(editor->Edit(), &QLineEdit::textChanged, this, [this, editor] { EditDataChange(editor); });
}

// ---------------------------------------------------------------- reactions

void Tfr_kv_EsFRCalculatorIndustrialObject::EditDataChange(TFr_kv_Edit* editor) {
  // the editor ran its own change handling already; a text set by program changes nothing
  if (!editor || !editor->Edit()->isEnabled() || editor->IsUpdating()) return;
  // The test for an enabled edit also drops the texts that CalcFireFrequency writes, since
  // FireFrequency is disabled while it is calculated.
  UpdateControls();
}

// The default is applied even before the form is complete and during a restore; only the full pass
// waits for FCreated.
void Tfr_kv_EsFRCalculatorIndustrialObject::AUPTTypeChanged() {
  ApplyAUPTDefault();
  if (FCreated) UpdateControls();
}

// checkedId() is -1 when nothing is checked, which counts as hours per year.
int Tfr_kv_EsFRCalculatorIndustrialObject::TimeMode() const {
  const int id = FTimeGroup->checkedId();
  return id < 0 ? 0 : id;
}

// Falls back to type 1 when nothing is checked, so that the result minus 1 is a valid row of
// AUPTTypes.
int Tfr_kv_EsFRCalculatorIndustrialObject::AUPTType() const {
  const int id = FAUPTGroup->checkedId();
  return id < 1 ? 1 : id;
}

// The one place that brings the form in line with its inputs. It can be called from any handler,
// since calls that come too early, during a restore or from within a running pass do nothing.
void Tfr_kv_EsFRCalculatorIndustrialObject::UpdateControls() {
  if (!FCreated || Loading() || FUpdating) return;
  // The steps below set texts, defaults and list items, whose signals lead back here; the flag
  // ends that recursion.
  FUpdating = true;
  try {
    const bool calculate = FireFrequencyCalculate->isChecked();
    ObjectSquare->setVisible(calculate);
    ObjectTypeItems->setVisible(calculate);
    // EditDataChange relies on this state to tell a typed frequency from a calculated one.
    FireFrequency->Edit()->setEnabled(!calculate);
    // entered by hand it is needed; calculated it follows the area
    FireFrequency->SetRequired(!calculate);

    AUPTCoof->setVisible(HasAUPT->GetChecked());
    SPSCoof->setVisible(HasSPS->GetChecked());
    SOUECoof->setVisible(HasSOUE->GetChecked());
    PDZCoof->setVisible(HasPDZ->GetChecked());
    // Showing or hiding an embedded editor changes what ArrangeControls has to place, so the boxes
    // are laid out again.
    for (TFr_kv_CheckBox* box : {HasAUPT, HasSPS, HasSOUE, HasPDZ}) box->Realign();
    AUPTTypePanel->setVisible(HasAUPT->GetChecked());

    // The default follows the box: 0.03 with emergency or other exits, 0.001 without them.
    OutputProbability->SetDefaultValueMode(HasOutputs->GetChecked() ? QStringLiteral("0.03") : QStringLiteral("0.001"), 3);

    PepPanel->setVisible(PepCalculate->isChecked());
    SoueParamsPanel->setVisible(HasSOUE->GetChecked());
    FireObject->setVisible(!HasSOUE->GetChecked());

    // The order matters: limits are set before the checks of Recalculate use them, the object list
    // is filled before the frequency is looked up by its text, and the defaults are final before
    // FitDefaultBoxes measures the captions that name them.
    UpdateTimeMode();
    UpdateEvacuationStartDefault();
    FillObjectTypes();
    CalcFireFrequency();
    FitDefaultBoxes({AUPTCoof, SPSCoof, SOUECoof, PDZCoof, OutputProbability, EvacuationTimeStart});
    Recalculate(true);
  } catch (...) {
    // If the flag stayed set after an exception, later calls would return at once and the form
    // would stop reacting.
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void Tfr_kv_EsFRCalculatorIndustrialObject::UpdateTimeMode() {
  switch (TimeMode()) {
    case 1:
      HoursPer->SetTitle(QStringLiteral("Часов в день:"));
      kv_frind::SetRange(HoursPer, 0, true, kvfr::HoursPerDayMax, true);
      DaysPerYear->SetTitle(QStringLiteral("Дней в год:"));
      DaysPerYear->ExtraButton()->setText(QStringLiteral("Подобрать количество дней"));
      DaysPerYear->show();
      break;
    case 2:
      HoursPer->SetTitle(QStringLiteral("Часов в смену:"));
      kv_frind::SetRange(HoursPer, 0, true, kvfr::HoursPerShiftMax, true);
      DaysPerYear->SetTitle(QStringLiteral("Смен в год:"));
      DaysPerYear->ExtraButton()->setText(QStringLiteral("Подобрать количество смен"));
      DaysPerYear->show();
      break;
    default:
      HoursPer->SetTitle(QStringLiteral("Часов в году:"));
      kv_frind::SetRange(HoursPer, 0, true, kvfr::HoursPerYearMax, true);
      // Only hidden: the text stays, so going back to days or shifts brings the entered number
      // back.
      DaysPerYear->hide();
      break;
  }
}

void Tfr_kv_EsFRCalculatorIndustrialObject::UpdateEvacuationStartDefault() {
  if (!PepCalculate->isChecked()) return;
  // Times that are empty or unreadable count as 0 through ValueOf, so a default can be worked out
  // while the user is still typing.
  const double start = kvfr::IndustrialEvacuationStartDefault(HasSOUE->GetChecked(), ValueOf(SOUEStartTime),
                                                        ValueOf(SOUEInertTime), FireObject->GetText());
  EvacuationTimeStart->SetDefaultValueMode(FloatToText(start), 3);
}

void Tfr_kv_EsFRCalculatorIndustrialObject::FillObjectTypes() {
  // The area decides which of two tables feeds the list. An empty area is passed on as 0.
  const bool large = kvfr::IndustrialLargeArea(ValueOf(ObjectSquare));
  QComboBox* box = ObjectTypeItems->ComboBox();
  // Refilled only when the list is empty or the area has moved to the other table; refilling on
  // each pass would throw away the user's choice. After a refill the first row is selected.
  if (box->count() == 0 || large != FLargeArea) {
    FLargeArea = large;
    QStringList rows;
    if (large)
      for (const kvfr::TkvFRPurposeRow* row = kvfr::IndustrialPurposes; *row->Text; ++row) rows << kv_frind::Text(row->Text);
    else
      for (const kvfr::TkvFRValueRow* row = kvfr::IndustrialWorkshops; *row->Text; ++row) rows << kv_frind::Text(row->Text);
    const QSignalBlocker block(box);
    ObjectTypeItems->SetItemTexts(rows);
    ObjectTypeItems->SetItemIndex(0);
    box->setMaxVisibleItems(static_cast<int>(rows.size()));
  }
  // A restored object type waits until now because the list that contains it is known only after
  // the area has been read.
  if (!FPendingObjectType.isEmpty()) {
    const QSignalBlocker block(box);
    const int index = box->findText(FPendingObjectType);
    if (index >= 0) ObjectTypeItems->SetItemIndex(index);
    // Cleared even when the text was not found; otherwise a later pass could override what the
    // user has chosen since.
    FPendingObjectType.clear();
  }
}

// Runs once in the constructor, as the list does not depend on other inputs. ReadValues needs it
// filled to find a stored object by its text.
void Tfr_kv_EsFRCalculatorIndustrialObject::FillFireObjects() {
  QStringList rows;
  for (const kvfr::TkvFRValueRow* row = kvfr::FireObjects; *row->Text; ++row) rows << kv_frind::Text(row->Text);
  const QSignalBlocker block(FireObject->ComboBox());
  FireObject->SetItemTexts(rows);
  FireObject->SetItemIndex(0);
}

void Tfr_kv_EsFRCalculatorIndustrialObject::CalcFireFrequency() {
  // A frequency given by hand is left alone, and without a selected object type there is nothing
  // to look up.
  if (!FireFrequencyCalculate->isChecked() || ObjectTypeItems->GetItemIndex() < 0) return;
  // a refused area gives no frequency: the area's own message says why
  const double area = ValueOf(ObjectSquare);
  double frequency = 0;
  if (area <= 0)
    FireFrequency->SetText(QString());
  else if (kvfr::IndustrialFireFrequency(area, ObjectTypeItems->GetText(), frequency))
    FireFrequency->SetText(kvDouble(frequency).ToText());
}

void Tfr_kv_EsFRCalculatorIndustrialObject::ApplyAUPTDefault() {
  AUPTCoof->SetDefaultValueMode(FloatToText(kvfr::AUPTTypes[AUPTType() - 1].Value), 3);
}

// Answers 0 for text that is not a number and for infinite or NaN values, so callers cannot tell a
// bad entry from a typed 0. That is enough for defaults and limits; the calculation receives the
// texts themselves from GatherInputs.
double Tfr_kv_EsFRCalculatorIndustrialObject::ValueOf(const TFr_kv_Edit* editor) {
  double value = 0;
  if (!TryTextToFloat(editor->GetText().trimmed(), value) || !std::isfinite(value)) return 0;
  return value;
}

// ---------------------------------------------------------------- calculation

kvfr::TkvFRIndustrialInputs Tfr_kv_EsFRCalculatorIndustrialObject::GatherInputs() const {
  // Editor contents are copied as text, including those of hidden editors, so the has and
  // calculate flags must be read along with them. The store then keeps what was typed, not a
  // converted number.
  kvfr::TkvFRIndustrialInputs in;
  in.CalculateFrequency = FireFrequencyCalculate->isChecked();
  in.Area = ObjectSquare->GetText();
  in.ObjectType = ObjectTypeItems->GetText();
  in.FireFrequency = FireFrequency->GetText();
  in.HasAUPT = HasAUPT->GetChecked();
  in.AUPTType = AUPTType();
  in.AUPTCoof = AUPTCoof->GetText();
  in.HasSPS = HasSPS->GetChecked();
  in.SPSCoof = SPSCoof->GetText();
  in.HasSOUE = HasSOUE->GetChecked();
  in.SOUECoof = SOUECoof->GetText();
  in.HasPDZ = HasPDZ->GetChecked();
  in.PDZCoof = PDZCoof->GetText();
  in.HasOutputs = HasOutputs->GetChecked();
  in.OutputProbability = OutputProbability->GetText();
  in.CalculatePep = PepCalculate->isChecked();
  in.EvacuationTime = CalculatetEvacuationTime->GetText();
  in.SOUEStartTime = SOUEStartTime->GetText();
  in.SOUEInertTime = SOUEInertTime->GetText();
  in.FireObject = FireObject->GetText();
  in.EvacuationStart = EvacuationTimeStart->GetText();
  in.TimeBlockPath = TimeBlockPath->GetText();
  in.TimeMode = TimeMode();
  in.HoursPer = HoursPer->GetText();
  in.DaysPerYear = DaysPerYear->GetText();
  return in;
}

// The show flag only governs good results; problems are displayed whatever its value.
bool Tfr_kv_EsFRCalculatorIndustrialObject::Recalculate(bool show) {
  const bool done = RunRecalculation([this]() -> kvDouble {
    // Reached only when the frame's checks pass, so inputs refused by them leave FResults as it
    // was.
    FResults = kvfr::CalculateIndustrialRisk(kvfr::IndustrialData(GatherInputs()));
    // Both figures are tested, as both are displayed. The exception does not leave
    // RunRecalculation: its message becomes one of the Problems() and the calculation counts as
    // failed.
    if (!std::isfinite(FResults.IndividualRisk) || !std::isfinite(FResults.PotentialRisk))
      throw Exception(QStringLiteral("Результат расчёта не является числом."));
    return kvDouble(FResults.IndividualRisk);
  });
  if (!done) {
    // the last good figures stay for the fits; the report leaves them out
    ShowProblems();
  } else if (show) {
    ShowResults();
  }
  return done;
}

void Tfr_kv_EsFRCalculatorIndustrialObject::ShowResults() {
  PotentialRiskEdit->SetValueText(kvDouble(FResults.PotentialRisk));
  IndividualRiskEdit->SetValueText(kvDouble(FResults.IndividualRisk));
  // The verdict rests on the individual risk alone, so only that figure and the conclusion take
  // its colour.
  const kvfr::TkvRiskVerdict verdict = kvfr::CompareRiskWithNorm(FResults.IndividualRisk);
  const QColor colour = ComplyColor(kvfr::RiskComplies(verdict));
  Resolution->SetText(kvfr::RiskConclusionText(verdict));
  SetTextColor(Resolution->Memo(), colour);
  SetTextColor(IndividualRiskEdit->Edit(), colour);
  // The potential risk is not compared with a norm. Its colour is still set each time to remove
  // the red left by ShowProblems.
  SetTextColor(PotentialRiskEdit->Edit(), ComplyColor(true));
}

void Tfr_kv_EsFRCalculatorIndustrialObject::ShowProblems() {
  const QColor red = ComplyColor(false);
  // The conclusion box doubles as the list of problems, one per line.
  Resolution->SetLines(Problems());
  SetTextColor(Resolution->Memo(), red);
  PotentialRiskEdit->SetText(kv_frind::kInputError);
  IndividualRiskEdit->SetText(kv_frind::kInputError);
  SetTextColor(PotentialRiskEdit->Edit(), red);
  SetTextColor(IndividualRiskEdit->Edit(), red);
}

void Tfr_kv_EsFRCalculatorIndustrialObject::CheckInputs(TkvErrorList* errorList) {
  // This rule needs the time mode, the hours and the days together, which the range of a single
  // editor cannot express.
  const QString error = kvfr::IndustrialTotalHoursError(TimeMode(), ValueOf(HoursPer), ValueOf(DaysPerYear));
  if (!error.isEmpty() && errorList)
    errorList->AddSectionError(HoursPer->GetValidationName(), error, HoursPer, elFatal);
}

// Looks for the hours that suit the last potential risk with the present days or shifts. There are
// three outcomes: an error to show, nothing to do when Done is false, or a value to enter.
void Tfr_kv_EsFRCalculatorIndustrialObject::BtnCalcHoursClick() {
  const kvfr::TkvFRFit fit = kvfr::FitIndustrialHours(FResults.PotentialRisk, TimeMode(), ValueOf(DaysPerYear));
  if (!fit.Error.isEmpty()) {
    ShowErrorMessage(fit.Error);
    return;
  }
  if (!fit.Done) return;
  HoursPer->SetText(FloatToText(fit.Value));
  // Called explicitly because EditDataChange ignores a text set by program.
  UpdateControls();
}

// The counterpart for days or shifts: the hours stay fixed. Its button belongs to DaysPerYear,
// which is hidden when hours per year are entered.
void Tfr_kv_EsFRCalculatorIndustrialObject::BtnCalcDaysClick() {
  const kvfr::TkvFRFit fit = kvfr::FitIndustrialDays(FResults.PotentialRisk, TimeMode(), ValueOf(HoursPer));
  if (!fit.Error.isEmpty()) {
    ShowErrorMessage(fit.Error);
    return;
  }
  if (!fit.Done) return;
  DaysPerYear->SetText(FloatToText(fit.Value));
  UpdateControls();
}

// ---------------------------------------------------------------- store

QString Tfr_kv_EsFRCalculatorIndustrialObject::InputsTextId() const { return kv_frind::Text(kvfr::IdIndInputs); }

// Saving deletes these ids before it sets the report items, so a value that is no longer written
// does not survive from an earlier save.
QStringList Tfr_kv_EsFRCalculatorIndustrialObject::ClearingIds() const { return kvfr::FillStringList(kvfr::IndustrialVariableIds); }

void Tfr_kv_EsFRCalculatorIndustrialObject::WriteValues(TkvDynArray& array, TWriteMode mode) {
  const bool report = mode == wmReport;
  // FResults keeps older figures after a failure, so it is handed over only for a report whose
  // last calculation succeeded; in other cases a null pointer keeps stale results out.
  kvfr::WriteIndustrialValues(GatherInputs(), report && !CalculationFailed() && !IndividualRisk().IsNull() ? &FResults : nullptr,
                        report, array);
}

// Runs while Loading() is true, so the many signals below do not start UpdateControls on partly
// restored inputs.
void Tfr_kv_EsFRCalculatorIndustrialObject::ReadValues(const TkvDynArray& array) {
  const kvfr::TkvFRIndustrialInputs in = kvfr::ReadIndustrialValues(array);
  // a stored value is the user's even where it equals the default the new frame started with
  for (TFr_kv_CheckBoxedEdit* editor : {OutputProbability, EvacuationTimeStart}) editor->SetDefaultText(QString());
  (in.CalculateFrequency ? FireFrequencyCalculate : FireFrequencySetManual)->setChecked(true);
  // With a frequency given by hand, the area and object type already on the form are kept.
  if (in.CalculateFrequency) {
    ObjectSquare->SetText(in.Area);
    FPendingObjectType = in.ObjectType;
  }
  // Set in both modes; a calculated frequency is worked out again by CalcFireFrequency in the pass
  // after loading.
  FireFrequency->SetText(in.FireFrequency);
  HasAUPT->SetChecked(in.HasAUPT);
  HasSPS->SetChecked(in.HasSPS);
  HasSOUE->SetChecked(in.HasSOUE);
  HasPDZ->SetChecked(in.HasPDZ);
  if (in.HasAUPT) {
    // The type comes before the coefficient: checking it applies the type's default to AUPTCoof,
    // which would otherwise replace the stored value. The id must be 1 to 3, as button() answers
    // null for others.
    FAUPTGroup->button(in.AUPTType)->setChecked(true);
    AUPTCoof->SetText(in.AUPTCoof);
  }
  if (in.HasSPS) SPSCoof->SetText(in.SPSCoof);
  if (in.HasSOUE) SOUECoof->SetText(in.SOUECoof);
  if (in.HasPDZ) PDZCoof->SetText(in.PDZCoof);
  HasOutputs->SetChecked(in.HasOutputs);
  OutputProbability->SetText(in.OutputProbability);
  (in.CalculatePep ? PepCalculate : PepUseConst)->setChecked(true);
  // Evacuation inputs are restored only when they take part in the calculation, and of the SOUE
  // times and the fire object only the one that applies.
  if (in.CalculatePep) {
    CalculatetEvacuationTime->SetText(in.EvacuationTime);
    if (in.HasSOUE) {
      SOUEStartTime->SetText(in.SOUEStartTime);
      SOUEInertTime->SetText(in.SOUEInertTime);
    } else {
      const QSignalBlocker block(FireObject->ComboBox());
      const int index = FireObject->ComboBox()->findText(in.FireObject);
      // A stored object that is not in the list leaves the present selection.
      if (index >= 0) FireObject->SetItemIndex(index);
    }
    EvacuationTimeStart->SetText(in.EvacuationStart);
    TimeBlockPath->SetText(in.TimeBlockPath);
  }
  // The mode must be 0, 1 or 2, the ids given to the group. Titles and limits follow in the pass
  // after loading.
  FTimeGroup->button(in.TimeMode)->setChecked(true);
  HoursPer->SetText(in.HoursPer);
  DaysPerYear->SetText(in.DaysPerYear);
}

// Makes up for the passes skipped during ReadValues: it selects the waiting object type, sets
// limits and defaults and calculates the risk from the restored inputs.
void Tfr_kv_EsFRCalculatorIndustrialObject::AfterLoad() { UpdateControls(); }
