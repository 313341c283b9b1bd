#pragma once
// The scene that draws with OpenGL 1.x in immediate mode (compatibility profile). It
// draws into a target: the OpenGL child of a scene window, or an off-screen framebuffer.
// Every context of the program shares its lists and textures with Qt's global share
// context (Qt::AA_ShareOpenGLContexts), so glyph lists and textures made once serve all.
//
// GL calls outside a paint make the right context current and restore the previous one
// (TkvGLCurrent). Where the platform has no OpenGL (offscreen) a scene has no target and
// paints nothing.

#include "graphics/engine/kv_scene.h"
#include "graphics/objects/opengl/kv_oglfont.h"
#include "graphics/objects/opengl/kv_oglruns.h"

#include <QByteArray>
#include <QPointF>
#include <QSize>
#include <QtGui/qopengl.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QOpenGLContext;
class QOpenGLExtraFunctions;
class QSurface;
class TkvGLLTextRender;
class TkvOGLScene;

// --- Live GL names

// The GL names the program's own objects hold, by kind: a made name counts up, a deleted
// one down. Tests read them to see every name deleted (and deleted in a context).
struct TkvGLNameCounts {
  std::atomic<int> Textures{0};
  std::atomic<int> Lists{0};
  std::atomic<int> Framebuffers{0};
  std::atomic<int> Renderbuffers{0};
  std::atomic<int> Buffers{0};
};
TkvGLNameCounts& KvGLNameCounts();

// --- Targets

// Where an OpenGL scene draws.
class IkvGLTarget {
public:
  virtual QOpenGLContext* GLContext() const = 0;
  // Makes the context current with the target's frame bound; false when it cannot.
  virtual bool MakeGLCurrent() = 0;
  // The framebuffer object holding the shown frame (0: the surface's own).
  virtual GLuint GLFramebuffer() const = 0;
  // The frame's size in device pixels (the viewport).
  virtual QSize GLFrameSize() const = 0;

protected:
  ~IkvGLTarget() = default;
};

// --- Making a context current

// Makes a context current for a block and restores what was current before (or none).
class TkvGLCurrent {
public:
  // The scene's context on its target; nothing is changed when it is already current.
  // Inactive when the scene has no target or the target cannot be made current.
  explicit TkvGLCurrent(TkvOGLScene* scene);
  // A context of the shared group, for names that live there (textures, glyph lists): a
  // current context of the group is kept, otherwise the process's helper context (sharing
  // with the global share context) is made current on a surface of its own. Inactive where
  // there is no shared context (offscreen).
  struct TShared {};
  explicit TkvGLCurrent(TShared);
  TkvGLCurrent(const TkvGLCurrent&) = delete;
  TkvGLCurrent& operator=(const TkvGLCurrent&) = delete;
  ~TkvGLCurrent();

  bool IsActive() const { return FActive; }

private:
  QOpenGLContext* FPrevious = nullptr;
  QSurface* FPreviousSurface = nullptr;
  QOpenGLContext* FMade = nullptr;
  bool FActive = false;
};

// --- TkvOGLScene

// Primitives drawn through the scene's slots are gathered into vertex arrays (position and
// colour per vertex) and sent as few draws as the picture allows: primitives of one draw
// state and type go into runs (TkvGLRunPlanner), strips and loops turned into lines and
// triangles, whatever overlaps on screen keeping its order; each run is one draw per
// modelview it was given under. A state set between primitives (blending, line width,
// stipple, point size, depth test, polygon mode) reaches GL only when a run needs it; a
// matrix operation reaches GL at once and the runs load the matrix of their primitives.
// Text is gathered too, glyph by glyph under the modelview its display list would draw it
// under; in a plan view (a projection and modelview that only scale and move) a text's
// glyphs go to clip space on the CPU instead, with the float operations GL would apply to
// them under each glyph's modelview, and are drawn with identity matrices. Every other GL
// operation of the scene (clipping, images, read-backs, a slot other than text within a
// text) first draws what is gathered. Code that draws with GL calls of its own calls
// BeginDirectGL first (KvOGLDirect): the scene then draws at once until the next object.
class TkvOGLScene : public TkvScene, private IkvOGLGlyphSink {
public:
  explicit TkvOGLScene(QObject* owner = nullptr);
  // Deletes the scene's own GL names with its context current.
  ~TkvOGLScene() override;

