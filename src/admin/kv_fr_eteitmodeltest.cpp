/*
 * Reads the plot outlines of one calculation, picks a plot by its number and paints either the
 * plots or the people of one second into a shared bitmap. LoadPlots fills FPlots; b_loadClick then
 * sets FChosen, FSelection, the window and FPeople, which b_drawClick and TrackBar1Change use.
 * FChosen and FSelection are indexes into FPlots, so b_loadClick has to follow each LoadPlots.
 * Both pictures go into FBitmap, and whichever was drawn last is the one shown.
 */
#include "admin/kv_fr_eteitmodeltest.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

#include "models/legacy/u_j_pg_db.h"
#include "platform/sysutils.h"
#include "ui/kv_msgbox.h"

namespace kv_fr_eteitmodeltest_impl {

const QString DefaultId = QStringLiteral("09f48195-836a-45c2-91c3-7165e63378bb");

// libpq's answer, freed on every way out.
using TResult = std::unique_ptr<PGresult, decltype(&PQclear)>;
// Without a pg_db the result is an empty pointer, so callers test it before asking for rows.
TResult Query(const QString& sql) {
  return TResult(pg_db ? pg_db->execute_query(sql) : nullptr, &PQclear);
}

}  // namespace kv_fr_eteitmodeltest_impl

Tfr_ete_it_model_test_::Tfr_ete_it_model_test_(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("fr_ete_it_model_test_"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  e_id = new QLineEdit(kv_fr_eteitmodeltest_impl::DefaultId, this);
  e_id->setObjectName(QStringLiteral("e_id"));
  e_id->setMinimumWidth(fontMetrics().horizontalAdvance(kv_fr_eteitmodeltest_impl::DefaultId) + 16);
  e_number = new QLineEdit(QStringLiteral("3664"), this);
  e_number->setObjectName(QStringLiteral("e_number"));
  b_load = new QPushButton(QStringLiteral("b_load"), this);
  b_load->setObjectName(QStringLiteral("b_load"));
  b_draw = new QPushButton(QStringLiteral("b_draw"), this);
  b_draw->setObjectName(QStringLiteral("b_draw"));
  top->addWidget(e_id);
  top->addWidget(e_number);
  top->addWidget(b_load);
  top->addWidget(b_draw);
  top->addStretch(1);
  layout->addLayout(top);
  i_plot = new QLabel(this);
  i_plot->setObjectName(QStringLiteral("i_plot"));
  i_plot->setMinimumSize(200, 150);
  // The label must not take its size from the pixmap: the bitmap is sized from the label, and the
  // two would otherwise keep the pane from shrinking.
  i_plot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  i_plot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(i_plot, 1);
  auto* bottom = new QHBoxLayout;
  Label1 = new QLabel(QStringLiteral("Label1"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  TrackBar1 = new QSlider(Qt::Horizontal, this);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  TrackBar1->setRange(0, 0);
  bottom->addWidget(Label1);
  bottom->addWidget(TrackBar1, 1);
  layout->addLayout(bottom);
  connect(b_load, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { b_loadClick(); }); });
  connect(b_draw, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { b_drawClick(); }); });
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int p) { RunShowingErrors([&] { TrackBar1Change(p); }); });
}

void Tfr_ete_it_model_test_::LoadPlots() {
  using namespace kvetetest;
  const QString id = e_id->text().trimmed();
  // the statements refuse a typed id that is no GUID before anything is sent
  const QString calcSQL = CalcSQL(id);
  const QString plotsSQL = PlotsSQL(id);
  // Cleared after both statements are built, so a refused id leaves the former plots and scale in
  // place.
  FPlots.clear();
  FScale = DefaultScale;
  // The scale has to be known before the loop below, since ReadOutline converts the points with
  // it.
  if (auto calc = kv_fr_eteitmodeltest_impl::Query(calcSQL); calc && PQntuples(calc.get()) > 0)
    FScale = ReadScale(Tj_pg_db::get_value(calc.get(), QStringLiteral("acad_data"), 0), DefaultScale);
  auto plots = kv_fr_eteitmodeltest_impl::Query(plotsSQL);
  if (!plots)
    return;
  for (int row = 0; row < PQntuples(plots.get()); ++row) {
    TPlotOutline plot = ReadOutline(Tj_pg_db::get_value(plots.get(), QStringLiteral("autocad_data"), row), FScale);
    plot.Number = Tj_pg_db::get_value(plots.get(), QStringLiteral("number"), row);
    plot.IId = Tj_pg_db::get_value(plots.get(), QStringLiteral("i_id"), row).toInt();
    FPlots << plot;
  }
}

void Tfr_ete_it_model_test_::SizeBitmap() {
  // A label of zero width or height would give a null image that cannot be painted on, hence at
  // least 1 by 1.
  const QSize size = i_plot->size().expandedTo(QSize(1, 1));
  // A new QImage has undefined pixels, so both drawing methods fill it before they paint.
  if (FBitmap.size() != size)
    FBitmap = QImage(size, QImage::Format_RGB32);
}

void Tfr_ete_it_model_test_::ShowBitmap() { i_plot->setPixmap(QPixmap::fromImage(FBitmap)); }

