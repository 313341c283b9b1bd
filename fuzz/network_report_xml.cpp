// Runs the network model's report-options reader on arbitrary text against a calculation
// of a few segments. Whatever it reads must write XML that reads back to the same options
// and the same chosen segments, and writes again to the same text.

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "models/network/u_rudoded_net_model.h"

namespace {

void add(Raraduru_net_model_calc& c, const char* id) {
  auto s = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
  s->id = QString::fromLatin1(id);
  c.append_segment(std::move(s));
}

void make(Raraduru_net_model_calc& c) {
  add(c, "0a1b2c3d-0000-4000-8000-00000000000a");
  add(c, "0A1B2C3D-0000-4000-8000-00000000000B");
  add(c, "0a1b2c3d-0000-4000-8000-00000000000c");
}

bool same(const _RARADURU_net_model_REPORT_FORMAT_& a, const _RARADURU_net_model_REPORT_FORMAT_& b) {
  return a.sectionNumber == b.sectionNumber && a.subSectionNumber == b.subSectionNumber && a.mark == b.mark &&
         a.fileFormat == b.fileFormat && a.tabNumber == b.tabNumber && a.timeInMinutes == b.timeInMinutes &&
         a.lastPlotType == b.lastPlotType && a.lastPlotProvider == b.lastPlotProvider &&
         a.printBlankPages == b.printBlankPages && a.showMethodicSection == b.showMethodicSection &&
         a.isPrintSchema == b.isPrintSchema && a.isPrintSertificate == b.isPrintSertificate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
  Raraduru_net_model_calc calc;
  make(calc);
  _RARADURU_net_model_REPORT_FORMAT_ first;
  calc.report_format_from_xml(text, first);
  if (first.provider_count != 0) std::abort();
  // as the editor does: every chosen segment is an entry to write
  first.provider_count = static_cast<int32_t>(first.lastPlotProvider.size() / 39);
  const QString xml = calc.report_format_to_xml(first);
  Raraduru_net_model_calc again;
  make(again);
  _RARADURU_net_model_REPORT_FORMAT_ second;
  again.report_format_from_xml(xml, second);
  if (!same(first, second)) std::abort();
  for (int32_t i = 0; i < calc.count(); ++i)
    if (calc.segment(i)->selected_for_report != again.segment(i)->selected_for_report) std::abort();
  second.provider_count = first.provider_count;
  if (again.report_format_to_xml(second) != xml) std::abort();
  return 0;
}
