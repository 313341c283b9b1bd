#pragma once
// SQL literals and the server's text forms: quoted strings, bytea, booleans, time
// stamps, plus the texts a numeric column sends. A text with a quote or a backslash is
// written as an E'' literal, which no standard_conforming_strings setting reads otherwise.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

#include "core/kv_nullable.h"
#include "platform/sysutils.h"

class QIODevice;

// Messages and literal pieces
inline const QString dbsNotActive = QStringLiteral("Объект не активен");
inline const QString dbsAlreadyActive = QStringLiteral("Объект уже активен");
inline const QString dbsWriteOnly = QStringLiteral("Доступна только запись");
inline const QString dbsNoFieldName = QStringLiteral("Не указано имя поля");
inline const QString dbsDuplicateField = QStringLiteral("Набор полей уже содержит поле с именем '%s'");
inline const QString dbsFieldNotTable = QStringLiteral("Поле не является таблицей");
inline const QString dbsFieldNotObject = QStringLiteral("Поле не является объектом");
inline const QString dbsFieldAddFailed = QStringLiteral("Не удалось добавить поле данных");
inline const QString dbsNoDataSet = QStringLiteral("Не установлен набор данных");
inline const QString dbsNoStream = QStringLiteral("Не установлен поток данных");
inline const QString dbsMethodNotSupported = QStringLiteral("Метод не поддерживается");
inline const QString dbsNoFieldList = QStringLiteral("Набор данных не поддерживает список полей");
inline const QString dbsNoChildTables = QStringLiteral("Набор данных '%s' не поддерживает дочерние таблицы");
inline const QString dbsNoObjectFields = QStringLiteral("Набор данных '%s' не поддерживает поля типа 'Объект'");
inline const QString dbsNotAppending = QStringLiteral("Набор данных не находится в режиме добавления строки");
inline const QString dbsNotCreatingTable = QStringLiteral("Набор данных не находится в режиме создания таблицы");
inline const QString dbsOneObjectRow = QStringLiteral("Для объекта доступно добавление только одной строки");
inline const QString dbsUnsupportedType = QStringLiteral("Тип данных '%s' не поддерживается");
inline const QString dbsConvertType = QStringLiteral("Ошибка преобразования типа '%s' в '%s'");
inline const QString dbsByteaHexMark = QStringLiteral("\\x");
inline const QString dbsByteaPrefix = QStringLiteral("E'\\\\x");
inline const QString dbsByteaSuffix = QStringLiteral("'::bytea");

// Interface id of the user-option label tree.
inline const QString dbUserOptionsInterfaceID = QStringLiteral("43e4b511-7915-4f76-97f0-6aa3eb9d9092");

// The empty text stays empty; otherwise a quoted literal, with E in front when a quote
// or backslash had to be doubled: O'Brien -> E'O''Brien', a\b -> E'a\\b', abc -> 'abc'.
QString QuoteSQLString(const QString& text);
// QuoteSQLString, but the empty text gives '' (a value, not a missing one).
QString SQLTextLiteral(const QString& text);
// What goes between E' and ': every quote and every backslash doubled. The E form reads
// the same whatever standard_conforming_strings is.
QString SQLStringBody(const QString& text);
// E'\\x<upper-case hex>'::bytea
QString BytesToSQL(const QByteArray& bytes);
QString BytesToSQL(const void* data, int size);
// Decodes a BytesToSQL text into the stream; false when the text is no such literal.
bool SQLToBytes(const QString& text, QIODevice* stream);
// Decodes the hex digits that follow `start` in chunks of at most 128 bytes until the
// digits end or a chunk decodes to nothing. Returns the number of bytes written.
qint64 DecodeHexChunks(const QString& text, qsizetype start, qsizetype end, QIODevice* stream);

// "TRUE"/"t"/"1"/"Да" and "FALSE"/"f"/"0"/"Нет" in any case; the empty text is false;
// anything else raises Exception.
bool TextToBool(const QString& text);

// Numbers as a server sends them: "NaN" (any case) reads as 1e300 / 2147483647.
// An empty text is null; a text that is no number raises EConvertError.
kvDouble DBTextToDouble(const QString& text);
kvInt DBTextToInt(const QString& text);
kvInt64 DBTextToInt64(const QString& text);
inline constexpr double dbNaNDouble = 1e300;
inline constexpr int dbNaNInt = 2147483647;
// A double as the server reads it: the shortest text that reads back as the same value,
// "-0" keeping its sign; "NaN", "Infinity", "-Infinity". Display texts use FloatToText.
QString DoubleToSQLText(double value);

// A text the server sent (a cell, a column name, a COPY field), UTF-8. A leading U+FEFF
// is part of the value, not a byte-order mark to drop.
QString ServerText(const char* data, qsizetype length);
QString ServerText(const char* zeroTerminated);

// Date-times
struct TkvTimeStamp {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint32_t Microseconds = 0;

  friend bool operator==(const TkvTimeStamp&, const TkvTimeStamp&) = default;
};

// "dd.mm.yyyy hh:nn:ss"; 0 gives the empty text.
QString DateTimeToText(TDateTime value);
// The literal form sent to the server: "yyyy-mm-dd hh:nn:ss.zzz", which the server reads
// the same under any DateStyle.
QString DateTimeToSQLText(TDateTime value);
// Server text ("yyyy-mm-dd hh:mm:ss[.ffffff]") into its parts; the empty text gives the
// zero record; a text that is no date-time (a timestamptz offset included) raises
// EConvertError.
TkvTimeStamp ParseTimeStamp(const QString& text);
TkvTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TkvTimeStamp& stamp);  // 0 for the zero record
// "%.4d-%.2d-%.2d %.2d:%.2d:%.2d" and ".ffffff" when there are microseconds.
QString TimeStampToText(const TkvTimeStamp& stamp);
// True when a is later than b.
bool CompareTimeStamps(const TkvTimeStamp& a, const TkvTimeStamp& b);
bool IsEmptyTimeStamp(const TkvTimeStamp& stamp);
// Server date-time ("yyyy-mm-dd[ hh:mm[:ss[.fff...]]]"), read to the millisecond; the
// offset of a timestamptz ("+03", "-09:30") is dropped, keeping the wall-clock time; false
// (value unchanged) for the empty text or one that does not parse.
bool TryParseDBDateTime(const QString& text, TDateTime& value);
// A date alone ("yyyy-mm-dd").
bool TryParseDBDate(const QString& text, TDateTime& value);

// Date-time from its parts (the sign convention of negative values: the integer part is
// the day, the fraction the time of day). False for parts outside the calendar.
bool TryEncodeDBDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                         TDateTime& value);
// Parts of a date-time rounded to the millisecond; false outside years 1..9999.
bool TryDecodeDBDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second,
                         int& msec);

// A new random GUID, 8-4-4-4-12, lower case, no braces; from the installed source when
// there is one.
QString NewGUIDText();
// Replaces where new GUIDs come from (a counter in tests, so that saved bytes compare);
// none restores the random source. Not for use while other threads make GUIDs.
void SetNewGUIDTextSource(std::function<QString()> source);
