/*
 * Forwards the codec's reads, writes and positioning to a borrowed QIODevice, turning a negative
 * error result into 0 bytes.
 */
#include "models/field/video/kv_polvidstream.h"

#include <QIODevice>

#include "models/field/video/kv_polvideoexception.h"

TkvPolVidStream::~TkvPolVidStream() = default;

TkvPolVidStreamAdapter::TkvPolVidStreamAdapter(QIODevice* device) : FDevice(device) {
  if (!device) throw PolVideoException(QStringLiteral("Не установлен поток данных."));
}

int64_t TkvPolVidStreamAdapter::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const qint64 written = FDevice->write(static_cast<const char*>(buffer), count);
  return written < 0 ? 0 : written;
}

int64_t TkvPolVidStreamAdapter::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const qint64 read = FDevice->read(static_cast<char*>(buffer), count);
  return read < 0 ? 0 : read;
}

int64_t TkvPolVidStreamAdapter::GetPosition() { return FDevice->pos(); }

void TkvPolVidStreamAdapter::SetPosition(int64_t position) { FDevice->seek(position); }

int64_t TkvPolVidStreamAdapter::Seek(int64_t offset, int origin) {
  // Any origin but soEnd counts from the start; with soEnd, offset -10 on a 100-byte device
  // targets 90. The result is the position read back from the device, not the one asked for.
  const int64_t target = origin == soEnd ? FDevice->size() + offset : offset;
  FDevice->seek(target);
  return FDevice->pos();
}

int64_t TkvPolVidStreamAdapter::GetSize() { return FDevice->size(); }
