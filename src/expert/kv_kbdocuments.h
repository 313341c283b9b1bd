#pragma once
// Regulatory documents with their clauses and the report structure the expert-system
// report arranges the cited clauses under. Every document and every report part owns a
// table of its clauses.

#include <QString>

#include <memory>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "expert/kv_kblabels.h"
#include "platform/sysutils.h"

class T_kv_FSRStructure;
class T_kv_ReportPart;

// A clause of a document.
class T_kv_FSRStructurePart : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Body;
  QString Number;
  QString MefsBody;
  TDateTime WorkStart = 0;
  QString Paragraph;
  kvDouble Sort;

  const QString& DocumentID() const { return FDocumentID; }
  const QString& ReportPartID() const { return FReportPartID; }
  // Rebinding closes the parts tables that showed the part or will show it.
  void SetDocumentID(const QString& id);
  void SetReportPartID(const QString& id);
  T_kv_FSRStructure* GetDocument() const;
  T_kv_ReportPart* GetReportPart() const;
  QString GetReportPartTitle() const;

  QString GetName() const override { return Number; }
  QString GetDisplayName() const override { return Number; }
  void InitNew() override;
  void DoAssign(TkvDBItem* source) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored rows), num, id_doc, body, mefs_body, date_work_begin,
  // id_report_part_fs, sort, paragraph
  void WriteFields(TkvDBFields* fields) override;

private:
  QString FDocumentID;
  QString FReportPartID;
};

class T_kv_FSRStructurePartTable : public T_kv_OwnTemplateTable {
  Q_OBJECT
public:
  // Standalone (the expert system's own).
  Q_INVOKABLE explicit T_kv_FSRStructurePartTable(QObject* owner = nullptr);
  explicit T_kv_FSRStructurePartTable(T_kv_FSRStructure* document);
  explicit T_kv_FSRStructurePartTable(T_kv_ReportPart* reportPart);
  T_kv_FSRStructure* Document() const { return FDocument; }
  T_kv_ReportPart* ReportPart() const { return FReportPart; }
  T_kv_FSRStructurePart* Part(int index) const { return static_cast<T_kv_FSRStructurePart*>(GetItem(index)); }

protected:
  void CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) override;

private:
  T_kv_FSRStructure* FDocument = nullptr;
  T_kv_ReportPart* FReportPart = nullptr;
};

class T_kv_FSRStructure : public TkvDBItem {
public:
  explicit T_kv_FSRStructure(TCollection* collection = nullptr);
  ~T_kv_FSRStructure() override;
  T_kv_FSRStructurePartTable* Parts() const { return FParts.get(); }
  QString DocType;
  QString FullName;
  QString Number;
  QString ShortName;
  TDateTime DateEnd = 0;
  TDateTime DateBegin = 0;
  QString GetName() const override { return ShortName; }
  QString GetDisplayName() const override { return ShortName; }
  // Begins today, ends never (0).
  void InitNew() override;
  void DoAssign(TkvDBItem* source) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored rows), num, doc_type, full_name, short_name, date_begin,
  // date_end
  void WriteFields(TkvDBFields* fields) override;

private:
  std::unique_ptr<T_kv_FSRStructurePartTable> FParts;
};

class T_kv_FSRStructureTable : public T_kv_OwnTemplateTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_FSRStructureTable(QObject* owner = nullptr);
  T_kv_FSRStructure* Document(int index) const { return static_cast<T_kv_FSRStructure*>(GetItem(index)); }
  // Opens the documents' parts tables in row order until the part is found.
  T_kv_FSRStructurePart* FindPart(const QString& partID);

protected:
  // Opens the report structure first.
  void LoadFromQuery(TkvQuery* query) override;
};

// A node of the report structure.
class T_kv_ReportPart : public TkvDBItem {
public:
  explicit T_kv_ReportPart(TCollection* collection = nullptr);
  ~T_kv_ReportPart() override;
  T_kv_FSRStructurePartTable* Parts() const { return FParts.get(); }
  QString Title;
  kvDouble Sort;
  const QString& ParentID() const { return FParentID; }
  void SetParentID(const QString& id);
  // The parent node, looked up once by id in the node's table.
  T_kv_ReportPart* Parent() const;
  // Walks up the parents; stops at a node met before, so cyclic rows end.
  int Depth() const;

  QString GetName() const override { return Title; }
  QString GetDisplayName() const override { return Title; }
  bool UsesSource() const override { return true; }
  TkvDBItem* GetReference() const override { return Parent(); }
  void DoSetReference(TkvDBItem* item) override;
  void DoAssign(TkvDBItem* source) override;
  // A node naming itself as parent loads as a top node.
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored rows), title, sort, id_parent
  void WriteFields(TkvDBFields* fields) override;

private:
  mutable T_kv_ReportPart* FParent = nullptr;
  QString FParentID;
  std::unique_ptr<T_kv_FSRStructurePartTable> FParts;
};

class T_kv_ReportPartTable : public T_kv_OwnTemplateTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit T_kv_ReportPartTable(QObject* owner = nullptr);
  T_kv_ReportPart* ReportPart(int index) const { return static_cast<T_kv_ReportPart*>(GetItem(index)); }

protected:
  // Opens the documents first.
  void LoadFromQuery(TkvQuery* query) override;
  void CompareItems(TkvDBItem* a, TkvDBItem* b, int& result) override;
};

// By sort, a null sort counting as 0.
int CompareBySort(const kvDouble& a, const kvDouble& b);
