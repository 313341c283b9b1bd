/*
 * Encodes the solver's input text and saves it through QSaveFile, raising with the path and the
 * file's reason if opening, writing or committing fails.
 */
#include "models/field/fds/kv_fdsinput.h"

#include <QSaveFile>

#include "platform/sysutils.h"

namespace kv_fdsinput_impl {

const QString sCannotCreate = QStringLiteral("Невозможно создать файл \"%s\". %s");
const QString sCannotSave = QStringLiteral("Ошибка записи файла \"%s\". %s");

}  // namespace kv_fdsinput_impl

void KvWriteFdsInput(const QString& path, const QString& text) {
  using namespace kv_fdsinput_impl;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw Exception(Format(sCannotCreate, {path, file.errorString()}));
  // toUtf8 adds no byte-order mark; one at the start of the text goes too
  const QByteArray bytes = (text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text).toUtf8();
  if (file.write(bytes) != bytes.size()) {
    // Read before cancelWriting, so the text describes the failed write.
    const QString reason = file.errorString();
    file.cancelWriting();
    throw Exception(Format(sCannotSave, {path, reason}));
  }
  // The target is replaced only here; leaving without a commit discards the temporary file.
  if (!file.commit()) throw Exception(Format(sCannotSave, {path, file.errorString()}));
}
