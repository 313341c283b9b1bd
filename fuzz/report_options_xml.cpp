// Reads arbitrary bytes as the options text of a report order. Options that load are
// written again: reading that text must give the same options.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "calc/kv_reportorders.h"
#include "platform/sysutils.h"

namespace fuzz_report_options_xml {

struct Options {
  QString Format, Section, Object;
  bool Certificate, Methodic;
  bool operator==(const Options&) const = default;
};

Options OptionsOf(const TkvReport& report) {
  return {report.FileFormat, report.SectionNumber, report.NameObject, report.Certificate.Value(),
          report.MethodicSection.Value()};
}

}  // namespace fuzz_report_options_xml

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz_report_options_xml;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TkvReport report;
  try {
    report.SetRequestXML(text);
  } catch (const Exception&) {
    return 0;
  }
  const Options first = OptionsOf(report);
  const QString written = report.GetRequestXML();
  TkvReport again;
  try {
    again.SetRequestXML(written);
  } catch (const Exception&) {
    abort();  // our own text must always read
  }
  if (!(OptionsOf(again) == first) || again.GetRequestXML() != written)
    abort();
  return 0;
}
