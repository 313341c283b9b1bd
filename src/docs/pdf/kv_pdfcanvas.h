#pragma once
// The drawing surface of one page. Recorded (at start): every call adds to the graphic
// tree rooted here, written at save; what nothing can change any more (commands, finished
// paths) is kept as its text, runs of it in one node. Direct (after SetDirectMode, what the
// drawing editors use): every call writes its lines at once into a temporary file behind
// a 1 MiB buffer; at save the page's content object writes from that file itself, so
// memory stays flat and the lines reach the disk once before the output.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "docs/pdf/kv_pdfgraphics.h"
#include "docs/pdf/kv_pdflayer.h"
#include "docs/pdf/kv_pdfprimitives.h"
#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdftree.h"
#include "docs/pdf/kv_pdfvalues.h"
#include "docs/pdf/kv_pdfwriter.h"

class PDFDictionary;
class TkvFont;
class TPDFCanvasFont;
class TPDFFont;
class TPDFFontList;
class TPDFObjects;
class TPDFPicture;

class TPDFCanvas : public TPDFChildContainer {
public:
  TPDFCanvas();
  ~TPDFCanvas() override;

  TPDFObjects* GetObjects() const { return FObjects; }
  void SetObjects(TPDFObjects* objects) { FObjects = objects; }
  TPDFFontList* GetFontList() const { return FFontList; }
  void SetFontList(TPDFFontList* fonts) { FFontList = fonts; }
  // The page's /Resources dictionary (not owned), or none.
  PDFDictionary* GetResources() const { return FResources; }
  void SetResources(PDFDictionary* resources) { FResources = resources; }

  // Set directly by the user of the canvas: opacity (0..1), Windows colour (red in the
  // low byte), line width in user-space units.
  float GetAlpha() const { return FAlpha; }
  void SetAlpha(float alpha) { FAlpha = alpha; }
  int32_t GetColor() const { return FColor; }
  void SetColor(int32_t color) { FColor = color; }
  float GetLineWidth() const { return FLineWidth; }
  void SetLineWidth(float width) { FLineWidth = width; }

  // Forgets layers, open containers and transparency states, frees the direct stream and
  // every node.
  void Clear() override;
  bool IsDirectMode() const { return FDirectMode; }
  // Once: discards what was recorded; every drawing call then writes at once.
  void SetDirectMode();
  // The buffered temporary file of direct mode, made on first use.
  TPDFBufferedStream* DirectStream();
  // Direct mode: closes what is open, writes the buffer out and gives the temporary file
  // for the content object to share; none when nothing was drawn or in recorded mode.
  // Later drawing goes after what it holds.
  std::shared_ptr<QIODevice> DirectContent();
  // Writes the buffer out and gives it back (taken again by the next drawing call): a
  // finished page need not hold a block.
  void ReleaseDirectBuffer();

  // Raises "Нельзя создать объект во время прямой записи данных" in direct mode; else
  // hands the node to the current container.
  void AddChild(TPDFGraphic* graphic) override;
  // The same without the check, for layers and clip regions. In direct mode they are kept
  // at the root: only the written lines nest.
  void AddToCurrent(TPDFGraphic* graphic);
  TPDFGraphic* CurrentContainer() const { return FCurrent; }
  int ContainerDepth() const { return static_cast<int>(FStack.size()); }
  // Makes the container current (direct mode writes its begin lines); none or the canvas
  // closes every open container.
  void SetContainer(TPDFChildContainer* container);
  // Closes the current container (direct mode writes its end lines); false when none is open.
  bool PopContainer();

  // Keys "/oc1", "/oc2" ... never repeat; an empty name gives "Layer <n>". Activating
  // opens it ("/OC /oc1 BDC"); PopContainer closes it ("EMC").
  TPDFLayer* AddLayer(const QString& name, bool activate);
  int LayerCount() const { return static_cast<int>(FLayers.size()); }
  TPDFLayer* Layers(int index) const;
  // Keys compare without regard to case; none when missing.
  TPDFLayer* FindLayer(const QByteArray& key) const;

  // Sets entry name of the category subdictionary of the resources; raises "Для объекта
  // TPDFCanvas не установлен словарь ресурсов." without resources.
  void AddResource(const QByteArray& category, const QByteArray& name, const PDFVar& value);
  void UseFont(TPDFFont* font);
  // The canvas font, made on first use.
  TPDFCanvasFont* GetFont();
  // Copies another font's settings into the canvas font.
  void SetFont(TkvFont* font);
  TPDFFont* GetPDFFont();

