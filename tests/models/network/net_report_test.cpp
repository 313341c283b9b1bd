// Report options XML of both network models (byte-exact at the defaults, the chosen
// segments, texts that would break or cut the XML, a value that stops the reading) and the
// report orders (all rows or none, the insert text).

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include <libpq-fe.h>

#include "models/legacy/u_j_functions.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

namespace net_report_test {

// Both ids are in lower case and differ only in their last digit. The tests pass them through
// toUpper() where they need to tell the spelling written to the XML from the one a calculation
// holds.
const QString kId1 = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");
const QString kId2 = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000b");

// The segment carries nothing but its id, and ownership moves to the calculation. Positions follow
// the order of the calls, so the first segment added is segment(0), the next segment(1).
void add(Raraduru_net_model_calc& c, const QString& id) {
  auto s = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
  s->id = id;
  c.append_segment(std::move(s));
}

TEST(NetReportXml, DefaultsAreWrittenByteForByte) {
  Raraduru_net_model_calc c;
  _RARADURU_net_model_REPORT_FORMAT_ f;
  // Set before report_format_default so that the empty mark element expected below proves that the
  // defaults overwrite a value already there.
  f.mark = QStringLiteral("x");
  c.report_format_default(f);
  EXPECT_EQ(c.report_format_to_xml(f),
            QStringLiteral("<model><sectionNumber>2.1</sectionNumber><subSectionNumber>1</subSectionNumber><mark/>"
                           "<fileFormat>DOCX</fileFormat><tabNumber>1</tabNumber><timeInMinutes>false</timeInMinutes>"
                           "<lastPlotType>ALL</lastPlotType><printBlankPages>true</printBlankPages>"
                           "<showMethodicSection>true</showMethodicSection><isPrintSchema>false</isPrintSchema>"
                           "<isPrintSertificate>false</isPrintSertificate></model>"));
  Raraduru_net_ms_model_calc ms;
  // No default call here: the initial values of the struct are themselves the defaults. The
  // element order also differs from the other model, with lastPlotType coming last, so the two
  // expected texts can't be shared.
  _RARADURU_NET_MS_MODEL_REPORT_FORMAT_ m;
  EXPECT_EQ(ms.report_format_to_xml(m),
            QStringLiteral("<model><sectionNumber>2.1</sectionNumber><subSectionNumber>1</subSectionNumber><mark/>"
                           "<fileFormat>DOCX</fileFormat><tabNumber>1</tabNumber><timeInMinutes>false</timeInMinutes>"
                           "<printBlankPages>true</printBlankPages><showMethodicSection>true</showMethodicSection>"
                           "<isPrintSchema>false</isPrintSchema><isPrintStreamsTable>true</isPrintStreamsTable>"
                           "<lastPlotType>ALL</lastPlotType></model>"));
  // the empty mark reads back empty, every field its default
  _RARADURU_NET_MS_MODEL_REPORT_FORMAT_ back;
  // Both fields start away from their defaults. Otherwise a reading that skipped them would pass
  // the checks below just as well.
  back.isPrintStreamsTable = false;
  back.mark = QStringLiteral("old");
  ms.report_format_from_xml(ms.report_format_to_xml(m), back);
  EXPECT_TRUE(back.mark.isEmpty());
  EXPECT_TRUE(back.isPrintStreamsTable);
}

TEST(NetReportXml, ChosenSegmentsGoOutLowerCaseAndComeBackAsTheCalculationHoldsThem) {
  Raraduru_net_model_calc c;
  _RARADURU_net_model_REPORT_FORMAT_ f;
  f.lastPlotType = QStringLiteral("SOME");
  // The list holds each id in parentheses followed by a comma, the last one too, and
  // provider_count tells the writer how many to take. In the XML each id becomes an element named
  // "_." plus the id, since an XML name can't begin with a digit, with the id again as its text.
  f.lastPlotProvider = QLatin1Char('(') + kId1.toUpper() + QStringLiteral("),(") + kId2.toUpper() + QStringLiteral("),");
  f.provider_count = 2;
  const QString xml = c.report_format_to_xml(f);
  EXPECT_TRUE(xml.contains(QStringLiteral("<lastPlotType>SOME</lastPlotType><lastPlotProvider><_.") + kId1 +
                           QLatin1Char('>') + kId1 + QStringLiteral("</_.") + kId1 + QStringLiteral("><_.") + kId2 +
                           QLatin1Char('>') + kId2 + QStringLiteral("</_.") + kId2 +
                           QStringLiteral("></lastPlotProvider><printBlankPages>")))
      << xml.toStdString();

  // a count beyond the list reads nothing past its end
  f.provider_count = 5;
  EXPECT_EQ(c.report_format_to_xml(f), xml);
  // The count decides, not the text: lastPlotProvider still holds two ids, yet a count of 0 writes
  // the element with nothing in it.
  f.provider_count = 0;
  EXPECT_TRUE(c.report_format_to_xml(f).contains(QStringLiteral("<lastPlotProvider></lastPlotProvider>")));

  // the calculation still holds the first segment only, with its id in its own case
  add(c, QStringLiteral("zz"));
  // The XML has this id in lower case and the segment has it in upper case. The match therefore
  // has to ignore case, and the list read back takes the segment's spelling. kId2 has no segment
  // here and drops out of the list.
  add(c, kId1.toUpper());
  add(c, QString());  // not saved yet: matches nothing
  _RARADURU_net_model_REPORT_FORMAT_ back;
  // A marker value: the reading resets the count to 0 and doesn't set it to the number of segments
  // found, which would be 1 here.
  back.provider_count = 9;
  c.report_format_from_xml(xml, back);
  EXPECT_EQ(back.lastPlotProvider, QLatin1Char('(') + kId1.toUpper() + QStringLiteral("),"));
  EXPECT_EQ(back.provider_count, 0);
  EXPECT_FALSE(c.segment(0)->selected_for_report);
  EXPECT_TRUE(c.segment(1)->selected_for_report);
  EXPECT_FALSE(c.segment(2)->selected_for_report);

  // a stored "0" chooses nothing
  c.segment(1)->selected_for_report = false;
  // The struct still holds the list of the reading before, so an empty result shows that the list
  // is replaced, not added to.
  c.report_format_from_xml(QStringLiteral("<model><lastPlotType>SOME</lastPlotType><lastPlotProvider>0</lastPlotProvider></model>"),
                           back);
  EXPECT_TRUE(back.lastPlotProvider.isEmpty());
  EXPECT_FALSE(c.segment(1)->selected_for_report);
}

TEST(NetReportXml, TextsThatWouldBreakTheXmlRoundTrip) {
  Raraduru_net_model_calc c;
  _RARADURU_net_model_REPORT_FORMAT_ f;
  f.sectionNumber = QStringLiteral("2.1 & <b>");
  // Written unescaped, this text would close the mark element early and plant a second fileFormat.
  // The single closing tag counted below is the real one, and the DOCX read back shows that the
  // planted PDF stayed part of the mark.
  f.mark = QStringLiteral("+3.000</mark><fileFormat>PDF");
  f.isPrintSchema = true;
  const QString xml = c.report_format_to_xml(f);
  EXPECT_FALSE(xml.contains(QStringLiteral("& ")));
  EXPECT_EQ(xml.count(QStringLiteral("</mark>")), 1);
  _RARADURU_net_model_REPORT_FORMAT_ back;
  c.report_format_from_xml(xml, back);
  EXPECT_EQ(back.sectionNumber, f.sectionNumber);
  EXPECT_EQ(back.mark, f.mark);
  EXPECT_EQ(back.fileFormat, QStringLiteral("DOCX"));
  EXPECT_TRUE(back.isPrintSchema);

  // a stored "&amp;" reads as "&"
  c.report_format_from_xml(QStringLiteral("<model><sectionNumber>A&amp;B</sectionNumber></model>"), back);
  EXPECT_EQ(back.sectionNumber, QStringLiteral("A&B"));

  Raraduru_net_ms_model_calc ms;
  _RARADURU_NET_MS_MODEL_REPORT_FORMAT_ m;
  m.mark = QStringLiteral("<&>");
  m.lastPlotType = QStringLiteral("SOME");
  _RARADURU_NET_MS_MODEL_REPORT_FORMAT_ mback;
  ms.report_format_from_xml(ms.report_format_to_xml(m), mback);
  EXPECT_EQ(mback.mark, m.mark);
  EXPECT_EQ(mback.lastPlotType, QStringLiteral("SOME"));
  // This model keeps the type SOME but writes no list of chosen segments, unlike the other one.
  EXPECT_FALSE(ms.report_format_to_xml(m).contains(QStringLiteral("lastPlotProvider")));
}

TEST(NetReportXml, AValueThatDoesNotConvertEndsTheReading) {
  Raraduru_net_model_calc c;
  add(c, kId1);
  _RARADURU_net_model_REPORT_FORMAT_ f;
  // "yes" is no boolean, so the reading stops at timeInMinutes without an exception reaching the
  // caller. What was read before it stays (section 3, PDF). What follows keeps the value it had,
  // and the segment isn't selected although its id is in the list.
  c.report_format_from_xml(QStringLiteral("<model><sectionNumber>3</sectionNumber><fileFormat>PDF</fileFormat>"
                                          "<timeInMinutes>yes</timeInMinutes><lastPlotType>SOME</lastPlotType>"
                                          "<lastPlotProvider><_.a>") +
                               kId1 +
                               QStringLiteral("</_.a></lastPlotProvider><printBlankPages>false</printBlankPages>"
                                              "<isPrintSchema>true</isPrintSchema></model>"),
                           f);
  EXPECT_EQ(f.sectionNumber, QStringLiteral("3"));
  EXPECT_EQ(f.fileFormat, QStringLiteral("PDF"));
  EXPECT_FALSE(f.timeInMinutes);
  EXPECT_EQ(f.lastPlotType, QStringLiteral("ALL"));
  EXPECT_TRUE(f.lastPlotProvider.isEmpty());
  EXPECT_FALSE(c.segment(0)->selected_for_report);
  EXPECT_TRUE(f.printBlankPages);
  EXPECT_FALSE(f.isPrintSchema);
  EXPECT_EQ(f.provider_count, 0);

  // missing flags: printBlankPages true, showMethodicSection kept, the others false
  c.report_format_from_xml(QStringLiteral("<model><showMethodicSection>0</showMethodicSection></model>"), f);
  EXPECT_TRUE(f.printBlankPages);
  EXPECT_FALSE(f.showMethodicSection);
  EXPECT_FALSE(f.isPrintSertificate);
}

using Cell = std::optional<const char*>;

// Builds a query result in memory, with no connection, so the parser can be run without a
// database. An empty Cell becomes NULL, while "" becomes an empty text. The caller owns the result
// and must release it with PQclear.
PGresult* orders(const std::vector<std::vector<Cell>>& rows) {
  PGresult* result = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
  const char* names[] = {"id", "data", "status", "filename", "filepath", "send_email", "size", "generation_time",
                         "oper_date"};
  std::vector<PGresAttDesc> attributes(9);
  for (int i = 0; i < 9; ++i) {
    // Zeroed first so that the members not set below hold 0; for the format this means text, which
    // is how the cells are filled.
    attributes[i] = PGresAttDesc{};
    attributes[i].name = const_cast<char*>(names[i]);
    attributes[i].typid = 25;
    attributes[i].typlen = -1;
    attributes[i].atttypmod = -1;
  }
  // Has to come before the cells: PQsetvalue rejects a column number beyond the columns defined so
  // far. libpq copies the names and descriptors, so the local vector may go away afterwards.
  PQsetResultAttrs(result, 9, attributes.data());
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t col = 0; col < rows[r].size(); ++col) {
      // PQsetvalue adds a row when the row number equals the current row count, so the rows have
      // to be filled in ascending order. A length of -1 marks NULL.
      const Cell& cell = rows[r][col];
      PQsetvalue(result, static_cast<int>(r), static_cast<int>(col), cell ? const_cast<char*>(*cell) : nullptr,
                 cell ? static_cast<int>(strlen(*cell)) : -1);
    }
  return result;
}

