// The calculation queue view against the stand-in server (the user's queued and running
// calculations, places, durations beyond a day, failures with the error display put
// back) and the control strip of the older models' editors.

#include "shell/workdir/u_fr_files_queue.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/kv_filetypetitles.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_sg_control.h"
#include "models/legacy/gui/u_j_cols.h"
#include "models/legacy/kv_test_pg_db.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/plugin/kv_fr_nve_calc_control.h"
#include "shell/plugin/kv_framefactory.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_widgets.h"
#include "ui/kv_stringgrid.h"
#include "ui/kv_uiscale.h"

namespace filesqueue_test {

QString NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The data rows of a grid, cells joined by "|"; none while the grid is hidden.
QStringList GridRows(Tj_fr_sg_control_* frame) {
  // Starts at row 1 because row 0 is the header. An empty list can mean a hidden grid or one with
  // no data rows.
  QStringList rows;
  TStringGrid* grid = frame->sg();
  if (grid->isHidden()) return rows;
  for (int r = 1; r < grid->RowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < grid->ColCount(); ++c) cells << grid->Cells(c, r);
    rows << cells.join('|');
  }
  return rows;
}

TEST(FilesQueueStatements, UserIdIsOneLiteral) {
  // An id without special characters goes in as a plain quoted literal; the cases below, which
  // contain a quote, come out in the E'...' form.
  EXPECT_EQ(Tfr_files_queue_::QueueSQL(QStringLiteral("u1")),
            QStringLiteral("SELECT id, name,i_id_file_type, pth, num_order FROM sh_computing.vw_files_queue WHERE "
                           "id_user_owner ='u1' ORDER BY i_id_file_type,num_order ASC;"));
  EXPECT_EQ(Tfr_files_queue_::CounterStatSQL(QStringLiteral("u1")),
            QStringLiteral("SELECT out_id_calc,out_time_calc,to_char(out_time_end_calc,'DD.MM.YYYY HH24:MI:SS')AS "
                           "out_time_end_calc,out_name_calc, out_i_id_file_type, out_pth, out_description FROM "
                           "sh_computing.fnw_files_get_counter_stat_s ('u1') ORDER BY "
                           "out_i_id_file_type,out_name_calc ASC;"));
  // pasted raw, this id would list every user's queue
  EXPECT_TRUE(Tfr_files_queue_::QueueSQL(QStringLiteral("x' OR '1'='1"))
                  .contains(QStringLiteral("id_user_owner =E'x'' OR ''1''=''1' ORDER BY")));
  // The quote inside the id is doubled, so the bracket and the dashes after it stay part of the
  // literal and the statement keeps its own closing bracket and ORDER BY.
  EXPECT_TRUE(Tfr_files_queue_::CounterStatSQL(QStringLiteral("x')--"))
                  .contains(QStringLiteral("fnw_files_get_counter_stat_s (E'x'')--') ORDER BY")))
      << Tfr_files_queue_::CounterStatSQL(QStringLiteral("x')--")).toStdString();
}

