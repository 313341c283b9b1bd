/*
 * Builds the text shown for a failed statement. KvServerErrorText returns the server's text
 * untouched when its primary message holds Cyrillic; otherwise it puts a sentence chosen by
 * SQLSTATE above that text.
 */
#include "db/kv_servererror.h"

#include <utility>

namespace kv_servererror_impl {

QString ServerErrorSentence(const QString& state, bool lost) {
  static const char* const connectionLost =
      "Связь с сервером прервана. Проверьте подключение к сети и повторите действие.";
  // Searched before the classes, which would give a broader or different answer: 57014 is an
  // interrupted query, yet class 57 reads as a lost connection. 23505 gets its own sentence, while
  // 23P01 falls through to class 23.
  static const std::pair<const char*, const char*> exact[] = {
      {"23505", "Такая запись уже есть на сервере: значение должно быть уникальным."},
      {"23503", "Запись связана с другими данными на сервере: действие невозможно."},
      {"23502", "Не заполнено обязательное значение."},
      {"23514", "Значение не прошло проверку на сервере."},
      {"42501", "Недостаточно прав для этого действия на сервере."},
      {"40001", "Данные одновременно изменил другой пользователь. Повторите действие."},
      {"40P01", "Данные одновременно изменил другой пользователь. Повторите действие."},
      {"57014", "Запрос к серверу прерван."},
  };
  static const std::pair<const char*, const char*> byClass[] = {
      {"08", connectionLost},
      {"57", connectionLost},
      {"23", "Данные не прошли проверку на сервере."},
      {"22", "Сервер не принял значение: неверный формат или значение вне допустимых пределов."},
      {"53", "Сервер перегружен. Повторите действие позже."},
      {"42", "Ошибка в запросе к серверу."},
  };
  // `lost` counts only here: a state sent by the server takes precedence over the connection's
  // status.
  if (state.isEmpty())
    return QString::fromUtf8(lost ? connectionLost : "Ошибка при обращении к серверу.");
  for (const auto& [code, text] : exact)
    if (state == QLatin1String(code)) return QString::fromUtf8(text);
  for (const auto& [code, text] : byClass)
    if (state.startsWith(QLatin1String(code))) return QString::fromUtf8(text);
  // Reached by a state in neither table, such as 0A000.
  return QStringLiteral("Сервер отклонил действие.");
}

// The schema's own functions raise their refusals in Russian: those stay as they are. Only
// the message is looked at, not its detail, which may quote Russian data.
bool IsRussian(const QString& text) {
  // One Cyrillic letter is enough; an empty text is not Russian.
  for (const QChar c : text)
    if (c.script() == QChar::Script_Cyrillic) return true;
  return false;
}

}  // namespace kv_servererror_impl

QString KvServerErrorText(const PGresult* result, const PGconn* conn, const QString& serverText) {
  using namespace kv_servererror_impl;
  // Null when there is no result or the field is absent, and then treated as empty.
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (IsRussian(QString::fromUtf8(primary ? primary : ""))) return serverText;
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  const QString sentence =
      ServerErrorSentence(QString::fromLatin1(state ? state : ""), conn && PQstatus(conn) == CONNECTION_BAD);
  return serverText.isEmpty() ? sentence : sentence + QLatin1Char('\n') + serverText;
}
