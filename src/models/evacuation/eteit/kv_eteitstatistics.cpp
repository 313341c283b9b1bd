/*
 * Builds a table of summary figures by feeding plots to rows, where a row holds one accumulating
 * value per quantity. Each plot goes to its floor's row and to the row without a key, and the row
 * passes it to the function of each quantity, which adds to or replaces the value. Quantities have
 * to be set up before the first plot arrives, because a row makes its values from the item list at
 * that moment and keeps pointers to the items. ComputeStatistic keeps that order: quantities,
 * rows, feeding.
 */
#include "models/evacuation/eteit/kv_eteitstatistics.h"

#include <cmath>

#include "core/kv_convert.h"
#include "graphics/engine/kv_map.h"
#include "models/evacuation/eteit/kv_eteitmap.h"
#include "models/evacuation/eteit/kv_eteitmodel.h"
#include "models/evacuation/eteit/kv_eteitpeople.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotsmap.h"
#include "platform/sysutils.h"

// Kept as UTF-8 bytes and turned into a QString with fromUtf8 only where the exception is raised.
const char* const KvStatisticSectionWithoutStatistic = "Для секции не установлен объект статистики.";
const char* const KvStatisticValueWithoutItem = "Для значения не указан элемент.";

// ---------------------------------------------------------------- items

void TkvStatisticItem::Calculate(TkvStatisticValue* value, void* object) {
  // An item without a function is allowed: its values then stay at the initial 0.
  if (OnCalculate)
    OnCalculate(this, value, object);
}

// The new item is returned so that a caller can still set what has no parameter here, as
// BuildStatisticItems does with OnGetText.
TkvStatisticItem* TkvStatisticItems::Add(const QString& name, const QString& caption, TkvStatisticCalculate onCalculate,
                                         int32_t tag) {
  TkvStatisticItem* item = TTypedCollection<TkvStatisticItem>::Add();
  item->Name = name;
  item->Caption = caption.isEmpty() ? name : caption;
  item->OnCalculate = std::move(onCalculate);
  item->Tag = tag;
  return item;
}

// ---------------------------------------------------------------- values

TkvStatisticValue::TkvStatisticValue(TCollection* collection, TkvStatisticItem* item)
    : TCollectionItem(nullptr), FItem(item) {
  // The base is built without a collection and joins it only after this check, so a value without
  // an item never becomes part of a row.
  if (!item)
    throw Exception(QString::fromUtf8(KvStatisticValueWithoutItem));
  SetCollection(collection);
}

QString TkvStatisticValue::GetText() {
  QString text;
  // Reads the item on each call, so the item has to outlive the value. The formatter replaces the
  // plain number completely and starts from an empty text.
  if (FItem->OnGetText) {
    FItem->OnGetText(FItem, this, text);
    return text;
  }
  return FloatToText(Value);
}

// ---------------------------------------------------------------- rows

TkvStatisticSection::TkvStatisticSection(TCollection* collection)
    : TCollectionItem(collection), FValues(new TkvStatisticValues) {}

TkvStatisticSection::~TkvStatisticSection() { delete FValues; }

void TkvStatisticSection::CreateValues() {
  // A row reaches the items only through its collection, so a row built with the default null
  // collection, or put in another kind of collection, ends in the exception.
  auto* sections = dynamic_cast<TkvStatisticSections*>(Collection());
  if (!sections || !sections->Statistic)
    throw Exception(QString::fromUtf8(KvStatisticSectionWithoutStatistic));
  FValues->BeginUpdate();
  // A repeated call drops the old values with their sums and counted persons. Value i then belongs
  // to item i, and callers may match the two by index.
  FValues->Clear();
  TkvStatisticItems* items = sections->Statistic->Items;
  FValues->Reserve(items->Count());
  for (int i = 0; i < items->Count(); ++i)
    FValues->Add(items->GetItem(i));
  FValues->EndUpdate();
}

void TkvStatisticSection::AddObject(void* object) {
  if (!object)
    return;
  // The test is for an empty value list, so items added after a row's first object get no value in
  // that row.
  if (!HasValues())
    CreateValues();
  for (int i = 0; i < FValues->Count(); ++i) {
    TkvStatisticValue* value = FValues->GetValue(i);
    value->Item()->Calculate(value, object);
  }
}

// Compares pointers only. A null key finds the first row without a key, which is how the total row
// is looked up.
TkvStatisticSection* TkvStatisticSections::FindByKey(const void* key) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->Key == key)
      return GetItem(i);
  return nullptr;
}

TkvStatistic::TkvStatistic(QObject* owner)
    : QObject(owner), Sections(new TkvStatisticSections(this)), Items(new TkvStatisticItems) {}

TkvStatistic::~TkvStatistic() {
  // the rows' values refer to the items
  delete Sections;
  delete Items;
}

// ---------------------------------------------------------------- individual-flow figures

namespace kv_eteit {

const char* const UndefinedTimeText = "Не определено";

}  // namespace kv_eteit

