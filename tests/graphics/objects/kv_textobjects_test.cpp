// Texts call by call on a recording scene: colour runs, placement along an anchor line,
// the minimum on-screen height, the multi-line rectangle with its padding, clip and
// frame, the dimension labels' lengths, angles and sides, the property lists, and the
// "text" and "mtext" records read from bytes laid out by hand and written back alike.

#include "graphics/engine/kv_edithandles.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_propmodel.h"
#include "graphics/engine/kv_scene.h"
#include "support/kv_test_errors.h"

#include "kv_gfile_testutil.h"
#include "kv_objectscene_testutil.h"
#include "kv_textobjects_testutil.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace kv_textobjects_test {

using kvgfiletest::Bytes;
using kvgfiletest::Container;
using kvtexttest::F32;
using kvtexttest::FontRecord;
using kvtexttest::Record;
using kvtexttest::TextScene;

// Checks text objects by drawing them on a scene that logs calls instead of painting, then
// comparing the log, the layout boxes and the stored bytes with expected values. TextsTest
// prepares fonts, the class factory and a view; its tests set an object up, call Layout or Draw,
// and read Scene.Log or Scene.Primitives, which hold the last draw alone. TextRecords adds a root
// object and a fixed clock, so a loaded container can be written back and compared byte for byte.
// The byte builders TextData and MultiLineData also serve the tests that cut or patch records, so
// their field order fixes the offsets used there.
constexpr double kCreated = 46000.25;

class TextsTest : public kvobjecttest::ObjectSceneTest<TextScene> {
protected:
  // Fonts and classes come first because the tests measure real glyph widths and load records
  // through the class factory. Both calls can be repeated for every test: the class registration,
  // for one, runs once behind a static. The view is 400 pixels high over 100 units, or 4 pixels
  // per unit.
  void SetUp() override {
    kvtexttest::EnsureFonts();
    kvtexttest::RegisterTextClasses();
    Show(400, 400, 100, 100);
  }
};

// --- Single-line text

TEST_F(TextsTest, ColourRunsFollowSetTextAndAddText) {
  auto* text = Make<TkvText>();
  // The colour is set before any AddText because the text already there becomes the first run in
  // the object's own colour.
  text->SetColor(0x00FF00);
  text->SetText("xy");
  EXPECT_TRUE(text->GetRuns().empty());
  // Adding nothing must not start the run list, or a plain text would change to drawing by runs.
  text->AddText("", 0x0000FF);
  EXPECT_TRUE(text->GetRuns().empty());
  // The first real addition creates two runs at once: "xy" with count 2 in the object's colour,
  // then "a" with count 1 in its own. The counts add up to the 3 characters of GetText.
  text->AddText("a", 0x0000FF);
  ASSERT_EQ(text->GetRuns().size(), 2u);
  EXPECT_EQ(text->GetRuns()[0].Color, 0x00FF00);
  EXPECT_EQ(text->GetRuns()[0].Count, 2);
  EXPECT_EQ(text->GetRuns()[1].Color, 0x0000FF);
  EXPECT_EQ(text->GetRuns()[1].Count, 1);
  EXPECT_EQ(text->GetText(), "xya");

  // the runs are drawn one after another in their colours inside one text bracket
  Draw(text);
  EXPECT_EQ(Scene.Lines("DrawText"), QStringList({"DrawText xy", "DrawText a"}));
  // The scene logs the font with every DrawText, its colour in hex without leading zeros, so
  // 0x00FF00 reads "ff00" and 0x0000FF reads "ff". The leading 1 is the font height, left at its
  // default.
  EXPECT_EQ(Scene.Lines("Font"), QStringList({"Font 1 ff00", "Font 1 ff"}));
  EXPECT_EQ(Scene.Count("BeginText"), 1);
  EXPECT_EQ(Scene.Count("EndText"), 1);

  text->SetText("xya");
  EXPECT_EQ(text->GetRuns().size(), 2u);  // the same text keeps them
  // A different text drops the runs, since their counts would no longer match its characters.
  text->SetText("other");
  EXPECT_TRUE(text->GetRuns().empty());

  // an empty text without runs gets a run of length 0 first
  auto* empty = Make<TkvText>();
  empty->AddText("b", 0xFF);
  ASSERT_EQ(empty->GetRuns().size(), 2u);
  EXPECT_EQ(empty->GetRuns()[0].Count, 0);
}

