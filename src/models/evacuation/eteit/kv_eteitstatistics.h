#pragma once
// Summary figures of a calculation: rows (a floor, or the whole building when a row has no
// key), quantities, and one value per row and quantity, computed by feeding objects to the
// rows. The individual-flow quantities and their feeding from the plots are at the end.
// Main thread; nothing is read from or written to the server.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <unordered_set>

#include "platform/collection.h"

class TkvStatistic;
class TkvStatisticItem;
class TkvStatisticValue;
class TkvEteItModel;
class T_kv_EteItPlotTable;
class TkvMap;

// "Для секции не установлен объект статистики."
extern const char* const KvStatisticSectionWithoutStatistic;
// "Для значения не указан элемент."
extern const char* const KvStatisticValueWithoutItem;

using TkvStatisticCalculate = std::function<void(TkvStatisticItem* item, TkvStatisticValue* value, void* object)>;
using TkvStatisticGetText = std::function<void(TkvStatisticItem* item, TkvStatisticValue* value, QString& text)>;

class TkvStatisticItem : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;

  // Calls OnCalculate when set.
  virtual void Calculate(TkvStatisticValue* value, void* object);

  QString Caption;  // may hold line breaks
  QString Name;     // one line
  TkvStatisticCalculate OnCalculate;
  TkvStatisticGetText OnGetText;
  int32_t Tag = 0;
};

class TkvStatisticItems : public TTypedCollection<TkvStatisticItem> {
public:
  // An empty caption takes the name.
  TkvStatisticItem* Add(const QString& name, const QString& caption, TkvStatisticCalculate onCalculate,
                        int32_t tag = 0);
  TkvStatisticItem* GetItem(int index) const { return TTypedCollection<TkvStatisticItem>::GetItem(index); }
};

class TkvStatisticValue : public TCollectionItem {
public:
  // Raises KvStatisticValueWithoutItem without an item.
  TkvStatisticValue(TCollection* collection, TkvStatisticItem* item);

  TkvStatisticItem* Item() const { return FItem; }
  // The item's OnGetText when set, else FloatToText of the value.
  QString GetText();

  double Value = 0.0;
  bool Assigned = false;
  // What an item counts once per row (persons, say), however often it meets them.
  std::unordered_set<const void*> Counted;

private:
  TkvStatisticItem* FItem;
};

class TkvStatisticValues : public TCollection {
public:
  TkvStatisticValue* Add(TkvStatisticItem* item) { return new TkvStatisticValue(this, item); }
  TkvStatisticValue* GetValue(int index) const { return static_cast<TkvStatisticValue*>(GetItem(index)); }
};

class TkvStatisticSections;

class TkvStatisticSection : public TCollectionItem {
public:
  explicit TkvStatisticSection(TCollection* collection = nullptr);
  ~TkvStatisticSection() override;

  // One value per item of the statistic, in item order; raises
  // KvStatisticSectionWithoutStatistic outside a statistic's rows.
  void CreateValues();
  // Nothing for none; the values are made on the first object.
  void AddObject(void* object);
  bool HasValues() const { return FValues->Count() > 0; }
  TkvStatisticValues* Values() const { return FValues; }

  QString Caption;
  const void* Key = nullptr;  // none: the total row

private:
  TkvStatisticValues* FValues;
};

class TkvStatisticSections : public TTypedCollection<TkvStatisticSection> {
public:
  explicit TkvStatisticSections(TkvStatistic* statistic) : Statistic(statistic) {}

  TkvStatisticSection* GetSection(int index) const { return GetItem(index); }
  // The first row of the key; none when absent.
  TkvStatisticSection* FindByKey(const void* key) const;

  TkvStatistic* Statistic;
};

class TkvStatistic : public QObject {
  Q_OBJECT
public:
  explicit TkvStatistic(QObject* owner = nullptr);
  ~TkvStatistic() override;

  TkvStatisticSections* Sections;
  TkvStatisticItems* Items;
};

// ---------------------------------------------------------------- individual-flow figures

namespace kv_eteit {

// Shown for a maximum that is the undefined time.
extern const char* const UndefinedTimeText;  // "Не определено"
// The time the server gives to what it could not work out.
inline constexpr double UndefinedTime = 1e300;
inline bool IsUndefinedTime(double value) { return value >= UndefinedTime; }

// Clears rows and items, then adds the 11 quantities, and the 6 result quantities after them
// when `withResults` (the calculation has a status).
void BuildStatisticItems(TkvStatistic* statistic, bool withResults);
// One row per layer of the map in layer order (its display name, the layer as key), then
// "Итого" without a key.
void BuildStatisticSections(TkvStatistic* statistic, TkvMap* map);
// Each plot in table order goes to its floor's row, then to the total row.
void FillStatisticSections(TkvStatistic* statistic, T_kv_EteItPlotTable* plots);
// The three steps for the calculation.
void ComputeStatistic(TkvStatistic* statistic, TkvEteItModel* model);

}  // namespace kv_eteit
