#pragma once
// The results of an expert-system calculation: the server's rows "(doc_part,<id>)" arranged
// under the knowledge base's report structure as a tree of result items, each holding
// copies of the cited clauses; the calculations kind keeps plain rows instead.

#include <QString>

#include <memory>

#include "expert/kv_kbdocuments.h"

class TEsResultTable;
class TkvDataSet;

// One result item: a report part of the knowledge base (id, title, parent id, sort),
// its child items and the clauses cited under it.
class TEsResult : public T_kv_ReportPart {
public:
  explicit TEsResult(TCollection* collection = nullptr);
  ~TEsResult() override;

  // Memory-only tables, made on first use; owned.
  TEsResultTable* Children();
  T_kv_FSRStructurePartTable* RequirementParts();
  TEsResultTable* ChildrenIfAny() const { return FChildren.get(); }
  T_kv_FSRStructurePartTable* RequirementPartsIfAny() const { return FRequirementParts.get(); }
  int ChildCount() const;
  int RequirementCount() const;

  QString ResultText;  // "res"; the calculations kind shows it

  void DoAssign(TkvDBItem* source) override;
  // Reads only "res".
  void LoadFromDataSet(TkvDataSet* dataSet) override;

private:
  std::unique_ptr<TEsResultTable> FChildren;
  std::unique_ptr<T_kv_FSRStructurePartTable> FRequirementParts;
};

class TEsResultTable : public T_kv_ReportPartTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TEsResultTable(QObject* owner = nullptr);

  TEsResult* Result(int index) const { return static_cast<TEsResult*>(GetItem(index)); }
  // Set when a row names a clause, report part or item the knowledge base does not have.
  bool Incomplete() const { return FIncomplete; }
  void SetIncomplete(bool flag) { FIncomplete = flag; }
  // True after construction: the table builds the result tree from the rows; false: plain
  // rows (the calculations kind).
  bool TreeMode() const { return FTreeMode; }
  void SetTreeMode(bool flag) { FTreeMode = flag; }

  // Builds the tree from the rows of a result query (what LoadFromQuery does in tree mode):
  // each row's "res" names a clause by "(doc_part,<id>)"; the clause is looked up with
  // TKnowledgeBase::FindDocumentPart, its report part in the report structure, and a copy
  // goes under FindOrAddResult. Then everything is sorted by the knowledge base's sort.
  void BuildTree(TkvDataSet* rows);

protected:
  void LoadFromQuery(TkvQuery* query) override;

private:
  bool FIncomplete = false;
  bool FTreeMode = true;
};

// The result item of a report part in table, made with the chain of its parents; null for
// no report part. A report part met again on the way up (a cycle in the structure) ends
// the chain there: that part is taken as a root.
TEsResult* FindOrAddResult(TEsResultTable* table, T_kv_ReportPart* reportPart);
