/*
 * Reads a comma-separated table of device readings and finds, for each section, when a fire factor
 * first passes its critical limit. The text is split into lines on demand; the parser takes
 * section, factor and device from the header, reads the rows, interpolates them to whole seconds,
 * gathers the worst values per section and then checks the limits. Each stage relies on the
 * results of the one before, and the limits have to be set before parsing starts. Columns and the
 * critical list point into the sections, which are kept from one parse to the next until Clear.
 */
#include "models/field/fds/kv_fdsdevicefile.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "core/kv_convert.h"
#include "core/kv_exception.h"
#include "core/kv_xmlencoding.h"

namespace kv_fdsdevicefile_impl {

const QString sBadChar = QStringLiteral("Найден ошибочный символ");
const QString sBadHeader = QStringLiteral("Ошибка в строке заголовка");
const QString sUnknownFactor = QStringLiteral("Неизвестный тип ОФП '%s'");
const QString sPrefix = QStringLiteral("DEVC_PLOT");

// The position in both arrays is the factor's code, which also indexes the values of a second, a
// section's records and the limits in CheckColumn. A change of order has to be made in all of
// them.
const char16_t* const kFactorNames[kvFdsFactorCount] = {u"T", u"O2", u"CO2", u"CO", u"HCL", u"DM"};
const char16_t* const kFactorKeys[kvFdsFactorCount] = {u"OFP_T", u"OFP_O2", u"OFP_CO2", u"OFP_CO", u"OFP_HCL", u"OFP_DM"};

constexpr double kZeroCelsius = 273.15;

bool IsBlank(QChar c) { return c.unicode() <= u' '; }

bool HasControlCode(const QString& line) {
  return std::any_of(line.begin(), line.end(), [](QChar c) {
    return (c.unicode() < u' ' && c != u'\t') || c.unicode() == 0x7F;
  });
}

// Compares the whole name, so CO is not taken for the start of CO2.
int FactorCode(QStringView text) {
  for (int i = 0; i < kvFdsFactorCount; ++i)
    if (text.compare(QStringView(kFactorNames[i]), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// The character at index, as the platform's indexed access raises past the end.
QChar CharAt(const QString& text, qsizetype index) {
  if (index < 0 || index >= text.size()) throw KvExceptionInvalidIndex(static_cast<int>(index));
  return text.at(index);
}

// Sign, digits, one optional fraction and exponent, nothing else: read directly. Other
// texts (a decimal comma, NaN, blanks, errors) go through TextToFloat.
bool FastFloat(QStringView text, double& value) {
  const qsizetype n = text.size();
  // Each character read adds at most one to the buffer, so the length limit also keeps writes
  // inside it.
  if (n == 0 || n > 64) return false;
  char buf[64];
  qsizetype k = 0;
  bool negative = false;
  // std::from_chars does not accept a leading plus, so the sign is taken off here and applied at
  // the end.
  if (text[0] == u'-' || text[0] == u'+') {
    negative = text[0] == u'-';
    k = 1;
  }
  qsizetype len = 0;
  qsizetype digits = 0;
  bool dot = false;
  bool exponent = false;
  for (qsizetype i = k; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c >= u'0' && c <= u'9') {
      ++digits;
    } else if (c == u'.' && !dot && !exponent) {
      if (digits == 0) return false;
      dot = true;
      // Counting starts again for each part, so "1." and "1e" end with no digits and are left to
      // the slower conversion.
      digits = 0;
    } else if ((c == u'e' || c == u'E') && !exponent && digits > 0) {
      exponent = true;
      digits = 0;
      if (i + 1 < n && (text[i + 1] == u'+' || text[i + 1] == u'-')) {
        buf[len++] = 'e';
        ++i;
        if (text[i] == u'-') buf[len++] = '-';
        continue;
      }
    } else {
      return false;
    }
    buf[len++] = static_cast<char>(c);
  }
  if (digits == 0) return false;
  double d = 0;
  const auto r = std::from_chars(buf, buf + len, d);
  // A number out of range, such as 1e999, or any unread remainder also goes to the slower
  // conversion.
  if (r.ec != std::errc() || r.ptr != buf + len) return false;
  value = negative ? -d : d;
  return true;
}

}  // namespace kv_fdsdevicefile_impl

// ---------------------------------------------------------------- splitting

bool TkvFdsLineSplitter::Next(QStringView& value) {
  using kv_fdsdevicefile_impl::IsBlank;
  // A line such as a, "b""c", gives three values: a, then b"c, then an empty one. Blanks separate
  // values just as commas do, so "1 2" gives two.
  const qsizetype n = FLine.size();
  if (!FStarted) {
    FStarted = true;
    while (FPos < n && IsBlank(FLine[FPos])) ++FPos;
  }
  if (FTrailingEmpty) {
    FTrailingEmpty = false;
    value = QStringView();
    return true;
  }
  if (FPos >= n) return false;

  if (FLine[FPos] == u'"') {
    // to the closing quote, a doubled one standing for itself; unclosed: the rest
    QString text;
    ++FPos;
    while (FPos < n) {
      const QChar c = FLine[FPos];
      if (c == u'"') {
        if (FPos + 1 < n && FLine[FPos + 1] == u'"') {
          text += c;
          FPos += 2;
          continue;
        }
        ++FPos;
        break;
      }
      text += c;
      ++FPos;
    }
    // The text without its quotes does not exist in the line itself, so the splitter keeps it; the
    // returned view is good only while the splitter lives.
    FUnquoted.push_back(std::move(text));
    value = FUnquoted.back();
  } else {
    const qsizetype start = FPos;
    while (FPos < n && !IsBlank(FLine[FPos]) && FLine[FPos] != u',') ++FPos;
    value = FLine.mid(start, FPos - start);
  }

  while (FPos < n && IsBlank(FLine[FPos])) ++FPos;
  if (FPos < n && FLine[FPos] == u',') {
    // Only a comma that is the very last character announces one more, empty value. The next call
    // delivers it, although the position is then already at the end.
    if (FPos + 1 == n) FTrailingEmpty = true;
    ++FPos;
    while (FPos < n && IsBlank(FLine[FPos])) ++FPos;
  }
  return true;
}

// Copies each value, because views into the splitter's own texts would not outlast this function.
std::vector<QString> KvFdsSplitLine(QStringView line) {
  std::vector<QString> values;
  TkvFdsLineSplitter splitter(line);
  QStringView value;
  while (splitter.Next(value)) values.push_back(value.toString());
  return values;
}

double KvFdsTextToFloat(QStringView text) {
  double value = 0;
  if (kv_fdsdevicefile_impl::FastFloat(text, value)) return value;
  return TextToFloat(text.toString());
}

// ---------------------------------------------------------------- lines

void TkvFdsLines::LoadFromFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) throw Exception(file.errorString());
  SetData(file.readAll());
}

