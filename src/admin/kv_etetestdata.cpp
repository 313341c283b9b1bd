/*
 * Turns the stored texts of a calculation into numbers and shapes for drawing, and builds the
 * statements that fetch such data. The texts are scanned for keys, brackets and colons rather than
 * parsed as JSON, so the order of the values inside a point matters. ReadScale yields the divisor
 * that ReadOutline takes, and JoinEdge then works on the finished outline. Each statement built
 * here passes its calculation id through CheckedId, so a bad id raises before any SQL is returned.
 * Nothing here runs a query or keeps state between calls.
 */
#include "admin/kv_etetestdata.h"

#include <cmath>

#include "core/kv_guid.h"
#include "models/legacy/u_j_functions.h"
#include "platform/sysutils.h"

namespace kvetetest {

namespace {

// The text after `key` and the two characters that close it (quote, colon), up to the
// next "," or "}" or the end; null when the key is absent.
QString ValueAfter(const QString& text, const QString& key) {
  // In {"Scale":1000,"b":1} the key Scale is found at 2, so the value starts at 2 + 5 + 2 = 9 and
  // 1000 comes back. The minimum keeps the start inside a text that ends right after the key.
  const qsizetype at = text.indexOf(key);
  if (at < 0) return QString();
  const qsizetype start = std::min(at + key.size() + 2, text.size());
  qsizetype end = start;
  while (end < text.size() && text[end] != QLatin1Char(',') && text[end] != QLatin1Char('}')) ++end;
  return text.mid(start, end - start).trimmed();
}

QString CheckedId(const QString& id) {
  // The id is lower-cased after the check, so the statements carry one spelling of it however it
  // was typed.
  if (!IsGUIDText(id)) throw Exception(sBadCalcId.arg(id));
  return id.toLower();
}

// The debug cells of a calculation, through the function that checks the reader.
QString CellsOf(const QString& calcId) {
  return QStringLiteral("sh_computing_field_test.fn_kv_cells_s(%1)").arg(sql_text(CheckedId(calcId)));
}

}  // namespace

QString QuoteIdent(const QString& name) {
  QString body = name;
  // The name a"b comes out as "a""b", so a quote inside the name cannot end the identifier early.
  body.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + body + QLatin1Char('"');
}

double ReadScale(const QString& acadData, double fallback) {
  if (acadData.indexOf(QStringLiteral("Scale")) < 0) return fallback;
  const QString text = ValueAfter(acadData, QStringLiteral("Scale"));
  // A key with nothing behind it counts as no scale, just like a missing key.
  if (text.isEmpty()) return fallback;
  return str_to_float(text);
}

TPlotOutline ReadOutline(const QString& autocadData, double scale) {
  TPlotOutline plot;
  const qsizetype open = autocadData.indexOf(QLatin1Char('['));
  const qsizetype close = open < 0 ? -1 : autocadData.indexOf(QLatin1Char(']'), open + 1);
  // If either bracket is missing there is nothing to scan: the outline stays without points and no
  // error is raised.
  QString rest = close < 0 ? QString() : autocadData.mid(open + 1, close - open - 1);
  for (;;) {
    const qsizetype a = rest.indexOf(QLatin1Char('{'));
    if (a < 0) break;
    const qsizetype b = rest.indexOf(QLatin1Char('}'), a + 1);
    if (b < 0) break;
    const QString group = rest.mid(a + 1, b - a - 1);
    rest.remove(0, b + 1);
    // "...:…:a,…:b": a after the second colon, b after the next one
    const qsizetype c1 = group.indexOf(QLatin1Char(':'));
    const qsizetype c2 = c1 < 0 ? -1 : group.indexOf(QLatin1Char(':'), c1 + 1);
    const qsizetype comma = c2 < 0 ? -1 : group.indexOf(QLatin1Char(','), c2 + 1);
    const qsizetype c3 = comma < 0 ? -1 : group.indexOf(QLatin1Char(':'), comma + 1);
    if (c3 < 0) throw EConvertError(QStringLiteral("'%1' is not a valid point.").arg(group));
    // With scale 100 the group p:x:20,y:30 gives va = 20 and vb = 30, hence the point (30 / 100 *
    // 10, 20 / 100 * 10) = (3, 2).
    const double va = str_to_float(group.mid(c2 + 1, comma - c2 - 1).trimmed());
    const double vb = str_to_float(group.mid(c3 + 1).trimmed());
    const QPointF p(vb / scale * 10.0, va / scale * 10.0);
    // a point no integer holds cannot be drawn
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || std::fabs(p.x()) > 1e9 || std::fabs(p.y()) > 1e9)
      throw EConvertError(QStringLiteral("'%1' is not a valid point.").arg(group));
    plot.Points << p;
    // The 1e9 limit above keeps these casts within the range of int. Both lists grow together, so
    // one index means the same point in each.
    plot.IntPoints << QPoint(static_cast<int>(std::trunc(p.x())), static_cast<int>(std::trunc(p.y())));
  }
  // The join side is looked up in the whole text, not just between the brackets. Without it the
  // field keeps its -1.
  const QString join = ValueAfter(autocadData, QStringLiteral("JoinSide"));
  if (!join.isEmpty()) {
    bool ok = false;
    const int side = join.toInt(&ok);
    if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid integer value.").arg(join));
    plot.JoinSide = side;
  }
  return plot;
}

