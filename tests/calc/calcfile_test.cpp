// The local calculation file: the archive as another reader sees it, the identity part and
// its errors, the edit log inside it and on the server, what a failed save or read leaves.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "calc/kv_calceditlog.h"
#include "support/kv_test_env.h"
#include "calc/kv_calcfile.h"
#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "core/kv_streamio.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "core/kv_ziptexts.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_table.h"
#include "kv_calcstub.h"
#include "kv_test_calcmodel.h"
#include "platform/sysutils.h"
#include "support/kv_test_errors.h"

namespace calcfile_test {

using kvtest::ErrorOf;

// ---- a model with a file form -------------------------------------------------------------

class FileCalc;

// "Param" in the parameters, the bytes of Blob as an entry of their own.
class StubForm : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;
  // Defined below FileCalc, because the downcast needs the complete class.
  FileCalc& Calc() const;

protected:
  void WriteParams(TkvXMLNode* params) override;
  void ReadParams(TkvXMLNode* params) override;
  void WriteData() override;
  void ReadData() override;
};

// A calculation whose file form can be steered by a test: the hooks add or read further entries
// while the file is open, and the flags make writing or reading fail at the very end.
class FileCalc : public kvtest::TkvCalcStub {
public:
  using TkvCalcStub::TkvCalcStub;
  QByteArray Blob;
  // The Cyrillic name makes the archive need UTF-8 entry names. Tests set another name when the
  // model should find no entry for Blob.
  QString BlobEntry = QStringLiteral("Данные модели.bin");
  bool FailWrite = false;
  bool FailRead = false;
  // Compare gives -1, 0 or 1, so -2 means that ReadData has not run.
  int SeenCompare = -2;  // Version().Compare(1, 0) as ReadData saw it
  std::function<void(TkvCalcFile&)> ExtraWrite;
  std::function<void(TkvCalcFile&)> ExtraRead;

  void ClearData() override {
    TkvCalcStub::ClearData();
    Blob.clear();
  }
  // The file object is made anew on request and handed out as a raw pointer; a test that asks for
  // one through NewCalcFile puts it in a unique_ptr.
  void CreateCalcFile(TkvCalcFile*& file) override { file = new StubForm(this); }
};

FileCalc& StubForm::Calc() const { return *static_cast<FileCalc*>(Calculation()); }
void StubForm::WriteParams(TkvXMLNode* params) { params->AddTextChild(QStringLiteral("Param"), Calc().Param); }
void StubForm::ReadParams(TkvXMLNode* params) { Calc().Param = params->GetChildText(QStringLiteral("Param")); }
// The failure comes last on purpose: the entries have already been added by then, so a failing
// save has something to undo.
void StubForm::WriteData() {
  QBuffer buffer(&Calc().Blob);
  buffer.open(QIODevice::ReadOnly);
  AddStream(&buffer, Calc().BlobEntry);
  if (Calc().ExtraWrite)
    Calc().ExtraWrite(*this);
  if (Calc().FailWrite)
    throw Exception(QStringLiteral("диск заполнен"));
}
// An absent entry only makes ReadStream return false, so Blob stays empty and the load goes on.
// FailRead throws after Blob has been filled, so the caller has data to clear.
void StubForm::ReadData() {
  Calc().SeenCompare = Version().Compare(1, 0);
  QBuffer buffer(&Calc().Blob);
  buffer.open(QIODevice::ReadWrite);
  ReadStream(Calc().BlobEntry, &buffer);
  if (Calc().ExtraRead)
    Calc().ExtraRead(*this);
  if (Calc().FailRead)
    throw Exception(QStringLiteral("таблица повреждена"));
}

class TableRow : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  void ReadFields(TkvDataSet* dataSet) override {
    SetID(dataSet->GetString(QStringLiteral("id")));
    Name = dataSet->GetString(QStringLiteral("name"));
  }
  void WriteFields(TkvDBFields* fields) override {
    fields->SetText(QStringLiteral("id"), GetID());
    fields->SetText(QStringLiteral("name"), Name);
  }
};

// The rows are made through the function pointer, which is how the table creates a TableRow for
// each item it reads. The virtual option is added as a bit to the default ones.
std::unique_ptr<TkvTable> RowTable() {
  return TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                    &kvMakeDBItem<TableRow>);
}

// Rows with ids 1..count named "строка 0".. "строка count-1".
std::unique_ptr<TkvTable> NumberedRows(int count) {
  auto table = RowTable();
  for (int i = 0; i < count; ++i) {
    auto* row = static_cast<TableRow*>(table->AddItem());
    row->SetID(QString::number(i + 1));
    row->Name = QStringLiteral("строка %1").arg(i);
  }
  return table;
}

// ---- helpers ------------------------------------------------------------------------------

using Entries = std::vector<std::pair<QString, QByteArray>>;

// An archive made directly with the library, for files the program would never write.
void WriteZip(const QString& path, const Entries& entries) {
  int code = 0;
  // Truncating lets a loop write case after case to the same path without entries of the case
  // before.
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, data] : entries) {
    // The last argument 0 means that the library neither copies nor frees the buffer. It reads the
    // bytes in zip_close, so the entries must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0);
    ASSERT_GE(zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8), 0);
  }
  ASSERT_EQ(zip_close(zip), 0);
}

// Gives empty bytes both for an empty file and for one that cannot be opened, so a caller that
// compares contents should first check that it got something.
QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The library's own (English) text of an error code.
QString LibraryZipText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

void PutFileBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The archive as Python's zipfile sees it: per entry its name, method, attributes, flags,
// size, data and, for XML entries, each element's path and text in document order.
// Empty when Python is not there.
QJsonArray PythonView(const QString& path) {
  // testzip reads every entry and checks its CRC, so a damaged archive ends the script with a
  // nonzero exit code. An element without text is reported with an empty string, which is why
  // containers appear as "" in the expected lists.
  static const char* script = R"PY(
import base64, json, sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
if bad is not None:
    raise SystemExit("bad entry " + bad)
out = []
def walk(node, path, into):
    p = path + "/" + node.tag
    into.append([p, node.text or ""])
    for c in node:
        walk(c, p, into)
for i in z.infolist():
    data = z.read(i)
    e = {"name": i.filename, "method": i.compress_type, "attr": i.external_attr, "flags": i.flag_bits,
         "size": i.file_size, "data": base64.b64encode(data).decode()}
    if i.filename.endswith(".xml") and data:
        e["xml"] = []
        walk(ET.fromstring(data), "", e["xml"])
    out.append(e)
print(json.dumps(out))
)PY";
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
  // An empty array stands for "Python is not there", and callers skip their checks on it.
  if (!python.waitForStarted(5000))
    return {};
  python.waitForFinished(30000);
  const QByteArray out = python.readAllStandardOutput();
  // A script that ran and failed is a test failure and must not pass for a missing Python. Its
  // error output is shown for that reason.
  EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
  return QJsonDocument::fromJson(out).array();
}

// An unknown name gives an empty object, whose values read as 0 or an empty string. A test that
// expects such a value should make sure in another way that the entry exists.
QJsonObject EntryOf(const QJsonArray& view, const QString& name) {
  for (const QJsonValue& e : view)
    if (e.toObject().value(QStringLiteral("name")).toString() == name)
      return e.toObject();
  return {};
}

QStringList NamesOf(const QJsonArray& view) {
  QStringList names;
  for (const QJsonValue& e : view) names << e.toObject().value(QStringLiteral("name")).toString();
  return names;
}

// The serialized form serves as the content of a log, so two logs can be compared without going
// through their items.
QByteArray LogBytes(const TkvFileEditLog& log) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  log.SaveToStream(&buffer);
  return buffer.data();
}

// Start and End count days, with the time as the fraction: 45000.25 is 2023-03-15 06:00 and
// 45000.5 the same day at 12:00, as the server test at the end reads them back.
TkvFileEditLogItem* MakeItem(const QString& ws, const QString& user, int type, TDateTime start, TDateTime end) {
  auto* item = new TkvFileEditLogItem;
  item->Workstation = ws;
  item->User = user;
  item->FileType = type;
  item->Start = start;
  item->End = end;
  return item;
}

class CalcFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The application object is global. It is freed in TearDown only if it did not exist before,
    // so that one made elsewhere survives this test.
    FMadeApp = KvApplicationIfExists() == nullptr;
    // A known user id, because files record their creator and the tests compare it.
    KvApplication()->SetUserId(QStringLiteral("0b1c2d3e-0000-4000-8000-0000000000f1"));
    ASSERT_TRUE(FDir.isValid());
  }
  void TearDown() override {
    if (FMadeApp)
      FreeKvApplication();
  }
  QString Path(const QString& name) const { return FDir.filePath(name); }
  // A local calculation with data, one finished period and an open one, saved to a file.
  QString SaveLocal(FileCalc& calc, const QString& name = QStringLiteral("a.kvtest")) {
    calc.NewLocal();
    // Angle brackets, an ampersand and quotes have to be escaped in the XML part, so a missing
    // escape shows in the round trip.
    calc.Param = QStringLiteral("Параметр <&> \"1\"");
    // The length is given because the data start with a zero byte, where a C string would end: 3
    // control bytes and 12 characters make 15.
    calc.Blob = QByteArray("\x00\x01\x02 model bytes", 15);
    calc.EditLog()->AddEntry(MakeItem(QStringLiteral("ws-old"), QStringLiteral("user-old"), 7, 45000.25, 45000.5));
    // Opens a second period beside the finished one. The save closes it and goes on in a new one,
    // so the file gets two periods.
    calc.OpenEditLogEntry();
    const QString path = Path(name);
    calc.SaveToFile(path, false);
    return path;
  }

  QTemporaryDir FDir;
  bool FMadeApp = false;
};

// ---- version text ---------------------------------------------------------------------------

TEST(CalcFileVersion, ParsesAsTheFileFormatSays) {
  struct Case {
    const char* text;
    uint16_t major, minor;
  } const cases[] = {
      {"", 1, 0},      {"2", 2, 0},    {"1.1", 1, 1},   {"1.x", 1, 0},     {"x", 1, 0},  {"3.7.1", 1, 0},
      {".5", 1, 0},    {"4.", 1, 0},   {"12.34", 12, 34}, {"0.0", 0, 0}, {"65535.65535", 65535, 65535},
  };
  for (const Case& c : cases) {
    TkvFileVersion v;
    // Starts from 9.9, so that a text which falls back to 1.0 differs from one that Parse did not
    // touch.
    v.Set(9, 9);
    v.Parse(QString::fromLatin1(c.text));
    // A text that is not one or two numbers falls back to 1.0 as a whole: "3.7.1" gives 1.0 and
    // not 3.7, and "4." does not become 4.0. A single number is the major version, so "2" gives
    // 2.0.
    EXPECT_EQ(v.Major, c.major) << c.text;
    EXPECT_EQ(v.Minor, c.minor) << c.text;
  }
  // Mended: numbers out of range wrapped ("65537.0" read as 1.0, "-1.0" as 65535.0), so a
  // file could pass for another version
  for (const char* text : {"65536", "65537.0", "1.65536", "-1", "-1.0", "1.-1", "4294967297.0", "99999999999999999999.1"}) {
    TkvFileVersion v;
    // A number outside the range raises an error instead of falling back to 1.0. "-1" is a number
    // and belongs here, while "x" is none and gives 1.0.
    EXPECT_EQ(ErrorOf([&] { v.Parse(QString::fromLatin1(text)); }),
              QStringLiteral("Версия файла '%1' вне допустимых пределов (0..65535).").arg(QString::fromLatin1(text)));
  }
  TkvFileVersion v;
  EXPECT_EQ(v.ToText(), QStringLiteral("1.0"));
  // The minor number is written as it is, without padding or a decimal meaning: 10 and 203 give
  // "10.203".
  v.Set(10, 203);
  EXPECT_EQ(v.ToText(), QStringLiteral("10.203"));
}

