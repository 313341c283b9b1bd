#pragma once
// The events the server recorded during a calculation, each described by its type and
// the drawing object it concerns.

#include <QString>

#include <memory>
#include <vector>

#include "core/kv_array.h"
#include "models/field/calc/kv_polresultpart.h"

class TkvPolMap;

// The ids of an event's objects as the row gives them.
struct TkvPolEventObject {
  QString Opening;
  QString Room;
  QString Plot;
  QString Ventilation;
  QString Sensor;
};

struct TkvPolEvent {
  // "<type> - <kind> '<object>'"
  QString Text;
  QString Data;
  int Time = 0;
};
using TkvPolEventArray = TkvArray<TkvPolEvent*>;

class TkvPolEvents : public TkvPolResultPart {
public:
  explicit TkvPolEvents(const QString& schemeName);
  ~TkvPolEvents() override;

  QString ClassName() const override { return QStringLiteral("TkvPolEvents"); }
  const TkvPolEventArray& GetRows() const { return FRows; }
  // The first id given, in the order opening, section, room, detector, ventilation,
  // looked up in the drawing: its kind and name; "Не определено" and no name when none
  // is given or found.
  static void DescribeObject(TkvPolMap* map, const TkvPolEventObject& object, QString& kind, QString& name);

protected:
  void DoClear() override;
  void LoadFromQuery(TkvQuery* query) override;

private:
  TkvPolEventArray FRows;
  std::vector<std::unique_ptr<TkvPolEvent>> FStore;
};
