/*
 * Checks how text is cut into paragraphs and rows and where they land. A fake driver gives
 * characters fixed sizes, so expected positions can be worked out by hand. The usual path is Lay:
 * it hands a case to Apply, which sets up the area and calls Layout, and the test then reads the
 * item tree, sizes and positions. Positions are relative to the parent item, so Absolute adds them
 * up to the root. The last tests leave layout aside and check the tree itself: who owns a child,
 * when the child list exists and which insertions raise.
 */
#include "graphics/engine/kv_textlayout.h"

#include "graphics/engine/kv_gconsts.h"
#include "support/kv_test_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kv_textlayout_test {

using kvtest::ErrorOf;

// Fixed glyphs: every character 10 wide, 12 high, ascent 8, descent 3, except 'W'
// (25 wide), 'M' (60 wide), 'g' (descent 5) and CR and LF (no width, 17 high). A piece
// measures as the sum of its widths and the largest of the other values.
class TFakeDriver : public TkvTextSizeDriver {
public:
  // The size is reset first, so null text or a count of 0 or less measures as zero. For "ag" the
  // result is width 20, height 12, ascent 8 and descent 5; the height is a value of its own, not
  // ascent plus descent.
  void MeasureText(const QChar* text, int count, TkvTextSize& size) override {
    size = {};
    if (!text || count <= 0) return;
    if (count == 2 && text[0] == u'\r' && text[1] == u'\n') ++CrLfMeasured;
    for (int i = 0; i < count; ++i) {
      const QChar c = text[i];
      const bool lineBreak = c == u'\r' || c == u'\n';
      size.Width += lineBreak ? 0 : c == u'W' ? 25 : c == u'M' ? 60 : 10;
      size.Height = std::max(size.Height, lineBreak ? 17.0f : 12.0f);
      size.Ascent = std::max(size.Ascent, lineBreak ? 0.0f : 8.0f);
      size.Descent = std::max(size.Descent, lineBreak ? 0.0f : c == u'g' ? 5.0f : 3.0f);
    }
  }
  void GetLineMetrics(TkvLineMetrics& metrics) override {
    ++MetricsAsked;
    metrics = Metrics;
  }

  TkvLineMetrics Metrics{9, 4, 2, 1, 15};  // a row step of 15 + 2
  int CrLfMeasured = 0;
  int MetricsAsked = 0;
};

// The order of the fields lets a case stop after the last one it needs. A limit of 0 means no
// limit, not a size of 0.
struct TLayoutCase {
  const char16_t* Text;
  float WidthLimit = 0;
  float HeightLimit = 0;
  bool WordWrap = false;
  int HAlign = 0;
  int VAlign = 1;
  bool BottomUp = false;
};

void Apply(TkvTextArea& area, const TLayoutCase& c) {
  // Each field is passed on, defaults included, so nothing carries over from an earlier case on
  // the same area. Layout comes last because SetText drops the previous layout and makes no new
  // one.
  area.SetText(QString::fromUtf16(c.Text));
  area.SetBounds({c.WidthLimit, c.HeightLimit});
  area.SetWordWrap(c.WordWrap);
  area.SetHAlign(c.HAlign);
  area.SetVAlign(c.VAlign);
  area.SetBottomUp(c.BottomUp);
  area.Layout();
}

class TextLayoutTest : public ::testing::Test {
protected:
  void SetUp() override { Area.SetDriver(&Driver); }

  TkvTextArea& Lay(const TLayoutCase& c) {
    Apply(Area, c);
    return Area;
  }

  // Declared before Area so that it is destroyed after it: the area is given the driver's address.
  TFakeDriver Driver;
  TkvTextArea Area;
};

std::string Shown(const TkvTextItem* item) { return item->GetTextView().toString().toStdString(); }

// Paragraph texts, rows of a wrapped paragraph in braces: "ab|{abc,d}|".
std::string Tree(const TkvTextItem& area) {
  std::string out;
  for (int i = 0; i < area.ChildCount(); ++i) {
    const TkvTextItem* p = area.Children(i);
    if (i > 0) out += "|";
    if (p->ChildCount() == 0) {
      out += Shown(p);
      continue;
    }
    out += "{";
    for (int r = 0; r < p->ChildCount(); ++r) out += (r ? "," : "") + Shown(p->Children(r));
    out += "}";
  }
  return out;
}

