#pragma once
// Typed-key rules of the older edit frames and button bars, on plain character codes
// (Ctrl+N is 14, Enter 13), free of any widget.

#include <QChar>
#include <QString>

// The character a typed key leaves for an edit of the given check kind: the key itself,
// a replacement (a quote for an apostrophe, the separator for '.' or ',', 'E' for an
// exponent letter) or 0 when the key is dropped. `text` is the edit's whole current text.
QChar edit_key_filter(const QString& text, QChar key, int kind, QChar decimal_separator);

// The character code of a key press: Ctrl with a Latin letter gives 1..26, Enter and
// Return 13, otherwise the first character the key typed (0 for none).
int legacy_key_code(int qt_key, bool ctrl, const QString& typed);
