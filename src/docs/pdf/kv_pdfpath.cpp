#include "docs/pdf/kv_pdfpath.h"

#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfwriter.h"
#include "platform/sysutils.h"

TPDFPathCommand::TPDFPathCommand(TPDFList* list, int32_t op, int count, const TPDFPoint& point)
    : TPDFItem(nullptr), FOperator(op), FPoints(count > 0 ? static_cast<size_t>(count) : 0, point) {
  SetList(list);
}

void TPDFPathCommand::CheckIndex(int index) const {
  if (index < 0 || index >= PointCount())
    throw Exception(QStringLiteral("Индекс %1 выходит за пределы массива точек.").arg(index));
}

const TPDFPoint& TPDFPathCommand::Points(int index) const {
  CheckIndex(index);
  return FPoints[static_cast<size_t>(index)];
}

void TPDFPathCommand::SetPoint(int index, const TPDFPoint& point) {
  CheckIndex(index);
  FPoints[static_cast<size_t>(index)] = point;
}

QByteArray TPDFPathCommand::ToString() const {
  QByteArray line;
  AppendPathCommand(line, FOperator, FPoints.data(), PointCount());
  return line;
}

void AppendPathCommand(QByteArray& line, int32_t op, const TPDFPoint* points, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += ' ';
    line += FormatFloat(points[i].x);
    line += ' ';
    line += FormatFloat(points[i].y);
  }
  if (count > 0) line += ' ';
  if (op != pdfPathNone) line += static_cast<char>(op);
  line += PDFText::CRLF;
}

TPDFPathCommand* AddCommand(TPDFPathCommandList* list, int32_t op, int count, const TPDFPoint& point) {
  return new TPDFPathCommand(list, op, count, point);
}

TPDFPathCommand* MoveTo(TPDFPathCommandList* list, float x, float y) {
  return AddCommand(list, pdfPathMove, 1, TPDFPoint{x, y});
}

TPDFPathCommand* LineTo(TPDFPathCommandList* list, float x, float y) {
  return AddCommand(list, pdfPathLine, 1, TPDFPoint{x, y});
}

void WriteCommands(const TPDFPathCommandList* list, QIODevice* stream) {
  if (!list) return;
  QByteArray text;
  for (int i = 0; i < list->Count(); ++i) {
    text += list->Commands(i)->ToString();
    if (text.size() >= 65536) {  // long paths go out in blocks, not as one copy
      PDFWriteBytes(stream, text);
      text.clear();
    }
  }
  PDFWriteBytes(stream, text);
}