TPoint2F Absolute(const TkvTextItem* item) {
  TPoint2F at;
  for (; item; item = item->GetParent()) {
    at.X += item->GetPosition().X;
    at.Y += item->GetPosition().Y;
  }
  return at;
}

// --- Paragraphs

TEST_F(TextLayoutTest, LineBreaksSplitParagraphs) {
  // CR and LF pair up when they differ and follow each other, and the pair is then used up. In a
  // CR LF LF b the first two make one break and the last LF a second, which leaves an empty
  // paragraph between: a||b.
  struct {
    const char16_t* Text;
    std::string Tree;
  } cases[] = {
      {u"a\nb", "a|b"},
      {u"a\rb", "a|b"},
      {u"a\r\nb", "a|b"},      // CR LF is one break
      {u"a\n\rb", "a|b"},      // so is LF CR
      {u"a\r\rb", "a||b"},     // a repeated character is a second break
      {u"a\n\nb", "a||b"},
      {u"a\r\n\nb", "a||b"},
      {u"a\n\r\rb", "a||b"},
      {u"a\r\n\r\nb", "a||b"},
      {u"a\r\n", "a"},         // a final break opens no paragraph
      {u"\n\nxy", "||xy"},
      {u"a b\tc", "a b\tc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Text).toStdString());
    Lay({c.Text});
    EXPECT_EQ(Tree(Area), c.Tree);
    EXPECT_EQ(Area.GetLineCount(), Area.ChildCount());
    // Paragraphs carry the row flag from the first one on, unlike the rows inside a wrapped
    // paragraph, where the first has none.
    for (int i = 0; i < Area.ChildCount(); ++i) EXPECT_TRUE(Area.Children(i)->HasFlag(tifRowStart));
  }
}

TEST_F(TextLayoutTest, EmptyParagraphTakesTheHeightOfCrLfMeasuredOncePerLayout) {
  Lay({u"a\r\n\r\nb", 0, 0, false, 0, 3});
  ASSERT_EQ(Tree(Area), "a||b");
  EXPECT_EQ(Area.GetLineCount(), 3);
  const float heights[] = {15, 17, 15};
  // The first paragraph takes 15 and the gap 2, so the empty one starts at 17; that one takes 17
  // and 2, so the last starts at 36. No gap follows the last, so the area is 47 + 4 = 51 high.
  const float tops[] = {0, 17, 36};  // each paragraph's height plus the line gap 2
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Area.Children(i)->GetSize().Height, heights[i]) << i;
    EXPECT_EQ(Area.Children(i)->GetPosition().Y, tops[i]) << i;
  }
  EXPECT_EQ(Area.Children(1)->GetSize().Width, 0);
  EXPECT_EQ(Area.Children(1)->GetTextCount(), 0);
  EXPECT_EQ(Area.GetSize().Height, 15 + 17 + 15 + 2 * 2);
  EXPECT_EQ(Area.GetSize().Width, 10);
  EXPECT_EQ(Area.GetEmptyLineHeight(), 17);
  EXPECT_EQ(Driver.CrLfMeasured, 1);

  Lay({u"a\n\n\n\nb"});  // three empty lines, still one measurement
  EXPECT_EQ(Driver.CrLfMeasured, 2);
  // Without an empty paragraph the driver is not asked for the CR LF height, and -1 stands for one
  // that was not measured.
  Lay({u"a\nb"});
  EXPECT_EQ(Area.GetEmptyLineHeight(), -1);
  EXPECT_EQ(Driver.CrLfMeasured, 2);
}

TEST_F(TextLayoutTest, OneLineTextIsAsHighAsItsGlyphs) {
  struct {
    TLayoutCase Case;
    // A single row takes ascent plus descent of its own glyphs: 11 for ab, 13 for ag. M is 60 wide
    // against a limit of 20, but one character can't be cut, so it stays one row under the same
    // rule. With a second paragraph, as in the last check, the line height 15 applies instead.
    float Height;
  } cases[] = {
      {{u"ab"}, 8 + 3},
      {{u"ag"}, 8 + 5},                          // not the line height 15
      {{u"ag\r\n"}, 8 + 5},
      {{u"abc", 100, 0, true}, 8 + 3},           // fits: no rows
      // Mend: a wrapped paragraph that still makes one row keeps its glyphs' height.
      {{u"M", 20, 0, true}, 8 + 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Case.Text).toStdString());
    Lay(c.Case);
    ASSERT_EQ(Area.GetLineCount(), 1);
    EXPECT_EQ(Area.Children(0)->GetSize().Height, c.Height);
    EXPECT_EQ(Area.GetSize().Height, c.Height);
  }
  Lay({u"ag\nb"});
  EXPECT_EQ(Area.Children(0)->GetSize().Height, 15);
}

