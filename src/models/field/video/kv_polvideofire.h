#pragma once
// The burning cells of the result video as animated flames: 64 camera-facing particles per
// burning cell rise from its floor and run through the frames of the flame sheet
// "Fire.bmp" beside the program. Each fire has its own random generator, so drawing stays
// off the process-wide one and a seed makes it repeatable.

#include <QString>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "graphics/engine/kv_graphicobject.h"
#include "models/field/video/kv_polvideotable.h"

struct TkvFireParticle {
  bool active = false;
  double base[3] = {0, 0, 0};
  double pos[3] = {0, 0, 0};
  double velocity[3] = {0, 0, 0};
  float life = 0;
  float decay = 0;
  const TkvPolFireCell* record = nullptr;
};

struct TkvFireCellParticles {
  const TkvPolCell* centre = nullptr;
  int cellId = 0;
  std::vector<const TkvPolFireCell*> records;
  std::vector<TkvFireParticle> particles;
};

using TkvFireCellParticlesList = std::vector<std::unique_ptr<TkvFireCellParticles>>;

struct TkvFireTexFrame {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

class TkvPolFire : public TkvGraphicObject {
public:
  static constexpr int ParticlesPerSide = 8;
  static constexpr int FrameColumns = 4;
  static constexpr int FrameRows = 6;
  // Seconds of a monotonic clock.
  using TTimeSource = std::function<double()>;

  explicit TkvPolFire(TkvGraphicObject* owner = nullptr);
  // Frees the texture with a context of the shared group current.
  ~TkvPolFire() override;

  QString ClassName() const override { return QStringLiteral("TkvPolFire"); }

  // Neither table is owned.
  void SetData(TkvPolCellTable* cells, TkvPolFireCellTable* fireCells, double dx, double dy, double dz);
  int GetSecond() const { return FSecond; }
  void SetSecond(int second);

  void SetSeed(unsigned seed) { FRandom.seed(seed); }
  void SetTimeSource(TTimeSource source) { FTimeSource = std::move(source); }
  // "Fire.bmp" beside the program unless set.
  QString GetSheetFileName() const;
  void SetSheetFileName(const QString& name) { FSheetFileName = name; }

  // The steps of a draw that need no OpenGL. BuildGroups raises PolVideoException for a
  // bad cell id or records out of time order.
  void BuildGroups();
  void SelectParticles();
  // A spent particle born again; false when it stays inactive.
  bool Respawn(TkvFireParticle& particle);
  // One draw's particle step without OpenGL: respawn, frame, then life and position by dt.
  // Calls emit for every particle drawn with its frame index.
  void StepParticles(double dt, const std::function<void(const TkvFireParticle&, int frame)>& emit);
  const TkvFireCellParticlesList& GetGroups() const { return FGroups; }
  const std::vector<TkvFireParticle*>& GetDrawList() const { return FDrawList; }
  bool HasFailed() const { return FFailed; }

  static int FrameIndex(float life);
  static TkvFireTexFrame TextureFrame(int index);

protected:
  void DoDraw(TkvScene* scene) override;

private:
  bool MakeTexture();
  void FreeTexture();

  TkvPolCellTable* FCells = nullptr;
  TkvPolFireCellTable* FFireCells = nullptr;
  double FCellSize[3] = {1, 1, 1};
  double FParticleSize[3] = {0.125, 0.125, 0.125};
  int FSecond = -1;
  bool FCellsChanged = false;
  bool FSecondChanged = false;
  TkvFireCellParticlesList FGroups;
  std::vector<TkvFireParticle*> FDrawList;
  unsigned FTexture = 0;
  bool FTextureHasAlpha = false;
  bool FTextureTried = false;
  double FLastTime = 0;
  bool FHasLastTime = false;
  // damaged fire data was reported: no more fire
  bool FFailed = false;
  std::mt19937 FRandom;
  TTimeSource FTimeSource;
  QString FSheetFileName;
};
