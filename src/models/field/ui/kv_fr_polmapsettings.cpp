#include "models/field/ui/kv_fr_polmapsettings.h"

#include "core/gui/kv_appgui.h"
#include "core/kv_application.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/field/graphic/kv_polmapsettings.h"
#include "models/field/primitives/kv_polconsts.h"
#include "platform/sysutils.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kv_fr_polmapsettings_impl {

using TSetOf = TkvPolMapOptionSet* (*)(TkvPolMapSettings*);

TkvPolMapOptionSet* ObjectKindsOf(TkvPolMapSettings* s) { return &s->ObjectKinds(); }
TkvPolMapOptionSet* NameKindsOf(TkvPolMapSettings* s) { return &s->NameKinds(); }
TkvPolMapOptionSet* SizeKindsOf(TkvPolMapSettings* s) { return &s->SizeKinds(); }
TkvPolMapOptionSet* HatchKindsOf(TkvPolMapSettings* s) { return &s->HatchKinds(); }

const QString DefaultScale = QStringLiteral("1.0");

// Validation keeps the edits filled; an edit emptied without it counts as the default.
double ScaleOf(TFr_kv_CheckBoxedEdit* edit) {
  const kvDouble value = edit->GetDouble();
  return value.IsNull() ? 1.0 : value.Value();
}

// The value's limits travel with it into the edit; every scale must be given.
void ShowScale(TFr_kv_CheckBoxedEdit* edit, double scale, bool notBelowZero) {
  kvDouble value(scale);
  if (notBelowZero) {
    TDoubleLimits* limits = value.GetLimits(true);
    limits->LowerInclusive = true;
    limits->SetLower(0);
  }
  edit->SetDoubleValue(value);
  edit->SetRequired(true);
}

// Every title of the page as wide as the widest.
void AlignTitles(QWidget* page) {
  int width = 0;
  const auto editors = page->findChildren<TFr_kv_CustomEditor*>();
  for (TFr_kv_CustomEditor* editor : editors) width = std::max(width, editor->FitCaptionWidth(-1));
  for (TFr_kv_CustomEditor* editor : editors) editor->SetTitleWidth(width);
}

}  // namespace kv_fr_polmapsettings_impl

// ---------------------------------------------------------------- TFr_kv_PolMapSettingsEdit

