/*
 * Turns the report settings into the server's XML text and back through one table that pairs an
 * element name with a field of the record and a default. Writing and reading use the same table,
 * while a reset takes the record's own initial values.
 */
#include "models/evacuation/eteit/kv_eteitreport.h"

#include "models/common/kv_reportoptions.h"

namespace kv_eteitreport_impl {

using TFormat = TkvEteItReportFormat;

// Built on the first call and shared afterwards. The defaults here repeat the record's member
// initialisers, so change both together, or a reset and a reading of a text without that element
// would give different settings.
const TkvReportOptionsXml<TFormat>& Elements() {
  static const TkvReportOptionsXml<TFormat> table{
      kv_option_text<TFormat>("sectionNumber", &TFormat::sectionNumber, "2.1"),
      kv_option_int<TFormat>("subSectionNumber", &TFormat::subSectionNumber, 1),
      kv_option_text<TFormat>("mark", &TFormat::mark, ""),
      kv_option_text<TFormat>("fileFormat", &TFormat::fileFormat, "DOCX"),
      kv_option_int<TFormat>("tabNumber", &TFormat::tabNumber, 1),
      kv_option_flag<TFormat>("timeInMinutes", &TFormat::timeInMinutes, false, 0),
      kv_option_flag<TFormat>("printBlankPages", &TFormat::printBlankPages, true, 1),
      kv_option_flag<TFormat>("showMethodicSection", &TFormat::showMethodicSection, true),
      kv_option_flag<TFormat>("isPrintSchema", &TFormat::isPrintSchema, false, 0),
      kv_option_flag<TFormat>("certificate", &TFormat::certificate, false, 0),
      kv_option_flag<TFormat>("isPrintPeopleTable", &TFormat::isPrintPeopleTable, false, 0),
  };
  return table;
}

}  // namespace kv_eteitreport_impl

QString ReportFormatToXML(const TkvEteItReportFormat& format) {
  QString xml = kv_eteitreport_impl::Elements().to_xml(format, TkvReportContext{});
  // the report server takes an empty mark only in its short form
  const qsizetype at = xml.indexOf(QLatin1String("<mark></mark>"));
  // 13 is the length of the searched text, 6 for the opening tag and 7 for the closing one.
  if (at >= 0)
    xml.replace(at, 13, QStringLiteral("<mark/>"));
  return xml;
}

void ParseReportFormat(const QString& xml, TkvEteItReportFormat& format) {
  kv_eteitreport_impl::Elements().from_xml(xml, format, TkvReportContext{});
}

void ResetReportFormat(TkvEteItReportFormat& format) { format = TkvEteItReportFormat{}; }
