#pragma once
// The ZIP library's errors in the program's own words: its texts are English and must not
// reach the user.

#include <QString>

// The sentence for a libzip error code (ZIP_ER_*); a code the table does not know gets a
// general sentence with the code.
QString KvZipErrorText(int code);

// The part of a message where a temporary file of an archive being written failed: the
// system's own text is English.
inline const QString kvsZipTempWriteFailed = QStringLiteral("ошибка записи временного файла");