TEST(CalcFileVersion, ComparesMajorThenMinorAsUnsigned) {
  struct Case {
    uint16_t major, minor, otherMajor, otherMinor;
    int expected;
  } const cases[] = {
      {1, 0, 1, 0, 0},  {1, 1, 1, 0, 1},     {1, 0, 1, 1, -1}, {2, 0, 1, 65535, 1},
      {1, 65535, 2, 0, -1}, {65535, 0, 1, 0, 1}, {0, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    TkvFileVersion v;
    v.Set(c.major, c.minor);
    // The major number decides first, so 2.0 is above 1.65535. The pair 65535.0 against 1.0 needs
    // unsigned numbers: as a signed 16-bit value 65535 would be -1 and sort below 1.
    EXPECT_EQ(v.Compare(c.otherMajor, c.otherMinor), c.expected)
        << c.major << "." << c.minor << " vs " << c.otherMajor << "." << c.otherMinor;
  }
}

// ---- the archive as written -----------------------------------------------------------------

TEST_F(CalcFileTest, LocalCalculationRoundTripsWithItsEditLogAndOrigin) {
  FileCalc calc;
  const QString path = SaveLocal(calc);
  const TkvFileEditLog* log = calc.EditLog();
  ASSERT_EQ(log->Count(), 2);  // the old period and the one closed by the save
  ASSERT_NE(calc.LogEntry(), nullptr) << "editing goes on in a new period";

  FileCalc copy;
  copy.LoadFromFile(path);
  EXPECT_EQ(copy.State(), csReady);
  EXPECT_TRUE(copy.IsLocal());
  EXPECT_FALSE(copy.IsNew());
  EXPECT_EQ(copy.Param, calc.Param);
  EXPECT_EQ(copy.Blob, calc.Blob);
  EXPECT_EQ(copy.SeenCompare, 0);
  ASSERT_NE(copy.EditLog(), nullptr);
  EXPECT_EQ(copy.EditLog()->SourceWorkstation, log->SourceWorkstation);
  EXPECT_EQ(copy.EditLog()->SourceUser, KvApplication()->UserId());
  // The calculation was made locally, so there is no server calculation that it came from.
  EXPECT_TRUE(copy.EditLog()->SourceCalcId.isEmpty());
  EXPECT_EQ(copy.EditLog()->SourceFileType, FileCalc::FileTypeCode);
  // Comparing the serialized logs covers the users, types and times of both periods at once.
  EXPECT_EQ(LogBytes(*copy.EditLog()), LogBytes(*log));

  // another user saves the copy: the origin stays the first creator's
  KvApplication()->SetUserId(QStringLiteral("0b1c2d3e-0000-4000-8000-0000000000f2"));
  copy.SaveToFile(Path(QStringLiteral("b.kvtest")), true);
  FileCalc third;
  third.LoadFromFile(Path(QStringLiteral("b.kvtest")));
  EXPECT_EQ(third.EditLog()->SourceUser, QStringLiteral("0b1c2d3e-0000-4000-8000-0000000000f1"));
  // The copy opened no period of its own, so saving it adds none to the two it read.
  EXPECT_EQ(third.EditLog()->Count(), 2);
}

TEST_F(CalcFileTest, AnotherReaderSeesDeflatedEntriesUtf8NamesAndTheIdentityPart) {
  FileCalc calc;
  const QString path = SaveLocal(calc);
  const QJsonArray view = PythonView(path);
  if (view.isEmpty()) {
    // On a build server a missing Python would silently drop this check, so there it fails instead
    // of being skipped.
    if (kvtest::IsCI()) FAIL() << "python3 is not available (./test.sh installs it)";
    GTEST_SKIP() << "python3 is not available";
  }
  EXPECT_EQ(NamesOf(view), (QStringList{QStringLiteral("Calculation.fel"), QStringLiteral("Calculation.xml"),
                                        QStringLiteral("Данные модели.bin")}));
  for (const QJsonValue& value : view) {
    const QJsonObject e = value.toObject();
    const QString name = e.value(QStringLiteral("name")).toString();
    // Method 8 is deflate in the ZIP format. The empty attributes and the names without a slash
    // checked next show plain entries at the top level.
    EXPECT_EQ(e.value(QStringLiteral("method")).toInt(), 8) << name.toStdString();
    EXPECT_EQ(e.value(QStringLiteral("attr")).toInteger(), 0) << name.toStdString();
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
  }
  // Bit 0x800 of the flags tells a reader that the name is UTF-8. Without it other programs would
  // decode the bytes in an old code page.
  EXPECT_TRUE(EntryOf(view, QStringLiteral("Данные модели.bin")).value(QStringLiteral("flags")).toInt() & 0x800)
      << "a Cyrillic name must carry the UTF-8 flag";
  EXPECT_EQ(QByteArray::fromBase64(EntryOf(view, QStringLiteral("Calculation.fel")).value(QStringLiteral("data")).toString().toLatin1()),
            LogBytes(*calc.EditLog()));
  EXPECT_EQ(QByteArray::fromBase64(EntryOf(view, QStringLiteral("Данные модели.bin")).value(QStringLiteral("data")).toString().toLatin1()),
            calc.Blob);

  const QJsonArray xml = EntryOf(view, QStringLiteral("Calculation.xml")).value(QStringLiteral("xml")).toArray();
  const QString ws = KvApplication()->WorkstationId();
  // The elements in document order. The containers have no text of their own, scid is empty for a
  // calculation made locally, and sctid is the model's file type code.
  const QJsonArray expected = {
      QJsonArray{"/RudodedFile", ""},
      QJsonArray{"/RudodedFile/FileInfo", ""},
      QJsonArray{"/RudodedFile/FileInfo/FileType", "TF_TEST"},
      QJsonArray{"/RudodedFile/FileInfo/Version", "1.0"},
      QJsonArray{"/RudodedFile/FileInfo/Creator", ""},
      QJsonArray{"/RudodedFile/FileInfo/Creator/cmid", ws},
      QJsonArray{"/RudodedFile/FileInfo/Creator/cuid", KvApplication()->UserId()},
      QJsonArray{"/RudodedFile/FileInfo/Creator/scid", ""},
      QJsonArray{"/RudodedFile/FileInfo/Creator/sctid", "42"},
      QJsonArray{"/RudodedFile/Params", ""},
      QJsonArray{"/RudodedFile/Params/Param", calc.Param},
  };
  EXPECT_EQ(xml, expected) << QJsonDocument(xml).toJson().toStdString();
}

TEST_F(CalcFileTest, ExportedServerCalculationHasNoLogAndTheCurrentCreator) {
  FileCalc calc;
  calc.SetID(QStringLiteral("7d0c1a55-1111-4222-8333-944455556666"));
  // With an id and not local, the calculation counts as one from the server, so the save writes
  // its id as the origin and adds no edit log.
  calc.SetIsLocal(false);
  calc.Param = QStringLiteral("сервер");
  const QString path = Path(QStringLiteral("export.kvtest"));
  calc.SaveToFile(path, false);
  EXPECT_EQ(calc.EditLog(), nullptr);

  const QJsonArray view = PythonView(path);
  // Only the look into the archive depends on Python. The part below reads the file with the
  // program's own code and runs in any case.
  if (!view.isEmpty()) {
    EXPECT_FALSE(NamesOf(view).contains(QStringLiteral("Calculation.fel")));
    const QJsonArray xml = EntryOf(view, QStringLiteral("Calculation.xml")).value(QStringLiteral("xml")).toArray();
    EXPECT_TRUE(xml.contains(QJsonArray{"/RudodedFile/FileInfo/Creator/scid", calc.ID()}));
    EXPECT_TRUE(xml.contains(QJsonArray{"/RudodedFile/FileInfo/Creator/cuid", KvApplication()->UserId()}));
    EXPECT_TRUE(xml.contains(QJsonArray{"/RudodedFile/FileInfo/Creator/cmid", KvApplication()->WorkstationId()}));
  }

  // read as a local calculation: the export's creator becomes its origin, with no periods
  FileCalc local;
  local.LoadFromFile(path);
  EXPECT_TRUE(local.IsLocal());
  // The scid written by the export comes back as the source id of the new local log.
  EXPECT_EQ(local.EditLog()->SourceCalcId, calc.ID());
  EXPECT_EQ(local.EditLog()->SourceFileType, 42);
  EXPECT_EQ(local.EditLog()->Count(), 0);
  EXPECT_EQ(TkvCalcFile::GetFileTypeOfFile(path), QStringLiteral("TF_TEST"));
}

// ---- failures of saving ---------------------------------------------------------------------

TEST_F(CalcFileTest, AFailedSaveKeepsTheFileThatWasThereAndLeavesNoStrayFiles) {
  FileCalc calc;
  const QString path = SaveLocal(calc);
  // The old bytes are kept to show that a failed save leaves the target untouched, not merely
  // present.
  const QByteArray before = FileBytes(path);
  ASSERT_FALSE(before.isEmpty());
  const int endWrites = calc.EndWriteCount;

  calc.FailWrite = true;
  calc.Param = QStringLiteral("новые данные");
  EXPECT_EQ(ErrorOf([&] { calc.SaveToFile(path, false); }), QStringLiteral("диск заполнен"));
  EXPECT_EQ(calc.EndWriteCount, endWrites + 1) << "the model's end of writing runs after a failure too";
  EXPECT_EQ(FileBytes(path), before);
  // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.kvtest")});

  // a failure with no file before leaves none
  const QString fresh = Path(QStringLiteral("fresh.kvtest"));
  // The target did not exist before, so after the failure there must be no partial archive under
  // its name.
  EXPECT_EQ(ErrorOf([&] { calc.SaveToFile(fresh, false); }), QStringLiteral("диск заполнен"));
  EXPECT_FALSE(QFile::exists(fresh));

  // a folder that does not exist: the library's error, nothing written
  calc.FailWrite = false;
  const QString nowhere = Path(QStringLiteral("нет/такой/папки.kvtest"));
  const QString message = ErrorOf([&] { calc.SaveToFile(nowhere, false); });
  EXPECT_NE(message, QStringLiteral("<no error>"));
  // The message has to name the path, because the failure comes from the library and the user
  // needs to know which file it was.
  EXPECT_TRUE(message.contains(nowhere)) << message.toStdString();
}

// Mended: a save killed midway left the library's temporary "<file>.XXXXXX", a partial
// archive, beside the file for good. Saving into the folder removes those, and nothing else.
TEST_F(CalcFileTest, SavingRemovesTheTemporariesOfSavesThatDied) {
  FileCalc calc;
  const QString path = SaveLocal(calc);
  const QByteArray whole = FileBytes(path);
  // Half of a whole archive stands for an interrupted save. The check that follows makes sure the
  // end-of-directory signature is missing, since its presence would make the file look like a
  // complete archive.
  const QByteArray partial = whole.left(whole.size() / 2);
  ASSERT_FALSE(partial.contains("PK\x05\x06"));
  SaveLocal(calc, QStringLiteral("b.kvtest"));
  // Two hours back is old enough to count as abandoned. The file listed with old = false keeps its
  // fresh time and must stay, though its name and contents fit.
  const QDateTime old = QDateTime::currentDateTime().addSecs(-2 * 60 * 60);
  struct Left {
    const char* name;
    QByteArray bytes;
    bool old;
    bool removed;
  } const files[] = {
      {"a.kvtest.Ab3xY9", partial, true, true},
      {"b.kvtest.q1W2e3", partial, true, true},  // of another calc file in the folder
      {"a.kvtest.backup", whole, true, false},   // a whole archive: the user's copy
      {"a.kvtest.Zz9zz9", partial, false, false},  // another save may be writing it
      {"c.kvtest.Ab3xY9", partial, true, false},   // of no file there
      {"a.kvtest.Ab3xY", partial, true, false},
      {"a.kvtest.Ab3xY97", partial, true, false},
      {"a.kvtest.Ab3x-9", partial, true, false},
      {"a.kvtest.Qq1Qq1", "not an archive", true, false},
      {"a.kvtest.Ee1Ee1", "", true, false},
      {"a.other.Ab3xY9", partial, true, false},
  };
  // The table varies one property at a time: a suffix that is not exactly six letters or digits, a
  // fresh time, contents that are not a partial archive, or no file of that base name. One such
  // difference is enough to keep the file.
  for (const Left& f : files) {
    const QString file = Path(QString::fromLatin1(f.name));
    PutFileBytes(file, f.bytes);
    if (f.old) {
      QFile touched(file);
      ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
      // The time is set after the contents are written, because writing would make it current
      // again.
      ASSERT_TRUE(touched.setFileTime(old, QFileDevice::FileModificationTime));
    }
  }
  // Gives "a.other.Ab3xY9" an existing base file with the contents of a calculation file. What
  // keeps that leftover is then the other extension and not a missing base.
  QFile::copy(path, Path(QStringLiteral("a.other")));
  calc.SaveToFile(path, false);
  for (const Left& f : files)
    EXPECT_EQ(QFile::exists(Path(QString::fromLatin1(f.name))), !f.removed) << f.name;
  EXPECT_EQ(FileBytes(Path(QStringLiteral("a.kvtest.backup"))), whole);
  // The save has already removed everything that qualifies, so a direct call finds nothing more.
  EXPECT_EQ(TkvCalcFile::RemoveStaleTemporaries(path), 0);
}

TEST_F(CalcFileTest, EntryOperationsNeedAnOpenFileAndSavingNeedsACalculation) {
  // Made without a calculation and not opened, so both preconditions can be tested on one object.
  TkvCalcFile file(nullptr);
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  TkvXMLDocument document;
  auto table = RowTable();
  const std::function<void()> calls[] = {
      [&] { file.AddStream(&buffer, QStringLiteral("a")); },
      [&] { file.ReadStream(QStringLiteral("a"), &buffer); },
      [&] { file.AddXML(&document, QStringLiteral("a")); },
      [&] { file.ReadXML(QStringLiteral("a")); },
      [&] { file.AddTable(table.get(), QStringLiteral("a")); },
      [&] { file.ReadTable(table.get(), QStringLiteral("a")); },
  };
  for (const auto& call : calls) EXPECT_EQ(ErrorOf(call), TkvCalcFile::sNotOpen);
  EXPECT_EQ(ErrorOf([&] { file.SaveToFile(Path(QStringLiteral("x"))); }), TkvCalcFile::sNoCalculation);
  // The missing calculation is noticed before the target is created.
  EXPECT_FALSE(QFile::exists(Path(QStringLiteral("x"))));
}

// ---- reading: the identity part and its errors ------------------------------------------------

QByteArray MainXml(const QString& fileInfo, const QString& root = QStringLiteral("RudodedFile")) {
  // The root name fills both the opening and the closing tag, so a case with another root is still
  // well-formed XML and fails only for its name.
  return QStringLiteral("<%1>%2<Params><Param>п</Param></Params></%1>").arg(root, fileInfo).toUtf8();
}

// A complete identity part. Cases derive damaged ones from it by replacing a piece, and they look
// for exact pieces such as ">3<" and ">1.0<", so those texts must stay unique here.
const QString kGoodInfo = QStringLiteral(
    "<FileInfo><FileType>TF_TEST</FileType><Version>1.0</Version>"
    "<Creator><cmid>ws</cmid><cuid>u</cuid><scid>s</scid><sctid>3</sctid></Creator></FileInfo>");

TEST_F(CalcFileTest, IdentityPartErrorsWithACalculationAndInTheTypeProbe) {
  const QString wrongRoot = Format(TkvCalcFile::sNotCalcFile, {QStringLiteral("Calculation.xml")});
  const QString badStructure = Format(TkvCalcFile::sBadStructure, {QStringLiteral("Calculation.xml")});
  // Every archive is read twice: by a calculation, which needs a matching identity part, and by
  // the type probe, which is more lenient. A wrong root, for example, is an error for the first
  // and just an empty type for the second.
  struct Case {
    const char* what;
    Entries entries;
    QString calcError;   // "" : read without error
    bool calcLoaded;     // state 5 afterwards
    QString probeError;  // "" : no error
    QString probeType;
  } const cases[] = {
      {"no identity part", {{QStringLiteral("other"), "x"}}, "", false, "", ""},
      {"empty identity part", {{TkvCalcFile::MainEntry, ""}}, "", false, "", ""},
      {"another root", {{TkvCalcFile::MainEntry, MainXml(kGoodInfo, QStringLiteral("Other"))}}, wrongRoot, false, "", ""},
      {"root in other case", {{TkvCalcFile::MainEntry, MainXml(kGoodInfo, QStringLiteral("rudodedfile"))}}, "", true, "",
       "TF_TEST"},
      {"no FileInfo", {{TkvCalcFile::MainEntry, MainXml(QString())}}, badStructure, false, "", ""},
      {"FileInfo in other case", {{TkvCalcFile::MainEntry, MainXml(QString(kGoodInfo).replace("FileInfo", "fileinfo"))}},
       badStructure, false, "", ""},
      {"no FileType", {{TkvCalcFile::MainEntry, MainXml(QStringLiteral("<FileInfo><Version>1.0</Version></FileInfo>"))}},
       TkvCalcFile::sNoFileType, false, TkvCalcFile::sNoFileType, ""},
      {"FileType of another model",
       {{TkvCalcFile::MainEntry, MainXml(QStringLiteral("<FileInfo><FileType>TF_CALC_FIELD</FileType></FileInfo>"))}},
       TkvCalcFile::sWrongFileType, false, "", "TF_CALC_FIELD"},
      {"FileType in other case",
       {{TkvCalcFile::MainEntry, MainXml(QStringLiteral("<FileInfo><filetype>tf_test</filetype></FileInfo>"))}}, "", true,
       "", "tf_test"},
      {"sctid not a number", {{TkvCalcFile::MainEntry, MainXml(QString(kGoodInfo).replace(">3<", ">три<"))}},
       "'три' не является целым числом", false, "", "TF_TEST"},
      // no newer file passes for an older one
      {"version out of range", {{TkvCalcFile::MainEntry, MainXml(QString(kGoodInfo).replace(">1.0<", ">65537.0<"))}},
       "Версия файла '65537.0' вне допустимых пределов (0..65535).", false,
       "Версия файла '65537.0' вне допустимых пределов (0..65535).", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = Path(QString::fromLatin1(c.what) + QStringLiteral(".kvtest"));
    WriteZip(path, c.entries);
    FileCalc calc;
    // Old data that must be gone after a failed read, so the check below also covers what the
    // calculation held before.
    calc.Param = QStringLiteral("старое");
    const QString error = ErrorOf([&] { calc.LoadFromFile(path); });
    if (c.calcError.isEmpty())
      EXPECT_EQ(error, QStringLiteral("<no error>"));
    else
      EXPECT_TRUE(error.contains(c.calcError)) << error.toStdString();
    EXPECT_EQ(calc.State(), c.calcLoaded ? csReady : csEmpty);
    // The end of reading runs exactly once, on success and on failure, and its flag tells the
    // model which of the two it was.
    EXPECT_EQ(calc.EndReadCount, 1);
    EXPECT_EQ(calc.LastEndLoad, c.calcLoaded);
    if (!c.calcLoaded)
      EXPECT_TRUE(calc.Param.isEmpty()) << "a failed read leaves nothing of the old or new data";
    else
      EXPECT_EQ(calc.Param, QStringLiteral("п"));

    // Tells a probe that returned an empty type from one that threw before assigning.
    QString type = QStringLiteral("<none>");
    EXPECT_EQ(ErrorOf([&] { type = TkvCalcFile::GetFileTypeOfFile(path); }),
              c.probeError.isEmpty() ? QStringLiteral("<no error>") : c.probeError);
    if (c.probeError.isEmpty()) {
      EXPECT_EQ(type, c.probeType);
    }
  }
}

// Mended: a valid identity part or table with a comment or a CDATA section was refused
// ("недопустимое имя "!--"").
TEST_F(CalcFileTest, CommentsCdataAndProcessingInstructionsLoad) {
  // The type is put together from a CDATA section and plain text: "TF_" and "TEST" give "TF_TEST",
  // with the comment dropped. The parameter's brackets and ampersand sit in CDATA and must come
  // through literally.
  const QByteArray main =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- saved by hand -->\n<?editor x?>\n<RudodedFile><!-- c -->"
      "<FileInfo><FileType><![CDATA[TF_]]>TEST<!-- c --></FileType><?p?><Version>1.0</Version></FileInfo>"
      "<Params><Param><![CDATA[<п & р>]]></Param></Params></RudodedFile>\n<!-- end -->\n";
  // The name comes in three pieces, "стр", "<&>" and "ока", and a processing instruction follows.
  // The row must hold them joined.
  const QByteArray table = "<RudodedTable><!-- rows --><Item><id>1</id><name>стр<![CDATA[<&>]]>ока<?p?></name></Item>"
                           "</RudodedTable>";
  const QString path = Path(QStringLiteral("markup.kvtest"));
  WriteZip(path, {{TkvCalcFile::MainEntry, main}, {QStringLiteral("rows.xml"), table}});
  EXPECT_EQ(TkvCalcFile::GetFileTypeOfFile(path), QStringLiteral("TF_TEST"));
  FileCalc calc;
  auto rows = RowTable();
  calc.BlobEntry = QStringLiteral("absent");
  // Entries can be read only while the file is open, so the table is read from the model's hook
  // during the load.
  calc.ExtraRead = [&](TkvCalcFile& file) { EXPECT_TRUE(file.ReadTable(rows.get(), QStringLiteral("rows.xml"))); };
  EXPECT_EQ(ErrorOf([&] { calc.LoadFromFile(path); }), QStringLiteral("<no error>"));
  EXPECT_EQ(calc.State(), csReady);
  EXPECT_EQ(calc.Param, QStringLiteral("<п & р>"));
  ASSERT_EQ(rows->GetCount(), 1);
  EXPECT_EQ(static_cast<TableRow*>(rows->GetItem(0))->Name, QStringLiteral("стр<&>ока"));
}

TEST_F(CalcFileTest, MalformedXmlOrNoArchiveRaiseInBothModes) {
  // Three stages of failure: a proper archive with unfinished XML, a file that has the ZIP
  // signature and nothing else of an archive, and a path that does not exist.
  const QString broken = Path(QStringLiteral("broken.kvtest"));
  WriteZip(broken, {{TkvCalcFile::MainEntry, "<RudodedFile><FileInfo>"}});
  const QString notZip = Path(QStringLiteral("plain.kvtest"));
  PutFileBytes(notZip, "PK\x03\x04 not really an archive");
  for (const QString& path : {broken, notZip, Path(QStringLiteral("missing.kvtest"))}) {
    SCOPED_TRACE(path.toStdString());
    FileCalc calc;
    const QString error = ErrorOf([&] { calc.LoadFromFile(path); });
    EXPECT_NE(error, QStringLiteral("<no error>"));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(calc.State(), csEmpty);
    EXPECT_NE(ErrorOf([&] { TkvCalcFile::GetFileTypeOfFile(path); }), QStringLiteral("<no error>"));
  }
}

// Every error the ZIP library can give reaches the user as a Russian sentence of the
// program's own, never as the library's English text ("Not a zip archive").
TEST_F(CalcFileTest, ZipLibraryErrorsAreToldInRussian) {
  const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
  QStringList seen;
  // Runs over the library's whole range of codes, success included, so a code that lacks a
  // sentence of its own shows up here.
  for (int code = ZIP_ER_OK; code <= ZIP_ER_CANCELLED; ++code) {
    SCOPED_TRACE(code);
    const QString text = KvZipErrorText(code);
    // "ZIP" is the one Latin word a sentence may contain, so it is taken out before the search.
    EXPECT_FALSE(QString(text).remove(QStringLiteral("ZIP")).contains(latin)) << text.toStdString();
    EXPECT_NE(text, LibraryZipText(code));
    EXPECT_FALSE(seen.contains(text)) << "one sentence for two errors: " << text.toStdString();
    seen << text;
  }
  // For a code the program does not know, the number itself must appear in the text.
  EXPECT_TRUE(KvZipErrorText(9999).contains(QStringLiteral("9999")));

  const struct {
    const char* bytes;
    // An empty file is reported like a text file, as something that is no archive.
    int code;
  } files[] = {{"this is a text file, not an archive", ZIP_ER_NOZIP}, {"", ZIP_ER_NOZIP}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.bytes);
    const QString path = Path(QStringLiteral("chosen.kvtest"));
    PutFileBytes(path, QByteArray(f.bytes));
    FileCalc calc;
    const QString error = ErrorOf([&] { calc.LoadFromFile(path); });
    EXPECT_TRUE(error.contains(KvZipErrorText(f.code))) << error.toStdString();
    EXPECT_FALSE(error.contains(LibraryZipText(f.code))) << error.toStdString();
    const QString typeError = ErrorOf([&] { TkvCalcFile::GetFileTypeOfFile(path); });
    EXPECT_FALSE(typeError.contains(LibraryZipText(f.code))) << typeError.toStdString();
  }
}

TEST_F(CalcFileTest, VersionAndCreatorAsRead) {
  // Compare is taken against 1.0: "2" gives 1, "1.x" falls back to 1.0 and gives 0, "1.1" gives 1.
  // A source type of -1 or a missing creator is replaced by the model's own type 42, and without a
  // creator the current user becomes the source.
  struct Case {
    const char* what;
    QString info;
    int compare;  // Version().Compare(1, 0)
    QString sourceUser;
    int sourceType;
  } const cases[] = {
      {"version 2", QStringLiteral("<FileInfo><FileType>TF_TEST</FileType><Version>2</Version>"
                                   "<Creator><cmid>w</cmid><cuid>u</cuid><scid/><sctid>5</sctid></Creator></FileInfo>"),
       1, "u", 5},
      {"version 1.x", QStringLiteral("<FileInfo><FileType>TF_TEST</FileType><Version>1.x</Version>"
                                     "<Creator><cmid>w</cmid><cuid>u</cuid><scid/><sctid>-1</sctid></Creator></FileInfo>"),
       0, "u", 42},
      {"no version, no creator", QStringLiteral("<FileInfo><FileType>TF_TEST</FileType></FileInfo>"), 0,
       KvApplication()->UserId(), 42},
      {"creator children in other case are not read",
       QStringLiteral("<FileInfo><FileType>TF_TEST</FileType><Version>1.1</Version>"
                      "<Creator><CMID>w</CMID><CUID>u</CUID><scid/><sctid>9</sctid></Creator></FileInfo>"),
       1, "", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = Path(QStringLiteral("v.kvtest"));
    WriteZip(path, {{TkvCalcFile::MainEntry, MainXml(c.info)}});
    FileCalc calc;
    calc.LoadFromFile(path);
    EXPECT_EQ(calc.SeenCompare, c.compare);
    EXPECT_EQ(calc.EditLog()->SourceUser, c.sourceUser);
    EXPECT_EQ(calc.EditLog()->SourceFileType, c.sourceType);
  }
}

// ---- reading: failures after the identity part ------------------------------------------------

TEST_F(CalcFileTest, AModelThatFailsHalfWayMakesTheLoadFail) {
  FileCalc calc;
  const QString path = SaveLocal(calc);
  FileCalc copy;
  // The failure comes after Blob has been read, so the empty Blob and Param checked below were
  // cleared and not just left unfilled.
  copy.FailRead = true;
  EXPECT_EQ(ErrorOf([&] { copy.LoadFromFile(path); }), QStringLiteral("таблица повреждена"));
  EXPECT_EQ(copy.State(), csEmpty);
  EXPECT_TRUE(copy.Param.isEmpty());
  EXPECT_TRUE(copy.Blob.isEmpty());
  // The end of the load is reported once although the load failed, with false as its result.
  EXPECT_EQ(copy.EndLoadCount, 1);
  EXPECT_FALSE(copy.LastEndLoad);
  EXPECT_FALSE(copy.IsLocal());
}

// Notes the calculation's own steps of a read that ran away from the thread that made it.
class HomeCalc : public FileCalc {
public:
  using FileCalc::FileCalc;
  // Taken when the object is constructed, so the calculation must be made on the thread that calls
  // LoadFromFile.
  const std::thread::id Home = std::this_thread::get_id();
  // Atomic because a misplaced step would count from the runner's thread.
  std::atomic<int> AwaySteps{0};

  void ClearData() override {
    Note();
    FileCalc::ClearData();
  }
  void BeginReadFile(TkvCalcFile* file) override {
    Note();
    FileCalc::BeginReadFile(file);
  }
  void EndReadFile(TkvCalcFile* file, bool ok) override {
    Note();
    FileCalc::EndReadFile(file, ok);
  }
  void EndLoad(bool success) override {
    Note();
    FileCalc::EndLoad(success);
  }

private:
  // Called before the base class step in each override, so a step on the wrong thread is counted
  // even if it then throws.
  void Note() {
    if (std::this_thread::get_id() != Home)
      ++AwaySteps;
  }
};

// The sizes of all the archive's entries.
uint64_t EntryBytes(const QString& path) {
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  EXPECT_NE(zip, nullptr);
  if (!zip)
    return 0;
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The size of the inflated data is added, which is the unit the progress is reported in.
    if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) == 0)
      total += stat.size;
  }
  // Closes the archive without writing anything back.
  zip_discard(zip);
  return total;
}

