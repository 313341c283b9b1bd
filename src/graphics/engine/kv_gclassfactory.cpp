#include "graphics/engine/kv_gclassfactory.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "platform/sysutils.h"

#include <memory>

namespace {

// Constant-initialised, so a registration from another unit's start-up code finds it ready.
std::unique_ptr<TkvGraphicClassFactory> GFactory;

bool SameKey(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

TkvGraphicClassFactory::~TkvGraphicClassFactory() {
  if (GFactory.get() == this) (void)GFactory.release();
}

void TkvGraphicClassFactory::Register(const QString& classKey, quint16 version, const TkvGraphicCreator& creator) {
  if (classKey.isEmpty() || !creator) throw Exception(QString::fromUtf8(KVG_ERR_INVALID_ARGUMENT));
  std::lock_guard<std::recursive_mutex> guard(FLock);
  std::erase_if(FItems, [&](const TkvClassFactoryItem& item) {
    return item.Version == version && SameKey(item.ClassKey, classKey);
  });
  FItems.push_back({classKey, creator, version});
}

TkvGraphicObject* TkvGraphicClassFactory::Create(const TkvCreateDesc& desc, qint32 version) {
  const auto wanted = quint16(version);
  TkvGraphicObject* object = nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const TkvClassFactoryItem* exact = nullptr;
    const TkvClassFactoryItem* newer = nullptr;
    const TkvClassFactoryItem* fallback = nullptr;
    for (const TkvClassFactoryItem& item : FItems) {
      if (!SameKey(item.ClassKey, desc.ClassKey)) continue;
      if (item.Version == wanted) {
        exact = &item;
        break;
      }
      if (item.Version == 0) fallback = &item;
      else if (item.Version > wanted && (!newer || item.Version > newer->Version)) newer = &item;
    }
    const TkvClassFactoryItem* taken = exact ? exact : newer ? newer : fallback;
    // A copy: the creator may register and so move the items.
    if (taken) object = TkvGraphicCreator(taken->Creator)();
  }
  if (object && !SameKey(object->GetClassKey(), desc.ClassKey)) {
    const QString made = object->GetClassKey();
    // Nobody else holds the object: raising without freeing it would lose it.
    TkvGraphicObject::Free(object);
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_CLASS), {made, desc.ClassKey}));
  }
  return object;
}

int TkvGraphicClassFactory::GetCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return int(FItems.size());
}

TkvClassFactoryItem TkvGraphicClassFactory::GetItem(int index) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (index < 0 || index >= int(FItems.size()))
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index}));
  return FItems[size_t(index)];
}

TkvGraphicClassFactory* KvgClassFactory() {
  if (!GFactory) GFactory = std::make_unique<TkvGraphicClassFactory>();
  return GFactory.get();
}

TkvGraphicClassFactory* KvgClassFactoryInstance() { return GFactory.get(); }
