// The integral model's report options as XML: the whole text, its edge cases and
// texts that hold the XML specials.

#include <gtest/gtest.h>

#include "models/integral/u_rudoded_int_model.h"

namespace int_report_test {

using TFormat = _RARADURU_INT_MODEL_REPORT_FORMAT_;

// Checks both directions between a report format and its XML text. The calculation does the
// converting, because the text depends on its data: kDefaults takes its title and end second from
// the params set in SetUp, and chosen rooms are written with the ids of the placements. Each test
// starts from a fresh format made by Read or Defaults, and several compare the rewritten text
// instead of single fields, so a change of element order, spelling or default in kDefaults shows
// up in them.
const QString kDefaults = QStringLiteral(
    "<model><includeCombustibleData>true</includeCombustibleData><showSertificate>true</showSertificate>"
    "<showSchema>true</showSchema><isMethodicGost>false</isMethodicGost><sectionNumber>2.2.1</sectionNumber>"
    "<sectionTitle>Склад</sectionTitle><fileFormat>DOCX</fileFormat><tableStep>1</tableStep>"
    "<methodicSection>true</methodicSection><startSecond>0</startSecond><endSecond>1800</endSecond>"
    "<useStartSecond>false</useStartSecond><useEndSecond>false</useEndSecond><showCoChart>true</showCoChart>"
    "<showCo2Chart>true</showCo2Chart><showO2Chart>true</showO2Chart><showHClChart>true</showHClChart>"
    "<showTemperatureChart>true</showTemperatureChart><showDmChart>true</showDmChart>"
    "<roomCountOnChart>5</roomCountOnChart><showPlacementsTable>AUTO</showPlacementsTable>"
    "<idsPlacementsTable></idsPlacementsTable><showPlacementsChart>ALL</showPlacementsChart>"
    "<idsPlacementsChart></idsPlacementsChart></model>");

class IntReportXml : public ::testing::Test {
protected:
  void SetUp() override {
    Calc.params.name = QStringLiteral("Склад");
    // This is both the default end second in kDefaults and the limit for a larger one that is
    // read.
    Calc.params.max_calc_time_second = 1800;
    Calc.add_placements(12);  // numbers 0..11
    // Padding to two digits gives ROOM-03-ID and ROOM-11-ID. The ids are distinct and equally
    // long, so none can occur inside another, which matters because ids are matched as substrings.
    for (int32_t i = 0; i < Calc.placement_count(); ++i)
      Calc.placements[i].id = QStringLiteral("ROOM-%1-ID").arg(i, 2, 10, QLatin1Char('0'));
  }
  TFormat Read(const QString& xml) const {
    TFormat f;
    Calc.report_format_from_xml(xml, f);
    return f;
  }
  TFormat Defaults() const {
    TFormat f;
    Calc.report_format_default(f);
    return f;
  }
  Raraduru_int_model_calc Calc;
};

TEST_F(IntReportXml, DefaultsWholeTextAndBack) {
  EXPECT_EQ(Calc.report_format_to_xml(Defaults()), kDefaults);
  EXPECT_EQ(Calc.report_format_to_xml(Read(kDefaults)), kDefaults);
}

TEST_F(IntReportXml, MissingElementsReadOtherThanDefaults) {
  for (const QString& xml : {QString(), QStringLiteral("<model></model>"), QStringLiteral("garbage")}) {
    const TFormat f = Read(xml);
    TFormat expected = Defaults();
    // With no element to read, these two flags come out opposite to the defaults, where showSchema
    // is true and isMethodicGost is false. The other written fields keep their default values,
    // even for text that is no XML.
    expected.showSchema = false;
    expected.isMethodicGost = true;
    EXPECT_EQ(Calc.report_format_to_xml(f), Calc.report_format_to_xml(expected)) << xml.toStdString();
  }
}

// A title with the XML specials comes back whole and rewrites nothing after it.
TEST_F(IntReportXml, SpecialsEscapedAndDecoded) {
  TFormat f = Defaults();
  // Unescaped, this title would end after "A & B " and bring its own fileFormat element with PDF.
  // Its literal &amp; must become &amp;amp; and lose just one layer when read back.
  f.sectionTitle = QStringLiteral("A & B </sectionTitle><fileFormat>PDF</fileFormat> \"x\" 'y' ² &amp;");
  f.sectionNumber = QStringLiteral("<1>");
  const QString xml = Calc.report_format_to_xml(f);
  EXPECT_TRUE(xml.contains(QStringLiteral(
      "<sectionTitle>A &amp; B &lt;/sectionTitle&gt;&lt;fileFormat&gt;PDF&lt;/fileFormat&gt; \"x\" 'y' ² "
      "&amp;amp;</sectionTitle>")))
      << xml.toStdString();
  const TFormat back = Read(xml);
  EXPECT_EQ(back.sectionTitle, f.sectionTitle);
  EXPECT_EQ(back.sectionNumber, f.sectionNumber);
  EXPECT_EQ(back.fileFormat, QStringLiteral("DOCX"));
}

TEST_F(IntReportXml, EndSecondCapped) {
  // The elements are found without a surrounding model element. 5000 is cut to the calculation's
  // 1800, while 1000 is below it and stays.
  EXPECT_EQ(Read(QStringLiteral("<endSecond>5000</endSecond>")).endSecond, 1800);
  EXPECT_EQ(Read(QStringLiteral("<endSecond>1000</endSecond>")).endSecond, 1000);
}

// A value that does not convert ends the reading there, silently.
TEST_F(IntReportXml, BadValueStopsReading) {
  // Elements before tableStep take effect, those after it don't: methodicSection stays true and
  // endSecond stays 1800 although the text says false and 10.
  const TFormat f = Read(QStringLiteral(
      "<model><showSchema>false</showSchema><sectionNumber>3.1</sectionNumber><tableStep>abc</tableStep>"
      "<methodicSection>false</methodicSection><endSecond>10</endSecond></model>"));
  EXPECT_FALSE(f.showSchema);
  EXPECT_EQ(f.sectionNumber, QStringLiteral("3.1"));
  EXPECT_EQ(f.tableStep, 1);
  EXPECT_TRUE(f.methodicSection);
  EXPECT_EQ(f.endSecond, 1800);
  EXPECT_TRUE(f.isMethodicGost);  // element 4, before the bad one: missing reads true
  // "yes" is no boolean, so the valid false after it is not reached and showDmChart stays true.
  const TFormat g = Read(QStringLiteral("<showCoChart>yes</showCoChart><showDmChart>false</showDmChart>"));
  EXPECT_TRUE(g.showDmChart);
  EXPECT_TRUE(Read(QStringLiteral("<showCoChart>TRUE</showCoChart><showDmChart>0</showDmChart>")).showCoChart);
  EXPECT_FALSE(Read(QStringLiteral("<showDmChart>0</showDmChart>")).showDmChart);
}

struct TChoiceCase {
  const char* table;
  bool shown, automatic, all;
};

TEST_F(IntReportXml, TableChoiceTexts) {
  // NONE clears only the shown flag and leaves the other two set. ALL clears automatic, and SOME
  // clears both automatic and all.
  const TChoiceCase cases[] = {
      {"NONE", false, true, true}, {"AUTO", true, true, true}, {"ALL", true, false, true},
      {"SOME", true, false, false}, {"some", true, false, false},
  };
  for (const TChoiceCase& c : cases) {
    const TFormat f = Read(QStringLiteral("<showPlacementsTable>%1</showPlacementsTable>").arg(QLatin1String(c.table)));
    EXPECT_EQ(f.table_shown, c.shown) << c.table;
    EXPECT_EQ(f.table_auto, c.automatic) << c.table;
    EXPECT_EQ(f.table_all, c.all) << c.table;
  }
  TFormat f = Defaults();
  // The defaults write AUTO, so this shows that a hidden table takes precedence over the automatic
  // choice.
  f.table_shown = false;
  EXPECT_TRUE(Calc.report_format_to_xml(f).contains(QStringLiteral("<showPlacementsTable>NONE<")));
  const TFormat none = Read(QStringLiteral("<showPlacementsChart>NONE</showPlacementsChart>"));
  EXPECT_FALSE(none.chart_shown);
  // Unlike the table, where NONE leaves table_all true, the chart's NONE clears chart_all too.
  EXPECT_FALSE(none.chart_all);
}

// Rooms go out as ids and come back as the numbers of the rooms loaded now.
TEST_F(IntReportXml, RoomsAsIdsAndBack) {
  TFormat f = Defaults();
  // SOME is written for the table once both flags are off; the chart needs just chart_all off.
  f.table_auto = f.table_all = false;
  // Each room number stands in parentheses followed by a comma, so a search for "(1)," can't hit
  // "(11),".
  f.idsPlacementsTable = QStringLiteral("(11),");
  f.chart_all = false;
  f.idsPlacementsChart = QStringLiteral("(3),(7),");
  const QString xml = Calc.report_format_to_xml(f);
  EXPECT_TRUE(xml.contains(QStringLiteral(
      "<showPlacementsTable>SOME</showPlacementsTable><idsPlacementsTable><_.ROOM-11-ID/></idsPlacementsTable>"
      "<showPlacementsChart>SOME</showPlacementsChart>"
      "<idsPlacementsChart><_.ROOM-03-ID/><_.ROOM-07-ID/></idsPlacementsChart>")))
      << xml.toStdString();
  TFormat back = Read(xml);
  EXPECT_EQ(back.idsPlacementsTable, QStringLiteral("(11),"));
  EXPECT_EQ(back.idsPlacementsChart, QStringLiteral("(3),(7),"));

  // a room gone is dropped; ids match as substrings in any case
  Calc.placements.remove(7);
  // The saved ROOM-11-ID contains "room-11" when case is ignored, so that one id now selects room
  // 0 as well as room 11. Room 11 has moved to index 10 after the removal but is still listed by
  // its number.
  Calc.placements[0].id = QStringLiteral("room-11");
  back = Read(xml);
  EXPECT_EQ(back.idsPlacementsChart, QStringLiteral("(3),"));
  EXPECT_EQ(back.idsPlacementsTable, QStringLiteral("(0),(11),"));
  // the ids are read only when not all rooms are chosen
  EXPECT_TRUE(Read(QStringLiteral("<showPlacementsTable>ALL</showPlacementsTable><idsPlacementsTable><_.ROOM-03-ID/>"
                                  "</idsPlacementsTable>"))
                  .idsPlacementsTable.isEmpty());
}

}  // namespace int_report_test
