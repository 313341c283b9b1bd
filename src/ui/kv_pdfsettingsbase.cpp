#include "ui/kv_pdfsettingsbase.h"

const QList<TkvPaperFormat>& KvPDFPaperFormats() {
  static const QList<TkvPaperFormat> formats = {
      {"A0", 841, 1189}, {"A1", 594, 841}, {"A2", 420, 594}, {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210},
  };
  return formats;
}

const TkvPaperFormat* KvFindPaperFormat(const QByteArray& name) {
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
