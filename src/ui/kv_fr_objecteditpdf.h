#pragma once
// PDF export settings: paper format, orientation and margins of a PDF file scene.

#include "ui/kv_fr_objectedit.h"

class QRadioButton;
class QWidget;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TFr_kv_PaperOrientation;
class TkvPDFSceneSettings;
struct TkvPaperFormat;

class TFr_kv_PDFExportSettings : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_PDFExportSettings(QWidget* parent = nullptr);

  TFr_kv_ComboBox* PaperFormatEdit = nullptr;
  TFr_kv_PaperOrientation* Orientation = nullptr;
  QWidget* PanelPaddingMode = nullptr;
  QRadioButton* BtnWithPadding = nullptr;
  QRadioButton* BtnWithoutPadding = nullptr;
  QWidget* PanelPadding = nullptr;
  TFr_kv_Edit* PaddingLeft = nullptr;
  TFr_kv_Edit* PaddingRight = nullptr;
  TFr_kv_Edit* PaddingTop = nullptr;
  TFr_kv_Edit* PaddingBottom = nullptr;

  void FillPaperFormats();
  // The first item holding the record; item 0 when none does.
  void SelectPaperFormat(const TkvPaperFormat* format);
  // The selected item's record; none when nothing is selected.
  const TkvPaperFormat* GetPaperFormat() const;
  // Margins shown only with "С отступами".
  void PaddingModeClick();

  void LoadFromObject() override;
  bool SaveToObject() override;
};

// The settings in the object-edit dialog; true when confirmed.
bool ShowPDFExportSettings(const QString& caption, TkvPDFSceneSettings* scene);
