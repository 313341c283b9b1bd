/*
 * Checks that report format settings survive being written as XML by ReportFormatToXML and read
 * back by ParseReportFormat. The writer is compared with a fixed text, then both are run in
 * sequence on strings that need escaping, and the reader alone is given empty, complete and broken
 * input. Results are mostly compared as whole TkvEteItReportFormat objects, so a field that a case
 * does not mention must still hold its default. The last test writes seed files from the same
 * writer, and only when an environment variable names a folder.
 */
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "models/evacuation/eteit/kv_eteitreport.h"

namespace eteitreport_test {

// Compared as one string, so element order, spelling and the lack of whitespace between elements
// are all fixed by it. A changed default or a new element has to be entered here too.
const QString kDefaultsXML = QStringLiteral(
    "<model><sectionNumber>2.1</sectionNumber><subSectionNumber>1</subSectionNumber><mark/>"
    "<fileFormat>DOCX</fileFormat><tabNumber>1</tabNumber><timeInMinutes>false</timeInMinutes>"
    "<printBlankPages>true</printBlankPages><showMethodicSection>true</showMethodicSection>"
    "<isPrintSchema>false</isPrintSchema><certificate>false</certificate>"
    "<isPrintPeopleTable>false</isPrintPeopleTable></model>");

TEST(EteItReportFormat, DefaultsWriteInTheElementOrderWithAShortEmptyMark) {
  TkvEteItReportFormat format;
  EXPECT_EQ(ReportFormatToXML(format), kDefaultsXML);
  // A mark with text must leave the short empty form and get an opening and a closing element.
  format.mark = QStringLiteral("М-1");
  format.certificate = true;
  const QString xml = ReportFormatToXML(format);
  EXPECT_TRUE(xml.contains(QStringLiteral("<mark>М-1</mark>")));
  EXPECT_TRUE(xml.contains(QStringLiteral("<certificate>true</certificate>")));
}

// Texts holding every XML special, in each text element: written escaped, read back whole,
// and no value can close its element early or forge another one.
TEST(EteItReportFormat, TextsWithXMLSpecialsSurviveTheRoundTrip) {
  // The fourth text already looks escaped. Its ampersands must be escaped once more, or reading
  // would turn the entity into a less-than sign and the text would come back changed.
  const QString nasty[] = {
      QStringLiteral("2&3"),
      QStringLiteral("a<b>c"),
      QStringLiteral("</mark><certificate>true</certificate>"),
      QStringLiteral("&lt; literal &amp; 'q' \"dq\""),
      QStringLiteral("&"),
  };
  for (const QString& text : nasty) {
    // Pointers to members let the five texts run through three fields, 15 round trips in all.
    for (QString TkvEteItReportFormat::*field :
         {&TkvEteItReportFormat::sectionNumber, &TkvEteItReportFormat::mark, &TkvEteItReportFormat::fileFormat}) {
      SCOPED_TRACE(text.toStdString());
      TkvEteItReportFormat format;
      format.*field = text;
      const QString xml = ReportFormatToXML(format);
      // The certificate flag keeps its default of false here, so this string could appear only if
      // a text value reached the XML unescaped.
      EXPECT_FALSE(xml.contains(QStringLiteral("<certificate>true"))) << xml.toStdString();
      TkvEteItReportFormat back;
      // Differs from the default of 1 that format holds, so the equality below also proves that
      // parsing replaced what the target held before.
      back.tabNumber = 7;
      ParseReportFormat(xml, back);
      EXPECT_EQ(back.*field, text);
      EXPECT_TRUE(back == format) << xml.toStdString();
    }
  }
}

// Expected is a complete format, which makes each case also state what happens to elements absent
// from its XML.
struct TParseCase {
  const char* Name;
  const char* XML;
  TkvEteItReportFormat Expected;
};

// Starts from the defaults, so a case names only its differences. The plain function pointer
// accepts lambdas without captures.
TkvEteItReportFormat With(void (*change)(TkvEteItReportFormat&)) {
  TkvEteItReportFormat format;
  change(format);
  return format;
}

TEST(EteItReportFormat, ParsingFillsFromDefaults) {
  // An empty boolean does not end the reading: isPrintSchema after it is still taken. A bad number
  // does: in the last case sectionNumber becomes 5, tabNumber stays 1, and certificate stays false
  // although the XML says true.
  const TParseCase cases[] = {
      {"empty text gives the defaults", "", TkvEteItReportFormat{}},
      {"empty printBlankPages reads true",
       "<model><printBlankPages></printBlankPages><isPrintSchema>true</isPrintSchema></model>",
       With([](TkvEteItReportFormat& f) { f.isPrintSchema = true; })},
      {"every field", 
       "<model><sectionNumber>3.2</sectionNumber><subSectionNumber>4</subSectionNumber><mark>X</mark>"
       "<fileFormat>PDF</fileFormat><tabNumber>9</tabNumber><timeInMinutes>TRUE</timeInMinutes>"
       "<printBlankPages>false</printBlankPages><showMethodicSection>0</showMethodicSection>"
       "<isPrintSchema>1</isPrintSchema><certificate>true</certificate>"
       "<isPrintPeopleTable>true</isPrintPeopleTable></model>",
       With([](TkvEteItReportFormat& f) {
         f.sectionNumber = QStringLiteral("3.2");
         f.subSectionNumber = 4;
         f.mark = QStringLiteral("X");
         f.fileFormat = QStringLiteral("PDF");
         f.tabNumber = 9;
         // Written in capitals in the XML, so case must not matter; the flags below also cover 0
         // as false and 1 as true.
         f.timeInMinutes = true;
         f.printBlankPages = false;
         f.showMethodicSection = false;
         f.isPrintSchema = true;
         f.certificate = true;
         f.isPrintPeopleTable = true;
       })},
      {"a number that does not convert stops there",
       "<model><sectionNumber>5</sectionNumber><tabNumber>x</tabNumber><certificate>true</certificate></model>",
       With([](TkvEteItReportFormat& f) { f.sectionNumber = QStringLiteral("5"); })},
  };
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvEteItReportFormat format;
    // The target starts with values that are not defaults. A reader that only filled in the
    // elements it found would leave them standing, and even the empty text would then fail.
    format.mark = QStringLiteral("left over");
    format.isPrintPeopleTable = true;
    ParseReportFormat(QString::fromUtf8(c.XML), format);
    EXPECT_TRUE(format == c.Expected) << ReportFormatToXML(format).toStdString();
  }
}

