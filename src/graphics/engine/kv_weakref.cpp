/*
 * A target and its weak holders share one counted block, whose pointer is nulled when the target
 * lets go.
 */
#include "graphics/engine/kv_weakref.h"

TkvWeakTarget::TBlock* TkvWeakTarget::AcquireWeak() {
  if (!FWeak) FWeak = new TBlock{this, 1};
  ++FWeak->Refs;
  return FWeak;
}

void TkvWeakTarget::ReleaseWeak() {
  if (!FWeak) return;
  FWeak->Target = nullptr;
  if (--FWeak->Refs == 0) delete FWeak;
  FWeak = nullptr;
}
