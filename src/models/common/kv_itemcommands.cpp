/*
 * Composes the Russian refusals and delete questions for room and opening commands, and extends a
 * report's list of room keys. Both refusal functions join one shared prefix to a sentence whose
 * verb comes from item_verb, and no state is kept between calls.
 */
#include "models/common/kv_itemcommands.h"

namespace {

// The two trailing blanks separate this prefix from the sentence joined to it.
const QString kItemRefusal = QStringLiteral("В действие отказано!  ");

QString item_verb(TkvItemAction action) {
  switch (action) {
    case TkvItemAction::Update:
      return QStringLiteral("изменить");
    case TkvItemAction::Copy:
      return QStringLiteral("копировать");
    case TkvItemAction::View:
      return QStringLiteral("посмотреть");
    case TkvItemAction::Delete:
      return QStringLiteral("удалить");
    case TkvItemAction::SetFire:
      break;
  }
  // Reached for SetFire, which has no verb here; both refusal functions answer SetFire before they
  // ask for one.
  return QString();
}

}  // namespace

QString kv_room_refusal(TkvItemAction action) {
  if (action == TkvItemAction::SetFire)
    return kItemRefusal + QStringLiteral("Выберите помещение, в котором хотите начать пажар.");
  return kItemRefusal + QStringLiteral("Выберите помещение, которое хотите ") + item_verb(action) + QLatin1Char('.');
}

QString kv_opening_refusal(TkvItemAction action) {
  if (action == TkvItemAction::SetFire) return QString();
  return kItemRefusal + QStringLiteral("Выберите проём, который хотите ") + item_verb(action) + QLatin1Char('.');
}

QString kv_room_delete_question(const QString& name, int32_t linked_openings) {
  QString text = QStringLiteral("Вы уверены, что хотите удалить помещение '") + name + QStringLiteral("'?");
  // Three linked openings add "проёмы(3 шт.)!"; zero or a negative count leaves the plain
  // question.
  if (linked_openings >= 1)
    text += QStringLiteral(" ВНИМАНИЕ: Вместе с данным помещением будут удалены связанные с ним проёмы(") +
            QString::number(linked_openings) + QStringLiteral(" шт.)!");
  return text;
}

QString kv_opening_delete_question(const QString& name) {
  return QStringLiteral("Вы уверены, что хотите удалить проём '") + name + QStringLiteral("'?");
}

void kv_append_room_key(QString& keys, bool all, int32_t number) {
  // The comma ends every key, so number 7 turns "(3)," into "(3),(7)," without a look at what keys
  // already holds.
  if (!all) keys += QLatin1Char('(') + QString::number(number) + QStringLiteral("),");
}