// With KV_ETEIT_FUZZ_CORPUS naming the corpus folder, written formats become the reader's
// seeds (see fuzz/eteit_report_format.cpp).
TEST(EteItReportFormat, SeedsOfTheReader) {
  const QString corpus = qEnvironmentVariable("KV_ETEIT_FUZZ_CORPUS");
  if (corpus.isEmpty()) GTEST_SKIP() << "KV_ETEIT_FUZZ_CORPUS not set";
  TkvEteItReportFormat special;
  special.sectionNumber = QStringLiteral("2 & <3>");
  special.mark = QStringLiteral("</mark><certificate>true</certificate>");
  special.isPrintPeopleTable = true;
  const QString written = ReportFormatToXML(special);
  // The cut seed ends halfway through the document. For bad_number the replacement hits both
  // subSectionNumber and tabNumber, which hold 1, and works on a copy because replace changes its
  // string in place.
  const std::pair<const char*, QString> seeds[] = {
      {"defaults", ReportFormatToXML(TkvEteItReportFormat{})},
      {"specials", written},
      {"cut", written.left(written.size() / 2)},
      {"bad_number", QString(written).replace(QStringLiteral(">1<"), QStringLiteral(">x<"))},
      {"empty_elements", QStringLiteral("<model><printBlankPages></printBlankPages><mark/><tabNumber></tabNumber></model>")},
  };
  const QString folder = corpus + QStringLiteral("/eteit_report_format");
  // Creates missing parent folders as well and accepts an existing one; a failure shows when the
  // first file is opened.
  QDir().mkpath(folder);
  for (const auto& [name, text] : seeds) {
    QFile out(folder + QLatin1Char('/') + QString::fromUtf8(name) + QStringLiteral(".xml"));
    // Opening for writing only truncates, so a repeated run replaces its seeds. Each file is
    // closed when out leaves scope at the end of the pass.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text.toUtf8());
  }
}

}  // namespace eteitreport_test
