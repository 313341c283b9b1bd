/*
 * Turns FreeType glyph outlines into triangles in em units and draws text with them. A character
 * range tessellates its glyphs on first request and serves them in two ways: compiled into display
 * lists, which need a current context sharing with the global one, or as plain arrays for a glyph
 * sink, whose making needs no context. The text renderer works run by run and picks the way by
 * whether a sink is set. Widths and metrics come straight from the face, without tessellation.
 */
#include "graphics/objects/opengl/kv_oglfont.h"

#include "graphics/objects/opengl/kv_oglscene.h"
#include "graphics/objects/tess/kv_tesselator.h"
#include "platform/sysutils.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <GL/glu.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_BBOX_H
#include FT_OUTLINE_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

const char* const KErrNeedOGLManager =
    "Для корректного вывода текста в OpenGL сценах требуется менеджер шрифтов %s.\r\nТекущий менеджер: %s";
const char* const KNoManager = "Не установлен";

// The outline of one glyph in em units, its curves flattened.
class TOglFontOutline {
public:
  // The deviation is in em units like the points, so the flattening is equally fine for every
  // face, whatever its units per em.
  TOglFontOutline(double unitsPerEm, double deviation) : FScale(1.0 / unitsPerEm), FDeviation(deviation) {}

  // False when the glyph has no outline (a space, a bitmap-only face).
  bool Read(FT_Face face, FT_UInt glyph) {
    FContours.clear();
    // Unscaled loading gives coordinates in font units, which Em divides by the units per em: 1024
    // of 2048 becomes 0.5.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0) return false;
    FT_Outline_Funcs funcs{};
    funcs.move_to = &MoveTo;
    funcs.line_to = &LineTo;
    funcs.conic_to = &ConicTo;
    funcs.cubic_to = &CubicTo;
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, this) != 0) return false;
    // FreeType announces the start of a contour but not its end. MoveTo closes the one before, so
    // the last has to be closed here.
    CloseContour();
    return !FContours.empty();
  }

  const std::vector<std::vector<TPoint3>>& Contours() const { return FContours; }

private:
  TPoint3 Em(const FT_Vector* v) const { return {v->x * FScale, v->y * FScale, 0.0}; }

  void Add(const TPoint3& p) {
    std::vector<TPoint3>& contour = FContours.back();
    // GLU takes repeated points as degenerate edges
    if (!contour.empty() && contour.back().X == p.X && contour.back().Y == p.Y) return;
    contour.push_back(p);
  }

  // Segments enough that the chords stay within the deviation: a curve whose second
  // derivative is at most d strays at most d / (8 n^2) from n equal chords.
  int Steps(double secondDerivative) const {
    // With a second derivative of 0.08 and a deviation of 0.001 this is sqrt(0.08 / 0.008) = 3.16,
    // rounded up to 4 chords. The clamp gives a straight "curve" one chord and stops at 64 for
    // extreme ones.
    const double n = std::ceil(std::sqrt(secondDerivative / (8.0 * FDeviation)));
    return std::clamp(int(n), 1, 64);
  }

  static int MoveTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<TOglFontOutline*>(user);
    self->CloseContour();
    self->FContours.emplace_back();
    self->FLast = self->Em(to);
    self->Add(self->FLast);
    return 0;
  }
  static int LineTo(const FT_Vector* to, void* user) {
    auto* self = static_cast<TOglFontOutline*>(user);
    self->FLast = self->Em(to);
    self->Add(self->FLast);
    return 0;
  }
  static int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* self = static_cast<TOglFontOutline*>(user);
    const TPoint3 p0 = self->FLast, p1 = self->Em(control), p2 = self->Em(to);
    // The second derivative of a quadratic curve is constant, twice this difference, so the step
    // count follows from it exactly.
    const double dx = p0.X - 2 * p1.X + p2.X, dy = p0.Y - 2 * p1.Y + p2.Y;
    const int n = self->Steps(2 * std::hypot(dx, dy));
    // Starts at 1 because the start point is already in the contour. At i = n, u is 0 and the
    // point is exactly p2, which lets CloseContour compare for equality.
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      self->Add({u * u * p0.X + 2 * u * t * p1.X + t * t * p2.X, u * u * p0.Y + 2 * u * t * p1.Y + t * t * p2.Y, 0});
    }
    self->FLast = p2;
    return 0;
  }
  static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* self = static_cast<TOglFontOutline*>(user);
    const TPoint3 p0 = self->FLast, p1 = self->Em(c1), p2 = self->Em(c2), p3 = self->Em(to);
    // The second derivative of a cubic runs linearly from 6a to 6b in size at its ends, so the
    // larger of the two bounds it along the whole curve.
    const double a = std::hypot(p0.X - 2 * p1.X + p2.X, p0.Y - 2 * p1.Y + p2.Y);
    const double b = std::hypot(p1.X - 2 * p2.X + p3.X, p1.Y - 2 * p2.Y + p3.Y);
    const int n = self->Steps(6 * std::max(a, b));
    for (int i = 1; i <= n; ++i) {
      const double t = double(i) / n, u = 1 - t;
      const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
      self->Add({k0 * p0.X + k1 * p1.X + k2 * p2.X + k3 * p3.X, k0 * p0.Y + k1 * p1.Y + k2 * p2.Y + k3 * p3.Y, 0});
    }
    self->FLast = p3;
    return 0;
  }

  // The closing point of a contour repeats its first.
  void CloseContour() {
    if (FContours.empty()) return;
    std::vector<TPoint3>& contour = FContours.back();
    // The tesselator joins the last point to the first by itself, so the repeated one would only
    // add an edge of no length.
    if (contour.size() > 1 && contour.back().X == contour.front().X && contour.back().Y == contour.front().Y)
      contour.pop_back();
    // Fewer than three points enclose no area. Dropping such contours also lets Read report a
    // glyph made only of them as having no outline.
    if (contour.size() < 3) FContours.pop_back();
  }

  double FScale;
  double FDeviation;
  TPoint3 FLast;
  std::vector<std::vector<TPoint3>> FContours;
};