bool JoinEdge(const TPlotOutline& plot, int& from, int& to) {
  const int count = static_cast<int>(plot.IntPoints.size());
  // With four points, side 1 gives the edge 1 to 2 and side 3 gives 3 to 0. On false, from and to
  // keep the caller's values.
  if (plot.JoinSide < 0 || plot.JoinSide >= count) return false;
  from = plot.JoinSide;
  to = from + 1 < count ? from + 1 : 0;
  return true;
}

QMap<int, QVector<TPersonMark>> GroupBySecond(const QVector<TPeopleRow>& rows) {
  QMap<int, QVector<TPersonMark>> seconds;
  for (const TPeopleRow& row : rows) {
    const double t = str_to_float(row.Time);
    // Tested before truncation, because -0.4 would otherwise land in second 0. A time of 12.9 goes
    // to second 12.
    if (t < 0.0 || t > 1e7) continue;  // no second to show it at
    seconds[static_cast<int>(std::trunc(t))] << TPersonMark{str_to_float(row.X), str_to_float(row.LogTime)};
  }
  return seconds;
}

QString CalcSQL(const QString& calcId) {
  return QStringLiteral("SELECT acad_data,evac_time_second FROM sh_computing_ete_it.vw_kv_calc_state WHERE id=%1;")
      .arg(sql_text(CheckedId(calcId)));
}

QString PlotsSQL(const QString& calcId) {
  return QStringLiteral(
             "SELECT autocad_data,number,i_id FROM sh_computing_ete_it.vw_kv_plot_outlines WHERE id_calc=%1 AND "
             "oper_type!=3 ORDER BY i_id ASC;")
      .arg(sql_text(CheckedId(calcId)));
}

QString PeopleSQL(const QString& calcId, int plotIId) {
  return QStringLiteral(
             "SELECT evac_time_second,x,local_density,speed,log_time,transit_time,i_id_people FROM "
             "sh_computing_ete_it_part.fn_kv_people_data_s(%1) WHERE i_id_plots=%2;")
      .arg(sql_text(CheckedId(calcId)))
      .arg(plotIId);
}

QString FieldSliceSQL(const QString& calcId, const QString& quantity, double t, const QString& axis, double from,
                      double to) {
  if (quantity.isEmpty()) throw Exception(sBadQuantity);
  // The time is matched within a relative 1e-7, for t = 100 from 99.99999 to 100.00001, since an
  // exact floating-point comparison could miss the step. All values go in through a single arg
  // call, so a percent sign in the quantity name is not taken for a placeholder.
  return QStringLiteral("SELECT %1 AS VAL,x, y, z FROM %2 WHERE t>=%3 AND t<=%4 AND %5>=%6 AND %5<=%7;")
      .arg(QuoteIdent(quantity), CellsOf(calcId), float_to_sql(t * 0.9999999), float_to_sql(t * 1.0000001),
           QuoteIdent(axis), float_to_sql(from), float_to_sql(to));
}

QString FieldListSQL(const QString& calcId, QChar axis) {
  const QString column(axis);
  // The axis letter goes in both as a quoted identifier, naming the column, and as a string
  // literal, the function's argument.
  return QStringLiteral("SELECT v AS %1 FROM sh_computing_field_test.fn_kv_cell_axis_s(%2, %3) v ORDER BY %1 ASC;")
      .arg(QuoteIdent(column), sql_text(CheckedId(calcId)), sql_text(column));
}

QString FieldSizesSQL(const QString& calcId) {
  return QStringLiteral("SELECT dx,dy,dz FROM sh_computing_field.vw_kv_viewer_calcs WHERE id=%1;")
      .arg(sql_text(CheckedId(calcId)));
}

QString FieldSeriesSQL(const QString& calcId, const QString& quantity, const double xyz[3], const double size[3]) {
  if (quantity.isEmpty()) throw Exception(sBadQuantity);
  QString sql = QStringLiteral("SELECT %1 AS VAL,t FROM %2 WHERE ").arg(QuoteIdent(quantity), CellsOf(calcId));
  const char axes[3] = {'x', 'y', 'z'};
  // Half the size is taken to each side: coordinate 2 with size 0.5 gives 1.75 to 2.25, both ends
  // included. Each pass leaves a trailing AND, which the condition on t completes.
  for (int k = 0; k < 3; ++k)
    sql += QStringLiteral("(%1 BETWEEN %2 AND %3) AND ")
               .arg(QString(QLatin1Char(axes[k])), float_to_sql(xyz[k] - size[k] / 2), float_to_sql(xyz[k] + size[k] / 2));
  return sql + QStringLiteral("t>0.0 ORDER BY t ASC;");
}

QString FieldStepsSQL(const QString& calcId) {
  return QStringLiteral("SELECT v AS t FROM sh_computing_field_test.fn_kv_cell_axis_s(%1, 't') v;")
      .arg(sql_text(CheckedId(calcId)));
}

}  // namespace kvetetest
