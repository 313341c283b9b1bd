#pragma once
// The root of a scene's input-handler tree: every handler below it sees the mouse in
// scene coordinates, already pulled onto geometry when the cursor snap is active.

#include "graphics/engine/kv_inputhandler.h"

class TkvScene;

class TkvSceneInput : public TkvInputHandler {
public:
  // A null scene raises. The scene owns it.
  explicit TkvSceneInput(TkvScene* owner);

  TkvScene* GetScene() const { return FScene; }

protected:
  void DoMouseMove() override;

private:
  TkvScene* FScene;
};