void TkvFdsLines::SetData(const QByteArray& data) {
  FSpans.clear();
  FText.clear();
  FData.clear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
  const qsizetype size = data.size();
  FNext = 0;
  // The encoding is told by the byte order mark alone; text without one is read as ANSI, even if
  // it is UTF-8.
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    FEncoding = TEncoding::UTF8;
    FNext = 3;
  } else if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    FEncoding = TEncoding::UTF16;
    FText = KvXMLDecode(bytes[0] == 0xFF ? TkvXMLEncoding::UTF16LE : TkvXMLEncoding::UTF16BE, data.constData() + 2,
                        size - 2);
  } else {
    FEncoding = TEncoding::Ansi;
  }
  // CR and LF never occur inside a CP1251 or UTF-8 character: those lines split as bytes
  if (FEncoding != TEncoding::UTF16) FData = data;
  // Positions and lengths count characters for UTF-16 and bytes for the other encodings; Has and
  // Line depend on the same unit.
  FEnd = FEncoding == TEncoding::UTF16 ? FText.size() : size;
}

bool TkvFdsLines::Has(int index) {
  const auto split = [this, index](auto at) {
    // Splits only as far as the requested line, so a parse that stops early does not go through
    // the rest of the file.
    while (Found() <= index && FNext < FEnd) {
      qsizetype i = FNext;
      while (i < FEnd && at(i) != '\r' && at(i) != '\n') ++i;
      FSpans.emplace_back(FNext, i - FNext);
      // CR LF counts as one break, and a lone CR or LF as one too. A break at the very end adds no
      // empty line: "a", CR LF, "b", LF gives two lines.
      if (i < FEnd && at(i) == '\r' && i + 1 < FEnd && at(i + 1) == '\n') ++i;
      FNext = i + 1;
    }
  };
  if (FEncoding == TEncoding::UTF16) {
    const QChar* text = FText.constData();
    split([text](qsizetype i) { return text[i].unicode(); });
  } else {
    const char* text = FData.constData();
    split([text](qsizetype i) { return text[i]; });
  }
  return index < Found();
}

