/*
 * Builds the matrices and transparency states that end up in the PDF as operators and ExtGState
 * dictionaries. Rotate, Scale and Translate each form an elementary matrix and pass it to Apply,
 * which multiplies it in and clears the identity flag.
 */
#include "docs/pdf/kv_pdfgraphics.h"

#include <algorithm>
#include <cmath>

#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

void TPDFMatrix::Identity() { *this = TPDFMatrix(); }

void TPDFMatrix::Multiply(const TPDFMatrix& other) {
  using L = long double;
  // Every product is taken before a member is written, since later ones still read the old values;
  // this also lets a matrix be multiplied by itself. Translate(10, 0) followed by Scale(2, 2)
  // gives [2 0 0 2 10 0], not an offset of 20.
  const L na = L(a) * other.a + L(b) * other.c;
  const L nb = L(a) * other.b + L(b) * other.d;
  const L nc = L(c) * other.a + L(d) * other.c;
  const L nd = L(c) * other.b + L(d) * other.d;
  const L ne = L(e) + other.e;
  const L nf = L(f) + other.f;
  a = static_cast<float>(na);
  b = static_cast<float>(nb);
  c = static_cast<float>(nc);
  d = static_cast<float>(nd);
  e = static_cast<float>(ne);
  f = static_cast<float>(nf);
}

void TPDFMatrix::Rotate(float degrees) {
  // Returning here leaves the identity flag as it was.
  if (degrees == 0) return;
  const long double r = static_cast<long double>(degrees) * 0.017453292519943295L;
  const auto cosine = static_cast<float>(std::cos(r));
  const auto sine = static_cast<float>(std::sin(r));
  // Counter-clockwise with y upwards: 30 degrees gives [0.866 0.5 -0.5 0.866 0 0].
  Apply(cosine, sine, -sine, cosine, 0, 0);
}

void TPDFMatrix::Scale(float sx, float sy) {
  // Two zero factors mean no scaling; a single zero is applied and flattens that axis.
  if (sx == 0 && sy == 0) return;
  Apply(sx, 0, 0, sy, 0, 0);
}

void TPDFMatrix::Translate(float tx, float ty) {
  if (tx == 0 && ty == 0) return;
  Apply(1, 0, 0, 1, tx, ty);
}

void TPDFMatrix::Apply(float na, float nb, float nc, float nd, float ne, float nf) {
  TPDFMatrix m;
  m.a = na;
  m.b = nb;
  m.c = nc;
  m.d = nd;
  m.e = ne;
  m.f = nf;
  Multiply(m);
  identity = false;
}

QByteArray TPDFMatrix::ToString(const QByteArray& op) const {
  const float values[] = {a, b, c, d, e, f};
  return FormatNumbersOperator(values, 6, op);
}

void TPDFMatrix::Write(QIODevice* stream, const QByteArray& op) const { PDFWriteBytes(stream, ToString(op)); }

void TPDFGraphicState::SetAlpha(float alpha) {
  // a NaN would never equal a stored state and make a new object at every draw
  Alpha = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
  if (BlendMode == pdfBlendNone) BlendMode = pdfBlendNormal;
}

bool TPDFGraphicState::Equals(const TPDFGraphicState& other) const {
  return Stroking == other.Stroking && BlendMode == other.BlendMode && Alpha == other.Alpha;
}

TPDFGraphicStateObject::TPDFGraphicStateObject(TPDFObjects* collection, const TPDFGraphicState& state)
    : TPDFObject(collection), FState(state) {
  PDFDictionary& dictionary = Dictionary();
  dictionary.SetText(PDFText::Type, "/ExtGState");
  if (state.BlendMode != pdfBlendNone) {
    if (state.BlendMode != pdfBlendNormal)
      throw Exception(QStringLiteral("Режим смешивания не обрабатывается"));
    // blend mode names are case-sensitive: "/normal" is no blend mode at all
    dictionary.SetText(PDFText::BM, "/Normal");
  }
  // One state sets one alpha, CA for strokes or ca for fills; the other keeps its value in the
  // viewer.
  dictionary.SetFloat(state.Stroking ? PDFText::CA : PDFText::ca, state.Alpha);
}
