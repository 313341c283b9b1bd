#pragma once
// The application-wide registry that makes graphic objects again from the class key and
// version a file stored for them. Standard classes are registered at start-up, model
// subsystems add theirs as they start; loader threads create through it.

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class TkvGraphicObject;

// Makes a new object with neither owner nor parent.
using TkvGraphicCreator = std::function<TkvGraphicObject*()>;

struct TkvClassFactoryItem {
  QString ClassKey;  // letter case ignored
  TkvGraphicCreator Creator;
  quint16 Version = 0;  // 0: any version no better item answers
};

struct TkvCreateDesc {
  QString ClassKey;
  qint32 Version = 0;  // compared as 16 bits
  qint32 Level = 0;    // depth of the file record asking; 0 for top records and the program
  TkvGraphicObject* Owner = nullptr;  // becomes owner and parent of the new object
};

class TkvGraphicClassFactory {
public:
  TkvGraphicClassFactory() = default;
  ~TkvGraphicClassFactory();
  TkvGraphicClassFactory(const TkvGraphicClassFactory&) = delete;
  TkvGraphicClassFactory& operator=(const TkvGraphicClassFactory&) = delete;

  // Replaces an item of the same key and version; the new one goes last.
  void Register(const QString& classKey, quint16 version, const TkvGraphicCreator& creator);
  void Register(const QString& classKey, const TkvGraphicCreator& creator) { Register(classKey, 0, creator); }

  // The exact version, else the newest above it, else the version-0 item; never an older
  // one. Null when nothing answers. Raises when the creator made another class.
  TkvGraphicObject* Create(const TkvCreateDesc& desc, qint32 version);

  int GetCount() const;
  TkvClassFactoryItem GetItem(int index) const;

private:
  // Shared, so a creator that registers while it runs cannot free itself.
  using TItem = std::shared_ptr<const TkvClassFactoryItem>;
  // The exact version, else the newest above it, else the version-0 item; under the lock.
  TItem Find(const QString& key, quint16 wanted) const;
  struct TKeyHash {
    size_t operator()(const QString& key) const;
  };
  struct TKeyEqual {
    bool operator()(const QString& a, const QString& b) const;
  };

  mutable std::recursive_mutex FLock;  // creators may register or create in turn
  std::atomic<quint64> FGeneration{0};  // another with every registration, unique among factories
  std::vector<TItem> FItems;           // registration order
  // Each key's items in registration order: a file names a class per record.
  std::unordered_map<QString, std::vector<TItem>, TKeyHash, TKeyEqual> FByKey;
};

// The global instance, made on the first call.
TkvGraphicClassFactory* KvgClassFactory();
// The global instance, or null while nobody has asked for it.
TkvGraphicClassFactory* KvgClassFactoryInstance();
