#pragma once
// The X/Y/Z panel of the 3D object editor: shows one vertex and tells its host of every
// change the user types (never of its own filling), so the host can preview or run the
// modelling command it builds from the values.

#include "graphics/engine/kv_geometry.h"
#include "ui/kv_fr_objectedit.h"

#include <functional>

class TFr_kv_Edit;

class TFr_kv_VertexEdit3d : public TFr_kv_ObjectEdit {
  Q_OBJECT

public:
  using TChangeEvent = std::function<void(QObject* sender)>;

  Q_INVOKABLE explicit TFr_kv_VertexEdit3d(QWidget* parent = nullptr);

  TFr_kv_Edit* XEdit() const { return FXEdit; }
  TFr_kv_Edit* YEdit() const { return FYEdit; }
  TFr_kv_Edit* ZEdit() const { return FZEdit; }
  bool Updating() const { return FUpdating; }
  TChangeEvent OnChange;

  // The object must be a TkvPoint (else the type-conversion error).
  void LoadFromObject() override;
  // The point takes the three values, an empty edit giving 0.
  bool SaveToObject() override;
  void ReadOnlyChanged() override;

  // Fills the edits without announcing a change.
  void ShowVertex(const TPoint3& vector);
  // An empty edit gives 0; a text that is no number raises the conversion error.
  void ReadEdits(TPoint3& vector) const;

private:
  void NotifyChange();

  TFr_kv_Edit* FXEdit;
  TFr_kv_Edit* FYEdit;
  TFr_kv_Edit* FZEdit;
  bool FUpdating = false;
};

// The frame's three texts as a point. strict: TextToFloat, raising for the first text
// that is no number. Otherwise TryTextToFloat ("," or ".", "NaN" and "INF" accepted):
// false at the first failure, point unchanged.
bool ReadVertex(const TFr_kv_VertexEdit3d* frame, TPoint3& point, bool strict);
