/*
 * Copies a plot into its own table once for each number of a range, and runs the command that asks
 * for the range. The range and all its names are checked before the first row is added, so a
 * refusal leaves the table as it was. Each copy takes over the source's data, is named by its
 * number and is then marked new together with its persons.
 */
#include "models/evacuation/editor/kv_eteitplotcopy.h"

#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QStringList>

#include <memory>

#include "core/kv_convert.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "ui/kv_msgbox.h"

namespace kv_eteitplotcopy_impl {

// More copies at once would hold the window for minutes.
constexpr int64_t MaxCopies = 10000;
// Names listed in the clash message before "…".
constexpr int ListedClashes = 20;

// A new row: no id, so the save inserts it instead of writing over the source's row.
void MakeFresh(TkvDBItem* row) {
  row->ClearID();
  row->SetState(TkvDBItem::isNew, true);
}

}  // namespace kv_eteitplotcopy_impl

using namespace kv_eteitplotcopy_impl;

bool KvEteItCopyPlot(T_kv_EteItPlot* source, int64_t first, int64_t last, QString* error) {
  // An empty reason means a refusal without a message, as for a missing table or a reversed range;
  // the command then shows nothing.
  auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  T_kv_EteItPlotTable* table = source ? source->GetEteItPlotTable() : nullptr;
  if (!table || last < first) return fail(QString());
  // Both ends count: 1..10000 makes 10000 copies and passes, 1..10001 is refused.
  if (last - first + 1 > MaxCopies)
    return fail(QStringLiteral("В действие отказано! За один раз можно создать не более %1 участков. "
                               "Уменьшите диапазон.")
                    .arg(MaxCopies));
  // Names are compared as trimmed text, not as numbers: " 12 " clashes with 12, "012" does not.
  QSet<QString> names;
  for (int i = 0; i < table->GetCount(); ++i) names.insert(table->GetEteItPlot(i)->GetName().trimmed());
  QStringList clashes;
  int clashCount = 0;
  for (int64_t n = first; n <= last; ++n) {
    if (!names.contains(QString::number(n))) continue;
    // Counts every clash but lists the first 20, so 25 clashes show 20 numbers and "…".
    if (++clashCount <= ListedClashes) clashes << QString::number(n);
  }
  if (clashCount > 0) {
    if (clashCount > ListedClashes) clashes << QStringLiteral("…");
    return fail(QStringLiteral("В действие отказано! Участки с номерами %1 уже есть.")
                    .arg(clashes.join(QStringLiteral(", "))));
  }

  int made = 0;
  table->BeginUpdate();
  try {
    for (int64_t n = first; n <= last; ++n) {
      auto* copy = static_cast<T_kv_EteItPlot*>(table->AddItem(false, nullptr));
      if (!copy) continue;
      copy->AssignItem(source);
      // through the source's number, so that its persons' default names follow the copy's
      copy->SetName(source->GetName());
      copy->SetName(QString::number(n));
      // Comes after AssignItem, so that no id taken over from the source can remain.
      MakeFresh(copy);
      T_kv_PeopleTable* people = copy->GetPeople();
      for (int k = 0; k < people->GetCount(); ++k) MakeFresh(people->GetItem(k));
      ++made;
    }
  } catch (...) {
    // The update has to be closed on this path too before the exception goes on.
    table->EndUpdate();
    throw;
  }
  table->EndUpdate();
  return made > 0 || fail(QString());
}

bool KvEteItCopyPlotAsk(QWidget* owner, T_kv_EteItPlot* source) {
  T_kv_EteItPlotTable* table = source ? source->GetEteItPlotTable() : nullptr;
  if (!table) return false;
  const QString count = QString::number(table->GetCount());
  auto range = std::make_unique<Tf_range_select>(owner ? owner->window() : QApplication::activeWindow());
  range->e_range_b->e_text->setText(count);
  range->e_range_e->e_text->setText(count);
  if (range->execute() != 1) return false;
  int64_t first = 0, last = 0;
  const QString b = range->e_range_b->e_text->text().trimmed();
  const QString e = range->e_range_e->e_text->text().trimmed();
  // An empty field leaves its number at 0, so two empty fields ask for one copy named "0"; text
  // that is no number ends the command silently.
  if (!b.isEmpty() && !TryTextToInt64(b, first)) return false;
  if (!e.isEmpty() && !TryTextToInt64(e, last)) return false;
  // Closes the dialog before the copying starts and any message appears.
  range.reset();
  QString error;
  bool copied = false;
  RunShowingErrors([&] { copied = KvEteItCopyPlot(source, first, last, &error); });
  if (!copied && !error.isEmpty()) ShowErrorMessage(error);
  return copied;
}
