#include "models/evacuation/eteit/kv_eteitmap.h"

TkvEteItLayer::TkvEteItLayer(T_kv_EteIt_Map* map) : T_kv_PlotsLayer(map) {}

T_kv_EteIt_Map::T_kv_EteIt_Map(TkvScene* scene) : TkvPlotsMap(scene) {}

TkvEteItLayer* T_kv_EteIt_Map::GetEteItFloor(int index) const {
  return static_cast<TkvEteItLayer*>(GetFloor(index));
}

void T_kv_EteIt_Map::ResetIDs() {
  for (int i = 0; i < GetFloorCount(); ++i)
    GetFloor(i)->SetIdentifier(QString());
}

TkvLayer* T_kv_EteIt_Map::CreateLayer() { return KvNewGraphic<TkvEteItLayer>(this); }
