// The ".pmv" writer: its header and tables, its messages, and how a failure stops it.

#include <gtest/gtest.h>

#include "kv_polvideo_testutil.h"
#include "models/field/video/kv_polvideoexception.h"

using namespace kvpolvidtest;

namespace {

// Runs f and returns the message of the PolVideoException it raises. Without one it returns a text
// that matches no expected message, so a missing exception shows up in the failed comparison.
// Exceptions of other types pass through and fail the test.
template <class F>
std::string WriterRaised(F&& f) {
  try {
    f();
  } catch (const PolVideoException& e) {
    return e.what();
  }
  return "(nothing)";
}

// A stream that takes at most limit bytes in all.
class TPolVidShortStream : public TkvPolVidStream {
public:
  explicit TPolVidShortStream(int64_t limit) : FLimit(limit) {}
  int64_t Write(const void*, int64_t count) override {
    // With a limit of 100, a first write of 368 bytes takes 100 and later ones take 0. The inner
    // maximum keeps the count from going negative when the position has been set beyond the limit.
    const int64_t taken = std::min(count, std::max<int64_t>(0, FLimit - FPos));
    FPos += taken;
    // Keeps the furthest position written, so going back to rewrite earlier bytes does not shrink
    // the size.
    FSize = std::max(FSize, FPos);
    return taken;
  }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t GetPosition() override { return FPos; }
  void SetPosition(int64_t position) override { FPos = position; }
  // An origin other than soEnd counts from 0. At size 50, Seek(-10, soEnd) gives 40.
  int64_t Seek(int64_t offset, int origin) override { return FPos = (origin == soEnd ? FSize : 0) + offset; }
  int64_t GetSize() override { return FSize; }

private:
  int64_t FLimit;
  int64_t FPos = 0;
  int64_t FSize = 0;
};

}  // namespace

TEST(PolVideoFileWriter, HeaderAndTablesAsLaidOut) {
  const TkvPolRange ranges[2] = {{290, 300}, {300, 310}};
  const QByteArray file = WriteGrid(2, [&](TkvPolVidFileWriter& w) {
    const TkvPolCellData s = State(1, {1});
    w.AddCell(4, &s);
  });
  const QByteArray withRanges = Write([&](TkvPolVidFileWriter& w) {
    const TkvPolCell cell{1.5f, 2.5f, 3.5f};
    EXPECT_TRUE(w.WriteTable(kvpolvid::tidCells, &cell, 12, 1));
    EXPECT_TRUE(w.WriteTable(kvpolvid::tidO2, ranges, 32, 2));
    EXPECT_TRUE(w.WriteTable(kvpolvid::tidCO, ranges, 0, 0));  // nothing written
  });
  const TkvPolVidFileHeader h = Header(withRanges);
  EXPECT_EQ(withRanges.left(4), QByteArray("PVDF"));
  EXPECT_EQ(h.version, 1);
  EXPECT_EQ(h.header_size, 368);
  EXPECT_EQ(h.first_second, -1);  // no frames
  EXPECT_EQ(h.last_second, -1);
  EXPECT_EQ(h.tables[0].count, 1);
  EXPECT_EQ(h.tables[0].length, 12);
  // Data starts right behind the 368-byte header, and the 12 bytes of the one cell put the next
  // table at 380.
  EXPECT_EQ(h.tables[0].offset, 368);
  EXPECT_EQ(h.tables[2].offset, 380);  // O2 at 32 + 21 * 2
  EXPECT_EQ(h.tables[2].length, 32);
  EXPECT_EQ(h.tables[4].length, 0);
  EXPECT_EQ(h.tables[9].length, 0);  // no blocks
  // The empty CO table adds no bytes: the size is header, one cell and two ranges.
  EXPECT_EQ(withRanges.size(), 368 + 12 + 32);
  // descriptor k at 32 + 21 (k - 1): the O2 count at byte 74
  EXPECT_EQ(withRanges.mid(74, 4), QByteArray("\x02\x00\x00\x00", 4));
  // Twelve descriptors of 21 bytes end at 32 + 252 = 284; the other 84 bytes of the header stay
  // zero.
  EXPECT_EQ(withRanges.mid(284, 84), QByteArray(84, '\0'));

  const TkvPolVidFileHeader f = Header(file);
  EXPECT_EQ(f.first_second, 4);
  EXPECT_EQ(f.last_second, 4);
  EXPECT_EQ(f.tables[9].count, 1);
  EXPECT_EQ(f.tables[9].length, 25);
  EXPECT_EQ(f.tables[9].offset + 25, file.size());  // the block table last
}