  QString ClassName() const override { return QStringLiteral("TkvOGLScene"); }

  // --- Target

  IkvGLTarget* GetGLTarget() const { return FTarget; }
  // Null unbinds (the scene's names are deleted in the old target's context first). A new
  // target gets the view's projection.
  void SetGLTarget(IkvGLTarget* target);
  QOpenGLContext* GetGLContext() const;
  // The scene's target context made current (already current: left as it is).
  bool MakeCurrent();
  // The context's functions beyond GL 1.x (framebuffers); the context must be current.
  QOpenGLExtraFunctions* ExtraFunctions() const;

  // --- Slots of the scene

  // A TkvOglViewXY.
  TkvSceneView* CreateView() override;
  void CreateContext() override;
  // With a target: current, clear, the view's projection and modelview, the content, the
  // draw event, the view's after-draw hook, DoAfterPaint.
  void Paint() override;
  virtual void DoAfterPaint() {}
  // Unprojects at the depth read (as a float) from the shown frame under each point.
  void ScreenToScene(TPoint3* const* points, int count) override;
  // The GL viewport of a frame: the target's frame in device pixels, which on a scaled
  // screen holds more pixels than the view's size; the view's size while a hit test draws
  // into its scratch of that size.
  QSize GLViewportSize() const;
  // Device pixels per view pixel in the viewport `viewport` (x and y).
  QPointF GLPixelScale(const int* viewport) const;
  // Draw into a scratch framebuffer of the view's size, never into the shown frame.
  bool BeginHitTest(int x, int y, QByteArray& buffer, int width, int height) override;
  void EndHitTest(QByteArray& buffer) override;
  bool HitTestObject(QByteArray& buffer, TkvGraphicObject* object) override;
  // The application's manager when it is the OpenGL one (TkvOGLFontManager); otherwise raises.
  TkvFontManager* GetFontManager() override;
  void SetPenColor(quint32 color, quint8 alpha) override;
  void SetBrushColor(quint32 color, quint8 alpha) override;
  void SetClipPolygon(const TPoint3* points, int count) override;
  void SetClipRect(const TRect2& rect) override;
  void ResetClip() override;
  void BeginText(const TPoint3* position, const TPoint3* rotation) override;
  void EndText() override;
  void DrawText(const TPoint3* position, const TPoint3* rotation, int length, const QChar* characters) override;
  void DrawTextEx(const TPoint3* position, const QString& text) override;
  void DrawImage(const TSegment3& placement, TkvTexture* texture) override;
  void BeginPrimitive(qint32 kind) override;
  void DrawPrimitive(TkvPrimitiveArray* array) override;
  // Off-screen picture of the model (kv_oglscene_image.cpp).
  void DrawTo(QImage& bitmap) override;
  void SetBlending(bool on) override;
  void EndPrimitive() override;
  void PopMatrix() override;
  void PushMatrix() override;
  void Rotate(double angle, double x, double y, double z) override;
  // The shown frame as a JPEG file (kv_oglscene_image.cpp).
  void SaveCurrentViewToJPG(const QString& fileName) override;
  void Scale(double x, double y, double z) override;
  void SceneToScreen(const TPoint3* point, QPoint& windowPoint) override;
  void SetLineStipple(quint16 pattern, qint32 factor) override;
  void SetLineWidth(double pixels) override;
  void Translate(double x, double y, double z) override;
  void Vertex2D(double x, double y) override;
  void Vertex2DV(const TPoint2* point) override;
  void Vertex3D(double x, double y, double z) override;
  void Vertex3DV(const TPoint3* point) override;
  void SetPointSize(double pixels) override;
  void SetDepthTest(bool on) override;
  void SetPolygonFill(bool fill) override;
  void Finish() override;
  // Ends the direct drawing an object asked for (BeginDirectGL).
  void CanDrawObject(TkvGraphicObject* object, bool& allow) override;

  // --- Gathered drawing