void Tfr_ete_it_model_test_::b_loadClick() {
  using namespace kvetetest;
  // The old choice is dropped before the search, so after a failed one b_drawClick raises instead
  // of drawing the previous plot.
  FChosen = -1;
  FSelection.clear();
  FPeople.clear();
  // Shrinking the range can move the slider to 0 and fire TrackBar1Change at once; FPeople is
  // already empty by then, so that draws a blank picture.
  TrackBar1->setRange(0, 0);
  const QString number = e_number->text().trimmed();
  // The first plot with the number wins when several share it.
  for (int k = 0; k < FPlots.size() && FChosen < 0; ++k)
    if (FPlots[k].Number == number)
      FChosen = k;
  if (FChosen < 0)
    throw Exception(sPlotNotFound);
  FSelection << FChosen;
  const TPlotOutline& chosen = FPlots[FChosen];
  const QPoint origin = chosen.IntPoints.isEmpty() ? QPoint() : chosen.IntPoints.first();
  const int w = i_plot->width(), h = i_plot->height();
  // One plot unit is one pixel, with the chosen plot's first point in the middle: x 1000 in a
  // label 400 wide gives a window from 800 to 1200.
  FXMin = origin.x() - w / 2;
  FXMax = origin.x() + w / 2;
  FYMin = origin.y() - h / 2;
  FYMax = origin.y() + h / 2;
  for (int k = 0; k < FPlots.size(); ++k) {
    if (k == FChosen)
      continue;
    const auto& points = FPlots[k].IntPoints;
    // The edges count as inside. A plot without points passes too, as all_of is true for an empty
    // range.
    const bool inside = std::all_of(points.begin(), points.end(), [this](const QPoint& p) {
      return p.x() >= FXMin && p.x() <= FXMax && p.y() >= FYMin && p.y() <= FYMax;
    });
    if (inside)
      FSelection << k;
  }
  SizeBitmap();

  // the people of the chosen plot, by its own key, per whole second
  if (auto people = kv_fr_eteitmodeltest_impl::Query(PeopleSQL(e_id->text().trimmed(), chosen.IId))) {
    QVector<TPeopleRow> rows;
    for (int row = 0; row < PQntuples(people.get()); ++row)
      rows << TPeopleRow{Tj_pg_db::get_value(people.get(), QStringLiteral("evac_time_second"), row),
                         Tj_pg_db::get_value(people.get(), QStringLiteral("x"), row),
                         Tj_pg_db::get_value(people.get(), QStringLiteral("log_time"), row)};
    FPeople = GroupBySecond(rows);
  }
  // QMap keeps its keys sorted, so lastKey is the latest second. With people at 3 and 125 the
  // slider runs from 0 to 125, and the seconds between draw an empty picture.
  TrackBar1->setRange(0, FPeople.isEmpty() ? 0 : FPeople.lastKey());
}

void Tfr_ete_it_model_test_::b_drawClick() {
  if (FChosen < 0)
    throw Exception(kvetetest::sPlotNotFound);
  SizeBitmap();
  FBitmap.fill(Qt::black);
  QPainter painter(&FBitmap);
  auto screen = [this](const kvetetest::TPlotOutline& plot) {
    QPolygon polygon;
    // Moves the window's corner to pixel 0,0: with FXMin 800, x 1000 lands in column 200.
    for (const QPoint& p : plot.IntPoints) polygon << QPoint(p.x() - FXMin, p.y() - FYMin);
    return polygon;
  };
  painter.setPen(QColor(0, 255, 0));
  painter.setBrush(Qt::white);
  // Neighbours are painted first and the chosen plot after them, so its outline stays on top where
  // they touch.
  for (int k : FSelection)
    if (k != FChosen)
      painter.drawPolygon(screen(FPlots[k]));
  painter.setBrush(QColor(166, 202, 240));
  painter.drawPolygon(screen(FPlots[FChosen]));
  painter.setPen(QColor(255, 255, 0));
  for (int k : FSelection) {
    int from = 0, to = 0;
    // JoinEdge gives two vertex indexes, which also fit the screen polygon because it keeps the
    // order of the points. Plots without such an edge get no yellow line.
    if (!kvetetest::JoinEdge(FPlots[k], from, to))
      continue;
    const QPolygon polygon = screen(FPlots[k]);
    painter.drawLine(polygon[from], polygon[to]);
  }
  painter.end();
  ShowBitmap();
}

void Tfr_ete_it_model_test_::TrackBar1Change(int second) {
  Label1->setText(QString::number(second));
  SizeBitmap();
  FBitmap.fill(Qt::white);
  const QRgb white = QColor(Qt::white).rgb();
  for (const kvetetest::TPersonMark& person : FPeople.value(second)) {
    // Ten columns per unit, shifted by one: X 2.37 gives 23 and then column 24. The range is
    // checked on the double, so a huge X is dropped before the cast to int.
    const double column = std::trunc(person.X * 10.0) + 1.0;
    if (column < 0.0 || column >= FBitmap.width())
      continue;
    const int c = static_cast<int>(column);
    // Marks in the same column stack downwards, two pixels each: the first takes rows 1 and 2, the
    // next 3 and 4. A pixel that is no longer white means the slot is taken, which is why the
    // bitmap is filled white first.
    int row = 1;
    while (row + 1 < FBitmap.height() && FBitmap.pixel(c, row) != white) row += 2;
    // a full column: the mark has no room left
    if (row + 1 >= FBitmap.height())
      continue;
    const QRgb mark = person.LogTime > 0.0 ? qRgb(255, 0, 0) : qRgb(0, 0, 128);
    FBitmap.setPixel(c, row, mark);
    FBitmap.setPixel(c, row + 1, mark);
  }
  ShowBitmap();
}
