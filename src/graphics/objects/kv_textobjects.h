#pragma once
// The text objects of drawings: a single line placed at a point (optionally along a line
// towards an anchor point, optionally in coloured runs), text laid out in a rectangle with
// wrapping, padding, clipping and a frame, and the dimension labels that write the length
// of every segment of an outline along it. They draw through the scene's text slots; the
// OpenGL scenes draw those with outline fonts.

#include "graphics/engine/kv_fontdata.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_padding.h"
#include "graphics/engine/kv_propinfo.h"
#include "graphics/engine/kv_stdprops.h"
#include "graphics/engine/kv_textlayout.h"

#include <QString>

#include <memory>
#include <vector>

class TkvCustomText;
class TkvTextCalcDriverFont;

// --- TkvTextFont

// The font of a text object: every change lays the text out again.
class TkvTextFont : public TkvFont {
public:
  explicit TkvTextFont(TkvCustomText* owner);

  void Changed() override;

private:
  TkvCustomText* FText;
};

// --- TkvTextPadding

// The padding of a multi-line text. While automatic, each side is factor x font height and
// follows the font; setting a side by hand ends automatic mode.
class TkvTextPadding : public TkvPadding2 {
public:
  explicit TkvTextPadding(TkvCustomText* owner);

  void Changed() override;

  bool GetAutomatic() const { return FAutomatic; }
  double GetFactor() const { return FFactor; }
  // The four sides from the owner's font height, keeping the automatic flag and the mode.
  void UpdateAutomatic();
  // As read from a file: nothing is notified.
  void Load(bool automatic, qint32 mode, double factor, const double* sides);

private:
  TkvCustomText* FText;
  bool FAutomatic = true;
  double FFactor = 0.05;
  bool FQuiet = false;
};

// --- TkvCustomText

struct TkvTextAlignment {
  qint32 Alignment = 0;  // 0 left, 1 centre, 2 right
  qint32 Layout = 0;     // 0 on the base line, 1 top, 2 centre, 3 bottom
  qint32 Reserved1 = 0;  // carried along
  qint32 Reserved2 = 0;
  bool operator==(const TkvTextAlignment& o) const {
    return Alignment == o.Alignment && Layout == o.Layout && Reserved1 == o.Reserved1 && Reserved2 == o.Reserved2;
  }
};

class TkvCustomText : public TkvGraphicObject {
public:
  explicit TkvCustomText(TkvGraphicObject* owner = nullptr);
  ~TkvCustomText() override;

  QString ClassName() const override { return QStringLiteral("TkvCustomText"); }

  // Made on first use: it needs the application font manager.
  TkvTextFont* GetFont();
  bool HasFont() const { return FFont != nullptr; }
  // 1 until the font is made.
  float GetFontHeight() const;
  void SetFontHeight(float height);
  // Copies another font; the own one changes nothing.
  void SetFont(TkvFont* font);
  bool IsBold() const;
  bool IsItalic() const;
  void SetBold(bool on);
  void SetItalic(bool on);

  const TkvTextAlignment& GetAlignmentRec() const { return FAlignment; }
  void SetAlignmentRec(const TkvTextAlignment& value);
  qint32 GetAlignment() const { return FAlignment.Alignment; }
  qint32 GetLayout() const { return FAlignment.Layout; }
  void SetAlignment(qint32 value);
  void SetLayout(qint32 value);

  // The font colour.
  quint32 GetColor() const override;
  void SetColor(quint32 color) override;
  qint32 GetPrintStyle() const override { return FPrintStyle; }
  void SetPrintStyle(qint32 style) override;

  // The font is smaller on screen than the scene's minimum text height: not drawn there.
  bool TooSmallOn(const TkvScene* scene) const;

  virtual void TextLayoutChanged() { GeometryChanged(); }
  virtual void AlignmentChanged() { Changed(); }
  virtual void TextChanged() { Changed(); }
  virtual QString GetText() const { return {}; }
  virtual void SetText(const QString& /*text*/) {}

protected:
  // Hidden while the font is smaller on screen than the scene's minimum text height.
  void DoCanDraw(TkvScene* scene, bool& allow) override;
  void DoScale(const TPoint3& factors) override;
  // Colour, print style, text, height, alignment, layout, font name, bold, italic,
  // rotation, position; multiLine takes the multi-line text and layout.
  void AddTextProperties(TkvPropertySet* set, bool multiLine);
  // The font's record index in the container's font table, and back.
  void WriteFont(TkvgObjectEntry* record, qint32& index);
  void ReadFontIndex(TkvgObjectEntry* record, qint32 index);
  // Font height, colour, opacity, alignment, layout and print style, in file order.
  void WriteStyle(TkvgObjectEntry* record);
  void ReadStyle(TkvgObjectEntry* record);

private:
  std::unique_ptr<TkvTextFont> FFont;
  TkvTextAlignment FAlignment;
  qint32 FPrintStyle = 0;
};

// --- TkvText

struct TkvTextColor {
  qint32 Color = 0;
  qint32 Count = 0;
};

