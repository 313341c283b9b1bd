// A calculation's cache stream, its entries in the settings cache, and the calls a local
// calculation file makes into it while reading and writing.

#include "calc/kv_calccache.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "calc/kv_calceditlog.h"
#include "calc/kv_calcfile.h"
#include "core/kv_cache.h"
#include "kv_calcstub.h"

namespace kv_calccache_test {

using kvtest::TkvCalcStub;

// The own entry of a calculation filled by FillCalc: the 13-byte block, six texts, the
// stub's model part.
const QByteArray ExpectedStream = QByteArray::fromHex(
    "d3c1dfaf"                          // magic
    "01000000"                          // version
    "00"                                // not new
    "07000000"                          // status 7
    "03000000" "02000000" "61006200"    // id "ab"
    "03000000" "01000000" "7300"        // data stamp "s"
    "03000000" "01000000" "7200"        // results stamp "r"
    "03000000" "01000000" "7000"        // parent "p"
    "03000000" "01000000" "4e00"        // name "N"
    "03000000" "00000000"               // description ""
    "03000000" "01000000" "7800");      // model part "x"

// Sets the values that ExpectedStream spells out. The description is not set, so its count there
// is 0. The stamps "s" and "r" are the ones Target also carries, which lets a stream of this
// calculation pass the stamp check.
void FillCalc(TkvCalcStub& calc) {
  calc.SetIsNew(false);
  calc.SetStatus(kvInt(7));
  calc.SetID(QStringLiteral("ab"));
  TCalcChangeDateTime stamps;
  stamps.Calc = QStringLiteral("s");
  stamps.Results = QStringLiteral("r");
  calc.SetStamps(stamps);
  calc.SetParentID(QStringLiteral("p"));
  calc.SetName(QStringLiteral("N"));
  calc.Param = QStringLiteral("x");
}

// Gives all bytes that the calculation writes, whatever the buffer's position is afterwards. For a
// calculation from FillCalc that is 83 bytes: 13 for the block, 60 for the six texts and 10 for
// the model part.
QByteArray StreamOf(TkvCalcStub& calc) {
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  calc.SaveToCacheStream(&buffer);
  return buffer.data();
}

// A calculation that must take a stream or refuse it untouched.
struct Target {
  TkvCalcStub Calc;
  Target() {
    // Name, parent and status differ from those of FillCalc, so any field taken over from a
    // refused stream shows up. The stamps are equal to its stamps and the id stays unset, so an
    // undamaged stream is accepted unless a test changes one of them.
    Calc.SetName(QStringLiteral("старое"));
    Calc.SetParentID(QStringLiteral("old-parent"));
    Calc.SetStatus(kvInt(0));
    TCalcChangeDateTime stamps;
    stamps.Calc = QStringLiteral("s");
    stamps.Results = QStringLiteral("r");
    Calc.SetStamps(stamps);
  }
  // Returns the calculation's own answer and lets its exceptions through, since the tests tell a
  // refusal (false) from a read error (exception).
  bool Load(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return Calc.LoadFromCacheStream(&buffer);
  }
  // The id and the stamps are not compared here, because some cases change them on purpose before
  // loading.
  void ExpectUntouched() const {
    EXPECT_EQ(Calc.Name(), QStringLiteral("старое"));
    EXPECT_EQ(Calc.ParentID(), QStringLiteral("old-parent"));
    EXPECT_EQ(Calc.StatusValue(), 0);
    EXPECT_TRUE(Calc.IsNew());
    EXPECT_TRUE(Calc.Param.isEmpty());
  }
};

// ---- the stream ------------------------------------------------------------------------------

TEST(CalcCacheStream, WritesTheDocumentedBytes) {
  // Compared as hex text, so that a failure prints readable bytes.
  TkvCalcStub calc;
  FillCalc(calc);
  EXPECT_EQ(StreamOf(calc).toHex(), ExpectedStream.toHex());
}

TEST(CalcCacheStream, RoundTripFillsACalculationWithoutAnIdOrWithTheSameId) {
  TkvCalcStub source;
  FillCalc(source);
  // FillCalc leaves the description empty, so a non-Latin text is set here to carry real
  // characters through the stream.
  source.SetDescription(QStringLiteral("описание"));
  const QByteArray data = StreamOf(source);
  // The two ids the stream must accept: none at all, and the one it was saved under.
  for (const QString& ownId : {QString(), QStringLiteral("ab")}) {
    Target target;
    target.Calc.SetID(ownId);
    ASSERT_TRUE(target.Load(data));
    EXPECT_EQ(target.Calc.ID(), QStringLiteral("ab"));  // a calculation without an id takes the stored one
    EXPECT_FALSE(target.Calc.IsNew());
    EXPECT_EQ(target.Calc.StatusValue(), 7);
    EXPECT_EQ(target.Calc.ParentID(), QStringLiteral("p"));
    EXPECT_EQ(target.Calc.Name(), QStringLiteral("N"));
    EXPECT_EQ(target.Calc.Description(), QStringLiteral("описание"));
    EXPECT_EQ(target.Calc.Param, QStringLiteral("x"));
  }
}

TEST(CalcCacheStream, RefusesAnotherSignatureIdOrStampAndChangesNothing) {
  TkvCalcStub source;
  FillCalc(source);
  const QByteArray good = StreamOf(source);
  struct Case {
    const char* what;
    // A case may spoil the bytes, the target or both; each gets a fresh copy of the good stream
    // and a new target, so the cases do not add up.
    std::function<void(QByteArray&, Target&)> spoil;
  } cases[] = {
      {"magic", [](QByteArray& d, Target&) { d[0] = '\x00'; }},
      {"version", [](QByteArray& d, Target&) { d[4] = '\x02'; }},
      {"other id", [](QByteArray&, Target& t) { t.Calc.SetID(QStringLiteral("zz")); }},
      {"data stamp", [](QByteArray&, Target& t) {
         // Only one stamp is changed and the other still matches, so the refusal can come from
         // this stamp alone.
         TCalcChangeDateTime s = t.Calc.Stamps();
         s.Calc = QStringLiteral("s2");
         t.Calc.SetStamps(s);
       }},
      {"results stamp", [](QByteArray&, Target& t) {
         TCalcChangeDateTime s = t.Calc.Stamps();
         // The target's stamp is now empty while the stream holds "r". An empty stamp is a
         // mismatch here, unlike the empty stamp asked for with a named entry, which accepts any.
         s.Results.clear();
         t.Calc.SetStamps(s);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QByteArray data = good;
    Target target;
    c.spoil(data, target);
    EXPECT_FALSE(target.Load(data));
    target.ExpectUntouched();
  }
}

TEST(CalcCacheStream, ACutStreamRaisesTheReadErrorAndChangesNothing) {
  TkvCalcStub source;
  FillCalc(source);
  const QByteArray good = StreamOf(source);
  // The model part "x" takes four leading bytes, a four-byte count and one two-byte character, 10
  // bytes in all.
  const int modelPart = 4 + 4 + 2;
  // The cuts fall before the first byte, after the signature, inside the 13-byte block, right
  // after it, inside the id's count (bytes 17 to 20) and inside the data stamp. The last is 83 -
  // 10 - 1 = 72, which drops the final byte of the description's count, so even the last text
  // before the model part must be read before anything is changed.
  for (int length : {0, 4, 12, 13, 20, 30, static_cast<int>(good.size()) - modelPart - 1}) {
    SCOPED_TRACE(length);
    Target target;
    try {
      target.Load(good.left(length));
      // Reached when Load returns at all. Without this line a plain false would pass for the
      // expected error.
      ADD_FAILURE() << "a cut stream was read";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Ошибка чтения данных"));
    }
    target.ExpectUntouched();
  }
}

// Damaged bytes from a local file: the reader answers, refuses or raises the read error,
// and never trusts a count it cannot back with bytes.
TEST(CalcCacheStream, DamagedBytesOnlyEverRaiseTheReadError) {
  TkvCalcStub source;
  FillCalc(source);
  const QByteArray good = StreamOf(source);
  QByteArray hugeCount = good;
  // The 13-byte block and the id's four leading bytes come first, so its count starts at byte 17,
  // lowest byte first. The four bytes set here make it 0x7fffffff.
  hugeCount[17] = '\xff';  // the id's count: about 2^31 units that are not there
  hugeCount[18] = '\xff';
  hugeCount[19] = '\xff';
  hugeCount[20] = '\x7f';
  std::vector<QByteArray> inputs{hugeCount};
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 random(20240301);
  for (int i = 0; i < 3000; ++i) {
    QByteArray data = good;
    // One to four bytes are overwritten. A new byte may equal the old one or hit the same place
    // twice, so some inputs stay valid.
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f)
      data[static_cast<int>(random() % data.size())] = static_cast<char>(random() % 256);
    // About a third of the inputs are also shortened, to between 0 and 82 bytes.
    if (random() % 3 == 0)
      data.truncate(static_cast<int>(random() % data.size()));
    inputs.push_back(data);
  }
  for (const QByteArray& data : inputs) {
    Target target;
    try {
      // The answer is ignored on purpose: a changed character in the name, for example, still
      // leaves a readable stream. Only the kind and the text of an error are judged, and an
      // exception of another type fails the test by leaving it.
      target.Load(data);
    } catch (const Exception& e) {
      ASSERT_EQ(e.Message(), QStringLiteral("Ошибка чтения данных")) << data.toHex().toStdString();
    }
  }
}

TEST(CalcCacheStream, CacheFileRoundTripAndAMissingFile) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("calc.cache"));
  TkvCalcStub source;
  FillCalc(source);
  source.SaveToCacheFile(name);

