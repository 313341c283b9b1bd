/*
 * Builds the two library queries from their templates, orders label-tree rows so that a tree can
 * be filled in one go, and reads the documents of a label into a read-only table. Rows are first
 * collected with Add, then Place numbers them so that each parent comes before its children.
 */
#include "expert/kv_sfodcommons.h"

#include "core/kv_application.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_tablesql.h"

namespace {

// The template's variable stands between quotes; the value replaces the quoted whole.
QString FillQuoted(const QString& sqlTemplate, const QString& variable, const QString& value) {
  QString sql = sqlTemplate;
  return sql.replace(QLatin1Char('\'') + variable + QLatin1Char('\''), SQLTextLiteral(value));
}

}  // namespace

QString MakeLabelTreeSQL(const QString& sfodId) {
  return FillQuoted(sqlSfodLabelTree, QStringLiteral("$SFOD_ID$"), sfodId);
}

QString MakeFodByLabelSQL(const QString& labelId) {
  return FillQuoted(sqlSfodDocuments, QStringLiteral("$LABEL_ID$"), labelId);
}

void TkvTreeDataList::Add(const QString& parentId, const QString& labelId, const QString& name) {
  FItems.push_back({parentId, labelId, name, -1});
}

// The first row with the label decides, even while it is unplaced: a later duplicate that already
// has a node is not considered, so children wait for the first one.
int TkvTreeDataList::FindNode(const QString& labelId) const {
  for (const TkvNodeData& item : FItems)
    if (item.LabelId == labelId)
      return item.Node;
  return -1;
}

std::vector<TkvTreeDataList::TPlacement> TkvTreeDataList::Place() {
  std::vector<TPlacement> placed;
  for (int i = 0; i < Count(); ++i) {
    TkvNodeData& item = FItems[static_cast<size_t>(i)];
    if (item.ParentId.isEmpty() && item.Node < 0) {
      // The size before the push is the index this placement gets, which is the number children
      // will refer to.
      item.Node = static_cast<int>(placed.size());
      placed.push_back({i, -1});
    }
  }
  bool waiting = true;
  // a pass that places nothing ends it: the rest wait for parents that never come
  while (waiting) {
    waiting = false;
    bool progress = false;
    for (int i = 0; i < Count(); ++i) {
      TkvNodeData& item = FItems[static_cast<size_t>(i)];
      if (item.ParentId.isEmpty() || item.Node >= 0)
        continue;
      // With rows C (under B), B (under A) and A (top), A has become node 0 beforehand. The first
      // pass skips C, as B has no node yet, and makes B node 1; the second makes C node 2 under
      // node 1. Rows already placed in the same pass count at once, so a list with parents first
      // needs a single pass.
      const int parent = FindNode(item.ParentId);
      if (parent < 0) {
        waiting = true;
        continue;
      }
      item.Node = static_cast<int>(placed.size());
      placed.push_back({i, parent});
      progress = true;
    }
    if (!progress)
      break;
  }
  return placed;
}

TkvLowSfodListItem::TkvLowSfodListItem(TCollection* collection) : TkvDBItem(collection) {
  // the download keys its local copy by the item's own id, never the row's
  SetState(isAutoID, true);
}

void TkvLowSfodListItem::ReadFields(TkvDataSet* row) {
  id = row->GetString(QStringLiteral("id"));
  Name = row->GetString(QStringLiteral("Name"));
  Description = row->GetString(QStringLiteral("Description"));
  filename_on_disc = row->GetString(QStringLiteral("filename_on_disc"));
  sort = row->GetString(QStringLiteral("sort"));
}

void TkvLowSfodListItem::DoAssign(TkvDBItem* source) {
  // The cast gives null for a source of another type, which is then left to the base class.
  auto* other = dynamic_cast<TkvLowSfodListItem*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  id = other->id;
  Name = other->Name;
  Description = other->Description;
  filename_on_disc = other->filename_on_disc;
  sort = other->sort;
  Changed();
}

// The connection is bound only if an application object exists, so the table can also be
// constructed without one. The select starts with the library's own id as label, which lists the
// whole library until another select is set.
TFr_kv_LowSfodTable::TFr_kv_LowSfodTable(QObject* owner) : TkvTableTyped<TkvLowSfodListItem>(owner) {
  SetReadOnly(true);
  if (KvApplicationIfExists())
    SetConnection(KvApplication()->Connection());
  GetSQL()->SetSelect(MakeFodByLabelSQL(kvSfodId));
}
