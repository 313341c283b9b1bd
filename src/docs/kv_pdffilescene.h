#pragma once
// A scene whose drawing lands on one page of the PDF writer: every object draws itself
// through the scene as it does on screen, and the calls become paths, texts, clips and
// images of the page canvas. The page is fitted to the printed object with the paper
// format and margins of the export settings (edited by ShowPDFExportSettings).

#include "graphics/engine/kv_drawfailures.h"
#include "graphics/engine/kv_sceneadapter.h"

#include <QSet>

#include <memory>
#include <vector>

#include "docs/pdf/kv_pdfgraphics.h"

class TkvGraphicObject;
class TkvPDFSceneSettings;
class TPDFCanvas;
class TPDFCustomText;
class TPDFFont;
class TPDFPage;
class TPDFText;
class TPDFTextItem;

class TkvPDFFileScene : public TkvSceneAdapter, public IkvSkipFailedObjects {
public:
  explicit TkvPDFFileScene(QObject* owner = nullptr);
  ~TkvPDFFileScene() override;

  QString ClassName() const override { return QStringLiteral("TkvPDFFileScene"); }

  // Binds the scene to the page (its size from the paper format) and fits the object
  // into the margins. Nothing for a null page or object.
  void DrawToPage(TPDFPage* page, TkvGraphicObject* object);
  TPDFPage* GetPage() const { return FPage; }
  // Paper format and margins (mm), read by DrawToPage; owned by the scene.
  TkvPDFSceneSettings* GetExportSettings() const { return FExportSettings; }
  // Canvas units of one stipple bit and of one millimetre of line width (1 point and
  // 1 mm on paper).
  float GetDashUnit() const { return FDashUnit; }
  float GetMillimetreFactor() const { return FMillimetreFactor; }
  // Where a drawing point lands on the page (points from the lower-left corner).
  TPoint2 PagePoint(const TPoint3& p) const { return TPoint2((p.X - FOrigin.X) * FScale.X, (p.Y - FOrigin.Y) * FScale.Y); }

  // The object is left out and the rest of the sheet drawn; its error goes to the log
  // once.
  bool SkipFailedObject(TkvGraphicObject* object, const QString& error) override;
  // Objects of print style -1 stay off paper.
  void CanDrawObject(TkvGraphicObject* object, bool& allow) override;
  // Pen and brush share the canvas's one colour: the later call wins.
  void SetPenColor(quint32 color, quint8 alpha) override;
  void SetBrushColor(quint32 color, quint8 alpha) override;
  bool IsReady() const override { return FPage != nullptr; }
  void SetClipPolygon(const TPoint3* points, int count) override;
  void ResetClip() override;
  void BeginText(const TPoint3* position, const TPoint3* rotation) override;
  void EndText() override;
  // The em is the font's height in drawing units, as the screen draws and the layout
  // measures it, so labels keep their place and width on paper.
  void DrawText(const TPoint3* position, const TPoint3* rotation, int length, const QChar* characters) override;
  // The texture as a JPEG over (0, 0)-(width, height) of the current transformation.
  void DrawImage(const TSegment3& placement, TkvTexture* texture) override;
  void PopMatrix() override;
  void PushMatrix() override;
  // About z only; other axes are ignored.
  void Rotate(double angle, double x, double y, double z) override;
  void Scale(double x, double y, double z) override;
  void SetLineStipple(quint16 pattern, qint32 factor) override;
  // Pixel widths give the thinnest line the device can draw.
  void SetLineWidth(double pixels) override;
  void SetLineWidthMM(float millimetres) override;
  void Translate(double x, double y, double z) override;

protected:
  void DoDrawPrimitive(qint32 kind, const TkvArray<TPoint2>& points) override;
  // The canvas carries every transformation: points pass unchanged.
  void TransformPoints(const TPoint3* source, TPoint2* target, qint32 count) override;

private:
  void CheckPage() const;
  TPDFCanvas* Canvas() const;
  void FillGroups(const TkvArray<TPoint2>& points, int group);
  // Three points; the triangle joins the held fan when it goes on from its last point.
  void ExtendFan(const TPDFPoint* p);
  // Two points; false when the segment does not go on the rim of the held fan.
  bool ExtendFanOutline(const TPDFPoint* p);
  // A closed outline is held back: when a picture follows, it goes over the picture.
  void HoldOutline(const TPDFPoint* p, int count);
  const TPDFPoint* Convert(const TkvArray<TPoint2>& points);
  static void Place(TPDFCustomText* text, const TPoint3* position, const TPoint3* rotation);

  TPDFPage* FPage = nullptr;
  std::unique_ptr<TPDFText> FOwnText;  // direct mode: written and freed by EndText
  TPDFText* FText = nullptr;
  TPDFTextItem* FLastItem = nullptr;
  TPDFFont* FLastFont = nullptr;
  TPoint2 FOrigin;
  TPoint2 FScale{1, 1};
  float FDashUnit = 1;
  float FMillimetreFactor = 1;
  TkvPDFSceneSettings* FExportSettings;
  std::vector<TPDFPoint> FPoints;
  QSet<const TkvGraphicObject*> FLoggedFailures;
  // the fan and its rim the canvas holds back (compared, never dereferenced: once written
  // they are freed)
  const void* FFan = nullptr;
  TPDFPoint FFanCentre{}, FFanLast{};
  const void* FFanOutline = nullptr;
  TPDFPoint FFanOutlineLast{};
};
