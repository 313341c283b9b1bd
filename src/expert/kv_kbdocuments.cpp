/*
 * Implements the rows and tables of documents, of the report part tree, and of the document parts
 * that refer to both. Each document and each report part owns a parts table; loading the owner
 * closes that table and binds its select to the owner's id, and the rows come when somebody opens
 * it. Changing a part's document or report part closes the other parts tables affected, so they
 * don't go on showing stale rows. The tables find one another through KnowledgeBase(), and loading
 * documents or report parts opens the other table if it is inactive.
 */
#include "expert/kv_kbdocuments.h"

#include <QSet>

#include <cmath>

#include "core/kv_classfactory.h"
#include "core/kv_convert.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "expert/kv_kbcatalogue.h"
#include "expert/kv_kbrows.h"
#include "expert/kv_knowledgebase.h"

namespace kv_kbdocuments_impl {

const QString ColNum = QStringLiteral("num");
const QString ColIDDoc = QStringLiteral("id_doc");
const QString ColIDReportPart = QStringLiteral("id_report_part_fs");
const QString ColDateBegin = QStringLiteral("date_begin");
const QString ColDateEnd = QStringLiteral("date_end");
const QString ColWorkBegin = QStringLiteral("date_work_begin");
// A null date is held as 0, the same value InitNew gives a document without an end date.
TDateTime ReadDate(TkvDataSet* dataSet, const QString& name) {
  return dataSet->IsNull(name) ? 0 : dataSet->GetDate(name);
}

// The kind "s_doc" gives fn_kv_sys_s_doc_i, _u and _d. Deletion takes $VALUES$ like the other two,
// not the placeholders of kbsql::DeleteByID.
void SetTemplates(T_kv_OwnTemplateTable* table, const QString& kind) {
  const QString fn = QStringLiteral("fn_kv_sys_") + kind;
  table->InsertSQL = kbsql::CallValues(fn + QStringLiteral("_i"));
  table->UpdateSQL = kbsql::CallValues(fn + QStringLiteral("_u"));
  table->DeleteSQL = kbsql::CallValues(fn + QStringLiteral("_d"));
}

// The parts table of the document or report part with the id, when it is loaded.
T_kv_FSRStructurePartTable* DocumentParts(const QString& id) {
  if (id.isEmpty()) return nullptr;
  // The cast relies on the documents table creating its items as T_kv_FSRStructure, which its
  // constructor arranges through kvMakeDBItem.
  auto* document = static_cast<T_kv_FSRStructure*>(KnowledgeBase()->Documents()->FindByID(id));
  return document ? document->Parts() : nullptr;
}

T_kv_FSRStructurePartTable* ReportParts(const QString& id) {
  if (id.isEmpty()) return nullptr;
  auto* node = static_cast<T_kv_ReportPart*>(KnowledgeBase()->ReportParts()->FindByID(id));
  return node ? node->Parts() : nullptr;
}

}  // namespace kv_kbdocuments_impl

using namespace kv_kbdocuments_impl;
using namespace kbrow;

// Null counts as 0, so null and 0 compare equal, null against 2.5 gives -1, and null against -1
// gives 1.
int CompareBySort(const kvDouble& a, const kvDouble& b) {
  const double x = a.IsNull() ? 0.0 : a.Value();
  const double y = b.IsNull() ? 0.0 : b.Value();
  if (x == y) return 0;
  return x > y ? 1 : -1;
}

// ---------------------------------------------------------------- document parts

void T_kv_FSRStructurePart::SetDocumentID(const QString& id) {
  if (id == FDocumentID) return;
  // The old parts table has to be found before FDocumentID is overwritten, since the lookup goes
  // by that id.
  T_kv_FSRStructurePartTable* oldParts = DocumentParts(FDocumentID);
  T_kv_FSRStructurePartTable* newParts = DocumentParts(id);
  auto* own = dynamic_cast<T_kv_FSRStructurePartTable*>(GetTable());
  FDocumentID = id;
  DoChanged();
  // inside its own document's table the part stays where it is shown
  if (oldParts && !(own && own->Document())) oldParts->Close();
  // The part's own table is skipped because it holds the very item whose setter is running.
  if (newParts && newParts != own) newParts->Close();
}

// Works as SetDocumentID does, with the roles swapped. A part shown in a document's table and
// moved from report part A to B closes the loaded parts tables of both; shown in A's own table, it
// closes B's and stays visible in A's.
void T_kv_FSRStructurePart::SetReportPartID(const QString& id) {
  if (id == FReportPartID) return;
  T_kv_FSRStructurePartTable* oldParts = ReportParts(FReportPartID);
  T_kv_FSRStructurePartTable* newParts = ReportParts(id);
  auto* own = dynamic_cast<T_kv_FSRStructurePartTable*>(GetTable());
  FReportPartID = id;
  DoChanged();
  if (oldParts && !(own && own->ReportPart())) oldParts->Close();
  if (newParts && newParts != own) newParts->Close();
}