  Target target;
  // A file that is not there is an ordinary false, not an error, and the same target can load the
  // real file afterwards.
  EXPECT_FALSE(target.Calc.LoadFromCacheFile(dir.filePath(QStringLiteral("none.cache"))));
  target.ExpectUntouched();
  ASSERT_TRUE(target.Calc.LoadFromCacheFile(name));
  EXPECT_EQ(target.Calc.Param, QStringLiteral("x"));
}

// ---- entries in the settings cache --------------------------------------------------------------

class CalcCacheEntryTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal check that fails in SetUp keeps the test body from running, so no test works with a
    // cache that is switched off.
    ASSERT_TRUE(FDir.isValid());
    FCache.SetWorkPath(FDir.path());
    ASSERT_TRUE(FCache.Enabled());
    FillCalc(FCalc);
    FCalc.SetCache(&FCache);
  }
  std::unique_ptr<QIODevice> Entry(const QString& name, const QString& stamp) {
    return FCalc.LoadCacheEntry(name, stamp);
  }

  // Members are destroyed from the last to the first: the calculation goes before the cache it
  // points to, and the cache before the folder it works in.
  QTemporaryDir FDir;
  T_kv_Cache FCache;
  TkvCalcStub FCalc;
};

TEST_F(CalcCacheEntryTest, OwnEntryIsKeyedByIdAndServesALaterLoad) {
  FCalc.SaveToCache();
  QString file, stamp, type;
  // The key is the bare id "ab", with nothing added.
  ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("ab"), file, stamp, type));

  Target target;
  target.Calc.SetCache(&FCache);
  target.Calc.SetID(QStringLiteral("ab"));
  ASSERT_TRUE(target.Calc.LoadFromCache());
  EXPECT_EQ(target.Calc.Param, QStringLiteral("x"));
}

