/*
 * Exports the plot map to a JPEG or PDF file. The file name and the settings come from callbacks
 * that InstallExportDialogs fills with the real dialogs; an unset callback acts like a cancelled
 * dialog, and the export ends without writing. The whole-map action picks the format from the file
 * name, while the current-view action writes JPEG whatever the name says.
 */
#include "models/evacuation/mapedit/kv_plotsmapexport.h"

#include "core/kv_application.h"
#include "docs/kv_pdffilescene.h"
#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/objects/gui/kv_fr_mapprintsettings.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "graphics/objects/opengl/kv_oglschemeprinter.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "ui/kv_filedialog.h"
#include "ui/kv_fr_objecteditpdf.h"

#include <QAction>
#include <QFileInfo>
#include <QImage>

// "Plan.PDF" passes, "plan.pdf.jpg" does not.
bool KvPlotsMapIsPDFName(const QString& fileName) {
  return QFileInfo(fileName).fileName().toLower().endsWith(QLatin1String(".pdf"));
}

void Tfr_kv_PlotsMapEdit::InstallExportDialogs() {
  OnAskSaveFileName = [this](bool jpegOnly) {
    const QString jpeg = QStringLiteral("Изображение JPEG  (*.jpg)");
    // PDF is not offered here because the caller that passes true can only write a JPEG.
    if (jpegOnly) return KvAskSaveFileName(this, {jpeg}, QStringLiteral("SaveMapPictureDialog"));
    return KvAskSaveFileName(this, {QStringLiteral("Файл PDF (*.pdf)"), jpeg}, QStringLiteral("SaveMapDialog"));
  };
  OnEditPrintSettings = [](TkvSchemePrinter* printer) { return EditMapPrintSettings(QString(), printer); };
  OnEditPDFSettings = [](TkvPDFSceneSettings* settings) {
    return ShowPDFExportSettings(QStringLiteral("Параметры сохранения в PDF"), settings);
  };
}

void Tfr_kv_PlotsMapEdit::ActSaveMapToJPGExecute() {
  if (!Tfr_kv_MapView::GetMap()) return;
  const QString fileName = OnAskSaveFileName ? OnAskSaveFileName(false) : QString();
  if (fileName.isEmpty()) return;
  if (KvPlotsMapIsPDFName(fileName))
    SaveMapToPDF(fileName);
  else
    SaveMapToJPG(fileName);
}

void Tfr_kv_PlotsMapEdit::ActSaveCurrentDisplayToJPGExecute() {
  Record(ActSaveCurrentDisplayToJPG);
  if (!Tfr_kv_MapView::GetMap()) return;
  const QString fileName = OnAskSaveFileName ? OnAskSaveFileName(true) : QString();
  if (fileName.isEmpty()) return;
  GetScene()->SaveCurrentViewToJPG(fileName);
}

void Tfr_kv_PlotsMapEdit::SaveMapToJPG(const QString& fileName) {
  Record(ActSaveMapToJPG);
  // The dialog edits this local printer, so it has to run before RenderScene uses the settings.
  TkvSchemePrinter printer(this);
  if (!OnEditPrintSettings || !OnEditPrintSettings(&printer)) return;
  QImage bitmap;
  {
    TkvCursorScope cursor;
    printer.RenderScene(GetScene(), bitmap);
    // beside the file and renamed onto it: a failed write leaves the old file as it was
    KvSaveImageToJPG(bitmap, fileName);
  }
}

void Tfr_kv_PlotsMapEdit::SaveMapToPDF(const QString& fileName) {
  CheckMap(false, true);
  T_kv_PlotsLayer* floor = GetActiveLayer();
  TkvPDFDocument document;
  TPDFPage* page = document.AddPage();
  TkvPDFFileScene scene;
  // The settings must be in the scene before anything is drawn through it. Returning here drops
  // the document unsaved.
  if (!OnEditPDFSettings || !OnEditPDFSettings(scene.GetExportSettings())) return;
  TkvCursorScope cursor;
  scene.DrawToPage(page, floor);
  TPDFCanvas* canvas = page->Canvas();
  TkvGraphicObject* underlays = floor->GetUnderlayGroup();
  // What is drawn between AddLayer and its PopContainer belongs to that layer, so the two calls
  // must stay paired. Without underlays the layer is still created, but empty.
  canvas->AddLayer(QStringLiteral("Images"), true);
  if (underlays) underlays->Draw(&scene);
  canvas->PopContainer();
  canvas->AddLayer(QStringLiteral("EvacTime"), true);
  for (int i = 0; i < floor->GetChildCount(); ++i) {
    TkvGraphicObject* child = floor->GetChild(i);
    // The underlay group went into "Images" above; drawing it again here would put it in both
    // layers.
    if (child != underlays) child->Draw(&scene);
  }
  canvas->PopContainer();
  document.SaveToFile(fileName);
}
