#pragma once
// The computational grid a running field-model calculation publishes, drawn into the
// drawing's 3D view by its free volume. Nothing is read yet: the grid stays empty and
// draws nothing, but its owner already clears it, tells it what to hide and asks it to
// draw.

#include <QString>

class TkvPolFreeVolume;
class TkvPolModel;
class TkvScene;

class TkvPol3dGrid {
public:
  TkvPol3dGrid(const QString& schemaName, TkvPolFreeVolume* freeVolume);
  TkvPol3dGrid(const TkvPol3dGrid&) = delete;
  TkvPol3dGrid& operator=(const TkvPol3dGrid&) = delete;

  // The calculation the grid shows; not owned, may be null.
  TkvPolModel* GetModel() const { return FModel; }
  void SetModel(TkvPolModel* model) { FModel = model; }
  TkvPolFreeVolume* GetFreeVolume() const { return FFreeVolume; }
  const QString& GetSchemaName() const { return FSchemaName; }

  // Back to not loaded, without ranges.
  void Clear();
  bool IsLoaded() const { return FLoaded; }
  // Never true while the grid reads nothing.
  bool NeedsLoad() const { return false; }
  bool IsEmpty() const { return true; }
  // The free surfaces' rectangles (type 1) are left out; the caller redraws.
  bool GetHideType1() const { return FHideType1; }
  void SetHideType1(bool hide) { FHideType1 = hide; }
  // Every alpha times opacity.
  void Draw(TkvScene* scene, double opacity);

private:
  QString FSchemaName;
  TkvPolFreeVolume* FFreeVolume;
  TkvPolModel* FModel = nullptr;
  bool FLoaded = false;
  bool FHideType1 = false;
};
