/*
 * Finds a document's font by comparing descriptions, and on a miss realises font data through the
 * manager and wraps it in a new font object added to the list.
 */
#include "docs/pdf/kv_pdffontlist.h"

#include "docs/pdf/kv_pdffont.h"
#include "docs/pdf/kv_pdfvalues.h"
#include "graphics/engine/kv_fontdata.h"
#include "platform/sysutils.h"

TPDFFont* TPDFFontList::Items(int index) const {
  if (index < 0 || index >= Count()) throw PDFExceptionInvalidIndex(index);
  return FFonts[static_cast<size_t>(index)];
}

TkvFontManager* TPDFFontList::GetFontManager() const { return FFontManager ? FFontManager : AppFontManager(); }

TPDFFont* TPDFFontList::FindOrCreate(const TkvLogFont* logFont) {
  // Without a description nothing can match, so such a call goes on to make a font.
  if (logFont) {
    for (TPDFFont* font : FFonts)
      if (font->FontData() && font->FontData()->Equals(*logFont)) return font;
  }
  if (!FObjects) throw Exception(QStringLiteral("Список шрифтов не связан с объектами PDF документа"));
  TkvFontData* data = GetFontManager()->GetFontData(nullptr, logFont);
  if (!data) return nullptr;
  auto* font = new TPDFFont(FObjects);
  // Count is read before the font is added, so the first one is /F1.
  font->SetName("/F" + QByteArray::number(Count() + 1));
  try {
    font->SetFontData(data);
  } catch (...) {
    data->Release();
    delete font;
    throw;
  }
  // the font holds its own count now
  data->Release();
  FFonts.push_back(font);
  return font;
}