// The laid-out text in object coordinates: the origin of the base line is (Left, Y2),
// Y1 the top of the tallest glyph.
struct TkvTextBox {
  float Left = 0;
  float Y1 = 0;
  float Right = 0;
  float Y2 = 0;
};

class TkvText : public TkvCustomText {
public:
  explicit TkvText(TkvGraphicObject* owner = nullptr);
  ~TkvText() override;

  QString ClassName() const override { return QStringLiteral("TkvText"); }
  QString GetClassKey() const override;
  QString GetClassCaption() const override;

  QString GetText() const override { return FText; }
  // An equal text keeps the colour runs; another clears them.
  void SetText(const QString& text) override;
  // Appends a text in a colour; the existing text becomes a run in the font colour first.
  void AddText(const QString& text, quint32 color);
  const std::vector<TkvTextColor>& GetRuns() const { return FRuns; }

  // Made on first request; the text runs from the position towards it.
  TkvOwnedPoint* GetAnchor();
  bool HasAnchor() const { return FAnchor != nullptr; }
  float GetLineLength() const { return FLineLength; }
  bool GetBoxOutline() const { return FBoxOutline; }
  // The layout writes the box corners into the points.
  void SetBoxOutline(bool on);

  // Lays out now when a change asked for it.
  void Layout();
  bool IsLayoutNeeded() const { return FLayoutNeeded; }
  const TkvTextBox& GetTextBox() const { return FBox; }
  // Moves another text vertically by this text's box: by Y1 for top layout, Y2 for bottom.
  void OffsetByBox(TkvText* other) const;

  void Clear() override;
  void WriteData(TkvgObjectEntry* record) override;
  void ReadData(TkvgObjectEntry* record) override;
  void CreateHandles(TKvHandleContainer* container) override;
  void CreateProperties(TkvPropertySet* set) override;

protected:
  void DoChanged() override;
  // The points; without any, the laid-out text box.
  bool CalcPointsBounds(TkvBounds& bounds) override;
  void DoDraw(TkvScene* scene) override;

private:
  std::vector<TkvTextColor> FRuns;
  std::unique_ptr<TkvOwnedPoint> FAnchor;
  float FLineLength = 0;
  QString FText;
  TkvTextBox FBox;
  bool FBoxOutline = false;
  bool FLayoutNeeded = true;
  bool FLayingOut = false;
};

// --- TkvMultiLineText

// Placed by its position point, the rectangle's top-left corner (y grows upwards, so the
// rectangle extends down and to the right of it).
class TkvMultiLineText : public TkvCustomText {
public:
  explicit TkvMultiLineText(TkvGraphicObject* owner = nullptr);
  ~TkvMultiLineText() override;

  QString ClassName() const override { return QStringLiteral("TkvMultiLineText"); }
  QString GetClassKey() const override;
  QString GetClassCaption() const override;

  QString GetText() const override { return FText; }
  void SetText(const QString& text) override;
  double GetWidth() const { return FWidth; }
  double GetHeight() const { return FHeight; }
  // A negative size is made positive and the position moves left (down) by it.
  void SetWidth(double width);
  void SetHeight(double height);
  // The rectangle spanned by two opposite corners; z from the first. Reports a change
  // only when the size changed.
  void SetFromCorners(const TPoint3& a, const TPoint3& b);
  bool GetClip() const { return FClip; }
  void SetClip(bool on);
  bool GetFrame() const { return FFrame; }
  void SetFrame(bool on);
  TkvTextPadding* GetPadding() const { return FPadding.get(); }

  // Lays out now when a change asked for it.
  void Layout();
  bool IsLayoutNeeded() const { return FLayoutNeeded; }
  const TkvTextArea& GetTextArea() const { return FArea; }
  // Where the area's items are placed from: (left padding, bottom padding - height).
  TPoint3 GetTextOrigin() const;

  void TextLayoutChanged() override;
  void WriteData(TkvgObjectEntry* record) override;
  void ReadData(TkvgObjectEntry* record) override;
  void CreateHandles(TKvHandleContainer* container) override;
  void CreateProperties(TkvPropertySet* set) override;

protected:
  void DoChanged() override;
  void DoScale(const TPoint3& factors) override;
  // The rectangle, in the object's own coordinates.
  bool CalcPointsBounds(TkvBounds& bounds) override;
  void DoDraw(TkvScene* scene) override;

private:
  void DrawItems(TkvScene* scene, const TkvTextItem* item, float x, float y);
  void DrawOutline(TkvScene* scene);

  bool FClip = true;
  bool FFrame = false;
  bool FLayoutNeeded = true;
  double FHeight = 0;
  double FWidth = 0;
  QString FText;
  TkvTextArea FArea;
  std::unique_ptr<TkvTextPadding> FPadding;
};

// --- TkvSizeText

struct TkvSizeTextItem {
  double Angle = 0;
  float HeightOverride = 0;  // 0: the text's font height
  qint32 Reversed = 0;
  qint32 Layout = 0;
  double Length = 0;
  bool LayoutNeeded = false;
  TPoint3 Start;
  TPoint3 End;
  TPoint3 LabelPosition;
  QString Text;
  bool Visible = true;
};

