// The solver's device file read without a server: splitting, the header's columns and
// errors, the seconds and their neighbours, the worst value per section, the critical
// times and the cut, encodings, and files that count as holding no data.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/kv_convert.h"
#include "models/field/fds/kv_fdsdevicefile.h"

namespace fdsdevicefile_test {

// A device file: the units line, the names line, then the rows as given.
QByteArray Devc(const QString& names, const std::vector<QString>& rows) {
  QString text = QStringLiteral("s,C\n") + names + QLatin1Char('\n');
  for (const QString& row : rows) text += row + QLatin1Char('\n');
  return text.toUtf8();
}

std::string Joined(const std::vector<QString>& values) {
  QString text;
  for (const QString& v : values) text += QLatin1Char('[') + v + QLatin1Char(']');
  return text.toStdString();
}

TEST(FdsDeviceSplit, DelimitedTextRules) {
  struct TCase {
    const char* Line;
    const char* Values;
  } cases[] = {
      {"a,b,c", "[a][b][c]"},
      {"a, b ,c", "[a][b][c]"},                         // blanks around a comma are skipped
      {"a b", "[a][b]"},                                 // a blank separates too
      {"a,,b", "[a][][b]"},                              // an empty value between commas
      {"a,", "[a][]"},                                   // a last comma gives an empty value
      {",a", "[][a]"},
      {"  a\t,b", "[a][b]"},                             // tab and leading blanks
      {"\"x, y\",z", "[x, y][z]"},                       // the quote keeps the comma and the blank
      {"\"say \"\"hi\"\"\",1", "[say \"hi\"][1]"},       // a doubled quote stands for itself
      {"\"open,end", "[open,end]"},                      // an unclosed quote takes the rest
      {"\"a\"b,c", "[a][b][c]"},                         // after the closing quote a new value starts
      {"", ""},
      {"   ", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(Joined(KvFdsSplitLine(QString::fromUtf8(c.Line))), c.Values);
  }
}

// The plain form is read directly; it must give TextToFloat's value exactly, and every
// other text must behave as TextToFloat does.
TEST(FdsDeviceSplit, NumbersAsTextToFloat) {
  struct TRead {
    bool Ok = true;
    double Value = 0;
  };
  auto read = [](auto convert, const char* text) {
    TRead r;
    try {
      r.Value = convert(QString::fromUtf8(text));
    } catch (const EConvertError&) {
      r.Ok = false;
    }
    return r;
  };
  for (const char* text : {"0", "-0", "20", "20.5", "-1.25E+001", "2.0000000E+001", "1e-300", "7.2E-05", "+3.5", "0.1",
                           "123456789012345678", "1,5", "NaN", "INF", "-INF", " 4", "1e400", "4.9e-325", "", "abc", "1.",
                           ".5", "1e", "1..2", "--1", "1e+", "0x10", "1e5x"}) {
    SCOPED_TRACE(text);
    const TRead expected = read([](const QString& t) { return TextToFloat(t); }, text);
    const TRead got = read([](const QString& t) { return KvFdsTextToFloat(t); }, text);
    EXPECT_EQ(got.Ok, expected.Ok);
    if (std::isnan(expected.Value)) {
      EXPECT_TRUE(std::isnan(got.Value));
    } else {
      EXPECT_EQ(got.Value, expected.Value);
    }
  }
}

TEST(FdsDeviceHeader, ColumnsOfSections) {
  TkvFDSResultParser parser(QString{});
  ASSERT_TRUE(parser.ParseHeader(QStringLiteral("Time,DEVC_PLOT(id1)_T_1,devc_plot(id1)_t_2,X,\"DEVC_PLOT(id2)_O2_7\"")));
  EXPECT_EQ(parser.ColumnCount, 5);
  ASSERT_EQ(parser.Columns.size(), 3u);
  struct TExpect {
    int Index, Device, Factor;
    const char* Plot;
  } expected[] = {{1, 1, kvFdsT, "id1"}, {2, 2, kvFdsT, "id1"}, {4, 7, kvFdsO2, "id2"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parser.Columns[i].Index, expected[i].Index);
    EXPECT_EQ(parser.Columns[i].Device, expected[i].Device);
    EXPECT_EQ(parser.Columns[i].Factor, expected[i].Factor);
    EXPECT_EQ(parser.Columns[i].PlotId.toStdString(), expected[i].Plot);
  }
  EXPECT_FALSE(parser.ParseHeader(QString()));
}

TEST(FdsDeviceHeader, Errors) {
  struct TCase {
    const char* Name;
    const char* Message;  // empty: any exception of the kind below
    bool Convert;         // EConvertError
  } cases[] = {
      {"DEVC_PLOT[id1]_T_1", "Найден ошибочный символ", false},
      {"DEVC_PLOT(id1)T_1", "Найден ошибочный символ", false},
      {"DEVC_PLOT(id1_T_1", "Ошибка в строке заголовка", false},
      {"DEVC_PLOT()_T_1", "Ошибка в строке заголовка", false},
      {"DEVC_PLOT(id1)_T1", "Ошибка в строке заголовка", false},
      {"DEVC_PLOT(id1)_VIS_1", "Неизвестный тип ОФП 'VIS'", false},
      {"DEVC_PLOT(id1)_T_x", "", true},
      {"DEVC_PLOT(id1)_T_", "", true},
      {"DEVC_PLOT", "", false},
      {"DEVC_PLOT(id1)", "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvFDSResultParser parser(QString{});
    try {
      parser.ParseHeader(QStringLiteral("Time,") + QString::fromUtf8(c.Name));
      ADD_FAILURE() << "no error";
    } catch (const EConvertError&) {
      EXPECT_TRUE(c.Convert);
    } catch (const Exception& e) {
      EXPECT_FALSE(c.Convert);
      if (*c.Message) {
        EXPECT_EQ(e.Message().toStdString(), c.Message);
      }
    }
  }
}

class FdsDeviceParse : public ::testing::Test {
protected:
  bool Parse(const QString& names, const std::vector<QString>& rows) {
    return Parser.ParseData(Devc(names, rows));
  }
  std::vector<int> SecondsOf(const TkvFdsPlot* plot) const {
    std::vector<int> seconds;
    for (const TkvFdsOFP& ofp : plot->Seconds) seconds.push_back(ofp.Second);
    return seconds;
  }
  TkvFDSResultParser Parser{QString{}};
};

TEST_F(FdsDeviceParse, HalfSecondRowsGiveWholeSeconds) {
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), {"0.0,20", "0.5,30", "1.0,40", "1.5,50"}));
  EXPECT_EQ(Parser.MinSecond, 0);
  EXPECT_EQ(Parser.MaxSecond, 1);
  ASSERT_EQ(Parser.Seconds.size(), 2u);
  const TkvFdsSecond& one = Parser.Seconds[1];
  EXPECT_EQ(one.Second, 1);
  EXPECT_EQ(one.Before, 2);  // the row at 1.0 s on both sides
  EXPECT_EQ(one.After, 2);
  ASSERT_EQ(Parser.Plots.size(), 1u);
  EXPECT_EQ(SecondsOf(Parser.Plots[0].get()), (std::vector<int>{0, 1}));
  EXPECT_DOUBLE_EQ(Parser.Plots[0]->Seconds[0].Value(kvFdsT).Value(), 293.15);  // 20 °C
  EXPECT_DOUBLE_EQ(Parser.Plots[0]->Seconds[1].Value(kvFdsT).Value(), 313.15);
  EXPECT_TRUE(Parser.Plots[0]->Seconds[0].Value(kvFdsO2).IsNull());
}

