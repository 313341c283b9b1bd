// Copying one segment over a range of 1,000 free numbers in a 10,000-segment network
// calculation, as the user does it from the segment grid: the range dialog answered, the
// copies with their openings added, then the people total, the grid refill and the
// validation with its error list (goal: at most 200 ms).

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

#include <memory>

#include "kv_bench_app.h"
#include "kv_bench_network.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "models/legacy/gui/u_fr_gb_edit.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/network/gui/u_f_net_model_plot.h"
#include "models/network/gui/u_fr_net_model.h"
#include "ui/kv_stringgrid.h"

namespace {

constexpr int32_t kChains = 50;
constexpr int32_t kDepth = 200;
constexpr int32_t kCopies = 1000;

// 50 chains of 200 segments numbered 1 to 10,000, a door in front of every tenth.
void fill(Raraduru_net_model_calc& calc) {
  calc.set_segments({});
  kvbench::SetBenchPeople(calc);
  for (int32_t c = 0; c < kChains; ++c) {
    _RARADURU_NET_MODEL_PLOT_* parent = nullptr;
    for (int32_t d = 0; d < kDepth; ++d) {
      auto p = std::make_unique<_RARADURU_NET_MODEL_PLOT_>();
      p->id = QStringLiteral("s-%1-%2").arg(c).arg(d);
      p->number = QString::number(c * kDepth + d + 1);
      p->type_index = 0;
      p->type_plot = kv_net_type_code(0);
      p->people_count = d == kDepth - 1 ? 30 : 1;
      p->width = 2.0;
      p->length = 6.0;
      p->people_projection = 0.125;
      p->exit_opening_width = d % 10 == 5 ? 0.9 : 0.0;
      auto* made = calc.segment(calc.append_segment(std::move(p)));
      if (parent) calc.add_inflow(made->parent ? made->parent : made, parent);
      parent = made;
    }
  }
  calc.rebuild_ordinary_list();
}

// Answers the range dialog each time it shows: numbers 20,001 to 21,000.
class TRangeAnswer : public QObject {
public:
  explicit TRangeAnswer(Tf_range_select* range) : FRange(range) { range->installEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FRange && event->type() == QEvent::Show)
      QTimer::singleShot(0, this, [this] {
        FRange->e_range_b->e_text->setText(QStringLiteral("20001"));
        FRange->e_range_e->e_text->setText(QString::number(20000 + kCopies));
        FRange->bb_yesClick();
      });
    return false;
  }

private:
  Tf_range_select* FRange;
};

void BM_ReplicateIntoLargeCalculation(benchmark::State& state) {
  kvbench::OffscreenApp(true);
  Tf_range_select range;
  TRangeAnswer answer(&range);
  Tfr_net_model_ frame;
  frame.resize(1073, 474);
  for (auto _ : state) {
    state.PauseTiming();
    fill(*frame.calc);
    frame.fill_segment_grid();
    // a segment with a door: every copy gets its own
    frame.sg_plots->select_index(6);
    const int32_t before = frame.calc->count();
    state.ResumeTiming();
    frame.sg_plots_copyClick();
    state.PauseTiming();
    if (frame.calc->count() != before + 2 * kCopies) state.SkipWithError("copies");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReplicateIntoLargeCalculation)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
