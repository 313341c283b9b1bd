#pragma once
// The statements of file sharing that both the sharing page of an editor and the
// shared-users list form of the working directory run: each on a connection of
// its own, with the refusals worded for the user.

#include <QString>

#include <memory>

#include <libpq-fe.h>

// The rows of one statement of the sharing units, freed with the holder.
struct TkvSharedRowsFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using TkvSharedRows = std::unique_ptr<PGresult, TkvSharedRowsFree>;

// Runs one statement on a connection of its own (pg_db's settings). The rows
// when the server answered with rows; otherwise none and the reason in `error`,
// never empty.
TkvSharedRows RunSharingStatement(const QString& sql, QString& error);

// The box text of a refused share write: the fixed text of a known server code
// (an empty text leaves that code to the server's own wording), else the
// server's text.
struct TkvSharingMessages {
  QString AlreadyShared;
  QString SelfShare;
};
QString SharingErrorText(const QString& error, const QString& login, const TkvSharingMessages& messages = {});

// The writes of a share; the user, the client address and every value as SQL
// literals.
QString ShareGrantSQL(const QString& fileId, const QString& login);
QString ShareRevokeSQL(const QString& fileId, const QString& grantee);
QString ShareCanCopySQL(const QString& shareId, bool canCopy);
