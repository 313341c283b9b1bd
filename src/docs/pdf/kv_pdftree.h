#pragma once
// The recorded content of a page: a tree of nodes that write their own content-stream
// lines, containers that bracket their children (layers, clip regions) and the nodes
// that write one operator line ("cm", "d", any other).

#include <QByteArray>
#include <QIODevice>

#include <vector>

#include "docs/pdf/kv_pdfgraphics.h"
#include "docs/pdf/kv_pdfpath.h"
#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfvalues.h"

class TPDFCanvas;

// A node: owns its children and leaves its parent when freed.
class TPDFGraphic {
public:
  // Joins the container through its AddChild when one is given.
  explicit TPDFGraphic(TPDFGraphic* container = nullptr);
  TPDFGraphic(const TPDFGraphic&) = delete;
  TPDFGraphic& operator=(const TPDFGraphic&) = delete;
  virtual ~TPDFGraphic();

  // Takes the graphic from its old parent and appends it.
  virtual void AddChild(TPDFGraphic* graphic);
  // Only for its own children: detaches without freeing.
  virtual void RemoveChild(TPDFGraphic* graphic);
  // Write of every child in order; answers the count.
  virtual int WriteChildren(QIODevice* stream);
  virtual void SetParent(TPDFGraphic* container);
  virtual void Write(QIODevice* stream);
  // Frees all children.
  virtual void Clear();

  TPDFGraphic* Parent() const { return FParent; }
  // The canvas the node is written for: the one set by WriteDirect, else the nearest
  // canvas above it, else none.
  TPDFCanvas* GetCanvas() const;
  TPDFCanvas* AssignedCanvas() const { return FCanvas; }
  void SetCanvas(TPDFCanvas* canvas) { FCanvas = canvas; }
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  // Raises "Индекс %d Выходит за предулы массива." out of range.
  TPDFGraphic* Children(int index) const;

private:
  void FreeChildren();

  TPDFGraphic* FParent = nullptr;
  std::vector<TPDFGraphic*> FChildren;
  TPDFCanvas* FCanvas = nullptr;
};

// Brackets its children with begin and end lines.
class TPDFChildContainer : public TPDFGraphic {
public:
  using TPDFGraphic::TPDFGraphic;
  virtual void WriteBegin(QIODevice* stream) { (void)stream; }
  virtual void WriteEnd(QIODevice* stream) { (void)stream; }
  void Write(QIODevice* stream) override;
};

// Clips its children to a path: "q", the path, "h W n" ... "Q".
class TPDFClipRegion : public TPDFChildContainer {
public:
  using TPDFChildContainer::TPDFChildContainer;
  TPDFPathCommandList& Commands() { return FCommands; }
  void WriteBegin(QIODevice* stream) override;
  void WriteEnd(QIODevice* stream) override;
  void Clear() override;

private:
  TPDFPathCommandList FCommands;
};

// Finished content lines written as they are: the paths of a drawing that nothing
// changes after they are drawn keep their text here, not a node each.
class TPDFContentLines : public TPDFGraphic {
public:
  using TPDFGraphic::TPDFGraphic;
  TPDFByteChunks& Lines() { return FLines; }
  void Write(QIODevice* stream) override;

private:
  TPDFByteChunks FLines;
};

// One operator line (none when the text is empty), then its children.
class TPDFGraphicCommand : public TPDFGraphic {
public:
  explicit TPDFGraphicCommand(TPDFGraphic* container = nullptr, const QByteArray& text = QByteArray());
  const QByteArray& Text() const { return FText; }
  void SetText(const QByteArray& text) { FText = text; }
  void Write(QIODevice* stream) override;

protected:
  virtual void WriteLine(QIODevice* stream);

private:
  QByteArray FText;
};

// "a b c d e f cm"
class TPDFTransformCommand : public TPDFGraphicCommand {
public:
  explicit TPDFTransformCommand(TPDFGraphic* container = nullptr);
  TPDFMatrix& Matrix() { return FMatrix; }

protected:
  void WriteLine(QIODevice* stream) override;

private:
  TPDFMatrix FMatrix;
};

// "[8 8] 0 d "
class TPDFLineDashCommand : public TPDFGraphicCommand {
public:
  TPDFLineDashCommand(TPDFGraphic* container, const PDFLineDash& dash);
  PDFLineDash& Dash() { return FDash; }

protected:
  void WriteLine(QIODevice* stream) override;

private:
  PDFLineDash FDash;
};

// The "d" line of a dash. A dash no viewer can draw (a negative or non-finite length,
// or all lengths 0) is written solid.
QByteArray PDFDashLine(const PDFLineDash& dash);
