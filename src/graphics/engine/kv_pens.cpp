/*
 * Keeps the drawing attributes of graphic objects and runs an action over an object subtree.
 * Setters compare before writing and pass a real change to the owner, while Assign reports even
 * when the copied values were equal, so SameAs is the way to find out beforehand. An action run
 * starts in Execute, which resets the stop flag, and goes on through the recursive ExecuteOn,
 * where handlers steer it through FRecursive and FStopped.
 */
#include "graphics/engine/kv_pens.h"

#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "platform/sysutils.h"

// --- TkvColorObj

void TkvColorObj::SetColor(quint32 color) {
  if (color == FColor) return;
  FColor = color;
  Changed();
}

void TkvColorObj::SetAlpha(quint8 alpha) {
  if (alpha == FAlpha) return;
  FAlpha = alpha;
  Changed();
}

void TkvColorObj::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  Changed();
}

void TkvColorObj::Changed() {
  if (FOwner) FOwner->Changed();
}

void TkvColorObj::Assign(const TkvColorObj* source) {
  if (!source) return;
  FColor = source->FColor;
  FAlpha = source->FAlpha;
  FEnabled = source->FEnabled;
  Changed();
}

bool TkvColorObj::SameAs(const TkvColorObj& other) const {
  return FColor == other.FColor && FAlpha == other.FAlpha && FEnabled == other.FEnabled;
}

// --- TkvPen

void TkvPen::SetWidth(double width) {
  if (width == FWidth) return;
  FWidth = width;
  Changed();
}

void TkvPen::Assign(const TkvColorObj* source) {
  auto* pen = dynamic_cast<const TkvPen*>(source);
  if (!pen) throw Exception(QString::fromUtf8(KvgErrExpectedClass) + ClassName());
  // The width goes in before the base call, whose Changed then shows the owner a complete pen.
  FWidth = pen->FWidth;
  TkvColorObj::Assign(source);
}

bool TkvPen::SameAs(const TkvColorObj& other) const {
  auto* pen = dynamic_cast<const TkvPen*>(&other);
  return pen && pen->FWidth == FWidth && TkvColorObj::SameAs(other);
}

// --- TkvgAction

void TkvgAction::DoCanExecute(bool& canExecute) {
  if (FOnCanExecute) FOnCanExecute(this, canExecute);
}

bool TkvgAction::DoExecute() {
  if (!FOnExecute) return false;
  FOnExecute(this);
  return true;
}

bool TkvgAction::CanExecute() {
  bool canExecute = true;
  DoCanExecute(canExecute);
  return canExecute;
}

bool TkvgAction::ExecuteOn(TkvGraphicObject* object) {
  if (!object || FStopped) return false;
  TkvGraphicObject* const current = FCurrent;
  const bool recursive = FRecursive;
  FCurrent = object;
  // The subtree's notifications are held until the whole subtree is done.
  object->BeginUpdate();
  // FRecursive is put back per object, so a handler that clears it skips that object's children
  // but not its siblings. FStopped is left set and ends the callers' loops too.
  auto restore = [&] {
    object->EndUpdate();
    FCurrent = current;
    FRecursive = recursive;
  };
  bool result = false;
  try {
    // A refusal here skips the children as well.
    if (CanExecute()) {
      result = DoExecute();
      if (!FStopped && FRecursive) {
        for (int i = 0; i < object->GetChildCount(); ++i) {
          if (ExecuteOn(object->GetChild(i))) result = true;
          if (!FRecursive || FStopped) break;
        }
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return result;
}

bool TkvgAction::Execute(TkvGraphicObject* object, bool recursive) {
  FStopped = false;
  FRecursive = recursive;
  return ExecuteOn(object);
}
