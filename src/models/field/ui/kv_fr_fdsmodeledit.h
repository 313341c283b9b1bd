#pragma once
// The FDS calculation's editor: the field editor with its own parameter editor, views and
// validator, no events page, and a menu that hands the model to the outside solver, imports
// the solver's device output and starts the viewer on its results.

#include "models/field/ui/kv_fr_polmapview2d.h"
#include "models/field/ui/kv_fr_polmapview3d.h"
#include "models/field/ui/kv_fr_polmodeledit.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class TkvFdsModel;

class TFr_kv_FdsModelEdit : public TFr_kv_PolModelEdit {
  Q_OBJECT
public:
  explicit TFr_kv_FdsModelEdit(QWidget* parent = nullptr);
  ~TFr_kv_FdsModelEdit() override;

  static constexpr int FdsButtonWidth = 50;

  QLabel* Label64Bit = nullptr;
  QToolButton* BtnFDSMenu = nullptr;
  QMenu* FDSMenu = nullptr;
  QAction* ActRunFDS = nullptr;
  QAction* ActSaveFDSResult = nullptr;
  QAction* ActRunSmokeView = nullptr;
  QAction* MenuItemExportToPolModel = nullptr;

  TkvFdsModel* GetFdsModel() const;

  // The calculation's local files; empty without a calculation.
  QString GetFdsFolder(bool create) const;
  QString GetFdsInputPath() const;
  QString GetFdsCsvPath() const;
  QString GetFdsSmvPath() const;

  // ---- handlers
  void ShowFDSMenu();
  void ActRunFDSExecute();
  void ActSaveFDSResultExecute();
  void ActRunSmokeViewExecute();
  void MenuItemExportToPolModelClick();

protected:
  void UpdateControls() override;

  TFr_kv_PolModelCustomParamsEdit* CreateParamsEdit() override;
  TFr_kv_PolModelCustomOfp* CreateOfpFrame() override;
  Tfr_kv_PolMapView2D* CreateMapView2D() override;
  Tfr_kv_PolMapView3D* CreateMapView3D() override;
  TkvPolModelValidator* CreateValidator() override;
  bool HasEvents() override { return false; }

private:
  void CreateFdsControls();
};

// An FDS fire plane is always drawn as a rectangle.
class Tfr_kv_FdsMapView2D : public Tfr_kv_PolMapView2D {
public:
  explicit Tfr_kv_FdsMapView2D(QWidget* parent = nullptr);
};

// The solver's results carry neither the 3D hazard video nor the computational grid.
class Tfr_kv_FdsMapView3D : public Tfr_kv_PolMapView3D {
public:
  explicit Tfr_kv_FdsMapView3D(QWidget* parent = nullptr);
  bool CanShowModelAndGrid() override { return false; }
  bool CanShowVideoStatus() override { return false; }
};

// The kind's editor for the kind registry.
IkvCalculationControl* MakeFdsModelEdit(TkvCalculation* calculation);
