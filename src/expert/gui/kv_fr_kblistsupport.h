#pragma once
// What the knowledge-base lists share: their columns (one may show the row's state
// picture), the dialog captions, "Да"/"Нет", the state of a row and the rows painted
// white on red; and the rows of the row editors.

#include <QString>

#include <functional>
#include <initializer_list>

class QSplitter;
class QVBoxLayout;
class QWidget;
class TDBGridItem;
class TFr_kv_DataBaseItemEdit;
class TFr_kv_DataBaseTableView;
class TkvDBItem;

namespace kblist {

struct TKbListColumn {
  const char16_t* Caption;
  bool StateImage = false;
};

// Every column sized to its header and contents.
void AddColumns(TFr_kv_DataBaseTableView* view, std::initializer_list<TKbListColumn> columns);
void SetCaptions(TFr_kv_DataBaseTableView* view, const QString& add, const QString& edit, const QString& show);
QString YesNo(bool value);
// The state picture of the row: ticked when the flag is set.
void SetRowState(TDBGridItem* row, bool flag);
// The grid paints the rows the test picks white on red.
void PaintRedRows(TFr_kv_DataBaseTableView* view, std::function<bool(TkvDBItem* item)> red);
bool IsStored(TkvDBItem* item);
// A side-by-side splitter filling the frame (5-pixel handle, no pane collapses).
QSplitter* FillWithSplitter(QWidget* frame, const QString& name);
// The rows of a row editor's scroll box, top to bottom without gaps.
QVBoxLayout* ContainerRows(TFr_kv_DataBaseItemEdit* frame);

}  // namespace kblist
