/*
 * Holds the rules common to every data set, while descendants supply the rows through virtual
 * hooks. FActive and the FState bits decide which calls are accepted: reading needs an active set
 * that is not writing, building a table needs dsWriting, and a descendant has to set both. Reading
 * runs from Next through Fetch to FetchRecord. Writing runs from Append to BeginRecord, and
 * EndRecord then hands the row to PostRecord. The getters by name find the field and leave the
 * conversion to it.
 */
#include "db/kv_dataset.h"

#include "core/kv_sharedtexts.h"
#include "db/kv_dbfields.h"

TkvDataSet::TkvDataSet(QObject* owner) : QObject(owner) {}

TkvDataSet::~TkvDataSet() = default;

// The flag is raised before CreateFields runs, so a null result is remembered and a call from
// inside CreateFields gets null instead of recursing.
TkvDBFields* TkvDataSet::Fields() const {
  if (!FFieldsMade) {
    FFieldsMade = true;
    FFields.reset(const_cast<TkvDataSet*>(this)->CreateFields());
  }
  return FFields.get();
}

// An open record is posted before EndWrite, so the last appended row is not lost. The reset also
// runs when a hook throws, which leaves the set inactive either way. The field objects stay; only
// their values are cleared.
void TkvDataSet::Close() {
  if (!FActive) return;
  FState |= dsClosing;
  auto reset = [this] {
    FActive = false;
    FRecordCount = 0;
    FRecNo = -1;
    FMode = dmTable;
    FState &= static_cast<uint8_t>(~(dsClosing | dsWriting));
  };
  try {
    if (FState & dsWriting) {
      EndRecord();
      EndWrite();
    }
    if (TkvDBFields* fields = Fields()) fields->Clear();
    CloseResult();
  } catch (...) {
    reset();
    throw;
  }
  reset();
}

// FRecNo starts at -1, before the first row. With two rows the calls move it to 0 and 1, returning
// true, then to 2, returning false without a fetch; later calls no longer move it.
bool TkvDataSet::Next() {
  if (!FActive) throw Exception(dbsNotActive);
  if (FState & dsWriting) throw Exception(dbsWriteOnly);
  if (Eof()) return false;
  ++FRecNo;
  if (!Eof()) Fetch();
  return !Eof();
}

void TkvDataSet::Append() {
  if (!FActive) throw Exception(dbsNotActive);
  if (!(FState & dsWriting)) throw Exception(dbsNotCreatingTable);
  // The count catches an object row already posted, the state bit one that is still open.
  if (FMode == dmObject && (FRecordCount > 0 || (FState & dsRecordOpen))) throw Exception(dbsOneObjectRow);
  if (FState & dsRecordOpen) EndRecord();
  BeginRecord();
  // Set only after BeginRecord succeeds, so a throw there leaves no record to post.
  FState |= dsRecordOpen;
}

void TkvDataSet::EndRecord() {
  if (!(FState & dsRecordOpen)) return;
  try {
    PostRecord();
  } catch (...) {
    // A record that failed to post is dropped, otherwise Close would try to post it again.
    FState &= static_cast<uint8_t>(~dsRecordOpen);
    throw;
  }
  FState &= static_cast<uint8_t>(~dsRecordOpen);
}

void TkvDataSet::Fetch() {
  FState |= dsFetching;
  try {
    FetchRecord();
  } catch (...) {
    // Close does not reset dsFetching, so a throw must clear it here.
    FState &= static_cast<uint8_t>(~dsFetching);
    throw;
  }
  FState &= static_cast<uint8_t>(~dsFetching);
}

TkvDBField* TkvDataSet::FindField(const QString& name, bool raiseIfMissing) const {
  if (name.isEmpty()) throw Exception(Format(kvsUnknownFieldName, {name}));
  TkvDBFields* fields = Fields();
  // Raised even when raiseIfMissing is false, so FieldExists and the Def getters also throw on a
  // set without a field list.
  if (!fields) throw Exception(dbsNoFieldList);
  return fields->FindField(name, raiseIfMissing);
}

void TkvDataSet::BeginRecord() { throw Exception(dbsMethodNotSupported); }

void TkvDataSet::FieldAdding(TkvDBFields*, const QString&, bool&, uint8_t) {}

