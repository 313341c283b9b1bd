#pragma once
// The drawable nodes of a page: stroked and filled paths, placed images and text objects
// with their runs. Each writes its own content-stream lines.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>

#include "docs/pdf/kv_pdfgraphics.h"
#include "docs/pdf/kv_pdfpath.h"
#include "docs/pdf/kv_pdftree.h"
#include "docs/pdf/kv_pdfwriter.h"

class TPDFFont;
class TPDFPicture;

// The Windows colour value that means no colour.
inline constexpr int32_t PDFNoColor = 0x1FFFFFFF;

class TPDFPrimitive : public TPDFGraphic {
public:
  using TPDFGraphic::TPDFGraphic;

  int32_t Color() const { return FColor; }
  void SetColor(int32_t color) { FColor = color; }
  float Alpha() const { return FAlpha; }
  void SetAlpha(float alpha) { FAlpha = alpha; }
  bool HasMatrix() const { return FMatrix != nullptr; }
  const TPDFMatrix* Matrix() const { return FMatrix.get(); }
  // Made (the identity) when missing.
  TPDFMatrix& GetMatrix();
  void Rotate(float degrees);
  void Scale(float sx, float sy);
  void Translate(float tx, float ty);
  // The matrix line, only when the primitive has a matrix.
  void WriteMatrix(QIODevice* stream, const QByteArray& op) const;

  virtual bool IsStroking() const { return false; }
  // "RG" for the outline, "rg" for a fill.
  virtual const char* ColorOperator() const { return PDFText::OpStrokeColor; }
  void WriteColor(QIODevice* stream) const;
  void Write(QIODevice* stream) override = 0;

private:
  int32_t FColor = 0;
  float FAlpha = 1.0f;
  std::unique_ptr<TPDFMatrix> FMatrix;
};

class TPDFPath : public TPDFPrimitive {
public:
  explicit TPDFPath(TPDFGraphic* container = nullptr);
  TPDFPathCommandList& Commands() { return FCommands; }
  // Command lines formatted already, written after Commands: a path made whole from its
  // points need not keep a command for each.
  QByteArray& CommandText() { return FCommandText; }
  const QByteArray& PaintOperator() const { return FPaintOperator; }
  float LineWidth() const { return FLineWidth; }
  void SetLineWidth(float width) { FLineWidth = width; }
  // A path with alpha below 1 outside a canvas raises: its state has nowhere to go.
  void Write(QIODevice* stream) override;
  void WriteTo(TPDFLineBlock& block);

protected:
  QByteArray FPaintOperator;

private:
  TPDFPathCommandList FCommands;
  QByteArray FCommandText;
  float FLineWidth = 0;
};

class TPDFStrokePath : public TPDFPath {
public:
  explicit TPDFStrokePath(TPDFGraphic* container = nullptr);
  bool IsStroking() const override { return true; }
};

class TPDFFillPath : public TPDFPath {
public:
  explicit TPDFFillPath(TPDFGraphic* container = nullptr);
  const char* ColorOperator() const override { return PDFText::OpFillColor; }
};

// A picture placed by its matrix: "q", "cm", "/Img7 Do", "Q".
class TPDFImage : public TPDFPrimitive {
public:
  using TPDFPrimitive::TPDFPrimitive;
  TPDFPicture* Picture() const { return FPicture; }
  // Not owned: the document owns pictures.
  void SetPicture(TPDFPicture* picture) { FPicture = picture; }
  void Write(QIODevice* stream) override;

private:
  TPDFPicture* FPicture = nullptr;
};

class TPDFCustomText : public TPDFPrimitive {
public:
  explicit TPDFCustomText(TPDFGraphic* container = nullptr);
  TPDFFont* Font() const { return FFont; }
  void SetFont(TPDFFont* font) { FFont = font; }
  const TPDFPoint& Position() const { return FPosition; }
  void SetPosition(const TPDFPoint& position) { FPosition = position; }
  float Size() const { return FSize; }
  void SetSize(float size) { FSize = size; }
  // Font and size ("Tf"), colour ("rg", "RG"), matrix ("Tm") or position ("Td"), each
  // when set. Raises "Для текста не установлен шрифт." when fontRequired and neither the
  // node nor defaultFont has a font.
  void WriteState(QIODevice* stream, bool fontRequired, TPDFFont* defaultFont) const;
  void WriteState(TPDFLineBlock& block, bool fontRequired, TPDFFont* defaultFont) const;

private:
  TPDFFont* FFont = nullptr;
  TPDFPoint FPosition;
  float FSize = 0;
};

class TPDFTextItem;

// "BT", its state, its runs, "ET".
class TPDFText : public TPDFCustomText {
public:
  explicit TPDFText(TPDFGraphic* container = nullptr);
  TPDFTextItem* AddItem(const QString& text);
  void Write(QIODevice* stream) override;
};

// A run of a text object: its own state and the text shown with "Tj".
class TPDFTextItem : public TPDFCustomText {
public:
  // Raises "Объект должен быть связан с текстом" without a text object.
  explicit TPDFTextItem(TPDFText* textObject);
  TPDFText* TextObject() const { return FTextObject; }
  const QString& Text() const { return FText; }
  void SetText(const QString& text) { FText = text; }
  void Write(QIODevice* stream) override;
  // The same lines into a block of the text object's.
  void WriteTo(TPDFLineBlock& block);

private:
  TPDFText* FTextObject;
  QString FText;
};
