/*
 * Makes a target's shared control block when the first weak reference is taken, and cuts the
 * target out of it when its life ends.
 */
#include "platform/kv_weakref.h"

TkvWeakTarget::TBlock* TkvWeakTarget::AcquireWeak() {
  TBlock* block = FWeak.load(std::memory_order_acquire);
  if (!block) {
    // Two threads may take the first reference at once: one block wins.
    auto* made = new TBlock{this, 1};
    // On failure block receives the winner's block, so the loser deletes its own.
    if (FWeak.compare_exchange_strong(block, made, std::memory_order_acq_rel)) {
      block = made;
    } else {
      delete made;
    }
  }
  block->Refs.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void TkvWeakTarget::ReleaseWeak() {
  TBlock* block = FWeak.exchange(nullptr, std::memory_order_acq_rel);
  if (!block) return;
  block->Target.store(nullptr, std::memory_order_release);
  if (block->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
}
