/*
 * Moves object labels between the drawing and the database. On the way in, the view's records
 * become plain rows, and each row's vertex is then looked up by position and id. On the way out,
 * each label becomes one call of a server function. The label list holds weak references only, so
 * it must be asked through Alive for labels that can still be used.
 */
#include "models/field/drawing/kv_pollabels.h"

#include "core/kv_guid.h"
#include "db/kv_dataset.h"
#include "db/kv_sqltemplate.h"
#include "models/field/drawing/kv_polgraphic2d.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/primitives/kv_polprims.h"

#include <algorithm>

void TkvPolLabelList::Add(TkvPolText* label) {
  if (label) FItems.emplace_back(label);
}

// Dead references are erased before the copy, so each pointer handed out is non-null at that
// moment. The pointers own nothing and should not be kept beyond the current step.
std::vector<TkvPolText*> TkvPolLabelList::Alive() {
  FItems.erase(std::remove_if(FItems.begin(), FItems.end(), [](const TkvWeakRef<TkvPolText>& ref) { return !ref; }),
               FItems.end());
  std::vector<TkvPolText*> labels;
  labels.reserve(FItems.size());
  for (const TkvWeakRef<TkvPolText>& ref : FItems) labels.push_back(ref.Get());
  return labels;
}

std::vector<TkvPolLabelRow> KvPolReadLabelRows(TkvDataSet* rows) {
  std::vector<TkvPolLabelRow> result;
  if (!rows) return result;
  // A null position becomes -1, because 0 is a valid place, that of the first vertex.
  const auto index = [rows](const QString& name) {
    const kvInt value = rows->GetInt(name);
    return value.IsNull() ? -1 : value.Value();
  };
  while (!rows->Eof()) {
    TkvPolLabelRow row;
    row.ObjectID = rows->GetString(QStringLiteral("id_object"));
    row.ObjectType = rows->GetInt(QStringLiteral("id_type_object")).Value();
    row.PosIndex = index(QStringLiteral("i_id_position_vertex"));
    row.RotIndex = index(QStringLiteral("i_id_rotation_vertex"));
    row.PosVertexID = rows->GetString(QStringLiteral("id_position_vertex"));
    row.RotVertexID = rows->GetString(QStringLiteral("id_rotation_vertex"));
    result.push_back(row);
    rows->Next();
  }
  return result;
}

TkvPolDBVertex* KvPolFindLabelVertex(IkvPolMapHost* map, int32_t index, const QString& id) {
  TkvPolVertexTable* vertices = map ? map->GetVertexTable() : nullptr;
  if (!vertices || !IsGUIDText(id)) return nullptr;
  const TGUID guid = TextToGUID(id);
  const std::vector<TkvPolDBVertex*>& items = vertices->Items();
  // The position is only a shortcut. With index 5 the vertex at place 5 is taken if its GUID
  // equals the id; after the list has changed, the test fails and the id alone decides.
  if (index >= 0 && size_t(index) < items.size()) {
    TkvPolDBVertex* vertex = items[size_t(index)];
    if (vertex->HasGUID() && vertex->GetGUID() == guid) return vertex;
  }
  return map->FindVertexByID(id);
}

QString KvPolLabelSQL(const QString& schema, const TkvPolText* label) {
  // One walk, so nothing put in is read again; an empty id (no rotation) goes as NULL.
  TSQLTemplateParser parser(
      QStringLiteral("SELECT $SCHEME_NAME$.fn_kv_calc_labels_iu($ID_OBJECT$, $ID_POSITION_VERTEX$, "
                     "$ID_ROTATION_VERTEX$, $ID_TYPE_OBJECT$);"));
  const std::pair<QString, QString> ids[] = {
      {QStringLiteral("$ID_OBJECT$"), label->ObjectID},
      {QStringLiteral("$ID_POSITION_VERTEX$"), label->PosVertexID},
      {QStringLiteral("$ID_ROTATION_VERTEX$"), label->RotVertexID},
      {QStringLiteral("$ID_TYPE_OBJECT$"), QString::number(label->ObjectType)},
  };
  while (parser.Next()) {
    if (parser.Variable() == sqlvSchemeName) {
      parser.Replace(schema);
      continue;
    }
    // The type code goes through the same replacement as the ids, as its decimal text.
    for (const auto& [name, id] : ids)
      if (parser.Variable() == name) parser.ReplaceID(id);
  }
  return parser.GetResult();
}

QString KvPolLabelSelect(const QString& schema) {
  return ReplaceSQLVariable(QStringLiteral("SELECT * FROM $SCHEME_NAME$.vw_kv_calc_labels;"), sqlvSchemeName, schema);
}
