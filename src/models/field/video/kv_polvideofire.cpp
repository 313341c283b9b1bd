/*
 * Draws burning cells as flame particles, in stages that DoDraw runs as needed. BuildGroups sorts
 * the fire records by cell, SelectParticles picks the particles lit at FSecond, and StepParticles
 * ages them and hands on the drawable ones to become textured quads. FCellsChanged and
 * FSecondChanged say which stage is out of date; SetData and SetSecond raise them. The groups
 * point into the tables given to SetData, and FDrawList points into the groups, so the tables must
 * outlive their use here and FDrawList is emptied whenever the groups are.
 */
#include "models/field/video/kv_polvideofire.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <chrono>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "graphics/engine/kv_scene.h"
#include "graphics/objects/opengl/kv_oglscene.h"
#include "graphics/objects/opengl/kv_oglview.h"
#include "models/field/video/kv_polvideoexception.h"
#include "models/field/video/kv_polvideoplayer.h"
#include "platform/sysutils.h"

namespace {

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The bits per pixel of a BMP file's info header; 0 when it is no BMP.
int BmpBitCount(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray head = file.read(30);
  if (head.size() < 30 || head[0] != 'B' || head[1] != 'M') return 0;
  return quint8(head[28]) | (quint8(head[29]) << 8);
}

}  // namespace

TkvPolFire::TkvPolFire(TkvGraphicObject* owner) : TkvGraphicObject(owner), FRandom(std::random_device{}()) {}

TkvPolFire::~TkvPolFire() {
  FreeTexture();
  EnsureDestroyed();
}

QString TkvPolFire::GetSheetFileName() const {
  if (!FSheetFileName.isEmpty()) return FSheetFileName;
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Fire.bmp"));
}

void TkvPolFire::SetData(TkvPolCellTable* cells, TkvPolFireCellTable* fireCells, double dx, double dy, double dz) {
  // the same records fail the same way: reported once, not after every rebuild of the scales
  if (cells != FCells || fireCells != FFireCells) FFailed = false;
  FCells = cells;
  FFireCells = fireCells;
  FCellSize[0] = dx;
  FCellSize[1] = dy;
  FCellSize[2] = dz;
  FDrawList.clear();
  FGroups.clear();
  FCellsChanged = true;
  FSecondChanged = true;
}

void TkvPolFire::SetSecond(int second) {
  if (second == FSecond) return;
  FSecond = second;
  FSecondChanged = true;
  Invalidate();
}

void TkvPolFire::BuildGroups() {
  FCellsChanged = false;
  FSecondChanged = true;
  FDrawList.clear();
  FGroups.clear();
  if (FCells && FFireCells) {
    std::unordered_map<int, TkvFireCellParticles*> byCell;
    TkvFireCellParticles* group = nullptr;
    const TkvPolFireCell* records = FFireCells->Items();
    for (int i = 0; i < FFireCells->GetCount(); ++i) {
      const TkvPolFireCell& record = records[i];
      // Records of one cell that follow each other reuse the group at hand; the map is asked when
      // the cell changes. The map's plain pointers stay good because FGroups holds the groups by
      // unique_ptr, so growing it does not move them.
      if (!group || group->cellId != record.cell_id) {
        auto found = byCell.find(record.cell_id);
        group = found != byCell.end() ? found->second : nullptr;
      }
      if (!group) {
        auto made = std::make_unique<TkvFireCellParticles>();
        made->centre = &FCells->Item(record.cell_id);
        made->cellId = record.cell_id;
        group = made.get();
        byCell.emplace(record.cell_id, group);
        FGroups.push_back(std::move(made));
      }
      // Seconds must rise strictly within a cell: 5 then 5 is refused as well as 5 then 4. Records
      // of different cells may interleave.
      if (!group->records.empty() && group->records.back()->second >= record.second)
        throw PolVideoException(QStringLiteral("Обнаружено нарушение порядка следования секунд ячеек огня (%1-%2)")
                                    .arg(group->records.back()->second)
                                    .arg(record.second));
      group->records.push_back(&record);
    }
  }
  for (int axis = 0; axis < 3; ++axis) FParticleSize[axis] = FCellSize[axis] / 8;
}

