/*
 * Checks font measuring from the face tables up to aligned drawing positions. A font manager hands
 * out font data, the font data opens the device font and a character map, the map splits text into
 * runs by character range, and a size calculator adds up the advances and extents of those runs.
 * Raw results are in a 1000-unit em; the font data's scale times the font height turns them into
 * drawing units. Expected values come from fontTools, from the test font files or from arithmetic
 * in the tests. Looking up a range changes its use count and possibly its place in the map, so
 * tests that look at range order depend on the order of their calls.
 */
#include "graphics/engine/kv_fontdata.h"

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_textcalcdriver.h"
#include "kv_fonts_testutil.h"
#include "support/kv_test_errors.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kv_fontdata_test {

using kvtest::ErrorOf;

// Cyrillic, then a comma, a space and Latin, so measuring it crosses from one character range to
// another. The first six characters are the Cyrillic word alone, which the prefix check of the
// calc driver relies on.
const QString KSample = QStringLiteral("Привет, World");

// Reads the face's own tables with fontTools, apart from our code: the advances of the text
// summed per glyph at the 1000-unit em, the Windows ascent and descent, the font box, the
// black box of "H", and the run of consecutive 16-bit codes holding each of the codes.
const char* const KReferenceScript = R"(
import math, sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
text = sys.argv[2]
s = 1000.0 / f['head'].unitsPerEm
def r(v): return int(math.copysign(math.floor(abs(v * s) + 0.5), v))
cmap = f.getBestCmap()
hmtx = f['hmtx']
print('width', sum(r(hmtx[cmap[ord(c)]][0]) for c in text))
os2 = f['OS/2']; hhea = f['hhea']; head = f['head']
print('ascent', r(os2.usWinAscent))
print('descent', r(os2.usWinDescent))
print('extlead', max(0, r(hhea.lineGap - ((os2.usWinAscent + os2.usWinDescent) - (hhea.ascent - hhea.descent)))))
print('avgwidth', r(os2.xAvgCharWidth))
print('box', r(head.xMin), r(head.yMax), r(head.xMax), r(head.yMin))
g = f['glyf'][cmap[ord('H')]]
print('H', math.ceil(g.xMax * s) - math.floor(g.xMin * s), math.ceil(g.yMax * s) - math.floor(g.yMin * s),
      math.floor(g.xMin * s), math.ceil(g.yMax * s), r(hmtx[cmap[ord('H')]][0]))
codes = sorted(c for c in cmap if c <= 0xFFFF)
runs = []
for c in codes:
    if runs and c == runs[-1][0] + runs[-1][1]: runs[-1][1] += 1
    else: runs.append([c, 1])
print('rangecount', len(runs))
for arg in sys.argv[3:]:
    code = int(arg)
    hit = [run for run in runs if run[0] <= code < run[0] + run[1]]
    print('range', code, *(hit[0] if hit else [-1, 0]))
)";

// What fontTools says, by key; empty when python3 with fontTools cannot run.
QMap<QString, QStringList> ReadReference(const QString& file, const QString& text, const QList<int>& codes) {
  // With "-c" Python sets sys.argv[0] to "-c" itself, so the script finds the file at argv[1], the
  // text at argv[2] and the codes from argv[3] on. Changing the order here means changing the
  // script too.
  QStringList args{QStringLiteral("-c"), QString::fromUtf8(KReferenceScript), file, text};
  for (int code : codes) args << QString::number(code);
  // Debian's python3 carries python3-fonttools
  const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
  QProcess process;
  process.start(python, args);
  QMap<QString, QStringList> result;
  // A failed start, a run longer than 60 seconds and a script exception (non-zero exit code) all
  // end in the same empty map, so callers need to test only isEmpty().
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return result;
  for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    QStringList words = line.split(QLatin1Char(' '));
    QString key = words.takeFirst();
    // The script prints one "range" line per code, and insert() replaces an equal key, so the code
    // joins the key: "range 65 32 95" is stored as "range 65" with the words 32 and 95. Without
    // this just the last range line would survive.
    if (key == QLatin1String("range")) key += QLatin1Char(' ') + words.takeFirst();
    result.insert(key, words);
  }
  return result;
}

// Font data of a manager of its own, so use counts and ranges start fresh.
class TFreshManager : public TkvFontManager {};

class FontDataTest : public ::testing::Test {
protected:
  void SetUp() override { kvtest::EnsureTestFontManager(); }