// LoadFromCache turns the read error of the stream into false, so a caller sees damage as a
// missing entry and need not catch anything.
TEST_F(CalcCacheEntryTest, ADamagedOrMissingEntryLooksEmpty) {
  Target target;
  target.Calc.SetID(QStringLiteral("ab"));
  EXPECT_FALSE(target.Calc.LoadFromCache());  // no cache at all
  target.Calc.SetCache(&FCache);
  EXPECT_FALSE(target.Calc.LoadFromCache());  // no entry

  const QByteArray good = StreamOf(FCalc);
  // The first input, 7 bytes, is shorter than the 13-byte block. The second is 83 - 3 = 80 bytes
  // long and ends inside the count of the model part, after all six texts could be read.
  for (const QByteArray& bad : {QByteArray("garbage"), good.left(good.size() - 3)}) {
    // Written under the calculation's own key, so the second round replaces the first entry.
    ASSERT_TRUE(FCache.WriteBuffer(QStringLiteral("ab"), QString(), bad.size(), bad.constData()));
    EXPECT_FALSE(target.Calc.LoadFromCache());
  }
}

// SaveToCache stores the entry even while the use of the cache is off, but DeleteCache does
// nothing until SetUseCache(true).
TEST_F(CalcCacheEntryTest, DeleteCacheRemovesTheEntryOnlyWhenTheCacheIsUsed) {
  FCalc.SaveToCache();
  QString file, stamp, type;
  FCalc.DeleteCache();
  EXPECT_TRUE(FCache.GetEntryInfo(QStringLiteral("ab"), file, stamp, type));
  FCalc.SetUseCache(true);
  FCalc.DeleteCache();
  EXPECT_FALSE(FCache.GetEntryInfo(QStringLiteral("ab"), file, stamp, type));
}

