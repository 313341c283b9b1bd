// Reads arbitrary bytes as a tagged stream. Input: byte 0 = number of reads (1..16),
// the next bytes choose each read, the rest is the stream. The same stream bytes are
// then read as texts through a sequential device, which cannot tell its size.

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/kv_nullable.h"
#include "core/kv_streamio.h"
#include "platform/sysutils.h"

namespace fuzz_tagged_stream {

// A pipe-like stream over fixed bytes that hands out at most 7 bytes per read.
class SequentialBytes : public QIODevice {
public:
  explicit SequentialBytes(const QByteArray& data) : FData(data) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return QIODevice::bytesAvailable() + (FData.size() - FPos); }

protected:
  qint64 readData(char* out, qint64 maxSize) override {
    const qint64 n = std::min({maxSize, qint64(7), qint64(FData.size() - FPos)});
    std::memcpy(out, FData.constData() + FPos, n);
    FPos += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FData;
  qint64 FPos = 0;
};

void RunReads(const uint8_t* ops, size_t opCount, const QByteArray& stream) {
  QByteArray bytes = stream;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  TkvStreamIO io(&buffer);
  try {
    for (size_t i = 0; i < opCount; ++i) {
      switch (ops[i] % 8) {
        case 0: (void)io.ReadSignature(0xFAFC0199); break;
        case 1: (void)io.CheckSignature(0xAAFFCBFA, 1); break;
        case 2: (void)io.ReadText(); break;
        case 3: (void)io.ReadInt32(); break;
        case 4: (void)io.ReadDouble(); break;
        case 5: {
          const kvInt v = io.ReadKvInt();
          if (v.IsNull() && v.Value() != 0) abort();
          break;
        }
        case 6: {
          const kvDouble v = io.ReadKvDouble();
          if (v.IsNull() && v.Value() != 0.0) abort();
          break;
        }
        case 7: (void)io.ReadBool(); break;
      }
    }
  } catch (const Exception&) {
  }
}

void RunSequentialTexts(const QByteArray& stream) {
  SequentialBytes device(stream);
  TkvStreamIO io(&device);
  try {
    for (;;) (void)io.ReadText();
  } catch (const Exception&) {
  }
}

}  // namespace fuzz_tagged_stream

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t opCount = std::min<size_t>(data[0] % 16 + 1, size - 1);
  const uint8_t* ops = data + 1;
  const QByteArray stream(reinterpret_cast<const char*>(data + 1 + opCount), qsizetype(size - 1 - opCount));
  fuzz_tagged_stream::RunReads(ops, opCount, stream);
  fuzz_tagged_stream::RunSequentialTexts(stream);
  return 0;
}
