/*
 * Shows one stored calculation of a field test as a table of a plane slice, a curve along one row
 * of that slice, a curve over time at a chosen point, and a grid of its steps. Choosing a
 * calculation loads its cell sizes and its t, x, y and z lists, and the plane decides which lists
 * become columns, rows and fixed coordinate. Those choices meet in ShowSlice, which fills the
 * grid; the row curve is then read back from the grid's cells, not from the database. The time
 * curve runs its own query when its button is pressed. LoadLists has to run first, since it fills
 * the quantities and the calculations.
 */
#include "admin/kv_fr_polmodeltest.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <memory>

#include "admin/kv_etetestdata.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "ui/kv_fr_sqlresult.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_stringgrid.h"

namespace kv_fr_polmodeltest_impl {

using TResult = std::unique_ptr<PGresult, decltype(&PQclear)>;
// The returned pointer owns the PGresult and clears it when it goes out of scope. Without a
// connection it is null, so callers test it before reading rows.
TResult Query(const QString& sql) { return TResult(pg_db ? pg_db->execute_query(sql) : nullptr, &PQclear); }

// Keeps the order and any duplicates of the rows, so a position in the list equals the index in a
// combo filled from it.
QStringList Column(const PGresult* result, const QString& field) {
  QStringList values;
  for (int row = 0; row < PQntuples(result); ++row) values << Tj_pg_db::get_value(result, field, row);
  return values;
}

// Builds a titled group with a combo and appends it to the bar. The box is handed back when its
// title must change later or a caller needs it, and a reload button is created just when its
// pointer is passed.
QComboBox* Titled(QWidget* parent, QBoxLayout* bar, const QString& title, QGroupBox** box = nullptr,
                  QToolButton** reload = nullptr) {
  auto* group = new QGroupBox(title, parent);
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* combo = new QComboBox(group);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  combo->setMinimumContentsLength(6);
  layout->addWidget(combo, 1);
  if (reload) {
    *reload = new QToolButton(group);
    (*reload)->setText(QStringLiteral("↻"));
    layout->addWidget(*reload);
  }
  bar->addWidget(group);
  if (box) *box = group;
  return combo;
}

// The cell's number ("." or ","), else the fallback: an empty or other cell.
double NumberOr(const QString& text, double fallback) {
  // str_to_float reports unreadable text by throwing, so the exception is the test for "not a
  // number" here.
  try {
    return str_to_float(text);
  } catch (const std::exception&) {
    return fallback;
  }
}

// Fills the combo and selects its middle item.
void FillMiddle(QComboBox* combo, const QStringList& values) {
  // The signals stay blocked while the list is replaced, so no listener sees a half-filled combo;
  // callers refresh the views themselves.
  QSignalBlocker block(combo);
  combo->clear();
  combo->addItems(values);
  // Five values select index 2, four also select index 2, and one selects index 0; an empty list
  // leaves -1, which ShowSlice takes as no choice.
  combo->setCurrentIndex(values.isEmpty() ? -1 : static_cast<int>(values.size() / 2));
}

// The series must be in the chart before createDefaultAxes, which makes axes for the series
// already present. The chart owns the series, and the caller keeps the pointer to refill it.
QChartView* ChartView(QWidget* parent, QLineSeries*& series) {
  auto* chart = new QChart;
  series = new QLineSeries(chart);
  chart->addSeries(series);
  chart->legend()->hide();
  chart->createDefaultAxes();
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  return view;
}

// Axes that hold every point of the series.
void FitAxes(QLineSeries* series) {
  QChart* chart = series->chart();
  if (!chart) return;
  const QList<QPointF> points = series->points();
  // With no points the axes show 0 to 1.
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  if (!points.isEmpty()) {
    x0 = x1 = points.first().x();
    y0 = y1 = points.first().y();
    for (const QPointF& p : points) {
      x0 = std::min(x0, p.x());
      x1 = std::max(x1, p.x());
      y0 = std::min(y0, p.y());
      y1 = std::max(y1, p.y());
    }
    // A range needs some width: a single point at x = 5 gives 5 to 6, and a flat curve at y = -1
    // gives -1 to 0.
    if (x1 <= x0) x1 = x0 + 1;
    if (y1 <= y0) y1 = y0 + 1;
  }
  const auto horizontal = chart->axes(Qt::Horizontal);
  const auto vertical = chart->axes(Qt::Vertical);
  if (!horizontal.isEmpty()) horizontal.first()->setRange(x0, x1);
  if (!vertical.isEmpty()) vertical.first()->setRange(y0, y1);
}

}  // namespace kv_fr_polmodeltest_impl

