#pragma once
// Path construction commands ("m", "l", "h") of paths and clip regions.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <vector>

#include "docs/pdf/kv_pdfgraphics.h"
#include "docs/pdf/kv_pdfobjects.h"

enum : int32_t { pdfPathNone = 0, pdfPathClose = 'h', pdfPathLine = 'l', pdfPathMove = 'm' };

class TPDFPathCommand : public TPDFItem {
public:
  TPDFPathCommand(TPDFList* list, int32_t op, int count, const TPDFPoint& point);

  int32_t Operator() const { return FOperator; }
  int PointCount() const { return static_cast<int>(FPoints.size()); }
  const TPDFPoint& Points(int index) const;
  // Raises "Индекс %d выходит за пределы массива точек." outside 0 .. count - 1.
  void SetPoint(int index, const TPDFPoint& point);
  // "56.6929 28.3465 m", "h"
  QByteArray ToString() const;

private:
  void CheckIndex(int index) const;

  int32_t FOperator;
  std::vector<TPDFPoint> FPoints;
};

// The commands of one path, owned, in order.
class TPDFPathCommandList : public TPDFList {
public:
  TPDFPathCommand* Commands(int index) const { return static_cast<TPDFPathCommand*>(Items(index)); }
};

// Appends a command with count copies of point (none when count <= 0).
TPDFPathCommand* AddCommand(TPDFPathCommandList* list, int32_t op, int count, const TPDFPoint& point);
TPDFPathCommand* MoveTo(TPDFPathCommandList* list, float x, float y);
TPDFPathCommand* LineTo(TPDFPathCommandList* list, float x, float y);
void WriteCommands(const TPDFPathCommandList* list, QIODevice* stream);

// The text of one command line, appended to line: the points, then the operator letter.
void AppendPathCommand(QByteArray& line, int32_t op, const TPDFPoint* points, int count);
