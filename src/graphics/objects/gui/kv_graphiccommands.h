#pragma once
// Map-editing commands: event clients of a scene window that pick objects, show a prompt,
// draw a preview under the object they work on and end on Escape or completion. The map
// view runs one at a time; the drawing, transform and measurement commands and the model
// editors' own commands derive from TkvGraphicCommand.
//
// Picked objects, the parent and the pick root are held weakly: an object destroyed while
// the command runs (its row deleted, its layer gone) simply leaves the command.

#include "core/kv_history.h"
#include "graphics/engine/gui/kv_scenewindow.h"
#include "graphics/engine/kv_graphicobject.h"
#include "graphics/engine/kv_weakref.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <unordered_set>
#include <vector>

class TkvGraphicCommand;
class TkvLine;
class TkvPoints;

extern const char* const KvgCmdErrNoCreator;          // "Не установлен метод создания объектов"
extern const char* const KvgCmdErrNoParent;           // "Не установлен родительский графический объект."
extern const char* const KvgCmdErrNoScene;            // "Для команды не установлен объект сцены."
extern const char* const KvgCmdErrGraphicNoCommand;   // "Объекту отрисовки графики команды не указан объект команды."
extern const char* const KvgCmdErrGraphicTwice;       // "Команды уже содержит графический объект."

// The preview graphic of a map-editing command: drawing it is the command's DrawPreview.
class TKvCommandGraphic : public TkvGraphicObject {
public:
  // A null command, or one that has its preview already, raises.
  explicit TKvCommandGraphic(TkvGraphicCommand* command);
  ~TKvCommandGraphic() override;

  QString ClassName() const override { return QStringLiteral("TKvCommandGraphic"); }
  TkvGraphicCommand* GetCommand() const { return FCommand; }

protected:
  void DoDraw(TkvScene* scene) override;

private:
  friend class TkvGraphicCommand;
  TkvGraphicCommand* FCommand;
};

class TkvGraphicCommand : public TkvSceneEvents {
public:
  using TNotify = std::function<void(TkvGraphicCommand* sender)>;
  using TObjectEvent = std::function<void(TkvGraphicObject* object)>;
  using TInputValueEvent = std::function<bool(TkvGraphicCommand* sender, const QString& prompt, double& value)>;
  using TCreateObjectProc = std::function<TkvGraphicObject*()>;

  // Escape: cancel, complete, or (any other value) only end.
  static constexpr qint32 EscapeCancel = 1;
  static constexpr qint32 EscapeComplete = 2;

  explicit TkvGraphicCommand(TkvSceneWindow* window = nullptr);
  // Unpicks all, fires OnDestroy, destroys the rubber line and the preview.
  ~TkvGraphicCommand() override;

  bool EndOnEscape = true;
  qint32 EscapeMode = EscapeCancel;
  bool UseCursorSnap = false;
  // Change notifications of picked objects are held while they stay picked.
  bool LockPickedChanges = false;
  TCreateObjectProc CreateObjectProc;
  TNotify OnDestroy;
  TNotify OnPromptChanged;
  TObjectEvent OnObjectCreated;
  TInputValueEvent OnInputValue;

  TkvEditHistory* GetHistory() const { return FHistory.data(); }
  void SetHistory(TkvEditHistory* history) { FHistory = history; }

  const QString& GetPrompt() const { return FPrompt; }
  void SetPrompt(const QString& text);

  TkvGraphicObject* GetParentGraphic() const { return FParentGraphic.Get(); }
  TkvGraphicObject* GetPickRoot() const { return FPickRoot.Get(); }
  void SetPickRoot(TkvGraphicObject* root) { FPickRoot = root; }

  // Preview graphic and its points.
  TKvCommandGraphic* GetCommandGraphic();
  bool HasCommandGraphic() const { return FCommandGraphic != nullptr; }
  void AddPoints(int count);
  int GetPointCount() const;
  void ClearPoints();
  TkvLine* GetRubberLine() const { return FRubberLine; }

  // Picked objects (the living ones, in picking order).
  int GetObjectCount() const;
  TkvGraphicObject* GetObject(int index) const;
  TkvGraphicObject* GetFirstObject() const;
  // All of them at once (GetObject compacts the list on every call).
  std::vector<TkvGraphicObject*> GetObjects() const;
  // cls: the object must be one (dynamic check); null accepts any graphic.
  bool Pick(TkvGraphicObject* object, const std::function<bool(TkvGraphicObject*)>& cls = {});
  // Every entry must be a graphic object: a null one raises the type-cast error.
  void PickList(const std::vector<TkvGraphicObject*>& list);
  void PickSelection(TkvScene* scene);
  bool PickOnly(TkvGraphicObject* object);
  TkvGraphicObject* Unpick(int index);
  void UnpickAll();
  // Last picked first: out of the list (not deselected) and into FreeObject.
  void DestroyObjects();
  void SetObjectsState(bool on, int state);
  void SetObjectsChangeLock(bool on);
  TkvGraphicObject* PickAt(const QPoint& windowPoint, bool pick);

  void Cancel(bool endAfter);
  void Complete(bool endAfter);
  void ShowRubberLine(const TPoint3& point);
  void CheckParentGraphic() const;
  void CheckScene() const;

  // --- Virtual interface, in slot order
  virtual TkvGraphicObject* CreateObject();
  virtual bool CanPick(TkvGraphicObject* /*object*/) { return true; }
  virtual void DoCancel() {}
  // Fires OnObjectCreated with the first picked object (null when none).
  virtual void DoComplete();
  virtual void FreeObject(TkvGraphicObject* object);
  virtual void DrawPreview(TkvScene* /*scene*/) {}
  // OnInputValue's answer when set; the standard number dialog otherwise.
  virtual bool InputValue(const QString& prompt, double& value);
  virtual TkvPoints* GetPoints();
  virtual void SetParentGraphic(TkvGraphicObject* object);

  void SceneAttached() override;
  void SceneDetached() override;
  void DoKeyDown() override;

private:
  friend class TKvCommandGraphic;
  // The dead references leave the list.
  void Compact() const;
  void ReleaseSnap();

  QPointer<TkvEditHistory> FHistory;
  TKvCommandGraphic* FCommandGraphic = nullptr;
  mutable std::vector<TkvWeakRef<TkvGraphicObject>> FObjects;
  // the addresses picked, so that a pick need not scan the list: an address found here is
  // confirmed against the living entries (a freed object's address may come back)
  std::unordered_set<const TkvGraphicObject*> FPickedAt;
  TkvWeakRef<TkvGraphicObject> FParentGraphic;
  TkvWeakRef<TkvGraphicObject> FPickRoot;
  QString FPrompt;
  TkvLine* FRubberLine = nullptr;
  // the scene whose cursor snap this command is a client of
  QPointer<TkvScene> FSnapScene;
};