TEST_F(FdsDeviceParse, InterpolatesBetweenNeighbours) {
  // second 1 lies between 0.6 and 1.6 s: 0.4 of the way
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_CO_1"), {"0.0,0", "0.6,10", "1.6,20"}));
  ASSERT_EQ(Parser.Seconds.size(), 2u);
  EXPECT_DOUBLE_EQ(Parser.Plots[0]->Seconds[1].Value(kvFdsCO).Value(), 14.0);
}

// A second that has no row less than 1 s on one side gets no values and is left out.
TEST_F(FdsDeviceParse, SecondsWithoutNeighboursAreSkipped) {
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), {"0.0,20", "0.8,20"}));
  EXPECT_EQ(Parser.MaxSecond, 0);
  EXPECT_EQ(SecondsOf(Parser.Plots[0].get()), std::vector<int>{0});

  TkvFDSResultParser sparse{QString{}};
  // whole seconds 0, 2 and 3 have rows; 1 is 1 s from both, so it has none
  ASSERT_TRUE(sparse.ParseData(Devc(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), {"0,20", "2,30", "3,40"})));
  EXPECT_EQ(SecondsOf(sparse.Plots[0].get()), (std::vector<int>{0, 2, 3}));

  // rows 2 s apart and off the whole seconds: no second has values, nothing to import
  TkvFDSResultParser none{QString{}};
  EXPECT_FALSE(none.ParseData(Devc(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), {"0.5,20", "2.5,30"})));
}