// --- Wrapping

TEST_F(TextLayoutTest, WrapsAtSeparatorsAndCutsWhatDoesNotFit) {
  // A row is filled up to the limit, then cut after its last separator. At 40, "ab c" fits exactly
  // but d does not, so the row ends after the space and cd moves as a whole. In "ab cd ef" at 50
  // the row is full after cd, so the next space doesn't fit and opens the second row.
  struct {
    const char16_t* Text;
    float Limit;
    std::string Tree;
    float Width;  // the paragraph's: its widest row
  } cases[] = {
      {u"ab cd", 40, "{ab ,cd}", 30},    // the space stays at the end of the first row
      {u"ab cd", 35, "{ab ,cd}", 30},
      {u"ab-cd ef", 45, "{ab-,cd ,ef}", 30},
      {u"ab cd ef", 50, "{ab cd, ef}", 50},  // a separator that overflows ends the row
      {u"ab\tcd", 35, "{ab\t,cd}", 30},
      {u"ab:cd", 35, "{ab:,cd}", 30},
      {u"abcdefg", 30, "{abc,def,g}", 30},  // a long word is cut between characters
      {u"aMb", 30, "{a,M,b}", 60},          // a character wider than the limit has its own row
      {u"WW", 30, "{W,W}", 25},
      {u"abcdefg", 70, "abcdefg", 70},       // fits exactly
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::fromUtf16(c.Text).toStdString());
    Lay({c.Text, c.Limit, 0, true});
    EXPECT_EQ(Tree(Area), c.Tree);
    const TkvTextItem* p = Area.Children(0);
    EXPECT_EQ(p->GetSize().Width, c.Width);
    EXPECT_EQ(Area.GetSize().Width, c.Width);
    const int rows = std::max(1, p->ChildCount());
    EXPECT_EQ(Area.GetLineCount(), rows);
    if (rows == 1) continue;
    // Heights add up without the gaps while positions step by 15 + 2. For three rows the paragraph
    // is 45 high and the third row starts at 34.
    EXPECT_EQ(p->GetSize().Height, 15.0f * rows);  // row heights without the gaps
    for (int r = 0; r < rows; ++r) {
      const TkvTextItem* row = p->Children(r);
      EXPECT_EQ(row->HasFlag(tifRowStart), r > 0) << r;
      EXPECT_EQ(row->GetPosition().X, 0) << r;
      EXPECT_EQ(row->GetPosition().Y, 17.0f * r) << r;  // a full step apart
      EXPECT_EQ(row->GetSize().Height, 15) << r;
    }
  }
}

TEST_F(TextLayoutTest, NoWrappingWithoutWordWrapOrWidthLimit) {
  for (const TLayoutCase& c : {TLayoutCase{u"abcdefg", 30, 0, false}, TLayoutCase{u"abcdefg", 0, 0, true}}) {
    Lay(c);
    EXPECT_EQ(Tree(Area), "abcdefg");
    EXPECT_EQ(Area.GetSize().Width, 70);
  }
}

TEST_F(TextLayoutTest, RowsAreViewsIntoTheAreaText) {
  Lay({u"x\nab cd", 40, 0, true});
  const TkvTextItem* second = Area.Children(1)->Children(1);
  // The c is at index 5 of the area's string. Items point into that string instead of copying it,
  // so they can't outlast the text; SetText has to free them along with it.
  EXPECT_EQ(second->GetTextStart(), Area.GetText().constData() + 5);
  EXPECT_EQ(second->GetTextCount(), 2);
  EXPECT_EQ(Area.Children(0)->GetTextStart(), Area.GetText().constData());
  EXPECT_EQ(Area.Children(1)->GetTextCount(), 0);  // a wrapped paragraph shows its rows only
}