T_kv_FSRStructure* T_kv_FSRStructurePart::GetDocument() const {
  auto* table = dynamic_cast<T_kv_FSRStructurePartTable*>(GetTable());
  // The part must sit in a parts table: the next line dereferences the pointer and relies on this
  // check to stop a null one.
  if (!table) CheckObjectClass(nullptr, &T_kv_FSRStructurePartTable::staticMetaObject);
  // The owning document wins over the stored id. A part in a report part's table has no such owner
  // and is looked up by FDocumentID, which may find nothing.
  if (table->Document()) return table->Document();
  return static_cast<T_kv_FSRStructure*>(KnowledgeBase()->Documents()->FindByID(FDocumentID));
}

T_kv_ReportPart* T_kv_FSRStructurePart::GetReportPart() const {
  if (FReportPartID.isEmpty()) return nullptr;
  return static_cast<T_kv_ReportPart*>(KnowledgeBase()->ReportParts()->FindByID(FReportPartID));
}

QString T_kv_FSRStructurePart::GetReportPartTitle() const {
  const T_kv_ReportPart* node = GetReportPart();
  return node ? node->Title : QString();
}

// A new part inherits the id of whichever owner its table has. The other link stays as it was and
// has to be filled in separately; a table without an owner sets neither.
void T_kv_FSRStructurePart::InitNew() {
  TkvDBItem::InitNew();
  auto* table = dynamic_cast<T_kv_FSRStructurePartTable*>(GetTable());
  if (!table) return;
  if (table->Document()) FDocumentID = table->Document()->GetID();
  if (table->ReportPart()) FReportPartID = table->ReportPart()->GetID();
}

void T_kv_FSRStructurePart::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_FSRStructurePart*>(source);
  if (!other) return;
  FDocumentID = other->FDocumentID;
  // Goes through the setter, unlike the document id above, so that the parts tables of the old and
  // new report part are closed if the link changes. The row's own id is not copied.
  SetReportPartID(other->FReportPartID);
  MefsBody = other->MefsBody;
  Paragraph = other->Paragraph;
  Number = other->Number;
  Body = other->Body;
  Sort = other->Sort;
  WorkStart = other->WorkStart;
}

void T_kv_FSRStructurePart::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Body = dataSet->GetString(QStringLiteral("body"));
  Number = dataSet->GetString(ColNum);
  MefsBody = dataSet->GetString(QStringLiteral("mefs_body"));
  Sort = ReadSort(dataSet);
  WorkStart = ReadDate(dataSet, ColWorkBegin);
  Paragraph = dataSet->GetString(QStringLiteral("paragraph"));
  // Both links are written straight to the fields: the setters would report a change and close
  // parts tables during a load.
  FReportPartID = dataSet->GetString(ColIDReportPart);
  FDocumentID = dataSet->GetString(ColIDDoc);
}

void T_kv_FSRStructurePart::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  // A new row goes without an id, so the insert call carries one value fewer than the update.
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(ColNum, Number);
  fields->SetUUID(ColIDDoc, FDocumentID);
  fields->SetText(QStringLiteral("body"), Body);
  fields->SetText(QStringLiteral("mefs_body"), MefsBody);
  fields->SetTimeStamp(ColWorkBegin, WorkStart);
  fields->SetUUID(ColIDReportPart, FReportPartID);
  fields->SetDouble(ColSort, Sort);
  fields->SetText(QStringLiteral("paragraph"), Paragraph);
}

T_kv_FSRStructurePartTable::T_kv_FSRStructurePartTable(QObject* owner)
    : T_kv_OwnTemplateTable(owner, Reloading, &kvMakeDBItem<T_kv_FSRStructurePart>) {
  // No select is set here, because it depends on the owner's id; the owner supplies it in its
  // LoadFromDataSet.
  SetTemplates(this, QStringLiteral("s_doc_part"));
  SetSorted(true);
}

// The cast picks the QObject constructor, as a bare nullptr would be ambiguous between the pointer
// overloads. The table gets no QObject owner; the document holds it in FParts.
T_kv_FSRStructurePartTable::T_kv_FSRStructurePartTable(T_kv_FSRStructure* document)
    : T_kv_FSRStructurePartTable(static_cast<QObject*>(nullptr)) {
  // Just stores the pointer. The document is still under construction at this point, so its
  // members must not be used here.
  FDocument = document;
}

