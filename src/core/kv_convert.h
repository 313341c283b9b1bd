#pragma once
// The program's one set of number and date format settings and the conversions
// between texts and values that the whole system uses. A decimal point is always "."
// (a "," is also accepted on input), a date is always "DD.MM.YYYY", whatever the
// user's locale; a null prints as an empty text.

#include <QChar>
#include <QString>

#include <initializer_list>

#include "platform/sysutils.h"

class kvInt;

// Made once at start-up from the default locale, then fixed to the program's
// separators. Read-only afterwards, so any thread may use it.
struct TkvFormatSettings {
  QChar DecimalSeparator;
  QChar ThousandSeparator;
  QChar DateSeparator;
  QString ShortDateFormat;
};
const TkvFormatSettings& ProgramFormatSettings();

// General format, 15 significant digits, shortest form: 0.1, 1E20, 1.5E-6. NaN and
// the infinities print as "NaN", "INF" and "-INF", which TryTextToFloat reads back.
QString FloatToText(double value);
// "0.####": at most four decimals (half away from zero), no trailing zeros, no exponent.
QString FloatToShortText(double value);
QString FloatToTextF(double value, TFloatFormat format, int precision, int digits);
QString FormatText(const QString& format, std::initializer_list<TVarRec> args);

bool IsNaNText(const QString& text);
bool IsInfText(const QString& text);
bool IsNegInfText(const QString& text);

// Optional sign, digits with one decimal point ("," or "."), optional exponent;
// blanks around allowed. "NaN", "INF", "-INF" in any case.
bool TryTextToFloat(const QString& text, double& value);
double TextToFloat(const QString& text);  // raises EConvertError

// Optional sign, decimal digits or hex with "$" / "0x"; leading blanks allowed.
bool TryTextToInt(const QString& text, int& value);
bool TryTextToInt64(const QString& text, int64_t& value);
int StrToIntStrict(const QString& text);  // raises EConvertError

QString DateToText(TDateTime date);            // "DD.MM.YYYY"; "" for 0.0
TDateTime TextToDate(const QString& text);     // 0.0 when the text is no such date
// Local time now as days since 30.12.1899, the fraction being the time of day.
TDateTime NowAsDateTime();

QString BoolToText(bool value);  // "Да" / "Нет"
QString KvIntToStr(const kvInt& value);

QString RangeErrorText(const QString& lower, const QString& upper, bool lowerIncl, bool upperIncl);

enum { nkfInteger = 1, nkfFloat = 2 };
// Key-press filter of numeric edit boxes. modifierDown: Shift, Ctrl or Alt held (the
// caller reads the keyboard). A rejected key becomes QChar(0); returns key != 0.
bool NumberKeyFilter(QChar& key, int kind, bool modifierDown = false);
