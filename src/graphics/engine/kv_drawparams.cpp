/*
 * Hands drawing settings down the object tree: a push copies the enclosing frame into the next
 * slot, or fills an outermost one with defaults, and a pop steps back to the frame before.
 */
#include "graphics/engine/kv_drawparams.h"

// --- TkvDrawParams

void TkvDrawParams::Assign(const TkvDrawParams* enclosing) {
  if (!enclosing) return;
  FOnCanDraw = enclosing->FOnCanDraw;
  FNoFloorFilter = enclosing->FNoFloorFilter;
}

void TkvDrawParams::Init() {
  FOnCanDraw = nullptr;
  FNoFloorFilter = false;
}

bool TkvDrawParams::CanDraw(TkvGraphicObject* object) {
  bool allow = true;
  if (FOnCanDraw) FOnCanDraw(FStack ? FStack->GetScene() : nullptr, object, allow);
  return allow;
}

// --- TkvDrawParamsStack

TkvDrawParamsStack::TkvDrawParamsStack(TkvScene* scene, QObject* owner) : QObject(owner), FScene(scene) {}

TkvDrawParamsStack::~TkvDrawParamsStack() = default;

TkvDrawParams* TkvDrawParamsStack::CreateParams() { return new TkvDrawParams(this); }

void TkvDrawParamsStack::Push() {
  FEnclosing = FCurrent;
  ++FIndex;
  // A reused frame still holds its last values, so Assign or Init must follow. Growing the vector
  // moves only the owning pointers, so FCurrent and FEnclosing stay valid.
  if (FIndex >= int(FFrames.size())) FFrames.emplace_back(CreateParams());
  FCurrent = FFrames[size_t(FIndex)].get();
  if (FEnclosing) {
    FCurrent->Assign(FEnclosing);
  } else {
    FCurrent->Init();
    FCurrent->SetOnCanDraw(FDefaultCanDraw);
  }
}

void TkvDrawParamsStack::Pop() {
  if (FIndex < 0) return;
  if (FIndex == 0) {
    Reset();
    return;
  }
  --FIndex;
  FCurrent = FFrames[size_t(FIndex)].get();
  // Going from index 2 to 1 makes frame 0 the enclosing one.
  FEnclosing = FIndex > 0 ? FFrames[size_t(FIndex - 1)].get() : nullptr;
}

void TkvDrawParamsStack::Reset() {
  FIndex = -1;
  FCurrent = nullptr;
  FEnclosing = nullptr;
}