namespace kv_eteitstatistics_impl {

// The cast is unchecked: whoever feeds a row must pass a pointer that was a T_kv_EteItPlot pointer
// before it became void, as FillStatisticSections does.
T_kv_EteItPlot* PlotOf(void* object) { return static_cast<T_kv_EteItPlot*>(object); }

// A null reads as 0, so a plot without a width adds no area and a plot without a start time counts
// as starting at 0.
double ValueOf(const kvDouble& value) { return value.IsNull() ? 0.0 : value.Value(); }

int PeopleCount(const T_kv_EteItPlot* plot) { return plot->people_count.IsNull() ? 0 : plot->people_count.Value(); }

// Counts are doubles stepped to the next whole number.
void Step(TkvStatisticValue* value) { value->Value = std::trunc(value->Value + 1.0); }

// Takes a plain function pointer, so only lambdas without captures fit; it is copied into the
// returned function, which outlives this call.
TkvStatisticCalculate CountIf(bool (*test)(const T_kv_EteItPlot*)) {
  return [test](TkvStatisticItem*, TkvStatisticValue* value, void* object) {
    if (test(PlotOf(object)))
      Step(value);
  };
}

// A value of 0 is "not set yet": the first plot's time is taken whatever it is.
TkvStatisticCalculate MaximumOf(double (*time)(const T_kv_EteItPlot*)) {
  // Times 0.5, 0.3 and 1.2 leave 0.5, 0.5 and 1.2. The undefined time is 1e300 and stands above
  // ordinary times, so one such plot makes the maximum of its row undefined.
  return [time](TkvStatisticItem*, TkvStatisticValue* value, void* object) {
    const double t = time(PlotOf(object));
    if (value->Value == 0.0 || t > value->Value)
      value->Value = t;
  };
}

// The undefined time is no number to show.
void MaximumText(TkvStatisticItem*, TkvStatisticValue* value, QString& text) {
  text = kv_eteit::IsUndefinedTime(value->Value) ? QString::fromUtf8(kv_eteit::UndefinedTimeText)
                                                 : FloatToText(value->Value);
}

// The code becomes the item's Tag and is compared with the plot's GetPlotType.
struct TTypeColumn {
  const char16_t* Type;
  int Code;
};

}  // namespace kv_eteitstatistics_impl