// --- Vertical placement

TEST_F(TextLayoutTest, WrappedParagraphsFollowEachOther) {
  // Limit 30 cuts abcd into abc and d, two rows of 15. The next paragraph starts at 30 plus the
  // gap, 32, and the area is 32 + 15 = 47 high.
  Lay({u"abcd\nxy", 30, 0, true, 0, 3});
  ASSERT_EQ(Tree(Area), "{abc,d}|xy");
  EXPECT_EQ(Area.GetLineCount(), 3);
  EXPECT_EQ(Area.Children(1)->GetPosition().Y, 30 + 2);
  EXPECT_EQ(Area.GetSize().Height, 30 + 2 + 15);

  Lay({u"abcd\nxy", 30, 0, true, 0, 3, true});
  EXPECT_EQ(Area.Children(0)->Children(1)->GetPosition().Y, -17);
  EXPECT_EQ(Area.Children(1)->GetPosition().Y, -32);
  EXPECT_EQ(Area.GetPosition().Y, 0);
}

TEST_F(TextLayoutTest, VAlignPlacesTheArea) {
  // "ab\ncd": two paragraphs, height 15 + 2 + 15; "ag": one row, ascent 8, descent 5.
  struct {
    const char16_t* Text;
    float HeightLimit;
    bool BottomUp;
    // With a height limit the three values mean top, centre and bottom within it. Without one,
    // top-down, the area of 32 lies above 0, centred on 0 or below 0. Bottom-up with a limit, Y is
    // the baseline of the first row: 100 - 9 = 91 puts the top of the line at 100.
    float Y[3];  // for VAlign 1, 2, 3
  } cases[] = {
      {u"ab\ncd", 0, false, {-32, -16, 0}},
      {u"ab\ncd", 100, false, {0, 50 - 16, 100 - 32}},
      {u"ab\ncd", 0, true, {0, 0, 0}},
      {u"ab\ncd", 100, true, {100 - 9, 50 + 16 - 9, 32 - 9}},  // the line ascent 9
      {u"ag", 100, true, {100 - 8, 50 + 6.5f - 8, 5}},        // the glyphs' ascent and descent
      {u"ag", 0, true, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    for (int v = 1; v <= 3; ++v) {
      SCOPED_TRACE(QString::fromUtf16(c.Text).toStdString() + " H " + std::to_string(c.HeightLimit) +
                   (c.BottomUp ? " up" : " down") + " VAlign " + std::to_string(v));
      Lay({c.Text, 0, c.HeightLimit, false, 0, v, c.BottomUp});
      EXPECT_EQ(Area.GetPosition().Y, c.Y[v - 1]);
      if (Area.ChildCount() == 2) {
        EXPECT_EQ(Area.Children(1)->GetPosition().Y, c.BottomUp ? -17 : 17);
      }
    }
  }
}

// --- Horizontal alignment

TEST_F(TextLayoutTest, HAlignPlacesEveryParagraphAndRowWithinTheWidth) {
  struct {
    TLayoutCase Case;
    // At width 50, abcdefg wraps into abcde, exactly 50 wide, and fg, 20 wide. Centred, fg starts
    // at (50 - 20) / 2 = 15, flush right at 30; the full row stays at 0.
    std::vector<float> X;  // absolute x of the paragraphs, or of the rows of wrapped ones
  } cases[] = {
      {{u"ab\nabcd", 0, 0, false, 1}, {-10, -20}},  // no limit: centred on 0
      {{u"ab\nabcd", 0, 0, false, 2}, {-20, -40}},
      {{u"ab\nabcdefg", 50, 0, true, 1}, {15, 0, 15}},
      {{u"ab\nabcdefg", 50, 0, true, 2}, {30, 0, 30}},
      {{u"ab\nabcdefg", 100, 0, true, 1}, {40, 15}},
      {{u"ab\nabcdefg", 50, 0, true, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Case.WidthLimit) + " HAlign " + std::to_string(c.Case.HAlign));
    Lay(c.Case);
    std::vector<float> x;
    for (int i = 0; i < Area.ChildCount(); ++i) {
      const TkvTextItem* p = Area.Children(i);
      if (p->ChildCount() == 0) x.push_back(Absolute(p).X);
      for (int r = 0; r < p->ChildCount(); ++r) x.push_back(Absolute(p->Children(r)).X);
    }
    EXPECT_EQ(x, c.X);
  }
}

TEST_F(TextLayoutTest, LayoutStartsFromScratch) {
  Lay({u"ab\nabcd", 0, 50, false, 1, 2});
  // The first layout must really move the area, or the zeros expected after the second would prove
  // nothing about a reset.
  ASSERT_NE(Area.GetPosition().X, 0);
  ASSERT_NE(Area.GetPosition().Y, 0);
  Lay({u"ab", 0, 50, false, 0, 1});
  EXPECT_EQ(Area.GetPosition().X, 0);
  EXPECT_EQ(Area.GetPosition().Y, 0);
  EXPECT_EQ(Area.GetSize().Width, 20);
  EXPECT_EQ(Area.GetSize().Height, 11);
  EXPECT_EQ(Area.GetLineCount(), 1);
}

TEST(TextItem, AlignChildrenPlacesEveryLevelWithinTheWidth) {
  // Widths 40, 10, 20 within 100; absolute x of root, child and grandchild.
  struct {
    int Alignment;
    // These are absolute, though positions are stored relative to the parent. Centred, the root
    // lands at 30 and the child at 45, so the child's own x is 15 and the grandchild's is 40 - 45
    // = -5.
    float X[3];
  } cases[] = {
      {0, {0, 0, 0}},
      {1, {50 - 20, 50 - 5, 50 - 10}},
      {2, {100 - 40, 100 - 10, 100 - 20}},
      {7, {3, 3 + 4, 3 + 4 + 5}},  // unknown: every x stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Alignment);
    TkvTextItem root;
    TkvTextItem* child = root.AddChild();
    TkvTextItem* grandchild = child->AddChild();
    const TkvTextItem* items[] = {&root, child, grandchild};
    root.SetSize({40, 0, 0, 0});
    child->SetSize({10, 0, 0, 0});
    grandchild->SetSize({20, 0, 0, 0});
    root.SetPosition({3, 0});
    child->SetPosition({4, 0});
    grandchild->SetPosition({5, 0});
    root.AlignChildren(c.Alignment, 100, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Absolute(items[i]).X, c.X[i]) << i;
  }
}

// --- Rows of hand-made items

TEST(TextItem, LayoutRowsStepsByLineOrRowHeight) {
  struct {
    bool Metrics;
    bool BottomUp;
    // Items stand side by side until one has the row flag. The first row is 10 + 20 = 30 wide and
    // 8 high, as its tallest item. The second starts at 8, or at 15 + 2 = 17 when metrics are
    // given.
    float SecondRowY;
  } cases[] = {{false, false, 8}, {true, false, 17}, {false, true, -8}, {true, true, -17}};
  const TkvLineMetrics metrics{9, 4, 2, 1, 15};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Metrics) + " " + std::to_string(c.BottomUp));
    TkvTextItem item;
    item.SetSize({99, 99, 0, 0});
    TkvTextItem* a = item.AddChild();
    TkvTextItem* b = item.AddChild();
    TkvTextItem* row2 = item.AddChild();
    a->SetSize({10, 5, 0, 0});
    b->SetSize({20, 8, 0, 0});
    row2->SetFlag(tifRowStart, true);
    // Its size comes from its own children first.
    TkvTextItem* inner = row2->AddChild();
    inner->SetSize({5, 3, 0, 0});
    item.LayoutRows(c.Metrics ? &metrics : nullptr, c.BottomUp);
    EXPECT_EQ(b->GetPosition().X, 10);
    EXPECT_EQ(b->GetPosition().Y, 0);
    EXPECT_EQ(row2->GetPosition().X, 0);
    EXPECT_EQ(row2->GetPosition().Y, c.SecondRowY);
    EXPECT_EQ(row2->GetSize().Width, 5);
    EXPECT_EQ(item.GetSize().Width, 30);
    // The item's height adds up the row heights, 8 + 3, even where the metrics put the rows 17
    // apart.
    EXPECT_EQ(item.GetSize().Height, 8 + 3);
  }
  TkvTextItem leaf;
  leaf.SetSize({7, 6, 0, 0});
  leaf.LayoutRows(&metrics, false);
  EXPECT_EQ(leaf.GetSize().Width, 7);
  EXPECT_EQ(leaf.GetSize().Height, 6);
}

