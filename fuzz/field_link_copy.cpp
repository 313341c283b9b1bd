// Arbitrary bytes as the COPY rows of a link table over a small model: the first byte
// picks the kind (vertex, triangle or face links) and whether rows name their object, the
// rest is the stream; the links read are then resolved and ordered as a load does.

#include "field_fuzz_model.h"

#include "models/field/primitives/kv_pollinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int kind = data[0] % 3;
  const bool object = data[0] / 3 % 2 == 0;
  kvfuzz::TFieldModel model;
  if (kind == 0) {
    TkvPolVertexLinkTable links;
    links.HasObjectColumn = object;
    kvfuzz::ReadField(links, data + 1, size - 1);
    std::vector<TkvPolDBLink*> ordered;
    std::vector<TkvPolDBVertex*> vertices;
    for (const auto& group : links.GroupObjectLinks()) {
      links.GetObjectLinks(group.front()->ObjectID, ordered);
      if (ordered.size() != group.size()) abort();
      kvfuzz::TryField([&] { model.Vertices.CollectLinkedVertices(&links, ordered, vertices); });
    }
  } else if (kind == 1) {
    TkvPolTriangleLinkTable links;
    links.HasObjectColumn = object;
    links.TriangleTable = &model.Triangles;
    kvfuzz::ReadField(links, data + 1, size - 1);
    std::vector<TkvPolDBTriangle*> triangles;
    for (int i = 0; i < links.Count() && i < 64; ++i) {
      kvfuzz::TryField([&] { static_cast<TkvPolTriangleLink*>(links[i])->GetTriangle(); });
      kvfuzz::TryField([&] { model.Triangles.CollectLinkedTriangles(links[i]->ObjectID, &links, triangles); });
    }
  } else {
    TkvPolFaceLinkTable links;
    links.HasObjectColumn = object;
    links.FaceTable = &model.Faces;
    kvfuzz::ReadField(links, data + 1, size - 1);
    // the link whose face was missing stays after the failed read and fails again
    for (int i = 0; i < links.Count() && i < 64; ++i)
      kvfuzz::TryField([&] {
        if (!static_cast<TkvPolFaceLink*>(links[i])->GetFace()) abort();
      });
  }
  return 0;
}
