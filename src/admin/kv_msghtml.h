#pragma once
// The conversation page: one block per message, built from templates whose placeholders
// are replaced in one pass (a value is never searched for placeholders again). Every
// value is escaped; the HTML bodies of types 1 and 2 are cut down to an allow-list of
// plain formatting tags without ids, styles, scripts or click-sink ("kvevent:") links, so
// a body can neither forge the "Принять" button nor run anything.

#include <QString>

class TkvMessage;

inline const QString msgsAccept = QStringLiteral("Принять");
inline const QString msgsContainerId = QStringLiteral("Container");

// The page with the element "Container": Files/Msg/blank.html of the program when it is
// there, else the built-in one.
QString KvMessengerPageHTML();

// Trailing spaces and line breaks removed.
QString KvTrimMessageText(const QString& text);
// Trimmed, then as HTML text (markup escaped, line breaks kept).
QString KvMessageTextToHTML(const QString& text);
// The allow-listed part of a message's HTML body.
QString KvSanitizeMessageHTML(const QString& html);
// "dd.mm.yy hh:nn"
QString KvMessageDateText(double created);

// The message's text by type; an unsupported type raises
// "Сообщение такого типа не поддерживаются <type>".
QString KvMessageTextHTML(const TkvMessage* message);

// The message's block (innerOnly: without its outer element). withAccept tells whether it
// carries the accept link, whose href is acceptHref. A type that cannot be shown gives a
// block with an escaped notice instead of failing the page.
QString KvBuildMessageHTML(const TkvMessage* message, bool innerOnly, const QString& acceptHref, bool& withAccept);
// Element ids of a message's block and of its accept link.
QString KvAcceptElementId(const TkvMessage* message);
