// Reading a ".pmv" file: what makes it unusable (quietly, so that it is rebuilt), what
// raises, the flame front, and seeks into its blocks.

#include <gtest/gtest.h>

#include "kv_polvideo_testutil.h"
#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideofile.h"
#include "support/kv_test_env.h"

using namespace kvpolvidtest;

namespace {

// The three ranges join end to end and take 16 bytes each, 48 in all; the damage cases further
// down upset this agreement of count and length.
const TkvPolRange kReaderRanges[3] = {{290, 300}, {300, 310}, {310, 350}};

// Two cells, three temperature ranges, frames at seconds 0..2.
QByteArray ReaderSmallFile() {
  return Write([](TkvPolVidFileWriter& w) {
    const TkvPolCell cells[2] = {{0, 0, 0}, {1, 0, 0}};
    w.WriteTable(kvpolvid::tidCells, cells, sizeof(cells), 2);
    // Tables have to go in before BeginFrames, because WriteTable raises while frames are being
    // written.
    w.WriteTable(kvpolvid::tidTemperature, kReaderRanges, sizeof(kReaderRanges), 3);
    w.BeginFrames(2);
    for (int s = 0; s < 3; ++s) {
      // Cell 1 changes with s: its first value runs 0, 1, 2 and its eighth -1, 0, 1. Cell 0 is
      // never added, so a reader must report it in its default state.
      const TkvPolCellData c = State(1, {s, 0, 0, 0, 0, 0, 0, s - 1});
      w.AddCell(s, &c);
    }
    w.EndFrames();
  });
}

// Builds one flame front record: a head of h bytes, then for each outline a 4-byte point count and
// 12 bytes a point. The fifth number of the head is the size of the outline data alone, so the
// next record starts h plus that size further on. With h = 20, a square and a single point make 20
// + (4 + 48) + (4 + 12) = 88 bytes.
QByteArray ReaderFireFrontRecord(int second, int h, std::vector<std::vector<TkvPolCell>> outlines) {
  QByteArray outlineData;
  for (const auto& outline : outlines) {
    const int32_t n = int32_t(outline.size());
    outlineData.append(reinterpret_cast<const char*>(&n), 4);
    outlineData.append(reinterpret_cast<const char*>(outline.data()), qsizetype(outline.size() * sizeof(TkvPolCell)));
  }
  const int32_t head[5] = {h, second, 0, int32_t(outlines.size()), int32_t(outlineData.size())};
  QByteArray record(reinterpret_cast<const char*>(head), sizeof(head));
  // A head longer than its five numbers is filled up with zeros: h = 24 adds 4 bytes, h = 20 adds
  // none. The condition keeps the size from going negative for an h below 20.
  record.append(QByteArray(h - int(sizeof(head)) > 0 ? h - int(sizeof(head)) : 0, '\0'));
  return record + outlineData;
}

// The small file with data appended as table 12 of count records.
QByteArray ReaderWithFireFront(const QByteArray& data, int count) {
  QByteArray file = ReaderSmallFile();
  TkvPolVidFileHeader h = Header(file);
  // Descriptors are indexed by table id minus one. The offset is the old size of the file, since
  // the data goes on right behind it, and count comes from the caller unchecked, so a test can
  // claim more or fewer records than there are.
  h.tables[11] = TkvPolVidTableDesc{count, data.size(), file.size(), 0};
  PutHeader(file, h);
  return file + data;
}

// Overwrites the length at byte 12 of the first block record, in the file bytes themselves. The
// header is used just to find the block table, so h must still hold the right offset for it.
void PokeBlockLength(QByteArray& file, const TkvPolVidFileHeader& h, int32_t length) {
  std::memcpy(file.data() + h.tables[9].offset + 12, &length, 4);
}

}  // namespace

class PolVideoFileReader : public ::testing::Test {
protected:
  // The tests that loop over cases call this repeatedly on one video object, so each opening must
  // also clear what the one before it loaded.
  bool OpenBytes(const QByteArray& bytes) {
    video.SetFileName(folder.Save(bytes));
    return video.OpenFile();
  }
  // Declared before video and so destroyed after it: the folder outlasts the object that may have
  // a file in it open.
  Folder folder;
  TkvPolVideoFile video;
};