TEST_F(CalcCacheEntryTest, NamedEntryChecksVersionAndStamp) {
  QBuffer source;
  // QBuffer takes new data only while it is closed, so this comes before open.
  source.setData("0123456789");
  source.open(QIODevice::ReadOnly);
  source.seek(2);  // only the rest is kept
  FCalc.SaveCacheEntry(QStringLiteral("tables"), QStringLiteral("st1"), &source);
  QString file, stamp, type;
  // The key of a named entry is the id followed by the name: "ab" and "tables" give "abtables".
  ASSERT_TRUE(FCache.GetEntryInfo(QStringLiteral("abtables"), file, stamp, type));

  // The exact stamp finds the entry, and an empty one asks for the entry whatever its stamp is.
  for (const QString& asked : {QStringLiteral("st1"), QString()}) {
    std::unique_ptr<QIODevice> entry = Entry(QStringLiteral("tables"), asked);
    ASSERT_NE(entry, nullptr) << asked.toStdString();
    // The device comes back at its start, so the caller can read without seeking.
    EXPECT_EQ(entry->pos(), 0);
    EXPECT_EQ(entry->readAll(), QByteArray("23456789"));
  }
  EXPECT_EQ(Entry(QStringLiteral("tables"), QStringLiteral("st2")), nullptr);
  EXPECT_EQ(Entry(QStringLiteral("other"), QString()), nullptr);
  // The entry was saved under the earlier cache version. It is refused now although the empty
  // stamp would accept any stamp.
  FCalc.SetCacheVersion(4);
  EXPECT_EQ(Entry(QStringLiteral("tables"), QString()), nullptr);
  // The own entry is another key: a named entry never stands in for it.
  Target target;
  target.Calc.SetCache(&FCache);
  target.Calc.SetID(QStringLiteral("ab"));
  EXPECT_FALSE(target.Calc.LoadFromCache());
}

// ---- the local calculation file ------------------------------------------------------------------

// Reads and writes nothing; calls into the calculation as the real file object does.
class StubFile : public TkvCalcFile {
public:
  using TkvCalcFile::TkvCalcFile;
  // Handed to FinishReadFile as the outcome of the read, so a test can play a failed read without
  // a damaged file.
  bool ReadOk = true;
  bool WriteFails = false;
  // Static, because the calculation makes the file object itself and a test has no pointer to it.
  // The path can still be read after the object is gone.
  static inline QString LastPath;

  void LoadFromFile(const QString& path) override {
    LastPath = path;
    // The start and finish calls enclose the reading, and the calculation does its clearing, state
    // changes and notices inside them.
    Calculation()->StartReadFile(this);
    Calculation()->FinishReadFile(this, ReadOk);
  }
  void SaveToFile(const QString& path) override {
    LastPath = path;
    Calculation()->StartWriteFile(this);
    try {
      if (WriteFails)
        throw Exception(QStringLiteral("диск заполнен"));
    } catch (...) {
      // The finish call is made on the error path too, before the error goes on, so each started
      // write is also finished. The calculation gets no word of the failure here and learns of it
      // only from the exception.
      Calculation()->FinishWriteFile(this);
      throw;
    }
    Calculation()->FinishWriteFile(this);
  }
};

