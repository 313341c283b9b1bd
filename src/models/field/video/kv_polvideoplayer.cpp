/*
 * Plays a result video: turns elapsed time into seconds of the video and a second into coloured
 * line segments, one per visible cell. Tick feeds the clock to SetSecond, which marks the picture
 * stale; the work waits for DoDraw, which calls Recalculate, and that calls BuildScales when
 * colours or sizes are out of date. The current TkvPolOFPHandler chooses the hazard shown,
 * supplying its range table, a cell's level and the thresholds that split the colours. Player and
 * handler point at each other, so either one unhooks itself from the other when destroyed.
 */
#include "models/field/video/kv_polvideoplayer.h"

#include <GL/gl.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "calc/kv_calculation.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/calc/kv_polmodelparams.h"
#include "models/field/drawing/kv_polmap.h"
#include "models/field/drawing/kv_polsensors.h"
#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideofire.h"
#include "platform/sysutils.h"

namespace {

const QString kNoModel = QStringLiteral("Не установлен расчёт.");
const QString kErrorCaption = QStringLiteral("Сообщение об ошибке");

std::mutex& PresenterLock() {
  static std::mutex lock;
  return lock;
}

TkvPolVideoErrorPresenter& Presenter() {
  static TkvPolVideoErrorPresenter presenter;
  return presenter;
}

void Present(const QString& text) {
  TkvPolVideoErrorPresenter presenter;
  {
    // The presenter is copied under the lock and called outside it, so a presenter that sets
    // another one does not deadlock.
    std::lock_guard<std::mutex> guard(PresenterLock());
    presenter = Presenter();
  }
  if (presenter)
    presenter(kErrorCaption, text);
  else
    ShowCalcError(kErrorCaption, text);
}

constexpr TkvColorF Rgb(int r, int g, int b) { return TkvColorF{r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

const TkvColorF kBlue = Rgb(0, 0, 200);
const TkvColorF kLightBlue = Rgb(80, 80, 250);
const TkvColorF kYellow = Rgb(255, 255, 0);
const TkvColorF kLightYellow = Rgb(255, 255, 150);
const TkvColorF kRed = Rgb(255, 0, 0);
const TkvColorF kLightRed = Rgb(255, 80, 80);

qint64 SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int32_t ReadInt(const char* p) {
  int32_t value;
  std::memcpy(&value, p, sizeof(value));
  return value;
}

}  // namespace

void SetPolVideoErrorPresenter(TkvPolVideoErrorPresenter presenter) {
  std::lock_guard<std::mutex> guard(PresenterLock());
  Presenter() = std::move(presenter);
}

// The text is captured by value because the queued call runs later, from the event loop of the
// application's thread; without an application object it is presented at once.
void ReportPolVideoError(const QString& text) {
  // a modal dialog inside a paint would re-enter it
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, [text] { Present(text); }, Qt::QueuedConnection);
  else
    Present(text);
}

// ---- TkvPolOFPHandler ----------------------------------------------------------------

TkvPolOFPHandler::TkvPolOFPHandler(QObject* owner) : QObject(owner) {}

// Without this the player would keep a pointer to a dead handler. The check matters because the
// handler may have been given a player that uses another one.
TkvPolOFPHandler::~TkvPolOFPHandler() {
  if (FPlayer && FPlayer->GetOFPHandler() == this) FPlayer->SetOFPHandler(nullptr);
}

void TkvPolOFPHandler::SetModel(TkvPolModel* model) {
  if (model != FModel) FValuesLoaded = false;
  FModel = model;
}

void TkvPolOFPHandler::SetPlayer(TkvPolVideoPlayer* player) {
  FPlayer = player;
  if (player) SetModel(player->GetModel());
}

// Reads the thresholds at first need and keeps them. FValuesLoaded is set last, so a read that
// throws is tried again next time. The model is checked here, which lets the overrides of
// GetCriticalValues use FModel without asking.
void TkvPolOFPHandler::NeedValues() {
  if (FValuesLoaded) return;
  if (!FModel) throw Exception(kNoModel);
  FBaseValue.SetNull();
  FCriticalValue.SetNull();
  GetCriticalValues(FBaseValue, FCriticalValue);
  FValuesLoaded = true;
}

const kvDouble& TkvPolOFPHandler::BaseValue() {
  NeedValues();
  return FBaseValue;
}

const kvDouble& TkvPolOFPHandler::CriticalValue() {
  NeedValues();
  return FCriticalValue;
}

void TkvPolOFPHandler::GetCriticalValues(kvDouble& base, kvDouble& critical) {
  base.SetNull();
  critical.SetNull();
}

// Walks from index in the direction of step while ranges lie wholly on the near side of value, and
// returns the last one that does, or -1. index is left on the first range that did not pass, so
// that a second search can go on from there. For ranges 10 to 20 at 1, 20 to 30 at 2 and 30 to 40
// at 3, value 30 and step 1 from index 1 give 2 and leave index at 3. Item 0 is never examined.
int TkvPolOFPHandler::FindRange(const TkvPolRangeTable& table, const kvDouble& value, int step, int& index) {
  const int count = table.GetCount();
  if (value.IsNull() || index >= count) return -1;
  const double v = value.Value();
  const int start = index;
  int result = -1;
  while (index >= 1 && index <= count - 1) {
    const TkvPolRange& range = table.Items()[index];
    const bool passes = step > 0 ? (range.begin <= v && range.end <= v) : (range.begin >= v && range.end >= v);
    if (!passes) break;
    result = index;
    index += step;
  }
  if (result < 0) index = start;
  return result;
}

// Paints the levels between from and to, both included, and moves from just past to. Colour a
// lands on to and fades towards b at the old from: with from 1, to 5, a = kBlue and b =
// kLightBlue, red runs 0, 20, 40, 60, 80 of 255 from level 5 down to level 1. Without gradient the
// whole stretch gets a.
void TkvPolOFPHandler::FillGradient(std::vector<TkvColorF>& colors, int& from, const TkvColorF& a, const TkvColorF& b,
                                    int to, bool gradient, bool ascending) {
  const int count = int(colors.size());
  if (from < 0 || from >= count || to < 0 || to >= count) return;
  if (to == from) {
    colors[size_t(to)] = a;
    from = ascending ? from + 1 : from - 1;
    return;
  }
  const int distance = std::abs(to - from);
  const int towards = from < to ? -1 : 1;
  TkvColorF step{(a.r - b.r) / float(distance), (a.g - b.g) / float(distance), (a.b - b.b) / float(distance), 0};
  TkvColorF color = a;
  colors[size_t(to)] = a;
  for (int i = to + towards; i != from + towards; i += towards) {
    if (gradient) {
      color.r -= step.r;
      color.g -= step.g;
      color.b -= step.b;
    }
    colors[size_t(i)] = color;
  }
  from = ascending ? to + 1 : to - 1;
}

// Splits the levels into blue up to the base value, yellow up to the critical one and red beyond.
// With 11 ascending ranges, the base reached at 3 and the critical value at 7, levels 1 to 3 are
// blue, 4 to 7 yellow and 8 to 10 red. An empty range table gives false and no colours.
bool TkvPolOFPHandler::BuildColors(TkvPolVideoFile& file, std::vector<TkvColorF>& colors) {
  const TkvPolRangeTable& table = GetRangeTable(file);
  const int count = table.GetCount();
  colors.assign(size_t(count), kBlue);
  if (count == 0) return false;
  const bool ascending = IsAscending();
  const int step = ascending ? 1 : -1;
  const int last = count - 1;
  int index = ascending ? 1 : last;
  const int i1 = FindRange(table, BaseValue(), step, index);
  const int i2 = FindRange(table, CriticalValue(), step, index);
  if (i1 < 0 && i2 < 0) return true;
  // A missing base leaves from at the start, so yellow takes the blue levels too; a missing
  // critical range lets red follow blue directly.
  int from = ascending ? 1 : last;
  if (i1 > 0) FillGradient(colors, from, kBlue, kLightBlue, i1, FGradient, ascending);
  if (i2 > 0) FillGradient(colors, from, kYellow, kLightYellow, i2, FGradient, ascending);
  FillGradient(colors, from, kRed, kLightRed, ascending ? last : 1, FGradient, ascending);
  return true;
}

// One border at or past the critical value is enough: ascending, a range 60 to 80 is critical for
// 70. Without a critical value no range is critical, so the critical-only view shows no lines.
bool TkvPolOFPHandler::IsCritical(const TkvPolRange& range) {
  const kvDouble& critical = CriticalValue();
  if (critical.IsNull()) return false;
  const double c = critical.Value();
  if (IsAscending()) return range.begin >= c || range.end >= c;
  return range.begin <= c || range.end <= c;
}

// ---- the six handlers -----------------------------------------------------------------

TkvPolOFPHandlerTemperature::TkvPolOFPHandlerTemperature(QObject* owner) : TkvPolOFPHandler(owner) {
  FCaption = QStringLiteral("Температура");
}

TkvPolRangeTable& TkvPolOFPHandlerTemperature::GetRangeTable(TkvPolVideoFile& file) const {
  return file.GetRangeTable(TkvPolVideoFile::hzTemperature);
}

void TkvPolOFPHandlerTemperature::GetCriticalValues(kvDouble& base, kvDouble& critical) {
  TkvPolModelParams* params = FModel->GetParams();
  base.SetNull();
  critical.SetNull();
  if (!params) return;
  // The thresholds go through ToKelvin, so the borders in the temperature range table have to be
  // in kelvin to compare with them.
  base.Assign(kvTemperature::ToKelvin(params->begin_temperature_internal));
  critical.Assign(kvTemperature::ToKelvin(params->critical_temperature));
}

TkvPolOFPHandlerDM::TkvPolOFPHandlerDM(QObject* owner) : TkvPolOFPHandler(owner) {
  FCaption = QStringLiteral("Оптическая плотность дыма");
}

TkvPolRangeTable& TkvPolOFPHandlerDM::GetRangeTable(TkvPolVideoFile& file) const {
  return file.GetRangeTable(TkvPolVideoFile::hzDM);
}

// The lowest value among the plots counts, so 0.12, none and 0.08 give 0.08. The base stays null,
// so BuildColors has no blue stretch to put before the yellow one.
void TkvPolOFPHandlerDM::GetCriticalValues(kvDouble& base, kvDouble& critical) {
  base.SetNull();
  critical.SetNull();
  TkvPolMap* map = FModel->GetMap();
  TkvPolPlotTable* plots = map ? map->GetPlots() : nullptr;
  if (!plots) return;
  for (int i = 0; i < plots->GetCount(); ++i) {
    auto* plot = dynamic_cast<TkvPolPlot*>(plots->GetItem(i));
    if (!plot || plot->GetNuDop().IsNull()) continue;
    const double value = plot->GetNuDop().Value();
    if (critical.IsNull() || value < critical.Value()) critical.SetValue(value);
  }
}

TkvPolOFPHandlerO2::TkvPolOFPHandlerO2(QObject* owner) : TkvPolOFPHandler(owner) {
  FCaption = QStringLiteral("Парциальная плотность O2");
}

TkvPolRangeTable& TkvPolOFPHandlerO2::GetRangeTable(TkvPolVideoFile& file) const {
  return file.GetRangeTable(TkvPolVideoFile::hzO2);
}

// The base comes from the video itself, the begin of range 0, so without a player and its file it
// stays null while the critical value is still read.
void TkvPolOFPHandlerO2::GetCriticalValues(kvDouble& base, kvDouble& critical) {
  base.SetNull();
  critical.SetNull();
  if (FPlayer && FPlayer->GetFile()) {
    const TkvPolRangeTable& table = GetRangeTable(*FPlayer->GetFile());
    if (!table.IsEmpty()) base.SetValue(table.Items()[0].begin);
  }
  if (TkvPolModelParams* params = FModel->GetParams()) critical.Assign(params->critical_o2);
}

TkvPolOFPHandlerCO2::TkvPolOFPHandlerCO2(QObject* owner) : TkvPolOFPHandler(owner) {
  FCaption = QStringLiteral("Парциальная плотность CO2");
}

TkvPolRangeTable& TkvPolOFPHandlerCO2::GetRangeTable(TkvPolVideoFile& file) const {
  return file.GetRangeTable(TkvPolVideoFile::hzCO2);
}

void TkvPolOFPHandlerCO2::GetCriticalValues(kvDouble& base, kvDouble& critical) {
  base.SetNull();
  critical.SetNull();
  if (TkvPolModelParams* params = FModel->GetParams()) critical.Assign(params->critical_co2);
}

TkvPolOFPHandlerCO::TkvPolOFPHandlerCO(QObject* owner) : TkvPolOFPHandler(owner) {
  FCaption = QStringLiteral("Парциальная плотность CO");
}

TkvPolRangeTable& TkvPolOFPHandlerCO::GetRangeTable(TkvPolVideoFile& file) const {
  return file.GetRangeTable(TkvPolVideoFile::hzCO);
}

void TkvPolOFPHandlerCO::GetCriticalValues(kvDouble& base, kvDouble& critical) {
  base.SetNull();
  critical.SetNull();
  if (TkvPolModelParams* params = FModel->GetParams()) critical.Assign(params->critical_co);
}

TkvPolOFPHandlerHCL::TkvPolOFPHandlerHCL(QObject* owner) : TkvPolOFPHandler(owner) {
  FCaption = QStringLiteral("Парциальная плотность HCL");
}

TkvPolRangeTable& TkvPolOFPHandlerHCL::GetRangeTable(TkvPolVideoFile& file) const {
  return file.GetRangeTable(TkvPolVideoFile::hzHCl);
}

void TkvPolOFPHandlerHCL::GetCriticalValues(kvDouble& base, kvDouble& critical) {
  base.SetNull();
  critical.SetNull();
  if (TkvPolModelParams* params = FModel->GetParams()) critical.Assign(params->critical_hcl);
}

// ---- TkvPolVideoPlayer ----------------------------------------------------------------

TkvPolVideoPlayer::TkvPolVideoPlayer(TkvPolVideoFile* file, TkvGraphicObject* owner)
    : TkvGraphicObject(owner), FFile(file), FTimer(std::make_unique<QTimer>()) {
  FFire = KvNewGraphic<TkvPolFire>(this);
  FFire->SetVisible(false);
  InsertChild(FFire);
  FTimer->setInterval(TimerInterval);
  // The timer is also the connection's context, so the connection ends with it.
  QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [this] { Tick(); });
}

