#pragma once
// Streaming reader of the XML the system itself writes: an optional XML declaration,
// nested elements with attributes, element text with "&amp;", "&lt;" and "&gt;". It builds
// no tree; it calls its virtual operations for each element start, attribute, text and
// element end. Lenient on purpose: end tags close the current element whatever their
// name, attribute values may be unquoted. Comments, processing instructions and CDATA
// sections, which files edited by hand may hold, are read as XML 1.0 says: the first two
// are passed over, a CDATA section's characters are text as they stand, and the text of an
// element is reported once however they split it. Document type declarations are refused.
// Attribute values decode "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;"; any other "&" is
// kept as it stands, so files with a raw "&" in attributes still load.
// Element and attribute names must follow the XML Name rule (also what is left of an
// element name after its prefix, as that is all the tree keeps), so whatever is read can
// be written back; "<?xml" is a declaration at the very start only and no name elsewhere.
// Errors are plain exceptions; a parse error carries a piece of the text where it happened.

#include <QIODevice>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "core/kv_xmlencoding.h"
#include "core/kv_xmlreadernode.h"
#include "core/kv_xmlsource.h"

// Makes `to` the same text as `from`, unless it is already: no reference counting for
// texts that share their data, null ones included.
inline void KvShareText(QString& to, const QString& from) {
  if (to.constData() == from.constData() && to.size() == from.size()) return;
  QString copy(from);
  to.swap(copy);
}

class TkvCustomXMLReader {
public:
  // The current item.
  struct TData {
    QString AttrName;
    QString AttrValue;
    QString Prefix;
    QString LocalName;
    QString Text;
    qsizetype Position = 0;  // where the current item began: a byte offset in the UTF-8 input
  };

  // Deeper documents are refused with a parse error, so that code walking the tree
  // recursively cannot run out of stack.
  static constexpr int MaxDepth = 4096;
  // Longest token (a text, a tag with its attributes) held while reading a source that
  // comes in pieces, as much as a stream of stated size may hold in all: a longer one is
  // refused rather than held whole. A source that comes at once is held anyway.
  static constexpr qsizetype MaxTokenBytes = qsizetype(1) << 30;
  // A device read through LoadFromStream may carry this dynamic property (bytes): the read
  // then holds no token longer (nor longer than the reader's own limit). When it refuses a
  // token over the limit, the reader sets TokenRefusedProperty on the device to true, so
  // that whoever set the limit can tell that refusal from other errors.
  static constexpr const char* TokenLimitProperty = "kvXMLTokenLimit";
  static constexpr const char* TokenRefusedProperty = "kvXMLTokenRefused";

  TkvCustomXMLReader();
  virtual ~TkvCustomXMLReader();
  TkvCustomXMLReader(const TkvCustomXMLReader&) = delete;
  TkvCustomXMLReader& operator=(const TkvCustomXMLReader&) = delete;

  // Reads the whole input. True after a complete read (the reader then stays active until
  // Close); false when the source is empty or the reading stopped without a message.
  // Errors close the reader and are raised as plain exceptions.
  bool Open(TkvXMLSource* source, bool owns);
  bool LoadFromStream(QIODevice* stream);  // false for no stream
  bool LoadFromString(const QString& text);
  void Close();

  bool Active() const { return FActive; }
  // The encoding the input was decoded with (UTF-8 before a stream was read).
  TkvXMLEncoding Encoding() const { return FEncoding; }
  // Used for a stream without a byte-order mark.
  TkvXMLEncoding DefaultEncoding() const { return FDefaultEncoding; }
  void SetDefaultEncoding(TkvXMLEncoding encoding) { FDefaultEncoding = encoding; }
  qsizetype TokenLimit() const { return FTokenLimit; }
  void SetTokenLimit(qsizetype bytes);
  const TData& Data() const {
    SyncNames();
    return FData;
  }
  // The input was read to its end. The last read raised a parse error showing this piece
  // of the input (kept after the reader closed).
  bool Eof() const { return FEof; }
  bool ErrorRaised() const { return FErrorRaised; }
  const QString& LastErrorText() const { return FLastErrorText; }
  TkvXMLReaderNode* FirstNode() const { return FFirst; }
  TkvXMLReaderNode* CurrentNode() const { return FCurrent; }

protected:
  virtual void DoStartElement(TkvXMLReaderNode* node);
  virtual void DoEndElement(TkvXMLReaderNode* node);
  virtual void DoAttribute(TkvXMLReaderNode* node, const TData& data);
  virtual void DoText(TkvXMLReaderNode* node, const QString& text);
  virtual void DoReset();
  // The text and an attribute's value as UTF-8 (entities decoded), valid during the call.
  // By default they are made QStrings and passed to DoText and DoAttribute; a descendant
  // that keeps UTF-8 spares that.
  virtual void DoTextUtf8(TkvXMLReaderNode* node, const char* data, qsizetype size);
  virtual void DoAttributeUtf8(TkvXMLReaderNode* node, const QString& name, const char* data, qsizetype size);
  // The attributes of the start tag being reported (from DoStartElement on).
  qsizetype TagAttributeCount() const { return qsizetype(FAttrs.size()); }
  // The bytes lie in the input as read (not decoded in other memory).
  bool InWindow(const char* data, qsizetype size) const { return data >= FBegin && data + size <= FEnd; }
  // What keeps the input's bytes as read alive: the window, or what the source holds it
  // in; a null array when nothing does.
  QByteArray WindowHolder() const;

private:
  friend class TkvXMLStream;
  void SetEncoding(TkvXMLEncoding encoding) { FEncoding = encoding; }