TEST_F(TextsTest, AnchorTurnsTheTextAndAlignsItAlongTheLine) {
  struct Case {
    double Ax, Ay;
    double Angle;
  };
  // Each component of a 45 degree vector of length 10 is about 7.07, so every case has its anchor
  // 10 units from the position and one expected line length serves them all.
  const double d = 10 / std::sqrt(2.0);
  for (const Case c : {Case{d, d, 45}, Case{10, 0, 0}, Case{0, 10, 90}, Case{-10, 0, 180}, Case{0, -10, 270}}) {
    for (int alignment : {0, 1, 2}) {
      SCOPED_TRACE(QStringLiteral("%1 %2 alignment %3").arg(c.Ax).arg(c.Ay).arg(alignment).toStdString());
      auto* text = Make<TkvText>();
      text->NeedPosition()->SetXYZ(3, 4, 0);
      // The anchor is an absolute point, not an offset, so the position (3, 4) is added to each
      // case's vector.
      text->GetAnchor()->SetXYZ(3 + c.Ax, 4 + c.Ay, 0);
      text->SetFontHeight(2);
      text->SetAlignment(alignment);
      text->SetText("ABC");
      text->Layout();
      // The angle runs from 0 up to 360 counter-clockwise, so an anchor straight below gives 270,
      // not -90.
      EXPECT_NEAR(text->GetRotation()->GetZ(), c.Angle, 1e-9);
      EXPECT_NEAR(text->GetLineLength(), 10, 1e-5);
      const TkvTextBox& box = text->GetTextBox();
      const float width = text->GetFont()->TextWidth("ABC");
      EXPECT_NEAR(box.Right - box.Left, width, 1e-4);
      // The box is measured along the line from the position. With a width of 4 the left edge
      // would be at 0, at 5 - 2 = 3, or at 10 - 4 = 6 for alignments 0, 1 and 2.
      const double expectedLeft = alignment == 0 ? 0 : alignment == 1 ? 5 - width / 2 : 10 - width;
      EXPECT_NEAR(box.Left, expectedLeft, 1e-4);  // with alignment 2 it ends at the anchor
      EXPECT_GT(box.Y1, box.Y2);
      // drawn in the turned frame from the box's base line
      Draw(text);
      // At angle 0 the added 1 already makes up the expected total, so the check then demands that
      // no Rotate call is logged; at other angles it demands exactly one.
      EXPECT_EQ(Scene.Count(QStringLiteral("Rotate %1 0 0 1").arg(c.Angle)) + (c.Angle == 0 ? 1 : 0), 1);
      // The turn was made by Rotate, so BeginText gets rotation 0 and coordinates in the turned
      // frame. The numbers use the same six-digit format as the scene's log, or equal values could
      // differ as strings.
      EXPECT_EQ(Scene.Lines("BeginText"),
                QStringList(QStringLiteral("BeginText %1 %2 0").arg(box.Left, 0, 'g', 6).arg(box.Y2, 0, 'g', 6)));
    }
  }
}

