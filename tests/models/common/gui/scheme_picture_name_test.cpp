// The file name proposed for a scheme picture: the calculation's name made safe for a file
// (the full stop too, so only the base name goes through it), cut to 235 characters.

#include <gtest/gtest.h>

#include "models/common/gui/kv_schemecommands.h"
#include "models/evacuation/eteit/kv_eteit_filename.h"

namespace {

TEST(SchemePictureName, TheNameIsMadeSafeBeforeTheExtension) {
  struct Case {
    const char* name;
    int maximum;
    const char* safe;
  };
  const Case cases[] = {
      {"Этаж 1: план/вариант [2]?", 235, "Этаж 1- план_вариант _2__"},
      {"a.b.c", 235, "a_b_c"},
      {"\"x\"\\y*z;w|<>", 0, "_x__y_z_w___"},
      {"Склад", -1, "Склад"},
      {"", 235, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kv_eteit::MakeSafeFileName(QString::fromUtf8(c.name), c.maximum), QString::fromUtf8(c.safe));
  }
  // cut first, then replaced: the 235th character is a full stop made "_"
  const QString longName = QString(234, QLatin1Char('a')) + QStringLiteral(".b") + QString(64, QLatin1Char('c'));
  const QString cut = kv_eteit::MakeSafeFileName(longName, 235);
  EXPECT_EQ(cut.size(), 235);
  EXPECT_EQ(cut.back(), QLatin1Char('_'));
  EXPECT_EQ(kv_scheme_picture_file_name(QStringLiteral("Корпус 1.2: склад")),
            QStringLiteral("Схема_к_расчету_Корпус 1_2- склад.emf"));
}

}  // namespace
