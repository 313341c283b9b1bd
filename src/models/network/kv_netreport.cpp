/*
 * Converts the report options of two network models to XML and back, using static element tables
 * that the common options engine walks. The TNet text is joined from three pieces, the head table,
 * an optional list of chosen segments and the tail table, so the inner model tags of the two
 * engine texts are cut away. Reading takes the same order and goes no further once a head value
 * fails to convert. It also writes to the calculation: segments found in the stored list get
 * selected_for_report. The TMs options have no such list and pass through one table.
 */
#include "models/network/kv_netreport.h"

#include <QSet>

#include <vector>

#include "models/common/kv_reportoptions.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace {

using TNet = _RARADURU_net_model_REPORT_FORMAT_;
using TMs = _RARADURU_NET_MS_MODEL_REPORT_FORMAT_;

// One provider entry: "(" + 36-character id + "),".
constexpr qsizetype kEntryWidth = 39;
constexpr qsizetype kIdWidth = 36;

// The network options up to lastPlotType; the chosen segments follow, then the flags.
const TkvReportOptionsXml<TNet>& net_head() {
  // Built once, on the first call, and shared by to_xml, from_xml and stops_in.
  static const TkvReportOptionsXml<TNet> table{
      kv_option_text<TNet>("sectionNumber", &TNet::sectionNumber, "2.1"),
      kv_option_int<TNet>("subSectionNumber", &TNet::subSectionNumber, 1),
      kv_option_text<TNet>("mark", &TNet::mark, ""),
      kv_option_text<TNet>("fileFormat", &TNet::fileFormat, "DOCX"),
      kv_option_int<TNet>("tabNumber", &TNet::tabNumber, 1),
      kv_option_flag<TNet>("timeInMinutes", &TNet::timeInMinutes, false, 0),
      kv_option_text<TNet>("lastPlotType", &TNet::lastPlotType, "ALL"),
  };
  return table;
}

// A table of its own because the segment list stands between lastPlotType and these flags. A flag
// added here must also be copied in from_xml, which reads the tail into a separate struct.
const TkvReportOptionsXml<TNet>& net_tail() {
  static const TkvReportOptionsXml<TNet> table{
      kv_option_flag<TNet>("printBlankPages", &TNet::printBlankPages, true, 1),
      kv_option_flag<TNet>("showMethodicSection", &TNet::showMethodicSection, true),
      kv_option_flag<TNet>("isPrintSchema", &TNet::isPrintSchema, false, 0),
      kv_option_flag<TNet>("isPrintSertificate", &TNet::isPrintSertificate, false, 0),
  };
  return table;
}

const TkvReportOptionsXml<TMs>& ms_table() {
  static const TkvReportOptionsXml<TMs> table{
      kv_option_text<TMs>("sectionNumber", &TMs::sectionNumber, "2.1"),
      kv_option_int<TMs>("subSectionNumber", &TMs::subSectionNumber, 1),
      kv_option_text<TMs>("mark", &TMs::mark, ""),
      kv_option_text<TMs>("fileFormat", &TMs::fileFormat, "DOCX"),
      kv_option_int<TMs>("tabNumber", &TMs::tabNumber, 1),
      kv_option_flag<TMs>("timeInMinutes", &TMs::timeInMinutes, false, 0),
      kv_option_flag<TMs>("printBlankPages", &TMs::printBlankPages, true, 1),
      kv_option_flag<TMs>("showMethodicSection", &TMs::showMethodicSection, true),
      kv_option_flag<TMs>("isPrintSchema", &TMs::isPrintSchema, false, 0),
      kv_option_flag<TMs>("isPrintStreamsTable", &TMs::isPrintStreamsTable, true, 1),
      kv_option_text<TMs>("lastPlotType", &TMs::lastPlotType, "ALL"),
  };
  return table;
}

// The report server takes an empty mark in its short form.
void short_empty_mark(QString& xml) {
  // The 13 below is the length of the searched text. Only the first match is replaced.
  const qsizetype at = xml.indexOf(QLatin1String("<mark></mark>"));
  if (at >= 0) xml.replace(at, 13, QStringLiteral("<mark/>"));
}

// True when a flag or number of the table does not convert: the reading ends there.
template <class R>
bool stops_in(const TkvReportOptionsXml<R>& table, const QString& xml) {
  // Repeats the conversions on the raw text, so that from_xml learns whether the head was read to
  // its end. Text elements are skipped, and a missing or empty value does not count as a failure.
  for (const auto& e : table.elements()) {
    if (e.kind != TkvOptionKind::Flag && e.kind != TkvOptionKind::Int) continue;
    const QString value = kv_report_tag_value(xml, e.tag);
    if (value.isEmpty()) continue;
    bool flag = false;
    int32_t number = 0;
    if (e.kind == TkvOptionKind::Flag ? !kv_report_xml::try_flag(value, flag) : !kv_report_xml::try_int(value, number))
      return true;
  }
  return false;
}

