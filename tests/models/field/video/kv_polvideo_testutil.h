#pragma once
// Builds ".pmv" files in memory with the writer and takes them apart again, for the
// video's byte-layout tests.

#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "models/field/video/kv_polvidfilewriter.h"
#include "models/field/video/kv_polvidstream.h"

namespace kvpolvidtest {

// A state with the fields in record order: 7 range indexes, then u, v, w.
inline TkvPolCellData State(int id, std::initializer_list<int> fields = {}) {
  TkvPolCellData s{};
  s.cell_id = id;
  uint8_t* f = &s.temperature;
  int i = 0;
  for (int value : fields) f[i++] = uint8_t(value);
  return s;
}

inline bool SameState(const TkvPolCellData& a, const TkvPolCellData& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// The bytes the writer makes; body runs between BeginWrite and EndWrite.
inline QByteArray Write(const std::function<void(TkvPolVidFileWriter&)>& body, bool* result = nullptr) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadWrite);
  TkvPolVidStreamAdapter adapter(&buffer);
  TkvPolVidFileWriter writer(&adapter);
  writer.BeginWrite();
  body(writer);
  writer.EndWrite();
  if (result) *result = writer.GetResult();
  return bytes;
}

// The cells table of count cells (x = id), then frames from body.
inline QByteArray WriteGrid(int count, const std::function<void(TkvPolVidFileWriter&)>& frames) {
  return Write([&](TkvPolVidFileWriter& w) {
    std::vector<TkvPolCell> cells(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) cells[size_t(i)] = TkvPolCell{float(i), 0.f, 0.f};
    w.WriteTable(kvpolvid::tidCells, cells.data(), int64_t(cells.size() * sizeof(TkvPolCell)), count);
    w.BeginFrames(count);
    frames(w);
    w.EndFrames();
  });
}

inline TkvPolVidFileHeader Header(const QByteArray& file) {
  TkvPolVidFileHeader h{};
  if (file.size() >= qsizetype(sizeof(h))) std::memcpy(&h, file.constData(), sizeof(h));
  return h;
}

inline void PutHeader(QByteArray& file, const TkvPolVidFileHeader& h) { std::memcpy(file.data(), &h, sizeof(h)); }

inline std::vector<TkvPolFrameBlock> Blocks(const QByteArray& file) {
  const TkvPolVidTableDesc d = Header(file).tables[kvpolvid::tidBlocks - 1];
  std::vector<TkvPolFrameBlock> blocks(size_t(d.count));
  if (d.count > 0) std::memcpy(blocks.data(), file.constData() + d.offset, size_t(d.length));
  return blocks;
}

struct Frame {
  int second;
  int records;
  QByteArray bytes;
};

// Every frame of the file, in file order.
inline std::vector<Frame> Frames(const QByteArray& file) {
  std::vector<Frame> frames;
  for (const TkvPolFrameBlock& b : Blocks(file)) {
    int64_t pos = b.offset;
    for (int i = 0; i < b.frame_count; ++i) {
      int32_t head[3];
      std::memcpy(head, file.constData() + pos, sizeof(head));
      frames.push_back(Frame{head[0], head[1], file.mid(qsizetype(pos + 12), head[2])});
      pos += 12 + head[2];
    }
  }
  return frames;
}

// A folder for files the reader opens by name.
class Folder {
public:
  QString Save(const QByteArray& bytes, const QString& name = QStringLiteral("video.pmv")) {
    const QString path = FDir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
  }

private:
  QTemporaryDir FDir;
};

}  // namespace kvpolvidtest
