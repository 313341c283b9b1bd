#pragma once
// The editor of one plot of an individual-flow calculation: number, type, sizes, the sloped
// sizes of stairs and ramps, the people and their parameters (each the plot's own or the
// calculation's), the individual people and the plot's links. Every edit goes into a
// working plot and a copy of the plot's links; the real plot changes only on saving.

#include <QPixmap>

#include <memory>

#include "ui/kv_fr_objectedititem.h"

class QLabel;
class QTabWidget;
class QWidget;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_CustomEditor;
class TFr_kv_DBComboBox;
class TFr_kv_DBComboBoxCheckBox;
class TFr_kv_Edit;
class TFr_kv_EteIt_LinksTableView;
class TFr_kv_EteIt_PeoplesTableView;
class T_kv_EteItPlot;
class T_kv_PlotType;
class TkvLinkTable;

class TFr_kv_PlotEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PlotEdit(QWidget* parent = nullptr);
  ~TFr_kv_PlotEdit() override;

  static constexpr int FrameWidth = 640;
  static constexpr int FrameHeight = 520;
  static constexpr int TitleWidth = 300;
  // The sketches of the sloped panel.
  static constexpr int ImageWidth = 108;
  static constexpr int ImageHeight = 53;
  enum { PageParams = 0, PagePeoples = 1, PageLinks = 2 };

  TFr_kv_Edit* PlotName = nullptr;
  TFr_kv_Edit* Layer = nullptr;
  TFr_kv_DBComboBox* PlotTypeEdit = nullptr;
  TFr_kv_Edit* WidthEdit = nullptr;
  TFr_kv_Edit* LengthEdit = nullptr;
  QWidget* SlopingPlotPanel = nullptr;
  QLabel* SlopingPanelHeader = nullptr;
  QLabel* Image = nullptr;
  TFr_kv_Edit* SlopingHeight = nullptr;
  TFr_kv_Edit* SlopingLength = nullptr;
  QLabel* LabelRampHint = nullptr;
  TFr_kv_CheckBox* SetPeoplesManually = nullptr;
  TFr_kv_Edit* PeopleCount = nullptr;
  QWidget* PeoplesPanel = nullptr;
  TFr_kv_DBComboBoxCheckBox* TypicalProjections = nullptr;
  TFr_kv_DBComboBoxCheckBox* MobilityGroup = nullptr;
  TFr_kv_CheckBoxedEdit* T0 = nullptr;
  TFr_kv_CheckBoxedEdit* A = nullptr;
  TFr_kv_CheckBoxedEdit* C = nullptr;
  TFr_kv_CheckBoxedEdit* PeopleProjection = nullptr;
  QTabWidget* Pages = nullptr;
  TFr_kv_EteIt_PeoplesTableView* PeoplesEdit = nullptr;
  TFr_kv_EteIt_LinksTableView* LinksView = nullptr;

  T_kv_EteItPlot* Plot() const;
  T_kv_EteItPlot* WorkingPlot() const { return FWorking.get(); }
  TkvLinkTable* LinkCopy() const { return FLinkCopy.get(); }

  bool CheckErrors(TkvErrorList* errorList) override;
  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;

  void UpdateControls();
  void WritePeopleParams(T_kv_EteItPlot* plot);
  void SyncWorkingPlot(bool rearrange);
  void UpdateRampHint();
  void ShowSlopeImage(int index);
  T_kv_PlotType* GetPlotType() const;
  int GetPlotTypeCode() const;

  void PlotTypeComboBoxChange();
  void PeopleCountEditChange();
  void TypicalProjectionsComboBoxChange();
  void PagesChange(int page);
  void FromCalcValueChanged(TFr_kv_CheckBoxedEdit* editor);
  void CalcValueCheckboxClick(TFr_kv_CustomEditor* editor);
  void MobilityGroupComboBoxChange();
  void LengthEditEditChange();
  void TypicalProjectionsCheckBoxClick();
  void MobilityGroupCheckBoxClick();
  void SetPeoplesManuallyCheckBoxClick();
  void SlopingGeometryChanged();
  void PeopleTableChanged();

private:
  bool SlopedPanelApplies() const;

  std::unique_ptr<T_kv_EteItPlot> FWorking;
  std::unique_ptr<TkvLinkTable> FLinkCopy;
  QPixmap FImages[2];
  int FPage = PageParams;
  // Set while the frame itself selects an entry of a combo box.
  bool FSelecting = false;
  bool FSlopedShown = false;
};
