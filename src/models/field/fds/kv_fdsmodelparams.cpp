/*
 * Converts an FDS calculation's parameters to and from a database row by adapting what the base
 * class does. Writing lets the base fill a temporary set, then copies it field by field, dropping
 * four names and inserting the material's four values behind error_3d. Reading goes the other way
 * round: values the row must not touch are saved, the base reads everything, the saved values are
 * put back, and only then are the material and, in the full form, the model's file fields filled.
 */
#include "models/field/fds/kv_fdsmodelparams.h"

#include "db/kv_dataset.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "models/field/fds/kv_fdscombustible.h"
#include "models/field/fds/kv_fdsmodel.h"

namespace kv_fdsmodelparams_impl {

// The field model's values the FDS row has no column for.
bool LeftOut(const QString& name) {
  return name == u"is_linear_speed_crop2_10min" || name == u"t_st" || name == u"critical_q" || name == u"ef";
}

// The field's value under its name and type at the end of the set.
void CopyField(TkvDBFields* to, const TkvDBField* from) {
  TkvDBField* field = to->AddTyped(from->Name(), from->TypeCode());
  // The field is added before this test, so a null value still leaves its column in the set with
  // its name and type.
  if (from->IsNull()) return;
  switch (from->TypeCode()) {
    case kvftBoolean: field->SetBool(from->AsBool().Value()); break;
    case kvftSmallInt: field->SetSmallInt(from->AsSmallInt()); break;
    case kvftInteger: field->SetInteger(from->AsInteger()); break;
    case kvftBigInt: field->SetInt64(from->AsInt64()); break;
    case kvftDouble: field->SetDouble(from->AsDouble()); break;
    case kvftUUID: field->SetUUID(from->AsUUID()); break;
    case kvftInet: field->SetInet(from->AsInet()); break;
    case kvftBytea: {
      // The local array owns the memory that constData points to, so it has to live until SetBytes
      // returns.
      const QByteArray bytes = from->AsBytes();
      field->SetBytes(bytes.constData(), int(bytes.size()));
      break;
    }
    default: field->SetText(from->AsString()); break;
  }
}

kvDouble Double(TkvDataSet* row, const QString& name) {
  // A row without the column gives the same default value as a missing fire load does in
  // WriteFields, so older or shorter rows can be read without raising.
  return row->FieldExists(name) ? row->GetDouble(name) : kvDouble();
}
QString Text(TkvDataSet* row, const QString& name) { return row->FieldExists(name) ? row->GetString(name) : QString(); }

}  // namespace kv_fdsmodelparams_impl

TkvFdsCombustible* TkvFdsModelParams::GetFdsCombustible() const {
  return dynamic_cast<TkvFdsCombustible*>(GetCombustible());
}

void TkvFdsModelParams::WriteFields(TkvDBFields* fields, bool full) {
  using namespace kv_fdsmodelparams_impl;
  // the field model's list in its order, less what FDS has not, the material inserted
  TkvDBFields all;
  // The base writes into its own set because fields is rebuilt from it; filtering needs both the
  // source and the target at once.
  TkvPolModelParams::WriteFields(&all, full);
  fields->Clear();
  TkvFdsCombustible* load = GetFdsCombustible();
  for (int i = 0; i < all.Count(); ++i) {
    const TkvDBField* field = all[i];
    if (LeftOut(field->Name())) continue;
    CopyField(fields, field);
    // The four material fields depend on this name: they are added once error_3d has been copied,
    // and a set without error_3d gets none of them. With no FDS fire load they are still written,
    // but with empty values, so the columns do not vary.
    if (field->Name() != u"error_3d") continue;
    fields->SetUUID(QStringLiteral("id_base_mat_cs"), load ? load->GetBaseMaterialID() : QString());
    fields->SetDouble(QStringLiteral("mf"), load ? load->Mf : kvDouble());
    fields->SetDouble(QStringLiteral("a"), load ? load->A : kvDouble());
    fields->SetText(QStringLiteral("name_base_mat_cs"), load ? load->MaterialName : QString());
  }
}

void TkvFdsModelParams::ReadFields(TkvDataSet* row, bool full) {
  using namespace kv_fdsmodelparams_impl;
  TkvPolModel* model = GetModel();
  TkvCombustibleInstance* load = GetCombustible();
  // what the FDS row does not carry stays as it was
  const kvDouble keptCriticalQ = critical_q;
  // These copies have to be taken before the base reads, since it may overwrite the members.
  const kvDouble keptEf = ef;
  const kvInt keptRestarts = count_restart_video;
  const kvBool keptDebug = debug;
  const kvDouble keptScale = drawing_scale;
  const kvBool keptHalved = load->LinearSpeedHalved;
  const kvInt keptStageVideo = model ? model->GetIdStageVideo() : kvInt();
  TkvPolModelParams::ReadFields(row, full);
  critical_q = keptCriticalQ;
  ef = keptEf;
  count_restart_video = keptRestarts;
  debug = keptDebug;
  drawing_scale = keptScale;
  load->LinearSpeedHalved = keptHalved;
  // The stage video belongs to the model and not to these parameters, so it is restored only when
  // there is a model.
  if (model) model->SetIdStageVideo(keptStageVideo);

  if (TkvFdsCombustible* material = GetFdsCombustible()) {
    // Unlike the values kept above, these four are replaced even when the row has no such column;
    // they then become empty.
    material->SetBaseMaterialID(Text(row, QStringLiteral("id_base_mat_cs")));
    material->Mf = Double(row, QStringLiteral("mf"));
    material->A = Double(row, QStringLiteral("a"));
    material->MaterialName = Text(row, QStringLiteral("name_base_mat_cs"));
  }
  if (!full) return;
  if (auto* fds = dynamic_cast<TkvFdsModel*>(model)) {
    fds->SetFdsFileIn(Text(row, QStringLiteral("fds_file_in")));
    fds->SetDataName(Text(row, QStringLiteral("data_name")));
    const QString flag = QStringLiteral("data_archive_flag");
    // A missing or null column counts as false, and the tests stand in this order so that GetBool
    // is reached only for a column that exists and has a value.
    fds->SetDataArchiveFlag(row->FieldExists(flag) && !row->IsNull(flag) && row->GetBool(flag));
  }
}