// A read whose entries a runner takes on a thread of its own (the wait form's): the
// calculation's start and finish of the read, with its state and editor, stay on the
// calling thread; the progress climbs in steps to all the archive holds; a model that
// fails on the runner's thread still fails the read and leaves nothing loaded.
TEST_F(CalcFileTest, ARunnerReadsTheEntriesOnItsThreadInStepsTheCalculationChangesOnlyHere) {
  FileCalc calc;
  calc.NewLocal();
  calc.Param = QStringLiteral("большой");
  // bytes that do not deflate, several read blocks long
  calc.Blob.resize(3 << 20);
  // A fixed seed makes the data the same in each run. The top byte of the state is used because
  // the low bits of such a generator repeat after a short period.
  uint32_t seed = 12345;
  for (char& b : calc.Blob) {
    seed = seed * 1103515245u + 12345u;
    b = char(seed >> 24);
  }
  const QString path = Path(QStringLiteral("большой.kvtest"));
  calc.SaveToFile(path, false);
  const uint64_t whole = EntryBytes(path);
  // The total also contains the identity part and the edit log, so it has to exceed the 3 MiB of
  // Blob.
  ASSERT_GT(whole, uint64_t(calc.Blob.size()));

  // An exception cannot leave a thread: it would end the program. It is carried over and thrown
  // again on the calling thread, where LoadFromFile expects the failure of its runner. The join
  // also means that the recorded steps can be read without a lock.
  const auto onThread = [](const std::function<void()>& read) {
    std::exception_ptr error;
    std::thread worker([&] {
      try {
        read();
      } catch (...) {
        error = std::current_exception();
      }
    });
    worker.join();
    if (error)
      std::rethrow_exception(error);
  };
  struct Case {
    const char* Name;
    bool Fail;
  };
  for (const Case c : {Case{"whole", false}, Case{"the model fails", true}}) {
    SCOPED_TRACE(c.Name);
    HomeCalc copy;
    copy.FailRead = c.Fail;
    // A default id belongs to no thread, so the first check below proves that the hook ran and the
    // second that it ran elsewhere.
    std::thread::id readOn;
    copy.ExtraRead = [&](TkvCalcFile&) { readOn = std::this_thread::get_id(); };
    std::vector<std::pair<uint64_t, uint64_t>> steps;
    std::unique_ptr<TkvCalcFile> file(copy.NewCalcFile());
    file->OnProgress = [&](uint64_t done, uint64_t total) { steps.emplace_back(done, total); };
    EXPECT_EQ(ErrorOf([&] { file->LoadFromFile(path, onThread); }),
              c.Fail ? QStringLiteral("таблица повреждена") : QStringLiteral("<no error>"));
    EXPECT_NE(readOn, std::thread::id());
    EXPECT_NE(readOn, std::this_thread::get_id());
    // The calculation's own steps stayed on this thread although the entries were read on another,
    // in the failing case as well.
    EXPECT_EQ(copy.AwaySteps.load(), 0);
    EXPECT_EQ(copy.BeginReadCount, 1);
    EXPECT_EQ(copy.EndReadCount, 1);
    EXPECT_EQ(copy.EndLoadCount, 1);
    EXPECT_EQ(copy.LastEndLoad, !c.Fail);
    EXPECT_EQ(copy.State(), c.Fail ? csEmpty : csReady);
    EXPECT_EQ(copy.Blob, c.Fail ? QByteArray() : calc.Blob);
    EXPECT_EQ(copy.Param, c.Fail ? QString() : calc.Param);
    ASSERT_GE(steps.size(), 4u);
    for (size_t k = 0; k < steps.size(); ++k) {
      // The total is known from the start and stays the same, and the progress grows strictly, so
      // a step is not reported twice.
      EXPECT_EQ(steps[k].second, whole) << k;
      if (k > 0)
        EXPECT_GT(steps[k].first, steps[k - 1].first) << k;
    }
    // The end is reached in both cases, since the failing model throws only after its entries have
    // been read.
    EXPECT_EQ(steps.back().first, whole);
  }
}

