#pragma once
// The editor of the load of one model object (a TkvCombustibleInstance). The load may be
// taken from a catalogue entry: the entry's values then stand beside each row as its
// default ("По умолчанию (...)"), and choosing another entry overwrites only the rows the
// user has not changed. The field and FDS models derive their load editors from it.

#include <QString>

#include "ui/kv_fr_objectedititem.h"

class QLabel;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TFr_kv_CheckBoxedRadioButton;
class TFr_kv_DBComboBox;
class TkvCombustibleInstance;
class TkvCombustibleSubstance;
class TkvCombustibleSubstanceTable;

class TFr_kv_CombustibleInstanceEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_CombustibleInstanceEdit(QWidget* parent = nullptr);

  // The stored form's size at the program's scale (the height follows the content).
  static constexpr int FrameWidth = 692;
  static constexpr int FrameHeight = 340;
  static constexpr int TitleWidth = 330;

  TFr_kv_DBComboBox* CombustibleItems = nullptr;
  QLabel* ParamsCaption = nullptr;
  TFr_kv_CheckBoxedEdit* CombustibleName = nullptr;
  // Button1 solid, Button2 liquid.
  TFr_kv_CheckBoxedRadioButton* CombustibleType = nullptr;
  TFr_kv_CheckBoxedEdit* LinSpeed = nullptr;
  TFr_kv_CheckBoxedEdit* Dm = nullptr;
  TFr_kv_CheckBoxedEdit* PsiUd = nullptr;
  TFr_kv_CheckBoxedEdit* Q = nullptr;  // MJ/kg
  TFr_kv_CheckBoxedEdit* LCo = nullptr;
  TFr_kv_CheckBoxedEdit* LCo2 = nullptr;
  TFr_kv_CheckBoxedEdit* LO2 = nullptr;
  TFr_kv_CheckBoxedEdit* LHcl = nullptr;
  TFr_kv_CheckBox* IsLinearSpeedCrop210min = nullptr;

  // Set by the owning model frame.
  TkvCombustibleSubstanceTable* Catalogue = nullptr;
  TkvCombustibleInstance* Instance = nullptr;
  // The fire room has an automatic extinguishing installation: catalogue burning rates
  // are offered halved (the owner runs UpdateFromCatalogue after a change).
  bool HalveBurningRate = false;
  // Whether the halved-speed row is offered at all (off in the FDS load editor).
  bool LinearSpeedOption = true;

  // Raises the checked-cast error for an object that is no TkvCombustibleInstance.
  void SetObject(const TkvEditObject& object) override;
  void SetCatalogue(TkvCombustibleSubstanceTable* table);
  // The chosen catalogue entry; none when nothing is chosen.
  TkvCombustibleSubstance* GetSelectedSubstance() const;
  // The default check boxes show exactly while an instance is bound and an entry chosen;
  // the entry's values become the rows' defaults (only remembered while loading, written
  // into untouched rows otherwise).
  void UpdateFromCatalogue(bool loading);

  void ReadOnlyChanged() override;
  void LoadFromItem() override;
  bool SaveToItem() override;
  // Converts every number SaveToItem would write and raises as it would, writing nothing:
  // an owner saving several editors tries them all before the first write.
  virtual void CheckNumbers() const;

  virtual void ShowDefaultCheckBoxes(bool visible);
  // applyMode 0: only remember the defaults; 3: write them into the rows that are empty
  // or still show the previous defaults.
  virtual void CopyFromCatalogue(int applyMode);

  void CombustibleItemsComboBoxChange();
  // The flame speed shows for a solid load (emptied when it holds the liquid marker),
  // the halved-speed row for a solid load when offered.
  void CombustibleTypeButtonClick();

private:
  // The checkboxed rows, top to bottom.
  QList<TFr_kv_CheckBoxedEdit*> EditRows() const;
  // Every default check box as wide as the widest caption, rows laid out again.
  void FitDefaultCheckBoxes();
};
