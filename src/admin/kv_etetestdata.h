#pragma once
// What the developers' result viewers read: plot outlines and the drawing scale of an
// individual-flow calculation, its people by whole second, and the statements of both
// viewers. Texts come from the server as stored; anything a user types (the calculation
// id, a quantity name) enters SQL only checked or quoted.

#include <QMap>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QVector>

namespace kvetetest {

// The scale of a calculation whose row gives none.
inline constexpr double DefaultScale = 999.994654571853;

inline const QString sBadCalcId = QStringLiteral("Идентификатор расчёта '%1' не является GUID.");
inline const QString sBadQuantity = QStringLiteral("Не выбрана величина.");
inline const QString sPlotNotFound = QStringLiteral("Участок не найден");

struct TPlotOutline {
  QString Number;
  QVector<QPointF> Points;   // drawing units
  QVector<QPoint> IntPoints;  // the same truncated toward zero
  int JoinSide = -1;          // the edge joining the next plot; -1: none
  int IId = 0;
};

// The number after "Scale" (and its closing quote and colon) up to the next ",", read
// with "." or ","; `fallback` when the text has none. A text that is no number raises
// EConvertError.
double ReadScale(const QString& acadData, double fallback = DefaultScale);
// The points of the "{...}" groups between the first "[" and "]", each (b, a) scaled
// by 10 / scale, and the join side. Any number of points. A group whose numbers are no
// numbers raises EConvertError; a scale of 0 gives no finite point and raises as well.
TPlotOutline ReadOutline(const QString& autocadData, double scale);

// The screen edge of a join side: from point j to j + 1, the last one closing to point
// 0; false when the side is none or out of range.
bool JoinEdge(const TPlotOutline& plot, int& from, int& to);

// One person on a plot at one moment.
struct TPersonMark {
  double X = 0.0;
  double LogTime = 0.0;
};
// People by whole second (truncated), from rows of (time, x, log_time) texts.
struct TPeopleRow {
  QString Time, X, LogTime;
};
QMap<int, QVector<TPersonMark>> GroupBySecond(const QVector<TPeopleRow>& rows);

// Statements. The id must be a GUID (raises sBadCalcId otherwise). Every read goes through
// a view or function of the server that shows only calculations the session's user may
// read; the tables made per calculation are named by the server, from the id.
QString CalcSQL(const QString& calcId);
QString PlotsSQL(const QString& calcId);
QString PeopleSQL(const QString& calcId, int plotIId);
// The field viewer's slice and time series; the quantity is quoted as an identifier.
QString FieldSliceSQL(const QString& calcId, const QString& quantity, double t, const QString& axis, double from,
                      double to);
QString FieldListSQL(const QString& calcId, QChar axis);  // t, x, y or z
// The debug field calculations (id, name) and one's cell sizes.
inline const QString FieldCalcsSQL =
    QStringLiteral("SELECT id,name FROM sh_computing_field.vw_kv_viewer_calcs WHERE debug ORDER BY name ASC;");
QString FieldSizesSQL(const QString& calcId);
// The quantity of the cell around (x, y, z) over time (t > 0).
QString FieldSeriesSQL(const QString& calcId, const QString& quantity, const double xyz[3], const double size[3]);
// The calculation's time steps as a table.
QString FieldStepsSQL(const QString& calcId);

// "name" with inner quotes doubled.
QString QuoteIdent(const QString& name);

}  // namespace kvetetest
