#pragma once
// The property panel beside the map view: the properties the selected objects have in
// common (the drawing's own while nothing is selected), one grid per property group in a
// column of collapsible panels, or one grid for ungrouped sets. A burst of selection
// notices costs one rebuild: the rebuild is a queued call, asked for at most once.
//
// The listed objects and the drawing are weak references: an object destroyed while it
// is shown leaves the list before anything touches it.

#include "graphics/engine/kv_weakref.h"
#include "graphics/objects/gui/kv_fr_graphicselectionclient.h"

#include <QScrollArea>

#include <memory>
#include <vector>

class QLabel;
class QToolButton;
class QVBoxLayout;
class TkvMap;
class TkvPropertyGroup;
class TkvPropertyListEditor;
class TkvPropertySet;

// One collapsible group: a header button and the group's grid.
class TkvPropGroupPanel : public QWidget {
public:
  static constexpr int LeftPadding = 20;
  explicit TkvPropGroupPanel(QWidget* parent = nullptr);

  QToolButton* Header() const { return FHeader; }
  TkvPropertyListEditor* Editor() const { return FEditor; }
  QString GetCaption() const;
  bool IsCollapsed() const;
  void SetCollapsed(bool collapsed);
  // Null hides and clears the grid.
  void SetGroup(TkvPropertyGroup* group);

private:
  QToolButton* FHeader;
  QWidget* FBody;
  TkvPropertyListEditor* FEditor;
};

// A scrolling column of group panels, reused from one load to the next.
class TkvPropGroupEditor : public QScrollArea {
public:
  explicit TkvPropGroupEditor(QWidget* parent = nullptr);

  int GetPanelCount() const { return int(FPanels.size()); }
  TkvPropGroupPanel* GetPanel(int index) const { return FPanels.at(size_t(index)); }
  // Its grid read-only as the editor.
  TkvPropGroupPanel* AddPanel();
  void ClearPanels();
  // One panel per group that has properties; panels left over go, last first.
  void Load(TkvPropertySet* set);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);

private:
  QWidget* FColumn;
  QVBoxLayout* FColumnLayout;
  std::vector<TkvPropGroupPanel*> FPanels;
  bool FReadOnly = false;
};

class TFr_kv_GraphicProperties : public TFr_kv_GraphicSelectionClient {
public:
  explicit TFr_kv_GraphicProperties(QWidget* parent = nullptr);
  ~TFr_kv_GraphicProperties() override;

  QLabel* CountLabel = nullptr;
  QLabel* NoDataLabel = nullptr;

  // The listed objects still alive, in the order they were reported.
  std::vector<TkvGraphicObject*> GetObjects() const;
  TkvPropertySet* GetProperties() const { return FProperties.get(); }
  TkvMap* GetMap() const;
  void SetMap(TkvMap* map);
  bool GetGroupByCategory() const { return FGroupByCategory; }
  void SetGroupByCategory(bool on);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly);
  TkvPropertyListEditor* GetListEditor() const { return FListEditor; }
  TkvPropGroupEditor* GetGroupEditor() const { return FGroupEditor; }
  bool GetRebuildPending() const { return FRebuildPending; }
  // How many rebuilds ran (a burst of notices must cost one).
  int GetRebuildCount() const { return FRebuildCount; }

  void RequestRebuild();
  void Rebuild();
  void ShowProperties();

  void DoObjectSelected(TkvGraphicObject* object) override;
  void DoObjectDeselected(TkvGraphicObject* object) override;
  void SelectionReset() override;

protected:
  void showEvent(QShowEvent* event) override;

private:
  struct TEntry {
    const TkvGraphicObject* Address;
    TkvWeakRef<TkvGraphicObject> Ref;
  };
  void PostRebuild();
  void CollectProperties();
  void ClearEditors();

  std::vector<TEntry> FObjects;
  std::unique_ptr<TkvPropertySet> FProperties;
  TkvWeakRef<TkvGraphicObject> FMap;
  TkvPropertyListEditor* FListEditor = nullptr;
  TkvPropGroupEditor* FGroupEditor = nullptr;
  QVBoxLayout* FLayout = nullptr;
  bool FRebuildPending = false;
  bool FPosted = false;
  bool FGroupByCategory = true;
  bool FReadOnly = false;
  int FRebuildCount = 0;
};