// --- Area state

TEST_F(TextLayoutTest, SetTextFreesTheLayoutWithoutMakingANewOne) {
  TkvTextArea fresh;
  fresh.SetText(QStringLiteral("ab\ncd"));
  EXPECT_EQ(fresh.ChildCount(), 0);
  EXPECT_EQ(fresh.GetLineCount(), 0);

  Lay({u"ab\ncd"});
  ASSERT_EQ(Area.ChildCount(), 2);
  Area.SetText(QStringLiteral("xyz"));
  EXPECT_EQ(Area.ChildCount(), 0);
  EXPECT_FALSE(Area.HasChildList());
  EXPECT_EQ(Area.GetLineCount(), 0);
}

TEST_F(TextLayoutTest, DriverIsNeededForTextOnly) {
  TkvTextArea area;
  EXPECT_EQ(area.GetEmptyLineHeight(), -1);
  EXPECT_EQ(area.GetLineMetrics().LineHeight, 0);
  area.SetText(QString());
  // ErrorOf gives this text when nothing is raised. Empty text needs no measuring, so the missing
  // driver first matters with the "a" below.
  EXPECT_EQ(ErrorOf([&] { area.Layout(); }), "<no error>");
  area.SetText(QStringLiteral("a"));
  EXPECT_EQ(ErrorOf([&] { area.Layout(); }), QString::fromUtf8(KVG_ERR_UNKNOWN_TEXT_DRIVER));
}

