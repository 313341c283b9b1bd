/*
 * Gives the drawing's objects their plan outlines, with labels, size texts, hatching and arrows
 * that depend on the bound row, the outline's points and the drawing settings. A settings message
 * goes through DoMessage to ApplySettings, which keeps the values so that labels made later still
 * get them. DoCanDraw first filters by floor and then makes the labels through NeedChildren and
 * MakeLabels, so an object that is never drawn or asked for its labels goes without them. A change
 * of points runs down the DoGeometryChanged chain: the name label is placed again, the sizes are
 * laid out or left pending, the hatching gets the points and the arrows are dropped. The overrides
 * of ApplySettings, MakeLabels and DoGeometryChanged call their base first, because they build on
 * what it has set.
 */
#include "models/field/drawing/kv_polgraphic2d.h"

#include "graphics/engine/kv_drawparams.h"
#include "graphics/engine/kv_gupdate.h"
#include "graphics/engine/kv_scene.h"
#include "graphics/engine/kv_handles.h"
#include "graphics/engine/kv_map.h"
#include "graphics/engine/kv_pens.h"
#include "graphics/objects/kv_arrow.h"
#include "graphics/objects/kv_hatching.h"
#include "models/field/drawing/kv_polembrasures.h"
#include "models/field/drawing/kv_polfireplane.h"
#include "models/field/drawing/kv_polhandles.h"
#include "models/field/drawing/kv_politems.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polobstacles.h"
#include "models/field/drawing/kv_polventilation.h"
#include "platform/sysutils.h"

// Data is read as TkvMapSettings only after the message number has matched, since the static cast
// checks nothing. The dynamic cast then goes sideways to the interface and gives null for a
// settings object that does not implement it, so callers need just one null test.
const IkvPolGraphicSettings* KvPolGraphicSettingsOf(const TkvGraphicMessage& message) {
  if (message.Msg != KVG_MSG_SETTINGS_CHANGED || !message.Data) return nullptr;
  return dynamic_cast<const IkvPolGraphicSettings*>(static_cast<const TkvMapSettings*>(message.Data));
}

namespace {

// Goes from graphic to bound row to drawing. A null graphic, one that is no TkvDBPolyLine, and a
// missing or foreign row all end in null, so callers test only the result.
TkvPolMap* PolMapOf(const TkvGraphicObject* graphic) {
  auto* bound = dynamic_cast<const TkvDBPolyLine*>(graphic);
  auto* row = bound ? dynamic_cast<TkvPolDBGItem*>(bound->GetDBGItem()) : nullptr;
  return row ? row->GetPolMap() : nullptr;
}

// Attached objects of an outline: drawn and stored only through it.
void MakeAttached(TkvGraphicObject* object) {
  // Clears a whole run of option bits, so it relies on the order of the enum: an option inserted
  // between goInParentBounds and goScalable would be switched off here too.
  for (int bit = goInParentBounds; bit <= goScalable; ++bit) object->SetOption(bit, false);
  object->SetOption(goService, true);
  object->SetCullByView(true);
}

}  // namespace

// ---------------------------------------------------------------- TkvPolText

TkvPolText::TkvPolText(TkvGraphicObject* owner) : TkvText(owner) {
  SetOption(goClosed, true);
  NeedRotation();
  SetSelectMode(1);
}

// Leaves early on an equal value, so that setting the same state again does not make the drawing
// collect its labels anew.
void TkvPolText::SetFollowsObject(bool value) {
  if (FFollowsObject == value) return;
  FFollowsObject = value;
  MarkLabelsDirty();
}

// The drawing is found through the parent, as the label itself has no row. A label that has not
// joined its outline yet reaches no drawing and marks nothing, which keeps the first placing in
// MakeLabels silent.
void TkvPolText::MarkLabelsDirty() {
  if (TkvPolMap* map = PolMapOf(GetParent())) map->MarkLabelsDirty();
}

// A following label moves with every change of its outline, and its place can be worked out again,
// so only a label with a place of its own marks the drawing's labels dirty.
void TkvPolText::DoGeometryChanged() {
  TkvText::DoGeometryChanged();
  if (!FFollowsObject) MarkLabelsDirty();
}

