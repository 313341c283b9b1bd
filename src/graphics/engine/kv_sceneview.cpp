#include "graphics/engine/kv_sceneview.h"

#include "graphics/engine/kv_scene.h"

TkvSceneView::TkvSceneView(TkvHandlerOwner* owner) : TkvInputHandler(owner) {}

TkvSceneView::~TkvSceneView() {
  SetScene(nullptr);
  if (FOwnerScene && FOwnerScene->FOwnView == this) FOwnerScene->FOwnView = nullptr;
}

void TkvSceneView::SetScene(TkvScene* scene) {
  if (scene == FScene) return;
  if (TkvScene* old = FScene) {
    FScene = nullptr;
    if (old->FView == this) {
      old->FView = nullptr;
      // the scene falls back on its own view, unless this is the one leaving
      if (old->FOwnView != this && !old->FDestroying) old->SetView(nullptr);
    }
  }
  if (scene) scene->SetView(this);
}

void TkvSceneView::Refresh() {
  if (FScene) FScene->UpdateView();
}
