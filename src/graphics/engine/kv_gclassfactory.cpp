#include "graphics/engine/kv_gclassfactory.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "platform/sysutils.h"

#include <atomic>
#include <memory>

namespace {

// Constant-initialised, so a registration from another unit's start-up code finds it ready.
std::unique_ptr<TkvGraphicClassFactory> GFactory;

// A file names its classes as they registered: the exact match is tried before folding.
std::atomic<quint64> GGenerations{0};

// What the thread's last lookup found: a file's records come class after class.
struct TRecentClass {
  const TkvGraphicClassFactory* Factory = nullptr;
  quint64 Generation = 0;
  QString Key;
  quint16 Version = 0;
  std::shared_ptr<const TkvClassFactoryItem> Item;
  // The key the item's last object gave, found to be Key: a class gives the same literal
  // for every object, so the next one's is known by where its text lies.
  QString MadeKey;
  bool Running = false;  // its creator runs: lookups inside leave it as it is
};
thread_local TRecentClass tRecent;

// The same text where a record's key was read once for a run of records: no comparison.
bool SameText(const QString& a, const QString& b) {
  return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool SameKey(const QString& a, const QString& b) { return SameText(a, b) || a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// Over folded code points, as the case-blind comparison folds them.
size_t TkvGraphicClassFactory::TKeyHash::operator()(const QString& key) const {
  size_t h = 14695981039346656037ull;
  const QChar* p = key.constData();
  const QChar* end = p + key.size();
  while (p < end) {
    char32_t c = (p++)->unicode();
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    } else {
      if (QChar::isHighSurrogate(c) && p < end && p->isLowSurrogate()) c = QChar::surrogateToUcs4(char16_t(c), (p++)->unicode());
      c = QChar::toCaseFolded(c);
    }
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

bool TkvGraphicClassFactory::TKeyEqual::operator()(const QString& a, const QString& b) const { return SameKey(a, b); }

TkvGraphicClassFactory::~TkvGraphicClassFactory() {
  if (GFactory.get() == this) (void)GFactory.release();
}

void TkvGraphicClassFactory::Register(const QString& classKey, quint16 version, const TkvGraphicCreator& creator) {
  if (classKey.isEmpty() || !creator) throw Exception(QString::fromUtf8(KVG_ERR_INVALID_ARGUMENT));
  auto item = std::make_shared<const TkvClassFactoryItem>(TkvClassFactoryItem{classKey, creator, version});
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const auto replaced = [&](const TItem& old) { return old->Version == version && SameKey(old->ClassKey, classKey); };
  std::vector<TItem>& sameKey = FByKey[classKey];
  sameKey.reserve(sameKey.size() + 1);
  FItems.reserve(FItems.size() + 1);
  std::erase_if(sameKey, replaced);
  std::erase_if(FItems, replaced);
  sameKey.push_back(item);
  FItems.push_back(std::move(item));
  FGeneration.store(++GGenerations, std::memory_order_release);
}

TkvGraphicObject* TkvGraphicClassFactory::Create(const TkvCreateDesc& desc, qint32 version) {
  const auto wanted = quint16(version);
  TkvGraphicObject* object = nullptr;
  TRecentClass& recent = tRecent;
  TRecentClass* made = nullptr;  // the thread's last class, when it made the object
  if (!recent.Running && recent.Factory == this &&
      recent.Generation == FGeneration.load(std::memory_order_acquire) && recent.Version == wanted &&
      SameText(recent.Key, desc.ClassKey)) {
    // The class of the thread's last creation again: no lookup, no lock. The item stays
    // while its creator runs, whatever the creator registers or makes.
    recent.Running = true;
    const struct TDone {
      TRecentClass& Recent;
      ~TDone() { Recent.Running = false; }
    } done{recent};
    object = recent.Item->Creator();
    made = &recent;
  } else {
    TItem item;
    {
      std::lock_guard<std::recursive_mutex> guard(FLock);
      item = Find(desc.ClassKey, wanted);
      if (!item) return nullptr;
      if (!recent.Running) {
        recent.Factory = this;
        recent.Generation = FGeneration.load(std::memory_order_relaxed);
        recent.Key = desc.ClassKey;
        recent.Version = wanted;
        recent.Item = item;
        recent.MadeKey = QString();
      }
    }
    // Held while it runs: the creator may register and so replace its own item.
    object = item->Creator();
    // What the creator made in turn may have taken the thread's last class over.
    if (!recent.Running && recent.Item == item) made = &recent;
  }
  if (!object) return object;
  const QString key = object->GetClassKey();
  if (made && !key.isEmpty() && key.constData() == made->MadeKey.constData() && key.size() == made->MadeKey.size()) {
    return object;
  }
  if (!SameKey(key, desc.ClassKey)) {
    // Nobody else holds the object: raising without freeing it would lose it.
    TkvGraphicObject::Free(object);
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_CLASS), {key, desc.ClassKey}));
  }
  if (made) made->MadeKey = key;
  return object;
}

TkvGraphicClassFactory::TItem TkvGraphicClassFactory::Find(const QString& key, quint16 wanted) const {
  const auto found = FByKey.find(key);
  if (found == FByKey.end()) return nullptr;
  const TItem* exact = nullptr;
  const TItem* newer = nullptr;
  const TItem* fallback = nullptr;
  for (const TItem& item : found->second) {
    if (item->Version == wanted) {
      exact = &item;
      break;
    }
    if (item->Version == 0) fallback = &item;
    else if (item->Version > wanted && (!newer || item->Version > (*newer)->Version)) newer = &item;
  }
  const TItem* taken = exact ? exact : newer ? newer : fallback;
  return taken ? *taken : nullptr;
}

int TkvGraphicClassFactory::GetCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return int(FItems.size());
}

TkvClassFactoryItem TkvGraphicClassFactory::GetItem(int index) const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  if (index < 0 || index >= int(FItems.size()))
    throw Exception(Format(QString::fromUtf8(KVG_ERR_INVALID_INDEX), {index}));
  return *FItems[size_t(index)];
}

TkvGraphicClassFactory* KvgClassFactory() {
  if (!GFactory) GFactory = std::make_unique<TkvGraphicClassFactory>();
  return GFactory.get();
}

TkvGraphicClassFactory* KvgClassFactoryInstance() { return GFactory.get(); }
