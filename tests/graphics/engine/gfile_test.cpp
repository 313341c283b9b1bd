/*
 * Checks the table container from both sides: bytes built by hand are fed to the reader, and what
 * the writer leaves in a QBuffer is compared with those bytes or read back. A container is a
 * 32-byte header, the data of each table between markers, then the list of tables, whose position
 * is kept in the header. The writer's order is BeginWrite, Add, fill Data, CloseTable and Close,
 * while the reader opens tables by name after BeginRead. OneTableContainer is the shared sample,
 * which the damage tests patch at fixed byte offsets. The last tests go below the container to the
 * stream helper and its in-place transfers.
 */
#include "graphics/engine/kv_gfile.h"

#include "graphics/engine/kv_gconsts.h"
#include "support/kv_test_errors.h"

#include "kv_gfile_testutil.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryFile>

#include <cstring>

namespace kv_gfile_test {

using kvtest::ErrorOf;

// The message constants are UTF-8 bytes with Cyrillic text, so they are decoded before being
// compared as QString.
QString Err(const char* text) { return QString::fromUtf8(text); }

using kvgfiletest::Bytes;

// The fraction .75 is exact in binary, so the value survives writing and reading as a double and
// can be compared with EXPECT_EQ.
constexpr double kCreated = 45000.75;

// "KVGF", version 1, one table "SHAREDPROPS" holding "abc", closed.
QByteArray OneTableContainer(quint32 version = 1) {
  // The header fills bytes 0 to 31: signature, version, 12 zero bytes, the list position as 64
  // bits at offset 20 and a closing -1 at 28. A change to this layout shifts the offsets patched
  // in HeaderAndVersionRules and DamagedCountsFailBeforeAllocating.
  Bytes b;
  b.Raw("KVGF").Le(version).Raw(QByteArray(12, '\0')).I64(61).I32(-1);
  b.Marker("TABLE_DATA").Raw("abc").Marker("END_TABLE_DATA");
  // A marker takes one byte more than its letters, so 32 + 11 + 3 + 15 = 61, the list position
  // already written into the header.
  EXPECT_EQ(b.Data.size(), 61);
  b.Marker("TABLE_LIST").I32(1).I32(0).I32(1);
  // The 32 is the position of the TABLE_DATA marker, not of the data behind it, and the 3 is the
  // length of "abc" without its markers.
  b.I32(1).I32(0).Text("SHAREDPROPS").I64(32).I64(3).I64(0).I32(0).F64(kCreated).Text("").I32(-1);
  b.Marker("END_TABLE_LIST");
  return b.Data;
}

class GFile : public ::testing::Test {
protected:
  void SetUp() override {
    // A new table takes its creation time from this clock. With the real time the written bytes
    // could not match OneTableContainer.
    TkvFileTable::SetClock([] { return kCreated; });
    Buffer.open(QIODevice::ReadWrite);
  }
  // The clock is static and would otherwise stay fixed for tests outside this fixture.
  void TearDown() override { TkvFileTable::SetClock({}); }
  void Load(const QByteArray& bytes) {
    // QBuffer ignores setData while it is open, so it is closed first. Opening it again also puts
    // the position back to 0.
    Buffer.close();
    Buffer.setData(bytes);
    Buffer.open(QIODevice::ReadWrite);
  }
  QBuffer Buffer;
};

TEST_F(GFile, HandMadeContainerIsReadAndWrittenByteForByte) {
  Load(OneTableContainer());
  TkvgCustomStream in;
  in.SetStream(&Buffer);
  ASSERT_TRUE(in.BeginRead());
  // Reading the list moves the device to its far end, yet BeginRead leaves it just after the
  // header, as Close does for a writer.
  EXPECT_EQ(Buffer.pos(), 32);
  ASSERT_EQ(in.TableList()->Count(), 1);
  TkvFileTable* t = in.TableList()->Open("sharedprops");  // names ignore case
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Data()->data(), "abc");
  EXPECT_EQ(t->Created, kCreated);
  EXPECT_EQ(in.TableList()->Open("fonts"), nullptr);
  in.Close();
  EXPECT_FALSE(in.HasTableList());

