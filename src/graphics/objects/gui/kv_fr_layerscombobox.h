#pragma once
// The layer chooser of the plan editors' tool bars: the drawing's layers in a drop-down
// list (the chosen one becomes the work layer) with add, rename and delete buttons. It
// does not follow the drawing's layers by itself: callers Reload after changing them.
//
// The drawing and the listed layers are weak references: a layer deleted elsewhere reads
// as none until the next Reload.

#include "graphics/engine/kv_weakref.h"
#include "ui/kv_fr_combobox.h"

#include <vector>

struct QMetaObject;
class QToolBar;
class QToolButton;
class TkvGraphicObject;
class TkvLayer;
class TkvMap;

class TFr_kv_LayersComboBox : public TFr_kv_ComboBox {
  Q_OBJECT

public:
  explicit TFr_kv_LayersComboBox(QWidget* parent = nullptr);

  QToolBar* ToolBar = nullptr;
  QToolButton* BtnAdd = nullptr;
  QToolButton* BtnEdit = nullptr;
  QToolButton* BtnDelete = nullptr;
  // An object-edit frame class for layers; none: the name is asked for as text.
  const QMetaObject* LayerEditFrame = nullptr;

  TkvMap* GetMap() const;
  void SetMap(TkvMap* map);
  void Reload();
  TkvLayer* GetSelectedLayer() const;
  void SelectLayer(TkvLayer* layer);
  void UpdateButtons();
  bool GetReadOnly() const override { return FLayersReadOnly; }
  void SetReadOnly(bool value) override;

  // The new layer, or none when there is no drawing or the dialog was cancelled.
  TkvLayer* AddLayer();
  bool EditLayer(const QString& caption, TkvLayer* layer);
  void AddNewLayer() { AddLayer(); }
  void ExecuteEditLayer();
  void DeleteLayer();

  void ArrangeControls(TkvEditorArea& area) override;

protected:
  // The user's choice becomes the work layer.
  void ComboBoxChange() override;

private:
  TkvWeakRef<TkvGraphicObject> FMap;
  std::vector<TkvWeakRef<TkvGraphicObject>> FLayers;
  bool FLayersReadOnly = false;
};
