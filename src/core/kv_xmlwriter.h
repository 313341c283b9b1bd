#pragma once
// Writes XML straight into a stream, element by element, without building a tree.
// Keeps a stack of open elements, buffers characters (4096 UTF-16 units) and encodes them
// on flush, escapes text ("&", "<", ">") and attribute values (also '"'), optionally
// indents, and refuses malformed sequences and names the XML Name rule does not allow
// with Russian messages. No XML declaration is
// written; the encoding's byte-order mark is written once at the start unless switched off.

#include <QIODevice>
#include <QObject>
#include <QString>
#include <QStringEncoder>

#include <memory>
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

  static constexpr int BufferUnits = 4096;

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
  // Copies the stream's remaining bytes unchanged as content of the current element.
  void WriteXML(QIODevice* stream);
  void EndElement();
  void EndDocument();
  void Flush();
  // Prepares this writer to write a fragment that continues the other writer's output.
  void InheritFrom(const TkvXMLWriter* other);

private:
  void CheckIdle() const;
  void CheckActive() const;
  void CloseStartTag();
  TNode& BeginElement(const QString& name);
  void Put(QChar ch);
  void Put(QStringView text);
  void PutEscaped(QStringView text, bool attribute);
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
  std::unique_ptr<char16_t[]> FBuffer;
  int FBufferCount = 0;
  std::vector<char> FBytes;  // encoding output, grown to the largest need seen
  std::unique_ptr<QStringEncoder> FEncoder;
  bool FPreamblePending = false;
  bool FTopLevelClosed = false;
  int FTopLevelCount = 0;
};