Tfr_pol_model_test_::Tfr_pol_model_test_(QWidget* parent) : QFrame(parent) {
  using namespace kv_fr_polmodeltest_impl;
  setObjectName(QStringLiteral("fr_pol_model_test_"));
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  layout->addLayout(bar);
  cb_calc = Titled(this, bar, QStringLiteral("Расчёт"), &gb_calc, &cb_calcsb_select);
  cb_calc->setMinimumContentsLength(20);
  cb_plane = Titled(this, bar, QStringLiteral("Плоскость"));
  cb_plane->addItems({QStringLiteral("zx"), QStringLiteral("xy"), QStringLiteral("yz")});
  cb_plane->setCurrentIndex(0);
  cb_pozition = Titled(this, bar, QStringLiteral("Координата по y"), &gb_pozition);
  QGroupBox* timeBox = nullptr;
  cb_time = Titled(this, bar, QStringLiteral("t, сек."), &timeBox, &cb_time_select_button);
  cb_ofp = Titled(this, bar, QStringLiteral("ОФП"));
  bar->addStretch(1);
  for (QComboBox* combo : {cb_calc, cb_plane, cb_pozition, cb_time, cb_ofp}) combo->setObjectName(QString());
  cb_calc->setObjectName(QStringLiteral("cb_calc"));
  cb_plane->setObjectName(QStringLiteral("cb_plane"));
  cb_pozition->setObjectName(QStringLiteral("cb_pozition"));
  cb_time->setObjectName(QStringLiteral("cb_time"));
  cb_ofp->setObjectName(QStringLiteral("cb_ofp"));

  Tabs = new QTabWidget(this);
  layout->addWidget(Tabs, 1);
  j_fr_sg_control_1 = new Tj_fr_sg_control_(Tabs);
  for (QToolButton* b : {j_fr_sg_control_1->j_fr_sb_control_1->sb_insert, j_fr_sg_control_1->j_fr_sb_control_1->sb_update,
                         j_fr_sg_control_1->j_fr_sb_control_1->sb_delete, j_fr_sg_control_1->j_fr_sb_control_1->sb_select})
    b->hide();
  j_fr_sg_control_1->j_fr_sb_control_1->arrange_buttons();
  Tabs->addTab(j_fr_sg_control_1, QStringLiteral("Срез(таблица)"));

  auto* rowPage = new QWidget(Tabs);
  auto* rowLayout = new QVBoxLayout(rowPage);
  auto* rowBar = new QHBoxLayout;
  rowLayout->addLayout(rowBar);
  cb_pozition_1 = Titled(rowPage, rowBar, QStringLiteral("Координата по z"), &gb_pozition_1);
  cb_pozition_1->setObjectName(QStringLiteral("cb_pozition_1"));
  rowBar->addStretch(1);
  rowLayout->addWidget(ChartView(rowPage, RowSeries), 1);
  Tabs->addTab(rowPage, QStringLiteral("Графики"));

  auto* timePage = new QWidget(Tabs);
  auto* timeLayout = new QVBoxLayout(timePage);
  auto* timeBar = new QHBoxLayout;
  timeLayout->addLayout(timeBar);
  cb_x = Titled(timePage, timeBar, QStringLiteral("x"));
  cb_y = Titled(timePage, timeBar, QStringLiteral("y"));
  cb_z = Titled(timePage, timeBar, QStringLiteral("z"));
  bb_show_chart_t = new QPushButton(QStringLiteral("Построить график"), timePage);
  timeBar->addWidget(bb_show_chart_t);
  timeBar->addStretch(1);
  timeLayout->addWidget(ChartView(timePage, TimeSeries), 1);
  Tabs->addTab(timePage, QStringLiteral("Графики по t"));

  CalcView = new TFr_kv_SQLResultView(Tabs);
  CalcView->SetTitle(QStringLiteral("Расчёт"));
  Tabs->addTab(CalcView, QStringLiteral("Расчёт"));
  RowSeries->clear();
  Tabs->setCurrentIndex(0);
  j_fr_sg_control_1->set_data_visible(false);

  // Wraps a handler as a slot that runs inside RunShowingErrors. The handlers can throw, for
  // example from str_to_float, and an exception must not travel through Qt's event loop.
  auto step = [this](void (Tfr_pol_model_test_::*handler)()) {
    return [this, handler] { RunShowingErrors([&] { (this->*handler)(); }); };
  };
  connect(cb_calcsb_select, &QToolButton::clicked, this, step(&Tfr_pol_model_test_::cb_calcsb_selectClick));
  connect(cb_time_select_button, &QToolButton::clicked, this, step(&Tfr_pol_model_test_::cb_time_select));
  // QComboBox::activated fires on a user's choice, not on setCurrentIndex or addItems. Code that
  // fills a combo therefore has to call the dependent handler itself.
  connect(cb_calc, &QComboBox::activated, this, step(&Tfr_pol_model_test_::cb_calccbChange));
  connect(cb_plane, &QComboBox::activated, this, step(&Tfr_pol_model_test_::cb_planecbChange));
  for (QComboBox* combo : {cb_time, cb_ofp, cb_pozition})
    connect(combo, &QComboBox::activated, this, step(&Tfr_pol_model_test_::ShowSlice));
  connect(cb_pozition_1, &QComboBox::activated, this, step(&Tfr_pol_model_test_::cb_pozition_1cbChange));
  connect(bb_show_chart_t, &QPushButton::clicked, this, step(&Tfr_pol_model_test_::bb_show_chart_tClick));
  // The steps query waits until its tab is opened, and an empty SQL means no calculation is
  // chosen. A calculation changed while the tab is open is handled in cb_calccbChange.
  connect(Tabs, &QTabWidget::currentChanged, this, [this] {
    if (Tabs->currentWidget() == CalcView && !CalcView->SQL().isEmpty())
      RunShowingErrors([this] { CalcView->ExecuteSQL(); });
  });
}