T_kv_FSRStructurePartTable::T_kv_FSRStructurePartTable(T_kv_ReportPart* reportPart)
    : T_kv_FSRStructurePartTable(static_cast<QObject*>(nullptr)) {
  FReportPart = reportPart;
}

void T_kv_FSRStructurePartTable::CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) {
  result = CompareBySort(static_cast<T_kv_FSRStructurePart*>(a)->Sort, static_cast<T_kv_FSRStructurePart*>(b)->Sort);
}

// ---------------------------------------------------------------- documents

T_kv_FSRStructure::T_kv_FSRStructure(TCollection* collection)
    : TkvDBItem(collection), FParts(kbrow::OnMainThread(std::make_unique<T_kv_FSRStructurePartTable>(this))) {
  // Runs when the table is fully built and already knows its document.
  FParts->AfterConstruction();
}

T_kv_FSRStructure::~T_kv_FSRStructure() = default;

void T_kv_FSRStructure::InitNew() {
  TkvDBItem::InitNew();
  // Cuts off the time of day: 45000.75 becomes 45000.
  DateBegin = std::floor(NowAsDateTime());
  DateEnd = 0;
}

// Copies the document's own fields; neither its id nor its parts come along.
void T_kv_FSRStructure::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_FSRStructure*>(source);
  if (!other) return;
  DocType = other->DocType;
  FullName = other->FullName;
  Number = other->Number;
  ShortName = other->ShortName;
  DateEnd = other->DateEnd;
  DateBegin = other->DateBegin;
}

void T_kv_FSRStructure::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  DocType = dataSet->GetString(QStringLiteral("doc_type"));
  FullName = dataSet->GetString(QStringLiteral("full_name"));
  Number = dataSet->GetString(ColNum);
  ShortName = dataSet->GetString(QStringLiteral("short_name"));
  DateEnd = ReadDate(dataSet, ColDateEnd);
  DateBegin = ReadDate(dataSet, ColDateBegin);
  // Rows read for the former id are dropped before the select changes. SetID must have run by now,
  // since GetID() goes into the text. Nothing is opened here, so loading many documents doesn't
  // query the parts of each.
  FParts->Close();
  FParts->GetSQL()->SetSelect(ReplaceSQLID(kbsql::SelDocParts, sqlvItemID, GetID()));
}

void T_kv_FSRStructure::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(ColNum, Number);
  fields->SetText(QStringLiteral("doc_type"), DocType);
  fields->SetText(QStringLiteral("full_name"), FullName);
  fields->SetText(QStringLiteral("short_name"), ShortName);
  fields->SetTimeStamp(ColDateBegin, DateBegin);
  fields->SetTimeStamp(ColDateEnd, DateEnd);
}

T_kv_FSRStructureTable::T_kv_FSRStructureTable(QObject* owner)
    : T_kv_OwnTemplateTable(owner, Reloading, &kvMakeDBItem<T_kv_FSRStructure>) {
  GetSQL()->SetSelect(kbsql::SelDocuments);
  SetTemplates(this, QStringLiteral("s_doc"));
}

void T_kv_FSRStructureTable::LoadFromQuery(TkvQuery* query) {
  T_kv_ReportPartTable* reportParts = KnowledgeBase()->ReportParts();
  // Parts find their report part by id in this table, so it is made ready before the documents are
  // read.
  if (!reportParts->GetActive()) reportParts->Open(false);
  T_kv_OwnTemplateTable::LoadFromQuery(query);
}

// Searches the documents already loaded, in table order, opening closed parts tables on the way. A
// part in the third document opens up to three tables, and a miss goes through all of them; they
// stay open afterwards.
T_kv_FSRStructurePart* T_kv_FSRStructureTable::FindPart(const QString& partID) {
  if (partID.isEmpty()) return nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    T_kv_FSRStructurePartTable* parts = Document(i)->Parts();
    if (!parts->GetActive()) parts->Open(false);
    if (TkvDBItem* part = parts->FindByID(partID)) return static_cast<T_kv_FSRStructurePart*>(part);
  }
  return nullptr;
}

// ---------------------------------------------------------------- report parts

T_kv_ReportPart::T_kv_ReportPart(TCollection* collection)
    : TkvDBItem(collection), FParts(kbrow::OnMainThread(std::make_unique<T_kv_FSRStructurePartTable>(this))) {
  FParts->AfterConstruction();
}

T_kv_ReportPart::~T_kv_ReportPart() = default;