  QBuffer out;
  out.open(QIODevice::ReadWrite);
  TkvgCustomStream writer;
  writer.SetStream(&out);
  ASSERT_TRUE(writer.BeginWrite());
  TkvFileTable* table = writer.TableList()->Add("SHAREDPROPS");
  table->Data()->write("abc");
  writer.TableList()->CloseTable(table);
  writer.Close();
  // Comparing as hex makes a failure show the differing bytes, which include zeros and other
  // unprintable values.
  EXPECT_EQ(out.data().toHex(), OneTableContainer().toHex());
  EXPECT_EQ(out.pos(), 32);  // just after the header, not at the end
}

TEST_F(GFile, EmptyContainerIsThirtyTwoBytesAndTablesWithoutDataLeaveNoTrace) {
  TkvgCustomStream writer;
  writer.SetStream(&Buffer);
  ASSERT_TRUE(writer.BeginWrite());
  // CloseTable drops a table to which nothing was written, so the count is back at 0 and the file
  // gets neither markers nor a list.
  writer.TableList()->CloseTable(writer.TableList()->Add("empty"));
  EXPECT_EQ(writer.TableList()->Count(), 0);
  writer.Close();
  Bytes expected;
  // A list position of 0 means that there are no tables. The closing -1 is still written and is
  // what separates this header from one never closed.
  expected.Raw("KVGF").Le(quint32(1)).Raw(QByteArray(12, '\0')).I64(0).I32(-1);
  EXPECT_EQ(Buffer.data(), expected.Data);

  Buffer.seek(0);
  TkvgCustomStream reader;
  reader.SetStream(&Buffer);
  EXPECT_TRUE(reader.BeginRead());
  EXPECT_EQ(reader.TableList()->Count(), 0);
}

TEST_F(GFile, PositionsAreAbsolute) {
  // Six bytes ahead of the container make positions counted from the device's start differ from
  // those counted from the header.
  Buffer.write("prefix");
  {
    TkvgCustomStream writer;
    writer.SetStream(&Buffer);
    ASSERT_TRUE(writer.BeginWrite());
    TkvFileTable* table = writer.TableList()->Add("objects");
    table->Data()->write("0123456789");
    writer.TableList()->CloseTable(table);
    // An open container is closed by its destructor.
  }
  EXPECT_EQ(Buffer.pos(), 6 + 32);
  Buffer.seek(6);
  TkvgCustomStream reader;
  reader.SetStream(&Buffer);
  ASSERT_TRUE(reader.BeginRead());
  EXPECT_EQ(reader.TableList()->Open("OBJECTS")->Data()->data(), "0123456789");
  reader.Close();

  // The same bytes moved to position 0 point past their tables.
  Load(Buffer.data().mid(6));
  // The list was written at 6 + 32 + 11 + 10 + 15 = 74 and the header says so. With the prefix
  // gone it lies at 68, so the reader lands inside the TABLE_LIST marker and must refuse.
  EXPECT_NE(ErrorOf([&] { reader.BeginRead(); }), "<no error>");
  EXPECT_FALSE(reader.IsActive());
}

