// Reads arbitrary bytes as a result video ".pmv": the file opens or is refused (false or
// PolVideoException); an opened file rebuilds every second of its blocks, from the block's
// start and continued from the second before, and its flame-front records stay inside the
// table's data.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideofile.h"

namespace {

void CheckStates(const TkvPolCellDataTable& states, int cells) {
  if (states.GetCount() != cells) abort();
  for (int i = 0; i < cells; ++i) {
    const TkvPolCellData& s = states.Items()[i];
    if (s.cell_id != i) abort();
    const uint8_t* ranges = &s.temperature;
    for (int k = 0; k < 7; ++k)
      if (ranges[k] > 15) abort();
  }
}

void WalkFireFront(const TkvPolVidFireFrontTable& front) {
  const char* begin = front.GetData();
  const char* end = begin + front.GetSize();
  for (int i = 0; i < front.GetCount(); ++i) {
    const char* record = front.Record(i);
    if (record < begin || front.RecordSize(i) < TkvPolVidFireFrontTable::kRecordHeadSize ||
        front.RecordSize(i) > end - record)
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("fuzz.pmv"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  TkvPolVideoFile video;
  video.SetFileName(path);
  bool opened = false;
  try {
    opened = video.OpenFile();
  } catch (const PolVideoException&) {
    if (video.IsOpened()) abort();
    return 0;
  }
  if (!opened) {
    if (video.IsOpened() || video.GetCellTable().GetCount() != 0) abort();
    return 0;
  }
  WalkFireFront(video.GetFireFrontTable());
  const int cells = video.GetCellTable().GetCount();
  TkvPolCellDataTable fresh, continued;
  int budget = 3000;  // seconds tried in all: a header may claim two billion
  const TkvPolFrameBlockTable& blocks = video.GetFrameBlockTable();
  for (int b = 0; b < blocks.GetCount() && budget > 0; ++b) {
    const TkvPolFrameBlock block = blocks.Items()[b];
    int previous = -1;
    for (int64_t s = block.first_second; s <= block.last_second && budget > 0; ++s, --budget) {
      try {
        if (!video.GetCellState(&fresh, int(s), -1)) {
          previous = -1;
          continue;
        }
        CheckStates(fresh, cells);
        if (video.GetCellState(&continued, int(s), previous)) {
          CheckStates(continued, cells);
          if (std::memcmp(fresh.GetData(), continued.GetData(), size_t(fresh.GetSize())) != 0) abort();
        } else if (previous >= 0) {
          abort();  // the frames up to s decoded from the start, so they decode from previous
        }
        previous = int(s);
      } catch (const PolVideoException&) {
        previous = -1;
      }
    }
  }
  video.Close();
  if (video.IsOpened() || video.GetCellTable().GetCount() != 0) abort();
  return 0;
}
