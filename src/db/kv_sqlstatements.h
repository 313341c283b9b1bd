#pragma once
// Cuts an SQL text into its statements the way the server's lexer sees them: a ";" inside
// a quoted text, a quoted name, a dollar-quoted body or a comment ends nothing. Positional
// references "$1", "$2"... outside those are the text's bound values; each statement gets
// its own numbering from 1, as the extended protocol wants one statement per call.

#include <QList>
#include <QString>

struct TkvSQLStatement {
  QString Text;       // without the closing ";", references renumbered from $1
  QList<int> Params;  // the text's own numbers (1-based) of $1, $2... of Text, in order
};

// Statements holding only blanks and comments are left out.
QList<TkvSQLStatement> SplitSQLStatements(const QString& text);
// True when the text refers to a bound value anywhere outside quotes and comments.
bool SQLHasParamRefs(const QString& text);
// What a text writes for its n-th bound value when the value is a text (a password, a
// code, a session key): bound values travel beside the text as bytes (the query binds them
// so), and the server's activity view and logs show only this reference, never the value.
QString SQLBoundText(int number);
