#pragma once
// Writes XML straight into a stream, element by element, without building a tree.
// Keeps a stack of open elements, encodes characters as they come into a byte buffer that
// goes to the stream in large pieces, escapes text ("&", "<", ">") and attribute values
// (also '"'), optionally indents, and refuses malformed sequences and names the XML Name
// rule does not allow with Russian messages. No XML declaration is written; the
// encoding's byte-order mark is written once at the start unless switched off.

#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringEncoder>

#include <memory>
#include <string>
#include <vector>

#include "core/kv_xmlencoding.h"

class TkvXMLWriter : public QObject {
  Q_OBJECT
public:
  // One open element. Nodes are kept from one document level to the next.
  struct TNode {
    QString Name;
    QString Prefix;  // empty, or the prefix followed by ":"
    QString Indent;
    bool HasChildren = false;
    bool HasText = false;
  };

  static constexpr int BufferUnits = 4096;  // the character buffer of old, kept for callers
  // Encoded output is handed to the stream in pieces of about this size.
  static constexpr int BufferBytes = 64 * 1024;

  explicit TkvXMLWriter(QObject* owner = nullptr);
  // Ends a document still being written; a write error at that point is dropped.
  ~TkvXMLWriter() override;

  // Settings: may change only while no document is being written ("Документ активен").
  TkvXMLEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TkvXMLEncoding encoding);
  bool Formatting() const { return FFormatting; }
  void SetFormatting(bool value);
  const QString& IndentUnit() const { return FIndentUnit; }
  void SetIndentUnit(const QString& value);
  const QString& InitialIndent() const { return FInitialIndent; }
  void SetInitialIndent(const QString& value);
  bool ShortEmptyElements() const { return FShortEmptyElements; }
  void SetShortEmptyElements(bool value);
  bool SingleTopLevel() const { return FSingleTopLevel; }
  void SetSingleTopLevel(bool value);
  // Set directly by its users, as the preamble of a fragment must be switched off.
  bool WritePreamble() const { return FWritePreamble; }
  void SetWritePreamble(bool value) { FWritePreamble = value; }
  const QString& DefaultPrefix() const { return FDefaultPrefix; }

  bool Active() const { return FActive; }
  QIODevice* Stream() const { return FStream; }
  // Depth of the current element, -1 when none is open.
  int Depth() const { return FDepth; }
  const TNode* CurrentNode() const { return FDepth >= 0 ? &FNodes[FDepth] : nullptr; }

  void BeginDocument(QIODevice* stream);
  void StartElement(const QString& name);
  // With an empty prefix a plain element; otherwise "<prefix:name xmlns:prefix="ns"".
  void StartElementNS(const QString& name, const QString& prefix, const QString& namespaceText);
  void WriteAttribute(const QString& name, const QString& value);
  void WriteText(const QString& text);
  // Same as WriteText(QString::fromUtf8(data, size)); data is valid UTF-8.
  void WriteTextUtf8(const char* data, qsizetype size);
  // Same as WriteAttribute(name, QString::fromUtf8(data, size)); data is valid UTF-8.
  void WriteAttributeUtf8(const QString& name, const char* data, qsizetype size);
  // Copies the stream's remaining bytes unchanged as content of the current element.
  void WriteXML(QIODevice* stream);
  void EndElement();
  void EndDocument();
  void Flush();
  // Prepares this writer to write a fragment that continues the other writer's output.
  void InheritFrom(const TkvXMLWriter* other);

private:
  enum class TEscape { None, Text, Attribute };

  void CheckIdle() const;
  void CheckActive() const {
    if (!FActive) ThrowNotActive();
  }
  [[noreturn]] static void ThrowNotActive();
  // Whether the name is valid by the rule, remembered in the slots once it is.
  static bool Known(QString* slots, const QString& name, bool (*valid)(QStringView));
  void CloseStartTag();
  TNode& BeginElement(const QString& name);
  // Line break, indentation, "<", prefix and name of a new element, with room for
  // `moreUnits` more; returns where the rest goes.
  char* StartTag(const TNode& node, const QString& name, qsizetype moreUnits);
  void BeginAttribute(const QString& name);
  // " name=\"" of an attribute.
  char* AttributeStart(char* out, const QString& name);
  void BeginText();

  // Room for `bytes` more at the end of the buffer, which is written out or grown first
  // when needed; what is put there is taken with Commit.
  char* Room(qsizetype bytes) {
    if (FBufferCount + bytes <= FBufferSize) [[likely]]
      return FBuffer.get() + FBufferCount;
    return RoomSlow(bytes);
  }
  char* RoomSlow(qsizetype bytes);
  void Commit(char* end) { FBufferCount = end - FBuffer.get(); }
  // The bytes `units` UTF-16 units may take at most, escaped, with some slack.
  qsizetype Need(qsizetype units) const;
  // Encode into the room: markup (ASCII) and text, escaped as asked.
  char* Ascii(char* out, const char* text, int size);
  void PutAscii(const char* text, int size);
  template <TEscape Escape>
  char* Units(char* out, QStringView text);
  // Text of any length, in pieces of the buffer's size.
  template <TEscape Escape>
  void PutUnits(QStringView text);
  void PutEscapedUtf8(const char* data, qsizetype size, TEscape escape);
  // An element's indentation; ASCII indentation in a one-byte encoding is copied whole.
  char* LineStart(char* out, const QString& indent);
  void AppendAsciiIndent(const QString& text);
  void WriteBytes(const char* data, qint64 size);
  void ResetState();

  // settings
  TkvXMLEncoding FEncoding = TkvXMLEncoding::UTF8;
  bool FWritePreamble = true;
  bool FFormatting = false;
  QString FIndentUnit = QStringLiteral("  ");
  QString FInitialIndent;
  QString FDefaultPrefix;
  bool FShortEmptyElements = true;
  bool FSingleTopLevel = true;

  // document state
  bool FActive = false;
  QIODevice* FStream = nullptr;
  std::vector<TNode> FNodes;  // index = depth
  int FDepth = -1;
  int FTagState = 0;  // 0 no open tag, 1 start tag open, 2 start tag closed, 3 text written
  std::unique_ptr<char[]> FBuffer;  // encoded output not yet written
  qsizetype FBufferSize = 0;       // BufferBytes, or more for a name longer than that
  qsizetype FBufferCount = 0;
  int FMaxUnitBytes = 0;  // the most bytes one unit of text may take, escaped
  // the deepest indentation so far as bytes and 16 more blanks; empty when not ASCII
  std::string FAsciiIndent;
  // UTF-8: a surrogate that ended the last piece waits for its pair, as the encoder's state
  char16_t FPendingSurrogate = 0;
  // Names found valid, of elements and of attributes: the texts are held, so equal data
  // pointers mean equal names.
  static constexpr int KnownNameSlots = 16;
  QString FKnownElements[KnownNameSlots];
  QString FKnownNames[KnownNameSlots];
  bool FPreamblePending = false;
  bool FTopLevelClosed = false;
  int FTopLevelCount = 0;
};