TEST_F(GFile, HeaderAndVersionRules) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    QString Error;  // empty: reads
  };
  QByteArray open = OneTableContainer();
  // Zeros over bytes 8 to 31 wipe the list position and the closing -1, leaving only signature and
  // version.
  open.replace(8, 24, QByteArray(24, '\0'));
  QByteArray badSignature = OneTableContainer();
  badSignature[0] = 'X';
  QByteArray truncated = OneTableContainer();
  // The sample is 177 bytes long. Cutting 20 leaves 157, which ends within the count of the
  // entry's last, empty text (bytes 154 to 157).
  truncated.chop(20);
  const Case cases[] = {
      {"version 1", OneTableContainer(1), {}},
      {"version 0", OneTableContainer(0), {}},
      {"version 2", OneTableContainer(2), "Версия данных не поддерживается (2)"},
      {"never closed", open, Err(KVG_ERR_INVALID_FORMAT)},
      {"signature", badSignature, Err(KVG_ERR_INVALID_FORMAT)},
      {"list cut short", truncated, Err(KVG_ERR_READ)},
      {"shorter than a header", QByteArray("KVGF"), Err(KVG_ERR_READ)},
  };
  for (const Case& c : cases) {
    Load(c.Bytes);
    TkvgCustomStream reader;
    reader.SetStream(&Buffer);
    const QString error = ErrorOf([&] { reader.BeginRead(); });
    EXPECT_EQ(error, c.Error.isEmpty() ? QString("<no error>") : c.Error) << c.Name;
    // A refused container must leave the reader closed and without a table list.
    EXPECT_EQ(reader.IsActive(), c.Error.isEmpty()) << c.Name;
    if (!c.Error.isEmpty()) {
      EXPECT_FALSE(reader.HasTableList()) << c.Name;
    }
  }
}

TEST_F(GFile, DamagedCountsFailBeforeAllocating) {
  struct Case {
    const char* Name;
    int At;  // byte offset of the field to overwrite
    QByteArray With;
  };
  // The list starts at 61 with an 11-byte marker and three 32-bit numbers, the last being the
  // entry count, so the first entry starts at 84.
  const int entry = 61 + 11 + 12;
  // In an entry the name count follows two 32-bit numbers, hence + 8. The name's 11 characters
  // take 22 bytes, so the data position lies at entry + 12 + 22 = 118, the size at 126 and the
  // closing -1 at 158.
  const Case cases[] = {
      {"entry count", 61 + 11 + 8, Bytes().I32(0x7FFFFFFF).Data},
      {"negative entry count", 61 + 11 + 8, Bytes().I32(-5).Data},
      {"name count", entry + 8, Bytes().I32(0x40000000).Data},
      {"negative name count", entry + 8, Bytes().I32(-1).Data},
      {"entry end", entry + 12 + 22 + 8 + 8 + 8 + 4 + 8 + 4, Bytes().I32(0).Data},
      {"list position", 20, Bytes().I64(1LL << 60).Data},
  };
  for (const Case& c : cases) {
    // Each case patches a new sample, so one damage cannot hide another.
    QByteArray bytes = OneTableContainer();
    bytes.replace(c.At, c.With.size(), c.With);
    Load(bytes);
    TkvgCustomStream reader;
    reader.SetStream(&Buffer);
    EXPECT_NE(ErrorOf([&] { reader.BeginRead(); }), "<no error>") << c.Name;
    EXPECT_FALSE(reader.IsActive()) << c.Name;
  }
  // A table whose size or offset lies beyond the data fails on opening it.
  for (auto [field, value] : {std::pair{entry + 12 + 22, qint64(1) << 40}, std::pair{entry + 12 + 22 + 8, qint64(1) << 40},
                              std::pair{entry + 12 + 22, qint64(-3)}}) {
    QByteArray bytes = OneTableContainer();
    bytes.replace(field, 8, Bytes().I64(value).Data);
    Load(bytes);
    TkvgCustomStream reader;
    reader.SetStream(&Buffer);
    // BeginRead reads only the list and does not check where entries point, so it succeeds here.
    // The bounds are checked when Open goes for the data.
    ASSERT_TRUE(reader.BeginRead());
    EXPECT_EQ(ErrorOf([&] { reader.TableList()->Open("SHAREDPROPS"); }), Err(KVG_ERR_READ)) << field;
  }
}

