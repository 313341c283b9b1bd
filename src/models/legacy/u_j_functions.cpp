/*
 * Holds the helpers the older model units share: converting numbers to and from text, building SQL
 * literals, cutting tagged text, reading and writing cache strings, and reporting bad input. The
 * text-to-double functions meet in ParseFloat and share one decimal separator, chosen on first use
 * and kept in an atomic. Checks that may show a message pass it to show_legacy_error, which uses
 * the installed handler or falls back to standard error. The global texts are plain variables
 * without a lock, and init_legacy_globals has to run before code that needs the address or
 * version.
 */
#include "models/legacy/u_j_functions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QLocale>
#include <QStringList>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/kv_convert.h"
#include "core/kv_localip.h"
#include "core/kv_mainthread.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_streamio.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"

QString id_user;
QString login;
QString ip;
QString exe_version = QStringLiteral("0.0.0.0");

namespace u_j_functions_impl {

// 0 until decided.
std::atomic<char16_t> gSeparator{0};

// Guards gErrorBox, and is held only while the handler is copied or swapped, not while it runs.
std::mutex gErrorBoxLock;
TLegacyErrorBox gErrorBox;

const QString kNoVersion = QStringLiteral("0.0.0.0");

// The build's version as four numbers, or empty when it is not one to four numbers.
QString BuildVersion() {
  const QStringList parts = QStringLiteral(KV_VERSION_TEXT).split(QLatin1Char('.'));
  if (parts.isEmpty() || parts.size() > 4) return QString();
  QStringList numbers;
  for (const QString& p : parts) {
    bool ok = false;
    const uint n = p.toUInt(&ok);
    if (!ok || p.isEmpty() || n > 65535) return QString();
    numbers << QString::number(n);
  }
  while (numbers.size() < 4) numbers << QStringLiteral("0");
  return numbers.join(QLatin1Char('.'));
}

// The conversion with `separator` as the only decimal mark; NaN, INF and values past
// the double range are no numbers here.
bool ParseFloat(const QString& text, QChar separator, double& value) {
  const QChar other = separator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
  // Refusing the other mark keeps the check strict: with "," as the separator, "1.5" is no number.
  if (text.contains(other)) return false;
  QString t = text;
  if (separator != QLatin1Char('.') && separator != QLatin1Char(',')) {
    // an unusual locale mark: stands where the core's reader expects a point
    if (t.contains(QLatin1Char('.')) || t.contains(QLatin1Char(','))) return false;
    t.replace(separator, QLatin1Char('.'));
  }
  double v = 0.0;
  // `value` is assigned only after this test, so a caller's variable is unchanged on failure.
  if (!TryTextToFloat(t, v) || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace u_j_functions_impl

void init_legacy_globals() {
  static std::once_flag filled;
  // Threads arriving during the first call wait here until both globals are filled.
  std::call_once(filled, [] {
    ip = GetLocalIP();
    exe_version = get_version_info(QCoreApplication::applicationFilePath());
  });
}

QChar decimal_separator() {
  using namespace u_j_functions_impl;
  char16_t c = gSeparator.load();
  if (c == 0) {
    const QString mark = QLocale().decimalPoint();
    // A locale whose mark is not exactly one UTF-16 unit falls back to the point.
    const char16_t decided = mark.size() == 1 ? mark.at(0).unicode() : u'.';
    // a separator set meanwhile wins
    if (!gSeparator.compare_exchange_strong(c, decided)) return QChar(c);
    c = decided;
  }
  return QChar(c);
}

void set_decimal_separator(QChar separator) { u_j_functions_impl::gSeparator.store(separator.unicode()); }

QString float_to_str(double value) {
  // The marker is recognised by exact equality, so it must be passed around unchanged.
  if (value == legacy_null_double) return QString();
  QString text = FloatToText(value);
  const QChar separator = decimal_separator();
  if (separator != QLatin1Char('.')) text.replace(QLatin1Char('.'), separator);
  return text;
}

QString float_to_sql(double value) {
  if (value == legacy_null_double || !std::isfinite(value)) return QStringLiteral("NULL");
  // The separator is left out on purpose: a comma inside a statement would split one number into
  // two values.
  return FloatToText(value);
}

double str_to_float(const QString& text) {
  const QChar separator = decimal_separator();
  QString t = text;
  const QChar from = separator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
  const qsizetype at = t.indexOf(from);
  // Only the first mark is turned. With "," as the separator, "1.234.5" becomes "1,234.5", and the
  // remaining point makes ParseFloat refuse it.
  if (at >= 0) t[at] = separator;
  double value = 0.0;
  // The error quotes the text as it was passed in, not the copy with the changed mark.
  if (!u_j_functions_impl::ParseFloat(t, separator, value)) throw EConvertError(Format(kvsNotAFloat, {text}));
  return value;
}

TLegacyErrorBox set_legacy_error_box(TLegacyErrorBox box) {
  std::lock_guard<std::mutex> guard(u_j_functions_impl::gErrorBoxLock);
  // Handing the old handler back lets a caller install its own for a while and then restore the
  // earlier one.
  TLegacyErrorBox previous = std::move(u_j_functions_impl::gErrorBox);
  u_j_functions_impl::gErrorBox = std::move(box);
  return previous;
}

void show_legacy_error(const QString& text) {
  TLegacyErrorBox box;
  {
    std::lock_guard<std::mutex> guard(u_j_functions_impl::gErrorBoxLock);
    // Works on a copy so that the lock is free while the box is open. A handler that itself
    // reports an error or installs another handler would otherwise block on this non-recursive
    // mutex.
    box = u_j_functions_impl::gErrorBox;
  }
  if (!box) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return;
  }
  // Capturing by reference relies on RunInMainThread returning only after the box has run, since
  // both objects live on this call's stack.
  RunInMainThread([&box, &text] { box(text); });
}

bool is_float(const QString& text, bool show_message) {
  double value = 0.0;
  // Unlike str_to_float this does not swap marks first, so a text accepted there can be refused
  // here.
  if (u_j_functions_impl::ParseFloat(text, decimal_separator(), value)) return true;
  if (show_message) show_legacy_error(text + QStringLiteral(" is not a valid floating point value."));
  return false;
}

bool try_float(const QString& text, double& value) {
  return u_j_functions_impl::ParseFloat(text, decimal_separator(), value);
}

bool is_int(const QString& text, bool show_message) {
  int value = 0;
  if (TryTextToInt(text, value)) return true;
  if (show_message) show_legacy_error(text + QStringLiteral(" is not a valid integer value."));
  return false;
}

QString quote_sql(const QString& text) { return SQLStringBody(text); }

QString sql_text(const QString& text) { return SQLTextLiteral(text); }

QString sql_id(const QString& id) { return FormatSQLID(QStringLiteral("'%s'"), id); }

QString bool_to_str(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString bool_to_str_upper(bool value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

QString guid_to_str(const TGUID& guid) { return GUIDToText(guid).toUpper(); }

QString get_tag_value(const QString& text, const QString& tag) {
  if (text.isEmpty() || tag.isEmpty()) return QString();
  const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
  const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
  const qsizetype start = text.indexOf(open);
  if (start < 0) return QString();
  const qsizetype end = text.indexOf(close);
  const qsizetype from = start + open.size();
  // Covers a missing closing tag (-1) as well as one that stands before the opening tag. In
  // "<a>x</a>" the values are from = 3 and end = 4, which gives "x".
  if (end < from) return QString();
  return text.mid(from, end - from);
}

QString encode_amp(const QString& text) {
  QString result = text;
  return result.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
}

QString decode_amp(const QString& text) {
  QString result = text;
  // Replaced text is not scanned again, so "&amp;amp;" loses one level and gives "&amp;", which
  // undoes exactly one encode_amp.
  return result.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

QString char_to_str(QChar c) { return QString(c); }

QString sec_to_time_str(int seconds) {
  // 3725 seconds give 3725 / 3600 = 1, 125 / 60 = 2 and 5, so "01:02:05".
  return Format(QStringLiteral("%.2d:%.2d:%.2d"), {seconds / 3600, (seconds % 3600) / 60, seconds % 60});
}

void write_string(QIODevice* stream, const QString& text) { TkvStreamIO(stream).WriteCountedText(text); }

QString read_string(QIODevice* stream) { return TkvStreamIO(stream).ReadCountedText(); }

void write_ansi_string(QIODevice* stream, const QByteArray& text) { TkvStreamIO(stream).WriteCountedBytes(text); }

QByteArray read_ansi_string(QIODevice* stream) { return TkvStreamIO(stream).ReadCountedBytes(); }

QString get_version_info(const QString& file_name) {
  using namespace u_j_functions_impl;
  if (file_name.isEmpty()) return kNoVersion;
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  const QString file = QFileInfo(file_name).canonicalFilePath();
  // Canonical paths make links to the program compare equal. A path that does not exist comes back
  // empty, so the empty test keeps two unresolved paths from matching.
  if (program.isEmpty() || file != program) return kNoVersion;
  const QString version = BuildVersion();
  return version.isEmpty() ? kNoVersion : version;
}

void* alloc_padded(size_t size, void** block) {
  // 15 spare bytes put a 16-byte boundary inside the block whatever the heap aligns to
  void* raw = std::malloc(size + 15);
  if (!raw) throw std::bad_alloc();
  if (block) *block = raw;
  const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
  // Rounds up to the next multiple of 16: 0x1008 + 15 = 0x1017, masked to 0x1010. At most 15 bytes
  // are skipped, so `size` bytes still fit behind the result.
  return reinterpret_cast<void*>((address + 15) & ~uintptr_t(15));
}

void free_padded(void* block) { std::free(block); }

bool equal_4_pairs(const QString& a1, const QString& a2, const QString& a3, const QString& a4, const QString& a5,
                   const QString& b1, const QString& b2, const QString& b3, const QString& b4, const QString& b5) {
  return a1 == b1 && a2 == b2 && a3 == b3 && a4 == b4;
}
