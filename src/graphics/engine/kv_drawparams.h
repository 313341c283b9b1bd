#pragma once
// The draw-parameter stack: one frame per object being drawn, pushed and popped around
// each object of the tree. Popped frames are kept and reused, so a paint of many
// thousands of objects allocates only as many frames as the tree is deep.

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class TkvScene;
class TkvGraphicObject;
class TkvDrawParamsStack;

// scene, object, answer (true on entry).
using TkvCanDrawEvent = std::function<void(TkvScene* scene, TkvGraphicObject* object, bool& allow)>;

class TkvDrawParams {
public:
  explicit TkvDrawParams(TkvDrawParamsStack* stack) : FStack(stack) {}
  TkvDrawParams(const TkvDrawParams&) = delete;
  TkvDrawParams& operator=(const TkvDrawParams&) = delete;
  virtual ~TkvDrawParams() = default;

  // Takes over what the enclosing frame says.
  virtual void Assign(const TkvDrawParams* enclosing);
  virtual void Init();
  // True unless the event says no.
  virtual bool CanDraw(TkvGraphicObject* object);

  TkvDrawParamsStack* GetStack() const { return FStack; }
  const TkvCanDrawEvent& GetOnCanDraw() const { return FOnCanDraw; }
  void SetOnCanDraw(const TkvCanDrawEvent& event) { FOnCanDraw = event; }
  // Floor-filtered drawings draw everything below an object that sets it.
  bool GetNoFloorFilter() const { return FNoFloorFilter; }
  void SetNoFloorFilter(bool on) { FNoFloorFilter = on; }

private:
  TkvDrawParamsStack* FStack;
  TkvCanDrawEvent FOnCanDraw;
  bool FNoFloorFilter = false;
};

class TkvDrawParamsStack : public QObject {
public:
  TkvDrawParamsStack(TkvScene* scene, QObject* owner);
  ~TkvDrawParamsStack() override;

  TkvScene* GetScene() const { return FScene; }
  void Push();
  // Nothing when empty.
  void Pop();
  void Reset();
  bool IsEmpty() const { return FIndex < 0; }
  int GetIndex() const { return FIndex; }
  // Null when empty.
  TkvDrawParams* GetCurrent() const { return FCurrent; }
  TkvDrawParams* GetEnclosing() const { return FEnclosing; }
  // Frames made so far (kept across pushes).
  int GetFrameCount() const { return int(FFrames.size()); }

  // What a fresh outermost frame receives.
  const TkvCanDrawEvent& GetDefaultCanDraw() const { return FDefaultCanDraw; }
  void SetDefaultCanDraw(const TkvCanDrawEvent& event) { FDefaultCanDraw = event; }

protected:
  virtual TkvDrawParams* CreateParams();

private:
  TkvScene* FScene;
  std::vector<std::unique_ptr<TkvDrawParams>> FFrames;
  int FIndex = -1;
  TkvDrawParams* FCurrent = nullptr;
  TkvDrawParams* FEnclosing = nullptr;
  TkvCanDrawEvent FDefaultCanDraw;
};
