/*
 * Sets up a label tree and a link table for one interface id and brings the links up to date when
 * the tree loads. The constructor prepares the statement and object column; LoadFromQuery supplies
 * the connection and refreshes the links.
 */
#include "ui/data/kv_useroptionstree.h"

#include "db/kv_labeltreelinks.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "ui/data/kv_useroptiontable.h"

namespace kv_useroptionstree_impl {
const QString SelectLinks = QStringLiteral("SELECT * FROM sh_sfod.vw_kv_label_user_options;");
const QString ObjectColumn = QStringLiteral("id_user_option");
}  // namespace kv_useroptionstree_impl

TkvUserOptionsTree::TkvUserOptionsTree(QObject* owner, uint32_t options) : TkvDBLabelTree(owner, options) {
  SetInterfaceID(uoInterfaceID);
  FOptionTable = TkvTable::Create<TkvUserOptionTable>();
  FLabelLinks = TkvTable::Create<TkvDBLabelLinkTable>();
  FLabelLinks->SetInterfaceID(uoInterfaceID);
  FLabelLinks->GetSQL()->SetSelect(sqlPreludeInterface + kv_useroptionstree_impl::SelectLinks);
  FLabelLinks->SetObjectColumn(kv_useroptionstree_impl::ObjectColumn);
}

TkvUserOptionsTree::~TkvUserOptionsTree() = default;

void TkvUserOptionsTree::LoadFromQuery(TkvQuery* query) {
  TkvDBLabelTree::LoadFromQuery(query);
  if (!query)
    return;  // a memory-only tree has no links to read
  // Handed over on every load and before Refresh, so the links follow the tree when its connection
  // has changed since the last one.
  FLabelLinks->SetConnection(Connection());
  FLabelLinks->Refresh();
}
