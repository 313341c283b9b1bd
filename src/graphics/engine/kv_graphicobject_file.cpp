// The graphic object in the engine container: saving and loading a tree, the vertex
// block, copying.

#include "graphics/engine/kv_graphicobject.h"

#include "graphics/engine/kv_gclassfactory.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_storedvalue.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr quint16 kVertexHeaderSize = 10;
constexpr quint8 kVertexDouble = 6;
constexpr quint8 kVertexComponents = 3;

}  // namespace

// --- Streams

void TkvGraphicObject::SaveToStream(QIODevice* stream) {
  if (!stream) return;
  KvgWriteContainer(stream, [this](TkvgStream& container) { WriteToFile(&container, nullptr, false); });
}

void TkvGraphicObject::LoadFromStream(QIODevice* stream) {
  if (!stream) throw Exception(QString::fromUtf8(KVG_ERR_INVALID_ARGUMENT));
  KvInUpdate(*this, [&] {
    Clear();
    TkvgStream container;
    container.SetStream(stream);
    if (container.BeginRead()) ReadFromFile(&container, nullptr, false);
  });
}

void TkvGraphicObject::WriteToFile(TkvgStream* container, TkvgObjectEntry* parent, bool withThis) {
  if (withThis) {
    TkvObjectTable* table = container->ObjectTable();
    try {
      // The record is written where it goes, its data straight after its header.
      TkvgObjectEntry* record = table->BeginEntry(parent, GetClassKey(), FName, GetClassVersion(), FId);
      try {
        WriteData(record);
      } catch (...) {
        table->DropEntry(record);
        throw;
      }
      table->EndEntry(record);
      parent = record;
    } catch (const std::exception& e) {
      throw Exception(Format(QString::fromUtf8(KVG_ERR_SAVE_ERROR), {ClassName(), ExceptionMessage(e)}));
    }
  }
  if (!FChildren) return;
  const bool copying = HasState(gsCopying);
  const TkvObjectList& children = *FChildren;
  for (size_t i = 0; i < children.size(); ++i) {
    TkvGraphicObject* child = children[i];
    // A child and what was made right after it (its points, as a load makes them) are
    // asked for three children ahead, its name two ahead once the child itself has come
    // in: a large tree is far out of the caches, and one child ahead is less time than
    // memory takes.
    if (i + 3 < children.size()) {
      const char* next = reinterpret_cast<const char*>(children[i + 3]);
      for (int line = 0; line < 512; line += 64) __builtin_prefetch(next + line);
    }
    if (i + 2 < children.size()) __builtin_prefetch(children[i + 2]->FName.constData());
    if (child->HasOption(goService)) continue;
    TkvStateGuard<TkvGraphicObject> guard(child, gsCopying, copying);
    child->WriteToFile(container, parent, true);
  }
}

void TkvGraphicObject::ReadFromFile(TkvgStream* container, std::vector<TkvGraphicObject*>* list, bool newIds) {
  TkvObjectTable* table = container ? container->ObjectTable() : nullptr;
  if (!table) return;
  if (table->Count < 0) throw Exception(QString::fromUtf8(KVG_ERR_READ));
  if (table->Count == 0) return;
  // What this read made, so that a failed read takes it all back: whatever it added to
  // this object's owned list (their owned objects go with them), and, held weakly, any
  // object a class put under another owner than the one it was made for.
  const int owned = GetOwnedCount();
  std::vector<TkvWeakRef<TkvGraphicObject>> elsewhere;
  const size_t listed = list ? list->size() : 0;
  // Records of one class follow one another: the description keeps the key they share.
  TkvCreateDesc desc;
  try {
    KvInUpdate(*this, [&] {
      for (qint32 i = 0; i < table->Count; ++i) {
        TkvgObjectEntry* record = table->ReadEntry();
        if (!record) return;
        TkvGraphicObject* target = record->ParentObject ? record->ParentObject : this;
        TkvGraphicObject* object = nullptr;
        {
          TkvStateGuard<TkvGraphicObject> targetLoading(target, gsLoading);
          if (!desc.ClassKey.isSharedWith(record->ClassKey)) desc.ClassKey = record->ClassKey;
          desc.Version = record->ClassVersion;
          desc.Level = record->Depth;
          desc.Owner = target;
          object = target->CreateObjectChecked(desc, true);
          if (object->FOwner != target) elsewhere.emplace_back(object);
          TkvStateGuard<TkvGraphicObject> loading(object, gsLoading);
          TkvStateGuard<TkvGraphicObject> pasting(object, gsPasting, HasState(gsPasting));
          object->FId = record->ObjectId;
          if (!object->FParent) object->SetParent(target);
          object->SetName(std::move(record->Name));
          if (newIds && record->ParentIndex < 0) {
            object->FId = NextChildId();
          } else if (object->FId >= 0 && object->FId > target->FLastChildId) {
            target->FLastChildId = object->FId;
          }
          try {
            object->ReadData(record);
          } catch (const std::exception& e) {
            throw Exception(Format(QString::fromUtf8(KVG_ERR_READ_GRAPHIC_OBJECT),
                                   {object->ClassName(), record->ClassKey, ExceptionMessage(e)}));
          }
          record->Object = object;
        }
        table->ReleaseEntry(record);
        if (list && record->ParentIndex < 0) list->push_back(object);
      }
    });
  } catch (...) {
    if (list) list->resize(listed);
    for (auto it = elsewhere.rbegin(); it != elsewhere.rend(); ++it) Free(it->Get());
    while (GetOwnedCount() > owned) Free(FOwned->back());
    throw;
  }
}

