/*
 * Lists the links of a calculation in a grid, one row for each connection, and opens the link
 * editor on them. The constructor lays out five fixed columns and one for each mobility group; the
 * data link's filter then asks Shows which links get a row, and LoadGridItem fills the cells in
 * the same order. Setting a plot narrows the list to the links that touch it.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitlinksview.h"

#include <QCoreApplication>

#include "calc/kv_cat_mobilitygroups.h"
#include "core/gui/kv_data.h"
#include "core/kv_convert.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitlinkedit.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_eteitlinksview_impl {

const QString Yes = QStringLiteral("Да");
const QString No = QStringLiteral("Нет");
const QString Outside = QStringLiteral("На улицу");

QString NumberText(const kvDouble& value) { return value.IsNull() ? QString() : FloatToText(value.Value()); }

// Reads the coordinate from the link that enters the target plot: the onward link for a pair, the
// link itself otherwise. An exit merges into no plot and shows 0.
QString MergeText(TkvPlotLink* link) {
  if (!link->GetToPlot() || link->IsExit())
    return QStringLiteral("0");
  if (TkvPlotLink* onward = link->GetOnwardLink())
    return NumberText(onward->GetMergeCoordinate());
  return NumberText(link->GetMergeCoordinate());
}

// An exit shows the width of the plot it leads to; other links show their passage width, or
// nothing when they have no passage.
QString WidthText(TkvPlotLink* link) {
  if (link->IsExit())
    return NumberText(link->GetToPlot()->GetWidth());
  auto* own = dynamic_cast<T_kv_EteItPlotLink*>(link);
  TkvEteItOutWidth* passage = own ? own->GetOutWidth() : nullptr;
  return passage ? NumberText(passage->GetWidth()) : QString();
}

}  // namespace kv_fr_eteitlinksview_impl

TFr_kv_EteIt_LinksTableView::TFr_kv_EteIt_LinksTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_EteIt_LinksTableView"));
  SetTitle(QStringLiteral("Связи между участками"));
  EditorClass = &TFr_kv_PlotLinkEdit::staticMetaObject;
  EditCaptions[1] = QStringLiteral("Добавление связи между участками");
  EditCaptions[2] = QStringLiteral("Редактирование параметров связи между участками");
  EditCaptions[3] = QStringLiteral("Просмотр параметров связи между участками");
  for (TkvToolButton* button : {BtnRefresh, BtnCopy, BtnPaste})
    button->hide();
  // the calculation owns its links: there is nothing to read again
  ActRefresh->OnExecute = [](TkvAction*) {};

  TkvGridViewDataLink* link = GetDataLink();
  link->SetIndependent(true);
  link->OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) {
    auto* row = dynamic_cast<TkvPlotLink*>(item);
    accept = row && Shows(row);
  };

  T_kv_DataBaseGrid* grid = GetGrid();
  if (KvData())
    grid->SetStateImages(&KvData()->TreeViewStateImages);
  TGridColumns* columns = grid->Columns();
  columns->BeginUpdate();
  for (const char16_t* caption : {u"Проём", u"Из участка", u"В участок", u"Координата места\r\nслияния, м",
                                  u"Ширина, м"})
    columns->AddCaption(QString::fromUtf16(caption))->SetAutoSize(casBoth);
  // LoadGridItem walks the catalogue in this same order, so the cells match their headings: with 3
  // groups a row has 5 + 3 = 8 cells.
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  for (int i = 0; i < groups->GetCount(); ++i)
    columns->AddCaptionWidth(groups->GetGroup(i)->ShortName, KvScaled(GroupColumnWidth, this));
  columns->EndUpdate();
  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
  UpdateActionState();
}

// A null plot lifts the restriction. Setting the same plot again does not refresh the grid.
void TFr_kv_EteIt_LinksTableView::SetPlot(T_kv_Plot* plot) {
  if (plot == FPlot)
    return;
  FPlot = plot;
  GetDataLink()->Refresh();
}

// Of a pair from A through an opening to B, only the first link is listed, as the second starts at
// the opening. The row still appears for plot B, because the comparison uses the pair's source and
// target.
bool TFr_kv_EteIt_LinksTableView::Shows(TkvPlotLink* link) const {
  if (!link->HasBothPlots() || link->FromIsDoorway())
    return false;
  return !FPlot || link->GetSourcePlot() == FPlot || link->GetTargetPlot() == FPlot;
}

void TFr_kv_EteIt_LinksTableView::LoadGridItem(QObject* sender, TDBGridItem* row) {
  using namespace kv_fr_eteitlinksview_impl;
  // Rows may still be asked for while the application shuts down, so nothing is read from the
  // links or the catalogue then.
  if (QCoreApplication::closingDown())
    return;
  auto* link = dynamic_cast<TkvPlotLink*>(row->DBItem());
  if (!link) {
    TFr_kv_DataBaseTableView::LoadGridItem(sender, row);
    return;
  }
  TGridItemStrings* cells = row->SubItems();
  cells->BeginUpdate();
  cells->Clear();
  const bool opening = link->ToIsDoorway();
  // State -1 leaves a row without an opening unmarked.
  row->SetState(opening ? kvsiChecked : -1);
  cells->Add(opening ? Yes : QString());
  cells->Add(link->GetSourceName());
  cells->Add(link->IsExit() ? Outside : link->GetTargetName());
  cells->Add(MergeText(link));
  cells->Add(WidthText(link));
  TkvMobilityGroupTable* groups = GetMobilityGroups(false);
  for (int i = 0; i < groups->GetCount(); ++i)
    cells->Add(link->IsGroupAllowed(groups->GetGroup(i)->GroupID) ? Yes : No);
  cells->EndUpdate();
}
