#pragma once
// The program's abstract record source: a forward cursor over rows whose columns are
// read by name into typed values, and, in a second mode, a writer that builds a table
// row by row. A query (libpq) and the XML data set implement it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "core/kv_nullable.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfieldtext.h"
#include "platform/sysutils.h"

class QIODevice;
class TkvDBFields;

class TkvDataSet : public QObject, public TkvDataSetBase {
  Q_OBJECT
public:
  // State bits
  enum : uint8_t {
    dsNested = 0x02,      // a table or object field of another data set
    dsWriting = 0x04,     // a table is being built
    dsRecordOpen = 0x08,  // between Append and the next post
    dsFetching = 0x10,
    dsClosing = 0x20,
  };
  enum : uint8_t { dmTable = 0, dmObject = 1 };

  explicit TkvDataSet(QObject* owner = nullptr);
  ~TkvDataSet() override;

  // The field set, made by CreateFields on first use; none when the kind of data set has
  // no field list.
  TkvDBFields* Fields() const;
  bool Active() const { return FActive; }
  uint8_t State() const { return FState; }
  int32_t RecNo() const { return FRecNo; }
  int32_t RecordCount() const { return FRecordCount; }
  uint8_t Mode() const { return FMode; }

  void Close();
  bool Next();
  void Append();
  void EndRecord();
  void Fetch();
  // An empty name raises the unknown-name error in any case.
  TkvDBField* FindField(const QString& name, bool raiseIfMissing) const;
  TkvDBField* FieldByName(const QString& name) const { return FindField(name, true); }

  virtual TkvDBFields* CreateFields() { return nullptr; }
  virtual TkvDataSet* CreateTableDataSet() { return nullptr; }
  virtual TkvDataSet* CreateObjectDataSet() { return nullptr; }
  virtual void BeginRecord();  // raises "Метод не поддерживается"
  void FieldAdding(TkvDBFields* fields, const QString& name, bool& allow, uint8_t typeCode) override;
  virtual void CloseResult() {}
  virtual void PostNested();
  virtual void PostRecord() {}
  virtual void EndWrite() {}
  virtual void LoadRow() { Fetch(); }
  virtual bool Eof() const { return FRecordCount <= 0 || FRecNo >= FRecordCount; }
  virtual void SetRecNo(int32_t n);
  virtual void FetchRecord() = 0;

  virtual QString GetString(const QString& name);
  virtual kvDouble GetDouble(const QString& name);
  virtual TDateTime GetDate(const QString& name);
  virtual kvInt GetInt(const QString& name);
  virtual kvInt64 GetInt64(const QString& name);
  virtual bool GetBool(const QString& name);
  virtual bool IsNull(const QString& name);
  virtual TkvTimeStamp GetTimestamp(const QString& name);
  virtual bool FieldExists(const QString& name);
  virtual bool GetBinary(const QString& name, QIODevice* stream);
  virtual TkvDataSet* GetTable(const QString& name, bool raiseIfMissing, bool raiseIfWrong);
  virtual TkvDataSet* GetObject(const QString& name, bool raiseIfMissing, bool raiseIfWrong);
  virtual QString GetStringDef(const QString& name, const QString& defaultValue);
  virtual kvBool GetBoolDef(const QString& name, const kvBool& defaultValue);
  virtual kvInt GetIntDef(const QString& name, const kvInt& defaultValue);
  virtual kvDouble GetDoubleDef(const QString& name, const kvDouble& defaultValue);

protected:
  TkvDataSet* NestedOf(const QString& name, uint8_t typeCode, bool raiseIfMissing, bool raiseIfWrong,
                       const QString& wrongMessage);

  bool FActive = false;
  uint8_t FState = 0;
  int32_t FRecNo = -1;
  int32_t FRecordCount = 0;
  uint8_t FMode = dmTable;

private:
  mutable std::unique_ptr<TkvDBFields> FFields;
  mutable bool FFieldsMade = false;
};
