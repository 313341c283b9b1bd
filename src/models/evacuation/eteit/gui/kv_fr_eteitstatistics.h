#pragma once
// The statistics page of the individual-flow editor: one row per floor and "Итого", one
// column per figure; rebuilt from the calculation on every Refresh.

#include "ui/kv_fr_table.h"

class TkvEteItModel;
class TkvStatistic;

class TFr_kv_EteItStatistic : public TFr_kv_TableControl {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EteItStatistic(QWidget* parent = nullptr);
  ~TFr_kv_EteItStatistic() override;

  TkvEteItModel* Model() const { return FModel; }
  // When different: stored and the page cleared.
  void SetModel(TkvEteItModel* model);
  // Without a model the page is cleared; otherwise everything is computed anew.
  void Refresh();
  // The rows of the statistic and of the grid go, the grid hides.
  void ClearTable() override;

  TkvStatistic* Statistic() const { return FStatistic; }

  void BuildItems();
  void BuildSections();
  void FillSections();
  void BuildGrid();

private:
  TkvEteItModel* FModel = nullptr;
  TkvStatistic* FStatistic;
};
