#pragma once
// A frame that follows a scene selection: the property panel and the shared-properties
// editor derive from it. The selection keeps its clients as shared pointers, so the frame
// registers a small forwarder that it cuts off when it goes.

#include <QFrame>

#include <memory>

class TkvGraphicObject;
class TkvSceneSelection;

class TFr_kv_GraphicSelectionClient : public QFrame {
public:
  explicit TFr_kv_GraphicSelectionClient(QWidget* parent = nullptr);
  // Unbinds the selection.
  ~TFr_kv_GraphicSelectionClient() override;

  TkvSceneSelection* GetSelection() const { return FSelection; }
  // Objects already selected are not reported to the new binding.
  void SetSelection(TkvSceneSelection* selection);

  // --- Notifications, in slot order
  virtual void DoSelectionAttached(TkvSceneSelection* /*selection*/) {}
  // SelectionReset, then the selection is forgotten.
  virtual void SelectionDetached(TkvSceneSelection* selection);
  virtual void DoObjectSelected(TkvGraphicObject* /*object*/) {}
  // SelectionReset.
  virtual void DoSelectionCleared();
  // The object may be on its way out: compare its address only.
  virtual void DoObjectDeselected(TkvGraphicObject* /*object*/) {}
  virtual void SelectionReset() {}

protected:
  // True from the start of the destructor: resets do nothing then.
  bool IsDestroying() const { return FDestroying; }
  void MarkDestroying() { FDestroying = true; }

private:
  class TForwarder;
  std::shared_ptr<TForwarder> FForwarder;
  TkvSceneSelection* FSelection = nullptr;
  bool FDestroying = false;
};
