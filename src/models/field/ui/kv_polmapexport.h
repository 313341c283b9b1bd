#pragma once
// The field-model plan written to a PDF page or a JPEG picture.

#include <QString>

#include <functional>

class TkvPDFSceneSettings;
class TkvPolMap;
class TkvScene;
class TkvSchemePrinter;

// One page: the underlays and free graphics in the optional-content group "Images", the
// objects of the current floor in "PolData". editSettings false: nothing is written.
// Without a drawing raises.
void KvPolExportToPdf(TkvPolMap* drawing, const QString& fileName,
                      const std::function<bool(TkvPDFSceneSettings*)>& editSettings);
// The scene at the printer's pixel size; an existing file stays as it was when the write fails.
void KvPolExportToJpeg(TkvScene* scene, const QString& fileName,
                       const std::function<bool(TkvSchemePrinter*)>& editSettings);
