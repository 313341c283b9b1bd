#pragma once
// The administrator's "Запросы" tab: the stored queries on the left, the selected one's
// SQL text on the right above the result grid of its run.
//
//   auto* frame = new TFr_kv_queries(tab);
//   frame->Init();   // loads the list (raises a server error)

#include <QWidget>

#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"
#include "ui/kv_gridview.h"

class QSplitter;
class TFr_kv_Edit;
class TFr_kv_EditSQL;
class TFr_kv_MemoEdit;
class TFr_kv_SQLResultTable;
class TFr_kv_TitledSQLEdit;
class TkvQueriesItem;

// The editor of one stored query.
class TFr_kv_QueryItemEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_QueryItemEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_MemoEdit* DescriptionEdit = nullptr;
  TFr_kv_EditSQL* SQLEdit = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};

// The list of the stored queries: "Имя", "Описание", "SQL".
class TFr_kv_QueriesTable : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_QueriesTable(QWidget* parent = nullptr);
  ~TFr_kv_QueriesTable() override;

  TkvQueriesItem* SelectedQuery() const;
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
};

class TFr_kv_queries : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_queries(QWidget* parent = nullptr);
  ~TFr_kv_queries() override;

  TFr_kv_QueriesTable* QueriesTable = nullptr;
  QSplitter* SplitterLeft = nullptr;
  QSplitter* SplitterRight = nullptr;
  TFr_kv_TitledSQLEdit* SQLEdit = nullptr;
  TFr_kv_SQLResultTable* ResultTable = nullptr;

  // Loads the list, follows its selection and shows the selected query's text.
  void Init();
  // The selected query's SQL into the editor; none selected empties it.
  void OnQueriesListClick();
  // Runs the editor's text; an error is shown, not raised.
  void ResultActRefreshExecute();

private:
  // The list's own selection handler, called first.
  TkvGridView::TNotifyEvent FListSelected;
  bool FFollowing = false;
};
