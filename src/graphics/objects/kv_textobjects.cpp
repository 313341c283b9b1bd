/*
 * Lays out and draws three kinds of text: a single line with optional colour runs, a padded
 * rectangle with word wrap, and length labels along the segments of a point list. Their common
 * base makes a font only when one is needed and stores the style; font and padding report back to
 * the text when they change. Changes mostly just mark a layout as stale, and it is redone when the
 * text is drawn or, for the single line, when its bounds are asked for. Stored fields must be read
 * in exactly the order they are written. The property classes at the end edit through the same
 * setters.
 */
#include "graphics/objects/kv_textobjects.h"

#include "core/kv_convert.h"
#include "graphics/engine/kv_gconsts.h"
#include "graphics/engine/kv_gstream.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_storedvalue.h"
#include "graphics/engine/kv_textcalcdriver.h"

#include <algorithm>
#include <cmath>

namespace {

// Sets whichever point exists or must exist to p; a zero value makes no point.
void SetTransformPointValue(TkvGraphicObject* object, TkvTransformationPoint* (TkvGraphicObject::*need)(), bool has,
                       const TPoint3& p) {
  if (has || !p.IsZero()) (object->*need)()->SetPoint(p);
}

}  // namespace

// --- TkvTextFont

TkvTextFont::TkvTextFont(TkvCustomText* owner) : TkvFont(owner), FText(owner) {}

// Runs the base notification first and then tells the text, which may have been given as null.
void TkvTextFont::Changed() {
  TkvFont::Changed();
  if (FText) FText->TextLayoutChanged();
}

// --- TkvTextPadding

TkvTextPadding::TkvTextPadding(TkvCustomText* owner) : FText(owner) {
  // While FQuiet is set, Changed returns at once. Without it, setting the first sides would count
  // as an edit by hand and end the automatic mode.
  FQuiet = true;
  SetMode(1);
  // The side is the factor times the font height: a factor of 0.25 and a height of 8 would give 2.
  // Without an owner the height counts as 1.
  const double side = FFactor * (owner ? owner->GetFontHeight() : 1.0);
  Set(side, side);
  FQuiet = false;
}

// A change made from outside ends the automatic padding: the sides stay as set and no longer
// follow the font height. FQuiet is held around SetMode so that a notification from it can't enter
// here again.
void TkvTextPadding::Changed() {
  if (FQuiet) return;
  FAutomatic = false;
  FQuiet = true;
  SetMode(0);
  FQuiet = false;
  if (FText) FText->Changed();
}

// Recomputes the sides after a change of font height. The owner is not told, and FQuiet keeps
// FAutomatic on; without it the first call would turn the automatic mode off for good.
void TkvTextPadding::UpdateAutomatic() {
  if (!FAutomatic) return;
  const double side = FFactor * (FText ? FText->GetFontHeight() : 1.0);
  FQuiet = true;
  Set(side, side);
  FQuiet = false;
}

// Restores a stored state without marking it as edited by hand. The sides may be null, which
// leaves the present ones; for an automatic padding the last call computes them from the factor
// and the current font height, so the font must be read before this.
void TkvTextPadding::Load(bool automatic, qint32 mode, double factor, const double* sides) {
  FQuiet = true;
  FAutomatic = automatic;
  FFactor = factor;
  SetMode(mode);
  if (sides) SetAll(sides[0], sides[1], sides[2], sides[3]);
  FQuiet = false;
  UpdateAutomatic();
}

// --- TkvCustomText

TkvCustomText::TkvCustomText(TkvGraphicObject* owner) : TkvGraphicObject(owner) {}

TkvCustomText::~TkvCustomText() {
  // the font calls back into this object while it changes: it goes first
  EnsureDestroyed();
  FFont.reset();
}

// Makes the font on first use and keeps it. Getters that must not create one test FFont instead
// and answer with defaults: height 1, colour 0, neither bold nor italic.
TkvTextFont* TkvCustomText::GetFont() {
  if (!FFont) FFont = std::make_unique<TkvTextFont>(this);
  return FFont.get();
}

float TkvCustomText::GetFontHeight() const { return FFont ? FFont->GetHeight() : 1.0f; }

void TkvCustomText::SetFontHeight(float height) {
  // Height 1 is what a text without a font reports anyway, so no font is made for it.
  if (!FFont && height == 1.0f) return;
  GetFont()->SetHeight(height);
}

// Hands the given font to Assign on the text's own font and does not keep the pointer. Null and
// the text's own font are ignored.
void TkvCustomText::SetFont(TkvFont* font) {
  if (!font || font == FFont.get()) return;
  GetFont()->Assign(font);
  Changed();
}

bool TkvCustomText::IsBold() const { return FFont && (FFont->GetStyle() & fsBold); }
bool TkvCustomText::IsItalic() const { return FFont && (FFont->GetStyle() & fsItalic); }

void TkvCustomText::SetBold(bool on) {
  if (on == IsBold()) return;
  // GetFont has to come before the direct use of FFont in the next statement, since it may be what
  // creates the font. Switching bold off on a text without a font never gets here, because IsBold
  // is already false.
  const TkvFontStyles style = GetFont()->GetStyle();
  FFont->SetStyle(on ? TkvFontStyles(style | fsBold) : TkvFontStyles(style & ~fsBold));
}

void TkvCustomText::SetItalic(bool on) {
  if (on == IsItalic()) return;
  const TkvFontStyles style = GetFont()->GetStyle();
  FFont->SetStyle(on ? TkvFontStyles(style | fsItalic) : TkvFontStyles(style & ~fsItalic));
}

// Replaces the whole record with a single AlignmentChanged, where SetAlignment and SetLayout,
// called one after the other, could raise two.
void TkvCustomText::SetAlignmentRec(const TkvTextAlignment& value) {
  if (value == FAlignment) return;
  FAlignment = value;
  AlignmentChanged();
}