  // The returned pointer is borrowed: the reference taken by GetFontData is already given back, so
  // a test must not release it again.
  TkvFontData* Data(const QString& face, TkvFontStyles style = 0) {
    TkvLogFont description;
    description.FaceName = face;
    description.Style = style;
    TkvFontData* data = FManager.GetFontData(nullptr, &description);
    data->Release();  // the cache's count keeps it until the manager goes
    return data;
  }

  TFreshManager FManager;
};

TEST(FloatRectTest, Operations) {
  TkvRectF r;
  // The order is left, top, right, bottom, with top above bottom. Right lies left of Left here,
  // yet the width is the distance 4, not -4.
  r.Set(1, 5, -3, 2);
  EXPECT_FLOAT_EQ(r.Width(), 4);
  EXPECT_FLOAT_EQ(r.Height(), 3);
  r.Move(1, -1);
  EXPECT_FLOAT_EQ(r.Left, 2);
  EXPECT_FLOAT_EQ(r.Top, 4);
  EXPECT_FLOAT_EQ(r.Right, -2);
  EXPECT_FLOAT_EQ(r.Bottom, 1);
  // All four edges are scaled, from 2, 4, -2, 1 to 4, 8, -4, 2, which gives the width 8 here and
  // the top 8 that the copy still holds after Clear().
  r.Multiply(2);
  EXPECT_FLOAT_EQ(r.Width(), 8);
  TkvRectF copy = r;
  r.Clear();
  EXPECT_EQ(r.Right, 0);
  EXPECT_FLOAT_EQ(copy.Top, 8);
}

