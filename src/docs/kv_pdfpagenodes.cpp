// The vector content of a page read with the renderer's core: an output device that
// draws nothing and hands every stroked or filled path on as a node.

#include "docs/kv_pdfrenderer.h"

#include <GfxState.h>
#include <GlobalParams.h>
#include <goo/GooString.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Stream.h>

#include <memory>
#include <vector>

namespace kvpdf {

namespace kv_pdfpagenodes_impl {

void QuietErrors(ErrorCategory, Goffset, const char*) {}

class TNodeOutputDev : public OutputDev {
public:
  TNodeOutputDev(THandle doc, void* user, TPageNodeCallback callback)
      : FDoc(doc), FUser(user), FCallback(callback) {}

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return false; }
  bool interpretType3Chars() override { return false; }
  // shadings and tiling patterns are the bitmap's: answered here without nodes
  bool useShadedFills(int) override { return true; }
  bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return true; }
  bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return true; }
  bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return true; }
  bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override { return true; }
  bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return true; }
  bool useTilingPatternFill() override { return true; }
  bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int, int, double,
                         double) override {
    return true;
  }

  void stroke(GfxState* state) override { Emit(state, kvPageNodeStroke); }
  void fill(GfxState* state) override { Emit(state, kvPageNodeFill); }
  void eoFill(GfxState* state) override { Emit(state, kvPageNodeFill); }

private:
  void Point(char letter, double x, double y) {
    FCommands.push_back(letter);
    FOperands.push_back(float(x));
    FOperands.push_back(float(y));
  }

  void Emit(GfxState* state, int32_t kind) {
    if (AbortRequested(FDoc)) return;
    const GfxPath* path = state->getPath();
    if (!path || path->getNumSubpaths() == 0) return;
    FCommands.clear();
    FOperands.clear();
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
      const GfxSubpath* sub = path->getSubpath(i);
      const int n = sub->getNumPoints();
      if (n <= 0) continue;
      Point('M', sub->getX(0), sub->getY(0));
      // a closed subpath ends on its first point: its last segment is the closing one
      const bool closed = sub->isClosed() && n > 1;
      for (int j = 1; j < n;) {
        if (sub->getCurve(j) && j + 2 < n) {
          const bool last = j + 2 == n - 1;
          Point(closed && last ? 'c' : 'C', sub->getX(j), sub->getY(j));
          FOperands.push_back(float(sub->getX(j + 1)));
          FOperands.push_back(float(sub->getY(j + 1)));
          FOperands.push_back(float(sub->getX(j + 2)));
          FOperands.push_back(float(sub->getY(j + 2)));
          j += 3;
        } else if (closed && j == n - 1) {
          // the straight segment back to the start: the letter before it closes instead
          if (FCommands.back() == 'M')
            Point('l', sub->getX(j), sub->getY(j));
          else
            FCommands.back() = char(FCommands.back() | 0x20);
          ++j;
        } else {
          Point('L', sub->getX(j), sub->getY(j));
          ++j;
        }
      }
    }
    if (FCommands.empty()) return;
    GfxRGB rgb{};
    if (kind == kvPageNodeStroke)
      state->getStrokeRGB(&rgb);
    else
      state->getFillRGB(&rgb);
    TPageNode node;
    node.Kind = kind;
    node.Commands = FCommands.data();
    node.CommandCount = int32_t(FCommands.size());
    node.Operands = FOperands.data();
    node.OperandCount = int32_t(FOperands.size());
    node.Color = uint32_t(colToByte(rgb.r)) | uint32_t(colToByte(rgb.g)) << 8 | uint32_t(colToByte(rgb.b)) << 16;
    const double* ctm = state->getCTM();
    for (int k = 0; k < 6; ++k) node.Matrix[k] = float(ctm[k]);
    FCallback(FUser, &node);
  }

  THandle FDoc;
  void* FUser;
  TPageNodeCallback FCallback;
  std::vector<char> FCommands;
  std::vector<float> FOperands;
};

bool AbortCheck(void* data) { return AbortRequested(static_cast<THandle>(data)); }

}  // namespace kv_pdfpagenodes_impl

bool EnumPageNodes(THandle doc, int32_t index, void* user, TPageNodeCallback callback) {
  using namespace kv_pdfpagenodes_impl;
  if (!doc || !callback || index < 0 || AbortRequested(doc)) return false;
  const TDocumentSource source = SourceOf(doc);
  if (source.Bytes.isEmpty() && source.Path.isEmpty()) return false;
  // held while the page is read: the core's settings live as long as one holder does
  const GlobalParamsIniter params(&QuietErrors);
  std::unique_ptr<PDFDoc> pdf;
  if (!source.Bytes.isEmpty())
    pdf = std::make_unique<PDFDoc>(new MemStream(source.Bytes.constData(), 0, source.Bytes.size(), Object(objNull)));
  else
    pdf = std::make_unique<PDFDoc>(std::make_unique<GooString>(source.Path.constData()));
  if (!pdf->isOk() || index >= pdf->getNumPages()) return false;
  TNodeOutputDev out(doc, user, callback);
  // 72 dpi on the crop box: the nodes match the page's natural size
  pdf->displayPage(&out, index + 1, 72, 72, 0, false, true, false, &AbortCheck, doc);
  return !AbortRequested(doc);
}

}  // namespace kvpdf
