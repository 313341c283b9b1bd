// The computational grid without a server: its statements and a grid bound to no
// calculation.

#include "models/field/calc/kv_pol3dgrid.h"
#include "models/field/calc/kv_polmodel.h"
#include "platform/sysutils.h"

#include <gtest/gtest.h>

namespace polgrid_test {

// Mended: the id and the middle went in by "%s"; the id is one literal and the middle a
// number as the program writes numbers.
TEST(PolGridStatements, IdOneLiteralAndMiddleAsFloatText) {
  TkvPolModel model;
  TkvPol3dGrid grid(QStringLiteral("sh_computing_field"), nullptr);
  grid.SetModel(&model);
  struct TCase {
    const char* Id;
    double Middle;
    const char* Where;
  };
  for (const TCase& c : {TCase{"6f1c1f9e-0b43-4f7e-9d7a-0c8f5b1a2e3d", 5.25,
                               "id_calc = '6f1c1f9e-0b43-4f7e-9d7a-0c8f5b1a2e3d' AND t_in < 5.25 AND t_out > 5.25;"},
                         TCase{"x' OR 'a'='a", 0.5, "id_calc = E'x'' OR ''a''=''a' AND t_in < 0.5 AND t_out > 0.5;"},
                         TCase{"1", 1e20, "id_calc = '1' AND t_in < 1E20 AND t_out > 1E20;"}}) {
    SCOPED_TRACE(c.Id);
    model.SetID(QString::fromUtf8(c.Id));
    const QString where = QString::fromUtf8(c.Where);
    EXPECT_EQ(grid.RectsSQL(c.Middle),
              QStringLiteral("SELECT * FROM sh_computing_field.tbl_sys_grid_rectangle_c WHERE ") + where);
    EXPECT_EQ(grid.LinesSQL(c.Middle),
              QStringLiteral("SELECT * FROM sh_computing_field.tbl_sys_grid_line_segment_c WHERE ") + where);
  }
  model.SetID(QStringLiteral("x' OR 'a'='a"));
  EXPECT_EQ(grid.RangesSQL(),
            QStringLiteral("SET var.id_calc =E'x'' OR ''a''=''a';SELECT * FROM sh_computing_field.vw_kv_sys_grid_c;"));
}

TEST(PolGridStatements, UnboundGridRefusesToLoad) {
  TkvPol3dGrid grid(QStringLiteral("sh_computing_field"), nullptr);
  EXPECT_FALSE(grid.NeedsLoad());
  EXPECT_TRUE(grid.IsEmpty());
  QString message;
  try {
    grid.Load();
  } catch (const std::exception& e) {
    message = ExceptionMessage(e);
  }
  EXPECT_EQ(message, QStringLiteral("Сетка не привязана к расчёту"));
}

}  // namespace polgrid_test
