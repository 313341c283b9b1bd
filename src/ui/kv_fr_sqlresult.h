#pragma once
// A grid that shows the rows of one SQL text run on the application's main connection.
// A grid without designed columns gets one column per result column (numeric columns
// sort as numbers); designed columns take the result field named like the column.
//
//   auto* view = new TFr_kv_SQLResultView(parent);
//   view->SetSQL(QStringLiteral("SELECT id, name FROM t ORDER BY id;"));
//   view->ExecuteSQL();

#include "ui/kv_fr_table.h"
#include "ui/kv_gridview.h"

#include <QString>

#include <cstdint>
#include <functional>

class TGridItem;
class TkvQuery;

// The grid's data type of a result column of this type code (kvft...): integer for the
// integer types, float for double precision, text for everything else.
TColumnDataType KvResultColumnDataType(uint8_t fieldType);

class TFr_kv_SQLResultView : public TFr_kv_TableControl {
  Q_OBJECT

public:
  // Column modes.
  static constexpr int cmUndecided = -1;
  static constexpr int cmDesigned = 0;
  static constexpr int cmAutomatic = 1;
  // The cursor shown while the server works.
  static constexpr int crSQLWait = -17;

  using TLoadRowEvent = std::function<void(QObject* sender, TkvQuery* query, TGridItem* row)>;

  explicit TFr_kv_SQLResultView(QWidget* parent = nullptr);
  ~TFr_kv_SQLResultView() override;

  TkvToolButton* BtnExecuteSQL = nullptr;

  bool Executed() const { return FExecuted; }
  int ColumnMode() const { return FColumnMode; }
  const QString& SQL() const { return FSQL; }
  // A different text empties the grid first.
  void SetSQL(const QString& sql);
  // Runs the text and loads the rows; errors of the server reach the caller.
  void ExecuteSQL();
  void ActRefreshExecute(TkvAction* sender);

  TLoadRowEvent OnLoadRow;

  // Removes the rows and, with automatic columns, the columns.
  void ClearTable() override;

protected:
  virtual void LoadRow(TkvQuery* query, TGridItem* row);
  void BuildColumns(TkvQuery* query);
  void LoadRows(TkvQuery* query);

private:
  bool FExecuted = false;
  int FColumnMode = cmUndecided;
  QString FSQL;
};
