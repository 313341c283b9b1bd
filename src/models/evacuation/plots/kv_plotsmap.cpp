/*
 * Keeps the display settings of a plots map, builds the group tree of its floor layers and ties
 * both to the table of plots. A changed setting goes through Apply to the map's ApplySettings,
 * which refreshes layers, section visibility, plots and links inside one update bracket. The
 * current section decides which top groups of a floor are shown. After loading, the map derives
 * the plots' geometry again while keeping their stored values, and network refreshes asked for
 * during an update or a load wait until a bracket closes. Adding a plot needs a plot table and a
 * work layer that is a floor.
 */
#include "models/evacuation/plots/kv_plotsmap.h"

#include "core/kv_convert.h"
#include "core/kv_streamio.h"
#include "db/kv_dbfieldtext.h"
#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_gupdate.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "platform/sysutils.h"

#include <algorithm>
#include <cmath>

namespace kv_plotsmap_impl {

const char* const KErrNoPlotTable = "Карта не связана с таблицей участков";
const char* const KErrNoWorkLayer = "Карта участков не содержит активного слоя.";
const char* const KErrUnknownSection = "Неизвестный раздел чертежа ";

// The sizes' fallback: a size must stay positive (and finite) for the fonts and arrows.
double PositiveOr(double value, double fallback) { return value > 0 && std::isfinite(value) ? value : fallback; }

void CheckSection(int section) {
  // ApplySection handles 2 in its default branch, so this range check is what keeps other values
  // from being shown as section 2.
  if (section < 0 || section > 2) throw Exception(QString::fromUtf8(KErrUnknownSection) + QString::number(section));
}

}  // namespace kv_plotsmap_impl


// --- TPlotsMapSettings

// The persistent part, read whole before any of it is taken.
struct TPlotsMapSettings::TStored {
  // These initialisers are the defaults ResetDefaults applies. A new stored setting has to be
  // added here, in Stored, in SetStored and at the same place in both stream methods.
  double ElementsSize = 1.2;
  double HatchingCoof = 1.0;
  bool ShowImages = true;
  bool ShowSalvationInEteIt = true;
  bool ShowEteItInSalvation = true;
  bool ShowLinks = true;
  bool ShowEvacuationPaths = true;
  bool ShowPeoplesCount = true;
  bool ShowEvacuatedPeoplesCount = true;
  bool ShowEvacuationTime = true;
  bool ShowPlotError = true;
  bool ShowOutputArrow = true;
  bool ShowPlotBounds = true;
  bool ShowPlotSize = true;
  bool ShowPlotSquare = false;
  // Kept in FSizeAlignment.Layout. ResetDefaults sets that whole alignment after SetStored, so its
  // own initialiser has the last word on the default layout.
  qint32 SizePlacement = 1;
  bool ShowHatching = true;
  bool ShowOutputWidth = true;
  bool ShowIcomDisabledMan = true;
};

// ResetDefaults does not call Apply, so the map, which is still waiting for this settings object,
// is not asked to use it yet.
TPlotsMapSettings::TPlotsMapSettings(TkvPlotsMap* map) : TkvMapSettings(map) { ResetDefaults(); }

TPlotsMapSettings::~TPlotsMapSettings() = default;

TkvPlotsMap* TPlotsMapSettings::GetPlotsMap() const { return static_cast<TkvPlotsMap*>(GetMap()); }

void TPlotsMapSettings::ResetDefaults() {
  SetStored(TStored());
  // Colours and the alignments, apart from the size layout, are not part of TStored. The stream
  // does not carry them, and reading one of the current version leaves them as they are.
  FResultColour = 0x008000;
  FOccupiedPlotColour = 0x008000;
  FFinalPlotColour = 0x0000FF;
  FCongestionColour = 0x00FFFF;
  FPlotOutlineColour = 0x008000;
  FStairsOutlineColour = 0x00BFFF;
  FRampOutlineColour = 0x00BFFF;
  FErrorColour = 0x0000FF;
  FNameAlignment = {1, 2, 0, 10};
  FCountAlignment = {0, 3, 0, 10};
  FDoorwayAlignment = {1, 2, 0, 10};
  FResultAlignment = {2, 3, 0, 10};
  FSizeAlignment = {1, 1, 0, 10};
  FAreaAlignment = {1, 3, 0, 10};
  // made anew on first request, from the defaults
  FreeFonts();
  Recalc();
}