TEST_F(FdsDeviceParse, WorstValueOfTheSectionsDevices) {
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_T_1,DEVC_PLOT(a)_T_2,DEVC_PLOT(a)_O2_1,DEVC_PLOT(a)_O2_2,"
                                   "DEVC_PLOT(b)_T_1"),
                    {"0,20,25,0.21,0.20,100", "1,40,30,0.18,0.19,-5"}));
  ASSERT_EQ(Parser.Plots.size(), 2u);
  const TkvFdsPlot* a = Parser.FindOrAddPlot(QStringLiteral("A"));  // any case
  EXPECT_DOUBLE_EQ(a->Seconds[0].Value(kvFdsT).Value(), 298.15);
  EXPECT_DOUBLE_EQ(a->Seconds[1].Value(kvFdsT).Value(), 313.15);
  EXPECT_DOUBLE_EQ(a->Seconds[0].Value(kvFdsO2).Value(), 0.20);
  EXPECT_DOUBLE_EQ(a->Seconds[1].Value(kvFdsO2).Value(), 0.18);
  EXPECT_DOUBLE_EQ(Parser.Plots[1]->Seconds[1].Value(kvFdsT).Value(), 268.15);
}

// The one pass that matches rows to seconds gives what the plain search of every row gives,
// rows out of order and equal times included.
TEST_F(FdsDeviceParse, NeighboursAsThePlainSearch) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> tenths(0, 60);
  std::vector<QString> rows;
  for (int i = 0; i < 40; ++i) {
    const int t = tenths(random);
    rows.push_back(QStringLiteral("%1,%2").arg(t / 10.0).arg(i));
  }
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_DM_1"), rows));
  size_t k = 0;
  for (int64_t s = Parser.MinSecond; s <= Parser.MaxSecond; ++s) {
    TkvFdsSecond plain;
    plain.Second = static_cast<int>(s);
    plain.FindNeighbours(Parser.Rows);
    if (!plain.HasValues()) continue;
    ASSERT_LT(k, Parser.Seconds.size());
    const TkvFdsSecond& got = Parser.Seconds[k++];
    EXPECT_EQ(got.Second, plain.Second);
    EXPECT_EQ(got.Before, plain.Before) << s;
    EXPECT_EQ(got.After, plain.After) << s;
    EXPECT_EQ(got.Values, plain.Values) << s;
  }
  EXPECT_EQ(k, Parser.Seconds.size());
}

// A damaged time must not ask for a list of billions of seconds: the file holds no data.
TEST_F(FdsDeviceParse, FarOrNegativeTimesMeanNoData) {
  struct TCase {
    const char* Name;
    std::vector<QString> Rows;
    bool Data;
  } cases[] = {
      {"1e12 s", {"0,20", "1e12,20"}, false},
      {"1e12 s alone", {"1e12,20"}, false},
      {"negative", {"-1,20", "0,20"}, false},
      {"negative fraction", {"-0.5,20", "0,20"}, false},
      {"NaN", {"0,20", "NaN,20"}, false},
      {"INF", {"0,20", "INF,20"}, false},
      {"span over a day", {"0,20", "86401,20"}, false},
      {"span of a day", {"0,20", "86400,20"}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvFDSResultParser parser{QString{}};
    EXPECT_EQ(parser.ParseData(Devc(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), c.Rows)), c.Data);
    if (!c.Data) {
      EXPECT_TRUE(parser.Seconds.empty());
    }
  }
}