TkvPolVideoPlayer::~TkvPolVideoPlayer() {
  FTimer->stop();
  if (FHandler && FHandler->GetPlayer() == this) FHandler->SetPlayer(nullptr);
  EnsureDestroyed();
}

qint64 TkvPolVideoPlayer::Now() const { return FTimeSource ? FTimeSource() : SteadyMs(); }

void TkvPolVideoPlayer::SetTimeSource(TTimeSource source) { FTimeSource = std::move(source); }

void TkvPolVideoPlayer::SetPlayState(TState state) {
  FPlayState = state;
  if (OnStateChange) OnStateChange(this);
}

void TkvPolVideoPlayer::Play() {
  if (!FFile || !FFile->IsOpened()) return;
  // FPlaying has to be true before SetSecond below, which forces second 0 while nothing plays.
  // Restarting FLastTick keeps the time spent paused or stopped out of the count.
  FPlaying = true;
  FPaused = false;
  FAccumulator = 0;
  FTimer->start();
  FLastTick = Now();
  // a fresh player starts at the file's first second, one at the end over again
  if (FSecond < 0)
    SetSecond(FFile->GetFirstSecond());
  else if (FSecond >= FFile->GetLastSecond())
    SetSecond(0);
  Invalidate();
  SetPlayState(psPlaying);
}

