#pragma once
// The result grid of the stored-queries tab: runs a typed SQL text read-only on a worker
// thread behind the wait form (with "Отмена") and shows its rows; single cells are
// selected and copied.
//
//   auto* result = new TFr_kv_SQLResultTable(parent);
//   result->RunSQL(QStringLiteral("SELECT 1 AS a, 'x' AS b"));   // raises a server error

#include <QString>

#include "admin/kv_readonlysql.h"
#include "ui/kv_fr_table.h"

class Tj_f_load;

class TFr_kv_SQLResultTable : public TFr_kv_TableControl {
  Q_OBJECT
public:
  // The cursor shown while the server works.
  static constexpr int crSQLWait = -17;

  explicit TFr_kv_SQLResultTable(QWidget* parent = nullptr);
  ~TFr_kv_SQLResultTable() override;

  TkvToolButton* BtnRefresh = nullptr;
  TkvToolButton* BtnCopy = nullptr;

  // How long the server may work on one text before it is cancelled.
  int TimeoutMs = kvreadonlysql::DefaultTimeoutMs;

  // Empties the grid, then runs the text (see kv_readonlysql.h) and fills the grid with
  // one column per result column and every row. A refusal or server error raises with a
  // Russian text and leaves the grid empty; a cancel leaves it empty silently.
  void RunSQL(const QString& sql);
  // How the last run ended.
  const TkvReadOnlySQLResult& LastRun() const { return FLastRun; }
  // The wait form of the runs (made by the first one).
  Tj_f_load* WaitForm() const { return FWaitForm; }

  void ClearTable() override;
  // Enabled with columns, a selected row and a current column.
  void ActCopyUpdate(TkvAction* sender);
  // The current cell of the selected row to the clipboard as plain text.
  void ActCopyExecute(TkvAction* sender);

private:
  void Fill(const TkvReadOnlySQLResult& result);

  Tj_f_load* FWaitForm = nullptr;
  TkvReadOnlySQLResult FLastRun;
};