void T_kv_ReportPart::SetParentID(const QString& id) {
  if (id == FParentID) return;
  FParentID = id;
  // The cached pointer belongs to the old id; clearing it makes Parent() look the new one up.
  FParent = nullptr;
  DoChanged();
}

// Resolves the parent on first use and caches it. A failed lookup or a cycle leaves the cache
// empty, so the next call tries again, for instance after the parent has been loaded.
T_kv_ReportPart* T_kv_ReportPart::Parent() const {
  if (FParent || FParentID.isEmpty()) return FParent;
  auto* table = dynamic_cast<TkvTable*>(GetTable());
  if (!table) return nullptr;
  auto* candidate = static_cast<T_kv_ReportPart*>(table->FindByID(FParentID));
  // a chain that comes back to this node would make every walk up endless: the node
  // that closes the cycle has no parent
  QSet<const T_kv_ReportPart*> seen{this};
  // Follows stored ids rather than calling Parent(), which would recurse. With A under B, B under
  // C and C under A, the walk from A meets A again and returns null. With A under B and B and C
  // under each other, it meets B twice, stops, and A keeps B as its parent.
  for (const T_kv_ReportPart* up = candidate; up; ) {
    if (seen.contains(up)) {
      if (up == this) return nullptr;
      break;
    }
    seen.insert(up);
    up = up->FParentID.isEmpty() ? nullptr : static_cast<T_kv_ReportPart*>(table->FindByID(up->FParentID));
  }
  FParent = candidate;
  return FParent;
}

// A root has depth 0, its child 1, its grandchild 2. The seen set ends the count even if cached
// parents form a ring, as DoSetReference stores a parent without checking for one.
int T_kv_ReportPart::Depth() const {
  QSet<const T_kv_ReportPart*> seen{this};
  int depth = 0;
  for (const T_kv_ReportPart* up = Parent(); up && !seen.contains(up); up = up->Parent()) {
    seen.insert(up);
    ++depth;
  }
  return depth;
}

// Pointer and id change together so that they can't disagree. Null, or an item of another class,
// makes this node a root.
void T_kv_ReportPart::DoSetReference(TkvDBItem* item) {
  auto* node = dynamic_cast<T_kv_ReportPart*>(item);
  FParent = node;
  FParentID = node ? node->GetID() : QString();
}

void T_kv_ReportPart::DoAssign(TkvDBItem* source) {
  auto* other = dynamic_cast<T_kv_ReportPart*>(source);
  if (!other) return;
  // The source may live in another table, so its parent pointer is not taken over; the copied id
  // is resolved in this node's own table.
  FParent = nullptr;
  Title = other->Title;
  Sort = other->Sort;
  FParentID = other->FParentID;
}

void T_kv_ReportPart::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Title = dataSet->GetString(QStringLiteral("title"));
  Sort = ReadSort(dataSet);
  FParentID = dataSet->GetString(sqlFieldIDParent);
  FParent = nullptr;
  // A row that names itself as parent becomes a root. The comparison ignores case because the same
  // GUID may be spelled in either. Longer loops are left to Parent().
  if (KbSameText(FParentID, GetID())) FParentID.clear();
  FParts->Close();
  FParts->GetSQL()->SetSelect(ReplaceSQLID(kbsql::SelReportDocParts, sqlvItemID, GetID()));
}

void T_kv_ReportPart::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  fields->SetText(QStringLiteral("title"), Title);
  fields->SetDouble(ColSort, Sort);
  fields->SetUUID(sqlFieldIDParent, FParentID);
}

// Reloading is used as a ready mask, while toEditAfterAdd is a bit position and has to be shifted
// before the two are combined.
T_kv_ReportPartTable::T_kv_ReportPartTable(QObject* owner)
    : T_kv_OwnTemplateTable(owner, Reloading | (1u << toEditAfterAdd), &kvMakeDBItem<T_kv_ReportPart>) {
  GetSQL()->SetSelect(kbsql::SelReportParts);
  SetTemplates(this, QStringLiteral("s_report_part_fs"));
  SetSorted(true);
}

void T_kv_ReportPartTable::LoadFromQuery(TkvQuery* query) {
  T_kv_FSRStructureTable* documents = KnowledgeBase()->Documents();
  // Counterpart of the check in T_kv_FSRStructureTable::LoadFromQuery: whichever table is loaded
  // first brings in the other, and an active one is not opened again.
  if (!documents->GetActive()) documents->Open(false);
  T_kv_OwnTemplateTable::LoadFromQuery(query);
}

void T_kv_ReportPartTable::CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) {
  result = CompareBySort(static_cast<T_kv_ReportPart*>(a)->Sort, static_cast<T_kv_ReportPart*>(b)->Sort);
}
