#pragma once
// The ZIP library's errors in the program's own words: its texts are English and must not
// reach the user.

#include <QString>

// The sentence for a libzip error code (ZIP_ER_*); a code the table does not know gets a
// general sentence with the code.
QString KvZipErrorText(int code);
// The same for opening the archive at `path`: a "no such file" for a file that is there
// comes from inside it (a size of 2^32 - 1 whose ZIP64 field is missing), so it is damage.
QString KvZipOpenErrorText(int code, const QString& path);

// The part of a message where a temporary file of an archive being written failed: the
// system's own text is English.
inline const QString kvsZipTempWriteFailed = QStringLiteral("ошибка записи временного файла");