TFr_kv_PolMapSettingsEdit::TFr_kv_PolMapSettingsEdit(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  using namespace kv_fr_polmapsettings_impl;
  setObjectName(QStringLiteral("Fr_kv_PolMapSettingsEdit"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  layout->addWidget(Pages);

  QWidget* page = AddPage("Объекты");
  const struct {
    TFr_kv_CheckBox** Box;
    const char* Name;
    const char* Title;
    TSetOf Set;
    int32_t Bit;
  } boxes[] = {
      {&ShowObjectRoom, "ShowObjectRoom", "Отображать помещения:", ObjectKindsOf, pkfRoom},
      {&ShowObjectEmbrasure, "ShowObjectEmbrasure", "Отображать проёмы:", ObjectKindsOf, pkfEmbrasure},
      {&ShowObjectRemVolume, "ShowObjectRemVolume", "Отображать удалённые объёмы:", ObjectKindsOf, pkfRemVolume},
      {&ShowObjectPlot, "ShowObjectPlot", "Отображать участки замера:", ObjectKindsOf, pkfPlot},
      {&ShowObjectVent, "ShowObjectVent", "Отображать вентиляции:", ObjectKindsOf, pkfVentilation},
      {&ShowObjectSensor, "ShowObjectSensor", "Отображать извещатели:", ObjectKindsOf, pkfSensor},
      {&ShowObjectUserGraphic, "ShowObjectUserGraphic", "Отображать рамки:", ObjectKindsOf, pkfUser},
      {&ShowObjectImage, "ShowObjectImage", "Отображать подложки:", ObjectKindsOf, pkfImages},
      {&ShowObjectFirePlane, "ShowObjectFirePlane", "Отображать плоскость пожара:", ObjectKindsOf, pkfFirePlane},
      {&CheckAllObjects, "CheckAllObjects", "Отметить/снять всё:", nullptr, 0},
      {&ShowNames, "ShowNames", "Отметить/снять всё:", nullptr, 0},
      {&ShowNameVent, "ShowNameVent", "Отображать наименования вентиляций:", NameKindsOf, pkfVentilation},
      {&ShowNamePlot, "ShowNamePlot", "Отображать наименования участков замера:", NameKindsOf, pkfPlot},
      {&ShowNameRemVolume, "ShowNameRemVolume", "Отображать наименования удалённых объёмов:", NameKindsOf,
       pkfRemVolume},
      {&ShowNameEmbrasure, "ShowNameEmbrasure", "Отображать наименования проёмов:", NameKindsOf, pkfEmbrasure},
      {&ShowNameRoom, "ShowNameRoom", "Отображать наименования помещений:", NameKindsOf, pkfRoom},
      {&ShowSize, "ShowSize", "Отметить/снять всё:", nullptr, 0},
      {&ShowSizeVent, "ShowSizeVent", "Отображать размеры вентиляций:", SizeKindsOf, pkfVentilation},
      {&ShowSizePlot, "ShowSizePlot", "Отображать размеры участков замера:", SizeKindsOf, pkfPlot},
      {&ShowSizeRemVolume, "ShowSizeRemVolume", "Отображать размеры удалённых объёмов:", SizeKindsOf, pkfRemVolume},
      {&ShowSizeEmbrasure, "ShowSizeEmbrasure", "Отображать размеры проёмов:", SizeKindsOf, pkfEmbrasure},
      {&ShowSizeRoom, "ShowSizeRoom", "Отображать размеры помещений:", SizeKindsOf, pkfRoom},
      {&ShowSizeFirePlane, "ShowSizeFirePlane", "Отображать размеры плоскости пожара", SizeKindsOf, pkfFirePlane},
      {&ShowHatching, "ShowHatching", "Отметить/снять всё:", nullptr, 0},
      {&ShowHatchingVent, "ShowHatchingVent", "Отображать штриховку вентиляций:", HatchKindsOf, pkfVentilation},
      {&ShowHatchingPlot, "ShowHatchingPlot", "Отображать штриховку участков замера:", HatchKindsOf, pkfPlot},
      {&ShowHatchingFirePlane, "ShowHatchingFirePlane", "Отображать штриховку плоскости пожара", HatchKindsOf,
       pkfFirePlane},
  };
  // the check-all box of the names, sizes and hatching pages opens its page
  const char* opensPage[] = {"Наименования", "Размеры", "Штриховка"};
  int opened = 0;
  for (const auto& b : boxes) {
    const bool checkAll = !b.Set;
    if (checkAll && b.Box != &CheckAllObjects) page = AddPage(opensPage[opened++]);
    *b.Box = AddBox(page, b.Name, b.Title);
    if (checkAll)
      AddCheckAll(page, *b.Box);
    else
      FBits.push_back({*b.Box, b.Set, b.Bit});
  }

  page = AddPage("Масштаб элементов");
  Scale = AddScale(page, "Scale", "Масштаб визуальных элементов:");
  ScaleFirePoint = AddScale(page, "ScaleFirePoint", "Масштаб знака точки пожара:");
  ScaleVentilation = AddScale(page, "ScaleVentilation", "Масштаб знака горизонтальной вентиляции:");
  HatchingScale = AddScale(page, "HatchingScale", "Масштаб штриховки:");
  for (int i = 0; i < Pages->count(); ++i) AlignTitles(static_cast<QScrollArea*>(Pages->widget(i))->widget());
}

TFr_kv_PolMapSettingsEdit::~TFr_kv_PolMapSettingsEdit() = default;

QWidget* TFr_kv_PolMapSettingsEdit::AddPage(const char* caption) {
  // a page scrolls rather than growing the dialog past its size at a large font
  auto* scroller = new QScrollArea(Pages);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  auto* page = new QWidget(scroller);
  auto* rows = new QVBoxLayout(page);
  rows->setSpacing(KvScaled(2, this));
  rows->addStretch(1);
  scroller->setWidget(page);
  Pages->addTab(scroller, QString::fromUtf8(caption));
  return page;
}

TFr_kv_CheckBox* TFr_kv_PolMapSettingsEdit::AddBox(QWidget* page, const char* name, const char* title) {
  auto* box = new TFr_kv_CheckBox(page);
  box->setObjectName(QString::fromLatin1(name));
  box->SetTitle(QString::fromUtf8(title));
  auto* rows = static_cast<QVBoxLayout*>(page->layout());
  rows->insertWidget(rows->count() - 1, box);
  connect(box->CheckBox(), &QCheckBox::stateChanged, this, [this, box] { BoxChanged(box); });
  return box;
}

TFr_kv_CheckBoxedEdit* TFr_kv_PolMapSettingsEdit::AddScale(QWidget* page, const char* name, const char* title) {
  auto* edit = new TFr_kv_CheckBoxedEdit(page);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetTitle(QString::fromUtf8(title));
  edit->SetValueKind(2);
  edit->SetRequired(true);
  edit->SetDefaultValueApply(kv_fr_polmapsettings_impl::DefaultScale, true);
  auto* rows = static_cast<QVBoxLayout*>(page->layout());
  rows->insertWidget(rows->count() - 1, edit);
  return edit;
}

void TFr_kv_PolMapSettingsEdit::AddCheckAll(QWidget* page, TFr_kv_CheckBox* box) { FPages.push_back({page, box}); }

const TFr_kv_PolMapSettingsEdit::TPage* TFr_kv_PolMapSettingsEdit::PageOf(const TFr_kv_CheckBox* box) const {
  for (const TPage& page : FPages)
    if (page.Panel->isAncestorOf(box)) return &page;
  return nullptr;
}

void TFr_kv_PolMapSettingsEdit::BoxChanged(TFr_kv_CheckBox* box) {
  const TPage* page = PageOf(box);
  if (!page) return;
  if (box == page->CheckAll)
    CheckAllChanged(box, *page);
  else if (FDistributing == 0)
    UpdateCheckAll(box);
}

void TFr_kv_PolMapSettingsEdit::CheckAllChanged(TFr_kv_CheckBox* box, const TPage& page) {
  // only the user's click spreads: a box set by the program or by the load does not
  if (FFilling || Loading() || box->IsUpdating()) return;
  const bool checked = box->GetChecked();
  ++FDistributing;
  try {
    for (TFr_kv_CheckBox* other : page.Panel->findChildren<TFr_kv_CheckBox*>())
      if (other != box) other->SetChecked(checked);
  } catch (...) {
    --FDistributing;
    throw;
  }
  --FDistributing;
}

void TFr_kv_PolMapSettingsEdit::UpdateCheckAll(TFr_kv_CheckBox* box) {
  const TPage* page = PageOf(box);
  if (!page) return;
  int count = 0, checked = 0;
  for (TFr_kv_CheckBox* other : page->Panel->findChildren<TFr_kv_CheckBox*>()) {
    if (other == page->CheckAll) continue;
    ++count;
    if (other->GetChecked()) ++checked;
  }
  page->CheckAll->SetState(checked == 0 ? Qt::Unchecked : checked == count ? Qt::Checked : Qt::PartiallyChecked);
}

TkvPolMapSettings* TFr_kv_PolMapSettingsEdit::Settings() const {
  auto* target = Object().Checked<TkvPolMapSettingsTarget>();
  return CheckObjectClass<TkvPolMapSettings>(target->Settings());
}

void TFr_kv_PolMapSettingsEdit::LoadFromObject() {
  TkvPolMapSettings* settings = Settings();
  const bool filling = FFilling;
  FFilling = true;
  try {
    using kv_fr_polmapsettings_impl::ShowScale;
    ShowScale(Scale, settings->GetScale(), true);
    ShowScale(ScaleFirePoint, settings->Scales().GetFirePoint(), false);
    ShowScale(ScaleVentilation, settings->Scales().GetVentilation(), false);
    ShowScale(HatchingScale, settings->Scales().GetHatching(), true);
    for (const TBoxBit& b : FBits) b.Box->SetChecked(b.Set(settings)->Contains(b.Bit));
    for (const TPage& page : FPages) UpdateCheckAll(page.CheckAll);
  } catch (...) {
    FFilling = filling;
    throw;
  }
  FFilling = filling;
}

void TFr_kv_PolMapSettingsEdit::ApplyTo(TkvPolMapSettings* settings) {
  using kv_fr_polmapsettings_impl::ScaleOf;
  KvInUpdate(*settings, [&] {
    TkvPolMapOptionSet& display = settings->Display();
    display.Include(pmsNames, ShowNames->GetChecked());
    display.Include(pmsSizes, ShowSize->GetChecked());
    display.Include(pmsHatching, ShowHatching->GetChecked());
    settings->SetScale(ScaleOf(Scale));
    settings->Scales().SetHatching(ScaleOf(HatchingScale));
    settings->Scales().SetFirePoint(ScaleOf(ScaleFirePoint));
    settings->Scales().SetVentilation(ScaleOf(ScaleVentilation));
    for (const TBoxBit& b : FBits) b.Set(settings)->Include(b.Bit, b.Box->GetChecked());
  });
}

bool TFr_kv_PolMapSettingsEdit::SaveToObject() {
  TkvPolMapSettings* settings = Settings();
  ApplyTo(settings);
  settings->SaveToCache();
  return true;
}

bool TFr_kv_PolMapSettingsEdit::SaveAsDefault() {
  if (!Save(true)) return false;
  Settings()->SaveAsDefault();
  return true;
}

void TFr_kv_PolMapSettingsEdit::ReadOnlyChanged() { SetDynamicControlsReadOnly(this, ReadOnly(), true); }

// ---------------------------------------------------------------- Tf_kv_PolMapSettingsDialog

Tf_kv_PolMapSettingsDialog::Tf_kv_PolMapSettingsDialog(QWidget* parent) : T_kv_Form(parent) {
  setObjectName(QStringLiteral("f_kv_PolMapSettingsDialog"));
  setWindowTitle(QStringLiteral("Отображение элементов чертежа"));
  resize(KvScaled(848, this), KvScaled(317, this));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Editor = new TFr_kv_PolMapSettingsEdit(this);
  layout->addWidget(Editor, 1);
  Buttons = new TFr_kv_ButtonsYesNo2(this);
  Buttons->setObjectName(QStringLiteral("Buttons"));
  Buttons->BtnYes->setText(QStringLiteral("ОК"));
  Buttons->BtnYes2->setText(QStringLiteral("Сохранить как настройки по умолчанию"));
  layout->addWidget(Buttons);
  connect(Buttons->BtnYes, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(Buttons->BtnYes2, &QPushButton::clicked, this, [this] { SaveAsDefaultClick(); });
  connect(Buttons->BtnNo, &QPushButton::clicked, this, [this] { reject(); });
}

Tf_kv_PolMapSettingsDialog::~Tf_kv_PolMapSettingsDialog() {
  // the frame lets go of the target before it goes
  Editor->SetObject(nullptr);
}

bool Tf_kv_PolMapSettingsDialog::Execute(TkvPolMapSettings* settings) {
  if (!settings) return false;
  const QString key = QString::fromLatin1(metaObject()->className());
  TkvApplication* app = KvApplicationIfExists();
  FCentre = !app || !RestoreFormPlacement(*app, key, this);
  FTarget = std::make_unique<TkvPolMapSettingsTarget>(settings);
  Editor->SetObject(FTarget.get());
  const int result = exec();
  if (app) SaveFormPlacement(*app, key, this);
  Editor->SetObject(nullptr);
  FTarget.reset();
  return result == ResultYes;
}

void Tf_kv_PolMapSettingsDialog::showEvent(QShowEvent* event) {
  T_kv_Form::showEvent(event);
  // on the screen's centre even when wider than the screen; the frame is known by now
  if (!std::exchange(FCentre, false)) return;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  move(frame.topLeft());
}

void Tf_kv_PolMapSettingsDialog::OkClick() {
  // a failing save is shown here: it must not cross the event loop
  try {
    if (Editor->Save(true)) done(ResultYes);
  } catch (const std::exception& e) {
    ShowErrorListCaption(windowTitle(), ExceptionMessage(e));
  }
}

void Tf_kv_PolMapSettingsDialog::SaveAsDefaultClick() {
  try {
    if (Editor->SaveAsDefault()) done(ResultYes);
  } catch (const std::exception& e) {
    ShowErrorListCaption(windowTitle(), ExceptionMessage(e));
  }
}

bool EditPolMapSettings(TkvPolMapSettings* settings) {
  Tf_kv_PolMapSettingsDialog dialog;
  return dialog.Execute(settings);
}
