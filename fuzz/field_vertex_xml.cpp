// Arbitrary bytes as the XML of a local calculation file's vertex table and vertex links:
// the document's root read as vertex records, and the document as a vertex-link table
// with and without an object column.

#include "field_fuzz_model.h"

#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "models/field/primitives/kv_pollinks.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TkvXMLDocument document;
  QBuffer in;
  in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  in.open(QIODevice::ReadOnly);
  bool loaded = false;
  kvfuzz::TryField([&] { loaded = document.LoadFromStream(&in); });
  if (!loaded || !document.Root()) return 0;
  TkvXMLNode* root = document.Root();
  TkvPolVertexTable vertices;
  kvfuzz::TryField([&] { vertices.LoadFromXML(root); });
  if (TkvXMLNode* items = root->FindChild(QStringLiteral("Items"), true))
    kvfuzz::TryField([&] { vertices.LoadFromXML(items); });
  for (bool object : {true, false}) {
    TkvPolVertexLinkTable links;
    links.HasObjectColumn = object;
    kvfuzz::TryField([&] { links.LoadFromXMLDocument(&document); });
    kvfuzz::TryField([&] { links.LoadFromXMLNode(root); });
    std::vector<TkvPolDBLink*> ordered;
    for (int i = 0; i < links.Count() && i < 64; ++i) links.GetObjectLinks(links[i]->ObjectID, ordered);
  }
  return 0;
}
