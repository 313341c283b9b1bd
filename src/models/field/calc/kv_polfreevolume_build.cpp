/*
 * Hands the map and the link list to a short-lived modeller, runs it and returns its state and
 * error text.
 */
#include "models/field/calc/kv_polfreevolume.h"

#include "models/field/calc/kv_polmodeller.h"

int TkvPolFreeVolume::RunModeller(QString& error) {
  TkvPolModeller modeller;
  if (FThreadCount > 0) modeller.SetThreadCount(FThreadCount);
  modeller.SetMap(FMap);
  modeller.SetFreeVolumeLinks(FLinks.get());
  const int state = modeller.BuildModel();
  error = modeller.BuildErrorText();
  return state;
}
