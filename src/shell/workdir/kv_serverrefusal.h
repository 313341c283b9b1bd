#pragma once
// Server failures of the file operations as the user reads them. A refusal the server
// words with a registered code (a folder name taken, a file that may not be changed) is
// routine: the user reads the connection's text for that code after the operation's lead,
// without the call for support. Any other failure keeps the call. The statements and the
// server's own words go to the error log, never into a box.

#include <QString>

#include <functional>

// The box text for a server message (raw, or put through the connection's table already)
// met by `sql`; writes the log record. `support` follows an unexpected failure as it
// stands (with its own line breaks).
QString KvServerFailureText(const QString& lead, const QString& message, const QString& sql, const QString& support);

// Runs `step`, which talks to the server on this thread; a failure is raised again with
// the text above, logged with `sql` and the statements the step ran through the
// application's connection.
void KvRunServerStep(const QString& lead, const QString& support, const std::function<void()>& step,
                     const QString& sql = QString());

// The first row's `column` of a statement run on a connection of the legacy database
// object's own; empty for no row or NULL. A failure raises the server's primary message
// (libpq's message when there is none).
QString KvLegacyScalar(const QString& sql, const QString& column);