TEST_F(PolVideoFileReader, ReadsTablesAndSeconds) {
  ASSERT_TRUE(OpenBytes(ReaderSmallFile()));
  EXPECT_TRUE(video.IsOpened());
  EXPECT_EQ(video.GetCellTable().GetCount(), 2);
  EXPECT_EQ(video.GetCellTable().Item(1).x, 1.0f);
  EXPECT_EQ(video.GetRangeTable(TkvPolVideoFile::hzTemperature).GetCount(), 3);
  EXPECT_EQ(video.GetRangeTable(TkvPolVideoFile::hzTemperature).Item(2).end, 350.0);
  EXPECT_TRUE(video.GetRangeTable(TkvPolVideoFile::hzO2).IsEmpty());
  EXPECT_EQ(video.GetFirstSecond(), 0);
  EXPECT_EQ(video.GetLastSecond(), 2);
  // the file had no velocity-component table: it is made
  ASSERT_EQ(video.GetCoordTable().GetCount(), 255);
  // The three points checked fit even steps of 1/127 from -1: index 127 gives 0 and index 254
  // gives 1.
  EXPECT_EQ(video.GetCoordTable().Item(0), -1.0f);
  EXPECT_EQ(video.GetCoordTable().Item(127), 0.0f);
  EXPECT_EQ(video.GetCoordTable().Item(254), 1.0f);
  EXPECT_EQ(video.GetFireFrontTable().GetCount(), 0);  // files the client writes have none
  TkvPolCellDataTable states;
  ASSERT_TRUE(video.GetCellState(&states, 2, -1));
  // Second 2 was written with s = 2, hence 2 in the first value and 2 - 1 = 1 in the eighth.
  EXPECT_TRUE(SameState(states.Item(1), State(1, {2, 0, 0, 0, 0, 0, 0, 1})));
  EXPECT_TRUE(SameState(states.Item(0), State(0)));
  EXPECT_FALSE(video.GetCellState(&states, 3, -1));  // past the last block
  EXPECT_FALSE(video.GetCellState(nullptr, 1, -1));
  video.Close();
  EXPECT_FALSE(video.IsOpened());
  EXPECT_EQ(video.GetCellTable().GetCount(), 0);
  // Close drops the loaded data along with the file, so a second that could be read before now
  // gives false.
  EXPECT_FALSE(video.GetCellState(&states, 1, -1));
}

