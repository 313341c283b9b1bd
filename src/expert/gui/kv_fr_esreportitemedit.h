#pragma once
// The report-order editor of the expert-system calculations with the extended report
// mode: the order's name, e-mail, certificate and format, plus the protected object's
// name, the section number and whether the report carries its methodical section.

#include "calc/gui/kv_fr_reportitemedit.h"

class TFr_kv_EsReportItemEdit : public TFr_kv_ReportItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EsReportItemEdit(QWidget* parent = nullptr);

  static constexpr int ExtraHeight = 75;

  TFr_kv_Edit* ObjectName = nullptr;
  TFr_kv_Edit* SectionNumber = nullptr;
  TFr_kv_CheckBox* MethodicSection = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
};
