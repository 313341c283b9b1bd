// The SQL result view against the stand-in server: columns built from the result (with
// numeric sorting), designed columns filled by name, clearing on a new text, and the
// cursor restored on failure.

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <unistd.h>

#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_query.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "ui/kv_fr_sqlresult.h"
#include "ui/kv_gridview.h"

namespace sqlresult_test {

class SQLResultViewTest : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped()) return;
    FSchema = QString::fromStdString(OwnSchema("kvtest_sqlresult"));
    Scalar("CREATE TABLE " + FSchema.toStdString() +
           ".rooms (id int PRIMARY KEY, name text, area numeric(8,2), floors smallint)");
    Scalar("INSERT INTO " + FSchema.toStdString() +
           ".rooms VALUES (1, 'Холл', 120.5, 2), (2, 'Склад', 9.75, 10), (3, NULL, 100, 1)");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-sqlresult-%1").arg(getpid()));
    KvApplication()->SetConnectionService(FConnection.get());
    view = std::make_unique<TFr_kv_SQLResultView>();
  }
  void TearDown() override {
    view.reset();
    if (KvApplicationIfExists()) KvApplication()->SetConnectionService(nullptr);
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  QString Select(const QString& what) const {
    return QStringLiteral("SELECT %1 FROM %2.rooms ORDER BY id").arg(what, FSchema);
  }
  TkvGridView* Grid() const { return view->TableControl(); }
  QStringList Column(int col) const {
    QStringList texts;
    for (int i = 0; i < Grid()->Items()->Count(); ++i) texts << Grid()->Items()->GetItem(i)->GetCellText(col);
    return texts;
  }
  QStringList Captions() const {
    QStringList captions;
    for (int i = 0; i < Grid()->Columns()->Count(); ++i) captions << Grid()->Columns()->GetItem(i)->Caption();
    return captions;
  }

  QString FSchema;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TFr_kv_SQLResultView> view;
};

TEST_F(SQLResultViewTest, AutomaticColumnsTakeNamesAndSortingFromTheResult) {
  view->SetSQL(Select("id, name, area, floors, area::float8 AS f, id::bigint AS big"));
  view->ExecuteSQL();
  EXPECT_TRUE(view->Executed());
  EXPECT_EQ(view->ColumnMode(), TFr_kv_SQLResultView::cmAutomatic);
  EXPECT_EQ(Captions(), QStringList({"id", "name", "area", "floors", "f", "big"}));
  const TColumnDataType expected[] = {cdtInteger, cdtText, cdtFloat, cdtInteger, cdtFloat, cdtInteger};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Grid()->Columns()->GetItem(i)->DataType(), expected[i]) << i;
    EXPECT_EQ(Grid()->Columns()->GetItem(i)->AutoSize(), casBoth) << i;
  }
  EXPECT_EQ(Column(0), QStringList({"1", "2", "3"}));
  EXPECT_EQ(Column(1), QStringList({"Холл", "Склад", ""}));
  EXPECT_EQ(Column(3), QStringList({"2", "10", "1"}));
  EXPECT_EQ(KvApplication()->CursorStackSize(), 0);

  // the same text again keeps the rows; a new one clears rows and columns before running
  view->SetSQL(view->SQL());
  EXPECT_EQ(Grid()->Items()->Count(), 3);
  view->SetSQL(Select("name"));
  EXPECT_FALSE(view->Executed());
  EXPECT_EQ(Grid()->Items()->Count(), 0);
  EXPECT_EQ(Grid()->Columns()->Count(), 0);
  view->ExecuteSQL();
  EXPECT_EQ(Captions(), QStringList({"name"}));
  EXPECT_EQ(Column(0), QStringList({"Холл", "Склад", ""}));

  // running again does not pile up rows or columns
  view->ExecuteSQL();
  EXPECT_EQ(Grid()->Items()->Count(), 3);
  EXPECT_EQ(Grid()->Columns()->Count(), 1);

  // an empty text only clears
  view->SetSQL(QString());
  view->ExecuteSQL();
  EXPECT_FALSE(view->Executed());
  EXPECT_EQ(Grid()->Items()->Count(), 0);
  EXPECT_EQ(Grid()->Columns()->Count(), 0);
}

TEST_F(SQLResultViewTest, DesignedColumnsTakeFieldsByNameAndKeepThemselves) {
  Grid()->Columns()->AddNameCaption("name", "Помещение");
  Grid()->Columns()->AddNameCaption("", "Пусто");
  Grid()->Columns()->AddNameCaption("floors", "Этажей");
  view->SetSQL(Select("floors, name, id"));
  view->ExecuteSQL();
  EXPECT_EQ(view->ColumnMode(), TFr_kv_SQLResultView::cmDesigned);
  EXPECT_EQ(Captions(), QStringList({"Помещение", "Пусто", "Этажей"}));
  EXPECT_EQ(Column(0), QStringList({"Холл", "Склад", ""}));
  EXPECT_EQ(Column(1), QStringList({"", "", ""}));
  EXPECT_EQ(Column(2), QStringList({"2", "10", "1"}));

  // a new text clears only the rows
  view->SetSQL(Select("name, floors"));
  EXPECT_EQ(Grid()->Items()->Count(), 0);
  EXPECT_EQ(Grid()->Columns()->Count(), 3);

  // a designed column the result lacks fails in the field lookup
  view->SetSQL(Select("id"));
  EXPECT_THROW(view->ExecuteSQL(), Exception);
  EXPECT_EQ(KvApplication()->CursorStackSize(), 0);
}

TEST_F(SQLResultViewTest, LoadRowHandlerAndServerErrors) {
  view->OnLoadRow = [](QObject*, TkvQuery* query, TGridItem* row) {
    row->SubItems()->Add(query->GetString("name") + "/" + query->GetString("id"));
  };
  view->SetSQL(Select("id, name"));
  view->ExecuteSQL();
  EXPECT_EQ(Column(0), QStringList({"Холл/1", "Склад/2", "/3"}));

  // the tool button runs the text
  view->OnLoadRow = nullptr;
  view->SetSQL(Select("id"));
  view->ActRefresh->Execute();
  EXPECT_EQ(Column(0), QStringList({"1", "2", "3"}));

  // a failing text reaches the caller with the cursor restored and the grid left empty
  view->SetSQL(QStringLiteral("SELECT no_such_column FROM %1.rooms").arg(FSchema));
  EXPECT_THROW(view->ExecuteSQL(), Exception);
  EXPECT_FALSE(view->Executed());
  EXPECT_EQ(Grid()->Items()->Count(), 0);
  EXPECT_EQ(KvApplication()->CursorStackSize(), 0);
}

}  // namespace sqlresult_test
