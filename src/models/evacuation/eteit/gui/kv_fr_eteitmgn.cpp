/*
 * Builds and runs two editors that settle how many people on selected plots are to become people
 * of limited mobility. Loading the main frame wraps the plots, sums their people, fills a
 * projection table and proposes a share; from then on a typed percentage and a typed number
 * rewrite each other and hand the table one desired number. The table reports back through
 * OnTotalsChanged, which refreshes the result rows. Saving runs an allocator over the same plot
 * wrappers and table. The second editor fixes the number of a single table row and makes the table
 * distribute again.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitmgn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/gui/kv_data.h"
#include "core/kv_classfactory.h"
#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "models/evacuation/eteit/kv_eteitallocation.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_eteitmgn_impl {

const QString TooManyMGN = QStringLiteral("Общее количество МГН превышает количество людей на участках");

QString NumberText(const kvDouble& value) { return value.IsNull() ? QString() : FloatToText(value.Value()); }
QString CountText(const kvInt& value) { return value.IsNull() ? QString() : QString::number(value.Value()); }
QString Rounded(double value) { return FloatToText(kv_mgn::Round3(value)); }

// Text that does not parse counts as 0, so an empty or half-typed field simply asks for 0 people
// while the user is still typing.
double TypedDouble(const TFr_kv_Edit* edit) {
  double value = 0;
  return TryTextToFloat(edit->GetText(), value) ? value : 0;
}

int TypedInt(const TFr_kv_Edit* edit) {
  int value = 0;
  return TryTextToInt(edit->GetText().trimmed(), value) ? value : 0;
}

// A typed share of the people total as a number of people (1 for a tiny share).
int CountForPercent(int total, double percent) {
  // The fraction is cut, not rounded: 5 % of 130 people is 6.5 and gives 6. A percentage of 0 or
  // below skips the calculation and gives 0.
  double x = 0;
  if (percent > 0) {
    x = total * percent / 100;
    if (!(x > 0))
      x = 1;
  }
  return int(std::trunc(x));
}

void SetDoubleRange(TFr_kv_Edit* edit, double lower, double upper) {
  TDoubleLimits& limits = edit->DoubleLimits();
  // Assigning a fresh TDoubleLimits drops whatever an earlier call left, so the edit ends up with
  // just this range; both bounds are allowed values.
  limits = TDoubleLimits();
  limits.Check = true;
  limits.SetRange(lower, true, upper, true);
}

void SetIntRange(TFr_kv_Edit* edit, int lower, int upper) {
  TIntLimits& limits = edit->IntLimits();
  limits = TIntLimits();
  limits.Check = true;
  limits.SetRange(lower, true, upper, true);
}

// The edit becomes a child of parent, which deletes it, and goes to the end of the layout, so the
// order of the calls is the order on screen. Callers pass kind 1 for numbers of people and 2 for
// percentages.
TFr_kv_Edit* AddEdit(QWidget* parent, QVBoxLayout* rows, const QString& name, const QString& title, int kind) {
  auto* edit = new TFr_kv_Edit(parent);
  edit->setObjectName(name);
  edit->SetTitle(title);
  edit->SetValueKind(kind);
  rows->addWidget(edit);
  return edit;
}

// Read-only and silver, as totals are shown.
void MakeTotal(TFr_kv_Edit* edit) {
  edit->SetReadOnly(true);
  QPalette palette = edit->Edit()->palette();
  palette.setColor(QPalette::Base, QColor(192, 192, 192));
  edit->Edit()->setPalette(palette);
}

}  // namespace kv_fr_eteitmgn_impl

// ---------------------------------------------------------------- TFr_kv_AllocateMGN

TFr_kv_AllocateMGN::TFr_kv_AllocateMGN(QWidget* parent) : TFr_kv_ObjectEdit(parent) {
  namespace impl = kv_fr_eteitmgn_impl;
  setObjectName(QStringLiteral("Fr_kv_AllocateMGN"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);

  CountAll = impl::AddEdit(this, rows, QStringLiteral("CountAll"),
                           QStringLiteral("Общее количество людей, на выделенных участках, чел:"), 1);
  CountM1 = impl::AddEdit(this, rows, QStringLiteral("CountM1"),
                          QStringLiteral("Общее количество людей с группой мобильности М1, чел:"), 1);
  Percent = new TFr_kv_CheckBoxedEdit(this);
  Percent->setObjectName(QStringLiteral("Percent"));
  Percent->SetTitle(QStringLiteral("Желаемый общий процент МГН:"));
  Percent->SetValueKind(2);
  // the box stands for nothing here
  Percent->CheckBox()->hide();
  rows->addWidget(Percent);
  Count = impl::AddEdit(this, rows, QStringLiteral("Count"), QStringLiteral("Желаемое общие количество МГН, чел:"), 1);
  AllocateMethod = new TFr_kv_ComboBox(this);
  AllocateMethod->setObjectName(QStringLiteral("AllocateMethod"));
  AllocateMethod->SetTitle(QStringLiteral("Режим расстановки людей, внутри участка:"));
  AllocateMethod->SetDropDownList(true);
  rows->addWidget(AllocateMethod);

  ProjectionTable = new TFr_kv_DataBaseTableView(this);
  ProjectionTable->setObjectName(QStringLiteral("ProjectionTable"));
  ProjectionTable->SetTitle(QStringLiteral("Таблица типовых проекций"));
  // The rows come from the plots and the catalogue in FillTable(), not from the user, so adding,
  // deleting and pasting are not offered. A button may be absent, hence the null test.
  for (TkvToolButton* button : {ProjectionTable->BtnAdd, ProjectionTable->BtnView, ProjectionTable->BtnDelete,
                                ProjectionTable->BtnRefresh, ProjectionTable->BtnCopy, ProjectionTable->BtnPaste})
    if (button)
      button->hide();
  rows->addWidget(ProjectionTable, 1);

  Label1 = new QLabel(QStringLiteral("Итог"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  QPalette green = Label1->palette();
  green.setColor(QPalette::WindowText, QColor(0, 128, 0));
  Label1->setPalette(green);
  Label1->setContentsMargins(KvScaled(4, this), KvScaled(4, this), 0, KvScaled(2, this));
  rows->addWidget(Label1);
  StatisticPercent =
      impl::AddEdit(this, rows, QStringLiteral("StatisticPercent"), QStringLiteral("Общий процент МГН, %:"), 2);
  StatisticCount =
      impl::AddEdit(this, rows, QStringLiteral("StatisticCount"), QStringLiteral("Общее количество МГН, чел:"), 1);
  for (TFr_kv_Edit* edit : {CountAll, CountM1, StatisticCount, StatisticPercent})
    impl::MakeTotal(edit);

  // The first pass finds the widest caption, the second gives that width to the same seven editors
  // so that their input fields line up. A new editor row has to go into both lists.
  int titles = 0;
  for (TFr_kv_CustomEditor* row : std::initializer_list<TFr_kv_CustomEditor*>{
           CountAll, CountM1, Percent, Count, AllocateMethod, StatisticPercent, StatisticCount})
    titles = std::max(titles, row->FitCaptionWidth(-1));
  for (TFr_kv_CustomEditor* row : std::initializer_list<TFr_kv_CustomEditor*>{
           CountAll, CountM1, Percent, Count, AllocateMethod, StatisticPercent, StatisticCount})
    row->SetTitleWidth(titles);

  // FMethods, the captions and the stored item numbers share one order: SelectedMethod() uses the
  // number kept with the chosen item as an index into FMethods. Changing one list alone would make
  // a caption run a different method.
  FMethods.push_back(std::make_unique<TmgnMethodRandom>());
  FMethods.push_back(std::make_unique<TmgnMethodFromStart>());
  FMethods.push_back(std::make_unique<TmgnMethodFromEnd>());
  FMethods.push_back(std::make_unique<TmgnMethodProportional>());
  const QString methods[] = {QStringLiteral("Случайным образом"), QStringLiteral("В начало участка"),
                             QStringLiteral("В конец участка"), QStringLiteral("Пропорционально длине участка")};
  for (int i = 0; i < 4; ++i)
    AllocateMethod->GetItems().AddObject(methods[i], QVariant(i));
  AllocateMethod->SetItemIndex(0);

  FTable = new TmgnProjectionTable(this);
  FTable->AfterConstruction();
  FTable->OnTotalsChanged = [this](TmgnProjectionTable*) { UpdateTotals(); };

  T_kv_DataBaseGrid* grid = ProjectionTable->GetGrid();
  if (KvData())
    grid->SetStateImages(&KvData()->TreeViewStateImages);
  // The columns stand in the order in which LoadCells() adds its texts; the two must be changed
  // together.
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  // without the shared pictures the column shows its "Да" / "Нет"
  columns->AddCaptionDataType(QStringLiteral("Распределить\r\nавтоматически"), KvData() ? cdtItemState : cdtText);
  columns->AddCaption(QStringLiteral("%"));
  columns->AddCaption(QStringLiteral("Количество,\r\nчел."));
  columns->AddCaption(QStringLiteral("Название"));
  columns->AddCaption(QStringLiteral("Мобильная\r\nгруппа"));
  for (const char16_t* caption : {u"Максимальная\nширина\na, м", u"Максимальная\nтолщина\nc, м",
                                  u"Площадь\nгоризонтальной\nпроекции\nf, м²/м²"})
    columns->AddCaption(QString::fromUtf16(caption));
  for (int i = 0; i < columns->Count(); ++i)
    columns->GetItem(i)->SetAutoSize(casBoth);
  columns->EndUpdate();
  // The casts give null when the click hits no projection row, and ToggleAuto() ignores null.
  columns->GetItem(0)->OnItemClick = [this](TkvGridView*, TGridColumn*, TGridItem* item, int, int) {
    auto* row = dynamic_cast<TDBGridItem*>(item);
    ToggleAuto(row ? dynamic_cast<TmgnProjection*>(row->DBItem()) : nullptr);
  };
  ProjectionTable->OnLoadGridItem = [this](QObject*, TDBGridItem* row) { LoadRow(row); };
  ProjectionTable->OnLoadItemData = [this](QObject*, TkvDBItem* item, TGridItemStrings* cells) {
    LoadCells(item, cells);
  };
  ProjectionTable->EditorClass = &TFr_kv_MGNPercentEdit::staticMetaObject;
  for (QString& caption : ProjectionTable->EditCaptions)
    caption = QStringLiteral("Редектирование количества МГН");
  ProjectionTable->SetTable(FTable);

  // Each handler writes into the other edit, which fires that edit's textChanged in turn; the
  // IsUpdating() tests at the top of the handlers stop the two from answering each other
  // endlessly.
  connect(Percent->Edit(), &QLineEdit::textChanged, this, [this] { PercentEditChange(); });
  connect(Count->Edit(), &QLineEdit::textChanged, this, [this] { CountEditChange(); });

  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
}

TFr_kv_AllocateMGN::~TFr_kv_AllocateMGN() {
  // the view lets go of the rows before they go
  ProjectionTable->SetTable(nullptr);
  // The table outlives this body and its handler captures this frame; without the reset, a late
  // change of totals would reach a frame that is already being torn down.
  FTable->OnTotalsChanged = nullptr;
}

TmgnMethod* TFr_kv_AllocateMGN::Method(int index) const {
  return index >= 0 && index < int(FMethods.size()) ? FMethods[size_t(index)].get() : nullptr;
}

// Gives null when no item is chosen; SaveToObject() hands that null on to the allocator.
TmgnMethod* TFr_kv_AllocateMGN::SelectedMethod() const {
  const QVariant chosen = AllocateMethod->GetSelectedObject();
  return chosen.isValid() ? Method(chosen.toInt()) : nullptr;
}

void TFr_kv_AllocateMGN::LoadPlots(const std::vector<TkvDBItem*>& list) {
  // FPlotList holds plain pointers to the wrappers that FPlots owns, so it is emptied first and
  // both are filled in step. Pointers taken from Plots() do not survive another load.
  FPlotList.clear();
  FPlots.clear();
  PeopleTotal = 0;
  M1Total = 0;
  MGNExisting = 0;
  MGNExistingPercent = 0;
  for (TkvDBItem* item : list) {
    auto* plot = CheckObjectClass<T_kv_EteItPlot>(item);
    FPlots.push_back(std::make_unique<TmgnPlot>(plot));
    TmgnPlot* made = FPlots.back().get();
    FPlotList.push_back(made);
    PeopleTotal += made->PeopleCount;
    // The candidates are the people who can still be converted, while MGNExisting sums those
    // already of limited mobility and later serves as the lower limit of Count.
    M1Total += int(made->Candidates.size());
    MGNExisting += made->MGNCount;
  }
}

void TFr_kv_AllocateMGN::FillTable() {
  // The grid's update bracket encloses the table's, and the exception paths close both before
  // rethrowing; a bracket left open would keep updates held back after a failed load.
  ProjectionTable->BeginUpdate();
  try {
    FTable->Clear();
    FTable->PeopleTotal = PeopleTotal;
    // the new rows are distributed anew by the first value the edits set
    FTable->Desired = 0;
    FTable->BeginUpdate();
    try {
      FTable->AddFromPlots(FPlotList);
      FTable->AddCatalogue();
    } catch (...) {
      FTable->EndUpdate();
      throw;
    }
    FTable->EndUpdate();
    // Runs after the table's bracket is closed but still inside the grid's, so the view is
    // released once the numbers are settled.
    FTable->Recalculate();
  } catch (...) {
    ProjectionTable->EndUpdate();
    throw;
  }
  ProjectionTable->EndUpdate();
  if (FTable->GetCount() > 0)
    ProjectionTable->SelectItem(FTable->GetItem(0));
}

void TFr_kv_AllocateMGN::LoadFromObject() {
  namespace impl = kv_fr_eteitmgn_impl;
  // The plots have to come first: FillTable() needs FPlotList and PeopleTotal, and the edits set
  // further down need a filled table to distribute over.
  LoadPlots(Object().Checked<TkvEteItPlotList>()->Items);
  FillTable();
  CountAll->SetText(QString::number(PeopleTotal));
  CountM1->SetText(QString::number(M1Total));
  // Five percent is proposed unless the plots already hold more. With 2 of 100 people the share is
  // 2, so 5 stays and Count becomes 5; with 10 of 100 the share is 10, so 10 is proposed and Count
  // becomes 10.
  double proposal = 5.0;
  MGNExistingPercent = kv_mgn::PercentOf(MGNExisting, PeopleTotal);
  if (MGNExisting > 0 && 5.0 < MGNExistingPercent) {
    proposal = kv_mgn::Round3(MGNExistingPercent);
    Count->SetText(QString::number(MGNExisting));
    CountEditChange();
  }
  Percent->SetText(FloatToText(proposal));
  // PercentEditChange() returns at once while Percent->IsUpdating(), so a text set by code cannot
  // be relied on to reach Count and the table; this direct call passes it on.
  PercentEditChange();
  SetLimits();
}

void TFr_kv_AllocateMGN::SetLimits() {
  // Mend: the lower limit as the share is shown (3 decimals), so that the proposed share of
  // the people already there (1 of 3: 33.333) is not itself refused
  kv_fr_eteitmgn_impl::SetDoubleRange(Percent, kv_mgn::Round3(MGNExistingPercent), 100);
  // The number may not fall below the people already of limited mobility nor exceed everyone on
  // the plots, so the dialog can add such people but not take them away.
  kv_fr_eteitmgn_impl::SetIntRange(Count, MGNExisting, PeopleTotal);
}

// Shows the sums of the table as distributed, not the wish typed above; CheckErrors() and
// SaveToObject() go by the same FTable->Total.
void TFr_kv_AllocateMGN::UpdateTotals() {
  StatisticPercent->SetText(kv_fr_eteitmgn_impl::Rounded(FTable->TotalPercent));
  StatisticCount->SetText(QString::number(FTable->Total));
}

void TFr_kv_AllocateMGN::PercentEditChange() {
  if (Percent->IsUpdating())
    return;
  // With 40 people, typing 12 gives 4.8, cut to 4: Count shows 4 and the table gets 4 to
  // distribute. Percent keeps the typed 12, although 4 people are 10 %, because rewriting it would
  // disturb the typing.
  const int n = kv_fr_eteitmgn_impl::CountForPercent(PeopleTotal, kv_fr_eteitmgn_impl::TypedDouble(Percent));
  Count->SetText(QString::number(n));
  FTable->SetDesired(n);
  SetLimits();
}

void TFr_kv_AllocateMGN::CountEditChange() {
  // Without people there is no share to calculate, so a total of 0 leaves the percentage and the
  // table alone.
  if (Count->IsUpdating() || PeopleTotal == 0)
    return;
  const int n = kv_fr_eteitmgn_impl::TypedInt(Count);
  Percent->SetText(kv_fr_eteitmgn_impl::Rounded(kv_mgn::PercentOf(n, PeopleTotal)));
  // The table gets the typed number itself, not one calculated back from the rounded percentage,
  // which could lose a person to the cut.
  FTable->SetDesired(n);
  SetLimits();
}

void TFr_kv_AllocateMGN::ToggleAuto(TmgnProjection* row) {
  if (!row || ReadOnly())
    return;
  row->SetAuto(!row->Auto);
}

void TFr_kv_AllocateMGN::LoadRow(TDBGridItem* row) {
  auto* projection = dynamic_cast<TmgnProjection*>(row->DBItem());
  row->SetState(projection && projection->Auto ? kvsiChecked : kvsiUnchecked);
  // LoadCells() only appends, so the old texts must go first or a reloaded row would keep its
  // outdated cells in front.
  row->SubItems()->Clear();
  LoadCells(row->DBItem(), row->SubItems());
}

void TFr_kv_AllocateMGN::LoadCells(TkvDBItem* item, TGridItemStrings* cells) {
  namespace impl = kv_fr_eteitmgn_impl;
  auto* row = dynamic_cast<TmgnProjection*>(item);
  if (!row)
    return;
  cells->Add(BoolToText(row->Auto));
  // A null value still adds an empty cell; skipping it would shift the remaining texts one column
  // to the left.
  cells->Add(row->Percent.IsNull() ? QString() : impl::Rounded(row->Percent.Value()));
  cells->Add(impl::CountText(row->Count));
  cells->Add(row->TypicalName);
  cells->Add(row->MobilityGroupName);
  cells->Add(impl::NumberText(row->A));
  cells->Add(impl::NumberText(row->C));
  cells->Add(impl::NumberText(row->F));
}

bool TFr_kv_AllocateMGN::CheckErrors(TkvErrorList* errorList) {
  const bool result = TFr_kv_ObjectEdit::CheckErrors(errorList);
  // The excess is reported through errorList as a fatal error tied to Count, while the return
  // value stays that of the base class. A total equal to PeopleTotal passes: 20 of 20 is accepted,
  // 21 is not.
  if (result && PeopleTotal < FTable->Total)
    errorList->AddSectionError(Count->GetValidationName(), kv_fr_eteitmgn_impl::TooManyMGN, Count, elFatal);
  return result;
}

bool TFr_kv_AllocateMGN::SaveToObject() {
  // Nothing distributed means nothing to convert, and that counts as a successful save.
  if (FTable->Total <= 0)
    return true;
  TmgnAllocator allocator(FPlotList, FTable, PeopleTotal, SelectedMethod());
  // Questions that come up during the allocation are put to the user as a yes/no box; the result
  // of Execute() becomes the result of the save.
  allocator.Ask = [](const QString& text) { return QuestionYesNo(text); };
  return allocator.Execute();
}

// The total rows are left out because MakeTotal() has made them read-only whatever the state of
// the frame.
void TFr_kv_AllocateMGN::ReadOnlyChanged() {
  Percent->SetReadOnly(ReadOnly());
  Count->SetReadOnly(ReadOnly());
  AllocateMethod->SetReadOnly(ReadOnly());
  ProjectionTable->SetReadOnly(ReadOnly());
}

// ---------------------------------------------------------------- TFr_kv_MGNPercentEdit

TFr_kv_MGNPercentEdit::TFr_kv_MGNPercentEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  namespace impl = kv_fr_eteitmgn_impl;
  setObjectName(QStringLiteral("Fr_kv_MGNPercentEdit"));
  QVBoxLayout* rows = ContainerRows();
  Percent = impl::AddEdit(ContainerWidget(), rows, QStringLiteral("Percent"), QStringLiteral("Процент МГН:"), 2);
  Count = impl::AddEdit(ContainerWidget(), rows, QStringLiteral("Count"), QStringLiteral("Количество МГН, чел:"), 1);
  rows->addStretch(1);
  const int titles = std::max(Percent->FitCaptionWidth(-1), Count->FitCaptionWidth(-1));
  Percent->SetTitleWidth(titles);
  Count->SetTitleWidth(titles);
  Percent->SetRequired(true);
  Count->SetRequired(true);
  connect(Percent->Edit(), &QLineEdit::textChanged, this, [this] { PercentEditChange(); });
  connect(Count->Edit(), &QLineEdit::textChanged, this, [this] { CountEditChange(); });
  resize(KvScaled(300, this), KvScaled(90, this));
}

void TFr_kv_MGNPercentEdit::LoadFromItem() {
  namespace impl = kv_fr_eteitmgn_impl;
  FRow = CheckObjectClass<TmgnProjection>(GetItem());
  TmgnProjectionTable* table = FRow->GetProjectionTable();
  FPeopleTotal = table ? table->PeopleTotal : 0;
  FWasAuto = FRow->Auto;
  // A row without people is made automatic just while its texts are read, so that the edits can
  // open with a distributed share as a suggestion. FWasAuto puts the mode back afterwards, so
  // opening the editor does not change it.
  if (FRow->Count.Value() <= 0)
    FRow->SetAuto(true);
  Percent->SetText(FRow->Percent.IsNull() ? QString() : impl::Rounded(FRow->Percent.Value()));
  Count->SetText(impl::CountText(FRow->Count));
  FRow->SetAuto(FWasAuto);
  SetLimits();
  Percent->SetRequired(true);
  Count->SetRequired(true);
}

void TFr_kv_MGNPercentEdit::SetLimits() {
  if (!FRow)
    return;
  // The people the row already has form the lower limit; null means none and gives 0.
  kv_fr_eteitmgn_impl::SetDoubleRange(Percent, FRow->ExistingPercent.IsNull() ? 0 : FRow->ExistingPercent.Value(),
                                      100);
  kv_fr_eteitmgn_impl::SetIntRange(Count, FRow->ExistingCount.IsNull() ? 0 : FRow->ExistingCount.Value(),
                                   FPeopleTotal);
}

void TFr_kv_MGNPercentEdit::PercentEditChange() {
  // While LoadFromItem() sets both texts, the handlers must stay out, or the stored number would
  // be replaced by one calculated from the rounded percentage: 1 of 3 people shows as 33.333,
  // which gives 0.99999 and is cut to 0.
  if (Percent->IsUpdating() || Loading())
    return;
  const int n = kv_fr_eteitmgn_impl::CountForPercent(FPeopleTotal, kv_fr_eteitmgn_impl::TypedDouble(Percent));
  Count->SetText(QString::number(n));
  SetLimits();
}

void TFr_kv_MGNPercentEdit::CountEditChange() {
  if (Count->IsUpdating() || Loading() || FPeopleTotal == 0)
    return;
  // With 50 people, typing 7 puts 14 into Percent. The row itself is untouched until SaveToItem().
  Percent->SetText(
      kv_fr_eteitmgn_impl::Rounded(kv_mgn::PercentOf(kv_fr_eteitmgn_impl::TypedInt(Count), FPeopleTotal)));
  SetLimits();
}

bool TFr_kv_MGNPercentEdit::SaveToItem() {
  TmgnProjection* row = CheckObjectClass<TmgnProjection>(GetItem());
  // Manual and both values are stored before the table is made to distribute, so that it works
  // with the typed numbers.
  row->Manual = true;
  row->Percent = Percent->GetValue();
  row->Count = Count->GetInt();
  // Leaving automatic mode goes through SetAuto(); a row that was not automatic has no mode to
  // change, so the table is recalculated directly.
  if (row->Auto) {
    row->SetAuto(false);
  } else if (TmgnProjectionTable* table = row->GetProjectionTable()) {
    table->Recalculate();
  }
  return true;
}