void TkvPolFire::SelectParticles() {
  FSecondChanged = false;
  FDrawList.clear();
  const double dx = FCellSize[0];
  const double dy = FCellSize[1];
  for (const auto& group : FGroups) {
    const TkvPolFireCell* record = nullptr;
    for (const TkvPolFireCell* r : group->records)
      if (r->second == FSecond) {
        record = r;
        break;
      }
    // A cell without a record for FSecond, or with nu 0 in it, adds nothing to the draw list.
    if (!record || record->nu == 0) continue;
    const TkvPolCell& c = *group->centre;
    // The 8 by 8 grid is made once, when the cell first burns at a selected second, and is not
    // resized after that, which keeps the pointers in FDrawList valid. With dx = 1 the columns run
    // from -0.4375 to 0.4375 around the centre in steps of 0.125.
    if (group->particles.empty()) {
      group->particles.resize(ParticlesPerSide * ParticlesPerSide);
      for (int m = 0; m < ParticlesPerSide; ++m)
        for (int k = 0; k < ParticlesPerSide; ++k) {
          TkvFireParticle& p = group->particles[size_t(m * ParticlesPerSide + k)];
          p.base[0] = c.x - dx / 2 + dx / 16 + k * dx / 8;
          p.base[1] = c.y - dy / 2 + dy / 16 + m * dy / 8;
          p.base[2] = c.z;
          std::copy(p.base, p.base + 3, p.pos);
          p.active = true;
          p.life = 0;
        }
    }
    const bool whole = record->area == 255;
    double area = dx * dy * record->area / 255.0;
    double cx = c.x;
    double cy = c.y;
    // A flag moves the circle's centre to a side of the cell, where half of the circle falls
    // outside, so the area is doubled; a flag on both axes puts it in a corner and doubles twice.
    // With dx = dy = 1, area 51 and flags 2 the area is 0.2, doubled to 0.4, and the radius about
    // 0.36.
    if (record->flags & 2) {
      cx += dx / 2;
      area *= 2;
    } else if (record->flags & 1) {
      cx -= dx / 2;
      area *= 2;
    }
    if (record->flags & 4) {
      cy += dy / 2;
      area *= 2;
    } else if (record->flags & 8) {
      cy -= dy / 2;
      area *= 2;
    }
    const double radius2 = area / std::numbers::pi;
    for (TkvFireParticle& p : group->particles) {
      const double ox = p.base[0] - cx;
      const double oy = p.base[1] - cy;
      if (whole || ox * ox + oy * oy <= radius2) {
        p.active = true;
        p.record = record;
        FDrawList.push_back(&p);
      } else {
        p.record = nullptr;
        p.life = 0;
      }
    }
  }
}

// A stronger nu shortens the life: 255 gives 0.49 to about 0.72 seconds, a nu near 0 up to about
// 1.75. The speed is l divided by the lifetime, so a particle climbs about l in its life however
// long that is.
bool TkvPolFire::Respawn(TkvFireParticle& particle) {
  if (!particle.record) {
    particle.active = false;
    return false;
  }
  const double nu = particle.record->nu / 255.0;
  double lifetime = 1;
  double speed = 0;
  if (nu > 0) {
    const int r = std::uniform_int_distribution<int>(0, 999)(FRandom);
    lifetime = (r / 3000.0 + 0.7) * (1.7 - nu);
    speed = particle.record->l / lifetime;
  }
  if (!(lifetime > 0)) {
    particle.active = false;
    return false;
  }
  std::copy(particle.base, particle.base + 3, particle.pos);
  particle.velocity[0] = 0;
  particle.velocity[1] = 0;
  particle.velocity[2] = speed;
  particle.life = 1;
  particle.decay = float(1 / lifetime);
  particle.active = true;
  return true;
}

// Runs backwards over a particle's life: 23 at birth, 11 at life 0.5, and 0 for the last stretch
// below 1/23.
int TkvPolFire::FrameIndex(float life) { return int(std::trunc(23 * life)); }

// Frames run down a column before moving to the next. Frame 8 is column 1, row 2: left 0.25, right
// 0.5, top about 0.667, bottom 0.5. Top is the larger value because the texture's rows start at
// the bottom.
TkvFireTexFrame TkvPolFire::TextureFrame(int index) {
  const int column = index / FrameRows;
  const int row = index % FrameRows;
  return TkvFireTexFrame{double(column) / FrameColumns, 1 - double(row) / FrameRows,
                         double(column + 1) / FrameColumns, 1 - double(row + 1) / FrameRows};
}

void TkvPolFire::StepParticles(double dt, const std::function<void(const TkvFireParticle&, int)>& emit) {
  for (TkvFireParticle* p : FDrawList) {
    if (!p->active) continue;
    if (p->life <= 0 && !Respawn(*p)) continue;
    // The particle is emitted before it ages, so a newborn one shows its first frame at its base,
    // and a dt of 0 draws without moving anything.
    emit(*p, FrameIndex(p->life));
    if (dt > 0) {
      p->life = float(p->life - p->decay * dt);
      if (p->life > 0)
        for (int axis = 0; axis < 3; ++axis) p->pos[axis] += p->velocity[axis] * dt;
    }
  }
}