namespace kv_eteit {

void BuildStatisticItems(TkvStatistic* statistic, bool withResults) {
  using namespace kv_eteitstatistics_impl;
  // Rows go before the items, because their values still point to the items cleared below.
  statistic->Sections->Clear();
  TkvStatisticItems* items = statistic->Items;
  items->Clear();
  const auto add = [items](const char16_t* name, const char16_t* caption, TkvStatisticCalculate calculate,
                           int32_t tag = 0) {
    return items->Add(QString::fromUtf16(name), QString::fromUtf16(caption), std::move(calculate), tag);
  };

  // an opening is stored with length 0, whatever its constructor put there
  add(u"Сумма площадей участков (м²)", u"Сумма площадей\r\nучастков (м²)",
      [](TkvStatisticItem*, TkvStatisticValue* value, void* object) {
        const T_kv_EteItPlot* plot = PlotOf(object);
        if (!plot->IsDoorway())
          value->Value += ValueOf(plot->GetLength()) * ValueOf(plot->GetWidth());
      });
  add(u"Минимальное время начала эвакуации", u"Минимальное время\r\nначала эвакуации",
      [](TkvStatisticItem*, TkvStatisticValue* value, void* object) {
        const T_kv_EteItPlot* plot = PlotOf(object);
        // Plots without people are passed over, otherwise the start time of an empty plot could
        // become the minimum.
        if (PeopleCount(plot) < 1)
          return;
        const double t0 = ValueOf(plot->GetT0());
        // Assigned marks the first time taken, since 0 is a real minimum here: 0.5, 0 and 0.8
        // leave 0.5, 0 and 0.
        if (!value->Assigned || t0 < value->Value)
          value->Value = t0;
        value->Assigned = true;
      });
  // The order of the table is the order of the figures; the codes need not ascend.
  static const TTypeColumn types[] = {
      {u"Горизонтальный путь", 0}, {u"Лестница вниз", 2}, {u"Лестница вверх", 3},
      {u"Пандус вниз", 5},         {u"Пандус вверх", 4},  {u"Проём", 1},
  };
  // One function serves all six types and tells them apart by the Tag of the item it is called
  // for.
  const auto byTag = [](TkvStatisticItem* item, TkvStatisticValue* value, void* object) {
    if (PlotOf(object)->GetPlotType() == item->Tag)
      Step(value);
  };
  for (const TTypeColumn& type : types) {
    const QString name = QStringLiteral("Количество участков типа «%1»").arg(QString::fromUtf16(type.Type));
    const QString caption = QStringLiteral("Количество участков\r\nтипа «%1»").arg(QString::fromUtf16(type.Type));
    items->Add(name, caption, byTag, type.Code);
  }
  add(u"Количество участков с разделением потока", u"Количество участков\r\nс разделением потока",
      CountIf([](const T_kv_EteItPlot* plot) { return plot->OutputLinks().size() >= 2; }));
  add(u"Участки с людьми", u"Участки\r\nс людьми",
      CountIf([](const T_kv_EteItPlot* plot) { return PeopleCount(plot) > 0; }));
  add(u"Количество конечных участков", u"Количество конечных\r\nучастков",
      CountIf([](const T_kv_EteItPlot* plot) { return plot->OutputLinks().empty(); }));
  // The figures above keep the same positions with or without results.
  if (!withResults)
    return;

  // A plot falls under either this figure or the next, so the two add up to the plots fed to the
  // row.
  add(u"Количество участков со скоплениями менее 6 минут", u"Количество участков\r\nсо скоплениями\r\nменее 6 минут",
      CountIf([](const T_kv_EteItPlot* plot) { return !plot->Congested; }));
  add(u"Количество участков со скоплениями более или равно 6 минут",
      u"Количество участков\r\nсо скоплениями\r\nболее или равно 6 минут\r\n(люди погибли)",
      CountIf([](const T_kv_EteItPlot* plot) { return plot->Congested; }));
  add(u"Максимальное время покидания (мин.)", u"Максимальное время\r\nпокидания (мин.)",
      MaximumOf([](const T_kv_EteItPlot* plot) { return ValueOf(plot->MaxExitTime); }))
      ->OnGetText = MaximumText;
  add(u"Максимальное время задержки (мин.)", u"Максимальное время\r\nзадержки (мин.)",
      MaximumOf([](const T_kv_EteItPlot* plot) { return ValueOf(plot->MaxLagTime); }))
      ->OnGetText = MaximumText;
  add(u"Максимальное время скопления (мин.)", u"Максимальное время\r\nскопления (мин.)",
      MaximumOf([](const T_kv_EteItPlot* plot) { return ValueOf(plot->t_z); }))
      ->OnGetText = MaximumText;
  // a person caught on two congested plots of one floor is still one person
  add(u"Количество не эвакуировавшихся человек", u"Количество не\r\nэвакуировавшихся человек",
      [](TkvStatisticItem*, TkvStatisticValue* value, void* object) {
        const T_kv_PeopleResultList* results = PlotOf(object)->FindResults();
        if (!results)
          return;
        for (const T_kv_PeopleResult* result : *results) {
          if (!result || !result->OnCongestedPlot)
            continue;
          // A result without a person is its own key and counts by itself.
          const void* who = result->Person ? static_cast<const void*>(result->Person) : result;
          // The set belongs to one value, so a person met on two floors counts once in each
          // floor's row and once in the total; the floor rows may add up to more than the total.
          if (value->Counted.insert(who).second)
            Step(value);
        }
      });
}

void BuildStatisticSections(TkvStatistic* statistic, TkvMap* map) {
  TkvStatisticSections* sections = statistic->Sections;
  sections->Clear();
  // Without a map only the total row is made. The keys are bare layer pointers, so the rows have
  // to be rebuilt when the layers change.
  for (int i = 0; map && i < map->GetLayerCount(); ++i) {
    TkvLayer* layer = map->GetLayer(i);
    TkvStatisticSection* row = sections->Add();
    row->Caption = layer->GetDisplayName();
    row->Key = layer;
  }
  sections->Add()->Caption = QStringLiteral("Итого");
}

void FillStatisticSections(TkvStatistic* statistic, T_kv_EteItPlotTable* plots) {
  TkvStatisticSections* sections = statistic->Sections;
  TkvStatisticSection* total = sections->FindByKey(nullptr);
  // plots of one floor mostly follow each other: the last row found is asked first
  const void* lastKey = nullptr;
  TkvStatisticSection* lastRow = nullptr;
  for (int i = 0; plots && i < plots->GetCount(); ++i) {
    T_kv_EteItPlot* plot = plots->GetEteItPlot(i);
    const TkvLayer* floor = plot->GetLayer();
    if (floor) {
      // Plots on floors A, A, B cost two searches. A floor without a row is searched again for
      // each of its plots.
      if (floor != lastKey || !lastRow) {
        lastKey = floor;
        lastRow = sections->FindByKey(floor);
      }
      // A plot whose layer has no row, like one without a layer, counts only in the total.
      if (lastRow)
        lastRow->AddObject(plot);
    }
    if (total)
      total->AddObject(plot);
  }
}

void ComputeStatistic(TkvStatistic* statistic, TkvEteItModel* model) {
  // Status 0 gives 11 values a row, another status 17.
  BuildStatisticItems(statistic, model->StatusValue() != 0);
  BuildStatisticSections(statistic, model->Map);
  FillStatisticSections(statistic, model->Plots);
}

}  // namespace kv_eteit