TEST_F(CalcFileTest, EditLogEntryDamagedOrForeign) {
  const QByteArray main = MainXml(kGoodInfo);
  TkvFileEditLog log;
  log.AddEntry(MakeItem(QStringLiteral("w"), QStringLiteral("u"), 1, 1.0, 2.0));
  QByteArray badMarker = LogBytes(log);
  // The last four bytes of the log are an end marker of ffffffff. Another value there must be
  // taken for damage.
  badMarker.chop(4);
  badMarker.append(QByteArray::fromHex("feffffff"));
  QByteArray otherVersion = LogBytes(log);
  // Byte 4 is the lowest byte of the version, just behind the four bytes of the tag. A log of
  // another version is passed over: the file loads and the log has no entries.
  otherVersion[4] = 2;
  // The good log has 60 bytes, a header of 16 and one entry of 44, so cutting it to 30 ends inside
  // the entry. Damage makes the whole load fail, while an empty entry counts as a log without
  // periods.
  struct Case {
    const char* what;
    QByteArray fel;
    bool loads;
    int entries;
  } const cases[] = {
      {"good", LogBytes(log), true, 1},
      {"wrong end marker", badMarker, false, 0},
      {"cut short", LogBytes(log).left(30), false, 0},
      {"another version", otherVersion, true, 0},
      {"empty", QByteArray(), true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = Path(QStringLiteral("log.kvtest"));
    WriteZip(path, {{TkvCalcFile::MainEntry, main}, {TkvCalcFile::EditLogEntry, c.fel}});
    FileCalc calc;
    const QString error = ErrorOf([&] { calc.LoadFromFile(path); });
    EXPECT_EQ(error, c.loads ? QStringLiteral("<no error>") : QStringLiteral("Ошибка чтения данных"));
    EXPECT_EQ(calc.State(), c.loads ? csReady : csEmpty);
    if (c.loads) {
      EXPECT_EQ(calc.EditLog()->Count(), c.entries);
    }
  }
}

TEST_F(CalcFileTest, DamagedArchivesOnlyEverRaise) {
  FileCalc calc;
  const QString path = SaveLocal(calc);
  const QByteArray good = FileBytes(path);
  const QString damaged = Path(QStringLiteral("damaged.kvtest"));
  int loaded = 0;
  // Every third position is tried twice, once with the byte changed and once with the file cut
  // there. Position 0 with a cut gives an empty file.
  for (qsizetype at = 0; at < good.size(); at += 3) {
    for (const bool cut : {false, true}) {
      QByteArray bytes = cut ? good.left(at) : good;
      if (!cut)
        bytes[at] = char(bytes[at] ^ 0x5A);
      PutFileBytes(damaged, bytes);
      FileCalc copy;
      try {
        copy.LoadFromFile(damaged);
        ++loaded;
        // whatever loads is whole: the model's entry came out exactly as written
        if (copy.State() == csReady && !copy.Blob.isEmpty()) {
          EXPECT_EQ(copy.Blob, calc.Blob) << "at " << at;
        }
      } catch (const Exception&) {
        // After an exception the calculation must not pass for loaded, wherever the damage lies.
        EXPECT_NE(copy.State(), csReady) << "at " << at;
      }
    }
  }
  EXPECT_GT(loaded, 0) << "some bytes (times, comments) carry no meaning";
}

// ---- entry operations -----------------------------------------------------------------------

TEST_F(CalcFileTest, StreamsTablesAndXmlEntriesRoundTrip) {
  auto full = NumberedRows(3);
  auto empty = RowTable();
  FileCalc calc;
  calc.NewLocal();
  // The entries are added from the model's hook, because they can be written only while the save
  // has the file open.
  calc.ExtraWrite = [&](TkvCalcFile& file) {
    file.AddTable(full.get(), QStringLiteral("full.xml"));
    // A table without rows is written as an entry of zero bytes, which the check at the end
    // confirms. It reads back as "nothing there", the same as an absent entry.
    file.AddTable(empty.get(), QStringLiteral("empty.xml"));
    TkvXMLDocument doc;
    doc.CreateRoot(QStringLiteral("Корень"))->AddTextChild(QStringLiteral("a"), QStringLiteral("б"));
    file.AddXML(&doc, QStringLiteral("doc.xml"));
    QBuffer tail;
    tail.setData("0123456789");
    tail.open(QIODevice::ReadOnly);
    // The stream is moved to position 4, so the entry holds "456789" and not the whole buffer.
    tail.seek(4);
    file.AddStream(&tail, QStringLiteral("tail.bin"));  // from the stream's position
  };
  const QString path = Path(QStringLiteral("entries.kvtest"));
  calc.SaveToFile(path, true);

  auto readFull = RowTable();
  auto untouched = RowTable();
  // One row as a witness: reading an empty or absent entry must leave the table as it was and not
  // clear it.
  static_cast<TableRow*>(untouched->AddItem())->Name = QStringLiteral("была");
  FileCalc copy;
  copy.ExtraRead = [&](TkvCalcFile& file) {
    EXPECT_TRUE(file.ReadTable(readFull.get(), QStringLiteral("full.xml")));
    EXPECT_FALSE(file.ReadTable(untouched.get(), QStringLiteral("empty.xml")));
    EXPECT_FALSE(file.ReadTable(untouched.get(), QStringLiteral("absent.xml")));
    std::unique_ptr<TkvXMLDocument> doc = file.ReadXML(QStringLiteral("doc.xml"));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Root()->Name(), QStringLiteral("Корень"));
    EXPECT_EQ(doc->Root()->GetChildText(QStringLiteral("a")), QStringLiteral("б"));
    EXPECT_EQ(file.ReadXML(QStringLiteral("empty.xml")), nullptr);
    EXPECT_EQ(file.ReadXML(QStringLiteral("absent.xml")), nullptr);

    QBuffer target;
    target.setData("XYZ");
    target.open(QIODevice::ReadWrite);
    // Reading appends at the target's position: "XYZ" and the entry's "456789" give "XYZ456789".
    // Afterwards the target is back at 0, ready to be read.
    target.seek(3);
    EXPECT_TRUE(file.ReadStream(QStringLiteral("tail.bin"), &target));
    EXPECT_EQ(target.data(), QByteArray("XYZ456789"));
    EXPECT_EQ(target.pos(), 0);
    EXPECT_FALSE(file.ReadStream(QStringLiteral("absent.bin"), &target));
    EXPECT_FALSE(file.ReadStream(QStringLiteral("TAIL.BIN"), &target)) << "names are exact";
  };
  copy.LoadFromFile(path);
  ASSERT_EQ(readFull->GetCount(), 3);
  EXPECT_EQ(static_cast<TableRow*>(readFull->GetItem(2))->Name, QStringLiteral("строка 2"));
  ASSERT_EQ(untouched->GetCount(), 1);
  EXPECT_EQ(static_cast<TableRow*>(untouched->GetItem(0))->Name, QStringLiteral("была"));

  const QJsonArray view = PythonView(path);
  if (!view.isEmpty()) {
    EXPECT_EQ(EntryOf(view, QStringLiteral("empty.xml")).value(QStringLiteral("size")).toInt(), 0);
    EXPECT_EQ(EntryOf(view, QStringLiteral("empty.xml")).value(QStringLiteral("method")).toInt(), 8);
  }
}

