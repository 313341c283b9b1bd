#pragma once
// The editor of one link between two plots of an individual-flow calculation: its ends,
// whether people pass through an opening (or through one to the outside), where the flow
// merges into the target, the transition width and the mobility groups that may use it. A
// link through an opening is two links; the editor edits the first and shows the pair as one.

#include <QColor>
#include <QList>

#include "ui/kv_fr_objectedititem.h"

class QLabel;
class QWidget;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_DBComboBox;
class TFr_kv_Edit;
class T_kv_EteItPlotLink;
class T_kv_Plot;
class TkvLinkTable;

class TFr_kv_PlotLinkEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PlotLinkEdit(QWidget* parent = nullptr);

  static constexpr int FrameWidth = 600;
  static constexpr int FrameHeight = 460;
  static constexpr int TitleWidth = 320;
  // The server keeps a link's permissions of groups 1 to 10 only (columns m1 … m10).
  static constexpr int MaxStoredGroup = 10;
  static constexpr double DefaultOpeningWidth = 0.9;

  TFr_kv_DBComboBox* FromPlotEdit = nullptr;
  TFr_kv_DBComboBox* ToPlotEdit = nullptr;
  TFr_kv_CheckBoxedEdit* EntryPoint = nullptr;
  TFr_kv_CheckBox* IsEmbrasure = nullptr;
  QWidget* EmbrasurePanel = nullptr;
  TFr_kv_Edit* EmbrasureName = nullptr;
  TFr_kv_Edit* EmbrasureWidth = nullptr;
  QWidget* OutWidthPanel = nullptr;
  TFr_kv_CheckBoxedEdit* OutputWidth = nullptr;
  TFr_kv_CheckBox* OutWidthAutocalcFaceFrom = nullptr;
  TFr_kv_CheckBox* OutWidthAutocalcFaceTo = nullptr;
  QWidget* PanelMobGroups = nullptr;
  // One per catalogue group, its tag (property "tag") the group id.
  QList<TFr_kv_CheckBox*> MobilityGroupBoxes;

  T_kv_EteItPlotLink* Link() const;
  TkvLinkTable* LinkTable() const;
  T_kv_Plot* SelectedFromPlot() const;
  // None also while "На улицу" is chosen.
  T_kv_Plot* SelectedToPlot() const;
  bool OutsideSelected() const;
  static int GroupOf(const TFr_kv_CheckBox* box);

  bool CheckErrors(TkvErrorList* errorList) override;
  void LoadFromItem() override;
  void BeforeSetObject(TkvEditObject& object) override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;

  void FromPlotComboBoxChange();
  void ToPlotChanged();
  void IsEmbrasureCheckBoxClick();
  void OutputWidthCheckBoxClick();
  void UpdateControls();

  void BuildMobilityGroupBoxes();
  void WriteMobilityGroups();
  void SetupToPlotList();
  void ShowOpening();
  T_kv_Plot* NextUnlinkedPlot(T_kv_Plot* start) const;
  QString DefaultOpeningName() const;

private:
  QString ItemText(TkvDBItem* item) const;
  void SelectFirstTarget();

  QColor FOutputWidthColor;
  bool FSaving = false;
};
