/*
 * Holds damage probabilities per object in an array whose copies share one block, and reaches each
 * probability by number as well as by field. Writing through an index is seen by every holder of
 * the block, until SetLength moves the calling holder to a block of its own.
 */
#include "models/industrial/kv_inddprob.h"

#include <algorithm>

#include "core/kv_exception.h"

// The order must match the switch in Factor: entry 5, for example, is the column of ProbFlash.
const char16_t* const TkvDamageProbability::FactorColumns[FactorCount] = {
    u"prob_pressure_wave_on_cascade",
    u"prob_vertical_jet",
    u"prob_horizontal_jet",
    u"prob_cascade_pressure",
    u"prob_cascade_heat",
    u"prob_flash",
    u"prob_flame",
    u"prob_splinters",
    u"prob_fireball",
    u"prob_pressure",
    u"prob_heat_wave",
};

float& TkvDamageProbability::Factor(int index) {
  switch (index) {
    case 0: return ProbPressureWaveOnCascade;
    case 1: return ProbVerticalJet;
    case 2: return ProbHorizontalJet;
    case 3: return ProbCascadePressure;
    case 4: return ProbCascadeHeat;
    case 5: return ProbFlash;
    case 6: return ProbFlame;
    case 7: return ProbSplinters;
    case 8: return ProbFireball;
    case 9: return ProbPressure;
    case 10: return ProbHeatWave;
    default: throw KvExceptionInvalidIndex(index);
  }
}

// Casting const away is harmless here, since the other overload only picks a field and the value
// is returned as a copy.
float TkvDamageProbability::Factor(int index) const { return const_cast<TkvDamageProbability*>(this)->Factor(index); }

void TkvDProbCollection::SetLength(int length) {
  if (length < 0)
    throw KvExceptionInvalidIndex(length);
  if (length == 0) {
    FEntries.reset();
    return;
  }
  // a block of its own, also when the length stays: the other holders keep theirs
  auto entries = std::make_shared<std::vector<TkvDamageProbability>>(static_cast<size_t>(length));
  // Growing from 2 to 5 copies two entries and leaves three at their defaults; shrinking drops the
  // tail.
  if (FEntries)
    std::copy_n(FEntries->begin(), std::min(FEntries->size(), entries->size()), entries->begin());
  FEntries = std::move(entries);
}

void TkvDProbCollection::CheckIndex(int index) const {
  // An empty array has length 0, so every index fails here before FEntries is dereferenced.
  if (index < 0 || index >= Length())
    throw KvExceptionInvalidIndex(index);
}

TkvDamageProbability& TkvDProbCollection::operator[](int index) {
  CheckIndex(index);
  return (*FEntries)[static_cast<size_t>(index)];
}

const TkvDamageProbability& TkvDProbCollection::operator[](int index) const {
  CheckIndex(index);
  return (*FEntries)[static_cast<size_t>(index)];
}