// Compares the texts exactly, not as numbers, so "0.5" does not match "0.50"; gives -1 when the
// text is absent.
int Tfr_pol_model_test_::IndexOfValue(const QStringList& values, const QString& text) {
  return static_cast<int>(values.indexOf(text));
}

QString Tfr_pol_model_test_::CalcId() const { return FCalcId; }

bool Tfr_pol_model_test_::SliceShown() const { return j_fr_sg_control_1->sg()->isVisible(); }

// The quantities offered are the column names of the view, taken from the result's description, so
// its rows are not read. If the query gives no result, the lists stay as they are and the
// calculations are not loaded.
void Tfr_pol_model_test_::LoadLists() {
  auto fields = kv_fr_polmodeltest_impl::Query(
      QStringLiteral("SELECT * FROM sh_computing_field_test.vw_kv_cell_quantities"));
  if (!fields)
    return;
  QStringList names;
  for (int k = 0; k < PQnfields(fields.get()); ++k) names << Tj_pg_db::get_field_name(fields.get(), k);
  names.sort();
  cb_ofp->clear();
  cb_ofp->addItems(names);
  // Adding items to an empty combo selects the first one, so the choice is cleared afterwards and
  // the user has to pick a quantity.
  cb_ofp->setCurrentIndex(-1);
  cb_calcsb_selectClick();
}

