#pragma once
// A data set over an XML element: its records are the element's child elements named
// ItemElement ("Item"), a record's field values are the record's child elements named
// after the fields and holding the values as text. Reads a tree; writes through the
// streaming writer, one record at a time.

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

#include "db/kv_dataset.h"

class QBuffer;
class TkvXMLDocument;
class TkvXMLNode;
class TkvXMLWriter;

class TkvXMLDataSet : public TkvDataSet {
  Q_OBJECT
public:
  // Mode argument of OpenRead: decided by the first child's name.
  static constexpr int dmAutomatic = -1;

  explicit TkvXMLDataSet(QObject* owner = nullptr);
  ~TkvXMLDataSet() override;

  TkvXMLDataSet* ParentSet() const { return FParentSet; }
  TkvXMLDocument* Document() const { return FDocument.get(); }
  TkvXMLNode* TableNode() const { return FTableNode; }
  TkvXMLNode* RecordNode() const { return FRecordNode; }
  TkvXMLWriter* Writer() const { return FWriter.get(); }
  // What a nested data set has written; kept after it is closed until its field is written.
  QBuffer* OwnStream() const { return FOwnStream.get(); }

  bool CaseSensitive = true;
  QString ItemElement = QStringLiteral("Item");
  QString TableElement = QStringLiteral("RudodedTable");
  QString ClassAttribute = QStringLiteral("class");
  // With a prefix the table element is written as prefix:name with its declaration.
  QString NamespacePrefix;
  QString NamespaceURI;
  // name=value pairs written as attributes of the table element, in order.
  QStringList Attributes;

  void OpenNode(TkvXMLNode* node);
  void OpenNodeAsObject(TkvXMLNode* node);
  // Takes the document (may be none when a node of someone else's tree is given).
  void OpenRead(TkvXMLDocument* document, TkvXMLNode* node, int mode);
  void OpenWrite(QIODevice* stream);
  void OpenForWrite(QIODevice* stream, bool ownsStream, int mode);
  // A data set of this class owned by this one, nested, with the same names.
  TkvXMLDataSet* CreateChild();

  TkvXMLNode* FindFieldNode(const QString& name, bool raiseIfMissing) const;
  QString GetFieldText(const QString& name) const { return FieldText(FindFieldNode(name, true)); }

  TkvDBFields* CreateFields() override;
  // A nested data set opened for writing; put it into a Table (Object) field of the
  // current record, fill it, and posting the record writes it into the field's element.
  TkvDataSet* CreateTableDataSet() override;
  TkvDataSet* CreateObjectDataSet() override;
  void BeginRecord() override;
  void PostRecord() override;
  void EndWrite() override;
  void CloseResult() override;
  void FetchRecord() override;

  QString GetString(const QString& name) override;
  // A text to look something up by, not to keep: short ASCII values (ids) are lent from
  // the buffer, valid while it lives; any other as GetString reads it.
  using TLookupBuffer = std::array<char16_t, 64>;
  QString GetLookupString(const QString& name, TLookupBuffer& buffer) const { return SpotFieldText(name, buffer); }
  kvDouble GetDouble(const QString& name) override;
  TDateTime GetDate(const QString& name) override;
  kvInt GetInt(const QString& name) override;
  kvInt64 GetInt64(const QString& name) override;
  bool GetBool(const QString& name) override;
  bool IsNull(const QString& name) override;
  TkvTimeStamp GetTimestamp(const QString& name) override;
  bool FieldExists(const QString& name) override;
  bool GetBinary(const QString& name, QIODevice* stream) override;
  TkvDataSet* GetTable(const QString& name, bool raiseIfMissing, bool raiseIfWrong) override;
  TkvDataSet* GetObject(const QString& name, bool raiseIfMissing, bool raiseIfWrong) override;
  QString GetStringDef(const QString& name, const QString& defaultValue) override;
  kvBool GetBoolDef(const QString& name, const kvBool& defaultValue) override;
  kvInt GetIntDef(const QString& name, const kvInt& defaultValue) override;
  kvDouble GetDoubleDef(const QString& name, const kvDouble& defaultValue) override;

protected:
  virtual void WriteFieldStart(TkvXMLWriter* writer, TkvDBField* field);
  virtual void WriteRecordStart(TkvXMLWriter* writer);
  virtual void WriteField(TkvXMLWriter* writer, TkvDBField* field);
  virtual QString GetTableElementName() const { return TableElement; }
  virtual QString GetNamespacePrefix() const { return NamespacePrefix; }
  virtual QString GetNamespaceURI() const { return NamespaceURI; }
  // Settings of a top-level data set's writer before its document begins (encoding,
  // formatting); nested data sets take them from their parent's writer instead.
  virtual void SetupWriter(TkvXMLWriter* /*writer*/) {}

private:
  static QString FieldText(const TkvXMLNode* node);
  // The field's text lent from the buffer when it fits; valid while the buffer lives.
  QString SpotFieldText(const QString& name, TLookupBuffer& buffer) const;
  TkvDataSet* Nested(const QString& name, uint8_t typeCode, bool raiseIfMissing, bool raiseIfWrong);
  TkvXMLDataSet* CreateNestedForWrite(int mode);
  void InheritWriter(TkvXMLWriter* writer) const;

  TkvXMLDataSet* FParentSet = nullptr;
  std::unique_ptr<TkvXMLDocument> FDocument;
  TkvXMLNode* FTableNode = nullptr;
  TkvXMLNode* FRecordNode = nullptr;
  // Where a field name was last found among a record's children: the records of a table
  // hold their fields in one order, so the next record is looked at there first. Keyed by
  // the name's characters, which a reader's literal keeps for good: by the name, and by the
  // count of names asked in the record so far.
  struct TFieldPlace {
    const QChar* Name = nullptr;
    int Index = -1;
  };
  mutable std::array<TFieldPlace, 32> FFieldPlaces;
  mutable std::array<TFieldPlace, 32> FAskedPlaces;
  mutable uint32_t FAskedCount = 0;
  QIODevice* FStream = nullptr;
  bool FOwnsStream = false;
  std::unique_ptr<QBuffer> FOwnStream;
  std::unique_ptr<TkvXMLWriter> FWriter;
};

// The field's text to look something up by, from any data set: lent by an XML one as its
// GetLookupString lends, else as GetString reads it.
QString KvLookupString(TkvDataSet* dataSet, const QString& name, TkvXMLDataSet::TLookupBuffer& buffer);
