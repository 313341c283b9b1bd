// The editor at its stored size (860 × 578 at font factor 1) against its pictures: the
// calculation, drawing and results pages of the finished demo calculation; no caption of
// the status panel cut.

#include <QLabel>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "kv_poleditor_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_uiscale.h"

namespace polmodeledit_screens_test {

using kvpoleditortest::kDemoStore;
using PolEditorScreens = kvpoleditortest::PolEditor;

TEST_F(PolEditorScreens, CalculationDrawingAndResultsPagesMatchTheirPictures) {
  const QString id = Demo(kDemoStore);
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET fire_time_second = 3725, calc_time_second = 59 WHERE id = '" +
         id.toStdString() + "'");
  TFr_kv_PolModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  // on a page of its own size, as the main window hosts it
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(editor);
  // the least size its own window gave it goes with the window
  editor->setMinimumSize(0, 0);
  host.resize(KvScaled(TFr_kv_PolModelEdit::FormWidth), KvScaled(TFr_kv_PolModelEdit::FormHeight));
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  const auto release = qScopeGuard([editor] { editor->setParent(nullptr); });
  const struct {
    QWidget* Page;
    const char* Picture;
  } pages[] = {{editor->TabCalculation, "field_editor_calculation"},
               {editor->TabMap, "field_editor_drawing"},
               {editor->TabNve, "field_editor_results"}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.Picture);
    ClickTab(editor, page.Page);
    kvtest::ImageTolerance tolerance;
    // the date of the last status change is the run's own
    tolerance.Ignored << QRect(editor->StatusDate->mapTo(editor, QPoint(0, 0)), editor->StatusDate->size());
    if (page.Page == editor->TabMap) {
      tolerance.Channel = 24;
      tolerance.Fraction = 0.002;
      tolerance.MaxCluster = 12;
    }
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(editor), QLatin1String(page.Picture), tolerance));
  }
  EXPECT_EQ(kvtest::ClippedTexts(editor->CalculationPanel), QStringList());
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace polmodeledit_screens_test