// Dimension labels: the length of every segment of an outline, written along it so that
// it reads left to right.
class TkvSizeText : public TkvCustomText {
public:
  explicit TkvSizeText(TkvGraphicObject* owner = nullptr);
  ~TkvSizeText() override;

  QString ClassName() const override { return QStringLiteral("TkvSizeText"); }

  void SetFromGraphic(TkvGraphicObject* graphic, bool keep);
  // keep: the labels already there stay.
  void SetFromPoints(const TkvPoints* points, bool closed, bool keep);
  // The label's own closed flag; nothing kept.
  void SetFromOwnPoints(const TkvPoints* points);
  // Nothing for two equal points.
  void AddLabel(const TPoint3& from, const TPoint3& to);

  int GetItemCount() const { return int(FItems.size()); }
  const TkvSizeTextItem& GetItem(int index) const { return *FItems.at(size_t(index)); }
  quint8 GetRoundDigits() const { return FRoundDigits; }
  void SetRoundDigits(quint8 digits);
  bool GetFitToSegment() const { return FFitToSegment; }
  void SetFitToSegment(bool on);
  // Places the labels that need it with the font given (the scene's while drawing).
  void LayoutLabels(TkvFont* font);

  void Clear() override;
  void TextLayoutChanged() override;
  void AlignmentChanged() override;

protected:
  void DoDraw(TkvScene* scene) override;
  // Every shown label's box, wherever the alignment puts it beside its segment: a page or
  // a view fitted to the drawing holds the labels whole.
  bool CalcPointsBounds(TkvBounds& bounds) override;

private:
  void UpdateItem(TkvSizeTextItem& item) const;
  void UpdateItems();
  void LayoutItem(TkvSizeTextItem& item, TkvFont* font);

  std::vector<std::unique_ptr<TkvSizeTextItem>> FItems;
  quint8 FRoundDigits = 4;
  bool FFitToSegment = false;
};

// --- Properties

class TkvPropertyText : public TkvStringProperty {
  KVG_DECLARE_PROP_CLASS(TkvPropertyText)
public:
  TkvPropertyText(IkvPropOwner* owner, TkvCustomText* text, const KVG_PROP* info = &KVG_PROP_TEXT);
};

// The same text under the key "mltext".
class TkvPropertyMultiLineText : public TkvPropertyText {
  KVG_DECLARE_PROP_CLASS(TkvPropertyMultiLineText)
public:
  TkvPropertyMultiLineText(IkvPropOwner* owner, TkvCustomText* text);
};

// The font height; 0 is ignored.
class TkvPropertyTextHeight : public TkvDoubleProperty {
  KVG_DECLARE_PROP_CLASS(TkvPropertyTextHeight)
public:
  TkvPropertyTextHeight(IkvPropOwner* owner, TkvCustomText* text);
};

class TkvPropertyTextAlignment : public TkvGraphicPropertySelect {
  KVG_DECLARE_PROP_CLASS(TkvPropertyTextAlignment)
public:
  TkvPropertyTextAlignment(IkvPropOwner* owner, TkvCustomText* text);
  const KVG_PROP* GetPropInfo() const override { return &KVG_PROP_ALIGNMENT; }
  const TkvPropRec* GetRecords() const override { return KvgTextAlignmentRecords(); }
  void GetValue(TkvPropValue& value) const override;
  void SetValue(const TkvPropValue& value) override;

protected:
  TkvCustomText* Text() const;
};

class TkvPropertyTextLayout : public TkvPropertyTextAlignment {
  KVG_DECLARE_PROP_CLASS(TkvPropertyTextLayout)
public:
  using TkvPropertyTextAlignment::TkvPropertyTextAlignment;
  const KVG_PROP* GetPropInfo() const override { return &KVG_PROP_LAYOUT; }
  const TkvPropRec* GetRecords() const override { return KvgTextLayoutRecords(); }
  void GetValue(TkvPropValue& value) const override;
  void SetValue(const TkvPropValue& value) override;
};

// Top, centre and bottom only.
class TkvPropertyTextLayoutMl : public TkvPropertyTextLayout {
  KVG_DECLARE_PROP_CLASS(TkvPropertyTextLayoutMl)
public:
  using TkvPropertyTextLayout::TkvPropertyTextLayout;
  const KVG_PROP* GetPropInfo() const override { return &KVG_PROP_LAYOUT_ML; }
  const TkvPropRec* GetRecords() const override { return KvgTextLayoutMultiRecords(); }
};

// The faces of the application font manager; choosing one sets the font's face.
class TkvPropertyFontName : public TkvCustomPropertySelect {
  KVG_DECLARE_PROP_CLASS(TkvPropertyFontName)
public:
  TkvPropertyFontName(IkvPropOwner* owner, TkvCustomText* text);
  const KVG_PROP* GetPropInfo() const override { return &KVG_PROP_FONT_NAME; }
  bool IsDetached() const override { return FHadText && !FText; }
  QString GetValueText() const override;
  void SetValueText(const QString& text) override;
  void FillValueList(QStringList* list, int& index) override;
  void SelectIndex(const QStringList& list, int index) override;

private:
  TkvWeakRef<TkvGraphicObject> FText;
  bool FHadText;
};
