#pragma once
// Commands that put objects on a drawing: a dot object at a click, a polyline vertex by
// vertex, a single-line text placed, turned and sized, a picture placed and sized, and an
// underlay picture scaled to a typed real length. They record nothing themselves: the map
// view records what they made when they fire OnObjectCreated.

#include "graphics/engine/kv_points.h"
#include "graphics/objects/gui/kv_graphiccommands.h"

#include <functional>

class TkvImage;
class TkvLine;
class TkvText;

extern const char* const KvgCmdErrImageNoData;  // "Изображение не содержит данных/"

// Places one object from CreateObjectProc at the clicked point under ParentGraphic.
class T_kv_CommandCreateDot : public TkvGraphicCommand {
public:
  explicit T_kv_CommandCreateDot(TkvSceneWindow* window = nullptr);
  void DoMouseDown(TkvSceneWindow* window, TMouseButton button, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;
};

// A polyline drawn vertex by vertex; the last vertex follows the cursor. Escape completes.
class T_kv_CommandCreatePolyLine : public TkvGraphicCommand {
public:
  explicit T_kv_CommandCreatePolyLine(TkvSceneWindow* window = nullptr);
  // The moving vertex leaves the polyline; one with fewer than MinPoints vertices goes.
  ~T_kv_CommandCreatePolyLine() override;

  // 0 or less: no minimum, no maximum.
  qint32 MinPoints = -1;
  qint32 MaxPoints = -1;
  TkvPoint* GetMovingPoint() const;

  void DoMouseDown(TkvSceneWindow* window, TMouseButton button, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;
  void DoMouseMove(TkvSceneWindow* window, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;
  // A polyline the destructor will drop for too few vertices is not announced.
  void DoComplete() override;

private:
  // dies with its polyline
  TkvWeakRef<TkvPoint> FMovingPoint;
};

// Places a single-line text, then (when asked) turns it and sizes it by a guide line from
// the insertion point. Fires OnObjectCreated with the text once it is placed.
class TkvCommandAddText : public TkvGraphicCommand {
public:
  explicit TkvCommandAddText(TkvSceneWindow* window = nullptr);
  // A text not placed is destroyed, and the guide line.
  ~TkvCommandAddText() override;

  bool AskHeight = false;
  bool AskAngle = false;
  // The text to place (owned until placed).
  TkvText* GetText() const;
  void SetText(TkvText* text);
  qint32 GetStep() const { return FStep; }
  TkvLine* GetGuideLine() const { return FGuideLine; }

  void MouseDown() override;
  void MouseMove() override;

private:
  TkvWeakRef<TkvGraphicObject> FText;
  TkvLine* FGuideLine = nullptr;
  qint32 FStep = 0;
};

// Base of the picture commands: the picture they work on and its pixel aspect ratio.
class T_kv_ImageCommand : public TkvGraphicCommand {
public:
  using TkvGraphicCommand::TkvGraphicCommand;

  TkvImage* GetImage() const;
  double GetAspectRatio() const { return FAspectRatio; }
  // An image without picture data raises and keeps the previous one.
  virtual void SetImage(TkvImage* image);

private:
  TkvWeakRef<TkvGraphicObject> FImage;
  double FAspectRatio = 0;
};

// Places a picture at a click and sizes it by a second click. Fires OnObjectCreated with
// the picture once it is placed.
class T_kv_CommandAddImage : public T_kv_ImageCommand {
public:
  explicit T_kv_CommandAddImage(TkvSceneWindow* window = nullptr);
  // A picture still held (not placed) goes to FreeImage; the size line goes.
  ~T_kv_CommandAddImage() override;

  qint32 GetStep() const { return FStep; }
  TkvLine* GetSizeLine() const { return FSizeLine; }

  // A new picture without owner.
  virtual void CreateImage(TkvImage*& image);
  virtual void FreeImage(TkvImage* image);

  void MouseDown() override;
  void MouseMove() override;

private:
  TkvLine* FSizeLine = nullptr;
  qint32 FStep = 0;
};

// Scales an underlay picture so that a drawn segment gets a typed real length.
class T_kv_ScaleImage : public T_kv_ImageCommand {
public:
  explicit T_kv_ScaleImage(TkvSceneWindow* window = nullptr);
  ~T_kv_ScaleImage() override;

  qint32 GetStep() const { return FStep; }

  void SetImage(TkvImage* image) override;
  // With no picture chosen, the only picture among the new parent's children is chosen.
  void SetParentGraphic(TkvGraphicObject* object) override;
  void DoMouseDown(TkvSceneWindow* window, TMouseButton button, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;
  void DoMouseMove(TkvSceneWindow* window, TShiftState shift, const QPoint& windowPoint,
                   const TPoint3& scenePoint) override;

private:
  qint32 FStep = 0;
};

// Fills the image from a file itself (a database picture, say).
using TkvImageLoader = std::function<void(const QString& fileName)>;

// The picture file dialog, then the file (a PDF file's chosen page) into the image. False
// when nothing was chosen or nothing loaded (reported with showError). A file of no known
// picture kind raises. A page extracted to a temporary file is deleted on every way out.
bool OpenImageFile(TkvImage* image, bool showError, const TkvImageLoader& loader = {});
bool OpenImageFileEx(TkvImage* image, bool showError, QString& fileName, const QString& initialFolder,
                     const TkvImageLoader& loader = {});
// Steps 5 to 9 of the above for a chosen file: used by OpenImageFileEx and by callers that
// have the name already.
bool LoadImageFile(TkvImage* image, bool showError, const QString& fileName, const TkvImageLoader& loader = {});
