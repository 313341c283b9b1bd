#pragma once
// The result video's player: for the current second one short line per grid cell whose
// chosen hazard has a value, coloured by that hazard's ranges and pointing along the gas
// velocity, the burning cells as fire beneath, and the flame-front outline when the file
// has one. Six hazard handlers decide the hazard and how its ranges map to colours.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "core/kv_nullable.h"
#include "graphics/engine/kv_graphicobject.h"
#include "models/field/video/kv_polvideofile.h"

class QTimer;
class TkvPolFire;
class TkvPolModel;
class TkvPolVideoPlayer;

struct TkvColorF {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;
  bool operator==(const TkvColorF& other) const = default;
};

// Drawing code never lets an exception out: damaged data of a layer (flame front, frames,
// fire) is reported once, after the paint, and the other layers still draw.
using TkvPolVideoErrorPresenter = std::function<void(const QString& caption, const QString& text)>;
// Null goes back to the calculations' error presenter (the error dialog in the program).
void SetPolVideoErrorPresenter(TkvPolVideoErrorPresenter presenter);
// Queued to the next turn of the event loop (shown at once without one).
void ReportPolVideoError(const QString& text);

// --- Hazard handlers

class TkvPolOFPHandler : public QObject {
public:
  explicit TkvPolOFPHandler(QObject* owner = nullptr);
  ~TkvPolOFPHandler() override;

  const QString& GetCaption() const { return FCaption; }
  TkvPolModel* GetModel() const { return FModel; }
  // The critical values are computed again on next use.
  void SetModel(TkvPolModel* model);
  TkvPolVideoPlayer* GetPlayer() const { return FPlayer; }
  // Linking takes the player's model.
  void SetPlayer(TkvPolVideoPlayer* player);
  bool GetGradient() const { return FGradient; }
  void SetGradient(bool on) { FGradient = on; }

  // Computed on first use and kept; raises "Не установлен расчёт." without a model.
  const kvDouble& BaseValue();
  const kvDouble& CriticalValue();

  // The file's range table of this hazard.
  virtual TkvPolRangeTable& GetRangeTable(TkvPolVideoFile& file) const = 0;
  virtual void GetCriticalValues(kvDouble& base, kvDouble& critical);
  // A larger value is more dangerous.
  virtual bool IsAscending() const { return true; }
  // The cell's range index of this hazard.
  virtual int GetLevel(const TkvPolCellData& state) const = 0;
  // False (and an empty array) for an empty range table.
  virtual bool BuildColors(TkvPolVideoFile& file, std::vector<TkvColorF>& colors);
  virtual bool IsCritical(const TkvPolRange& range);

  // The last range at or beyond value scanning from index by step over 1 .. count-1; -1
  // when none. index is left after the last range that passed.
  static int FindRange(const TkvPolRangeTable& table, const kvDouble& value, int step, int& index);
  // Fills colors[to] .. colors[from] from a to b; from moves past to.
  static void FillGradient(std::vector<TkvColorF>& colors, int& from, const TkvColorF& a, const TkvColorF& b, int to,
                           bool gradient, bool ascending);

protected:
  void NeedValues();

  QString FCaption;
  TkvPolModel* FModel = nullptr;
  TkvPolVideoPlayer* FPlayer = nullptr;
  kvDouble FBaseValue;
  kvDouble FCriticalValue;
  bool FValuesLoaded = false;
  bool FGradient = true;
};

class TkvPolOFPHandlerTemperature : public TkvPolOFPHandler {
public:
  explicit TkvPolOFPHandlerTemperature(QObject* owner = nullptr);
  TkvPolRangeTable& GetRangeTable(TkvPolVideoFile& file) const override;
  void GetCriticalValues(kvDouble& base, kvDouble& critical) override;
  int GetLevel(const TkvPolCellData& state) const override { return state.temperature; }
};

class TkvPolOFPHandlerDM : public TkvPolOFPHandler {
public:
  explicit TkvPolOFPHandlerDM(QObject* owner = nullptr);
  TkvPolRangeTable& GetRangeTable(TkvPolVideoFile& file) const override;
  void GetCriticalValues(kvDouble& base, kvDouble& critical) override;
  int GetLevel(const TkvPolCellData& state) const override { return state.dm; }
};

class TkvPolOFPHandlerO2 : public TkvPolOFPHandler {
public:
  explicit TkvPolOFPHandlerO2(QObject* owner = nullptr);
  TkvPolRangeTable& GetRangeTable(TkvPolVideoFile& file) const override;
  void GetCriticalValues(kvDouble& base, kvDouble& critical) override;
  bool IsAscending() const override { return false; }
  int GetLevel(const TkvPolCellData& state) const override { return state.o2; }
};

class TkvPolOFPHandlerCO2 : public TkvPolOFPHandler {
public:
  explicit TkvPolOFPHandlerCO2(QObject* owner = nullptr);
  TkvPolRangeTable& GetRangeTable(TkvPolVideoFile& file) const override;
  void GetCriticalValues(kvDouble& base, kvDouble& critical) override;
  int GetLevel(const TkvPolCellData& state) const override { return state.co2; }
};

class TkvPolOFPHandlerCO : public TkvPolOFPHandler {
public:
  explicit TkvPolOFPHandlerCO(QObject* owner = nullptr);
  TkvPolRangeTable& GetRangeTable(TkvPolVideoFile& file) const override;
  void GetCriticalValues(kvDouble& base, kvDouble& critical) override;
  int GetLevel(const TkvPolCellData& state) const override { return state.co; }
};

