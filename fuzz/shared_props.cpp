// Reads arbitrary bytes as a shared-properties block. A failed read must leave the list
// empty; a block that reads is written back at the same size, and what is written reads
// and writes again unchanged. The same bytes are then read under a small object tree,
// every link is looked up, and the result must survive a round trip too.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_sharedprops.h"
#include "platform/sysutils.h"

namespace fuzz_shared_props {

class TNode : public TkvGraphicObject {
public:
  TNode(TkvGraphicObject* parent, const QString& name, QString classKey)
      : TkvGraphicObject(parent), FClassKey(std::move(classKey)) {
    SetName(name);
    if (parent) parent->InsertChild(this);
  }
  QString GetClassKey() const override { return FClassKey; }

private:
  QString FClassKey;
};

QByteArray Written(TkvSharedPropList& list) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  list.WriteToStream(&out);
  return out.data();
}

// False when the bytes did not read; a failed read must leave the list empty.
bool Read(TkvSharedPropList& list, QByteArray bytes, qint64* consumed = nullptr) {
  QBuffer in(&bytes);
  in.open(QIODevice::ReadOnly);
  try {
    list.ReadFromStream(&in);
  } catch (const Exception&) {
    if (!list.IsEmpty()) abort();
    return false;
  }
  if (consumed) *consumed = in.pos();
  return true;
}

void LookUpAll(TkvSharedPropList& list) {
  for (int i = 0; i < list.PropCount(); ++i)
    for (int j = 0; j < list.Props(i)->EntryCount(); ++j) list.Props(i)->Entries(j)->GetObject();
}

// What is written reads back and writes the same bytes again.
void CheckStable(TkvSharedPropList& list, TkvGraphicObject* root) {
  const QByteArray written = Written(list);
  TkvSharedPropList again;
  again.SetRoot(root);
  if (!Read(again, written)) abort();
  LookUpAll(again);
  if (Written(again) != written) abort();
}

}  // namespace fuzz_shared_props

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_shared_props;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  TkvSharedPropList plain;
  plain.FindOrAddGroup("before");
  qint64 consumed = 0;
  if (!Read(plain, bytes, &consumed)) return 0;
  // Only the reserved field and negative group indexes are not written back as read.
  if (Written(plain).size() != consumed) abort();
  CheckStable(plain, nullptr);

  TNode* root = KvNewGraphic<TNode>(nullptr, QStringLiteral("root"), QStringLiteral("ROOT"));
  TNode* a = KvNewGraphic<TNode>(root, QStringLiteral("a"), QStringLiteral("TST"));
  KvNewGraphic<TNode>(a, QStringLiteral("c"), QStringLiteral("TST"));
  KvNewGraphic<TNode>(root, QString(), QStringLiteral("OTHER"));
  {
    TkvSharedPropList rooted;
    rooted.SetRoot(root);
    if (!Read(rooted, bytes)) abort();
    LookUpAll(rooted);
    CheckStable(rooted, root);
  }
  TkvGraphicObject::Free(root);
  return 0;
}
