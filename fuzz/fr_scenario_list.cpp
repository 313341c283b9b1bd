// The scenario list of the public-building calculator read from its stored text. Nothing
// may crash; what was read, written and read again must come back the same, and a name
// must survive the escaping of the calculator's inputs text.

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "expert/kv_esfrsocial.h"

namespace fuzz_fr_scenario_list {

void Exercise(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  kvfr::TkvFRCScenarios first;
  const int count = kvfr::ScenariosFromText(first, text);
  if (count != first.Count()) std::abort();
  const QString written = kvfr::ScenariosToText(first, count);
  kvfr::TkvFRCScenarios second;
  if (kvfr::ScenariosFromText(second, written) != count) std::abort();
  for (int i = 0; i < count; ++i) {
    if (second[i]->Name != first[i]->Name) std::abort();
    if (second[i]->PeopleCount.IsNull() != first[i]->PeopleCount.IsNull()) std::abort();
    if (second[i]->PeopleCount.Value() != first[i]->PeopleCount.Value()) std::abort();
  }
  if (kvfr::ScenariosToText(second, count) != written) std::abort();
  if (kvfr::UnescapeInputsLine(kvfr::EscapeInputsLine(text)) != text) std::abort();
  // the shown rows recalculate whatever was read
  kvfr::CalculateScenarios(second, count, 50, 0.5, 0.01);
}

}  // namespace fuzz_fr_scenario_list

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_fr_scenario_list::Exercise(data, size);
  return 0;
}