TEST_F(PolVideoFileReader, UnusableFilesGiveFalseWithoutException) {
  struct Case {
    const char* name;
    // Gets both the raw bytes and a copy of the header, because some cases cut the file and others
    // change a descriptor. Changes to the copy reach the file when the loop puts it back.
    std::function<void(QByteArray&, TkvPolVidFileHeader&)> damage;
  };
  const Case cases[] = {
      {"version 2", [](QByteArray&, TkvPolVidFileHeader& h) { h.version = 2; }},
      {"header size 400", [](QByteArray&, TkvPolVidFileHeader& h) { h.header_size = 400; }},
      {"wrong magic", [](QByteArray&, TkvPolVidFileHeader& h) { h.magic = 0x46445651; }},
      {"header cut", [](QByteArray& f, TkvPolVidFileHeader&) { f.truncate(300); }},
      {"range length 17 x count", [](QByteArray&, TkvPolVidFileHeader& h) { h.tables[1].length = 17 * 3; }},
      {"negative count and length", [](QByteArray&, TkvPolVidFileHeader& h) {
         // -3 records of 16 bytes are -48, so count and length agree with each other and the sign
         // has to give the damage away.
         h.tables[1].count = -3;
         h.tables[1].length = -48;
       }},
      // sized from the file before any check: these asked for gigabytes, or read past the end
      {"table past the end", [](QByteArray&, TkvPolVidFileHeader& h) { h.tables[0].offset = 1 << 20; }},
      {"huge count", [](QByteArray&, TkvPolVidFileHeader& h) {
         // The length is again exactly count x 12, here 25769803764 bytes, so comparing the two
         // finds nothing and the size of the file must refuse it. The cast keeps the product from
         // overflowing an int.
         h.tables[0].count = 0x7FFFFFFF;
         h.tables[0].length = int64_t(0x7FFFFFFF) * 12;
       }},
      {"offset wraps", [](QByteArray&, TkvPolVidFileHeader& h) { h.tables[0].offset = INT64_MAX - 4; }},
      {"negative offset", [](QByteArray&, TkvPolVidFileHeader& h) { h.tables[0].offset = -12; }},
      {"file cut inside the blocks", [](QByteArray& f, TkvPolVidFileHeader&) { f.chop(3); }},
      {"block past the end", [](QByteArray& f, TkvPolVidFileHeader& h) { PokeBlockLength(f, h, 1 << 30); }},
      {"block of negative length", [](QByteArray& f, TkvPolVidFileHeader& h) { PokeBlockLength(f, h, -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray file = ReaderSmallFile();
    TkvPolVidFileHeader h = Header(file);
    c.damage(file, h);
    // The file cut to 300 bytes has no room for a 368-byte header, so it is left as it is.
    if (file.size() >= 368) PutHeader(file, h);
    // Starts as true so that an exception, which would skip the assignment, also fails the check
    // below.
    bool opened = true;
    EXPECT_NO_THROW(opened = OpenBytes(file));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(video.IsOpened());
    // In several cases the cell table itself is intact; it must still be empty, since a refused
    // file may not leave part of its data behind.
    EXPECT_EQ(video.GetCellTable().GetCount(), 0);
  }
}

TEST_F(PolVideoFileReader, MissingFileAndNoName) {
  // The suffix is added to the path of a saved file, which gives a name in an existing folder
  // where no such file was written.
  video.SetFileName(folder.Save("x", "other.pmv") + ".none");
  EXPECT_FALSE(video.OpenFile());
  video.SetFileName(QString());
  try {
    // An empty name raises, while a missing file just returns false. The try block is there to
    // compare the message, which EXPECT_THROW would not do.
    video.OpenFile();
    ADD_FAILURE() << "no exception";
  } catch (const PolVideoException& e) {
    EXPECT_STREQ(e.what(), "POL VIDEO: Не указано имя файла");
  }
}

TEST_F(PolVideoFileReader, EmptyTablesAndNoFrames) {
  // an empty range table (count 0, length 0) is accepted; no frames: seconds -1
  const QByteArray file = Write([](TkvPolVidFileWriter& w) {
    const TkvPolCell cell{};
    w.WriteTable(kvpolvid::tidCells, &cell, 12, 1);
    // Starting and ending frame mode with no cell between leaves the block table empty, so there
    // is no second to look up.
    w.BeginFrames(1);
    w.EndFrames();
  });
  ASSERT_TRUE(OpenBytes(file));
  EXPECT_EQ(video.GetFirstSecond(), -1);
  EXPECT_EQ(video.GetLastSecond(), -1);
  EXPECT_TRUE(video.GetFrameBlockTable().IsEmpty());
  TkvPolCellDataTable states;
  EXPECT_FALSE(video.LoadBlockFor(0));
  EXPECT_FALSE(video.GetCellState(&states, 0, -1));
}

TEST_F(PolVideoFileReader, FlameFrontRecordsAreIndexed) {
  const std::vector<TkvPolCell> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The records take 88, 24 and 72 bytes and so start at 0, 88 and 112. The middle one has a
  // 24-byte head and no outlines, which shows that the walk must use each record's own h instead
  // of a fixed 20.
  const QByteArray data = ReaderFireFrontRecord(4, 20, {square, {{2, 2, 2}}}) + ReaderFireFrontRecord(5, 24, {}) +
                          ReaderFireFrontRecord(6, 20, {square});
  ASSERT_TRUE(OpenBytes(ReaderWithFireFront(data, 3)));
  const TkvPolVidFireFrontTable& front = video.GetFireFrontTable();
  ASSERT_EQ(front.GetCount(), 3);
  EXPECT_EQ(front.GetFirstSecond(), 4);
  EXPECT_EQ(front.GetLastSecond(), 6);
  EXPECT_EQ(front.Record(1) - front.Record(0), 20 + 4 + 48 + 4 + 12);
  EXPECT_EQ(front.RecordSize(1), 24);
  EXPECT_EQ(front.RecordSize(2), 20 + 4 + 48);
}

TEST_F(PolVideoFileReader, DamagedFlameFrontOnlyDropsIt) {
  // The walk moved by h + length: h + length <= 0 looped for ever or walked backwards,
  // a head shorter than 20 bytes was read past the data. Now: no flame front.
  const QByteArray good = ReaderFireFrontRecord(4, 20, {{{0, 0, 0}}});
  // Makes a bare head with no outline data behind it, so that h and length can contradict the
  // bytes that follow.
  auto raw = [](int32_t h, int32_t length) {
    const int32_t head[5] = {h, 9, 0, 0, length};
    return QByteArray(reinterpret_cast<const char*>(head), sizeof(head));
  };
  struct Case {
    const char* name;
    QByteArray data;
    int count;
    int expected;
  };
  // One bad record discards the good one before it too, hence the zeros. For h = 8 and length 12
  // the sum is 20, exactly the bytes present, so h has to be checked by itself and not just the
  // sum.
  const Case cases[] = {
      {"h and length zero", good + raw(0, 0), 2, 0},
      {"h + length negative", good + raw(20, -40), 2, 0},
      {"h below the head", good + raw(8, 12), 2, 0},
      {"record past the data", good + raw(20, 100), 2, 0},
      {"head cut", good + QByteArray(6, '\0'), 2, 0},
      {"negative count", good, -1, 0},
      {"count below the records: the rest unread", good + good + good, 2, 2},
      {"count above the records: those there", good + good, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(OpenBytes(ReaderWithFireFront(c.data, c.count)));
    EXPECT_EQ(video.GetFireFrontTable().GetCount(), c.expected);
    EXPECT_EQ(video.GetCellTable().GetCount(), 2);  // the rest of the file is read
  }
  QByteArray pastEnd = ReaderWithFireFront(good, 1);
  TkvPolVidFileHeader h = Header(pastEnd);
  // A flame front reaching past the end of the file is dropped and the file still opens, whereas
  // the same damage to the cell table makes the whole file unusable.
  h.tables[11].length = 1 << 30;
  PutHeader(pastEnd, h);
  ASSERT_TRUE(OpenBytes(pastEnd));
  EXPECT_EQ(video.GetFireFrontTable().GetCount(), 0);
}

TEST_F(PolVideoFileReader, BlocksThatDoNotHoldTheirFramesGiveNoState) {
  struct Case {
    const char* name;
    std::function<void(TkvPolFrameBlock&)> damage;
  };
  // The block really holds three frames, for seconds 0 to 2. Each change keeps it inside the file,
  // so the fault shows when the frames are taken apart and not by the block's position.
  const Case cases[] = {
      {"no frames", [](TkvPolFrameBlock& b) { b.frame_count = 0; }},
      {"more frames than bytes", [](TkvPolFrameBlock& b) { b.frame_count = 4; }},
      {"length shorter than its frames", [](TkvPolFrameBlock& b) { b.length -= 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray file = ReaderSmallFile();
    const TkvPolVidTableDesc d = Header(file).tables[9];
    TkvPolFrameBlock block;
    // Copied out and back with memcpy because the record lies at an arbitrary byte offset, where a
    // pointer to the struct could be misaligned.
    std::memcpy(&block, file.constData() + d.offset, sizeof(block));
    c.damage(block);
    std::memcpy(file.data() + d.offset, &block, sizeof(block));
    // Opening still succeeds: the frames inside a block are not checked until a state is asked
    // for.
    ASSERT_TRUE(OpenBytes(file));
    TkvPolCellDataTable states;
    EXPECT_FALSE(video.GetCellState(&states, 1, -1));
    // A block that fails part way must not leave the frames already found in the table.
    EXPECT_EQ(video.GetFrameTable().GetCount(), 0);
  }
}

TEST_F(PolVideoFileReader, EmptyKeyFrameIsSkippedAndTheNextAppliedOnResetState) {
  const QByteArray file = Write([](TkvPolVidFileWriter& w) {
    const TkvPolCell cells[3] = {};
    w.WriteTable(kvpolvid::tidCells, cells, sizeof(cells), 3);
    w.BeginFrames(3);
    // Second 0 holds nothing but a default state, so its frame has no records to store; the first
    // real value comes with second 1.
    const TkvPolCellData zero = State(0), hot = State(2, {5});
    w.AddCell(0, &zero);
    w.AddCell(1, &hot);
    w.EndFrames();
  });
  const std::vector<Frame> frames = Frames(file);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].records, 0);
  EXPECT_EQ(frames[0].bytes.size(), 0);
  ASSERT_TRUE(OpenBytes(file));
  TkvPolCellDataTable states;
  ASSERT_TRUE(video.GetCellState(&states, 0, -1));
  EXPECT_TRUE(SameState(states.Item(2), State(2)));
  ASSERT_TRUE(video.GetCellState(&states, 1, 0));
  // The block has two frames but the table lists one: the empty key frame is left out, and the
  // remaining frame is the one of second 1, which is not a key.
  EXPECT_EQ(video.GetFrameTable().GetCount(), 1);
  EXPECT_TRUE(video.GetFrameTable().Frame(0)->key == false);
  EXPECT_TRUE(SameState(states.Item(2), State(2, {5})));
}

TEST_F(PolVideoFileReader, SecondInAGapBetweenBlocksHasNoState) {
  const QByteArray file = WriteGrid(1, [](TkvPolVidFileWriter& w) {
    // Seconds 10 to 14 are missing. A reader that fell back on the nearest earlier block would
    // answer them with the state of second 9.
    for (int s : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15}) {
      const TkvPolCellData c = State(0, {s % 16});
      w.AddCell(s, &c);
    }
  });
  ASSERT_TRUE(OpenBytes(file));
  TkvPolCellDataTable states;
  EXPECT_TRUE(video.GetCellState(&states, 9, -1));
  for (int s = 10; s < 15; ++s) EXPECT_FALSE(video.GetCellState(&states, s, -1)) << s;
  ASSERT_TRUE(video.GetCellState(&states, 15, -1));
  EXPECT_EQ(states.Item(0).temperature, 15);
}

// The fuzz seed "valid.pmv" is made by a separate small encoder: the reader agrees with it.
TEST_F(PolVideoFileReader, ReadsAFileOfAnotherWriter) {
  video.SetFileName(kvtest::SourceDir() + QStringLiteral("/fuzz/corpus/field_video_file/valid.pmv"));
  ASSERT_TRUE(video.OpenFile());
  EXPECT_EQ(video.GetFrameBlockTable().GetCount(), 2);
  EXPECT_EQ(video.GetFireCellTable().GetCount(), 1);
  EXPECT_EQ(video.GetFireCellTable().Item(0).second, 3);
  EXPECT_EQ(video.GetFireFrontTable().GetCount(), 3);
  EXPECT_EQ(video.GetFireFrontTable().GetLastSecond(), 2);
  TkvPolCellDataTable states;
  ASSERT_TRUE(video.GetCellState(&states, 11, -1));
  // cell s % 3 took second s's values last: cell 2 at 11, cell 1 at 10, cell 0 at 9
  EXPECT_TRUE(SameState(states.Item(2), State(2, {1, 1, 0, 0, 0, 3, 1, 6, 2, -3})));
  // In these three lines the first value equals s % 2 and the eighth s - 5: second 10 gives 0 and
  // 5, second 11 gives 1 and 6.
  EXPECT_TRUE(SameState(states.Item(1), State(1, {0, 1, 0, 0, 0, 3, 1, 5, 2, -3})));
  EXPECT_TRUE(SameState(states.Item(0), State(0, {1, 1, 0, 0, 0, 3, 1, 4, 2, -3})));
}

// A frame whose records run out before its count gives no state from it on (the Part only
// stops applying frames there; a half-applied state is not reported as the second's).
TEST_F(PolVideoFileReader, DamagedFrameGivesNoState) {
  QByteArray file = ReaderSmallFile();
  const TkvPolFrameBlock block = Blocks(file)[0];
  int32_t head[3];
  std::memcpy(head, file.constData() + block.offset, sizeof(head));
  // Each frame starts with a 12-byte head whose third number is the size of its data, so the
  // second frame begins 12 + head[2] bytes after the first. Its record count lies 4 bytes into its
  // head.
  const int64_t second = block.offset + 12 + head[2];  // the frame of second 1
  const int32_t records = 100;
  std::memcpy(file.data() + second + 4, &records, 4);
  ASSERT_TRUE(OpenBytes(file));
  TkvPolCellDataTable states;
  EXPECT_TRUE(video.GetCellState(&states, 0, -1));
  EXPECT_FALSE(video.GetCellState(&states, 1, -1));
  // Second 2 is undamaged itself, but its state builds on the changes of second 1 and so cannot be
  // given either.
  EXPECT_FALSE(video.GetCellState(&states, 2, -1));
}
