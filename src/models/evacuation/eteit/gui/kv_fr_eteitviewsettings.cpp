/*
 * Edits the display settings of a plots map: a column of check boxes, two numeric fields and a
 * choice of where the plot size text goes. The constructor records each check box with its getter
 * and setter in FFlags, and loading and saving simply walk that table. The numbers and the text
 * position are handled one by one. Saving writes everything, applies the settings once and then,
 * for a T_kv_EteIt_Map, has the map store them in its cache.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitviewsettings.h"

#include "graphics/engine/kv_gupdate.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kv_fr_eteitviewsettings_impl {

// The least element size the edit accepts.
constexpr double MinElementsSize = 0.001;

}  // namespace kv_fr_eteitviewsettings_impl

TFr_kv_PlotMapViewSettings::TFr_kv_PlotMapViewSettings(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  using S = TPlotsMapSettings;
  setObjectName(QStringLiteral("Fr_kv_PlotMapViewSettings"));
  // by the program's font factor: the frame itself keeps the editors' small font
  setFixedSize(KvScaled(540), KvScaled(481));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // the rows scroll rather than clip at a large font in the fixed frame
  auto* scroller = new QScrollArea(this);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  outer->addWidget(scroller);
  auto* page = new QWidget(scroller);
  auto* rows = new QVBoxLayout(page);
  rows->setContentsMargins(KvScaledMargins(4, 4, 4, 4, this));
  rows->setSpacing(KvScaled(1, this));
  scroller->setWidget(page);

  std::vector<TFr_kv_CustomEditor*> editors;
  // Creates the box, adds it as the next row and registers it twice: in editors for the common
  // title width and in FFlags for loading and saving. A new flag therefore needs one call here and
  // no change elsewhere in this class's load and save code.
  auto addBox = [&](TFr_kv_CheckBox*& box, const char* name, const char* title, bool (S::*get)() const,
                    void (S::*set)(bool)) {
    box = new TFr_kv_CheckBox(page);
    box->setObjectName(QString::fromLatin1(name));
    box->SetTitle(QString::fromUtf8(title));
    rows->addWidget(box);
    editors.push_back(box);
    FFlags.push_back({box, get, set});
  };
  // Numeric fields are not entered in FFlags, so each needs its own lines in LoadFromObject and
  // SaveToObject.
  auto addEdit = [&](TFr_kv_Edit*& edit, const char* name, const char* title) {
    edit = new TFr_kv_Edit(page);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetTitle(QString::fromUtf8(title));
    edit->SetValueKind(2);
    rows->addWidget(edit);
    editors.push_back(edit);
  };
  addBox(ShowLinks, "ShowLinks", "Отображать связи участков:", &S::GetShowLinks, &S::SetShowLinks);
  addBox(ShowPlotError, "ShowPlotError", "Подсвечивать участки с ошибками:", &S::GetShowPlotError, &S::SetShowPlotError);
  addBox(ShowEvacuationTime, "ShowEvacuationTime", "Отображать время эвакуации:", &S::GetShowEvacuationTime,
         &S::SetShowEvacuationTime);
  addBox(ShowEvacuatedPeoplesCount, "ShowEvacuatedPeoplesCount", "Отображать количество людей проходящих через участок:",
         &S::GetShowEvacuatedPeoplesCount, &S::SetShowEvacuatedPeoplesCount);
  addBox(ShowPeoplesCount, "ShowPeoplesCount", "Отображать количество людей на участке:", &S::GetShowPeoplesCount,
         &S::SetShowPeoplesCount);
  addBox(ShowEvacuationPaths, "ShowEvacuationPaths", "Отображать эвакуационные пути:", &S::GetShowEvacuationPaths,
         &S::SetShowEvacuationPaths);
  addEdit(ElementsSize, "ElementsSize", "Размер визуальных элементов:");
  addBox(ShowOutputArrow, "ShowOutputArrow", "Отображать направление движения:", &S::GetShowOutputArrow,
         &S::SetShowOutputArrow);
  addBox(ShowPlotBounds, "ShowPlotBounds", "Отображать мнимые участки:", &S::GetShowPlotBounds, &S::SetShowPlotBounds);
  addBox(ShowImages, "ShowImages", "Отображать подложки:", &S::GetShowImages, &S::SetShowImages);
  addBox(ShowPlotSize, "ShowPlotSize", "Отображать размеры участков:", &S::GetShowPlotSize, &S::SetShowPlotSize);

  PlotSizeLayout = new QGroupBox(QStringLiteral("Расположение текста размера:"), page);
  PlotSizeLayout->setObjectName(QStringLiteral("PlotSizeLayout"));
  auto* buttons = new QHBoxLayout(PlotSizeLayout);
  // The buttons share the group box as parent, and Qt makes radio buttons with one parent exclude
  // each other.
  auto addRadio = [&](QRadioButton*& button, const char* name, const char* caption) {
    button = new QRadioButton(QString::fromUtf8(caption), PlotSizeLayout);
    button->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(button);
  };
  addRadio(PlotSizeLayoutTop, "PlotSizeLayoutTop", "Снаружи участка");
  addRadio(PlotSizeLayoutCenter, "PlotSizeLayoutCenter", "На линиях участка");
  addRadio(PlotSizeLayoutBottom, "PlotSizeLayoutBottom", "Внутри участка");
  buttons->addStretch(1);
  rows->addWidget(PlotSizeLayout);

  addBox(ShowPlotSquare, "ShowPlotSquare", "Отображать площадь участков:", &S::GetShowPlotSquare, &S::SetShowPlotSquare);
  addEdit(HatchingCoof, "HatchingCoof", "Коэффициент шага штриховки участков:");
  addBox(ShowHatching, "ShowHatching", "Отображать штриховку элементов:", &S::GetShowHatching, &S::SetShowHatching);
  addBox(ShowOutputWidth, "ShowOutputWidth", "Отображать ширину перехода", &S::GetShowOutputWidth,
         &S::SetShowOutputWidth);
  addBox(ShowEteItInSalvation, "ShowEteItInSalvation", "Отображать индивидуально-поточную модель в модели спасения:",
         &S::GetShowEteItInSalvation, &S::SetShowEteItInSalvation);
  addBox(ShowSalvationInEteIt, "ShowSalvationInEteIt", "Отображать модель спасения в индивидуально-поточной модели:",
         &S::GetShowSalvationInEteIt, &S::SetShowSalvationInEteIt);
  addBox(ShowIcomDisabledMan, "ShowIcomDisabledMan", "Отображать знак МГН:", &S::GetShowIcomDisabledMan,
         &S::SetShowIcomDisabledMan);
  rows->addStretch(1);

  int titles = 0;
  // Measured only after the last editor exists, since the widest caption decides the width of all.
  for (TFr_kv_CustomEditor* editor : editors) titles = std::max(titles, editor->FitCaptionWidth(-1));
  for (TFr_kv_CustomEditor* editor : editors) editor->SetTitleWidth(titles);
  connect(ShowPlotSize->CheckBox(), &QCheckBox::toggled, this, [this] { ShowPlotSizeCheckBoxClick(); });
}

// The edited object is only a holder of the settings, so they are fetched through it on each call
// and not kept in a field. Both steps check the class.
TPlotsMapSettings* TFr_kv_PlotMapViewSettings::Settings() const {
  auto* target = Object().Checked<TkvPlotsMapSettingsTarget>();
  return CheckObjectClass<TPlotsMapSettings>(target->Settings());
}

// The numbers must match those LoadFromObject reads: 1 for the top button, 2 for the centre, 3 for
// the bottom and 0 when none is checked.
int TFr_kv_PlotMapViewSettings::SizeLayout() const {
  if (PlotSizeLayoutTop->isChecked()) return 1;
  if (PlotSizeLayoutCenter->isChecked()) return 2;
  if (PlotSizeLayoutBottom->isChecked()) return 3;
  return 0;
}

// Only the enabled state changes. The checked button stays checked, so the chosen position is
// still saved while the size text is switched off.
void TFr_kv_PlotMapViewSettings::EnableSizeLayout() {
  const bool on = ShowPlotSize->GetChecked();
  for (QRadioButton* button : {PlotSizeLayoutTop, PlotSizeLayoutCenter, PlotSizeLayoutBottom}) button->setEnabled(on);
}

// The toggled signal also comes when code changes the box. During loading the buttons are not set
// yet, and LoadFromObject enables them itself at its end.
void TFr_kv_PlotMapViewSettings::ShowPlotSizeCheckBoxClick() {
  if (!Loading()) EnableSizeLayout();
}

void TFr_kv_PlotMapViewSettings::LoadFromObject() {
  TPlotsMapSettings* settings = Settings();
  for (const TFlag& flag : FFlags) flag.Box->SetChecked((settings->*flag.Get)());
  kvDouble size(settings->GetElementsSize());
  // The limit travels with the value handed to the edit and includes the bound itself: 0.001 is
  // accepted, 0.0009 is not. The hatching factor gets no such limit here.
  TDoubleLimits* limits = size.GetLimits(true);
  limits->LowerInclusive = true;
  limits->SetLower(kv_fr_eteitviewsettings_impl::MinElementsSize);
  ElementsSize->SetDoubleValue(size);
  ElementsSize->SetRequired(true);
  HatchingCoof->SetDoubleValue(settings->GetHatchingCoof());
  const int layout = settings->SizeAlignment().Layout;
  // A number outside 1 to 3 checks no button, and saving then stores 0: a layout of 5 would come
  // back as 0 even if the user touched nothing.
  const QRadioButton* checked = layout == 1   ? PlotSizeLayoutTop
                                : layout == 2 ? PlotSizeLayoutCenter
                                : layout == 3 ? PlotSizeLayoutBottom
                                              : nullptr;
  // none checked for 0: the buttons' exclusive rule keeps a checked one, so it is off meanwhile
  for (QRadioButton* button : {PlotSizeLayoutTop, PlotSizeLayoutCenter, PlotSizeLayoutBottom}) {
    button->setAutoExclusive(false);
    button->setChecked(button == checked);
    button->setAutoExclusive(true);
  }
  // Called directly because the handler is silent during loading, and because toggled is not sent
  // when the box already had the loaded state.
  EnableSizeLayout();
}

bool TFr_kv_PlotMapViewSettings::SaveToObject() {
  TPlotsMapSettings* settings = Settings();
  TkvPlotsMap* map = settings->GetPlotsMap();
  // Collects all writes in one function so that they can run with or without a map.
  auto write = [&] {
    for (const TFlag& flag : FFlags) (settings->*flag.Set)(flag.Box->GetChecked());
    // An empty field leaves the stored number as it was; it does not write zero. The same holds
    // for the hatching factor below.
    if (const kvDouble size = ElementsSize->GetDouble(); !size.IsNull()) settings->SetElementsSize(size.Value());
    if (const kvDouble step = HatchingCoof->GetDouble(); !step.IsNull()) settings->SetHatchingCoof(step.Value());
    settings->SizeAlignment().Layout = SizeLayout();
    // Comes after all the assignments, so that the settings are applied once with the complete new
    // set and not with a mixture of old and new values.
    settings->Apply();
  };
  // Settings may have no map; then the writes run directly, as there is nothing to bracket with an
  // update.
  if (map)
    KvInUpdate(*map, write);
  else
    write();
  // The cast gives null for a missing map as well as for a map of another class, so both skip the
  // cache. It has to follow the write, or the old values would be stored.
  if (auto* eteit = dynamic_cast<T_kv_EteIt_Map*>(map)) eteit->SaveSettingsToCache();
  return true;
}

void TFr_kv_PlotMapViewSettings::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  // Disabling the group box blocks its three buttons together, whatever their own state. Qt
  // remembers a button that was disabled by itself, so enabling the box again does not override
  // what EnableSizeLayout decided.
  PlotSizeLayout->setEnabled(!ReadOnly());
}