// --- Vertex block

void TkvGraphicObject::WritePoints(TkvgObjectEntry* record, TkvPoints* points) {
  const qint32 n = points ? points->GetCount() : 0;
  const qint64 size = kVertexHeaderSize + qint64(n) * 24;
  // One transfer for the block, straight into a record's memory buffer where it can:
  // the same bytes as a write per coordinate.
  TkvgStreamHelper& w = *record->Writer;
  QByteArray apart;
  char* p = w.WriteInPlace(size);
  if (!p) {
    apart.resize(qsizetype(size));
    p = apart.data();
  }
  qToLittleEndian(kVertexHeaderSize, p);
  qToLittleEndian(n, p + 2);
  p[6] = char(kVertexDouble);
  p[7] = char(kVertexComponents);
  p[8] = p[9] = 0;
  p += kVertexHeaderSize;
  for (qint32 i = 0; i < n; ++i) {
    const TPoint3& v = *points->GetItem(i)->GetValuePtr();
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // The coordinates as they lie, in one copy of fixed size.
    static_assert(sizeof(TPoint3) == 24);
    std::memcpy(p, &v, 24);
    p += 24;
#else
    for (double c : {v.X, v.Y, v.Z}) {
      quint64 bits;
      std::memcpy(&bits, &c, 8);
      qToLittleEndian(bits, p);
      p += 8;
    }
#endif
  }
  if (!apart.isEmpty()) w.WriteBuffer(apart.constData(), apart.size());
}

void TkvGraphicObject::ReadPoints(TkvgObjectEntry* record, TkvPoints* points) {
  TkvgStreamHelper& r = *record->Writer;
  points->Clear();
  char headerCopy[kVertexHeaderSize];
  const char* header = r.ReadInPlace(kVertexHeaderSize);
  if (!header) {
    r.ReadBuffer(headerCopy, sizeof headerCopy);
    header = headerCopy;
  }
  if (qFromLittleEndian<quint16>(header) != kVertexHeaderSize) {
    throw Exception(QString::fromUtf8(KVG_ERR_VERTEX_BLOCK_SIZE));
  }
  const auto n = qFromLittleEndian<qint32>(header + 2);
  if (quint8(header[6]) != kVertexDouble) {
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_DATA_TYPE), {int(quint8(header[6]))}));
  }
  if (quint8(header[7]) != kVertexComponents) {
    throw Exception(Format(QString::fromUtf8(KVG_ERR_VERTEX_COMPONENTS), {int(quint8(header[7]))}));
  }
  if (n == 0) return;
  // A count the data cannot hold fails here, before any point is made.
  r.CheckCount(n, 3 * sizeof(double));
  QByteArray apart;
  const char* p = r.ReadInPlace(qint64(n) * 24);
  if (!p) {
    apart.resize(qsizetype(n) * 24);
    r.ReadBuffer(apart.data(), apart.size());
    p = apart.constData();
  }
  const auto value = [p](qint64 k) {
    const quint64 bits = qFromLittleEndian<quint64>(p + 8 * k);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  };
  // Every coordinate is held to the drawing's range before any point is made, as bits
  // without their sign: numbers order as their bits do, and NaN lies above them all.
  constexpr quint64 kMaxBits = std::bit_cast<quint64>(KvgMaxStoredValue);
  constexpr quint64 kMagnitude = ~(quint64(1) << 63);
  const auto magnitude = [p](qint64 k) { return qFromLittleEndian<quint64>(p + 8 * k) & kMagnitude; };
  quint64 largest = 0;
  for (qint64 k = 0; k < 3 * qint64(n); k += 3) {
    largest = std::max({largest, magnitude(k), magnitude(k + 1), magnitude(k + 2)});
  }
  if (largest > kMaxBits) throw Exception(QString::fromUtf8(KVG_ERR_READ));
  // Only the collection is bracketed: its owner hears of the new points once, when the
  // bracket closes, and opens no update of its own for a record.
  TCollection& items = *points;
  KvInUpdate(items, [&] {
    points->Reserve(n);
    // The addition itself is the change the bracket reports; the value is stored as read,
    // bit for bit (a setter would take -0 for the 0 already there).
    points->AddValues(n, [&](qint32 i) { return TPoint3(value(3 * i), value(3 * i + 1), value(3 * i + 2)); });
  });
}

// --- Copy

void TkvGraphicObject::AssignGraphic(const TkvGraphicObject* source) {
  if (!source) return;
  KvInUpdate(*this, [&] {
    Clear();
    SetPosition(nullptr);
    SetRotation(nullptr);
    FTag = source->FTag;
    if (source->FPosition) NeedPosition()->AssignPoint(source->FPosition.get());
    if (source->FRotation) NeedRotation()->AssignPoint(source->FRotation.get());
    if (FPoints) FPoints->Clear();
    if (source->FPoints && source->FPoints->GetCount() > 0) GetPoints()->AssignPointList(source->FPoints->ToPointList());
    Changed();
  });
}
