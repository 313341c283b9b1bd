#pragma once
// The FDS model's fire load: the catalogue's values and base material, plus the material
// description the FDS input needs (name for the report, correction coefficient, molar mass).

#include "calc/kv_cat_combustiblesubstances.h"

#include <QString>

class TkvFdsCombustible : public TkvCombustibleInstance {
public:
  // A and Mf null, each with a checked range of 0 or more.
  explicit TkvFdsCombustible(TCollection* collection = nullptr);

  QString MaterialName;  // name_base_mat_cs
  kvDouble A;            // correction coefficient
  kvDouble Mf;           // molar mass, g/mol

  // Also the material's three values from another FDS load.
  void DoAssign(TkvDBItem* source) override;
};
