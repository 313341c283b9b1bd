#include "graphics/objects/opengl/kv_oglscene.h"

#include "graphics/engine/kv_fonts.h"
#include "graphics/engine/kv_texture.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglview.h"
#include "platform/sysutils.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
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
  if (!FHitFbo && !FHitColor && !FHitDepth) return;
  TkvGLCurrent current(this);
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
  ResetClip();
  Clear();
  TkvSceneView* view = GetView();
  if (view) {
    // the widget's compositing may have touched the viewport since the view was set
    view->UpdateProjection();
    view->BeforePaint();
    view->BeforeDraw();
  }
  TkvScene::Paint();
  if (view) view->AfterDraw();
  DoAfterPaint();
}

void TkvOGLScene::Clear() {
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

void TkvOGLScene::ScreenToScene(TPoint3* const* points, int count) {
  if (!points || count <= 0) return;
  TkvGLCurrent current(this);
  if (!current.IsActive()) {
    TkvScene::ScreenToScene(points, count);
    return;
  }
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
  for (int i = 0; i < count; ++i) {
    TPoint3* p = points[i];
    if (!p) continue;
    const double wy = viewport[3] - p->Y;
    GLfloat depth = 0;
    const int px = int(p->X), py = int(wy) - 1 < 0 ? 0 : int(wy) - 1;
    if (px >= 0 && px < frame.width() && py < frame.height()) glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    GLdouble x = 0, y = 0, z = 0;
    if (gluUnProject(p->X, wy, depth, model, projection, viewport, &x, &y, &z) != GL_TRUE) continue;
    p->X = x;
    p->Y = y;
    if (GetDimensionMode() != 1) p->Z = z;
  }
  gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readBinding));
}

