/*
 * Builds the list of paper formats from the PDF writer's table on first use and finds its records
 * by name.
 */
#include "ui/kv_pdfsettingsbase.h"

#include "docs/pdf/kv_pdfdocument.h"

const QList<TkvPaperFormat>& KvPDFPaperFormats() {
  static const QList<TkvPaperFormat> formats = [] {
    QList<TkvPaperFormat> list;
    for (const TPDFPaperFormat& f : PDFPaperFormats) list.append({QByteArray(f.Name), f.Width, f.Height});
    return list;
  }();
  return formats;
}

const TkvPaperFormat* KvFindPaperFormat(const QByteArray& name) {
  // Names compare byte for byte: "a0" does not find "A0".
  for (const TkvPaperFormat& f : KvPDFPaperFormats())
    if (f.Name == name) return &f;
  return nullptr;
}

TkvPDFSceneSettings::TkvPDFSceneSettings(QObject* parent) : QObject(parent), PaperFormat(KvPDFPaperFormats()[0]) {
  Margins.SetLeft(5);
  Margins.SetRight(5);
  Margins.SetTop(5);
  Margins.SetBottom(5);
}