TEST_F(FontDataTest, MetricsMatchTheFaceTables) {
  TkvFontData* data = Data(QStringLiteral("Tahoma"));
  // Comes before GetFontFile() because asking for the handle makes the device font; until then the
  // file name is empty, as the "Lazy" test shows.
  ASSERT_NE(data->GetHFont(), nullptr);
  const QString file = data->GetFontFile();
  EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("LiberationSans-Regular.ttf"));
  const QList<int> codes{'A', 0x416 /* Ж */, 0xA0, 0x3D0, 0x20AC /* € */, 0x10};
  const auto ref = ReadReference(file, KSample, codes);
  // On CI a missing fontTools must fail, since a skip there would drop the whole comparison
  // unnoticed; on a developer's machine it only skips.
  if (ref.isEmpty()) {
    if (kvtest::IsCI()) FAIL() << "python3 with fontTools did not run";
    GTEST_SKIP() << "python3 with fontTools is not installed";
  }

  TkvRectF rect;
  ASSERT_TRUE(data->MeasureText(KSample, rect, false));
  // Passing false keeps the width in the 1000-unit em the script uses. The script rounds each
  // advance before adding, and the sum may differ from ours by one unit.
  EXPECT_NEAR(rect.Right, ref.value(QStringLiteral("width")).value(0).toFloat(), 1.0f);
  EXPECT_EQ(rect.Left, 0.0f);
  EXPECT_EQ(rect.Bottom, 0.0f);

  const TkvTextMetric* tm = data->GetTextMetric();
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->Ascent, ref.value(QStringLiteral("ascent")).value(0).toInt());
  EXPECT_EQ(tm->Descent, ref.value(QStringLiteral("descent")).value(0).toInt());
  EXPECT_EQ(tm->Height, tm->Ascent + tm->Descent);
  // Internal leading is what the line height has beyond the em: an ascent of 900 and a descent of
  // 210 would give 1110 - 1000 = 110.
  EXPECT_EQ(tm->InternalLeading, tm->Height - 1000);
  EXPECT_EQ(tm->ExternalLeading, ref.value(QStringLiteral("extlead")).value(0).toInt());
  EXPECT_EQ(tm->AveCharWidth, ref.value(QStringLiteral("avgwidth")).value(0).toInt());
  EXPECT_TRUE(tm->PitchAndFamily & TMPF_TRUETYPE);
  EXPECT_TRUE(data->GetTrueType());
  EXPECT_TRUE(data->GetVector());
  EXPECT_FALSE(data->GetFixedPitch());
  EXPECT_FALSE(data->GetDevice());

  const QStringList box = ref.value(QStringLiteral("box"));
  ASSERT_EQ(box.size(), 4);
  const TkvOutlineMetric* om = data->GetOutlineMetric();
  ASSERT_NE(om, nullptr);
  EXPECT_EQ(om->FontBox.Left, box[0].toInt());
  EXPECT_EQ(om->FontBox.Top, box[1].toInt());
  EXPECT_EQ(om->FontBox.Right, box[2].toInt());
  EXPECT_EQ(om->FontBox.Bottom, box[3].toInt());
  EXPECT_EQ(data->GetFontBox().Top, box[1].toFloat());
  // The scale maps the height of the font box to 1. A box from 950 down to -250 would give 1/1200,
  // so a raw length of 600 becomes 0.5 and, at font height 10, 5 drawing units.
  EXPECT_FLOAT_EQ(data->GetScale(), 1.0f / (box[1].toFloat() - box[3].toFloat()));

  // glyph metrics of "H" (straight outline: the curve box is the point box)
  TkvCMap* map = data->GetCMap();
  TkvCharRange* latin = map->FindRange('H');
  ASSERT_NE(latin, nullptr);
  // The metrics array starts at the first code of the range, not at code 0: in a range from 32,
  // "H" (72) is entry 40. The code must lie inside the range.
  const TkvGlyphMetrics& h = latin->GetGlyphMetrics()['H' - latin->First];
  const QStringList hRef = ref.value(QStringLiteral("H"));
  ASSERT_EQ(hRef.size(), 5);
  // Box edges are rounded outwards before subtracting, not the size itself: edges at 79.1 and
  // 642.6 become 79 and 643, a width of 564. The advance below is rounded to the nearest unit
  // instead.
  EXPECT_EQ(int(h.BlackBoxX), hRef[0].toInt());
  EXPECT_EQ(int(h.BlackBoxY), hRef[1].toInt());
  EXPECT_EQ(h.OriginX, hRef[2].toInt());
  EXPECT_EQ(h.OriginY, hRef[3].toInt());
  EXPECT_EQ(h.CellIncX, hRef[4].toInt());
  EXPECT_EQ(h.CellIncY, 0);
  EXPECT_EQ(latin->CharWidth('H'), hRef[4].toFloat());

  // ranges, read through a map of our own so the font data's use counts stay
  TkvCMap own(data->GetHFont());
  own.LoadRanges();
  EXPECT_EQ(own.RangeCount(), ref.value(QStringLiteral("rangecount")).value(0).toInt());
  // Must run before the FindRange loop below, because lookups move ranges by use and the ascending
  // order of a freshly loaded map is then lost. The strict comparison also rules out overlaps.
  for (int i = 1; i < own.RangeCount(); ++i) EXPECT_GT(own.Ranges(i)->First, own.Ranges(i - 1)->Last);
  for (int code : codes) {
    const QStringList run = ref.value(QStringLiteral("range %1").arg(code));
    ASSERT_EQ(run.size(), 2) << code;
    TkvCharRange* range = own.FindRange(quint16(code));
    // The script prints -1 and 0 for a code that no run of the face holds; the map has to answer
    // nullptr for it, not a neighbouring range.
    if (run[0].toInt() < 0) {
      EXPECT_EQ(range, nullptr) << code;
      continue;
    }
    ASSERT_NE(range, nullptr) << code;
    EXPECT_EQ(range->First, run[0].toInt()) << code;
    EXPECT_EQ(range->Count, run[1].toInt()) << code;
    // Last is inclusive: a range from 32 with 95 codes ends at 126.
    EXPECT_EQ(range->Last, range->First + range->Count - 1);
    EXPECT_EQ(range->CMap, &own);
  }
}

TEST_F(FontDataTest, StylesResolveToTheirFaces) {
  struct TCase {
    TkvFontStyles Style;
    const char* File;
  };
  // Underline has no face of its own, so adding it to bold and italic must still pick the bold
  // italic file.
  const TCase cases[] = {{0, "LiberationSans-Regular.ttf"},
                         {fsBold, "LiberationSans-Bold.ttf"},
                         {fsItalic, "LiberationSans-Italic.ttf"},
                         {fsBold | fsItalic | fsUnderline, "LiberationSans-BoldItalic.ttf"}};
  for (const TCase& c : cases) {
    TkvFontData* data = Data(QStringLiteral("Arial"), c.Style);
    ASSERT_NE(data->GetHFont(), nullptr);
    EXPECT_EQ(QFileInfo(data->GetFontFile()).fileName(), QString::fromLatin1(c.File)) << int(c.Style);
    EXPECT_EQ(data->GetTextMetric()->Italic != 0, bool(c.Style & fsItalic));
  }
  // bold glyphs are wider
  EXPECT_GT(Data(QStringLiteral("Arial"), fsBold)->MeasureWidth(KSample, false),
            Data(QStringLiteral("Arial"))->MeasureWidth(KSample, false));
}

