// Embedding fonts in PDF files: HarfBuzz subsets of three faces (Liberation Sans, Liberation
// Serif, DejaVu Sans), 500 glyphs each, cut from faces already open; and a whole one-page
// document that shows 500 characters in each face and saves it (glyph lookups, ToUnicode,
// widths and the three subsets); and a page of Chinese and private-use characters Liberation
// Sans lacks, which fontconfig finds another face for (or none). The faces are the system's
// own, found through fontconfig.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QString>

#include <memory>
#include <vector>

#include "docs/pdf/kv_pdfcanvas.h"
#include "docs/pdf/kv_pdfdocument.h"
#include "docs/pdf/kv_pdffont.h"
#include "docs/pdf/kv_pdffontface.h"
#include "docs/pdf/kv_pdffontlist.h"

namespace bench_pdf_fonts {

constexpr int kGlyphs = 500;
const char* const kFamilies[] = {"Liberation Sans", "Liberation Serif", "DejaVu Sans"};

// The first characters of the face from U+0021 on, as many as it has glyphs for.
QString CharactersOf(const TPDFFontFace& face, int count) {
  QString text;
  for (char32_t ch = 0x21; ch < 0xD800 && text.size() < count; ++ch)
    if (face.GlyphOf(ch)) text += QChar(static_cast<char16_t>(ch));
  return text;
}

void BM_SubsetThreeFaces(benchmark::State& state) {
  struct TFaceGlyphs {
    std::unique_ptr<TPDFFontFace> Face;
    std::vector<uint16_t> Glyphs;
    std::vector<char32_t> Characters;
  };
  std::vector<TFaceGlyphs> faces;
  for (const char* family : kFamilies) {
    TFaceGlyphs entry{TPDFFontFace::FindTrueType(QString::fromUtf8(family), false, false), {}, {}};
    if (!entry.Face) {
      state.SkipWithError("a face is missing");
      return;
    }
    for (QChar ch : CharactersOf(*entry.Face, kGlyphs)) {
      entry.Characters.push_back(ch.unicode());
      entry.Glyphs.push_back(entry.Face->GlyphOf(ch.unicode()));
    }
    faces.push_back(std::move(entry));
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const TFaceGlyphs& entry : faces) {
      const QByteArray program = entry.Face->Subset(entry.Glyphs, entry.Characters);
      bytes += program.size();
      benchmark::DoNotOptimize(program.constData());
    }
  }
  state.counters["subset_kB"] = benchmark::Counter(static_cast<double>(bytes) / 1024.0 / 3,
                                                   benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SubsetThreeFaces)->Unit(benchmark::kMillisecond);

void BM_SaveDocumentWithThreeFonts(benchmark::State& state) {
  TkvFontManager manager;
  int64_t bytes = 0;
  for (auto _ : state) {
    TkvPDFDocument document;
    document.Fonts()->SetFontManager(&manager);
    TPDFPage* page = document.AddPage();
    TPDFCanvas* canvas = page->Canvas();
    canvas->SetDirectMode();
    for (const char* family : kFamilies) {
      TkvLogFont logFont;
      logFont.FaceName = QString::fromUtf8(family);
      TPDFFont* font = document.Fonts()->FindOrCreate(&logFont);
      page->AddResourceObject("/Font", font);
      const QString text = font->Face() ? CharactersOf(*font->Face(), kGlyphs) : QString();
      for (qsizetype at = 0; at < text.size(); at += 50)
        canvas->WriteCommand("BT " + font->Name() + " 10 Tf 20 700 Td " + font->EncodeText(text.mid(at, 50)) +
                             " Tj ET");
    }
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    document.SaveToStream(&out);
    bytes += out.size();
  }
  state.counters["file_kB"] =
      benchmark::Counter(static_cast<double>(bytes) / 1024.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SaveDocumentWithThreeFonts)->Unit(benchmark::kMillisecond);

// 500 Chinese characters drawn from the face fontconfig finds for them, and 20 that no face
// has, each looked for once: the fallback search and the second subset.
void BM_SaveCharactersTheFaceLacks(benchmark::State& state) {
  TkvFontManager manager;
  QString text;
  for (char16_t ch = 0x4E00; ch < 0x4E00 + kGlyphs; ++ch) text += QChar(ch);
  for (char16_t ch = 0xE000; ch < 0xE000 + 20; ++ch) text += QChar(ch);
  for (auto _ : state) {
    TkvPDFDocument document;
    document.Fonts()->SetFontManager(&manager);
    TPDFPage* page = document.AddPage();
    TPDFCanvas* canvas = page->Canvas();
    canvas->SetDirectMode();
    TkvLogFont logFont;
    logFont.FaceName = QStringLiteral("Liberation Sans");
    TPDFFont* font = document.Fonts()->FindOrCreate(&logFont);
    page->AddResourceObject("/Font", font);
    for (qsizetype at = 0; at < text.size(); at += 50)
      canvas->WriteCommand("BT " + font->Name() + " 10 Tf 20 700 Td " + font->ShowText(text.mid(at, 50), 10, canvas) +
                           " ET");
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    document.SaveToStream(&out);
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_SaveCharactersTheFaceLacks)->Unit(benchmark::kMillisecond);

}  // namespace bench_pdf_fonts