void Tfr_pol_model_test_::cb_calcsb_selectClick() {
  cb_calc->clear();
  FCalcs.clear();
  auto calcs = kv_fr_polmodeltest_impl::Query(kvetetest::FieldCalcsSQL);
  if (calcs)
    for (int row = 0; row < PQntuples(calcs.get()); ++row) {
      // FCalcs runs parallel to the combo: the id at an index belongs to the name at the same
      // index, which cb_calccbChange relies on. Both must be filled and cleared together.
      FCalcs.append({Tj_pg_db::get_value(calcs.get(), QStringLiteral("id"), row),
                     Tj_pg_db::get_value(calcs.get(), QStringLiteral("name"), row)});
      cb_calc->addItem(FCalcs.last().second);
    }
  cb_calc->setCurrentIndex(-1);
  // no calculation chosen: nothing may run on the previous one's lists
  FCalcId.clear();
}

void Tfr_pol_model_test_::cb_calccbChange() {
  using namespace kv_fr_polmodeltest_impl;
  const int index = cb_calc->currentIndex();
  FCalcId = index >= 0 && index < FCalcs.size() ? FCalcs[index].first : QString();
  // Everything that depended on the former calculation is emptied before the new queries run, so a
  // failed query cannot leave its coordinates on offer.
  for (QComboBox* combo : {cb_pozition, cb_pozition_1, cb_time, cb_x, cb_y, cb_z}) combo->clear();
  FTimes.clear();
  FXs.clear();
  FYs.clear();
  FZs.clear();
  CalcView->SetSQL(QString());
  // With the id empty, ShowSlice takes its early exit, which hides the grid and refreshes the row
  // curve.
  if (FCalcId.isEmpty()) {
    ShowSlice();
    return;
  }
  auto sizes = Query(kvetetest::FieldSizesSQL(FCalcId));
  auto t = Query(kvetetest::FieldListSQL(FCalcId, QLatin1Char('t')));
  auto x = Query(kvetetest::FieldListSQL(FCalcId, QLatin1Char('x')));
  auto y = Query(kvetetest::FieldListSQL(FCalcId, QLatin1Char('y')));
  auto z = Query(kvetetest::FieldListSQL(FCalcId, QLatin1Char('z')));
  // The lists are taken over together or not at all, because a slice needs both of its axes and
  // the fixed coordinate.
  if (sizes && t && x && y && z) {
    if (PQntuples(sizes.get()) > 0) {
      FDx = str_to_float(Tj_pg_db::get_value(sizes.get(), QStringLiteral("dx"), 0));
      FDy = str_to_float(Tj_pg_db::get_value(sizes.get(), QStringLiteral("dy"), 0));
      FDz = str_to_float(Tj_pg_db::get_value(sizes.get(), QStringLiteral("dz"), 0));
    }
    FTimes = Column(t.get(), QStringLiteral("t"));
    FXs = Column(x.get(), QStringLiteral("x"));
    FYs = Column(y.get(), QStringLiteral("y"));
    FZs = Column(z.get(), QStringLiteral("z"));
    cb_time->addItems(FTimes);
    // No time is preselected, so the slice stays hidden until the user picks one or reloads the
    // times.
    cb_time->setCurrentIndex(-1);
    FillMiddle(cb_x, FXs);
    FillMiddle(cb_y, FYs);
    FillMiddle(cb_z, FZs);
  }
  // Has to follow the filling of the lists, as it fills both coordinate combos from them.
  cb_planecbChange();
  CalcView->SetSQL(kvetetest::FieldStepsSQL(FCalcId));
  if (Tabs->currentWidget() == CalcView)
    CalcView->ExecuteSQL();
}