void TkvPolText::CreateHandles(TKvHandleContainer* container) {
  if (!GetSelected()) return;
  auto* handle = KvNewGraphic<TkvPolTextPosHandle>(container);
  handle->SetGraphic(this);
  handle->SetPoint(GetPosition());
}

void TkvPolText::DoDraw(TkvScene* scene) {
  TkvText::DoDraw(scene);
  // Fewer than two points give no line to draw around the text.
  if (!GetSelected() || GetPointCount() < 2) return;
  scene->SetPenColorOpaque(255);
  scene->DrawPoints(GetPoints(), true);
}

TkvPolTextPosHandle::TkvPolTextPosHandle(TKvHandleContainer* container) : TKvPointHandle(container) {
  SetFollowCursor(true);
}

// The label stops following before the drag moves it; otherwise the next geometry change of the
// outline would pull it back to the centre.
void TkvPolTextPosHandle::DoDragStart() {
  TKvPointHandle::DoDragStart();
  if (auto* label = dynamic_cast<TkvPolText*>(GetGraphic())) label->SetFollowsObject(false);
}

// ---------------------------------------------------------------- TkvPolGraphic2D

TkvPolGraphic2D::TkvPolGraphic2D(TkvGraphicObject* owner) : TkvDBPolyLine(owner) {
  SetOption(goSnapToPoints, true);
  SetSelectMode(2);
  SetCullByView(true);
}

void TkvPolGraphic2D::AfterConstruction() { TkvDBPolyLine::AfterConstruction(); }

TkvPolText* TkvPolGraphic2D::GetLabel() {
  NeedChildren();
  return FLabel;
}

// Makes the labels once. Calls during construction or destruction return without setting the flag,
// so a call that comes too early does not use up the one chance.
void TkvPolGraphic2D::NeedChildren() {
  // the kind's own factories answer only once the object is made
  if (FLabelsMade || HasState(gsConstructing) || HasState(gsDestroying)) return;
  // Set before MakeLabels runs, so that a call arriving here again while the labels are being made
  // returns at once instead of making a second set.
  FLabelsMade = true;
  std::vector<TkvGraphicObject*> made;
  MakeLabels(made);
  if (made.empty()) return;
  // Made whole before they join, so that the drawing sees no change: first among the
  // children (an opening's door comes after), numbered also inside a read.
  std::vector<TkvGraphicObject*> later;
  // The present children are copied to a list first, because removing them while walking the child
  // list by index would skip some.
  for (int i = 0; i < GetChildCount(); ++i) later.push_back(GetChild(i));
  for (TkvGraphicObject* child : later) RemoveChild(child);
  for (TkvGraphicObject* label : made) {
    label->SetParent(this);
    // Only a label without an id (negative) gets the next one; an id it already has is kept.
    if (label->GetId() < 0) label->SetId(NextChildId());
  }
  for (TkvGraphicObject* child : later) InsertChild(child);
}

// Builds the name label and brings it up to date by hand, because settings, row changes and
// geometry changes that came earlier found no label to act on. A kind whose CreateCaption returns
// null adds nothing.
void TkvPolGraphic2D::MakeLabels(std::vector<TkvGraphicObject*>& made) {
  FLabel = CreateCaption();
  if (!FLabel) return;
  made.push_back(FLabel);
  FLabel->SetOption(goService, true);
  // Without a settings message so far, the label keeps the height CreateCaption gave it; the
  // initial FNameHeight of 0 must not reach it.
  if (FNameSet) {
    FLabel->SetVisible(FNameShown);
    FLabel->SetFontHeight(FNameHeight);
  }
  FLabel->SetText(GetDisplayName());
  PlaceLabel();
}

QString TkvPolGraphic2D::GetClassCaption() const {
  const QString caption = KvPolKindCaption(GetKind());
  return caption.isEmpty() ? TkvDBPolyLine::GetClassCaption() : caption;
}

int32_t TkvPolGraphic2D::GetKindFlag() const {
  const TkvPolKindInfo* info = KvPolKindInfo(GetKind());
  return info ? info->KindFlag : 0;
}