bool TkvPolFire::MakeTexture() {
  // Set before anything can fail, so a missing or unreadable sheet is not looked up again at every
  // draw.
  FTextureTried = true;
  const QString fileName = GetSheetFileName();
  if (!QFile::exists(fileName)) return false;
  const int bits = BmpBitCount(fileName);
  if (bits != 24 && bits != 32) throw Exception(QStringLiteral("Неподдерживаемый тип изображения"));
  QImage image(fileName);
  if (image.isNull()) throw Exception(QStringLiteral("Неподдерживаемый тип изображения"));
  FTextureHasAlpha = bits == 32;
  // QImage gives the pixels red first and top row first; GL takes rows bottom-up
  image = image.convertToFormat(FTextureHasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888).mirrored();
  const int channels = FTextureHasAlpha ? 4 : 3;
  const int rowBytes = image.width() * channels;
  // QImage pads its rows to 4 bytes, so they are copied tight: 5 pixels of RGB888 take 15 bytes
  // here, not 16. The unpack alignment of 1 set below matches this.
  QByteArray pixels(qsizetype(rowBytes) * image.height(), Qt::Uninitialized);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(pixels.data() + qsizetype(y) * rowBytes, image.constScanLine(y), size_t(rowBytes));
  TkvGLCurrent current{TkvGLCurrent::TShared{}};
  if (!current.IsActive()) return false;
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return false;
  FTexture = name;
  ++KvGLNameCounts().Textures;
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gluBuild2DMipmaps(GL_TEXTURE_2D, channels, image.width(), image.height(), FTextureHasAlpha ? GL_RGBA : GL_RGB,
                    GL_UNSIGNED_BYTE, pixels.constData());
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return true;
}

void TkvPolFire::FreeTexture() {
  if (FTexture == 0) return;
  // a view closed with its model frees the fire while no context is current
  TkvGLCurrent current{TkvGLCurrent::TShared{}};
  if (!current.IsActive()) return;
  const GLuint name = FTexture;
  glDeleteTextures(1, &name);
  --KvGLNameCounts().Textures;
  FTexture = 0;
}

void TkvPolFire::DoDraw(TkvScene* scene) {
  if (FFailed || !dynamic_cast<TkvOGLScene*>(scene)) return;
  KvOGLDirect(scene);
  try {
    // The order matters: BuildGroups raises FSecondChanged, so new data also goes through
    // SelectParticles. The sheet is loaded once there is something to burn.
    if (FCellsChanged) BuildGroups();
    if (FSecondChanged) SelectParticles();
    if (!FDrawList.empty() && !FTextureTried) MakeTexture();
  } catch (const std::exception& e) {
    // damaged fire data: no fire from now on, the rest of the picture goes on
    FFailed = true;
    FDrawList.clear();
    ReportPolVideoError(ExceptionMessage(e));
    return;
  }
  // The clock is read before the early return, so draws without fire do not pile up into one large
  // step when flames appear. The first draw gets a dt of 0.
  const double now = FTimeSource ? FTimeSource() : SteadySeconds();
  const double dt = FHasLastTime ? now - FLastTime : 0;
  FLastTime = now;
  FHasLastTime = true;
  if (FDrawList.empty() || FTexture == 0) return;

  TPoint3 right(1, 0, 0);
  TPoint3 up(0, 1, 0);
  if (auto* view = dynamic_cast<TkvOglViewPerspective*>(scene->GetView())) {
    // the camera's side is up × direction, the screen's left: the sheet's frames face the viewer
    right = -view->Camera().GetSide();
    up = view->Camera().GetUp();
  }
  const auto normalise = [](TPoint3& v) {
    const double length = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    if (length > 0) v = v / length;
  };
  normalise(right);
  normalise(up);
  // The quad is 1.25 cell widths on a side and stands on the particle's position: r is half its
  // width, u its full height.
  const double s = 10 * FCellSize[0] / 8;
  const TPoint3 r = right * (s / 2);
  const TPoint3 u = up * s;

  std::vector<float> vertices;  // x, y, z, s, t
  vertices.reserve(FDrawList.size() * 20);
  StepParticles(dt, [&](const TkvFireParticle& p, int frame) {
    const TkvFireTexFrame f = TextureFrame(std::clamp(frame, 0, FrameColumns * FrameRows - 1));
    const TPoint3 at(p.pos[0], p.pos[1], p.pos[2]);
    const TPoint3 corners[4] = {at - r, at - r + u, at + r + u, at + r};
    const double tex[4][2] = {{f.left, f.bottom}, {f.left, f.top}, {f.right, f.top}, {f.right, f.bottom}};
    for (int k = 0; k < 4; ++k) {
      vertices.push_back(float(corners[k].X));
      vertices.push_back(float(corners[k].Y));
      vertices.push_back(float(corners[k].Z));
      vertices.push_back(float(tex[k][0]));
      vertices.push_back(float(tex[k][1]));
    }
  });
  if (vertices.empty()) return;

  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, FTexture);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // A sheet with alpha blends by it. One without has alpha 1 everywhere, so black texels add
  // nothing and leave the picture behind as it was, while bright ones cover it.
  glBlendFunc(GL_SRC_ALPHA, FTextureHasAlpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR);
  glColor4f(1, 1, 1, 1);
  // Popping the client state also drops the array pointers into vertices, which is freed on
  // return.
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 5 * sizeof(float), vertices.data());
  glTexCoordPointer(2, GL_FLOAT, 5 * sizeof(float), vertices.data() + 3);
  glDrawArrays(GL_QUADS, 0, GLsizei(vertices.size() / 5));
  glPopClientAttrib();
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
}
