// The legacy button bars draw their icons as characters: each must have a face that holds
// it, or the bar shows empty boxes.

#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include "support/kv_test_env.h"

namespace legacy_icon_glyphs_test {

// The characters the bar's table names as icons, read from the source itself so that a new
// icon is checked too.
QStringList IconCharacters() {
  QFile source(kvtest::SourceDir() + QStringLiteral("/src/models/legacy/gui/u_fr_sb_control.cpp"));
  if (!source.open(QIODevice::ReadOnly)) return {};
  const QString text = QString::fromUtf8(source.readAll());
  QStringList found;
  static const QRegularExpression glyph(QStringLiteral("\"[^\"]*\", u\"([^\"]+)\", qRgb"));
  for (auto it = glyph.globalMatch(text); it.hasNext();) found << it.next().captured(1);
  return found;
}

// Families fontconfig offers for a character (the tests' own configuration, as installed).
QStringList FacesWith(char32_t character) {
  FcCharSet* set = FcCharSetCreate();
  FcCharSetAddChar(set, character);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddCharSet(pattern, FC_CHARSET, set);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  QStringList families;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
      families << QString::fromUtf8(reinterpret_cast<const char*>(family));
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcCharSetDestroy(set);
  return families;
}

TEST(LegacyIconGlyphs, EveryIconCharacterHasAFace) {
  const QStringList characters = IconCharacters();
  ASSERT_GE(characters.size(), 15) << "the bar's table was not found";
  for (const QString& symbol : characters) {
    for (char32_t c : symbol.toUcs4()) {
      SCOPED_TRACE(QStringLiteral("%1 U+%2").arg(symbol).arg(uint(c), 4, 16, QLatin1Char('0')).toStdString());
      EXPECT_FALSE(FacesWith(c).isEmpty()) << "no installed face has it";
      // and Qt draws it from a real glyph of some face, not the missing-glyph box
      QFont font(QStringLiteral("DejaVu Sans"));
      font.setPixelSize(14);
      font.setBold(true);
      QTextLayout layout(symbol, font);
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      const QList<QGlyphRun> runs = layout.glyphRuns();
      ASSERT_FALSE(runs.isEmpty());
      for (const QGlyphRun& run : runs)
        for (quint32 index : run.glyphIndexes()) EXPECT_NE(index, 0u) << "drawn from " << run.rawFont().familyName().toStdString();
    }
  }
}

}  // namespace legacy_icon_glyphs_test