// A flag of 0, which a kind without an info entry also gets, counts as in every set. Otherwise the
// bit decides: flag 0x2 is in the set 0x6 (0x6 & 0x2 = 0x2) but not in 0x5 (0x5 & 0x2 = 0).
bool TkvPolGraphic2D::KindIn(int32_t kinds) const {
  const int32_t flag = GetKindFlag();
  return flag == 0 || (kinds & flag) != 0;
}

TkvPolMap* TkvPolGraphic2D::GetPolMap() const { return PolMapOf(this); }

TkvPolText* TkvPolGraphic2D::CreateCaption() {
  auto* label = KvNewGraphic<TkvPolText>(this);
  MakeAttached(label);
  label->SetFontHeight(0.4f);
  label->SetColor(0);
  label->SetAlignment(1);
  label->SetLayout(2);
  label->SetSelectMode(1);
  return label;
}

// The name shows only when the display set has pmsNames and the kind is in NameKinds. Both results
// are stored before the label is looked at, so MakeLabels can apply them if there is none yet.
void TkvPolGraphic2D::ApplySettings(const TkvPolGraphicSettings& settings) {
  FNameShown = (settings.Display & pmsNames) != 0 && KindIn(settings.NameKinds);
  FNameHeight = float(settings.TextHeight);
  FNameSet = true;
  if (!FLabel) return;
  FLabel->SetVisible(FNameShown);
  FLabel->SetFontHeight(FNameHeight);
}

void TkvPolGraphic2D::DoMessage(TkvGraphicMessage& message) {
  if (const IkvPolGraphicSettings* settings = KvPolGraphicSettingsOf(message))
    ApplySettings(settings->GetGraphicSettings());
  TkvDBPolyLine::DoMessage(message);
}

// Nothing is lost when the label is not made yet: MakeLabels reads the row's name itself.
void TkvPolGraphic2D::DBItemChanged() {
  if (FLabel) FLabel->SetText(GetDisplayName());
}

void TkvPolGraphic2D::DoGeometryChanged() {
  TkvDBPolyLine::DoGeometryChanged();
  PlaceLabel();
}

// CalcPointsBounds is virtual, so the centre takes in the height a kind adds. With bounds from z 0
// to 3 the centre lies at z 1.5: a following label goes to the centre, while one the user put at
// (7, 2, 0) becomes (7, 2, 1.5).
void TkvPolGraphic2D::PlaceLabel() {
  if (!FLabel || !HasPoints() || GetPoints()->Count() == 0) return;
  TkvBounds bounds;
  if (!CalcPointsBounds(bounds)) return;
  const TPoint3 centre = bounds.Center();
  TkvPoint* position = FLabel->NeedPosition();
  if (FLabel->GetFollowsObject())
    position->SetPoint(centre);
  else
    position->SetPoint(TPoint3(position->GetPoint().X, position->GetPoint().Y, centre.Z));
}

void TkvPolGraphic2D::DoCanDraw(TkvScene* scene, bool& allow) {
  // What a block holds shows from any floor (its frame lifts the filter).
  TkvDrawParamsStack* params = scene ? scene->GetDrawParams() : nullptr;
  // Without a scene, a parameter stack or a current entry the floor filter stays on.
  const bool filtered = !(params && params->GetCurrent() && params->GetCurrent()->GetNoFloorFilter());
  // An object without a drawing is not filtered. The true lets objects of the floors drawn along
  // with the current one through, whereas HitTestRect passes false, so those are seen but not
  // picked by a rectangle.
  if (TkvPolMap* map = GetPolMap(); filtered && map && !map->IsOnCurrentFloor(this, true)) {
    allow = false;
    return;
  }
  TkvDBPolyLine::DoCanDraw(scene, allow);
  // Asked last, so that an object the floor filter or the base class turns away does not get
  // labels made for it.
  if (allow) NeedChildren();
}

bool TkvPolGraphic2D::HitTestRect(const TRect2& rect, bool inside) {
  if (TkvPolMap* map = GetPolMap(); map && !map->IsOnCurrentFloor(this, false)) return false;
  return TkvDBPolyLine::HitTestRect(rect, inside);
}

