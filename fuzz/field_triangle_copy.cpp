// Arbitrary bytes as the COPY rows of the field model's triangles over a small vertex
// table, read as a download reads them; what was read is then looked up as links do.

#include "field_fuzz_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::TFieldModel model;
  model.Triangles.Clear();
  kvfuzz::ReadField(model.Triangles, data, size);
  std::vector<TkvPolDBTriangle*> typed;
  for (int i = 0; i < model.Triangles.Count() && i < 64; ++i) {
    TkvPolDBTriangle* triangle = model.Triangles[i];
    kvfuzz::TryField([&] { model.Triangles.FindTriangle(triangle->IID, triangle->IDText()); });
    kvfuzz::TryField([&] { triangle->GetTypeInfo(); });
    model.Triangles.CollectByType(triangle->Type(), &typed);
  }
  return 0;
}
