#pragma once
// The results of an individual-flow calculation: per plot, per person and per person's path,
// the people not evacuated at the time limit and the people caught in crowds. Shows what
// the result analysis filled in; every table is read-only, double clicks open the plot or
// person editor read-only.

#include <QColor>
#include <QHash>
#include <QString>
#include <QWidget>

#include "core/kv_nullable.h"

class QCheckBox;
class QTabWidget;
class TFr_kv_DataBaseTableView;
class TFr_kv_TableControl;
class TkvEteItModel;
class TkvGridView;
class TkvDBItem;
class TGridItemStrings;
class T_kv_People;
class T_kv_EteItPlot;

class TFr_kv_EteIt_ResultView : public QWidget {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_EteIt_ResultView(QWidget* parent = nullptr);
  ~TFr_kv_EteIt_ResultView() override;

  // The background of congested plots and of people caught in a crowd.
  static inline const QColor CrowdColor{255, 255, 0};

  QCheckBox* ShowInSeconds = nullptr;  // "Отображать время в секундах"
  QCheckBox* OnlyCrowdView = nullptr;  // "Показать только скопления"
  QTabWidget* Pages = nullptr;
  QWidget* TabResult = nullptr;
  QWidget* TabAnalize = nullptr;
  QWidget* TabNotEvacuated = nullptr;
  QWidget* TabDeadPeoples = nullptr;
  TFr_kv_DataBaseTableView* PlotsView = nullptr;
  TFr_kv_TableControl* PlotPeoples = nullptr;
  TFr_kv_DataBaseTableView* EvacuationPaths = nullptr;
  TFr_kv_TableControl* AllPeoples = nullptr;
  TFr_kv_DataBaseTableView* EvacuationPathForAll = nullptr;
  TFr_kv_TableControl* NotEvacuatedPeoples = nullptr;
  TFr_kv_DataBaseTableView* EvacuationPathForNotEvacuated = nullptr;
  TFr_kv_TableControl* DeadPeoples = nullptr;
  TFr_kv_TableControl* DeadPeoplePlots = nullptr;

  TkvEteItModel* Calculation() const { return FCalculation; }
  // Refreshes when the calculation differs from the shown one.
  void SetCalculation(TkvEteItModel* calculation);
  // Reads everything again from the calculation; nothing without one.
  void Refresh();
  // Checks OnlyCrowdView when unchecked (its handler refreshes).
  void ShowOnlyCrowds();
  void ShowInSecondsClick();
  void OnlyCrowdViewClick();
  bool NotEvacuatedShown() const;

  // "сек" or "мин".
  QString TimeUnitText() const;
  // Minutes, in seconds when asked: fixed point, 5 significant digits, 1 decimal in seconds
  // and 3 in minutes.
  QString FormatTime(double minutes) const;
  // "Не определено" for the undefined time; empty for none.
  QString FormatDefinedTime(double minutes) const;
  QString FormatDefinedTime(const kvDouble& minutes) const;
  // "из <start> в <exit>"; "Не определено" for a missing plot.
  static QString PathText(const T_kv_People* person);

private:
  void BuildColumns();
  void BuildCrowdColumns();
  void FillPeopleList(TFr_kv_TableControl* list, bool evacuated, bool others);
  void FillCrowdPeople();
  void PlotSelected();
  void PersonSelected(TFr_kv_TableControl* list, TFr_kv_DataBaseTableView* path);
  void CrowdPersonSelected();
  void LoadPlotRow(TkvDBItem* item, TGridItemStrings* cells) const;
  void LoadPathRow(TkvDBItem* item, TGridItemStrings* cells) const;
  void ShowPerson(T_kv_People* person) const;
  void ShowPlot(T_kv_EteItPlot* plot) const;
  bool PlotShown(const T_kv_EteItPlot* plot) const;

  TkvEteItModel* FCalculation = nullptr;
  bool FDestroying = false;
  // Texts of the times met since the last refresh, in the current unit: a person's maxima
  // are times of its records, a plot's those of its people.
  mutable QHash<double, QString> FTimeTexts;
  static constexpr qsizetype MaxTimeTexts = 1 << 18;
};
