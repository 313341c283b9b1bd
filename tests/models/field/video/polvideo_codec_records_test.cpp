// The frame codec's cell records byte by byte, and how frames group into blocks.

#include <gtest/gtest.h>

#include "kv_polvideo_testutil.h"
#include "models/field/video/kv_polvidcodec.h"
#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideoframe.h"

using namespace kvpolvidtest;

namespace {

QByteArray RecordBytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b.append(char(v));
  return b;
}

}  // namespace

TEST(PolVideoCodecRecords, OnlyUChangedFollowingCellIsThreeBytes) {
  const QByteArray file = WriteGrid(2, [](TkvPolVidFileWriter& w) {
    const TkvPolCellData a = State(0, {1}), b = State(1, {1});
    w.AddCell(0, &a);
    w.AddCell(0, &b);
    const TkvPolCellData a2 = State(0, {2}), b2 = State(1, {1, 0, 0, 0, 0, 0, 0, -5});
    w.AddCell(1, &a2);
    w.AddCell(1, &b2);
  });
  const std::vector<Frame> frames = Frames(file);
  ASSERT_EQ(frames.size(), 2u);
  // cell 0: temperature 2 in the first nibble; cell 1: bit 9 and the byte of u
  EXPECT_EQ(frames[1].records, 2);
  EXPECT_EQ(frames[1].bytes, RecordBytes({0x04, 0x20, 0x00, 0x02, 0xFB}));
}

TEST(PolVideoCodecRecords, SevenRangeIndexesMakeAFiveByteHead) {
  const QByteArray file = WriteGrid(1, [](TkvPolVidFileWriter& w) {
    const TkvPolCellData s = State(0, {1, 2, 3, 4, 5, 6, 7});
    w.AddCell(3, &s);
  });
  const std::vector<Frame> frames = Frames(file);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].second, 3);
  EXPECT_EQ(frames[0].bytes, RecordBytes({0xFC, 0x11, 0x32, 0x54, 0x76}));
}

TEST(PolVideoCodecRecords, StepAndComponentsFollowTheHead) {
  // cell 300 after 299 unchanged ones: a 2-byte step; then v and w without a step
  const QByteArray file = WriteGrid(302, [](TkvPolVidFileWriter& w) {
    const TkvPolCellData a = State(300, {0, 0, 0, 0, 0, 0, 3}), b = State(301, {0, 0, 0, 0, 0, 0, 0, 0, 127, -127});
    w.AddCell(0, &a);
    w.AddCell(0, &b);
  });
  const std::vector<Frame> frames = Frames(file);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes, RecordBytes({0x03, 0x31, 0x2C, 0x01, 0x00, 0x0C, 0x7F, 0x81}));
}

TEST(PolVideoCodecRecords, ManyUnchangedCellsForceAStep) {
  // 65,531 unchanged cells after cell 0, then an unchanged cell is written with its step
  const int count = 65534;
  const QByteArray file = WriteGrid(count, [](TkvPolVidFileWriter& w) {
    const TkvPolCellData first = State(0, {1}), last = State(count - 1, {2});
    w.AddCell(0, &first);
    w.AddCell(0, &last);
  });
  const std::vector<Frame> frames = Frames(file);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].records, 3);
  // cell 0 | cell 65532, only bits 0 and 1, step 65532 | cell 65533 right after it
  EXPECT_EQ(frames[0].bytes, RecordBytes({0x04, 0x10, 0x03, 0x00, 0xFC, 0xFF, 0x04, 0x20}));

  std::vector<TkvPolCellData> states(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) states[size_t(i)] = State(i);
  ASSERT_TRUE(TkvPolVidFrameCodec::ApplyFrame(frames[0].bytes.constData(), frames[0].bytes.size(), frames[0].records,
                                              states.data(), count));
  EXPECT_EQ(states[0].temperature, 1);
  EXPECT_TRUE(SameState(states[65532], State(65532)));
  EXPECT_EQ(states[65533].temperature, 2);
}

TEST(PolVideoCodecRecords, ForcedStepWithoutAWrittenCellIsTheCellId) {
  const int count = 65533;
  const QByteArray file = WriteGrid(count, [](TkvPolVidFileWriter& w) {
    const TkvPolCellData last = State(count - 1, {5});
    w.AddCell(0, &last);
  });
  const std::vector<Frame> frames = Frames(file);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes, RecordBytes({0x03, 0x00, 0xFB, 0xFF, 0x04, 0x50}));
}