TEST_F(TextsTest, BoxOutlineBoundsAndOffsetByBox) {
  auto* text = Make<TkvText>();
  text->SetFontHeight(4);
  text->SetText("Hx");
  // without points the bounds are the laid-out box
  const TkvBounds& bounds = text->GetBounds();
  ASSERT_FALSE(bounds.Empty);
  // Held as a copy, so the checks after the next Layout compare with the box as it was here.
  const TkvTextBox box = text->GetTextBox();
  EXPECT_NEAR(bounds.Min.X, box.Left, 1e-5);
  EXPECT_NEAR(bounds.Max.X, box.Right, 1e-5);
  EXPECT_NEAR(bounds.Max.Y, box.Y1, 1e-5);
  EXPECT_NEAR(bounds.Min.Y, box.Y2, 1e-5);
  EXPECT_GT(box.Right, box.Left);

  text->SetBoxOutline(true);
  text->Layout();
  ASSERT_EQ(text->GetPointCount(), 4);
  // The outline starts at the bottom left, goes up, across the top and down the right side; Y1 is
  // the upper edge and Y2 the lower one.
  const TPoint3 corners[] = {
      {box.Left, box.Y2, 0}, {box.Left, box.Y1, 0}, {box.Right, box.Y1, 0}, {box.Right, box.Y2, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(text->GetPoint(i)->GetPoint(), corners[i]) << i;
  EXPECT_FALSE(text->IsLayoutNeeded());  // writing the outline does not ask for another layout

  struct Case {
    int Layout;
    double Dy;
  };
  // OffsetByBox goes by the layout of the text being moved, not of the one that supplies the box:
  // layout 1 shifts it by the upper edge, 3 by the lower edge, and 0 and 2 leave it at y = 10.
  for (const Case c : {Case{1, box.Y1}, Case{3, box.Y2}, Case{0, 0}, Case{2, 0}}) {
    auto* other = Make<TkvText>();
    other->SetLayout(c.Layout);
    other->NeedPosition()->SetXYZ(0, 10, 0);
    text->OffsetByBox(other);
    EXPECT_DOUBLE_EQ(other->GetPosition()->GetY(), 10 + c.Dy) << c.Layout;
  }
}

TEST_F(TextsTest, MinimumOnScreenHeightHidesSmallTexts) {
  struct Case {
    quint8 Minimum;
    double PixelsPerUnit;
    bool Drawn;
  };
  // font height 2: 4 pixels per unit give 8 pixels, 5 give 10
  for (const Case c : {Case{10, 4, false}, Case{10, 5, true}, Case{0, 0.1, true}, Case{10, 50, true}}) {
    auto* text = Make<TkvText>();
    text->SetFontHeight(2);
    text->SetText("T");
    Scene.SetMinTextHeight(c.Minimum);
    // The view is 400 pixels high, so the extent needed for a given scale is 400 divided by it: 4
    // pixels per unit needs 100 units, 5 needs 80.
    Scene.SetExtents2D(400 / c.PixelsPerUnit, 400 / c.PixelsPerUnit);
    ASSERT_NEAR(Scene.GetPixelsPerUnitY(), c.PixelsPerUnit, 1e-9);
    Draw(text);
    EXPECT_EQ(Scene.Count("DrawText"), c.Drawn ? 1 : 0) << int(c.Minimum) << " " << c.PixelsPerUnit;
  }
  Scene.SetMinTextHeight(0);
}

TEST_F(TextsTest, ScalingScalesTheFontHeight) {
  auto* text = Make<TkvText>();
  text->SetFontHeight(2);
  text->NeedPosition()->SetXYZ(1, 1, 0);
  // The font height follows the Y factor alone, 2 * 0.5 = 1, while the position is multiplied axis
  // by axis, so the factor 3 reaches its X but not the letters.
  text->Scale(TPoint3(3, 0.5, 1), false);
  EXPECT_FLOAT_EQ(text->GetFontHeight(), 1);
  EXPECT_EQ(text->GetPosition()->GetPoint(), TPoint3(3, 0.5, 0));
}

// --- Multi-line text

TEST_F(TextsTest, NegativeSizesKeepTheRectangleWhereItWas) {
  struct Case {
    double Width, Height;
    TPoint3 Position;
    double ExpectedWidth, ExpectedHeight;
  };
  // The position is the top left corner and the height runs downwards. Width -5 from x = 10 covers
  // 5 to 10, so the corner moves to 5; height -3 from y = 20 covers 20 to 23, so the corner moves
  // up to 23. The stored sizes become positive.
  for (const Case c : {Case{-5, 3, {5, 20, 0}, 5, 3}, Case{5, -3, {10, 23, 0}, 5, 3}, Case{7, 2, {10, 20, 0}, 7, 2}}) {
    auto* text = Make<TkvMultiLineText>();
    text->NeedPosition()->SetXYZ(10, 20, 0);
    text->SetWidth(c.Width);
    text->SetHeight(c.Height);
    EXPECT_EQ(text->GetPosition()->GetPoint(), c.Position) << c.Width << " " << c.Height;
    EXPECT_EQ(text->GetWidth(), c.ExpectedWidth);
    EXPECT_EQ(text->GetHeight(), c.ExpectedHeight);
  }
  auto* text = Make<TkvMultiLineText>();
  // The corners may come in any order: the position takes the smaller x, the larger y and the
  // first corner's z, here (0, 4, 2). The second corner's z of 9 is dropped.
  text->SetFromCorners(TPoint3(4, 1, 2), TPoint3(0, 4, 9));
  EXPECT_EQ(text->GetPosition()->GetPoint(), TPoint3(0, 4, 2));
  EXPECT_EQ(text->GetWidth(), 4);
  EXPECT_EQ(text->GetHeight(), 3);
  const TkvBounds& b = text->GetBounds();
  EXPECT_EQ(b.Min, TPoint3(0, 1, 2));
  EXPECT_EQ(b.Max, TPoint3(4, 4, 2));
}

TEST_F(TextsTest, AutomaticPaddingFollowsTheFontUntilASideIsSet) {
  auto* text = Make<TkvMultiLineText>();
  TkvTextPadding* padding = text->GetPadding();
  EXPECT_TRUE(padding->GetAutomatic());
  EXPECT_EQ(padding->GetMode(), 1);
  // An automatic side is the factor 0.05 times the font height: 0.05 at the default height 1, and
  // 0.2 at height 4.
  EXPECT_DOUBLE_EQ(padding->GetLeft(), 0.05);
  text->SetFontHeight(4);
  for (double side : {padding->GetLeft(), padding->GetRight(), padding->GetTop(), padding->GetBottom()})
    EXPECT_NEAR(side, 0.2, 1e-7);
  // Setting one side makes the whole padding manual. The other sides keep their last computed
  // value, so the top stays 0.2 at font height 8, where the automatic rule would give 0.4.
  padding->SetLeft(1);
  EXPECT_FALSE(padding->GetAutomatic());
  EXPECT_EQ(padding->GetMode(), 0);
  text->SetFontHeight(8);
  EXPECT_DOUBLE_EQ(padding->GetLeft(), 1);
  EXPECT_NEAR(padding->GetTop(), 0.2, 1e-7);
  // a manual padding scales with the rectangle, an automatic one follows the font
  text->SetWidth(10);
  text->SetHeight(4);
  // Left padding goes with the X factor, 1 * 2 = 2, and top padding with the Y factor, 0.2 * 0.5 =
  // 0.1, as does the font height, 8 * 0.5 = 4.
  text->Scale(TPoint3(2, 0.5, 1), false);
  EXPECT_DOUBLE_EQ(text->GetWidth(), 20);
  EXPECT_DOUBLE_EQ(text->GetHeight(), 2);
  EXPECT_DOUBLE_EQ(padding->GetLeft(), 2);
  EXPECT_NEAR(padding->GetTop(), 0.1, 1e-7);
  EXPECT_FLOAT_EQ(text->GetFontHeight(), 4);
}

TEST_F(TextsTest, MultiLineTextIsClippedLaidOutAndFramed) {
  auto* text = Make<TkvMultiLineText>();
  text->SetWidth(40);
  text->SetHeight(20);
  text->SetFontHeight(4);
  text->SetText("one two three four five six seven");
  Draw(text);
  // clip, the lines, clip off; no frame and no padding guide unless asked
  ASSERT_GE(Scene.Log.size(), 3);
  // The rectangle hangs down from the position at the origin, so its lower edge is at y = -20.
  EXPECT_EQ(Scene.Log.front(), "Clip 0 0 40 -20");
  const QStringList lines = Scene.Lines("DrawText");
  ASSERT_GE(lines.size(), 2) << Scene.Log.join('\n').toStdString();
  EXPECT_EQ(Scene.Lines("ResetClip").size(), 1);
  // The trailing space keeps the BeginText lines out of this count of primitives.
  EXPECT_EQ(Scene.Count("Begin "), 0);
  // every line starts inside the rectangle, below the top padding, one under another
  double previous = 0;
  for (const QString& begin : Scene.Lines("BeginText")) {
    const QStringList f = begin.split(' ');
    const double x = f[1].toDouble(), y = f[2].toDouble();
    EXPECT_GE(x, text->GetPadding()->GetLeft() - 1e-4) << begin.toStdString();
    EXPECT_LT(x, 40);
    // The logged y is a base line, so even the first line must lie strictly below the top padding.
    EXPECT_LT(y, -text->GetPadding()->GetTop());
    EXPECT_LT(y, previous);
    previous = y;
  }
  QString joined;
  // Nine characters are cut, the length of "DrawText " with its space. Spaces are then removed
  // altogether, so the check proves that no word is lost or repeated without fixing where the
  // lines break.
  for (const QString& l : lines) joined += l.mid(9);
  EXPECT_EQ(joined.simplified().remove(' '), QStringLiteral("onetwothreefourfivesixseven"));

  // selected: a dashed frame in the text colour, then the padding guide
  text->SetColor(0x123456);
  text->SetSelected(true);
  Draw(text);
  EXPECT_TRUE(Scene.Log.contains("SetLineStipple 003333 1"));
  EXPECT_TRUE(Scene.Log.contains("SetLineStipple 000f0f 1"));
  ASSERT_EQ(Scene.Primitives.size(), 2u);
  EXPECT_EQ(Scene.Primitives[0].Kind, 2);
  EXPECT_EQ(Scene.Primitives[0].Vertices,
            std::vector<TPoint3>({{0, 0, 0}, {40, 0, 0}, {40, -20, 0}, {0, -20, 0}}));
  EXPECT_EQ(Scene.Lines("SetPenColor").first(), "SetPenColor 123456 255");
  // Blending must be off again after the last primitive, or it would carry over into whatever is
  // drawn next.
  EXPECT_EQ(Scene.Lines("SetBlending").last(), "SetBlending 0");
  text->SetSelected(false);

  // a frame without padding draws no guide; the pick pass fills the rectangle
  text->GetPadding()->SetAll(0, 0, 0, 0);
  text->SetFrame(true);
  text->SetClip(false);
  Draw(text);
  EXPECT_EQ(Scene.Count("Clip"), 0);
  EXPECT_FALSE(Scene.Log.contains("SetLineStipple 000f0f 1"));
  ASSERT_EQ(Scene.Primitives.size(), 1u);
  EXPECT_TRUE(Scene.Log.contains("SetBlending 0"));
  Scene.SetMonochrome(true);
  Draw(text);
  // Switched back before the ASSERT below, which leaves the test when it fails.
  Scene.SetMonochrome(false);
  ASSERT_EQ(Scene.Primitives.size(), 1u);
  EXPECT_EQ(Scene.Primitives[0].Kind, 7);
}

// --- Dimension labels

TEST_F(TextsTest, DimensionLabelsOfOutlines) {
  struct Case {
    const char* Name;
    std::vector<TPoint3> Points;
    bool Closed;
    QStringList Texts;
  };
  // Lengths are rounded to four decimals by default and written without trailing zeros: 2.00004
  // gives "2" and 2.00006 gives "2.0001". Closing adds a segment from the last point to the first,
  // but only with more than two points, as with two it would label the same segment twice.
  const Case cases[] = {
      {"closed unit square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true, {"1", "1", "1", "1"}},
      {"open, the same square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false, {"1", "1", "1"}},
      {"rounded down", {{0, 0, 0}, {2.00004, 0, 0}}, false, {"2"}},
      {"rounded up", {{0, 0, 0}, {2.00006, 0, 0}}, false, {"2.0001"}},
      {"a repeated point has no label", {{0, 0, 0}, {0, 0, 0}, {0, 3, 0}}, false, {"3"}},
      {"two points closed: no closing label", {{0, 0, 0}, {0, 3, 0}}, true, {"3"}},
      {"one point", {{0, 0, 0}}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* labels = Make<TkvSizeText>();
    TkvPoints points;
    for (const TPoint3& p : c.Points) points.AddPoint(p);
    labels->SetFromPoints(&points, c.Closed, false);
    QStringList texts;
    for (int i = 0; i < labels->GetItemCount(); ++i) texts << labels->GetItem(i).Text;
    EXPECT_EQ(texts, c.Texts);
  }

  // a counter-clockwise outline is labelled from each vertex back to the one before
  auto* square = Make<TkvSizeText>();
  TkvPoints ccw;
  for (const TPoint3& p : {TPoint3(0, 0, 0), TPoint3(1, 0, 0), TPoint3(1, 1, 0), TPoint3(0, 1, 0)}) ccw.AddPoint(p);
  // Guards the premise of the checks below: an orientation of -1 means counter-clockwise, and the
  // direction of the labels depends on it.
  ASSERT_EQ(ccw.GetOrientation(), -1);
  square->SetFromPoints(&ccw, true, false);
  ASSERT_EQ(square->GetItemCount(), 4);
  EXPECT_EQ(square->GetItem(0).Start, TPoint3(1, 0, 0));
  EXPECT_EQ(square->GetItem(0).End, TPoint3(0, 0, 0));
  // The closing segment is turned round as well, so it runs from the first vertex to the last.
  EXPECT_EQ(square->GetItem(3).Start, TPoint3(0, 0, 0));
  EXPECT_EQ(square->GetItem(3).End, TPoint3(0, 1, 0));
  // keeping adds to the labels there are
  square->SetFromPoints(&ccw, false, true);
  EXPECT_EQ(square->GetItemCount(), 7);

  // no rounding with 0 digits beyond the format's four decimals
  auto* exact = Make<TkvSizeText>();
  exact->SetRoundDigits(1);
  exact->AddLabel(TPoint3(0, 0, 0), TPoint3(2.26, 0, 0));
  EXPECT_EQ(exact->GetItem(0).Text, "2.3");
  // Changing the digits rewrites labels that already exist: 2.26 was shown as "2.3" and gets its
  // second decimal back, so the label keeps the true length and not the rounded one.
  exact->SetRoundDigits(0);
  EXPECT_EQ(exact->GetItem(0).Text, "2.26");
}

TEST_F(TextsTest, DimensionLabelsReadLeftToRight) {
  struct Case {
    TPoint3 From, To;
    double Angle;
    int Reversed;
    int Layout;  // from the text's layout 1
  };
  // A direction that would put the text upside down gets half a turn more, and layout 1 becomes 3
  // so the label stays on the same side of the segment. Straight up is 90 and becomes 270; (-1, 1)
  // is 135 and becomes 315. The direction (1, -1) is 315 from the start and stays as it is.
  for (const Case c : {Case{{1, 0, 0}, {0, 0, 0}, 360, 1, 3}, Case{{0, 0, 0}, {1, 0, 0}, 0, 0, 1},
                       Case{{0, 0, 0}, {0, 1, 0}, 270, 1, 3}, Case{{0, 0, 0}, {1, 1, 0}, 45, 0, 1},
                       Case{{0, 0, 0}, {-1, 1, 0}, 315, 1, 3}, Case{{0, 0, 0}, {1, -1, 0}, 315, 0, 1}}) {
    auto* labels = Make<TkvSizeText>();
    labels->AddLabel(c.From, c.To);
    ASSERT_EQ(labels->GetItemCount(), 1);
    const TkvSizeTextItem& item = labels->GetItem(0);
    EXPECT_NEAR(item.Angle, c.Angle, 1e-9) << c.To.X << " " << c.To.Y;
    EXPECT_EQ(item.Reversed, c.Reversed);
    EXPECT_EQ(item.Layout, c.Layout);
  }

  // anchored at the end point when reversed; drawn turned by the label's angle
  auto* labels = Make<TkvSizeText>();
  // With this record all zero the label is neither centred nor shifted, so its position is exactly
  // the anchoring end point.
  labels->SetAlignmentRec({0, 0, 0, 0});
  labels->AddLabel(TPoint3(5, 2, 0), TPoint3(4, 2, 0));
  TkvFont font;
  labels->LayoutLabels(&font);
  EXPECT_EQ(labels->GetItem(0).LabelPosition, TPoint3(4, 2, 0));
  Draw(labels);
  // Unlike a single-line text, a label passes its angle to BeginText itself.
  EXPECT_EQ(Scene.Lines("BeginText"), QStringList("BeginText 4 2 360"));
  EXPECT_EQ(Scene.Lines("DrawText"), QStringList("DrawText 1"));

  // centred over the segment, the label's middle sits above the segment's middle
  auto* centred = Make<TkvSizeText>();
  centred->AddLabel(TPoint3(0, 0, 0), TPoint3(10, 0, 0));
  centred->LayoutLabels(&font);
  const float width = font.TextWidth("10");
  EXPECT_NEAR(centred->GetItem(0).LabelPosition.X, 5 - width / 2, 1e-4);
  EXPECT_GT(centred->GetItem(0).LabelPosition.Y, 0);

  // fitting shrinks a label wider than its segment
  auto* fit = Make<TkvSizeText>();
  fit->SetFontHeight(5);
  fit->SetFitToSegment(true);
  fit->AddLabel(TPoint3(0, 0, 0), TPoint3(1, 0, 0));
  fit->LayoutLabels(&font);
  const float shrunk = fit->GetItem(0).HeightOverride;
  EXPECT_GT(shrunk, 0);
  EXPECT_LT(shrunk, 5);
  // LayoutLabels leaves the font it was given at the shrunk height, so the next line can measure
  // the label with it. The target is 0.9 of the segment's length, here 0.9 of 1.
  EXPECT_FLOAT_EQ(font.GetHeight(), shrunk);
  EXPECT_NEAR(font.TextWidth("1"), 0.9, 1e-3);
}

TEST_F(TextsTest, OneHandleOnThePositionFollowsTheCursor) {
  TkvCustomText* texts[] = {Make<TkvText>(), Make<TkvMultiLineText>()};
  for (TkvCustomText* text : texts) {
    SCOPED_TRACE(text->ClassName().toStdString());
    text->NeedPosition()->SetXYZ(3, 4, 0);
    text->CreateHandles(Scene.GetHandles());
    ASSERT_EQ(Scene.GetHandles()->Count(), 1);
    auto* handle = dynamic_cast<TKvPointHandle*>(Scene.GetHandles()->Handle(0));
    ASSERT_NE(handle, nullptr);
    // The handle holds the text's own position object, not a copy, so moving the handle's vertex
    // moves the text.
    EXPECT_EQ(handle->GetVertex(), text->GetPosition());
    EXPECT_TRUE(handle->GetFollowCursor());
    // The handle list belongs to the scene, so it is emptied before the next text expects a count
    // of 1.
    Scene.GetHandles()->Clear();
  }
}

// --- Properties

QStringList Keys(TkvPropertySet& set) {
  QStringList keys;
  for (int i = 0; i < set.GetCount(); ++i) keys << QString::fromUtf8(set.GetProperty(i)->GetPropInfo()->Key);
  return keys;
}

TEST_F(TextsTest, PropertiesInTheirOrderEditTheText) {
  auto* text = Make<TkvText>();
  TkvPropertySet set;
  text->CreateProperties(&set);
  EXPECT_EQ(Keys(set), QStringList({"color", "print_style", "text", "height", "alignment", "layout", "font_name",
                                    "font_bold", "font_italic", "rotation", "posx", "posy", "posz"}));
  set.FindByKey("text")->SetValueText(QStringLiteral("Этаж"));
  EXPECT_EQ(text->GetText(), QStringLiteral("Этаж"));
  set.FindByKey("height")->SetValueText("2.5");
  // A height of 0 is refused without an error and the 2.5 set before it stays.
  set.FindByKey("height")->SetValueText("0");  // ignored
  EXPECT_FLOAT_EQ(text->GetFontHeight(), 2.5);
  // Choices are entered by their displayed names, which map to the stored numbers: right is
  // alignment 2, bottom is layout 3.
  set.FindByKey("alignment")->SetValueText(QStringLiteral("Справа"));
  set.FindByKey("layout")->SetValueText(QStringLiteral("Снизу"));
  EXPECT_EQ(text->GetAlignment(), 2);
  EXPECT_EQ(text->GetLayout(), 3);
  set.FindByKey("font_bold")->SetValueText(QStringLiteral("Да"));
  EXPECT_TRUE(text->IsBold());
  EXPECT_FALSE(text->IsItalic());
  QStringList faces;
  int index = -2;
  set.FindByKey("font_name")->FillValueList(&faces, index);
  const int liberation = int(faces.indexOf("Liberation Sans"));
  ASSERT_GE(liberation, 0) << faces.join(", ").toStdString();
  set.FindByKey("font_name")->SelectIndex(faces, liberation);
  EXPECT_EQ(text->GetFont()->GetName(), "Liberation Sans");
  faces.clear();
  // The list is filled again to see that the reported index now points at the face just selected.
  set.FindByKey("font_name")->FillValueList(&faces, index);
  EXPECT_EQ(index, liberation);

  auto* multi = Make<TkvMultiLineText>();
  TkvPropertySet ml;
  multi->CreateProperties(&ml);
  EXPECT_EQ(Keys(ml), QStringList({"color", "print_style", "mltext", "height", "alignment", "layout_ml", "font_name",
                                   "font_bold", "font_italic", "rotation", "posx", "posy", "posz", "textRectWidth",
                                   "textRectHeight", "textPaddingAll", "textPaddingLeft", "textPaddingRight",
                                   "textPaddingTop", "textPaddingBottom"}));
  QStringList layouts;
  ml.FindByKey("layout_ml")->FillValueList(&layouts, index);
  EXPECT_EQ(layouts, QStringList({"Сверху", "По центру", "Снизу"}));
  EXPECT_EQ(index, 0);
  multi->GetPadding()->SetAll(1, 2, 3, 4);
  // One value stands for four different sides, the first one given to SetAll. Writing the property
  // sets every side, which the check of the bottom side shows.
  EXPECT_EQ(ml.FindByKey("textPaddingAll")->GetValueText(), "1");
  ml.FindByKey("textPaddingAll")->SetValueText("0.5");
  EXPECT_EQ(multi->GetPadding()->GetBottom(), 0.5);
  ml.FindByKey("textRectWidth")->SetValueText("12");
  EXPECT_EQ(multi->GetWidth(), 12);
}

// --- Records

// Position (1, 2, 0), rotation 30, font 0, height 2.5, blue, opaque, right, bottom, not
// printed, the reserved fields, "Привет".
QByteArray TextData() {
  Bytes b;
  // Offsets that the patching test relies on: position at 0, rotation from 24 with its Z at 40,
  // font index at 48, height at 52, colour at 57, opacity at 61. Red is the low byte of a colour,
  // so 0xFF0000 is blue.
  b.F64(1).F64(2).F64(0).F64(0).F64(0).F64(30).I32(0).Raw(F32(2.5f)).Le(quint8(1)).I32(0xFF0000).Raw(F32(1));
  b.I32(2).I32(3).I32(-1).Le(quint8(0)).F64(0).F64(0).F64(0).Text(QStringLiteral("Привет"));
  return b.Data;
}

// Position (5, 6, 0), font 0, 30 x 12, no clip, a frame, height 1.5, red, centre, centre,
// then the padding: automatic with no sides, or four sides of its own.
QByteArray MultiLineData(bool automatic) {
  Bytes b;
  // Offsets that the patching test relies on: width at 52, height at 60, clip and frame flags at
  // 68 and 69, font height at 70, padding factor at 101.
  b.F64(5).F64(6).F64(0).F64(0).F64(0).F64(0).I32(0).F64(30).F64(12).Le(quint8(0)).Le(quint8(1));
  b.Raw(F32(1.5f)).Le(quint8(1)).I32(0x0000FF).Raw(F32(1)).I32(1).I32(2).I32(0);
  b.Le(quint8(0)).Le(quint8(automatic ? 1 : 0)).I32(automatic ? 1 : 0).F64(0.05);
  // The sides are present only for a manual padding. They take bytes 109 to 140, so the text
  // follows at 141, or directly at 109 when the padding is automatic.
  if (!automatic) b.F64(1).F64(2).F64(3).F64(4);
  b.Text(QStringLiteral("a\r\nb"));
  return b.Data;
}

class TextRecords : public TextsTest {
protected:
  void SetUp() override {
    TextsTest::SetUp();
    // The container stores its creation time, so the writer's clock is pinned to the time in the
    // hand-made file; otherwise the bytes would differ on each run.
    TkvFileTable::SetClock([] { return kCreated; });
    Root = Make<TkvGraphicObject>();
  }
  void TearDown() override {
    // The clock is shared by all file tables, so it is cleared here and does not reach later
    // tests.
    TkvFileTable::SetClock({});
    TextsTest::TearDown();
  }
  // Loads the container into the root and writes the root back.
  QByteArray LoadAndSave(const QByteArray& bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    Root->LoadFromStream(&in);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    Root->SaveToStream(&out);
    return out.data();
  }
  TkvGraphicObject* Root = nullptr;
};

TEST_F(TextRecords, HandWrittenTextLoadsAndWritesBackTheSameBytes) {
  const QByteArray file = Container(
      {{"objects", Record("text", 3, -1, TextData()), 1}, {"fonts", FontRecord("Liberation Sans", true, false), 1}},
      kCreated);
  // Compared as hex so that a mismatch prints as readable digits.
  EXPECT_EQ(LoadAndSave(file).toHex(), file.toHex());
  ASSERT_EQ(Root->GetChildCount(), 1);
  auto* text = dynamic_cast<TkvText*>(Root->GetChild(0));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetId(), 3);
  EXPECT_EQ(text->GetPosition()->GetPoint(), TPoint3(1, 2, 0));
  EXPECT_EQ(text->GetRotation()->GetPoint(), TPoint3(0, 0, 30));
  EXPECT_FLOAT_EQ(text->GetFontHeight(), 2.5);
  EXPECT_EQ(text->GetColor(), 0xFF0000u);
  EXPECT_EQ(text->GetAlignment(), 2);
  EXPECT_EQ(text->GetLayout(), 3);
  EXPECT_EQ(text->GetPrintStyle(), -1);
  EXPECT_EQ(text->GetText(), QStringLiteral("Привет"));
  // The record holds only font index 0; the face name and the bold and italic flags come from the
  // "fonts" table of the same container.
  EXPECT_EQ(text->GetFont()->GetName(), "Liberation Sans");
  EXPECT_TRUE(text->IsBold());
  EXPECT_FALSE(text->IsItalic());
  EXPECT_TRUE(text->IsLayoutNeeded());
}

TEST_F(TextRecords, ColourRunsAndAnchorAreNotStored) {
  auto* text = static_cast<TkvText*>(Root->CreateObjectByClass("text", 1, true));
  text->SetText("xy");
  text->AddText("z", 0xFF);
  text->GetAnchor()->SetXYZ(5, 0, 0);
  text->SetItalic(true);
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Root->SaveToStream(&out);
  auto* other = Make<TkvGraphicObject>();
  // Saving leaves the buffer at its end, so reading has to start from the beginning again.
  out.seek(0);
  other->LoadFromStream(&out);
  auto* again = dynamic_cast<TkvText*>(other->GetChild(0));
  ASSERT_NE(again, nullptr);
  // Only the colours of the runs are lost; the added characters are part of the text and are
  // stored with it.
  EXPECT_EQ(again->GetText(), "xyz");
  EXPECT_TRUE(again->GetRuns().empty());
  EXPECT_FALSE(again->HasAnchor());
  EXPECT_TRUE(again->IsItalic());
  EXPECT_EQ(again->GetFont()->GetName(), text->GetFont()->GetName());
}

TEST_F(TextRecords, HandWrittenMultiLineTextsLoadAndWriteBackTheSameBytes) {
  // Both rounds load into the same root. The second can match its file only if loading replaces
  // the children instead of adding to them.
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "automatic padding" : "own padding");
    const QByteArray file = Container(
        {{"objects", Record("mtext", 0, -1, MultiLineData(automatic)), 1},
         {"fonts", FontRecord("Liberation Sans", false, true), 1}},
        kCreated);
    EXPECT_EQ(LoadAndSave(file).toHex(), file.toHex());
    auto* text = dynamic_cast<TkvMultiLineText*>(Root->GetChild(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetPosition()->GetPoint(), TPoint3(5, 6, 0));
    EXPECT_EQ(text->GetWidth(), 30);
    EXPECT_EQ(text->GetHeight(), 12);
    EXPECT_FALSE(text->GetClip());
    EXPECT_TRUE(text->GetFrame());
    EXPECT_FLOAT_EQ(text->GetFontHeight(), 1.5);
    EXPECT_EQ(text->GetColor(), 0xFFu);
    EXPECT_EQ(text->GetAlignment(), 1);
    EXPECT_EQ(text->GetLayout(), 2);
    EXPECT_TRUE(text->IsItalic());
    EXPECT_EQ(text->GetText(), QStringLiteral("a\r\nb"));
    TkvTextPadding* padding = text->GetPadding();
    EXPECT_EQ(padding->GetAutomatic(), automatic);
    // an automatic padding is the factor of the height read, not of the default height
    EXPECT_NEAR(padding->GetLeft(), automatic ? 0.075 : 1, 1e-7);
    // The automatic side is 0.05 * 1.5 = 0.075, where the default height of 1 would have given
    // 0.05.
    EXPECT_NEAR(padding->GetBottom(), automatic ? 0.075 : 4, 1e-7);
    // the two lines it holds are laid out on the next draw
    Draw(text);
    EXPECT_EQ(Scene.Lines("DrawText"), QStringList({"DrawText a", "DrawText b"}));
  }
}

TEST_F(TextRecords, CutRecordsFailWithTheClassNamedAndLeaveNothing) {
  struct Case {
    const char* Key;
    QByteArray Data;
    const char* ClassName;
  };
  for (const Case& c : {Case{"text", TextData(), "TkvText"}, Case{"mtext", MultiLineData(false), "TkvMultiLineText"},
                        Case{"mtext", MultiLineData(true), "TkvMultiLineText"}}) {
    // cut anywhere, the last character included
    for (qsizetype size = 0; size < c.Data.size(); ++size) {
      // Record writes the length of the cut data, so the table around it stays consistent and the
      // shortage is met only by the object's own reader, which is what puts the class name into
      // the error.
      const QByteArray file = Container({{"objects", Record(c.Key, 0, -1, c.Data.left(size)), 1}}, kCreated);
      QBuffer in;
      in.setData(file);
      in.open(QIODevice::ReadOnly);
      const QString error = kvtest::ErrorOf([&] { Root->LoadFromStream(&in); });
      ASSERT_TRUE(error.contains(c.ClassName)) << c.Key << " cut to " << size << ": " << error.toStdString();
      // The same root takes every cut in turn, so a half-read object left behind would show at
      // once.
      ASSERT_EQ(Root->GetChildCount(), 0);
    }
  }
}

// Coordinates, sizes and opacities a drawing cannot draw are read errors.
TEST_F(TextRecords, NonFiniteAndHugeValuesAreReadErrors) {
  // Takes the data by value and overwrites exactly as many bytes as it inserts, 4 for a float and
  // 8 for a double, so the fields after it keep their offsets.
  const auto patched = [](QByteArray data, int at, double value, bool single) {
    const QByteArray bytes = single ? F32(float(value)) : Bytes().F64(value).Data;
    data.replace(at, bytes.size(), bytes);
    return data;
  };
  const double nan = std::nan("");
  struct Case {
    const char* Name;
    const char* Key;
    QByteArray Data;
  };
  // 1e200 and 1e300 are finite doubles, so a check for NaN and infinity alone would let them
  // through. The padding factor is checked even though this padding is manual, and the side at 109
  // needs the manual form, since an automatic record has its text there.
  const Case cases[] = {
      {"text position NaN", "text", patched(TextData(), 0, nan, false)},
      {"text rotation 1e200", "text", patched(TextData(), 40, 1e200, false)},
      {"text height infinite", "text", patched(TextData(), 52, INFINITY, true)},
      {"text opacity NaN", "text", patched(TextData(), 61, nan, true)},
      {"mtext width NaN", "mtext", patched(MultiLineData(false), 52, nan, false)},
      {"mtext height -inf", "mtext", patched(MultiLineData(false), 60, -INFINITY, false)},
      {"mtext padding factor 1e300", "mtext", patched(MultiLineData(false), 101, 1e300, false)},
      {"mtext padding side NaN", "mtext", patched(MultiLineData(false), 109, nan, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray file = Container({{"objects", Record(c.Key, 0, -1, c.Data), 1}}, kCreated);
    QBuffer in;
    in.setData(file);
    in.open(QIODevice::ReadOnly);
    const QString error = kvtest::ErrorOf([&] { Root->LoadFromStream(&in); });
    EXPECT_TRUE(error.contains(QString::fromUtf8(KVG_ERR_READ))) << error.toStdString();
    EXPECT_EQ(Root->GetChildCount(), 0);
  }
}

}  // namespace kv_textobjects_test
