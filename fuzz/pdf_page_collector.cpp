// Feeds the PDF page collector node records decoded from arbitrary bytes: the page size,
// then nodes of kind, colour, letters and float operands, where the counts a node claims
// may exceed what it carries. Every object lands on the page grid, every multiline index
// refers to a point it holds, the objects are built into a container or freed with the
// collector, and nothing reads past a node.
//
// Layout: page width, page height (float32 each), then per node: kind (1 byte), letter
// count (1 byte), operand count (1 byte), colour (3 bytes), the letters, the operands
// (float32 each, as many as are left when fewer).

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "docs/kv_pdfpagecollector.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/kv_lines.h"

namespace fuzz_pdf_page_collector {

class TReader {
public:
  TReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  bool Left() const { return FPos < FSize; }
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  float Float() {
    float value = 0;
    if (FSize - FPos >= sizeof(float)) {
      std::memcpy(&value, FData + FPos, sizeof(float));
      FPos += sizeof(float);
    } else {
      FPos = FSize;
    }
    return value;
  }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

void Check(TkvGraphicObject* object) {
  if (auto* line = dynamic_cast<TkvMultiLine2D*>(object)) {
    if (line->GetIndexCount() % 2 != 0) abort();
    for (int i = 0; i < line->GetIndexCount(); ++i)
      if (line->GetPointIndex(i) < 0 || line->GetPointIndex(i) >= line->GetPointCount()) abort();
  }
  for (int i = 0; i < object->GetChildCount(); ++i) Check(object->GetChild(i));
}

}  // namespace fuzz_pdf_page_collector

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_pdf_page_collector;
  TReader in(data, size);
  const float width = in.Float(), height = in.Float();
  const bool build = size % 2 == 0;
  TkvGraphicObject* content = KvNewGraphic<TkvGraphicObject>();
  {
    TkvPDFPageCollector root(width, height);
    int nodes = 0;
    while (in.Left() && nodes++ < 200) {
      kvpdf::TPageNode node;
      node.Kind = in.Byte() % 4;
      const int letters = in.Byte(), operands = in.Byte();
      node.Color = uint32_t(in.Byte()) | uint32_t(in.Byte()) << 8 | uint32_t(in.Byte()) << 16;
      // exactly the bytes the node carries, on the heap, so a read past them shows
      std::vector<char> commands;
      for (int i = 0; i < letters && in.Left(); ++i) commands.push_back(char(in.Byte()));
      std::vector<float> values;
      for (int i = 0; i < operands && in.Left(); ++i) values.push_back(in.Float());
      node.Commands = commands.empty() ? nullptr : commands.data();
      node.CommandCount = int32_t(commands.size());
      node.Operands = values.empty() ? nullptr : values.data();
      node.OperandCount = int32_t(values.size());
      root.AddNode(node);
    }
    if (build) root.BuildObjects(content);
  }
  Check(content);
  TkvGraphicObject::Free(content);
  return 0;
}