TEST_F(FontDataTest, LongFaceNameIsCutTo31Characters) {
  // the pinned configuration makes exactly this 31-character family bold
  const QString name31 = QStringLiteral("KvTestFaceNameThirtyOneCharsLng");
  ASSERT_EQ(name31.size(), 31);
  // 31 + 9 = 40 characters. Data() asks for the plain style, so the bold file can come only from
  // matching the shortened name, while FaceName keeps all 40.
  TkvFontData* data = Data(name31 + QStringLiteral("ABCDEFGHI"));
  ASSERT_NE(data->GetHFont(), nullptr);
  EXPECT_EQ(QFileInfo(data->GetFontFile()).fileName(), QStringLiteral("LiberationSans-Bold.ttf"));
  EXPECT_EQ(data->FaceName.size(), 40);
}

TEST_F(FontDataTest, EmptyTextMeasuresNothingWithoutTheDevice) {
  TkvFontData* data = Data(QStringLiteral("Lazy"));
  EXPECT_EQ(data->MeasureWidth(QString(), true), 0.0f);
  TkvRectF rect;
  // Non-zero edges beforehand show that a measurement returning false still clears the rectangle
  // instead of leaving old values in it.
  rect.Set(1, 2, 3, 4);
  EXPECT_FALSE(data->MeasureText(QString(), rect, true));
  EXPECT_EQ(rect.Top, 0.0f);
  EXPECT_EQ(rect.Right, 0.0f);
  EXPECT_TRUE(data->GetFontFile().isEmpty());  // no device font made
  // No font box has been read yet, so the scale stays at its neutral value.
  EXPECT_EQ(data->GetScale(), 1.0f);
}

TEST_F(FontDataTest, MissingCharactersMeasureAsDefaultOrQuestionMark) {
  TkvFontData* data = Data(QStringLiteral("Tahoma"));
  TkvCMap* map = data->GetCMap();
  ASSERT_NE(map, nullptr);
  // the face names no default character and the mapper's 0x1F is not in it: "?" stands in
  EXPECT_EQ(data->GetTextMetric()->DefaultChar, 0x1F);
  ASSERT_EQ(map->FindRange(0x1F), nullptr);
  const float question = data->MeasureWidth(QStringLiteral("?"), false);
  ASSERT_GT(question, 0.0f);
  struct TCase {
    QString Text;
    int Count;
  };
  // Count is the number of 16-bit units, not of visible characters, because the text is walked
  // unit by unit and each missing unit is as wide as one "?".
  const TCase cases[] = {
      {QStringLiteral("中文字"), 3},
      {QString(QChar(0xD800)), 1},                                // a lone surrogate is one character
      {QString::fromUcs4(U"\U0001F600"), 2},                      // a pair is two 16-bit units
      {QStringLiteral("\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D\u4E2D"), 6},
  };
  for (const TCase& c : cases) EXPECT_FLOAT_EQ(data->MeasureWidth(c.Text, false), c.Count * question) << c.Count;
  // Substitution replaces just the missing character; its neighbours keep their own advances.
  EXPECT_FLOAT_EQ(data->MeasureWidth(QStringLiteral("A中B"), false),
                  data->MeasureWidth(QStringLiteral("A?B"), false));
}

// A map whose Latin range lacks "?" (and every other Basic Latin character before "A").
class TNoQuestionMap : public TkvCMap {
public:
  using TkvCMap::TkvCMap;
  // The range that contains "?" is swapped for the 26 codes "A" to "Z"; other ranges are built as
  // usual. The sum first + count is computed as int, so it cannot wrap at the 16-bit limit.
  TkvCharRange* NewRange(quint16 first, quint16 count) override {
    if (first <= '?' && '?' < first + count) return new TkvCharRange('A', 26);
    return TkvCMap::NewRange(first, count);
  }
};

class TNoQuestionData : public TkvFontData {
public:
  using TkvFontData::TkvFontData;
  TkvCMap* CreateCMap() override {
    // Built from the font data rather than from a bare font handle, so that the map can turn to it
    // when a character is missing.
    auto* map = new TNoQuestionMap(this);
    // Called once the object is complete, so that the NewRange override takes part; a virtual call
    // from the base constructor would reach the base version.
    map->LoadRanges();
    return map;
  }
};

