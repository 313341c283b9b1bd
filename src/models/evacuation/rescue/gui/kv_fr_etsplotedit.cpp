/*
 * Builds two editor dialogs on the shared item editor base: one for a person's name, one for a
 * rescue start plot with a parameters page and two people lists. LoadFromItem fills the fields
 * from the plot and copies its people and staff into two working tables, which the list pages show
 * and change. Synchronize brings the typed counts and the tables into agreement on a page switch,
 * before checking and before saving. The plot itself is written only in SaveToItem, so until then
 * all edits stay in the dialog.
 */
#include "models/evacuation/rescue/gui/kv_fr_etsplotedit.h"

#include <QLineEdit>
#include <QComboBox>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/kv_errorlist.h"
#include "models/evacuation/rescue/kv_etsitems.h"
#include "models/evacuation/rescue/kv_etspeople.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_etsplotedit_impl {

// Minimum width of the caption column before scaling; the constructor widens it when a caption
// needs more room.
constexpr int kPlotTitleWidth = 430;

// Fills a tab page with a people list, used for both staff and non-mobile people. The view gets no
// table here: the constructor attaches one after opening it, so the view is not ready for use on
// return.
TFr_kv_DataBaseTableView* MakePeopleView(QWidget* tab, const QString& name) {
  auto* rows = new QVBoxLayout(tab);
  rows->setContentsMargins(0, 0, 0, 0);
  auto* view = new TFr_kv_DataBaseTableView(tab);
  view->setObjectName(name);
  for (TkvToolButton* button : {view->BtnRefresh, view->BtnCopy, view->BtnPaste}) button->hide();
  view->GetGrid()->Columns()->AddCaption(QStringLiteral("Имя"))->SetAutoSize(casBoth);
  // The editor is named by its meta-object, and QMetaObject can only construct a class through a
  // constructor marked Q_INVOKABLE, as this editor's is. Dropping that mark would still compile.
  view->EditorClass = &TFr_kv_SalvationPeopleEdit::staticMetaObject;
  view->EditCaptions[1] = QStringLiteral("Добавление человека");
  view->EditCaptions[2] = QStringLiteral("Редактирование параметров человека");
  view->EditCaptions[3] = QStringLiteral("Просмотр параметров человека");
  // Exactly one cell is added per row, to match the single name column above; another column needs
  // another cell here.
  view->OnLoadItemData = [](QObject*, TkvDBItem* item, TGridItemStrings* cells) { cells->Add(item->GetName()); };
  rows->addWidget(view);
  return view;
}

// Reads an integer field, with null taken as 0. For a count field this means that a null value
// empties the matching list at the next Synchronize.
int PlotIntOf(const TFr_kv_Edit* edit) {
  const kvInt value = edit->GetIntSafe();
  return value.IsNull() ? 0 : value.Value();
}

}  // namespace kv_fr_etsplotedit_impl

using namespace kv_fr_etsplotedit_impl;

// ---------------------------------------------------------------- person

TFr_kv_SalvationPeopleEdit::TFr_kv_SalvationPeopleEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_SalvationPeopleEdit"));
  NameEdit = new TFr_kv_Edit(ContainerWidget());
  NameEdit->setObjectName(QStringLiteral("NameEdit"));
  NameEdit->SetTitle(QStringLiteral("Имя:"));
  NameEdit->SetRequired(true);
  ContainerRows()->addWidget(NameEdit);
  resize(KvScaled(400, this), KvScaled(80, this));
}

void TFr_kv_SalvationPeopleEdit::LoadFromItem() { NameEdit->SetText(Object().Checked<TkvPeople>()->GetName()); }

bool TFr_kv_SalvationPeopleEdit::SaveToItem() {
  Object().Checked<TkvPeople>()->SetName(NameEdit->GetText());
  return true;
}

// ---------------------------------------------------------------- plot