TEST(FilesQueueTexts, FileTypesAndDurations) {
  const QString unknownFile = QStringLiteral("Не известный тип файла");
  // There are two different fallback texts. No code at all, -1, 15 and 99 give the unknown file
  // text, while 12 and -5 give the unknown type text, so the two must not be merged.
  const struct {
    const char* code;
    QString text;
  } types[] = {{"", unknownFile},          {"-1", unknownFile},   {"15", unknownFile},
               {"99", unknownFile},        {"12", QStringLiteral("Неизвестный тип")},
               {"-5", QStringLiteral("Неизвестный тип")},        {"0", QStringLiteral("Папка")},
               {"3", GetFileTypeTitle(3)}, {"14", GetFileTypeTitle(14)}};
  for (const auto& c : types) EXPECT_EQ(Tfr_files_queue_::FileTypeText(QString::fromLatin1(c.code)), c.text) << c.code;
  // Guards the table above: if type 3 had no title of its own, its row would compare one fallback
  // text with another and still pass.
  EXPECT_NE(GetFileTypeTitle(3), QStringLiteral("Неизвестный тип"));

  // Hours are not wrapped into days: 90061 is 25 * 3600 + 60 + 1 and reads 25:01:01, and 360000
  // gives a three-digit 100. An empty value, meaning no estimate, gives a dash, while 0 is a real
  // duration.
  const struct {
    const char* seconds;
    const char* text;
  } durations[] = {{"", "-"},        {"0", "00:00:00"},        {"59", "00:00:59"},
                   {"3600", "01:00:00"}, {"86399", "23:59:59"}, {"90061", "25:01:01"},
                   {"360000", "100:00:00"}};
  for (const auto& c : durations)
    EXPECT_EQ(Tfr_files_queue_::DurationText(QString::fromLatin1(c.seconds)), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(FilesQueueFrame, LayoutAndButtons) {
  Tfr_files_queue_ frame;
  // Sizes go through KvScaled so that the pixel checks below hold at whatever scale the test
  // machine's font gives.
  frame.resize(KvScaled(451, &frame), KvScaled(600, &frame));
  frame.show();
  EXPECT_EQ(frame.sg_files_queue->gb()->title(), QStringLiteral("Очередь расчётов"));
  EXPECT_EQ(frame.sg_files_get_counter_stat->gb()->title(),
            QStringLiteral("Информация о расчётах, расчитываемых программами"));
  // the queue keeps its design height; the rest goes to the running calculations
  EXPECT_EQ(frame.Splitter1->sizes().value(0), KvScaled(162, &frame));
  EXPECT_EQ(frame.Splitter1->handleWidth(), KvScaled(5, &frame));
  // Both lists are for reading, so their bars keep the refresh button and hide the three that
  // would change rows.
  for (Tj_fr_sg_control_* grid : {frame.sg_files_queue, frame.sg_files_get_counter_stat}) {
    SCOPED_TRACE(grid->objectName().toStdString());
    Tj_fr_sb_control_* bar = grid->j_fr_sb_control_1;
    EXPECT_TRUE(bar->sb_insert->isHidden());
    EXPECT_TRUE(bar->sb_update->isHidden());
    EXPECT_TRUE(bar->sb_delete->isHidden());
    EXPECT_FALSE(bar->sb_select->isHidden());
    EXPECT_EQ(bar->sb_select->toolTip(), QStringLiteral("Обновить (Ctrl+R)"));
  }
  EXPECT_EQ(frame.sg_files_queue->sg()->ColCount(), 5);
  EXPECT_EQ(frame.sg_files_get_counter_stat->sg()->ColCount(), 7);
  EXPECT_EQ(frame.sg_files_queue->cols->joined_caption(3), QStringLiteral("Наменование"));
  EXPECT_EQ(frame.sg_files_get_counter_stat->cols->joined_caption(3),
            QStringLiteral("Предполагаемые дата/время окончания расчёта"));
  EXPECT_EQ(frame.sg_files_queue->cols->cols[1].sort_kind, 1);
  EXPECT_EQ(frame.sg_files_get_counter_stat->cols->cols[2].sort_kind, 0);
  // Row 0 of the grid holds the column numbers 0 to 6, which is why GridRows begins at row 1.
  for (int c = 0; c < 7; ++c) EXPECT_EQ(frame.sg_files_get_counter_stat->sg()->Cells(c, 0), QString::number(c));
}

// Fixture that gives the older code its own database object and a random user. That code reads the
// globals pg_db and id_user, so SetUp swaps them, along with the error display, and TearDown puts
// them back.
class FilesQueueTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // places count over every user's queue: tests that fill it run one at a time
    Scalar("SELECT pg_advisory_lock(5704)");
    FDb = std::make_unique<Tj_pg_db>();
    kvtest::PointAtTestServer(FDb.get(), FParams);
    kvtest::BindLegacyDb(FDb.get(), FUser);
    FSavedDb = pg_db;
    pg_db = FDb.get();
    FSavedUser = id_user;
    id_user = FUser;
    // Errors are collected in a list instead of being shown, so a failing statement cannot stop
    // the test at a message box and its text can be checked.
    FPreviousError = set_legacy_error_box([this](const QString& text) { FDbErrors << text; });
  }
  void TearDown() override {
    // Without a connection there are no rows to delete and no lock to give back.
    if (FConn) {
      // The rows have to go before the lock does. Otherwise the next test could start while these
      // calculations still count towards its places.
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user IN ('" + FUser.toStdString() + "', '" +
             FOther.toStdString() + "')");
      Scalar("SELECT pg_advisory_unlock(5704)");
      set_legacy_error_box(FPreviousError);
      // The global must stop pointing at FDb before the fixture destroys it.
      pg_db = FSavedDb;
      id_user = FSavedUser;
    }
    kvtest::DbTest::TearDown();
  }

  // A file written straight into the table; `minute` orders the queue (long before any
  // other test's rows).
  QString AddFile(const QString& owner, const QString& name, int type, int status, int minute,
                  const QString& parent = QString()) {
    // The texts are pasted between quotes as they are, so owner, name and parent must contain no
    // quote and no marker such as %5, which a later arg call would fill. Status 0 and an empty
    // parent are stored as NULL. Minute 3 gives the time 1990-01-01 00:03.
    const QString id = NewId();
    Scalar(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_parent, id_user, name, i_id_file_type, "
                          "id_last_status, oper_date) VALUES ('%1', %2, '%3', '%4', %5, %6, "
                          "'1990-01-01 00:00:00'::timestamp + interval '%7 minutes')")
               .arg(id, parent.isEmpty() ? QStringLiteral("NULL") : "'" + parent + "'", owner, name)
               .arg(type)
               .arg(status == 0 ? QStringLiteral("NULL") : QString::number(status))
               .arg(minute)
               .toStdString());
    return id;
  }
  // A running calculation with the computing program's estimate (a negative time: none).
  QString AddRunning(const QString& owner, const QString& name, int type, int seconds, const QString& parent = {}) {
    // Status 7 marks a running calculation. Its minute is 0, since the place in the queue does not
    // matter for it.
    const QString id = AddFile(owner, name, type, 7, 0, parent);
    // The start time is fixed so that the expected end can be written as a constant: 07:30:00 on
    // 16 May plus 90061 seconds, or 25:01:01, is 08:31:01 on 17 May.
    Scalar(QStringLiteral("INSERT INTO sh_computing.tbl_kv_calc_estimates (id_calc, time_begin, time_calc, "
                          "description) VALUES ('%1', '2024-05-16 07:30:00', %2, 'Расчёт: %3')")
               .arg(id, seconds < 0 ? QStringLiteral("NULL") : QString::number(seconds), name)
               .toStdString());
    return id;
  }
  void SetStatus(const QString& id, int status) {
    // Changes the status through the server's function, unlike AddFile, which writes the column
    // directly.
    Scalar(QStringLiteral("SELECT sh_computing.fn_kv_calc_set_status('%1', %2)").arg(id).arg(status).toStdString());
  }
  // A small tree of both users: queued and running calculations, others around them.
  void AddTypicalQueue() {
    // The minutes set the places. In the type 3 queue the other user's file comes first (1), then
    // floor 1 (2) and floor 2 (4), giving this user places 2 and 3. The type 8 file at minute 3 is
    // first in its own queue. Files with status 0 or 3 are neither queued nor running, so they
    // must not turn up in either grid.
    const QString top = AddFile(FUser, QStringLiteral("Объекты"), 0, 0, 0);
    const QString sub = AddFile(FUser, QStringLiteral("Торговый центр"), 0, 0, 0, top);
    AddFile(FOther, QStringLiteral("Чужой первый"), 3, 1, 1);
    FQueued = AddFile(FUser, QStringLiteral("Поле, этаж 1"), 3, 1, 2, sub);
    AddFile(FUser, QStringLiteral("Поле, этаж 2"), 3, 1, 4);
    AddFile(FUser, QStringLiteral("Эвакуация"), 8, 1, 3, top);
    AddFile(FUser, QStringLiteral("Не начат"), 3, 0, 0);
    AddFile(FUser, QStringLiteral("Готов"), 3, 3, 0);
    AddRunning(FUser, QStringLiteral("Долгий"), 3, 90061, sub);
    FRunning = AddRunning(FUser, QStringLiteral("Без оценки"), 8, -1);
    AddRunning(FOther, QStringLiteral("Чужой идёт"), 3, 60);
  }

  std::unique_ptr<Tj_pg_db> FDb;
  Tj_pg_db* FSavedDb = nullptr;
  QString FUser = NewId(), FOther = NewId(), FSavedUser;
  // Ids of the two calculations whose status a test changes later: one queued, one running without
  // an estimate.
  QString FQueued, FRunning;
  QStringList FDbErrors;
  TLegacyErrorBox FPreviousError;
};

