/*
 * Holds a page as a tree of nodes and writes it depth first: a node's own lines, its children in
 * the order they were added, then the closing line of a container. A parent owns its children, and
 * AddChild and RemoveChild change the child list and the FParent link together; the destructors
 * rely on both agreeing. PDFDashLine decides whether a dash can be written as given.
 */
#include "docs/pdf/kv_pdftree.h"

#include <algorithm>
#include <cmath>

#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

TPDFGraphic::TPDFGraphic(TPDFGraphic* container) {
  if (container) container->AddChild(this);
}

TPDFGraphic::~TPDFGraphic() {
  if (FParent) FParent->RemoveChild(this);
  FreeChildren();
}

void TPDFGraphic::FreeChildren() {
  std::vector<TPDFGraphic*> children;
  // The list is emptied and each link cut before the delete, so a child's destructor does not call
  // RemoveChild on the vector being walked.
  children.swap(FChildren);
  for (TPDFGraphic* child : children) {
    child->FParent = nullptr;
    delete child;
  }
}

void TPDFGraphic::AddChild(TPDFGraphic* graphic) {
  if (!graphic || graphic->FParent == this) return;
  if (graphic->FParent) graphic->FParent->RemoveChild(graphic);
  FChildren.push_back(graphic);
  graphic->FParent = this;
}

void TPDFGraphic::RemoveChild(TPDFGraphic* graphic) {
  if (!graphic || graphic->FParent != this) return;
  // the newest child goes first most of the time
  const auto found = std::find(FChildren.rbegin(), FChildren.rend(), graphic);
  // A reverse iterator's base() is one element further on, so next() comes first to make erase hit
  // the found child.
  if (found != FChildren.rend()) FChildren.erase(std::next(found).base());
  // Swapping with an empty vector gives the memory back, which clear() would not.
  if (FChildren.empty()) std::vector<TPDFGraphic*>().swap(FChildren);
  graphic->FParent = nullptr;
}

int TPDFGraphic::WriteChildren(QIODevice* stream) {
  for (TPDFGraphic* child : FChildren) child->Write(stream);
  return ChildCount();
}

void TPDFGraphic::SetParent(TPDFGraphic* container) {
  if (container == FParent) return;
  if (FParent) FParent->RemoveChild(this);
  if (container) container->AddChild(this);
}

void TPDFGraphic::Write(QIODevice* stream) { WriteChildren(stream); }

void TPDFGraphic::Clear() { FreeChildren(); }

// The search starts at the parent, so a canvas does not find itself, and an ancestor's assigned
// canvas wins over the ancestor being one.
TPDFCanvas* TPDFGraphic::GetCanvas() const {
  if (FCanvas) return FCanvas;
  for (TPDFGraphic* node = FParent; node; node = node->FParent) {
    if (node->FCanvas) return node->FCanvas;
    if (auto* canvas = dynamic_cast<TPDFCanvas*>(node)) return canvas;
  }
  return nullptr;
}

TPDFGraphic* TPDFGraphic::Children(int index) const {
  if (index < 0 || index >= ChildCount())
    throw Exception(QStringLiteral("Индекс %1 Выходит за предулы массива.").arg(index));
  return FChildren[static_cast<size_t>(index)];
}

void TPDFChildContainer::Write(QIODevice* stream) {
  WriteBegin(stream);
  WriteChildren(stream);
  WriteEnd(stream);
}

void TPDFClipRegion::WriteBegin(QIODevice* stream) {
  // Saved before the clip is set, because only the matching Q in WriteEnd can widen the clip
  // again.
  WriteOperator(stream, PDFText::OpSave);
  WriteCommands(&FCommands, stream);
  WriteOperator(stream, "h W n");
}

void TPDFClipRegion::WriteEnd(QIODevice* stream) { WriteOperator(stream, PDFText::OpRestore); }

void TPDFClipRegion::Clear() {
  FCommands.Clear();
  TPDFChildContainer::Clear();
}

void TPDFContentLines::Write(QIODevice* stream) {
  FLines.WriteTo(stream);
  WriteChildren(stream);
}

TPDFGraphicCommand::TPDFGraphicCommand(TPDFGraphic* container, const QByteArray& text)
    : TPDFGraphic(container), FText(text) {}

void TPDFGraphicCommand::WriteLine(QIODevice* stream) {
  if (!FText.isEmpty()) WriteOperator(stream, FText);
}

void TPDFGraphicCommand::Write(QIODevice* stream) {
  WriteLine(stream);
  WriteChildren(stream);
}

TPDFTransformCommand::TPDFTransformCommand(TPDFGraphic* container)
    : TPDFGraphicCommand(container, PDFText::OpConcat) {}

void TPDFTransformCommand::WriteLine(QIODevice* stream) { FMatrix.Write(stream, Text()); }

TPDFLineDashCommand::TPDFLineDashCommand(TPDFGraphic* container, const PDFLineDash& dash)
    : TPDFGraphicCommand(container, "d"), FDash(dash) {}

void TPDFLineDashCommand::WriteLine(QIODevice* stream) { PDFWriteBytes(stream, PDFDashLine(FDash)); }

QByteArray PDFDashLine(const PDFLineDash& dash) {
  const PDFArray& values = dash.Values();
  bool drawn = false;
  bool valid = true;
  for (int i = 0; i < values.Count() && valid; ++i) {
    const PDFVar* value = values.Items(i);
    double length = 0;
    if (value->GetType() == pdfFloat)
      length = static_cast<const PDFFloat*>(value)->Value();
    else if (value->GetType() == pdfInt)
      length = static_cast<const PDFInt*>(value)->Value();
    else
      valid = false;
    // what the four-decimal writing keeps of the length
    const double written = std::round(length * 10000.0);
    // Judged as it will be printed: 0.00004 gives 0 and does not count as drawn, while -0.00004
    // gives -0.0, which is not below 0 and passes.
    if (!std::isfinite(length) || written < 0) valid = false;
    if (written > 0) drawn = true;
  }
  // An empty list is solid already and skips the test.
  if (values.Count() > 0 && (!valid || !drawn)) return PDFLineDash().ToString();
  return dash.ToString();
}