// The timer goes on, so Tick still asks for redraws and visible flames keep moving over a standing
// second.
void TkvPolVideoPlayer::Pause() {
  if (!FPlaying || FPaused) return;
  FPaused = true;
  SetPlayState(psPaused);
}

void TkvPolVideoPlayer::Stop() {
  if (!FPlaying) return;
  FPlaying = false;
  FPaused = false;
  // nothing left for the clock to move
  FTimer->stop();
  FFrameCells.clear();
  FLineVertices.clear();
  FNothingToDraw = true;
  Invalidate();
  SetPlayState(psPaused);
}

// Out of play every request becomes second 0. The upper end is clamped to the file's last second,
// and asking for the current second changes nothing and calls no one. OnSecondChange runs after
// EndUpdate, when the player and the fire already agree on the second.
void TkvPolVideoPlayer::SetSecond(int second) {
  if (!FPlaying)
    second = 0;
  else if (FFile && second > FFile->GetLastSecond())
    second = FFile->GetLastSecond();
  if (second == FSecond) return;
  BeginUpdate();
  FSecond = second;
  FFire->SetSecond(second);
  MarkChanged(false);
  EndUpdate();
  if (OnSecondChange) OnSecondChange(this, second);
}

// Speeds of 0.2 or less, zero and negative ones included, fall back to normal speed.
void TkvPolVideoPlayer::SetSpeed(float speed) { FSpeed = speed <= 0.2f ? 1.0f : speed; }

