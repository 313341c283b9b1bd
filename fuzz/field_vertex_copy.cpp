// Arbitrary bytes as the COPY rows of the field model's vertices, read as a download reads
// them; what was read is then searched as links search it.

#include "field_fuzz_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TkvPolVertexTable vertices;
  kvfuzz::ReadField(vertices, data, size);
  for (int i = 0; i < vertices.Count() && i < 64; ++i) {
    TkvPolDBVertex* vertex = vertices[i];
    if (!vertex->HasGUID()) continue;
    kvfuzz::TryField([&] { vertices.FindVertex(vertex->IID, vertex->GetGUID()); });
    (void)vertices.FindByPoint(vertex->GetPoint());
  }
  return 0;
}
