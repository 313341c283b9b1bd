#pragma once
// The individual-flow editor's page "Отчёты": the calculation's report orders on the
// server in the older grid, with order, copy, view, delete, reload and download.

#include <QWidget>

#include <cstdint>

class TkvEteItModel;
class Tj_fr_sg_control_;

class TFr_kv_EteIt_ReportsPage : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_EteIt_ReportsPage(QWidget* parent = nullptr);

  // "Список отчётов".
  Tj_fr_sg_control_* ReportFilesOptions = nullptr;

  TkvEteItModel* Calculation() const { return FCalc; }
  // Not owned; none empties the list. The list is filled from the orders already read.
  void SetCalculation(TkvEteItModel* calc);
  // The buttons' enabling from the orders held.
  void UpdateControls();
  // The orders read again from the server, then the list filled.
  void Reload();
  void FillReportList();

  // The selected order's index; -1 when the list shows none.
  int32_t SelectedOrder() const;

  // The bar's handlers.
  void sg_files_report_options_select_Click();
  void sg_files_report_options_insert_Click();
  void sg_files_report_options_delete_Click();
  void sg_files_report_options_getClick();
  void sg_files_report_options_copy_Click();
  void sg_files_report_options_view_Click();

  // The address of the order's file on the report server at base.
  QString ReportURL(const QString& base, int32_t index) const;

private:
  TkvEteItModel* FCalc = nullptr;
};