TEST_F(FdsDeviceParse, FilesWithoutRows) {
  struct TCase {
    const char* Name;
    QByteArray Data;
  } cases[] = {
      {"two lines", "s,C\nTime,DEVC_PLOT(a)_T_1\n"},
      {"empty names line", "s,C\n\n0,20\n"},
      {"no full row", "s,C\nTime,DEVC_PLOT(a)_T_1\n0\n1,2,3\n"},
      {"empty", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvFDSResultParser parser{QString{}};
    EXPECT_FALSE(parser.ParseData(c.Data));
  }
  TkvFDSResultParser bad{QString{}};
  EXPECT_THROW(bad.ParseData("s,C\nTime,DEVC_PLOT(a)_T_1\n0,warm\n"), EConvertError);
  EXPECT_THROW(bad.ParseData("s,C\nTime,DEVC_PLOT(a)_T_1\nsoon,20\n"), EConvertError);
}

// A device file is text: megabytes of binary junk after the names line (a damaged file, or
// another one under the name) end the reading at the first such line, and the file gives no
// data, without the rest being split into lines. Rows before the junk are kept.
TEST_F(FdsDeviceParse, BinaryJunkEndsTheReadingAtItsFirstLine) {
  std::mt19937 random(157);
  QByteArray junk(4 << 20, '\0');
  for (char& c : junk) c = char(random());
  junk.prepend("\x01");  // its first line is no text, whatever the seed gives
  struct TCase {
    const char* Name;
    QByteArray Head;
    bool Data;
    int Lines;
  } cases[] = {
      {"after the names line", "s,C\nTime,DEVC_PLOT(a)_T_1\n", false, 3},
      {"after two rows", "s,C\nTime,DEVC_PLOT(a)_T_1\n0,20\n1,30\n", true, 5},
      {"after a row cut short", "s,C\nTime,DEVC_PLOT(a)_T_1\n0,20\n1,30\n2", true, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvFDSResultParser parser{QString{}};
    EXPECT_EQ(parser.ParseData(c.Head + junk), c.Data);
    EXPECT_EQ(parser.LinesRead(), c.Lines);
  }
}

// Without DEVC_PLOT columns no second has a value: nothing to import, whatever sections the
// drawing has.
TEST_F(FdsDeviceParse, NoDeviceColumnsGiveNoSeconds) {
  Parser.FindOrAddPlot(QStringLiteral("s1"));
  EXPECT_FALSE(Parse(QStringLiteral("Time,HRR,X"), {"0,1,2", "1,1,2"}));
  ASSERT_EQ(Parser.Plots.size(), 1u);
  EXPECT_TRUE(Parser.Plots[0]->Seconds.empty());
}

TEST_F(FdsDeviceParse, Encodings) {
  const QString names = QStringLiteral("Time,DEVC_PLOT(Зал)_T_1");
  const QString utf16 = QStringLiteral("s,C\r") + names + QStringLiteral("\r0,20");
  struct TCase {
    const char* Name;
    QByteArray Data;
  } cases[] = {
      {"CP1251", QByteArray("s,C\r\nTime,DEVC_PLOT(\xC7\xE0\xEB)_T_1\r\n0,20\r\n")},
      {"UTF-8 BOM", QByteArray("\xEF\xBB\xBF") + Devc(names, {"0,20"})},
      {"UTF-16 LE BOM",
       QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), 2 * utf16.size())},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvFDSResultParser parser{QString{}};
    ASSERT_TRUE(parser.ParseData(c.Data));
    ASSERT_EQ(parser.Plots.size(), 1u);
    EXPECT_EQ(parser.Plots[0]->Id, QStringLiteral("Зал"));
  }
}

TEST_F(FdsDeviceParse, ReadsTheFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("x_devc.csv"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Devc(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), {"0,20"}));
  file.close();
  TkvFDSResultParser parser(path);
  EXPECT_TRUE(parser.Parse());
  TkvFDSResultParser missing(dir.filePath(QStringLiteral("none.csv")));
  EXPECT_THROW(missing.Parse(), Exception);
}

// ---------------------------------------------------------------- critical times

class FdsDeviceCritical : public FdsDeviceParse {
protected:
  void SetUp() override {
    Parser.CritT = 70 + 273.15;
    Parser.CritO2 = 0.226;
    Parser.CritCO2 = 0.11;
    Parser.CritCO = 0.00116;
    Parser.CritHCL = 2.3e-05;
  }
  std::vector<std::string> CriticalKeys() const {
    std::vector<std::string> keys;
    for (const TkvFdsCriticalOFP* r : Parser.CriticalList)
      keys.push_back((r->PlotId + QLatin1Char(':') + KvFdsFactorKey(r->Factor) + QLatin1Char('@') +
                      QString::number(r->Time.Value()))
                         .toStdString());
    return keys;
  }
};