QString TkvFdsLines::Line(int index) const {
  // Only lines already split have a span, so Has has to have returned true for this index first.
  const auto& [offset, length] = FSpans.at(static_cast<size_t>(index));
  switch (FEncoding) {
    case TEncoding::UTF16:
      return FText.mid(offset, length);
    case TEncoding::UTF8:
      return QString::fromUtf8(FData.constData() + offset, length);
    case TEncoding::Ansi:
      break;
  }
  return KvAnsiDecode(FData.constData() + offset, length);
}

// ---------------------------------------------------------------- records

void TkvFdsSecond::FindNeighbours(const std::vector<TkvFdsRow>& rows) {
  // rows are matched to their seconds in one pass by the parser; this is the plain form
  Before = After = -1;
  double bestBefore = 0, bestAfter = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const double d = rows[i].Time - Second;
    // Written as a negated comparison so that a time that is not a number is skipped as well.
    if (!(std::fabs(d) < 1)) continue;
    // A row exactly on the second has a difference of 0 and becomes both neighbours.
    if (d <= 0 && (Before < 0 || d > bestBefore)) {
      Before = static_cast<int>(i);
      bestBefore = d;
    }
    if (d >= 0 && (After < 0 || d < bestAfter)) {
      After = static_cast<int>(i);
      bestAfter = d;
    }
  }
  Interpolate(rows);
}

void TkvFdsSecond::Interpolate(const std::vector<TkvFdsRow>& rows) {
  Values.clear();
  // Without a neighbour on both sides the values stay empty, by which ParseRows knows to leave the
  // second out.
  if (Before < 0 || After < 0) return;
  const TkvFdsRow& before = rows[static_cast<size_t>(Before)];
  const TkvFdsRow& after = rows[static_cast<size_t>(After)];
  if (before.Values.empty()) return;
  // Covers a row exactly on the second, where the division below would be by zero.
  if (before.Time == after.Time) {
    Values = before.Values;
    return;
  }
  // For second 3 between rows at 2.5 and 3.25 the share is 0.5 / 0.75, two thirds, so readings of
  // 10 and 16 give 14.
  const double share = (Second - before.Time) / (after.Time - before.Time);
  Values.resize(before.Values.size());
  for (size_t i = 0; i < Values.size(); ++i)
    Values[i] = before.Values[i] + share * (after.Values[i] - before.Values[i]);
}

kvDouble TkvFdsOFP::Value(int factor) const {
  if (IsNull(factor)) return kvDouble();
  return kvDouble(Values[factor]);
}

void TkvFdsOFP::SetExtreme(int factor, double value) {
  const uint8_t bit = static_cast<uint8_t>(1u << factor);
  // The first reading is taken whatever it is, as its bit in Present is not yet set. After that
  // the lowest oxygen and the highest of any other factor are kept.
  if (!(Present & bit) || (factor == kvFdsO2 ? value < Values[factor] : value > Values[factor])) {
    Values[factor] = value;
    Present |= bit;
  }
}

QString KvFdsFactorKey(int factor) {
  if (factor < 0 || factor >= kvFdsFactorCount) return QString();
  return QString::fromUtf16(kv_fdsdevicefile_impl::kFactorKeys[factor]);
}

// ---------------------------------------------------------------- parser

TkvFDSResultParser::TkvFDSResultParser(const QString& fileName) : FileName(fileName) {}