// A label with its own place is shifted here to keep its position relative to the outline. A
// following one is left out, because PlaceLabel centres it when the geometry changes.
void TkvPolGraphic2D::DoMove(const TPoint3& offset) {
  TkvDBPolyLine::DoMove(offset);
  if (FLabel && !FLabel->GetFollowsObject()) FLabel->Move(offset, false);
}

void TkvPolGraphic2D::DrawOutline(TkvScene* scene) {
  scene->SetPenColorOpaque(GetPen()->GetColor());
  scene->SetLineWidth(GetPenWidth());
  // The pattern 0x0F0F gives four pixels on and four off; 0xFFFF is a solid line. Stipple and line
  // width belong to the scene and outlast this call, so both are put back at the end for whatever
  // is drawn next.
  scene->SetLineStipple(GetSelected() ? 0x0F0F : 0xFFFF, 1);
  scene->BeginPrimitive(HasOption(goClosed) ? kvpLineLoop : kvpLineStrip);
  GetPoints()->DrawVertices(scene, false);
  scene->EndPrimitive();
  if (GetSelected()) scene->SetLineStipple(0xFFFF, 1);
  scene->SetLineWidth(1);
}

void TkvPolGraphic2D::CreateHandles(TKvHandleContainer* container) {
  KvPolCreateVertexHandles(this, container, 0);
  auto* move = KvNewGraphic<TkvHandleMoveObject>(container);
  move->SetGraphic(this);
  move->SetFollowCursor(true);
  move->GetPosition()->SetPoint(GetCenter());
  CreateLineHandles(container, 0);
}

void TkvPolGraphic2D::CreateProperties(TkvPropertySet* set) {
  if (auto* row = dynamic_cast<TkvPolDBGItem*>(GetDBGItem())) KvPolAddZProperties(row, set);
}

void TkvPolGraphic2D::SetPenStyle(quint32 color, double width) {
  TkvPen* pen = NeedPen();
  pen->SetColor(color);
  pen->SetWidth(width);
}

void TkvPolGraphic2D::SetBrushStyle(quint32 color, quint8 alpha) {
  TkvBrush* brush = NeedBrush();
  brush->SetColor(color);
  brush->SetAlpha(alpha);
}

// ---------------------------------------------------------------- TkvPolCustomPolyLine

void TkvPolCustomPolyLine::AfterConstruction() { TkvPolGraphic2D::AfterConstruction(); }

// The size text joins after the name label and starts without a layout; the pending flag makes
// LayOutSizes fill it when it is first drawn or asked for. A null from CreateSizeText, as for the
// door, leaves just the name label.
void TkvPolCustomPolyLine::MakeLabels(std::vector<TkvGraphicObject*>& made) {
  TkvPolGraphic2D::MakeLabels(made);
  FSizeText = CreateSizeText();
  if (!FSizeText) return;
  made.push_back(FSizeText);
  if (FSizesSet) FSizeText->SetVisible(FSizesShown);
  FSizesPending = true;
}

TkvSizeText* TkvPolCustomPolyLine::CreateSizeText() {
  auto* sizes = KvNewGraphic<TkvSizeText>(this);
  MakeAttached(sizes);
  sizes->SetColor(0xC0C0C0);
  sizes->SetFontHeight(0.3f);
  sizes->SetSelectMode(0);
  return sizes;
}

void TkvPolCustomPolyLine::ApplySettings(const TkvPolGraphicSettings& settings) {
  TkvPolGraphic2D::ApplySettings(settings);
  FSizesShown = (settings.Display & pmsSizes) != 0 && KindIn(settings.SizeKinds);
  FSizesSet = true;
  // A new height lays every size out again: only those drawn pay for it, when drawn.
  FSizeHeight = float(settings.TextHeight);
  if (FSizeText) FSizeText->SetVisible(FSizesShown);
}

// The base call comes first because it may make FSizeText through NeedChildren. The height is set
// before the layout, so that the sizes are laid out with the height they are drawn in; an
// FSizeHeight of 0 means that no settings have come yet.
void TkvPolCustomPolyLine::DoCanDraw(TkvScene* scene, bool& allow) {
  TkvPolGraphic2D::DoCanDraw(scene, allow);
  if (!allow || !FSizeText || !FSizeText->GetVisible()) return;
  if (FSizeHeight > 0 && FSizeText->GetFontHeight() != FSizeHeight) FSizeText->SetFontHeight(FSizeHeight);
  LayOutSizes(true);
}

