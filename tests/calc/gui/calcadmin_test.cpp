// The administrator panel and the versions view of a calculation of the test kind saved
// on the stand-in server, with pictures of both for a person to look at.

#include "calc/gui/kv_fr_calcadminpanel.h"
#include "calc/gui/kv_fr_calcdatasnapshottableview.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

#include "calc/kv_calcclipboard.h"
#include "calc/kv_calcsnapshot.h"
#include "core/kv_application.h"
#include "db/kv_dbfiletable.h"
#include "db/kv_tablesql.h"
#include "calc/kv_test_calcmodel.h"
#include "support/kv_test_widgets.h"
#include "support/kv_test_env.h"
#include "support/kv_test_errors.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"

namespace calcadmin_test {

using kvtest::ErrorOf;

// Shows the frame, compares its picture with the reference `name` (but for the areas of
// `varying`, which show ids made by the run) and answers it.
QImage Shot(QWidget& frame, const char* name, const QList<QWidget*>& varying = {}) {
  // Grabbing waits until the window is exposed and the pending events have run, so the picture
  // shows a frame that is laid out and painted.
  frame.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
  QApplication::processEvents();
  const QImage shot = frame.grab().toImage();
  kvtest::ImageTolerance tolerance;
  // The widget may sit several levels deep, so its corner is mapped into the frame's coordinates;
  // its own position would be relative to its direct parent only.
  for (QWidget* w : varying) tolerance.Ignored << QRect(w->mapTo(&frame, QPoint(0, 0)), w->size());
  EXPECT_TRUE(kvtest::CompareWithReference(shot, QString::fromLatin1(name), tolerance));
  return shot;
}

class CalcAdmin : public kvtest::CalcServerTest {
protected:
  // Before each test this puts a folder row and a calculation inside it on the server, both under
  // ids that are new in every run.
  void SetUp() override {
    kvtest::CalcServerTest::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it is asked
    // for here before the connection and the schema are used.
    if (IsSkipped() || HasFatalFailure()) return;
    FFolder = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The folder is written with plain SQL for the same user the file tree is later loaded for;
    // its id becomes the calculation's parent, which gives the path "Проекты\Торговый центр".
    Sql(QStringLiteral("INSERT INTO sh_computing.tbl_kv_files (id, id_user, name, i_id_file_type) "
                       "VALUES ('%1', '%2', 'Проекты', 0)")
            .arg(FFolder, FUser));
    FCalc = NewModel();
    FCalc->NewOnServer();
    FCalc->SetParentID(FFolder);
    FCalc->SetName(QStringLiteral("Торговый центр"));
    // Save(false) has done its work when it returns, so the next line can check at once that the
    // calculation is no longer new.
    FCalc->Save(false);
    ASSERT_FALSE(FCalc->IsNew());
  }
  void TearDown() override {
    // The calculation is released before the base fixture takes its server side down. A test may
    // have released it already, and then this reset does nothing.
    FCalc.reset();
    kvtest::CalcServerTest::TearDown();
  }

  // Versions of the calculation kept by the test's own server table.
  void AddVersions() {
    Sql(QStringLiteral("CREATE TABLE %1.tbl_calcs_versions (tid uuid PRIMARY KEY DEFAULT gen_random_uuid(), "
                       "id_calc uuid NOT NULL, name text NOT NULL, description text NOT NULL, oper_date timestamp)")
            .arg(FSchema));
    // The two rows differ on purpose: the first has a name and a fraction of a second, which the
    // grid must not show, the second has an empty name, for which the clipboard must take the
    // calculation's name.
    Sql(QStringLiteral("INSERT INTO %1.tbl_calcs_versions (id_calc, name, description, oper_date) VALUES "
                       "('%2', 'Перед перепланировкой', 'Два выхода с этажа', '2024-03-14 10:20:30.125'), "
                       "('%2', '', 'Без названия', '2024-03-15 08:00:00')")
            .arg(FSchema, FCalc->ID()));
    FCalc->CreateSnapshotTable();
    // The snapshot table is pointed at the test's own table. Ordering by oper_date makes the named
    // version row 0 and the nameless one row 1, and the tests address them by these indexes.
    FCalc->Snapshots()->GetSQL()->SetSelect(
        QStringLiteral("SELECT tid, name, description, oper_date FROM %1.tbl_calcs_versions "
                       "WHERE id_calc = '%2' ORDER BY oper_date")
            .arg(FSchema, FCalc->ID()));
  }

