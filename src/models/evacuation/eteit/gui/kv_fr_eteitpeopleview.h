#pragma once
// Every person of an individual-flow calculation in one grid, with the person's plot and
// effective body parameters: edit, view or delete a person, or edit the person's plot.

#include "ui/kv_fr_table.h"

class TkvEteItModel;
class T_kv_People;

class TkvEteItCalculationPeoplesView : public TFr_kv_TableControl {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvEteItCalculationPeoplesView(QWidget* parent = nullptr);
  ~TkvEteItCalculationPeoplesView() override;

  TkvToolButton* BtnEditPeople = nullptr;
  TkvToolButton* BtnViewPeople = nullptr;
  TkvToolButton* BtnEditPlot = nullptr;
  TkvToolButton* BtnDelete = nullptr;
  TkvToolButton* BtnReload = nullptr;
  TkvAction* ActEditPlot = nullptr;

  TkvEteItModel* Calculation() const { return FCalculation; }
  // Nothing when unchanged; otherwise the grid is emptied and filled anew.
  void SetCalculation(TkvEteItModel* calculation);
  // Plots in table order, each plot's persons in order; the grid shows only with rows.
  void Fill();
  // Fills again keeping the current index, or the last row when it is now past the end.
  void Refresh();
  // The current row's person; none without one.
  T_kv_People* SelectedPerson() const;

  void ClearTable() override;
  void Update() override;

  void ActEditExecute();
  void ActViewExecute();
  void ActEditPlotExecute();
  void ActDeleteExecute();

protected:
  void ReadOnlyChanged() override;

private:
  void FillRow(int index, T_kv_People* person);

  TkvEteItModel* FCalculation = nullptr;
};