QString without_close(QString xml) {
  // Cuts by length alone, so the text must end exactly with the closing tag.
  xml.chop(8);  // "</model>"
  return xml;
}

// The segments of the calculation whose upper-case id occurs in the upper-case text: every
// substring of each id length is hashed once, not every id searched in the whole text.
void choose_segments(const QString& text, TNet& format, Raraduru_net_model_calc& calc) {
  // Ids of equal length share one pass: with 36-character ids, a text of 390 characters gives 355
  // windows.
  QSet<qsizetype> lengths;
  for (int32_t i = 0; i < calc.count(); ++i)
    if (!calc.segment(i)->id.isEmpty()) lengths.insert(calc.segment(i)->id.size());
  // The views point into text, which must stay unchanged while the set is in use.
  QSet<QStringView> windows;
  for (const qsizetype len : lengths)
    for (qsizetype at = 0; at + len <= text.size(); ++at) windows.insert(QStringView(text).mid(at, len));
  for (int32_t i = 0; i < calc.count(); ++i) {
    auto* s = calc.segment(i);
    if (s->id.isEmpty()) continue;  // a segment not yet saved has nothing to find
    const QString upper = s->id.toUpper();
    if (!windows.contains(QStringView(upper))) continue;
    // The id is stored in the segment's own case, and the entries follow the order of calc, not
    // that of the text.
    format.lastPlotProvider += QLatin1Char('(') + s->id + QStringLiteral("),");
    s->selected_for_report = true;
  }
}

}  // namespace

namespace kv_net_report {

// Replaces the whole struct, so lastPlotProvider and provider_count are reset along with the
// table's options.
void set_defaults(TNet& format) { format = TNet{}; }

QString to_xml(const TNet& format) {
  const TkvReportContext context;
  QString xml = without_close(net_head().to_xml(format, context));
  short_empty_mark(xml);
  // For any other plot type the element is left out, even when the list holds entries.
  if (format.lastPlotType == QLatin1String("SOME")) {
    xml += QLatin1String("<lastPlotProvider>");
    const QString& list = format.lastPlotProvider;
    for (int32_t i = 0; i < format.provider_count; ++i) {
      // Skips the opening bracket: entry 0 has its id at 1 to 36, entry 1 at 40 to 75. With a list
      // of 78 characters and a count of 3, the third id would start at 79 and the loop ends.
      const qsizetype at = 1 + kEntryWidth * i;
      if (at + kIdWidth > list.size()) break;  // a count beyond the list reads nothing past it
      const QString entry = list.mid(at, kIdWidth).toLower();
      const QString escaped = kv_report_xml::escape(entry);
      // The id serves as both element name and content. An XML name may not start with a digit, so
      // the "_." in front matters for an id that does.
      xml += QStringLiteral("<_.") + escaped + QLatin1Char('>') + escaped + QStringLiteral("</_.") + escaped +
             QLatin1Char('>');
    }
    xml += QLatin1String("</lastPlotProvider>");
  }
  // The tail keeps its closing tag, which closes the element opened by the head.
  xml += net_tail().to_xml(format, context).mid(7);  // without "<model>"
  return xml;
}

void from_xml(const QString& xml, TNet& format, Raraduru_net_model_calc& calc) {
  const TkvReportContext context;
  set_defaults(format);
  net_head().from_xml(xml, format, context);
  format.lastPlotProvider.clear();
  format.provider_count = 0;
  // After a bad head value the tail flags keep their defaults and no segment is marked.
  if (stops_in(net_head(), xml)) return;
  if (calc.count() > 0 && format.lastPlotType == QLatin1String("SOME")) {
    // Upper case on both sides makes the search ignore case, which it must, since to_xml writes
    // the ids in lower case.
    const QString text = kv_report_tag_value(xml, "lastPlotProvider").toUpper();
    if (text != QLatin1String("0")) choose_segments(text, format, calc);
  }
  // Read into a separate struct, so nothing this does to other fields can reach the head values
  // and the list already in format.
  TNet tail;
  net_tail().from_xml(xml, tail, context);
  format.printBlankPages = tail.printBlankPages;
  format.showMethodicSection = tail.showMethodicSection;
  format.isPrintSchema = tail.isPrintSchema;
  format.isPrintSertificate = tail.isPrintSertificate;
}

void set_defaults(TMs& format) { format = TMs{}; }

QString to_xml(const TMs& format) {
  QString xml = ms_table().to_xml(format, TkvReportContext{});
  short_empty_mark(xml);
  return xml;
}

void from_xml(const QString& xml, TMs& format) { ms_table().from_xml(xml, format, TkvReportContext{}); }

}  // namespace kv_net_report
