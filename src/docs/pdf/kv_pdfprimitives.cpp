/*
 * Turns paths, images and text into page content operators. Paths and text gather their lines in a
 * TPDFLineBlock, flushed at the end or before something else writes to the same stream; an image
 * writes to the stream directly. A text object sets its own font, colour and position after BT,
 * then its items add their runs, falling back on its font and size, before ET closes it.
 */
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

// The matrix is made on first use. Rotate, Scale and Translate skip identity arguments, so an
// untransformed primitive keeps none and writes no matrix operator.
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

void TPDFPrimitive::WriteColor(QIODevice* stream) const { ::WriteColor(stream, FColor, ColorOperator()); }

TPDFPath::TPDFPath(TPDFGraphic* container) : TPDFPrimitive(container) {}

void TPDFPath::Write(QIODevice* stream) {
  // one write of the whole path: most paths are a few lines
  TPDFLineBlock block(stream);
  WriteTo(block);
  block.Flush();
}

void TPDFPath::WriteTo(TPDFLineBlock& block) {
  bool opened = false;
  // The matrix must follow q, so that the closing Q undoes it and later content keeps its own
  // coordinates.
  if (HasMatrix()) {
    block.Reserve(3);
    block.Append("q\r\n", 3);
    block.MatrixLine(*Matrix(), PDFText::OpConcat);
    opened = true;
  }
  // Opacity is set through a named graphics state that the canvas supplies, hence the need for
  // one. It shares the q already written for a matrix, or opens its own, so that one Q at the end
  // closes either case.
  if (Alpha() != 1) {
    TPDFGraphicState state;
    state.SetAlpha(Alpha());
    state.Stroking = IsStroking();
    TPDFCanvas* canvas = GetCanvas();
    if (!canvas)
      throw Exception(QStringLiteral("Полупрозрачный объект не связан с канвой PDF страницы"));
    const QByteArray name = canvas->GetGraphicStateName(state);
    if (!name.isEmpty()) {
      if (!opened) block.Write("q\r\n");
      opened = true;
      block.Write(name + " gs\r\n");
    }
  }
  block.ColorLine(Color(), ColorOperator());
  block.NumbersLine(&FLineWidth, 1, PDFText::OpLineWidth);
  WriteCommands(&FCommands, block);
  block.AppendText(FCommandText);
  // The 5 spare bytes are the line end (2) and a possible "Q\r\n" (3): for the operator "S" 6
  // bytes are reserved, and the appends below fit in them.
  block.Reserve(static_cast<int>(FPaintOperator.size()) + 5);
  block.Append(FPaintOperator);
  block.Append(PDFText::CRLF, 2);
  if (opened) block.Append("Q\r\n", 3);
}

TPDFStrokePath::TPDFStrokePath(TPDFGraphic* container) : TPDFPath(container) {
  // literal data: no allocation for each of a page's paths
  FPaintOperator = QByteArrayLiteral("S");
}

TPDFFillPath::TPDFFillPath(TPDFGraphic* container) : TPDFPath(container) { FPaintOperator = QByteArrayLiteral("f"); }

void TPDFImage::Write(QIODevice* stream) {
  // Without a picture nothing is written, not even the save and restore pair.
  if (!FPicture) return;
  WriteOperator(stream, PDFText::OpSave);
  // PDF paints an image into the unit square, so this matrix alone gives its size and place on the
  // page.
  WriteMatrix(stream, PDFText::OpConcat);
  WriteOperator(stream, FPicture->Name() + " Do");
  WriteOperator(stream, PDFText::OpRestore);
}

// No colour means that WriteState writes no colour operators and the one in force stays, so a run
// takes the colour of its text object; TPDFText sets 0 instead.
TPDFCustomText::TPDFCustomText(TPDFGraphic* container) : TPDFPrimitive(container) { SetColor(PDFNoColor); }

void TPDFCustomText::WriteState(QIODevice* stream, bool fontRequired, TPDFFont* defaultFont) const {
  TPDFLineBlock block(stream);
  WriteState(block, fontRequired, defaultFont);
  block.Flush();
}

