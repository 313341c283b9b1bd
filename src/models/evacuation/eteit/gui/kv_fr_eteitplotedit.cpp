/*
 * Edits a plot on three pages: its own parameters, the people on it and its links. The people are
 * kept in FWorking, a scratch plot filled on loading, and the links in FLinkCopy, a copied table,
 * so the real plot is written only by SaveToItem. Handlers carry typed parameters into FWorking,
 * and SyncWorkingPlot brings its people into line before they are shown, checked or saved. The
 * manual box decides which side leads: unticked, the typed count shapes the table; ticked, the
 * table gives the count. A ticked box beside a parameter means that it comes from the calculation
 * and is stored as null or empty.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitplotedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QPainter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/kv_cat_mobilitygroups.h"
#include "calc/kv_cat_plottypes.h"
#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit_rows.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitplotpeople.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitprojections.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "platform/sysutils.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcomboboxcheckbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_eteitplotedit_impl {
const QString FromCalc = QStringLiteral("Из расчёта (%s)");
const QString FromCalcUnit = QStringLiteral("Из расчёта (%s %s)");
const QString RampHint = QStringLiteral(
    "Отношение высоты пандуса и длины его проекции менее 1:8. \r\nРекомендуется тип участка заменить на «Горизонтальный "
    "путь». Это улучшит время прохождения участка.");

// Relies on the stair and ramp codes forming one unbroken run from PTP_LADDER_DOWN to
// PTP_RAMP_DOWN; a code inserted between them would count as sloped.
bool IsSlopedCode(int code) { return code >= PTP_LADDER_DOWN && code <= PTP_RAMP_DOWN; }
bool IsStairsCode(int code) { return code == PTP_LADDER_DOWN || code == PTP_LADDER_UP; }

double ValueOr(const kvDouble& value, double fallback) { return value.IsNull() ? fallback : value.Value(); }

// The control's title without its last character (the colon).
QString SectionOf(TFr_kv_CustomEditor* editor) { return editor->GetTitle().chopped(1); }

// A stair and a ramp seen from the side.
QPixmap Sketch(bool stairs, int width, int height) {
  QPixmap pixmap(width, height);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(QPen(Qt::black, 1.5));
  const int left = 8, right = width - 8, bottom = height - 6, top = 6;
  if (stairs) {
    // Each step adds the foot and the top of a riser, and the line to the next step's foot makes
    // the tread. A picture of 76 by 48 leaves 60 by 36 inside the margins, so dx is 10 and dy is
    // 6; the point added after the loop closes the last tread.
    const int steps = 6;
    const double dx = double(right - left) / steps, dy = double(bottom - top) / steps;
    QPolygonF line;
    for (int i = 0; i < steps; ++i) {
      line << QPointF(left + i * dx, bottom - i * dy) << QPointF(left + i * dx, bottom - (i + 1) * dy);
    }
    line << QPointF(right, top);
    painter.drawPolyline(line);
  } else {
    painter.drawLine(left, bottom, right, top);
  }
  painter.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
  painter.drawLine(left, bottom, right, bottom);
  painter.drawLine(right, bottom, right, top);
  painter.setPen(Qt::black);
  painter.drawText(QRect(right - 14, top, 14, bottom - top), Qt::AlignCenter, QStringLiteral("H"));
  painter.drawText(QRect(left, bottom - 14, right - left, 14), Qt::AlignCenter, QStringLiteral("L"));
  return pixmap;
}
}  // namespace kv_fr_eteitplotedit_impl

TFr_kv_PlotEdit::TFr_kv_PlotEdit(QWidget* parent)
    : TFr_kv_DataBaseItemEdit(parent), FWorking(std::make_unique<T_kv_EteItPlot>()) {
  using namespace kv_eteit_rows;
  namespace impl = kv_fr_eteitplotedit_impl;
  setObjectName(QStringLiteral("Fr_kv_PlotEdit"));
  setWindowTitle(QStringLiteral("Параметры участка"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  const int titleWidth = KvScaled(TitleWidth, this);

  PlotName = new TFr_kv_Edit(content);
  Place(PlotName, rows, QStringLiteral("PlotName"), QStringLiteral("Наименование участка:"), titleWidth);
  PlotName->SetRequired(true);
  PlotName->SetNumbersOnly(true);
  Layer = new TFr_kv_Edit(content);
  Place(Layer, rows, QStringLiteral("Layer"), QStringLiteral("Этаж:"), titleWidth);
  Layer->SetReadOnly(true);
  PlotTypeEdit = new TFr_kv_DBComboBox(content);
  Place(PlotTypeEdit, rows, QStringLiteral("PlotTypeEdit"), QStringLiteral("Тип участка:"), titleWidth);
  PlotTypeEdit->SetButtonsVisible(false, false, false);
  PlotTypeEdit->Link()->SetIndependent(true);
  // an opening is never offered as a type
  PlotTypeEdit->Link()->OnFilter = [](TkvDataLink*, TkvDBItem* item, bool& accept) {
    accept = !IsDoorwayPlotType(dynamic_cast<T_kv_PlotType*>(item));
  };
  WidthEdit = new TFr_kv_Edit(content);
  Place(WidthEdit, rows, QStringLiteral("WidthEdit"), QStringLiteral("Ширина участка, м:"), titleWidth);
  LengthEdit = new TFr_kv_Edit(content);
  Place(LengthEdit, rows, QStringLiteral("LengthEdit"), QStringLiteral("Длина участка, м:"), titleWidth);

  SlopingPlotPanel = new QWidget(content);
  SlopingPlotPanel->setObjectName(QStringLiteral("SlopingPlotPanel"));
  auto* sloped = new QVBoxLayout(SlopingPlotPanel);
  sloped->setContentsMargins(0, 0, 0, 0);
  sloped->setSpacing(KvScaled(2, this));
  SlopingPanelHeader = new QLabel(SlopingPlotPanel);
  SlopingPanelHeader->setObjectName(QStringLiteral("SlopingPanelHeader"));
  SlopingPanelHeader->setAlignment(Qt::AlignCenter);
  sloped->addWidget(SlopingPanelHeader);
  auto* slopedRow = new QHBoxLayout;
  Image = new QLabel(SlopingPlotPanel);
  Image->setObjectName(QStringLiteral("Image"));
  // The index has a meaning that UpdateControls relies on: 0 is the stair, 1 the ramp. Both are
  // drawn once here and only swapped later.
  FImages[0] = impl::Sketch(true, KvScaled(ImageWidth, this), KvScaled(ImageHeight, this));
  FImages[1] = impl::Sketch(false, KvScaled(ImageWidth, this), KvScaled(ImageHeight, this));
  // Comes before the two edits below because their title width is reduced by the picture's width;
  // that way their fields line up with those of the other rows.
  Image->setFixedSize(FImages[0].size());
  slopedRow->addWidget(Image, 0, Qt::AlignTop);
  auto* slopedEdits = new QVBoxLayout;
  slopedEdits->setSpacing(0);
  SlopingHeight = new TFr_kv_Edit(SlopingPlotPanel);
  // The titles stay empty here, since UpdateControls words them for a stair or a ramp once the
  // type is known.
  Place(SlopingHeight, slopedEdits, QStringLiteral("SlopingHeight"), QString(), titleWidth - Image->width());
  SlopingLength = new TFr_kv_Edit(SlopingPlotPanel);
  Place(SlopingLength, slopedEdits, QStringLiteral("SlopingLength"), QString(), titleWidth - Image->width());
  LabelRampHint = new QLabel(impl::RampHint, SlopingPlotPanel);
  LabelRampHint->setObjectName(QStringLiteral("LabelRampHint"));
  LabelRampHint->setWordWrap(true);
  LabelRampHint->hide();
  slopedEdits->addWidget(LabelRampHint);
  slopedRow->addLayout(slopedEdits, 1);
  sloped->addLayout(slopedRow);
  rows->addWidget(SlopingPlotPanel);
  SlopingPlotPanel->hide();

  SetPeoplesManually = new TFr_kv_CheckBox(content);
  Place(SetPeoplesManually, rows, QStringLiteral("SetPeoplesManually"),
        QStringLiteral("Уточнить параметры людей на участке:"), titleWidth);
  PeopleCount = new TFr_kv_Edit(content);
  Place(PeopleCount, rows, QStringLiteral("PeopleCount"), QStringLiteral("Количество людей на участке:"), titleWidth);
  PeopleCount->SetValueKind(1);

  PeoplesPanel = new QWidget(content);
  PeoplesPanel->setObjectName(QStringLiteral("PeoplesPanel"));
  auto* people = new QVBoxLayout(PeoplesPanel);
  people->setContentsMargins(0, 0, 0, 0);
  people->setSpacing(0);
  TypicalProjections =
      AddCombo(PeoplesPanel, people, QStringLiteral("TypicalProjections"), QStringLiteral("Типовые проекции:"), titleWidth);
  TypicalProjections->TableViewClass = &TFr_kv_TypicalPeopleProjectionsTableView::staticMetaObject;
  MobilityGroup =
      AddCombo(PeoplesPanel, people, QStringLiteral("MobilityGroup"), QStringLiteral("Группа мобильности:"), titleWidth);
  T0 = AddNumber(PeoplesPanel, people, QStringLiteral("T0"), QStringLiteral("Время начала эвакуации, мин:"), titleWidth);
  A = AddNumber(PeoplesPanel, people, QStringLiteral("A"), QStringLiteral("Максимальная ширина человека a, м:"),
                titleWidth);
  C = AddNumber(PeoplesPanel, people, QStringLiteral("C"), QStringLiteral("Максимальная толщина человека c, м:"),
                titleWidth);
  PeopleProjection = AddNumber(PeoplesPanel, people, QStringLiteral("PeopleProjection"),
                               QStringLiteral("Площадь горизонтальной проекции людей, м²:"), titleWidth);
  rows->addWidget(PeoplesPanel);
  rows->addStretch(1);

  // the parameters' scroll box becomes the first of three pages
  layout()->removeWidget(Container());
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  layout()->addWidget(Pages);
  // The order of the addTab calls fixes the page numbers, so it has to agree with PageParams,
  // PagePeoples and PageLinks.
  Pages->addTab(Container(), QStringLiteral("Параметры участка"));
  PeoplesEdit = new TFr_kv_EteIt_PeoplesTableView(Pages);
  PeoplesEdit->setObjectName(QStringLiteral("PeoplesEdit"));
  Pages->addTab(PeoplesEdit, QStringLiteral("Параметры людей на участке"));
  LinksView = new TFr_kv_EteIt_LinksTableView(Pages);
  LinksView->setObjectName(QStringLiteral("LinksView"));
  Pages->addTab(LinksView, QStringLiteral("Связи"));
  // Connected after the pages are in, because a QTabWidget reports currentChanged when it receives
  // its first tab, and PagesChange would run on a half-built form.
  connect(Pages, &QTabWidget::currentChanged, this, [this](int page) { PagesChange(page); });

  PlotTypeEdit->Link()->OnChange = [this](QComboBox*) { PlotTypeComboBoxChange(); };
  TypicalProjections->Link()->OnChange = [this](QComboBox*) { TypicalProjectionsComboBoxChange(); };
  MobilityGroup->Link()->OnChange = [this](QComboBox*) { MobilityGroupComboBoxChange(); };
  connect(TypicalProjections->CheckBox(), &QCheckBox::toggled, this, [this] { TypicalProjectionsCheckBoxClick(); });
  connect(MobilityGroup->CheckBox(), &QCheckBox::toggled, this, [this] { MobilityGroupCheckBoxClick(); });
  for (TFr_kv_CheckBoxedEdit* edit : {T0, A, C, PeopleProjection}) {
    connect(edit->Edit(), &QLineEdit::textEdited, this, [this, edit] { FromCalcValueChanged(edit); });
    connect(edit->CheckBox(), &QCheckBox::toggled, this, [this, edit] { CalcValueCheckboxClick(edit); });
  }
  // Unlike textEdited above, textChanged also fires when code sets the text. The count, length and
  // slope handlers therefore run after programmatic changes too and have to test Loading()
  // themselves.
  connect(PeopleCount->Edit(), &QLineEdit::textChanged, this, [this] { PeopleCountEditChange(); });
  connect(LengthEdit->Edit(), &QLineEdit::textChanged, this, [this] { LengthEditEditChange(); });
  connect(SetPeoplesManually->CheckBox(), &QCheckBox::toggled, this, [this] { SetPeoplesManuallyCheckBoxClick(); });
  for (TFr_kv_Edit* edit : {SlopingHeight, SlopingLength})
    connect(edit->Edit(), &QLineEdit::textChanged, this, [this] { SlopingGeometryChanged(); });
  // The callback captures this, so the destructor has to take it away before FWorking is
  // destroyed.
  FWorking->GetPeople()->OnUpdate = [this](TkvTable*) { PeopleTableChanged(); };

  const int width = KvScaled(FrameWidth, this);
  resize(width, KvScaled(FrameHeight, this));
}

TFr_kv_PlotEdit::~TFr_kv_PlotEdit() {
  // the views let go of the tables before these go
  PeoplesEdit->SetTable(nullptr);
  LinksView->SetTable(nullptr);
  // FWorking is a member and dies only after this body has run; a table update during that time
  // would otherwise call into an editor already being torn down.
  FWorking->GetPeople()->OnUpdate = nullptr;
}

T_kv_EteItPlot* TFr_kv_PlotEdit::Plot() const { return Object().As<T_kv_EteItPlot>(); }

T_kv_PlotType* TFr_kv_PlotEdit::GetPlotType() const {
  return dynamic_cast<T_kv_PlotType*>(PlotTypeEdit->GetSelectedItem());
}

int TFr_kv_PlotEdit::GetPlotTypeCode() const {
  T_kv_PlotType* type = GetPlotType();
  // The leading :: picks the free function; the method of the same name would hide it. No selected
  // type gives 0.
  return type ? ::GetPlotTypeCode(type) : 0;
}

bool TFr_kv_PlotEdit::SlopedPanelApplies() const {
  T_kv_EteItPlot* plot = Plot();
  IkvEteItCalculation* calc = plot ? plot->GetCalculation() : nullptr;
  // GetPlotType() is tested as well as the code, so that the 0 returned for a missing type cannot
  // pass as sloped, whatever the constants are. A calculation with model version data of 0 never
  // gets the slope panel.
  return kv_fr_eteitplotedit_impl::IsSlopedCode(GetPlotTypeCode()) && GetPlotType() && calc &&
         calc->GetModelVersionData() > 0;
}

void TFr_kv_PlotEdit::LoadFromItem() {
  using namespace kv_eteit_rows;
  namespace impl = kv_fr_eteitplotedit_impl;
  T_kv_EteItPlot* plot = Object().Checked<T_kv_EteItPlot>();
  IkvEteItCalculation* calc = plot->GetCalculation();

  FWorking->Calculation = calc;
  FWorking->Assign(plot);
  // Both views are detached before FLinkCopy is released, so that neither keeps a pointer to a
  // table of the previous plot.
  PeoplesEdit->SetTable(nullptr);
  LinksView->SetPlot(nullptr);
  LinksView->SetTable(nullptr);
  FLinkCopy.reset();
  if (Pages->currentIndex() != PageParams) {
    // Set before the page is switched: PagesChange handles leaving the people page even during
    // loading, and with the old FPage it would treat this switch as such a departure.
    FPage = PageParams;
    Pages->setCurrentIndex(PageParams);
  }

  TypicalProjections->SetTable(kv_eteit_rows::TypicalProjections());
  // True loads the catalogue, which GroupName and SelectGroup further down only consult.
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  MobilityGroup->SetTable(groups);
  // Lets the drop-down show all the groups without scrolling; max keeps the number at 1 or more
  // for an empty or missing catalogue.
  MobilityGroup->ComboBox()->setMaxVisibleItems(std::max(1, groups ? groups->GetCount() : 1));
  PlotTypeEdit->SetTable(GetPlotTypes());

  SetPeoplesManually->SetChecked(plot->set_peoples_manually);
  PlotName->SetText(plot->GetName());
  // The getters supply the numbers to show; the raw fields tested further down tell whether they
  // are the plot's own or come from the calculation.
  C->SetDoubleValue(plot->GetC());
  A->SetDoubleValue(plot->GetA());
  PeopleProjection->SetDoubleValue(plot->GetPeopleProjection());
  T0->SetDoubleValue(plot->GetT0());
  WidthEdit->SetDoubleValue(plot->GetWidth());
  LengthEdit->SetDoubleValue(plot->GetLength());
  SlopingLength->SetDoubleValue(plot->GetLadderLength());
  SlopingHeight->SetDoubleValue(plot->GetLadderHeight());
  PeopleCount->SetIntValue(plot->people_count);
  // an opening's type is not listed: the list falls to its first type below
  if (plot->GetPlotType() != PTP_EMBRASURE) PlotTypeEdit->SelectById(QString::number(plot->GetPlotType()));

  const bool floors = plot->IsFloorBased();
  Layer->setVisible(floors);
  Layer->SetText(floors ? plot->GetLayerCaption() : QString());

  // A null own field ticks the box, while the caption set below quotes the calculation's value, so
  // the user can compare it with an own one.
  T0->SetChecked(plot->t0.IsNull());
  A->SetChecked(plot->a.IsNull());
  C->SetChecked(plot->c.IsNull());
  PeopleProjection->SetChecked(plot->people_projection.IsNull());
  T0->SetCaptionFormat(impl::FromCalcUnit, calc->GetT0().ToText(), QStringLiteral("мин"));
  A->SetCaptionFormat(impl::FromCalcUnit, calc->GetA().ToText(), QStringLiteral("м"));
  C->SetCaptionFormat(impl::FromCalcUnit, calc->GetC().ToText(), QStringLiteral("м"));
  PeopleProjection->SetCaptionFormat(impl::FromCalcUnit, calc->GetPeopleProjection().ToText(), QStringLiteral("м²"));

  MobilityGroup->SetCheckBoxCaptionFormat(impl::FromCalc, GroupName(calc->GetMobilityGroupID()));
  MobilityGroup->SetChecked(plot->id_mobility_group.IsNull());
  SelectGroup(MobilityGroup, plot->GetMobilityGroupID());
  TypicalProjections->SetCheckBoxCaptionFormat(impl::FromCalc, TypicalProjectionName(calc->GetTypicalProjectionID()));
  TypicalProjections->SetChecked(plot->id_typical_pp.isEmpty());
  TypicalProjections->SelectById(plot->GetTypicalProjectionID());

  // All captions must be in place by now, since the shared width is taken from them.
  FitCheckBoxes({TypicalProjections, MobilityGroup, T0, A, C, PeopleProjection});

  // The code below needs a type: UpdateControls derives from it which rows and pages are visible.
  if (!GetPlotType()) PlotTypeEdit->Link()->SelectFirst(true);
  UpdateControls();
  SetBodyRanges(A, C, PeopleProjection);

  if (TkvLinkTable* links = plot->GetPlotTable() ? plot->GetPlotTable()->GetLinkTable() : nullptr) {
    // The editor owns this copy; SaveToItem hands it back through ApplyCopy, and the next load or
    // the editor's end discards it.
    FLinkCopy.reset(links->MakeCopy(plot));
    LinksView->SetTable(FLinkCopy.get());
    LinksView->SetPlot(plot);
  }
}

// Brings visibility, titles and the slope panel into line with the selected type, the people count
// and the manual box. It is called on loading and after a change of any of the three, so it must
// bear being repeated with nothing changed.
void TFr_kv_PlotEdit::UpdateControls() {
  namespace impl = kv_fr_eteitplotedit_impl;
  T_kv_PlotType* type = GetPlotType();
  const int code = GetPlotTypeCode();
  const bool carries = PlotTypeHoldsPeople(type);
  const bool manual = SetPeoplesManually->GetChecked();
  LengthEdit->setVisible(PlotTypeHasLength(type));
  SetPeoplesManually->setVisible(carries);
  PeopleCount->setVisible(carries);
  Pages->setTabVisible(PagePeoples, carries);
  const kvInt count = PeopleCount->GetIntSafe();
  // The people rows appear only when there is someone to describe: a count of 0 or an unreadable
  // one hides them unless the manual box is ticked. A type that holds no people hides them in
  // either case.
  PeoplesPanel->setVisible(carries && ((!count.IsNull() && count.Value() > 0) || manual));
  // In manual mode the count follows the table of people, so typing it is disabled.
  PeopleCount->Edit()->setEnabled(!manual);

  const bool sloped = SlopedPanelApplies();
  if (sloped) {
    const bool stairs = impl::IsStairsCode(code);
    ShowSlopeImage(stairs ? 0 : 1);
    SlopingPanelHeader->setText(stairs ? QStringLiteral("Размеры лестничного марша") : QStringLiteral("Размеры пандуса"));
    SlopingHeight->SetTitle(stairs ? QStringLiteral("Высота лестничного марша (H), м:")
                                   : QStringLiteral("Высота пандуса (H), м:"));
    SlopingLength->SetTitle(stairs ? QStringLiteral("Длина проекции лестничного марша (L), м:")
                                   : QStringLiteral("Длина проекции пандуса (L), м"));
  }
  // The texts are carried over only when the panel appears or disappears. Doing it on each call
  // would feed the computed length back in as a projection, and it would grow every time.
  if (sloped != FSlopedShown) {
    FSlopedShown = sloped;
    // With the panel shown, the length is computed from H and L and must not be typed.
    LengthEdit->SetReadOnly(sloped || ReadOnly());
    if (!Loading()) {
      if (sloped) {
        // The plain length becomes the projection, from which the sloped length follows: length 4
        // with height 3 gives projection 4 and length 5. Switching back restores 4 from the
        // projection.
        SlopingLength->SetText(LengthEdit->GetText());
        SlopingGeometryChanged();
      } else {
        LengthEdit->SetText(SlopingLength->GetText());
      }
    }
    SlopingPlotPanel->setVisible(sloped);
  }
  UpdateRampHint();
}

void TFr_kv_PlotEdit::SlopingGeometryChanged() {
  // During loading the stored length stays as it is. Later it is recomputed only if both texts are
  // numbers; a half-typed value leaves the last length in place.
  if (!Loading()) {
    double l = 0, h = 0;
    if (TryTextToFloat(SlopingLength->GetText(), l) && TryTextToFloat(SlopingHeight->GetText(), h))
      LengthEdit->SetText(FloatToText(RoundedHypot(l, h).Value()));
  }
  UpdateRampHint();
}

void TFr_kv_PlotEdit::UpdateRampHint() {
  double l = 0, h = 0;
  const bool numbers =
      TryTextToFloat(SlopingLength->GetText(), l) && TryTextToFloat(SlopingHeight->GetText(), h);
  // The test l > 0 comes before the division. A height of 0.5 on a projection of 5 gives 0.1 and
  // shows the hint; 1 on 8 gives exactly 0.125 and does not.
  LabelRampHint->setVisible(GetPlotTypeCode() == PTP_RAMP_UP && numbers && l > 0 && h / l < 0.125);
}

void TFr_kv_PlotEdit::ShowSlopeImage(int index) {
  if (index >= 0 && index < 2) Image->setPixmap(FImages[index]);
}

// Serves two targets: handlers pass the working plot to keep it current, and SaveToItem passes the
// real one. A ticked box is written as null or empty whatever its field shows, which keeps the
// value tied to the calculation.
void TFr_kv_PlotEdit::WritePeopleParams(T_kv_EteItPlot* plot) {
  plot->SetT0(T0->IsChecked() ? kvDouble() : T0->GetValue());
  plot->people_projection = PeopleProjection->IsChecked() ? kvDouble() : PeopleProjection->GetValue();
  plot->c = C->IsChecked() ? kvDouble() : C->GetValue();
  plot->a = A->IsChecked() ? kvDouble() : A->GetValue();
  plot->SetMobilityGroupID(MobilityGroup->IsChecked() ? kvInt() : kv_eteit_rows::SelectedGroup(MobilityGroup));
  plot->id_typical_pp = TypicalProjections->GetSelectedIdUnlessChecked();
}

// Copies the name, count, length and manual flag into the working plot and then arranges its
// people. In manual mode the existing people are kept; with rearrange they are reset first;
// otherwise the table is only brought to the typed size, so 5 people and a count of 8 lead to
// SetCount(8).
void TFr_kv_PlotEdit::SyncWorkingPlot(bool rearrange) {
  if (ReadOnly()) return;
  T_kv_EteItPlot* w = FWorking.get();
  T_kv_PeopleTable* people = w->GetPeople();
  w->SetName(PlotName->GetText());
  const kvInt count = PeopleCount->GetIntSafe();
  // An unreadable count becomes 0, so people_count can be read by Value() further down without
  // another null test.
  w->people_count = count.IsNull() ? kvInt(0) : count;
  // The length has to be in place before Arrange, which positions people according to the plot's
  // length.
  w->LengthField() = LengthEdit->GetDoubleIfShown();
  w->set_peoples_manually = SetPeoplesManually->GetChecked();
  if (w->set_peoples_manually) {
    people->Arrange();
  } else if (rearrange) {
    w->ResetPeople();
    people->Arrange();
  } else {
    if (people->GetCount() != w->people_count.Value()) people->SetCount(w->people_count.Value());
    people->Arrange();
  }
}

void TFr_kv_PlotEdit::PlotTypeComboBoxChange() {
  if (Loading()) return;
  UpdateControls();
  PlotName->SetNumbersOnly(GetPlotType() && GetPlotTypeCode() != PTP_EMBRASURE);
}

void TFr_kv_PlotEdit::PeopleCountEditChange() {
  // In manual mode the number was put here from the table of people, so it is no input to react
  // to.
  if (Loading() || SetPeoplesManually->GetChecked()) return;
  UpdateControls();
}

void TFr_kv_PlotEdit::LengthEditEditChange() {
  if (Loading()) return;
  double length = 0;
  if (TryTextToFloat(LengthEdit->GetText(), length))
    FWorking->LengthField() = length;
  else
    FWorking->LengthField().SetNull();
}

void TFr_kv_PlotEdit::TypicalProjectionsComboBoxChange() {
  using namespace kv_eteit_rows;
  if (Loading()) return;
  if (!FSelecting) TypicalProjections->SetChecked(false);
  T_kv_EteItPlot* w = FWorking.get();
  // The id is stored even if the form made the selection for a ticked box;
  // TypicalProjectionsCheckBoxClick then calls WritePeopleParams, which empties it again.
  w->id_typical_pp = TypicalProjections->GetSelectedId();
  TProjectionValues values;
  // Without a catalogue row there are no values to take over, and the group, sizes and area stay
  // as they were.
  if (!ReadProjection(TypicalProjections->GetSelectedItem(), values)) return;
  w->SetMobilityGroupID(values.Group);
  w->people_projection = values.Projection;
  w->a = values.A;
  w->c = values.C;
  // The working plot already has these values; this brings the rows into the same state, with
  // their boxes cleared because the numbers now belong to the plot.
  ShowProjection(values, MobilityGroup, PeopleProjection, A, C, FSelecting);
}

void TFr_kv_PlotEdit::MobilityGroupComboBoxChange() {
  if (Loading() || FSelecting) return;
  MobilityGroup->SetChecked(false);
  FWorking->SetMobilityGroupID(kv_eteit_rows::SelectedGroup(MobilityGroup));
}

void TFr_kv_PlotEdit::TypicalProjectionsCheckBoxClick() {
  T_kv_EteItPlot* plot = Plot();
  if (Loading() || !plot) return;
  if (TypicalProjections->IsChecked()) {
    // Keeps TypicalProjectionsComboBoxChange from clearing the box that the user has just ticked.
    FSelecting = true;
    TypicalProjections->SelectById(plot->GetCalculation()->GetTypicalProjectionID());
    FSelecting = false;
  }
  // Runs for unticking as well: the entry still shown then becomes the plot's own value.
  WritePeopleParams(FWorking.get());
}

void TFr_kv_PlotEdit::MobilityGroupCheckBoxClick() {
  T_kv_EteItPlot* plot = Plot();
  if (Loading() || !plot) return;
  if (MobilityGroup->IsChecked()) {
    // With the flag set, MobilityGroupComboBoxChange returns at once, so the tick survives the
    // selection.
    FSelecting = true;
    kv_eteit_rows::SelectGroup(MobilityGroup, plot->GetCalculation()->GetMobilityGroupID());
    FSelecting = false;
  }
  WritePeopleParams(FWorking.get());
}

void TFr_kv_PlotEdit::FromCalcValueChanged(TFr_kv_CheckBoxedEdit* editor) {
  if (Loading() || editor->IsUpdating()) return;
  // The box is cleared first because WritePeopleParams would store null for a ticked one and lose
  // the typed number.
  editor->SetChecked(false);
  WritePeopleParams(FWorking.get());
}

void TFr_kv_PlotEdit::CalcValueCheckboxClick(TFr_kv_CustomEditor* editor) {
  if (Loading()) return;
  // The check also guards the static_cast below: the four editors named here are the check-boxed
  // ones.
  if (editor != T0 && editor != A && editor != C && editor != PeopleProjection)
    throw Exception(QStringLiteral("Неизвестный редактор"));
  T_kv_EteItPlot* plot = Plot();
  auto* edit = static_cast<TFr_kv_CheckBoxedEdit*>(editor);
  if (!plot || !edit->IsChecked()) return;
  IkvEteItCalculation* calc = plot->GetCalculation();
  if (edit == T0)
    edit->SetText(calc->GetT0().ToText());
  else if (edit == A)
    edit->SetText(calc->GetA().ToText());
  else if (edit == C)
    edit->SetText(calc->GetC().ToText());
  else
    edit->SetText(calc->GetPeopleProjection().ToText());
  WritePeopleParams(FWorking.get());
}

void TFr_kv_PlotEdit::SetPeoplesManuallyCheckBoxClick() {
  if (Loading()) return;
  // Giving up manual mode resets the people and arranges them anew, so individual settings in the
  // working table are dropped. Ticking the box changes no person.
  if (!SetPeoplesManually->GetChecked()) SyncWorkingPlot(true);
  UpdateControls();
}

// Called by the working table when it changes. The table leads here: one person with individual
// values is enough to tick the manual box, and the count shown becomes the number of rows.
void TFr_kv_PlotEdit::PeopleTableChanged() {
  if (Loading()) return;
  T_kv_PeopleTable* people = FWorking->GetPeople();
  if (people->HasIndividual()) SetPeoplesManually->SetChecked(true);
  FWorking->people_count = people->GetCount();
  PeopleCount->SetText(QString::number(people->GetCount()));
}

void TFr_kv_PlotEdit::PagesChange(int page) {
  // Leaving the people page takes the count over from the table, since rows may have been added or
  // removed there. This part runs during loading too, which is why LoadFromItem sets FPage
  // beforehand.
  if (FPage == PagePeoples && page != PagePeoples) {
    PeoplesEdit->SetTable(nullptr);
    FWorking->people_count = FWorking->GetPeople()->GetCount();
    PeopleCount->SetText(QString::number(FWorking->GetPeople()->GetCount()));
  }
  // Recorded before the Loading() test, so that FPage still names the real page after a switch
  // made while loading.
  FPage = page;
  if (Loading()) return;
  if (page == PagePeoples) {
    // The table is brought to the typed count and arranged before the view gets it, so the page
    // opens with the current people.
    SyncWorkingPlot(false);
    PeoplesEdit->SetTable(FWorking->GetPeople());
  } else if (page == PageLinks && FLinkCopy) {
    // Passes on the name as typed, which may not have been saved to the plot yet.
    FLinkCopy->RenameCopiedDoorways(PlotName->GetText());
  }
}

bool TFr_kv_PlotEdit::CheckErrors(TkvErrorList* errorList) {
  namespace impl = kv_fr_eteitplotedit_impl;
  TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  const kvInt count = PeopleCount->GetIntSafe();
  if (PeopleCount->isVisibleTo(this) && !count.IsNull() && count.Value() > 0) {
    const bool manual = SetPeoplesManually->GetChecked();
    const double length = impl::ValueOr(LengthEdit->GetDoubleIfShown(), 0);
    double total = 0;
    T_kv_PeopleTable* people = FWorking->GetPeople();
    if (manual) {
      // before the sync: its arrangement would move a person beyond a shortened plot back
      // into the default layout without a word
      for (int i = 0; i < people->GetCount(); ++i) {
        T_kv_People* person = people->GetPeople(i);
        if (!person->x.IsNull() && person->x.Value() > length)
          errorList->AddError(
              Format(QStringLiteral("Позиция человека '%s' выходит за границы участка."), {person->Name()}), elFatal);
      }
      SyncWorkingPlot(false);
      // Read after the sync, so the sum covers the people as they are now arranged, each with
      // their own projection.
      total = people->GetTotalProjection();
    } else {
      // Without manual settings all people count alike: 40 people of 0.125 take 5. On a plot of 10
      // by 1 that is a share of 0.5 and passes; on 5 by 1 the share is 1, above the limit of 0.9.
      total = impl::ValueOr(PeopleProjection->GetDoubleIfShown(), 0) * count.Value();
    }
    const kvDouble width = WidthEdit->GetDoubleIfShown();
    const double area = length * impl::ValueOr(width, 0);
    // Mend: an empty or zero width or length is no division by zero: the people cannot
    // stand on such a plot.
    if (!(area > 0) || total / area > 0.9)
      errorList->AddSectionError(impl::SectionOf(PeopleCount),
                                 QStringLiteral("Суммарная проекция людей превышает площадь участка"), PeopleCount,
                                 elFatal);
    if (!width.IsNull()) {
      const double w = width.Value();
      // In manual mode each person wider than the plot gets a separate message; otherwise one
      // comparison with the common width is enough. A width equal to the plot's is accepted.
      if (manual) {
        for (int i = 0; i < people->GetCount(); ++i) {
          T_kv_People* person = people->GetPeople(i);
          const kvDouble a = person->GetA();
          if (!a.IsNull() && a.Value() > w)
            errorList->AddSectionError(
                impl::SectionOf(WidthEdit),
                Format(QStringLiteral("Ширина участка меньше меньше ширины человека %s %s м."), {person->Name(), a.ToText()}),
                WidthEdit, elFatal);
        }
      } else if (const kvDouble a = A->GetDoubleIfShown(); !a.IsNull() && a.Value() > w) {
        errorList->AddSectionError(impl::SectionOf(WidthEdit),
                                   QStringLiteral("Ширина участка меньше максимальной ширины людей на участке"),
                                   WidthEdit, elFatal);
      }
    }
  }
  const QString number = PlotName->GetText();
  if (T_kv_EteItPlot* plot = Plot())
    if (T_kv_PlotTable* table = plot->GetPlotTable())
      for (int i = 0; i < table->GetCount(); ++i) {
        T_kv_Plot* other = table->GetPlot(i);
        // The plot itself and plots already deleted do not count as duplicates, so keeping the
        // name or reusing a deleted plot's name is allowed. The search stops at the first match,
        // giving one message.
        if (other != plot && !other->IsDestroyedOrDeleted() && other->GetName() == number) {
          errorList->AddSectionError(impl::SectionOf(PlotName),
                                     QStringLiteral("В расчёте уже существует участок с наименованием '") + number + "'",
                                     PlotName, elFatal);
          break;
        }
      }
  // The answer covers the whole list, so entries from the base check, or ones already there before
  // the call, also make it false.
  return errorList->Count() == 0;
}

bool TFr_kv_PlotEdit::SaveToItem() {
  T_kv_EteItPlot* plot = Object().Checked<T_kv_EteItPlot>();
  T_kv_PlotTable* table = plot->GetPlotTable();
  // Takes the edited links over first, so that the adjustment of the input links at the end works
  // on the result.
  if (FLinkCopy && table && table->GetLinkTable()) table->GetLinkTable()->ApplyCopy(FLinkCopy.get());

  T_kv_PlotType* type = GetPlotType();
  // Must be read before SetPlotType below overwrites it; the handling of the links depends on
  // whether the type changed.
  const int oldType = plot->GetPlotType();
  const int newType = GetPlotTypeCode();
  plot->SetPlotType(newType);
  plot->SetName(PlotName->GetText());
  plot->SetWidth(WidthEdit->GetValue());
  // A type without a length stores 0 instead of the text left in its hidden field.
  plot->SetLength(PlotTypeHasLength(type) ? LengthEdit->GetValue() : kvDouble(0.0));
  plot->SetLadderLength(SlopingLength->GetValue());
  plot->SetLadderHeight(SlopingHeight->GetValue());

  if (PlotTypeHoldsPeople(type)) {
    T_kv_PeopleTable* people = FWorking->GetPeople();
    // the people page keeps the count and the working table together; away from it a count
    // typed since goes into the table, which may still be empty
    if (Pages->currentIndex() != PagePeoples)
      SyncWorkingPlot(false);
    else
      PeopleCount->SetText(QString::number(people->GetCount()));
    WritePeopleParams(plot);
    plot->SetPeopleCount(PeopleCount->GetIntSafe());
    // A ticked box alone is not enough: if nobody in the table has individual values, the plot is
    // saved as not manual.
    plot->set_peoples_manually = SetPeoplesManually->GetChecked() && people->HasIndividual();
    plot->GetPeople()->CopyItemsFrom(people);
  } else {
    plot->ClearPeople(true);
  }
  plot->MarkModified();

  // Read back from the plot after SetLength, so the links are fitted to the length stored and not
  // to the text.
  const double length = plot->GetLength().IsNull() ? 0 : plot->GetLength().Value();
  const TPlotLinkList inputs = plot->InputLinks();
  // After a change of type, an input link without a positive merge coordinate is moved to the
  // plot's full length: with length 10, null or 0 becomes 10 and 4 stays. For PTP_EMBRASURE the
  // links are only marked as modified.
  if (oldType != newType)
    for (TkvPlotLink* link : inputs) {
      if (newType == PTP_EMBRASURE)
        link->MarkModified();
      else if (link->GetMergeCoordinate().IsNull() || link->GetMergeCoordinate().Value() <= 0)
        link->SetMergeCoordinate(length);
    }
  // Applies even if the type stayed the same, because the plot may have become shorter: a
  // coordinate of 12 on a plot now 10 long is pulled back to 10. Null coordinates are left alone.
  if (newType != PTP_EMBRASURE)
    for (TkvPlotLink* link : inputs)
      if (!link->GetMergeCoordinate().IsNull() && link->GetMergeCoordinate().Value() > length)
        link->SetMergeCoordinate(length);
  return true;
}

void TFr_kv_PlotEdit::ReadOnlyChanged() {
  // This general pass has to come first, since the lines below make exceptions to it: the links
  // and the floor stay read-only even in an editable form, and the length stays locked while the
  // slope panel computes it.
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  PeoplesEdit->SetReadOnly(ReadOnly());
  LinksView->SetReadOnly(true);
  Layer->SetReadOnly(true);
  LengthEdit->SetReadOnly(FSlopedShown || ReadOnly());
}
