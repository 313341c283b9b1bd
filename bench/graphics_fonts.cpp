// Measuring text widths with the engine's font data: 100,000 mixed Cyrillic and Latin
// texts of 40 characters, warm (ranges and widths already read) and cold (a new manager
// and font data each iteration, so the face is opened and every range read afresh). The
// first-text case shows what realising a font costs before the first width comes back.
// fontconfig is pinned to the tests' Liberation Sans so figures compare across machines.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <vector>

#include "graphics/engine/kv_fontdata.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_textcalcdriver.h"
#include "graphics/engine/kv_textlayout.h"

namespace bench_graphics_fonts {

constexpr int KTextCount = 100000;
constexpr int KTextLength = 40;

// The tests' fonts.conf: under KV_TEST_SOURCE_DIR, else in the checkout above the program
// (the unity build leaves __FILE__ relative).
QString PinnedFontsConf() {
  const QString tail = QStringLiteral("tests/graphics/engine/fonts/fonts.conf");
  const QString given = qEnvironmentVariable("KV_TEST_SOURCE_DIR");
  if (!given.isEmpty()) return QDir(given).filePath(tail);
  for (QDir dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); dir.cdUp();) {
    if (QFileInfo::exists(dir.filePath(tail))) return dir.filePath(tail);
  }
  return {};
}

// False when the pinned configuration is missing: figures would not compare.
bool PinFonts() {
  static const bool pinned = [] {
    const QString conf = PinnedFontsConf();
    if (!QFileInfo::exists(conf)) return false;
    qputenv("FONTCONFIG_FILE", conf.toLocal8Bit());
    return FcInitReinitialize() == FcTrue;
  }();
  return pinned;
}

// Words of both scripts joined by spaces and punctuation, cut to 40 characters.
const std::vector<QString>& Texts() {
  static const std::vector<QString> texts = [] {
    const QString words[] = {QStringLiteral("Пожарная"), QStringLiteral("безопасность"), QStringLiteral("здания"),
                             QStringLiteral("эвакуация"), QStringLiteral("выход"), QStringLiteral("Room"),
                             QStringLiteral("level"), QStringLiteral("Exit"), QStringLiteral("zone"),
                             QStringLiteral("№12,"), QStringLiteral("(B-3)"), QStringLiteral("лестница")};
    std::vector<QString> made;
    made.reserve(KTextCount);
    uint32_t seed = 12345;
    for (int i = 0; i < KTextCount; ++i) {
      QString text;
      while (text.size() < KTextLength) {
        seed = seed * 1664525u + 1013904223u;
        text += words[(seed >> 16) % 12] + QLatin1Char(' ');
      }
      made.push_back(text.left(KTextLength));
    }
    return made;
  }();
  return texts;
}

// Font data of the default face from the manager, counted by the cache alone.
TkvFontData* DefaultFace(TkvFontManager& manager) {
  TkvLogFont description;
  description.FaceName = manager.GetDefaultFace();
  TkvFontData* data = manager.GetFontData(nullptr, &description);
  data->Release();
  return data;
}

double MeasureAll(TkvFontData* data) {
  double total = 0;
  for (const QString& text : Texts()) total += data->MeasureWidth(text, true);
  return total;
}

void BM_MeasureWidthWarm(benchmark::State& state) {
  if (!PinFonts()) return state.SkipWithError("tests/graphics/engine/fonts/fonts.conf not found");
  TkvFontManager manager;
  TkvFontData* data = DefaultFace(manager);
  MeasureAll(data);
  for (auto _ : state) benchmark::DoNotOptimize(MeasureAll(data));
  state.SetItemsProcessed(state.iterations() * KTextCount * KTextLength);
}
BENCHMARK(BM_MeasureWidthWarm)->Unit(benchmark::kMillisecond);

void BM_MeasureWidthCold(benchmark::State& state) {
  if (!PinFonts()) return state.SkipWithError("tests/graphics/engine/fonts/fonts.conf not found");
  Texts();
  for (auto _ : state) {
    TkvFontManager manager;
    benchmark::DoNotOptimize(MeasureAll(DefaultFace(manager)));
  }
  state.SetItemsProcessed(state.iterations() * KTextCount * KTextLength);
}
BENCHMARK(BM_MeasureWidthCold)->Unit(benchmark::kMillisecond);

void BM_FirstTextOfNewFont(benchmark::State& state) {
  if (!PinFonts()) return state.SkipWithError("tests/graphics/engine/fonts/fonts.conf not found");
  const QString& text = Texts().front();
  for (auto _ : state) {
    TkvFontManager manager;
    benchmark::DoNotOptimize(DefaultFace(manager)->MeasureWidth(text, true));
  }
  state.SetItemsProcessed(state.iterations() * KTextLength);
}
BENCHMARK(BM_FirstTextOfNewFont)->Unit(benchmark::kMicrosecond);

// Laying out a wrapped paragraph of 1,000 words with the font driver, as a multi-line
// text object does on every change: bottom-up, centred, in a box 300 units wide.
void BM_LayoutParagraph(benchmark::State& state) {
  if (!PinFonts()) return state.SkipWithError("tests/graphics/engine/fonts/fonts.conf not found");
  static const bool installed = [] {
    InstallAppFontManager(new TkvFontManager());
    return true;
  }();
  (void)installed;
  QString paragraph;
  for (int i = 0; paragraph.count(QLatin1Char(' ')) < 1000; ++i) paragraph += Texts()[size_t(i)].trimmed() + QLatin1Char(' ');
  TkvFont font;
  font.SetHeight(10);
  TkvTextCalcDriverFont driver(&font);
  TkvTextArea area;
  area.SetBounds({300, 0});
  area.SetWordWrap(true);
  area.SetHAlign(1);
  area.SetBottomUp(true);
  area.SetText(paragraph);
  area.SetDriver(&driver);
  for (auto _ : state) {
    area.Layout();
    benchmark::DoNotOptimize(area.GetLineCount());
  }
  state.counters["rows"] = area.GetLineCount();
  state.SetItemsProcessed(state.iterations() * paragraph.size());
  area.SetDriver(nullptr);
}
BENCHMARK(BM_LayoutParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace bench_graphics_fonts
