#include "graphics/objects/opengl/kv_oglscene.h"


#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_texture.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglview.h"
#include "platform/sysutils.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QScopedValueRollback>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const char* const KErrGLType = "Ошибка преобразования типа Rudoded в тип OpenGL - ";
const char* const KErrPrimitiveKind = "Ошибочный индекс примитива %1";
const char* const KErrNoIndices = "Отрисовка без индексов не поддерживается";
const char* const KErrNotTextMode = "OGL: Сцена не находится в режиме отображения текста";
const char* const KErrFontManager =
    "Для корректного вывода текста в OpenGL сценах требуется менеджер шрифтов %1.\r\nТекущий менеджер: %2";
const char* const KErrNotTexture = "Идентификатор текстуры не является текстурой OpenGL";
const char* const KErrClosed = "Закрыто";

// Smoothing pays off only for text this small on screen.
constexpr double SmoothTextPixels = 30;

GLenum GLTypeOf(qint32 type) {
  static const GLenum types[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_INT, GL_UNSIGNED_INT, GL_FLOAT, GL_DOUBLE};
  if (type < 0 || type > 5) throw Exception(QString::fromUtf8(KErrGLType) + QString::number(type));
  return types[type];
}

GLenum GLModeOf(qint32 kind) {
  if (kind < kvpPoints || kind > kvpPolygon) throw Exception(QString::fromUtf8(KErrPrimitiveKind).arg(kind));
  return GLenum(kind);  // the engine's kinds are OpenGL's modes
}

// The vertices each primitive of a mode takes, for the modes whose primitives stand alone
// (their draws join into one); 0 for the rest.
GLsizei PrimitiveSize(GLenum mode) {
  switch (mode) {
    case GL_POINTS: return 1;
    case GL_LINES: return 2;
    case GL_TRIANGLES: return 3;
    case GL_QUADS: return 4;
    default: return 0;
  }
}

// Fewer vertices than this draw nothing.
GLsizei MinimumVertices(GLenum mode) {
  switch (mode) {
    case GL_LINE_STRIP:
    case GL_LINE_LOOP: return 2;
    case GL_TRIANGLE_STRIP:
    case GL_TRIANGLE_FAN:
    case GL_POLYGON: return 3;
    case GL_QUAD_STRIP: return 4;
    default: return 1;
  }
}

// The parts of the draw state a primitive depends on beside blending and the depth test.
constexpr quint8 KUsesLines = 1;     // line width and stipple
constexpr quint8 KUsesPoints = 2;    // point size
constexpr quint8 KUsesPolygons = 4;  // polygon mode

quint8 StateUsedBy(GLenum mode, GLenum polygonMode) {
  switch (mode) {
    case GL_POINTS: return KUsesPoints;
    case GL_LINES:
    case GL_LINE_LOOP:
    case GL_LINE_STRIP: return KUsesLines;
    default:
      // polygons drawn as outlines or corners take the line or point state too
      return KUsesPolygons | (polygonMode == GL_FILL ? 0 : polygonMode == GL_POINT ? KUsesPoints : KUsesLines);
  }
}

// Gathered vertices sent at once beyond this many.
constexpr size_t KMaxGathered = size_t(1) << 20;

// Pixels beyond its vertices a primitive's rasterisation may reach, its pen aside.
constexpr double KFootprintMargin = 2;
// Window coordinates beyond this are taken at it (the planner clamps them to the frame).
constexpr double KFarPixels = 1e8;

using TMultiDrawArrays = void(QOPENGLF_APIENTRYP)(GLenum, const GLint*, const GLsizei*, GLsizei);

// glMultiDrawArrays of the current context (null where it has none).
TMultiDrawArrays MultiDrawArrays() {
  static QOpenGLContext* resolvedFor = nullptr;
  static TMultiDrawArrays function = nullptr;
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (context != resolvedFor) {
    resolvedFor = context;
    function = context ? reinterpret_cast<TMultiDrawArrays>(context->getProcAddress("glMultiDrawArrays")) : nullptr;
  }
  return function;
}

// Whether the triangle of these window positions may hold a pixel centre (any position
// unknown: it may): a centre within its bounds, with `tryCentres` within the triangle
// itself, each widened by more than GL's own transform (in floats) and its snapping to a
// sub-pixel grid may move a vertex. Trying the centres pays for glyphs, mostly slivers.
bool MayHoldCentre(const std::array<double, 2>& a, const std::array<double, 2>& b, const std::array<double, 2>& c,
                   bool tryCentres) {
  if (!std::isfinite(a[0] + a[1] + b[0] + b[1] + c[0] + c[1])) return true;
  const double lo[2] = {std::min({a[0], b[0], c[0]}), std::min({a[1], b[1], c[1]})};
  const double hi[2] = {std::max({a[0], b[0], c[0]}), std::max({a[1], b[1], c[1]})};
  const double slack = 1.0 / 32 + 1e-5 * std::max({std::fabs(lo[0]), std::fabs(lo[1]), std::fabs(hi[0]), std::fabs(hi[1])});
  // the centres k + 0.5 of the widened bounds
  const double x0 = std::ceil(lo[0] - 0.5 - slack), x1 = std::floor(hi[0] - 0.5 + slack);
  const double y0 = std::ceil(lo[1] - 0.5 - slack), y1 = std::floor(hi[1] - 0.5 + slack);
  if (x0 > x1 || y0 > y1) return false;
  if (!tryCentres) return true;
  // a few centres at most are tried one by one
  constexpr double KTried = 16;
  const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > KTried || area == 0) return true;
  // each edge's inward normal, its offset and the slack in its length: the distance of a
  // point inside the edge's side times that length
  double edges[3][4];
  const std::array<double, 2>* corners[3] = {&a, &b, &c};
  for (int e = 0; e < 3; ++e) {
    const std::array<double, 2>& p = *corners[e];
    const std::array<double, 2>& q = *corners[(e + 1) % 3];
    const double dx = q[0] - p[0], dy = q[1] - p[1];
    const double nx = area > 0 ? -dy : dy, ny = area > 0 ? dx : -dx;
    edges[e][0] = nx;
    edges[e][1] = ny;
    edges[e][2] = -(nx * p[0] + ny * p[1]);
    edges[e][3] = -slack * std::sqrt(dx * dx + dy * dy);
  }
  for (double y = y0 + 0.5; y <= y1 + 0.5; ++y)
    for (double x = x0 + 0.5; x <= x1 + 0.5; ++x) {
      bool within = true;
      for (const double* e : edges) within = within && e[0] * x + e[1] * y + e[2] >= e[3];
      if (within) return true;
    }
  return false;
}

// Matrices as GL keeps them: floats, each term of a sum added in GL's order.
using TGLFloatMatrix = std::array<GLfloat, 16>;

void TranslateAsGL(TGLFloatMatrix& m, GLfloat x, GLfloat y, GLfloat z) {
  for (size_t i = 0; i < 4; ++i) m[12 + i] = m[i] * x + m[4 + i] * y + m[8 + i] * z + m[12 + i];
}

void ScaleAsGL(TGLFloatMatrix& m, GLfloat x, GLfloat y, GLfloat z) {
  for (size_t i = 0; i < 4; ++i) {
    m[i] *= x;
    m[4 + i] *= y;
    m[8 + i] *= z;
  }
}

// Only a scale and a move in each axis, nothing taken into w: terms of a product with
// such a matrix are exact zeros, whatever order they are added in.
bool ScalesAndMoves(const GLfloat* m, bool zFree) {
  for (const int i : {1, 2, 3, 4, 6, 7, 11})
    if (m[i] != 0) return false;
  if (!zFree && (m[8] != 0 || m[9] != 0)) return false;
  return m[15] == 1 && std::all_of(m, m + 16, [](GLfloat v) { return std::isfinite(v); });
}

}  // namespace

// --- Construction

TkvOGLScene::TkvOGLScene(QObject* owner) : TkvScene(owner), FTextRender(std::make_unique<TkvGLLTextRender>()) {
  // the base made a plain view before this class existed: replace it with an OpenGL one
  delete GetOwnView();
  SetView(nullptr);
}

TkvOGLScene::~TkvOGLScene() { SetGLTarget(nullptr); }

// --- Target

void TkvOGLScene::SetGLTarget(IkvGLTarget* target) {
  if (target == FTarget) return;
  // what was gathered belongs to the old target's frame, which is gone with it
  FVertices.clear();
  FRunCount = 0;
  FKinds.clear();
  FMatrices.clear();
  FClipMatrices.clear();
  FClipSpace = -1;
  FInPrimitive = false;
  FTextGathered = false;
  ForgetGLState();
  FColorSent = false;
  ReleaseNames();
  FTarget = target;
  FStencilOn = false;
  FStencilRef = 0;
  if (target) UpdateView();
}

