#pragma once
// The dialog that sets the people on selected plots in one of five modes: a number per
// plot, a total spread over the plots, the most each plot takes by body size or by area
// per person, or only the people parameters. The edited object is a TkvEteItPlotList.

#include <memory>
#include <vector>

#include "models/evacuation/eteit/kv_eteitallocation.h"
#include "ui/kv_fr_objectedit.h"

class QLabel;
class IkvEteItCalculation;
class T_kv_EteItPlot;
class Tkv_ObjectEditForm;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_CustomEditor;
class TFr_kv_DBComboBoxCheckBox;
class TFr_kv_Edit;

// "Режим не обрабатывается"
extern const char* const KvAllocateBadMode;
// "Участки не связаны с расчётом."
extern const char* const KvAllocateNoCalculation;

class TFr_kv_EteIt_AllocatePeople : public TFr_kv_ObjectEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EteIt_AllocatePeople(QWidget* parent = nullptr);
  ~TFr_kv_EteIt_AllocatePeople() override;

  static constexpr int FrameWidth = 560;
  static constexpr int FrameHeight = 230;

  QLabel* Label1 = nullptr;
  TFr_kv_DBComboBoxCheckBox* TypicalProjections = nullptr;
  TFr_kv_DBComboBoxCheckBox* MobilityGroup = nullptr;
  TFr_kv_CheckBoxedEdit* A = nullptr;
  TFr_kv_CheckBoxedEdit* PeopleProjection = nullptr;
  TFr_kv_CheckBoxedEdit* C = nullptr;
  TFr_kv_Edit* CountEdit = nullptr;
  TFr_kv_Edit* PeopleSquare = nullptr;

  IkvEteItCalculation* Calculation() const { return FCalculation; }
  const std::vector<T_kv_EteItPlot*>& PlotList() const { return FPlots; }
  int Mode() const { return FMode; }
  double TotalArea() const { return FTotalArea; }

  void SetMode(int mode);
  // The parameters as the dialog shows them (a checked box leaves the value unset).
  TkvEteItPeopleParams ReadParams() const;
  void ApplyParams(T_kv_EteItPlot* plot);
  void SetPlotCount(T_kv_EteItPlot* plot, int n);
  int MaxPeople(const T_kv_EteItPlot* plot) const;

  bool CheckErrors(TkvErrorList* errorList) override;
  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;

  void TypicalProjectionsComboBoxChange();
  void TypicalProjectionsCheckBoxClick();
  void MobilityGroupComboBoxChange();
  void MobilityGroupCheckBoxClick();
  void ValueCheckBoxClick(TFr_kv_CustomEditor* editor);
  void EditValueChanged(TFr_kv_CheckBoxedEdit* editor);

private:
  bool Distribute();
  void ShowParameters();

  IkvEteItCalculation* FCalculation = nullptr;
  std::vector<T_kv_EteItPlot*> FPlots;
  int FMode = kv_eteit_alloc::amCount;
  double FTotalArea = 0;
  bool FSelecting = false;
};

// The dialog of a mode, made but not shown (its frame made, the mode set).
std::unique_ptr<Tkv_ObjectEditForm> MakeAllocatePeopleForm(int mode);
// True when the user confirmed and the operation succeeded; false at once without plots.
bool ShowAllocatePeopleDialog(TkvEteItPlotList* plots, int mode);