// Tessellates glyph outlines into triangles with the non-zero rule.
class TOglFontTesselator {
public:
  TOglFontTesselator() {
    // Overlapping contours of the same direction merge into one filled shape, while a contour
    // running the other way, as inside an "O", still cuts a hole.
    FTess.SetWindingRule(GLU_TESS_WINDING_NONZERO);
    FTess.SetNormal(TPoint3(0, 0, 1));
  }

  // Triangle corners of the outline, three per triangle.
  const TkvTessVertexList& Triangulate(const std::vector<std::vector<TPoint3>>& contours) {
    // One tesselator serves all glyphs of a range. The next call clears it, so BuildGlyphs copies
    // the corners out before it goes on.
    FTess.Clear();
    FTess.BeginPolygon();
    for (const std::vector<TPoint3>& contour : contours) {
      FTess.BeginContour();
      for (const TPoint3& p : contour) FTess.AddVertexV(p, nullptr);
      FTess.EndContour();
    }
    FTess.EndPolygon();
    return FTess.Triangles();
  }

private:
  TkvTesselator FTess;
};

}  // namespace

// --- TkvOGLFontManager

const char* const TkvOGLFontManager::DriverName = "OGFD";

TkvFontData* TkvOGLFontManager::CreateFontData(TkvFont* /*font*/) { return new TkvOGLVectorFontData(this); }

bool TkvOGLFontManager::IsOGLManager(const TkvFontManager* manager) {
  return manager && manager->GetTypeTag() == DriverName;
}

// Hands back the manager it was given, so it can wrap an expression. Any other manager, or null,
// raises an error naming the current one.
TkvFontManager* TkvOGLFontManager::Require(TkvFontManager* manager) {
  if (IsOGLManager(manager)) return manager;
  const QString current = manager ? ClassNameOf(manager) : QString::fromUtf8(KNoManager);
  throw Exception(Format(QString::fromUtf8(KErrNeedOGLManager), {QStringLiteral("TkvOGLFontManager"), current}));
}

// --- TkvOGLVectorFontData

TkvCMap* TkvOGLVectorFontData::CreateCMap() {
  auto* map = new TkvOGLCMap(this);
  map->LoadRanges();
  return map;
}

// --- TkvOGLCMap

TkvCharRange* TkvOGLCMap::NewRange(quint16 first, quint16 count) { return new TkvOGLCharRange(first, count); }

// --- TkvOGLCharRange

namespace {
// Rises before glyph arrays are rebuilt and when a range holding some is destroyed. While the
// number stands still, pointers into the arrays remain valid.
std::atomic<quint64> GlyphsGenerationCount{0};
}  // namespace

quint64 TkvOGLCharRange::GlyphsGeneration() { return GlyphsGenerationCount.load(); }

