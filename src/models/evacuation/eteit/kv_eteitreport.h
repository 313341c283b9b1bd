#pragma once
// Report settings of the individual-flow calculation as the small XML text the report
// server reads ("<model>" ... "</model>"), and the report orders that carry a copy of them.

#include <QString>

#include <cstdint>

struct TkvEteItReportFormat {
  QString sectionNumber = QStringLiteral("2.1");
  int32_t subSectionNumber = 1;
  QString mark;
  QString fileFormat = QStringLiteral("DOCX");
  int32_t tabNumber = 1;
  bool timeInMinutes = false;
  bool printBlankPages = true;
  bool showMethodicSection = true;
  bool isPrintSchema = false;
  bool certificate = false;
  bool isPrintPeopleTable = false;

  bool operator==(const TkvEteItReportFormat&) const = default;
};

// One order of a report: a row of the server's report-order table.
struct TkvEteItReportOrder {
  QString id;
  QString data;
  QString status;
  QString filename;
  QString filepath;
  bool send_email = false;
  int32_t size = -1;
  int32_t generation_time = -1;
  QString oper_date;
  QString status_text;
  TkvEteItReportFormat options;
};

// One line, elements in the record's order; texts with the XML specials escaped, an empty
// mark as "<mark/>".
QString ReportFormatToXML(const TkvEteItReportFormat& format);
// Defaults first, then each element present (texts decoded); a flag or number that does
// not convert ends the reading silently, keeping what was read before it.
void ParseReportFormat(const QString& xml, TkvEteItReportFormat& format);
void ResetReportFormat(TkvEteItReportFormat& format);