QOpenGLContext* TkvOGLScene::GetGLContext() const { return FTarget ? FTarget->GLContext() : nullptr; }

bool TkvOGLScene::MakeCurrent() {
  QOpenGLContext* context = GetGLContext();
  if (!context) return false;
  if (QOpenGLContext::currentContext() == context) return true;
  return FTarget->MakeGLCurrent();
}

QOpenGLExtraFunctions* TkvOGLScene::ExtraFunctions() const {
  QOpenGLContext* context = GetGLContext();
  return context ? context->extraFunctions() : nullptr;
}

void TkvOGLScene::ReleaseNames() {
  if (!FHitFbo && !FHitColor && !FHitDepth && !FVertexBuffer && !FIndexBuffer) return;
  TkvGLCurrent current(this);
  for (GLuint* name : {&FVertexBuffer, &FIndexBuffer}) {
    if (!*name) continue;
    if (current.IsActive()) QOpenGLContext::currentContext()->functions()->glDeleteBuffers(1, name);
    --KvGLNameCounts().Buffers;
    *name = 0;
  }
  if (!FHitFbo && !FHitColor && !FHitDepth) return;
  if (current.IsActive()) DeleteHitFramebuffer();
  // without a context the names went with it; they are not counted any longer either
  if (FHitFbo) --KvGLNameCounts().Framebuffers;
  if (FHitColor) --KvGLNameCounts().Renderbuffers;
  if (FHitDepth) --KvGLNameCounts().Renderbuffers;
  FHitFbo = FHitColor = FHitDepth = 0;
  FHitSize = QSize();
}

// --- Slots

TkvSceneView* TkvOGLScene::CreateView() { return new TkvOglViewXY(this); }

void TkvOGLScene::CreateContext() {
  // the target carries the context: a new surface only needs the projection again
  if (IsDestroying()) SetGLTarget(nullptr);
}

void TkvOGLScene::Paint() {
  TkvGLCurrent current(this);
  if (!current.IsActive()) return;
  // whatever drew in this context last may have left any state behind
  ForgetGLState();
  FColorSent = false;
  FDirect = false;
  ResetClip();
  Clear();
  TkvSceneView* view = GetView();
  if (view) {
    // the widget's compositing may have touched the viewport since the view was set
    view->UpdateProjection();
    view->BeforePaint();
    view->BeforeDraw();
    ForgetGLState();
  }
  TkvScene::Paint();
  Barrier();
  EndDirect();
  if (view) view->AfterDraw();
  Barrier();
  DoAfterPaint();
  Barrier();
  // what this frame's texts did not use again goes
  FTextCornersBefore = std::move(FTextCorners);
  FTextCorners.clear();
}

// --- Gathered drawing

bool TkvOGLScene::DrawsDirect() const { return !FBatching || FDirect || (FTextRender->TextMode > 0 && !FTextGathered); }

void TkvOGLScene::SetBatching(bool on) {
  Barrier();
  FBatching = on;
}

void TkvOGLScene::BeginDirectGL() {
  Barrier();
  FDirect = true;
}

void TkvOGLScene::EndDirect() {
  if (!FDirect) return;
  // the object's own GL calls may have changed anything, the colour too
  FDirect = false;
  ForgetGLState();
  glGetFloatv(GL_CURRENT_COLOR, FColorF);
  for (int i = 0; i < 4; ++i) FColor[i] = quint8(std::lround(std::clamp(FColorF[i], 0.0F, 1.0F) * 255.0F));
  FColorSent = true;
}

void TkvOGLScene::CanDrawObject(TkvGraphicObject* object, bool& allow) {
  EndDirect();
  TkvScene::CanDrawObject(object, allow);
}

void KvOGLDirect(TkvScene* scene) {
  if (auto* gl = dynamic_cast<TkvOGLScene*>(scene)) gl->BeginDirectGL();
}

void TkvOGLScene::ForgetGLState() {
  FStateKnown = false;
  FViewKnown = false;
  FMatrix = -1;
}

void TkvOGLScene::KnowState() {
  if (FStateKnown) return;
  TGLDrawState& s = FApplied;
  if (!glIsEnabled(GL_BLEND))
    s.Blend = 0;
  else
    s.Blend = 2;
  s.Stipple = glIsEnabled(GL_LINE_STIPPLE);
  s.Depth = glIsEnabled(GL_DEPTH_TEST);
  GLint modes[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, modes);
  // front and back apart: any mode the scene sets differs
  s.PolygonMode = modes[0] == modes[1] ? GLenum(modes[0]) : 0;
  GLint pattern = 0xFFFF, factor = 1;
  glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
  glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &factor);
  s.Pattern = quint16(pattern);
  s.Factor = factor;
  glGetFloatv(GL_LINE_WIDTH, &s.LineWidth);
  glGetFloatv(GL_POINT_SIZE, &s.PointSize);
  GLint sampleBuffers = 0;
  glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  FCentresSampled = !glIsEnabled(GL_POLYGON_SMOOTH) && !(sampleBuffers > 0 && glIsEnabled(GL_MULTISAMPLE));
  s.TextSmooth = false;
  FTextGatherableKnown = false;
  FWanted = FApplied;
  FStateKnown = true;
}

void TkvOGLScene::ApplyState(const TGLDrawState& state) {
  TGLDrawState& a = FApplied;
  if (state.TextSmooth != a.TextSmooth) {
    TkvGLLTextRender::ApplySmoothing(state.TextSmooth);
    // smoothing blends its own way and leaves blending off
    a.Blend = 0;
  }
  if (state.Blend != a.Blend && !state.TextSmooth) {
    if (state.Blend == 0) {
      glDisable(GL_BLEND);
    } else if (state.Blend == 1) {
      glEnable(GL_BLEND);
      // the frame's alpha stays opaque: it is composed into the window and read back with it
      QOpenGLContext::currentContext()->functions()->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    } else {
      glEnable(GL_BLEND);
    }
  }
  if (state.Pattern != a.Pattern || state.Factor != a.Factor) glLineStipple(state.Factor, state.Pattern);
  if (state.Stipple != a.Stipple) {
    if (state.Stipple)
      glEnable(GL_LINE_STIPPLE);
    else
      glDisable(GL_LINE_STIPPLE);
  }
  if (state.LineWidth != a.LineWidth) glLineWidth(state.LineWidth);
  if (state.PointSize != a.PointSize) glPointSize(state.PointSize);
  if (state.Depth != a.Depth) {
    if (state.Depth)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
  }
  if (state.PolygonMode != a.PolygonMode && state.PolygonMode != 0) glPolygonMode(GL_FRONT_AND_BACK, state.PolygonMode);
  a = state;
}

template <class TSet>
bool TkvOGLScene::Want(TSet set) {
  LeaveGatheredText();
  if (DrawsDirect()) {
    // sent at once by the caller, and GL may differ from what was known
    ForgetGLState();
    return false;
  }
  KnowState();
  set(FWanted);
  return true;
}

void TkvOGLScene::SendColor() {
  glColor4ubv(FColor);
  FColorSent = true;
}

void TkvOGLScene::Barrier() {
  LeaveGatheredText();
  FlushBatch();
  if (FStateKnown) ApplyState(FWanted);
  if (!FColorSent) SendColor();
}

void TkvOGLScene::KnowMatrix() {
  if (!FViewKnown) {
    GLint viewport[4] = {};
    GLfloat projection[16] = {};
    GLint mode = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    if (std::memcmp(viewport, FViewport, sizeof viewport) != 0 || std::memcmp(projection, FProjection, sizeof projection) != 0) {
      // what was gathered was placed on the old frame, and the matrices kept project through the old projection
      FlushBatch();
      FMatrices.clear();
      FClipMatrices.clear();
      FMatrix = -1;
    }
    std::memcpy(FViewport, viewport, sizeof viewport);
    std::memcpy(FProjection, projection, sizeof projection);
    FModelviewMode = mode == GL_MODELVIEW;
    FViewKnown = true;
  }
  if (FMatrix >= 0) return;
  TMatrix m;
  glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
  // a drawing mostly comes back to the matrix it began with, or stays with the last one
  const qint32 last = qint32(FMatrices.size()) - 1;
  if (last >= 0 && last != FClipSpace && FMatrices.back() == m) {
    FMatrix = last;
    return;
  }
  if (last >= 0 && FClipSpace != 0 && FMatrices.front() == m) {
    FMatrix = 0;
    return;
  }
  FMatrix = AddMatrix(m);
}

