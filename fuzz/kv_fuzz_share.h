#pragma once
// The slow checks of a fuzz target (a device that hands out a few bytes at a time, a write
// and read back through a compressed format) run on a share of the inputs, so that the
// fuzzer still gets through thousands of inputs a second. The input's bytes choose, not
// chance, so that an input that fails fails again when replayed; the replay of the seed
// corpus runs every check on every input.

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace kvfuzz {

// Set by the replay main.
inline bool& EveryCheck() {
  static bool every = false;
  return every;
}

// A number the input's bytes decide, the same on every machine (FNV-1a; Qt's hash differs
// with the processor's instructions).
inline uint32_t InputHash(const uint8_t* data, size_t size) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

// True for about one input in `share`.
inline bool InShare(const uint8_t* data, size_t size, unsigned share) {
  // the high bits: the low ones hear only the low bits of each byte
  return EveryCheck() || (InputHash(data, size) >> 16) % share == 0;
}

// Where the targets that write files make their folders: a memory file system when there
// is one, so that an input does not wait for the disk (the settings cache syncs its files).
inline QString FastTempPath() {
  static const QString path = [] {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
  }();
  return path;
}

}  // namespace kvfuzz
