#pragma once
// Runs a screen's update step with the alignment of registered containers suspended,
// so that many controls can be rearranged with one re-alignment at the end. Also the
// layout request a nested editor sends up its parents.

#include "platform/collection.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QWidget;
class TkvUIConfigurator;
class TkvUIRootControl;

// One control registered under a root control.
class TkvControlDesc : public TCollectionItem {
public:
  explicit TkvControlDesc(TCollection* collection = nullptr);
  QWidget* Control() const { return FControl; }
  void SetControl(QWidget* control) { FControl = control; }

private:
  QPointer<QWidget> FControl;
};

class TkvUIControls : public TTypedCollection<TkvControlDesc> {
public:
  explicit TkvUIControls(TkvUIRootControl* rootControl) : FRootControl(rootControl) {}
  TkvUIRootControl* RootControl() const { return FRootControl; }

private:
  TkvUIRootControl* FRootControl;
};

// A container whose alignment is suspended while its configurator updates.
class TkvUIRootControl : public TCollectionItem {
public:
  explicit TkvUIRootControl(TCollection* collection = nullptr);
  ~TkvUIRootControl() override;  // a control still locked gets its alignment back

  QWidget* Control() const { return FControl; }
  // A control swapped while locked: the old one is released, the new one locked.
  void SetControl(QWidget* control);
  TkvUIControls* Controls() const { return FControls; }
  int LockCount() const { return FLockCount; }

  // The first level suspends the control's alignment; Unlock at 0 does nothing, the
  // last one restores the alignment and lays the control out once.
  void Lock();
  void Unlock();

private:
  void DisableAlign();
  void EnableAlign();

  QPointer<QWidget> FControl;
  TkvUIControls* FControls;
  int FLockCount = 0;
  bool FHadUpdates = true;
  bool FHadLayout = true;
};

class TkvUIRootControls : public TTypedCollection<TkvUIRootControl> {
public:
  explicit TkvUIRootControls(TkvUIConfigurator* configurator) : FConfigurator(configurator) {}
  TkvUIConfigurator* Configurator() const { return FConfigurator; }

private:
  TkvUIConfigurator* FConfigurator;
};

class TkvUIConfigurator : public QObject {
  Q_OBJECT

public:
  using TNotifyEvent = std::function<void(TkvUIConfigurator* sender)>;

  explicit TkvUIConfigurator(QObject* owner = nullptr);
  ~TkvUIConfigurator() override;

  TkvUIRootControls* RootControls() const { return FRootControls; }
  const TNotifyEvent& OnUpdate() const { return FOnUpdate; }
  void SetOnUpdate(const TNotifyEvent& handler) { FOnUpdate = handler; }
  int UpdateCount() const { return FUpdateCount; }

  // The first level locks every root control; an EndUpdate without a BeginUpdate is
  // ignored, the last one unlocks them.
  void BeginUpdate();
  void EndUpdate();
  // BeginUpdate, DoUpdate, EndUpdate (also when DoUpdate raises).
  void Update();

protected:
  // Raises OnUpdate when set.
  virtual void DoUpdate();

private:
  TkvUIRootControls* FRootControls;
  TNotifyEvent FOnUpdate;
  int FUpdateCount = 0;
};

// A request to a window for a new layout. Param 0: a child asks; a window that takes
// the request on sets a non-zero Result. Frames post param 1 to themselves to run a
// deferred layout.
class TkvLayoutRequestEvent : public QEvent {
public:
  explicit TkvLayoutRequestEvent(int param);
  static QEvent::Type EventType();
  int Param() const { return FParam; }
  int Result() const { return FResult; }
  void SetResult(int result) { FResult = result; }

private:
  int FParam;
  int FResult = 0;
};

// Sends a layout request (param 0) to the control when its window exists; a non-zero
// answer ends with true. With walkUp the same for each parent in turn. False when
// nobody answered.
bool RequestParentLayout(QWidget* control, bool walkUp);