TEST(NetReportOrders, RowsAreTakenAllOrNone) {
  Raraduru_net_model_calc c;
  c.server_stamps.Report = QStringLiteral("R2");
  // The first row has NULL for size and generation time, and a time with milliseconds. The second
  // has empty options, an unknown status and a date of only four characters, and must still be
  // taken.
  PGresult* good = orders({{"o1", "<model><lastPlotType>SOME</lastPlotType></model>", "SENT", "a.docx", "", "t",
                            Cell(), Cell(), "2026-01-02 03:04:05.678"},
                           {"o2", "", "ODD", "b.docx", "", "t", "12", "3", "2026"}});
  c.parse_report_options(good);
  // Released before the checks, so the parsed orders must not point into the result.
  PQclear(good);
  ASSERT_EQ(c.reports.count(), 2);
  EXPECT_EQ(c.reports[0].status_text, QStringLiteral("Отчёт создан и отправлен на Ваш E-mail"));
  // NULL is kept apart from a real size of 0 by reading as -1.
  EXPECT_EQ(c.reports[0].size, -1);
  EXPECT_EQ(c.reports[0].oper_date, QStringLiteral("2026-01-02 03:04:05"));
  EXPECT_EQ(c.reports[0].options.lastPlotType, QStringLiteral("SOME"));
  // A status the parser doesn't know gives an empty text and doesn't reject the row.
  EXPECT_TRUE(c.reports[1].status_text.isEmpty());
  // The stamp of the server is taken over once the rows are in, which marks the list as loaded for
  // that state.
  EXPECT_EQ(c.loaded_stamps.Report, QStringLiteral("R2"));

  // a size that is no number: the list stays as it was, not half filled
  PGresult* bad = orders({{"o3", "", "START", "c.docx", "", "f", "1", "1", ""},
                          {"o4", "", "START", "d.docx", "", "f", "abc", "1", ""}});
  // The row o3 is valid and comes first. Adding rows to the list while parsing would leave it
  // behind when "abc" throws, so the old list may be replaced only after the last row has
  // converted.
  EXPECT_ANY_THROW(c.parse_report_options(bad));
  PQclear(bad);
  ASSERT_EQ(c.reports.count(), 2);
  EXPECT_EQ(c.reports[0].id, QStringLiteral("o1"));
  EXPECT_EQ(c.reports[1].id, QStringLiteral("o2"));
}