TEST_F(FontDataTest, MissingCharacterWithoutSubstituteRaises) {
  class TManager : public TkvFontManager {
  public:
    // This is where the manager gets its font data from, so the special map is reached through the
    // ordinary GetFontData path.
    TkvFontData* CreateFontData(TkvFont*) override { return new TNoQuestionData(this); }
  } manager;
  TkvLogFont description;
  TkvFontData* data = manager.GetFontData(nullptr, &description);
  data->Release();
  // Both letters lie in the reduced range, which shows that the map works until a character is
  // missing.
  EXPECT_GT(data->MeasureWidth(QStringLiteral("AB"), false), 0.0f);
  // The ideograph has no range, and neither has the "?" that should replace it, so the search ends
  // in an error rather than in a zero width.
  EXPECT_EQ(ErrorOf([&] { data->MeasureWidth(QStringLiteral("A中"), false); }),
            QStringLiteral("Не удалос обнаружить диапазон символа."));
}

TEST_F(FontDataTest, MapWithoutFontDataRaisesAtFirstMissingCharacter) {
  TkvFontData* data = Data(QStringLiteral("Tahoma"));
  // Made from the handle alone, so there is no font data to supply a substitute, and even a face
  // that has "?" does not help.
  TkvCMap map(data->GetHFont());
  map.LoadRanges();
  TkvTextSizeCalc calc;
  // The first two characters are found in two different ranges; the third, 0x4E2D = 20013, is the
  // one named in the message.
  const QString text = QStringLiteral("AЖ中");
  EXPECT_EQ(ErrorOf([&] { calc.Enumerate(&map, text.constData(), int(text.size())); }),
            QStringLiteral("Диапазон символа 20013 - '中' + не найден.\n"
                           "Для корректной обработки ситуации необходимо что бы карта символов была связана с данными шрифта."));
}

TEST_F(FontDataTest, FindRangeCountsUseAndOrdersByIt) {
  TkvFontData* data = Data(QStringLiteral("Tahoma"));
  TkvCMap map(data->GetHFont());
  map.LoadRanges();
  ASSERT_GT(map.RangeCount(), 3);
  // Lists first code and use count in the map's current order, so comparing two snapshots shows
  // both a changed count and a moved range. Ranges(i) itself does not count as a use.
  auto uses = [&] {
    std::vector<std::pair<int, int>> all;
    for (int i = 0; i < map.RangeCount(); ++i) all.emplace_back(map.Ranges(i)->First, map.Ranges(i)->UseCount);
    return all;
  };
  const auto before = uses();
  // A precondition: 0x10 must lie below all the ranges for the next lookup to test that case.
  ASSERT_GT(map.Ranges(0)->First, 0x10);
  // below the first range: nil, nothing counted or moved
  EXPECT_EQ(map.FindRange(0x10), nullptr);
  EXPECT_EQ(uses(), before);

  // A found range gains one use and moves forward past ranges with a smaller count. Latin goes to
  // 1 and comes first; Cyrillic then goes to 1 and passes only the unused ones.
  TkvCharRange* latin = map.FindRange('A');
  TkvCharRange* cyrillic = map.FindRange(0x416);
  ASSERT_NE(latin, cyrillic);
  EXPECT_EQ(map.Ranges(0), latin);
  EXPECT_EQ(map.Ranges(1), cyrillic);  // equal counts: it stops behind latin
  // Cyrillic now has 2 against 1 and overtakes.
  map.FindRange(0x416);
  EXPECT_EQ(map.Ranges(0), cyrillic);
  EXPECT_EQ(cyrillic->UseCount, 2);
  // Latin draws level at 2, and a tie does not move it.
  map.FindRange('Z');
  EXPECT_EQ(map.Ranges(0), cyrillic);
  EXPECT_EQ(map.Ranges(1), latin);
  // The third Latin use makes it 3 against 2, so it returns to the front.
  map.FindRange('z');
  EXPECT_EQ(map.Ranges(0), latin);
  EXPECT_EQ(latin->UseCount, 3);
  EXPECT_EQ(latin->CharWidth(0x416), 0.0f);  // outside the range
}

// Records the runs it is given.
class TRunLog : public TkvCharEnum {
public:
  // The characters are copied, because RunStart need not point into the caller's text: for a
  // missing character the run is the "?" that replaces it.
  void ProcessRun() override { Runs.push_back(QString(RunStart, RunLength)); }
  void BeginEnum() override { ++Begins; }
  void EndEnum() override { ++Ends; }
  QStringList Runs;
  int Begins = 0;
  int Ends = 0;
};

