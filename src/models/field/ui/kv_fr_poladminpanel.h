#pragma once
// The field-model editor's page for administrators: counts and a timed rebuild of the 3D
// model, the duplicate-triangle test, debug triangles from a file, extra debug primitives
// typed as coordinates, the result video's load and a database connection test. None of
// them touches the calculation's stored data.

#include "calc/gui/kv_fr_calcadminpanel.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class Tfr_kv_PolMapView3D;
class TkvPolModel;

class TFr_kv_PolAdminPanel : public TFr_kv_CalcAdminPanel {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PolAdminPanel(QWidget* parent = nullptr);
  ~TFr_kv_PolAdminPanel() override;

  // The host's 3D view; not owned.
  Tfr_kv_PolMapView3D* View3D = nullptr;

  QFrame* Panel1 = nullptr;
  QLabel* LabelMethod = nullptr;
  QLabel* LabelCount = nullptr;
  QPushButton* Btn3DModelInfo = nullptr;
  QPushButton* BtnCheckFreeVolDuplicateTriange = nullptr;
  QPushButton* BtnRebuid3DModel = nullptr;
  QPushButton* BtnLoadVideo = nullptr;
  QPushButton* BtnTestSQL = nullptr;

  QFrame* Panel2 = nullptr;
  QPushButton* BtnOpenTriangles = nullptr;
  TFr_kv_Edit* ScaleX = nullptr;
  TFr_kv_Edit* ScaleY = nullptr;
  TFr_kv_Edit* ScaleZ = nullptr;
  QPushButton* BtnSetScale = nullptr;
  QPushButton* BtnSplitFaces = nullptr;
  QPushButton* BtnLog = nullptr;

  QFrame* PanelVertices = nullptr;
  QPlainTextEdit* PointsMemo = nullptr;
  QFrame* Panel3 = nullptr;
  QComboBox* PointColor = nullptr;
  QSpinBox* PointSize = nullptr;
  QPushButton* BtnAddToPrimitivesList = nullptr;
  QPushButton* BtnClearPrimitiveList = nullptr;
  QPushButton* BtnCreatePrimitiveList = nullptr;
  QCheckBox* CheckBoxUseFill = nullptr;

  // The file chosen in the triangle-file dialog; tests replace the dialog. Empty: cancelled.
  using TFileChooser = std::function<QString(QWidget* parent)>;
  void SetFileChooser(TFileChooser chooser);

  // ---- handlers: they raise; a click shows what they raise
  void Btn3DModelInfoClick();
  void BtnCheckFreeVolDuplicateTriangeClick();
  void BtnRebuid3DModelClick();
  void BtnLoadVideoClick();
  void BtnTestSQLClick();
  void BtnOpenTrianglesClick();
  void BtnSetScaleClick();
  void BtnSplitFacesClick();
  void BtnAddToPrimitivesListClick();
  void BtnClearPrimitiveListClick();
  void BtnCreatePrimitiveListClick();

private:
  // The calculation as a field model; null without one; raises for another class.
  TkvPolModel* PolModel() const;

  TFileChooser FFileChooser;
};