// Stands in for the user interface of the calculation. It counts DataLoaded and ignores the other
// notices. The calculation pointer is only kept, not owned.
class RecordingControl : public IkvCalculationControl {
public:
  int Loaded = 0;
  TkvCalculation* Calc = nullptr;
  TkvCalculation* GetCalculation() override { return Calc; }
  void SetCalculation(TkvCalculation* c) override { Calc = c; }
  QObject* GetControl() override { return nullptr; }
  void Notify(int) override {}
  void ClearView() override {}
  void DataLoaded() override { ++Loaded; }
  void ShowProgress(const QString&, const QString&) override {}
  void EditorShown() override {}
  void EditModeChanged(bool) override {}
  void SharedFilesChanged() override {}
  void StateChanged(int) override {}
};

class CalcFileHooksTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Called each time the calculation needs a file object. The flags are read at that moment, so
    // a test sets them after SetUp and before it loads or saves.
    FCalc.MakeFile = [this](TkvCalculation* c) {
      auto* file = new StubFile(c);
      file->ReadOk = FReadOk;
      file->WriteFails = FWriteFails;
      file->SetNewFromFile(FSeed);
      return file;
    };
    FCalc.SetControl(&FControl);
    FCalc.Param = QStringLiteral("старые данные");
  }
  // FControl is declared after FCalc and so destroyed before it. Without this the calculation
  // would still point to a dead control while it is destroyed.
  void TearDown() override { FCalc.SetControl(nullptr); }

  TkvCalcStub FCalc;
  RecordingControl FControl;
  bool FReadOk = true, FWriteFails = false, FSeed = false;
};

TEST_F(CalcFileHooksTest, WithoutAFileFormTheCalculationRefuses) {
  TkvCalcStub plain;
  // The cast to the base class shows that the message names the real type of the object:
  // TkvCalcStub must appear in it.
  const QString expected = Format(TkvCalcCacheForm::NoFileForm, {ClassNameOf(static_cast<TkvCalculation*>(&plain))});
  EXPECT_TRUE(expected.contains(QStringLiteral("TkvCalcStub")));
  // Making a file object, loading and saving must all fail with this one message when MakeFile is
  // not set.
  const std::function<void()> calls[] = {
      [&] { delete plain.NewCalcFile(); },
      [&] { plain.LoadFromFile(QStringLiteral("a")); },
      [&] { plain.SaveToFile(QStringLiteral("a"), false); },
  };
  for (const std::function<void()>& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  }
}

TEST_F(CalcFileHooksTest, ReloadNeedsAFileName) {
  try {
    FCalc.ReloadFromFile();
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), TkvCalcCacheForm::NoFileName);
  }
  // Reloading takes the path from the calculation itself, and the stub records which one it was
  // given.
  FCalc.SetFileName(QStringLiteral("/tmp/own.krrtef"));
  FCalc.ReloadFromFile();
  EXPECT_EQ(StubFile::LastPath, QStringLiteral("/tmp/own.krrtef"));
}

TEST_F(CalcFileHooksTest, ReadingOwnFileMakesALoadedLocalCalculation) {
  FCalc.LoadFromFile(QStringLiteral("/tmp/a.krrtef"));
  // Cleared once, before the read, which is why the old Param set in SetUp is gone.
  EXPECT_EQ(FCalc.ClearDataCount, 1);
  EXPECT_TRUE(FCalc.Param.isEmpty());
  EXPECT_EQ(FCalc.BeginReadCount, 1);
  EXPECT_EQ(FCalc.EndReadCount, 1);
  EXPECT_EQ(FCalc.State(), csReady);
  EXPECT_TRUE(FCalc.IsLocal());
  EXPECT_FALSE(FCalc.IsNew());
  EXPECT_EQ(FCalc.EndLoadCount, 1);
  EXPECT_TRUE(FCalc.LastEndLoad);
  EXPECT_EQ(FControl.Loaded, 1);
}

