/*
 * Writes the plan to a PDF page with two optional layers, or renders a scene into a JPEG picture.
 * Both functions raise on a null source, then let the callback fill in the settings before any
 * drawing starts. The PDF is composed in memory and reaches the disk only at the end, once both
 * layer containers have been closed.
 */
#include "models/field/ui/kv_polmapexport.h"

#include "core/kv_application.h"
#include "docs/kv_pdffilescene.h"
#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "graphics/engine/kv_drawparams.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_mapview.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "models/field/drawing/kv_polmap.h"
#include "platform/sysutils.h"

#include <QImage>

void KvPolExportToPdf(TkvPolMap* drawing, const QString& fileName,
                      const std::function<bool(TkvPDFSceneSettings*)>& editSettings) {
  if (!drawing) throw Exception(QString::fromUtf8(KvMapViewErrNoMap));
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  TPDFCanvas* canvas = page->Canvas();
  canvas->SetDirectMode();
  TkvPDFFileScene scene;
  // An empty callback counts as a refusal, the same as one that answers false.
  if (!editSettings || !editSettings(scene.GetExportSettings())) return;
  TkvCursorScope cursor;
  // Installed before DrawToPage, so that the drawing's own ExportFilter is in force for the page
  // and for both layers.
  scene.GetDrawParams()->SetDefaultCanDraw([drawing](TkvScene* target, TkvGraphicObject* object, bool& allow) {
    drawing->ExportFilter(target, object, allow);
  });
  scene.DrawToPage(page, drawing);
  TkvGraphicObject* common = drawing->GetCommonLayer();
  canvas->AddLayer(QStringLiteral("Images"), true);
  if (common) common->Draw(&scene);
  canvas->PopContainer();
  canvas->AddLayer(QStringLiteral("PolData"), true);
  // the floor legend and other non-layer children stay off paper
  for (int i = 0; i < drawing->GetChildCount(); ++i) {
    TkvGraphicObject* child = drawing->GetChild(i);
    // The common layer was already drawn under "Images" and is skipped here, or it would appear
    // twice.
    if (child != common && dynamic_cast<TkvLayer*>(child)) child->Draw(&scene);
  }
  canvas->PopContainer();
  document.SaveToFile(fileName);
}

void KvPolExportToJpeg(TkvScene* scene, const QString& fileName,
                       const std::function<bool(TkvSchemePrinter*)>& editSettings) {
  if (!scene) throw Exception(QString::fromUtf8(KvMapViewErrNoMap));
  TkvSchemePrinter printer;
  if (!editSettings || !editSettings(&printer)) return;
  TkvCursorScope cursor;
  QImage bitmap;
  printer.RenderScene(scene, bitmap);
  // written beside the target and renamed onto it: a failed write keeps the old file
  KvSaveImageToJPG(bitmap, fileName);
}
