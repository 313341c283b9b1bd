#pragma once
// Plot numbering: the number the next drawn plot gets, and the renumbering of selected plots
// into a run of numbers no other plot holds. Every number is decided before the first
// plot is renamed, so a declined offer renames nothing.

#include <QHash>
#include <QString>

#include <functional>
#include <vector>

#include "core/kv_array.h"

class T_kv_Plot;
class T_kv_PlotTable;

// "Участок с номером «%d» уже существует. Следующий доступный номер: «%d». Использовать этот номер?"
QString KvPlotNumberTakenQuestion(int taken, int offered);

// Exact (case-sensitive) name lookups over a plot table, the first plot of each name as the
// table's own exact lookup finds it; made once for a pass over many numbers.
class TkvPlotNameIndex {
public:
  explicit TkvPlotNameIndex(const T_kv_PlotTable* table);
  T_kv_Plot* Find(const QString& name) const { return FByName.value(name, nullptr); }
  T_kv_Plot* Find(int number) const { return Find(QString::number(number)); }

private:
  QHash<QString, T_kv_Plot*> FByName;
};

// The start value of the numbering forms: the table's next number when above 0, else the
// greatest plot number plus 1.
int KvPlotsStartNumber(const T_kv_PlotTable* table);

// The numbering form's check of v: 0 when no plot holds v; else the number a it offers (the
// first free one after v).
int KvOfferForStartNumber(const T_kv_PlotTable* table, int v);

// Decides the numbers of the plots from start on, in their order; a number another plot
// (not among them) holds makes ask(taken, offered) decide: false stops with false and
// numbers untouched, true takes the offer.
bool KvDecidePlotNumbers(const T_kv_PlotTable* table, const std::vector<T_kv_Plot*>& plots, int start,
                         const std::function<bool(int taken, int offered)>& ask, TkvIntArray& numbers);
// Renames each plot, in order, to its number through its ordinary name change.
void KvApplyPlotNumbers(const std::vector<T_kv_Plot*>& plots, const TkvIntArray& numbers);
