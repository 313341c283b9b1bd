/*
 * Keeps one exporter factory for Word and one for Excel, so frames can set, test or call them
 * without knowing the exporter's class.
 */
#include "ui/kv_exportintf.h"

#include "platform/sysutils.h"

namespace kv_exportintf_impl {
// Any kind but kvekExcel lands in slot 0.
static TkvGridExporterFactory& Factory(TkvExportKind kind) {
  static TkvGridExporterFactory factories[2];
  return factories[kind == kvekExcel ? 1 : 0];
}
}  // namespace kv_exportintf_impl

void SetKvGridExporterFactory(TkvExportKind kind, TkvGridExporterFactory factory) {
  kv_exportintf_impl::Factory(kind) = std::move(factory);
}

bool HasKvGridExporter(TkvExportKind kind) { return static_cast<bool>(kv_exportintf_impl::Factory(kind)); }

std::unique_ptr<IkvGridExporter> CreateKvGridExporter(TkvExportKind kind) {
  auto& factory = kv_exportintf_impl::Factory(kind);
  // A factory that returns null ends in the same exception as an unset one.
  std::unique_ptr<IkvGridExporter> exporter = factory ? factory() : nullptr;
  if (!exporter)
    throw Exception(kind == kvekExcel ? QStringLiteral("Экспорт в Excel недоступен")
                                      : QStringLiteral("Экспорт в Word недоступен"));
  return exporter;
}
