// The graphic catalogue against the stand-in server: the label tree built from stored
// rows (cycles, CRC twins, labels under two parents), the cycle test, ids pasted into
// SQL, labels of a second interface, files filed under the chosen label, and links that
// forget destroyed rows.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QUuid>

#include <memory>
#include <string>

#include <unistd.h>

#include "core/kv_application.h"
#include "core/kv_crc32.h"
#include "db/kv_connection.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"
#include "db/kv_useraccess.h"
#include "graphics/objects/kv_graphiccatalog.h"
#include "kv_cge_rows.h"
#include "support/kv_client_session.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "support/kv_statement_log.h"

namespace {

// Bound by reference to the header's constant. This interface belongs to the schema, so TearDown
// takes out just the tagged rows that tests put in it and leaves the interface itself, unlike
// SecondInterface.
const QString& MainInterface = kvtest::CgePlansInterface;

// Each test works along two routes. Catalog and its tables act as the program does, over
// FConnection and under User, while Scalar and its wrapper Q go to the database directly to
// prepare rows and to check what was really stored. Comparing the two keeps a test from being
// satisfied by what the client merely holds in memory.
class GraphicCatalog : public kvtest::DbTest {
protected:
  // The order matters: the connection gets its user and variables first, then the rights are set
  // on both sides, and the catalogue comes last, when all it depends on is in place.
  void SetUp() override {
    kvtest::DbTest::SetUp();
    // The base fixture may have skipped or failed. GoogleTest still calls TearDown then, so
    // TearDown has to cope with members that were never filled.
    if (IsSkipped() || HasFatalFailure()) return;
    // The process id keeps the name apart from that of another test process running at the same
    // time.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-cge-%1").arg(getpid()));
    FConnection->SetVariable(QStringLiteral("$USER_ID$"), User);
    FConnection->SetVariable(QStringLiteral("$CLIENT_IP$"), QStringLiteral("127.0.0.1"));
    // The application object is shared with other tests in the process, so its user and access
    // service are remembered before they are replaced, and TearDown puts them back.
    FSavedUser = KvApplication()->UserId();
    FSavedAccess = KvApplication()->UserAccess();
    KvApplication()->SetUserId(User);
    // the program's connection acts for him, and the server lets him edit
    FConnection->SetSessionUser(User);
    kvtest::GrantCgeEdit([this](const std::string& sql) { return Scalar(sql); }, User);
    // The client's own copy of the right. The grant above satisfies the server; this flag decides
    // what the client offers, such as the pseudo nodes in the label tree.
    Access.CgeEdit = true;
    KvApplication()->SetUserAccessService(&Access);
    // Id128 gives 32 hex digits without braces or dashes, and ten are kept, as in "cget0a1b2c3d4e
    // ". The tag therefore holds no quote and no LIKE wildcard, and can be pasted into SQL and
    // used as a prefix by DropCgeRows without matching another test's rows.
    Tag = QStringLiteral("cget%1 ").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
    // an interface of the test's own beside the plans' one
    SecondInterface = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Inserted directly and before the first Load, which Interface() puts off until a test needs
    // it, so the catalogue finds this row among its interfaces.
    Scalar("INSERT INTO sh_cge.tbl_interfaces (id, description, sort) VALUES ('" + SecondInterface.toStdString() +
           "', '" + Tag.toStdString() + "', 2)");
    Catalog = std::make_unique<TkvGraphicCatalog>();
    Catalog->SetConnection(FConnection.get());
  }
  // Undoes SetUp in reverse dependency order. The catalogue goes first because it was given a raw
  // pointer to FConnection, which must stay alive until the catalogue is gone.
  void TearDown() override {
    Catalog.reset();
    if (FConn) {
      // Labels and links carry the interface's id, so they are removed before the interface row
      // they refer to.
      kvtest::DropCgeRows([this](const std::string& sql) { return Scalar(sql); }, Tag);
      if (!SecondInterface.isEmpty())
        Scalar("DELETE FROM sh_cge.tbl_interfaces WHERE id = '" + SecondInterface.toStdString() + "'");
    }
    if (KvApplicationIfExists()) {
      KvApplication()->SetUserId(FSavedUser);
      // Access is a member of this fixture and dies with it. Without this step the application
      // would keep a pointer to a destroyed object.
      KvApplication()->SetUserAccessService(FSavedAccess);
    }
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  // The value comes back as text, which is why counts are compared with "1" or "0" and not with
  // numbers.
  QString Q(const QString& sql) { return QString::fromStdString(Scalar(sql.toStdString())); }
  // Any name a test stores must pass through here, or DropCgeRows will not find the row
  // afterwards.
  QString T(const QString& name) const { return Tag + name; }

  // Loads the catalogue on first use only, so rows inserted directly must be in place before the
  // first call. An unknown id records a failure but still returns null; callers therefore assert
  // on the result before using it.
  TkvCgeInterface* Interface(const QString& id) {
    if (!Catalog->Loaded()) Catalog->Load();
    auto* found = static_cast<TkvCgeInterface*>(Catalog->InterfaceTable()->FindByID(id));
    EXPECT_NE(found, nullptr) << id.toStdString();
    return found;
  }
  // A label posted through the interface's label table; its id.
  QString AddLabel(TkvCgeInterface* owner, const QString& name) {
    // The table is opened only if it is closed, so several labels can be added in a row without
    // reloading it and losing the items already held.
    TkvCgeLabelTable* labels = owner->LabelTable();
    if (!labels->GetActive()) labels->Open(false);
    TkvDBItem* label = labels->AddItem(false, nullptr);
    label->SetName(T(name));
    label->Post();
    // Callers keep the id and not the item: a Refresh frees the items, while the id still finds
    // the row in the table and on the server.
    return label->GetID();
  }

  // Fixed, not random, because parallel runs share this user. For that reason TearDown leaves his
  // granted right in place.
  const QString User = QStringLiteral("de000000-0000-4000-8000-0000000000c7");
  // The application holds a pointer to this object, so a test can change CgeEdit midway and the
  // change is seen without registering the service again.
  TkvUserAccess Access;
  QString Tag;
  QString SecondInterface;
  std::unique_ptr<TkvConnection> FConnection;
  // Declared after FConnection, so that even plain member destruction would release the catalogue
  // before its connection.
  std::unique_ptr<TkvGraphicCatalog> Catalog;

private:
  QString FSavedUser;
  TkvUserAccess* FSavedAccess = nullptr;
};

// Every node as the path of names from its root; pseudo nodes start with "*".
QStringList Paths(TkvCgeLabelLinkTable* tree) {
  QStringList paths;
  for (int i = 0; i < tree->GetCount(); ++i) {
    QStringList path;
    // Climbs from the node to its root and prepends each name, so C under B under A reads "A/B/C".
    // A label that occurs twice in the tree gives two different paths.
    for (TkvCgeLabelLink* link = tree->Link(i); link; link = link->ParentLink) path.prepend(link->GetDisplayName());
    paths << (tree->Link(i)->IsPseudo ? QStringLiteral("*") : QString()) + path.join(QLatin1Char('/'));
  }
  return paths;
}

// An interface read from a literal row, its label table and tree from literal rows.
TkvCgeInterface* LiteralInterface(TkvGraphicCatalog* catalog, const QString& labels, const QString& links) {
  // Replaces the selects before anything is opened, so the tree logic runs on rows written in the
  // test and not on what the schema happens to hold. The result belongs to the catalog's interface
  // table, so the catalog must outlive it.
  TkvCgeInterfaceTable* interfaces = catalog->InterfaceTable();
  interfaces->GetSQL()->SetSelect(
      QStringLiteral("SELECT * FROM (VALUES ('i1', 'Литеральный', 1.0)) AS t (id, description, sort);"));
  interfaces->Open(false);
  TkvCgeInterface* owner = interfaces->Interface(0);
  // Only the selects of the label table and the tree are set here; the caller opens the tree, and
  // can so check the opening itself for exceptions.
  owner->LabelTable()->GetSQL()->SetSelect(
      QStringLiteral("SELECT * FROM (VALUES %1) AS t (id, name, sort);").arg(labels));
  // VALUES with no rows is a syntax error in SQL. An empty list therefore becomes a select with
  // the same two columns and a false condition.
  owner->LabelLinkTable()->GetSQL()->SetSelect(
      links.isEmpty() ? QStringLiteral("SELECT NULL AS id_label_from, NULL AS id_label_to WHERE false;")
                      : QStringLiteral("SELECT * FROM (VALUES %1) AS t (id_label_from, id_label_to);").arg(links));
  return owner;
}

TEST_F(GraphicCatalog, TreeLoadsLevelByLevelAndStopsAtCyclesAndCrcTwins) {
  // the two ids share their CRC-32: only the id text tells them apart
  ASSERT_EQ(StringCRC32(QStringLiteral("bnt25yq5tz")), StringCRC32(QStringLiteral("7ogpzv9f0a")));
  // The labels are the same in every case, and only the links differ. A label without a path from
  // a top-level row stays out of the expected list, as X does in each case.
  const QString labels = QStringLiteral(
      "('a', 'A', 1.0), ('b', 'B', 2.0), ('c', 'C', 3.0), ('x', 'X', 4.0), ('y', 'Y', 5.0), "
      "('bnt25yq5tz', 'K', 6.0), ('o', 'O', 7.0)");
  // Rows pairs a parent id with a label id, where a NULL parent means the top level. Paths is the
  // expected content in table order, so the order of the nodes is tested as well.
  struct Case {
    const char* What;
    bool Editor;
    QString Rows;  // parent, label
    QStringList Paths;
  };
  const QStringList pseudo = {QStringLiteral("*Показать всё"), QStringLiteral("*Без метки")};
  // In the two-parent case A/C comes before A/B/C, since a whole level is finished before the next
  // begins. In the cycle case C/A/B is the end: B's child A already stands on that path. In the
  // last case K has the CRC of the missing parent, and a match by CRC alone would wrongly add K/O.
  const Case cases[] = {
      {"no rows, editing user", true, QString(), pseudo},
      {"no rows, browsing user", false, QString(), {}},
      {"a label under two parents repeats its subtree",
       false,
       "(NULL, 'a'), ('a', 'b'), ('b', 'c'), ('a', 'c')",
       {"A", "A/B", "A/C", "A/B/C"}},
      {"a row whose parent is never reached", false, "(NULL, 'a'), ('x', 'y')", {"A"}},
      {"A under B under A", false, "(NULL, 'c'), ('c', 'a'), ('a', 'b'), ('b', 'a')", {"C", "C/A", "C/A/B"}},
      {"a self link", false, "(NULL, 'a'), ('a', 'a')", {"A"}},
      {"ids with one CRC", false, "(NULL, 'bnt25yq5tz'), ('7ogpzv9f0a', 'o')", {"K"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Access.CgeEdit = c.Editor;
    // A new catalogue for each case, so that no node or replaced select carries over from the one
    // before.
    TkvGraphicCatalog catalog;
    catalog.SetConnection(FConnection.get());
    TkvCgeLabelLinkTable* tree = LiteralInterface(&catalog, labels, c.Rows)->LabelLinkTable();
    ASSERT_NO_THROW(tree->Open(false));
    EXPECT_EQ(Paths(tree), c.Paths);
    // For an editing user the "show all" node is at index 0 and nowhere else; "Без метки" at index
    // 1 is a pseudo node without ShowAll. For a browsing user no node may qualify.
    for (int i = 0; i < tree->GetCount(); ++i)
      EXPECT_EQ(tree->Link(i)->IsPseudo && tree->Link(i)->ShowAll, i == 0 && c.Editor) << i;
  }
}

// A link from parent to child closes a cycle when the child is the parent itself or stands above
// any occurrence of it. A label can occur several times, so looking at its first node is not
// enough.
TEST_F(GraphicCatalog, CycleTestWalksEveryOccurrenceOfTheParent) {
  // B under A and under X; C under B: C occurs twice
  TkvCgeInterface* owner =
      LiteralInterface(Catalog.get(), "('a', 'A', 1.0), ('b', 'B', 2.0), ('c', 'C', 3.0), ('x', 'X', 4.0)",
                       "(NULL, 'a'), (NULL, 'x'), ('a', 'b'), ('x', 'b'), ('b', 'c')");
  // The open tree holds C as A/B/C and as X/B/C. Putting C above X is a cycle solely because of
  // the second path, so a search that stopped at the first C would miss it.
  TkvCgeLabelLinkTable* tree = owner->LabelLinkTable();
  tree->Open(false);
  const auto label = [&](const char* id) {
    return static_cast<TkvCgeLabel*>(owner->LabelTable()->FindByID(QString::fromLatin1(id)));
  };
  struct Case {
    const char* Parent;
    const char* Child;
    bool Cycles;
  } const cases[] = {
      {"a", "a", true},  {"b", "a", true},  {"c", "a", true},  {"c", "x", true},  // x is above the second C
      {"a", "b", false}, {"a", "c", false}, {"x", "a", false}, {"c", nullptr, false},
  };
  // The false cases matter too: A above C only repeats an existing direction, X and A are
  // unrelated, and a null child can close nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Parent) + " above " + (c.Child ? c.Child : "none"));
    EXPECT_EQ(LabelLinkCycles(tree, label(c.Parent), c.Child ? label(c.Child) : nullptr), c.Cycles);
  }
}

// The interface's id becomes part of the selects of its three tables. Each crafted id tries
// another way out of a literal: a plain quote, a quote after a backslash, and a dollar quote.
TEST_F(GraphicCatalog, CraftedInterfaceIdsEnterSqlAsOneLiteral) {
  // pasted as text, each id would close the literal and set the probe
  const auto probe = [&] {
    // SET lasts for the session, so the probe must ask over the same connection that the tables
    // use. The second argument of current_setting yields NULL for an unknown setting where an
    // error would otherwise arise, and coalesce makes that an empty string.
    TkvQuery query(nullptr, FConnection.get());
    query.ExecSQL(QStringLiteral("SELECT coalesce(current_setting('var.cge_probe', true), '') AS v;"));
    return query.GetString(QStringLiteral("v"));
  };
  for (const QString& id :
       {QStringLiteral("x'; SET var.cge_probe = 'hit"), QStringLiteral("x\\'; SET var.cge_probe = 'hit"),
        QStringLiteral("$$; SET var.cge_probe = 'hit'; --")}) {
    SCOPED_TRACE(id.toStdString());
    TkvGraphicCatalog catalog;
    catalog.SetConnection(FConnection.get());
    TkvCgeInterfaceTable* interfaces = catalog.InterfaceTable();
    // Here the id is quoted on purpose, so that it arrives in the interface row unchanged. The
    // check of GetID below confirms this; otherwise the tables would be tested with a harmless id.
    interfaces->GetSQL()->SetSelect(
        QStringLiteral("SELECT %1 AS id, 'Чужой' AS description, 1.0 AS sort;").arg(QuoteSQLString(id)));
    interfaces->Open(false);
    TkvCgeInterface* owner = interfaces->Interface(0);
    ASSERT_EQ(owner->GetID(), id);
    for (TkvTable* table :
         std::initializer_list<TkvTable*>{owner->LabelTable(), owner->LabelLinkTable(), owner->FileLinkTable()}) {
      // the id is a value: the views find nothing, a uuid column refuses it as a value
      try {
        table->Open(false);
        // The tree shows its two pseudo nodes because the fixture's user may edit; the other two
        // tables have no rows for such an id.
        EXPECT_EQ(table->GetCount(), owner->LabelLinkTable() == table ? 2 : 0);
      } catch (const Exception& e) {
        // This refusal also proves the point: the server tried to read the whole text as a uuid,
        // so it had reached it as a value.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("invalid input syntax for type uuid")))
            << e.Message().toStdString();
      }
      EXPECT_EQ(probe(), QString()) << table->GetSQL()->Select().toStdString();
    }
  }
}

// Run for two interfaces because with one alone a fixed interface id in the insert would go
// unnoticed.
TEST_F(GraphicCatalog, LabelsStayInTheInterfaceTheyWereMadeIn) {
  for (const QString& id : {MainInterface, SecondInterface}) {
    SCOPED_TRACE(id.toStdString());
    TkvCgeInterface* owner = Interface(id);
    ASSERT_NE(owner, nullptr);
    const QString label = AddLabel(owner, QStringLiteral("Метка"));
    // The reload frees the item that AddLabel posted, so the label is looked up again by its id.
    // It is found only if the select for this interface returns it.
    owner->LabelTable()->Refresh();
    ASSERT_NE(owner->LabelTable()->FindByID(label), nullptr) << "the new label vanished after the reload";
    EXPECT_EQ(Q("SELECT id_interface FROM sh_cge.tbl_labels WHERE id = '" + label + "'"), id);
    // a stored label keeps its interface on update
    auto* stored = static_cast<TkvCgeLabel*>(owner->LabelTable()->FindByID(label));
    stored->SetName(T(QStringLiteral("Метка 2")));
    stored->Post();
    EXPECT_EQ(Q("SELECT id_interface || ' ' || name FROM sh_cge.tbl_labels WHERE id = '" + label + "'"),
              id + QStringLiteral(" ") + T(QStringLiteral("Метка 2")));
  }
}

// PendingLabel names the label a new file is to be filed under when it is posted. The test follows
// one file through insert, update and delete, and counts its link rows on the server after each.
TEST_F(GraphicCatalog, NewFileIsFiledUnderThePendingLabelOnlyOnInsert) {
  TkvCgeInterface* owner = Interface(SecondInterface);
  ASSERT_NE(owner, nullptr);
  const QString labelID = AddLabel(owner, QStringLiteral("Папка"));
  auto* label = static_cast<TkvCgeLabel*>(owner->LabelTable()->FindByID(labelID));
  ASSERT_NE(label, nullptr);
  TkvGraphicFileTable* files = Catalog->FileTable();
  // a zero byte, a quote, a backslash and a dollar quote must all come back
  const QByteArray data = QByteArrayLiteral("draw\0ing'\\$$");
  auto* file = static_cast<TkvGraphicFile*>(files->AddItem(false, nullptr));
  file->SetName(T(QStringLiteral("Файл")));
  file->SetDescription(QStringLiteral("O'Brien"));
  QBuffer source;
  source.setData(data);
  // The buffer has to be open for reading before SetBin takes the drawing from it.
  source.open(QIODevice::ReadOnly);
  file->SetBin(&source);
  file->PendingLabel = label;
  file->Post();
  // The id is asked of the server by the tagged name, which is unique to this test, so the checks
  // that follow do not depend on the posted item.
  const QString fileID = Q("SELECT id FROM sh_cge.tbl_cge WHERE name = '" + T(QStringLiteral("Файл")) + "'");
  // Deleted rows stay in the table with oper_type 3, so the count of live links has to leave them
  // out.
  const QString linked =
      QStringLiteral("SELECT count(*) FROM sh_cge.tbl_label_to_cge WHERE oper_type <> 3 AND id_cge = '") + fileID +
      "' AND id_label = '" + labelID + "' AND id_interface = '" + SecondInterface + "'";
  EXPECT_EQ(Q(linked), "1");

  // the reloaded file: the same bytes, the link resolves both ways, an update files nothing again
  auto* stored = static_cast<TkvGraphicFile*>(files->FindByID(fileID));
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(stored->Bin(), nullptr);
  EXPECT_EQ(stored->Bin()->data(), data);
  EXPECT_EQ(stored->Description, QStringLiteral("O'Brien"));
  TkvCgeFileLabelLinkTable* links = owner->FileLinkTable();
  EXPECT_TRUE(FileLabelLinkExists(links, label, stored));
  EXPECT_TRUE(FileHasLabel(links, stored));
  // Set again on purpose: the next Post is an update, and even with a pending label it must not
  // file the file a second time.
  stored->PendingLabel = label;
  stored->SetDescription(QStringLiteral("другое"));
  stored->Post();
  EXPECT_EQ(Q(linked), "1");
  // Counts marked rows as well, so removing the link and making it anew would show up here as 2
  // although the live count stayed 1.
  EXPECT_EQ(Q("SELECT count(*) FROM sh_cge.tbl_label_to_cge WHERE id_cge = '" + fileID + "'"), "1");

  // deleting the file marks it and its links
  stored = static_cast<TkvGraphicFile*>(files->FindByID(fileID));
  ASSERT_TRUE(files->DeleteItem(stored, false));
  EXPECT_EQ(Q("SELECT oper_type FROM sh_cge.tbl_cge WHERE id = '" + fileID + "'"), "3");
  EXPECT_EQ(Q(linked), "0");
  EXPECT_EQ(files->FindByID(fileID), nullptr);
}

TEST_F(GraphicCatalog, LinksForgetDestroyedLabelsAndFilesAndResolveAgain) {
  // The rows must exist before Interface() triggers the first load, or the file and its link would
  // be missing from the tables.
  const kvtest::CgeRows rows = kvtest::MakeCgeRows([this](const std::string& sql) { return Scalar(sql); }, Tag,
                                                   MainInterface, QByteArrayLiteral("drawing"));
  TkvCgeInterface* owner = Interface(MainInterface);
  ASSERT_NE(owner, nullptr);
  TkvCgeFileLabelLinkTable* links = owner->FileLinkTable();
  links->Open(false);
  TkvCgeFileLabelLink* link = nullptr;
  // The main interface may hold rows of other origin, so the link is searched for by the file's id
  // and not taken by position.
  for (int i = 0; i < links->GetCount() && !link; ++i)
    if (links->Link(i)->FileID() == rows.File.value(QStringLiteral("Выход"))) link = links->Link(i);
  ASSERT_NE(link, nullptr) << "the file is not filed";
  TkvCgeLabel* label = link->GetLabel();
  TkvGraphicFile* file = link->GetFile();
  ASSERT_TRUE(label && file);
  EXPECT_EQ(link->GetDisplayName(), T(QStringLiteral("Эвакуационные")));
  // both targets are freed by their reloads: the link must neither keep nor touch them
  owner->LabelTable()->Refresh();
  Catalog->FileTable()->Refresh();
  TkvCgeLabel* again = link->GetLabel();
  TkvGraphicFile* fileAgain = link->GetFile();
  ASSERT_TRUE(again && fileAgain);
  // Ids are compared, not pointers: a new object may get the address of the freed one, so equal or
  // different addresses would prove nothing.
  EXPECT_EQ(again->GetID(), link->LabelID());
  EXPECT_EQ(fileAgain->GetID(), link->FileID());
  // Exactly one entry: none would mean that the link did not register with the new label, and two
  // that resolving it registered it twice.
  EXPECT_EQ(std::count(again->Links.begin(), again->Links.end(), link), 1);
  EXPECT_EQ(std::count(fileAgain->Links.begin(), fileAgain->Links.end(), link), 1);
  // a link that goes leaves its targets' lists
  links->Close();
  // By now link points to a destroyed object. It is used only as an address to search for and must
  // not be dereferenced.
  EXPECT_EQ(std::count(again->Links.begin(), again->Links.end(), link), 0);
  // MakeCgeRows files this drawing under a single label, so with that link gone the list has to be
  // empty.
  EXPECT_TRUE(fileAgain->Links.empty());
}

TEST_F(GraphicCatalog, TreeEditsReachTheServerAndPseudoNodesNever) {
  TkvCgeInterface* owner = Interface(SecondInterface);
  ASSERT_NE(owner, nullptr);
  const QString parentID = AddLabel(owner, QStringLiteral("Родитель"));
  const QString childID = AddLabel(owner, QStringLiteral("Ребёнок"));
  TkvCgeLabelLinkTable* tree = owner->LabelLinkTable();
  tree->Open(false);
  // Nodes 0 and 1 are used by index below, so the test stops here if the pseudo nodes are missing.
  ASSERT_GE(tree->GetCount(), 2);
  ASSERT_TRUE(tree->Link(0)->IsPseudo);
  {
    kvtest::StatementLog log;
    // Deleting a pseudo node reports success, yet no statement may call one of the schema's
    // functions, through which changes are written.
    EXPECT_TRUE(tree->DeleteItem(tree->Link(1), false));
    for (const QString& sql : log.Sql) EXPECT_FALSE(sql.contains(QStringLiteral("sh_cge.fn_"))) << sql.toStdString();
  }
  auto* link = static_cast<TkvCgeLabelLink*>(tree->AddItem(false, nullptr));
  link->SetParentLabel(static_cast<TkvCgeLabel*>(owner->LabelTable()->FindByID(parentID)));
  link->SetLabel(static_cast<TkvCgeLabel*>(owner->LabelTable()->FindByID(childID)));
  link->Post();
  // Reads the tree back from the server, so the paths show what was stored and not what the posted
  // item holds.
  tree->Refresh();
  QStringList paths = Paths(tree);
  EXPECT_TRUE(paths.contains(T(QStringLiteral("Родитель")) + "/" + T(QStringLiteral("Ребёнок"))))
      << paths.join(", ").toStdString();
  EXPECT_FALSE(paths.contains(T(QStringLiteral("Ребёнок"))));  // it left the top level
  // the reverse link is refused by the server too
  link = static_cast<TkvCgeLabelLink*>(tree->AddItem(false, nullptr));
  link->SetParentLabel(static_cast<TkvCgeLabel*>(owner->LabelTable()->FindByID(childID)));
  link->SetLabel(static_cast<TkvCgeLabel*>(owner->LabelTable()->FindByID(parentID)));
  // Родитель already stands above Ребёнок, so this link would close a loop of two.
  EXPECT_THROW(link->Post(), std::exception);
  // Drops the refused item and brings the tree back to the stored state before a node is picked
  // for deletion.
  tree->Refresh();
  // deleting the stored node marks its row
  for (int i = 0; i < tree->GetCount(); ++i)
    if (tree->Link(i)->GetID() == childID) {
      // The node is recognised by its label's id. The loop ends right after the deletion because
      // the table it indexes has changed.
      EXPECT_TRUE(tree->DeleteItem(tree->Link(i), false));
      break;
    }
  // Counts live placements under any parent, the top level included, so the deletion must not
  // leave the label placed elsewhere.
  EXPECT_EQ(
      Q("SELECT count(*) FROM sh_cge.tbl_label_to_label WHERE oper_type <> 3 AND id_label_to = '" + childID + "'"),
      "0");
}

TEST_F(GraphicCatalog, FailedLoadLeavesTheCatalogueClosed) {
  // Only the file table's select is broken. The interface table could open by itself, so finding
  // it closed below shows that a failed Load leaves nothing half open.
  Catalog->FileTable()->GetSQL()->SetSelect(QStringLiteral("SELECT * FROM sh_cge.no_such_view;"));
  EXPECT_THROW(Catalog->Load(), std::exception);
  EXPECT_FALSE(Catalog->Loaded());
  EXPECT_FALSE(Catalog->InterfaceTable()->GetActive());
  EXPECT_FALSE(Catalog->FileTable()->GetActive());
}

// The catalogue is changed only by the session's bound user holding FF_CGE_EDIT, whatever
// user the call names: files, labels, the label tree and the filing alike.
TEST_F(GraphicCatalog, EveryChangeNeedsTheEditRightOfTheSessionsUser) {
  // %1 the acting user, %2 a name of this case, %3 a fresh label, %4 a fresh file, %5 the interface
  const struct {
    // The label of the case for the trace; call is the change as a client sends it, and count
    // tells from the tables whether it took effect. For the deletion it counts rows marked 3, for
    // the others rows not so marked.
    const char* what;
    const char* call;
    const char* count;
  } writes[] = {
      {"file", "SELECT sh_cge.fn_kv_cge_i('%1', '127.0.0.1', 1, NULL, '%2', NULL)",
       "SELECT count(*) FROM sh_cge.tbl_cge WHERE name = '%2' AND oper_type <> 3"},
      {"file deleted", "SELECT sh_cge.fn_kv_cge_d('%1', '127.0.0.1', '%4')",
       "SELECT count(*) FROM sh_cge.tbl_cge WHERE id = '%4' AND oper_type = 3"},
      {"label", "SELECT sh_cge.fn_kv_labels_i('%1', '127.0.0.1', '%2', '%5', 1)",
       "SELECT count(*) FROM sh_cge.tbl_labels WHERE name = '%2' AND oper_type <> 3"},
      {"label at the top", "SELECT sh_cge.fn_kv_label_to_label_iud('%1', '127.0.0.1', NULL, NULL, NULL, '%3', '%5')",
       "SELECT count(*) FROM sh_cge.tbl_label_to_label WHERE id_label_to = '%3' AND oper_type <> 3"},
      {"file filed", "SELECT sh_cge.fn_kv_label_to_cge_i('%1', '127.0.0.1', '%3', '%4', '%5')",
       "SELECT count(*) FROM sh_cge.tbl_label_to_cge WHERE id_label = '%3' AND id_cge = '%4' AND oper_type <> 3"},
  };
  using kvtest::TRightSession;
  QStringList users;
  // Numbers the passes, five writes by three sessions, so each of the fifteen has its own name and
  // no count picks up a row from an earlier pass.
  int n = 0;
  for (const auto& write : writes)
    for (TRightSession kind :
         {TRightSession::Unbound, TRightSession::WithoutTheRight, TRightSession::WithTheRight}) {
      SCOPED_TRACE(std::string(write.what) + ", session " + std::to_string(static_cast<int>(kind)));
      const QString name = T(QStringLiteral("право %1").arg(++n));
      // The label and file are made directly, so they exist whatever the user may do. Their
      // suffixes keep them from matching a count that looks for the bare name.
      const QString label = Q(QStringLiteral("INSERT INTO sh_cge.tbl_labels (name, id_interface) VALUES ('%1 м', '%2') "
                                             "RETURNING id")
                                  .arg(name, MainInterface));
      const QString file = Q(QStringLiteral("INSERT INTO sh_cge.tbl_cge (name) VALUES ('%1 ф') RETURNING id").arg(name));
      // A new user for each pass starts without rights, so the single row inserted below decides
      // the outcome, and the shared fixture user is not touched.
      const QString user = QUuid::createUuid().toString(QUuid::WithoutBraces);
      users << user;
      // unbound: he holds the right but never logged in; without it: the browser's key only
      Q(QStringLiteral("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) VALUES ('%1', '%2') RETURNING 1")
            .arg(user, kind == TRightSession::WithoutTheRight ? QStringLiteral("FF_GRAPHIC_CATALOG")
                                                              : QStringLiteral("FF_CGE_EDIT")));
      // Replaces markers by their number because most texts use only some of them. Chained arg()
      // calls fill the lowest marker left, so in the "file deleted" call, which has %1 and %4, the
      // second value would land in %4 and be the name, not the file.
      const auto fill = [&](const char* text) {
        return QString::fromUtf8(text)
            .replace(QLatin1String("%1"), user)
            .replace(QLatin1String("%2"), name)
            .replace(QLatin1String("%3"), label)
            .replace(QLatin1String("%4"), file)
            .replace(QLatin1String("%5"), MainInterface);
      };
      // The binding to a user belongs to a session, so each pass opens its own and inherits
      // nothing from the pass before.
      kvtest::TClientSession client(FParams);
      ASSERT_TRUE(client.Ok());
      client.ActAs(user.toStdString(), kind != TRightSession::Unbound);
      // Kept in a variable so that the call has finished before the count is taken. As two
      // arguments of one function call, their order would be unspecified.
      const std::string answer = client.Exec(fill(write.call).toStdString());
      kvtest::ExpectRightVerdict(kind, answer, Q(fill(write.count)).toStdString(), "CGE_EDIT_DENIED");
    }
  // Joining with "', '" inside the outer quotes gives a list such as 'u1', 'u2'. These grants
  // carry no tag, so DropCgeRows would not remove them.
  Q(QStringLiteral("DELETE FROM sh_admin.tbl_af_user_ff_access WHERE id_user IN ('%1') RETURNING 1")
        .arg(users.join(QStringLiteral("', '"))));
}

}  // namespace