TEST_F(CalcFileTest, HighlyCompressibleDataIsNotMistakenForABomb) {
  FileCalc calc;
  calc.NewLocal();
  calc.Blob = QByteArray(24 * 1024 * 1024, '\0');
  const QString path = Path(QStringLiteral("zeros.kvtest"));
  calc.SaveToFile(path, true);
  // 24 MiB in less than 200 KiB is a ratio above 120 to 1. A limit based on the ratio alone would
  // refuse this honest file.
  EXPECT_LT(QFileInfo(path).size(), 200 * 1024);
  FileCalc copy;
  copy.LoadFromFile(path);
  EXPECT_EQ(copy.Blob.size(), calc.Blob.size());
  EXPECT_EQ(copy.Blob.count('\0'), calc.Blob.size());
}

TEST_F(CalcFileTest, DeclaredSizeThatDisagreesWithTheDataIsRefused) {
  // a stored entry whose sizes say 5 bytes while 10 are there, and the other way round
  for (const int declared : {5, 20}) {
    SCOPED_TRACE(declared);
    const QString path = Path(QStringLiteral("sizes.kvtest"));
    FileCalc calc;
    calc.NewLocal();
    calc.Blob = "0123456789";
    // A short ASCII name that is easy to find in the raw bytes.
    calc.BlobEntry = QStringLiteral("blob");
    calc.SaveToFile(path, true);
    QByteArray bytes = FileBytes(path);
    // patch the uncompressed size of "blob" in its local header and in the directory
    int patched = 0;
    // The name occurs in the local header, where it starts 30 bytes in, and in the central
    // directory, 46 bytes in. Stepping back by that much and checking the signature tells the two
    // apart from a chance match.
    for (qsizetype at = 0; (at = bytes.indexOf("blob", at)) >= 0; at += 4) {
      const bool local = bytes.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4);
      const bool central = bytes.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4);
      if (local) {
        // The size of the inflated data is a 32-bit little-endian number, at offset 22 of the
        // local header and offset 24 of the directory record.
        qToLittleEndian<quint32>(quint32(declared), bytes.data() + at - 30 + 22);
        ++patched;
      } else if (central) {
        qToLittleEndian<quint32>(quint32(declared), bytes.data() + at - 46 + 24);
        ++patched;
      }
    }
    // Both copies must be changed. With only one patched the file would be refused for the headers
    // disagreeing and not for the data.
    ASSERT_EQ(patched, 2);
    PutFileBytes(path, bytes);
    FileCalc copy;
    copy.BlobEntry = calc.BlobEntry;
    const QString error = ErrorOf([&] { copy.LoadFromFile(path); });
    EXPECT_NE(error, QStringLiteral("<no error>"));
    EXPECT_EQ(copy.State(), csEmpty);
    // The bytes that came out before the mismatch was noticed must not stay in the model.
    EXPECT_TRUE(copy.Blob.isEmpty()) << copy.Blob.toStdString();
  }
}

// ---- damaged files of any size ------------------------------------------------------------

// An entry's deflated data made by hand: `head`, then `count` pieces of `piece` bytes `fill`,
// then `tail`.
// Each piece is deflated once and flushed whole, so that it stands alone and is repeated:
// gigabytes take a few megabytes. The sizes the archive states may be other than the data's.
struct DeflatedEntry {
  // Data is the compressed form, while Size and Crc describe what it inflates to. Tests overwrite
  // Size to make an archive that states something else.
  QByteArray Data;
  uint64_t Size = 0;
  uint32_t Crc = 0;
  zip_int64_t Read = 0;  // the source's position while the archive is written
};

QByteArray DeflatePiece(const QByteArray& bytes, int flush) {
  z_stream z{};
  // A negative window size asks for raw deflate data without the zlib header and checksum, which
  // is the form a ZIP entry holds.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound is meant for a stream finished in one go. The 64 bytes more leave room for the
  // marker that a full flush adds.
  QByteArray out(qsizetype(deflateBound(&z, uLong(bytes.size()))) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  // The result differs with the flush mode, so only the error is ruled out. That the piece went in
  // whole is seen from the input left over.
  EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
  EXPECT_EQ(z.avail_in, 0u);
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

DeflatedEntry MakeRun(const QByteArray& head, char fill, qint64 count, qint64 piece = 1 << 20,
                      const QByteArray& tail = QByteArray()) {
  DeflatedEntry entry;
  const QByteArray bytes(piece, fill);
  // A full flush ends on a byte boundary and forgets what came before, so the compressed piece can
  // be repeated any number of times and still inflate correctly.
  const QByteArray deflated = DeflatePiece(bytes, Z_FULL_FLUSH);
  const uLong pieceCrc = crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size()));
  entry.Data = DeflatePiece(head, Z_FULL_FLUSH);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.constData()), uInt(head.size()));
  for (qint64 i = 0; i < count; ++i) {
    entry.Data += deflated;
    // Gives the checksum of two joined parts from their own checksums and the length of the
    // second. The gigabytes therefore need not exist anywhere to get their CRC.
    crc = crc32_combine(crc, pieceCrc, z_off_t(piece));
  }
  // Closes the stream with a final block, which is needed even when the tail is empty; without it
  // the data would count as cut off.
  entry.Data += DeflatePiece(tail, Z_FINISH);  // the last block
  crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(tail.constData()), uInt(tail.size())),
                      z_off_t(tail.size()));
  // A head of 30 bytes and 16 pieces of 1 MiB give 30 + 16 * 1048576 = 16777246 bytes.
  entry.Size = uint64_t(head.size()) + uint64_t(count) * uint64_t(piece) + uint64_t(tail.size());
  entry.Crc = uint32_t(crc);
  return entry;
}

// A source of data already deflated: the library copies it as it stands, with its stated
// sizes and checksum (Zip64 when they need it).
zip_int64_t DeflatedSource(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  // The library calls this with one command after another, and state is the entry given to
  // zip_source_function. The entry stays the caller's, so it has to live until zip_close has
  // returned.
  auto* entry = static_cast<DeflatedEntry*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // Opening starts from the beginning again, so a repeated read gets the same data.
      entry->Read = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Hands out what fits into the library's buffer, and 0 at the end of the data, which is how
      // the end is reported.
      const zip_int64_t n = std::min<zip_int64_t>(zip_int64_t(length), entry->Data.size() - entry->Read);
      std::memcpy(data, entry->Data.constData() + entry->Read, size_t(n));
      entry->Read += n;
      return n;
    }
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      // Stating the method and the compressed size tells the library that the data are deflated
      // already. Otherwise it would compress them a second time.
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      stat->size = entry->Size;
      stat->comp_size = zip_uint64_t(entry->Data.size());
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = entry->Crc;
      return sizeof(zip_stat_t);
    }
    // Lists the commands answered here. The list ends with -1, which the variadic call needs.
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_CLOSE:
    // Nothing to release, as the entry belongs to the caller.
    case ZIP_SOURCE_FREE:
      return 0;
    default:
      return -1;
  }
}

// A calculation file of the entries; it stays small however much they inflate to.
void WriteDeflatedEntries(const QString& path, const std::vector<std::pair<const char*, DeflatedEntry*>>& entries) {
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr);
  for (const auto& [name, entry] : entries) {
    // Only the pointer is stored here; the data are fetched while zip_close writes the archive.
    zip_source_t* source = zip_source_function(zip, &DeflatedSource, entry);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(zip, name, source, 0), 0);
  }
  ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// A calculation file whose identity part is the entry.
void WriteDeflatedMain(const QString& path, DeflatedEntry& main) { WriteDeflatedEntries(path, {{"Calculation.xml", &main}}); }

