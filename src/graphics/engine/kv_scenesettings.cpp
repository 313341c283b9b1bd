/*
 * Holds a scene's starting pen width and colours and sends them to it; the scene must exist first,
 * as the constructor already calls Apply.
 */
#include "graphics/engine/kv_scenesettings.h"

#include "graphics/engine/kv_scene.h"
#include "platform/sysutils.h"

TkvSceneSettings::TkvSceneSettings(QObject* owner) : QObject(owner), FScene(dynamic_cast<TkvScene*>(owner)) {
  if (!FScene) throw Exception(QStringLiteral("Класс настроек не связан со сценой"));
  FMonochromeColor = 0xFFFFFF;
  Apply();
}

void TkvSceneSettings::Reset() {
  FLineWidth = 1.0f;
  FDrawColor = 0;
}

void TkvSceneSettings::Apply() {
  // Width and draw colour set earlier are lost here, even if the scene is not ready; the
  // monochrome colour stays.
  Reset();
  if (!FScene->IsReady()) return;
  FScene->SetLineWidth(FLineWidth);
  const quint32 color = FScene->GetMonochrome() ? FMonochromeColor : FDrawColor;
  FScene->SetPenColorOpaque(color);
  FScene->SetBrushColorOpaque(color);
}

void TkvSceneSettings::SetLineWidth(float width) {
  FLineWidth = width;
  FScene->SetLineWidth(width);
}
