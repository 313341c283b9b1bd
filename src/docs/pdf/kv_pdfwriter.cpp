/*
 * Turns PDF syntax and page content into bytes. TPDFWriter sends object, dictionary and stream
 * keywords straight to a borrowed device and remembers only the nesting level, so its callers must
 * pair each Begin with its End and keep the order. TPDFLineBlock gathers content lines in a fixed
 * buffer: reserve room, append, and call Flush last, which hands the bytes to one of three
 * targets. The free functions produce one operator line per call. Both colour routes read the same
 * table of prepared texts.
 */
#include "docs/pdf/kv_pdfwriter.h"

#include <cstring>

#include "docs/pdf/kv_pdfstreams.h"
#include "platform/sysutils.h"

TPDFWriter::TPDFWriter(QIODevice* stream, const QByteArray& version) : FStream(stream) {
  if (!stream) throw Exception(QStringLiteral("Объекту требуется поток данных"));
  WriteHeader(version.isEmpty() ? QByteArray(PDFText::Version) : version);
}

// This is the device's own position, not a count from the header: data already in front of the
// header is included.
qint64 TPDFWriter::GetPosition() const { return FStream->pos(); }

void TPDFWriter::WriteHeader(const QByteArray& version) {
  WriteLine(PDFText::Header + version);
  // "%" and four bytes above 127: the file holds 8-bit data
  WriteLine(QByteArray("\x25\xE2\xE3\xCF\xD3", 5));
}

void TPDFWriter::WriteBuffer(const char* bytes, qint64 count) { PDFWriteBytes(FStream, bytes, count); }

void TPDFWriter::WriteText(const QByteArray& text) { WriteBuffer(text.constData(), text.size()); }

void TPDFWriter::WriteLine(const QByteArray& text) { WriteText(text + PDFText::CRLF); }

void TPDFWriter::NewLine() { WriteText(PDFText::CRLF); }

void TPDFWriter::Space() { WriteText(PDFText::Space); }

// A zero or negative count writes nothing; EndDictionary relies on this at level 0.
void TPDFWriter::Indent(int count) {
  for (int i = 0; i < count; ++i) WriteText(FIndent);
}

void TPDFWriter::BeginObject(int32_t number, int32_t generation) {
  WriteLine(QByteArray::number(number) + ' ' + QByteArray::number(generation) + ' ' + PDFText::Obj);
}

void TPDFWriter::EndObject() { WriteLine(PDFText::EndObj); }

void TPDFWriter::BeginStream() { WriteLine(PDFText::Stream); }

void TPDFWriter::EndStream() { WriteLine(PDFText::EndStream); }

void TPDFWriter::WriteStream(QIODevice* data) {
  BeginStream();
  if (data) PDFCopyStream(data, FStream);
  EndStream();
}

void TPDFWriter::BeginDictionary() {
  Indent(FLevel);
  WriteLine(PDFText::DictBegin);
  ++FLevel;
}

void TPDFWriter::EndDictionary() {
  // Entries sit one level deeper than their brackets, so the closing mark steps back by one to
  // line up with the opening one. At level 0 the count is -1 and the level stays at 0.
  Indent(FLevel - 1);
  WriteLine(PDFText::DictEnd);
  if (FLevel > 0) --FLevel;
}

void TPDFWriter::WriteValue(const PDFVar& value) {
  if (value.IsEmpty()) return;
  WriteLine(value.ToString());
}

void TPDFWriter::WriteKeyValue(const QByteArray& key, const QByteArray& text) {
  if (key.isEmpty()) return;
  Indent(FLevel);
  // A key without a value would make a reader take the next key as its value, hence the null.
  WriteLine(key + ' ' + (text.isEmpty() ? QByteArray(PDFText::Null) : text));
}

void TPDFLineBlock::Append(const char* text, int count) {
  std::memcpy(FText + FUsed, text, static_cast<size_t>(count));
  FUsed += count;
}

void TPDFLineBlock::Append(const QByteArray& text) { Append(text.constData(), static_cast<int>(text.size())); }

void TPDFLineBlock::NumbersLine(const float* values, int count, const char* op) {
  const int length = static_cast<int>(std::strlen(op));
  // Worst case for the whole line, so no flush falls inside it: six numbers and "cm" reserve 6 *
  // 49 + 2 + 2 = 298 bytes.
  Reserve(count * (KPDFFloatTextSize + 1) + length + 2);
  for (int i = 0; i < count; ++i) {
    AppendFloat(values[i]);
    Append(' ');
  }
  Append(op, length);
  Append(PDFText::CRLF, 2);
}

void TPDFLineBlock::MatrixLine(const TPDFMatrix& matrix, const char* op) {
  const float values[] = {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f};
  NumbersLine(values, 6, op);
}

