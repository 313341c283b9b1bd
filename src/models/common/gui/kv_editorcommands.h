#pragma once
// The refusals and questions the older models' editor frames share around a start and the
// report orders.

#include <QString>

#include <functional>

class QTabWidget;
class QWidget;

// "Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа."
QString kv_support_text();
// A start with messages: blocking ones (level other than 2) are refused, remarks only ask;
// a refusal or a No shows error_page. True when the start may go on.
bool kv_start_allowed(int error_count, int error_level, QTabWidget* pages, QWidget* error_page);
// Below max_count_files_report_options orders; else the limit message, false.
bool kv_below_order_limit(int count);
// index >= 0; else "В действие отказано!  Выберите отчёт, который хотите <action>.", false.
bool kv_order_chosen(int index, const QString& action);
// READY or SENT; else the not-ready message, false.
bool kv_report_ready(const QString& status);
// Asks before deleting the order named filename; after Yes removes it through remove and
// tells when it went. False after No (nothing was sent).
bool kv_delete_order(const QString& filename, const std::function<bool()>& remove);
// Opens the download of a READY or SENT order's file at url; else the not-ready message.
void kv_download_order(const QString& status, const QString& url, const QString& id);
