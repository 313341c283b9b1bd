#pragma once
// The site-plan editor of an industrial-risk calculation: the map view with the commands
// that place the plan's objects into their layers, the substrate pictures, the code and
// size switches, the legend, the safe-radius selector and the export of the plan as a PDF
// page or a JPEG picture. The object editors are registered by type code.

#include "graphics/objects/gui/kv_fr_mapview.h"

#include <functional>
#include <vector>

class QMenu;
class TkvImage;
class TkvPDFSceneSettings;
class TkvSchemePrinter;
class TFr_kv_SafeRadiusDisplayEdit;
class T_kv_IndastrialMap;

class TIndastrialRiskMap : public Tfr_kv_MapView {
public:
  explicit TIndastrialRiskMap(QWidget* parent = nullptr);
  ~TIndastrialRiskMap() override;

  // The bound drawing as the site plan; null when none.
  T_kv_IndastrialMap* GetMap() const;
  // Null ends the running command and unbinds.
  void SetMap(T_kv_IndastrialMap* plan);

  TFr_kv_SafeRadiusDisplayEdit* SafeRadiusDisplayEdit = nullptr;
  QMenu* BackgroundImagesEdit = nullptr;
  QMenu* LegendMenu = nullptr;

  QAction* ActSetSubstrate = nullptr;
  QAction* ActScaleImage = nullptr;
  QAction* ActMoveBackgroundImage = nullptr;
  QAction* ActRotateBackgroundImage = nullptr;
  QAction* ActDeleteBackgroundImages = nullptr;
  QAction* ActAddBuilding = nullptr;
  QAction* ActResidentialArea = nullptr;
  QAction* ActPipeline = nullptr;
  QAction* ActAddReservoire = nullptr;
  QAction* ActAddRiskPoint = nullptr;
  QAction* ActAddContainer = nullptr;
  QAction* ActAddValses = nullptr;
  QAction* ActViewSize = nullptr;
  QAction* ActShowObjectName = nullptr;
  QAction* ActChangeLegendVisibility = nullptr;
  QAction* ActMoveLegend = nullptr;
  QAction* ActLegendSetting = nullptr;
  QAction* ActSave = nullptr;

  // What the user is asked; each defaults to the program's dialog and tests answer it.
  // The picture file into the image; false when none was loaded.
  std::function<bool(TkvImage* image)> OnOpenImage;
  // "Масштабирование изображения": the typed real length replaces length on OK.
  std::function<bool(const QString& prompt, QString& text)> OnAskImageLength;
  // The export's file name; empty when cancelled.
  std::function<QString()> OnAskSaveFileName;
  std::function<bool(TkvPDFSceneSettings* settings)> OnEditPDFSettings;
  std::function<bool(TkvSchemePrinter* printer)> OnEditImageSettings;

  void ActSetSubstrateExecute();
  void ActScaleImageExecute();
  void ActMoveBackgroundImageExecute();
  void ActRotateBackgroundImageExecute();
  void ActDeleteBackgroundImagesExecute();
  void ActAddBuildingExecute();
  void ActResidentialAreaExecute();
  void ActPipelineExecute();
  void ActAddReservoireExecute();
  void ActAddRiskPointExecute();
  void ActAddContainerExecute();
  void ActAddValsesExecute();
  void ActViewSizeExecute();
  void ActShowObjectNameExecute();
  void ActChangeLegendVisibilityExecute();
  void ActMoveLegendExecute();
  void ActLegendSettingExecute();
  void ActSaveExecute();
  // The extension ".pdf" in any case is a PDF page, anything else a JPEG picture.
  void SaveToFile(const QString& fileName);
  void SaveAsPDF(const QString& fileName);
  void SaveAsJPEG(const QString& fileName);
  // The scale command's question: the typed length replaces length on OK.
  void AskImageLength(const QString& prompt, double& length);

  void UpdateActions() override;

protected:
  void DoMapChanged() override;

private:
  QAction* AddPlanAction(const char* name, const QString& category, const QString& caption, const QString& hint);
  void CreatePlanActions();
  void BuildToolBar();
  // Bound and editable.
  bool CanEdit() const;
  TkvGraphicObject* Layer(const QString& key) const;
  // The substrate pictures of the plan.
  std::vector<TkvGraphicObject*> Pictures() const;
  template <class TObject>
  void StartOutline(QAction* action, const QString& layer, int minPoints);
  void StartPoint(QAction* action, const QString& layer, std::function<TkvGraphicObject*()> create);
  template <class TCommand>
  void StartImageTransform(QAction* action);
  // Recording into the plan's history, not live; the command is freed when it fails to start.
  template <class TCommand>
  void StartTransformCommand(TCommand* command, const std::function<void()>& prepare);
  // The picture file written beside the target and renamed onto it.
  static void ReplaceFile(const QString& written, const QString& target);
};