// Derives heights and arrow measures from the element size: 1.2 gives a count font of 0.6, a size
// font of 0.48, an arrow head 0.9 long and 0.585 wide, and an arrow 1.35 long. Sizes that are
// zero, negative, infinite or not a number become 0.1 first. Fonts not made yet are skipped, as
// NeedFont gives them the current height.
void TPlotsMapSettings::Recalc() {
  FElementsSize = kv_plotsmap_impl::PositiveOr(FElementsSize, 0.1);
  FHatchingCoof = kv_plotsmap_impl::PositiveOr(FHatchingCoof, 0.1);
  if (FNameFont) FNameFont->SetHeight(float(FElementsSize));
  if (FCountFont) FCountFont->SetHeight(float(FElementsSize * 0.5));
  if (FResultFont) FResultFont->SetHeight(float(FElementsSize * 0.5));
  if (FDoorwayFont) FDoorwayFont->SetHeight(float(FElementsSize * 0.5));
  if (FSizeFont) FSizeFont->SetHeight(float(FElementsSize * 0.4));
  FArrowHeadLength = FElementsSize * 0.75;
  FArrowHeadWidth = FArrowHeadLength * 0.65;
  FArrowLength = FArrowHeadLength * 1.5;
  FHatchStep = FHatchingCoof;
}

void TPlotsMapSettings::Apply() {
  if (TkvPlotsMap* map = GetPlotsMap()) map->ApplySettings();
}

void TPlotsMapSettings::SetFlag(bool& field, bool value) {
  // An unchanged value stops here, which spares the pass over all layers, plots and links that
  // Apply starts.
  if (field == value) return;
  field = value;
  Apply();
}

void TPlotsMapSettings::SetColour(quint32& field, quint32 value) {
  if (field == value) return;
  field = value;
  Apply();
}

void TPlotsMapSettings::SetShowImages(bool value) { SetFlag(FShowImages, value); }
void TPlotsMapSettings::SetShowSalvationInEteIt(bool value) { SetFlag(FShowSalvationInEteIt, value); }
void TPlotsMapSettings::SetShowEteItInSalvation(bool value) { SetFlag(FShowEteItInSalvation, value); }
void TPlotsMapSettings::SetShowLinks(bool value) { SetFlag(FShowLinks, value); }
void TPlotsMapSettings::SetShowEvacuationPaths(bool value) { SetFlag(FShowEvacuationPaths, value); }
void TPlotsMapSettings::SetShowEvacuationTime(bool value) { SetFlag(FShowEvacuationTime, value); }
void TPlotsMapSettings::SetShowHatching(bool value) { SetFlag(FShowHatching, value); }
void TPlotsMapSettings::SetShowOutputArrow(bool value) { SetFlag(FShowOutputArrow, value); }
void TPlotsMapSettings::SetShowPeoplesCount(bool value) { SetFlag(FShowPeoplesCount, value); }
void TPlotsMapSettings::SetShowPlotBounds(bool value) { SetFlag(FShowPlotBounds, value); }
void TPlotsMapSettings::SetShowPlotSize(bool value) { SetFlag(FShowPlotSize, value); }
void TPlotsMapSettings::SetShowPlotSquare(bool value) { SetFlag(FShowPlotSquare, value); }
void TPlotsMapSettings::SetShowPlotError(bool value) { SetFlag(FShowPlotError, value); }
void TPlotsMapSettings::SetShowEvacuatedPeoplesCount(bool value) { SetFlag(FShowEvacuatedPeoplesCount, value); }
void TPlotsMapSettings::SetShowOutputWidth(bool value) { SetFlag(FShowOutputWidth, value); }
void TPlotsMapSettings::SetShowIcomDisabledMan(bool value) { SetFlag(FShowIcomDisabledMan, value); }

