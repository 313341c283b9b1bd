/*
 * Reads a block of the video file in one piece, splits it into frames and replays them onto the
 * cell table. LoadBlock fills the frame table that Rebuild then works from, and SetCellCount must
 * come before Rebuild, which raises an exception without it. Rebuild continues from the state it
 * is given when it can and otherwise starts over from the first loaded frame.
 */
#include "models/field/video/kv_polvideocodec.h"

#include <cstring>

#include "models/field/video/kv_polvidcodec.h"
#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideoframe.h"
#include "models/field/video/kv_polvidstream.h"

TkvPolVideoCodec::TkvPolVideoCodec(TkvPolVidStream* stream) : FStream(stream) {}

bool TkvPolVideoCodec::LoadBlock(const TkvPolFrameBlock& block, TkvPolVideoFrameTable& frames) {
  frames.Clear();
  if (block.frame_count <= 0) return false;
  // the block's place is checked against the file before anything is sized from it
  const int64_t fileSize = FStream->GetSize();
  if (block.length < 0 || block.offset < 0 || block.offset > fileSize || block.length > fileSize - block.offset)
    return false;
  FScratch.resize(block.length);
  if (FStream->Seek(block.offset, TkvPolVidStream::soBeginning) != block.offset ||
      FStream->Read(FScratch.data(), block.length) != block.length)
    return false;
  const char* p = FScratch.constData();
  int64_t budget = block.length;
  try {
    for (int i = 0; i < block.frame_count; ++i) {
      if (budget < TkvPolVidFrameCodec::kFrameHeadSize) {
        frames.Clear();
        return false;
      }
      int32_t head[3];
      std::memcpy(head, p, sizeof(head));
      p += sizeof(head);
      budget -= int64_t(sizeof(head));
      const int32_t length = head[2];
      if (length < 0 || length > budget) {
        frames.Clear();
        return false;
      }
      // A frame without records changes no cell, so it is left out of the table.
      if (length == 0) continue;
      TkvPolVideoFrame* frame = frames.AddFrame(head[0], i == 0);
      frame->record_count = head[1];
      frame->length = length;
      frame->records = QByteArray(p, length);
      p += length;
      budget -= length;
    }
  } catch (...) {
    frames.Clear();
    throw;
  }
  return true;
}

bool TkvPolVideoCodec::Rebuild(TkvPolCellDataTable& states, int second, int fromSecond,
                               const TkvPolVideoFrameTable& frames) {
  if (FCellCount < 1) throw PolVideoException(QStringLiteral("Не указано количество ячеек в кадре"));
  // The given state is a valid start only if it has the right size, its second is covered by these
  // frames and it is not later than the target; otherwise everything is replayed.
  if (states.GetCount() != FCellCount || !frames.Spans(fromSecond) || fromSecond > second) fromSecond = -1;
  if (fromSecond >= 0 && fromSecond == second) return true;
  int start = -1;
  if (fromSecond >= 0) {
    // With frames at 10, 12 and 15, going from 12 to 14 starts at 15 and applies nothing. From 15
    // on there is no later frame, so the replay starts over.
    for (int i = 0; i < frames.GetCount(); ++i) {
      if (frames.Frame(i)->second > fromSecond) {
        start = i;
        break;
      }
    }
  }
  if (start < 0) {
    start = 0;
    states.SetCount(FCellCount);
    TkvPolCellData* items = states.Items();
    // ApplyFrame raises an exception when a stepped-to entry's id differs from its index.
    for (int i = 0; i < FCellCount; ++i) items[i].cell_id = i;
  }
  for (int i = start; i < frames.GetCount(); ++i) {
    const TkvPolVideoFrame* frame = frames.Frame(i);
    // Stopping here relies on the frames being in ascending order of seconds.
    if (frame->second > second) break;
    if (!TkvPolVidFrameCodec::ApplyFrame(frame->records.constData(), frame->length, frame->record_count,
                                         states.Items(), FCellCount))
      return false;
  }
  return true;
}
