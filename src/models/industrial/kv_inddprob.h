#pragma once
// The damage probabilities the server computed for one accident situation: per site-plan
// object, eleven probabilities by damage factor. The array behaves as the situation's
// dynamic array: copies share one block of entries (reference-counted), which is freed
// with the last holder; SetLength gives the holder a block of its own.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class T_kv_IndastrialObject;

struct TkvDamageProbability {
  // What a NULL of the server becomes in a probability.
  static constexpr float NullValue = 10000000000.0f;
  static constexpr int FactorCount = 11;
  // The columns of the eleven probabilities, in entry order.
  static const char16_t* const FactorColumns[FactorCount];

  T_kv_IndastrialObject* Object = nullptr;  // not owned
  float ProbPressureWaveOnCascade = 0;
  float ProbVerticalJet = 0;
  float ProbHorizontalJet = 0;
  float ProbCascadePressure = 0;
  float ProbCascadeHeat = 0;
  float ProbFlash = 0;
  float ProbFlame = 0;
  float ProbSplinters = 0;
  float ProbFireball = 0;
  float ProbPressure = 0;
  float ProbHeatWave = 0;

  // The probability of factor i (0 to 10, in the order of FactorColumns); raises the
  // index error outside.
  float& Factor(int index);
  float Factor(int index) const;
};

class TkvDProbCollection {
public:
  TkvDProbCollection() = default;
  // Copies share the entries.
  TkvDProbCollection(const TkvDProbCollection&) = default;
  TkvDProbCollection& operator=(const TkvDProbCollection&) = default;

  int Length() const { return FEntries ? static_cast<int>(FEntries->size()) : 0; }
  // Keeps the first entries, new ones are zero; the result belongs to this holder only.
  void SetLength(int length);
  // Raises the index error outside 0 to Length() - 1.
  TkvDamageProbability& operator[](int index);
  const TkvDamageProbability& operator[](int index) const;

  // Whether both hold the very same entries.
  bool SharesWith(const TkvDProbCollection& other) const { return FEntries && FEntries == other.FEntries; }
  // How many holders share the entries (0 for an empty array).
  long UseCount() const { return FEntries.use_count(); }

private:
  void CheckIndex(int index) const;

  std::shared_ptr<std::vector<TkvDamageProbability>> FEntries;
};