TkvFDSResultParser::~TkvFDSResultParser() { Clear(); }

void TkvFDSResultParser::Clear() {
  // The list points to records inside the sections, so it is emptied before they are destroyed.
  CriticalList.clear();
  Columns.clear();
  Rows.clear();
  Seconds.clear();
  Plots.clear();
  ColumnCount = 0;
  MinSecond = MaxSecond = -1;
  AllReached = false;
  MaxCriticalTime.SetNull();
}

// Ids match without regard to case, and the spelling seen first is kept. Sections are held by
// pointer, so the returned address stays valid when more are added.
TkvFdsPlot* TkvFDSResultParser::FindOrAddPlot(const QString& id) {
  for (const auto& plot : Plots)
    if (plot->Id.compare(id, Qt::CaseInsensitive) == 0) return plot.get();
  auto plot = std::make_unique<TkvFdsPlot>();
  plot->Id = id;
  for (int f = 0; f < kvFdsFactorCount; ++f) {
    plot->Critical[f].Factor = f;
    plot->Critical[f].PlotId = id;
  }
  Plots.push_back(std::move(plot));
  return Plots.back().get();
}

bool TkvFDSResultParser::Parse() {
  FLines.LoadFromFile(FileName);
  return Run();
}

bool TkvFDSResultParser::ParseData(const QByteArray& data) {
  FLines.SetData(data);
  return Run();
}

bool TkvFDSResultParser::Run() {
  // a second parse starts afresh; the sections and their critical smoke stay
  Columns.clear();
  Rows.clear();
  Seconds.clear();
  CriticalList.clear();
  ColumnCount = 0;
  MinSecond = MaxSecond = -1;
  AllReached = false;
  MaxCriticalTime.SetNull();
  for (const auto& plot : Plots) {
    plot->Seconds.clear();
    plot->Reached = false;
    plot->MinCriticalTime.SetNull();
    for (TkvFdsCriticalOFP& record : plot->Critical) {
      // CheckColumn takes a null time as not reached yet; a time left from an earlier parse would
      // keep the record out of the critical list.
      record.Time.SetNull();
      record.Value.SetNull();
    }
  }
  // Needs three lines at least: the first is passed over, the second is the header and the third
  // the first row.
  if (!FLines.Has(2)) return false;
  if (!ParseHeader(FLines.Line(1))) return false;
  if (!ParseRows()) return false;
  if (!BuildPlots()) return false;
  FindCritical();
  return true;
}

// A name such as DEVC_PLOT(A)_CO2_7 gives section A, factor CO2 and device 7. Columns without the
// prefix are ignored, but one that has it and is malformed after it raises an exception, ending
// the parse.
bool TkvFDSResultParser::ParseHeader(const QString& line) {
  using namespace kv_fdsdevicefile_impl;
  if (line.isEmpty()) return false;
  Columns.clear();
  TkvFdsLineSplitter splitter(line);
  QStringView view;
  int index = 0;
  for (; splitter.Next(view); ++index) {
    if (index == 0 || !view.startsWith(sPrefix, Qt::CaseInsensitive)) continue;
    const QString name = view.toString();
    const qsizetype open = sPrefix.size();
    if (CharAt(name, open) != u'(') throw Exception(sBadChar);
    const qsizetype close = name.indexOf(u')', open + 1);
    // no section: its rows would go up with no section and be lost to every reader
    if (close < 0 || close == open + 1) throw Exception(sBadHeader);
    if (CharAt(name, close + 1) != u'_') throw Exception(sBadChar);
    const qsizetype factorEnd = name.indexOf(u'_', close + 2);
    if (factorEnd < 0) throw Exception(sBadHeader);
    const QString factorText = name.mid(close + 2, factorEnd - close - 2);
    const int factor = FactorCode(factorText);
    if (factor < 0) throw Exception(Format(sUnknownFactor, {factorText}));
    TkvFdsColumn column;
    column.Index = index;
    column.Factor = factor;
    column.PlotId = name.mid(open + 1, close - open - 1);
    column.Device = StrToIntStrict(name.mid(factorEnd + 1));
    Columns.push_back(std::move(column));
  }
  // Counts all columns, also the time and the ignored ones, since ParseRows compares whole rows
  // with it.
  ColumnCount = index;
  return true;
}