TEST_F(FontDataTest, RunsFollowRangesAndMaxRun) {
  TkvCMap* map = Data(QStringLiteral("Tahoma"))->GetCMap();
  struct TCase {
    int MaxRun;
    QString Text;
    QStringList Runs;
  };
  // A run ends where the range changes or the limit is reached. Spaces belong to the Latin range,
  // so they stay with the Latin letters around the Cyrillic word. A substituted "?" forms a run of
  // its own even though "a" and "b" share its range.
  const TCase cases[] = {
      {0, QStringLiteral("Hello"), {QStringLiteral("Hello")}},
      {1, QStringLiteral("Hello"), {"H", "e", "l", "l", "o"}},
      {2, QStringLiteral("Hello"), {"He", "ll", "o"}},
      {0, QStringLiteral("ab ВГд e"), {"ab ", "ВГд", " e"}},
      {-1, QStringLiteral("ab"), {"ab"}},  // a negative limit is no limit, not a hang
      {0, QStringLiteral("a中b"), {"a", "?", "b"}},
  };
  for (const TCase& c : cases) {
    TRunLog log;
    log.SetMaxRun(c.MaxRun);
    log.Enumerate(map, c.Text.constData(), int(c.Text.size()));
    EXPECT_EQ(log.Runs, c.Runs) << c.Text.toStdString() << " max " << c.MaxRun;
    EXPECT_EQ(log.Begins, 1);
    EXPECT_EQ(log.Ends, 1);
  }
  TRunLog empty;
  // Null text and zero length return before BeginEnum, so an enumerator never sees a begin for
  // empty input.
  empty.Enumerate(map, nullptr, 3);
  empty.Enumerate(map, KSample.constData(), 0);
  EXPECT_EQ(empty.Begins, 0);
  EXPECT_TRUE(empty.Runs.isEmpty());
}

TEST_F(FontDataTest, SizeCalcAddsAdvancesAndExtents) {
  TkvFontData* data = Data(QStringLiteral("Tahoma"));
  TkvCMap* map = data->GetCMap();
  TkvCharRange* latin = map->FindRange('g');
  const TkvGlyphMetrics* gm = latin->GetGlyphMetrics();
  const TkvGlyphMetrics& g = gm['g' - latin->First];
  const TkvGlyphMetrics& h = gm['H' - latin->First];
  TkvTextSizeCalc calc;
  const QString text = QStringLiteral("Hg");
  calc.Enumerate(map, text.constData(), 2);
  EXPECT_FLOAT_EQ(calc.GetMaxWidth(), latin->CharWidth('H') + latin->CharWidth('g'));
  EXPECT_FLOAT_EQ(calc.GetX(), calc.GetMaxWidth());
  EXPECT_FLOAT_EQ(calc.GetMaxHeight(), float(std::max(g.BlackBoxY, h.BlackBoxY)));
  EXPECT_FLOAT_EQ(calc.GetMaxAscent(), float(std::max(g.OriginY, h.OriginY)));
  // Descent is the box height less the part above the baseline: a glyph 740 high whose top is at
  // 520 reaches 220 below. It belongs to the last character, hence "g" and not "H".
  EXPECT_EQ(calc.GetLastDescent(), qint32(g.BlackBoxY) - g.OriginY);
  EXPECT_GT(calc.GetMaxDescent(), 0.0f);  // "g" reaches below the baseline
  calc.SetDefaultWidth(7);
  // Reset clears the sums and maxima of the last text but not settings, so one calculator can
  // serve several texts.
  calc.Reset();
  EXPECT_EQ(calc.GetMaxWidth(), 0.0f);
  EXPECT_EQ(calc.GetMaxHeight(), 0.0f);
  EXPECT_EQ(calc.GetDefaultWidth(), 7.0f);  // kept across Reset
  // line breaks are ordinary characters of the one line
  TkvRectF one, two;
  data->MeasureText(QStringLiteral("ab"), one, false);
  data->MeasureText(QStringLiteral("a\nb"), two, false);
  // If the break started a new line, the widest line would be a single letter and narrower than
  // "ab".
  EXPECT_GE(two.Right, one.Right);
}

