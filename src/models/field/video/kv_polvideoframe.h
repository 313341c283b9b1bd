#pragma once
// The frames of the one block the player has loaded, each with its cell records.

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>

class TkvPolVideoFrame {
public:
  int second = -1;
  bool key = false;
  int record_count = 0;
  int64_t length = 0;
  QByteArray records;
};

class TkvPolVideoFrameTable {
public:
  // raises "Обнаружено нарушение порядка следования кадров" for a second below the last
  TkvPolVideoFrame* AddFrame(int second, bool key);
  void Clear();
  int GetCount() const { return int(FFrames.size()); }
  TkvPolVideoFrame* Frame(int index) const { return FFrames[size_t(index)].get(); }
  int GetFirstSecond() const { return FFirstSecond; }
  int GetLastSecond() const { return FLastSecond; }
  bool Spans(int second) const { return !FFrames.empty() && FFirstSecond <= second && second <= FLastSecond; }

private:
  std::vector<std::unique_ptr<TkvPolVideoFrame>> FFrames;
  int FFirstSecond = -1;
  int FLastSecond = -1;
};