// The type texts of the field and the individual-flow models.
QString Field() { return GetFileTypeTitle(3); }
// Short names for the titles, so that the expected rows below follow the program's own texts.
QString Flow() { return GetFileTypeTitle(8); }

TEST_F(FilesQueueTest, TheUsersQueueAndRunningCalculationsInOrder) {
  AddTypicalQueue();
  Tfr_files_queue_ frame;
  // Called directly rather than by a click, as the frame is not shown here; it fills both grids.
  frame.sg_files_queue_selectClick();
  EXPECT_EQ(FDbErrors, QStringList());
  // places count in each program's own queue, the other user's calculation included
  EXPECT_EQ(GridRows(frame.sg_files_queue),
            (QStringList{"1|2|" + Field() + QStringLiteral("|Поле, этаж 1|Объекты\\Торговый центр"),
                         "2|3|" + Field() + QStringLiteral("|Поле, этаж 2|"),
                         "3|1|" + Flow() + QStringLiteral("|Эвакуация|Объекты")}));
  // The second row has no estimate: its duration is a dash and its end time is empty.
  EXPECT_EQ(GridRows(frame.sg_files_get_counter_stat),
            (QStringList{QStringLiteral("1|Расчёт: Долгий|25:01:01|17.05.2024 08:31:01|") + Field() +
                             QStringLiteral("|Долгий|Объекты\\Торговый центр"),
                         QStringLiteral("2|Расчёт: Без оценки|-||") + Flow() + QStringLiteral("|Без оценки|")}));

  // a refresh with fewer rows shrinks the grids; the bar's button refreshes
  SetStatus(FQueued, 7);
  // Two changes at once: the first queued file is now running, and the running one without an
  // estimate is finished.
  SetStatus(FRunning, 3);
  frame.sg_files_queue->j_fr_sb_control_1->sb_select->click();
  // Header plus two rows. The grid had four before, so rows left over from the longer result would
  // show here.
  EXPECT_EQ(frame.sg_files_queue->sg()->RowCount(), 3);
  // With floor 1 out of the queue, floor 2 moves up from place 3 to 2, still behind the other
  // user's file.
  EXPECT_EQ(GridRows(frame.sg_files_queue).value(0), "1|2|" + Field() + QStringLiteral("|Поле, этаж 2|"));
  // The calculation just started has no row among the estimates, so it gets a general description
  // in place of the program's own, and a dash for the time.
  EXPECT_EQ(GridRows(frame.sg_files_get_counter_stat),
            (QStringList{QStringLiteral("1|Расчёт: Долгий|25:01:01|17.05.2024 08:31:01|") + Field() +
                             QStringLiteral("|Долгий|Объекты\\Торговый центр"),
                         QStringLiteral("2|Выполняется расчёт|-||") + Field() +
                             QStringLiteral("|Поле, этаж 1|Объекты\\Торговый центр")}));

  // a click on the running calculations' frame refreshes as well
  SetStatus(FQueued, 3);
  // The point lies at the very corner of the frame, so the click tests the frame's own handler and
  // not the refresh button.
  QTest::mouseClick(frame.sg_files_get_counter_stat, Qt::LeftButton, {}, QPoint(1, 1));
  // Floor 1 is finished now, which leaves the long calculation alone.
  EXPECT_EQ(GridRows(frame.sg_files_get_counter_stat).size(), 1);
}

