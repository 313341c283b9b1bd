// Runs the individual-flow report-format reader on arbitrary text: what it reads must write
// XML that reads back to the same settings and writes the same text, and no value may
// bring an element of its own into that XML.

#include <QString>

#include <cstdint>
#include <cstdlib>

#include "models/evacuation/eteit/kv_eteitreport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  TkvEteItReportFormat first;
  ParseReportFormat(text, first);
  const QString xml = ReportFormatToXML(first);
  // eleven elements, each opened once: no text can add or close one
  if (xml.count(QLatin1Char('<')) > 2 + 2 * 11) std::abort();
  TkvEteItReportFormat second;
  ParseReportFormat(xml, second);
  if (!(first == second)) std::abort();
  if (ReportFormatToXML(second) != xml) std::abort();
  return 0;
}
