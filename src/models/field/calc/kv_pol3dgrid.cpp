#include "models/field/calc/kv_pol3dgrid.h"

TkvPol3dGrid::TkvPol3dGrid(const QString& schemaName, TkvPolFreeVolume* freeVolume)
    : FSchemaName(schemaName), FFreeVolume(freeVolume) {}

void TkvPol3dGrid::Clear() { FLoaded = false; }

void TkvPol3dGrid::Draw(TkvScene* /*scene*/, double /*opacity*/) {}