TEST_F(FilesQueueTest, NothingQueuedOrRunningHidesBothGrids) {
  AddFile(FUser, QStringLiteral("Готов"), 3, 3, 0);
  // The other user's queued file makes sure that the grids are empty because of the user filter
  // and not because the queue itself is empty.
  AddFile(FOther, QStringLiteral("Чужой"), 3, 1, 0);
  Tfr_files_queue_ frame;
  frame.resize(KvScaled(451, &frame), KvScaled(304, &frame));
  frame.show();
  frame.sg_files_queue_selectClick();
  EXPECT_EQ(FDbErrors, QStringList());
  for (Tj_fr_sg_control_* grid : {frame.sg_files_queue, frame.sg_files_get_counter_stat}) {
    // isHidden asks about the grid's own flag, while isVisible also needs the parents to be shown.
    // The titled box stays in view, so the user sees an empty section and not a gap.
    EXPECT_TRUE(grid->sg()->isHidden());
    EXPECT_TRUE(grid->gb()->isVisible());
    EXPECT_FALSE(grid->j_fr_sb_control_1->sb_excel->isEnabled());
  }
}

TEST_F(FilesQueueTest, FailuresAreShownAndTheErrorDisplayComesBack) {
  AddTypicalQueue();
  // Both settings are tried because a refresh that simply left the display on, or off, would pass
  // with one of them.
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown);
    FDb->set_show_errors(shown);
    // The previous round ended in the owner's session with the failing function, so the server,
    // the user and the list of errors are set up afresh.
    kvtest::PointAtTestServer(FDb.get(), FParams);
    kvtest::BindLegacyDb(FDb.get(), FUser);
    id_user = FUser;
    FDbErrors.clear();
    Tfr_files_queue_ frame;
    frame.sg_files_queue_selectClick();
    EXPECT_EQ(FDb->show_errors(), shown);
    const QStringList running = GridRows(frame.sg_files_get_counter_stat);
    // The rows of a refresh that worked. They are the baseline for the check that a failed queue
    // statement leaves this grid as it was.
    ASSERT_EQ(running.size(), 2);

    // the queue fails: shown, its grid hidden, the second statement never runs
    id_user = QStringLiteral("не uuid' OR ''='");
    frame.sg_files_queue_selectClick();
    EXPECT_EQ(FDb->show_errors(), shown);
    // Exactly one message, and it arrives even when the display was switched off beforehand.
    ASSERT_EQ(FDbErrors.size(), 1);
    EXPECT_TRUE(FDbErrors[0].contains(QStringLiteral("a_query="))) << FDbErrors[0].toStdString();
    EXPECT_TRUE(frame.sg_files_queue->sg()->isHidden());
    // Unchanged rows show that the refresh stopped after the first statement; had the second one
    // run with the bad id, it would have failed and hidden this grid.
    EXPECT_EQ(GridRows(frame.sg_files_get_counter_stat), running);

    // only the running calculations fail: the queue fills, the second grid hides; the
    // failing function lives in the statement's own uncommitted session
    id_user = FUser;
    // Cleared so that the count of one below belongs to the second failure alone.
    FDbErrors.clear();
    // only the schema's owner may replace a server function, even uncommitted; the owner's
    // session reads the queue of the user it names
    kvtest::PointAtTestServer(FDb.get(), FParams.AsOwner());
    // Runs when the session starts: it names the user, opens a transaction and replaces the
    // function inside it. No COMMIT follows, so other sessions keep the real function and the
    // replacement ends with this session. The argument type and result columns have to match the
    // real function, as PostgreSQL would otherwise refuse the replacement or create a second
    // function beside it. Quotes in the body are doubled because the body is itself a quoted
    // literal.
    FDb->set_startup_sql(QString::fromStdString(kvtest::BindSessionSQL(FUser.toStdString())) + QStringLiteral(
        "; BEGIN; CREATE OR REPLACE FUNCTION sh_computing.fnw_files_get_counter_stat_s(id_user uuid) "
        "RETURNS TABLE (out_id_calc uuid, out_time_calc integer, out_time_end_calc timestamp, out_name_calc text, "
        "out_i_id_file_type integer, out_pth text, out_description text) LANGUAGE plpgsql AS "
        "'BEGIN RAISE EXCEPTION ''COUNTER_DOWN''; END';"));
    frame.sg_files_queue_selectClick();
    EXPECT_EQ(FDb->show_errors(), shown);
    ASSERT_EQ(FDbErrors.size(), 1);
    EXPECT_TRUE(FDbErrors[0].contains(QStringLiteral("COUNTER_DOWN"))) << FDbErrors[0].toStdString();
    // The first statement succeeded in the same session, so all three queued files are listed
    // although the second one failed.
    EXPECT_EQ(GridRows(frame.sg_files_queue).size(), 3);
    EXPECT_TRUE(frame.sg_files_get_counter_stat->sg()->isHidden());
  }
}