TkvOGLCharRange::~TkvOGLCharRange() {
  // A range that never built glyphs has handed out no pointers, so it leaves the count alone.
  if (!FGlyphs.empty()) ++GlyphsGenerationCount;
  if (!FListBase) return;
  // the lists live in the shared group: deleted there even when no scene is current
  TkvGLCurrent current{TkvGLCurrent::TShared{}};
  if (!current.IsActive()) return;
  glDeleteLists(FListBase, Count);
  KvGLNameCounts().Lists -= Count;
}

bool TkvOGLCharRange::FaceAndScale(TkvHFont& face, double& scale) const {
  TkvFontData* data = CMap ? CMap->GetFontData() : nullptr;
  face = CMap ? CMap->GetHFont() : nullptr;
  // Callers divide by the scale, so a missing or zero one becomes 1.
  scale = data && data->GetScale() != 0 ? data->GetScale() : 1.0;
  // A face without units per em, such as a bitmap-only one, is refused here, before anything
  // divides by that number.
  return face && face->units_per_EM;
}

bool TkvOGLCharRange::ProvideWidths(float* widths) {
  TkvHFont face;
  double scale;
  if (!FaceAndScale(face, scale)) return false;
  const double unitsPerEm = face->units_per_EM;
  for (int i = 0; i < Count; ++i) {
    FT_Fixed advance = 0;
    // Font units to em, then by the scale: an advance of 1024 at 2048 per em and a scale of 0.5
    // gives 1. If FreeType fails, the entry keeps its earlier value.
    if (FT_Get_Advance(face, FT_Get_Char_Index(face, First + i), FT_LOAD_NO_SCALE, &advance) == 0)
      widths[i] = float(advance / unitsPerEm / scale);
  }
  return true;
}

bool TkvOGLCharRange::ProvideGlyphMetrics(TkvGlyphMetrics* metrics) {
  TkvHFont face;
  double scale;
  if (!FaceAndScale(face, scale)) return false;
  const double unit = 1.0 / (face->units_per_EM * scale);
  // Cuts towards zero: at 2048 per em and a scale of 0.01 one unit is 0.0488, so 300 gives 14.65
  // and is stored as 14.
  const auto whole = [unit](double units) { return std::trunc(units * unit); };
  for (int i = 0; i < Count; ++i) {
    const FT_UInt glyph = FT_Get_Char_Index(face, First + i);
    TkvGlyphMetrics& gm = metrics[i];
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) == 0) gm.CellIncX = qint16(whole(double(advance)));
    // A glyph without an outline keeps the advance just set, and its box fields stay as the caller
    // left them.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE || face->glyph->outline.n_points == 0)
      continue;
    FT_BBox box;
    FT_Outline_Get_BBox(&face->glyph->outline, &box);
    gm.BlackBoxX = quint32(whole(double(box.xMax - box.xMin)));
    gm.BlackBoxY = quint32(whole(double(box.yMax - box.yMin)));
    gm.OriginX = qint32(whole(double(box.xMin)));
    // The origin is the top left corner of the black box, so y comes from the upper edge.
    gm.OriginY = qint32(whole(double(box.yMax)));
  }
  return true;
}

quint32 TkvOGLCharRange::GetListBase() {
  // 0 is never a valid list name and stands for "not built". A failed build leaves it so, and the
  // next call tries again.
  if (!FListBase) BuildLists();
  return FListBase;
}

const std::vector<TkvOGLCharRange::TGlyph>& TkvOGLCharRange::Glyphs() {
  if (FGlyphs.empty()) BuildGlyphs();
  return FGlyphs;
}

