#pragma once
// Developers' look into the raw cells of a field calculation run in debug mode: one
// quantity on a plane slice at one time as a grid, a row of the slice and a cell's time
// history as charts, and the calculation's time steps.

#include <QFrame>
#include <QStringList>
#include <QVector>

#include <utility>

class QComboBox;
class QGroupBox;
class QLineSeries;
class QPushButton;
class QTabWidget;
class QToolButton;
class TFr_kv_SQLResultView;
class Tj_fr_sg_control_;

class Tfr_pol_model_test_ : public QFrame {
  Q_OBJECT
public:
  explicit Tfr_pol_model_test_(QWidget* parent = nullptr);

  QGroupBox* gb_calc = nullptr;
  QComboBox* cb_calc = nullptr;
  QToolButton* cb_calcsb_select = nullptr;
  QComboBox* cb_plane = nullptr;
  QGroupBox* gb_pozition = nullptr;
  QComboBox* cb_pozition = nullptr;
  QComboBox* cb_time = nullptr;
  QToolButton* cb_time_select_button = nullptr;
  QComboBox* cb_ofp = nullptr;
  QTabWidget* Tabs = nullptr;
  Tj_fr_sg_control_* j_fr_sg_control_1 = nullptr;
  QGroupBox* gb_pozition_1 = nullptr;
  QComboBox* cb_pozition_1 = nullptr;
  QLineSeries* RowSeries = nullptr;
  QComboBox* cb_x = nullptr;
  QComboBox* cb_y = nullptr;
  QComboBox* cb_z = nullptr;
  QPushButton* bb_show_chart_t = nullptr;
  QLineSeries* TimeSeries = nullptr;
  TFr_kv_SQLResultView* CalcView = nullptr;

  // The quantities and the calculations; nothing more without an answer.
  void LoadLists();
  void cb_calcsb_selectClick();
  void cb_calccbChange();
  // Reloads the times of the chosen calculation and picks the last one.
  void cb_time_select();
  void cb_planecbChange();
  void ShowSlice();
  void cb_pozition_1cbChange();
  void bb_show_chart_tClick();

  // The chosen calculation's id; empty for none.
  QString CalcId() const;
  bool SliceShown() const;
  // -1 when absent: cells are matched by exact text.
  static int IndexOfValue(const QStringList& values, const QString& text);

private:
  // Column values, row values, fixed axis and the half-width of the chosen plane.
  struct TPlane {
    const QStringList* Cols;
    const QStringList* Rows;
    QString Axis;
    double Half;
  };
  TPlane Plane() const;

  QVector<std::pair<QString, QString>> FCalcs;
  QString FCalcId;
  QStringList FTimes, FXs, FYs, FZs;
  double FDx = 0.0, FDy = 0.0, FDz = 0.0;
};