TEST_F(GFile, TableListRules) {
  TkvgCustomStream writer;
  writer.SetStream(&Buffer);
  ASSERT_TRUE(writer.BeginWrite());
  EXPECT_EQ(ErrorOf([&] { writer.BeginWrite(); }), Err(KVG_ERR_FILE_IS_ACTIVE));
  TkvFileTableList* list = writer.TableList();
  TkvFileTable* objects = list->Add("objects");
  objects->Data()->write("x");
  list->CloseTable(objects);
  // Names clash without regard to case, and the message quotes the name as asked for, not as
  // stored.
  EXPECT_EQ(ErrorOf([&] { list->Add("Objects"); }), "Таблица 'Objects' уже существует");
  EXPECT_EQ(ErrorOf([&] { list->Add(""); }), Err(KVG_ERR_UNKNOWN_TABLE_NAME));
  EXPECT_EQ(ErrorOf([&] { list->Open(""); }), Err(KVG_ERR_UNKNOWN_TABLE_NAME));
  EXPECT_EQ(list->Find(""), nullptr);

  // A table object outside the list is stored by copy and read back by name.
  TkvFileTable fonts;
  fonts.Name = "fonts";
  fonts.Count = 7;
  EXPECT_EQ(list->AddCopy(&fonts), nullptr);  // no data: nothing added
  // A table made on its own has no data stream until ResetData gives it one.
  fonts.ResetData();
  fonts.Data()->write("fontdata");
  TkvFileTable* copy = list->AddCopy(&fonts);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Count, 7);
  // Size comes from the eight bytes of "fontdata", while Count is carried over from the source
  // table.
  EXPECT_EQ(copy->Size, 8);
  writer.Close();

  Buffer.seek(0);
  TkvgCustomStream reader;
  reader.SetStream(&Buffer);
  ASSERT_TRUE(reader.BeginRead());
  TkvFileTable into;
  // The lookup ignores case, and ReadTable then replaces the name with the spelling stored in the
  // container.
  into.Name = "FONTS";
  ASSERT_TRUE(reader.TableList()->ReadTable(&into));
  EXPECT_EQ(into.Data()->data(), "fontdata");
  EXPECT_EQ(into.Count, 7);
  EXPECT_EQ(into.Name, "fonts");
  TkvFileTable missing;
  missing.Name = "SHAREDPROPS";
  EXPECT_FALSE(reader.TableList()->ReadTable(&missing));
  EXPECT_EQ(missing.Data(), nullptr);
}

TEST_F(GFile, FailedOpeningForWriteAnswersFalse) {
  QBuffer readOnly;
  readOnly.open(QIODevice::ReadOnly);
  TkvgCustomStream writer;
  writer.SetStream(&readOnly);
  EXPECT_FALSE(writer.BeginWrite());
  EXPECT_FALSE(writer.IsActive());
  TkvgCustomStream none;
  EXPECT_FALSE(none.BeginWrite());
  // Without a stream BeginWrite answers false but BeginRead raises, so callers have to handle the
  // two differently.
  EXPECT_EQ(ErrorOf([&] { none.BeginRead(); }), Err(KVG_ERR_UNKNOWN_STREAM));
}

