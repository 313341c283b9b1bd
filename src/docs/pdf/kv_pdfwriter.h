#pragma once
// The file syntax writer and the keyword and operator texts every PDF class writes.
// Every line ends with CR LF.

#include <QByteArray>
#include <QIODevice>

#include <cstdint>

#include "docs/pdf/kv_pdfgraphics.h"
#include "docs/pdf/kv_pdfstreams.h"
#include "docs/pdf/kv_pdfvalues.h"

namespace PDFText {
// file syntax
inline constexpr char Header[] = "%PDF-";
inline constexpr char Version[] = "1.5";
inline constexpr char Obj[] = "obj";
inline constexpr char EndObj[] = "endobj";
inline constexpr char Stream[] = "stream";
inline constexpr char EndStream[] = "endstream";
inline constexpr char Null[] = "null";
inline constexpr char Space[] = " ";
inline constexpr char CRLF[] = "\r\n";
inline constexpr char DictBegin[] = "<<";
inline constexpr char DictEnd[] = ">>";
// dictionary keys
inline constexpr char Parent[] = "/Parent";
inline constexpr char Length[] = "/Length";
inline constexpr char Filter[] = "/Filter";
inline constexpr char Type[] = "/Type";
inline constexpr char Subtype[] = "/Subtype";
inline constexpr char Name[] = "/Name";
inline constexpr char Resources[] = "/Resources";
inline constexpr char Properties[] = "/Properties";
inline constexpr char Count[] = "/Count";
inline constexpr char Kids[] = "/Kids";
inline constexpr char Contents[] = "/Contents";
inline constexpr char MediaBox[] = "/MediaBox";
inline constexpr char Font[] = "/Font";
inline constexpr char FontName[] = "/FontName";
inline constexpr char FontDescriptor[] = "/FontDescriptor";
inline constexpr char BaseFont[] = "/BaseFont";
inline constexpr char XObject[] = "/XObject";
inline constexpr char Width[] = "/Width";
inline constexpr char Height[] = "/Height";
inline constexpr char ColorSpace[] = "/ColorSpace";
inline constexpr char BitsPerComponent[] = "/BitsPerComponent";
inline constexpr char Encoding[] = "/Encoding";
inline constexpr char ExtGState[] = "/ExtGState";
inline constexpr char BM[] = "/BM";
inline constexpr char ca[] = "/ca";
inline constexpr char CA[] = "/CA";
// name values
inline constexpr char Catalog[] = "/Catalog";
inline constexpr char Pages[] = "/Pages";
inline constexpr char Page[] = "/Page";
inline constexpr char Image[] = "/Image";
inline constexpr char Type0[] = "/Type0";
inline constexpr char Type1[] = "/Type1";
inline constexpr char DeviceRGB[] = "/DeviceRGB";
inline constexpr char DCTDecode[] = "/DCTDecode";
inline constexpr char Normal[] = "/normal";
// content operators
inline constexpr char OpStrokeColor[] = "RG";
inline constexpr char OpFillColor[] = "rg";
inline constexpr char OpStroke[] = "S";
inline constexpr char OpFill[] = "f";
inline constexpr char OpLineWidth[] = "w";
inline constexpr char OpConcat[] = "cm";
inline constexpr char OpSave[] = "q";
inline constexpr char OpRestore[] = "Q";
inline constexpr char OpTextMatrix[] = "Tm";
}  // namespace PDFText

// Writes the file syntax onto a stream it does not own; every write is checked.
class TPDFWriter {
public:
  // Raises "Объекту требуется поток данных" without a stream; writes the header with
  // the version ("1.5" when empty).
  TPDFWriter(QIODevice* stream, const QByteArray& version);

  QIODevice* Stream() const { return FStream; }
  qint64 GetPosition() const;
  int Level() const { return FLevel; }

  void WriteHeader(const QByteArray& version);
  void WriteBuffer(const char* bytes, qint64 count);
  void WriteText(const QByteArray& text);
  void WriteLine(const QByteArray& text);
  void NewLine();
  void Space();
  void Indent(int count);

  void BeginObject(int32_t number, int32_t generation);
  void EndObject();
  void BeginStream();
  void EndStream();
  // "stream", the data from position 0, "endstream" (no line end between).
  void WriteStream(QIODevice* data);

  void BeginDictionary();
  void EndDictionary();
  // The value's text and CR LF; nothing for an empty value.
  void WriteValue(const PDFVar& value);
  // Nothing for an empty key; "null" for an empty text.
  void WriteKeyValue(const QByteArray& key, const QByteArray& text);

private:
  QIODevice* FStream;
  int FLevel = 0;
  QByteArray FIndent = "  ";
};

// Content lines gathered in a block of its own and written to the stream in one piece
// when it fills and at Flush: a page writes millions of numbers, and each through the
// stream or a QByteArray of its own costs more than the number. Flush before it goes:
// the destructor drops what is left.
class TPDFLineBlock {
public:
  static constexpr int KSize = 32768;

  explicit TPDFLineBlock(QIODevice* stream) : FStream(stream) {}
  // Flushes append to bytes.
  explicit TPDFLineBlock(QByteArray* bytes) : FBytes(bytes) {}
  explicit TPDFLineBlock(TPDFByteChunks* chunks) : FChunks(chunks) {}
  TPDFLineBlock(const TPDFLineBlock&) = delete;
  TPDFLineBlock& operator=(const TPDFLineBlock&) = delete;

  // Room for count more bytes (at most KSize), flushing first when the block lacks it.
  void Reserve(int count) {
    if (FUsed + count > KSize) Flush();
  }
  // The appends expect the room reserved.
  void Append(char c) { FText[FUsed++] = c; }
  void Append(const char* text, int count);
  void Append(const QByteArray& text);
  void AppendFloat(float value) { FUsed += FormatFloatTo(value, FText + FUsed); }
  // "v1 v2 ... op" and CR LF; reserves its room itself (count at most 64).
  void NumbersLine(const float* values, int count, const char* op);
  // "a b c d e f op" and CR LF; reserves its room.
  void MatrixLine(const TPDFMatrix& matrix, const char* op);
  // A Windows colour as FormatColor writes it; reserves its room.
  void ColorLine(int32_t color, const char* op);
  // One path command line (the points, then the operator letter); reserves its room.
  void PathCommand(int32_t op, const TPDFPoint* points, int count);
  // "m" to the first point, "l" to each of the others.
  void Polyline(const TPDFPoint* points, int count);
  // Ready text: appended when it fits the block, else written past it.
  void AppendText(const QByteArray& text);
  void Flush();
  // Flushes, then writes text past the block.
  void Write(const QByteArray& text);

private:
  QIODevice* FStream = nullptr;
  QByteArray* FBytes = nullptr;
  TPDFByteChunks* FChunks = nullptr;
  int FUsed = 0;
  char FText[KSize];
};

// Content-stream line writers.
void WriteOperator(QIODevice* stream, const QByteArray& text, bool newLine = true);
// "0.5 w"
void WriteNumberOperator(QIODevice* stream, const QByteArray& op, float value);
// "1 0 0 1 10 20 cm"
QByteArray FormatNumbersOperator(const float* values, int count, const QByteArray& op);
void WriteNumbersOperator(QIODevice* stream, const float* values, int count, const QByteArray& op);
// A Windows colour (red in the low byte) as three fractions: "1 0 0 RG".
void WriteColor(QIODevice* stream, int32_t color, const QByteArray& op);
QByteArray FormatColor(int32_t color, const QByteArray& op);