void TkvCustomText::SetAlignment(qint32 value) {
  if (value == FAlignment.Alignment) return;
  FAlignment.Alignment = value;
  AlignmentChanged();
}

void TkvCustomText::SetLayout(qint32 value) {
  if (value == FAlignment.Layout) return;
  FAlignment.Layout = value;
  AlignmentChanged();
}

quint32 TkvCustomText::GetColor() const { return FFont ? quint32(FFont->GetColor()) : 0; }

void TkvCustomText::SetColor(quint32 color) {
  // Colour 0 is what GetColor reports without a font, so there is nothing to store.
  if (!FFont && color == 0) return;
  GetFont()->SetColor(qint32(color));
}

void TkvCustomText::SetPrintStyle(qint32 style) {
  if (style == FPrintStyle) return;
  FPrintStyle = style;
  Changed();
}

// Compares the height in pixels with the scene's minimum. With a minimum of 5, a font height of 2
// at 2 pixels per unit gives 4 and the text is too small; a minimum of 0 turns the test off.
bool TkvCustomText::TooSmallOn(const TkvScene* scene) const {
  const quint8 minimum = scene ? scene->GetMinTextHeight() : 0;
  // A null scene leaves the minimum at 0, so the test stops before the scene is dereferenced.
  return minimum != 0 && double(minimum) > double(GetFontHeight()) * scene->GetPixelsPerUnitY();
}

void TkvCustomText::DoCanDraw(TkvScene* scene, bool& allow) {
  if (TooSmallOn(scene)) allow = false;
}

// Only the Y factor reaches the font: height 3 scaled by (2, 4) becomes 12.
void TkvCustomText::DoScale(const TPoint3& factors) {
  TkvGraphicObject::DoScale(factors);
  SetFontHeight(float(GetFontHeight() * factors.Y));
}

// Builds the properties shared by the single-line and multi-line texts; the flag picks the text
// and layout editors that suit the kind. Each property is constructed with the set as its owner,
// so the pointers are not kept here.
void TkvCustomText::AddTextProperties(TkvPropertySet* set, bool multiLine) {
  const TkvPropGuard guard(this);
  new TkvPropertyColor(set, this);
  new TkvPropertyPrintStyle(set, this);
  if (multiLine)
    new TkvPropertyMultiLineText(set, this);
  else
    new TkvPropertyText(set, this);
  new TkvPropertyTextHeight(set, this);
  new TkvPropertyTextAlignment(set, this);
  if (multiLine)
    new TkvPropertyTextLayoutMl(set, this);
  else
    new TkvPropertyTextLayout(set, this);
  new TkvPropertyFontName(set, this);
  new TkvPropertySelectBool(
      set, [this](bool on) { SetBold(on); }, [this] { return IsBold(); }, &KVG_PROP_FONT_BOLD, guard);
  new TkvPropertySelectBool(
      set, [this](bool on) { SetItalic(on); }, [this] { return IsItalic(); }, &KVG_PROP_FONT_ITALIC, guard);
  // NeedRotation and NeedPosition create points that don't exist yet, so building the property set
  // gives the text both a rotation and a position point.
  new TkvPropertyRotation(set, NeedRotation());
  new TkvPositionPropertyX(set, NeedPosition());
  new TkvPositionPropertyY(set, NeedPosition());
  new TkvPositionPropertyZ(set, NeedPosition());
}

// Writes the font as an index into the stream's font table, or -1 when there is no table. The
// index is also handed back through the reference. With a table present, a text that had no font
// gets one here.
void TkvCustomText::WriteFont(TkvgObjectEntry* record, qint32& index) {
  TkvFontTable* fonts = record->Stream ? record->Stream->FontTable() : nullptr;
  index = fonts ? fonts->IndexOfFont(GetFont()) : -1;
  record->Writer->WriteInt32(index);
}

// An index outside the table, such as the -1 written without one, leaves the font as it is. The
// index is passed in rather than read here because the callers read it early and apply it only
// after the style and the text.
void TkvCustomText::ReadFontIndex(TkvgObjectEntry* record, qint32 index) {
  TkvFontTable* fonts = record->Stream ? record->Stream->FontTable() : nullptr;
  if (fonts && index >= 0 && index < fonts->FontCount()) fonts->ApplyFont(index, GetFont());
}

// Six fields in a fixed order that ReadStyle repeats: height, colour, opacity, alignment, layout,
// print style. Adding or moving one here shifts everything read after it.
void TkvCustomText::WriteStyle(TkvgObjectEntry* record) {
  TkvgStreamHelper& w = *record->Writer;
  w.WriteSingle(GetFontHeight());
  w.WriteColor(qint32(GetColor()));
  w.WriteSingle(float(GetOpacity()));
  w.WriteInt32(FAlignment.Alignment);
  w.WriteInt32(FAlignment.Layout);
  w.WriteInt32(FPrintStyle);
}

// Goes through the setters, so values equal to the defaults create no font and raise no change
// from the setters of this class. The record's Writer helper also does the reading.
void TkvCustomText::ReadStyle(TkvgObjectEntry* record) {
  TkvgStreamHelper& r = *record->Writer;
  SetFontHeight(float(KvgStoredValue(r.ReadSingle())));
  SetColor(quint32(r.ReadColor()));
  SetOpacity(KvgStoredValue(r.ReadSingle()));
  SetAlignment(r.ReadInt32());
  SetLayout(r.ReadInt32());
  SetPrintStyle(r.ReadInt32());
}

// --- TkvText

TkvText::TkvText(TkvGraphicObject* owner) : TkvCustomText(owner) {}

TkvText::~TkvText() = default;

QString TkvText::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_TEXT); }
QString TkvText::GetClassCaption() const { return QString::fromUtf8(KVG_CLASS_DISPLAY_TEXT); }

void TkvText::SetText(const QString& text) {
  if (text == FText) return;
  // The runs count characters of the old text, so they can't outlive it.
  FRuns.clear();
  FText = text;
  TextChanged();
}