TFr_kv_SalvationPlotEdit::TFr_kv_SalvationPlotEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  setObjectName(QStringLiteral("Fr_kv_SalvationPlotEdit"));
  // the pages take the frame; the parameters go into the scroll box on the first page
  Pages = new QTabWidget(this);
  Pages->setObjectName(QStringLiteral("Pages"));
  // The base class has placed the container directly in the frame. It is taken out of that layout
  // so the tabs can fill the frame, and is added to the first page's layout below, which also
  // makes that page its parent.
  layout()->removeWidget(Container());
  layout()->addWidget(Pages);
  TabParams = new QWidget(Pages);
  TabParams->setObjectName(QStringLiteral("TabParams"));
  auto* paramRows = new QVBoxLayout(TabParams);
  paramRows->setContentsMargins(0, 0, 0, 0);
  paramRows->addWidget(Container());
  TabPersonal = new QWidget(Pages);
  TabPersonal->setObjectName(QStringLiteral("TabPersonal"));
  TabPeoples = new QWidget(Pages);
  TabPeoples->setObjectName(QStringLiteral("TabPeoples"));
  Pages->addTab(TabParams, QStringLiteral("Параметры участка"));
  Pages->addTab(TabPersonal, QStringLiteral("Персонал"));
  Pages->addTab(TabPeoples, QStringLiteral("Немобильные люди"));
  PersonalTableView = MakePeopleView(TabPersonal, QStringLiteral("PersonalTableView"));
  PeoplesTableView = MakePeopleView(TabPeoples, QStringLiteral("PeoplesTableView"));

  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  rows->setSpacing(0);
  std::vector<TFr_kv_CustomEditor*> titled;
  // Adds an editor to the column and records it in titled, so its caption takes part in the common
  // width below. The kind is 0 for the name, 1 for the fields handled as integers and 2 for the
  // times in minutes. It returns the pointer with its own type, so one lambda serves both plain
  // and check-boxed edits.
  const auto edit = [&](auto* editor, const QString& name, const QString& title, int kind) {
    editor->setObjectName(name);
    editor->SetTitle(title);
    editor->SetValueKind(kind);
    rows->addWidget(editor);
    titled.push_back(editor);
    return editor;
  };
  NameEdit = edit(new TFr_kv_Edit(content), QStringLiteral("NameEdit"),
                  QStringLiteral("Наименование участка начала спасения:"), 0);
  NameEdit->SetRequired(true);
  // The combo box is set up by hand because it gets no value kind; it must still be pushed into
  // titled, or its caption would not line up with the others.
  PathItems = new TFr_kv_ComboBox(content);
  PathItems->setObjectName(QStringLiteral("PathItems"));
  PathItems->SetTitle(QStringLiteral("Путь спасения:"));
  PathItems->SetDropDownList(true);
  PathItems->ComboBox()->setMaxVisibleItems(20);
  rows->addWidget(PathItems);
  titled.push_back(PathItems);
  PersonalCount = edit(new TFr_kv_Edit(content), QStringLiteral("PersonalCount"),
                       QStringLiteral("Количество персонала (N_перс), чел.:"), 1);
  PersonalCount->setToolTip(QStringLiteral("Количество персонала должно быть кратно двум"));
  PeoplesCount = edit(new TFr_kv_Edit(content), QStringLiteral("PeoplesCount"),
                      QStringLiteral("Количество немобильных людей (N_нм), чел:"), 1);
  TimeLaying = edit(new TFr_kv_CheckBoxedEdit(content), QStringLiteral("TimeLaying"),
                    QStringLiteral("Время укладывания человека на носилки (t_1), мин:"), 2);
  // In minutes, so 0.15 is 9 seconds.
  TimeLaying->SetDefaultValue(QStringLiteral("0.15"));
  TimeShifting = edit(new TFr_kv_CheckBoxedEdit(content), QStringLiteral("TimeShifting"),
                      QStringLiteral("Время перекладывания человека с носилок на подготовленную поверхность (t_2),  мин:"),
                      2);
  TimeShifting->SetDefaultValue(QStringLiteral("0.15"));
  FloorNumber =
      edit(new TFr_kv_Edit(content), QStringLiteral("FloorNumber"), QStringLiteral("Номер этажа (Для отчёта):"), 1);
  MaxRunCount = edit(new TFr_kv_Edit(content), QStringLiteral("MaxRunCount"),
                     QStringLiteral("Максимальное количество рейсов (N_рейс,max), шт.:"), 1);
  AllowableRunCount = edit(new TFr_kv_Edit(content), QStringLiteral("AllowableRunCount"),
                           QStringLiteral("Максимально допустимое количество рейсов (N_рейс,доп), шт.:"), 1);
  // Both run counts are results, calculated by CountsChanged and FloorNumberEditChange, and are
  // not for typing. The allowable one starts hidden and appears once a floor number other than 0
  // is set.
  MaxRunCount->SetReadOnly(true);
  AllowableRunCount->SetReadOnly(true);
  AllowableRunCount->hide();
  rows->addStretch(1);
  // All captions get the width of the widest one plus 6 pixels, but no less than the scaled
  // minimum. With a minimum of 430, a caption 500 pixels wide gives 506 for every editor, while
  // captions up to 424 leave it at 430.
  int titleWidth = KvScaled(kPlotTitleWidth, this);
  for (TFr_kv_CustomEditor* editor : titled)
    titleWidth = std::max(titleWidth, editor->Title()->fontMetrics().horizontalAdvance(editor->GetTitle()) + 6);
  for (TFr_kv_CustomEditor* editor : titled) editor->SetTitleWidth(titleWidth);

  // The working copies exist and are open before the views receive them, and before the signals
  // below can reach Synchronize, which uses both without a null check.
  FPeoples = new TkvEtsPeopleTable(this);
  FStaff = new TkvEtsPersonalsTable(this);
  FPeoples->Open(false);
  FStaff->Open(false);
  PeoplesTableView->SetTable(FPeoples);
  PersonalTableView->SetTable(FStaff);

  // textChanged also fires when code changes the text. That is how the maximum run count follows
  // people added on a list page: Synchronize writes the new count and CountsChanged runs.
  connect(PeoplesCount->Edit(), &QLineEdit::textChanged, this, [this] { CountsChanged(); });
  connect(PersonalCount->Edit(), &QLineEdit::textChanged, this, [this] { CountsChanged(); });
  connect(FloorNumber->Edit(), &QLineEdit::textChanged, this, [this] { FloorNumberEditChange(); });
  // Connected after the pages are added, since QTabWidget already emits currentChanged for its
  // first tab.
  connect(Pages, &QTabWidget::currentChanged, this, [this](int index) { PagesChanged(index); });
  resize(titleWidth + KvScaled(260, this), KvScaled(330, this));
}

