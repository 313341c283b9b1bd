#pragma once
// What the knowledge-base lists share: their columns (one may show the row's state
// picture), the dialog captions, "Да"/"Нет", the state of a row and the rows painted
// white on red; the rows of their editors and the splitter of their pages.

#include <QString>
#include <QVBoxLayout>

#include <functional>
#include <initializer_list>

class QSplitter;
class QWidget;
class TDBGridItem;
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
// A titled editor of the given kind as the next row of an editor's rows.
template <class T>
T* AddRow(QWidget* owner, QVBoxLayout* rows, const char* name, const QString& title, int stretch = 0) {
  auto* editor = new T(owner);
  editor->setObjectName(QLatin1String(name));
  editor->SetTitle(title);
  rows->addWidget(editor, stretch);
  return editor;
}

// A side-by-side splitter filling the frame (5-pixel handle, no pane collapses).
QSplitter* FillWithSplitter(QWidget* frame, const QString& name);

}  // namespace kblist
