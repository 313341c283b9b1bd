#pragma once
// The field check of the older edit frames, on the edit's text alone.

#include <QString>

// True when `text` is INVALID for the check kind (−1 nothing, 0 filled, 10..14 integers
// with a sign rule, 101..99998 real numbers with range rules by kind). On failure
// `message` receives the whole refusal: "В действие отказано! Поле '<caption>'", every
// reason found, then "Исправьте ошибку и повторите попытку. ".
bool check_field_text(const QString& caption, const QString& text, int kind, QString* message);
