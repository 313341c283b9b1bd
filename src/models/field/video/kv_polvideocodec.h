#pragma once
// The playback decoder: loads one block of the open file into its frames and rebuilds
// the state of every cell from them.

#include <cstdint>

#include <QByteArray>

#include "models/field/video/kv_polvideotable.h"

class TkvPolVidStream;
class TkvPolVideoFrameTable;

class TkvPolVideoCodec {
public:
  explicit TkvPolVideoCodec(TkvPolVidStream* stream);

  void SetCellCount(int count) { FCellCount = count; }
  int GetCellCount() const { return FCellCount; }

  // Reads block into frames (emptied first and on any failure); false when the block lies
  // outside the file, has no frames or its frames do not fit its length.
  bool LoadBlock(const TkvPolFrameBlock& block, TkvPolVideoFrameTable& frames);
  // Brings states from fromSecond (-1: none) to second with the loaded frames; false when
  // a frame is damaged.
  bool Rebuild(TkvPolCellDataTable& states, int second, int fromSecond, const TkvPolVideoFrameTable& frames);

private:
  TkvPolVidStream* FStream;
  int FCellCount = 0;
  QByteArray FScratch;
};