// Gives the column list, the row list, the fixed axis and half a cell along that axis. The plane's
// second letter names the columns and its first the rows: "xy" has y across, x down and z fixed.
// Text other than "xy" and "yz" is treated as "zx". The list pointers refer to the members, so
// they follow later changes.
Tfr_pol_model_test_::TPlane Tfr_pol_model_test_::Plane() const {
  const QString plane = cb_plane->currentText();
  if (plane == QLatin1String("xy"))
    return {&FYs, &FXs, QStringLiteral("z"), FDz / 2};
  if (plane == QLatin1String("yz"))
    return {&FZs, &FYs, QStringLiteral("x"), FDx / 2};
  return {&FXs, &FZs, QStringLiteral("y"), FDy / 2};
}

void Tfr_pol_model_test_::cb_planecbChange() {
  const QString plane = cb_plane->currentText();
  // The coordinates along the axis that is not in the plane; this choice must agree with the Axis
  // that Plane() returns.
  const QStringList* fixed = plane == QLatin1String("xy") ? &FZs : plane == QLatin1String("yz") ? &FXs : &FYs;
  const TPlane p = Plane();
  const QString rowAxis = plane == QLatin1String("xy") ? QStringLiteral("x") : plane == QLatin1String("yz")
                                                                                  ? QStringLiteral("y")
                                                                                  : QStringLiteral("z");
  gb_pozition->setTitle(QStringLiteral("Координата по ") + p.Axis);
  gb_pozition_1->setTitle(QStringLiteral("Координата по ") + rowAxis);
  // Both combos are filled before ShowSlice, which reads the fixed coordinate from the first and,
  // through cb_pozition_1cbChange, the row from the second.
  kv_fr_polmodeltest_impl::FillMiddle(cb_pozition, *fixed);
  kv_fr_polmodeltest_impl::FillMiddle(cb_pozition_1, *p.Rows);
  ShowSlice();
}

// Rebuilds the grid for the current choices. Each way out ends in cb_pozition_1cbChange, so the
// row curve is renewed together with the table, also when the table is hidden.
void Tfr_pol_model_test_::ShowSlice() {
  TStringGrid* grid = j_fr_sg_control_1->sg();
  const QString quantity = cb_ofp->currentText();
  if (FCalcId.isEmpty() || quantity.isEmpty() || cb_plane->currentIndex() < 0 || cb_pozition->currentIndex() < 0 ||
      cb_time->currentIndex() < 0) {
    j_fr_sg_control_1->set_data_visible(false);
    cb_pozition_1cbChange();
    return;
  }
  const TPlane plane = Plane();
  const double t = str_to_float(cb_time->currentText());
  const double p = str_to_float(cb_pozition->currentText());
  // The slice is one cell thick around the chosen coordinate: at 2.0 with a cell size of 0.5 the
  // bounds passed are 1.75 and 2.25.
  auto cells = kv_fr_polmodeltest_impl::Query(
      kvetetest::FieldSliceSQL(FCalcId, quantity, t, plane.Axis, p - plane.Half, p + plane.Half));
  if (!cells) {
    j_fr_sg_control_1->set_data_visible(false);
    cb_pozition_1cbChange();
    return;
  }
  const QStringList& cols = *plane.Cols;
  const QStringList& rows = *plane.Rows;
  // One extra column and row hold the coordinate headers, so 10 columns and 6 rows of values need
  // an 11 by 7 grid.
  grid->SetColCount(static_cast<int>(cols.size()) + 1);
  grid->SetRowCount(static_cast<int>(rows.size()) + 1);
  // Cells the query does not return would otherwise keep values of the slice shown before.
  for (int c = 0; c < grid->ColCount(); ++c)
    for (int r = 0; r < grid->RowCount(); ++r) grid->SetCells(c, r, QString());
  for (int c = 0; c < cols.size(); ++c) grid->SetCells(c + 1, 0, cols[c]);
  for (int r = 0; r < rows.size(); ++r) grid->SetCells(0, r + 1, rows[r]);
  const QString planeName = cb_plane->currentText();
  // the column axis is the plane's second letter, the row axis its first
  const QString colField = planeName.mid(1, 1), rowField = planeName.left(1);
  for (int row = 0; row < PQntuples(cells.get()); ++row) {
    // The position comes from the coordinate texts, so the order of the returned rows does not
    // matter. With columns 0.5 and 1.5, a cell at 1.5 has c = 1 and lands in grid column 2.
    const int c = IndexOfValue(cols, Tj_pg_db::get_value(cells.get(), colField, row));
    const int r = IndexOfValue(rows, Tj_pg_db::get_value(cells.get(), rowField, row));
    // a coordinate outside the lists has no cell: it would overwrite a header
    if (c < 0 || r < 0)
      continue;
    grid->SetCells(c + 1, r + 1, Tj_pg_db::get_value(cells.get(), QStringLiteral("val"), row));
  }
  grid->SetCells(0, 0, planeName);
  auto_size_grid(grid);
  j_fr_sg_control_1->set_data_visible(true);
  cb_pozition_1cbChange();
}

