#pragma once
// Turns the painted paths of a PDF page into drawing objects: stroked paths into shared
// multilines, filled paths into polygons, placed in the smallest cell of a 3-level grid
// of 5 x 5 cells that holds them, so that the engine can skip whole groups outside the
// view. The objects are made on the loading thread without display parent; BuildObjects
// hands them to a container, and whatever was never built goes with the collector.

#include "docs/kv_pdfrenderer.h"
#include "graphics/engine/kv_geometry.h"

#include <memory>
#include <vector>

class TkvGraphicObject;
class TkvMultiLine2D;

class TkvPDFPageCollector {
public:
  // The root over a page of the natural size (points); cells are made as objects need them.
  TkvPDFPageCollector(float pageWidth, float pageHeight);
  ~TkvPDFPageCollector();
  TkvPDFPageCollector(const TkvPDFPageCollector&) = delete;
  TkvPDFPageCollector& operator=(const TkvPDFPageCollector&) = delete;

  // One node of the renderer: kinds 2 (stroked) and 3 (filled) make objects, others
  // nothing. Letters wanting more operands than the node carries end it there.
  void AddNode(const kvpdf::TPageNode& node);
  // The renderer's callback; user is the root collector.
  static void NodeCallback(void* user, const kvpdf::TPageNode* node);
  // Hands every object to parent (owner and display parent), cells of more than 5
  // objects in a group of their own; the collector keeps none afterwards.
  void BuildObjects(TkvGraphicObject* parent);

  // Inspection.
  const TkvBounds& GetCellBounds() const { return FBounds; }
  int GetDepth() const { return FDepth; }
  int GetCellCount() const { return int(FCells.size()); }
  TkvPDFPageCollector* GetCell(int index) const { return FCells[size_t(index)].get(); }
  const std::vector<TkvGraphicObject*>& GetObjects() const { return FObjects; }
  int GetDescendantCount() const { return FDescendants; }

  // Stroked paths of one colour share multilines below this many points.
  static constexpr int KLineLimit = 500;

private:
  TkvPDFPageCollector(TkvPDFPageCollector* parent, const TkvBounds& bounds, float pageWidth, float pageHeight,
                      int depth, int levels);
  // Makes the cells of the next level, once.
  void Subdivide();
  void Flush(bool fill, bool resetColor);
  // By value: a control point may be the path's own last point, which appending moves.
  void AddCurve(TPoint2F c1, TPoint2F c2, TPoint2F end);
  TkvPDFPageCollector* FindCell(const TkvBounds& box);
  TkvMultiLine2D* FindLine(quint32 color) const;
  void AddObject(TkvGraphicObject* object, TkvMultiLine2D* line);
  void AddSegments(TkvPDFPageCollector* cell, const TPoint2F* points, int count, bool closed, quint32 color);
  void Prune();
  void Build(TkvGraphicObject* parent);

  TkvPDFPageCollector* FParent = nullptr;
  std::vector<TkvGraphicObject*> FObjects;  // not built yet: freed with the collector
  std::vector<TkvMultiLine2D*> FLines;
  std::vector<std::unique_ptr<TkvPDFPageCollector>> FCells;
  TkvBounds FBounds;
  float FPageWidth = 0;
  float FPageHeight = 0;
  int FDescendants = 0;
  int FDepth = 0;
  int FLevels = 0;  // levels of cells still below this one
  // path state (root only)
  std::vector<TPoint2F> FPoints;
  bool FClose = false;
  quint32 FColor = 0;
  TPoint2F FCurrent;
  float FMatrix[6] = {1, 0, 0, 1, 0, 0};
};
