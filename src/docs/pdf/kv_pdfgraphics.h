#pragma once
// Points, the transformation matrix every primitive and command uses, and the
// transparency state with the ExtGState object it becomes.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

#include "docs/pdf/kv_pdfobjects.h"

struct TPDFPoint {
  float x = 0;
  float y = 0;
};

// [a b c d e f]; a new matrix is the identity with the flag set, every transformation
// clears the flag.
class TPDFMatrix {
public:
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool identity = true;

  void Identity();
  // The 2x2 parts multiply, the translations add: a translation is not transformed by
  // the other matrix (so Translate, Scale, Rotate keep the translation as given).
  void Multiply(const TPDFMatrix& other);
  void Rotate(float degrees);
  void Scale(float sx, float sy);
  void Translate(float tx, float ty);
  // "1 0 0 1 56.6929 -28.3465 cm"
  QByteArray ToString(const QByteArray& op) const;
  void Write(QIODevice* stream, const QByteArray& op) const;

private:
  // Multiplies by [na nb nc nd ne nf] and clears the flag.
  void Apply(float na, float nb, float nc, float nd, float ne, float nf);
};

enum : int32_t { pdfBlendNone = 0, pdfBlendNormal = 1 };

// A transparency state: the alpha of stroking or of filling.
struct TPDFGraphicState {
  float Alpha = 1.0f;
  int32_t BlendMode = pdfBlendNone;
  bool Stroking = false;

  // Clamped to 0..1 (not a number counts as 0); a blend mode of none becomes normal.
  void SetAlpha(float alpha);
  bool Equals(const TPDFGraphicState& other) const;
};

// The ExtGState object of a state: <</Type /ExtGState /BM /Normal /CA 0.502>>.
class TPDFGraphicStateObject : public TPDFObject {
public:
  // Raises "Режим смешивания не обрабатывается" for a blend mode other than 0 or 1.
  TPDFGraphicStateObject(TPDFObjects* collection, const TPDFGraphicState& state);
  const TPDFGraphicState& State() const { return FState; }

private:
  TPDFGraphicState FState;
};