  // Draws what is gathered and leaves GL as if every slot had gone to it at once; the
  // object may use GL itself until the next object is drawn.
  void BeginDirectGL();
  // Draws what is gathered (the state the slots set reaches GL with it).
  void FlushBatch();
  // Off: every slot goes to GL at once (pictures compare the two).
  void SetBatching(bool on);
  bool GetBatching() const { return FBatching; }
  // The draws sent since the scene was made.
  qint64 GetBatchDraws() const { return FBatchDraws; }
  // The vertices those draws took, all frames together.
  qint64 GetBatchVertices() const { return FBatchVertices; }

  // --- Helpers

  // Colour (background, black in monochrome mode), depth and stencil; the stencil
  // reference goes back to 0.
  void Clear();
  // x, then y, then z degrees about the axes, each only when non-zero.
  void RotateAngles(const TPoint3& angles);
  // The owned renderer of outline text (its smoothing, nesting and height scale).
  TkvGLLTextRender* GetTextRender() const { return FTextRender.get(); }

  // --- State

  quint8 GetStencilReference() const { return FStencilRef; }
  bool GetStencilEnabled() const { return FStencilOn; }
  const quint8* GetCurrentColor() const { return FColor; }
  // The names of the hit-test framebuffer (0 while there is none).
  GLuint GetHitFramebuffer() const { return FHitFbo; }
  GLuint GetHitColorbuffer() const { return FHitColor; }

private:
  // The GL state primitives draw with. Blend: 0 off, 1 on with the scene's function, 2 on
  // with a function someone else set.
  struct TGLDrawState {
    quint8 Blend = 0;
    // the small text's blending, alpha test and smoothing (TkvGLLTextRender::ApplySmoothing)
    bool TextSmooth = false;
    bool Stipple = false;
    bool Depth = false;
    GLenum PolygonMode = 0x1B02;  // GL_FILL
    quint16 Pattern = 0xFFFF;
    qint32 Factor = 1;
    GLfloat LineWidth = 1;
    GLfloat PointSize = 1;
    bool operator==(const TGLDrawState&) const = default;
  };
  struct TGatheredVertex {
    GLfloat Position[3];
    GLfloat Color[4];
  };
  // A primitive drawn as it came.
  struct TGatheredDraw {
    GLenum Mode;
    GLint First;
    GLsizei Count;
    qint32 Matrix;
  };
  // Primitives of one draw state and type. Mode: GL_POINTS, GL_LINES or GL_TRIANGLES, the
  // primitives turned into those; 0: each drawn as it came.
  struct TRunKind {
    TGLDrawState State;
    GLenum Mode = 0;
    bool operator==(const TRunKind&) const = default;
  };
  // From index First on, the run's primitives were given under a modelview of their own.
  struct TMatrixPart {
    qint32 Matrix;
    GLsizei First;
    GLuint Min;
    GLuint Max;
  };
  struct TGatheredRun {
    std::vector<GLuint> Indices;
    std::vector<TMatrixPart> Parts;
    std::vector<TGatheredDraw> Draws;
    size_t IndexBase = 0;
  };
  using TMatrix = std::array<GLfloat, 16>;
  // The corners of a text's kept triangles: first those of the glyphs gathered each under
  // its own modelview (Glyphs: the modelview and the corners' count), then the clip-space
  // ones, each once, with the triangles' Indices among them; and the text's modelview after
  // its glyphs moved it.
  struct TTextCorners {
    std::vector<std::pair<TMatrix, GLsizei>> Glyphs;
    std::vector<std::array<GLfloat, 3>> Corners;
    std::vector<GLuint> Indices;
    TMatrix After;
  };
  struct TTextKeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  using TTextCornersMap = std::unordered_map<std::string, TTextCorners, TTextKeyHash, std::equal_to<>>;
  // Every slot goes to GL at once: batching off, an object's own GL calls, text not gathered.
  bool DrawsDirect() const;
  // The text bracket open is gathered no longer: GL gets its matrix and smoothing, as
  // though it had been drawn at once from its start.
  void LeaveGatheredText();
  // Whether a text may be gathered from here on (GL's state and matrices allow it).
  bool CanGatherText();
  // The gathered text's modelview turned by the angles as RotateAngles turns GL's.
  void TurnGatheredText(const TPoint3& angles);
  // The characters' glyphs gathered: in clip space as one primitive where projection x
  // modelview only scales and moves, otherwise each under its own modelview.
  void GatherText(TkvFont* font, const QChar* characters, int length, bool smooth);
  void TakeGlyph(const TkvOGLCharRange::TGlyph& glyph, const float* corners, const float* bounds,
                 const quint32* shared) override;
  // The clip-space corners of a text the last frames worked out for FTextKey; null when none.
  TTextCorners* KnownTextCorners();
  // After an object's own GL calls: the state and colour GL has now are what holds.
  void EndDirect();
  // Draws what is gathered and brings GL to the state and colour the slots set.
  void Barrier();
  // The state the slots set, read from GL when someone else may have changed it.
  void KnowState();
  // Someone else may have changed GL: state, viewport and matrices are read again.
  void ForgetGLState();
  void ApplyState(const TGLDrawState& state);
  // `set` changes the wanted state where the slots gather (true); false: the caller sends
  // the state to GL at once.
  template <class TSet>
  bool Want(TSet set);
  void SendColor();
  void GatherVertex(double x, double y, double z);
  void GatherCorner(const std::array<GLfloat, 3>& p);
  // The positions of the gathered vertices from `from` on, kept for the text gathered now.
  void KeepTextCorners(size_t from);
  // The viewport, projection and matrix mode, read when unknown; then the modelview the
  // next primitive is given under.
  void KnowMatrix();
  // A modelview the gathered primitives may be given under, with projection x modelview.
  qint32 AddMatrix(const TMatrix& m);
  // Before a matrix operation: what is gathered keeps the matrix it was given under.
  void BeforeMatrixChange();
  // The frame pixels the gathered vertices from `first` on may touch; false: any.
  bool Footprint(GLint first, GLsizei count, const TGLDrawState& state, quint8 uses, TkvGLPixelRect& rect) const;
  // Filled triangles drawn in `state` light only the pixels whose centres they hold.
  bool CentresOnly(const TGLDrawState& state) const;
  // Places the primitive ended into a run; `culled`: its triangles holding no pixel centre
  // were left out already; `indices`: its triangles' corners among the gathered vertices,
  // in place of the vertices in order.
  void PlacePrimitive(GLenum mode, GLint first, GLsizei count, bool culled = false,
                      const std::vector<GLuint>* indices = nullptr);
  // The indices of the vertices base .. last as a primitive of `mode` drawn as `as`.
  static void AppendIndices(GLenum mode, GLenum as, GLuint base, GLuint last, std::vector<GLuint>& indices);
  // FCovering: the triangles of the filled primitive that may hold a pixel centre; false
  // when none does.
  bool KeepCoveringTriangles(GLenum mode, GLint first, GLsizei count);
  // The kept triangles (FCovering) of the primitive ended from `first` on, given vertices
  // of their own in place of its when that takes fewer; the primitive's vertex count.
  GLsizei CompactCovering(GLint first, GLsizei count);
  // Sends the gathered vertices and indices to the scene's buffers; false without them.
  bool UploadGathered();
  void DrawRuns(bool buffered);