// Appends text in a colour of its own. The run counts add up to the length of FText, which is what
// lets DoDraw walk the string run by run.
void TkvText::AddText(const QString& text, quint32 color) {
  if (text.isEmpty()) return;
  // The first coloured piece turns the existing text into a run too: "ab" in colour 0 followed by
  // "cde" in colour 255 gives {0, 2} and {255, 3}. If there was no text yet, this run has count 0
  // and drawing skips it.
  if (FRuns.empty()) FRuns.push_back({qint32(GetColor()), qint32(FText.size())});
  FRuns.push_back({qint32(color), qint32(text.size())});
  FText += text;
  Changed();
}

TkvOwnedPoint* TkvText::GetAnchor() {
  if (!FAnchor) FAnchor = std::make_unique<TkvOwnedPoint>(this);
  return FAnchor.get();
}

void TkvText::SetBoxOutline(bool on) {
  if (on == FBoxOutline) return;
  FBoxOutline = on;
  Changed();
}

void TkvText::DoChanged() {
  // a new layout moves the box: the bounds kept go with it
  if (!FLayingOut) {
    // Layout itself sets the rotation and the outline points, which may report changes back here.
    // Those must not mark the layout as stale, or it would never count as done.
    FLayoutNeeded = true;
    MarkDirty(gdGeometry);
  }
  TkvCustomText::DoChanged();
}

// Finds the box of the text relative to its position. With an anchor point, the text is aligned
// along the line from position to anchor and turned to its angle; without one, the line has length
// 0 and alignment works around the position itself.
void TkvText::Layout() {
  if (FLayingOut) return;
  FLayingOut = true;
  // Clears the flag on each way out, including the early return below and an exception from
  // measuring. A flag left set would block further layouts.
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FLayingOut};
  FLayoutNeeded = false;
  FLineLength = 0;
  if (FAnchor) {
    const TPoint3 from = HasPosition() ? GetPosition()->GetPoint() : TPoint3();
    const TPoint3 to = FAnchor->GetPoint();
    FLineLength = float(from.DistanceTo(to));
    const double angle = from.AngleTo(to);
    // A rotation point is made only for an angle other than 0, but an existing one is also set
    // back to 0; otherwise an old angle would remain after the anchor moves level with the
    // position.
    if (HasRotation() || angle != 0) NeedRotation()->SetZ(angle);
  }
  TkvTextAnchor anchor;
  anchor.Box.Set(0, 0, FLineLength, 0);
  anchor.HAlign = GetAlignment();
  anchor.VAlign = GetLayout();
  // An empty text is not measured, so no font is created for it.
  if (FText.isEmpty()) {
    anchor.X = anchor.Box.Left;
    anchor.Y = anchor.Box.Bottom;
  } else {
    TkvTextFont* font = GetFont();
    anchor.Compute(font, FText);
    // the placement measures only when it aligns; the box needs the extent always
    if (anchor.Extent.Width() == 0 && anchor.Extent.Height() == 0) {
      font->FontData()->MeasureText(FText, anchor.Extent, true);
      // FontData's extent does not yet include the font height, so it is multiplied in before the
      // box is taken from it.
      anchor.Extent.Multiply(font->GetHeight());
    }
  }
  FBox.Left = anchor.X + anchor.Extent.Left;
  FBox.Right = anchor.X + anchor.Extent.Right;
  FBox.Y1 = anchor.Y + anchor.Extent.Top;
  FBox.Y2 = anchor.Y + anchor.Extent.Bottom;
  if (!FBoxOutline) return;
  // The outline points run round the box corner by corner, starting at the left on the Y2 side.
  // The nested updates hold both the text and its point list while the four points are replaced.
  KvInUpdate(*this, [&] {
    TkvPoints* points = GetPoints();
    KvInUpdate(*points, [&] {
      points->SetCount(4);
      points->GetItem(0)->SetXYZ(FBox.Left, FBox.Y2, 0);
      points->GetItem(1)->SetXYZ(FBox.Left, FBox.Y1, 0);
      points->GetItem(2)->SetXYZ(FBox.Right, FBox.Y1, 0);
      points->GetItem(3)->SetXYZ(FBox.Right, FBox.Y2, 0);
    });
  });
}

// Shifts another text by an edge of this one's box, chosen by the other's layout: Y1 for 1, Y2 for
// 3, no shift for other values. It uses FBox as it stands and starts no layout, so this text has
// to be laid out beforehand.
void TkvText::OffsetByBox(TkvText* other) const {
  if (!other) return;
  double dy = 0;
  if (other->GetLayout() == 1)
    dy = FBox.Y1;
  else if (other->GetLayout() == 3)
    dy = FBox.Y2;
  // Leaving here also avoids creating a position point for a shift of nothing.
  if (dy == 0) return;
  TkvTransformationPoint* p = other->NeedPosition();
  p->SetY(p->GetY() + dy);
}

void TkvText::Clear() {
  FRuns.clear();
  FText.clear();
  TkvCustomText::Clear();
}

bool TkvText::CalcPointsBounds(TkvBounds& bounds) {
  // The layout comes first because it may write the outline points that the base class measures
  // next.
  if (FLayoutNeeded) Layout();
  if (TkvCustomText::CalcPointsBounds(bounds)) return true;
  // a text without points still covers its laid-out box, so that it can be picked
  if (FText.isEmpty()) return false;
  bounds.Add(TPoint3(FBox.Left, FBox.Y2, 0));
  bounds.Add(TPoint3(FBox.Right, FBox.Y1, 0));
  return true;
}

