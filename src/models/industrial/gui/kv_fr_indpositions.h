#pragma once
// The calculation's job positions: the positions beside the plan objects at which the
// selected position's staff spend their shift, with the minutes used of the shift; the
// editors of a position and of one entry, and the dialog that offers several free objects.

#include <QWidget>

#include <vector>

#include "ui/kv_fr_objectedititem.h"

class QLabel;
class QMenu;
class QSplitter;
class TFr_kv_ComboBox;
class TFr_kv_DataBaseTableView;
class TFr_kv_Edit;
class TkvAction;
class TkvDBItem;
class TGridItemStrings;
class T_kv_IndastrialObject;
class T_kv_Position;
class T_kv_PositionObject;
class T_kv_PositionsTable;

class TFr_kv_PositionsTableView : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_PositionsTableView(QWidget* parent = nullptr);
  ~TFr_kv_PositionsTableView() override;

  static inline const QString NoFreeObjects = QStringLiteral("Нет объектов для добавления.");

  TFr_kv_DataBaseTableView* Positions = nullptr;
  QSplitter* Splitter = nullptr;
  TFr_kv_DataBaseTableView* ObjectsView = nullptr;
  QLabel* LabelUsedMinutes = nullptr;
  QMenu* AddObjectMenu = nullptr;
  QAction* MenuAddObjects = nullptr;

  T_kv_PositionsTable* PositionsTable() const;
  void SetTable(T_kv_PositionsTable* table);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  T_kv_Position* CurrentPosition() const;

  void CurrentPositionChanged();
  void UpdateUsedMinutes();
  void ShowUsedMinutes(double remaining, double available, double used);
  // The plan's objects no entry of the current position uses; with a list all of them,
  // else the first ends the search. None tells the user.
  bool GetFreeObjects(std::vector<T_kv_IndastrialObject*>* list);

  void ObjectsViewActAddExecute();
  void MenuAddObjectsClick();
  void ObjectsViewTableActionListUpdate();

private:
  void LoadPositionRow(TkvDBItem* item, TGridItemStrings* cells);
  void LoadObjectRow(TkvDBItem* item, TGridItemStrings* cells);

  bool FReadOnly = false;
};

class TFr_kv_PositionEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PositionEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* EditName = nullptr;
  TFr_kv_Edit* ShiftsPerYear = nullptr;
  TFr_kv_Edit* ShiftHours = nullptr;
  TFr_kv_Edit* Probability = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
};

class TFr_kv_PositionObjectEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PositionObjectEdit(QWidget* parent = nullptr);

  TFr_kv_ComboBox* ObjectName = nullptr;
  TFr_kv_Edit* Code = nullptr;
  TFr_kv_Edit* MinutesPerShift = nullptr;
  TFr_kv_Edit* MinutesPerYear = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
  void FillObjects();
  void ObjectNameComboBoxChange();
  T_kv_IndastrialObject* SelectedObject() const;
};

// Offers objects with check boxes; true when the user accepted at least one, which the
// list then holds in the offered order.
class TSelectObjectsDialog {
public:
  bool Execute(std::vector<T_kv_IndastrialObject*>& list);
};
