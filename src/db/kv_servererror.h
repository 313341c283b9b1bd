#pragma once
// What a user reads for a statement the server refused: a Russian sentence chosen by the
// SQLSTATE the server sent (a lost connection sends none), libpq's own text below it for
// support. Refusals the schema's functions raise in Russian stay as they are; codes of the
// connection's code table are replaced by their texts afterwards (TkvConnection::MapErrorText).

#include <QString>

#include <libpq-fe.h>

// `serverText` is libpq's message for the failed `result` (none when libpq gave no result).
QString KvServerErrorText(const PGresult* result, const PGconn* conn, const QString& serverText);