// Draws one grid row: the header row gives the x values, the chosen row the y values.
void Tfr_pol_model_test_::cb_pozition_1cbChange() {
  RowSeries->clear();
  const int index = cb_pozition_1->currentIndex();
  TStringGrid* grid = j_fr_sg_control_1->sg();
  // Row 0 is the header, so combo index 0 means grid row 1; the bound keeps an index beyond the
  // grid's rows from being read.
  if (SliceShown() && index >= 0 && index + 1 < grid->RowCount()) {
    for (int c = 1; c < grid->ColCount(); ++c)
      RowSeries->append(str_to_float(grid->Cells(c, 0)), kv_fr_polmodeltest_impl::NumberOr(grid->Cells(c, index + 1), -1.0));
  }
  kv_fr_polmodeltest_impl::FitAxes(RowSeries);
}

void Tfr_pol_model_test_::bb_show_chart_tClick() {
  // Cleared before the checks, so an incomplete choice leaves no curve of an earlier point.
  TimeSeries->clear();
  if (FCalcId.isEmpty() || cb_x->currentIndex() < 0 || cb_y->currentIndex() < 0 || cb_z->currentIndex() < 0)
    return;
  // "." or "," whatever the desktop's separator
  const double xyz[3] = {str_to_float(cb_x->currentText()), str_to_float(cb_y->currentText()),
                         str_to_float(cb_z->currentText())};
  // The cell sizes stand in the same x, y, z order as the coordinates, since the two arrays are
  // passed as a pair.
  const double size[3] = {FDx, FDy, FDz};
  auto rows = kv_fr_polmodeltest_impl::Query(kvetetest::FieldSeriesSQL(FCalcId, cb_ofp->currentText(), xyz, size));
  if (rows)
    for (int row = 0; row < PQntuples(rows.get()); ++row)
      TimeSeries->append(str_to_float(Tj_pg_db::get_value(rows.get(), QStringLiteral("t"), row)),
                         str_to_float(Tj_pg_db::get_value(rows.get(), QStringLiteral("val"), row)));
  kv_fr_polmodeltest_impl::FitAxes(TimeSeries);
}

// Reloads the times of the chosen calculation, leaving the other lists alone.
void Tfr_pol_model_test_::cb_time_select() {
  cb_time->clear();
  FTimes.clear();
  if (FCalcId.isEmpty())
    return;
  auto t = kv_fr_polmodeltest_impl::Query(kvetetest::FieldListSQL(FCalcId, QLatin1Char('t')));
  if (!t || PQntuples(t.get()) == 0)
    return;
  FTimes = kv_fr_polmodeltest_impl::Column(t.get(), QStringLiteral("t"));
  cb_time->addItems(FTimes);
  // Selects the last time in the list, index 4 of five, unlike the choice of a calculation, which
  // selects none. ShowSlice is called explicitly because this selection does not emit activated.
  cb_time->setCurrentIndex(static_cast<int>(FTimes.size()) - 1);
  ShowSlice();
}