qint32 TkvOGLScene::AddMatrix(const TMatrix& m) {
  std::array<double, 16> clip;
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double v = 0;
      for (int k = 0; k < 4; ++k) v += double(FProjection[k * 4 + row]) * double(m[size_t(col * 4 + k)]);
      clip[size_t(col * 4 + row)] = v;
    }
  FMatrices.push_back(m);
  FClipMatrices.push_back(clip);
  return qint32(FMatrices.size()) - 1;
}

void TkvOGLScene::BeforeMatrixChange() {
  LeaveGatheredText();
  if (!FViewKnown || !FModelviewMode) {
    // another matrix than the modelview may change: what is gathered goes with the old one
    FlushBatch();
    FViewKnown = false;
  }
  FMatrix = -1;
}

bool TkvOGLScene::Footprint(GLint first, GLsizei count, const TGLDrawState& state, quint8 uses,
                            TkvGLPixelRect& rect) const {
  float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const TGatheredVertex* v = FVertices.data() + first, *end = v + count; v != end; ++v)
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], v->Position[i]);
      hi[i] = std::max(hi[i], v->Position[i]);
    }
  const double* c = FClipMatrices[size_t(FMatrix)].data();
  double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
  const int corners = lo[2] == hi[2] ? 4 : 8;
  for (int corner = 0; corner < corners; ++corner) {
    const double x = corner & 1 ? hi[0] : lo[0], y = corner & 2 ? hi[1] : lo[1], z = corner & 4 ? hi[2] : lo[2];
    const double w = c[3] * x + c[7] * y + c[11] * z + c[15];
    // behind the eye a clipped primitive may reach anywhere
    if (!(w > 1e-9)) return false;
    const double wx = (c[0] * x + c[4] * y + c[8] * z + c[12]) / w, wy = (c[1] * x + c[5] * y + c[9] * z + c[13]) / w;
    x0 = std::min(x0, wx), x1 = std::max(x1, wx);
    y0 = std::min(y0, wy), y1 = std::max(y1, wy);
  }
  double margin = KFootprintMargin;
  if (uses & KUsesLines) margin += state.LineWidth / 2;
  if (uses & KUsesPoints) margin = std::max(margin, KFootprintMargin + state.PointSize / 2);
  const double sx = FViewport[2] / 2.0, sy = FViewport[3] / 2.0;
  const auto pixel = [](double v) { return int(std::clamp(v, -KFarPixels, KFarPixels)); };
  x0 = std::floor((x0 + 1) * sx - margin), x1 = std::ceil((x1 + 1) * sx + margin);
  y0 = std::floor((y0 + 1) * sy - margin), y1 = std::ceil((y1 + 1) * sy + margin);
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return false;
  rect = {pixel(x0), pixel(y0), pixel(x1), pixel(y1)};
  return true;
}

bool TkvOGLScene::CentresOnly(const TGLDrawState& state) const {
  return state.PolygonMode == GL_FILL && FCentresSampled && (!state.TextSmooth || !TkvGLLTextRender::SmoothingCoversMore());
}

void TkvOGLScene::PlacePrimitive(GLenum mode, GLint first, GLsizei count, bool culled, const std::vector<GLuint>* given) {
  const TGLDrawState& state = FPrimitiveState;
  const quint8 uses = StateUsedBy(mode, state.PolygonMode);
  // The type the primitive is drawn as within its run: strips and loops turn into lines
  // and triangles where that rasterises the same (a stipple runs on along a strip; an
  // outlined fan would show its inner edges).
  GLenum as = 0;
  if (mode == GL_POINTS || mode == GL_LINES || mode == GL_TRIANGLES)
    as = mode;
  else if ((mode == GL_LINE_STRIP || mode == GL_LINE_LOOP) && !state.Stipple)
    as = GL_LINES;
  else if ((mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN) && state.PolygonMode == GL_FILL)
    as = GL_TRIANGLES;
  // the parts of the state the primitive does not use take no part in its kind
  TRunKind kind{state, as};
  if (!(uses & KUsesLines)) {
    kind.State.LineWidth = 1;
    kind.State.Stipple = false;
    kind.State.Pattern = 0xFFFF;
    kind.State.Factor = 1;
  }
  if (!(uses & KUsesPoints)) kind.State.PointSize = 1;
  if (!(uses & KUsesPolygons)) kind.State.PolygonMode = GL_FILL;
  const auto known = std::find(FKinds.begin(), FKinds.end(), kind);
  const int kindIndex = int(known - FKinds.begin());
  if (known == FKinds.end()) FKinds.push_back(kind);
  // Filled triangles light only the pixels whose centres they hold: those holding none are
  // left out, and a primitive of none such draws nothing at all.
  const bool covering = !culled && as == GL_TRIANGLES && CentresOnly(state);
  if (covering) {
    if (!KeepCoveringTriangles(mode, first, count)) {
      FVertices.resize(size_t(first));
      return;
    }
    count = CompactCovering(first, count);
  }
  if (FRunCount == 0) FPlanner.Begin(FViewport[2], FViewport[3]);
  TkvGLPixelRect rect;
  const int run = FPlanner.Place(kindIndex, Footprint(first, count, state, uses, rect) ? &rect : nullptr);
  if (run == FRunCount) {
    if (size_t(run) == FRuns.size()) FRuns.emplace_back();
    TGatheredRun& fresh = FRuns[size_t(run)];
    fresh.Indices.clear();
    fresh.Parts.clear();
    fresh.Draws.clear();
    ++FRunCount;
  }
  TGatheredRun& target = FRuns[size_t(run)];
  if (as == 0) {
    target.Draws.push_back({mode, first, count, FMatrix});
    return;
  }
  std::vector<GLuint>& kept = target.Indices;
  const GLuint base = GLuint(first), last = GLuint(first + count - 1);
  if (target.Parts.empty() || target.Parts.back().Matrix != FMatrix)
    target.Parts.push_back({FMatrix, GLsizei(kept.size()), base, last});
  TMatrixPart& part = target.Parts.back();
  part.Min = std::min(part.Min, base);
  part.Max = std::max(part.Max, last);
  if (given)
    kept.insert(kept.end(), given->begin(), given->end());
  else if (covering)
    kept.insert(kept.end(), FCovering.begin(), FCovering.end());
  else
    AppendIndices(mode, as, base, last, kept);
}

void TkvOGLScene::AppendIndices(GLenum mode, GLenum as, GLuint base, GLuint last, std::vector<GLuint>& indices) {
  if (as == mode) {
    for (GLuint i = base; i <= last; ++i) indices.push_back(i);
  } else if (mode == GL_LINE_STRIP || mode == GL_LINE_LOOP) {
    for (GLuint i = base; i < last; ++i) indices.insert(indices.end(), {i, i + 1});
    if (mode == GL_LINE_LOOP) indices.insert(indices.end(), {last, base});
  } else if (mode == GL_TRIANGLE_FAN) {
    for (GLuint i = base + 1; i < last; ++i) indices.insert(indices.end(), {base, i, i + 1});
  } else {
    // a strip's every other triangle turned, as GL winds it
    for (GLuint i = base; i + 2 <= last; ++i) {
      if ((i - base) % 2 == 0)
        indices.insert(indices.end(), {i, i + 1, i + 2});
      else
        indices.insert(indices.end(), {i + 1, i, i + 2});
    }
  }
}

bool TkvOGLScene::KeepCoveringTriangles(GLenum mode, GLint first, GLsizei count) {
  // Window positions as the viewport has them, pixel centres at .5; NaN where the vertex
  // may be clipped (at or behind the eye), which keeps its triangles.
  const double* c = FClipMatrices[size_t(FMatrix)].data();
  const double sx = FViewport[2] / 2.0, sy = FViewport[3] / 2.0;
  FWindow.resize(size_t(count));
  for (GLsizei i = 0; i < count; ++i) {
    const GLfloat* p = FVertices[size_t(first + i)].Position;
    const double x = p[0], y = p[1], z = p[2];
    const double w = c[3] * x + c[7] * y + c[11] * z + c[15];
    std::array<double, 2>& at = FWindow[size_t(i)];
    if (!(w > 1e-9)) {
      at = {NAN, NAN};
      continue;
    }
    at = {((c[0] * x + c[4] * y + c[8] * z + c[12]) / w + 1) * sx, ((c[1] * x + c[5] * y + c[9] * z + c[13]) / w + 1) * sy};
  }
  FCovering.clear();
  AppendIndices(mode, GL_TRIANGLES, GLuint(first), GLuint(first + count - 1), FCovering);
  size_t kept = 0;
  for (size_t t = 0; t + 2 < FCovering.size(); t += 3) {
    const std::array<double, 2>& a = FWindow[FCovering[t] - GLuint(first)];
    const std::array<double, 2>& b = FWindow[FCovering[t + 1] - GLuint(first)];
    const std::array<double, 2>& d = FWindow[FCovering[t + 2] - GLuint(first)];
    if (!MayHoldCentre(a, b, d, false)) continue;
    for (int k = 0; k < 3; ++k) FCovering[kept++] = FCovering[t + size_t(k)];
  }
  FCovering.resize(kept);
  return kept > 0;
}

