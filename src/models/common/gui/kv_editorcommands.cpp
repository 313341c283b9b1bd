/*
 * Guards the editors' commands: each check returns true to go on, or shows the user why not and
 * returns false. Callers therefore need no message of their own after a refusal.
 */
#include "models/common/gui/kv_editorcommands.h"

#include <QTabWidget>

#include "core/kv_application.h"
#include "models/legacy/gui/u_j_edit.h"
#include "models/legacy/u_j_functions.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_msgbox.h"

QString kv_support_text() {
  return QStringLiteral("Не закрывайте программу. Обратитесь в службу технической поддержки Vizedavа.");
}

// With 3 messages at level 2, Yes returns true, while No falls through to the page switch and
// returns false. At another level the refusal box replaces the question and the same switch
// follows.
bool kv_start_allowed(int error_count, int error_level, QTabWidget* pages, QWidget* error_page) {
  if (error_count <= 0) return true;
  if (error_level != 2) {
    legacy_error_box(QStringLiteral("В действие отказано! Исправьте ошибки в расчёте."));
  } else if (QuestionYesNo(QStringLiteral("В расчёте имеются замечания по исходным данным. Вы хотите продолжить?"))) {
    return true;
  }
  if (pages && error_page) pages->setCurrentWidget(error_page);
  return false;
}

bool kv_below_order_limit(int count) {
  // The count is of orders already present, so one equal to the limit is refused.
  if (count < max_count_files_report_options) return true;
  legacy_error_box(QStringLiteral("В действие отказано!  По 1 расчёту можно заказать максимум ") +
                   QString::number(max_count_files_report_options) +
                   QStringLiteral(" отчёта. Если Вам нужен новый отчёт, то удалите старый и повторите попытку."));
  return false;
}

bool kv_order_chosen(int index, const QString& action) {
  if (index >= 0) return true;
  legacy_error_box(QStringLiteral("В действие отказано!  Выберите отчёт, который хотите ") + action +
                   QLatin1Char('.'));
  return false;
}

bool kv_report_ready(const QString& status) {
  // The comparison is case-sensitive: "ready" is refused.
  if (status == QLatin1String("READY") || status == QLatin1String("SENT")) return true;
  legacy_error_box(QStringLiteral("В действие отказано!  Отчёт который Вы хотите загрузить ещё не готов."));
  return false;
}

bool kv_delete_order(const QString& filename, const std::function<bool()>& remove) {
  if (!QuestionYesNo(QStringLiteral("Вы уверены, что хотите удалить отчёт '") + filename + QStringLiteral("'?")))
    return false;
  // The result reports the user's consent, not the success of remove(): when remove() returns
  // false, no message is shown here and the function still returns true.
  if (remove())
    InformationMessageBox(KvApplicationTitle(), QStringLiteral("Заказ на отчёт успешно удалён из БД Vizedavа."));
  return true;
}

void kv_download_order(const QString& status, const QString& url, const QString& id) {
  if (!kv_report_ready(status)) return;
  ShowHttpDownloadDialog(url, id);
}