// Makes the labels if need be and then does any pending layout, so the caller does not get a text
// that lags behind the outline. Null for a kind without sizes.
TkvSizeText* TkvPolCustomPolyLine::GetSizeText() {
  NeedChildren();
  LayOutSizes(true);
  return FSizeText;
}

// Does nothing unless a layout is pending, so it is cheap to call at each drawing. The flag is
// cleared before the work, so a layout that throws is not tried again until the next geometry
// change.
void TkvPolCustomPolyLine::LayOutSizes(bool caughtUp) {
  if (!FSizesPending || !FSizeText) return;
  FSizesPending = false;
  // Labels caught up with an outline loaded earlier are no change of it.
  const bool quiet = caughtUp && !FSizeText->IsLoading();
  // The loading state is borrowed to keep the layout quiet. It is set and cleared only if the text
  // was not loading already; otherwise a load in progress would lose its own state here. The catch
  // gives it back when the layout throws, as a text left in that state would stay quiet for good.
  if (quiet) FSizeText->SetStateBit(gsLoading, true);
  try {
    FSizeText->SetFromPoints(HasPoints() ? GetPoints() : nullptr, HasOption(goClosed), false);
  } catch (...) {
    if (quiet) FSizeText->SetStateBit(gsLoading, false);
    throw;
  }
  if (quiet) FSizeText->SetStateBit(gsLoading, false);
}

// While the drawing is load-locked the sizes just stay pending, which spares a layout for each
// outline read. Outside a load they are laid out at once with caughtUp false, since this is a real
// change of the outline.
void TkvPolCustomPolyLine::DoGeometryChanged() {
  TkvPolGraphic2D::DoGeometryChanged();
  if (!FSizeText) return;
  FSizesPending = true;
  if (TkvPolMap* map = GetPolMap(); map && map->IsLoadLocked()) return;
  LayOutSizes(false);
}

// ---------------------------------------------------------------- TkvPolHatchedPolyLine

TkvPolHatchedPolyLine::TkvPolHatchedPolyLine(TkvGraphicObject* owner) : TkvPolCustomPolyLine(owner) {
  // Made without an owner and not added as a child, so this class has to free it itself, in
  // BeforeDestruction.
  FHatching = KvNewGraphic<TkvHatching>(nullptr);
  FHatching->SetOption(goService, true);
  FHatching->SetAngle(45);
  FHatching->SetStep(0.2);
}

TkvPolHatchedPolyLine::~TkvPolHatchedPolyLine() { EnsureDestroyed(); }

void TkvPolHatchedPolyLine::BeforeDestruction() {
  // The member is cleared before the object is freed, so that a settings or geometry call arriving
  // during destruction meets null, which both ApplySettings and DoGeometryChanged test for.
  TkvGraphicObject::Free(std::exchange(FHatching, nullptr));
  TkvPolCustomPolyLine::BeforeDestruction();
}

double TkvPolHatchedPolyLine::GetHatchStep(const TkvPolGraphicSettings& /*settings*/) const {
  throw Exception(ClassName() + QStringLiteral(" шаг штриховки не определён"));
}

void TkvPolHatchedPolyLine::ApplySettings(const TkvPolGraphicSettings& settings) {
  TkvPolCustomPolyLine::ApplySettings(settings);
  // Asked before the null test, so a hatched class that does not override GetHatchStep raises at
  // its first settings message, whether or not it has a hatching.
  const double step = GetHatchStep(settings);
  if (!FHatching) return;
  FHatching->SetVisible((settings.Display & pmsHatching) != 0 && KindIn(settings.HatchKinds));
  FHatching->SetStep(step);
}

// The hatching is no child of the outline and hears of no change by itself, so it is handed the
// points here, or null when there are none.
void TkvPolHatchedPolyLine::DoGeometryChanged() {
  TkvPolCustomPolyLine::DoGeometryChanged();
  if (FHatching) FHatching->SetPoints(HasPoints() ? GetPoints() : nullptr);
}

// ---------------------------------------------------------------- volumes and bounds