GLsizei TkvOGLScene::CompactCovering(GLint first, GLsizei count) {
  // Copies of the kept triangles' vertices, no more of them than the primitive has: the
  // vertices of the left-out triangles are neither sent nor fetched. The primitive's
  // vertices end the gathered ones, so the copies take their place.
  if (FCovering.size() >= size_t(count)) return count;
  FCompacted.clear();
  for (const GLuint index : FCovering) FCompacted.push_back(FVertices[index]);
  std::copy(FCompacted.begin(), FCompacted.end(), FVertices.begin() + first);
  FVertices.resize(size_t(first) + FCompacted.size());
  for (size_t i = 0; i < FCovering.size(); ++i) FCovering[i] = GLuint(first) + GLuint(i);
  return GLsizei(FCompacted.size());
}

bool TkvOGLScene::UploadGathered() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return false;
  QOpenGLFunctions* gl = context->functions();
  FIndices.clear();
  for (int r = 0; r < FRunCount; ++r) {
    TGatheredRun& run = FRuns[size_t(r)];
    run.IndexBase = FIndices.size();
    FIndices.insert(FIndices.end(), run.Indices.begin(), run.Indices.end());
  }
  const auto upload = [gl](GLenum target, GLuint& name, const void* data, size_t bytes) {
    if (!name) {
      gl->glGenBuffers(1, &name);
      if (!name) return false;
      ++KvGLNameCounts().Buffers;
    }
    gl->glBindBuffer(target, name);
    // A new store every time: writing into the one the last draws still read from waits
    // until they are rasterised, which a frame of many texts (a flush each) pays for each.
    gl->glBufferData(target, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
    return true;
  };
  if (upload(GL_ARRAY_BUFFER, FVertexBuffer, FVertices.data(), FVertices.size() * sizeof(TGatheredVertex)) &&
      upload(GL_ELEMENT_ARRAY_BUFFER, FIndexBuffer, FIndices.data(), FIndices.size() * sizeof(GLuint)))
    return true;
  // drawn from the arrays themselves: no buffer may stay bound
  gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
  gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return false;
}

void TkvOGLScene::DrawRuns(bool buffered) {
  // from a bound buffer the pointers are offsets into it (no arithmetic on a null pointer)
  const std::uintptr_t vertices = buffered ? 0 : reinterpret_cast<std::uintptr_t>(FVertices.data());
  const std::uintptr_t indices = buffered ? 0 : reinterpret_cast<std::uintptr_t>(FIndices.data());
  const auto at = [](std::uintptr_t base, size_t offset) { return reinterpret_cast<const void*>(base + offset); };
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(TGatheredVertex), at(vertices, offsetof(TGatheredVertex, Position)));
  glColorPointer(4, GL_FLOAT, sizeof(TGatheredVertex), at(vertices, offsetof(TGatheredVertex, Color)));
  // the modelview GL has now; primitives given under another have theirs loaded meanwhile
  const qint32 current = FMatrix;
  qint32 loaded = current;
  TMatrix now{};
  bool nowRead = false;
  // the gathered glyphs are in clip space: both matrices identities while they draw
  const auto project = [this](bool clipSpace) {
    glMatrixMode(GL_PROJECTION);
    if (clipSpace)
      glLoadIdentity();
    else
      glLoadMatrixf(FProjection);
    glMatrixMode(GL_MODELVIEW);
  };
  const auto load = [&](qint32 matrix) {
    if (matrix == loaded) return;
    if (!nowRead && current < 0) {
      glGetFloatv(GL_MODELVIEW_MATRIX, now.data());
      nowRead = true;
    }
    if ((matrix == FClipSpace) != (loaded == FClipSpace)) project(matrix == FClipSpace);
    glLoadMatrixf(FMatrices[size_t(matrix)].data());
    loaded = matrix;
  };
  const TMultiDrawArrays multiDraw = MultiDrawArrays();
  for (int r = 0; r < FRunCount; ++r) {
    const TGatheredRun& run = FRuns[size_t(r)];
    const TRunKind& kind = FKinds[size_t(FPlanner.RunKind(r))];
    ApplyState(kind.State);
    for (size_t p = 0; p < run.Parts.size(); ++p) {
      const TMatrixPart& part = run.Parts[p];
      const GLsizei end = p + 1 < run.Parts.size() ? run.Parts[p + 1].First : GLsizei(run.Indices.size());
      load(part.Matrix);
      glDrawRangeElements(kind.Mode, part.Min, part.Max, end - part.First, GL_UNSIGNED_INT,
                          at(indices, (run.IndexBase + size_t(part.First)) * sizeof(GLuint)));
      ++FBatchDraws;
    }
    const std::vector<TGatheredDraw>& draws = run.Draws;
    for (size_t i = 0; i < draws.size();) {
      size_t j = i + 1;
      while (j < draws.size() && draws[j].Mode == draws[i].Mode && draws[j].Matrix == draws[i].Matrix) ++j;
      load(draws[i].Matrix);
      if (j - i > 1 && multiDraw) {
        FFirsts.clear();
        FCounts.clear();
        for (size_t k = i; k < j; ++k) {
          FFirsts.push_back(draws[k].First);
          FCounts.push_back(draws[k].Count);
        }
        multiDraw(draws[i].Mode, FFirsts.data(), FCounts.data(), GLsizei(j - i));
        ++FBatchDraws;
      } else {
        for (size_t k = i; k < j; ++k) glDrawArrays(draws[k].Mode, draws[k].First, draws[k].Count);
        FBatchDraws += qint64(j - i);
      }
      i = j;
    }
  }
  if (loaded != current) {
    if (loaded == FClipSpace) project(false);
    glLoadMatrixf(current >= 0 ? FMatrices[size_t(current)].data() : now.data());
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

void TkvOGLScene::FlushBatch() {
  if (FRunCount > 0) {
    FBatchVertices += qint64(FVertices.size());
    const bool buffered = UploadGathered();
    DrawRuns(buffered);
    if (buffered) {
      QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
      gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
      gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // the colour array leaves the current colour undefined
    FColorSent = false;
  }
  FRunCount = 0;
  FVertices.clear();
  FKinds.clear();
  FClipSpace = -1;
  // the matrix GL has now stays the one to come back to
  if (FMatrix >= 0 && !FMatrices.empty()) {
    const TMatrix now = FMatrices[size_t(FMatrix)];
    const std::array<double, 16> clip = FClipMatrices[size_t(FMatrix)];
    FMatrices.assign(1, now);
    FClipMatrices.assign(1, clip);
    FMatrix = 0;
  } else {
    FMatrices.clear();
    FClipMatrices.clear();
    FMatrix = -1;
  }
}

void TkvOGLScene::GatherVertex(double x, double y, double z) {
  FVertices.push_back({{GLfloat(x), GLfloat(y), GLfloat(z)}, {FColorF[0], FColorF[1], FColorF[2], FColorF[3]}});
}

void TkvOGLScene::GatherCorner(const std::array<GLfloat, 3>& p) {
  FVertices.push_back({{p[0], p[1], p[2]}, {FColorF[0], FColorF[1], FColorF[2], FColorF[3]}});
}

void TkvOGLScene::KeepTextCorners(size_t from) {
  for (size_t i = from; i < FVertices.size(); ++i) {
    const GLfloat* p = FVertices[i].Position;
    FTextMade->Corners.push_back({p[0], p[1], p[2]});
  }
}

void TkvOGLScene::Clear() {
  LeaveGatheredText();
  FlushBatch();
  // opaque: the widget's frame is composed into the window with its alpha
  if (GetMonochrome()) {
    glClearColor(0, 0, 0, 1);
  } else {
    const quint32 c = GetBackgroundColor();
    glClearColor(GLfloat(c & 0xFF) / 255.0f, GLfloat((c >> 8) & 0xFF) / 255.0f, GLfloat((c >> 16) & 0xFF) / 255.0f, 1);
  }
  glClearStencil(0);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  FStencilRef = 0;
}

QSize TkvOGLScene::GLViewportSize() const {
  const QSize view{int(GetWidth()), int(GetHeight())};
  if (FHitActive || FHitSizing || !FTarget) return view;
  const QSize frame = FTarget->GLFrameSize();
  return frame.isEmpty() ? view : frame;
}

QPointF TkvOGLScene::GLPixelScale(const int* viewport) const {
  const double w = GetWidth(), h = GetHeight();
  return {w > 0 ? viewport[2] / w : 1.0, h > 0 ? viewport[3] / h : 1.0};
}

void TkvOGLScene::ScreenToScene(TPoint3* const* points, int count) {
  if (!points || count <= 0) return;
  TkvGLCurrent current(this);
  if (!current.IsActive()) {
    TkvScene::ScreenToScene(points, count);
    return;
  }
  // the depth read is of everything drawn so far
  Barrier();
  GLdouble model[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  // the depth comes from the shown frame, also while a hit test has its scratch bound
  QOpenGLExtraFunctions* gl = ExtraFunctions();
  GLint readBinding = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readBinding);
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, FTarget->GLFramebuffer());
  const QSize frame = FTarget->GLFrameSize();
  // points come in view pixels, the viewport is in device pixels
  const QPointF scale = GLPixelScale(viewport);
  for (int i = 0; i < count; ++i) {
    TPoint3* p = points[i];
    if (!p) continue;
    const double wx = p->X * scale.x(), wy = viewport[3] - p->Y * scale.y();
    GLfloat depth = 0;
    const int px = int(wx), py = int(wy) - 1 < 0 ? 0 : int(wy) - 1;
    if (px >= 0 && px < frame.width() && py < frame.height()) glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    GLdouble x = 0, y = 0, z = 0;
    if (gluUnProject(wx, wy, depth, model, projection, viewport, &x, &y, &z) != GL_TRUE) continue;
    p->X = x;
    p->Y = y;
    if (GetDimensionMode() != 1) p->Z = z;
  }
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBinding));
}