  struct TNameEntry;
  struct TAttr {
    const char* Name;
    const char* NameEnd;
    const char* Value;
    const char* ValueEnd;
    TNameEntry* Entry;  // the name's cache entry while it still holds this name
    uint32_t Generation;
    bool Amp;  // the value holds an "&"
  };
  enum class TStep { Done, NeedMore, Stopped };
  enum class TMarkup { None, Comment, CData, PI };

  void ReadDeclaration();
  void ReadBody();
  // False when the reading stops without a message.
  bool ReadTag();
  TStep ScanTag(const char* start);
  TStep ScanAttribute(const char*& p, bool declaration, TAttr* attr, TNameEntry* guess = nullptr);
  // Scans a name from `first` to a byte of the class `ends`, leaving p there. A name ends
  // at the first byte no name holds, and one longer than KvXMLMaxNameBytes is refused
  // before it is copied: a damaged file's "name" may run on for gigabytes.
  TStep ScanName(const char* first, const char*& p, unsigned char ends);
  bool QuickText(bool textFirst);
  void ReadText();
  void EmitText(const char* first, const char* last, bool atEnd, const std::string* folded, qsizetype position);
  // Appends [first, last) with its entities decoded; false, with the characters of the
  // entity in `open`, when one is still open at the end.
  bool DecodeText(const char* first, const char* last, std::string& out, QString& open);
  // A "<" at p may begin a comment, a processing instruction or a CDATA section.
  bool MarkupAhead(const char* p) const {
    return p + 1 < FEnd ? (p[1] == '!' || p[1] == '?') : FMore;
  }
  // Which of them begins at FPos ("<"), bringing in input enough to tell; the window keeps
  // the input from `keep` on. A declaration out of place is none: the tag rules refuse it.
  TMarkup MarkupAt(const char* keep);
  // The end of the markup at FPos, the window grown as needed; [content, contentEnd) is
  // what it holds.
  const char* ScanMarkup(TMarkup kind, const char*& content, const char*& contentEnd);
  // Comments, processing instructions and CDATA sections from FPos on, with the texts between
  // them, up to the next tag: one text with the text before (from first to last, or in
  // folded), as XML makes of them. False, the text before told as usual, when none is at FPos.
  bool ReadMixedText(const char* first, const char* last, const std::string* folded, qsizetype position);
  TkvXMLReaderNode* NextNode();
  // Skips blanks; false at the end of the window.
  bool SkipBlanks(const char*& p) const {
    while (p < FEnd && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r')) ++p;
    return p < FEnd;
  }
  // Brings more input into the window, keeping it from `keep` on (at least `atLeast` more
  // bytes when there are); false when the input has ended. Pointers into the window move.
  bool Refill(const char* keep, qsizetype atLeast = 0);
  // Refill for a token from `start` that runs on past the window; refuses one over the limit.
  void GrowToken(const char* start);
  qsizetype Offset(const char* p) const { return FBase + (p - FBegin); }
  // detail follows "Ошибка разбора XML" in the message
  [[noreturn]] void ParseError(const char* at, const QString& detail = QString());
  [[noreturn]] void ParseErrorText(const QString& piece, const QString& detail = QString());
  // A name the XML Name rule does not allow; the message shows it.
  [[noreturn]] void NameError(const char* first, const char* last);
  [[noreturn]] void NameTooLong(const char* first);
  // A token from `at` runs on past the limit.
  [[noreturn]] void TokenTooLong(const char* at);
  [[noreturn]] void EntityError(const QString& chars);
  void FreeNodes();
  void DetachSource();
  // Names repeat all over a document: equal names share one text, decoded and checked once.
  TNameEntry& LookUpName(const char* first, const char* last);
  TNameEntry* Guess(TNameEntry* guess, const char* p, unsigned char ends) const;
  // The entry found while scanning, or looked up again when it was taken by another name.
  TNameEntry& Entry(TNameEntry* entry, uint32_t generation, const char* first, const char* last);

  bool FActive = false;
  TkvXMLReaderNode* FFirst = nullptr;
  TkvXMLReaderNode* FCurrent = nullptr;
  TkvXMLEncoding FEncoding = TkvXMLEncoding::UTF8;
  TkvXMLEncoding FDefaultEncoding = TkvXMLEncoding::UTF8;
  bool FEof = false;
  bool FErrorRaised = false;
  QString FLastErrorText;
  TkvXMLSource* FSource = nullptr;
  bool FOwnsSource = false;

  // The window of the input being scanned: raw data of the source when it came whole.
  QByteArray FWindow;
  const char* FBegin = nullptr;
  const char* FPos = nullptr;
  const char* FEnd = nullptr;
  qsizetype FBase = 0;  // offset of FBegin in the input
  bool FMore = false;   // the source may have more
  qsizetype FTokenLimit = MaxTokenBytes;
  bool FTokenRefused = false;  // the last read refused a token over the limit
  // The tag just scanned.
  const char* FTagName = nullptr;
  TNameEntry* FTagEntry = nullptr;
  uint32_t FTagGeneration = 0;
  const char* FTagNameEnd = nullptr;
  const char* FTagEnd = nullptr;
  bool FTagEmpty = false;
  std::vector<TAttr> FAttrs;
  std::string FScratch;  // decoded entities
  // The names of the element begun last go into the data when it is looked at: most
  // readers never do, and copying them costs a reference count per element.
  void SyncNames() const {
    if (!FStarted) return;
    KvShareText(FData.LocalName, FStarted->LocalName);
    KvShareText(FData.Prefix, FStarted->Prefix);
  }
  mutable TData FData;
  TkvXMLReaderNode* FStarted = nullptr;
  static constexpr int NameCacheSize = 256;
  std::unique_ptr<TNameEntry[]> FNames;
  TNameEntry* FLastElement = nullptr;  // the name of the start tag read last
};
