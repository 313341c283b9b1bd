#pragma once
// The server's text of a value that arrived in libpq's binary result format, so that a
// query read in that format answers GetString, GetInt, GetDate... exactly as in text
// format. bytea gives its "\x..." text; the bytes themselves are read straight from the
// result. A type without a decoder here raises and names the column.

#include <QString>

#include <libpq-fe.h>

class QTimeZone;

// `zone` is the session's time zone (timestamptz values are shown in it).
QString PgBinaryValueText(Oid type, const char* data, int length, const QTimeZone& zone, const QString& column);