void TkvOGLScene::SceneToScreen(const TPoint3* point, QPoint& windowPoint) {
  if (!point) return;
  LeaveGatheredText();
  TkvGLCurrent current(this);
  if (!current.IsActive()) {
    // the plan's own conversion, as the base converts back
    windowPoint = QPoint(int((point->X - GetVisibleMin().X) * GetPixelsPerUnitX()),
                         int(GetHeight() - (point->Y - GetVisibleMin().Y) * GetPixelsPerUnitY()));
    return;
  }
  GLdouble model[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLdouble x = 0, y = 0, z = 0;
  gluProject(point->X, point->Y, point->Z, model, projection, viewport, &x, &y, &z);
  const QPointF scale = GLPixelScale(viewport);
  windowPoint = QPoint(int(x / scale.x()), int((viewport[3] - y) / scale.y()));
}

// --- Hit tests

bool TkvOGLScene::PrepareHitFramebuffer(const QSize& size) {
  QOpenGLExtraFunctions* gl = ExtraFunctions();
  if (!gl) return false;
  if (FHitFbo && FHitSize != size) DeleteHitFramebuffer();
  if (!FHitFbo) {
    gl->glGenFramebuffers(1, &FHitFbo);
    ++KvGLNameCounts().Framebuffers;
    gl->glGenRenderbuffers(1, &FHitColor);
    gl->glGenRenderbuffers(1, &FHitDepth);
    KvGLNameCounts().Renderbuffers += 2;
    gl->glBindRenderbuffer(GL_RENDERBUFFER, FHitColor);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.width(), size.height());
    gl->glBindRenderbuffer(GL_RENDERBUFFER, FHitDepth);
    gl->glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.width(), size.height());
    gl->glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, FHitFbo);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, FHitColor);
    gl->glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, FHitDepth);
    FHitSize = size;
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      DeleteHitFramebuffer();
      gl->glBindFramebuffer(GL_FRAMEBUFFER, FTarget->GLFramebuffer());
      return false;
    }
  }
  gl->glBindFramebuffer(GL_FRAMEBUFFER, FHitFbo);
  return true;
}

void TkvOGLScene::DeleteHitFramebuffer() {
  QOpenGLExtraFunctions* gl = ExtraFunctions();
  if (FHitFbo) {
    gl->glDeleteFramebuffers(1, &FHitFbo);
    --KvGLNameCounts().Framebuffers;
  }
  const GLuint buffers[2] = {FHitColor, FHitDepth};
  for (GLuint name : buffers)
    if (name) {
      gl->glDeleteRenderbuffers(1, &name);
      --KvGLNameCounts().Renderbuffers;
    }
  FHitFbo = FHitColor = FHitDepth = 0;
  FHitSize = QSize();
}

bool TkvOGLScene::BeginHitTest(int x, int y, QByteArray& buffer, int width, int height) {
  if (FHitActive || !FTarget || width < 0 || height < 0) return false;
  const QSize size{int(GetWidth()), int(GetHeight())};
  if (size.isEmpty()) return false;
  auto current = std::make_unique<TkvGLCurrent>(this);
  if (!current->IsActive()) return false;
  // what the shown frame gathered goes there, not into the scratch
  Barrier();
  if (!PrepareHitFramebuffer(size)) return false;
  glViewport(0, 0, size.width(), size.height());
  if (TkvSceneView* view = GetView()) {
    // the scratch has the view's size, whatever the shown frame's scale
    const QScopedValueRollback<bool> sizing(FHitSizing, true);
    view->UpdateProjection();
    view->BeforePaint();
  }
  ForgetGLState();
  glDisable(GL_BLEND);
  ResetClip();
  Clear();
  FHit = {x, size.height() - y, width, height};
  glGetDoublev(GL_MODELVIEW_MATRIX, FHitModel);
  glGetDoublev(GL_PROJECTION_MATRIX, FHitProjection);
  glGetIntegerv(GL_VIEWPORT, FHitViewport);
  FHitOrtho = FHitProjection[3] == 0 && FHitProjection[7] == 0 && FHitProjection[11] == 0 && FHitProjection[15] == 1;
  {
    // projection x modelview, column by column
    double c[16];
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row) {
        double v = 0;
        for (int k = 0; k < 4; ++k) v += FHitProjection[k * 4 + row] * FHitModel[col * 4 + k];
        c[col * 4 + row] = v;
      }
    FHitPlan = FHitOrtho && c[3] == 0 && c[7] == 0 && c[11] == 0 && c[15] == 1 && c[4] == 0 && c[8] == 0 && c[1] == 0 &&
               c[9] == 0 && c[0] != 0 && c[5] != 0;
    FHitX[0] = FHitViewport[2] * c[0] / 2;
    FHitX[1] = FHitViewport[0] + FHitViewport[2] * (c[12] + 1) / 2;
    FHitY[0] = FHitViewport[3] * c[5] / 2;
    FHitY[1] = FHitViewport[1] + FHitViewport[3] * (c[13] + 1) / 2;
  }
  buffer = QByteArray(qsizetype(width + 1) * (height + 1) * 3, '\0');
  FHitCurrent = std::move(current);
  FHitActive = true;
  return true;
}

bool TkvOGLScene::MissesPick(TkvGraphicObject* object) const {
  // Pens and line weights stay within this many pixels of a line.
  constexpr double kPenMargin = 16;
  const double overhang = object->GetDrawOverhang();
  if (!FHitOrtho || overhang < 0 || object->GetChildCount() > 0) return false;
  // the bounds are in the root's frame; the object is drawn without its parents' transforms
  for (const TkvGraphicObject* p = object->GetParent(); p; p = p->GetParent())
    if (p->GetTransformFlags() != 0) return false;
  const TkvBounds& bounds = object->GetBounds();
  if (bounds.Empty) return false;
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  if (FHitPlan) {
    for (double x : {bounds.Min.X - overhang, bounds.Max.X + overhang}) {
      lo[0] = std::min(lo[0], FHitX[0] * x + FHitX[1]);
      hi[0] = std::max(hi[0], FHitX[0] * x + FHitX[1]);
    }
    for (double y : {bounds.Min.Y - overhang, bounds.Max.Y + overhang}) {
      lo[1] = std::min(lo[1], FHitY[0] * y + FHitY[1]);
      hi[1] = std::max(hi[1], FHitY[0] * y + FHitY[1]);
    }
  }
  for (int corner = 0; corner < 8 && !FHitPlan; ++corner) {
    const double x = (corner & 1 ? bounds.Max.X + overhang : bounds.Min.X - overhang);
    const double y = (corner & 2 ? bounds.Max.Y + overhang : bounds.Min.Y - overhang);
    const double z = (corner & 4 ? bounds.Max.Z : bounds.Min.Z);
    double wx, wy, wz;
    if (gluProject(x, y, z, FHitModel, FHitProjection, FHitViewport, &wx, &wy, &wz) != GL_TRUE) return false;
    lo[0] = std::min(lo[0], wx), lo[1] = std::min(lo[1], wy);
    hi[0] = std::max(hi[0], wx), hi[1] = std::max(hi[1], wy);
  }
  // the pick rectangle: GL columns FHit.X .. X + Width + 1, rows FHit.Y - Height - 1 .. Y
  return hi[0] + kPenMargin < FHit.X || lo[0] - kPenMargin > FHit.X + FHit.Width + 1 ||
         hi[1] + kPenMargin < FHit.Y - FHit.Height - 1 || lo[1] - kPenMargin > FHit.Y;
}

