// The developers' result viewers on rows of the test's own on the stand-in server: the plot
// viewer draws plot 3664 with its neighbours and its people second by second, the field
// viewer fills its grid and charts on each plane; and what a typed id or a missing plot does.

#include "admin/kv_fr_eteitmodeltest.h"
#include "admin/kv_fr_polmodeltest.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include "admin/kv_devviewers_fixture.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/kv_test_pg_db.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "support/kv_db_connection.h"
#include "support/kv_test_errors.h"
#include "support/kv_test_messages.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_fr_sqlresult.h"
#include "ui/kv_stringgrid.h"

namespace devviewers_page_test {

const QString DemoCalc = QStringLiteral("09f48195-836a-45c2-91c3-7165e63378bb");

class DevViewerTest : public kvtest::LegacyDbTest {
protected:
  void SetUp() override {
    LegacyDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // the viewers show the calculations of the session's user: the test's
    kvtest::BindLegacyDb(FDb.get(), id_user);
    FSavedDb = std::exchange(pg_db, FDb.get());
    FSavedAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    FTaken = true;
  }
  void TearDown() override {
    Ete.reset();
    Pol.reset();
    if (FTaken) {
      pg_db = FSavedDb;
      SetKvMessageAnswerer(FSavedAnswerer);
    }
    if (FConn && !FOwnCalc.isEmpty())
      for (const std::string& sql : kvtest::DropEteCalc(FOwnCalc.toStdString())) Scalar(sql);
    if (FConn && !FOwnField.isEmpty())
      for (const std::string& sql : kvtest::DropFieldCalc(FOwnField.toStdString())) Scalar(sql);
    LegacyDbTest::TearDown();
  }
  // A calculation id of the test's own, dropped after it.
  static QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
  void MakeEteCalc() {
    FOwnCalc = NewId();
    for (const std::string& sql : kvtest::EteCalcRows(FOwnCalc.toStdString(), id_user.toStdString())) Scalar(sql);
  }
  // The field calculation's name in the list; unique, so a demo one of the same kind is not taken.
  QString MakeFieldCalc() {
    FOwnField = NewId();
    const QString name = QStringLiteral("Отладка: помещение 4×3×2 ") + FOwnField.left(8);
    for (const std::string& sql :
         kvtest::FieldCalcRows(FOwnField.toStdString(), name.toStdString(), id_user.toStdString()))
      Scalar(sql);
    return name;
  }
  void OpenEte(const QSize& picture = QSize(400, 300)) {
    Ete = std::make_unique<Tfr_ete_it_model_test_>();
    Ete->i_plot->setFixedSize(picture);
    Ete->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Ete.get()));
  }
  // Marked pixels of the picture: red and navy.
  std::pair<int, int> Marks() const {
    int red = 0, navy = 0;
    const QImage& image = Ete->Bitmap();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        red += p == qRgb(255, 0, 0);
        navy += p == qRgb(0, 0, 128);
      }
    return {red, navy};
  }

  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;
  std::unique_ptr<Tfr_ete_it_model_test_> Ete;
  std::unique_ptr<Tfr_pol_model_test_> Pol;
  QString FOwnCalc, FOwnField;

private:
  Tj_pg_db* FSavedDb = nullptr;
  TkvMessageAnswerer FSavedAnswerer;
  bool FTaken = false;
};

