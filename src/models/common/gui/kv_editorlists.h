#pragma once
// The lists every older model frame builds alike: its help-marked pages, the error list and
// the report-order list with their headers, and the error list's fill.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "models/common/gui/kv_gridheaders.h"

class QLayout;
class QTabWidget;
class QWidget;
class Tj_fr_sg_control_;

// A page of pages with its help context (none for help <= 0).
QWidget* kv_add_help_page(QTabWidget* pages, const char* name, const QString& caption, int help);

// A table captioned caption, named name, added to layout.
Tj_fr_sg_control_* kv_add_list(QWidget* page, QLayout* layout, const char* name, const QString& caption);

// "№", "Текст ошибки".
const std::vector<TkvGridHeaderColumn>& kv_error_list_header();
// The report orders: "№", "Имя файла", "Выслать на E-mail", "Статус", "Размер, байт",
// "Дата и время создания", "Длительность создания, c"; the texts sort as texts.
const std::vector<TkvGridHeaderColumn>& kv_report_list_header();

// "Список ошибок" (sg_error) on error_page and "Список отчётов" (sg_files_report_options)
// on report_page, each filling its page, with their headers.
struct TkvErrorReportLists {
  Tj_fr_sg_control_* sg_error = nullptr;
  Tj_fr_sg_control_* sg_files_report_options = nullptr;
};
TkvErrorReportLists kv_build_error_report_lists(QWidget* error_page, QWidget* report_page);

// The orders into the report-order list (row i: order i - 1), shown only when there are any.
void kv_show_order_rows(Tj_fr_sg_control_* list, const std::vector<QStringList>& rows);
template <class Orders>
void kv_fill_order_list(Tj_fr_sg_control_* list, const Orders& orders) {
  std::vector<QStringList> rows;
  rows.reserve(static_cast<size_t>(orders.count()));
  for (int32_t i = 0; i < orders.count(); ++i) {
    const auto& o = orders[i];
    rows.push_back({o.filename, o.send_email ? QStringLiteral("Да") : QStringLiteral("Нет"), o.status_text,
                    QString::number(o.size), o.oper_date.left(19),
                    o.generation_time == -1 ? QStringLiteral("-") : QString::number(o.generation_time)});
  }
  kv_show_order_rows(list, rows);
}

// A list to look at only: no insert, update, delete or select buttons, and no data yet.
void kv_set_view_only_list(Tj_fr_sg_control_* list);

// Numbers the texts into the error list and shows error_page; without texts hides the page
// (the current page stays unless it was the error page) and the list's data.
void kv_show_error_texts(QTabWidget* pages, QWidget* error_page, Tj_fr_sg_control_* list, const QStringList& texts);

// The same for a model's error records (each with its text).
template <class Errors>
void kv_show_errors(QTabWidget* pages, QWidget* error_page, Tj_fr_sg_control_* list, const Errors& errors) {
  QStringList texts;
  const int n = errors.count();
  texts.reserve(n);
  for (int i = 0; i < n; ++i) texts.push_back(errors[i].text);
  kv_show_error_texts(pages, error_page, list, texts);
}