bool TkvOGLScene::HitTestObject(QByteArray& buffer, TkvGraphicObject* object) {
  if (!FHitActive || !object) return false;
  // a read-back per object is what a pick of a large drawing costs: skip the far ones
  if (MissesPick(object)) return false;
  DrawTree(object);
  Barrier();
  // the pick rectangle runs downwards in the window from (x, y): GL rows below FHit.Y
  const int w = FHit.Width + 1, h = FHit.Height + 1;
  const int x0 = std::max(FHit.X, 0), x1 = std::min(FHit.X + w, FHitSize.width());
  const int y0 = std::max(FHit.Y - h, 0), y1 = std::min(FHit.Y, FHitSize.height());
  if (buffer.size() < qsizetype(w) * h * 3) buffer = QByteArray(qsizetype(w) * h * 3, '\0');
  if (x0 >= x1 || y0 >= y1) return false;
  std::vector<quint8> block(size_t(x1 - x0) * size_t(y1 - y0) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x0, y0, x1 - x0, y1 - y0, GL_RGB, GL_UNSIGNED_BYTE, block.data());
  bool hit = false;
  const size_t row = size_t(x1 - x0) * 3;
  for (int r = 0; r < y1 - y0; ++r) {
    const quint8* source = block.data() + size_t(r) * row;
    char* target = buffer.data() + (size_t(y0 + r - (FHit.Y - h)) * size_t(w) + size_t(x0 - FHit.X)) * 3;
    std::memcpy(target, source, row);
    if (!hit) hit = std::any_of(source, source + row, [](quint8 b) { return b != 0; });
  }
  return hit;
}

void TkvOGLScene::EndHitTest(QByteArray& buffer) {
  buffer.clear();
  if (!FHitActive) return;
  Barrier();
  FHitActive = false;
  if (QOpenGLExtraFunctions* gl = ExtraFunctions()) gl->glBindFramebuffer(GL_FRAMEBUFFER, FTarget->GLFramebuffer());
  const QSize frame = FTarget->GLFrameSize();
  glViewport(0, 0, frame.width(), frame.height());
  FHitCurrent.reset();
}

// --- Fonts and text

TkvFontManager* TkvOGLScene::GetFontManager() {
  TkvFontManager* installed = nullptr;
  try {
    installed = TkvScene::GetFontManager();
  } catch (const Exception&) {
    installed = nullptr;  // none installed: named in the message below
  }
  return TkvOGLFontManager::Require(installed);
}

bool TkvOGLScene::CanGatherText() {
  if (DrawsDirect() || FInPrimitive) return false;
  KnowState();
  if (!FTextGatherableKnown) {
    // read once a text asks, before any text's smoothing went to GL since the state was read
    GLint shading = 0, program = 0, planes = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shading);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    FTextGatherable = shading == GL_SMOOTH && program == 0;
    for (const GLenum cap : {GL_LIGHTING, GL_FOG, GL_TEXTURE_2D, GL_POLYGON_SMOOTH, GL_LINE_SMOOTH, GL_ALPHA_TEST})
      FTextGatherable = FTextGatherable && !glIsEnabled(cap);
    for (GLint i = 0; i < planes && FTextGatherable; ++i) FTextGatherable = !glIsEnabled(GLenum(GL_CLIP_PLANE0 + i));
    FTextGatherableKnown = true;
  }
  if (!FTextGatherable) return false;
  KnowMatrix();
  return FModelviewMode;
}

void TkvOGLScene::TurnGatheredText(const TPoint3& angles) {
  if (angles.X == 0 && angles.Y == 0 && angles.Z == 0) return;
  // GL's own rotation (its sines rounded its way), read back; GL keeps its modelview
  glPushMatrix();
  glLoadMatrixf(FTextMatrix.data());
  if (angles.X != 0) glRotated(angles.X, 1, 0, 0);
  if (angles.Y != 0) glRotated(angles.Y, 0, 1, 0);
  if (angles.Z != 0) glRotated(angles.Z, 0, 0, 1);
  glGetFloatv(GL_MODELVIEW_MATRIX, FTextMatrix.data());
  glPopMatrix();
}

void TkvOGLScene::LeaveGatheredText() {
  if (!FTextGathered) return;
  FTextGathered = false;
  Barrier();
  glPushAttrib(GL_LIST_BIT);
  glPushMatrix();
  glLoadMatrixf(FTextMatrix.data());
  FMatrix = -1;
  FTextRender->SetSmoothing(FTextSmooth);
}

void TkvOGLScene::BeginText(const TPoint3* position, const TPoint3* rotation) {
  LeaveGatheredText();
  if (FTextRender->TextMode == 0 && CanGatherText()) {
    ++FTextRender->TextMode;
    FTextRender->CurrentScale = 1.0f;
    FTextGathered = true;
    FTextSmooth = false;
    FTextMatrix = FMatrices[size_t(FMatrix)];
    if (position) TranslateAsGL(FTextMatrix, GLfloat(position->X), GLfloat(position->Y), GLfloat(position->Z));
    if (rotation) TurnGatheredText(*rotation);
    return;
  }
  // text draws at once (glyph lists, its own smoothing state)
  Barrier();
  ++FTextRender->TextMode;
  FTextRender->CurrentScale = 1.0f;
  // the text moves the modelview on its own
  FMatrix = -1;
  if (FTextRender->TextMode == 1) {
    glPushAttrib(GL_LIST_BIT);
    glPushMatrix();
  }
  if (position) glTranslated(position->X, position->Y, position->Z);
  if (rotation) RotateAngles(*rotation);
}

void TkvOGLScene::EndText() {
  if (FTextRender->TextMode <= 0) return;
  if (FTextGathered) {
    // GL was left as it was; only what smoothing leaves behind holds for the slots
    FTextGathered = false;
    --FTextRender->TextMode;
    if (FTextSmoothed) FWanted.Blend = 0;
    FTextSmoothed = false;
    return;
  }
  if (--FTextRender->TextMode == 0) {
    // smoothing, once on, left blending off (with a function of its own): so it is, for
    // what the slots draw next too
    const bool smoothed = FTextSmoothed || FTextRender->GetSmoothing();
    FTextSmoothed = false;
    FTextRender->SetSmoothing(false);
    glPopAttrib();
    glPopMatrix();
    if (smoothed) FApplied.Blend = FWanted.Blend = 0;
  }
}

void TkvOGLScene::DrawText(const TPoint3* position, const TPoint3* rotation, int length, const QChar* characters) {
  if (FTextRender->TextMode <= 0) throw Exception(QString::fromUtf8(KErrNotTextMode));
  TkvFont* font = GetFont();
  SetPenColorOpaque(quint32(font->GetColor()));
  const float height = font->GetHeight();
  const bool smooth = double(height) * GetPixelsPerUnitY() <= SmoothTextPixels;
  if (FTextGathered) {
    if (position) TranslateAsGL(FTextMatrix, GLfloat(position->X), GLfloat(position->Y), GLfloat(position->Z));
    if (rotation) TurnGatheredText(*rotation);
    if (height != 1.0f && height != FTextRender->CurrentScale) {
      FTextRender->CurrentScale = height;
      ScaleAsGL(FTextMatrix, height, height, 1);
    }
    GatherText(font, characters, length, smooth);
    return;
  }
  FTextRender->SetSmoothing(smooth);
  if (FTextRender->GetSmoothing()) FTextSmoothed = true;
  if (position) glTranslated(position->X, position->Y, position->Z);
  if (rotation) RotateAngles(*rotation);
  if (height != 1.0f && height != FTextRender->CurrentScale) {
    FTextRender->CurrentScale = height;
    glScaled(height, height, 1);
  }
  if (length > 0 && characters) FTextRender->Draw(font->FontData(), characters, length);
}