TEST_F(DevViewerTest, PlotIsDrawnWithItsNeighboursAndItsPeopleSecondBySecond) {
  MakeEteCalc();
  OpenEte();
  EXPECT_EQ(Ete->e_id->text(), DemoCalc);  // the viewer's default
  Ete->e_id->setText(FOwnCalc);
  Ete->LoadPlots();
  EXPECT_DOUBLE_EQ(Ete->Scale(), 1000.0);
  QStringList numbers;
  for (const auto& plot : Ete->Plots()) numbers << plot.Number;
  EXPECT_EQ(numbers, QStringList({"3663", "3664", "3665", "3700"}));  // key order, the deleted one left out

  QTest::mouseClick(Ete->b_load, Qt::LeftButton);
  ASSERT_EQ(Ete->Chosen(), 1);
  EXPECT_EQ(Ete->Selection(), QVector<int>({1, 0, 2}));  // the far plot is outside the window
  EXPECT_EQ(Ete->Window(), QRect(QPoint(-100, -50), QPoint(300, 250)));
  QTest::mouseClick(Ete->b_draw, Qt::LeftButton);
  EXPECT_TRUE(kvtest::CompareWithReference(Ete->Bitmap(), QStringLiteral("admin_ete_plot_3664")));

  // the people of the plot's own key: 60 s of them
  EXPECT_EQ(Ete->TrackBar1->maximum(), 59);
  Ete->TrackBar1->setValue(30);
  EXPECT_EQ(Ete->Label1->text(), QStringLiteral("30"));
  // 20 people in 2-pixel marks, those with a log time in red (every third one after 20 s)
  EXPECT_EQ(Marks(), std::make_pair(6 * 2, 14 * 2));
  Ete->TrackBar1->setValue(5);
  EXPECT_EQ(Marks(), std::make_pair(0, 40));
  // five starting places: four people stacked downwards in each column; p % 5 == 0 walks
  // at x = 5 * 0.3 = 1.5 m, column 16
  const QImage& image = Ete->Bitmap();
  int stacked = 0;
  for (int y = 0; y < image.height(); ++y) stacked += image.pixel(16, y) != qRgb(255, 255, 255);
  EXPECT_EQ(stacked, 8);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

TEST_F(DevViewerTest, TypedIdsAndMissingPlotsAreRefusedWithoutHarm) {
  OpenEte();
  // the typed id never reaches the server: a database object that cannot connect sees no attempt
  Tj_pg_db nowhere;
  nowhere.set_port(QStringLiteral("1"));
  nowhere.set_retry(false);
  nowhere.set_show_errors(true);
  pg_db = &nowhere;
  Ete->e_id->setText(QStringLiteral("x'; DROP TABLE sh_admin.tbl_users; --"));
  EXPECT_TRUE(kvtest::ErrorOf([&] { Ete->LoadPlots(); }).contains(QStringLiteral("не является GUID")));
  EXPECT_TRUE(FBoxes.isEmpty()) << FBoxes.join('\n').toStdString();
  Ete->e_id->setText(DemoCalc);  // a GUID does reach it
  Ete->LoadPlots();
  EXPECT_FALSE(FBoxes.isEmpty());
  pg_db = FDb.get();

  Ete->e_id->setText(DemoCalc);
  Ete->LoadPlots();
  Ete->e_number->setText(QStringLiteral("9999"));
  QTest::mouseClick(Ete->b_load, Qt::LeftButton);
  QTest::mouseClick(Ete->b_draw, Qt::LeftButton);
  EXPECT_EQ(Errors, QStringList({"Участок не найден", "Участок не найден"}));
  EXPECT_EQ(Ete->Chosen(), -1);
  EXPECT_EQ(Ete->TrackBar1->maximum(), 0);
}

// Ten people in one column of a picture with room for three marks: the column fills to
// the bottom and the rest are left out.
TEST_F(DevViewerTest, StackingStopsAtTheBottomOfThePicture) {
  FOwnCalc = NewId();
  const std::string id = FOwnCalc.toStdString();
  Scalar("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) VALUES ('" + id + "', '" +
         id_user.toStdString() + "', 'Просмотр', 8)");
  Scalar("INSERT INTO sh_computing_ete_it.tbl_calcs_c (id, acad_data) VALUES ('" + id + "', '{\"Scale\":1000,}')");
  Scalar("INSERT INTO sh_computing_ete_it.tbl_plots_c (id_calc, autocad_data, number, i_id, oper_type) VALUES ('" + id +
         "', '{\"P\":[{\"n\":0,\"a\":0,\"b\":0}]}', 1, 7, 0)");
  Scalar("SELECT sh_computing_ete_it_part.fn_kv_people_table('" + id + "')");
  Scalar("INSERT INTO sh_computing_ete_it_part.\"tbl_sys_people_data_" + id +
         "\" (evac_time_second, x, log_time, i_id_plots) SELECT 0.5, 0.3, 0, 7 FROM generate_series(1, 10)");
  OpenEte(QSize(40, 8));
  Ete->e_id->setText(FOwnCalc);
  Ete->e_number->setText(QStringLiteral("1"));
  Ete->LoadPlots();
  QTest::mouseClick(Ete->b_load, Qt::LeftButton);
  Ete->TrackBar1Change(0);
  EXPECT_EQ(Marks(), std::make_pair(0, 6));  // rows 1 to 6 of column 4
  for (int y = 1; y < 7; ++y) EXPECT_EQ(Ete->Bitmap().pixel(4, y), qRgb(0, 0, 128)) << y;
}

TEST_F(DevViewerTest, EachPlaneFillsTheGridAndTheCharts) {
  const QString own = MakeFieldCalc();
  // the time-step table reads through the main connection
  std::unique_ptr<TkvConnection> connection = kvtest::MakeTestConnection(FParams, QStringLiteral("viewer test"));
  connection->SetSessionUser(id_user, QString::fromStdString(kvtest::RecordSessionKey(id_user.toStdString())));
  KvApplication()->SetConnectionService(connection.get());
  struct Restore {
    ~Restore() { KvApplication()->SetConnectionService(nullptr); }
  } restore;
  Pol = std::make_unique<Tfr_pol_model_test_>();
  Pol->resize(1000, 600);
  Pol->show();
  Pol->LoadLists();
  QStringList quantities;
  for (int k = 0; k < Pol->cb_ofp->count(); ++k) quantities << Pol->cb_ofp->itemText(k);
  EXPECT_EQ(quantities, QStringList({"CO", "CO2", "O2", "T", "Vis"}));
  const int calc = Pol->cb_calc->findText(own);
  ASSERT_GE(calc, 0);
  auto choose = [](QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    box->activated(index);  // what the box says when the user picks a row
  };
  choose(Pol->cb_ofp, QStringLiteral("T"));
  choose(Pol->cb_calc, Pol->cb_calc->itemText(calc));
  EXPECT_EQ(Pol->cb_time->currentIndex(), -1);
  EXPECT_FALSE(Pol->SliceShown());  // no time yet
  EXPECT_EQ(Pol->cb_x->currentText(), QStringLiteral("1.25"));  // the middle of each axis
  EXPECT_EQ(Pol->cb_y->currentText(), QStringLiteral("0.75"));
  EXPECT_EQ(Pol->cb_z->currentText(), QStringLiteral("1.5"));

  QTest::mouseClick(Pol->cb_time_select_button, Qt::LeftButton);  // the last time
  EXPECT_EQ(Pol->cb_time->currentText(), QStringLiteral("20"));
  TStringGrid* grid = Pol->j_fr_sg_control_1->sg();
  const struct {
    const char* plane;
    const char* fixedTitle;
    int cols, rows;
    const char* colHead;
    const char* rowHead;
    const char* firstCell;  // T at t = 20 in cell (1, 1)
  } cases[] = {
      // y = 0.75: T = 20 + 20 * (1 + x + y + z)
      {"zx", "Координата по y", 5, 3, "0.25", "0.5", "70"},
      // z = 1.5
      {"xy", "Координата по z", 4, 5, "0.25", "0.25", "80"},
      // x = 1.25
      {"yz", "Координата по x", 3, 4, "0.5", "0.25", "80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plane);
    choose(Pol->cb_plane, QString::fromLatin1(c.plane));
    EXPECT_EQ(Pol->gb_pozition->title(), QString::fromUtf8(c.fixedTitle));
    ASSERT_TRUE(Pol->SliceShown());
    ASSERT_EQ(grid->ColCount(), c.cols);
    ASSERT_EQ(grid->RowCount(), c.rows);
    EXPECT_EQ(grid->Cells(0, 0), QString::fromLatin1(c.plane));
    EXPECT_EQ(grid->Cells(1, 0), QString::fromLatin1(c.colHead));
    EXPECT_EQ(grid->Cells(0, 1), QString::fromLatin1(c.rowHead));
    EXPECT_EQ(grid->Cells(1, 1), QString::fromLatin1(c.firstCell));
    for (int col = 1; col < c.cols; ++col)
      for (int row = 1; row < c.rows; ++row) EXPECT_FALSE(grid->Cells(col, row).isEmpty()) << col << "," << row;
    // the row chart: one point per column, no -1 for a full slice
    EXPECT_EQ(Pol->RowSeries->count(), c.cols - 1);
    for (const QPointF& p : Pol->RowSeries->points()) EXPECT_GT(p.y(), 0.0);
  }
  // the time chart of the middle cell: t = 10 and 20
  QTest::mouseClick(Pol->bb_show_chart_t, Qt::LeftButton);
  ASSERT_EQ(Pol->TimeSeries->count(), 2);
  EXPECT_EQ(Pol->TimeSeries->at(1), QPointF(20, 20 + 20 * (1 + 1.25 + 0.75 + 1.5)));
  // the time steps on their own tab
  Pol->Tabs->setCurrentIndex(3);
  EXPECT_TRUE(kvtest::VisibleTexts(Pol->CalcView).contains(QStringLiteral("10")));
  Pol.reset();
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
}

}  // namespace devviewers_page_test