TEST(PolVideoCodecRecords, DamagedRecordsFailOrRaise) {
  std::vector<TkvPolCellData> states(4);
  for (int i = 0; i < 4; ++i) states[size_t(i)] = State(i);
  struct Case {
    const char* name;
    QByteArray bytes;
    int records;
    bool ok;
    const char* raises;
  };
  const Case cases[] = {
      {"head cut", RecordBytes({0x04}), 1, false, nullptr},
      {"nibble byte missing", RecordBytes({0x0C, 0x10}), 1, false, nullptr},
      {"step cut", RecordBytes({0x03, 0x00, 0x01}), 1, false, nullptr},
      {"u missing", RecordBytes({0x00, 0x02}), 1, false, nullptr},
      {"more records than bytes", RecordBytes({0x04, 0x10}), 1000000, false, nullptr},
      {"step past the table", RecordBytes({0x01, 0x00, 0x09}), 1, true, "POL VIDEO: Ошибочный индекс таблицы (9)"},
      {"record after the last cell", RecordBytes({0x01, 0x00, 0x03, 0x00, 0x02, 0x01}), 2, true,
       "POL VIDEO: Ошибочный индекс таблицы (4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.raises) {
      try {
        TkvPolVidFrameCodec::ApplyFrame(c.bytes.constData(), c.bytes.size(), c.records, states.data(), 4);
        ADD_FAILURE() << "no exception";
      } catch (const PolVideoException& e) {
        EXPECT_STREQ(e.what(), c.raises);
      }
    } else {
      EXPECT_EQ(TkvPolVidFrameCodec::ApplyFrame(c.bytes.constData(), c.bytes.size(), c.records, states.data(), 4),
                c.ok);
    }
  }
  states[2].cell_id = 7;
  const QByteArray step2 = RecordBytes({0x01, 0x00, 0x02});
  try {
    TkvPolVidFrameCodec::ApplyFrame(step2.constData(), step2.size(), 1, states.data(), 4);
    ADD_FAILURE() << "no exception";
  } catch (const PolVideoException& e) {
    EXPECT_STREQ(e.what(), "POL VIDEO: Несоответствие идентификатора ячейки");
  }
}

// Frames of one second may repeat; a second below the last is refused with a sentence a
// user can read.
TEST(PolVideoCodecRecords, AFrameBeforeTheLastSecondIsRefused) {
  TkvPolVideoFrameTable frames;
  frames.AddFrame(3, true);
  frames.AddFrame(3, false);
  frames.AddFrame(5, false);
  try {
    frames.AddFrame(4, false);
    ADD_FAILURE() << "no exception";
  } catch (const PolVideoException& e) {
    EXPECT_STREQ(e.what(), "POL VIDEO: Обнаружено нарушение порядка следования кадров");
  }
}

TEST(PolVideoCodecRecords, TheEleventhSecondStartsAKeyBlock) {
  const QByteArray file = WriteGrid(5, [](TkvPolVidFileWriter& w) {
    for (int s = 0; s < 11; ++s) {
      const TkvPolCellData a = State(0, {1}), b = State(3, {s % 2 + 1, 0, 0, 0, 0, 0, 0, 4});
      w.AddCell(s, &a);
      w.AddCell(s, &b);
    }
  });
  const std::vector<TkvPolFrameBlock> blocks = Blocks(file);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].first_second, 0);
  EXPECT_EQ(blocks[0].last_second, 9);
  EXPECT_EQ(blocks[0].frame_count, 10);
  EXPECT_EQ(blocks[1].first_second, 10);
  EXPECT_EQ(blocks[1].last_second, 10);
  EXPECT_EQ(blocks[1].frame_count, 1);
  const std::vector<Frame> frames = Frames(file);
  ASSERT_EQ(frames.size(), 11u);
  EXPECT_EQ(frames[1].records, 1);   // only cell 3 changed
  EXPECT_EQ(frames[10].records, 2);  // every non-zero cell again
  int64_t length = 0;
  for (int i = 0; i < 10; ++i) length += 12 + frames[size_t(i)].bytes.size();
  EXPECT_EQ(blocks[0].length, length);
  EXPECT_EQ(blocks[1].offset, blocks[0].offset + blocks[0].length);
  const TkvPolVidFileHeader h = Header(file);
  EXPECT_EQ(h.first_second, 0);
  EXPECT_EQ(h.last_second, 10);
  EXPECT_EQ(h.cell_count, 5);
}

TEST(PolVideoCodecRecords, CellsOfOneSecondMakeOneFrameAndTheLastStateWins) {
  const QByteArray file = WriteGrid(3, [](TkvPolVidFileWriter& w) {
    const TkvPolCellData a = State(1, {3}), b = State(2, {1}), c = State(1, {4});
    w.AddCell(7, &a);
    w.AddCell(7, &b);
    w.AddCell(7, &c);
  });
  const std::vector<Frame> frames = Frames(file);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].records, 2);
  EXPECT_EQ(frames[0].bytes, RecordBytes({0x05, 0x40, 0x01, 0x04, 0x10}));
}