// Takes one writer through its modes in order: inactive, active, writing frames, ended. The misuse
// shown here raises without failing the writer, which is why GetResult is still true at the end.
// The steps depend on each other, so moving one changes the message that follows.
TEST(PolVideoFileWriter, MessagesOfMisuse) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  TkvPolVidStreamAdapter adapter(&buffer);
  TkvPolVidFileWriter writer(&adapter);
  const TkvPolCell cell{};
  EXPECT_EQ(WriterRaised([&] { writer.WriteTable(1, &cell, 12, 1); }), "POL VIDEO: Объект не активен");
  EXPECT_EQ(WriterRaised([&] { writer.EndWrite(); }), "POL VIDEO: Объект не активен");
  writer.BeginWrite();
  EXPECT_EQ(WriterRaised([&] { writer.BeginWrite(); }), "POL VIDEO: Объект уже активен");
  EXPECT_EQ(WriterRaised([&] { writer.WriteTable(13, &cell, 12, 1); }),
            "POL VIDEO: Не удалосьь найти таблицу с указанным идентификатором");
  EXPECT_TRUE(writer.WriteTable(1, &cell, 12, 1));
  EXPECT_EQ(WriterRaised([&] { writer.WriteTable(1, &cell, 12, 1); }), "POL VIDEO: Таблица уже содержит данные");
  EXPECT_EQ(WriterRaised([&] { writer.EndFrames(); }), "POL VIDEO: Объект не находится в режиме записи кадров");
  EXPECT_EQ(WriterRaised([&] { writer.BeginFrames(0); }), "POL VIDEO: Таблица ячеек сетки не содержит данных");
  EXPECT_TRUE(writer.BeginFrames(1));
  EXPECT_EQ(WriterRaised([&] { writer.BeginFrames(1); }), "POL VIDEO: Попытка повторного старта записи кадров");
  // Count and length fit one range, so the refusal comes from the frame mode and not from the
  // data.
  EXPECT_EQ(WriterRaised([&] { writer.WriteTable(2, &cell, 16, 1); }),
            "POL VIDEO: Объект находится в режиме записи кадров");
  EXPECT_FALSE(writer.AddCell(0, nullptr));
  writer.EndWrite();  // ends frame mode itself
  EXPECT_TRUE(writer.GetResult());
  EXPECT_EQ(WriterRaised([] { TkvPolVidStreamAdapter none(nullptr); }), "POL VIDEO: Не установлен поток данных.");
  // A writer accepts a null stream and complains at BeginWrite, while the adapter raises in its
  // constructor.
  TkvPolVidFileWriter streamless(nullptr);
  EXPECT_EQ(WriterRaised([&] { streamless.BeginWrite(); }), "POL VIDEO: Не установлен поток данных");
}

