#pragma once
// The table frame listing an error list; error dialogs and calculation editors host it.

#include "ui/kv_fr_table.h"

class T_kv_ErrorsView;
class TkvError;
class TkvErrorList;

class TFr_kv_ErrorsTable : public TFr_kv_TableControl {
  Q_OBJECT
public:
  explicit TFr_kv_ErrorsTable(QWidget* parent = nullptr);
  ~TFr_kv_ErrorsTable() override;

  TkvToolButton* BtnRefresh = nullptr;
  TkvToolButton* BtnView = nullptr;

  T_kv_ErrorsView* GetErrorsView() const;
  // None when no row is selected.
  TkvError* GetSelectedError() const;
  void SetShowErrorOnDblClick(bool value);
  // Shows the list (none: just clears); the view is visible exactly when it has rows.
  void LoadErrors(const TkvErrorList* list);
  void ClearTable() override;

  // Brings the selected entry's control into focus.
  void ActViewExecute(TkvAction* sender);
  void ActViewUpdate(TkvAction* sender);
  // The selected entry in the details dialog.
  void ViewDetailsClick();

protected:
  TkvGridView* CreateTableControl() override;
};