TEST_F(FilesQueueTest, TheMenuKeyMakesTheFrameFilled) {
  AddTypicalQueue();
  // The key the menu uses to ask the factory for this frame.
  const QString key = QStringLiteral("Tfr_files_queue_");
  RegisterKvFilesQueueFrame();
  QWidget tab;
  tab.resize(KvScaled(600, &tab), KvScaled(400, &tab));
  QWidget* made = TkvFrameFactory::Instance().Make(key, &tab, QStringLiteral("Очередь"));
  // Taken out again straight after use, so the shared factory does not keep the entry for later
  // tests.
  TkvFrameFactory::Instance().Unregister(key);
  auto* frame = qobject_cast<Tfr_files_queue_*>(made);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->parentWidget(), &tab);
  // Nothing has called the refresh here, so the rows show that the factory hands the frame over
  // already filled.
  EXPECT_EQ(GridRows(frame->sg_files_queue).size(), 3);
  EXPECT_EQ(GridRows(frame->sg_files_get_counter_stat).size(), 2);
  tab.show();
  // Checked after show, because a layout places its widgets only when the window is shown or
  // activated.
  EXPECT_EQ(frame->geometry(), tab.rect());
}

TEST_F(FilesQueueTest, ScreenshotAndFitAtDesktopFontSizes) {
  AddTypicalQueue();
  {
    // The block ends this frame's life before the font sizes are changed below.
    Tfr_files_queue_ frame;
    frame.resize(KvScaled(451, &frame), KvScaled(304, &frame));
    // Filled before it is shown, so the picture already has the rows and their column widths.
    frame.sg_files_queue_selectClick();
    frame.show();
    EXPECT_TRUE(kvtest::CompareWithReference(kvtest::Snapshot(&frame), QStringLiteral("shell/files_queue")));
  }
  kvtest::AtDesktopFontSizes([](double) {
    // A new frame for each size, so that it is built and scaled with the font in force.
    Tfr_files_queue_ frame;
    frame.resize(KvScaled(451, &frame), KvScaled(304, &frame));
    frame.sg_files_queue_selectClick();
    frame.show();
    EXPECT_EQ(kvtest::ClippedTexts(&frame), QStringList());
  });
}

