#pragma once
// The engine's own drawing commands: a line, a chain of lines, a polyline, a rectangle, a
// multi-line text and the placing of pasted objects. A command is an input handler under
// the scene's root handler, so it gets every press, move and key of the scene window with
// the cursor point already snapped. It shows what it is about to make through a preview
// graphic under its target parent (the work layer), offers the floating editor for typed
// numbers, and puts what it makes into that parent.
//
// A command that is done only marks itself deleted; the root handler destroys it at the
// next safe point.

#include "core/kv_history.h"
#include "graphics/engine/kv_geometry.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_inputhandler.h"
#include "graphics/engine/kv_weakref.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class TkvCommandGraphic;
class TkvCustomCursorSnap;
class TkvFloatEdit2;
class TkvMultiLineText;
class TkvPolyLine;
class TkvScene;

// A class of graphic objects as a command expects it: its name for messages and the test.
struct TkvGraphicClassRef {
  QString Name;
  bool (*Test)(const TkvGraphicObject* object) = nullptr;

  explicit operator bool() const { return Test != nullptr; }
};

template <class T>
TkvGraphicClassRef KvGraphicClassOf(const QString& name) {
  return {name, [](const TkvGraphicObject* object) { return dynamic_cast<const T*>(object) != nullptr; }};
}

// --- TkvSceneCommand

class TkvSceneCommand : public TkvInputHandler {
public:
  using TNotifyEvent = std::function<void(TkvSceneCommand* sender)>;

  // A scene with a root input handler as owner is also the command's scene.
  explicit TkvSceneCommand(TkvHandlerOwner* owner = nullptr);
  // Fires OnDestroy, leaves the scene, destroys the preview.
  ~TkvSceneCommand() override;

  // Per axis: 0 none, 1 adds the constraint point's coordinate, 2 takes it.
  qint32 ConstraintModeX = 0;
  qint32 ConstraintModeY = 0;
  qint32 ConstraintModeZ = 0;
  TPoint3 ConstraintPoint;
  TNotifyEvent OnDestroy;

  TkvScene* GetScene() const { return FScene.data(); }
  // A scene without a root input handler raises; the command becomes the root's last child.
  void SetScene(TkvScene* scene);
  bool GetCursorSnap() const { return FCursorSnap; }
  // Registered with the scene's snap at most once, released at most once.
  void SetCursorSnap(bool on);
  bool GetSnapRegistered() const { return FSnapRegistered; }
  // Where the result is recorded; null records nothing.
  TkvEditHistory* GetHistory() const { return FHistory.data(); }
  void SetHistory(TkvEditHistory* history) { FHistory = history; }

  // The target of what the command makes (not owned); the preview lives under it.
  virtual TkvGraphicObject* GetParentObject() const { return FParentObject.Get(); }
  void SetParentObject(TkvGraphicObject* object);

  TkvCommandGraphic* GetPreviewGraphic() const { return FPreviewGraphic; }
  // The preview's points; null without a preview.
  TkvPoints* GetPoints() const;
  TkvInputHandler* GetFloatEditor() const { return FFloatEditor; }

  // --- Virtual interface, in slot order
  virtual void CorrectPoint(TPoint3& out, const TPoint3& in) const;
  // The preview graphic calls these.
  virtual void DrawPreview(TkvScene* scene);
  virtual void AddSnapPoints(TkvCustomCursorSnap* /*snap*/) {}

  void Complete() { Finish(); }

protected:
  friend class TkvCommandGraphic;

  virtual void Finish() {}
  virtual TkvCommandGraphic* CreatePreviewGraphic();
  virtual TkvInputHandler* CreateFloatEditor() { return nullptr; }
  virtual void ParentObjectChanged();
  virtual void StateChanged() {}

  void EnsurePreviewGraphic();
  void EnsureFloatEditor();
  void NotifyStateChanged();
  void RequireScene() const;
  void RequireParentObject() const;

private:
  void RegisterSnap();
  void ReleaseSnap();
  void PlacePreview();

  bool FCursorSnap = false;
  QPointer<TkvEditHistory> FHistory;
  bool FSnapRegistered = false;
  QPointer<TkvScene> FScene;
  TkvCommandGraphic* FPreviewGraphic = nullptr;
  TkvWeakRef<TkvGraphicObject> FParentObject;
  TkvInputHandler* FFloatEditor = nullptr;
};

// --- TkvCustomCmdCreateObject

class TkvCustomCmdCreateObject : public TkvSceneCommand {
public:
  // May supply the object; the command makes its default one otherwise.
  using TCreateObjectEvent = std::function<void(TkvSceneCommand* sender, TkvGraphicObject*& object)>;