TEST_F(FdsDeviceCritical, StrictComparisonsAndTheEarliestSecond) {
  // exactly at the critical value does not count; the second device reaches it earlier
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_T_1,DEVC_PLOT(a)_T_2,DEVC_PLOT(a)_O2_1"),
                    {"0,70,20,0.226", "1,71,20,0.2259", "2,80,75,0.2", "3,90,90,0.1"}));
  EXPECT_EQ(CriticalKeys(), (std::vector<std::string>{"a:OFP_T@1", "a:OFP_O2@1"}));
  const TkvFdsPlot* a = Parser.Plots[0].get();
  EXPECT_TRUE(a->Reached);
  EXPECT_DOUBLE_EQ(a->MinCriticalTime.Value(), 1);
  EXPECT_DOUBLE_EQ(a->Critical[kvFdsT].Value.Value(), 71 + 273.15);
  EXPECT_TRUE(Parser.AllReached);
  EXPECT_DOUBLE_EQ(Parser.MaxCriticalTime.Value(), 1);
}

TEST_F(FdsDeviceCritical, LaterDeviceMovesTheTimeEarlier) {
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_CO_1,DEVC_PLOT(a)_CO_2"), {"0,0,0", "1,0,1", "2,1,1"}));
  EXPECT_EQ(CriticalKeys(), std::vector<std::string>{"a:OFP_CO@1"});  // listed once, when it first got a time
  EXPECT_DOUBLE_EQ(Parser.Plots[0]->Critical[kvFdsCO].Value.Value(), 1);
}

// Smoke has the section's own critical value: a section only in the file has none.
TEST_F(FdsDeviceCritical, SmokeOnlyForTheDrawingsSections) {
  Parser.FindOrAddPlot(QStringLiteral("drawn"))->CriticalDM = 0.5;
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(drawn)_DM_1,DEVC_PLOT(extra)_DM_1"), {"0,0,9", "1,0.6,9"}));
  EXPECT_EQ(CriticalKeys(), std::vector<std::string>{"drawn:OFP_DM@1"});
  EXPECT_FALSE(Parser.AllReached);  // "extra" never reached one
}

TEST_F(FdsDeviceCritical, EverySectionMustReachOne) {
  Parser.FindOrAddPlot(QStringLiteral("idle"));  // in the drawing, no device
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), {"0,20", "1,80"}));
  EXPECT_FALSE(Parser.AllReached);

  TkvFDSResultParser two{QString{}};
  two.CritT = 343.15;
  ASSERT_TRUE(two.ParseData(Devc(QStringLiteral("Time,DEVC_PLOT(a)_T_1,DEVC_PLOT(b)_T_1"),
                                 {"0,20,20", "1,80,20", "2,80,20", "3,80,90", "4,90,90"})));
  EXPECT_TRUE(two.AllReached);
  EXPECT_DOUBLE_EQ(two.MaxCriticalTime.Value(), 3);  // the later of the sections' first times
}

// A parser read twice gives the second file's values only; the drawing's sections stay.
TEST_F(FdsDeviceCritical, SecondParseStartsAfresh) {
  Parser.FindOrAddPlot(QStringLiteral("a"))->CriticalDM = 0.5;
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), {"0,90", "1,95"}));
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), {"0,20", "1,30"}));
  ASSERT_EQ(Parser.Plots.size(), 1u);
  EXPECT_DOUBLE_EQ(Parser.Plots[0]->Seconds[0].Value(kvFdsT).Value(), 293.15);
  EXPECT_TRUE(Parser.CriticalList.empty());
  EXPECT_FALSE(Parser.Plots[0]->Reached);
  EXPECT_DOUBLE_EQ(Parser.Plots[0]->CriticalDM.Value(), 0.5);
}

TEST_F(FdsDeviceCritical, NullCriticalValueIsNotChecked) {
  Parser.CritT.SetNull();
  ASSERT_TRUE(Parse(QStringLiteral("Time,DEVC_PLOT(a)_T_1"), {"0,20", "1,800"}));
  EXPECT_TRUE(Parser.CriticalList.empty());
  EXPECT_FALSE(Parser.Plots[0]->Reached);
}

}  // namespace fdsdevicefile_test
