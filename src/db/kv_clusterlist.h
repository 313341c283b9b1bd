#pragma once
// Further database clusters whose addresses the server lists at login. A connection
// reaches one of them when a query names its cluster as the owner key; keys are
// compared by address, so a cluster must stay in its list while handles use it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct TkvDBCluster {
  QString Name;       // database name
  QString IP;         // host address
  int32_t Port = -1;  // -1: not set
  int32_t ID = -1;    // -1: not set
};

class TkvClusterList : public QObject {
  Q_OBJECT
public:
  explicit TkvClusterList(QObject* owner = nullptr);
  ~TkvClusterList() override;

  // Stores a copy and returns it.
  TkvDBCluster* Add(const TkvDBCluster& cluster);
  void Clear();
  // Linear search by ID; without a match raises "Не удалось найти описание кластера с
  // id=%d" when raiseIfMissing is set, else gives null.
  TkvDBCluster* Find(int32_t id, bool raiseIfMissing) const;

  int Count() const { return static_cast<int>(FItems.size()); }
  TkvDBCluster* Items(int index) const;  // raises KvExceptionInvalidIndex

private:
  std::vector<std::unique_ptr<TkvDBCluster>> FItems;
};