TEST_F(CalcFileHooksTest, ASeedFileNeitherClearsNorEndsALoad) {
  FSeed = true;
  // Set to true first, so the false expected below proves that reading a seed file resets it.
  FCalc.SetIsLocal(true);
  FCalc.LoadFromFile(QStringLiteral("/tmp/seed.krrtef"));
  EXPECT_EQ(FCalc.ClearDataCount, 0);
  EXPECT_EQ(FCalc.Param, QStringLiteral("старые данные"));
  EXPECT_EQ(FCalc.EndLoadCount, 0);
  EXPECT_EQ(FControl.Loaded, 0);
  // A seed only fills a new calculation: it stays new and not local, whereas reading an own file
  // makes it local and no longer new.
  EXPECT_TRUE(FCalc.IsNew());
  EXPECT_FALSE(FCalc.IsLocal());
  EXPECT_EQ(FCalc.State(), csReady);
}

TEST_F(CalcFileHooksTest, AFailedReadLeavesAnEmptyCalculation) {
  FReadOk = false;
  FCalc.SetIsNew(false);
  FCalc.LoadFromFile(QStringLiteral("/tmp/bad.krrtef"));
  EXPECT_EQ(FCalc.ClearDataCount, 2);  // before reading and after the failure
  EXPECT_EQ(FCalc.State(), csEmpty);
  // A failed load is still ended once, with false, and the control is still told, so a view does
  // not go on waiting for data.
  EXPECT_EQ(FCalc.EndLoadCount, 1);
  EXPECT_FALSE(FCalc.LastEndLoad);
  EXPECT_EQ(FControl.Loaded, 1);
}

// The error of the model reaches the caller, but only after the state, the local mark, the end of
// loading and the notice to the control are done.
TEST_F(CalcFileHooksTest, AnErrorOfTheModelsEndReadStillFinishesReading) {
  FCalc.ThrowInEndRead = true;
  EXPECT_THROW(FCalc.LoadFromFile(QStringLiteral("/tmp/a.krrtef")), Exception);
  EXPECT_EQ(FCalc.State(), csReady);
  EXPECT_TRUE(FCalc.IsLocal());
  EXPECT_EQ(FCalc.EndLoadCount, 1);
  EXPECT_EQ(FControl.Loaded, 1);
}

// Saving closes the open editing period into the log; editing goes on in a new period
// unless the save ends editing. A failed write keeps edit mode and does not reopen.
TEST_F(CalcFileHooksTest, SavingClosesTheEditingPeriod) {
  struct Case {
    const char* what;
    bool endEdit, fails;
    bool editingAfter, openAfter;
  } cases[] = {
      {"go on editing", false, false, true, true},
      {"end editing", true, false, false, false},
      {"failed write", true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FWriteFails = c.fails;
    FCalc.SetIsLocal(true);
    FCalc.SetIsNew(true);
    // Emptied for each case, because the calculation is shared by all three and exactly one closed
    // entry is expected after the save.
    FCalc.ResetEditLog();
    FCalc.SetEditMode(true);
    FCalc.OpenEditLogEntry();
    // Copied before the save, which closes this entry and may put a new one in its place.
    const TDateTime opened = FCalc.LogEntry()->Start;

    if (c.fails)
      EXPECT_THROW(FCalc.SaveToFile(QStringLiteral("/tmp/s.krrtef"), c.endEdit), Exception);
    else
      FCalc.SaveToFile(QStringLiteral("/tmp/s.krrtef"), c.endEdit);

    // The failed write also leaves one closed entry: the period is closed whether or not the file
    // gets written.
    ASSERT_EQ(FCalc.EditLog()->Count(), 1);
    const TkvFileEditLogItem& closed = FCalc.EditLog()->Entry(0);
    EXPECT_EQ(closed.Start, opened);
    EXPECT_GE(closed.End, opened);
    EXPECT_EQ(closed.FileType, TkvCalcStub::FileTypeCode);
    EXPECT_EQ(FCalc.Editing(), c.editingAfter);
    // After the failed write there is edit mode without an open entry, so code that uses LogEntry
    // must allow for null even while Editing is true.
    ASSERT_EQ(FCalc.LogEntry() != nullptr, c.openAfter);
    if (c.openAfter) {
      EXPECT_GE(FCalc.LogEntry()->Start, closed.End);
    }
    EXPECT_FALSE(FCalc.IsNew());  // cleared also after a failed write
    // The counters run on over all cases and stay equal, the failed write included.
    EXPECT_EQ(FCalc.EndWriteCount, FCalc.BeginWriteCount);
  }
}

}  // namespace kv_calccache_test
