#pragma once
// Path construction commands ("m", "l", "h") of paths and clip regions.

#include <QByteArray>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "docs/pdf/kv_pdfgraphics.h"
#include "docs/pdf/kv_pdfvalues.h"

class TPDFLineBlock;

enum : int32_t { pdfPathNone = 0, pdfPathClose = 'h', pdfPathLine = 'l', pdfPathMove = 'm' };

// A value: a path holds its commands in one block, not each on the heap.
class TPDFPathCommand {
public:
  TPDFPathCommand(int32_t op, int count, const TPDFPoint& point);

  int32_t Operator() const { return FOperator; }
  int PointCount() const { return FCount; }
  const TPDFPoint& Points(int index) const;
  // Raises "Индекс %d выходит за пределы массива точек." outside 0 .. count - 1.
  void SetPoint(int index, const TPDFPoint& point);
  // "56.6929 28.3465 m", "h"
  QByteArray ToString() const;
  void AppendTo(QByteArray& line) const;
  // All the points, unchecked.
  const TPDFPoint* PointData() const { return Data(); }

private:
  void CheckIndex(int index) const;

  TPDFPoint* Data() { return FCount <= 1 ? &FPoint : FMore.get(); }
  const TPDFPoint* Data() const { return FCount <= 1 ? &FPoint : FMore.get(); }

  int32_t FOperator;
  int FCount;
  // a path is millions of one-point commands: the point is kept in place
  TPDFPoint FPoint{};
  std::unique_ptr<TPDFPoint[]> FMore;  // not a vector: 24 bytes a command, not 40
};

// The commands of one path, in order.
class TPDFPathCommandList {
public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises PDFExceptionInvalidIndex out of range; valid until the next command is added.
  TPDFPathCommand* Commands(int index);
  const TPDFPathCommand* Commands(int index) const;
  TPDFPathCommand* Add(int32_t op, int count, const TPDFPoint& point);
  // Room for count more commands: a path of known size grows once.
  void Reserve(int count) { FItems.reserve(FItems.size() + static_cast<size_t>(std::max(count, 0))); }
  const std::vector<TPDFPathCommand>& Items() const { return FItems; }
  void Clear() { std::vector<TPDFPathCommand>().swap(FItems); }

private:
  std::vector<TPDFPathCommand> FItems;
};

// Appends a command with count copies of point (none when count <= 0); the command
// answered is valid until the next is added.
TPDFPathCommand* AddCommand(TPDFPathCommandList* list, int32_t op, int count, const TPDFPoint& point);
TPDFPathCommand* MoveTo(TPDFPathCommandList* list, float x, float y);
TPDFPathCommand* LineTo(TPDFPathCommandList* list, float x, float y);
void WriteCommands(const TPDFPathCommandList* list, QIODevice* stream);
void WriteCommands(const TPDFPathCommandList* list, TPDFLineBlock& block);

// The text of one command line, appended to line: the points, then the operator letter.
void AppendPathCommand(QByteArray& line, int32_t op, const TPDFPoint* points, int count);