bool TkvOGLCharRange::BuildGlyphs() {
  TkvHFont face;
  double scale;
  // Returns before anything is touched, so the glyph array stays empty and Glyphs() tries again
  // next time.
  if (!FaceAndScale(face, scale)) return false;
  TOglFontOutline outline(face->units_per_EM, Deviation);
  TOglFontTesselator tess;
  const double unitsPerEm = face->units_per_EM;
  ++GlyphsGenerationCount;
  FCorners.clear();
  FBounds.clear();
  FShared.clear();
  FGlyphs.assign(Count, TGlyph());
  std::unordered_map<quint64, quint32> firstAt;
  for (int i = 0; i < Count; ++i) {
    const FT_UInt glyph = FT_Get_Char_Index(face, First + i);
    FT_Fixed advance = 0;
    FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance);
    TGlyph& g = FGlyphs[size_t(i)];
    // Counts corners, not floats: with 24 floats stored the glyph starts at corner 12.
    g.First = quint32(FCorners.size() / 2);
    // as GL keeps a list's translation and vertices: floats
    g.Advance = float(advance / unitsPerEm);
    if (!outline.Read(face, glyph)) continue;
    try {
      for (const TkvTessVertex* v : tess.Triangulate(outline.Contours())) {
        FCorners.push_back(float(v->X));
        FCorners.push_back(float(v->Y));
      }
    } catch (const std::exception&) {
      // an outline GLU refuses: that glyph is blank, it still advances
      FCorners.resize(size_t(g.First) * 2);
    }
    g.Count = quint32(FCorners.size() / 2) - g.First;
    // Equal corners are looked for within one glyph only, and the indices count from its first
    // corner. Triangles A B C and A C D give 0 1 2 0 2 5. The key is the bit pattern of both
    // floats, so only identical coordinates match.
    firstAt.clear();
    for (quint32 j = 0; j < g.Count; ++j) {
      quint32 xy[2];
      std::memcpy(xy, FCorners.data() + size_t(g.First + j) * 2, sizeof xy);
      FShared.push_back(firstAt.emplace(quint64(xy[0]) << 32 | xy[1], j).first->second);
    }
    // Six floats make one triangle, and each triangle adds four to the bounds: least x, least y,
    // greatest x, greatest y. ProcessRun relies on this ratio to find them.
    for (const float* p = FCorners.data() + size_t(g.First) * 2, *end = FCorners.data() + FCorners.size(); p != end; p += 6) {
      FBounds.insert(FBounds.end(), {std::min({p[0], p[2], p[4]}), std::min({p[1], p[3], p[5]}), std::max({p[0], p[2], p[4]}),
                                     std::max({p[1], p[3], p[5]})});
      const float* b = FBounds.data() + FBounds.size() - 4;
      const bool first = p == FCorners.data() + size_t(g.First) * 2;
      // The first triangle sets the glyph's box and later ones widen it. Starting from zeros would
      // wrongly draw the origin into the box.
      for (int k = 0; k < 4; ++k) g.Box[k] = first ? b[k] : k < 2 ? std::min(g.Box[k], b[k]) : std::max(g.Box[k], b[k]);
    }
  }
  return true;
}

bool TkvOGLCharRange::BuildLists() {
  // only in the shared group: a scene's lists must serve every other scene
  QOpenGLContext* current = QOpenGLContext::currentContext();
  QOpenGLContext* shared = QOpenGLContext::globalShareContext();
  if (!current || !shared || !QOpenGLContext::areSharing(current, shared)) return false;
  if (Glyphs().empty()) return false;
  // The names are consecutive, so a character's list is the base plus its offset in the range.
  const GLuint base = glGenLists(Count);
  if (!base) return false;
  KvGLNameCounts().Lists += Count;
  for (int i = 0; i < Count; ++i) {
    const TGlyph& g = FGlyphs[size_t(i)];
    glNewList(base + GLuint(i), GL_COMPILE);
    if (g.Count > 0) {
      glNormal3f(0, 0, 1);
      glBegin(GL_TRIANGLES);
      for (const float* p = FCorners.data() + size_t(g.First) * 2, *end = p + size_t(g.Count) * 2; p != end; p += 2)
        glVertex2f(p[0], p[1]);
      glEnd();
    }
    // Moves the matrix on by the advance, so the lists of a run called in sequence set the glyphs
    // side by side. Blank glyphs need their list for this too.
    glTranslatef(g.Advance, 0, 0);
    glEndList();
  }
  FListBase = base;
  return true;
}

// --- TkvGLLTextRender

TkvGLLTextRender::TkvGLLTextRender() { TkvGLLTextRender::SetMaxRun(MaxRun); }

// ProcessRun writes one entry of FOffsets per character, so no run may be longer than MaxRun.
void TkvGLLTextRender::SetMaxRun(int n) { TkvCharEnum::SetMaxRun(std::clamp(n, 1, int(MaxRun))); }

