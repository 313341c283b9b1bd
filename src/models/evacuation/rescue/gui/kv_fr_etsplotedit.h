#pragma once
// The editors of a rescue start plot and of one person. The plot editor works on copies
// of the plot's non-mobile people and staff, kept in step with the two count edits: on
// leaving the parameters tab the lists follow the counts (people added or removed at the
// end, named after the group), on leaving a list tab the counts follow the lists.

#include <vector>

#include "ui/kv_fr_objectedititem.h"

class QTabWidget;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_ComboBox;
class TFr_kv_DataBaseTableView;
class TFr_kv_Edit;
class TkvEtsPath;
class TkvEtsPeopleTable;
class TkvEtsPersonalsTable;
class TkvEtsPlot;

inline const QString kvsEtsOddStaff = QStringLiteral("Количество персонала должно быть кратно двум.");

class TFr_kv_SalvationPeopleEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_SalvationPeopleEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* NameEdit = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
};

class TFr_kv_SalvationPlotEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_SalvationPlotEdit(QWidget* parent = nullptr);

  QTabWidget* Pages = nullptr;
  QWidget* TabParams = nullptr;
  QWidget* TabPersonal = nullptr;
  QWidget* TabPeoples = nullptr;
  TFr_kv_DataBaseTableView* PersonalTableView = nullptr;
  TFr_kv_DataBaseTableView* PeoplesTableView = nullptr;

  TFr_kv_Edit* NameEdit = nullptr;
  TFr_kv_ComboBox* PathItems = nullptr;
  TFr_kv_Edit* PersonalCount = nullptr;
  TFr_kv_Edit* PeoplesCount = nullptr;
  TFr_kv_CheckBoxedEdit* TimeLaying = nullptr;
  TFr_kv_CheckBoxedEdit* TimeShifting = nullptr;
  TFr_kv_Edit* FloorNumber = nullptr;
  TFr_kv_Edit* MaxRunCount = nullptr;
  TFr_kv_Edit* AllowableRunCount = nullptr;

  TkvEtsPeopleTable* WorkingPeoples() const { return FPeoples; }
  TkvEtsPersonalsTable* WorkingStaff() const { return FStaff; }
  // The paths PathItems lists, in its order.
  const std::vector<TkvEtsPath*>& PathList() const { return FPathList; }

  void LoadFromItem() override;
  bool SaveToItem() override;
  bool CheckErrors(TkvErrorList* errorList) override;
  void ReadOnlyChanged() override;

  // The lists follow the counts when the parameters tab is left (or active), else the
  // counts follow the lists.
  void Synchronize(bool leavingParams);

private:
  void CountsChanged();
  void FloorNumberEditChange();
  void PagesChanged(int index);

  TkvEtsPeopleTable* FPeoples = nullptr;
  TkvEtsPersonalsTable* FStaff = nullptr;
  std::vector<TkvEtsPath*> FPathList;
  int FPageIndex = 0;
};