void TkvPolVideoPlayer::SetOFPHandler(TkvPolOFPHandler* handler) {
  if (handler == FHandler) return;
  if (FHandler && FHandler->GetPlayer() == this) FHandler->SetPlayer(nullptr);
  FHandler = handler;
  if (!handler) {
    FFrameCells.clear();
    FLineVertices.clear();
    FNothingToDraw = true;
    Invalidate();
    return;
  }
  handler->SetPlayer(this);
  MarkChanged(true);
}

void TkvPolVideoPlayer::SetModel(TkvPolModel* model) {
  FModel = model;
  if (FHandler) FHandler->SetModel(model);
  MarkChanged(true);
}

void TkvPolVideoPlayer::SetCellSize(double dx, double dy, double dz) {
  if (dx == FCellSize[0] && dy == FCellSize[1] && dz == FCellSize[2]) return;
  FCellSize[0] = dx;
  FCellSize[1] = dy;
  FCellSize[2] = dz;
  // Half the shortest side, so with direction parts from -1 to 1 a line stays inside its cell:
  // sides 0.5, 0.4 and 0.3 give 0.15.
  FBaseHalfLength = float(std::min({dx, dy, dz}) / 2);
  MarkChanged(true);
}

void TkvPolVideoPlayer::SetShowOnlyCritical(bool on) {
  if (on == FShowOnlyCritical) return;
  FShowOnlyCritical = on;
  MarkChanged(false);
}

