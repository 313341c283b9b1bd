// The inputs text of the public-building calculator as it comes back from the knowledge
// base. Nothing may crash, and after one reading the text must be a fixed point: read,
// written, read and written again gives the same text.

#include <cstdint>
#include <cstdlib>

#include <QString>

#include "expert/kv_esfrsocial.h"
#include "ui/data/kv_dynvalue.h"

namespace fuzz_fr_social_inputs {

QString RoundTrip(const QString& text) {
  TkvDynArray read;
  read.SetNameValueText(text);
  const kvfr::TkvFRSocialState state = kvfr::ReadSocialValues(read);
  kvfr::TkvFRCScenarios scenarios;
  kvfr::ScenariosFromText(scenarios, state.ScenariesText);
  TkvDynArray written;
  written.SetSkipEmpty(true);
  kvfr::WriteSocialValues(state, nullptr, written, 0);
  return written.GetNameValueText();
}

void Exercise(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString once = RoundTrip(text);
  if (RoundTrip(once) != once) std::abort();
}

}  // namespace fuzz_fr_social_inputs

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_fr_social_inputs::Exercise(data, size);
  return 0;
}