void TkvText::DoDraw(TkvScene* scene) {
  if (FLayoutNeeded) Layout();
  if (FText.isEmpty()) return;
  scene->SetFont(GetFont());
  // Drawing starts at the left end of the box on its Y2 side, with the alignment already worked
  // into FBox.
  const TPoint3 at(FBox.Left, FBox.Y2, 0);
  if (FRuns.empty()) {
    scene->DrawTextAt(&at, FText);
    return;
  }
  // The runs recolour the font obtained from the scene after SetFont, as each piece is drawn.
  TkvFont* font = scene->GetFont();
  scene->BeginText(&at, nullptr);
  try {
    qsizetype from = 0;
    for (const TkvTextColor& run : FRuns) {
      // Limits a run to the characters that are left, so a count that is too large or negative
      // can't read past the string. With 5 characters, 3 of them drawn, a run of 10 draws 2.
      const qsizetype count = std::min<qsizetype>(std::max(run.Count, 0), FText.size() - from);
      if (count <= 0) continue;
      font->SetColor(run.Color);
      scene->DrawText(nullptr, nullptr, int(count), FText.constData() + from);
      from += count;
    }
  } catch (...) {
    // EndText must follow BeginText even when drawing a run throws; the exception then goes on to
    // the caller.
    scene->EndText();
    throw;
  }
  scene->EndText();
}

void TkvText::WriteData(TkvgObjectEntry* record) {
  TkvgStreamHelper& w = *record->Writer;
  w.WritePoint3(HasPosition() ? GetPosition()->GetPoint() : TPoint3());
  w.WritePoint3(HasRotation() ? GetRotation()->GetPoint() : TPoint3());
  qint32 font = -1;
  WriteFont(record, font);
  WriteStyle(record);
  // A zero byte and a zero point hold places in the record. ReadData reads both and drops them, so
  // they can't be left out on one side only.
  w.WriteByte(0);
  w.WritePoint3(TPoint3());
  w.WriteString(FText, true);
}

void TkvText::ReadData(TkvgObjectEntry* record) {
  TkvgStreamHelper& r = *record->Writer;
  // The stored points are set on this object only if they are not zero or a point already exists,
  // so reading a plain text creates neither a position nor a rotation.
  SetTransformPointValue(this, &TkvGraphicObject::NeedPosition, HasPosition(), KvgStoredPoint(r.ReadPoint3()));
  SetTransformPointValue(this, &TkvGraphicObject::NeedRotation, HasRotation(), KvgStoredPoint(r.ReadPoint3()));
  const qint32 font = r.ReadInt32();
  ReadStyle(record);
  r.ReadByte();
  r.ReadPoint3();
  FRuns.clear();
  FText = r.ReadString();
  ReadFontIndex(record, font);
  // FText was assigned without SetText, so the layout has to be marked as stale by hand.
  FLayoutNeeded = true;
}

void TkvText::CreateHandles(TKvHandleContainer* container) {
  // The move handle needs a position to act on, so one is made first.
  NeedPosition();
  CreateMoveHandle(container, 1);
}

void TkvText::CreateProperties(TkvPropertySet* set) { AddTextProperties(set, false); }

// --- TkvMultiLineText

TkvMultiLineText::TkvMultiLineText(TkvGraphicObject* owner)
    : TkvCustomText(owner), FPadding(std::make_unique<TkvTextPadding>(this)) {
  TkvTextAlignment alignment = GetAlignmentRec();
  alignment.Layout = 1;
  SetAlignmentRec(alignment);
}

TkvMultiLineText::~TkvMultiLineText() {
  // EnsureDestroyed runs while the padding still exists, and the padding goes before the base
  // destructor drops the font whose height it uses.
  EnsureDestroyed();
  FPadding.reset();
}

QString TkvMultiLineText::GetClassKey() const { return QString::fromUtf8(KVG_CLASS_MULTILINE_TEXT); }
QString TkvMultiLineText::GetClassCaption() const { return QString::fromUtf8(KVG_CLASS_DISPLAY_MULTILINE_TEXT); }

void TkvMultiLineText::SetText(const QString& text) {
  if (text == FText) return;
  FText = text;
  Changed();
}

// A negative width turns the rectangle over to the left: at X 100, a width of -30 moves the
// position to 70 and stores 30. FWidth thus doesn't become negative here.
void TkvMultiLineText::SetWidth(double width) {
  if (width == FWidth) return;
  KvInUpdate(*this, [&] {
    if (width < 0) {
      width = -width;
      TkvTransformationPoint* p = NeedPosition();
      p->SetX(p->GetX() - width);
    }
    FWidth = width;
    GeometryChanged();
  });
}

// The same for the height, but upwards: at Y 50, a height of -20 moves the position to 70 and
// stores 20, which covers the same span from 50 to 70.
void TkvMultiLineText::SetHeight(double height) {
  if (height == FHeight) return;
  KvInUpdate(*this, [&] {
    if (height < 0) {
      // the rectangle runs down from the position: it now starts where it ended
      height = -height;
      TkvTransformationPoint* p = NeedPosition();
      p->SetY(p->GetY() + height);
    }
    FHeight = height;
    GeometryChanged();
  });
}

// Takes two opposite corners in either order. Corners (10, 5) and (4, 20) give the position (4,
// 20), width 6 and height 15; Z comes from the first corner.
void TkvMultiLineText::SetFromCorners(const TPoint3& a, const TPoint3& b) {
  KvInUpdate(*this, [&] {
    NeedPosition()->SetPoint(TPoint3(std::min(a.X, b.X), std::max(a.Y, b.Y), a.Z));
    const double width = std::fabs(b.X - a.X);
    const double height = std::fabs(b.Y - a.Y);
    // This leaves only the lambda; the position set above stays changed even when the size is the
    // same.
    if (width == FWidth && height == FHeight) return;
    FWidth = width;
    FHeight = height;
    GeometryChanged();
  });
}

void TkvMultiLineText::SetClip(bool on) {
  if (on == FClip) return;
  FClip = on;
  Changed();
}

void TkvMultiLineText::SetFrame(bool on) {
  if (on == FFrame) return;
  FFrame = on;
  Changed();
}

