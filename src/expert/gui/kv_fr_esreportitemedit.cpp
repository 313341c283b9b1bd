/*
 * Extends the inherited report-order editor with three fields and carries them between the
 * controls and the TkvReport. The constructor appends them after the inherited fields and fixes
 * the frame's height; LoadFromItem and SaveToItem each run the inherited half first and then
 * handle these three.
 */
#include "expert/gui/kv_fr_esreportitemedit.h"

#include <QLayout>

#include "calc/kv_reportorders.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

TFr_kv_EsReportItemEdit::TFr_kv_EsReportItemEdit(QWidget* parent) : TFr_kv_ReportItemEdit(parent) {
  QWidget* content = ContainerWidget();
  const int titleWidth = EditName->GetTitleWidth();
  auto add = [&](TFr_kv_CustomEditor* editor, const QString& name, const QString& title) {
    editor->setObjectName(name);
    editor->SetTitle(title);
    content->layout()->addWidget(editor);
    // The wider title wins: with 120 for EditName, a title of 90 is widened to 120 to line up,
    // while one of 200 keeps its 200.
    editor->SetTitleWidth(std::max(titleWidth, editor->GetTitleWidth()));
  };
  ObjectName = new TFr_kv_Edit(content);
  add(ObjectName, QStringLiteral("ObjectName"), QStringLiteral("Название объекта защиты:"));
  SectionNumber = new TFr_kv_Edit(content);
  add(SectionNumber, QStringLiteral("SectionNumber"), QStringLiteral("Номер раздела:"));
  MethodicSection = new TFr_kv_CheckBox(content);
  add(MethodicSection, QStringLiteral("MethodicSection"), QStringLiteral("Включить методическую часть в отчёт:"));
  const int height = KvScaled(FrameHeight + ExtraHeight, this);
  setFixedHeight(height);
  resize(width(), height);
}

void TFr_kv_EsReportItemEdit::LoadFromItem() {
  TFr_kv_ReportItemEdit::LoadFromItem();
  TkvReport* report = GetReport();
  MethodicSection->SetChecked(report->MethodicSection.Value());
  ObjectName->SetText(report->NameObject);
  SectionNumber->SetText(report->SectionNumber);
}

bool TFr_kv_EsReportItemEdit::SaveToItem() {
  // When the inherited part refuses, these three values of the report stay as they were.
  if (!TFr_kv_ReportItemEdit::SaveToItem()) return false;
  TkvReport* report = GetReport();
  report->MethodicSection = MethodicSection->GetChecked();
  report->NameObject = ObjectName->GetText();
  report->SectionNumber = SectionNumber->GetText();
  return true;
}
