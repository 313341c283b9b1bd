// Reads arbitrary bytes as the item stream of a plot's persons, each with its results'
// item stream inside. A count that the bytes left cannot hold is refused before anything
// is made; a stream that reads is written again, and that must read and write back to the
// same bytes.

#include <cstdint>
#include <cstdlib>

#include "eteit_fuzz_model.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"

namespace {

T_kv_PeopleTable* NewPlotPeople(TkvEteItModel& model) {
  auto* plot = static_cast<T_kv_EteItPlot*>(model.Plots->AddItem(false));
  plot->SetName(QStringLiteral("7"));
  plot->set_peoples_manually = true;
  return plot->GetPeople();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TkvEteItModel first;
  T_kv_PeopleTable* people = NewPlotPeople(first);
  if (!kvfuzz::EteItRead(input, [&](QIODevice* stream) { people->LoadItems(stream); }))
    return 0;
  const QByteArray written = kvfuzz::EteItWritten([&](QIODevice* out) { people->SaveToStream(out); });
  TkvEteItModel second;
  T_kv_PeopleTable* again = NewPlotPeople(second);
  if (!kvfuzz::EteItRead(written, [&](QIODevice* stream) { again->LoadItems(stream); }) ||
      again->GetCount() != people->GetCount())
    abort();
  if (kvfuzz::EteItWritten([&](QIODevice* out) { again->SaveToStream(out); }) != written)
    abort();
  return 0;
}
