/*
 * Shows a calculation's figures as a table: one grid row per section of the statistic and one
 * column per item, after a first column for the section's caption. Refresh empties the grid,
 * builds the items, then the sections, fills these from the model's plots and lastly copies the
 * result into the grid. The steps hand over their results through the shared FStatistic, so their
 * order matters.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitstatistics.h"

#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitstatistics.h"
#include "ui/kv_gridview.h"

TFr_kv_EteItStatistic::TFr_kv_EteItStatistic(QWidget* parent)
    : TFr_kv_TableControl(parent), FStatistic(new TkvStatistic(this)) {
  setObjectName(QStringLiteral("Fr_kv_EteItStatistic"));
  SetTitle(QStringLiteral("Статистика расчёта"));
  // the page has no commands of its own
  for (TkvToolButton* button : {BtnExportToWord, BtnExportToExcel, BtnStartSearch})
    button->hide();
  TableControl()->hide();
}

TFr_kv_EteItStatistic::~TFr_kv_EteItStatistic() { FDestroying = true; }

// Setting the same model again leaves the shown figures alone, so a recalculated model needs a
// call of Refresh.
void TFr_kv_EteItStatistic::SetModel(TkvEteItModel* model) {
  if (model == FModel)
    return;
  FModel = model;
  ClearTable();
}

void TFr_kv_EteItStatistic::ClearTable() {
  FStatistic->Sections->Clear();
  TableControl()->Items()->Clear();
  TableControl()->hide();
  Update();
}

void TFr_kv_EteItStatistic::Refresh() {
  if (!FModel) {
    ClearTable();
    return;
  }
  TableControl()->Items()->Clear();
  BuildItems();
  BuildSections();
  FillSections();
  BuildGrid();
  Update();
}

void TFr_kv_EteItStatistic::BuildItems() {
  if (FModel)
    kv_eteit::BuildStatisticItems(FStatistic, FModel->StatusValue() != 0);
}

void TFr_kv_EteItStatistic::BuildSections() {
  if (FModel)
    kv_eteit::BuildStatisticSections(FStatistic, FModel->Map);
}

void TFr_kv_EteItStatistic::FillSections() {
  if (FModel)
    kv_eteit::FillStatisticSections(FStatistic, FModel->Plots);
}

// Value k of a section lands in cell k + 1, because cell 0 holds the caption: three items give
// four columns, and the last value goes to cell 3.
void TFr_kv_EteItStatistic::BuildGrid() {
  TkvGridView* grid = TableControl();
  TGridColumns* columns = grid->Columns();
  TGridItems* rows = grid->Items();
  columns->BeginUpdate();
  rows->BeginUpdate();
  try {
    rows->Clear();
    columns->Clear();
    columns->AddCaption(QStringLiteral("Этаж"))->SetAutoSize(casBoth);
    TkvStatisticItems* items = FStatistic->Items;
    for (int i = 0; i < items->Count(); ++i)
      columns->AddCaption(items->GetItem(i)->Caption)->SetAutoSize(casBoth);
    TkvStatisticSections* sections = FStatistic->Sections;
    for (int i = 0; i < sections->Count(); ++i) {
      TkvStatisticSection* section = sections->GetSection(i);
      TGridItem* row = rows->Add();
      TGridItemStrings* cells = row->SubItems();
      cells->BeginUpdate();
      cells->Add(section->Caption);
      TkvStatisticValues* values = section->Values();
      for (int k = 0; k < values->Count(); ++k)
        cells->Add(values->GetValue(k)->GetText());
      cells->EndUpdate();
    }
  } catch (...) {
    // Both update brackets must be closed on a failure too, before the exception goes on.
    rows->EndUpdate();
    columns->EndUpdate();
    throw;
  }
  rows->EndUpdate();
  columns->EndUpdate();
  // Undoes the hiding done by the constructor and ClearTable, but only when there is a row to
  // show.
  grid->setVisible(rows->Count() > 0);
}