void TkvGLLTextRender::ProcessRun() {
  auto* range = dynamic_cast<TkvOGLCharRange*>(Range);
  if (FSink) {
    if (!range) return;
    const std::vector<TkvOGLCharRange::TGlyph>& glyphs = range->Glyphs();
    if (glyphs.empty()) return;
    const float* corners = range->Corners().data();
    const float* bounds = range->Bounds().data();
    const quint32* shared = range->Shared().data();
    for (int i = 0; i < RunLength; ++i) {
      const TkvOGLCharRange::TGlyph& g = glyphs[size_t(RunStart[i].unicode() - range->First)];
      // First counts corners: for 12 the corner floats start at 24, and the bounds at 12 / 3 * 4 =
      // 16.
      FSink->TakeGlyph(g, corners + size_t(g.First) * 2, bounds + size_t(g.First / 3) * 4, shared + g.First);
    }
    return;
  }
  const GLuint base = range ? range->GetListBase() : 0;
  if (!base) return;
  const quint16 first = range->First;
  // In a range starting at 0x0400 the character 0x0410 gets offset 16, and glCallLists adds the
  // list base to it.
  for (int i = 0; i < RunLength; ++i) FOffsets[i] = quint16(RunStart[i].unicode() - first);
  glListBase(base);
  glCallLists(RunLength, GL_UNSIGNED_SHORT, FOffsets);
}

void TkvGLLTextRender::Draw(TkvFontData* fontData, const QChar* text, int length) {
  if (!fontData || !text || length <= 0) return;
  TkvCMap* map = fontData->GetCMap();
  if (!map) return;
  Enumerate(map, text, length);
}

void TkvGLLTextRender::Gather(TkvFontData* fontData, const QChar* text, int length, IkvOGLGlyphSink* sink) {
  FSink = sink;
  // The sink must be gone even after an exception, or the next plain Draw would feed it instead of
  // drawing.
  try {
    Draw(fontData, text, length);
  } catch (...) {
    FSink = nullptr;
    throw;
  }
  FSink = nullptr;
}

void TkvGLLTextRender::SetSmoothing(bool on) {
  if (on == FSmoothing) return;
  FSmoothing = on;
  ApplySmoothing(on);
}

// Leaves FSmoothing alone, so the probe can switch the GL state without a renderer.
void TkvGLLTextRender::ApplySmoothing(bool on) {
  if (on) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_ALPHA_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_POLYGON_SMOOTH);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  } else {
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_POLYGON_SMOOTH);
    glDisable(GL_LINE_SMOOTH);
  }
}

namespace {

bool ProbeSmoothing() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return true;
  QOpenGLExtraFunctions* gl = context->extraFunctions();
  constexpr int Side = 4;
  GLint drawn = 0, read = 0;
  // Both bindings are saved because binding GL_FRAMEBUFFER below replaces the draw and the read
  // one together.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  GLuint fbo = 0, color = 0;
  gl->glGenFramebuffers(1, &fbo);
  gl->glGenRenderbuffers(1, &color);
  gl->glBindRenderbuffer(GL_RENDERBUFFER, color);
  gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, Side, Side);
  gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
  gl->glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
  // Also the answer when the framebuffer is incomplete and nothing can be measured.
  bool covers = true;
  if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    // Restores the viewport, capabilities, colours and matrix mode at the end. The matrices are
    // not attributes and need their own push and pop.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, Side, Side);
    for (const GLenum cap : {GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_DEPTH_TEST, GL_CULL_FACE, GL_LIGHTING, GL_TEXTURE_2D})
      glDisable(cap);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    TkvGLLTextRender::ApplySmoothing(true);
    glColor4f(1, 1, 1, 1);
    // within pixel (1, 1), away from its centre: clip x = window x / 2 - 1
    glBegin(GL_TRIANGLES);
    // The corners span 1.05 to 1.45 in window units, and the pixel's centre is at 1.5. Plain
    // rasterisation would therefore fill nothing, and any byte that is not 0 shows that smoothing
    // reaches pixels whose centre is missed.
    glVertex2d(1.05 / 2 - 1, 1.05 / 2 - 1);
    glVertex2d(1.45 / 2 - 1, 1.05 / 2 - 1);
    glVertex2d(1.05 / 2 - 1, 1.45 / 2 - 1);
    glEnd();
    quint8 pixels[Side * Side * 4] = {};
    glReadPixels(0, 0, Side, Side, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    covers = std::any_of(std::begin(pixels), std::end(pixels), [](quint8 b) { return b != 0; });
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
  }
  gl->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawn));
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
  gl->glDeleteRenderbuffers(1, &color);
  gl->glDeleteFramebuffers(1, &fbo);
  return covers;
}

}  // namespace

bool TkvGLLTextRender::SmoothingCoversMore() {
  // one renderer serves every context of the program
  static const bool covers = ProbeSmoothing();
  return covers;
}
