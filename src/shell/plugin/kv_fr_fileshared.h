#pragma once
// The users a calculation file is shared with, on the sharing page of the model editors:
// the owner grants access by login and switches each user's right to copy the file. The
// editor binds the calculation's sharing table and opens it.

#include <QString>

#include "ui/kv_fr_dbtableview.h"

class TGridItem;
class T_kv_FileSharedTable;

class TFr_kv_FileShared : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_FileShared(QWidget* parent = nullptr);

  // Login, number of files shared with the user, copy right ("Да"/"Нет" and its box).
  void LoadGridItem(QObject* sender, TDBGridItem* row) override;
  // The copy column's click: the row's user gets the opposite right.
  void CanCopyClick(TGridItem* row);
  // Asks for a login; false when cancelled. The answer comes back trimmed.
  bool AskUserLogin(QString& text);
  // Replaces the table view's add: asks for a login until the server takes it or the
  // user cancels; a refusal is shown and asked again.
  void ActAddItemExecute(TkvAction* sender);

  // The bound table as the sharing table; none for any other.
  T_kv_FileSharedTable* SharedTable() const;
};
