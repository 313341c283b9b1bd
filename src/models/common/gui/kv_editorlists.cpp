/*
 * Builds and fills the error and report-order lists of the model frames.
 * kv_build_error_report_lists makes both controls and their headers once, and the fill functions
 * then rewrite the cells on each refresh. Row 0 of a grid belongs to the header, so item i goes to
 * row i + 1 and the grid needs one row more than there are items.
 */
#include "models/common/gui/kv_editorlists.h"

#include <QGroupBox>
#include <QLayout>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/common/gui/kv_editfields.h"
#include "models/common/gui/kv_legacyeditorframe.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "ui/kv_stringgrid.h"

namespace {

TkvGridHeaderColumn col(QStringList lines, bool text = false) { return {std::move(lines), text}; }

}  // namespace

QWidget* kv_add_help_page(QTabWidget* pages, const char* name, const QString& caption, int help) {
  QWidget* page = TkvLegacyEditorFrame::add_page(pages, name, caption);
  if (help > 0) kv_set_help_context(page, help);
  return page;
}

Tj_fr_sg_control_* kv_add_list(QWidget* page, QLayout* layout, const char* name, const QString& caption) {
  auto* list = new Tj_fr_sg_control_(page);
  list->setObjectName(QLatin1String(name));
  list->gb()->setTitle(caption);
  layout->addWidget(list);
  return list;
}

const std::vector<TkvGridHeaderColumn>& kv_error_list_header() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const std::vector<TkvGridHeaderColumn> columns = {col({QStringLiteral("№")}),
                                                           col({QStringLiteral("Текст ошибки")}, true)};
  return columns;
}

const std::vector<TkvGridHeaderColumn>& kv_report_list_header() {
  static const std::vector<TkvGridHeaderColumn> columns = {
      col({QStringLiteral("№")}),
      col({QStringLiteral("Имя файла")}, true),
      col({QStringLiteral("Выслать"), QStringLiteral("на E-mail")}, true),
      col({QStringLiteral("Статус")}, true),
      col({QStringLiteral("Размер,"), QStringLiteral("байт")}),
      col({QStringLiteral("Дата и время"), QStringLiteral("создания")}, true),
      col({QStringLiteral("Длительность"), QStringLiteral("создания, c")})};
  return columns;
}

TkvErrorReportLists kv_build_error_report_lists(QWidget* error_page, QWidget* report_page) {
  TkvErrorReportLists lists;
  // A widget takes one layout only, so both pages must come here without one.
  auto* errorLayout = new QVBoxLayout(error_page);
  lists.sg_error = kv_add_list(error_page, errorLayout, "sg_error", QStringLiteral("Список ошибок"));
  kv_set_grid_header(lists.sg_error, kv_error_list_header());
  auto* reportLayout = new QVBoxLayout(report_page);
  lists.sg_files_report_options =
      kv_add_list(report_page, reportLayout, "sg_files_report_options", QStringLiteral("Список отчётов"));
  kv_set_grid_header(lists.sg_files_report_options, kv_report_list_header());
  return lists;
}

void kv_show_order_rows(Tj_fr_sg_control_* list, const std::vector<QStringList>& rows) {
  const int n = static_cast<int>(rows.size());
  // Cleared even when there are no rows, so no mapping from an earlier fill remains.
  list->row_map.clear();
  if (n > 0) {
    TStringGrid* g = list->sg();
    g->SetRowCount(n + 1);
    // Seven columns: the row number and the six texts of an order, matching kv_report_list_header.
    // A column added there needs the counts here and the loop limit below changed too.
    g->SetColCount(7);
    kv_write_header_numbers(g, 7);
    for (int i = 0; i < n; ++i) {
      g->SetCells(0, i + 1, QString::number(i + 1));
      // Text c lands in column c + 1, as column 0 holds the number: the file name, text 0, goes to
      // column 1. The size check keeps a shorter row from being read past its end, and texts
      // beyond the sixth are ignored.
      for (int c = 0; c < 6 && c < rows[static_cast<size_t>(i)].size(); ++c)
        g->SetCells(c + 1, i + 1, rows[static_cast<size_t>(i)][c]);
    }
    list->auto_size_columns();
  }
  list->set_data_visible(n > 0);
}

void kv_set_view_only_list(Tj_fr_sg_control_* list) {
  Tj_fr_sb_control_* bar = list->j_fr_sb_control_1;
  // The buttons are hidden before arrange_buttons, so the bar is arranged with them already gone.
  for (QToolButton* b : {bar->sb_insert, bar->sb_update, bar->sb_delete, bar->sb_select}) b->hide();
  bar->arrange_buttons();
  list->set_data_visible(false);
}

void kv_show_error_texts(QTabWidget* pages, QWidget* error_page, Tj_fr_sg_control_* list, const QStringList& texts) {
  const int n = static_cast<int>(texts.size());
  if (n == 0) {
    // Remembered before the page is hidden, because a tab widget may change its current page when
    // one goes away. If the user was on another page it is made current again; if on error_page,
    // the choice is left to the tab widget.
    QWidget* page = pages->currentWidget();
    TkvLegacyEditorFrame::set_page_visible(pages, error_page, false);
    if (page && page != error_page) pages->setCurrentWidget(page);
    list->set_data_visible(false);
    return;
  }
  TkvLegacyEditorFrame::set_page_visible(pages, error_page, true);
  TStringGrid* g = list->sg();
  g->SetRowCount(n + 1);
  g->SetColCount(2);
  list->row_map.clear();
  for (int i = 0; i < n; ++i) {
    g->SetCells(0, i + 1, QString::number(i + 1));
    g->SetCells(1, i + 1, texts[i]);
  }
  list->set_data_visible(true);
  list->auto_size_columns();
}