void TkvOGLScene::GatherText(TkvFont* font, const QChar* characters, int length, bool smooth) {
  FTextSmooth = smooth;
  if (smooth) FTextSmoothed = true;
  if (length <= 0 || !characters) return;
  KnowMatrix();
  const GLfloat* m = FTextMatrix.data();
  FTextPerGlyph = !ScalesAndMoves(FProjection, false) || !ScalesAndMoves(m, true);
  const GLfloat* p = FProjection;
  FTextClip[0] = p[0] * m[0];
  FTextClip[1] = p[5] * m[5];
  FPrimitiveState = FWanted;
  FPrimitiveState.TextSmooth = smooth;
  if (smooth) FPrimitiveState.Blend = 0;
  FTextCulled = CentresOnly(FPrimitiveState);
  const GLint first = GLint(FVertices.size());
  TkvFontData* data = font->FontData();
  FTextKey.clear();
  const auto add = [this](const void* bytes, size_t size) { FTextKey.append(static_cast<const char*>(bytes), size); };
  add(&data, sizeof data);
  add(&FTextCulled, sizeof FTextCulled);
  add(FTextMatrix.data(), sizeof(GLfloat) * 16);
  add(FProjection, sizeof FProjection);
  add(FViewport, sizeof FViewport);
  add(characters, sizeof(QChar) * size_t(length));
  if (const TTextCorners* known = KnownTextCorners()) {
    GLsizei from = 0;
    for (const auto& [matrix, size] : known->Glyphs) {
      // each glyph under its modelview, its triangles left out already
      const qint32 current = FMatrix;
      FMatrix = AddMatrix(matrix);
      const GLint at = GLint(FVertices.size());
      for (GLsizei i = from; i < from + size; ++i) GatherCorner(known->Corners[size_t(i)]);
      PlacePrimitive(GL_TRIANGLES, at, size, true);
      FMatrix = current;
      from += size;
    }
    for (size_t i = size_t(from); i < known->Corners.size(); ++i) GatherCorner(known->Corners[i]);
    const GLuint clipFirst = GLuint(first) + GLuint(from);
    FTextIndices.clear();
    for (const GLuint index : known->Indices) FTextIndices.push_back(clipFirst + index);
    FTextMatrix = known->After;
  } else {
    FTextMade = &FTextCorners[FTextKey];
    FTextMade->Corners.clear();
    FTextMade->Glyphs.clear();
    FTextMade->Indices.clear();
    FTextIndices.clear();
    try {
      FTextRender->Gather(data, characters, length, this);
    } catch (...) {
      // a text that raised is worked out again, and raises again
      FTextMade = nullptr;
      FTextCorners.erase(FTextKey);
      throw;
    }
    if (!FTextPerGlyph) {
      KeepTextCorners(size_t(first));
      for (const GLuint index : FTextIndices) FTextMade->Indices.push_back(index - GLuint(first));
    }
    FTextMade->After = FTextMatrix;
    FTextMade = nullptr;
  }
  const GLsizei count = GLsizei(FVertices.size()) - first;
  if (!FTextPerGlyph && count > 0) {
    if (FClipSpace < 0) {
      TMatrix identity{};
      std::array<double, 16> clip{};
      for (size_t i = 0; i < 16; i += 5) identity[i] = 1, clip[i] = 1;
      FMatrices.push_back(identity);
      FClipMatrices.push_back(clip);
      FClipSpace = qint32(FMatrices.size()) - 1;
    }
    const qint32 matrix = FMatrix;
    FMatrix = FClipSpace;
    PlacePrimitive(GL_TRIANGLES, first, count, true, &FTextIndices);
    FMatrix = matrix;
  }
  if (FVertices.size() >= KMaxGathered) FlushBatch();
}

TkvOGLScene::TTextCorners* TkvOGLScene::KnownTextCorners() {
  // glyphs built or gone since: nothing known holds
  const quint64 generation = TkvOGLCharRange::GlyphsGeneration();
  if (generation != FTextCornersGeneration) {
    FTextCorners.clear();
    FTextCornersBefore.clear();
    FTextCornersGeneration = generation;
    return nullptr;
  }
  const auto now = FTextCorners.find(std::string_view(FTextKey));
  if (now != FTextCorners.end()) return &now->second;
  const auto before = FTextCornersBefore.find(std::string_view(FTextKey));
  if (before == FTextCornersBefore.end()) return nullptr;
  return &FTextCorners.insert(FTextCornersBefore.extract(before)).position->second;
}

void TkvOGLScene::TakeGlyph(const TkvOGLCharRange::TGlyph& glyph, const float* corners, const float* bounds,
                            const quint32* shared) {
  const quint32 count = glyph.Count;
  if (FTextPerGlyph) {
    // the glyph as its list draws it, under the modelview the list would draw it under
    if (count > 0) {
      const qint32 matrix = FMatrix;
      FMatrix = AddMatrix(FTextMatrix);
      const GLint first = GLint(FVertices.size());
      for (const float* c = corners, *end = c + size_t(count) * 2; c != end; c += 2) GatherCorner({c[0], c[1], 0});
      PlacePrimitive(GL_TRIANGLES, first, GLsizei(count));
      if (FTextMade && FVertices.size() > size_t(first)) {
        FTextMade->Glyphs.push_back({FTextMatrix, GLsizei(FVertices.size()) - first});
        KeepTextCorners(size_t(first));
      }
      FMatrix = matrix;
    }
    TranslateAsGL(FTextMatrix, glyph.Advance, 0, 0);
    return;
  }
  // Where GL would take the glyph's corners under projection x the glyph's modelview,
  // both only scaling and moving: x m0 + m12 and y m5 + m13, each rounded as GL rounds.
  const GLfloat* p = FProjection;
  const GLfloat* m = FTextMatrix.data();
  const GLfloat mx = p[0] * m[12] + p[12], my = p[5] * m[13] + p[13], mz = p[10] * m[14] + p[14];
  const GLfloat sx = FTextClip[0], sy = FTextClip[1];
  TranslateAsGL(FTextMatrix, glyph.Advance, 0, 0);
  // Window positions a x + b of em positions x, each within far less than the slack of
  // where GL's floats put them: a triangle's bounds tell it holds no centre before its
  // corners are worked out.
  const double wx = FViewport[2] / 2.0, wy = FViewport[3] / 2.0;
  const double ax = double(sx) * wx, bx = (double(mx) + 1) * wx, ay = double(sy) * wy, by = (double(my) + 1) * wy;
  const auto window = [](double a, double b, float lo, float hi) {
    const double u = a * double(lo) + b, v = a * double(hi) + b;
    return std::array<double, 2>{std::min(u, v), std::max(u, v)};
  };
  const std::array<double, 2> gx = window(ax, bx, glyph.Box[0], glyph.Box[2]), gy = window(ay, by, glyph.Box[1], glyph.Box[3]);
  const double slack =
      1.0 / 32 + 1e-5 * std::max({std::fabs(gx[0]), std::fabs(gx[1]), std::fabs(gy[0]), std::fabs(gy[1])});
  // whether [lo, hi] widened by the slack holds a centre k + 0.5
  const auto holds = [slack](const std::array<double, 2>& range) {
    return std::floor(range[1] - 0.5 + slack) >= range[0] - 0.5 - slack;
  };
  const bool culled = FTextCulled && std::isfinite(slack);
  // a corner several triangles share goes to GL once: the same floats, worked out once
  FGlyphCorners.assign(count, ~0u);
  for (quint32 t = 0; t < count / 3; ++t, corners += 6, bounds += 4, shared += 3) {
    if (culled && !(holds(window(ax, bx, bounds[0], bounds[2])) && holds(window(ay, by, bounds[1], bounds[3])))) continue;
    GLfloat clip[3][2];
    std::array<double, 2> at[3];
    for (size_t k = 0; k < 3; ++k) {
      const GLfloat x = sx * corners[2 * k], y = sy * corners[2 * k + 1];
      clip[k][0] = x + mx;
      clip[k][1] = y + my;
      at[k] = {(double(clip[k][0]) + 1) * wx, (double(clip[k][1]) + 1) * wy};
    }
    if (culled && !MayHoldCentre(at[0], at[1], at[2], true)) continue;
    for (size_t k = 0; k < 3; ++k) {
      GLuint& slot = FGlyphCorners[shared[k]];
      if (slot == ~0u) {
        slot = GLuint(FVertices.size());
        GatherCorner({clip[k][0], clip[k][1], mz});
      }
      FTextIndices.push_back(slot);
    }
  }
}

void TkvOGLScene::DrawTextEx(const TPoint3* /*position*/, const QString& /*text*/) {
  throw Exception(QString::fromUtf8(KErrClosed));
}

// --- Colours, clipping, state

void TkvOGLScene::SetPenColor(quint32 color, quint8 alpha) {
  FColor[0] = quint8(color & 0xFF);
  FColor[1] = quint8((color >> 8) & 0xFF);
  FColor[2] = quint8((color >> 16) & 0xFF);
  FColor[3] = alpha;
  // as GL turns a byte colour into floats, so the gathered vertices carry the same values
  for (int i = 0; i < 4; ++i) FColorF[i] = GLfloat(FColor[i]) / 255.0F;
  if (DrawsDirect() || (FInPrimitive && FPrimitiveDirect))
    SendColor();
  else
    FColorSent = false;
}