// The lower left corner of the padded area, in coordinates that have the position at the top left
// and Y pointing up. With height 20 and bottom padding 2, Y is -18.
TPoint3 TkvMultiLineText::GetTextOrigin() const {
  return TPoint3(FPadding->GetLeft(), FPadding->GetBottom() - FHeight, 0);
}

// Drops the laid-out items along with the layout, so DrawItems can't meet pieces of an earlier
// text.
void TkvMultiLineText::DoChanged() {
  TkvCustomText::DoChanged();
  FArea.Clear();
  FLayoutNeeded = true;
}

void TkvMultiLineText::TextLayoutChanged() {
  TkvCustomText::TextLayoutChanged();
  // During loading the sides are left alone, because ReadData calls Load at its end, when font and
  // factor are both known.
  if (!IsLoading()) FPadding->UpdateAutomatic();
}

void TkvMultiLineText::Layout() {
  FLayoutNeeded = false;
  FArea.SetText(FText);
  if (FText.isEmpty()) return;
  TkvTextCalcDriverFont driver(GetFont());
  // The wrapping area is the rectangle less its padding: width 100 with 2 on the left and 3 on the
  // right leaves 95.
  FArea.SetBounds({float(FWidth - (FPadding->GetLeft() + FPadding->GetRight())),
                   float(FHeight - (FPadding->GetTop() + FPadding->GetBottom()))});
  FArea.SetWordWrap(true);
  FArea.SetHAlign(GetAlignment());
  FArea.SetVAlign(GetLayout());
  FArea.SetBottomUp(true);
  // The driver lives on the stack of this call, so FArea must let go of it on both ways out, after
  // a normal layout and after an exception.
  FArea.SetDriver(&driver);
  try {
    FArea.Layout();
  } catch (...) {
    FArea.SetDriver(nullptr);
    throw;
  }
  FArea.SetDriver(nullptr);
}

void TkvMultiLineText::DoScale(const TPoint3& factors) {
  KvInUpdate(*this, [&] {
    // The base scales the font height first. Automatic padding follows that height and is left out
    // below, since scaling it as well would count as an edit by hand and end the automatic mode.
    TkvCustomText::DoScale(factors);
    // A zero X or Y factor leaves the rectangle and the padding as they are, instead of flattening
    // the text to nothing.
    if (factors.X == 0 || factors.Y == 0) return;
    FWidth *= factors.X;
    FHeight *= factors.Y;
    if (!FPadding->GetAutomatic()) FPadding->Scale(factors.X, factors.Y);
    GeometryChanged();
  });
}

// The bounds are the rectangle alone and need no layout. Text that runs past it does not widen
// them.
bool TkvMultiLineText::CalcPointsBounds(TkvBounds& bounds) {
  bounds.Add(TPoint3(0, 0, 0));
  bounds.Add(TPoint3(FWidth, -FHeight, 0));
  return true;
}

// Item positions are relative to their parent, so the offsets add up on the way down: a parent at
// 10 with a child at 3 draws the child at 13.
void TkvMultiLineText::DrawItems(TkvScene* scene, const TkvTextItem* item, float x, float y) {
  x += item->GetPosition().X;
  y += item->GetPosition().Y;
  if (item->GetTextCount() > 0) {
    const TPoint3 at(x, y, 0);
    // fromRawData wraps the item's characters without copying them, so they have to stay in place
    // until DrawTextAt returns.
    scene->DrawTextAt(&at, QString::fromRawData(item->GetTextStart(), item->GetTextCount()));
  }
  for (int i = 0; i < item->ChildCount(); ++i) DrawItems(scene, item->Children(i), x, y);
}

void TkvMultiLineText::DoDraw(TkvScene* scene) {
  // A rectangle without area sets no clip. The same flag guards both resets, so a clip is reset
  // only if it was set here.
  const bool clip = FClip && FWidth > 0 && FHeight > 0;
  if (clip) scene->SetClipRect(TRect2(0, 0, FWidth, -FHeight));
  try {
    if (!FText.isEmpty()) {
      scene->SetFont(GetFont());
      if (FLayoutNeeded) Layout();
      const TPoint3 origin = GetTextOrigin();
      DrawItems(scene, &FArea, float(origin.X), float(origin.Y));
    }
  } catch (...) {
    if (clip) scene->ResetClip();
    throw;
  }
  // The clip ends before the outline is drawn, which keeps lines on the very edge of the rectangle
  // from being cut.
  if (clip) scene->ResetClip();
  DrawOutline(scene);
}

void TkvMultiLineText::DrawOutline(TkvScene* scene) {
  const bool monochrome = scene->GetMonochrome();
  // Drawn for a frame, a selection or a monochrome scene, and only if the rectangle has an area.
  if (!(FFrame || GetSelected() || monochrome) || FWidth <= 0 || FHeight <= 0) return;
  scene->SetLineWidth(1);
  scene->SetPenColorOpaque(GetColor());
  scene->SetLineStipple(GetSelected() ? 0x3333 : 0xFFFF, 1);
  // the whole rectangle is hit in the pick pass
  scene->BeginPrimitive(monochrome ? 7 : 2);
  scene->Vertex3D(0, 0, 0);
  scene->Vertex3D(FWidth, 0, 0);
  scene->Vertex3D(FWidth, -FHeight, 0);
  scene->Vertex3D(0, -FHeight, 0);
  scene->EndPrimitive();
  const double left = FPadding->GetLeft(), right = FPadding->GetRight();
  const double top = FPadding->GetTop(), bottom = FPadding->GetBottom();
  // Any side other than zero adds a second rectangle, moved in by the padding: width 100 with left
  // 2 and right 3 runs from 2 to 97.
  if (left != 0 || right != 0 || top != 0 || bottom != 0) {
    scene->SetBlending(true);
    scene->SetPenColorOpaque(0xFF0000);
    scene->SetLineStipple(0x0F0F, 1);
    scene->BeginPrimitive(2);
    scene->Vertex3D(left, -top, 0);
    scene->Vertex3D(FWidth - right, -top, 0);
    scene->Vertex3D(FWidth - right, -(FHeight - bottom), 0);
    scene->Vertex3D(left, -(FHeight - bottom), 0);
    scene->EndPrimitive();
  }
  // Sets blending off and the line pattern to solid, so what is drawn next does not inherit the
  // dashes.
  scene->SetBlending(false);
  scene->SetLineStipple(0xFFFF, 1);
}