// ---------------------------------------------------------------------------------
// The control strip

TEST(CalcControlStrip, PositionsAndVisibilityPerStatus) {
  // -1: hidden; positions at the design font
  struct Case {
    // The status is the value given to LastStatus before arranging; the other fields say what the
    // strip has to look like afterwards.
    int status;
    bool exportHidden;
    bool start;
    int exportLeft;
    int statusCaption, statusValue;
    int fireCaption, fireValue, calcCaption, calcValue;
  };
  // Three groups: 0 and -1 offer the start button and no labels; 1, 2 and 7 show the status line;
  // 3 to 6 add the two times below it. When the start button goes, export moves from 116 to 2.
  // When export is hidden, the labels move left by its design width of 178, so 188 becomes 10, 274
  // becomes 96 and 437 becomes 259.
  const Case cases[] = {
      {0, false, true, 116, -1, -1, -1, -1, -1, -1},
      {-1, false, true, 116, -1, -1, -1, -1, -1, -1},
      {1, false, false, 2, 188, 274, -1, -1, -1, -1},
      {2, false, false, 2, 188, 274, -1, -1, -1, -1},
      {7, false, false, 2, 188, 274, -1, -1, -1, -1},
      {3, false, false, 2, 188, 274, 197, 274, 357, 437},
      {5, false, false, 2, 188, 274, 197, 274, 357, 437},
      {4, false, false, 2, 188, 274, 197, 274, 357, 437},
      {6, false, false, 2, 188, 274, 197, 274, 357, 437},
      {0, true, true, 116, -1, -1, -1, -1, -1, -1},
      {7, true, false, 2, 10, 96, -1, -1, -1, -1},
      {3, true, false, 2, 10, 96, 19, 96, 179, 259},
  };
  // each case once on a fresh strip and once after the strip showed a finished calculation
  for (const bool fresh : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "status " << c.status << (c.exportHidden ? " without export" : "")
                                      << (fresh ? "" : " after status 3"));
      QWidget owner;
      // The owner is the parent and deletes the strip when it goes out of scope.
      auto* strip = new Tu_fr_nve_calc_control_(&owner);
      // The table holds positions in design pixels, which match the real ones only at a scale of
      // 1, so any other scale stops the test here.
      ASSERT_DOUBLE_EQ(KvUiScale(strip), 1.0);
      // isVisible is false for children of a window that is not shown, so the checks below need
      // this.
      owner.show();
      if (!fresh) {
        // Status 3 brings out all the labels, so arranging for the next status has to hide them
        // again and move export back, not just rely on the initial state.
        strip->LastStatus = 3;
        strip->ArrangeControls();
      }
      // Set before arranging, because the positions of the labels depend on whether export is
      // there.
      strip->bb_export->setHidden(c.exportHidden);
      strip->LastStatus = c.status;
      strip->ArrangeControls();
      EXPECT_EQ(strip->bb_start->isVisible(), c.start);
      // The start button keeps its place even while hidden; export takes over the same spot in
      // those cases.
      EXPECT_EQ(strip->bb_start->x(), 2);
      EXPECT_EQ(strip->bb_export->isVisible(), !c.exportHidden);
      EXPECT_EQ(strip->bb_export->x(), c.exportLeft);
      EXPECT_FALSE(strip->bb_help->isVisible());
      const struct {
        QLabel* label;
        int left;
        int top;
      } labels[] = {{strip->l_last_status_caption, c.statusCaption, 6}, {strip->l_last_status, c.statusValue, 6},
                    {strip->l_fire_time_second_caption, c.fireCaption, 21},
                    {strip->l_fire_time_second, c.fireValue, 21},
                    {strip->l_calc_time_second_caption, c.calcCaption, 21},
                    {strip->l_calc_time_second, c.calcValue, 21}};
      for (const auto& l : labels) {
        SCOPED_TRACE(l.label->objectName().toStdString());
        EXPECT_EQ(l.label->isVisible(), l.left >= 0);
        // A hidden label has no agreed position, so only its visibility is checked.
        if (l.left < 0) continue;
        EXPECT_EQ(l.label->y(), l.top);
        // values and the second caption stand at their design place or, when the font is
        // wider than the design's, farther right (LabelsNeverOverlapAtDesktopFontSizes)
        if (l.label == strip->l_last_status_caption || l.label == strip->l_fire_time_second_caption)
          EXPECT_EQ(l.label->x(), l.left);
        else
          EXPECT_GE(l.label->x(), l.left);
      }
    }
  }
}

