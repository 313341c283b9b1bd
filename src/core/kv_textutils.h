#pragma once
// Small text helpers shared by many windows.

#include <QString>

#include <cstdint>

// Each CR or LF, together with one CR or LF right after it, becomes one space.
QString RemoveLineBreaks(const QString& text);
// Control characters below 14 and * \ | : " < > / ? become "_".
QString ToValidFileName(const QString& text);
// "HH:MM:SS"; the hours may take more than two digits.
QString FormatSeconds(int64_t seconds);
// "0.0 КБ" / "МБ" / "ГБ", one decimal rounded half to even, the locale's decimal separator.
QString FormatFileSize(uint64_t bytes);