bool TkvFDSResultParser::ParseRows() {
  Rows.clear();
  Seconds.clear();
  MinSecond = MaxSecond = -1;
  const size_t columns = Columns.size();
  // the recognised column at each place of the line, -1 for the others
  std::vector<int> slot(static_cast<size_t>(ColumnCount), -1);
  for (size_t c = 0; c < columns; ++c) slot[static_cast<size_t>(Columns[c].Index)] = static_cast<int>(c);
  bool damaged = false;

  std::vector<QStringView> values;
  values.reserve(static_cast<size_t>(ColumnCount));
  for (int i = 2; FLines.Has(i); ++i) {
    const QString line = FLines.Line(i);
    // the solver writes text: control codes are no row cut short but another content,
    // and nothing after them is read (a damaged file would be gone through to its end)
    if (kv_fdsdevicefile_impl::HasControlCode(line)) break;
    TkvFdsLineSplitter splitter(line);
    // The views point into this pass's line and splitter, so the numbers have to be taken out
    // before the pass ends.
    values.clear();
    QStringView view;
    while (splitter.Next(view)) values.push_back(view);
    // A row with too few or too many values is skipped and reading goes on. The test for zero
    // columns guards the access to the first value below.
    if (static_cast<int>(values.size()) != ColumnCount || ColumnCount == 0) continue;

    TkvFdsRow row;
    row.Time = KvFdsTextToFloat(values[0]);
    row.Values.resize(columns);
    for (size_t k = 1; k < values.size(); ++k) {
      const int c = slot[k];
      if (c < 0) continue;
      double v = KvFdsTextToFloat(values[k]);
      // Temperatures are turned from Celsius into kelvin, 20 becoming 293.15, so the critical
      // temperature has to be in kelvin too.
      if (Columns[static_cast<size_t>(c)].Factor == kvFdsT) v += kv_fdsdevicefile_impl::kZeroCelsius;
      row.Values[static_cast<size_t>(c)] = v;
    }
    // a negative, endless or far time: no second can be counted from it
    if (!(row.Time >= 0 && row.Time < INT_MAX)) damaged = true;
    // Once a bad time is seen the flag stays set and 0 is used, as converting a double outside the
    // integer's range is undefined. The whole parse then fails after the loop.
    const int64_t s = damaged ? 0 : static_cast<int64_t>(row.Time);
    if (MinSecond < 0 || s < MinSecond) MinSecond = s;
    if (MaxSecond < 0 || s > MaxSecond) MaxSecond = s;
    Rows.push_back(std::move(row));
  }
  // The arrays below have one element per second of the span, so without this limit a single stray
  // time could make them huge.
  if (Rows.empty() || damaged || MaxSecond - MinSecond > kvFdsMaxSpanSeconds) {
    MinSecond = MaxSecond = -1;
    return false;
  }

  // every row is less than 1 s from at most the seconds around it: one pass finds each
  // second's nearest rows before and after, the first of equals winning
  const size_t count = static_cast<size_t>(MaxSecond - MinSecond + 1);
  std::vector<TkvFdsSecond> all(count);
  std::vector<double> bestBefore(count), bestAfter(count);
  for (size_t k = 0; k < count; ++k) all[k].Second = static_cast<int>(MinSecond + static_cast<int64_t>(k));
  for (size_t r = 0; r < Rows.size(); ++r) {
    const double t = Rows[r].Time;
    // A row at 3.4 is tried against seconds 2, 3 and 4. Second 2 is too far away, for 3 the row
    // comes after by 0.4, and for 4 it comes before by 0.6.
    const int64_t first = std::max<int64_t>(MinSecond, static_cast<int64_t>(std::floor(t)) - 1);
    const int64_t last = std::min<int64_t>(MaxSecond, static_cast<int64_t>(std::floor(t)) + 1);
    for (int64_t s = first; s <= last; ++s) {
      const double d = t - static_cast<double>(s);
      if (!(std::fabs(d) < 1)) continue;
      const size_t k = static_cast<size_t>(s - MinSecond);
      TkvFdsSecond& second = all[k];
      if (d <= 0 && (second.Before < 0 || d > bestBefore[k])) {
        second.Before = static_cast<int>(r);
        bestBefore[k] = d;
      }
      if (d >= 0 && (second.After < 0 || d < bestAfter[k])) {
        second.After = static_cast<int>(r);
        bestAfter[k] = d;
      }
    }
  }
  for (TkvFdsSecond& second : all) {
    second.Interpolate(Rows);
    // a second without a row on either side has nothing to tell: left out
    if (second.HasValues()) Seconds.push_back(std::move(second));
  }
  return !Seconds.empty();
}