// Ranges that supply their own widths are never read from the face.
TEST_F(FontDataTest, ProvidedWidthsReplaceTheDevice) {
  class TFixedRange : public TkvCharRange {
  public:
    using TkvCharRange::TkvCharRange;
    // Returning true tells the range that the array is filled; it holds Count entries, one per
    // code from First on.
    bool ProvideWidths(float* widths) override {
      for (int i = 0; i < Count; ++i) widths[i] = 10;
      return true;
    }
    bool ProvideGlyphMetrics(TkvGlyphMetrics* metrics) override {
      // Only the height is set, which is all that the maximum height of 5 below needs.
      for (int i = 0; i < Count; ++i) metrics[i].BlackBoxY = 5;
      return true;
    }
  };
  class TFixedMap : public TkvCMap {
  public:
    using TkvCMap::TkvCMap;
    TkvCharRange* NewRange(quint16 first, quint16 count) override { return new TFixedRange(first, count); }
  };
  TkvFontData* data = Data(QStringLiteral("Tahoma"));
  TFixedMap map(data);
  map.LoadRanges();
  TkvTextSizeCalc calc;
  const QString text = QStringLiteral("WiЖ");
  calc.Enumerate(&map, text.constData(), 3);
  // Three characters at 10 each, taken from two ranges, so both were built by the NewRange
  // override.
  EXPECT_FLOAT_EQ(calc.GetMaxWidth(), 30);
  EXPECT_FLOAT_EQ(calc.GetMaxHeight(), 5);
  // A count of 0 is raised to 1, so a range holds at least its first code and Last never falls
  // below First.
  TkvCharRange empty(0x41, 0);
  EXPECT_EQ(empty.Count, 1);
  EXPECT_EQ(empty.Last, 0x41);
  // 0xFFF0 + 0x100 - 1 would be 0x100EF, beyond 16 bits, so the end is cut to 0xFFFF.
  TkvCharRange top(0xFFF0, 0x100);
  EXPECT_EQ(top.Last, 0xFFFF);  // never past the 16-bit codes
  EXPECT_EQ(top.GetWidths()[0], 0.0f);  // without a map the widths stay zero
}

class TextAnchorTest : public FontDataTest {
protected:
  void SetUp() override {
    // Runs first because the font made below is not tied to FManager and needs the shared test
    // font manager in place.
    FontDataTest::SetUp();
    FFont = std::make_unique<TkvFont>();
    FFont->SetName(QStringLiteral("Anchor Face"));
    FFont->SetHeight(10);
  }
  std::unique_ptr<TkvFont> FFont;
};

TEST_F(TextAnchorTest, NoAlignmentLeavesExtentAndTakesLeftBottom) {
  TkvTextAnchor anchor;
  EXPECT_EQ(anchor.X, 0.0f);
  EXPECT_EQ(anchor.Extent.Right, 0.0f);
  anchor.Box.Set(10, 50, 110, 20);
  // Odd values as markers: if they survive Compute, the text was not measured into the extent.
  anchor.Extent.Set(-1, -2, -3, -4);
  anchor.Compute(FFont.get(), QStringLiteral("Text"));
  EXPECT_EQ(anchor.X, 10.0f);
  EXPECT_EQ(anchor.Y, 20.0f);
  EXPECT_EQ(anchor.Extent.Left, -1.0f);
  EXPECT_EQ(anchor.Extent.Bottom, -4.0f);
  // Right alignment would normally move X, but empty text leaves nothing to align, so the anchor
  // falls back to the left bottom corner and the extent stays.
  anchor.HAlign = 2;
  anchor.Compute(FFont.get(), QString());
  EXPECT_EQ(anchor.X, 10.0f);
  EXPECT_EQ(anchor.Extent.Right, -3.0f);
  EXPECT_EQ(ErrorOf([&] { anchor.Compute(nullptr, QStringLiteral("x")); }), QStringLiteral("Не указан шрифт."));
}

