#pragma once
// The field-model drawing's settings edited in a dialog: which kinds show, which show
// their names, sizes and hatching, and the element scales. Each page has a check-all box
// that is grey while its boxes differ.

#include "ui/kv_form.h"
#include "ui/kv_fr_objectedit.h"

#include <QObject>

#include <memory>
#include <vector>

class QTabWidget;
class TFr_kv_ButtonsYesNo2;
class TFr_kv_CheckBox;
class TFr_kv_CheckBoxedEdit;
class TkvPolMapOptionSet;
class TkvPolMapSettings;

// The settings as the edit frame's object (they are no QObject).
class TkvPolMapSettingsTarget : public QObject {
public:
  explicit TkvPolMapSettingsTarget(TkvPolMapSettings* settings) : FSettings(settings) {}
  TkvPolMapSettings* Settings() const { return FSettings; }

private:
  TkvPolMapSettings* FSettings;
};

class TFr_kv_PolMapSettingsEdit : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_PolMapSettingsEdit(QWidget* parent = nullptr);
  ~TFr_kv_PolMapSettingsEdit() override;

  QTabWidget* Pages = nullptr;
  // "Объекты"
  TFr_kv_CheckBox* ShowObjectRoom = nullptr;
  TFr_kv_CheckBox* ShowObjectEmbrasure = nullptr;
  TFr_kv_CheckBox* ShowObjectRemVolume = nullptr;
  TFr_kv_CheckBox* ShowObjectPlot = nullptr;
  TFr_kv_CheckBox* ShowObjectVent = nullptr;
  TFr_kv_CheckBox* ShowObjectSensor = nullptr;
  TFr_kv_CheckBox* ShowObjectUserGraphic = nullptr;
  TFr_kv_CheckBox* ShowObjectImage = nullptr;
  TFr_kv_CheckBox* ShowObjectFirePlane = nullptr;
  TFr_kv_CheckBox* CheckAllObjects = nullptr;
  // "Наименования"
  TFr_kv_CheckBox* ShowNames = nullptr;
  TFr_kv_CheckBox* ShowNameVent = nullptr;
  TFr_kv_CheckBox* ShowNamePlot = nullptr;
  TFr_kv_CheckBox* ShowNameRemVolume = nullptr;
  TFr_kv_CheckBox* ShowNameEmbrasure = nullptr;
  TFr_kv_CheckBox* ShowNameRoom = nullptr;
  // "Размеры"
  TFr_kv_CheckBox* ShowSize = nullptr;
  TFr_kv_CheckBox* ShowSizeVent = nullptr;
  TFr_kv_CheckBox* ShowSizePlot = nullptr;
  TFr_kv_CheckBox* ShowSizeRemVolume = nullptr;
  TFr_kv_CheckBox* ShowSizeEmbrasure = nullptr;
  TFr_kv_CheckBox* ShowSizeRoom = nullptr;
  TFr_kv_CheckBox* ShowSizeFirePlane = nullptr;
  // "Штриховка"
  TFr_kv_CheckBox* ShowHatching = nullptr;
  TFr_kv_CheckBox* ShowHatchingVent = nullptr;
  TFr_kv_CheckBox* ShowHatchingPlot = nullptr;
  TFr_kv_CheckBox* ShowHatchingFirePlane = nullptr;
  // "Масштаб элементов"
  TFr_kv_CheckBoxedEdit* Scale = nullptr;
  TFr_kv_CheckBoxedEdit* ScaleFirePoint = nullptr;
  TFr_kv_CheckBoxedEdit* ScaleVentilation = nullptr;
  TFr_kv_CheckBoxedEdit* HatchingScale = nullptr;

  // The object as settings, or the checked-cast error.
  TkvPolMapSettings* Settings() const;
  // The frame's values into the settings, with one change notification at the end.
  void ApplyTo(TkvPolMapSettings* settings);
  // The check-all box of the page that holds the box (none for the scales page) from
  // the other boxes of that page: clear, checked or grey.
  void UpdateCheckAll(TFr_kv_CheckBox* box);
  // The normal save with validation; on success the settings become the user's defaults
  // too (a failed write raises and leaves the old defaults file as it was).
  bool SaveAsDefault();

  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;

private:
  // A box, the set it edits and its bit; the check-all boxes have none.
  struct TBoxBit {
    TFr_kv_CheckBox* Box;
    TkvPolMapOptionSet* (*Set)(TkvPolMapSettings*);
    int32_t Bit;
  };
  struct TPage {
    QWidget* Panel;
    TFr_kv_CheckBox* CheckAll;
  };
  TFr_kv_CheckBox* AddBox(QWidget* page, const char* name, const char* title);
  TFr_kv_CheckBoxedEdit* AddScale(QWidget* page, const char* name, const char* title);
  QWidget* AddPage(const char* caption);
  void AddCheckAll(QWidget* page, TFr_kv_CheckBox* box);
  void BoxChanged(TFr_kv_CheckBox* box);
  void CheckAllChanged(TFr_kv_CheckBox* box, const TPage& page);
  const TPage* PageOf(const TFr_kv_CheckBox* box) const;

  std::vector<TBoxBit> FBits;
  std::vector<TPage> FPages;
  bool FFilling = false;
  int FDistributing = 0;
};

// "Отображение элементов чертежа".
class Tf_kv_PolMapSettingsDialog : public T_kv_Form {
  Q_OBJECT

public:
  // The modal result of a confirmed dialog.
  static constexpr int ResultYes = 6;

  explicit Tf_kv_PolMapSettingsDialog(QWidget* parent = nullptr);
  ~Tf_kv_PolMapSettingsDialog() override;

  TFr_kv_PolMapSettingsEdit* Editor = nullptr;
  TFr_kv_ButtonsYesNo2* Buttons = nullptr;

  // Nothing for none; otherwise the placement kept under the class name comes back, the
  // frame shows the settings modally and the placement is kept again. True when confirmed
  // (OK or the save as defaults).
  bool Execute(TkvPolMapSettings* settings);

  void OkClick();
  void SaveAsDefaultClick();

protected:
  void showEvent(QShowEvent* event) override;

private:
  std::unique_ptr<TkvPolMapSettingsTarget> FTarget;
  bool FCentre = false;
};

// The dialog on the settings; true when confirmed.
bool EditPolMapSettings(TkvPolMapSettings* settings);