bool TkvFDSResultParser::BuildPlots() {
  if (Rows.empty()) return false;
  for (size_t c = 0; c < Columns.size(); ++c) {
    TkvFdsColumn& column = Columns[c];
    TkvFdsPlot* plot = FindOrAddPlot(column.PlotId);
    column.Plot = plot;
    // The section's first column lays out its seconds; the sizes agree for further columns, which
    // add to the same records. Element k stands for the same second in both lists.
    if (plot->Seconds.size() != Seconds.size()) {
      plot->Seconds.assign(Seconds.size(), TkvFdsOFP());
      for (size_t k = 0; k < Seconds.size(); ++k) plot->Seconds[k].Second = Seconds[k].Second;
    }
    // Several devices of one factor merge here: carbon monoxide readings of 0.001 and 0.003 leave
    // 0.003, while for oxygen the lower would stay.
    for (size_t k = 0; k < Seconds.size(); ++k) plot->Seconds[k].SetExtreme(column.Factor, Seconds[k].Values[c]);
  }
  return !Plots.empty();
}

void TkvFDSResultParser::FindCritical() {
  for (size_t c = 0; c < Columns.size(); ++c) CheckColumn(Columns[c], static_cast<int>(c));
  // Sections reached at 60 and 90 seconds give a maximum of 90. A third that is not reached leaves
  // that time alone but clears the flag.
  AllReached = true;
  MaxCriticalTime.SetNull();
  for (const auto& plot : Plots) {
    if (!plot->Reached) {
      AllReached = false;
      continue;
    }
    if (MaxCriticalTime.IsNull() || MaxCriticalTime.Value() < plot->MinCriticalTime.Value())
      MaxCriticalTime = plot->MinCriticalTime;
  }
}

void TkvFDSResultParser::CheckColumn(const TkvFdsColumn& column, int columnIndex) {
  TkvFdsPlot* plot = column.Plot;
  if (!plot) return;
  // The order follows the factor codes. The smoke limit belongs to the section, while the others
  // apply to the whole parse.
  const kvDouble* limits[kvFdsFactorCount] = {&CritT, &CritO2, &CritCO2, &CritCO, &CritHCL, &plot->CriticalDM};
  const kvDouble& critical = *limits[column.Factor];
  // A null limit switches the check of this factor off.
  if (critical.IsNull()) return;
  TkvFdsCriticalOFP& record = plot->Critical[column.Factor];
  for (const TkvFdsSecond& second : Seconds) {
    const double v = second.Values[static_cast<size_t>(columnIndex)];
    // Reaching the limit exactly is not enough; the value has to go beyond it.
    const bool passes = column.Factor == kvFdsO2 ? v < critical.Value() : v > critical.Value();
    if (!passes) continue;
    // Seconds ascend, so a column's first passing second is kept. Another device of the same
    // factor replaces it only if earlier: with 40 from one and 35 from the next, the record ends
    // with 35 and the second device's value.
    if (!record.Time.IsNull() && !(record.Time.Value() > second.Second)) continue;
    plot->Reached = true;
    // Tested before the time is set, so that each record enters the list once, however many
    // devices improve on it.
    if (record.Time.IsNull()) CriticalList.push_back(&record);
    record.Value = v;
    record.Time = static_cast<double>(second.Second);
    if (plot->MinCriticalTime.IsNull() || plot->MinCriticalTime.Value() > second.Second)
      plot->MinCriticalTime = record.Time;
  }
}
