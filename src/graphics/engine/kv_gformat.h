#pragma once
// The engine's number format: every number a drawing or a property editor turns into
// text or reads from text goes through it, so one and a half is written 1.5 whatever
// the user's locale. It is the program's own format settings (decimal point ".",
// dates "DD.MM.YYYY").

#include <QString>

#include "core/kv_convert.h"

const TkvFormatSettings& KvGraphicFormatSettings();

// General format, 15 significant digits.
QString KvgFloatToStr(double x);
// x rounded to |digits| decimal places, halves to even, then as KvgFloatToStr.
QString KvgFloatToStrRounded(double x, int digits);
// The conversion error (EConvertError) for a text that is not a number.
double KvgStrToFloat(const QString& text);