void TkvMultiLineText::WriteData(TkvgObjectEntry* record) {
  TkvgStreamHelper& w = *record->Writer;
  w.WritePoint3(HasPosition() ? GetPosition()->GetPoint() : TPoint3());
  w.WritePoint3(HasRotation() ? GetRotation()->GetPoint() : TPoint3());
  qint32 font = -1;
  WriteFont(record, font);
  w.WriteDouble(FWidth);
  w.WriteDouble(FHeight);
  w.WriteBool(FClip);
  w.WriteBool(FFrame);
  WriteStyle(record);
  w.WriteByte(0);
  w.WriteBool(FPadding->GetAutomatic());
  w.WriteInt32(FPadding->GetMode());
  w.WriteDouble(FPadding->GetFactor());
  // The four sides are written only for a padding set by hand; an automatic one is recomputed from
  // its factor. ReadData tests the same flag, and the order left, right, top, bottom is the one
  // Load expects.
  if (!FPadding->GetAutomatic()) {
    for (double side : {FPadding->GetLeft(), FPadding->GetRight(), FPadding->GetTop(), FPadding->GetBottom()})
      w.WriteDouble(side);
  }
  w.WriteString(FText, true);
}

void TkvMultiLineText::ReadData(TkvgObjectEntry* record) {
  TkvgStreamHelper& r = *record->Writer;
  SetTransformPointValue(this, &TkvGraphicObject::NeedPosition, HasPosition(), KvgStoredPoint(r.ReadPoint3()));
  SetTransformPointValue(this, &TkvGraphicObject::NeedRotation, HasRotation(), KvgStoredPoint(r.ReadPoint3()));
  const qint32 font = r.ReadInt32();
  // Width and height go straight into the fields, past the setters that would move the position
  // for a negative value; GeometryChanged at the end reports them together.
  FWidth = KvgStoredValue(r.ReadDouble());
  FHeight = KvgStoredValue(r.ReadDouble());
  FClip = r.ReadBool();
  FFrame = r.ReadBool();
  ReadStyle(record);
  r.ReadByte();
  const bool automatic = r.ReadBool();
  const qint32 mode = r.ReadInt32();
  const double factor = KvgStoredValue(r.ReadDouble());
  double sides[4] = {0, 0, 0, 0};
  if (!automatic) {
    for (double& side : sides) side = KvgStoredValue(r.ReadDouble());
  }
  FText = r.ReadString();
  ReadFontIndex(record, font);
  // an automatic padding follows the font height just read
  FPadding->Load(automatic, mode, factor, automatic ? nullptr : sides);
  FArea.Clear();
  FLayoutNeeded = true;
  GeometryChanged();
}

void TkvMultiLineText::CreateHandles(TKvHandleContainer* container) {
  NeedPosition();
  CreateMoveHandle(container, 1);
}

void TkvMultiLineText::CreateProperties(TkvPropertySet* set) {
  AddTextProperties(set, true);
  // The guard ties the properties to this text. The padding pointer they capture belongs to the
  // text and is released only with it.
  const TkvPropGuard guard(this);
  TkvTextPadding* padding = FPadding.get();
  new TkvDoubleProperty(
      set, [this](double v) { SetWidth(v); }, [this] { return FWidth; }, &KVG_PROP_TEXT_RECT_WIDTH, guard);
  new TkvDoubleProperty(
      set, [this](double v) { SetHeight(v); }, [this] { return FHeight; }, &KVG_PROP_TEXT_RECT_HEIGHT, guard);
  // One value for all four sides: writing sets each of them, reading gives the smallest, so sides
  // of 1, 2, 3 and 4 show as 1.
  new TkvDoubleProperty(
      set, [padding](double v) { padding->SetAll(v, v, v, v); },
      [padding] {
        return std::min({padding->GetLeft(), padding->GetRight(), padding->GetTop(), padding->GetBottom()});
      },
      &KVG_PROP_TEXT_PADDING_ALL, guard);
  new TkvDoubleProperty(
      set, [padding](double v) { padding->SetLeft(v); }, [padding] { return padding->GetLeft(); },
      &KVG_PROP_TEXT_PADDING_LEFT, guard);
  new TkvDoubleProperty(
      set, [padding](double v) { padding->SetRight(v); }, [padding] { return padding->GetRight(); },
      &KVG_PROP_TEXT_PADDING_RIGHT, guard);
  new TkvDoubleProperty(
      set, [padding](double v) { padding->SetTop(v); }, [padding] { return padding->GetTop(); },
      &KVG_PROP_TEXT_PADDING_TOP, guard);
  new TkvDoubleProperty(
      set, [padding](double v) { padding->SetBottom(v); }, [padding] { return padding->GetBottom(); },
      &KVG_PROP_TEXT_PADDING_BOTTOM, guard);
}

// --- TkvSizeText

TkvSizeText::TkvSizeText(TkvGraphicObject* owner) : TkvCustomText(owner) {
  SetAlignmentRec({1, 1, 0, 0});
}

TkvSizeText::~TkvSizeText() = default;

void TkvSizeText::SetFromGraphic(TkvGraphicObject* graphic, bool keep) {
  if (!graphic) return;
  SetFromPoints(graphic->GetPoints(), graphic->HasOption(goClosed), keep);
}