void TFr_kv_SalvationPlotEdit::LoadFromItem() {
  auto* plot = Object().Checked<TkvEtsPlot>();
  NameEdit->SetText(plot->GetName());
  PeoplesCount->SetIntValue(kvInt(plot->GetPeoples()->GetCount()));
  PersonalCount->SetIntValue(kvInt(plot->GetStaff()->GetCount()));
  FloorNumber->SetIntValue(plot->GetFloor());
  TimeLaying->SetDoubleValue(plot->GetTimeLaying());
  TimeLaying->UpdateCheckState();
  TimeShifting->SetDoubleValue(plot->GetTimeShifting());
  TimeShifting->UpdateCheckState();
  // The stored run counts are shown as they are; the change handlers skip their calculation while
  // Loading() is true.
  MaxRunCount->SetIntValue(plot->GetMaxRunCount());
  AllowableRunCount->SetIntValue(plot->GetAllowableRunCount());
  // Called directly because textChanged stays silent when the text is the same as before, and the
  // visibility of the allowable run count must still be set.
  FloorNumberEditChange();
  FPeoples->CopyItemsFrom(plot->GetPeoples());
  FStaff->CopyItemsFrom(plot->GetStaff());

  // FPathList and the combo box texts are filled in the same order, so a combo index is also an
  // index into FPathList. Without a plot table or its partner path table both stay empty.
  FPathList.clear();
  QStringList names;
  TkvEtsPlotTable* plots = plot->GetPlotTable();
  if (TkvEtsPathTable* paths = plots ? plots->GetPartner() : nullptr)
    for (int i = 0; i < paths->GetCount(); ++i) {
      FPathList.push_back(paths->GetPath(i));
      names << paths->GetPath(i)->GetName();
    }
  PathItems->SetItemTexts(names);
  const auto found = std::find(FPathList.begin(), FPathList.end(), plot->GetPath());
  // Selects nothing (-1) when the plot has no path or its path is not in the list. For the second
  // of three paths the index is 1.
  PathItems->SetItemIndex(plot->GetPath() && found != FPathList.end() ? int(found - FPathList.begin()) : -1);
}

