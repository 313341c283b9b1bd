#pragma once
// Shared helpers of the older model units: number texts with their missing-number
// marker, SQL literal helpers, text and markup helpers, the string forms of their cache
// files, the program version, and the globals that carry the user, the client address
// and the version into their SQL texts and cache files.
//
// Numbers: the older units keep their own decimal separator (the user locale's unless
// set), separate from the program's number texts, which always use ".".

#include <QByteArray>
#include <QChar>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/kv_guid.h"

class QIODevice;

// A missing number in the older units' doubles.
inline constexpr double legacy_null_double = -1e300;

// Logged-in user's id and login name: empty until the main window connects.
extern QString id_user;
// linked under a name of its own: C's library already exports a function "login"
extern QString login __asm__("kv_legacy_login");
// The client address and the program version (four numbers); see init_legacy_globals.
extern QString ip;
extern QString exe_version;
// The most report orders one calculation may hold.
inline constexpr int32_t max_count_files_report_options = 3;

// Fills ip (GetLocalIP) and exe_version (get_version_info of the running program) the
// first time; later calls change nothing. The program's start-up calls it before any
// form exists.
void init_legacy_globals();

// Decimal separator of the older units: decided from the user's locale (QLocale) on
// first use unless set before; tests set it. Safe from any thread.
QChar decimal_separator();
// QChar(0) leaves it undecided again.
void set_decimal_separator(QChar separator);

// Empty for the marker, else the general form (15 significant digits) with the older
// units' separator.
QString float_to_str(double value);
// "NULL" for the marker, else the general form with "."; NaN and the infinities, which
// no SQL number literal can carry, also give "NULL".
QString float_to_sql(double value);
// Takes "." and "," alike (the first one is turned into the separator), then converts
// as is_float does. A text that is no finite number raises EConvertError.
double str_to_float(const QString& text);

// Error boxes of the older units (is_float / is_int messages, the database object's
// failures, the field checks). The data library shows no windows: the main window
// installs ShowErrorMessage (an error box with OK through the program's message
// answerer), and widget code of the toolkit may call show_legacy_error for its own
// boxes; without a handler the text goes to standard error. Safe from any thread: a
// worker's box is handed to the main thread and waits there.
using TLegacyErrorBox = std::function<void(const QString& text)>;
// Returns the handler it replaces.
TLegacyErrorBox set_legacy_error_box(TLegacyErrorBox box);
void show_legacy_error(const QString& text);

// With the separator as it is (no replacing), a finite number; NaN and INF are refused.
// On failure and when asked, an error box "<text> is not a valid floating point value.".
bool is_float(const QString& text, bool show_message);
// is_float without a box, giving the value when the text is a number.
bool try_float(const QString& text, double& value);
// A 32-bit integer (sign, decimal digits, or hex with "$" / "0x"); on failure and
// when asked, "<text> is not a valid integer value.".
bool is_int(const QString& text, bool show_message);

// SQL literals for the statements the older units join from fixed pieces. Each gives a
// whole literal, quotes included, that the server reads back as the very text whatever
// standard_conforming_strings is, so nothing a text holds can end it early.
// A text; '' for the empty one. O'B\ -> E'O''B\\', abc -> 'abc'.
QString sql_text(const QString& text);
// A row or user id, which may come from a cache file: one literal as the core writes ids.
QString sql_id(const QString& id);
// What goes between E' and ': every quote and every backslash doubled. Between plain
// quotes it would double the backslashes; sql_text writes the whole literal.
QString quote_sql(const QString& text);

QString bool_to_str(bool value);        // "true" / "false"
QString bool_to_str_upper(bool value);  // "TRUE" / "FALSE"
// 36 characters, upper-case hex digits, no braces.
QString guid_to_str(const TGUID& guid);

// The text between the first "<tag>" and the first "</tag>"; empty when either is
// missing, either argument is empty or the closing tag comes first.
QString get_tag_value(const QString& text, const QString& tag);
QString encode_amp(const QString& text);  // & -> &amp;
QString decode_amp(const QString& text);  // &amp; -> &
QString char_to_str(QChar c);
// "hh:mm:ss" (two digits at least; hours are not wrapped at 24).
QString sec_to_time_str(int seconds);

// Cache-file strings, little-endian: int32 count of UTF-16 units, then the units; the
// 8-bit form: int32 byte count, then the bytes. A count that is negative or runs past
// the end of the stream raises Exception before anything is allocated; a failed write
// raises too.
void write_string(QIODevice* stream, const QString& text);
QString read_string(QIODevice* stream);
void write_ansi_string(QIODevice* stream, const QByteArray& text);
QByteArray read_ansi_string(QIODevice* stream);

// The program's version as four numbers ("1.2.3.0") for the running program's file;
// "0.0.0.0" for any other file or when the build's version is not numbers.
QString get_version_info(const QString& file_name);

// At least `size` bytes from a 16-byte aligned address. `block` receives the address
// to free with free_padded (never the returned one).
void* alloc_padded(size_t size, void** block);
void free_padded(void* block);

// a1..a4 equal b1..b4 (exact); a5 and b5 are not compared.
bool equal_4_pairs(const QString& a1, const QString& a2, const QString& a3, const QString& a4, const QString& a5,
                   const QString& b1, const QString& b2, const QString& b3, const QString& b4, const QString& b5);