  QString FFolder;
  kvtest::TestCalcPtr FCalc;
};

// The working directory gives an opened calculation its place in the tree; the panel
// shows it, the calculation's rows read-only.
TEST_F(CalcAdmin, PanelShowsTheUserCalculationPathAndFolderReadOnly) {
  // The file tree is loaded for the user and the calculation looked up in it by its id; path and
  // parent are then copied into the calculation, which is where the panel takes them from.
  TkvDBFileTable files;
  files.SetConnection(FConnection.get());
  files.SetUserId(FUser);
  files.Load();
  TkvDBFile* file = files.FindByID(FCalc->ID());
  ASSERT_NE(file, nullptr);
  FCalc->SetPath(file->GetPath());
  FCalc->SetParentID(file->GetParentID());

  TFr_kv_CalcAdminPanel panel;
  panel.SetCalculation(FCalc.get());
  EXPECT_EQ(panel.Calculation(), FCalc.get());
  EXPECT_EQ(panel.UserID->GetText(), FUser);
  EXPECT_EQ(panel.CalcID->GetText(), FCalc->ID());
  EXPECT_EQ(panel.Path->GetText(), QStringLiteral("Проекты\\Торговый центр"));
  EXPECT_EQ(panel.ParentID->GetText(), FFolder);
  // The row's own flag and that of the inner line edit are checked separately, since the inner one
  // is what stops typing.
  for (TFr_kv_Edit* row : {panel.CalcID, panel.Path, panel.ParentID}) {
    SCOPED_TRACE(row->GetTitle().toStdString());
    EXPECT_TRUE(row->GetReadOnly());
    EXPECT_TRUE(row->Edit()->isReadOnly());
  }
  EXPECT_FALSE(panel.UserID->GetReadOnly());

  // Only the three id fields are left out of the comparison; the path has the same text in every
  // run and stays in it.
  const QImage shot = Shot(panel, "calc_admin_panel", {panel.UserID->Edit(), panel.CalcID->Edit(), panel.ParentID->Edit()});
  // The picture is measured in device pixels and the panel in logical ones: at a ratio of 2 a
  // panel 300 wide gives a picture 600 wide.
  EXPECT_EQ(shot.size(), panel.size() * panel.devicePixelRatio());
  // every title fits its column on one line
  for (TFr_kv_Edit* row : {panel.UserID, panel.CalcID, panel.Path, panel.ParentID}) {
    SCOPED_TRACE(row->GetTitle().toStdString());
    EXPECT_LE(row->Title()->fontMetrics().horizontalAdvance(row->GetTitle()), row->GetTitleWidth());
    // The calculation's id serves as the measure for all four fields, so each must be wide enough
    // to show a whole uuid.
    EXPECT_GE(row->Edit()->width(), row->Edit()->fontMetrics().horizontalAdvance(FCalc->ID()));
  }

  // Unbinding must also empty the texts, or the panel would go on showing the ids of a calculation
  // it no longer holds.
  panel.SetCalculation(nullptr);
  EXPECT_EQ(panel.Calculation(), nullptr);
  for (TFr_kv_Edit* row : {panel.UserID, panel.CalcID, panel.Path, panel.ParentID})
    EXPECT_EQ(row->GetText(), QString()) << row->GetTitle().toStdString();
}

// The panel never keeps a freed calculation.
TEST_F(CalcAdmin, PanelForgetsAFreedCalculation) {
  TFr_kv_CalcAdminPanel panel;
  panel.SetCalculation(FCalc.get());
  // The panel outlives the calculation here and nobody calls SetCalculation(nullptr), so freeing
  // the calculation must by itself clear the panel's pointer.
  FCalc.reset();
  EXPECT_EQ(panel.Calculation(), nullptr);
}

TEST_F(CalcAdmin, VersionsViewListsTheVersionsAndCopiesOneToTheClipboard) {
  // This has to come before SetTable, because it creates the snapshot table and sets the select
  // that OpenTable runs.
  AddVersions();
  TFr_kv_CalcDataSnapShotTableView view;
  view.resize(640, 260);
  view.SetTable(FCalc->Snapshots());
  view.OpenTable();

  EXPECT_EQ(view.GetTitle(), QStringLiteral("Версии расчёта"));
  for (TkvToolButton* b : {view.BtnAdd, view.BtnEdit, view.BtnView, view.BtnDelete, view.BtnRefresh, view.BtnPaste,
                           view.BtnExportToWord, view.BtnExportToExcel, view.BtnStartSearch})
    EXPECT_TRUE(b->isHidden()) << b->objectName().toStdString();
  EXPECT_FALSE(view.BtnCopy->isHidden());
  EXPECT_EQ(view.ActCopy->text(), QStringLiteral("Копировать версию расчёта"));
  TkvGridView* grid = view.GetGrid();
  ASSERT_EQ(grid->Columns()->Count(), 3);
  const char* captions[] = {"Дата создания", "Наименование", "Описание"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(grid->Columns()->GetItem(i)->Caption(), QString::fromUtf8(captions[i]));
  ASSERT_EQ(grid->Items()->Count(), 2);
  const QStringList rows[] = {{"2024-03-14 10:20:30", "Перед перепланировкой", "Два выхода с этажа"},
                              {"2024-03-15 08:00:00", "", "Без названия"}};
  for (int r = 0; r < 2; ++r) {
    QStringList cells;
    for (int c = 0; c < 3; ++c) cells << grid->Items()->GetItem(r)->GetCellText(c);
    EXPECT_EQ(cells, rows[r]);
  }
  Shot(view, "calc_versions_view");

  struct Case {
    int row;
    QString name;  // a version without a name goes under the calculation's
  } cases[] = {{0, "Перед перепланировкой"}, {1, "Торговый центр"}};
  // For row 0 the clipboard gets the version's own name; row 1 has an empty one, so "Торговый
  // центр" is expected instead.
  for (const Case& c : cases) {
    grid->SetSelectedIndex(c.row);
    auto* version = static_cast<TkvCalcDataSnapShot*>(view.GetSelectedItem());
    ASSERT_NE(version, nullptr);
    // The action's enabled state is brought up to date by hand after the selection changes, before
    // it is checked and executed.
    view.UpdateActionState();
    ASSERT_TRUE(view.ActCopy->isEnabled());
    EXPECT_TRUE(view.ActCopy->Execute());
    TkvCalcClipBoard* clip = KvCalcClipBoard();
    // A copied version is held by ids, the calculation's and the snapshot's, with no pointer to a
    // calculation object.
    EXPECT_EQ(clip->Calculation(), nullptr);
    EXPECT_EQ(clip->CalcId(), FCalc->ID());
    EXPECT_EQ(clip->CalcName(), c.name);
    EXPECT_EQ(clip->SnapshotId(), version->GetID());
    EXPECT_FALSE(version->GetID().isEmpty());
    EXPECT_EQ(clip->FileType(), kvtest::TestCalcFileType);
    EXPECT_FALSE(clip->IsCut());
  }

  // no current version: the command is off and does nothing
  grid->SetSelected(nullptr);
  view.UpdateActionState();
  EXPECT_EQ(view.GetSelectedItem(), nullptr);
  EXPECT_FALSE(view.ActCopy->isEnabled());
  KvCalcClipBoard()->Clear();
  // The handler is called directly, past the disabled action, to show that it checks the selection
  // itself. The clipboard was cleared just before, so anything found in it could only come from
  // this call.
  view.ActCopyExecute(view.ActCopy);
  EXPECT_TRUE(KvCalcClipBoard()->IsEmpty());
}

// A version outside any calculation's table cannot be pasted anywhere.
TEST(CalcVersionsView, VersionWithoutACalculationIsRefused) {
  auto table = TkvTable::Create<TkvCalcDataSnapShotTable>(nullptr);
  // toVirtual is a bit number, hence the shift. The table is opened with no connection given to
  // it, and its single row comes from AddItem.
  table->SetOptions(table->Options() | (1u << TkvTable::toVirtual));
  table->Open(false);
  auto* version = static_cast<TkvCalcDataSnapShot*>(table->AddItem(false));
  version->SetID(QStringLiteral("v1"));
  version->Name = QStringLiteral("Версия");
  TFr_kv_CalcDataSnapShotTableView view;
  view.SetTable(table.get());
  view.GetGrid()->SetSelectedIndex(0);
  // The version must really be selected, otherwise the handler would return early for want of a
  // selection and the refusal below would not be reached.
  ASSERT_EQ(view.GetSelectedItem(), version);
  EXPECT_EQ(ErrorOf([&] { view.ActCopyExecute(view.ActCopy); }), QStringLiteral("Не установлен расчёт."));
  // The view lets the table go while both still exist; at the end of the scope the locals are
  // destroyed in reverse order, the view before the table.
  view.SetTable(nullptr);
}

}  // namespace calcadmin_test
