#pragma once
// The drawing defaults every paint of a scene starts with.

#include <QObject>
#include <QtGlobal>

class TkvScene;

class TkvSceneSettings : public QObject {
public:
  // The owner must be a scene; anything else raises.
  explicit TkvSceneSettings(QObject* owner);

  TkvScene* GetScene() const { return FScene; }
  // Line width 1, draw colour black.
  void Reset();
  // Reset, then the width and the draw (or monochrome) colour go to a ready scene.
  void Apply();

  quint32 GetDrawColor() const { return FDrawColor; }
  void SetDrawColor(quint32 color) { FDrawColor = color; }
  quint32 GetMonochromeColor() const { return FMonochromeColor; }
  void SetMonochromeColor(quint32 color) { FMonochromeColor = color; }
  float GetLineWidth() const { return FLineWidth; }
  // Passed at once to the scene.
  void SetLineWidth(float width);

private:
  TkvScene* FScene;
  quint32 FDrawColor = 0;
  quint32 FMonochromeColor = 0xFFFFFF;
  float FLineWidth = 1.0f;
};
