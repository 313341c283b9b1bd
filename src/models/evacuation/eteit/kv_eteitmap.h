#pragma once
// The drawing of an individual-flow calculation: a plots map whose floors are the model's
// own layers. The calculation owns it and binds it to its plot table.

#include <QString>

#include "models/evacuation/plots/kv_plotsmap.h"

class T_kv_EteIt_Map;

// One floor of the individual-flow drawing.
class TkvEteItLayer : public T_kv_PlotsLayer {
public:
  explicit TkvEteItLayer(T_kv_EteIt_Map* map);
  QString ClassName() const override { return QStringLiteral("TkvEteItLayer"); }
};

class T_kv_EteIt_Map : public TkvPlotsMap {
public:
  explicit T_kv_EteIt_Map(TkvScene* scene = nullptr);
  QString ClassName() const override { return QStringLiteral("T_kv_EteIt_Map"); }

  TkvEteItLayer* GetEteItFloor(int index) const;
  // The floors forget their ids: a calculation saved under a new id gets new ones.
  void ResetIDs();

protected:
  TkvLayer* CreateLayer() override;
};
