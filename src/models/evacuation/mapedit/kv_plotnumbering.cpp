/*
 * Picks free numbers for plots and writes them as plot names. The free functions need only the
 * plot table and a question callback; the frame's methods supply both and read the entered number
 * from an input form. Both actions go through RunNumberingForm, whose validation handler checks a
 * start number or carries out the renumbering while the form is still executing.
 */
#include "models/evacuation/mapedit/kv_plotnumbering.h"

#include "core/kv_nullable.h"
#include "graphics/engine/kv_map.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/mapedit/kv_eteitmapselection.h"
#include "models/evacuation/mapedit/kv_fr_plotsmapedit.h"
#include "models/evacuation/plots/kv_plotnetwork.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_msgbox.h"

#include <unordered_set>

QString KvPlotNumberTakenQuestion(int taken, int offered) {
  return QStringLiteral("Участок с номером «%1» уже существует. Следующий доступный номер: «%2». Использовать этот номер?")
      .arg(taken)
      .arg(offered);
}

// A null table gives an empty index, so every number then counts as free. The index is a snapshot:
// plots renamed after it was built are still found under their old names.
TkvPlotNameIndex::TkvPlotNameIndex(const T_kv_PlotTable* table) {
  if (!table) return;
  const int count = table->GetCount();
  FByName.reserve(count);
  for (int i = 0; i < count; ++i) {
    T_kv_Plot* plot = table->GetPlot(i);
    const QString name = plot->GetName();
    // QHash::insert replaces an existing value, so without this test the last plot of a repeated
    // name would win instead of the first.
    if (!FByName.contains(name)) FByName.insert(name, plot);
  }
}

int KvPlotsStartNumber(const T_kv_PlotTable* table) {
  if (!table) return 1;
  // With NextNumber at 0 and 12 as the greatest plot number, the result is 13.
  return table->NextNumber > 0 ? table->NextNumber : table->GetMaxNumber() + 1;
}

int KvOfferForStartNumber(const T_kv_PlotTable* table, int v) {
  if (!table) return 0;
  const TkvPlotNameIndex names(table);
  if (!names.Find(v)) return 0;
  // If 5, 6 and 8 are held and v is 5, the loop passes 6 and stops at 7.
  int a = v + 1;
  while (names.Find(a)) ++a;
  return a;
}

bool KvDecidePlotNumbers(const T_kv_PlotTable* table, const std::vector<T_kv_Plot*>& plots, int start,
                         const std::function<bool(int, int)>& ask, TkvIntArray& numbers) {
  const TkvPlotNameIndex names(table);
  // Numbers held by the plots being renumbered count as free. Plots 3, 4, 5 renumbered from 4
  // become 4, 5, 6, and only a 6 held by some other plot raises a question.
  const std::unordered_set<const T_kv_Plot*> own(plots.begin(), plots.end());
  // taken by a plot that is not being renumbered
  const auto takenByOther = [&](int number) {
    T_kv_Plot* holder = names.Find(number);
    return holder && own.count(holder) == 0;
  };
  TkvIntArray decided;
  int n = start;
  for (size_t i = 0; i < plots.size(); ++i) {
    if (takenByOther(n)) {
      int a = n + 1;
      while (takenByOther(a)) ++a;
      // A missing callback counts as a refusal. When an offer is taken, the run continues from it:
      // three plots from 5 with 6 held elsewhere get 5, 7, 8.
      if (!ask || !ask(n, a)) return false;
      n = a;
    }
    decided.Add(n);
    ++n;
  }
  numbers = decided;
  return true;
}

void KvApplyPlotNumbers(const std::vector<T_kv_Plot*>& plots, const TkvIntArray& numbers) {
  for (size_t i = 0; i < plots.size() && int(i) < numbers.GetCount(); ++i)
    plots[i]->SetName(QString::number(numbers[int(i)]));
}

// --- the frame's numbering

