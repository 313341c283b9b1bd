#include "docs/pdf/kv_pdfprimitives.h"

#include <algorithm>
#include <cmath>

#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdffont.h"
#include "docs/pdf/kv_pdfimage.h"
#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

namespace kv_pdfprimitives_impl {

const QString kNoFont = QStringLiteral("Для текста не установлен шрифт.");

}  // namespace kv_pdfprimitives_impl

using namespace kv_pdfprimitives_impl;

TPDFMatrix& TPDFPrimitive::GetMatrix() {
  if (!FMatrix) FMatrix = std::make_unique<TPDFMatrix>();
  return *FMatrix;
}

void TPDFPrimitive::Rotate(float degrees) {
  if (degrees != 0) GetMatrix().Rotate(degrees);
}

void TPDFPrimitive::Scale(float sx, float sy) {
  if (sx != 1 || sy != 1) GetMatrix().Scale(sx, sy);
}

void TPDFPrimitive::Translate(float tx, float ty) {
  if (tx != 0 || ty != 0) GetMatrix().Translate(tx, ty);
}

void TPDFPrimitive::WriteMatrix(QIODevice* stream, const QByteArray& op) const {
  if (FMatrix) FMatrix->Write(stream, op);
}

void TPDFPrimitive::WriteColor(QIODevice* stream) const { ::WriteColor(stream, FColor, PDFText::OpStrokeColor); }

TPDFPath::TPDFPath(TPDFGraphic* container) : TPDFPrimitive(container) {}

void TPDFPath::Write(QIODevice* stream) {
  bool opened = false;
  if (HasMatrix()) {
    WriteOperator(stream, PDFText::OpSave);
    WriteMatrix(stream, PDFText::OpConcat);
    opened = true;
  }
  if (Alpha() != 1) {
    TPDFGraphicState state;
    state.SetAlpha(Alpha());
    state.Stroking = IsStroking();
    TPDFCanvas* canvas = GetCanvas();
    if (!canvas)
      throw Exception(QStringLiteral("Полупрозрачный объект не связан с канвой PDF страницы"));
    const QByteArray name = canvas->GetGraphicStateName(state);
    if (!name.isEmpty()) {
      if (!opened) WriteOperator(stream, PDFText::OpSave);
      opened = true;
      WriteOperator(stream, name + " gs");
    }
  }
  WriteColor(stream);
  WriteNumberOperator(stream, PDFText::OpLineWidth, FLineWidth);
  WriteCommands(&FCommands, stream);
  WriteOperator(stream, FPaintOperator);
  if (opened) WriteOperator(stream, PDFText::OpRestore);
}

TPDFStrokePath::TPDFStrokePath(TPDFGraphic* container) : TPDFPath(container) { FPaintOperator = PDFText::OpStroke; }

TPDFFillPath::TPDFFillPath(TPDFGraphic* container) : TPDFPath(container) { FPaintOperator = PDFText::OpFill; }

void TPDFFillPath::WriteColor(QIODevice* stream) const { ::WriteColor(stream, Color(), PDFText::OpFillColor); }

void TPDFImage::Write(QIODevice* stream) {
  if (!FPicture) return;
  WriteOperator(stream, PDFText::OpSave);
  WriteMatrix(stream, PDFText::OpConcat);
  WriteOperator(stream, FPicture->Name() + " Do");
  WriteOperator(stream, PDFText::OpRestore);
}

TPDFCustomText::TPDFCustomText(TPDFGraphic* container) : TPDFPrimitive(container) { SetColor(PDFNoColor); }

void TPDFCustomText::WriteState(QIODevice* stream, bool fontRequired, TPDFFont* defaultFont) const {
  TPDFFont* font = FFont;
  if (!font) {
    if (fontRequired && !defaultFont) throw Exception(kNoFont);
    font = defaultFont;
  }
  QByteArray lines;
  if (font && FSize != 0) lines += font->Name() + ' ' + FormatFloat(FSize) + " Tf" + PDFText::CRLF;
  if (Color() != PDFNoColor)
    lines += FormatColor(Color(), PDFText::OpFillColor) + FormatColor(Color(), PDFText::OpStrokeColor);
  PDFWriteBytes(stream, lines);
  if (HasMatrix())
    WriteMatrix(stream, PDFText::OpTextMatrix);
  else if (FPosition.x != 0 || FPosition.y != 0)
    WriteOperator(stream, FormatFloat(FPosition.x) + ' ' + FormatFloat(FPosition.y) + " Td");
}

TPDFText::TPDFText(TPDFGraphic* container) : TPDFCustomText(container) { SetColor(0); }

TPDFTextItem* TPDFText::AddItem(const QString& text) {
  auto* item = new TPDFTextItem(this);
  item->SetText(text);
  return item;
}

void TPDFText::Write(QIODevice* stream) {
  WriteOperator(stream, "BT");
  WriteState(stream, false, nullptr);
  WriteChildren(stream);
  WriteOperator(stream, "ET");
}

namespace kv_pdfprimitives_impl {

TPDFText* RequireText(TPDFText* textObject) {
  if (!textObject) throw Exception(QStringLiteral("Объект должен быть связан с текстом"));
  return textObject;
}

}  // namespace kv_pdfprimitives_impl

TPDFTextItem::TPDFTextItem(TPDFText* textObject)
    : TPDFCustomText(RequireText(textObject)), FTextObject(textObject) {}

void TPDFTextItem::Write(QIODevice* stream) {
  TPDFFont* font = Font() ? Font() : FTextObject->Font();
  if (!font) throw Exception(kNoFont);
  WriteState(stream, false, nullptr);
  if (FText.isEmpty()) return;
  // characters the font's face lacks switch to other fonts at the size in force
  WriteOperator(stream, font->ShowText(FText, Size() != 0 ? Size() : FTextObject->Size(), GetCanvas()));
}
