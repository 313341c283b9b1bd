#pragma once
// Export of a grid to an office document. The exporters live with document output and
// register themselves at start-up; frames only know this interface.

#include <QString>

#include <functional>
#include <memory>

class TkvGridView;

class IkvGridExporter {
public:
  virtual ~IkvGridExporter() = default;
  virtual void SetTitle(const QString& title) = 0;
  // Writes the grid's visible columns and rows.
  virtual void ExportGrid(TkvGridView* grid) = 0;
};

enum TkvExportKind { kvekWord = 0, kvekExcel = 1 };

using TkvGridExporterFactory = std::function<std::unique_ptr<IkvGridExporter>()>;

// An empty factory unregisters the kind.
void SetKvGridExporterFactory(TkvExportKind kind, TkvGridExporterFactory factory);
bool HasKvGridExporter(TkvExportKind kind);
// Raises Exception when no exporter of that kind is registered.
std::unique_ptr<IkvGridExporter> CreateKvGridExporter(TkvExportKind kind);
