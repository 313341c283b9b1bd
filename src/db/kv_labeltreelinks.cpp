/*
 * Joins label links with a table of objects in memory to pick the objects of a chosen label.
 * SelectByLabel picks the route by the label's kind: AddLabelled walks the links and looks up each
 * object, while AddUnlabelled walks the objects and tests them against the linked ids. Both
 * append, so what the list already held stays in it.
 */
#include "db/kv_labeltreelinks.h"

#include <QSet>

#include "db/kv_dataset.h"
#include "db/kv_labeltree.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"

void TkvDBLabelLink::ReadFields(TkvDataSet* dataSet) {
  // Column names come from the owning table, so they must be set there before the load.
  const auto* table = dynamic_cast<const TkvDBLabelLinkTable*>(GetTable());
  FLabelID = dataSet->GetString(table ? table->LabelColumn() : QStringLiteral("id_label"));
  FObjectID = dataSet->GetString(table ? table->ObjectColumn() : QStringLiteral("id_object"));
}

void TkvDBLabelLinkTable::LoadFromQuery(TkvQuery* query) {
  // With an empty interface id the template is not used and the query stays empty.
  if (query && !FInterfaceID.isEmpty() && query->SQL().isEmpty() && !GetSQL()->Select().isEmpty()) {
    query->SQL() = QStringList{ReplaceSQLID(GetSQL()->Select(), sqlvInterfID, FInterfaceID)};
  }
  TkvTableTyped<TkvDBLabelLink>::LoadFromQuery(query);
}

bool IsObjectLinked(const TkvDBLabelLinkTable* links, const QString& objectID) {
  if (!links || objectID.isEmpty())
    return false;
  for (int i = 0; i < links->GetCount(); ++i)
    if (links->Link(i)->ObjectID().compare(objectID, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

void AddUnlabelled(const TkvDBLabelLinkTable* links, const TkvTable* objects, std::vector<TkvDBItem*>* list) {
  if (!objects || !list)
    return;
  // One pass over the links: asking IsObjectLinked per object would cost objects x links.
  QSet<QString> linked;
  // Without links the set stays empty and every object counts as unlabelled. Folding case on both
  // sides keeps the match case-insensitive, as in IsObjectLinked.
  if (links)
    for (int i = 0; i < links->GetCount(); ++i) linked.insert(links->Link(i)->ObjectID().toCaseFolded());
  for (int i = 0; i < objects->GetCount(); ++i) {
    TkvDBItem* object = objects->GetItem(i);
    const QString id = object->GetID();
    // An object without an id counts as unlabelled even if a link has an empty object id.
    if (id.isEmpty() || !linked.contains(id.toCaseFolded()))
      list->push_back(object);
  }
}

void AddLabelled(const TkvDBLabelLinkTable* links, const QString& labelID, const TkvTable* objects,
                 std::vector<TkvDBItem*>* list) {
  if (!links || !objects || !list)
    return;
  for (int i = 0; i < links->GetCount(); ++i) {
    const TkvDBLabelLink* link = links->Link(i);
    if (link->LabelID().compare(labelID, Qt::CaseInsensitive) != 0)
      continue;
    // Links to objects absent from the table are skipped, and repeated links repeat the object:
    // for label A, links A-1, a-1 and A-9 with only object 1 loaded append object 1 twice.
    if (TkvDBItem* object = objects->FindByID(link->ObjectID()))
      list->push_back(object);
  }
}

void SelectByLabel(const TkvDBLabelLinkTable* links, TkvDBLabel* label, const TkvTable* objects,
                   std::vector<TkvDBItem*>* list) {
  if (!label || !objects || !list)
    return;
  switch (label->PseudoKind()) {
    case TkvDBLabel::lkLabel:
      AddLabelled(links, label->GetID(), objects, list);
      break;
    case TkvDBLabel::lkShowAll:
      objects->AddToList(*list);
      break;
    case TkvDBLabel::lkWithoutLabel:
      AddUnlabelled(links, objects, list);
      break;
    default:
      break;
  }
}
