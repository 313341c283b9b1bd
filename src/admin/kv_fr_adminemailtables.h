#pragma once
// The read-only grids of the mass mail pages: each runs its select on the main connection
// and shows the named result columns. The macros, a template's attached files and the
// three summaries of the mail journal.

#include <QString>

#include <vector>

#include "ui/kv_fr_table.h"

class TGridItem;
class TkvQuery;
class TFr_kv_AdminEMailLogView;

class TFr_kv_AdminEMailTable : public TFr_kv_TableControl {
  Q_OBJECT
public:
  explicit TFr_kv_AdminEMailTable(QWidget* parent = nullptr);

  struct TColumn {
    QString Caption;
    QString Field;
  };

  TkvToolButton* BtnRefresh = nullptr;
  QString LoadSQL;
  const QString& Param() const { return FParam; }
  const std::vector<TColumn>& Columns() const { return FColumns; }

  virtual void SetParam(const QString& param) { FParam = param; }
  // Runs the select into the rows. Errors leave the grid empty and come back as the
  // class name, ": " and the message.
  void Load();
  // Load keeping the selected row's index.
  void Refresh();

protected:
  void AddColumn(const QString& caption, const QString& field, bool visible = true);
  void ClearColumns();
  virtual void LoadRows(TkvQuery& query);
  virtual void LoadRow(TkvQuery& query, TGridItem* row);
  // True when the cell was written here.
  virtual bool FormatCell(const QString& field, const QString& value, TGridItem* row);
  virtual bool IsDataHidden() const { return false; }
  QString ClassName() const;

private:
  QString FParam;
  std::vector<TColumn> FColumns;
};

class TFr_kv_AdminEMailMacrosTable : public TFr_kv_AdminEMailTable {
  Q_OBJECT
public:
  explicit TFr_kv_AdminEMailMacrosTable(QWidget* parent = nullptr);
};

class TFr_kv_AdminEMailFilesTable : public TFr_kv_AdminEMailTable {
  Q_OBJECT
public:
  explicit TFr_kv_AdminEMailFilesTable(QWidget* parent = nullptr);
  // The files of this template.
  void SetParam(const QString& templateId) override;

protected:
  // The size's digits grouped by three: 2,097,152.
  bool FormatCell(const QString& field, const QString& value, TGridItem* row) override;
};

// The size's digits grouped by three from the right with ","; other texts unchanged.
QString KvGroupDigits(const QString& value);

class TFr_kv_AdminEMailLogByTable : public TFr_kv_AdminEMailTable {
  Q_OBJECT
public:
  explicit TFr_kv_AdminEMailLogByTable(QWidget* parent = nullptr);

  int LogByType() const { return FType; }
  // 0 by date, 1 by recipient, 2 by template; loads and selects the first row without
  // loading the journal. Another type raises "Неизвестный тип фильтра".
  void SetLogByType(int type);
  void SetLogView(TFr_kv_AdminEMailLogView* view) { FLogView = view; }
  // The journal of the selected summary row.
  void UpdateLogData();
  // Reads the summary again, the selected row kept when it is still there (else the
  // first), without loading the journal.
  void Reread();

private:
  int FType = -1;
  bool FConnected = false;
  TFr_kv_AdminEMailLogView* FLogView = nullptr;
};