TEST(CalcControlStrip, DesignControlsAndLabelsFollowTheirTexts) {
  QWidget owner;
  auto* strip = new Tu_fr_nve_calc_control_(&owner);
  // The buttons follow one another: start ends at 2 + 113 = 115 and export begins at 116.
  EXPECT_EQ(strip->bb_start->geometry(), QRect(2, 2, 113, 39));
  EXPECT_EQ(strip->bb_export->geometry(), QRect(116, 2, 178, 39));
  EXPECT_EQ(strip->bb_help->geometry(), QRect(392, 2, 97, 39));
  EXPECT_EQ(strip->bb_start->text(), QStringLiteral("Рассчитать"));
  EXPECT_EQ(strip->bb_help->text(), QStringLiteral("Помощь"));
  EXPECT_TRUE(strip->bb_start->font().bold());
  // The height is the 39 of the buttons plus 2 above and 2 below.
  EXPECT_EQ(strip->sizeHint(), QSize(535, 43));
  EXPECT_EQ(strip->l_last_status_caption->text(), QStringLiteral("Статус расчёта:"));
  EXPECT_EQ(strip->l_fire_time_second_caption->text(), QStringLiteral("Время пожара:"));
  EXPECT_EQ(strip->l_calc_time_second_caption->text(), QStringLiteral("Время расчёта:"));
  owner.show();
  strip->LastStatus = 3;
  strip->ArrangeControls();
  // the owner writes the texts after arranging; the labels grow to show them whole
  strip->l_last_status->setText(QStringLiteral("Расчёт завершён успешно"));
  strip->l_calc_time_second->setText(QStringLiteral("12:34:56"));
  // Changing a label's text posts events for the new size and does not resize at once, so they are
  // delivered before measuring.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(kvtest::ClippedTexts(strip), QStringList());
  EXPECT_GE(strip->l_last_status->width(), strip->l_last_status->sizeHint().width());
}