TEST_F(GFile, Primitives) {
  EXPECT_EQ(ErrorOf([] { TkvgStreamHelper h(nullptr); }), Err(KVG_ERR_UNKNOWN_STREAM));
  TkvgStreamHelper h(&Buffer);
  h.WriteColor(0x11223344);
  h.WriteStipple(0xF0F0, 3);
  h.WriteString("Привет", true);
  h.WriteString("", true);
  h.WriteAnsi("MARK", true);
  // The value 1e-300 would become 0 in single precision, so it shows that coordinates are stored
  // as doubles.
  h.WritePoint3({1.5, -2, 1e-300});
  h.WriteSingle(0.1f);
  // Color: type byte 01, then 0x11223344 with its low byte first. Stipple: type 01, pattern f0f0,
  // factor 3 in four bytes. Last comes the string's count, 6 characters and not the 12 bytes of
  // its UTF-8 form.
  EXPECT_EQ(Buffer.data().left(16).toHex(), "014433221101f0f00300000006000000");
  Buffer.seek(0);
  EXPECT_EQ(h.ReadColor(), 0x11223344);
  quint16 pattern = 0;
  qint32 factor = 0;
  h.ReadStipple(pattern, factor);
  EXPECT_EQ(pattern, 0xF0F0);
  EXPECT_EQ(factor, 3);
  EXPECT_EQ(h.ReadString(), "Привет");
  EXPECT_EQ(h.ReadString(), "");
  h.ExpectAnsi("MARK", true);
  const TPoint3 p = h.ReadPoint3();
  EXPECT_EQ(p.Z, 1e-300);
  EXPECT_EQ(h.ReadSingle(), 0.1f);
  // Reading one more byte must fail, which proves that the reads above took exactly what the
  // writes had put there.
  EXPECT_EQ(ErrorOf([&] { h.ReadByte(); }), Err(KVG_ERR_READ));

  struct Case {
    QByteArray Bytes;
    std::function<void(TkvgStreamHelper&)> Read;
    QString Error;
  };
  // The lengths are given because the byte strings contain zeros. Wrong marker letters are a
  // format error, while a right marker without its closing zero is a read error.
  const Case cases[] = {
      {QByteArray("\x02\0\0\0\0", 5), [](TkvgStreamHelper& r) { r.ReadColor(); }, "Неизвестный тип цвета (2)"},
      {QByteArray("\x07", 1), [](TkvgStreamHelper& r) { quint16 a; qint32 b; r.ReadStipple(a, b); },
       "Неизвестный тип шаблона линии (7)"},
      {Bytes().I32(-2).Data, [](TkvgStreamHelper& r) { r.ReadString(); }, Err(KVG_ERR_READ)},
      {QByteArray("MARX\0", 5), [](TkvgStreamHelper& r) { r.ExpectAnsi("MARK", true); }, Err(KVG_ERR_INVALID_FORMAT)},
      {QByteArray("MARKx", 5), [](TkvgStreamHelper& r) { r.ExpectAnsi("MARK", true); }, Err(KVG_ERR_READ)},
      {Bytes().I32(4).Data, [](TkvgStreamHelper& r) { r.ExpectInt32(5); }, Err(KVG_ERR_INVALID_FORMAT)},
  };
  for (const Case& c : cases) {
    Load(c.Bytes);
    TkvgStreamHelper r(&Buffer);
    EXPECT_EQ(ErrorOf([&] { c.Read(r); }), c.Error) << c.Bytes.toHex().constData();
  }
}

// Memory buffers are read and written where their bytes lie, with the same bounds and
// copy-on-write as a transfer; other devices answer null and keep to transfers.
TEST_F(GFile, InPlaceTransfersKeepTheRulesOfCopies) {
  QByteArray shared("0123456789");
  const QByteArray other = shared;  // shares the bytes until one side writes
  QBuffer memory(&shared);
  memory.open(QIODevice::ReadWrite);
  TkvgStreamHelper h(&memory);
  memory.seek(2);
  ASSERT_NE(h.ReadInPlace(3), nullptr);
  EXPECT_EQ(QByteArray(h.ReadInPlace(2), 2), "56");
  // The position is 7 after reads of 3 and 2 from position 2, so only three bytes are left and
  // four are refused.
  EXPECT_EQ(ErrorOf([&] { h.ReadInPlace(4); }), Err(KVG_ERR_READ));
  EXPECT_EQ(memory.pos(), 7);  // a refused read moves nothing
  // Writing has to detach the bytes first, since other still shares them, and has to grow the
  // buffer from 10 to 12 before the pointer is handed out.
  std::memcpy(h.WriteInPlace(5), "abcde", 5);  // over the last three and two more
  EXPECT_EQ(shared, "0123456abcde");
  EXPECT_EQ(memory.pos(), 12);
  EXPECT_EQ(other, "0123456789");

  QBuffer readOnly(&shared);
  readOnly.open(QIODevice::ReadOnly);
  EXPECT_EQ(TkvgStreamHelper(&readOnly).WriteInPlace(1), nullptr);
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write("xyz");
  file.seek(0);
  TkvgStreamHelper f(&file);
  // Null means that the caller must fall back to an ordinary transfer, so the position has to stay
  // where it was.
  EXPECT_EQ(f.ReadInPlace(1), nullptr);
  EXPECT_EQ(f.WriteInPlace(1), nullptr);
  EXPECT_EQ(file.pos(), 0);
}

}  // namespace kv_gfile_test