// Ends writing in the nested sets of the current row, the deepest first. Their bits are cleared
// directly: PostNested is the only hook called on them, not PostRecord or EndWrite.
void TkvDataSet::PostNested() {
  TkvDBFields* fields = Fields();
  if (!fields) return;
  for (int i = 0; i < fields->Count(); ++i) {
    auto* nested = dynamic_cast<TkvDataSet*>(fields->Fields(i)->DataSet());
    if (!nested) continue;
    if ((nested->FState & dsWriting) && (nested->FState & dsRecordOpen)) {
      nested->PostNested();
      nested->FState &= static_cast<uint8_t>(~dsRecordOpen);
    }
    nested->FState &= static_cast<uint8_t>(~dsWriting);
  }
}

// Setting the current number again does not reload the row. With five rows 0 to 4 are accepted; an
// empty set goes to -1 without an error.
void TkvDataSet::SetRecNo(int32_t n) {
  if (n == FRecNo) return;
  if (FRecordCount <= 0) {
    FRecNo = -1;
    return;
  }
  if (n < 0 || n >= FRecordCount)
    throw Exception(Format(QStringLiteral("Позиция курсора %d выходит за допустимые границы."), {n}));
  FRecNo = n;
  LoadRow();
}

QString TkvDataSet::GetString(const QString& name) { return FieldByName(name)->AsString(); }
kvDouble TkvDataSet::GetDouble(const QString& name) { return FieldByName(name)->AsDouble(); }

TDateTime TkvDataSet::GetDate(const QString& name) {
  TkvDBField* f = FieldByName(name);
  // Null reads as 0.0; a caller that must tell them apart asks IsNull.
  return f->IsNull() ? 0.0 : f->AsDateTime();
}

kvInt TkvDataSet::GetInt(const QString& name) { return FieldByName(name)->AsInteger(); }
kvInt64 TkvDataSet::GetInt64(const QString& name) { return FieldByName(name)->AsInt64(); }
bool TkvDataSet::GetBool(const QString& name) { return FieldByName(name)->AsBool().Value(); }
bool TkvDataSet::IsNull(const QString& name) { return FieldByName(name)->IsNull(); }

TkvTimeStamp TkvDataSet::GetTimestamp(const QString& name) {
  // Looked up only so that an unknown name raises its own error first.
  FieldByName(name);
  throw Exception(dbsMethodNotSupported);
}

bool TkvDataSet::FieldExists(const QString& name) { return FindField(name, false) != nullptr; }

bool TkvDataSet::GetBinary(const QString&, QIODevice*) { throw Exception(dbsMethodNotSupported); }

// raiseIfMissing covers an absent column. raiseIfWrong covers a column of another type and also
// one of the right type that holds no data set.
TkvDataSet* TkvDataSet::NestedOf(const QString& name, uint8_t typeCode, bool raiseIfMissing, bool raiseIfWrong,
                                 const QString& wrongMessage) {
  if (!FActive) throw Exception(dbsNotActive);
  TkvDBField* f = FindField(name, raiseIfMissing);
  if (!f) return nullptr;
  if (f->TypeCode() == typeCode)
    if (auto* nested = dynamic_cast<TkvDataSet*>(f->DataSet())) return nested;
  if (raiseIfWrong) throw Exception(wrongMessage);
  return nullptr;
}

TkvDataSet* TkvDataSet::GetTable(const QString& name, bool raiseIfMissing, bool raiseIfWrong) {
  return NestedOf(name, kvftTable, raiseIfMissing, raiseIfWrong, dbsFieldNotTable);
}

TkvDataSet* TkvDataSet::GetObject(const QString& name, bool raiseIfMissing, bool raiseIfWrong) {
  return NestedOf(name, kvftObject, raiseIfMissing, raiseIfWrong, dbsFieldNotObject);
}

// The default replaces a missing column only; a null value in an existing column comes back as an
// empty string. The other Def getters choose the same way.
QString TkvDataSet::GetStringDef(const QString& name, const QString& defaultValue) {
  TkvDBField* f = FindField(name, false);
  return f ? f->AsString() : defaultValue;
}

kvBool TkvDataSet::GetBoolDef(const QString& name, const kvBool& defaultValue) {
  TkvDBField* f = FindField(name, false);
  return f ? f->AsBool() : defaultValue;
}

kvInt TkvDataSet::GetIntDef(const QString& name, const kvInt& defaultValue) {
  TkvDBField* f = FindField(name, false);
  return f ? f->AsInteger() : defaultValue;
}

kvDouble TkvDataSet::GetDoubleDef(const QString& name, const kvDouble& defaultValue) {
  TkvDBField* f = FindField(name, false);
  return f ? f->AsDouble() : defaultValue;
}