  struct THitTest {
    int X = 0;
    int Y = 0;  // from the bottom of the viewport
    int Width = 0;
    int Height = 0;
  };

  void BeginClipShape();
  void EndClipShape();
  // The object's bounds, widened by what it draws beyond them and a margin for pens, miss
  // the pick rectangle; false whenever that cannot be told.
  bool MissesPick(TkvGraphicObject* object) const;
  // Makes (or resizes) the scratch framebuffer; the context is current.
  bool PrepareHitFramebuffer(const QSize& size);
  // The context is current.
  void DeleteHitFramebuffer();
  void ReleaseNames();

  IkvGLTarget* FTarget = nullptr;
  quint8 FColor[4] = {0, 0, 0, 255};
  std::unique_ptr<TkvGLLTextRender> FTextRender;
  bool FStencilOn = false;
  quint8 FStencilRef = 0;
  GLuint FHitFbo = 0;
  GLuint FHitColor = 0;
  GLuint FHitDepth = 0;
  QSize FHitSize;
  bool FHitActive = false;
  bool FHitSizing = false;
  THitTest FHit;
  // The matrices of the hit test's drawing; the bounds test only in an orthographic view.
  double FHitModel[16] = {};
  double FHitProjection[16] = {};
  int FHitViewport[4] = {};
  bool FHitOrtho = false;
  // A plan view: window x = X[0] x + X[1], window y = Y[0] y + Y[1], whatever z.
  bool FHitPlan = false;
  double FHitX[2] = {};
  double FHitY[2] = {};
  // the scene's context from BeginHitTest to EndHitTest
  std::unique_ptr<TkvGLCurrent> FHitCurrent;

