#pragma once
// Streaming reader of the XML the system itself writes: an optional XML declaration,
// nested elements with attributes, element text with "&amp;", "&lt;" and "&gt;". It builds
// no tree; it calls its virtual operations for each element start, attribute, text and
// element end. Lenient on purpose: end tags close the current element whatever their
// name, attribute values may be unquoted, comments and the like are not understood.
// Attribute values decode "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;"; any other "&" is
// kept as it stands, so files with a raw "&" in attributes still load.
// Element and attribute names must follow the XML Name rule (also what is left of an
// element name after its prefix, as that is all the tree keeps), so whatever is read can
// be written back; "<?xml" is a declaration at the very start only and no name elsewhere.
// Errors are plain exceptions; a parse error carries a piece of the text where it happened.

#include <QIODevice>
#include <QString>

#include <memory>
#include <vector>

#include "core/kv_xmldatabuf.h"
#include "core/kv_xmlencoding.h"
#include "core/kv_xmlreadernode.h"
#include "core/kv_xmlsource.h"

class TkvCustomXMLReader {
public:
  // The current item.
  struct TData {
    QString AttrName;
    QString AttrValue;
    QString Prefix;
    QString LocalName;
    QString Text;
    qsizetype Position = 0;  // where the current item began
  };

  // Deeper documents are refused with a parse error, so that code walking the tree
  // recursively cannot run out of stack.
  static constexpr int MaxDepth = 4096;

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
  const TData& Data() const { return FData; }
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

private:
  friend class TkvXMLStream;
  void SetEncoding(TkvXMLEncoding encoding) { FEncoding = encoding; }

  void ReadDeclaration();
  void ReadBody();
  // False when the reading stops without a message.
  bool ReadTag();
  void ReadText();
  void ReadAttribute(bool declaration);
  TkvXMLReaderNode* NextNode();
  void SkipBlanks();
  // detail follows "Ошибка разбора XML" in the message
  [[noreturn]] void ParseError(qsizetype position, const QString& detail = QString());
  // A name the XML Name rule does not allow; the message shows it.
  [[noreturn]] void NameError(const char16_t* first, const char16_t* last);
  void FreeNodes();
  void DetachSource();
  // Names repeat all over a document: equal names share one text, which spares an
  // allocation per element and attribute.
  void AssignName(QString& target, const char16_t* first, const char16_t* last);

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

  QString FInput;
  const char16_t* FBegin = nullptr;
  const char16_t* FPos = nullptr;
  const char16_t* FEnd = nullptr;
  std::unique_ptr<TkvXMLDataBuf> FDataBuf;
  TData FData;
  static constexpr int NameCacheSize = 256;
  std::unique_ptr<QString[]> FNames;
};