void TPlotsMapSettings::SetElementsSize(double value) {
  // Limited before the comparison, so setting 0 twice changes something the first time only.
  // Not-a-number also fails the test and becomes 0.01, while infinity passes and is replaced by
  // 0.1 in Recalc.
  value = value > 0 ? value : 0.01;
  if (value == FElementsSize) return;
  FElementsSize = value;
  Recalc();
  Apply();
}

void TPlotsMapSettings::SetHatchingCoof(double value) {
  value = value > 0 ? value : 0.01;
  if (value == FHatchingCoof) return;
  FHatchingCoof = value;
  // The hatch step is taken straight from this coefficient, so Recalc has to run before Apply.
  Recalc();
  Apply();
}

void TPlotsMapSettings::SetResultColour(quint32 value) { SetColour(FResultColour, value); }
void TPlotsMapSettings::SetOccupiedPlotColour(quint32 value) { SetColour(FOccupiedPlotColour, value); }
void TPlotsMapSettings::SetFinalPlotColour(quint32 value) { SetColour(FFinalPlotColour, value); }
void TPlotsMapSettings::SetCongestionColour(quint32 value) { SetColour(FCongestionColour, value); }
void TPlotsMapSettings::SetPlotOutlineColour(quint32 value) { SetColour(FPlotOutlineColour, value); }
void TPlotsMapSettings::SetStairsOutlineColour(quint32 value) { SetColour(FStairsOutlineColour, value); }
void TPlotsMapSettings::SetRampOutlineColour(quint32 value) { SetColour(FRampOutlineColour, value); }
void TPlotsMapSettings::SetErrorColour(quint32 value) { SetColour(FErrorColour, value); }

// Makes the font on first request. Colour and factor count only then; later heights come from
// Recalc, so the factors passed by the getters must match the ones used there.
TkvFont* TPlotsMapSettings::NeedFont(std::unique_ptr<TkvFont>& font, qint32 colour, double factor) {
  if (!font) {
    font = std::make_unique<TkvFont>(this);
    font->SetColor(colour);
    font->SetHeight(float(FElementsSize * factor));
  }
  return font.get();
}

TkvFont* TPlotsMapSettings::GetNameFont() { return NeedFont(FNameFont, 0x800080, 1.0); }
TkvFont* TPlotsMapSettings::GetCountFont() { return NeedFont(FCountFont, 0, 0.5); }
TkvFont* TPlotsMapSettings::GetDoorwayFont() { return NeedFont(FDoorwayFont, 0x000000, 0.5); }
TkvFont* TPlotsMapSettings::GetResultFont() { return NeedFont(FResultFont, qint32(FResultColour), 0.5); }
TkvFont* TPlotsMapSettings::GetSizeFont() { return NeedFont(FSizeFont, 0xC0C0C0, 0.4); }

// The fonts are destroyed, so pointers got from the getters must not be kept across ResetDefaults.
void TPlotsMapSettings::FreeFonts() {
  FNameFont.reset();
  FCountFont.reset();
  FDoorwayFont.reset();
  FResultFont.reset();
  FSizeFont.reset();
}

TPlotsMapSettings::TStored TPlotsMapSettings::Stored() const {
  TStored s;
  s.ElementsSize = FElementsSize;
  s.HatchingCoof = FHatchingCoof;
  s.ShowImages = FShowImages;
  s.ShowSalvationInEteIt = FShowSalvationInEteIt;
  s.ShowEteItInSalvation = FShowEteItInSalvation;
  s.ShowLinks = FShowLinks;
  s.ShowEvacuationPaths = FShowEvacuationPaths;
  s.ShowPeoplesCount = FShowPeoplesCount;
  s.ShowEvacuatedPeoplesCount = FShowEvacuatedPeoplesCount;
  s.ShowEvacuationTime = FShowEvacuationTime;
  s.ShowPlotError = FShowPlotError;
  s.ShowOutputArrow = FShowOutputArrow;
  s.ShowPlotBounds = FShowPlotBounds;
  s.ShowPlotSize = FShowPlotSize;
  s.ShowPlotSquare = FShowPlotSquare;
  s.SizePlacement = FSizeAlignment.Layout;
  s.ShowHatching = FShowHatching;
  s.ShowOutputWidth = FShowOutputWidth;
  s.ShowIcomDisabledMan = FShowIcomDisabledMan;
  return s;
}

