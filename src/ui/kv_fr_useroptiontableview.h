#pragma once
// The options of one group in a grid. A double-click or "edit" opens the one-option
// dialog; a confirmed change goes to the server at once and the list is read again
// through OnRefresh, so it shows the server's state whether the save took or not.

#include <functional>

#include "ui/kv_fr_table.h"

class TGridItem;
class TkvDBLabel;
class TkvDBLabelLinkTable;
class TkvUserOption;
class TkvUserOptionTable;

class TFr_kv_UserOptionTableView : public TFr_kv_TableControlEx {
  Q_OBJECT
public:
  explicit TFr_kv_UserOptionTableView(QWidget* parent = nullptr);

  bool AdminMode() const { return FAdminMode; }
  // Another mode clears the rows and builds the columns anew.
  void SetAdminMode(bool value);
  // Reads the options anew (the view asks it; the owner does the reading).
  std::function<void(TFr_kv_UserOptionTableView* sender)> OnRefresh;

  void BuildColumns();
  void LoadAll(TkvUserOptionTable* table);
  // The options of the label, in link order; every option without a label or links.
  void ShowForLabel(TkvDBLabel* label, TkvDBLabelLinkTable* links, TkvUserOptionTable* table);
  // Hidden options ("read" false) are left out outside administrator mode.
  void AddOptionRow(TkvUserOption* option);
  void FillRow(TGridItem* row, TkvUserOption* option);
  // The dialog for the row's option; a confirmed change is saved and the list refreshed.
  // Errors of the save reach the caller after the refresh.
  void EditOption(TGridItem* row, bool readOnly);
  TkvUserOption* RowOption(TGridItem* row) const;
  TkvUserOption* SelectedOption() const;

  void ActEditUpdate(TkvAction* sender);
  void ActEditExecute(TkvAction* sender);
  void ActViewUpdate(TkvAction* sender);
  void ActViewExecute(TkvAction* sender);
  // A failure clears the rows and raises a plain exception with its message.
  void ActRefreshExecute(TkvAction* sender);

private:
  // Runs a user's step; an error is shown, not passed into the event loop.
  template <class F>
  void UserStep(F&& f);
  bool FAdminMode = false;
};
