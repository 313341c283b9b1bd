#pragma once
// The FDS calculation: the field model in its own schema, kind and extension, with the FDS
// fire load and the input text the server generates for the outside solver. The client
// writes that text to a local file, starts the solver on it and imports the solver's
// device output back (kv_fdsimport.cpp).

#include "models/field/calc/kv_polmodel.h"

#include <QString>

class TkvFdsModelParams;

extern const QString kvFdsSchemaName;

class TkvFdsModel : public TkvPolModel {
  Q_OBJECT
public:
  // The field model's, then no heat flux, empty texts and the critical times' table in
  // the model's schema.
  explicit TkvFdsModel(QObject* owner = nullptr);

  // kind 15, "TF_CALC_FDS", ".krrfds"
  void GetFileType(TkvCalcTypeInfo& info) override;
  // The field model's; then the input text, the data table's name and the archive flag.
  void ClearData() override;
  // "TF_CALC_FIELD" (any case): the field schema's export from FDS; otherwise the field
  // model's rule (its export to FDS).
  bool DoCopyOnServer(TkvQuery* query, const QString& targetFileTypeKey, const QString& newName) override;
  // Saved only on the server: the save-as dialog offers no local page.
  bool HasData() override { return false; }
  TkvPolModelParams* CreateParams() override;
  TkvCombustibleInstance* CreateCombustible() override;
  QString GetSchemeName() const override { return kvFdsSchemaName; }
  bool CanExportToFds() override { return true; }

  // The input text as UTF-8 without a byte-order mark, replacing the file as a whole;
  // nothing for an empty path or text. Raises when the file cannot be written.
  void SaveFdsInput(const QString& path) const;
  // Reads the solver's device file and uploads dynamics and critical times with status 3
  // in one transaction; false when the file gave nothing to send (kv_fdsimport.cpp).
  bool ImportResults(const QString& fileName);
  // fn_sys_calcs_set_status of the model's schema on its connection (kv_fdsimport.cpp).
  void SetServerStatus(int status);

  TkvFdsModelParams* GetFdsParams() const;
  const QString& FdsFileIn() const { return FFdsFileIn; }
  void SetFdsFileIn(const QString& text) { FFdsFileIn = text; }
  // The server table the import writes the dynamics to.
  const QString& DataName() const { return FDataName; }
  void SetDataName(const QString& name) { FDataName = name; }
  // "sh_computing_fds.tbl_sys_calc_data_res": the critical times' table.
  const QString& CalcDataResTable() const { return FCalcDataResTable; }
  bool DataArchiveFlag() const { return FDataArchiveFlag; }
  void SetDataArchiveFlag(bool value) { FDataArchiveFlag = value; }

private:
  QString FFdsFileIn;
  QString FDataName;
  QString FCalcDataResTable;
  bool FDataArchiveFlag = false;
};
