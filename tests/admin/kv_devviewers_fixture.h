#pragma once
// Rows the developers' result viewers read, made by the schema owner under a calculation id
// of the test's own: an individual-flow calculation with plot 3664, its neighbours 3663 and
// 3665, the far plot 3700, the deleted 3666 and 20 people walking 3664 for 60 s; a debug
// field calculation of 4 x 3 x 2 cells at t = 0, 10 and 20. Both are the given user's: the
// viewers show only calculations their session's user may read.

#include <string>
#include <vector>

namespace kvtest {

inline std::vector<std::string> EteCalcRows(const std::string& id, const std::string& owner) {
  const std::string people = "sh_computing_ete_it_part.\"tbl_sys_people_data_" + id + "\"";
  return {
      // the calculation's file entry, which its rows go with
      "INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + id + "', '" + owner +
          "', 'Просмотр', 8)",
      "INSERT INTO sh_computing_ete_it.tbl_calcs_c (id, acad_data, evac_time_second) VALUES ('" + id +
          "', '{\"Units\":1,\"Scale\":1000,\"Layer\":\"0\"}', 60)",
      // drawing units x 100 (scale 1000, x10 on reading)
      "INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, autocad_data, number, i_id, oper_type) VALUES "
      "('" + id + "', '{\"Points\":[{\"n\":0,\"a\":10000,\"b\":10000},{\"n\":1,\"a\":10000,\"b\":30000},"
      "{\"n\":2,\"a\":14000,\"b\":30000},{\"n\":3,\"a\":14000,\"b\":10000}],\"JoinSide\":1}', 3664, 2, 0), "
      "('" + id + "', '{\"Points\":[{\"n\":0,\"a\":10000,\"b\":2000},{\"n\":1,\"a\":10000,\"b\":10000},"
      "{\"n\":2,\"a\":14000,\"b\":10000},{\"n\":3,\"a\":14000,\"b\":2000}],\"JoinSide\":2}', 3663, 1, 0), "
      "('" + id + "', '{\"Points\":[{\"n\":0,\"a\":14000,\"b\":26000},{\"n\":1,\"a\":14000,\"b\":30000},"
      "{\"n\":2,\"a\":22000,\"b\":30000},{\"n\":3,\"a\":22000,\"b\":26000}],\"JoinSide\":3}', 3665, 3, 0), "
      "('" + id + "', '{\"Points\":[{\"n\":0,\"a\":90000,\"b\":90000},{\"n\":1,\"a\":90000,\"b\":95000},"
      "{\"n\":2,\"a\":95000,\"b\":95000}],\"JoinSide\":}', 3700, 4, 0), "
      "('" + id + "', '{\"Points\":[{\"n\":0,\"a\":10000,\"b\":10000},{\"n\":1,\"a\":12000,\"b\":12000},"
      "{\"n\":2,\"a\":11000,\"b\":14000}],\"JoinSide\":0}', 3666, 5, 3)",
      "SELECT sh_computing_ete_it_part.fn_kv_people_table('" + id + "')",
      // every third person has a log time after 20 s
      "INSERT INTO " + people +
          " (evac_time_second, x, local_density, speed, log_time, transit_time, i_id_people, i_id_plots) "
          "SELECT s + 0.5, least(20.0, (p % 5) * 1.5 + s * 0.3), 1.2, 0.9, "
          "CASE WHEN s > 20 AND p % 3 = 0 THEN 0.5 ELSE 0 END, s, p, 2 "
          "FROM generate_series(0, 59) s, generate_series(1, 20) p",
  };
}

inline std::vector<std::string> DropEteCalc(const std::string& id) {
  return {"DROP TABLE IF EXISTS sh_computing_ete_it_part.\"tbl_sys_people_data_" + id + "\"",
          "DELETE FROM sh_computing_ete_it.tbl_plots_c WHERE id_calc = '" + id + "'",
          "DELETE FROM sh_computing_ete_it.tbl_calcs_c WHERE id = '" + id + "'",
          "DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'"};
}

inline std::vector<std::string> FieldCalcRows(const std::string& id, const std::string& name, const std::string& owner) {
  const std::string table = "sh_computing_field_test.\"tbl_";
  return {
      "INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + id + "', '" + owner +
          "', '" + name + "', 3)",
      "INSERT INTO sh_computing_field.tbl_calcs_c (id, name, dx, dy, dz, debug) VALUES ('" + id + "', '" + name +
          "', 0.5, 0.5, 1.0, true)",
      "SELECT sh_computing_field_test.fn_kv_cell_tables('" + id + "')",
      "INSERT INTO " + table + "mv_t_" + id + "\" (t) VALUES (0), (10), (20)",
      "INSERT INTO " + table + "mv_x_" + id + "\" (x) VALUES (0.25), (0.75), (1.25), (1.75)",
      "INSERT INTO " + table + "mv_y_" + id + "\" (y) VALUES (0.25), (0.75), (1.25)",
      "INSERT INTO " + table + "mv_z_" + id + "\" (z) VALUES (0.5), (1.5)",
      "INSERT INTO " + table + "sys_data_cell_" + id +
          "\" (t, x, y, z, \"T\", \"CO\", \"CO2\", \"O2\", \"Vis\") "
          "SELECT t, x, y, z, 20 + t * (1 + x + y + z), t * 0.001 * x, t * 0.01 * z, 0.23 - t * 0.001, 30 - t * z "
          "FROM (VALUES (0.0), (10.0), (20.0)) tt(t), (VALUES (0.25), (0.75), (1.25), (1.75)) xx(x), "
          "(VALUES (0.25), (0.75), (1.25)) yy(y), (VALUES (0.5), (1.5)) zz(z)",
  };
}

inline std::vector<std::string> DropFieldCalc(const std::string& id) {
  std::vector<std::string> sql;
  for (const char* t : {"mv_t_", "mv_x_", "mv_y_", "mv_z_", "sys_data_cell_"})
    sql.push_back("DROP TABLE IF EXISTS sh_computing_field_test.\"tbl_" + std::string(t) + id + "\"");
  sql.push_back("DELETE FROM sh_computing_field.tbl_calcs_c WHERE id = '" + id + "'");
  sql.push_back("DELETE FROM sh_computing.tbl_kv_files WHERE id = '" + id + "'");
  return sql;
}

}  // namespace kvtest