// Nothing is computed here; the next draw does it. A new second or filter leaves the colours and
// sizes alone, while a new handler, model or cell size passes true to rebuild them.
void TkvPolVideoPlayer::MarkChanged(bool rebuildScales) {
  FNeedsRecalc = true;
  FNothingToDraw = true;
  if (rebuildScales) FScalesBuilt = false;
  Invalidate();
}

void TkvPolVideoPlayer::Tick() {
  if (!FFile || !FFile->IsOpened() || HasState(gsLoading)) return;
  if (!FPaused) {
    const qint64 now = Now();
    // FAccumulator counts milliseconds of video time. At speed 2 a step of 600 ms adds 1200: one
    // second is played and 200 stay for the next tick.
    FAccumulator = qint64(std::trunc(double(FAccumulator) + double(now - FLastTick) * double(FSpeed)));
    FLastTick = now;
    if (FAccumulator >= 1000) {
      const qint64 seconds = FAccumulator / 1000;
      FAccumulator %= 1000;
      SetSecond(int(FSecond + seconds));
      // FPlaying and FPaused are asked again because OnSecondChange, run by SetSecond, may have
      // stopped the player.
      if (FPlaying && !FPaused && FSecond >= FFile->GetLastSecond()) Pause();
    }
  }
  Invalidate();
}

void TkvPolVideoPlayer::BuildScales() {
  if (FScalesBuilt) return;
  const int n = FFile ? FFile->GetRangeTable(TkvPolVideoFile::hzVelocity).GetCount() : 0;
  // One entry more than there are velocity ranges: entry i holds (i + 1) / n of the full value,
  // and entry n the full value itself. With n = 4 the opacities are 0.25, 0.5, 0.75, 1 and 1.
  FAlphaTable.assign(size_t(n) + 1, 0.0f);
  FSizeTable.assign(size_t(n) + 1, 0.0f);
  if (n > 0) {
    // by repeated addition, as the colours and lengths were always made
    const float alphaStep = 1.0f / float(n);
    const float sizeStep = FBaseHalfLength / float(n);
    float alpha = alphaStep;
    float size = sizeStep;
    for (int i = 0; i < n; ++i) {
      FAlphaTable[size_t(i)] = alpha;
      FSizeTable[size_t(i)] = size;
      alpha = float(alpha + alphaStep);
      size = float(size + sizeStep);
    }
  }
  // the full length at full opacity: also what a file without velocity ranges shows
  FAlphaTable[size_t(n)] = 1.0f;
  FSizeTable[size_t(n)] = FBaseHalfLength;
  FColors.clear();
  if (FHandler && FFile) {
    FHandler->SetGradient(FGradient);
    FHandler->BuildColors(*FFile, FColors);
  }
  if (FFile)
    FFire->SetData(&FFile->GetCellTable(), &FFile->GetFireCellTable(), FCellSize[0], FCellSize[1], FCellSize[2]);
  FScalesBuilt = true;
}