// Copies the values as they come, without limits or redraw. Callers follow it with Recalc, which
// puts the sizes right.
void TPlotsMapSettings::SetStored(const TStored& s) {
  FElementsSize = s.ElementsSize;
  FHatchingCoof = s.HatchingCoof;
  FShowImages = s.ShowImages;
  FShowSalvationInEteIt = s.ShowSalvationInEteIt;
  FShowEteItInSalvation = s.ShowEteItInSalvation;
  FShowLinks = s.ShowLinks;
  FShowEvacuationPaths = s.ShowEvacuationPaths;
  FShowPeoplesCount = s.ShowPeoplesCount;
  FShowEvacuatedPeoplesCount = s.ShowEvacuatedPeoplesCount;
  FShowEvacuationTime = s.ShowEvacuationTime;
  FShowPlotError = s.ShowPlotError;
  FShowOutputArrow = s.ShowOutputArrow;
  FShowPlotBounds = s.ShowPlotBounds;
  FShowPlotSize = s.ShowPlotSize;
  FShowPlotSquare = s.ShowPlotSquare;
  FSizeAlignment.Layout = s.SizePlacement;
  FShowHatching = s.ShowHatching;
  FShowOutputWidth = s.ShowOutputWidth;
  FShowIcomDisabledMan = s.ShowIcomDisabledMan;
}

void TPlotsMapSettings::WriteToStream(QIODevice* stream) {
  TkvStreamIO io(stream);
  const TStored s = Stored();
  // The order of the writes below is the format, and ReadFromStream repeats it item by item. A
  // change of order or content needs a new StreamVersion, or older data would be read into the
  // wrong fields.
  io.WriteSignature(StreamTag, StreamVersion);
  io.WriteDouble(s.ElementsSize);
  io.WriteDouble(s.HatchingCoof);
  for (bool flag : {s.ShowImages, s.ShowSalvationInEteIt, s.ShowEteItInSalvation, s.ShowLinks, s.ShowEvacuationPaths})
    io.WriteBool(flag);
  for (bool flag : {s.ShowPeoplesCount, s.ShowEvacuatedPeoplesCount, s.ShowEvacuationTime, s.ShowPlotError,
                    s.ShowOutputArrow, s.ShowPlotBounds, s.ShowPlotSize, s.ShowPlotSquare})
    io.WriteBool(flag);
  io.WriteInt32(s.SizePlacement);
  for (bool flag : {s.ShowHatching, s.ShowOutputWidth, s.ShowIcomDisabledMan}) io.WriteBool(flag);
}

void TPlotsMapSettings::ReadFromStream(QIODevice* stream) {
  TkvStreamIO io(stream);
  // Data of another version is not interpreted: the defaults are taken and nothing more is read.
  if (io.ReadSignature(StreamTag) != StreamVersion) {
    ResetDefaults();
    return;
  }
  TStored s;
  s.ElementsSize = io.ReadDouble();
  s.HatchingCoof = io.ReadDouble();
  for (bool* flag : {&s.ShowImages, &s.ShowSalvationInEteIt, &s.ShowEteItInSalvation, &s.ShowLinks,
                     &s.ShowEvacuationPaths})
    *flag = io.ReadBool();
  for (bool* flag : {&s.ShowPeoplesCount, &s.ShowEvacuatedPeoplesCount, &s.ShowEvacuationTime, &s.ShowPlotError,
                     &s.ShowOutputArrow, &s.ShowPlotBounds, &s.ShowPlotSize, &s.ShowPlotSquare})
    *flag = io.ReadBool();
  s.SizePlacement = io.ReadInt32();
  for (bool* flag : {&s.ShowHatching, &s.ShowOutputWidth, &s.ShowIcomDisabledMan}) *flag = io.ReadBool();
  SetStored(s);
  // Values from the stream bypass the setters and their limits, so the sizes are corrected here
  // before the map uses them.
  Recalc();
  Apply();
}

