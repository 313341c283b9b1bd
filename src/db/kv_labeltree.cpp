/*
 * Loads a table of labels as tree rows, with optional pseudo entries for all objects and for
 * unlabelled ones. LoadFromQuery fills in an empty query, adds the enabled pseudo entries and then
 * runs the base load. ReadFields stores only the parent's id, which ResolveParent turns into a
 * reference once loading is over.
 */
#include "db/kv_labeltree.h"

#include "db/kv_dataset.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"

namespace kv_labeltree_impl {
const QString ShowAllCaption = QStringLiteral("Показать всё");
const QString WithoutLabelCaption = QStringLiteral("Без метки");
}  // namespace kv_labeltree_impl

void TkvDBLabel::ReadFields(TkvDataSet* dataSet) {
  // Clears the parent of an earlier read: ResolveParent returns early on an empty parent id and
  // would leave the old one on a row that moved to the top.
  SetReference(nullptr);
  SetName(dataSet->GetString(QStringLiteral("name")));
  SetID(dataSet->GetString(QStringLiteral("id_label_to")));
  SetParentID(dataSet->GetString(QStringLiteral("id_label_from")));
}

TkvDBLabelTree::TkvDBLabelTree(QObject* owner, uint32_t options)
    : TkvTreeTable(owner, options, &kvMakeDBItem<TkvDBLabel>) {
  GetSQL()->SetSelect(sqlLabelTree);
}

TkvDBLabel* TkvDBLabelTree::AddPseudoLabel(const QString& name, uint8_t kind) {
  auto* label = static_cast<TkvDBLabel*>(Items()->AddItem());
  label->AfterConstruction();
  label->StoreName(name);
  label->FPseudoKind = kind;
  label->FPseudo = true;
  return label;
}

void TkvDBLabelTree::AddPseudoLabels() {
  if (FShowAll)
    AddPseudoLabel(kv_labeltree_impl::ShowAllCaption, TkvDBLabel::lkShowAll);
  if (FShowWithoutLabel)
    AddPseudoLabel(kv_labeltree_impl::WithoutLabelCaption, TkvDBLabel::lkWithoutLabel);
}

void TkvDBLabelTree::LoadFromQuery(TkvQuery* query) {
  // A query that already carries text runs unchanged.
  if (query && query->SQL().isEmpty() && !GetSQL()->Select().isEmpty())
    query->SQL() = QStringList{ReplaceSQLVariable(GetSQL()->Select(), sqlvInterfID, FInterfaceID,
                                                  /*quote=*/true, /*nullIfEmpty=*/true)};
  AddPseudoLabels();
  TkvTreeTable::LoadFromQuery(query);
}
