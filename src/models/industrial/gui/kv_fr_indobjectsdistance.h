#pragma once
// The square matrix of the distances between every two objects of a site plan, computed
// from their outlines each time it is shown; the current cell's row and column up to it
// are highlighted.

#include <QColor>

#include "ui/kv_fr_titled.h"

class QRect;
class TStringGrid;
class T_kv_IndastrialMap;

class TFr_kv_ObjectsDistance : public TFr_kv_TitledControl {
  Q_OBJECT
public:
  explicit TFr_kv_ObjectsDistance(QWidget* parent = nullptr);

  static constexpr int MaxFirstColumnWidth = 200;
  // A name may widen its column by this many pixels at most.
  static constexpr int MaxWidening = 15;

  TStringGrid* Grid = nullptr;

  // Null or a plan without objects hides the grid.
  void ShowMap(T_kv_IndastrialMap* map);
  // The cell's colours for the current cell (col, row) of the grid.
  void CellColors(int col, int row, QColor& background, QColor& font) const;

private:
  void DrawCell(int col, int row, const QRect& rect);
};