// --- T_kv_PlotsLayerGroup

T_kv_PlotsLayerGroup::T_kv_PlotsLayerGroup(TkvGraphicObject* owner) : TkvLayer(owner) { SetSelectMode(3); }

// --- T_kv_PlotsLayer

T_kv_PlotsLayer::T_kv_PlotsLayer(TkvPlotsMap* map) : TkvLayer(map) {}

T_kv_PlotsLayer::~T_kv_PlotsLayer() {
  // the legend goes with the groups; nothing may ask for it meanwhile
  EnsureDestroyed();
  FLegend = nullptr;
}

void T_kv_PlotsLayer::AfterConstruction() {
  TkvLayer::AfterConstruction();
  // The groups are made after construction, so code that may run earlier, such as DoUpdateLayer,
  // has to test for them. Underlay, EteIt and Salvation sit directly under the floor and are the
  // ones ApplySection switches; the others hang below the first two.
  FUnderlayGroup = AddGroup(this, 0, true);
  FPicturesGroup = AddGroup(FUnderlayGroup, 3, true);
  FDrawingsGroup = AddGroup(FUnderlayGroup, 3, true);
  FEteItGroup = AddGroup(this, 3, true);
  FSalvationGroup = AddGroup(this, 3, true);
  FPlotsGroup = AddGroup(FEteItGroup, 3, true);
  // Link ends are computed from the plots in TkvPlotLink::UpdateGeometry, so this group is not
  // itself movable, rotatable or scalable. The path group is set up the same way.
  FLinksGroup = AddGroup(FEteItGroup, 3, false);
  FMarkersGroup = AddGroup(FEteItGroup, 3, true);
  FLegendGroup = AddGroup(FEteItGroup, 3, true);
  FPathsGroup = AddGroup(FEteItGroup, 0, false);
}

T_kv_PlotsLayerGroup* T_kv_PlotsLayer::AddGroup(TkvGraphicObject* parent, qint32 selectMode, bool followsParent) {
  auto* group = KvNewGraphic<T_kv_PlotsLayerGroup>(parent);
  group->SetParent(parent);
  // Replaces the mode 3 given by the group's constructor. The options below are switched off where
  // asked and otherwise keep the defaults.
  group->SetSelectMode(selectMode);
  if (!followsParent) {
    group->SetOption(goMovable, false);
    group->SetOption(goRotatable, false);
    group->SetOption(goScalable, false);
  }
  return group;
}

QString T_kv_PlotsLayer::GetDisplayName() const {
  return GetCaption() + QStringLiteral(" (Z ") + FloatToText(FZ) + QStringLiteral(")");
}

TkvPlotsMap* T_kv_PlotsLayer::GetPlotsMap() const { return dynamic_cast<TkvPlotsMap*>(GetMap()); }

TPlotsMapSettings* T_kv_PlotsLayer::GetMapSettings() const {
  TkvPlotsMap* map = GetPlotsMap();
  // Null while the layer does not belong to a plots map, so callers have to check.
  return map ? map->GetPlotsSettings() : nullptr;
}

QString T_kv_PlotsLayer::GetIdentifier() {
  // Made on first request and kept from then on. Even a search through FindLayer can therefore
  // give an identifier to floors that had none.
  if (FIdentifier.isEmpty()) FIdentifier = NewGUIDText();
  return FIdentifier;
}

void T_kv_PlotsLayer::SetZ(double z) {
  if (z == FZ) return;
  FZ = z;
  Changed();
}

void T_kv_PlotsLayer::SetLegend(TkvGraphicObject* legend) {
  // Without this test, setting the current legend again would free the very object passed in.
  if (legend == FLegend) return;
  // The field is emptied before the old legend is freed, so nothing called during the freeing
  // finds a half-destroyed legend here. Null just removes the legend; a new one is owned by the
  // legend group.
  Free(std::exchange(FLegend, nullptr));
  if (!legend) return;
  legend->SetOwner(FLegendGroup);
  legend->SetParent(FLegendGroup);
  FLegend = legend;
}

