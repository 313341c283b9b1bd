// Reads arbitrary bytes as the solver's device file: the parse ends with a result or the
// system's exception, its seconds stay inside a day and in order, every section has one
// record per second or none, and each critical time is one of the seconds.

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "models/field/fds/kv_fdsdevicefile.h"
#include "platform/sysutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TkvFDSResultParser parser{QString()};
  parser.CritT = 343.15;
  parser.CritO2 = 0.226;
  parser.CritCO2 = 0.11;
  parser.CritCO = 0.00116;
  parser.CritHCL = 2.3e-05;
  parser.FindOrAddPlot(QStringLiteral("drawn"))->CriticalDM = 0.5;
  bool ok = false;
  try {
    ok = parser.ParseData(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  } catch (const Exception&) {
    return 0;
  }
  if (!ok) return 0;
  if (parser.Seconds.empty() || parser.MinSecond < 0 || parser.MaxSecond - parser.MinSecond > kvFdsMaxSpanSeconds)
    abort();
  int previous = -1;
  for (const TkvFdsSecond& second : parser.Seconds) {
    if (second.Second <= previous || second.Second < parser.MinSecond || second.Second > parser.MaxSecond) abort();
    if (second.Values.size() != parser.Columns.size()) abort();
    previous = second.Second;
  }
  for (const auto& plot : parser.Plots) {
    if (!plot->Seconds.empty() && plot->Seconds.size() != parser.Seconds.size()) abort();
    for (size_t k = 0; k < plot->Seconds.size(); ++k)
      if (plot->Seconds[k].Second != parser.Seconds[k].Second) abort();
  }
  for (const TkvFdsCriticalOFP* record : parser.CriticalList) {
    if (record->Time.IsNull() || record->Time.Value() < parser.MinSecond || record->Time.Value() > parser.MaxSecond)
      abort();
  }
  if (parser.AllReached && !parser.MaxCriticalTime.IsNull() && parser.MaxCriticalTime.Value() > parser.MaxSecond)
    abort();
  return 0;
}
