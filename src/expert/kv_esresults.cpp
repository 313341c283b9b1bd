/*
 * Turns a flat list of result rows into a tree that follows the report structure, or loads the
 * rows plainly when tree mode is off. In tree mode each row names a document part, which the
 * knowledge base resolves to a report part; that part and its ancestors become nested result
 * items, and a copy of the document part is attached to the innermost one. Sorting follows once
 * all rows are placed. Rows that cannot be resolved are skipped and leave the table marked
 * incomplete.
 */
#include "expert/kv_esresults.h"

#include "core/kv_mainthread.h"

#include <QSet>

#include <vector>

#include "db/kv_dataset.h"
#include "db/kv_query.h"
#include "db/kv_tablesql.h"
#include "expert/kv_kbrows.h"
#include "expert/kv_knowledgebase.h"

namespace {

// Read as the result text in plain mode and as the document part's key in tree mode.
const QString ColRes = QStringLiteral("res");

// A memory-only table, open at once so that it sorts.
template <class T>
void OpenInMemory(T* table) {
  // made on the load thread, used and freed on the main thread
  MoveToMainThread(table);
  table->AfterConstruction();
  // toVirtual is a bit index, hence the shift; it is added to the existing options before Open, so
  // that the table already opens as a virtual one.
  table->SetOptions(table->Options() | (1u << TkvTable::toVirtual));
  table->Open(false);
}

template <class T>
T* AddRow(TkvTable* table) {
  auto* row = static_cast<T*>(table->Items()->AddItem());
  row->AfterConstruction();
  return row;
}

}  // namespace

// ---------------------------------------------------------------- TEsResult

TEsResult::TEsResult(TCollection* collection) : T_kv_ReportPart(collection) {}

TEsResult::~TEsResult() = default;

// Created on first use. The table gets no QObject owner because the unique_ptr alone deletes it.
TEsResultTable* TEsResult::Children() {
  if (!FChildren) {
    FChildren = std::make_unique<TEsResultTable>(nullptr);
    OpenInMemory(FChildren.get());
  }
  return FChildren.get();
}

T_kv_FSRStructurePartTable* TEsResult::RequirementParts() {
  if (!FRequirementParts) {
    FRequirementParts = std::make_unique<T_kv_FSRStructurePartTable>(static_cast<QObject*>(nullptr));
    OpenInMemory(FRequirementParts.get());
  }
  return FRequirementParts.get();
}

// Counting does not create the table, so asking a leaf for its children leaves it without one.
int TEsResult::ChildCount() const { return FChildren ? FChildren->GetCount() : 0; }

int TEsResult::RequirementCount() const { return FRequirementParts ? FRequirementParts->GetCount() : 0; }

// The child and requirement tables are not copied. A source that is only a report part leaves
// ResultText unchanged.
void TEsResult::DoAssign(TkvDBItem* source) {
  T_kv_ReportPart::DoAssign(source);
  if (auto* other = dynamic_cast<TEsResult*>(source)) ResultText = other->ResultText;
}

void TEsResult::LoadFromDataSet(TkvDataSet* dataSet) { ResultText = dataSet->GetString(ColRes); }

// ---------------------------------------------------------------- TEsResultTable

TEsResultTable::TEsResultTable(QObject* owner) : T_kv_ReportPartTable(owner) {
  SetItemClass(&kvMakeDBItem<TEsResult>);
  SetReadOnly(true);
}

void TEsResultTable::LoadFromQuery(TkvQuery* query) {
  if (!query) return;  // memory-only children
  if (!FTreeMode) {
    // plain rows: no report structure needed
    TkvTable::LoadFromQuery(query);  // NOLINT(bugprone-parent-virtual-call)
    return;
  }
  FIncomplete = false;
  query->ExecSQL(GetSQL()->Select());
  // If the query yields no active result set, the rows already in the table stay.
  if (query->Active()) BuildTree(query);
}

namespace {

// Uses the accessors that do not create tables, so sorting adds no empty tables to leaves.
void SortTree(TEsResultTable* table) {
  table->Sort();
  for (int i = 0; i < table->GetCount(); ++i) {
    TEsResult* item = table->Result(i);
    if (T_kv_FSRStructurePartTable* parts = item->RequirementPartsIfAny()) parts->Sort();
    if (TEsResultTable* children = item->ChildrenIfAny()) SortTree(children);
  }
}

}  // namespace

// Nothing is cleared here: new rows merge into items already present. Two rows whose parts share a
// report part give one item with two requirement parts.
void TEsResultTable::BuildTree(TkvDataSet* rows) {
  FIncomplete = false;
  if (!rows || rows->Eof()) return;
  TKnowledgeBase* base = KnowledgeBase();
  if (!base->Documents()->GetActive()) base->Documents()->Open(false);
  if (!base->ReportParts()->GetActive()) base->ReportParts()->Open(false);
  // the rows land in the open table's items: it must count as open for sorting
  if (!GetActive()) SetActive(true);
  for (; !rows->Eof(); rows->Next()) {
    T_kv_FSRStructurePart* part = base->FindDocumentPart(rows->GetString(ColRes));
    T_kv_ReportPart* reportPart = part ? part->GetReportPart() : nullptr;
    TEsResult* item = reportPart ? FindOrAddResult(this, reportPart) : nullptr;
    // Either lookup may fail, for the document part or for its report part; the remaining rows are
    // still processed.
    if (!item) {
      FIncomplete = true;
      continue;
    }
    // The item gets its own copy, so the row in the knowledge base stays where it is. The ID is
    // set explicitly.
    auto* copy = AddRow<T_kv_FSRStructurePart>(item->RequirementParts());
    copy->SetID(part->GetID());
    copy->DoAssign(part);
  }
  SortTree(this);
}

// Returns the item for reportPart itself, creating missing ancestors. For C under B under A the
// chain is C, B, A and is walked backwards, so A is placed in the table, B in A's children and C
// in B's. A later D under B reuses A and B.
TEsResult* FindOrAddResult(TEsResultTable* table, T_kv_ReportPart* reportPart) {
  if (!table || !reportPart) return nullptr;
  // the chain up to the root; a part met before closes a cycle and ends it
  std::vector<T_kv_ReportPart*> chain;
  QSet<T_kv_ReportPart*> seen;
  for (T_kv_ReportPart* part = reportPart; part && !seen.contains(part); part = part->Parent()) {
    seen.insert(part);
    chain.push_back(part);
  }
  TEsResultTable* level = table;
  TEsResult* item = nullptr;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    T_kv_ReportPart* part = *it;
    if (item) {
      // Called for its side effect: every ancestor gets an open requirement table, even if it
      // stays empty.
      item->RequirementParts();
      level = item->Children();
    }
    const QString id = part->GetID();
    // Must be reset after the step down, since the search loop stops as soon as item is set and
    // would otherwise keep the parent.
    item = nullptr;
    for (int i = 0; i < level->GetCount() && !item; ++i)
      if (level->Result(i)->GetID().compare(id, Qt::CaseInsensitive) == 0) item = level->Result(i);
    if (!item) {
      item = AddRow<TEsResult>(level);
      item->SetID(id);
      item->DoAssign(part);
    }
  }
  return item;
}
