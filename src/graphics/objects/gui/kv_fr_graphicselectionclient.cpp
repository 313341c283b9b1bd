/*
 * Relays the notices of a scene selection to a frame through a forwarder, so the selection shares
 * ownership of that small object and not of the frame. SetSelection moves the forwarder from the
 * old selection to the new one. A detach and a clear both end in SelectionReset, the one hook a
 * derived frame overrides to hear of either.
 */
#include "graphics/objects/gui/kv_fr_graphicselectionclient.h"

#include "graphics/engine/kv_sceneselection.h"

class TFr_kv_GraphicSelectionClient::TForwarder : public IkvSelectionNotification {
public:
  explicit TForwarder(TFr_kv_GraphicSelectionClient* frame) : Frame(frame) {}
  void SelectionAttached(TkvSceneSelection* selection) override {
    if (Frame) Frame->DoSelectionAttached(selection);
  }
  void SelectionDetached(TkvSceneSelection* selection) override {
    if (Frame) Frame->SelectionDetached(selection);
  }
  void ObjectSelected(TkvGraphicObject* object) override {
    if (Frame) Frame->DoObjectSelected(object);
  }
  void SelectionCleared() override {
    if (Frame) Frame->DoSelectionCleared();
  }
  void ObjectDeselected(TkvGraphicObject* object) override {
    if (Frame) Frame->DoObjectDeselected(object);
  }
  // null once the frame is gone: the selection may hold the forwarder a little longer
  TFr_kv_GraphicSelectionClient* Frame;
};

TFr_kv_GraphicSelectionClient::TFr_kv_GraphicSelectionClient(QWidget* parent)
    : QFrame(parent), FForwarder(std::make_shared<TForwarder>(this)) {}

// The derived part is already gone here, so a detach notice raised by SetSelection runs only this
// class's virtual methods. Frame is cut last because that notice still passes through the
// forwarder.
TFr_kv_GraphicSelectionClient::~TFr_kv_GraphicSelectionClient() {
  FDestroying = true;
  SetSelection(nullptr);
  FForwarder->Frame = nullptr;
}

void TFr_kv_GraphicSelectionClient::SetSelection(TkvSceneSelection* selection) {
  if (selection == FSelection) return;
  if (TkvSceneSelection* old = FSelection) old->RemoveClient(FForwarder.get());
  // RemoveClient reports the detach; a selection that did not know us reports nothing
  FSelection = selection;
  if (selection) selection->AddClient(FForwarder);
}

void TFr_kv_GraphicSelectionClient::SelectionDetached(TkvSceneSelection* selection) {
  // A notice from a selection other than the bound one is ignored; a null argument counts as the
  // bound one.
  if (selection && selection != FSelection) return;
  SelectionReset();
  FSelection = nullptr;
}

void TFr_kv_GraphicSelectionClient::DoSelectionCleared() { SelectionReset(); }
