// A finished calculation in its editor: the pages a result adds, the status panel's texts,
// the critical times with the decisive hazard's row in yellow until it is selected, the
// events, and an unfinished one with its start button and the drawing's red label.

#include <QLabel>
#include <QPushButton>

#include "core/kv_errorlist.h"
#include "kv_poleditor_fixture.h"
#include "models/field/ui/kv_fr_polhazard.h"
#include "models/field/calc/kv_polmodelresult.h"
#include "ui/kv_fr_table.h"
#include "ui/kv_gridview.h"

namespace polmodeledit_results_test {

using kvpoleditortest::kDemoDraft;
using kvpoleditortest::kDemoStore;

class PolEditorResults : public kvpoleditortest::PolEditor {
protected:
  // The colour a cell of the grid is painted in, read from its picture.
  static QColor CellColor(TkvGridView* grid, int row, int column) {
    const QRect rect = grid->visualRect(grid->model()->index(row, column));
    const QImage picture = grid->viewport()->grab().toImage();
    return picture.pixelColor(rect.left() + 2, rect.top() + 2);
  }
  static QStringList Row(TkvGridView* grid, int row) {
    QStringList cells;
    for (int c = 0; c < grid->model()->columnCount(); ++c) cells << grid->Items()->GetItem(row)->GetCellText(c);
    return cells;
  }
};

TEST_F(PolEditorResults, FinishedCalculationShowsItsResults) {
  const QString id = Demo(kDemoStore);
  Scalar("UPDATE sh_computing_field.tbl_calcs_c SET fire_time_second = 3725, calc_time_second = 59 WHERE id = '" +
         id.toStdString() + "'");
  TFr_kv_PolModelEdit* editor = Open(id);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(Model()->StatusValue(), 3) << Errors.join('\n').toStdString();
  EXPECT_EQ(Offered(editor), QStringList({"Расчёт", "Черчение", "3D", "Динамика ОФП", "НВЭ", "События", "Ошибки",
                                          "Отчёты", "Доступ к файлу"}));
  // the panel: status and its texts, no start
  EXPECT_TRUE(editor->CalculationPanel->isVisibleTo(editor));
  EXPECT_TRUE(editor->CalcStatusPanel->isVisibleTo(editor));
  EXPECT_FALSE(editor->BtnStartCalculation->isVisibleTo(editor));
  EXPECT_TRUE(editor->BtnExport->isVisibleTo(editor));
  EXPECT_FALSE(editor->LabelCheck3DDataBeforeCalc->isVisibleTo(editor));
  EXPECT_EQ(editor->StatusText->text(), "Завершён по достижению критических ОФП во всех помещениях");
  EXPECT_EQ(editor->FireTime->text(), "01:02:05");
  EXPECT_EQ(editor->CalcTime->text(), "00:00:59");
  const QString stamp = Value(QStringLiteral("SELECT to_char(time_change_calc, 'YYYY-MM-DD HH24:MI:SS') FROM "
                                             "sh_computing.tbl_kv_files WHERE id = '%1'")
                                  .arg(id));
  EXPECT_EQ(editor->StatusDate->text(), stamp);
  // the hazard dynamics made with the results
  ASSERT_NE(editor->OfpFrame, nullptr);
  EXPECT_EQ(editor->OfpFrame->parentWidget(), editor->TabOfp);

  // the critical times, filled when their page is first shown
  EXPECT_FALSE(editor->CalcDataRes->HasRows());
  ClickTab(editor, editor->TabNve);
  TkvGridView* grid = editor->CalcDataRes->TableControl();
  ASSERT_EQ(grid->Items()->Count(), 2) << Errors.join('\n').toStdString();
  EXPECT_TRUE(editor->CalcDataRes->isVisibleTo(editor));
  int decisive = -1;
  for (int r = 0; r < 2; ++r)
    if (grid->Items()->GetItem(r)->Data()) decisive = r;
  ASSERT_GE(decisive, 0);
  const int other = 1 - decisive;
  EXPECT_EQ(Row(grid, decisive).mid(1), QStringList({"Парциальная плотность O2", "120", "96"}));
  EXPECT_EQ(Row(grid, other)[2], "150");
  // yellow outside the selection, in every column; the other row keeps the grid's colours
  const auto click = [grid](int row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 1)).center());
    QApplication::processEvents();
  };
  click(other);
  ASSERT_EQ(grid->Row(), other + grid->FixedRows());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(CellColor(grid, decisive, c), QColor(255, 255, 0)) << c;
  for (int c = 0; c < 4; ++c) EXPECT_NE(CellColor(grid, other, c), QColor(255, 255, 0)) << c;
  // selected, it takes the selection's colours
  click(decisive);
  for (int c = 0; c < 4; ++c) EXPECT_NE(CellColor(grid, decisive, c), QColor(255, 255, 0)) << c;

  // the events
  ClickTab(editor, editor->TabEvents);
  TkvGridView* events = editor->CalcEvents->TableControl();
  ASSERT_EQ(events->Items()->Count(), 5) << Errors.join('\n').toStdString();
  QStringList times, texts;
  for (int r = 0; r < 5; ++r) {
    times << events->Items()->GetItem(r)->GetCellText(0);
    texts << events->Items()->GetItem(r)->GetCellText(1);
  }
  EXPECT_EQ(times, QStringList({"0", "30", "45", "60", "120"}));
  EXPECT_EQ(texts[0], "Возгорание пожарной нагрузки в помещении очага пожара - Помещение 'Помещение 1'");
  EXPECT_EQ(texts[4], "На участке замера опасный фактор пожара достиг критического значения - Участок '1'");
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(PolEditorResults, UnstartedCalculationOffersTheStart) {
  TFr_kv_PolModelEdit* editor = Open(Demo(kDemoDraft));
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(Model()->StatusValue(), 0);
  EXPECT_EQ(Offered(editor), QStringList({"Расчёт", "Черчение", "3D", "Ошибки", "Доступ к файлу"}));
  EXPECT_TRUE(editor->BtnStartCalculation->isVisibleTo(editor));
  EXPECT_FALSE(editor->CalcStatusPanel->isVisibleTo(editor));
  EXPECT_EQ(editor->OfpFrame, nullptr);
  ClickTab(editor, editor->TabMap);
  EXPECT_TRUE(editor->LabelCheck3DDataBeforeCalc->isVisible());
  EXPECT_EQ(editor->LabelCheck3DDataBeforeCalc->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // without the right to the FDS kind there is nothing to export
  FAccess.FileTypes[TkvUserAccess::ftCalcFds] = false;
  ASSERT_TRUE(Reload());
  EXPECT_FALSE(editor->BtnExport->isVisibleTo(editor));
  EXPECT_TRUE(editor->BtnStartCalculation->isVisibleTo(editor));
}

}  // namespace polmodeledit_results_test

