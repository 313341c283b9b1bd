/*
 * Adds a material name, correction coefficient and molar mass to a catalogue fire load,
 * restricting both numbers to 0 or more.
 */
#include "models/field/fds/kv_fdscombustible.h"

TkvFdsCombustible::TkvFdsCombustible(TCollection* collection) : TkvCombustibleInstance(collection) {
  for (kvDouble* value : {&A, &Mf}) {
    TDoubleLimits* limits = value->GetLimits(true);
    limits->SetLower(0);
    limits->LowerInclusive = true;
  }
}

void TkvFdsCombustible::DoAssign(TkvDBItem* source) {
  TkvCombustibleInstance::DoAssign(source);
  // A source of another class supplies only the base's values; the three here stay unchanged.
  if (auto* load = dynamic_cast<TkvFdsCombustible*>(source)) {
    MaterialName = load->MaterialName;
    A = load->A;
    Mf = load->Mf;
  }
}
