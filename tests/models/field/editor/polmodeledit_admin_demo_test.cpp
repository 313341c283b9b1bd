// The demo's administrator has what the field-model editor's administrator page needs: a
// folder of his own holding a computed field calculation with its 3D model, so that the page
// opens and its counts have something to count.

#include <QPushButton>

#include "kv_poleditor_fixture.h"
#include "models/field/ui/kv_fr_poladminpanel.h"

namespace polmodeledit_admin_demo_test {

class PolEditorAdminDemo : public kvpoleditortest::PolEditor {};

// Mend: the demo gave the administrator no folder and no field calculation, so the page could
// not be reached at all.
TEST_F(PolEditorAdminDemo, TheAdministratorOpensHisComputedCalculationOnHisPage) {
  FDemo->Alias(QStringLiteral("de000000-0000-4000-8000-000000000003"), QString::fromStdString(FOwner));
  ASSERT_TRUE(FDemo->Load({QStringLiteral("91_field_admin.sql")}));
  const QString id = Demo(QStringLiteral("df000000-0000-4000-8000-000000000091"));
  // in a folder of his own at the top of his tree, computed
  EXPECT_EQ(Value(QStringLiteral("SELECT p.name || ':' || coalesce(p.id_parent::text, 'top') || ':' || "
                                 "coalesce(f.id_last_status, 0) FROM sh_computing.tbl_kv_files f JOIN "
                                 "sh_computing.tbl_kv_files p ON p.id = f.id_parent WHERE f.id = '%1' AND "
                                 "f.i_id_file_type = 3 AND p.i_id_file_type = 0")
                      .arg(id)),
            QStringLiteral("Проверка полевой модели:top:3"));

  KvApplication()->SetIsAdmin(true);
  TFr_kv_PolModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(Shown(editor, editor->TabAdmin));
  ClickTab(editor, editor->TabAdmin);
  ASSERT_NE(editor->AdminPanel, nullptr);
  Infos.clear();
  QTest::mouseClick(editor->AdminPanel->Btn3DModelInfo, Qt::LeftButton);
  ASSERT_EQ(Infos.size(), 1) << Errors.join('\n').toStdString();
  EXPECT_TRUE(Infos[0].startsWith(QStringLiteral("3D модель."))) << Infos[0].toStdString();
  EXPECT_FALSE(Infos[0].contains(QStringLiteral("Вершин: 0\r"))) << Infos[0].toStdString();
  EXPECT_FALSE(Infos[0].contains(QStringLiteral("Треугольников: 0\r"))) << Infos[0].toStdString();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace polmodeledit_admin_demo_test
