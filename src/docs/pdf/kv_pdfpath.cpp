/*
 * Stores path construction commands by value and turns them into content stream lines. AddCommand,
 * MoveTo and LineTo append to a list; WriteCommands walks it in order and hands each command's
 * points to a TPDFLineBlock for formatting.
 */
#include "docs/pdf/kv_pdfpath.h"

#include <algorithm>

#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

TPDFPathCommand::TPDFPathCommand(int32_t op, int count, const TPDFPoint& point)
    : FOperator(op), FCount(count > 0 ? count : 0) {
  // With a count of 0, as for "h", the point argument is dropped and FPoint stays zeroed; negative
  // counts were clamped to 0 above.
  if (FCount == 1)
    FPoint = point;
  else if (FCount > 1) {
    // Only commands of two or more points use the heap: a count of 3 stores three copies of point,
    // which SetPoint can then replace one by one.
    FMore = std::make_unique<TPDFPoint[]>(static_cast<size_t>(FCount));
    std::fill_n(FMore.get(), FCount, point);
  }
}

TPDFPathCommand* TPDFPathCommandList::Commands(int index) {
  if (index < 0 || index >= Count()) throw PDFExceptionInvalidIndex(index);
  return &FItems[static_cast<size_t>(index)];
}

const TPDFPathCommand* TPDFPathCommandList::Commands(int index) const {
  if (index < 0 || index >= Count()) throw PDFExceptionInvalidIndex(index);
  return &FItems[static_cast<size_t>(index)];
}

TPDFPathCommand* TPDFPathCommandList::Add(int32_t op, int count, const TPDFPoint& point) {
  return &FItems.emplace_back(op, count, point);
}

// Data() gives the address of FPoint even for a command without points, so only this test against
// the count rejects index 0 of an "h".
void TPDFPathCommand::CheckIndex(int index) const {
  if (index < 0 || index >= PointCount())
    throw Exception(QStringLiteral("Индекс %1 выходит за пределы массива точек.").arg(index));
}

const TPDFPoint& TPDFPathCommand::Points(int index) const {
  CheckIndex(index);
  return Data()[index];
}

void TPDFPathCommand::SetPoint(int index, const TPDFPoint& point) {
  CheckIndex(index);
  Data()[index] = point;
}

QByteArray TPDFPathCommand::ToString() const {
  QByteArray line;
  AppendTo(line);
  return line;
}

void TPDFPathCommand::AppendTo(QByteArray& line) const { AppendPathCommand(line, FOperator, Data(), FCount); }

void AppendPathCommand(QByteArray& line, int32_t op, const TPDFPoint* points, int count) {
  TPDFLineBlock block(&line);
  block.PathCommand(op, points, count);
  block.Flush();
}

TPDFPathCommand* AddCommand(TPDFPathCommandList* list, int32_t op, int count, const TPDFPoint& point) {
  return list->Add(op, count, point);
}

TPDFPathCommand* MoveTo(TPDFPathCommandList* list, float x, float y) {
  return AddCommand(list, pdfPathMove, 1, TPDFPoint{x, y});
}

TPDFPathCommand* LineTo(TPDFPathCommandList* list, float x, float y) {
  return AddCommand(list, pdfPathLine, 1, TPDFPoint{x, y});
}

// Leaves the block unflushed, so the caller can put more lines into it and must flush it at the
// end.
void WriteCommands(const TPDFPathCommandList* list, TPDFLineBlock& block) {
  if (!list) return;
  for (const TPDFPathCommand& command : list->Items())
    block.PathCommand(command.Operator(), command.PointData(), command.PointCount());
}

void WriteCommands(const TPDFPathCommandList* list, QIODevice* stream) {
  if (!list) return;
  TPDFLineBlock block(stream);
  WriteCommands(list, block);
  block.Flush();
}