class TkvPolOFPHandlerHCL : public TkvPolOFPHandler {
public:
  explicit TkvPolOFPHandlerHCL(QObject* owner = nullptr);
  TkvPolRangeTable& GetRangeTable(TkvPolVideoFile& file) const override;
  void GetCriticalValues(kvDouble& base, kvDouble& critical) override;
  int GetLevel(const TkvPolCellData& state) const override { return state.hcl; }
};

// --- The player

struct TkvPolFrameCell {
  float half[3] = {0, 0, 0};
  qint16 level = 0;
  float alpha = 0;
  bool visible = false;
  const TkvPolCellData* state = nullptr;
  const TkvPolCell* centre = nullptr;
};

class TkvPolVideoPlayer : public TkvGraphicObject {
public:
  enum TState { psStopped = 0, psPlaying = 1, psPaused = 2 };
  using TSecondEvent = std::function<void(TkvPolVideoPlayer* sender, int second)>;
  using TNotifyEvent = std::function<void(TkvPolVideoPlayer* sender)>;
  // Milliseconds of a monotonic clock.
  using TTimeSource = std::function<qint64()>;

  static constexpr int TimerInterval = 75;

  // The file is not owned and must outlive the player. Make it with KvNewGraphic.
  explicit TkvPolVideoPlayer(TkvPolVideoFile* file, TkvGraphicObject* owner = nullptr);
  ~TkvPolVideoPlayer() override;

  QString ClassName() const override { return QStringLiteral("TkvPolVideoPlayer"); }

  TkvPolVideoFile* GetFile() const { return FFile; }
  TkvPolFire* GetFire() const { return FFire; }

  void Play();
  void Pause();
  void Stop();
  bool IsPlaying() const { return FPlaying; }
  bool IsPaused() const { return FPaused; }
  TState GetPlayState() const { return FPlayState; }

  int GetSecond() const { return FSecond; }
  void SetSecond(int second);
  float GetSpeed() const { return FSpeed; }
  // 0.2 or less plays at 1.0.
  void SetSpeed(float speed);

  TkvPolOFPHandler* GetOFPHandler() const { return FHandler; }
  void SetOFPHandler(TkvPolOFPHandler* handler);
  TkvPolModel* GetModel() const { return FModel; }
  void SetModel(TkvPolModel* model);
  void SetCellSize(double dx, double dy, double dz);
  double GetCellSize(int axis) const { return FCellSize[axis]; }
  float GetBaseHalfLength() const { return FBaseHalfLength; }
  bool GetShowOnlyCritical() const { return FShowOnlyCritical; }
  void SetShowOnlyCritical(bool on);

  // The colours of the current hazard's ranges (the legend); built when not yet built.
  const std::vector<TkvColorF>& GetColors();
  // Alpha and size tables and the colours, when not built since the last change.
  void BuildScales();
  const std::vector<float>& GetAlphaTable() const { return FAlphaTable; }
  const std::vector<float>& GetSizeTable() const { return FSizeTable; }

  // The frame of the current second as the next draw would show it.
  void Recalculate();
  bool NeedsRecalculation() const { return FNeedsRecalc; }
  bool NothingToDraw() const { return FNothingToDraw; }
  const std::vector<TkvPolFrameCell>& GetFrameCells() const { return FFrameCells; }

  // The clock: every 75 ms while playing. Tick runs one step of it.
  QTimer* GetTimer() const { return FTimer.get(); }
  void SetTimeSource(TTimeSource source);
  void Tick();

  TSecondEvent OnSecondChange;
  TNotifyEvent OnStateChange;

protected:
  void DoDraw(TkvScene* scene) override;
  bool CalcPointsBounds(TkvBounds& bounds) override;

private:
  void MarkChanged(bool rebuildScales);
  void SetPlayState(TState state);
  qint64 Now() const;
  void DrawFlameFront();
  void DrawLines();

  TkvPolVideoFile* FFile;
  TkvPolModel* FModel = nullptr;
  TkvPolOFPHandler* FHandler = nullptr;
  TkvPolFire* FFire = nullptr;
  bool FPlaying = false;
  bool FPaused = false;
  TState FPlayState = psStopped;
  int FSecond = -1;
  TkvPolCellDataTable FCellStates;
  std::vector<TkvPolFrameCell> FFrameCells;
  double FCellSize[3] = {1, 1, 1};
  float FBaseHalfLength = 0.5f;
  std::vector<float> FAlphaTable;
  std::vector<float> FSizeTable;
  std::vector<TkvColorF> FColors;
  bool FScalesBuilt = false;
  bool FNeedsRecalc = true;
  bool FNothingToDraw = true;
  bool FGradient = true;
  bool FSizeByVelocity = true;
  bool FShowFlameFront = true;
  bool FShowOnlyCritical = false;
  // layers whose damaged data was reported: drawn no more
  bool FFlameFrontFailed = false;
  bool FDecodeReported = false;
  std::unique_ptr<QTimer> FTimer;
  TTimeSource FTimeSource;
  float FSpeed = 1.0f;
  qint64 FAccumulator = 0;
  qint64 FLastTick = 0;
  std::vector<float> FLineVertices;  // x, y, z, r, g, b, a per vertex
};
