#pragma once
// Small result videos for the player and fire tests: cells, range tables, a state per
// cell and second, fire records and a flame front, written with the file writer and
// opened from a temporary folder.

#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include <QByteArray>

#include "kv_polvideo_testutil.h"
#include "models/field/video/kv_polvideofile.h"

namespace kvpolplayertest {

struct VideoPlan {
  std::vector<TkvPolCell> cells;
  // by table id (kvpolvid::tidTemperature ...)
  std::map<int, std::vector<TkvPolRange>> ranges;
  int firstSecond = 0;
  int lastSecond = 3;
  // every cell's state at every second; id is set by the writer loop
  std::function<TkvPolCellData(int second, int cell)> state;
  std::vector<TkvPolFireCell> fire;
  // table 12 as bytes, with its record count
  QByteArray fireFront;
  int fireFrontCount = 0;
};

inline QByteArray MakeVideo(const VideoPlan& plan) {
  QByteArray file = kvpolvidtest::Write([&](TkvPolVidFileWriter& w) {
    w.WriteTable(kvpolvid::tidCells, plan.cells.data(), int64_t(plan.cells.size() * sizeof(TkvPolCell)),
                 int(plan.cells.size()));
    for (const auto& [id, ranges] : plan.ranges)
      w.WriteTable(id, ranges.data(), int64_t(ranges.size() * sizeof(TkvPolRange)), int(ranges.size()));
    if (!plan.fire.empty())
      w.WriteTable(kvpolvid::tidFireCells, plan.fire.data(), int64_t(plan.fire.size() * sizeof(TkvPolFireCell)),
                   int(plan.fire.size()));
    w.BeginFrames(int(plan.cells.size()));
    for (int s = plan.firstSecond; s <= plan.lastSecond; ++s)
      for (int c = 0; c < int(plan.cells.size()); ++c) {
        TkvPolCellData state = plan.state ? plan.state(s, c) : TkvPolCellData{};
        state.cell_id = c;
        w.AddCell(s, &state);
      }
    w.EndFrames();
  });
  if (plan.fireFrontCount > 0) {
    TkvPolVidFileHeader h = kvpolvidtest::Header(file);
    h.tables[kvpolvid::tidFireFront - 1] = TkvPolVidTableDesc{plan.fireFrontCount, plan.fireFront.size(), file.size(), 0};
    kvpolvidtest::PutHeader(file, h);
    file += plan.fireFront;
  }
  return file;
}

// One flame-front record: head of h bytes (at least 20), then the outlines.
inline QByteArray FireFrontRecord(int second, const std::vector<std::vector<TkvPolCell>>& outlines, int h = 20,
                                  int writtenSecond = -1) {
  QByteArray data;
  for (const auto& outline : outlines) {
    const int32_t n = int32_t(outline.size());
    data.append(reinterpret_cast<const char*>(&n), 4);
    data.append(reinterpret_cast<const char*>(outline.data()), qsizetype(outline.size() * sizeof(TkvPolCell)));
  }
  const int32_t head[5] = {h, writtenSecond >= 0 ? writtenSecond : second, 0, int32_t(outlines.size()),
                           int32_t(data.size())};
  QByteArray record(reinterpret_cast<const char*>(head), sizeof(head));
  record.append(QByteArray(h > 20 ? h - 20 : 0, '\0'));
  return record + data;
}

inline TkvPolFireCell Fire(int cell, int second, int area = 255, int nu = 255, float l = 1.0f, int flags = 0) {
  TkvPolFireCell f{};
  f.flags = uint8_t(flags);
  f.second = int16_t(second);
  f.cell_id = cell;
  f.area = uint8_t(area);
  f.nu = uint8_t(nu);
  f.l = l;
  return f;
}

// The five temperature ranges of the colour example, in kelvin.
inline std::vector<TkvPolRange> ExampleTemperatures() {
  return {{290, 300}, {300, 310}, {310, 350}, {350, 400}, {400, 500}};
}

// Opens plan's file into video; the folder keeps the file while the test runs.
inline bool OpenVideo(kvpolvidtest::Folder& folder, TkvPolVideoFile& video, const VideoPlan& plan) {
  video.SetFileName(folder.Save(MakeVideo(plan)));
  return video.OpenFile();
}

}  // namespace kvpolplayertest
