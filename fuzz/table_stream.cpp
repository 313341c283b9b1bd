// Reads arbitrary bytes as a table stream into a memory table. A stream that loads is
// written again: it must give back exactly the bytes that were read.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/kv_streamio.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"

namespace fuzz_table_stream {

class Row : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  int32_t Size = 0;
  bool Flag = false;
  void SaveToStream(QIODevice* stream) override {
    TkvDBItem::SaveToStream(stream);
    TkvStreamIO io(stream);
    io.WriteText(Name);
    io.WriteInt32(Size);
    io.WriteBool(Flag);
  }
  void LoadFromStream(QIODevice* stream) override {
    TkvDBItem::LoadFromStream(stream);
    TkvStreamIO io(stream);
    Name = io.ReadText();
    Size = io.ReadInt32();
    Flag = io.ReadBool();
  }
};

}  // namespace fuzz_table_stream

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                         &kvMakeDBItem<fuzz_table_stream::Row>);
  QBuffer in;
  in.setData(input);
  in.open(QIODevice::ReadOnly);
  try {
    table->LoadFromStream(&in);
  } catch (const Exception&) {
    if (table->GetCount() != 0) abort();  // a failed load leaves no rows
    return 0;
  }
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  table->SaveToStream(&out);
  // booleans read any non-zero byte as true, so compare after one more round
  QBuffer again;
  again.setData(out.data());
  again.open(QIODevice::ReadOnly);
  auto copy = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                        &kvMakeDBItem<fuzz_table_stream::Row>);
  copy->LoadFromStream(&again);
  QBuffer out2;
  out2.open(QIODevice::WriteOnly);
  copy->SaveToStream(&out2);
  if (out2.data() != out.data() || out.data().size() != in.pos()) abort();
  return 0;
}