void TkvSizeText::SetFromOwnPoints(const TkvPoints* points) { SetFromPoints(points, HasOption(goClosed), false); }

// Makes one label per segment, plus a closing one if asked. With keep, the new labels join the old
// ones; without it they replace them, and a list of fewer than two points then just empties the
// labels.
void TkvSizeText::SetFromPoints(const TkvPoints* points, bool closed, bool keep) {
  KvInUpdate(*this, [&] {
    if (!keep) FItems.clear();
    const int count = points ? points->GetCount() : 0;
    if (count < 2) return;
    // For orientation -1 each segment is taken from its other end, so labels lie on the same side
    // of the outline whichever way it was drawn.
    const bool reverse = points->GetOrientation() == -1;
    const auto at = [points](int i) { return points->GetItem(i)->GetPoint(); };
    for (int i = 0; i + 1 < count; ++i) {
      if (reverse)
        AddLabel(at(i + 1), at(i));
      else
        AddLabel(at(i), at(i + 1));
    }
    // Closing needs more than two points, since with two the closing segment would label the first
    // one again. Four closed points give 3 + 1 = 4 labels.
    if (closed && count > 2) {
      if (reverse)
        AddLabel(at(0), at(count - 1));
      else
        AddLabel(at(count - 1), at(0));
    }
  });
  // the labels are the bounds
  MarkDirty(gdGeometry);
  Invalidate();
}

// A label whose length rounds to 0 is still stored, only hidden: raising the number of digits
// later can make UpdateItems show it.
void TkvSizeText::AddLabel(const TPoint3& from, const TPoint3& to) {
  if (from == to) return;
  auto item = std::make_unique<TkvSizeTextItem>();
  item->Start = from;
  item->End = to;
  UpdateItem(*item);
  const bool visible = item->Visible;
  FItems.push_back(std::move(item));
  if (visible)
    Changed();
  else
    Invalidate();
}

void TkvSizeText::SetRoundDigits(quint8 digits) {
  if (digits == FRoundDigits) return;
  FRoundDigits = digits;
  UpdateItems();
  Changed();
}

void TkvSizeText::SetFitToSegment(bool on) {
  if (on == FFitToSegment) return;
  FFitToSegment = on;
  UpdateItems();
  Changed();
}

// Works out everything about a label that needs no font: angle, side, rounded length and text. It
// starts again from the layout of the whole object each time, so the swap below can't pile up over
// repeated calls.
void TkvSizeText::UpdateItem(TkvSizeTextItem& item) const {
  item.HeightOverride = 0;
  item.Reversed = 0;
  item.Layout = GetLayout();
  item.Length = item.Start.DistanceTo(item.End);
  item.Angle = 0;
  if (item.Length > 0) {
    item.Angle = item.Start.AngleTo(item.End);
    if (item.Angle >= 90 && item.Angle <= 270) {
      // read left to right and stay on the same side of the segment
      item.Reversed = 1;
      item.Angle += 180;
      if (item.Layout == 1)
        item.Layout = 3;
      else if (item.Layout == 3)
        item.Layout = 1;
    }
  }
  if (FRoundDigits > 0) {
    // With 2 digits, 12.3456 becomes 1234.56, rounds to 1235 and gives 12.35. Zero digits leave
    // the length unrounded.
    const double scale = std::pow(10.0, FRoundDigits);
    item.Length = std::round(item.Length * scale) / scale;
  }
  item.Visible = item.Length > 0;
  if (!item.Visible) return;
  item.Text = FloatToShortText(item.Length);
  item.LayoutNeeded = true;
}

void TkvSizeText::UpdateItems() {
  for (auto& item : FItems) UpdateItem(*item);
  MarkDirty(gdGeometry);
}

// Sets the given font to the label's height and, if the label is stale, computes its position. The
// result is kept until UpdateItem marks the label again.
void TkvSizeText::LayoutItem(TkvSizeTextItem& item, TkvFont* font) {
  if (item.LayoutNeeded && FFitToSegment && item.Length > 0) {
    const float width = GetFont()->TextWidth(item.Text);
    // Shrinks a label wider than its segment to nine tenths of it: height 10, width 50 and length
    // 20 give 3.6, at which the text is about 18 wide.
    if (width > item.Length) item.HeightOverride = float(GetFontHeight() * 0.9 * item.Length / width);
  }
  // This comes before the early return because the labels share one font, and the one before may
  // have left it at another height.
  font->SetHeight(item.HeightOverride != 0 ? item.HeightOverride : GetFontHeight());
  if (!item.LayoutNeeded) return;
  TkvTextAnchor anchor;
  anchor.Box.Set(0, 0, float(item.Length), 0);
  anchor.HAlign = GetAlignment();
  anchor.VAlign = item.Layout;
  anchor.Compute(font, item.Text);
  TPoint3 origin(anchor.X, anchor.Y, 0);
  // The position was computed along a level line starting at 0, so it is turned to the segment's
  // angle and then moved to the end where the label starts reading.
  origin.RotateXY(item.Angle);
  item.LabelPosition = origin + (item.Reversed ? item.End : item.Start);
  item.LayoutNeeded = false;
}

// Places the visible labels without drawing them. The font given is left at the height of the last
// one.
void TkvSizeText::LayoutLabels(TkvFont* font) {
  for (auto& item : FItems) {
    if (item->Visible) LayoutItem(*item, font);
  }
}

void TkvSizeText::Clear() {
  FItems.clear();
  TkvCustomText::Clear();
}

// The labels are refreshed before the base class reports the change, so whoever reacts to it finds
// no text widths or fitted heights from the old font.
void TkvSizeText::TextLayoutChanged() {
  UpdateItems();
  TkvCustomText::TextLayoutChanged();
}

// Each label holds its own, possibly swapped, layout, so a new alignment has to be worked into all
// of them again.
void TkvSizeText::AlignmentChanged() {
  UpdateItems();
  TkvCustomText::AlignmentChanged();
}