TEST_F(TextLayoutTest, SetDriverReadsMetricsOnlyOnChange) {
  EXPECT_EQ(Driver.MetricsAsked, 1);
  EXPECT_EQ(Area.GetLineMetrics().LineHeight, 15);
  // Setting the same driver again reads nothing, so metrics changed inside a driver go unnoticed
  // until it is set anew after null, as below.
  Area.SetDriver(&Driver);
  EXPECT_EQ(Driver.MetricsAsked, 1);
  Area.SetDriver(nullptr);
  EXPECT_EQ(Area.GetDriver(), nullptr);
  EXPECT_EQ(Area.GetLineMetrics().LineGap, 2);  // kept
  Driver.Metrics.LineHeight = 20;
  Area.SetDriver(&Driver);
  EXPECT_EQ(Driver.MetricsAsked, 2);
  EXPECT_EQ(Area.GetLineMetrics().LineHeight, 20);
}

// --- Item tree

class TCounted : public TkvTextItem {
public:
  // One counter shared with the derived classes and kept between tests, so a test sets it to 0
  // right before the step it measures.
  static inline int Destroyed = 0;
  using TkvTextItem::TkvTextItem;
  ~TCounted() override { ++Destroyed; }
  static QString StaticClassName() { return QStringLiteral("TCounted"); }
  QString ClassName() const override { return StaticClassName(); }
};

class TOther : public TCounted {
public:
  using TCounted::TCounted;
  QString ClassName() const override { return QStringLiteral("TOther"); }
};

class TRowOnly : public TCounted {
public:
  static QString StaticClassName() { return QStringLiteral("TRowOnly"); }
  QString ClassName() const override { return StaticClassName(); }
};

// Wants TRowOnly children; makes whatever Make says.
class TStrict : public TkvTextItem {
public:
  std::function<TkvTextItem*(TkvTextItem*)> Make;
  TkvTextItem* CreateChild() override { return Make(this); }
  TkvTextItemClass GetChildClass() const override { return TkvTextItemClass::Of<TRowOnly>(); }
};