  using TkvSceneCommand::TkvSceneCommand;

  TCreateObjectEvent OnCreateObject;

protected:
  // Fires OnCreateObject; subclasses call this first and make their default object only
  // when none came.
  virtual void DoCreateObject(TkvGraphicObject*& object);
  // Empty: any class.
  virtual TkvGraphicClassRef GetObjectClass() const { return {}; }

  // Null when nothing came. An object of another class than expected is destroyed and
  // KVG_ERR_INVALID_CLASS raised. The target parent becomes the owner and parent of an
  // object that has none.
  TkvGraphicObject* CreateObject(const TkvGraphicClassRef& expected);
  TkvGraphicObject* CreateDefaultObject() { return CreateObject(GetObjectClass()); }
};

// --- TkvCustomCmdCreateLine

// Two points: state 0 places the first, state 1 the second; each completion continues
// from the end point unless the command ends.
class TkvCustomCmdCreateLine : public TkvCustomCmdCreateObject {
public:
  explicit TkvCustomCmdCreateLine(TkvHandlerOwner* owner = nullptr);
  ~TkvCustomCmdCreateLine() override;

  TkvFloatEdit2* GetLineEditor() const { return FLineEditor; }
  qint32 GetState() const { return FState; }
  void SetState(qint32 state);
  const TPoint3& GetFirstPoint() const { return FFirstPoint; }
  const TPoint3& GetSecondPoint() const { return FSecondPoint; }

  double GetLength() const { return (FSecondPoint - FFirstPoint).Length(); }
  // Along the current direction; a zero direction stays zero.
  void SetLength(double length);
  // State 0: the first point from the scene cursor, as a move there would.
  void TakeCursorPoint();

  void DrawPreview(TkvScene* scene) override;
  // State 1: the cursor is pulled onto the horizontal or vertical through the first point.
  void AddSnapPoints(TkvCustomCursorSnap* snap) override;

protected:
  TkvInputHandler* CreateFloatEditor() override;
  void StateChanged() override;
  void DoMouseMove() override;
  void DoMouseDown() override;

  // --- Virtual interface, in slot order
  virtual void UpdateEditorValues();
  // Raises on a text that is not a finite number.
  virtual void ApplyEditorValues();
  virtual void FirstPointChanged() {}
  virtual void PointsChanged() {}
  virtual void UpdatePreview();

  // Completes only in state 1 with two different points.
  void TryComplete();
  // The editor's numbers, each a finite number or a conversion error.
  double EditorValue1() const;
  double EditorValue2() const;

  TPoint3 FFirstPoint;
  TPoint3 FSecondPoint;

private:
  void EditorSetValue();

  TkvFloatEdit2* FLineEditor = nullptr;
  qint32 FState = 0;
};

// --- TkvCommandCreateLine

// One line per segment, chained end to start; ends only from outside.
class TkvCommandCreateLine : public TkvCustomCmdCreateLine {
public:
  using TkvCustomCmdCreateLine::TkvCustomCmdCreateLine;

protected:
  TkvGraphicClassRef GetObjectClass() const override;
  void DoCreateObject(TkvGraphicObject*& object) override;
  void Finish() override;
};

// --- TkvCommandCreatePolyLine

// One polyline, a vertex a click; ends only from outside.
class TkvCommandCreatePolyLine : public TkvCustomCmdCreateLine {
public:
  using TkvCustomCmdCreateLine::TkvCustomCmdCreateLine;

  // Null before the first segment (and once the polyline was destroyed elsewhere).
  TkvPolyLine* GetPolyLine() const { return FPolyLine.Get(); }

protected:
  TkvGraphicClassRef GetObjectClass() const override;
  void DoCreateObject(TkvGraphicObject*& object) override;
  void Finish() override;

private:
  TkvWeakRef<TkvPolyLine> FPolyLine;
};

// --- TkvCustomCommandCreateRect

// A rectangle from two corners; one result per command.
class TkvCustomCommandCreateRect : public TkvCustomCmdCreateLine {
public:
  explicit TkvCustomCommandCreateRect(TkvHandlerOwner* owner = nullptr);

protected:
  void StateChanged() override;
  void UpdateEditorValues() override;
  void ApplyEditorValues() override;
  void UpdatePreview() override;
  void Finish() override;

  // --- Virtual interface, in slot order
  virtual void CreateRectObject(double& /*width*/, double& /*height*/) {}
  virtual void AdjustSize(double& /*width*/, double& /*height*/) {}
};

// --- TkvCommandCreateRect