bool TkvPolVolumePolyLine::CalcPointsBounds(TkvBounds& bounds) {
  if (!TkvPolCustomPolyLine::CalcPointsBounds(bounds)) return false;
  // The top is counted from the lowest point and replaces the one found from the points: an
  // outline at z 1 with a height of 3 reaches from 1 to 4. The floor filter and the label's centre
  // depend on this extent.
  if (auto* volume = dynamic_cast<TkvPolVolume*>(GetDBGItem())) bounds.Max.Z = bounds.Min.Z + volume->GetHeight();
  // Max was changed by hand, so the empty state has to be worked out again from the new extent.
  bounds.UpdateEmpty();
  return true;
}

// The row's vertical height is added to the highest point, not counted from the lowest as for
// volumes: points from z 0 to 0.5 with a height of 2 reach up to 2.5.
bool TkvPolVerticalVentilationGraphic::CalcPointsBounds(TkvBounds& bounds) {
  if (!TkvPolCustomPolyLine::CalcPointsBounds(bounds)) return false;
  if (auto* ventilation = dynamic_cast<TkvPolVentilation*>(GetDBGItem()))
    bounds.Max.Z += ventilation->GetVerticalHeight();
  return true;
}

bool TkvPolVerticalWallGraphic::CalcPointsBounds(TkvBounds& bounds) {
  if (!TkvPolCustomPolyLine::CalcPointsBounds(bounds)) return false;
  // Added on top of the highest point, as for the vertical ventilation.
  if (auto* wall = dynamic_cast<TkvPolWall*>(GetDBGItem())) bounds.Max.Z += wall->GetHeight();
  return true;
}

// Widens the bounds by half the symbol in x and y, so that a single point gets an area: a sensor
// at (2, 3) spans 1.85 to 2.15 and 2.85 to 3.15. The z extent stays that of the points, and Empty
// is cleared because there is now an area.
bool TkvPolSensorGraphic::CalcPointsBounds(TkvBounds& bounds) {
  if (!TkvPolGraphic2D::CalcPointsBounds(bounds)) return false;
  const TPoint3 r(SymbolHalfSize, SymbolHalfSize, 0);
  bounds.Min = bounds.Min - r;
  bounds.Max = bounds.Max + r;
  bounds.Empty = false;
  return true;
}

// ---------------------------------------------------------------- the kinds

TkvPolDoor::TkvPolDoor(TkvGraphicObject* owner) : TkvPolCustomPolyLine(owner) {
  // Relies on the enum order like MakeAttached, but starts at goDeletable. The opening moves,
  // turns and scales the door with direct calls.
  for (int bit = goDeletable; bit <= goScalable; ++bit) SetOption(bit, false);
  // Its opening's record carries its points.
  SetOption(goService, true);
  SetPenStyle(0xFF0000, 2);
}

TkvPolRoomGraphic::TkvPolRoomGraphic(TkvGraphicObject* owner) : TkvPolVolumePolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(23230, 1);
  SetBrushStyle(33023, 100);
}

TkvPolEmbrasureGraphic::TkvPolEmbrasureGraphic(TkvGraphicObject* owner) : TkvPolVolumePolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(255, 1);
  SetBrushStyle(255, 50);
}

// The door belongs to the row and not to this graphic, so it is looked up at each use. Null when
// no opening is bound or the opening has no door.
TkvGraphicObject* TkvPolEmbrasureGraphic::Door() const {
  auto* opening = dynamic_cast<TkvPolEmbrasure*>(GetDBGItem());
  return opening ? opening->GetDoorSymbol() : nullptr;
}

void TkvPolEmbrasureGraphic::DoMove(const TPoint3& offset) {
  TkvPolVolumePolyLine::DoMove(offset);
  if (TkvGraphicObject* door = Door()) door->Move(offset, false);
}

// The door turns about the same centre and axis as the outline; using its own centre would take it
// out of the opening.
void TkvPolEmbrasureGraphic::DoRotate(const TPoint3& centre, const TPoint3& axis, double angle) {
  TkvPolVolumePolyLine::DoRotate(centre, axis, angle);
  if (TkvGraphicObject* door = Door()) door->Rotate(centre, axis, false, angle);
}