// Mended: a file of 4.7 MB whose identity part was an unfinished name, then a gigabyte of
// zeros, took minutes and gigabytes to refuse (in the explorer, on selecting it): the name
// was read whole, and after the error the rest was inflated to be checked.
TEST_F(CalcFileTest, DamagedFilesOfAnySizeAreRefusedAtOnce) {
  const QByteArray unfinished = "<RudodedFile><FileInfo><FileTy";
  // The pieces are 1 MiB, so 1024 of them make a GiB.
  constexpr qint64 kGiB = 1024;  // pieces of 1 MiB
  // The message gives the declared size in MiB: 20 GiB is 20 * 1024 = 20480.
  const QString tooLarge = Format(QStringLiteral("Элемент '%s' файла расчёта слишком велик (%d МБ)."),
                                  {TkvCalcFile::MainEntry, 20 * kGiB});
  // Two kinds of excess: data that really inflate to gigabytes after a damaged start, and small
  // data that merely claim to. A claim of 4 GiB for an otherwise whole document is refused with
  // 4096 in the message.
  struct Case {
    const char* what;
    QByteArray head;
    char fill;
    qint64 pieces;
    uint64_t claimed;  // 0: the data's own size
    QString error;     // "": any
  } const cases[] = {
      {"a name, then 1 GiB of zeros", unfinished, '\0', kGiB, 0, ""},
      {"a name, then 4 GiB of zeros", unfinished, '\0', 4 * kGiB, 0, ""},
      {"a name of 1 GiB", "<RudodedFile><", 'a', kGiB, 0, ""},
      {"an attribute name, then zeros", "<RudodedFile a", '\0', kGiB, 0, ""},
      {"an end tag's name of 1 GiB", "<RudodedFile></", 'a', kGiB, 0, ""},
      // far over what an identity part holds
      {"a whole document that claims 4 GiB", MainXml(kGoodInfo), ' ', 0, uint64_t(4) << 30,
       Format(QStringLiteral("Элемент '%s' файла расчёта слишком велик (%d МБ)."), {TkvCalcFile::MainEntry, 4 * kGiB})},
      {"zeros that claim 4 GiB", unfinished, '\0', 16, uint64_t(4) << 30, ""},
      {"an entry that claims 20 GiB", unfinished, '\0', 1, uint64_t(20) << 30, tooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeflatedEntry main = MakeRun(c.head, c.fill, c.pieces);
    if (c.claimed)
      main.Size = c.claimed;
    const QString path = Path(QStringLiteral("damaged.kvtest"));
    WriteDeflatedMain(path, main);
    // A piece of 1 MiB deflates to about 1 KiB, so even the 4 GiB case with its 4096 pieces stays
    // under 5 MiB.
    EXPECT_LT(QFileInfo(path).size(), 5 * 1024 * 1024);

    // as the explorer probes it, and as a calculation reads it
    const auto started = std::chrono::steady_clock::now();
    // Without a calculation the file object reads the identity part and nothing more, which is
    // what the type probe does.
    TkvCalcFile probe(nullptr);
    const QString probeError = ErrorOf([&] { probe.LoadFromFile(path); });
    const double probeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    FileCalc calc;
    const QString loadError = ErrorOf([&] { calc.LoadFromFile(path); });
    // Taken from the same start as the probe's time, so the limit below covers both reads
    // together.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const QString& error : {probeError, loadError}) {
      EXPECT_NE(error, QStringLiteral("<no error>"));
      if (!c.error.isEmpty()) {
        EXPECT_EQ(error, c.error);
      }
    }
    EXPECT_EQ(calc.State(), csEmpty);
    EXPECT_EQ(ErrorOf([&] { TkvCalcFile::GetFileTypeOfFile(path); }), probeError);
    // what the reader takes in pieces, not what the entry holds
    EXPECT_LT(probe.InflatedBytes(), uint64_t(16) << 20);
    // generous for a busy machine under the sanitizers; it was minutes
    EXPECT_LT(seconds, 5.0);
    std::printf("%s: probe %.3f s, both %.3f s, %llu bytes inflated, %s\n", c.what, probeSeconds, seconds,
                static_cast<unsigned long long>(probe.InflatedBytes()), probeError.left(60).toUtf8().constData());
  }
}

// Mended: a value or a text left open, then a gigabyte, was gathered up to the reader's
// 1 GiB token cap before the error (seconds and gigabytes, also in the explorer's probe),
// and blanks after an open text were inflated to the entry's end. The probe now stops at
// "FileInfo" whatever follows, and a load holds a token only up to the file's own cap and
// names the entry it refuses. Caps lowered here, so that a few MiB stand for the gigabytes.
TEST_F(CalcFileTest, DamagedTokensAreRefusedByTheProbeAndTheLoadWithinTheCaps) {
  // Each cap must be below the damage that should meet it: a token and the probe are cut at 1 MiB,
  // while the 16 and 64 MiB for whole entries stay above the 12 MiB run, so that the entry's size
  // is not what gets refused.
  const TkvCalcFile::TLimits limits = {.MainEntryBytes = int64_t(16) << 20,
                                       .XMLEntryBytes = int64_t(64) << 20,
                                       .StreamEntryBytes = TkvCalcFile::MaxEntryBytes,
                                       .TokenBytes = qint64(1) << 20,
                                       .ProbeBytes = qint64(1) << 20};
  constexpr qint64 kRun = 12;  // MiB after the damage
  // The identity part is complete up to the end of FileInfo. Damage after this point must not keep
  // the probe from reading the type.
  const QByteArray identity = "<RudodedFile>" + kGoodInfo.toUtf8();
  const QByteArray table = "<RudodedTable><Item><id>1</id>";
  const QString main = TkvCalcFile::MainEntry;
  const QString tokenTooLong = QStringLiteral("Элемент '%s' файла расчёта повреждён: фрагмент XML длиннее 1 МБ.");
  const QString noIdentity = QStringLiteral("Элемент '%s' файла расчёта повреждён: в первых 1 МБ нет сведений о файле.");
  // loadMiB bounds what the load inflates. It is 4 where the token cap of 1 MiB stops it early,
  // and 13 where blanks are folded and the reader goes on to the end of the 12 MiB.
  struct Case {
    const char* what;
    QByteArray head;
    char fill;
    bool inTable;       // the damage is in the table entry "big.xml", else in the identity part
    QString probeError;  // "": the type is read
    QString loadError;   // "": any error
    qint64 loadMiB;      // what the load inflates at most
  } const cases[] = {
      {"a value after FileInfo, then letters", identity + "<Params><Param k=\"", 'a', false, "", Format(tokenTooLong, {main}), 4},
      {"a value after FileInfo, then blanks", identity + "<Params><Param k=\"", ' ', false, "", Format(tokenTooLong, {main}), 4},
      {"a text after FileInfo, then letters", identity + "<Params><Param>п", 'a', false, "", Format(tokenTooLong, {main}), 4},
      {"a text after FileInfo, then blanks", identity + "<Params><Param>п", ' ', false, "", Format(tokenTooLong, {main}), 4},
      // blanks are padding until something else comes: folded, not held, up to the entry's cap
      {"an element after FileInfo, then blanks", identity + "<Params><Param>", ' ', false, "", "", kRun + 1},
      {"a value in FileInfo, then letters", "<RudodedFile><FileInfo><FileType k=\"", 'a', false, Format(noIdentity, {main}),
       Format(tokenTooLong, {main}), 4},
      {"a text in FileInfo, then letters", "<RudodedFile><FileInfo><FileType>TF_", 'a', false, Format(noIdentity, {main}),
       Format(tokenTooLong, {main}), 4},
      {"a text in FileInfo, then blanks", "<RudodedFile><FileInfo><FileType>TF_", ' ', false, Format(noIdentity, {main}),
       Format(tokenTooLong, {main}), 4},
      {"an element in FileInfo, then blanks", "<RudodedFile><FileInfo><FileType>", ' ', false, Format(noIdentity, {main}), "",
       kRun + 1},
      {"the table: a value, then letters", table + "<name k=\"", 'a', true, "", Format(tokenTooLong, {"big.xml"}), 4},
      {"the table: a value, then blanks", table + "<name k=\"", ' ', true, "", Format(tokenTooLong, {"big.xml"}), 4},
      {"the table: a text, then letters", table + "<name>x", 'a', true, "", Format(tokenTooLong, {"big.xml"}), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeflatedEntry damaged = MakeRun(c.head, c.fill, kRun);
    // No pieces follow, so this is just the valid document, deflated. It lets the load get past
    // the identity part and meet the damage in the table.
    DeflatedEntry good = MakeRun(MainXml(kGoodInfo), ' ', 0);
    const QString path = Path(QStringLiteral("damaged.kvtest"));
    if (c.inTable)
      WriteDeflatedEntries(path, {{"Calculation.xml", &good}, {"big.xml", &damaged}});
    else
      WriteDeflatedMain(path, damaged);

    TkvCalcFile probe(nullptr);
    probe.SetLimits(limits);
    const QString probeError = ErrorOf([&] { probe.LoadFromFile(path); });
    EXPECT_EQ(probeError, c.probeError.isEmpty() ? QStringLiteral("<no error>") : c.probeError);
    EXPECT_EQ(probe.FileType(), c.probeError.isEmpty() ? QStringLiteral("TF_TEST") : QString());
    // The probe's cap is 1 MiB. The second one leaves room for what the reader takes in ahead.
    EXPECT_LE(probe.InflatedBytes(), uint64_t(2) << 20) << "the probe reads no further than FileInfo";
    // the same with the program's own caps
    QString type;
    const QString ownError = ErrorOf([&] { type = TkvCalcFile::GetFileTypeOfFile(path); });
    // The program's caps differ from the lowered ones, and so may the numbers in the message. Only
    // success or failure is compared.
    EXPECT_EQ(ownError == QStringLiteral("<no error>"), c.probeError.isEmpty()) << ownError.toStdString();
    if (c.probeError.isEmpty()) {
      EXPECT_EQ(type, QStringLiteral("TF_TEST"));
    }

    FileCalc calc;
    auto table = RowTable();
    calc.BlobEntry = QStringLiteral("absent");
    // In the other cases there is no "big.xml", but their load fails in the identity part before
    // this hook runs.
    calc.ExtraRead = [&](TkvCalcFile& file) { file.ReadTable(table.get(), QStringLiteral("big.xml")); };
    // The file form is made directly rather than through the calculation's LoadFromFile, so that
    // the lowered caps can be set on it first.
    StubForm load(&calc);
    load.SetLimits(limits);
    const QString loadError = ErrorOf([&] { load.LoadFromFile(path); });
    // The cases without an exact message end in the parser: the blanks were read to the end and
    // the document is still unfinished.
    if (c.loadError.isEmpty())
      EXPECT_TRUE(loadError.startsWith(QStringLiteral("Ошибка разбора XML"))) << loadError.toStdString();
    else
      EXPECT_EQ(loadError, c.loadError);
    EXPECT_EQ(calc.State(), csEmpty);
    // Rows that were read before the damage must not stay in the table.
    EXPECT_EQ(table->GetCount(), 0);
    EXPECT_LE(load.InflatedBytes(), uint64_t(c.loadMiB) << 20);
  }
}

// Mended: an identity part of gigabytes of blanks was inflated whole; a load refuses one
// declared over the cap unread, naming it, and the type probe reads no more than it needs.
TEST_F(CalcFileTest, AnIdentityPartOverItsCapIsRefusedUnread) {
  // Starts from the default caps and lowers only the one for the identity part, so the refusal can
  // come from no other.
  TkvCalcFile::TLimits limits = TkvCalcFile::DefaultLimits;
  limits.MainEntryBytes = int64_t(8) << 20;
  // A valid document followed by 24 MiB of blanks, three times the cap of 8 MiB. The message names
  // the declared 24.
  DeflatedEntry blanks = MakeRun(MainXml(kGoodInfo), ' ', 24);
  const QString path = Path(QStringLiteral("padded.kvtest"));
  WriteDeflatedMain(path, blanks);
  const QString tooLarge = Format(QStringLiteral("Элемент '%s' файла расчёта слишком велик (%d МБ)."),
                                  {TkvCalcFile::MainEntry, 24});
  for (const bool probing : {false, true}) {
    SCOPED_TRACE(probing);
    FileCalc calc;
    // The same check must hold for a bare file object, as the probe uses it, and for one that
    // belongs to a calculation.
    std::unique_ptr<TkvCalcFile> file =
        probing ? std::make_unique<TkvCalcFile>(nullptr) : std::unique_ptr<TkvCalcFile>(new StubForm(&calc));
    file->SetLimits(limits);
    EXPECT_EQ(ErrorOf([&] { file->LoadFromFile(path); }), tooLarge);
    // Nothing was inflated, so the refusal rests on the declared size alone.
    EXPECT_EQ(file->InflatedBytes(), 0u);
  }
  // within the program's own cap the document is whole
  EXPECT_EQ(TkvCalcFile::GetFileTypeOfFile(path), QStringLiteral("TF_TEST"));
}

// ---- entries read as they are inflated ----------------------------------------------------

// Where an entry's compressed bytes lie in the archive, from its local header.
struct EntrySpan {
  qsizetype header = -1;  // the local header
  qsizetype data = -1;
  qsizetype size = 0;
};

// Walks the local headers by their signature. The name length stands at offset 26, the length of
// the extra field at 28 and the compressed size at 18. The data follow the 30 fixed bytes, the
// name and the extra field: "t.xml" without an extra field puts them at header + 35.
EntrySpan SpanOf(const QByteArray& zip, const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  for (qsizetype at = 0; (at = zip.indexOf(QByteArray("PK\x03\x04", 4), at)) >= 0; at += 4) {
    const auto* p = reinterpret_cast<const uchar*>(zip.constData() + at);
    const quint16 nameLength = qFromLittleEndian<quint16>(p + 26);
    // Also passes over a signature that occurs by chance in compressed data, since the name would
    // not match there.
    if (zip.mid(at + 30, nameLength) != utf8)
      continue;
    return {at, at + 30 + nameLength + qFromLittleEndian<quint16>(p + 28), qFromLittleEndian<quint32>(p + 18)};
  }
  // Header and data are -1 and the size is 0 when the entry is not found. Callers assert a minimum
  // size before using the span.
  return {};
}

// Patches a 32-bit field of the entry in its local header and in the directory.
void PatchHeaders(QByteArray& zip, const QString& name, int localOffset, int centralOffset, quint32 value) {
  const QByteArray utf8 = name.toUtf8();
  int patched = 0;
  for (qsizetype at = 0; (at = zip.indexOf(utf8, at)) >= 0; at += utf8.size()) {
    if (zip.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4)) {
      qToLittleEndian<quint32>(value, zip.data() + at - 30 + localOffset);
      ++patched;
    } else if (zip.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4)) {
      qToLittleEndian<quint32>(value, zip.data() + at - 46 + centralOffset);
      ++patched;
    }
  }
  // One hit in the local header and one in the directory. Another count means that the name was
  // not found, or that it also matched elsewhere.
  ASSERT_EQ(patched, 2) << name.toStdString();
}

