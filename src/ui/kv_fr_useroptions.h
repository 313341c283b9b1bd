#pragma once
// The user-options screen: the option groups on the left, the options of the chosen
// group on the right. The main window shows the user's own options; the user
// administration sets AdminMode and passes the edited user's table.

#include <QFrame>

#include <memory>

class QSplitter;
class TFr_kv_DBTreeControl;
class TFr_kv_UserOptionTableView;
class TkvUserOptionTable;
class TkvUserOptionsTree;

class TFr_kv_UserOptions : public QFrame {
  Q_OBJECT
public:
  explicit TFr_kv_UserOptions(QWidget* parent = nullptr);
  ~TFr_kv_UserOptions() override;

  TFr_kv_DBTreeControl* LabelTreeView() const { return FLabelTreeView; }
  QSplitter* UOSplitterTree() const { return FSplitter; }
  TFr_kv_UserOptionTableView* OptionsView() const { return FOptionsView; }
  TkvUserOptionsTree* OptionsTree() const { return FTree.get(); }
  TkvUserOptionTable* OptionTable() const { return FOptionTable; }
  bool IsLoaded() const { return FLoaded; }
  bool AdminMode() const { return FAdminMode; }

  // Opens the groups once (through the tree's own connection, else the application's).
  void LoadTree();
  // Not owned.
  void SetOptionTable(TkvUserOptionTable* table);
  void SetAdminMode(bool value);
  // The options of the current group; opens the option table when it is closed.
  void UpdateOptions();
  // Reads the option table from the server again, then shows it.
  void RefreshOptions();

private:
  TFr_kv_DBTreeControl* FLabelTreeView = nullptr;
  QSplitter* FSplitter = nullptr;
  TFr_kv_UserOptionTableView* FOptionsView = nullptr;
  bool FLoaded = false;
  bool FAdminMode = false;
  bool FDestroying = false;
  std::unique_ptr<TkvUserOptionsTree> FTree;
  TkvUserOptionTable* FOptionTable = nullptr;
};