// The object comes from OnCreateObject (or a subclass) and gets the rectangle's corners.
class TkvCommandCreateRect : public TkvCustomCommandCreateRect {
public:
  using TkvCustomCommandCreateRect::TkvCustomCommandCreateRect;

protected:
  void CreateRectObject(double& width, double& height) override;
};

// --- TkvCommandCreateRectPolyLine

class TkvCommandCreateRectPolyLine : public TkvCommandCreateRect {
public:
  using TkvCommandCreateRect::TkvCommandCreateRect;

protected:
  // A closed polyline unless the event supplied an object.
  void DoCreateObject(TkvGraphicObject*& object) override;
};

// --- TkvCommandCreateMultiLineText

class TkvCommandCreateMultiLineText : public TkvCommandCreateRect {
public:
  // The map view opens its text editor here; a refused text is destroyed.
  using TTextCreatedEvent = std::function<void(TkvSceneCommand* sender, TkvMultiLineText* text, bool& accept)>;

  explicit TkvCommandCreateMultiLineText(TkvHandlerOwner* owner = nullptr);

  TTextCreatedEvent OnTextCreated;
  // What an accepted text that is still empty gets.
  QString DefaultText;

protected:
  TkvGraphicClassRef GetObjectClass() const override;
  void DoCreateObject(TkvGraphicObject*& object) override;
  // Only a frame with both sides non-zero makes a text.
  void CreateRectObject(double& width, double& height) override;
};

// --- TkvCommandPasteObject

// Places objects already inserted into the drawing: they follow the first point with the
// minimum of their bounds on it, are optionally scaled to the rectangle, and are recorded
// as one history block. Objects never placed are removed when the command goes.
class TkvCommandPasteObject : public TkvCommandCreateRect {
public:
  using TObjectEvent = std::function<void(TkvSceneCommand* sender, TkvGraphicObject* object)>;

  explicit TkvCommandPasteObject(TkvHandlerOwner* owner = nullptr);
  // Frees (or hands to OnFreeObject) the objects still held.
  ~TkvCommandPasteObject() override;

  // Needs a scene: the objects never snap to themselves.
  void AddObject(TkvGraphicObject* object);
  void AddObjects(const std::vector<TkvGraphicObject*>& objects);
  int GetObjectCount() const { return int(FObjects.size()); }
  // Null for an object destroyed elsewhere since.
  TkvGraphicObject* GetObject(int index) const { return FObjects.at(size_t(index)).Ref.Get(); }
  const TkvBounds& GetBounds() const { return FBounds; }
  // The union of the living objects' bounds.
  void UpdateBounds();
  // Every object leaves the snap's exclusions; free: to FreeObject. The list is emptied.
  void ReleaseObjects(bool free);

  bool KeepAspect = true;
  // Off: one press places the objects.
  bool SizeByRect = true;
  // Takes an object the command would destroy.
  TObjectEvent OnFreeObject;

  void DrawPreview(TkvScene* scene) override;

protected:
  void StateChanged() override;
  void UpdateEditorValues() override;
  void ApplyEditorValues() override;
  void DoMouseDown() override;
  void FirstPointChanged() override;
  void CreateRectObject(double& /*width*/, double& /*height*/) override {}
  void AdjustSize(double& width, double& height) override;
  void Finish() override;

  virtual void FreeObject(TkvGraphicObject* object);

private:
  struct TEntry {
    // for the snap's exclusion list, which only compares addresses
    const TkvGraphicObject* Address;
    TkvWeakRef<TkvGraphicObject> Ref;
  };
  template <class F>
  void ForLiveObjects(F&& body);
  bool Contains(const TkvGraphicObject* object) const;

  std::vector<TEntry> FObjects;
  TkvBounds FBounds;
};

// --- TkvCommandGraphic

// The preview of a command: drawn and snapped by the command. Not stored, not selected,
// outside its parent's bounds.
class TkvCommandGraphic : public TkvGraphicObject {
public:
  explicit TkvCommandGraphic(TkvSceneCommand* command);
  // The command forgets it.
  ~TkvCommandGraphic() override;

  QString ClassName() const override { return QStringLiteral("TkvCommandGraphic"); }
  TkvSceneCommand* GetCommand() const { return FCommand; }

protected:
  friend class TkvSceneCommand;

  bool CalcPointsBounds(TkvBounds& /*bounds*/) override { return false; }
  void DoDraw(TkvScene* scene) override;
  void DoAddSnapPoints(TkvCustomCursorSnap* snap) override;

private:
  TkvSceneCommand* FCommand;
};