namespace {

// The entered whole number; false for a text that is none (the form's own check shows it).
bool EnteredNumber(Tf_input_query* form, int& value) {
  // A null value and a std::exception from GetInt both end as false, with value left untouched.
  try {
    const kvInt entered = form->GetInt();
    if (entered.IsNull()) return false;
    value = entered.Value();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int Tfr_kv_PlotsMapEdit::ProposedStartNumber() const {
  T_kv_EteIt_Map* map = GetMap();
  return KvPlotsStartNumber(map ? map->GetPlotTable() : nullptr);
}

void Tfr_kv_PlotsMapEdit::CheckStartNumber(Tf_input_query* form, bool& accept) {
  T_kv_EteIt_Map* map = GetMap();
  int v = 0;
  // Returning here leaves accept as the form passed it in.
  if (!map || !EnteredNumber(form, v)) return;
  const int a = KvOfferForStartNumber(map->GetPlotTable(), v);
  if (a == 0) return;
  if (QuestionYesNo(KvPlotNumberTakenQuestion(v, a))) {
    // The offer is written back into the form because RunNumberingForm reads the number from there
    // after Execute returns.
    form->SetInt(kvInt(a));
    accept = true;
  } else {
    accept = false;
  }
}

void Tfr_kv_PlotsMapEdit::RenumberSelectedPlots(Tf_input_query* form, bool& accept) {
  T_kv_EteIt_Map* map = GetMap();
  int n = 0;
  if (!map || !EnteredNumber(form, n)) return;
  std::vector<T_kv_Plot*> plots;
  // The order of PlotList decides which plot gets which number.
  for (T_kv_EteItPlot* plot : FMapSelection->PlotList()) plots.push_back(plot);
  TkvIntArray numbers;
  if (!KvDecidePlotNumbers(map->GetPlotTable(), plots, n,
                           [](int taken, int offered) { return QuestionYesNo(KvPlotNumberTakenQuestion(taken, offered)); },
                           numbers)) {
    accept = false;
    return;
  }
  accept = true;
  // The qualified call returns the TkvMap being drawn, where the plain GetMap above returns the
  // plot map.
  TkvMap* drawing = Tfr_kv_MapView::GetMap();
  drawing->BeginUpdate();
  // EndUpdate runs on both paths, so a throwing rename cannot leave the drawing inside its update;
  // the exception then travels on.
  try {
    KvApplyPlotNumbers(plots, numbers);
  } catch (...) {
    drawing->EndUpdate();
    throw;
  }
  drawing->EndUpdate();
}

void Tfr_kv_PlotsMapEdit::RunNumberingForm(bool renumber) {
  T_kv_EteIt_Map* map = GetMap();
  if (!map || GetReadOnly()) return;
  Tf_input_query form(nullptr);
  form.SetInt(kvInt(ProposedStartNumber()));
  form.OnValidate = [this, &form, renumber](QObject*, bool& accept) {
    RunShowingErrors([&] {
      if (renumber)
        RenumberSelectedPlots(&form, accept);
      else
        CheckStartNumber(&form, accept);
    });
  };
  if (renumber) {
    // The result is not needed, since the renaming has already happened inside OnValidate.
    // NextNumber is not set on this path.
    form.Execute(QStringLiteral("Перенумерация участков"), QStringLiteral("Укажите номер с которого начать нумерацию"));
    return;
  }
  if (!form.Execute(QStringLiteral("Нумерация участков"), QStringLiteral("Укажите номер следующего участка"))) return;
  int value = 0;
  if (EnteredNumber(&form, value))
    if (T_kv_PlotTable* table = map->GetPlotTable()) table->NextNumber = value;
}

void Tfr_kv_PlotsMapEdit::ActSetPlotsStartNumberExecute() { RunNumberingForm(false); }

void Tfr_kv_PlotsMapEdit::ActRenamePlotsExecute() { RunNumberingForm(true); }
