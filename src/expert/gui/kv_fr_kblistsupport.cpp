/*
 * Shared building blocks for list pages: columns, dialog captions, row ticks, red marking and the
 * page splitter. The helpers keep no state; a caller passes its view, whose grid and caption slots
 * are changed in place. The red test, by contrast, is stored in the grid and runs later, when
 * cells are drawn.
 */
#include "expert/gui/kv_fr_kblistsupport.h"

#include <QColor>
#include <QHBoxLayout>
#include <QSplitter>

#include "core/gui/kv_data.h"
#include "db/kv_dbitem.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace kblist {

QSplitter* FillWithSplitter(QWidget* frame, const QString& name) {
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* splitter = new QSplitter(Qt::Horizontal, frame);
  splitter->setObjectName(name);
  splitter->setHandleWidth(KvScaled(5, frame));
  splitter->setChildrenCollapsible(false);
  layout->addWidget(splitter);
  return splitter;
}

void AddColumns(TFr_kv_DataBaseTableView* view, std::initializer_list<TKbListColumn> columns) {
  T_kv_DataBaseGrid* grid = view->GetGrid();
  TGridColumns* list = grid->Columns();
  list->BeginUpdate();
  // Remembers whether a state column was among those added, so a plain text list gets no state
  // pictures below.
  bool images = false;
  for (const TKbListColumn& column : columns) {
    images = images || column.StateImage;
    list->AddCaptionDataType(QString::fromUtf16(column.Caption), column.StateImage ? cdtItemState : cdtText)
        ->SetAutoSize(casBoth);
  }
  list->EndUpdate();
  if (images && KvData()) grid->SetStateImages(&KvData()->TreeViewStateImages);
}

void SetCaptions(TFr_kv_DataBaseTableView* view, const QString& add, const QString& edit, const QString& show) {
  // Slot 0 is left as it was; the three captions go to slots 1 to 3.
  view->EditCaptions[1] = add;
  view->EditCaptions[2] = edit;
  view->EditCaptions[3] = show;
}

QString YesNo(bool value) { return value ? QStringLiteral("Да") : QStringLiteral("Нет"); }

void SetRowState(TDBGridItem* row, bool flag) { row->SetState(flag ? kvsiChecked : kvsiUnchecked); }

void PaintRedRows(TFr_kv_DataBaseTableView* view, std::function<bool(TkvDBItem* item)> red) {
  view->GetGrid()->OnGetCellBrushColor = [red = std::move(red)](TkvGridView*, TGridDrawState state, TGridColumn*,
                                                                  TGridItem* item, TGridColors& colors) {
    // the selection stays visible
    if (state & (gdFixed | gdSelected)) return;
    // Rows of another class, or without an item, keep the colours they came with, so the test is
    // not handed null.
    auto* row = dynamic_cast<TDBGridItem*>(item);
    if (row && row->DBItem() && red(row->DBItem())) {
      colors.BrushColor = QColor(Qt::red);
      colors.FontColor = QColor(Qt::white);
    }
  };
}

// Null counts as not stored, so callers may pass a missing item.
bool IsStored(TkvDBItem* item) { return item && !item->HasState(TkvDBItem::isNew); }


}  // namespace kblist