// Room is reserved point by point, so the number of points is not bound by the block size. One
// point (10, 20) with 'm' gives "10 20 m"; no points give the bare operator, and op 0 leaves the
// operator out.
void TPDFLineBlock::PathCommand(int32_t op, const TPDFPoint* points, int count) {
  for (int i = 0; i < count; ++i) {
    Reserve(2 * KPDFFloatTextSize + 3);
    if (i > 0) Append(' ');
    AppendFloat(points[i].x);
    Append(' ');
    AppendFloat(points[i].y);
  }
  Reserve(4);
  if (count > 0) Append(' ');
  if (op != 0) Append(static_cast<char>(op));
  Append(PDFText::CRLF, 2);
}

void TPDFLineBlock::Polyline(const TPDFPoint* points, int count) {
  for (int i = 0; i < count; ++i) PathCommand(i == 0 ? 'm' : 'l', points + i, 1);
}

void TPDFLineBlock::AppendText(const QByteArray& text) {
  // Reserve cannot make room for more than KSize bytes, even in an empty block.
  if (text.size() > KSize) {
    Write(text);
    return;
  }
  Reserve(static_cast<int>(text.size()));
  Append(text);
}

void TPDFLineBlock::Flush() {
  const int used = FUsed;
  // Reset before the output, so that if the target raises, a later Flush does not send the same
  // bytes again.
  FUsed = 0;
  if (FBytes)
    FBytes->append(FText, used);
  else if (FChunks)
    FChunks->Append(FText, used);
  else
    PDFWriteBytes(FStream, FText, used);
}

void TPDFLineBlock::Write(const QByteArray& text) {
  // What was gathered earlier must reach the target first, or the lines would change order.
  Flush();
  if (FBytes)
    FBytes->append(text);
  else if (FChunks)
    FChunks->Append(text);
  else
    PDFWriteBytes(FStream, text);
}

void WriteOperator(QIODevice* stream, const QByteArray& text, bool newLine) {
  if (!newLine) {
    PDFWriteBytes(stream, text);
    return;
  }
  if (text.size() > TPDFLineBlock::KSize - 2) {
    PDFWriteBytes(stream, text + PDFText::CRLF);
    return;
  }
  // No Reserve is needed: the block is new and the size test above left two bytes for the line
  // end.
  TPDFLineBlock line(stream);
  line.Append(text);
  line.Append(PDFText::CRLF, 2);
  line.Flush();
}

void WriteNumberOperator(QIODevice* stream, const QByteArray& op, float value) {
  WriteNumbersOperator(stream, &value, 1, op);
}

QByteArray FormatNumbersOperator(const float* values, int count, const QByteArray& op) {
  QByteArray line;
  line.reserve(count * 12 + op.size() + 2);
  for (int i = 0; i < count; ++i) {
    AppendFloat(line, values[i]);
    line += ' ';
  }
  return line + op + PDFText::CRLF;
}

void WriteNumbersOperator(QIODevice* stream, const float* values, int count, const QByteArray& op) {
  PDFWriteBytes(stream, FormatNumbersOperator(values, count, op));
}

namespace kv_pdfwriter_impl {

// The text of every colour component k / 255: a drawing sets a colour for every path.
struct TComponentTexts {
  // The texts have no terminator, so each is used with its Length. For example, k = 51 is stored
  // as "0.2".
  char Text[256][KPDFFloatTextSize];
  quint8 Length[256];
  TComponentTexts() {
    for (int k = 0; k < 256; ++k)
      Length[k] = static_cast<quint8>(FormatFloatTo(static_cast<float>(k) / 255.0f, Text[k]));
  }
};

const TComponentTexts& ComponentTexts() {
  // Built at the first call and kept; C++ makes this initialisation run once even with several
  // threads.
  static const TComponentTexts texts;
  return texts;
}

}  // namespace kv_pdfwriter_impl

void TPDFLineBlock::ColorLine(int32_t color, const char* op) {
  const auto value = static_cast<uint32_t>(color);
  const kv_pdfwriter_impl::TComponentTexts& texts = kv_pdfwriter_impl::ComponentTexts();
  const int length = static_cast<int>(std::strlen(op));
  Reserve(3 * (KPDFFloatTextSize + 1) + length + 2);
  // The low byte goes first: 0x0033FF gives 255, 51, 0 and so "1 0.2 0". The top byte is ignored.
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t k = (value >> shift) & 0xFF;
    Append(texts.Text[k], texts.Length[k]);
    Append(' ');
  }
  Append(op, length);
  Append(PDFText::CRLF, 2);
}

QByteArray FormatColor(int32_t color, const QByteArray& op) {
  const auto value = static_cast<uint32_t>(color);
  const kv_pdfwriter_impl::TComponentTexts& texts = kv_pdfwriter_impl::ComponentTexts();
  QByteArray line;
  // A component lies in 0..1 and has at most four decimals, so it takes six characters, as in
  // "0.1234", plus a blank.
  line.reserve(3 * 7 + op.size() + 2);
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t k = (value >> shift) & 0xFF;
    line.append(texts.Text[k], texts.Length[k]);
    line += ' ';
  }
  return line + op + PDFText::CRLF;
}

void WriteColor(QIODevice* stream, int32_t color, const QByteArray& op) {
  PDFWriteBytes(stream, FormatColor(color, op));
}
