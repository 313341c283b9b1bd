#pragma once
// Drawing commands of the field-model plan editor: outlines point by point, rectangles and
// openings by length and width. What an outline becomes is the business of an object
// creator handed to the command; the command only checks the outline and hands it over.

#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/gui/kv_graphiccommands.h"

#include <QMenu>  // the scene window's popup pointer needs the whole class

#include <vector>

class TkvPoint;
class TkvPolMap;
class TkvPolyLine;
class TkvSizeText;
class TkvPolCustomAddObjectCommand;

// A command working on one field-model drawing (held weakly: a drawing destroyed while the
// command runs reads null).
class TkvPolMapCommand : public TkvGraphicCommand {
public:
  // Cursor snapping on.
  explicit TkvPolMapCommand(TkvSceneWindow* window = nullptr);

  TkvPolMap* GetDrawing() const;
  void SetDrawing(TkvPolMap* drawing);
  // Raises without a drawing or without a current floor.
  void CheckDrawing() const;
  // What CheckDrawing asks, without raising: moves just wait for it, clicks raise.
  bool HasFloor() const;
  // The snapped cursor at the current floor's level.
  TPoint3 CursorPoint() const;
  // Asks to switch to the floor the graphic lies on when that is not the current one.
  void CheckFloorOfObject(TkvGraphicObject* graphic);
  // A refused point or click; tests count them.
  virtual void Beep();

private:
  TkvWeakRef<TkvGraphicObject> FDrawing;
};

// An outline clicked point by point; its last point (the rubber point) follows the cursor.
// Esc completes it.
class TkvPolPolylineCommand : public TkvPolMapCommand {
public:
  explicit TkvPolPolylineCommand(TkvSceneWindow* window = nullptr);
  ~TkvPolPolylineCommand() override;

  // 0: no minimum / no maximum.
  int MinPoints = 3;
  int MaxPoints = 0;
  double MinSideLength = 0.001;

  TkvPoint* GetRubberPoint() const;
  TkvSizeText* GetSizeText() const { return FSizeText; }
  TkvPolyLine* GetPreview() const { return FPreview; }
  // The outline's points, the rubber point included.
  std::vector<TPoint3> GetOutline();
  void SetOutline(const std::vector<TPoint3>& points);

  void MouseDown() override;
  void MouseMove() override;
  void DoComplete() override;
  void DrawPreview(TkvScene* scene) override;

  // The finished outline, rubber point gone; nothing here.
  virtual void OutlineDone(const std::vector<TPoint3>& points);
  // Whether the rubber point may become a fixed point (beeps when not).
  virtual bool CheckNewPoint();
  // Whether the finished outline may become an object (shows why not).
  virtual bool CheckOutline();

protected:
  // A new rubber point at the cursor, appended to the outline.
  void AddRubberPoint(const TPoint3& point);
  // Drops the rubber point from the outline; none afterwards.
  void RemoveRubberPoint();
  void UpdateSizeText();
  // The preview polyline drawn from the rubber-band graphic.
  void DrawOutline(TkvScene* scene);

  TkvWeakRef<TkvPoint> FRubberPoint;
  // Both owned by the command.
  TkvSizeText* FSizeText = nullptr;
  TkvPolyLine* FPreview = nullptr;
};

// Makes the drawing object from a finished outline. Owned by the command it is given to.
class TkvPolObjectCreator {
public:
  TkvPolObjectCreator() = default;
  TkvPolObjectCreator(const TkvPolObjectCreator&) = delete;
  TkvPolObjectCreator& operator=(const TkvPolObjectCreator&) = delete;
  virtual ~TkvPolObjectCreator();

  bool Closed = false;
  int MinPoints = 3;
  int MaxPoints = 0;
  quint32 PenColor = 0;  // 0x00BBGGRR
  quint32 BrushColor = 0x1FFFFFFF;  // 0x1FFFFFFF: no fill
  quint8 BrushAlpha = 255;

  // command->OutlinePoints(), GetDrawing(), CheckFloorOfObject().
  virtual void CreateObject(TkvPolCustomAddObjectCommand* command) = 0;
  virtual void Cancelled() {}
};

class TkvPolCustomAddObjectCommand : public TkvPolPolylineCommand {
public:
  // Takes the creator; null raises.
  explicit TkvPolCustomAddObjectCommand(TkvPolObjectCreator* creator);
  ~TkvPolCustomAddObjectCommand() override;

  TkvPolObjectCreator* GetCreator() const { return FCreator; }
  // The points handed to OutlineDone.
  const std::vector<TPoint3>& OutlinePoints() const { return FOutlinePoints; }

  void DoCancel() override;
  void OutlineDone(const std::vector<TPoint3>& points) override;

private:
  TkvPolObjectCreator* FCreator;
  std::vector<TPoint3> FOutlinePoints;
};

class TkvPolCommandAddPolyLineObject : public TkvPolCustomAddObjectCommand {
public:
  explicit TkvPolCommandAddPolyLineObject(TkvPolObjectCreator* creator);
};

// Two opposite corners; Esc cancels.
class TkvPolCommandAddRectObject : public TkvPolCustomAddObjectCommand {
public:
  explicit TkvPolCommandAddRectObject(TkvPolObjectCreator* creator);

  const TPoint3& GetFirstCorner() const { return FFirstCorner; }
  bool GetWaitingFirstCorner() const { return FWaitFirst; }

  void MouseDown() override;
  void MouseMove() override;

private:
  // The four corners from the first one round to the cursor's.
  void StretchTo(const TPoint3& cursor);

  TPoint3 FFirstCorner;
  bool FWaitFirst = true;
};

// An axis by two clicks, then a width on both sides of it by a third; Esc cancels.
class TkvPolCommandAddObjectWithLengthAndWidth : public TkvPolCustomAddObjectCommand {
public:
  explicit TkvPolCommandAddObjectWithLengthAndWidth(TkvPolObjectCreator* creator);

  // 0 axis start, 1 axis end, 2 width.
  int GetState() const { return FState; }
  const TPoint3& GetAxisStart() const { return FAxisStart; }
  const TPoint3& GetAxisEnd() const { return FAxisEnd; }
  const TPoint3& GetFoot() const { return FFoot; }
  double GetWidth() const { return FWidth; }

  void MouseDown() override;
  void MouseMove() override;
  void DrawPreview(TkvScene* scene) override;

private:
  void UpdateWidth();

  int FState = 0;
  TPoint3 FAxisStart;
  TPoint3 FAxisEnd;
  TPoint3 FCursor;
  TPoint3 FFoot;
  double FWidth = 0;
};