TEST(NetReportOrders, InsertTextsOfBothModels) {
  // The user and the address are globals that go into the SQL text. They are swapped for known
  // values here and put back after the last text is built.
  const QString user = std::exchange(id_user, QStringLiteral("U"));
  const QString address = std::exchange(ip, QStringLiteral("1.2.3.4"));
  Raraduru_net_model_calc c;
  c.id = QStringLiteral("C");
  c.id_parent = QStringLiteral("F");
  _RARADURU_NET_MODEL_FILES_REPORT_OPTIONS order;
  order.filename = QStringLiteral("O'Brien");
  order.send_email = true;
  const QString sql = c.insert_report_sql(order);
  EXPECT_TRUE(sql.startsWith(QStringLiteral("SELECT sh_systems.fn_files_report_options_i('U','1.2.3.4','C','TF_CALC_NET','<model>")))
      << sql.toStdString();
  // The quote is doubled inside the SQL literal; a single one would end the text after the O.
  EXPECT_TRUE(sql.contains(QStringLiteral("O''Brien")));
  EXPECT_TRUE(sql.endsWith(QStringLiteral(",true);")));
  Raraduru_net_ms_model_calc ms;
  ms.id = QStringLiteral("M");
  EXPECT_TRUE(ms.insert_report_sql({}).contains(QStringLiteral("'M','TF_CALC_NET_MS','<model>")));
  id_user = user;
  ip = address;

  // a calculation holding the most orders it may orders no more (nothing is sent: no database)
  QStringList boxes;
  // The handler collects the messages in a local list that it holds by reference, so it must not
  // stay installed after the test; the previous one is kept to be put back.
  const TLegacyErrorBox previous = set_legacy_error_box([&boxes](const QString& text) { boxes << text; });
  ms.reports.add(max_count_files_report_options);
  EXPECT_FALSE(ms.insert_report_options({}));
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("В действие отказано!"))) << boxes[0].toStdString();
  // This failure is silent: the call returns false, and the one box counted is still that of the
  // refused insert.
  EXPECT_FALSE(ms.delete_report_options(5));
  EXPECT_EQ(boxes.size(), 1);
  set_legacy_error_box(previous);
}

}  // namespace net_report_test