void T_kv_PlotsLayer::ChildNotify(TkvGraphicObject* child, int kind) {
  TkvLayer::ChildNotify(child, kind);
  // The legend can also go by another way than SetLegend. Forgetting it here keeps SetLegend from
  // freeing it a second time.
  if (child == FLegend && (kind == gnChildRemoved || kind == gnDestroying)) FLegend = nullptr;
}

void T_kv_PlotsLayer::DoUpdateLayer() {
  TkvPlotsMap* map = GetPlotsMap();
  // Nothing to do off a plots map or before AfterConstruction has made the groups. Just links and
  // paths are switched here; ApplySection sees to the top groups.
  if (!map || !FLinksGroup) return;
  TPlotsMapSettings* settings = map->GetPlotsSettings();
  FLinksGroup->SetVisible(settings->GetShowLinks());
  FPathsGroup->SetVisible(settings->GetShowEvacuationPaths());
}

void T_kv_PlotsLayer::DoDelete(bool& /*handled*/) {
  TkvPlotsMap* map = GetPlotsMap();
  T_kv_PlotTable* table = map ? map->GetPlotTable() : nullptr;
  if (!table) return;
  // A plot's deletion takes its links and doorways along, wherever they sit in the table.
  KvInUpdate(*table, [&] {
    for (int i = table->GetCount() - 1; i >= 0; --i) {
      // One deletion can remove several rows, leaving i past the end. With 10 rows, if deleting
      // row 9 takes four more along, 5 remain: at i = 8 the index is set to 5 and the loop steps
      // to 4. Rows that shift down were already looked at, so going backwards skips none.
      if (i >= table->GetCount()) {
        i = table->GetCount();
        continue;
      }
      T_kv_Plot* plot = table->GetPlot(i);
      if (plot->GetLayer() == this) plot->Delete(false);
    }
  });
}

T_kv_PlotsLayer* CheckIsPlotsLayer(TkvGraphicObject* object) { return CheckObjectClass<T_kv_PlotsLayer>(object); }

// --- TkvPlotsMap

TkvPlotsMap::TkvPlotsMap(TkvScene* scene) : TkvMap(scene) {
  SetLayerMode(1);
  SetAutoSortLayers(true);
  SetThreadCheck(true);
}

// Run here, while virtual calls still reach this class's overrides; from the base destructor they
// no longer would.
TkvPlotsMap::~TkvPlotsMap() { EnsureDestroyed(); }

void TkvPlotsMap::CreateSettings(std::unique_ptr<TkvMapSettings>& settings) {
  // GetPlotsSettings casts to this type without a check, so a descendant that overrides this must
  // supply a TPlotsMapSettings or a class derived from it.
  settings = std::make_unique<TPlotsMapSettings>(this);
}

TPlotsMapSettings* TkvPlotsMap::GetPlotsSettings() const { return static_cast<TPlotsMapSettings*>(GetSettings()); }

void TkvPlotsMap::CheckPlotTable() const {
  if (!FPlotTable) throw Exception(QString::fromUtf8(kv_plotsmap_impl::KErrNoPlotTable));
}

void TkvPlotsMap::SetSection(int section) {
  if (section == FSection) return;
  // Checked before it is stored, so a refused number raises and leaves the map in its former
  // section.
  kv_plotsmap_impl::CheckSection(section);
  FSection = section;
  ApplySectionToLayers();
}

void TkvPlotsMap::ApplySectionToLayers() {
  KvInUpdate(*this, [&] {
    for (int i = 0; i < GetLayerCount(); ++i) {
      // Layers of other classes may share the map and are passed over.
      if (auto* floor = dynamic_cast<T_kv_PlotsLayer*>(GetLayer(i))) ApplySection(floor);
    }
  });
}

