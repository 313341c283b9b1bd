/*
 * Checks the ini file class and the parameter object built on it against real files in a temporary
 * directory. The ini tests plant exact bytes, read or write through TkvIniFile, and compare the
 * values or the whole file afterwards, so comments, line ends and untouched keys are covered too.
 * The parameter tests reuse the same fixture and look at what TkvAppParams adds: counted opening
 * and closing around one ini object, a default section, range limits and use from several threads.
 * Failure cases check both the disk and the object in memory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>
#include <vector>

#include "core/kv_appparams.h"
#include "core/kv_inifile.h"
#include "platform/sysutils.h"

namespace appparams_test {

// A file that cannot be opened gives a marker text, so a missing file is not mistaken for an empty
// one in a comparison.
QByteArray ReadAll(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Returns void because the ASSERT macros need it. A failed check ends only this helper; the
// calling test goes on.
void WriteAll(const QString& name, const QByteArray& bytes) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Tells a replaced file from one rewritten in place: renaming a new file over the old name changes
// the inode, writing into the old file keeps it. Gives 0 when the file cannot be examined.
ino_t Inode(const QString& name) {
  struct stat st {};
  return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? st.st_ino : 0;
}

// Nearly every line stands for one parsing rule checked in ReadsWithProfileSemantics. A key added
// under either spelling of Main also changes the list expected from ReadSection there.
const char* const kProfile =
    "orphan=1\n"
    "; comment=2\n"
    "[Main]\n"
    "  Name = Иван Петров  \n"
    "Count=0x1F\n"
    "Hex=$10\n"
    "Neg=-5\n"
    "Bad=12a\n"
    "Flag=1\n"
    "Off=0\n"
    "Empty=\n"
    ";Hidden=3\n"
    "NoEquals\n"
    "Quoted=\"a b\"\n"
    "[ other ]\n"
    "Key=v2\n"
    "[MAIN]\n"
    "Late=dup\n"
    "Name=second\n";

}  // namespace appparams_test

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  // Only builds the name inside the temporary directory; the file does not exist until a test
  // writes it.
  QString Path(const QString& name = QStringLiteral("kv.ini")) const { return FDir.filePath(name); }
  QTemporaryDir FDir;
};

TEST_F(IniFileTest, ReadsWithProfileSemantics) {
  appparams_test::WriteAll(Path(), appparams_test::kProfile);
  const TkvIniFile ini(Path());
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  };
  // The default "<def>" occurs nowhere in the file, so it tells a key that was not found from one
  // whose value is empty.
  const Case cases[] = {
      {"main", "NAME", "Иван Петров"},  // names in any case, blanks trimmed, first of two wins
      {"Main", "orphan", "<def>"},      // keys before the first section are not seen
      {"Main", "; comment", "<def>"},  {"Main", ";Hidden", "<def>"},
      {"Main", "NoEquals", "<def>"},   {"Main", "Empty", ""},  // present but empty: not the default
      {"Main", "Quoted", "\"a b\""},                           // no unquoting: what was written reads back
      {"OTHER", "key", "v2"},                                  // blanks inside the brackets do not count
      {"main", "late", "dup"},                                 // a repeated section is searched too
      {"nosuch", "Name", "<def>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("<def>")),
              QString::fromUtf8(c.expected))
        << c.section << "/" << c.key;

  const QString s = QStringLiteral("Main");
  // The default 7 matches no number in the file, so getting 7 means the value was rejected or
  // absent. 0x1F is 16 + 15 = 31, and $10 is the other hexadecimal form, 16.
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Count"), 7), 31);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Hex"), 7), 16);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Neg"), 7), -5);
  // The whole text must be a number: 12a gives the default, not 12. ReadBool treats the same text
  // alike and returns its own default.
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Bad"), 7), 7);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Empty"), 7), 7);
  EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Missing"), 7), 7);
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("Flag"), false));
  EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("Off"), true));
  EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("Bad"), true));
  EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("Missing"), false));

  EXPECT_TRUE(ini.SectionExists(QStringLiteral("OTHER")));
  // Keys of [Main] and [MAIN] come as one list in file order with the spelling of the file. Name
  // appears once although it is written twice, and comment lines and the line without an equals
  // sign are left out.
  EXPECT_EQ(ini.ReadSection(QStringLiteral("main")),
            (QStringList{QStringLiteral("Name"), QStringLiteral("Count"), QStringLiteral("Hex"), QStringLiteral("Neg"),
                         QStringLiteral("Bad"), QStringLiteral("Flag"), QStringLiteral("Off"), QStringLiteral("Empty"),
                         QStringLiteral("Quoted"), QStringLiteral("Late")}));
}

TEST_F(IniFileTest, ReadsLegacyEncodings) {
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  // fromHex skips characters that are not hex digits, so the spaces only group the bytes. The
  // three cases must give the same text, through lower-case names.
  const Case cases[] = {
      // "Путь" in CP1251: not valid UTF-8
      {"cp1251", QByteArray::fromHex("5b535d0a503d cff3f2fc 0a")},
      {"utf8 bom", QByteArray("\xEF\xBB\xBF[S]\nP=Путь\n")},
      {"utf16le bom", QByteArray::fromHex("fffe 5b00 5300 5d00 0d00 0a00 5000 3d00 1f04 4304 4204 4c04 0d00 0a00")},
  };
  for (const Case& c : cases) {
    appparams_test::WriteAll(Path(), c.bytes);
    EXPECT_EQ(TkvIniFile(Path()).ReadString(QStringLiteral("s"), QStringLiteral("p"), QString()),
              QStringLiteral("Путь"))
        << c.name;
  }
}

TEST_F(IniFileTest, LegacyFileIsRewrittenAsUtf8KeepingItsContent) {
  appparams_test::WriteAll(Path(), QByteArray::fromHex("5b535d0d0a503dcff3f2fc0d0a"));  // CP1251, CR LF
  TkvIniFile ini(Path());
  ini.WriteString(QStringLiteral("S"), QStringLiteral("Q"), QStringLiteral("Ё"));
  // The old value is converted along with the new one, so the file never mixes two encodings. The
  // added line takes the CR LF of the existing lines, and no byte-order mark is written.
  EXPECT_EQ(appparams_test::ReadAll(Path()), QByteArray("[S]\r\nP=Путь\r\nQ=Ё\r\n"));
}

// A saved file reads back with the same content and saves to the same bytes again.
// Found by fuzzing: a CR left before a LF break, a doubled byte-order mark and a lone
// UTF-16 surrogate each read differently after the first save.
TEST(IniFileContent, SavedContentReadsBackTheSame) {
  // Writes a byte-order mark and then every code unit low byte first, so "[" (0x005B) becomes 5B
  // 00. It copies units without checking them, which lets the lone surrogate reach the parser; a
  // regular encoder could replace it.
  auto utf16 = [](const QString& text) {
    QByteArray bytes("\xFF\xFE");
    for (QChar ch : text) bytes += QByteArray(1, char(ch.unicode() & 0xFF)) + char(ch.unicode() >> 8);
    return bytes;
  };
  // For the repeated UTF-16 mark the helper supplies one and the text two more. The lone surrogate
  // is expected as U+FFFD from the first read on, since UTF-8 cannot hold it.
  struct Case {
    const char* Name;
    QByteArray Bytes;
    QString Value;  // of k in [s]
  } cases[] = {
      {"CR before LF", QByteArray("[s]\nk=v\r\r\n\r\r\nx=1\n"), QStringLiteral("v")},
      {"UTF-8 mark three times", QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[s]\nk=v\n"), QStringLiteral("v")},
      {"UTF-16 mark three times", utf16(QStringView(u"\xFEFF\xFEFF[s]\nk=v\n").toString()), QStringLiteral("v")},
      {"lone surrogate", utf16(QStringView(u"[s]\nk=a\xD800\n").toString()), QStringView(u"a\xFFFD").toString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TkvIniFile read;
    read.LoadFromBytes(c.Bytes);
    // A byte-order mark left in the text would stand before the bracket, and the line would no
    // longer start as a section header.
    EXPECT_EQ(read.ReadSections(), QStringList{QStringLiteral("s")});
    EXPECT_EQ(read.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), c.Value);
    const QByteArray saved = read.SaveToBytes();
    TkvIniFile back;
    back.LoadFromBytes(saved);
    EXPECT_EQ(back.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), c.Value);
    // Compared with the first save and not with the input, because the first save may legitimately
    // differ from it, for example in encoding. From then on nothing may change.
    EXPECT_EQ(back.SaveToBytes(), saved);
  }
}

TEST_F(IniFileTest, WriteChangesOneValueAndKeepsEverythingElse) {
  appparams_test::WriteAll(Path(), "; settings\n[A]\nx=1\n\n[B]\ny = 2\n# note\n");
  TkvIniFile ini(Path());
  // Names match in any case, and the file keeps its own spelling: the line becomes x=5, not X=5.
  ini.WriteString(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("5"));
  // A new key goes after the last key of its section, before the blank line that separates it from
  // [B]. The missing section C is added at the end of the file.
  ini.WriteString(QStringLiteral("A"), QStringLiteral("new"), QStringLiteral("n"));
  ini.WriteInteger(QStringLiteral("C"), QStringLiteral("k"), -3);
  ini.WriteBool(QStringLiteral("C"), QStringLiteral("b"), true);
  EXPECT_EQ(appparams_test::ReadAll(Path()),
            QByteArray("; settings\n[A]\nx=5\nnew=n\n\n[B]\ny = 2\n# note\n[C]\nk=-3\nb=1\n"));
  // A fresh object is used so the value comes from the disk and not from the memory of the writer.
  EXPECT_EQ(TkvIniFile(Path()).ReadInteger(QStringLiteral("c"), QStringLiteral("K"), 0), -3);
}

TEST_F(IniFileTest, WriteReplacesTheFileAtomicallyAndOnlyWhenChanged) {
  appparams_test::WriteAll(Path(), "[B]\ny = 2\n");
  const ino_t before = appparams_test::Inode(Path());
  TkvIniFile ini(Path());
  // The line "y = 2" already has the value 2 once blanks are trimmed, so there is nothing to save,
  // and its spacing survives as well.
  ini.WriteString(QStringLiteral("B"), QStringLiteral("y"), QStringLiteral("2"));
  EXPECT_EQ(appparams_test::Inode(Path()), before) << "same value: file left alone";
  ini.WriteString(QStringLiteral("B"), QStringLiteral("y"), QStringLiteral("3"));
  // The old file still exists while its replacement is being written, so the two cannot share an
  // inode.
  EXPECT_NE(appparams_test::Inode(Path()), before) << "a new file renamed into place, not rewritten in place";
  // The listing includes hidden files, so a temporary file left over from the save would show up.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kv.ini")});
}

TEST_F(IniFileTest, WriteKeepsChangesMadeByOthersMeanwhile) {
  appparams_test::WriteAll(Path(), "[S]\na=1\n");
  TkvIniFile ini(Path());
  // Changes the file after ini has loaded it. Saving only what ini remembers would lose b=2, so a
  // write has to take in the current file first.
  appparams_test::WriteAll(Path(), "[S]\na=1\nb=2\n");
  ini.WriteString(QStringLiteral("S"), QStringLiteral("c"), QStringLiteral("3"));
  EXPECT_EQ(appparams_test::ReadAll(Path()), QByteArray("[S]\na=1\nb=2\nc=3\n"));
  // The object itself must also have taken over the other writer's key, not just the file.
  EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("b"), QString()), QStringLiteral("2"));
}

// Windows writes such texts unchanged and so corrupts the file (a value with a line
// break can even start a new section); they are refused here.
TEST_F(IniFileTest, RefusesNamesAndValuesTheFormatCannotHold) {
  const QByteArray original("[S]\na=1\n");
  appparams_test::WriteAll(Path(), original);
  TkvIniFile ini(Path());
  struct Case {
    QString section, key, value;
  };
  // Each of these would read back as something else. Key "a=b" gives the line a=b=1, whose first
  // equals sign follows a; ";k" would become a comment, and "[k" would look like a section header.
  const Case cases[] = {
      {QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("x\n[Evil]\nk=v")},
      {QStringLiteral("S"), QStringLiteral("a"), QStringLiteral("x\ry")},
      {QStringLiteral("S"), QStringLiteral("a=b"), QStringLiteral("1")},
      {QStringLiteral("S"), QStringLiteral("  "), QStringLiteral("1")},
      {QStringLiteral("S"), QStringLiteral(";k"), QStringLiteral("1")},
      {QStringLiteral("S"), QStringLiteral("[k"), QStringLiteral("1")},
      {QStringLiteral("S\nT"), QStringLiteral("k"), QStringLiteral("1")},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), Exception) << c.key.toStdString();
    EXPECT_EQ(appparams_test::ReadAll(Path()), original);
  }
  // The refused values must not stay in memory either, or a later valid write could save them.
  EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("a"), QString()), QStringLiteral("1"));
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
  TkvIniFile ini(Path());
  EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
  // Neither constructing the object nor reading from it may create the file.
  EXPECT_FALSE(QFile::exists(Path()));
  ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
  EXPECT_EQ(appparams_test::ReadAll(Path()), QByteArray("[S]\nk=v\n"));
}

TEST_F(IniFileTest, FailedWriteRaisesAndChangesNothing) {
  appparams_test::WriteAll(Path(QStringLiteral("file")), "x");
  // No file can be created below a plain file whatever rights the user has, so the failure does
  // not depend on permissions.
  TkvIniFile ini(Path(QStringLiteral("file/kv.ini")));  // its folder is a plain file
  EXPECT_THROW(ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")), Exception);
  // After a failed save the object must not claim a value that never reached the disk.
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("S"), QStringLiteral("k")));
}

// Adds nothing to the fixture; the separate name puts these tests in a suite of their own.
class AppParamsTest : public IniFileTest {};

TEST_F(AppParamsTest, NestedOpenKeepsOneIniObjectUntilTheLastClose) {
  TkvAppParams params(Path());
  EXPECT_EQ(params.IniFile(), nullptr);
  params.Open();
  // This pointer is kept to prove that nested opens reuse the object instead of loading a new one.
  TkvIniFile* ini = params.IniFile();
  ASSERT_NE(ini, nullptr);
  params.Open();
  params.WriteString(QStringLiteral("k"), QStringLiteral("v"));  // opens and closes around itself
  EXPECT_EQ(params.IniFile(), ini);
  // The two explicit opens remain; the pair inside WriteString has cancelled itself out.
  EXPECT_EQ(params.OpenCount(), 2);
  params.Close();
  EXPECT_EQ(params.IniFile(), ini);
  params.Close();
  EXPECT_EQ(params.IniFile(), nullptr);
  // The count must stop at zero. If it fell to -1, the next Open would only bring it back to 0 and
  // the object would be out of step.
  params.Close();  // one too many: nothing happens
  EXPECT_EQ(params.OpenCount(), 0);
  params.Open();
  EXPECT_EQ(params.OpenCount(), 1);
  params.Close();
}

TEST_F(AppParamsTest, DefaultSectionFormsAndTypedValues) {
  TkvAppParams params(Path());
  // Without a default argument, a missing text reads as an empty string and a missing flag as
  // false.
  EXPECT_EQ(params.ReadString(QStringLiteral("k")), QString());
  EXPECT_FALSE(params.ReadBool(QStringLiteral("S"), QStringLiteral("b")));
  params.WriteString(QStringLiteral("k"), QStringLiteral("v"));
  params.WriteInteger(QStringLiteral("n"), 12);
  // The largest 32-bit signed value checks that nothing is cut off on the way out or back.
  params.WriteInteger(QStringLiteral("S"), QStringLiteral("n"), 0x7fffffff);
  params.WriteBool(QStringLiteral("S"), QStringLiteral("b"), true);
  params.WriteBool(QStringLiteral("S"), QStringLiteral("c"), false);
  // Calls without a section name land in the default section, and flags are stored as 1 and 0.
  EXPECT_EQ(appparams_test::ReadAll(Path()), QByteArray("[RudodedClient]\nk=v\nn=12\n[S]\nn=2147483647\nb=1\nc=0\n"));
  EXPECT_EQ(params.ReadString(QStringLiteral("K")), QStringLiteral("v"));
  EXPECT_EQ(params.ReadInteger(QStringLiteral("s"), QStringLiteral("N"), 0), 2147483647);
  EXPECT_TRUE(params.ReadBool(QStringLiteral("S"), QStringLiteral("b"), false));
  EXPECT_FALSE(params.ReadBool(QStringLiteral("S"), QStringLiteral("c"), true));
}

TEST_F(AppParamsTest, ReadIntegerRangeClampsAndFallsBackToMin) {
  appparams_test::WriteAll(Path(), "[RudodedClient]\nlow=-10\nhigh=500\nmid=42\ntext=abc\n");
  TkvAppParams params(Path());
  struct Case {
    const char* key;
    int expected;
  };
  // With the range 1 to 100, -10 rises to 1, 500 drops to 100 and 42 stays. There is no separate
  // default, so text that is no number and a missing key both give the minimum.
  const Case cases[] = {{"low", 1}, {"high", 100}, {"mid", 42}, {"text", 1}, {"missing", 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(params.ReadIntegerRange(QString::fromUtf8(c.key), 1, 100), c.expected) << c.key;
    EXPECT_EQ(params.ReadIntegerRange(TkvAppParams::DefaultSection, QString::fromUtf8(c.key), 1, 100), c.expected);
  }
}

TEST_F(AppParamsTest, WriteErrorReachesCallerAfterClosing) {
  appparams_test::WriteAll(Path(QStringLiteral("file")), "x");
  // An impossible path is no error yet; it only shows when something is written.
  TkvAppParams params(Path(QStringLiteral("file/kv.ini")));
  EXPECT_THROW(params.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")), Exception);
  // The write threw between its own open and close, so a count of zero shows that the close still
  // ran. Otherwise the ini object would stay open for good.
  EXPECT_EQ(params.OpenCount(), 0);
  EXPECT_EQ(params.IniFile(), nullptr);
  // Reading under the same impossible path gives the default and does not throw.
  EXPECT_EQ(params.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d"));
}

// Four threads share one object and one file, each with its own section. Since a write saves the
// whole file, two overlapping writes could drop each other's keys; the 4 x 25 = 100 values must
// all be there at the end.
TEST_F(AppParamsTest, ThreadsReadAndWriteSafely) {
  TkvAppParams params(Path());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&params, t] {
      for (int i = 0; i < 25; ++i) {
        // The read straight after the write mixes readers with writers; its result is ignored
        // because the final loop does the checking.
        params.WriteInteger(QStringLiteral("T%1").arg(t), QStringLiteral("k%1").arg(i), i);
        (void)params.ReadInteger(QStringLiteral("T%1").arg(t), QStringLiteral("k%1").arg(i), -1);
      }
    });
  // Every thread must have finished before the values are checked, and before params goes out of
  // scope.
  for (auto& th : threads) th.join();
  // The default -1 is outside the written values 0 to 24, so a lost key cannot pass as a stored
  // one.
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i)
      ASSERT_EQ(params.ReadInteger(QStringLiteral("T%1").arg(t), QStringLiteral("k%1").arg(i), -1), i);
}