TEST_F(TextAnchorTest, AlignmentCases) {
  TkvFontData* data = FFont->FontData();
  const QString text = QStringLiteral("Anchor Жж");
  TkvRectF measured;
  data->MeasureText(text, measured, true);
  // Passing true gives sizes already multiplied by the scale, so just the font height of 10 is
  // left to apply.
  const float w = measured.Width() * 10, t = measured.Height() * 10;
  // Table metrics are still in the 1000-unit em, so they need the scale as well as the height.
  const float k = data->GetScale() * 10;
  const float descent = data->GetTextMetric()->Descent * k, leading = data->GetTextMetric()->InternalLeading * k;
  struct TCase {
    int HAlign, VAlign;
    bool Flat;  // a box of no height
    float X, Y;
  };
  const float l = 10, r = 110, top = 50, bottom = 20;
  const float flatTop = 20;
  // Y grows upwards. The box runs from 10 to 110 and from 20 to 50, so its centre is (60, 35):
  // horizontal 1 centres and 2 aligns right, vertical 1 is top, 2 centre and 3 bottom. Vertical 7
  // gives the same place as 2. In a flat box, top alignment puts the text above the line by the
  // descent, and bottom alignment hangs it below by its height plus the leading.
  const TCase cases[] = {
      {1, 0, false, (50 + l) - w / 2, bottom},
      {2, 0, false, r - w, bottom},
      {0, 1, false, l, top - t},
      {0, 1, true, l, flatTop + descent},
      {0, 3, false, l, bottom + leading},
      {0, 3, true, l, bottom - (t + leading)},
      {0, 2, false, l, (bottom + 15) - t / 2},
      {2, 7, false, r - w, (bottom + 15) - t / 2},
  };
  for (const TCase& c : cases) {
    TkvTextAnchor anchor;
    // A flat box has its top at 20, the same as its bottom.
    anchor.Box.Set(l, c.Flat ? flatTop : top, r, bottom);
    anchor.HAlign = c.HAlign;
    anchor.VAlign = c.VAlign;
    anchor.Compute(FFont.get(), text);
    EXPECT_NEAR(anchor.X, c.X, 1e-4) << c.HAlign << "/" << c.VAlign;
    EXPECT_NEAR(anchor.Y, c.Y, 1e-4) << c.HAlign << "/" << c.VAlign << (c.Flat ? " flat" : "");
    EXPECT_NEAR(anchor.Extent.Width(), w, 1e-4);
  }
}

TEST_F(FontDataTest, CalcDriverMeasuresInDrawingUnits) {
  TkvFont font;
  font.SetName(QStringLiteral("Driver Face"));
  font.SetHeight(4);
  TkvTextCalcDriverFont driver(&font);
  TkvTextSize size;
  driver.MeasureText(KSample.constData(), int(KSample.size()), size);
  TkvFontData* data = font.FontData();
  // The same factor serves text sizes and line metrics, so the two can be combined in one layout
  // without converting.
  const float k = data->GetScale() * 4;
  TkvTextSizeCalc calc;
  calc.Enumerate(data->GetCMap(), KSample.constData(), int(KSample.size()));
  EXPECT_FLOAT_EQ(size.Width, calc.GetMaxWidth() * k);
  EXPECT_FLOAT_EQ(size.Height, calc.GetMaxHeight() * k);
  EXPECT_FLOAT_EQ(size.Ascent, calc.GetMaxAscent() * k);
  EXPECT_FLOAT_EQ(size.Descent, calc.GetMaxDescent() * k);
  EXPECT_FLOAT_EQ(size.Width, font.TextWidth(KSample));
  // a prefix only
  driver.MeasureText(KSample.constData(), 6, size);
  EXPECT_FLOAT_EQ(size.Width, font.TextWidth(KSample.left(6)));
  // A length of 0 must overwrite the width left in size by the call before.
  driver.MeasureText(KSample.constData(), 0, size);
  EXPECT_EQ(size.Width, 0.0f);

  TkvLineMetrics metrics;
  driver.GetLineMetrics(metrics);
  const TkvTextMetric* tm = data->GetTextMetric();
  EXPECT_FLOAT_EQ(metrics.Ascent, tm->Ascent * k);
  EXPECT_FLOAT_EQ(metrics.Descent, tm->Descent * k);
  EXPECT_FLOAT_EQ(metrics.LineGap, tm->ExternalLeading * k);
  EXPECT_FLOAT_EQ(metrics.InternalLeading, tm->InternalLeading * k);
  EXPECT_FLOAT_EQ(metrics.LineHeight, tm->Height * k);
  // the font box is the unit of the scale: a line is a little above one font height
  EXPECT_GT(metrics.LineHeight, 0.8f * 4);
  EXPECT_LT(metrics.LineHeight, 1.2f * 4);
}

TEST_F(FontDataTest, CalcDriverWithoutFontRaises) {
  TkvTextCalcDriverFont driver;
  TkvTextSize size;
  size.Width = 3;
  driver.MeasureText(KSample.constData(), 0, size);  // nothing to measure comes first
  EXPECT_EQ(size.Width, 0.0f);
  const QString unknown = QString::fromUtf8(KVG_ERR_UNKNOWN_FONT);
  // With characters to measure the missing font can no longer be passed over, and the error is the
  // same one GetLineMetrics raises.
  EXPECT_EQ(ErrorOf([&] { driver.MeasureText(KSample.constData(), 2, size); }), unknown);
  TkvLineMetrics metrics;
  EXPECT_EQ(ErrorOf([&] { driver.GetLineMetrics(metrics); }), unknown);
}

}  // namespace kv_fontdata_test
