#include "docs/pdf/kv_pdfwriter.h"

#include "docs/pdf/kv_pdfstreams.h"
#include "platform/sysutils.h"

TPDFWriter::TPDFWriter(QIODevice* stream, const QByteArray& version) : FStream(stream) {
  if (!stream) throw Exception(QStringLiteral("Объекту требуется поток данных"));
  WriteHeader(version.isEmpty() ? QByteArray(PDFText::Version) : version);
}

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
  WriteLine(key + ' ' + (text.isEmpty() ? QByteArray(PDFText::Null) : text));
}

void WriteOperator(QIODevice* stream, const QByteArray& text, bool newLine) {
  PDFWriteBytes(stream, newLine ? text + PDFText::CRLF : text);
}

void WriteNumberOperator(QIODevice* stream, const QByteArray& op, float value) {
  WriteNumbersOperator(stream, &value, 1, op);
}

QByteArray FormatNumbersOperator(const float* values, int count, const QByteArray& op) {
  QByteArray line;
  for (int i = 0; i < count; ++i) line += FormatFloat(values[i]) + ' ';
  return line + op + PDFText::CRLF;
}

void WriteNumbersOperator(QIODevice* stream, const float* values, int count, const QByteArray& op) {
  PDFWriteBytes(stream, FormatNumbersOperator(values, count, op));
}

QByteArray FormatColor(int32_t color, const QByteArray& op) {
  const auto value = static_cast<uint32_t>(color) & 0xFFFFFF;
  // a drawing sets the same stroke and fill colours for thousands of lines in a row
  struct TLast {
    uint32_t Value = 0;
    QByteArray Op;
    QByteArray Line;
  };
  thread_local TLast last[2];
  for (const TLast& entry : last)
    if (entry.Value == value && entry.Op == op && !entry.Line.isEmpty()) return entry.Line;
  const auto part = [value](int shift) {
    return FormatFloat(static_cast<float>((value >> shift) & 0xFF) / 255.0f);
  };
  QByteArray line = part(0) + ' ' + part(8) + ' ' + part(16) + ' ' + op + PDFText::CRLF;
  last[1] = std::move(last[0]);
  last[0] = {value, op, line};
  return line;
}

void WriteColor(QIODevice* stream, int32_t color, const QByteArray& op) {
  PDFWriteBytes(stream, FormatColor(color, op));
}
