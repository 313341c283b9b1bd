// Probes arbitrary bytes as an image. The probe reads the header only: it never
// raises unless asked, keeps the stream's position, reports sizes only with a
// recognised image, and answers the same behind a prefix.

#include <QBuffer>
#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

#include "graphics/engine/kv_images.h"
#include "platform/sysutils.h"

namespace fuzz_image_probe {

struct TProbe {
  qint32 Format = -1, Width = -1, Height = -1;
  bool operator==(const TProbe& o) const { return Format == o.Format && Width == o.Width && Height == o.Height; }
};

TProbe Probe(QByteArray bytes, qint64 pos) {
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  buffer.seek(pos);
  TProbe p;
  ProbeImage(&buffer, p.Format, p.Width, p.Height, false);
  if (buffer.pos() != pos) abort();
  bool raised = false;
  TProbe again;
  try {
    ProbeImage(&buffer, again.Format, again.Width, again.Height, true);
  } catch (const Exception&) {
    raised = true;
  }
  if (raised != (p.Format == KV_IMAGE_NONE) || buffer.pos() != pos) abort();
  return p;
}

}  // namespace fuzz_image_probe

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const fuzz_image_probe::TProbe p = fuzz_image_probe::Probe(bytes, 0);
  if (p.Format < KV_IMAGE_NONE || p.Format > KV_IMAGE_PNG || p.Width < 0 || p.Height < 0) abort();
  if (p.Format != KV_IMAGE_NONE && (p.Width == 0 || p.Height == 0)) abort();
  if ((p.Width == 0) != (p.Height == 0)) abort();
  if (!(fuzz_image_probe::Probe(QByteArray("pre") + bytes, 3) == p)) abort();
  return 0;
}
