// Reads arbitrary bytes as the XML form of a table, and walks them with the XML data
// set asking every getter of every field element; only the system's Exception may come
// out.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_table.h"
#include "db/kv_xmldataset.h"
#include "platform/sysutils.h"

namespace fuzz_table_xml {

// Row type made by the factory passed to both tables. ReadFields and WriteFields must use the same
// field names, or the round trip below would lose the ids it compares; Name is carried along but
// not compared.
class Row : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  void ReadFields(TkvDataSet* dataSet) override {
    SetID(dataSet->GetStringDef(QStringLiteral("id"), QString()));
    Name = dataSet->GetStringDef(QStringLiteral("name"), QString());
  }
  void WriteFields(TkvDBFields* fields) override {
    fields->SetText(QStringLiteral("id"), GetID());
    fields->SetText(QStringLiteral("name"), Name);
  }
};

// Each getter gets its own call, so one that raises Exception does not keep the next from running.
// Other exception types pass through, and abort() inside f still ends the process.
template <class F>
void Try(F&& f) {
  try {
    f();
  } catch (const Exception&) {
  }
}

// The cast also turns a null data set into null, so a missing nested set simply ends the walk.
// Depths 0 to 4 are walked, five levels in all.
void Walk(TkvDataSet* data, int depth) {
  auto* xml = dynamic_cast<TkvXMLDataSet*>(data);
  if (!xml || depth > 4) return;
  // Next() below may raise and be swallowed without moving on, so Eof() alone could not guarantee
  // an end; guard stops after 64 rounds.
  for (int guard = 0; !xml->Eof() && guard < 64; ++guard) {
    TkvXMLNode* record = xml->RecordNode();
    const int fields = record ? std::min(record->GetChildCount(), 16) : 0;
    for (int i = 0; i < fields; ++i) {
      const QString name = record->GetChild(i)->Name();
      if (name.isEmpty()) continue;
      Try([&] { xml->GetString(name); });
      Try([&] { xml->GetDouble(name); });
      Try([&] { xml->GetDate(name); });
      Try([&] { xml->GetInt(name); });
      Try([&] { xml->GetInt64(name); });
      Try([&] { xml->GetBool(name); });
      Try([&] { xml->GetTimestamp(name); });
      Try([&] {
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        xml->GetBinary(name, &sink);
      });
      // Every named field is tried both as a table and as an object, so the work multiplies with
      // each level; the caps on depth, records and fields keep it bounded.
      Try([&] { Walk(xml->GetTable(name, false, false), depth + 1); });
      Try([&] { Walk(xml->GetObject(name, false, false), depth + 1); });
    }
    Try([&] { xml->Next(); });
  }
}

}  // namespace fuzz_table_xml

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  auto table = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                         &kvMakeDBItem<fuzz_table_xml::Row>);
  QBuffer in;
  in.setData(input);
  in.open(QIODevice::ReadOnly);
  fuzz_table_xml::Try([&] {
    table->LoadFromXMLStream(&in);
    // what was read writes and reads back to the same rows
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    table->SaveToXMLStream(&out);
    if (table->GetCount() == 0) return;
    auto copy = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toVirtual),
                                          &kvMakeDBItem<fuzz_table_xml::Row>);
    // Reopening puts the position back at the start, as writing left it at the end.
    out.close();
    out.open(QIODevice::ReadOnly);
    copy->LoadFromXMLStream(&out);
    if (copy->GetCount() != table->GetCount()) abort();
    for (int i = 0; i < copy->GetCount(); ++i)
      if (copy->GetItem(i)->GetID() != table->GetItem(i)->GetID()) abort();
  });

  TkvXMLDataSet dataSet;
  fuzz_table_xml::Try([&] {
    auto document = std::make_unique<TkvXMLDocument>();
    QBuffer again;
    again.setData(input);
    again.open(QIODevice::ReadOnly);
    if (!document->LoadFromStream(&again) || !document->Root()) return;
    TkvXMLNode* root = document->Root();
    // root is fetched beforehand because document is null once release() has run, and argument
    // order is unspecified.
    dataSet.OpenRead(document.release(), root, TkvXMLDataSet::dmAutomatic);
    fuzz_table_xml::Walk(&dataSet, 0);
  });
  return 0;
}