QString ZipText(int code) { return KvZipErrorText(code); }

// With an empty reason this gives just the beginning of the message, which the tests use to accept
// any library error for the entry.
QString OpenFailed(const QString& name, const QString& why) {
  return QStringLiteral("Не удалось открыть файл расчёта '%1': %2").arg(name, why);
}

// A model file with a table, an XML part and a binary entry big enough to come in many pieces.
class EntryStreamTest : public CalcFileTest {
protected:
  void SetUp() override {
    CalcFileTest::SetUp();
    FRows = NumberedRows(300);
    FDoc.CreateRoot(QStringLiteral("Корень"))->AddTextChild(QStringLiteral("a"), QStringLiteral("б"));
    FCalc.NewLocal();
    // The odd 17 bytes keep the length from being a multiple of a read block, so the last piece is
    // a short one.
    FCalc.Blob.resize(3 * 1024 * 1024 + 17);
    uint32_t seed = 99;
    for (char& c : FCalc.Blob) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits of the seed are zero about once in 16 steps, and a zero byte is stored
      // then. The other bytes come from higher bits, so the entry compresses only a little and
      // stays large in the archive.
      c = (seed >> 28) ? char(seed >> 20) : '\0';
    }
    FCalc.ExtraWrite = [this](TkvCalcFile& file) {
      file.AddTable(FRows.get(), QStringLiteral("t.xml"));
      file.AddXML(&FDoc, QStringLiteral("d.xml"));
      QBuffer empty;
      // A stream without bytes makes an entry that exists but is empty, which reading must tell
      // apart from an absent one.
      empty.open(QIODevice::ReadOnly);
      file.AddStream(&empty, QStringLiteral("empty.bin"));
    };
    FPath = Path(QStringLiteral("entries.kvtest"));
    FCalc.SaveToFile(FPath, true);
    // The undamaged bytes. Each damaged file starts from a copy of them, so changes do not add up.
    FGood = FileBytes(FPath);
  }

  // Reads the file with the action as the model's last step; the load's own error if any.
  QString Read(const QString& path, const std::function<void(TkvCalcFile&)>& action) {
    // A new calculation for each read. Its Blob entry is named "absent", so the model does not
    // read the binary entry itself and leaves it to the action.
    FileCalc copy;
    copy.BlobEntry = QStringLiteral("absent");
    copy.ExtraRead = action;
    return ErrorOf([&] { copy.LoadFromFile(path); });
  }

  std::unique_ptr<TkvTable> FRows;
  TkvXMLDocument FDoc;
  FileCalc FCalc;
  QString FPath;
  QByteArray FGood;
};

TEST_F(EntryStreamTest, ReadsAnEntryInPiecesExactlyAsStored) {
  // Sizes below, at and beside usual block sizes, up to 1048579 bytes, so that pieces end at
  // different places inside the stream's own buffers.
  for (const qint64 piece : {qint64(1), qint64(7), qint64(4096), qint64(65537), qint64(1 << 20) + 3}) {
    SCOPED_TRACE(piece);
    QByteArray read;
    EXPECT_EQ(Read(FPath, [&](TkvCalcFile& file) {
      std::unique_ptr<TkvCalcEntryStream> entry = file.OpenEntry(FCalc.BlobEntry);
      ASSERT_NE(entry, nullptr);
      EXPECT_TRUE(entry->isSequential());
      EXPECT_EQ(entry->DeclaredSize(), FCalc.Blob.size());
      // The stream is sequential but knows its declared size, so bytesAvailable gives all that
      // remains. Inside the loop it must fall by exactly what was read.
      EXPECT_EQ(entry->bytesAvailable(), FCalc.Blob.size());
      EXPECT_FALSE(entry->atEnd());
      QByteArray chunk(piece, '\0');
      qint64 n;
      while ((n = entry->read(chunk.data(), piece)) > 0) {
        read.append(chunk.constData(), n);
        EXPECT_EQ(entry->bytesAvailable(), FCalc.Blob.size() - read.size());
      }
      // The end is reported as 0. A negative result would mean an error.
      EXPECT_EQ(n, 0);
      EXPECT_TRUE(entry->atEnd());
      EXPECT_EQ(entry->read(chunk.data(), piece), 0) << "the end stays the end";
      // Finish throws if the entry turned out damaged, so after a whole read it must stay silent.
      EXPECT_NO_THROW(entry->Finish());
    }), QStringLiteral("<no error>"));
    // Compared inside EXPECT_TRUE, so that a failure prints the length and not 3 MiB of bytes.
    EXPECT_TRUE(read == FCalc.Blob) << read.size();
  }

  // empty and absent entries, a peek before reading, and all of it through readAll
  EXPECT_EQ(Read(FPath, [&](TkvCalcFile& file) {
    EXPECT_EQ(file.OpenEntry(QStringLiteral("absent.bin")), nullptr);
    std::unique_ptr<TkvCalcEntryStream> empty = file.OpenEntry(QStringLiteral("empty.bin"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->bytesAvailable(), 0);
    EXPECT_TRUE(empty->atEnd());
    EXPECT_TRUE(empty->readAll().isEmpty());
    EXPECT_FALSE(empty->Failed());
    std::unique_ptr<TkvCalcEntryStream> blob = file.OpenEntry(FCalc.BlobEntry);
    // A peek must not use up the bytes: readAll below still returns the entry from its first byte.
    EXPECT_EQ(blob->peek(5), FCalc.Blob.left(5));
    EXPECT_TRUE(blob->readAll() == FCalc.Blob);
  }), QStringLiteral("<no error>"));
}

TEST_F(EntryStreamTest, AStreamKeptPastTheLoadFailsInsteadOfReadingAFreedArchive) {
  // Declared outside the read, so the stream outlives the file object and the archive it was
  // opened from.
  std::unique_ptr<TkvCalcEntryStream> kept;
  EXPECT_EQ(Read(FPath, [&](TkvCalcFile& file) {
    kept = file.OpenEntry(FCalc.BlobEntry);
    char first[10];
    EXPECT_EQ(kept->read(first, 10), 10);
  }), QStringLiteral("<no error>"));
  ASSERT_NE(kept, nullptr);
  char more[100000];
  // what Qt had buffered may still come; the archive's bytes do not
  while (kept->read(more, sizeof more) > 0) {
  }
  // The reading loop ends both at the end of data and on an error, so the flag is what tells that
  // the entry was not read to its end.
  EXPECT_TRUE(kept->Failed());
  EXPECT_EQ(ErrorOf([&] { kept->Check(); }), TkvCalcFile::sNotOpen);
}

// A table or an XML part read from a damaged entry raises the entry's error, never the
// parser's and never a result.
TEST_F(EntryStreamTest, DamagedTableAndXmlEntriesRaiseTheEntrysMessage) {
  // The table and the XML part go through the same damage. The function whole decides whether a
  // read that raised nothing gave the original contents.
  struct Reader {
    QString entry;
    std::function<void(TkvCalcFile&)> read;
    std::function<bool()> whole;  // what was read is what was written
  };
  auto table = RowTable();
  std::unique_ptr<TkvXMLDocument> doc;
  const Reader readers[] = {
      {QStringLiteral("t.xml"), [&](TkvCalcFile& file) { file.ReadTable(table.get(), QStringLiteral("t.xml")); },
       [&] {
         return table->GetCount() == FRows->GetCount() &&
                static_cast<TableRow*>(table->GetItem(299))->Name == QStringLiteral("строка 299");
       }},
      {QStringLiteral("d.xml"), [&](TkvCalcFile& file) { doc = file.ReadXML(QStringLiteral("d.xml")); },
       [&] { return doc && doc->Root()->GetChildText(QStringLiteral("a")) == QStringLiteral("б"); }},
  };
  const QString damaged = Path(QStringLiteral("damaged.kvtest"));
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.entry.toStdString());
    const QString badEntry = Format(TkvCalcFile::sBadEntry, {reader.entry});
    const EntrySpan span = SpanOf(FGood, reader.entry);
    // A found entry with enough data to damage; it also catches a span with default values.
    ASSERT_GT(span.size, 10);

    // the checksum of data that inflates well
    QByteArray bytes = FGood;
    // The complement of the stored checksum differs from it in every bit, so it cannot match. The
    // data themselves are untouched and inflate without an error, which leaves the checksum as the
    // only sign.
    PatchHeaders(bytes, reader.entry, 14, 16, ~qFromLittleEndian<quint32>(FGood.constData() + span.header + 14));
    PutFileBytes(damaged, bytes);
    EXPECT_EQ(Read(damaged, reader.read), OpenFailed(reader.entry, ZipText(ZIP_ER_CRC)));

    // declared sizes that disagree with the data, one byte either way
    const quint32 size = qFromLittleEndian<quint32>(FGood.constData() + span.header + 22);
    // A size too small by one leaves a byte over, and one too large leaves a byte missing. The
    // stream itself or the library may notice first, so either message is accepted.
    for (const quint32 declared : {size - 1, size + 1}) {
      bytes = FGood;
      PatchHeaders(bytes, reader.entry, 22, 24, declared);
      PutFileBytes(damaged, bytes);
      const QString error = Read(damaged, reader.read);
      EXPECT_TRUE(error == badEntry || error.startsWith(OpenFailed(reader.entry, QString())))
          << declared << " " << error.toStdString();
    }

    // any byte of the compressed data changed
    const qsizetype step = std::max<qsizetype>(1, span.size / 150);
    for (qsizetype at = span.data; at < span.data + span.size; at += step) {
      bytes = FGood;
      bytes[at] = char(bytes[at] ^ 0x24);
      PutFileBytes(damaged, bytes);
      // Both results are cleared first, so that what is found afterwards comes from this read.
      table->Close();
      doc.reset();
      const QString error = Read(damaged, reader.read);
      if (error == QStringLiteral("<no error>")) {
        // padding bits after the last block carry nothing
        ASSERT_TRUE(reader.whole()) << "at " << at - span.data;
        continue;
      }
      ASSERT_TRUE(error == badEntry || error.startsWith(OpenFailed(reader.entry, QString())))
          << "at " << at - span.data << ": " << error.toStdString();
      // Rows are parsed while the entry is still being inflated, so the damage may show up after
      // some are there. They have to be taken out again.
      ASSERT_EQ(table->GetCount(), 0) << "rows of a damaged entry are not kept";
    }
    // The undamaged file still reads whole, so the errors above came from the changed bytes.
    EXPECT_EQ(Read(FPath, reader.read), QStringLiteral("<no error>"));
    EXPECT_TRUE(reader.whole());
  }
}