void TkvOGLScene::SetBrushColor(quint32 color, quint8 alpha) { SetPenColor(color, alpha); }

void TkvOGLScene::BeginClipShape() {
  if (!FStencilOn) {
    glEnable(GL_STENCIL_TEST);
    FStencilOn = true;
  }
  // the buffer holds 8 bits: start over before the reference would wrap to a used value
  if (FStencilRef == 255) {
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    FStencilRef = 0;
  }
  ++FStencilRef;
  glStencilFunc(GL_NEVER, FStencilRef, 0xFF);
  glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
}

void TkvOGLScene::EndClipShape() {
  glStencilFunc(GL_EQUAL, FStencilRef, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
}

void TkvOGLScene::SetClipPolygon(const TPoint3* points, int count) {
  if (!points || count <= 0) return;
  Barrier();
  BeginClipShape();
  glBegin(GL_POLYGON);
  for (int i = 0; i < count; ++i) glVertex3dv(&points[i].X);
  glEnd();
  EndClipShape();
}

void TkvOGLScene::SetClipRect(const TRect2& r) {
  SetPenColor(0xFFFFFF, 255);
  Barrier();
  BeginClipShape();
  glBegin(GL_QUADS);
  glVertex3d(r.X1, r.Y1, 0);
  glVertex3d(r.X2, r.Y1, 0);
  glVertex3d(r.X2, r.Y2, 0);
  glVertex3d(r.X1, r.Y2, 0);
  glEnd();
  EndClipShape();
}

void TkvOGLScene::ResetClip() {
  LeaveGatheredText();
  FlushBatch();
  glDisable(GL_STENCIL_TEST);
  FStencilOn = false;
}

void TkvOGLScene::SetBlending(bool on) {
  if (Want([&](TGLDrawState& s) { s.Blend = on && !GetMonochrome() ? 1 : 0; })) return;
  if (on && !GetMonochrome()) {
    glEnable(GL_BLEND);
    // the frame's alpha stays opaque: it is composed into the window and read back with it
    QOpenGLContext::currentContext()->functions()->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  } else {
    glDisable(GL_BLEND);
  }
}

void TkvOGLScene::SetLineStipple(quint16 pattern, qint32 factor) {
  if (Want([&](TGLDrawState& s) {
        s.Stipple = pattern != 0xFFFF;
        s.Pattern = pattern;
        // GL keeps the factor within 1 .. 256
        s.Factor = pattern == 0xFFFF ? 1 : std::clamp(factor, 1, 256);
      }))
    return;
  if (pattern == 0xFFFF) {
    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
  } else {
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(factor, pattern);
  }
}

void TkvOGLScene::SetLineWidth(double pixels) {
  if (Want([&](TGLDrawState& s) { s.LineWidth = GLfloat(pixels); })) return;
  glLineWidth(GLfloat(pixels));
}

void TkvOGLScene::SetPointSize(double pixels) {
  if (Want([&](TGLDrawState& s) { s.PointSize = GLfloat(pixels); })) return;
  glPointSize(GLfloat(pixels));
}

void TkvOGLScene::SetDepthTest(bool on) {
  if (Want([&](TGLDrawState& s) { s.Depth = on; })) return;
  if (on)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
}

void TkvOGLScene::SetPolygonFill(bool fill) {
  if (Want([&](TGLDrawState& s) { s.PolygonMode = fill ? GL_FILL : GL_LINE; })) return;
  glPolygonMode(GL_FRONT_AND_BACK, fill ? GL_FILL : GL_LINE);
}

void TkvOGLScene::Finish() {
  Barrier();
  glFinish();
}

// --- Images

void TkvOGLScene::DrawImage(const TSegment3& placement, TkvTexture* texture) {
  if (!texture) return;
  const GLuint name = texture->GetHandle();
  if (name == 0) return;
  Barrier();
  glEnable(GL_TEXTURE_2D);
  if (!glIsTexture(name)) {
    glDisable(GL_TEXTURE_2D);
    throw Exception(QString::fromUtf8(KErrNotTexture));
  }
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  SetBrushColorOpaque(GetBackgroundColor());
  SendColor();
  const double w = placement.P1.X, h = placement.P1.Y;
  const double u = texture->GetUScale() * placement.P2.X, v = texture->GetVScale() * placement.P2.Y;
  glBegin(GL_QUADS);
  glTexCoord2d(0, 0);
  glVertex2d(0, 0);
  glTexCoord2d(0, v);
  glVertex2d(0, h);
  glTexCoord2d(u, v);
  glVertex2d(w, h);
  glTexCoord2d(u, 0);
  glVertex2d(w, 0);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

// --- Primitives and matrices

void TkvOGLScene::BeginPrimitive(qint32 kind) {
  const GLenum mode = GLModeOf(kind);
  LeaveGatheredText();
  if (DrawsDirect()) {
    FInPrimitive = true;
    FPrimitiveDirect = true;
    glBegin(mode);
    return;
  }
  KnowState();
  KnowMatrix();
  FInPrimitive = true;
  FPrimitiveDirect = false;
  FPrimitiveMode = mode;
  FPrimitiveFirst = GLint(FVertices.size());
  FPrimitiveState = FWanted;
}

void TkvOGLScene::EndPrimitive() {
  if (!FInPrimitive || FPrimitiveDirect) {
    FInPrimitive = false;
    glEnd();
    return;
  }
  FInPrimitive = false;
  GLsizei count = GLsizei(FVertices.size()) - FPrimitiveFirst;
  // a primitive left incomplete draws nothing, and would shift those joined after it
  const GLsizei size = PrimitiveSize(FPrimitiveMode);
  if (size > 0) count -= count % size;
  if (count < MinimumVertices(FPrimitiveMode)) count = 0;
  FVertices.resize(size_t(FPrimitiveFirst + count));
  if (count == 0) return;
  PlacePrimitive(FPrimitiveMode, FPrimitiveFirst, count);
  if (FVertices.size() >= KMaxGathered) FlushBatch();
}

void TkvOGLScene::DrawPrimitive(TkvPrimitiveArray* array) {
  if (!array || array->IsEmpty()) return;
  const GLenum mode = GLModeOf(array->GetKind());
  const GLenum type = GLTypeOf(array->GetDataType());
  if (!array->GetIndices() || array->GetIndexCount() <= 0) throw Exception(QString::fromUtf8(KErrNoIndices));
  Barrier();
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(array->GetComponents(), type, 0, array->GetVertices());
  glDrawElements(mode, array->GetIndexCount(), GL_UNSIGNED_SHORT, array->GetIndices());
  glDisableClientState(GL_VERTEX_ARRAY);
}

// The gathered vertices are drawn with the matrix they were given under.
void TkvOGLScene::PushMatrix() {
  BeforeMatrixChange();
  glPushMatrix();
}
void TkvOGLScene::PopMatrix() {
  BeforeMatrixChange();
  glPopMatrix();
}
void TkvOGLScene::Translate(double x, double y, double z) {
  BeforeMatrixChange();
  glTranslated(x, y, z);
}
void TkvOGLScene::Scale(double x, double y, double z) {
  BeforeMatrixChange();
  glScaled(x, y, z);
}
void TkvOGLScene::Rotate(double angle, double x, double y, double z) {
  BeforeMatrixChange();
  glRotated(angle, x, y, z);
}

void TkvOGLScene::RotateAngles(const TPoint3& angles) {
  BeforeMatrixChange();
  if (angles.X != 0) glRotated(angles.X, 1, 0, 0);
  if (angles.Y != 0) glRotated(angles.Y, 0, 1, 0);
  if (angles.Z != 0) glRotated(angles.Z, 0, 0, 1);
}

void TkvOGLScene::Vertex2D(double x, double y) {
  if (FInPrimitive && !FPrimitiveDirect)
    GatherVertex(x, y, 0);
  else
    glVertex2d(x, y);
}
void TkvOGLScene::Vertex2DV(const TPoint2* point) {
  if (FInPrimitive && !FPrimitiveDirect)
    GatherVertex(point->X, point->Y, 0);
  else
    glVertex2dv(&point->X);
}
void TkvOGLScene::Vertex3D(double x, double y, double z) {
  if (FInPrimitive && !FPrimitiveDirect)
    GatherVertex(x, y, z);
  else
    glVertex3d(x, y, z);
}
void TkvOGLScene::Vertex3DV(const TPoint3* point) {
  if (FInPrimitive && !FPrimitiveDirect)
    GatherVertex(point->X, point->Y, point->Z);
  else
    glVertex3dv(&point->X);
}