void TkvPolEmbrasureGraphic::DoScale(const TPoint3& factors) {
  TkvPolVolumePolyLine::DoScale(factors);
  if (TkvGraphicObject* door = Door()) door->Scale(factors, false);
}

TkvPolRemovedVolumeGraphic::TkvPolRemovedVolumeGraphic(TkvGraphicObject* owner) : TkvPolVolumePolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(0x8000, 1);
  SetBrushStyle(0x8000, 20);
}

TkvPolPlotGraphic::TkvPolPlotGraphic(TkvGraphicObject* owner) : TkvPolHatchedPolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(0xFF0000, 1);
  SetBrushStyle(0xFF0000, 255);
  GetHatching()->NeedPen()->SetColor(0xFF0000);
}

TkvPolFirePlaneGraphic::TkvPolFirePlaneGraphic(TkvGraphicObject* owner) : TkvPolHatchedPolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(0x3FFF, 1);
  SetBrushStyle(255, 255);
  GetHatching()->NeedPen()->SetColor(0x3FFF);
}

void TkvPolFirePlaneGraphic::ApplySettings(const TkvPolGraphicSettings& settings) {
  TkvPolHatchedPolyLine::ApplySettings(settings);
  FFirePointScale = settings.FirePointSize;
}

// The fire point lives in the row, outside the outline's points, so the base class does not move
// it. It is changed before the base call here and in DoRotate and DoScale, so that anything
// reacting to the outline's change finds the two in step.
void TkvPolFirePlaneGraphic::DoMove(const TPoint3& offset) {
  if (auto* plane = dynamic_cast<TkvPolFirePlane*>(GetDBGItem())) plane->FirePoint = plane->FirePoint + offset;
  TkvPolHatchedPolyLine::DoMove(offset);
}

// The fire point turns in the XY plane whatever axis is given; the axis goes only to the outline.
void TkvPolFirePlaneGraphic::DoRotate(const TPoint3& centre, const TPoint3& axis, double angle) {
  if (auto* plane = dynamic_cast<TkvPolFirePlane*>(GetDBGItem())) plane->FirePoint.RotateXYAround(centre, angle);
  TkvPolHatchedPolyLine::DoRotate(centre, axis, angle);
}

// Multiplies the coordinates themselves, so the scaling is about the origin: (2, 3, 1) with
// factors (2, 2, 1) becomes (4, 6, 1).
void TkvPolFirePlaneGraphic::DoScale(const TPoint3& factors) {
  if (auto* plane = dynamic_cast<TkvPolFirePlane*>(GetDBGItem())) {
    TPoint3& p = plane->FirePoint;
    p = TPoint3(p.X * factors.X, p.Y * factors.Y, p.Z * factors.Z);
  }
  TkvPolHatchedPolyLine::DoScale(factors);
}

TkvPolHorisontalVentilationGraphic::TkvPolHorisontalVentilationGraphic(TkvGraphicObject* owner)
    : TkvPolHatchedPolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(65280, 1);
  SetBrushStyle(65280, 255);
  GetHatching()->NeedPen()->SetColor(65280);
}

void TkvPolHorisontalVentilationGraphic::ApplySettings(const TkvPolGraphicSettings& settings) {
  TkvPolHatchedPolyLine::ApplySettings(settings);
  FSignScale = settings.VentSignScale;
}

TkvPolVerticalVentilationGraphic::TkvPolVerticalVentilationGraphic(TkvGraphicObject* owner)
    : TkvPolCustomPolyLine(owner) {
  SetOption(goClosed, false);
  SetPenStyle(65280, 2);
}

// Makes an empty holder for the arrows and joins it at once, so it is there before the labels;
// NeedChildren later puts it behind them. The arrows are not edited on their own, hence the
// options switched off.
void TkvPolVerticalVentilationGraphic::AfterConstruction() {
  TkvPolCustomPolyLine::AfterConstruction();
  FArrows = KvNewGraphic<TkvGraphicObject>(this);
  FArrows->SetParent(this);
  FArrows->SetOption(goService, true);
  for (int bit : {int(goInParentBounds), int(goMovable), int(goRotatable), int(goScalable)}) FArrows->SetOption(bit, false);
  FArrows->SetSelectMode(0);
}

