/*
 * Keeps a list of plots and a list of underlay images in step with the scene's selection. The base
 * class acts first on each added, removed or cleared object; then the override finds the data row
 * behind the graphic object, updates the matching list and calls OnChanged. Plots are appended at
 * the end, so their order is the order of selection.
 */
#include "models/evacuation/mapedit/kv_eteitmapselection.h"

#include "graphics/engine/kv_graphicobject.h"
#include "graphics/objects/db/kv_dbimages.h"
#include "models/evacuation/eteit/kv_eteitimages.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotgraphics.h"

#include <algorithm>

namespace {

// A selected doorway gives null here, so it is in the selection but not in Plots.
T_kv_EteItPlot* PlotOf(TkvGraphicObject* object) {
  auto* outline = dynamic_cast<TEtePolyLine*>(object);
  if (!outline) return nullptr;
  auto* plot = dynamic_cast<T_kv_EteItPlot*>(outline->GetItem());
  return plot && !plot->IsDoorway() ? plot : nullptr;
}

T_kv_EteItImage* ImageOf(TkvGraphicObject* object) {
  auto* graphic = dynamic_cast<TkvDBImage*>(object);
  if (!graphic) return nullptr;
  return dynamic_cast<T_kv_EteItImage*>(graphic->GetDBItem());
}

// Erases the first match and keeps the order of the rest; an absent item is ignored.
template <class T, class L>
void RemoveFrom(L& list, T* item) {
  const auto at = std::find(list.begin(), list.end(), item);
  if (at != list.end()) list.erase(at);
}

}  // namespace

TkvEteItMapSelection::TkvEteItMapSelection(TkvScene* owner) : TkvSceneSelection(owner) {}

TkvEteItMapSelection::~TkvEteItMapSelection() { OnChanged = nullptr; }

T_kv_EteItPlot* TkvEteItMapSelection::GetPlot(int index) const {
  // at() throws for a bad index; a negative one becomes a huge size_t and throws too.
  return static_cast<T_kv_EteItPlot*>(Plots.Items.at(size_t(index)));
}

std::vector<T_kv_EteItPlot*> TkvEteItMapSelection::PlotList() const {
  std::vector<T_kv_EteItPlot*> list;
  list.reserve(Plots.Items.size());
  // The cast holds because DoObjectAdded puts nothing but T_kv_EteItPlot rows into Plots.
  for (TkvDBItem* item : Plots.Items) list.push_back(static_cast<T_kv_EteItPlot*>(item));
  return list;
}

void TkvEteItMapSelection::DoObjectAdded(TkvGraphicObject* object) {
  TkvSceneSelection::DoObjectAdded(object);
  if (T_kv_EteItImage* image = ImageOf(object))
    Images.Items.push_back(image);
  else if (T_kv_EteItPlot* plot = PlotOf(object))
    Plots.Items.push_back(plot);
  Changed();
}

void TkvEteItMapSelection::DoObjectRemoved(TkvGraphicObject* object) {
  TkvSceneSelection::DoObjectRemoved(object);
  if (T_kv_EteItImage* image = ImageOf(object))
    RemoveFrom(Images.Items, image);
  else if (T_kv_EteItPlot* plot = PlotOf(object))
    RemoveFrom(Plots.Items, static_cast<TkvDBItem*>(plot));
  Changed();
}

void TkvEteItMapSelection::DoCleared() {
  TkvSceneSelection::DoCleared();
  Plots.Items.clear();
  Images.Items.clear();
  Changed();
}

void TkvEteItMapSelection::Changed() {
  if (OnChanged) OnChanged();
}
