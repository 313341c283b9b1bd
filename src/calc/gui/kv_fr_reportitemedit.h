#pragma once
// The editor of one report order in the order list's item dialog: the report's name,
// e-mail, certificate and document format. A written order is only viewed: the server
// takes no changes to it.

#include "ui/kv_fr_objectedititem.h"

class TFr_kv_CheckBox;
class TFr_kv_CheckBox2;
class TFr_kv_Edit;
class TkvReport;

class TFr_kv_ReportItemEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_ReportItemEdit(QWidget* parent = nullptr);

  // The frame's fixed height and least width at the program's scale.
  static constexpr int FrameHeight = 110;
  static constexpr int FrameMinWidth = 500;

  TFr_kv_Edit* EditName = nullptr;
  TFr_kv_CheckBox* SendEmail = nullptr;
  TFr_kv_CheckBox* AddCertificate = nullptr;
  // First box DOC, second DOCX; exactly one stays checked.
  TFr_kv_CheckBox2* ReportFormat = nullptr;

  // The edited order; none when the item is no order.
  TkvReport* GetReport() const;

  // Raises "Элемент не является настройкой отчёта." for any other item.
  void LoadFromItem() override;
  // Raises "Укажите название отчёта." for an empty name (the dialog stays open).
  bool SaveToItem() override;
  void ReadOnlyChanged() override;

private:
  // The format pair is read-only with the frame and for orders that allow DOC only.
  void UpdateFormatState();
};
