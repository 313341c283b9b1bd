#pragma once
// The cross-hair that follows the mouse over a scene and may be pulled onto geometry
// by the cursor snap.

#include "graphics/engine/kv_geometry.h"

#include <QPoint>
#include <QtGlobal>

class TkvScene;

class TkvSceneCursor {
public:
  // A null scene raises; the scene's previous cursor is destroyed and this one
  // takes its place. The scene owns it.
  explicit TkvSceneCursor(TkvScene* owner);
  TkvSceneCursor(const TkvSceneCursor&) = delete;
  TkvSceneCursor& operator=(const TkvSceneCursor&) = delete;
  virtual ~TkvSceneCursor();

  TkvScene* GetScene() const { return FScene; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool visible) { FVisible = visible; }
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  qint32 GetWidth() const { return FWidth; }
  qint32 GetHeight() const { return FHeight; }
  void SetCrossPixels(qint32 width, qint32 height) {
    FWidth = width;
    FHeight = height;
  }
  // Scene coordinates, snapped when the snap found a point.
  const TPoint3& GetPosition() const { return FPosition; }
  const QPoint& GetMousePos() const { return FMousePos; }
  const TSize2& GetSize() const { return FSize; }

  // A new window point updates the cursor and redraws.
  void SetMousePos(const QPoint& windowPoint);
  // No cross is drawn before the mouse has been over the scene.
  bool HasMousePos() const { return FHasMousePos; }
  void UpdateCursor();
  void DrawCursor();

private:
  TkvScene* FScene;
  bool FVisible = true;
  bool FEnabled = true;
  qint32 FWidth = 75;
  qint32 FHeight = 75;
  TPoint3 FPosition;
  QPoint FMousePos;
  TSize2 FSize;
  bool FHasMousePos = false;
};
