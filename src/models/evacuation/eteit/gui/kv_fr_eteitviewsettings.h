#pragma once
// The display settings of the individual-flow plots map: what shows (links, errors, times,
// counts, paths, arrows, imaginary plots, underlays, sizes, areas, hatching, passage widths,
// the other model, the limited-mobility sign), the element size, the hatching step and
// where plot sizes are written. A save also keeps them in the calculation's settings cache.

#include "ui/kv_fr_objectedit.h"

#include <QObject>

#include <vector>

class QGroupBox;
class QRadioButton;
class TFr_kv_CheckBox;
class TFr_kv_Edit;
class TPlotsMapSettings;

// The settings as the edit frame's object (they are no QObject).
class TkvPlotsMapSettingsTarget : public QObject {
public:
  explicit TkvPlotsMapSettingsTarget(TPlotsMapSettings* settings) : FSettings(settings) {}
  TPlotsMapSettings* Settings() const { return FSettings; }

private:
  TPlotsMapSettings* FSettings;
};

class TFr_kv_PlotMapViewSettings : public TFr_kv_ObjectEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PlotMapViewSettings(QWidget* parent = nullptr);

  TFr_kv_CheckBox* ShowLinks = nullptr;
  TFr_kv_CheckBox* ShowPlotError = nullptr;
  TFr_kv_CheckBox* ShowEvacuationTime = nullptr;
  TFr_kv_CheckBox* ShowEvacuatedPeoplesCount = nullptr;
  TFr_kv_CheckBox* ShowPeoplesCount = nullptr;
  TFr_kv_CheckBox* ShowEvacuationPaths = nullptr;
  TFr_kv_Edit* ElementsSize = nullptr;
  TFr_kv_CheckBox* ShowOutputArrow = nullptr;
  TFr_kv_CheckBox* ShowPlotBounds = nullptr;
  TFr_kv_CheckBox* ShowImages = nullptr;
  TFr_kv_CheckBox* ShowPlotSize = nullptr;
  // "Расположение текста размера:"
  QGroupBox* PlotSizeLayout = nullptr;
  QRadioButton* PlotSizeLayoutTop = nullptr;
  QRadioButton* PlotSizeLayoutCenter = nullptr;
  QRadioButton* PlotSizeLayoutBottom = nullptr;
  TFr_kv_CheckBox* ShowPlotSquare = nullptr;
  TFr_kv_Edit* HatchingCoof = nullptr;
  TFr_kv_CheckBox* ShowHatching = nullptr;
  TFr_kv_CheckBox* ShowOutputWidth = nullptr;
  TFr_kv_CheckBox* ShowEteItInSalvation = nullptr;
  TFr_kv_CheckBox* ShowSalvationInEteIt = nullptr;
  TFr_kv_CheckBox* ShowIcomDisabledMan = nullptr;

  // The object as settings, or the checked-cast error.
  TPlotsMapSettings* Settings() const;
  // 1 outside the plot, 2 on its lines, 3 inside, 0 none checked.
  int SizeLayout() const;

  void LoadFromObject() override;
  bool SaveToObject() override;
  void ReadOnlyChanged() override;
  // The position buttons follow ShowPlotSize, unless the frame is loading.
  void ShowPlotSizeCheckBoxClick();

private:
  // A box and the setting it edits.
  struct TFlag {
    TFr_kv_CheckBox* Box;
    bool (TPlotsMapSettings::*Get)() const;
    void (TPlotsMapSettings::*Set)(bool);
  };
  void EnableSizeLayout();

  std::vector<TFlag> FFlags;
};
