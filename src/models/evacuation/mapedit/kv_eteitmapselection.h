#pragma once
// The plot-map editor's selection: besides the selected objects it keeps the plots of the
// selected plot outlines (doorways left out) in the order they were selected, which is the
// order of renumbering, and the underlay images of the selected pictures.

#include "graphics/engine/kv_sceneselection.h"
#include "models/evacuation/eteit/kv_eteitallocation.h"

#include <functional>
#include <vector>

class T_kv_EteItImage;
class T_kv_EteItPlot;

class TkvEteItImageList {
public:
  std::vector<T_kv_EteItImage*> Items;
};

class TkvEteItMapSelection : public TkvSceneSelection {
public:
  explicit TkvEteItMapSelection(TkvScene* owner);
  ~TkvEteItMapSelection() override;

  // Items are T_kv_EteItPlot rows, in selection order.
  TkvEteItPlotList Plots;
  TkvEteItImageList Images;

  int GetPlotCount() const { return int(Plots.Items.size()); }
  T_kv_EteItPlot* GetPlot(int index) const;
  std::vector<T_kv_EteItPlot*> PlotList() const;

  // Called after every change of the list (the frame refreshes its actions).
  std::function<void()> OnChanged;

protected:
  void DoObjectAdded(TkvGraphicObject* object) override;
  void DoCleared() override;
  void DoObjectRemoved(TkvGraphicObject* object) override;

private:
  void Changed();
};