  // A line: written in direct mode, kept with the recorded lines otherwise.
  void WriteCommand(const QByteArray& text);
  void SaveState() { WriteCommand(PDFText::OpSave); }
  void RestoreState() { WriteCommand(PDFText::OpRestore); }
  // One "cm" each (a neutral call writes the identity); recorded, kept as a line.
  void Translate(float tx, float ty);
  void Rotate(float degrees);
  void Scale(float sx, float sy);
  // Nothing when equal to the current dash.
  void SetLineDash(const PDFLineDash& dash);
  const PDFLineDash& GetLineDash() const { return FLineDash; }

  // The resource name of an equal state made before, else of a new ExtGState object
  // ("/GS" + number); raises "Канва не связана со списком объектов документа" without objects.
  QByteArray GetGraphicStateName(const TPDFGraphicState& state);
  int GraphicStateCount() const { return static_cast<int>(FStates.size()); }

  // Points in pairs (start, end); an odd last point is dropped. The recorded path, or
  // none in direct mode.
  TPDFStrokePath* DrawLines(const TPDFPoint* points, int count);
  TPDFStrokePath* DrawPolyline(const TPDFPoint* points, int count, bool closed);
  // The same for a caller that keeps no node: recorded, an opaque path keeps only its
  // lines (see AddFinishedPath).
  void StrokePoints(const TPDFPoint* points, int count, bool pairs, bool closed);
  // A path nothing changes any more, in the canvas's order. Recorded, one without a
  // matrix and opaque keeps only its text, joined to the lines before it (a page of
  // a million points is not a million nodes); others become nodes. Direct, written.
  void AddFinishedPath(std::unique_ptr<TPDFPath> path);
  // A recorded node nothing changes any more (a text once ended): when it ends the
  // current container and nothing is held, its lines take its place, written now.
  void FinishNode(TPDFGraphic* node);
  // The picture's unit square scaled, rotated about its origin and moved to (x, y). The
  // recorded image, or none in direct mode.
  TPDFImage* DrawImage(TPDFPicture* picture, float x, float y, float width, float height, float angle);
  // Clips what follows to the polygon until EndClip; none for no points. In direct mode
  // the region is freed when it is closed.
  TPDFClipRegion* BeginClip(const TPDFPoint* points, int count);
  // Closes the nearest open clip region and whatever was opened inside it.
  void EndClip();

  // A path held back so that the next one of its kind may extend it (slices of a fan
  // become one fill): it is written before anything else reaches the page, or at save.
  // One fill and, after it, one stroke can be held; holding a fill writes both first,
  // holding a stroke writes a held stroke first.
  void HoldPath(std::unique_ptr<TPDFPath> path);
  TPDFPath* HeldFill() const { return FHeldFill.get(); }
  TPDFPath* HeldStroke() const { return FHeldStroke.get(); }
  void WriteHeld();
  std::unique_ptr<TPDFPath> TakeHeldStroke() { return std::move(FHeldStroke); }
  // Writes a free-standing node at once; raises "Запись объектов доступна только в
  // режиме прямой записи" in recorded mode.
  TPDFGraphic* WriteDirect(TPDFGraphic* primitive);

  // Writes the content into the page's content stream. Direct mode closes what is open
  // and copies the whole temporary file, leaving it in place, so a second save writes the
  // same bytes and later drawing goes after it.
  void Write(QIODevice* stream) override;

private:
  template <class T>
  T* Adopt(std::unique_ptr<T> node);
  // Recorded: the path's lines appended to RecordedLines, or the path adopted when its
  // text waits for the save.
  void AddRecordedPath(std::unique_ptr<TPDFPath> path);
  // The lines node ending the current container, made when missing (held paths first).
  TPDFContentLines* RecordedLines();
  // With the canvas's alpha, colour and line width.
  std::unique_ptr<TPDFStrokePath> MakeStroke(const TPDFPoint* points, int count, bool pairs, bool closed) const;
  // Direct drawing of a stroked polyline or segment set, in blocks.
  void DrawPathDirect(const TPDFPoint* points, int count, bool pairs, bool closed);
  template <class Apply>
  void ApplyTransform(Apply apply);

  TPDFObjects* FObjects = nullptr;
  TPDFGraphic* FCurrent;
  float FAlpha = 1.0f;
  int32_t FColor = 0;
  std::shared_ptr<QIODevice> FDirectFile;  // shared with the content object after a save
  std::unique_ptr<TPDFBufferedStream> FDirectStream;
  bool FDirectMode = false;
  std::unique_ptr<TPDFCanvasFont> FFont;
  TPDFFontList* FFontList = nullptr;
  std::vector<TPDFGraphicStateObject*> FStates;
  float FLineWidth = 0;
  std::vector<TPDFLayer*> FLayers;  // nodes of the tree
  PDFDictionary* FResources = nullptr;
  std::vector<TPDFGraphic*> FStack;
  PDFLineDash FLineDash;
  TPDFMatrix FMatrix;
  std::unique_ptr<TPDFPath> FHeldFill;
  std::unique_ptr<TPDFPath> FHeldStroke;
};
