// Arbitrary bytes as the field model's two face streams: a 16-bit big-endian length, that
// many bytes of face rows, then the face-vertex rows that fill the outlines over a small
// vertex table. A stored outline length reserves nothing.

#include "field_fuzz_model.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t faces = std::min<size_t>(size_t(data[0]) << 8 | data[1], size - 2);
  kvfuzz::TFieldModel model;
  model.Faces.Clear();
  kvfuzz::ReadField(model.Faces, data + 2, faces);
  for (bool repair : {false, true}) {
    model.Faces.RepairOrdinals = repair;
    TpqBinaryReader reader;
    reader.StartBuffer(reinterpret_cast<const char*>(data + 2 + faces), static_cast<qint64>(size - 2 - faces));
    kvfuzz::TryField([&] { model.Faces.ReadOutlineRows(reader); });
  }
  // an outline never outgrows the length its face announced
  for (int i = 0; i < model.Faces.Count(); ++i)
    if (model.Faces[i]->Outline.Count() > std::max(model.Faces[i]->StoredLength, 0)) abort();
  return 0;
}
