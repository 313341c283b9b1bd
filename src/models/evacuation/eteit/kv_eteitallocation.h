#pragma once
// Setting how many people of what kind stand on selected plots: the list of plots the
// dialogs are given, the people parameters written to each plot, the most people a plot
// takes, and the spread of a total over the plots. No widgets: the dialog binds these
// (kv_fr_eteitallocate.h).

#include <QObject>
#include <QString>

#include <vector>

#include "core/kv_nullable.h"

class TkvDBItem;
class T_kv_EteItPlot;

// The plots a people dialog works on, as the map's selection gave them (any row; the
// dialogs check each entry, empty entries are skipped).
class TkvEteItPlotList : public QObject {
  Q_OBJECT
public:
  explicit TkvEteItPlotList(QObject* owner = nullptr) : QObject(owner) {}
  std::vector<TkvDBItem*> Items;
};

// The people parameters the dialog writes to every plot; a null value (an empty id)
// leaves the plot to take the calculation's.
struct TkvEteItPeopleParams {
  kvInt MobilityGroup;
  QString TypicalProjection;
  kvDouble A;
  kvDouble C;
  kvDouble PeopleProjection;
};

namespace kv_eteit_alloc {

// The modes of the dialog.
enum : int { amCount = 0, amDistribute = 1, amMaximum = 2, amMaximumByArea = 3, amParameters = 4 };
constexpr double FillFactor = 0.9;

void ApplyParams(T_kv_EteItPlot* plot, const TkvEteItPeopleParams& params);
// In the plot's update bracket: parameters, n people, not set by hand, people made anew.
void SetPlotCount(T_kv_EteItPlot* plot, const TkvEteItPeopleParams& params, int n);
// Mode 4: parameters; the people of a plot set by hand with a count above 0 made anew.
void SetPlotParameters(T_kv_EteItPlot* plot, const TkvEteItPeopleParams& params);

// Side by side across the width, one behind the other along the length, 0.9 filled; 0
// when a or c is 0.
int MaxPeopleBySize(const T_kv_EteItPlot* plot, double a, double c);
// Area over the area per person, 0.9 filled; 0 for an area per person not above 0.
int MaxPeopleByArea(const T_kv_EteItPlot* plot, double areaPerPerson);

// Plots without incoming links first (those with outgoing links before those without),
// then the rest; the order inside each group kept.
void SortForDistribution(std::vector<T_kv_EteItPlot*>& plots);

struct TSlot {
  double Area = 0;
  int Capacity = 0;
  int Assigned = 0;
};
// Spreads n people over the slots in their order: one each first, then in proportion to
// the areas within each capacity, the rest one by one to the slot with the fewest. The
// people left over (0 when all found a place).
int Distribute(int n, std::vector<TSlot>& slots, double totalArea);

}  // namespace kv_eteit_alloc