// 2^32 - 1 in a size field means "the size is in the ZIP64 extra field"; an entry claiming it
// without that field is damaged, never "not found" for a file that is there.
TEST_F(EntryStreamTest, ASizeOfTwoToTheThirtySecondLessOneWithoutItsExtraFieldIsDamage) {
  const QString damaged = Path(QStringLiteral("zip64.kvtest"));
  struct TCase {
    const char* Name;
    int Local;
    int Central;
  } cases[] = {{"compressed size", 18, 20}, {"size", 22, 24}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QByteArray bytes = FGood;
    PatchHeaders(bytes, FCalc.BlobEntry, c.Local, c.Central, 0xFFFFFFFFu);
    PutFileBytes(damaged, bytes);
    // The error may come from opening the entry or from Finish; Read returns whichever was raised.
    const QString error = Read(damaged, [&](TkvCalcFile& file) { file.OpenEntry(FCalc.BlobEntry)->Finish(); });
    EXPECT_FALSE(error.contains(ZipText(ZIP_ER_NOENT))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("повреждён"))) << error.toStdString();
  }
}

// Blanks between the rows, which the reader drops: an entry of any size costs little to make
// (deflated by hand, a piece of blanks repeated) and its rows are all that is kept.
TEST_F(CalcFileTest, TableEntriesOfAnySizeAreReadFromTheInflatingStream) {
  auto rows = NumberedRows(3);
  QBuffer xml;
  xml.open(QIODevice::ReadWrite);
  rows->SaveToXMLStream(&xml);
  const QByteArray& text = xml.data();
  // The start of the second row: the search begins one character after the first "<Item". The
  // blanks go in between, with row one before them and the other two after.
  const qsizetype split = text.indexOf("<Item", text.indexOf("<Item") + 1);
  ASSERT_GT(split, 0);
  const QByteArray head = text.left(split), tail = text.mid(split);

  // 1 MiB and just over the 1 GiB the whole-entry reading allowed
  for (const int mebibytes : {1, 1025}) {
    SCOPED_TRACE(mebibytes);
    const auto started = std::chrono::steady_clock::now();
    const QString path = Path(QStringLiteral("big.kvtest"));
    DeflatedEntry main = MakeRun(MainXml(kGoodInfo), ' ', 0);
    DeflatedEntry big = MakeRun(head, ' ', mebibytes, 1 << 20, tail);
    // Makes sure the stated size is the real one, so a refusal could not be blamed on a wrong
    // header.
    ASSERT_EQ(big.Size, uint64_t(head.size() + tail.size()) + (uint64_t(mebibytes) << 20));
    WriteDeflatedEntries(path, {{"Calculation.xml", &main}, {"big.xml", &big}});
    // 1025 pieces of about 1 KiB each, so the archive stays small although the entry inflates to
    // more than a GiB.
    EXPECT_LT(QFileInfo(path).size(), 16 * 1024 * 1024);

    auto read = RowTable();
    FileCalc calc;
    calc.BlobEntry = QStringLiteral("absent");
    calc.ExtraRead = [&](TkvCalcFile& file) { EXPECT_TRUE(file.ReadTable(read.get(), QStringLiteral("big.xml"))); };
    EXPECT_EQ(ErrorOf([&] { calc.LoadFromFile(path); }), QStringLiteral("<no error>"));
    // The row count and the last row's name show that reading went on past the blanks to the rows
    // behind them.
    ASSERT_EQ(read->GetCount(), 3);
    EXPECT_EQ(static_cast<TableRow*>(read->GetItem(2))->Name, QStringLiteral("строка 2"));
    std::printf("%d MiB of blanks: %.1f s\n", mebibytes,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
}

// ---- the edit log's own form ----------------------------------------------------------------

TEST(CalcEditLogStream, WritesTheDocumentedBytes) {
  TkvFileEditLog log;
  // The source fields are not part of this form, so setting one must not change the bytes.
  log.SourceUser = QStringLiteral("не в этой записи");
  // Four fields of four bytes make up the whole of an empty log. The last is the number of
  // entries, which turns to 1 below.
  EXPECT_EQ(LogBytes(log), QByteArray::fromHex("4646454c" "01000000" "00000000" "00000000"));
  log.AddEntry(MakeItem(QStringLiteral("w"), QStringLiteral("юз"), 3, 1.5, -2.0));
  // Text is UTF-16 with the low byte first, behind its length in characters: "юз" has length 2 and
  // the four bytes 4e 04 37 04. The times are little-endian doubles, 1.5 ending in f83f and -2.0
  // in 00c0.
  EXPECT_EQ(LogBytes(log), QByteArray::fromHex("4646454c" "01000000" "00000000" "01000000"
                                               "03000000" "01000000" "7700"
                                               "03000000" "02000000" "4e043704"
                                               "03000000"
                                               "000000000000f83f"
                                               "00000000000000c0"
                                               "ffffffff"));
}

TEST(CalcEditLogStream, LoadReplacesAndDamageLeavesNoEntries) {
  TkvFileEditLog source;
  source.AddEntry(MakeItem(QStringLiteral("w1"), QStringLiteral("u1"), 3, 10.0, 11.0));
  source.AddEntry(MakeItem(QStringLiteral("w2"), QStringLiteral("u2"), 8, 12.0, 13.5));
  const QByteArray good = LogBytes(source);

  TkvFileEditLog log;
  // The second pass loads into a log that already has two entries, so it shows that loading
  // replaces them.
  for (int i = 0; i < 2; ++i) {
    QBuffer buffer;
    buffer.setData(good);
    buffer.open(QIODevice::ReadOnly);
    log.LoadFromStream(&buffer);
  }
  ASSERT_EQ(log.Count(), 2) << "loading twice gives the same entries, not twice as many";
  EXPECT_EQ(LogBytes(log), good);

  QByteArray hugeCount = good;
  // Offset 12 is the number of entries, the fourth field of the header.
  qToLittleEndian<qint32>(0x7fffffff, hugeCount.data() + 12);
  QByteArray hugeText = good;
  // Offset 20 is the length of the first text. A length far beyond the data has to end in the
  // reading error.
  qToLittleEndian<qint32>(0x3fffffff, hugeText.data() + 20);
  QByteArray negative = good;
  qToLittleEndian<qint32>(-1, negative.data() + 12);
  // A foreign or cut-off tag means that this is no log, which raises nothing. Damage behind a good
  // tag raises. In both situations no entries are left.
  struct Case {
    const char* what;
    QByteArray bytes;
    bool raises;
  } const cases[] = {
      {"huge count", hugeCount, true}, {"huge text", hugeText, true},     {"negative count", negative, true},
      {"cut", good.left(good.size() - 1), true}, {"other tag", "XXXX" + good.mid(4), false}, {"short tag", good.left(3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QBuffer buffer;
    buffer.setData(c.bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(ErrorOf([&] { log.LoadFromStream(&buffer); }),
              c.raises ? QStringLiteral("Ошибка чтения данных") : QStringLiteral("<no error>"));
    // The log still holds two entries when the first case runs, so the damaged data must have
    // cleared them.
    EXPECT_EQ(log.Count(), 0);
  }
}

TEST(CalcEditLogServer, StatementsFollowTheLogAndTheCalculation) {
  FileCalc calc;
  TkvFileEditLog log;
  EXPECT_TRUE(log.MakeServerSQL(nullptr).isEmpty());
  log.SourceFileType = 5;
  calc.SetID(QStringLiteral("7d0c1a55-1111-4222-8333-944455556666"));
  EXPECT_TRUE(log.MakeServerSQL(&calc).isEmpty()) << "an empty log is not sent, whatever its file type";
  // An origin is enough for a statement even without periods. The file type alone was not.
  log.SourceWorkstation = QStringLiteral("ws");
  QStringList lines = log.MakeServerSQL(&calc).split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SELECT sh_computing.fn_sys_user_calc_files_i(")));
  log.AddEntry(MakeItem(QStringLiteral("w"), QStringLiteral("u"), 3, 45000.0, 45000.5));
  log.AddEntry(MakeItem(QStringLiteral("w"), QStringLiteral("u"), 3, 45001.0, 45001.5));
  lines = log.MakeServerSQL(&calc).split(QLatin1Char('\n'));
  // One statement for the origin and one for each of the two periods.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("SELECT sh_computing.fn_sys_user_calc_files_hist_i(")));
  calc.SetID(QString());
  // The statements refer to the calculation by its id, so without one nothing can be sent.
  EXPECT_TRUE(log.MakeServerSQL(&calc).isEmpty());
}

// A test model whose save sends the edit log, as the field model's does.
class LoggingModel : public kvtest::TkvTestCalcModel {
public:
  using TkvTestCalcModel::TkvTestCalcModel;
  // The log is sent after the model's own data, as part of the same save.
  void SaveData(TkvQuery* query) override {
    TkvTestCalcModel::SaveData(query);
    LogSave();
  }
};

class CalcEditLogServerTest : public kvtest::CalcServerTest {};

TEST_F(CalcEditLogServerTest, SavingALocalCalculationRecordsOriginAndPeriodsOnce) {
  // A calculation is released through its own Free function, so the pointer carries that deleter
  // instead of a plain delete.
  std::unique_ptr<LoggingModel, kvtest::TkvCalcFree> calc(new LoggingModel(nullptr, FSchema));
  calc->SetConnection(FConnection.get());
  calc->NewLocal();
  calc->SetName(QStringLiteral("из файла"));
  // Makes the local calculation look like one that was exported from the server, with this id as
  // its origin.
  calc->EditLog()->SourceCalcId = QStringLiteral("5f0c1a55-1111-4222-8333-944455556666");
  calc->EditLog()->AddEntry(MakeItem(QStringLiteral("ws-1"), FUser, 99, 45000.25, 45000.5));
  calc->EditLog()->AddEntry(MakeItem(QStringLiteral("ws-2"), FUser, 99, 45001.25, 45001.75));
  // Saved twice, so that the queries below would show a repeated origin or doubled periods.
  for (int i = 0; i < 2; ++i) {
    calc->Save(false);
    ASSERT_TRUE(calc->SaveResult().Error.isEmpty()) << calc->SaveResult().Error.toStdString();
  }
  const QString id = calc->ID();
  // The last column compares the two computer ids and comes out as "t", since the calculation was
  // made on this workstation.
  EXPECT_EQ(Sql(QStringLiteral("SELECT concat_ws('|', id_calc_source, id_user, id_user_source, type_file, "
                               "type_file_source, id_computer = id_computer_source) "
                               "FROM sh_computing.tbl_sys_user_calc_files WHERE id_calc = '%1'")
                    .arg(id)),
            QStringLiteral("5f0c1a55-1111-4222-8333-944455556666|%1|%1|99|99|t").arg(FUser).toStdString());
  // The day fractions arrive as times: 45000.25 as 06:00 and 45000.5 as 12:00 on March 15,
  // 45001.75 as 18:00 on March 16. Four periods here instead of two would mean that the second
  // save sent them again.
  EXPECT_EQ(Sql(QStringLiteral("SELECT string_agg(concat_ws('|', id_computer, type_file, time_start, time_end), ';' "
                               "ORDER BY time_start) FROM sh_computing.tbl_sys_user_calc_files_hist "
                               "WHERE id_calc = '%1'")
                    .arg(id)),
            "ws-1|99|2023-03-15 06:00:00|2023-03-15 12:00:00;ws-2|99|2023-03-16 06:00:00|2023-03-16 18:00:00");

  // a calculation loaded from the server has no log and sends nothing
  std::unique_ptr<LoggingModel, kvtest::TkvCalcFree> server(new LoggingModel(nullptr, FSchema));
  server->SetConnection(FConnection.get());
  // A calculation made on the server has no edit log. LogSave still runs for it in SaveData, so it
  // has to cope with that and send nothing.
  server->NewOnServer();
  server->SetName(QStringLiteral("серверный"));
  server->Save(false);
  ASSERT_TRUE(server->SaveResult().Error.isEmpty()) << server->SaveResult().Error.toStdString();
  EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM sh_computing.tbl_sys_user_calc_files WHERE id_calc = '%1'")
                    .arg(server->ID())),
            "0");
}

}  // namespace calcfile_test
