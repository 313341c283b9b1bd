/*
 * Adapts the field model to FDS by overriding its factories, file type and server copy. The
 * constructor replaces the base's parameters and resolves the critical times' table once, while
 * the input text and data table name are set from outside and emptied by ClearData.
 */
#include "models/field/fds/kv_fdsmodel.h"

#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "models/field/fds/kv_fdscombustible.h"
#include "models/field/fds/kv_fdsinput.h"
#include "models/field/fds/kv_fdsmodelparams.h"

const QString kvFdsSchemaName = QStringLiteral("sh_computing_fds");

namespace kv_fdsmodel_impl {

const QString sqlCalcDataResTable = QStringLiteral("$SCHEME_NAME$.tbl_sys_calc_data_res");
const QString sqlExportFromFds = QStringLiteral("SELECT sh_computing_field.fn_calc_export_from_fds($VALUES$) AS id;");
const QString sFieldFileType = QStringLiteral("TF_CALC_FIELD");

}  // namespace kv_fdsmodel_impl

TkvFdsModel::TkvFdsModel(QObject* owner) : TkvPolModel(owner, kvFdsSchemaName) {
  // the base could make only its own parameters and load
  RenewParams();
  FHasHeatFlux = false;
  FCalcDataResTable = FillSchemeName(kv_fdsmodel_impl::sqlCalcDataResTable);
}

void TkvFdsModel::GetFileType(TkvCalcTypeInfo& info) {
  info.Code = 15;
  info.Key = QStringLiteral("TF_CALC_FDS");
  info.Name = QStringLiteral("Vizedav-ОП (полевая модель FDS)");
  info.Extension = QStringLiteral(".krrfds");
}

// FCalcDataResTable stays, since it depends on the schema and not on the loaded calculation. With
// FDataName empty, ImportResults raises until a name is set again.
void TkvFdsModel::ClearData() {
  TkvPolModel::ClearData();
  FDataArchiveFlag = false;
  FFdsFileIn.clear();
  FDataName.clear();
}

bool TkvFdsModel::DoCopyOnServer(TkvQuery* query, const QString& targetFileTypeKey, const QString& newName) {
  using namespace kv_fdsmodel_impl;
  if (targetFileTypeKey.compare(sFieldFileType, Qt::CaseInsensitive) == 0) {
    // The arguments are the values already set in the query's fields by the caller; newName is not
    // added here.
    query->ExecValues(sqlExportFromFds);
    return true;
  }
  return TkvPolModel::DoCopyOnServer(query, targetFileTypeKey, newName);
}

TkvPolModelParams* TkvFdsModel::CreateParams() { return new TkvFdsModelParams(this); }

TkvCombustibleInstance* TkvFdsModel::CreateCombustible() { return new TkvFdsCombustible(); }

// Null when the current parameters are of another class.
TkvFdsModelParams* TkvFdsModel::GetFdsParams() const { return dynamic_cast<TkvFdsModelParams*>(GetParams()); }

void TkvFdsModel::SaveFdsInput(const QString& path) const {
  // Returns without an error and leaves an existing file at the path as it was.
  if (path.isEmpty() || FFdsFileIn.isEmpty()) return;
  KvWriteFdsInput(path, FFdsFileIn);
}
