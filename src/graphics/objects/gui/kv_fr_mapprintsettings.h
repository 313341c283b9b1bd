#pragma once
// The settings of a drawing's image export, edited live on the OpenGL scene's printer:
// paper format, dots per millimetre, orientation, or a custom size in pixels. Typing a
// side other than the format's switches the printer to the custom format.

#include "ui/kv_fr_objectedit.h"

class QLabel;
class QRadioButton;
class QTimer;
class TFr_kv_ComboBox;
class TFr_kv_Edit;
class TkvSchemePrinter;

class TFr_kv_MapPrintSettings : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  Q_INVOKABLE explicit TFr_kv_MapPrintSettings(QWidget* parent = nullptr);

  TFr_kv_ComboBox* PaperFormatEdit = nullptr;
  TFr_kv_Edit* PixelPerMillimeter = nullptr;
  QRadioButton* Vertical = nullptr;
  QRadioButton* Horizontal = nullptr;
  TFr_kv_Edit* ImgWidth = nullptr;
  TFr_kv_Edit* ImgHeight = nullptr;
  QLabel* Preview = nullptr;
  QTimer* PreviewTimer = nullptr;

  TkvSchemePrinter* GetPrinter() const { return FPrinter; }
  void FillFormats();
  // An id in no row selects the first entry.
  void SelectFormat(int id);
  // 0 when none is selected.
  int GetSelectedFormat() const;
  void ShowImageSize();

  void LoadFromObject() override;
  bool SaveToObject() override;

private:
  void PaperFormatChange();
  void PixelPerMillimeterChange();
  void OrientationChanged();
  void ImageSizeChange();

  TkvSchemePrinter* FPrinter = nullptr;
  bool FSizeUpdating = false;
};

// The settings in a dialog; true when the user confirmed.
bool EditMapPrintSettings(const QString& caption, TkvSchemePrinter* settings);