void TkvPlotsMap::ApplySection(T_kv_PlotsLayer* layer) {
  if (!layer) return;
  kv_plotsmap_impl::CheckSection(FSection);
  const TPlotsMapSettings* settings = GetPlotsSettings();
  KvInUpdate(*layer, [&] {
    // Sections 0 and 1 show their own group always and the other one by setting, while section 2
    // shows both. For example, in section 1 with ShowEteItInSalvation and ShowImages off, just the
    // Salvation group of the three stays visible.
    switch (FSection) {
      case 0:
        layer->GetEteItGroup()->SetVisible(true);
        layer->GetSalvationGroup()->SetVisible(settings->GetShowSalvationInEteIt());
        break;
      case 1:
        layer->GetEteItGroup()->SetVisible(settings->GetShowEteItInSalvation());
        layer->GetSalvationGroup()->SetVisible(true);
        break;
      default:
        layer->GetEteItGroup()->SetVisible(true);
        layer->GetSalvationGroup()->SetVisible(true);
        break;
    }
    layer->GetUnderlayGroup()->SetVisible(settings->GetShowImages() || FSection == 2);
  });
}

// Plots and links are passed the settings after the layers have their visibility, and the general
// message goes out last. The bracket joins all this into one update of the map. Without a plot
// table only the layers and the message are served.
void TkvPlotsMap::ApplySettings() {
  KvInUpdate(*this, [&] {
    UpdateLayers();
    ApplySectionToLayers();
    TPlotsMapSettings* settings = GetPlotsSettings();
    if (FPlotTable) {
      for (int i = 0; i < FPlotTable->GetCount(); ++i) FPlotTable->GetPlot(i)->ApplySettings(settings);
      if (TkvLinkTable* links = FPlotTable->GetLinkTable()) {
        for (int i = 0; i < links->GetCount(); ++i) links->GetLink(i)->ApplySettings(settings);
      }
    }
    SendSettingsMessage(nullptr);
  });
}

T_kv_Plot* TkvPlotsMap::AddPlot() {
  // All checks come before AddItem, so a refusal leaves no plot without a floor in the table.
  CheckPlotTable();
  TkvLayer* work = GetWorkLayer();
  if (!work) throw Exception(QString::fromUtf8(kv_plotsmap_impl::KErrNoWorkLayer));
  T_kv_PlotsLayer* floor = CheckIsPlotsLayer(work);
  T_kv_Plot* plot = static_cast<T_kv_Plot*>(FPlotTable->AddItem());
  plot->SetLayer(floor);
  return plot;
}

void TkvPlotsMap::RefreshNetwork() {
  if (HasState(gsDestroying)) return;
  // A refresh asked for during an update or a load is remembered, and DoUpdating calls again when
  // a bracket closes. Several requests in between thus become one.
  if (GetUpdateCount() > 0 || GetLoadCount() > 0) {
    FRefreshPending = true;
    return;
  }
  // Cleared before the bracket below, whose closing runs DoUpdating and would otherwise start
  // another refresh.
  FRefreshPending = false;
  KvInUpdate(*this, [&] { Refresh(); });
}

void TkvPlotsMap::DoUpdating(bool starting) {
  TkvMap::DoUpdating(starting);
  if (!starting && FRefreshPending) RefreshNetwork();
}

TkvLayer* TkvPlotsMap::CreateLayer() { return KvNewGraphic<T_kv_PlotsLayer>(this); }

void TkvPlotsMap::DoLoading(bool starting) {
  TkvMap::DoLoading(starting);
  if (starting || !FPlotTable) return;
  KvInUpdate(*this, [&] {
    // the stored exit edges, sizes and merge coordinates stay: only what derives from them
    for (int i = 0; i < FPlotTable->GetCount(); ++i) {
      T_kv_Plot* plot = FPlotTable->GetPlot(i);
      // With this flag UpdateLinks redraws the plot's output links even when no outline change is
      // marked, and leaves their merge coordinates alone. It has to come off on a raise too, or
      // later edits would take the loading path.
      plot->SetMapLoading(true);
      try {
        plot->UpdateDerivedGeometry(false, false);
      } catch (...) {
        plot->SetMapLoading(false);
        throw;
      }
      plot->SetMapLoading(false);
    }
    // A separate pass, because deriving one plot also moves its doorways, which are rows of the
    // same table and may come earlier in it. Derived geometry is not an edit, so loading should
    // not leave the plots marked as modified.
    for (int i = 0; i < FPlotTable->GetCount(); ++i) FPlotTable->GetPlot(i)->SetState(TkvDBItem::isModified, false);
    if (TkvLinkTable* links = FPlotTable->GetLinkTable()) {
      // Links are redrawn once all plots are done, because a link ends on its target's axis. A
      // link from row 0 to row 5 was first drawn before row 5 had renewed that axis.
      for (int i = 0; i < links->GetCount(); ++i) links->GetLink(i)->UpdateGeometry();
    }
  });
}

