/*
 * Keeps a table's statement templates as plain strings. The insert and update setters refuse a
 * non-empty text without its values variable, so a bad template raises before the stored one is
 * changed.
 */
#include "db/kv_tablesql.h"

#include "platform/sysutils.h"

namespace kv_tablesql_impl {

// An empty text passes, so a template can be cleared. The search ignores case: "$values$" is
// accepted as well.
void CheckVariable(const QString& text, const QString& what, const QString& variable) {
  if (!text.isEmpty() && !text.contains(variable, Qt::CaseInsensitive))
    throw Exception(Format(QStringLiteral("%s\r\n\r\n%s\r\n\r\n не содержит переменной '%s'"), {what, text, variable}));
}

}  // namespace kv_tablesql_impl

void TTableSQL::SetSelect(const QString& text) {
  if (text != FSelect)
    FSelect = text;
}

void TTableSQL::SetDelete(const QString& text) {
  if (text != FDelete)
    FDelete = text;
}

void TTableSQL::SetInsert(const QString& text) {
  if (text == FInsert)
    return;
  kv_tablesql_impl::CheckVariable(text, QStringLiteral("SQL добавления новой записи"), QStringLiteral("$VALUES$"));
  FInsert = text;
}

void TTableSQL::SetUpdate(const QString& text) {
  if (text == FUpdate)
    return;
  kv_tablesql_impl::CheckVariable(text, QStringLiteral("SQL обновления записи"), QStringLiteral("VALUES$"));
  FUpdate = text;
}