const std::vector<TkvColorF>& TkvPolVideoPlayer::GetColors() {
  BuildScales();
  return FColors;
}

void TkvPolVideoPlayer::Recalculate() {
  FNothingToDraw = true;
  if (!FFile || !FFile->IsOpened() || !FModel || !FHandler) return;
  if (FSecond < FFile->GetFirstSecond() || FSecond > FFile->GetLastSecond()) return;
  // Cleared before the decoding, so a second that fails is not decoded again at every draw. The
  // early returns above leave it set, and the next draw tries again.
  FNeedsRecalc = false;
  FLineVertices.clear();
  // before the decoding: a frame that fails to decode leaves the fire its data
  BuildScales();
  if (!FFile->GetCellState(&FCellStates, FSecond, -1)) {
    FFrameCells.clear();
    return;
  }
  const TkvPolCellTable& cells = FFile->GetCellTable();
  const int count = std::min(FCellStates.GetCount(), cells.GetCount());
  FFrameCells.assign(size_t(count), TkvPolFrameCell{});
  const TkvPolRangeTable& ranges = FHandler->GetRangeTable(*FFile);
  const TkvPolCoordTable& coords = FFile->GetCoordTable();
  // Directions are looked up at value + 127, up to 254, so a shorter table is not used and the
  // quotient by 127 is worked out instead.
  const bool hasCoords = coords.GetCount() >= 255;
  const int lastScale = int(FSizeTable.size()) - 1;
  const int colorCount = int(FColors.size());
  const TkvPolCellData* states = FCellStates.Items();
  FLineVertices.reserve(size_t(count) * 14);
  for (int i = 0; i < count; ++i) {
    const TkvPolCellData& state = states[i];
    const int level = FHandler->GetLevel(state);
    // a level without a range (damaged data) has no colour either
    if (level <= 0 || level >= colorCount) continue;
    if (FShowOnlyCritical && !FHandler->IsCritical(ranges.Items()[level])) continue;
    FNothingToDraw = false;
    TkvPolFrameCell& cell = FFrameCells[size_t(i)];
    cell.visible = true;
    // The pointers lead into the file's cells and FCellStates, so the entry is good until the
    // states are decoded again or the file is closed.
    cell.centre = &cells.Items()[i];
    cell.state = &state;
    const int velocity = std::min(int(state.velocity), lastScale);
    const float length = FSizeTable[size_t(velocity)];
    if (hasCoords) {
      cell.half[0] = coords.Items()[state.u + 127] * length;
      cell.half[1] = coords.Items()[state.v + 127] * length;
      cell.half[2] = coords.Items()[state.w + 127] * length;
    } else {
      cell.half[0] = state.u / 127.0f * length;
      cell.half[1] = state.v / 127.0f * length;
      cell.half[2] = state.w / 127.0f * length;
    }
    cell.level = qint16(level);
    cell.alpha = FAlphaTable[size_t(velocity)];
    const TkvColorF& color = FColors[size_t(level)];
    const TkvPolCell& c = *cell.centre;
    // The tail has alpha 0 and the head the cell's own, so a line fades in along its direction and
    // shows which way it points.
    const float tail[7] = {c.x - cell.half[0], c.y - cell.half[1], c.z - cell.half[2], color.r, color.g, color.b, 0.0f};
    const float head[7] = {c.x + cell.half[0], c.y + cell.half[1], c.z + cell.half[2],
                           color.r, color.g, color.b, cell.alpha};
    FLineVertices.insert(FLineVertices.end(), tail, tail + 7);
    FLineVertices.insert(FLineVertices.end(), head, head + 7);
  }
}