// Works on the fields and the working tables only, never on the plot. With 3 people in the list
// and 5 typed, leaving the parameters adds two; with 2 typed, the last one goes.
void TFr_kv_SalvationPlotEdit::Synchronize(bool leavingParams) {
  if (leavingParams) {
    const QString group = NameEdit->GetText();
    // The group name goes in before the counts, because SetCount may create people who are named
    // after it.
    FPeoples->SetGroupName(group);
    FStaff->SetGroupName(group);
    FPeoples->SetCount(PlotIntOf(PeoplesCount));
    FStaff->SetCount(PlotIntOf(PersonalCount));
  } else {
    PeoplesCount->SetIntValue(kvInt(FPeoples->GetCount()));
    PersonalCount->SetIntValue(kvInt(FStaff->GetCount()));
  }
}

// When the signal arrives, the tab widget already shows the new page, so the page being left is
// known only from FPageIndex. Going from page 0 to 1 pushes the counts into the lists; going from
// 1 to 2 pulls the counts from the lists.
void TFr_kv_SalvationPlotEdit::PagesChanged(int index) {
  const bool leavingParams = Pages->widget(FPageIndex) == TabParams;
  FPageIndex = index;
  Synchronize(leavingParams);
}

// Synchronizes first, so the staff check sees people added or removed on a list page as well as a
// number just typed. A staff of 3 is reported; 0 is accepted.
bool TFr_kv_SalvationPlotEdit::CheckErrors(TkvErrorList* errorList) {
  Synchronize(Pages->currentWidget() == TabParams);
  const bool valid = TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  const int staff = PlotIntOf(PersonalCount);
  if (staff > 0 && staff % 2 != 0 && errorList) errorList->AddError(kvsEtsOddStaff, 4, PersonalCount);
  return valid && (!errorList || errorList->Count() == 0);
}

bool TFr_kv_SalvationPlotEdit::SaveToItem() {
  auto* plot = Object().Checked<TkvEtsPlot>();
  // A count typed just before saving has not passed through PagesChanged, so the lists are brought
  // in step here before they are copied to the plot.
  Synchronize(Pages->currentWidget() == TabParams);
  plot->SetName(NameEdit->GetText());
  plot->SetTimeLaying(TimeLaying->GetValue());
  plot->SetTimeShifting(TimeShifting->GetValue());
  plot->SetFloor(FloorNumber->GetIntSafe());
  plot->SetMaxRunCount(MaxRunCount->GetIntSafe());
  plot->SetAllowableRunCount(AllowableRunCount->GetIntSafe());
  plot->GetPeoples()->CopyItemsFrom(FPeoples);
  plot->GetStaff()->CopyItemsFrom(FStaff);
  const int index = PathItems->GetItemIndex();
  // With no selection the index is -1 and the plot is left without a path.
  plot->SetPath(index >= 0 && index < int(FPathList.size()) ? FPathList[size_t(index)] : nullptr);
  return true;
}

void TFr_kv_SalvationPlotEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  // These two follow the general call, which may make them editable when the dialog is not
  // read-only; they must stay read-only in both modes.
  MaxRunCount->SetReadOnly(true);
  AllowableRunCount->SetReadOnly(true);
  PersonalTableView->SetReadOnly(ReadOnly());
  PeoplesTableView->SetReadOnly(ReadOnly());
}

// Recalculates the maximum run count from both count fields on each change of either, outside
// loading.
void TFr_kv_SalvationPlotEdit::CountsChanged() {
  if (Loading()) return;
  MaxRunCount->SetIntValue(kvInt(CalcMaxRunCount(PlotIntOf(PeoplesCount), PlotIntOf(PersonalCount))));
}

// Floor 0, which also stands for a null field, hides the allowable run count. Visibility is
// updated during loading too, but the value is then left as stored.
void TFr_kv_SalvationPlotEdit::FloorNumberEditChange() {
  const int floor = PlotIntOf(FloorNumber);
  if (!Loading()) AllowableRunCount->SetIntValue(kvInt(GetAllowableRunCount(floor)));
  AllowableRunCount->setVisible(floor != 0);
}