  bool FBatching = true;
  // smoothing went on within the text bracket open
  bool FTextSmoothed = false;
  // The text bracket open is gathered: its modelview as GL would hold it now, its last
  // smoothing, and, while its glyphs are taken, the x and y scales of projection x modelview.
  bool FTextGathered = false;
  bool FTextSmooth = false;
  std::array<float, 16> FTextMatrix{};
  float FTextClip[2] = {};
  // the glyphs' triangles that hold no pixel centre are left out as they are taken
  bool FTextCulled = false;
  bool FTextPerGlyph = false;
  // GL draws text as the gathered glyphs assume: no lighting, fog, clip planes, texture,
  // program, smoothing or alpha test, smooth shading; read at the first text after the state.
  bool FTextGatherable = false;
  bool FTextGatherableKnown = false;
  // The index among FMatrices of the gathered glyphs' clip space (-1: none yet).
  qint32 FClipSpace = -1;
  // Texts' corners as the last frames worked them out, by what they follow from (font data,
  // characters, modelview, projection, viewport, left-out triangles): those of this frame
  // and of the one before; the glyphs' generation they hold for; the entry the text
  // gathered now fills.
  TTextCornersMap FTextCorners;
  TTextCornersMap FTextCornersBefore;
  quint64 FTextCornersGeneration = 0;
  std::string FTextKey;
  // the clip-space triangles of the text gathered now, and where each corner of the glyph
  // taken now went among the gathered vertices (~0u: not yet)
  std::vector<GLuint> FTextIndices;
  std::vector<GLuint> FGlyphCorners;
  TTextCorners* FTextMade = nullptr;
  bool FDirect = false;
  // FApplied is what GL has; both hold only while FStateKnown
  bool FStateKnown = false;
  TGLDrawState FWanted;
  TGLDrawState FApplied;
  GLfloat FColorF[4] = {0, 0, 0, 1};
  bool FColorSent = false;
  // the primitive begun: gathered, or sent to GL at once
  bool FInPrimitive = false;
  bool FPrimitiveDirect = false;
  GLenum FPrimitiveMode = 0;
  GLint FPrimitiveFirst = 0;
  TGLDrawState FPrimitiveState;
  // The viewport, projection and matrix mode, while FViewKnown; matrix operations are only
  // followed in the modelview mode.
  bool FViewKnown = false;
  bool FModelviewMode = false;
  GLint FViewport[4] = {};
  GLfloat FProjection[16] = {};
  // The modelviews primitives were gathered under, with projection x modelview for each;
  // FMatrix: the one GL has now (-1: read it at the next primitive).
  std::vector<TMatrix> FMatrices;
  std::vector<std::array<double, 16>> FClipMatrices;
  qint32 FMatrix = -1;
  std::vector<TGatheredVertex> FVertices;
  std::vector<TRunKind> FKinds;
  std::vector<TGatheredRun> FRuns;
  int FRunCount = 0;
  TkvGLRunPlanner FPlanner;
  // A pixel is filled by a triangle only when its centre lies within it (no polygon
  // smoothing, no multisampling); known with the state.
  bool FCentresSampled = false;
  std::vector<std::array<double, 2>> FWindow;
  std::vector<GLuint> FCovering;
  std::vector<TGatheredVertex> FCompacted;
  std::vector<GLuint> FIndices;
  std::vector<GLint> FFirsts;
  std::vector<GLsizei> FCounts;
  // the buffers the gathered vertices and indices go to
  GLuint FVertexBuffer = 0;
  GLuint FIndexBuffer = 0;
  qint64 FBatchDraws = 0;
  qint64 FBatchVertices = 0;

};

// Before GL calls of an object's own: the OpenGL scene draws what it gathered first.
void KvOGLDirect(TkvScene* scene);