// Takes the centres of all cells, shown or not, so the bounds stay the same from second to second.
bool TkvPolVideoPlayer::CalcPointsBounds(TkvBounds& bounds) {
  bool any = TkvGraphicObject::CalcPointsBounds(bounds);
  if (!FFile || !FFile->IsOpened()) return any;
  const TkvPolCellTable& cells = FFile->GetCellTable();
  for (int i = 0; i < cells.GetCount(); ++i) {
    const TkvPolCell& c = cells.Items()[i];
    bounds.Add(TPoint3(c.x, c.y, c.z));
    any = true;
  }
  return any;
}

// Finds the record of FSecond by its distance from the table's first second, so records must
// follow second by second; the second stored at byte 4 is compared to catch a mismatch. The
// outlines follow the head, each a point count and then 12 bytes per point: a triangle takes 4 +
// 36 = 40 bytes.
void TkvPolVideoPlayer::DrawFlameFront() {
  const TkvPolVidFireFrontTable& table = FFile->GetFireFrontTable();
  const int index = FSecond - table.GetFirstSecond();
  if (FSecond < table.GetFirstSecond() || index >= table.GetCount()) return;
  const char* record = table.Record(index);
  const int64_t size = table.RecordSize(index);
  if (ReadInt(record + 4) != FSecond)
    throw PolVideoException(
        QStringLiteral("Ошибка в данных фронта пламени: Несоответствие секунды кадры %1").arg(FSecond));
  const QString broken = QStringLiteral("Ошибочные данные в кадре фронта пламени секунды %1").arg(FSecond);
  const int64_t head = ReadInt(record);
  const int outlines = ReadInt(record + 12);
  const int64_t length = ReadInt(record + 16);
  if (head < TkvPolVidFireFrontTable::kRecordHeadSize || length < 0 || outlines < 0 || head + length > size)
    throw PolVideoException(broken);
  // checked whole before anything is drawn
  std::vector<std::pair<const char*, int>> loops;
  const char* p = record + head;
  const char* end = p + length;
  for (int i = 0; i < outlines; ++i) {
    if (end - p < 4) throw PolVideoException(broken);
    const int32_t n = ReadInt(p);
    p += 4;
    // Dividing the bytes left avoids a product n * 12 that might overflow an int.
    if (n < 0 || (end - p) / 12 < n) throw PolVideoException(broken);
    loops.emplace_back(p, n);
    p += int64_t(n) * 12;
  }
  glLineWidth(1.0f);
  glColor4ub(136, 0, 21, 255);
  for (const auto& [points, n] : loops) {
    glBegin(GL_LINE_LOOP);
    for (int k = 0; k < n; ++k) {
      float xyz[3];
      std::memcpy(xyz, points + k * 12, sizeof(xyz));
      glVertex3fv(xyz);
    }
    glEnd();
  }
}

void TkvPolVideoPlayer::DrawLines() {
  if (FLineVertices.empty()) return;
  glLineWidth(2.0f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  // A vertex is 7 floats, position then colour with alpha, so the colours begin at float 3 of the
  // same array.
  glVertexPointer(3, GL_FLOAT, 7 * sizeof(float), FLineVertices.data());
  glColorPointer(4, GL_FLOAT, 7 * sizeof(float), FLineVertices.data() + 3);
  glDrawArrays(GL_LINES, 0, GLsizei(FLineVertices.size() / 7));
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_BLEND);
}

void TkvPolVideoPlayer::DoDraw(TkvScene* scene) {
  if (!FFile || !FFile->IsOpened() || !dynamic_cast<TkvOGLScene*>(scene)) return;
  KvOGLDirect(scene);
  // The front is drawn before the recalculation and does not depend on a model or handler. One
  // error in it turns it off for good, whereas a failed decode is tried again at the next change
  // and merely reported once.
  if (FShowFlameFront && !FFlameFrontFailed && !FFile->GetFireFrontTable().IsEmpty()) {
    try {
      DrawFlameFront();
    } catch (const std::exception& e) {
      FFlameFrontFailed = true;
      ReportPolVideoError(ExceptionMessage(e));
    }
  }
  if (FNeedsRecalc) {
    try {
      Recalculate();
    } catch (const std::exception& e) {
      // Recalculate may have thrown halfway, so its partial results are dropped rather than drawn.
      FFrameCells.clear();
      FLineVertices.clear();
      FNothingToDraw = true;
      if (!FDecodeReported) {
        FDecodeReported = true;
        ReportPolVideoError(ExceptionMessage(e));
      }
    }
  }
  if (FNothingToDraw) return;
  DrawLines();
}
