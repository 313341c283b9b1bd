/*
 * Collects one block's frames in time order and keeps the span of seconds they cover.
 */
#include "models/field/video/kv_polvideoframe.h"

#include "models/field/video/kv_polvideoexception.h"

TkvPolVideoFrame* TkvPolVideoFrameTable::AddFrame(int second, bool key) {
  if (FFrames.empty()) {
    FFirstSecond = second;
  } else if (second < FLastSecond) {
    // A repeated second passes; one below the last is refused before the table changes.
    throw PolVideoException(QStringLiteral("Обнаружено нарушение порядка следования кадров"));
  }
  FLastSecond = second;
  auto frame = std::make_unique<TkvPolVideoFrame>();
  frame->second = second;
  frame->key = key;
  FFrames.push_back(std::move(frame));
  return FFrames.back().get();
}

void TkvPolVideoFrameTable::Clear() {
  FFrames.clear();
  FFirstSecond = -1;
  FLastSecond = -1;
}
