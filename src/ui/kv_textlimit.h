#pragma once
// A line edit whose text has a longest length (names the server keeps in 255 characters):
// what goes past it is not taken, and the user is told so beside the edit instead of
// finding the text cut without a word.

#include <QString>

class QLineEdit;

inline constexpr int KvMaxNameLength = 255;

// The hint shown when typed or pasted text was cut to `maximum` characters.
QString KvTextLimitHint(int maximum);
// Limits the edit's text to `maximum` characters (in place of QLineEdit::setMaxLength);
// a validator the edit already has is asked first.
void KvLimitTextLength(QLineEdit* edit, int maximum = KvMaxNameLength);
