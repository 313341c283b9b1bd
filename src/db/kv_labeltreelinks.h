#pragma once
// Label links attach labels to objects; the selection functions pick the objects of a
// chosen label, of all labels or of none.

#include <QString>

#include <vector>

#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

class TkvDBLabel;
class TkvTable;

class TkvDBLabelLink : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;

  const QString& LabelID() const { return FLabelID; }
  void SetLabelID(const QString& id) { FLabelID = id; }
  const QString& ObjectID() const { return FObjectID; }
  void SetObjectID(const QString& id) { FObjectID = id; }
  // The columns its table names ("id_label", "id_object" outside a table).
  void ReadFields(TkvDataSet* dataSet) override;

private:
  QString FLabelID;
  QString FObjectID;
};

class TkvDBLabelLinkTable : public TkvTableTyped<TkvDBLabelLink> {
public:
  using TkvTableTyped<TkvDBLabelLink>::TkvTableTyped;

  const QString& InterfaceID() const { return FInterfaceID; }
  void SetInterfaceID(const QString& id) { FInterfaceID = id; }
  const QString& LabelColumn() const { return FLabelColumn; }
  void SetLabelColumn(const QString& name) { FLabelColumn = name; }
  const QString& ObjectColumn() const { return FObjectColumn; }
  void SetObjectColumn(const QString& name) { FObjectColumn = name; }
  TkvDBLabelLink* Link(int index) const { return static_cast<TkvDBLabelLink*>(GetItem(index)); }

protected:
  // The owner's Select template takes the interface id in place of "%INTERF_ID%".
  void LoadFromQuery(TkvQuery* query) override;

private:
  QString FInterfaceID;
  QString FLabelColumn = QStringLiteral("id_label");
  QString FObjectColumn = QStringLiteral("id_object");
};

// Some link names the object (ids compare ignoring case); false for an empty id.
bool IsObjectLinked(const TkvDBLabelLinkTable* links, const QString& objectID);
// Appends the objects no link names.
void AddUnlabelled(const TkvDBLabelLinkTable* links, const TkvTable* objects, std::vector<TkvDBItem*>* list);
// Appends, in link order, the objects the links of the label name.
void AddLabelled(const TkvDBLabelLinkTable* links, const QString& labelID, const TkvTable* objects,
                 std::vector<TkvDBItem*>* list);
// By the label's kind: its own objects, every object, or the unlabelled ones.
void SelectByLabel(const TkvDBLabelLinkTable* links, TkvDBLabel* label, const TkvTable* objects,
                   std::vector<TkvDBItem*>* list);