TEST(PolVideoFileWriter, BadCellsFailTheWriterForGood) {
  struct Case {
    const char* name;
    int second;
    int id;
    const char* message;
  };
  const Case cases[] = {
      {"second 5 after 7", 5, 0, "POL VIDEO: Ошибочное значение секунды"},
      {"negative second", -1, 0, "POL VIDEO: Ошибочное значение секунды"},
      {"id past the grid", 7, 2, "POL VIDEO: Ошибочный идентификатор ячейки"},
      {"negative id", 8, -1, "POL VIDEO: Ошибочный идентификатор ячейки"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool result = true;
    const QByteArray file = Write(
        [&](TkvPolVidFileWriter& w) {
          const TkvPolCell cells[2] = {};
          w.WriteTable(1, cells, 24, 2);
          w.BeginFrames(2);
          const TkvPolCellData ok = State(0, {1});
          // This accepted cell makes 7 the latest second and, with a grid of 2, leaves 0 and 1 as
          // valid ids. Second 7 may be used again, so the case with id 2 fails for its id alone.
          EXPECT_TRUE(w.AddCell(7, &ok));
          const TkvPolCellData bad = State(c.id, {2});
          EXPECT_EQ(WriterRaised([&] { w.AddCell(c.second, &bad); }), c.message);
          EXPECT_TRUE(w.IsFailed());
          // The same call succeeded above; now it returns false without raising, because the
          // failure is lasting.
          EXPECT_FALSE(w.AddCell(7, &ok));
          EXPECT_FALSE(w.WriteTable(11, cells, 13, 1));
          EXPECT_FALSE(w.EndFrames());
        },
        &result);
    EXPECT_FALSE(result);
    // The real header replaces these zeros when writing ends well. Without it the file has no
    // magic, so a reader turns it down.
    EXPECT_EQ(file.left(368), QByteArray(368, '\0'));  // the placeholder stays
  }
}

TEST(PolVideoFileWriter, AddCellOutsideFrameModeFailsTheWriter) {
  bool result = true;
  Write(
      [&](TkvPolVidFileWriter& w) {
        const TkvPolCellData s = State(0);
        // Unlike the other calls made in the wrong mode, AddCell marks the writer as failed
        // besides raising.
        EXPECT_EQ(WriterRaised([&] { w.AddCell(0, &s); }), "POL VIDEO: Объект не находится в режиме записи кадров");
        EXPECT_TRUE(w.IsFailed());
      },
      &result);
  EXPECT_FALSE(result);
}

// Also a deliberate change: EndFrames of a failed writer returns false in any mode (the
// Part checked the mode first, so a writer failed before BeginFrames raised there).
TEST(PolVideoFileWriter, AShortWriteFailsSilently) {
  // cut inside the header placeholder, inside a table, inside the block table: silent; cut
  // inside a frame: the frame writer reports it
  const struct {
    // The last two limits are sums: header 368 and cells 24, then 5 bytes into the frame; or the
    // whole frame, a 12-byte head with 4 bytes of data, then 10 bytes into the 25-byte block
    // record.
    int64_t Limit;
    const char* Message;
  } cases[] = {
      {100, ""},
      {370, ""},
      {368 + 24 + 5, "POL VIDEO: Ошибка упаковки кадра"},
      {368 + 24 + 12 + 4 + 10, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Limit);
    TPolVidShortStream stream(c.Limit);
    TkvPolVidFileWriter writer(&stream);
    // The header placeholder is written here, so the limit of 100 already cuts this call, which
    // has to stay silent because it stands outside the try block.
    writer.BeginWrite();
    const TkvPolCell cells[2] = {};
    const TkvPolCellData s = State(1, {3});
    std::string raised;
    try {
      writer.WriteTable(1, cells, 24, 2);
      writer.BeginFrames(2);
      writer.AddCell(0, &s);
      writer.EndFrames();
    } catch (const PolVideoException& e) {
      raised = e.what();
    }
    EXPECT_EQ(raised, c.Message);
    // Ending a failed writer must not raise; the caller learns of the failure from GetResult.
    EXPECT_NO_THROW(writer.EndWrite());
    EXPECT_FALSE(writer.GetResult());
  }
}

TEST(PolVideoFileWriter, DestroyingAnActiveWriterEndsIt) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  TkvPolVidStreamAdapter adapter(&buffer);
  {
    // The inner scope destroys the writer while the adapter, buffer and bytes are still alive, as
    // its destructor has to write through them.
    TkvPolVidFileWriter writer(&adapter);
    writer.BeginWrite();
    const TkvPolCell cell{};
    writer.WriteTable(1, &cell, 12, 1);
    writer.BeginFrames(1);
    const TkvPolCellData s = State(0, {1});
    writer.AddCell(2, &s);
  }
  const TkvPolVidFileHeader h = Header(bytes);
  EXPECT_EQ(h.magic, kvpolvid::kMagic);
  // EndFrames was never called, so the destructor must also have closed the open block and written
  // its table before the header.
  EXPECT_EQ(h.tables[9].count, 1);
}