// Estimates the space of each label without laying it out, generously enough for any alignment.
// False means that no label is visible.
bool TkvSizeText::CalcPointsBounds(TkvBounds& bounds) {
  bool any = false;
  for (const auto& item : FItems) {
    if (!item->Visible) continue;
    const double h = item->HeightOverride != 0 ? item->HeightOverride : GetFontHeight();
    // without a font yet, as wide as a whole em a character
    const double w = HasFont() && GetFontHeight() > 0 ? GetFont()->TextWidth(item->Text) * h / GetFontHeight()
                                                      : h * double(item->Text.size());
    const double l = item->Length;
    // Covers text placed at the start, centred or at the end of the segment. Length 10 and width
    // 16 give left = min(0, -3, -6) = -6 and right = max(10, 13, 16) = 16.
    const double left = std::min({0.0, (l - w) / 2, l - w}), right = std::max({l, (l + w) / 2, w});
    const TPoint3 origin = item->Reversed ? item->End : item->Start;
    for (const TPoint3& corner : {TPoint3(left, -2 * h, 0), TPoint3(right, -2 * h, 0), TPoint3(left, 2 * h, 0),
                                  TPoint3(right, 2 * h, 0)}) {
      TPoint3 p = corner;
      p.RotateXY(item->Angle);
      bounds.Add(origin + p);
    }
    any = true;
  }
  return any;
}

void TkvSizeText::DoDraw(TkvScene* scene) {
  if (FItems.empty()) return;
  scene->SetFont(GetFont());
  TkvFont* font = scene->GetFont();
  for (auto& item : FItems) {
    if (!item->Visible) continue;
    // Called for each label even if its position is known, since it also sets the height of the
    // scene's font for the draw that follows.
    LayoutItem(*item, font);
    const TPoint3 rotation(0, 0, item->Angle);
    scene->DrawTextAt(&item->LabelPosition, &rotation, item->Text);
  }
}

// --- Properties

KVG_DEFINE_PROP_CLASS(TkvPropertyText, TkvStringProperty::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyMultiLineText, TkvPropertyText::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyTextHeight, TkvDoubleProperty::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyTextAlignment, TkvPropertySelectRec::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyTextLayout, TkvPropertyTextAlignment::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyTextLayoutMl, TkvPropertyTextLayout::PropClass())
KVG_DEFINE_PROP_CLASS(TkvPropertyFontName, TkvCustomPropertySelect::PropClass())

TkvPropertyText::TkvPropertyText(IkvPropOwner* owner, TkvCustomText* text, const KVG_PROP* info)
    : TkvStringProperty(
          owner, [text](const QString& value) { text->SetText(value); }, [text] { return text->GetText(); }, info,
          TkvPropGuard(text)) {}

TkvPropertyMultiLineText::TkvPropertyMultiLineText(IkvPropOwner* owner, TkvCustomText* text)
    : TkvPropertyText(owner, text, &KVG_PROP_MLTEXT) {}

TkvPropertyTextHeight::TkvPropertyTextHeight(IkvPropOwner* owner, TkvCustomText* text)
    : TkvDoubleProperty(
          owner,
          [text](double value) {
            // Zero is ignored, so the editor can't make the text vanish.
            if (value != 0) text->SetFontHeight(float(value));
          },
          [text] { return double(text->GetFontHeight()); }, &KVG_PROP_TEXT_HEIGHT, TkvPropGuard(text)) {}

TkvPropertyTextAlignment::TkvPropertyTextAlignment(IkvPropOwner* owner, TkvCustomText* text)
    : TkvGraphicPropertySelect(owner, text) {}

// The cast holds because the constructor accepts nothing but a TkvCustomText. The callers test the
// result for null and then read 0 or skip the write.
TkvCustomText* TkvPropertyTextAlignment::Text() const { return static_cast<TkvCustomText*>(GetGraphic()); }

void TkvPropertyTextAlignment::GetValue(TkvPropValue& value) const {
  value = TkvPropValue::FromInt(Text() ? Text()->GetAlignment() : 0);
}

// Only values found among the property's records are passed on; others are dropped without a
// message.
void TkvPropertyTextAlignment::SetValue(const TkvPropValue& value) {
  if (Text() && FindRecByValue(GetRecords(), value, false)) Text()->SetAlignment(value.AsInt());
}

void TkvPropertyTextLayout::GetValue(TkvPropValue& value) const {
  value = TkvPropValue::FromInt(Text() ? Text()->GetLayout() : 0);
}

void TkvPropertyTextLayout::SetValue(const TkvPropValue& value) {
  if (Text() && FindRecByValue(GetRecords(), value, false)) Text()->SetLayout(value.AsInt());
}

TkvPropertyFontName::TkvPropertyFontName(IkvPropOwner* owner, TkvCustomText* text)
    : TkvCustomPropertySelect(owner), FText(text), FHadText(text != nullptr) {}

// Reading the name creates the font if the text has none yet. Once the text is gone the name is
// empty.
QString TkvPropertyFontName::GetValueText() const {
  auto* text = static_cast<TkvCustomText*>(FText.Get());
  return text ? text->GetFont()->GetName() : QString();
}

void TkvPropertyFontName::SetValueText(const QString& value) {
  auto* text = static_cast<TkvCustomText*>(FText.Get());
  if (text && !value.isEmpty()) text->GetFont()->SetName(value);
}

// The index stays -1 without a list, or when the current font name is not among the installed
// families.
void TkvPropertyFontName::FillValueList(QStringList* list, int& index) {
  index = -1;
  if (!list) return;
  AppFontManager()->ListFontFamilies(list);
  index = int(list->indexOf(GetValueText()));
}

// An index outside the list, including the -1 for no selection, changes nothing.
void TkvPropertyFontName::SelectIndex(const QStringList& list, int index) {
  if (index >= 0 && index < list.size()) SetValueText(list[index]);
}