void TkvPolVerticalVentilationGraphic::ApplySettings(const TkvPolGraphicSettings& settings) {
  TkvPolCustomPolyLine::ApplySettings(settings);
  FArrowScale = settings.VentArrowScale;
  // The arrows' length and heads are fixed when they are built, so a new scale takes effect only
  // by dropping them and building them again.
  ClearArrows();
}

void TkvPolVerticalVentilationGraphic::DoGeometryChanged() {
  TkvPolCustomPolyLine::DoGeometryChanged();
  ClearArrows();
}

// Frees from the end until no child is left, which works because a freed child leaves its parent's
// list. The null test covers a geometry change or settings that arrive before AfterConstruction
// has made the holder.
void TkvPolVerticalVentilationGraphic::ClearArrows() {
  if (!FArrows) return;
  while (FArrows->GetChildCount() > 0) TkvGraphicObject::Free(FArrows->GetChild(FArrows->GetChildCount() - 1));
}

// Makes one arrow per segment, so n points give at most n - 1, and fewer when the row has fewer
// directions. Arrows already there are taken as current; ClearArrows is what asks for a rebuild.
void TkvPolVerticalVentilationGraphic::BuildArrows() {
  auto* ventilation = dynamic_cast<TkvPolVentilation*>(GetDBGItem());
  if (!ventilation || !FArrows || FArrows->GetChildCount() > 0 || GetPointCount() < 2) return;
  const TkvArray<TPoint3>& directions = ventilation->GetDirections();
  const bool supply = ventilation->GetTypeID() == 1;
  for (int i = 0; i + 1 < GetPointCount() && i < directions.GetCount(); ++i) {
    const TPoint3 middle = (GetPoint(i)->GetPoint() + GetPoint(i + 1)->GetPoint()) / 2;
    // For a segment from (0, 0) to (4, 0) with direction (0, 1) and scale 0.5, the middle is (2,
    // 0) and the tip (2, 0.5). The head sizes, 0.075 and 0.2, shrink and grow with the same scale.
    const TPoint3 tip = middle + directions[i] * FArrowScale;
    auto* arrow = KvNewGraphic<TkvArrow>(FArrows);
    arrow->SetParent(FArrows);
    arrow->SetOption(goClosed, false);
    arrow->NeedPen()->SetColor(supply ? 0x8000 : 255);
    arrow->SetHeadSize(0.15 * FArrowScale, 0.4 * FArrowScale);
    // Supply points away from the segment, from middle to tip; the other types use the same two
    // points in reverse and so point towards it.
    arrow->GetStartPoint()->SetPoint(supply ? middle : tip);
    arrow->GetEndPoint()->SetPoint(supply ? tip : middle);
  }
}

TkvPolSensorGraphic::TkvPolSensorGraphic(TkvGraphicObject* owner) : TkvPolGraphic2D(owner) {
  SetOption(goClosed, false);
  SetPenStyle(0, 1);
}

// Adds no height of its own, unlike the vertical wall: its bounds are those of its points.
TkvPolHorisontalWallGraphic::TkvPolHorisontalWallGraphic(TkvGraphicObject* owner) : TkvPolCustomPolyLine(owner) {
  SetOption(goClosed, true);
  SetPenStyle(0, 1);
  SetBrushStyle(0xC0C0C0, 50);
}

// An open outline, so the last point is not joined to the first. The wall's height comes from the
// row through CalcPointsBounds.
TkvPolVerticalWallGraphic::TkvPolVerticalWallGraphic(TkvGraphicObject* owner) : TkvPolCustomPolyLine(owner) {
  SetOption(goClosed, false);
  SetPenStyle(0, 3);
}

// ---------------------------------------------------------------- TkvPolMapLayersInfo

TkvPolMapLayersInfo::TkvPolMapLayersInfo(TkvMap* map) : TkvGraphicObject(map), FMap(map) {
  if (!map) throw Exception(QStringLiteral("Объект должен принадлежать чертежу."));
  // The base constructor takes the map as owner only; the legend becomes one of its children
  // through this call.
  SetParent(map);
  SetOption(goService, true);
}