void TkvPlotsMap::CompareLayers(TkvLayer* a, TkvLayer* b, qint32& result) {
  TkvMap::CompareLayers(a, b, result);
  auto* fa = dynamic_cast<T_kv_PlotsLayer*>(a);
  auto* fb = dynamic_cast<T_kv_PlotsLayer*>(b);
  if (!fa || !fb) return;
  // Level outranks the base order, which still decides between floors of equal Z: Z 3 against Z 0
  // gives 1, whatever the base said.
  if (fa->GetZ() > fb->GetZ())
    result = 1;
  else if (fa->GetZ() < fb->GetZ())
    result = -1;
}

void TkvPlotsMap::LayerAdded(TkvLayer* layer) {
  TkvMap::LayerAdded(layer);
  auto* floor = dynamic_cast<T_kv_PlotsLayer*>(layer);
  if (!floor) return;
  ApplySection(floor);
  // the new floor counts itself, whether or not it is registered yet
  int count = GetLayerCount();
  int greatest = floor->GetNumber();
  bool registered = false;
  for (int i = 0; i < GetLayerCount(); ++i) {
    auto* other = dynamic_cast<T_kv_PlotsLayer*>(GetLayer(i));
    if (other == floor) registered = true;
    if (other) greatest = std::max(greatest, other->GetNumber());
  }
  if (!registered) ++count;
  floor->SetNumber(std::max(count, greatest + 1));
}

T_kv_PlotsLayer* TkvPlotsMap::GetFloor(int index) const { return CheckIsPlotsLayer(GetLayer(index)); }

// With a number, a floor must match it and also the identifier if one is given; a null number
// leaves the identifier alone to decide. If nothing matches, the identifier is tried by itself, so
// a reference to number 2 still finds its floor after that floor became number 3. Null when this
// fails too or no identifier was given.
T_kv_PlotsLayer* TkvPlotsMap::FindLayer(const kvInt& number, const QString& identifier) const {
  for (int i = 0; i < GetLayerCount(); ++i) {
    auto* floor = dynamic_cast<T_kv_PlotsLayer*>(GetLayer(i));
    if (!floor) continue;
    const bool sameId = floor->GetIdentifier().compare(identifier, Qt::CaseInsensitive) == 0;
    if (number.IsNull()) {
      if (sameId) return floor;
    } else if (floor->GetNumber() == number.Value() && (identifier.isEmpty() || sameId)) {
      return floor;
    }
  }
  return identifier.isEmpty() ? nullptr : FindLayerByIdentifier(identifier);
}

T_kv_PlotsLayer* TkvPlotsMap::FindLayerByIdentifier(const QString& identifier) const {
  for (int i = 0; i < GetLayerCount(); ++i) {
    auto* floor = dynamic_cast<T_kv_PlotsLayer*>(GetLayer(i));
    // Case is ignored, so the same identifier written in other letter case still matches.
    if (floor && floor->GetIdentifier().compare(identifier, Qt::CaseInsensitive) == 0) return floor;
  }
  return nullptr;
}

T_kv_PlotsLayer* TkvPlotsMap::AddFloor(const QString& caption, double z) {
  T_kv_PlotsLayer* floor = nullptr;
  KvInUpdate(*this, [&] {
    floor = AsPlotsLayer(AddLayer(QString(), caption, false, false));
    // the level first: the floor is sorted in when it joins
    floor->SetZ(z);
    floor->AttachTo(this);
    // The new floor becomes the work layer, so the next AddPlot puts its plot there.
    SetWorkLayer(floor);
  });
  return floor;
}
