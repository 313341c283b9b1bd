// Runs the multi-stream model's report-options reader on arbitrary text: the options it
// reads must write XML that reads back to the same options and writes the same text.

#include <QString>

#include <cstdint>
#include <cstdlib>

#include "models/network/u_rudoded_net_ms_model.h"

namespace {

bool same(const _RARADURU_NET_MS_MODEL_REPORT_FORMAT_& a, const _RARADURU_NET_MS_MODEL_REPORT_FORMAT_& b) {
  return a.sectionNumber == b.sectionNumber && a.subSectionNumber == b.subSectionNumber && a.mark == b.mark &&
         a.fileFormat == b.fileFormat && a.tabNumber == b.tabNumber && a.timeInMinutes == b.timeInMinutes &&
         a.printBlankPages == b.printBlankPages && a.showMethodicSection == b.showMethodicSection &&
         a.isPrintSchema == b.isPrintSchema && a.isPrintStreamsTable == b.isPrintStreamsTable &&
         a.lastPlotType == b.lastPlotType;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  const Raraduru_net_ms_model_calc calc;
  _RARADURU_NET_MS_MODEL_REPORT_FORMAT_ first;
  calc.report_format_from_xml(text, first);
  const QString xml = calc.report_format_to_xml(first);
  _RARADURU_NET_MS_MODEL_REPORT_FORMAT_ second;
  calc.report_format_from_xml(xml, second);
  if (!same(first, second)) std::abort();
  if (calc.report_format_to_xml(second) != xml) std::abort();
  return 0;
}