// At a desktop font wider than the design's, a value never sits on its caption and the
// labels keep their order.
TEST(CalcControlStrip, LabelsNeverOverlapAtDesktopFontSizes) {
  kvtest::AtDesktopFontSizes([](double points) {
    for (const bool exportHidden : {false, true}) {
      SCOPED_TRACE(testing::Message() << points << " pt" << (exportHidden ? ", without export" : ""));
      QWidget owner;
      auto* strip = new Tu_fr_nve_calc_control_(&owner);
      // as wide as an editor shows it
      owner.resize(KvScaled(900, strip), strip->height());
      // No layout ties the strip to its owner, so it has to be given the same size by hand.
      strip->resize(owner.size());
      owner.show();
      strip->bb_export->setHidden(exportHidden);
      strip->LastStatus = 3;
      strip->ArrangeControls();
      // the owner writes the texts after arranging
      strip->l_last_status->setText(QStringLiteral("Завершён по достижению критических ОФП во всех помещениях"));
      // Text and times are set after arranging, so the labels have to be moved apart again when
      // they grow, not just once by ArrangeControls.
      strip->l_fire_time_second->setText(QStringLiteral("00:04:22"));
      strip->l_calc_time_second->setText(QStringLiteral("12:34:56"));
      QCoreApplication::sendPostedEvents();
      // The first call delivers events already posted; this one also handles those that follow
      // from them.
      QCoreApplication::processEvents();
      // The first pixel past the widget. QRect::right would give one less, and the comparisons
      // below would then let labels touch.
      const auto right = [](const QWidget* w) { return w->x() + w->width(); };
      // With status 3 the start button is gone, so export, if shown, is the one thing to the left
      // of the labels.
      const int left = exportHidden ? 0 : right(strip->bb_export);
      EXPECT_GT(strip->l_last_status_caption->x(), left);
      EXPECT_GT(strip->l_last_status->x(), right(strip->l_last_status_caption));
      // The two times share the lower line, so its four labels are compared with one another. The
      // status value stands on the line above and may reach over them.
      EXPECT_GT(strip->l_fire_time_second->x(), right(strip->l_fire_time_second_caption));
      EXPECT_GT(strip->l_calc_time_second_caption->x(), right(strip->l_fire_time_second));
      EXPECT_GT(strip->l_calc_time_second->x(), right(strip->l_calc_time_second_caption));
      EXPECT_EQ(kvtest::ClippedTexts(strip), QStringList());
    }
  });
}

}  // namespace filesqueue_test
