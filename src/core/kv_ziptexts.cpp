/*
 * Turns libzip's numeric error codes into Russian sentences with one stateless switch. The variant
 * for opening an archive looks at the disk first, to replace one misleading code, and then takes
 * its sentence from the same table. No libzip function is called, so a code has to be obtained by
 * the caller and passed in as a plain number.
 */
#include "core/kv_ziptexts.h"

#include <QFileInfo>

// Only the codes are taken from the library's header: the core does not link it.
#include <zip.h>

QString KvZipErrorText(int code) {
  switch (code) {
    // Zero is success and has a sentence too, so the text alone does not tell a caller that
    // something failed.
    case ZIP_ER_OK: return QStringLiteral("Ошибки нет");
    case ZIP_ER_MULTIDISK: return QStringLiteral("Многотомные архивы не поддерживаются");
    case ZIP_ER_RENAME: return QStringLiteral("Не удалось переименовать временный файл");
    case ZIP_ER_CLOSE: return QStringLiteral("Не удалось закрыть архив");
    case ZIP_ER_SEEK: return QStringLiteral("Ошибка перехода к позиции в файле");
    case ZIP_ER_READ: return QStringLiteral("Ошибка чтения файла");
    case ZIP_ER_WRITE: return QStringLiteral("Ошибка записи файла");
    case ZIP_ER_CRC: return QStringLiteral("Контрольная сумма не совпадает: данные повреждены");
    case ZIP_ER_ZIPCLOSED: return QStringLiteral("Архив уже закрыт");
    case ZIP_ER_NOENT: return QStringLiteral("Файл не найден");
    case ZIP_ER_EXISTS: return QStringLiteral("Файл уже существует");
    case ZIP_ER_OPEN: return QStringLiteral("Не удалось открыть файл");
    case ZIP_ER_TMPOPEN: return QStringLiteral("Не удалось создать временный файл");
    case ZIP_ER_ZLIB: return QStringLiteral("Ошибка сжатия данных");
    case ZIP_ER_MEMORY: return QStringLiteral("Недостаточно памяти");
    case ZIP_ER_CHANGED: return QStringLiteral("Элемент архива был изменён");
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("Способ сжатия не поддерживается");
    case ZIP_ER_EOF: return QStringLiteral("Файл неожиданно закончился");
    case ZIP_ER_INVAL: return QStringLiteral("Недопустимый параметр");
    case ZIP_ER_NOZIP: return QStringLiteral("Файл не является архивом ZIP или повреждён");
    case ZIP_ER_INTERNAL: return QStringLiteral("Внутренняя ошибка работы с архивом");
    case ZIP_ER_INCONS: return QStringLiteral("Архив повреждён: его оглавление не сходится с данными");
    case ZIP_ER_REMOVE: return QStringLiteral("Не удалось удалить файл");
    case ZIP_ER_DELETED: return QStringLiteral("Элемент архива был удалён");
    case ZIP_ER_ENCRNOTSUPP: return QStringLiteral("Способ шифрования не поддерживается");
    case ZIP_ER_RDONLY: return QStringLiteral("Архив открыт только для чтения");
    case ZIP_ER_NOPASSWD: return QStringLiteral("Архив зашифрован, а пароль не задан");
    case ZIP_ER_WRONGPASSWD: return QStringLiteral("Неверный пароль архива");
    case ZIP_ER_OPNOTSUPP: return QStringLiteral("Действие не поддерживается");
    case ZIP_ER_INUSE: return QStringLiteral("Архив ещё занят");
    case ZIP_ER_TELL: return QStringLiteral("Не удалось узнать позицию в файле");
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("Сжатые данные повреждены");
    case ZIP_ER_CANCELLED: return QStringLiteral("Действие отменено");
#ifdef ZIP_ER_DATA_LENGTH
    // A libzip header without this constant would break the build if the case were not guarded;
    // the number then gets the default sentence.
    case ZIP_ER_DATA_LENGTH: return QStringLiteral("Длина данных не сходится с записанной в архиве");
#endif
#ifdef ZIP_ER_NOT_ALLOWED
    case ZIP_ER_NOT_ALLOWED: return QStringLiteral("Действие не разрешено");
#endif
    // The number is kept in the text so that an unlisted failure can still be identified: 999 ends
    // in "(код 999)".
    default: return QStringLiteral("Ошибка работы с архивом (код %1)").arg(code);
  }
}

// The disk is consulted just for ZIP_ER_NOENT. A missing path or a directory fails isFile() and
// keeps the plain "not found" sentence, while an existing regular file gets the one for a damaged
// archive.
QString KvZipOpenErrorText(int code, const QString& path) {
  if (code == ZIP_ER_NOENT && QFileInfo(path).isFile()) return KvZipErrorText(ZIP_ER_INCONS);
  return KvZipErrorText(code);
}