void TPDFCustomText::WriteState(TPDFLineBlock& block, bool fontRequired, TPDFFont* defaultFont) const {
  TPDFFont* font = FFont;
  if (!font) {
    if (fontRequired && !defaultFont) throw Exception(kNoFont);
    font = defaultFont;
  }
  // A size of 0 writes no Tf, which leaves the font and size set earlier in force.
  if (font && FSize != 0) {
    block.Reserve(static_cast<int>(font->Name().size()) + 1);
    block.Append(font->Name());
    block.Append(' ');
    block.NumbersLine(&FSize, 1, "Tf");
  }
  if (Color() != PDFNoColor) {
    block.ColorLine(Color(), PDFText::OpFillColor);
    block.ColorLine(Color(), PDFText::OpStrokeColor);
  }
  // A matrix takes precedence over the position, which is then not written at all. Without one, Td
  // moves relative to the start of the current line, and a zero offset is left out.
  if (HasMatrix()) {
    block.MatrixLine(*Matrix(), PDFText::OpTextMatrix);
  } else if (FPosition.x != 0 || FPosition.y != 0) {
    const float values[] = {FPosition.x, FPosition.y};
    block.NumbersLine(values, 2, "Td");
  }
}

TPDFText::TPDFText(TPDFGraphic* container) : TPDFCustomText(container) { SetColor(0); }

TPDFTextItem* TPDFText::AddItem(const QString& text) {
  auto* item = new TPDFTextItem(this);
  item->SetText(text);
  return item;
}

void TPDFText::Write(QIODevice* stream) {
  TPDFLineBlock block(stream);
  block.Reserve(4);
  block.Append("BT\r\n", 4);
  WriteState(block, false, nullptr);
  // the runs go into the same block: a label is a few short lines
  for (int i = 0; i < ChildCount(); ++i) {
    TPDFGraphic* child = Children(i);
    if (auto* item = dynamic_cast<TPDFTextItem*>(child)) {
      item->WriteTo(block);
      continue;
    }
    // This child writes to the stream itself, so the lines gathered so far must go out first to
    // keep their order.
    block.Flush();
    child->Write(stream);
  }
  block.Reserve(4);
  block.Append("ET\r\n", 4);
  block.Flush();
}

namespace kv_pdfprimitives_impl {

// Runs in the initializer list of TPDFTextItem, so a null text is refused before the base
// constructor gets it as a container.
TPDFText* RequireText(TPDFText* textObject) {
  if (!textObject) throw Exception(QStringLiteral("Объект должен быть связан с текстом"));
  return textObject;
}

}  // namespace kv_pdfprimitives_impl

TPDFTextItem::TPDFTextItem(TPDFText* textObject)
    : TPDFCustomText(RequireText(textObject)), FTextObject(textObject) {}

void TPDFTextItem::Write(QIODevice* stream) {
  TPDFLineBlock block(stream);
  WriteTo(block);
  block.Flush();
}

void TPDFTextItem::WriteTo(TPDFLineBlock& block) {
  // The font is needed here to encode the characters even when it comes from the text object; in
  // that case WriteState below writes no Tf, as the one after BT still holds.
  TPDFFont* font = Font() ? Font() : FTextObject->Font();
  if (!font) throw Exception(kNoFont);
  // State goes out before the test for empty text, so an empty item still applies its position,
  // colour and font to the runs after it.
  WriteState(block, false, nullptr);
  if (FText.isEmpty()) return;
  // characters the font's face lacks switch to other fonts at the size in force
  const QByteArray shown = font->ShowText(FText, Size() != 0 ? Size() : FTextObject->Size(), GetCanvas());
  // The 2 extra bytes are the line end: a run of 10 bytes reserves 12. The request is capped at
  // the block's size, and a longer run goes through Write instead of the reserved appends.
  block.Reserve(static_cast<int>(std::min<qsizetype>(shown.size() + 2, TPDFLineBlock::KSize)));
  if (shown.size() + 2 > TPDFLineBlock::KSize) {
    block.Write(shown + PDFText::CRLF);
    return;
  }
  block.Append(shown);
  block.Append(PDFText::CRLF, 2);
}
