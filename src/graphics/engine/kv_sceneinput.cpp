/*
 * Moves the scene's cursor before the inherited handling runs, so ScenePoint already holds the
 * snapped position; without a cursor this step leaves ScenePoint alone.
 */
#include "graphics/engine/kv_sceneinput.h"

#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_scenecursor.h"
#include "platform/sysutils.h"

TkvSceneInput::TkvSceneInput(TkvScene* owner) : TkvInputHandler(owner), FScene(owner) {
  if (!owner) throw Exception(QStringLiteral("Объект должен принадлежать сцене."));
}

void TkvSceneInput::DoMouseMove() {
  if (TkvSceneCursor* cursor = FScene->GetCursor()) {
    cursor->SetMousePos(MousePos);
    ScenePoint = cursor->GetPosition();
  }
  TkvInputHandler::DoMouseMove();
}
