/*
 * Turns a paper format, orientation and resolution into a pixel size and draws a scene at that
 * size. The setters settle either a table row in FCurrent or a custom size; GetImageWidth and
 * GetImageHeight derive the pixels from these on each call, and RenderScene hands them to
 * KvDrawSceneTo, which checks them before the scene draws.
 */
#include "graphics/objects/opengl/kv_oglschemeprinter.h"

#include <QImage>

#include "graphics/engine/kv_scene.h"
#include "graphics/objects/opengl/kv_oglpbuffer.h"
#include "platform/sysutils.h"

const TkvSchemePaperFormat* KvSchemePaperFormats() {
  static const TkvSchemePaperFormat formats[] = {
      {0, "Произвольный", 0, 0}, {1, "A0", 841, 1189}, {2, "A1", 594, 841}, {3, "A2", 420, 594},
      {4, "A3", 297, 420},        {5, "A4", 210, 297},  {6, "A5", 148, 210}, {-1, "", 0, 0},
  };
  return formats;
}

// FPaperFormat starts at -1, so this first call gets past the equality check and fills FCurrent.
TkvSchemePrinter::TkvSchemePrinter(QObject* owner) : QObject(owner) { SetPaperFormat(DefaultFormat); }

void TkvSchemePrinter::SetPaperFormat(qint32 index) {
  if (index == FPaperFormat) return;
  FPaperFormat = index;
  FCurrent = TkvSchemePaperFormat();
  for (const TkvSchemePaperFormat* row = KvSchemePaperFormats(); row->Index != -1; ++row)
    if (row->Index == index) FCurrent = *row;
}

void TkvSchemePrinter::SetDotsPerMM(qint32 dots) { FDotsPerMM = qBound(1, dots, 10); }

qint32 TkvSchemePrinter::GetImageWidth() const {
  if (FPaperFormat == 0) return FCustomWidth;
  // A4 at the default 4 dots gives 210 * 4 = 840, or 297 * 4 = 1188 in landscape.
  return (FLandscape ? FCurrent.Height : FCurrent.Width) * FDotsPerMM;
}

qint32 TkvSchemePrinter::GetImageHeight() const {
  if (FPaperFormat == 0) return FCustomHeight;
  return (FLandscape ? FCurrent.Width : FCurrent.Height) * FDotsPerMM;
}

void TkvSchemePrinter::SetImageWidth(qint32 width) {
  // Compared with the effective width, so writing back 840 on A4 keeps the paper format.
  if (width == GetImageWidth()) return;
  FCustomWidth = width;
  // the row follows the index, so a caption shown is the custom one
  SetPaperFormat(0);
}

void TkvSchemePrinter::SetImageHeight(qint32 height) {
  if (height == GetImageHeight()) return;
  FCustomHeight = height;
  SetPaperFormat(0);
}

void TkvSchemePrinter::RenderScene(TkvScene* scene, QImage& bitmap) const {
  KvDrawSceneTo(scene, bitmap, GetImageWidth(), GetImageHeight());
}

void KvDrawSceneTo(TkvScene* scene, QImage& bitmap, qint32 width, qint32 height) {
  if (width == 0 && height == 0) {
    QImage picture;
    scene->DrawTo(picture);
    bitmap = picture;
    return;
  }
  // a QImage with a side of 0 is a null one, which DrawTo would take for "the viewport"
  if (width < 1 || height < 1)
    throw Exception(Format(QString::fromUtf8(KV_PBUFFER_ERR_EMPTY_SIZE), {width, height}));
  // Drawn into a local picture, so an exception here or in DrawTo leaves the caller's bitmap as it
  // was.
  QImage picture(width, height, QImage::Format_RGB888);
  if (picture.isNull())
    throw Exception(QStringLiteral("Недостаточно памяти для изображения %1 x %2 точек.").arg(width).arg(height));
  scene->DrawTo(picture);
  bitmap = picture;
}