void TkvOGLScene::SceneToScreen(const TPoint3* point, QPoint& windowPoint) {
  if (!point) return;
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
  windowPoint = QPoint(int(x), int(viewport[3] - y));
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
  if (!current->IsActive() || !PrepareHitFramebuffer(size)) return false;
  glViewport(0, 0, size.width(), size.height());
  if (TkvSceneView* view = GetView()) {
    view->UpdateProjection();
    view->BeforePaint();
  }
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

void TkvOGLScene::BeginText(const TPoint3* position, const TPoint3* rotation) {
  ++FTextRender->TextMode;
  FTextRender->CurrentScale = 1.0f;
  if (FTextRender->TextMode == 1) {
    glPushAttrib(GL_LIST_BIT);
    glPushMatrix();
  }
  if (position) glTranslated(position->X, position->Y, position->Z);
  if (rotation) RotateAngles(*rotation);
}

void TkvOGLScene::EndText() {
  if (FTextRender->TextMode <= 0) return;
  if (--FTextRender->TextMode == 0) {
    FTextRender->SetSmoothing(false);
    glPopAttrib();
    glPopMatrix();
  }
}

void TkvOGLScene::DrawText(const TPoint3* position, const TPoint3* rotation, int length, const QChar* characters) {
  if (FTextRender->TextMode <= 0) throw Exception(QString::fromUtf8(KErrNotTextMode));
  TkvFont* font = GetFont();
  SetPenColorOpaque(quint32(font->GetColor()));
  const float height = font->GetHeight();
  FTextRender->SetSmoothing(double(height) * GetPixelsPerUnitY() <= SmoothTextPixels);
  if (position) glTranslated(position->X, position->Y, position->Z);
  if (rotation) RotateAngles(*rotation);
  if (height != 1.0f && height != FTextRender->CurrentScale) {
    FTextRender->CurrentScale = height;
    glScaled(height, height, 1);
  }
  if (length > 0 && characters) FTextRender->Draw(font->FontData(), characters, length);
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
  glColor4ubv(FColor);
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
  BeginClipShape();
  glBegin(GL_POLYGON);
  for (int i = 0; i < count; ++i) glVertex3dv(&points[i].X);
  glEnd();
  EndClipShape();
}

void TkvOGLScene::SetClipRect(const TRect2& r) {
  SetPenColor(0xFFFFFF, 255);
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
  glDisable(GL_STENCIL_TEST);
  FStencilOn = false;
}

void TkvOGLScene::SetBlending(bool on) {
  if (on && !GetMonochrome()) {
    glEnable(GL_BLEND);
    // the frame's alpha stays opaque: it is composed into the window and read back with it
    QOpenGLContext::currentContext()->functions()->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  } else {
    glDisable(GL_BLEND);
  }
}

void TkvOGLScene::SetLineStipple(quint16 pattern, qint32 factor) {
  if (pattern == 0xFFFF) {
    glLineStipple(1, 0xFFFF);
    glDisable(GL_LINE_STIPPLE);
  } else {
    glEnable(GL_LINE_STIPPLE);
    glLineStipple(factor, pattern);
  }
}

void TkvOGLScene::SetLineWidth(double pixels) { glLineWidth(GLfloat(pixels)); }

void TkvOGLScene::SetPointSize(double pixels) { glPointSize(GLfloat(pixels)); }

void TkvOGLScene::SetDepthTest(bool on) {
  if (on)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
}

void TkvOGLScene::SetPolygonFill(bool fill) { glPolygonMode(GL_FRONT_AND_BACK, fill ? GL_FILL : GL_LINE); }

void TkvOGLScene::Finish() { glFinish(); }

// --- Images

void TkvOGLScene::DrawImage(const TSegment3& placement, TkvTexture* texture) {
  if (!texture) return;
  const GLuint name = texture->GetHandle();
  if (name == 0) return;
  glEnable(GL_TEXTURE_2D);
  if (!glIsTexture(name)) {
    glDisable(GL_TEXTURE_2D);
    throw Exception(QString::fromUtf8(KErrNotTexture));
  }
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  SetBrushColorOpaque(GetBackgroundColor());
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

void TkvOGLScene::BeginPrimitive(qint32 kind) { glBegin(GLModeOf(kind)); }

void TkvOGLScene::EndPrimitive() { glEnd(); }

void TkvOGLScene::DrawPrimitive(TkvPrimitiveArray* array) {
  if (!array || array->IsEmpty()) return;
  const GLenum mode = GLModeOf(array->GetKind());
  const GLenum type = GLTypeOf(array->GetDataType());
  if (!array->GetIndices() || array->GetIndexCount() <= 0) throw Exception(QString::fromUtf8(KErrNoIndices));
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(array->GetComponents(), type, 0, array->GetVertices());
  glDrawElements(mode, array->GetIndexCount(), GL_UNSIGNED_SHORT, array->GetIndices());
  glDisableClientState(GL_VERTEX_ARRAY);
}

void TkvOGLScene::PushMatrix() { glPushMatrix(); }
void TkvOGLScene::PopMatrix() { glPopMatrix(); }
void TkvOGLScene::Translate(double x, double y, double z) { glTranslated(x, y, z); }
void TkvOGLScene::Scale(double x, double y, double z) { glScaled(x, y, z); }
void TkvOGLScene::Rotate(double angle, double x, double y, double z) { glRotated(angle, x, y, z); }

void TkvOGLScene::RotateAngles(const TPoint3& angles) {
  if (angles.X != 0) glRotated(angles.X, 1, 0, 0);
  if (angles.Y != 0) glRotated(angles.Y, 0, 1, 0);
  if (angles.Z != 0) glRotated(angles.Z, 0, 0, 1);
}

void TkvOGLScene::Vertex2D(double x, double y) { glVertex2d(x, y); }
void TkvOGLScene::Vertex2DV(const TPoint2* point) { glVertex2dv(&point->X); }
void TkvOGLScene::Vertex3D(double x, double y, double z) { glVertex3d(x, y, z); }
void TkvOGLScene::Vertex3DV(const TPoint3* point) { glVertex3dv(&point->X); }