TEST(TextItem, AddChildOfAnotherClassIsFreedAndRaises) {
  TStrict parent;
  // TOther attaches itself to the parent in its constructor, before AddChild can check its class.
  // Refusing it therefore means taking it out again, which leaves neither a child nor a child
  // list.
  parent.Make = [](TkvTextItem* p) { return new TOther(p); };
  TCounted::Destroyed = 0;
  EXPECT_EQ(ErrorOf([&] { parent.AddChild(); }),
            QStringLiteral("Несовместимые классы (ожидается: 'TRowOnly', передан: TOther)"));
  EXPECT_EQ(TCounted::Destroyed, 1);
  EXPECT_EQ(parent.ChildCount(), 0);
  EXPECT_FALSE(parent.HasChildList());

  // Accepted, also when made without a parent.
  parent.Make = [](TkvTextItem*) {
    auto* row = new TRowOnly;
    return row;
  };
  TkvTextItem* row = parent.AddChild();
  EXPECT_EQ(row->GetParent(), &parent);
  ASSERT_EQ(parent.ChildCount(), 1);
  EXPECT_EQ(parent.Children(0), row);
  TCounted::Destroyed = 0;
  parent.Clear();
  EXPECT_EQ(TCounted::Destroyed, 1);
}

TEST(TextItem, ChildListComesWithTheFirstChildAndGoesWithTheLast) {
  TkvTextItem a, b;
  EXPECT_FALSE(a.HasChildList());
  auto* c1 = new TCounted(&a);
  auto* c2 = a.AddChild();
  ASSERT_TRUE(a.HasChildList());

  a.InsertChild(c1);  // already ours: the order stays
  EXPECT_EQ(a.Children(0), c1);
  b.InsertChild(c1);  // moves
  EXPECT_EQ(c1->GetParent(), &b);
  EXPECT_EQ(a.ChildCount(), 1);
  EXPECT_EQ(a.Children(0), c2);
  b.RemoveChild(c2);  // not b's
  EXPECT_EQ(c2->GetParent(), &a);

  delete c2;  // leaves its parent
  EXPECT_FALSE(a.HasChildList());
  // Made without a parent, so the test owns it until InsertChild hands it to a. Clear then
  // destroys it together with its child, two in all.
  auto* branch = new TCounted;
  new TCounted(branch);
  a.InsertChild(branch);
  TCounted::Destroyed = 0;
  a.Clear();  // the whole subtree
  EXPECT_EQ(TCounted::Destroyed, 2);
  EXPECT_FALSE(a.HasChildList());
}

TEST(TextItem, IndexErrors) {
  TkvTextItem item;
  // Without a child list, index 0 is an error too, not a null result. In the second loop, 2 is the
  // first index past the two children.
  for (int index : {0, -1}) {
    EXPECT_EQ(ErrorOf([&] { item.Children(index); }), QStringLiteral("Ошибочный индекс %1.").arg(index));
  }
  item.AddChild();
  item.AddChild();
  for (int index : {-1, 2, 100}) {
    EXPECT_EQ(ErrorOf([&] { item.Children(index); }), QStringLiteral("Ошибочный индекс %1.").arg(index));
  }
  EXPECT_EQ(ErrorOf([&] { item.Children(1); }), "<no error>");
}

// Mend: a loop in the tree would make Clear and LayoutRows run forever.
TEST(TextItem, InsertingItselfOrAnAncestorRaises) {
  TkvTextItem root;
  TkvTextItem* child = root.AddChild();
  TkvTextItem* grandchild = child->AddChild();
  // The loop runs from the item itself up to the root. A refused insertion must leave the tree as
  // it was, which the two checks after it look at.
  for (TkvTextItem* item : {grandchild, child, &root}) {
    EXPECT_EQ(ErrorOf([&] { grandchild->InsertChild(item); }),
              QString::fromUtf8(KVG_ERR_SELF_REFERENCE));
  }
  EXPECT_EQ(child->GetParent(), &root);
  EXPECT_EQ(root.ChildCount(), 1);
}

TEST(TextItem, AssignTextWithoutTextOrCountGivesAnEmptySpan) {
  const QString text = QStringLiteral("abc");
  TkvTextItem item;
  // Gives the item a real span first, so the loop shows it being cleared. A count of 0 or less
  // also drops a valid start pointer.
  item.AssignText(&item, text.constData() + 1, 2);
  EXPECT_EQ(item.GetTextView(), QStringLiteral("bc"));
  for (auto [start, count] : {std::pair<const QChar*, int>{nullptr, 2}, {text.constData(), 0}, {text.constData(), -1}}) {
    item.AssignText(&item, start, count);
    EXPECT_EQ(item.GetTextStart(), nullptr);
    EXPECT_EQ(item.GetTextCount(), 0);
  }
}

}  // namespace kv_textlayout_test
