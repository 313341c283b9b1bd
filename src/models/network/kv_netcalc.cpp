#include "models/network/kv_netcalc.h"

#include <QUuid>

#include <limits>
#include <thread>

#include "calc/kv_cat_mobilitygroups.h"
#include "models/common/kv_modelloader.h"
#include "models/network/kv_nettree.h"

namespace {

// The progress of TkvNetThreadRunner.
class TRecorder final : public TkvNetProgress {
public:
  explicit TRecorder(TkvNetThreadRunner& runner) : FRunner(runner) {}
  void set_maximum(int32_t maximum) override { FRunner.maximum = maximum; }
  void set_position(int32_t position) override { FRunner.positions.push_back(position); }

private:
  TkvNetThreadRunner& FRunner;
};

}  // namespace

const std::array<TkvNetPlotType, 6>& kv_net_plot_types() {
  static const std::array<TkvNetPlotType, 6> types = {{
      {"PTP_HORIZONTAL", "Горизонтальный путь"},
      {"PTP_EMBRASURE", "Проем"},
      {"PTP_LADDER_DOWN", "Лестница вниз"},
      {"PTP_LADDER_UP", "Лестница вверх"},
      {"PTP_RAMP_UP", "Пандус вверх"},
      {"PTP_RAMP_DOWN", "Пандус вниз"},
  }};
  return types;
}

int32_t kv_net_type_index(const QString& code) {
  const auto& types = kv_net_plot_types();
  for (size_t i = 0; i < types.size(); ++i)
    if (code == QLatin1String(types[i].code)) return static_cast<int32_t>(i);
  return -1;
}

QString kv_net_type_code(int32_t index) {
  const auto& types = kv_net_plot_types();
  return index >= 0 && index < static_cast<int32_t>(types.size()) ? QString::fromLatin1(types[static_cast<size_t>(index)].code)
                                                                   : QString();
}

QString kv_net_type_name(int32_t index) {
  const auto& types = kv_net_plot_types();
  return index >= 0 && index < static_cast<int32_t>(types.size()) ? QString::fromUtf8(types[static_cast<size_t>(index)].name)
                                                                   : QString();
}

int32_t kv_net_leading_int(const QString& text) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && text[i] == QLatin1Char(' ')) ++i;
  bool negative = false;
  if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
  int64_t value = 0;
  for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    if (value > std::numeric_limits<int32_t>::max()) {
      value = std::numeric_limits<int32_t>::max() + int64_t{negative ? 1 : 0};
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

QString kv_net_new_segment_id() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

void TkvNetThreadRunner::run(const QString& text, const TJob& job) {
  caption = text;
  positions.clear();
  TRecorder progress(*this);
  std::thread worker([&] { job(progress); });
  worker.join();
}

const TkvMobilityGroup* TkvNetMobility::find(int32_t id) const {
  for (const auto& g : groups)
    if (g->GroupID == id) return g.get();
  return nullptr;
}

TkvNetMobility kv_net_mobility_of(const TkvMobilityGroupTable* table) {
  TkvNetMobility out;
  if (!table) return out;
  out.min_id = table->MinID();
  out.max_id = table->MaxID();
  for (int i = 0; i < table->GetCount(); ++i) {
    const TkvMobilityGroup* g = table->GetGroup(i);
    if (!g) continue;
    auto copy = std::make_shared<TkvMobilityGroup>();
    copy->GroupID = g->GroupID;
    copy->ShortName = g->ShortName;
    copy->Description = g->Description;
    copy->FDef = g->FDef;
    copy->PassHorizontal = g->PassHorizontal;
    copy->PassDoorway = g->PassDoorway;
    copy->PassStairsDown = g->PassStairsDown;
    copy->PassStairsUp = g->PassStairsUp;
    copy->PassRampDown = g->PassRampDown;
    copy->PassRampUp = g->PassRampUp;
    out.groups.push_back(std::move(copy));
  }
  return out;
}

TkvNetMobility kv_net_mobility_catalogue() { return kv_net_mobility_of(GetMobilityGroups(true)); }

namespace kv_net_text {
QString load_caption() { return QStringLiteral("Идёт загрузка данных расчёта, подождите ..."); }
QString tree_error() { return QStringLiteral("Ошибка при построении дерева."); }
QString not_found() { return kv_load_not_found_text(); }
}  // namespace kv_net_text
