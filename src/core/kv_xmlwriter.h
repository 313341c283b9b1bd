#pragma once
// Writes XML straight into a stream, element by element, without building a tree.
// Keeps a stack of open elements, encodes characters as they come into a byte buffer that
// goes to the stream in large pieces, escapes text ("&", "<", ">") and attribute values
// (also '"'), optionally indents, and refuses with Russian messages names the XML Name
// rule does not allow and characters XML 1.0 does not (C0 controls but tab, LF and CR;
// U+FFFE, U+FFFF) in texts and values, as no reader would take the file back. No XML
// declaration is written; the encoding's byte-order mark is written once at the start
// unless switched off.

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
  struct TName;
  // One open element. Nodes are kept from one document level to the next.
  struct TNode {
    QString Name;    // when Tag is empty (see NameOf)
    QString Prefix;  // empty, or the prefix followed by ":"
    QString Indent;
    bool HasChildren = false;
    bool HasText = false;
    // The slot of the name and its UTF-8, when it was written from there (UTF-8 output, no
    // prefix); a slot keeps its name while open elements use it.
    TName* Tag = nullptr;
  };
  // A name found valid, with its UTF-8 ready to copy: of an element the name, of an
  // attribute ' name="'. The text is held, so equal data pointers mean equal names.
  struct TName {
    static constexpr int Room = 64;  // copied in blocks of 16: Size <= Room - 16
    QString Text;
    int Size = -1;   // -1: too long to keep
    int Users = 0;   // open elements written from here
    char Utf8[Room];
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
  static const QString& NameOf(const TNode& node) { return node.Tag ? node.Tag->Text : node.Name; }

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
  // The slot of a name; it holds the name when it was found valid before.
  static TName& Slot(TName* slots, const QString& name) {
    // the same few names come over and over, mostly as the same shared texts
    const quint64 at = (quint64(quintptr(name.data_ptr().data())) >> 3) * 0x9E3779B97F4A7C15ull;
    return slots[at >> (64 - KnownNameBits)];
  }
  // The same data (nullptr for the null text, unlike constData), so the same text.
  static bool SameText(const QString& a, const QString& b) {
    return a.data_ptr().data() == b.data_ptr().data() && a.size() == b.size();
  }
  static bool Holds(const TName& slot, const QString& name) { return SameText(slot.Text, name); }
  // The name checked by the rule (raises when it breaks it) and remembered in its slot.
  TName& LearnElement(TName& slot, const QString& name);
  const TName& LearnAttribute(TName& slot, const QString& name);
  void KeepUtf8(TName& slot, const char* lead, int leadSize, const char* tail, int tailSize);
  void CloseStartTag();
  // The checks and the state of a new element; whether the parent's start tag still wants
  // its ">" comes back in `close`.
  // `tag` is the name's slot, or nullptr when an open element holds that one.
  TNode& BeginElement(const QString& name, TName*& tag, bool& close);
  // Line break, indentation, "<", prefix and name of a new element, with room for
  // `moreUnits` more; returns where the rest goes.
  char* StartTag(const TNode& node, const QString& name, qsizetype moreUnits, bool close);
  // The same in UTF-8 with no prefix, from the name's slot.
  char* StartTagUtf8(const TNode& node, const TName& tag, bool close);
  const TName& BeginAttribute(const QString& name);
  // " name=\"" of an attribute.
  char* AttributeStart(char* out, const QString& name, const TName& known);
  // Whether the start tag still wants its ">".
  bool BeginText();
  // Where the output of a text or a value starts, to take it back when it is refused.
  struct TMark {
    qsizetype Count;
    quint64 Flushes;
    char16_t Pending;
  };
  TMark Mark(const char* at) const { return {at - FBuffer.get(), FFlushes, FPendingSurrogate}; }
  // FBad found in a text (or the attribute's value): the refusal, with the output of the
  // call taken back when the buffer still holds all of it.
  [[noreturn]] void Refuse(const QString* attribute, const TMark& mark);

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
  // Encode into the room: markup (ASCII) and text, escaped as asked. A text or a value that
  // holds a character XML does not allow gives nullptr, the character in `bad`.
  char* Ascii(char* out, const char* text, int size);
  void PutAscii(const char* text, int size);
  template <TEscape Escape>
  char* Units(char* out, QStringView text, char32_t& bad);
  // Text of any length, in pieces of the buffer's size; `attribute` names the value's.
  template <TEscape Escape>
  void PutUnits(QStringView text, const QString* attribute, const TMark& mark);
  void PutEscapedUtf8(const char* data, qsizetype size, const QString* attribute, const TMark& mark);
  // A surrogate that waited for its pair in vain: what the encoder makes of it, before markup.
  char* EndPending(char* out);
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
  // UTF-8 output with ASCII indentation: markup goes straight to the buffer
  bool FFastUtf8 = false;
  quint64 FFlushes = 0;  // pieces handed to the stream
  char32_t FBad = 0;     // the character a text was refused for
  // Names found valid, of elements and of attributes.
  static constexpr int KnownNameBits = 6;
  std::unique_ptr<TName[]> FKnownElements;
  std::unique_ptr<TName[]> FKnownNames;
  bool FPreamblePending = false;
  bool FTopLevelClosed = false;
  int FTopLevelCount = 0;
};
