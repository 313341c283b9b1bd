#pragma once
// Report options of the network models as the XML the report server reads, on the common
// options engine (element tables per model). Texts are escaped on writing and decoded on
// reading, so "&", "<" or "</mark>" in a value cannot break or cut the text.

#include <QString>

struct _RARADURU_net_model_REPORT_FORMAT_;
struct _RARADURU_NET_MS_MODEL_REPORT_FORMAT_;
class Raraduru_net_model_calc;

namespace kv_net_report {
void set_defaults(_RARADURU_net_model_REPORT_FORMAT_& format);
QString to_xml(const _RARADURU_net_model_REPORT_FORMAT_& format);
// Defaults first; stops at the first value that does not convert. The chosen segments are
// those of `calc` whose id occurs in the stored list; they are marked for the report.
void from_xml(const QString& xml, _RARADURU_net_model_REPORT_FORMAT_& format, Raraduru_net_model_calc& calc);

void set_defaults(_RARADURU_NET_MS_MODEL_REPORT_FORMAT_& format);
QString to_xml(const _RARADURU_NET_MS_MODEL_REPORT_FORMAT_& format);
void from_xml(const QString& xml, _RARADURU_NET_MS_MODEL_REPORT_FORMAT_& format);
}  // namespace kv_net_report
