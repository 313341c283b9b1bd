// A catalogue table against the server from end to end: loaded, sorted and searched,
// then rows added, edited and deleted through a data link the way a table view does
// it, each change written back through the table's statement templates at once.

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

#include "core/kv_nullable.h"
#include "core/kv_question.h"
#include "db/kv_connection.h"
#include "db/kv_datalink.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_table.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_material_row.h"

namespace kv_tableroundtrip_test {

using Material = kvtest::MaterialRow;
Material* M(TkvDBItem* item) { return kvtest::AsMaterial(item); }

// The editor a view would open: it sets the values it was told to and confirms.
class EditorLink : public TkvDataLink {
public:
  QString NextName;
  int NextHeat = 0;
  QStringList Seen;
  void Notify(int kind, TkvDBItem* item, int index) override {
    static const char* const kinds[] = {"added", "deleted", "changed", "entered", "leaving"};
    Seen << QStringLiteral("%1 %2").arg(QString::fromLatin1(kinds[kind]), item ? M(item)->Name : QStringLiteral("-"));
    TkvDataLink::Notify(kind, item, index);
  }
  int EditItem(TkvDBItem* item, bool& post) override {
    M(item)->Name = NextName;
    M(item)->Heat = NextHeat;
    item->DoChanged();
    return 2;
  }
  using TkvDataLink::EditItem;
};

class TableRoundTrip : public kvtest::DbTest {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FSchema = OwnSchema("kvtest_roundtrip");
    Scalar("CREATE TABLE " + FSchema + ".materials (id serial PRIMARY KEY, name text NOT NULL, heat int NOT NULL)");
    Scalar("INSERT INTO " + FSchema + ".materials (name, heat) VALUES ('Древесина', 14), ('Бумага', 13), ('Резина', 33)");
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-roundtrip-%1").arg(getpid()));
    FTable = TkvTable::Create<TkvTable>(nullptr, TkvTable::DefaultOptions | (1u << TkvTable::toEditAfterAdd),
                                        &kvMakeDBItem<Material>);
    FTable->SetConnection(FConnection.get());
    FTable->SetTableName(QString::fromStdString(FSchema + ".materials"));
    TTableSQL* sql = FTable->GetSQL();
    sql->SetSelect(QStringLiteral("SELECT * FROM $TABLE$ ORDER BY id;"));
    sql->SetInsert(QStringLiteral("INSERT INTO $TABLE$ ($NAMES$) VALUES ($VALUES$) RETURNING id;"));
    sql->SetUpdate(QStringLiteral("UPDATE $TABLE$ SET $NVALUES$ WHERE id = $ITEM_ID$;"));
    sql->SetDelete(QStringLiteral("DELETE FROM $TABLE$ WHERE id = $ITEM_ID$;"));
    FPrevious = SetKvQuestionHandler([this](const QString& text, const QString&) {
      FAsked << text;
      return true;
    });
  }
  void TearDown() override {
    SetKvQuestionHandler(FPrevious);
    FLink.SetTable(nullptr);
    FTable.reset();
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  std::string Stored() {
    return Scalar("SELECT string_agg(name || '=' || heat, ',' ORDER BY id) FROM " + FSchema + ".materials");
  }

  std::string FSchema;
  std::unique_ptr<TkvConnection> FConnection;
  std::unique_ptr<TkvTable> FTable;
  EditorLink FLink;
  QStringList FAsked;
  TkvQuestionHandler FPrevious;
};

TEST_F(TableRoundTrip, RowsAreAddedEditedAndDeletedThroughTheTemplates) {
  FTable->Open(false);
  ASSERT_EQ(FTable->GetCount(), 3);
  FLink.SetTable(FTable.get());
  EXPECT_EQ(M(FTable->Current())->Name, "Древесина");

  // sorted by name the current row stays current and is found by id
  TkvDBItem* wood = FTable->Current();
  FTable->OnCompareItems = [](TkvTable*, TkvDBItem* a, TkvDBItem* b, int& r) { r = M(a)->Name.compare(M(b)->Name); };
  FTable->SetSorted(true);
  EXPECT_EQ(M(FTable->GetItem(0))->Name, "Бумага");
  EXPECT_EQ(FTable->Current(), wood);
  EXPECT_EQ(FTable->FindByID(wood->GetID()), wood);

  // added through the link: the editor fills it, the table posts it, the server's id comes back
  FLink.Seen.clear();
  FLink.NextName = QStringLiteral("Каучук");
  FLink.NextHeat = 42;
  TkvDBItem* added = FLink.Append();
  ASSERT_NE(added, nullptr);
  EXPECT_FALSE(added->HasState(TkvDBItem::isNew));
  EXPECT_FALSE(added->HasState(TkvDBItem::isModified));
  EXPECT_EQ(added->GetID().toStdString(),
            Scalar("SELECT id FROM " + FSchema + ".materials WHERE name = 'Каучук'"));
  // the row's own change, then the confirmed edit
  EXPECT_EQ(FLink.Seen, QStringList({"added ", "leaving Древесина", "entered ", "changed Каучук", "changed Каучук"}));
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=33,Каучук=42");

  // edited through the link: posted at once
  FTable->SetCurrent(FTable->FindByName(QStringLiteral("Бумага")));
  FLink.NextName = QStringLiteral("Картон");
  FLink.NextHeat = 16;
  ASSERT_TRUE(FLink.EditCurrent());
  EXPECT_EQ(Stored(), "Древесина=14,Картон=16,Резина=33,Каучук=42");

  // deleted through the link, after the question: deleted on the server at once
  FTable->SetCurrent(FTable->FindByName(QStringLiteral("Резина")));
  ASSERT_TRUE(FLink.DeleteCurrent());
  EXPECT_EQ(FAsked, QStringList({"Вы действительно хотите удалить элемент 'Резина'?"}));
  EXPECT_EQ(Stored(), "Древесина=14,Картон=16,Каучук=42");
  EXPECT_EQ(FTable->GetCount(), 3);
  EXPECT_EQ(M(FTable->Current())->Name, "Каучук");  // the next row in sorted order

  // a fresh load sees exactly what was written
  FTable->Refresh();
  EXPECT_EQ(FTable->GetCount(), 3);
  EXPECT_EQ(M(FTable->Current())->Name, "Каучук");
}

TEST_F(TableRoundTrip, AnEditTheServerRefusesKeepsTheRowChangedAndTheServerUntouched) {
  Scalar("ALTER TABLE " + FSchema + ".materials ADD CHECK (heat >= 0)");
  FTable->Open(false);
  FLink.SetTable(FTable.get());
  FLink.NextName = QStringLiteral("Лёд");
  FLink.NextHeat = -1;
  EXPECT_THROW(FLink.EditCurrent(), Exception);
  EXPECT_TRUE(FTable->Current()->HasState(TkvDBItem::isModified));
  EXPECT_FALSE(FTable->HasState(TkvTable::tsEditing));
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=33");
}

}  // namespace kv_tableroundtrip_test

namespace kv_tableroundtrip_test {

// A table that reads itself again after every posted change: the add's result is the
// row as read back, never the one the refresh freed.
TEST_F(TableRoundTrip, AnAddThatRefreshesTheTableGivesTheRowAsReadBack) {
  FTable->SetOptions(FTable->Options() | (1u << TkvTable::toRefreshAlways));
  FTable->Open(false);
  FLink.SetTable(FTable.get());
  FLink.NextName = QStringLiteral("Торф");
  FLink.NextHeat = 10;
  TkvDBItem* added = FLink.Append();
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Collection(), FTable->Items());
  EXPECT_EQ(M(added)->Name, "Торф");
  EXPECT_FALSE(added->HasState(TkvDBItem::isNew));
  EXPECT_EQ(FTable->GetCount(), 4);
  EXPECT_EQ(Stored(), "Древесина=14,Бумага=13,Резина=33,Торф=10");
}

}  // namespace kv_tableroundtrip_test
