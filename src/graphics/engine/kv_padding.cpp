/*
 * Stores new margins only where they differ from what the virtual getters report, and announces a
 * real difference through Changed, once per call even when Scale or Set goes through SetAll to
 * move several sides.
 */
#include "graphics/engine/kv_padding.h"

// --- TkvPadding2

TkvPadding2::TkvPadding2(double horizontal, double vertical)
    : FLeft(horizontal), FRight(horizontal), FTop(vertical), FBottom(vertical) {}

bool TkvPadding2::Store(double& field, double current, double value) {
  if (current == value) return false;
  field = value;
  return true;
}

// The margins keep their numbers when the mode changes: 10 units become 10 percent.
void TkvPadding2::SetMode(int32_t mode) {
  if (GetMode() == mode) return;
  FMode = mode;
  Changed();
}

void TkvPadding2::SetLeft(double value) {
  if (Store(FLeft, GetLeft(), value)) Changed();
}

void TkvPadding2::SetRight(double value) {
  if (Store(FRight, GetRight(), value)) Changed();
}

void TkvPadding2::SetTop(double value) {
  if (Store(FTop, GetTop(), value)) Changed();
}

void TkvPadding2::SetBottom(double value) {
  if (Store(FBottom, GetBottom(), value)) Changed();
}

void TkvPadding2::Scale(double sh, double sv) {
  // With sh 1.5, left 2 and right 4 become 3 and 6 under one Changed. SetAll writes the fields
  // itself, so overrides of SetLeft and its siblings do not run.
  SetAll(GetLeft() * sh, GetRight() * sh, GetTop() * sv, GetBottom() * sv);
}

void TkvPadding2::Set(double horizontal, double vertical) { SetAll(horizontal, horizontal, vertical, vertical); }

void TkvPadding2::SetAll(double left, double right, double top, double bottom) {
  bool changed = Store(FLeft, GetLeft(), left);
  // Unlike ||, |= runs this Store even when an earlier side has changed.
  changed |= Store(FRight, GetRight(), right);
  changed |= Store(FTop, GetTop(), top);
  changed |= Store(FBottom, GetBottom(), bottom);
  if (changed) Changed();
}

// --- TkvPadding3

TkvPadding3::TkvPadding3(double horizontal, double vertical, double depth)
    : TkvPadding2(horizontal, vertical), FBack(depth), FFront(depth) {}

void TkvPadding3::SetBack(double value) {
  if (Store(FBack, GetBack(), value)) Changed();
}

void TkvPadding3::SetFront(double value) {
  if (Store(FFront, GetFront(), value)) Changed();
}