namespace polmodeledit_results_test {

// The date of the last status change as the entry's stamp gives it: the server's forms,
// and "Нет данных" for none or for a text that is no date.
TEST_F(PolEditorResults, StatusDateFromTheStampOrNoData) {
  TFr_kv_PolModelEdit* editor = Open(Demo(kDemoStore));
  ASSERT_NE(editor, nullptr);
  const struct {
    const char* Stamp;
    const char* Shown;
  } cases[] = {{"2026-03-04 05:06:07.123456", "2026-03-04 05:06:07"},
               {"2026-03-04 05:06:07", "2026-03-04 05:06:07"},
               {"2026-03-04T05:06:07", "2026-03-04 05:06:07"},
               {"", "Нет данных"},
               {"вчера", "Нет данных"},
               {"2026-13-45 99:00:00", "Нет данных"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stamp);
    TCalcChangeDateTime stamps = FCalc->Stamps();
    stamps.Calc = QString::fromUtf8(c.Stamp);
    FCalc->SetStamps(stamps);
    FCalc->Reload(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(editor->StatusDate->text(), QString::fromUtf8(c.Shown));
  }
}

}  // namespace polmodeledit_results_test

namespace polmodeledit_results_test {

// A part whose load fails says so once: its grid stays empty and hidden, and showing its
// page again does not ask the server again.
TEST_F(PolEditorResults, FailedPartIsToldOnceAndItsGridStaysHidden) {
  TFr_kv_PolModelEdit* editor = Open(Demo(kDemoStore));
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(Model()->GetResults(), nullptr);
  // no connection to read it from
  Model()->GetResults()->SetConnection(nullptr);
  ClickTab(editor, editor->TabNve);
  EXPECT_EQ(Errors.size(), 1);
  EXPECT_FALSE(editor->CalcDataRes->HasRows());
  EXPECT_FALSE(editor->CalcDataRes->isVisibleTo(editor));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ClickTab(editor, editor->TabCalculation);
  ClickTab(editor, editor->TabNve);
  EXPECT_EQ(Errors.size(), 1) << Errors.join('\n').toStdString();
  EXPECT_FALSE(editor->CalcDataRes->isVisibleTo(editor));
}

}  // namespace polmodeledit_results_test
