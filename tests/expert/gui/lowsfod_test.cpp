// The legislation library opened through its maker against the stand-in: a label tree
// whose rows come children-first, with a label under two links, an orphan and a
// two-label cycle; the documents of a label; their download through the web stand-in
// with names that are not address-safe.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTabWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrlQuery>
#include <QUuid>

#include "core/kv_application.h"
#include "db/kv_table.h"
#include "expert/gui/kv_fr_lowsfodlist.h"
#include "expert/gui/kv_fr_lowsfodlistedit.h"
#include "expert/gui/kv_fr_lowsfodpage.h"
#include "expert/kv_sfodcommons.h"
#include "kbgui_fixture.h"
#include "shell/mainwindow/kv_f_main.h"
#include "shell/plugin/kv_framefactory.h"
#include "shell/mainwindow/kv_mainmenu.h"
#include "support/kv_test_download.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_f_dbdialog.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tree.h"

namespace lowsfod_test {

// Shared by the tests below: it writes labels, links and documents straight into the database,
// then drives the page through real mouse clicks. Row ids start with FPrefix, which is new for
// each test, so rows already in the tables are neither matched by the checks nor removed at the
// end.
class LowSfodTest : public kbguitest::KbGuiTest {
protected:
  // The base SetUp may skip or fail the test. Returning then leaves FPrefix empty, and TearDown
  // relies on that to know that nothing was written.
  void SetUp() override {
    kbguitest::KbGuiTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Id128 gives 32 hex digits without braces or hyphens, and ten of them are kept, so the prefix
    // has 19 characters. None of them needs escaping in SQL, and none is a LIKE wildcard.
    FPrefix = QStringLiteral("lowsfod-%1-").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
  }
  void TearDown() override {
    // With an empty prefix the patterns below would become LIKE '%' and delete every row of the
    // tables, so this guard must stay.
    if (!FPrefix.isEmpty()) {
      // Only %1 is a placeholder; the last percent sign stays as the wildcard, giving a pattern
      // such as 'lowsfod-0123456789-%'.
      Q(QStringLiteral("DELETE FROM sh_sfod.tbl_kv_fod WHERE id LIKE '%1%' RETURNING 1").arg(FPrefix));
      Q(QStringLiteral("DELETE FROM sh_sfod.tbl_kv_fod_label WHERE id_label LIKE '%1%' RETURNING 1").arg(FPrefix));
      Q(QStringLiteral("DELETE FROM sh_sfod.tbl_kv_label WHERE id_label LIKE '%1%' RETURNING 1").arg(FPrefix));
      // Reports are keyed by file name, not by Id(), so a file name given to Document must itself
      // begin with FPrefix to be removed here.
      Q(QStringLiteral("DELETE FROM sh_web.tbl_reports WHERE id LIKE '%1%' RETURNING 1").arg(FPrefix));
    }
    // The page goes first, while whatever the base fixture set up for it still stands.
    FTab.reset();
    kbguitest::KbGuiTest::TearDown();
  }
  QString Id(const QString& name) const { return FPrefix + name; }
  // Inserts one label with short ids expanded by Id(). An empty parent is written as a bare NULL,
  // which makes a top label; another is quoted. The parent's row need not exist yet, or at all,
  // which lets a test insert children first or name a missing parent.
  void Label(const QString& id, const QString& parent, const QString& name, int sort) {
    Q(QStringLiteral("INSERT INTO sh_sfod.tbl_kv_label (id_label, id_interface, id_parent, name, sort_order) "
                     "VALUES ('%1', '%2', %3, '%4', %5) RETURNING 1")
          .arg(Id(id), kvSfodId, parent.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + Id(parent) + QLatin1Char('\''),
               FPrefix + name)
          .arg(sort));
  }
  // Gives a label a second place in the tree: from is the additional parent and to the child, so
  // Link(d, b) adds the node d/b beside the one that b has through its own id_parent.
  void Link(const QString& from, const QString& to, int sort) {
    Q(QStringLiteral("INSERT INTO sh_sfod.tbl_kv_label_link (id_label_from, id_label_to, sort_order) "
                     "VALUES ('%1', '%2', %3) RETURNING 1")
          .arg(Id(from), Id(to))
          .arg(sort));
  }
  // A document under the label, its file served by the web stand-in.
  void Document(const QString& id, const QString& label, const QString& name, const QString& file,
                const QString& format) {
    // The four strings are filled in by one arg call, so a percent sign inside a file name is not
    // taken for a placeholder. The $f$ quoting lets the name hold any character that a plain
    // literal would need escaped.
    Q(QStringLiteral("INSERT INTO sh_sfod.tbl_kv_fod (id, id_sfod, name, description, filename_on_disc) "
                     "VALUES ('%1', '%2', '%3', 'Описание %3', $f$%4$f$) RETURNING 1")
          .arg(Id(id), kvSfodId, name, file));
    Q(QStringLiteral("INSERT INTO sh_sfod.tbl_kv_fod_label (id_fod, id_label) VALUES ('%1', '%2') RETURNING 1")
          .arg(Id(id), Id(label)));
    // The report's id equals the document's filename_on_disc; this is the key by which the web
    // side finds the content.
    Q(QStringLiteral("INSERT INTO sh_web.tbl_reports (id, fmt, name, content) VALUES "
                     "($f$%1$f$, '%2', 'документ', convert_to('содержимое %3', 'UTF8')) RETURNING 1")
          .arg(file, format, name));
  }
  // The page made by the menu's maker in a shown tab.
  TFr_kv_LowSfod* Open() {
    // FTab owns the page for the rest of the test. It is shown because the later clicks need
    // widgets with a real layout. The cast gives null when the maker returns nothing or another
    // class, so callers assert the result before using it.
    FTab = std::make_unique<QWidget>();
    FTab->resize(1000, 560);
    QWidget* frame = TkvFrameFactory::Instance().Make(QStringLiteral("FF_LOW_SFOD"), FTab.get(), QStringLiteral("Нормативные документы"));
    FTab->show();
    return qobject_cast<TFr_kv_LowSfod*>(frame);
  }
  // Every node of the label, as paths of label ids from the top.
  static void Collect(const QModelIndex& parent, const QAbstractItemModel* model, const QString& path,
                      QMap<QString, QStringList>& found) {
    // Walks depth first and appends one path for each node, so a label shown twice ends with two
    // entries, in the order the tree shows them. For b under a and d that is "/a/b", "/d/b", with
    // each id prefixed.
    for (int r = 0; r < model->rowCount(parent); ++r) {
      const QModelIndex index = model->index(r, 0, parent);
      const QString id = TFr_kv_LowSfod::NodeLabelId(index);
      const QString here = path + QLatin1Char('/') + id;
      found[id] << here;
      Collect(index, model, here, found);
    }
  }
  // Follows short ids down from the top, for example "a/b/c", taking the first matching row at
  // each level. A step that is not found gives an invalid index, as does an empty path, so callers
  // can test the result with isValid.
  QModelIndex Node(QTreeView* tree, const QString& path) const {
    QModelIndex index;
    for (const QString& id : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
      const QAbstractItemModel* model = tree->model();
      QModelIndex next;
      for (int r = 0; r < model->rowCount(index) && !next.isValid(); ++r)
        if (TFr_kv_LowSfod::NodeLabelId(model->index(r, 0, index)) == Id(id)) next = model->index(r, 0, index);
      if (!next.isValid()) return {};
      index = next;
    }
    return index;
  }
  // Scrolling comes first because visualRect gives a usable rectangle only for a row that is laid
  // out. That rectangle is in viewport coordinates, so the click is sent to the viewport and not
  // to the tree itself.
  static void Click(QTreeView* tree, const QModelIndex& index) {
    tree->scrollTo(index);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
  }

  // Empty until SetUp has passed; TearDown deletes nothing while it is.
  QString FPrefix;
  // Holds the page made by Open; stays null in a test that opens the page through the main window.
  std::unique_ptr<QWidget> FTab;
};

// Rows come children-first; a label under two links gets two nodes, its children under
// the first; an orphan and a two-label cycle are left out and the loading ends.
TEST_F(LowSfodTest, TreeIsBuiltWhateverTheRowOrder) {
  // The sort numbers rise in the order of insertion, from -40 to -10, so c comes before its parent
  // b, and b before a, whether rows are read by sort_order or as they were written.
  Label(QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("Пожарная безопасность"), -40);
  Label(QStringLiteral("orphan"), QStringLiteral("missing"), QStringLiteral("Сирота"), -35);
  // x and y name each other as parent, so neither can be reached from a top label. A loader that
  // waited for every row to find its parent would never finish here.
  Label(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Цикл X"), -33);
  Label(QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("Цикл Y"), -32);
  Label(QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("Своды правил"), -30);
  Label(QStringLiteral("a"), QString(), QStringLiteral("Нормативы"), -20);
  Label(QStringLiteral("d"), QString(), QStringLiteral("Законы"), -10);
  // b already hangs under a through id_parent; this link asks for a second node under d.
  Link(QStringLiteral("d"), QStringLiteral("b"), -5);

  TFr_kv_LowSfod* page = Open();
  ASSERT_NE(page, nullptr);
  QTreeView* tree = page->LowSfodTree->TreeControl();
  // The map may also hold labels that were in the database before, so the checks look up the
  // test's own ids and never compare the whole map.
  QMap<QString, QStringList> found;
  Collect(QModelIndex(), tree->model(), QString(), found);
  const QString a = Id(QStringLiteral("a")), b = Id(QStringLiteral("b")), c = Id(QStringLiteral("c")),
                d = Id(QStringLiteral("d"));
  EXPECT_EQ(found.value(a), QStringList{QLatin1Char('/') + a});
  // List comparison respects order: the node under a must come before the one under d, matching
  // their sort numbers -20 and -10.
  EXPECT_EQ(found.value(b), (QStringList{QStringLiteral("/%1/%2").arg(a, b), QStringLiteral("/%1/%2").arg(d, b)}));
  // c has one path only. The second node of b, under d, carries no children, so "/d/b/c" must not
  // appear.
  EXPECT_EQ(found.value(c), QStringList{QStringLiteral("/%1/%2/%3").arg(a, b, c)});
  for (const char* left : {"orphan", "x", "y"})
    EXPECT_FALSE(found.contains(Id(QString::fromLatin1(left)))) << left;
  const QModelIndex node = Node(tree, QStringLiteral("a/b/c"));
  ASSERT_TRUE(node.isValid());
  EXPECT_EQ(node.data().toString(), FPrefix + QStringLiteral("Пожарная безопасность"));
}

// Choosing a label lists its documents; a file name without extension and with ":" is
// fetched as name-with-hyphen ".DOCX", its id encoded; "#", "&", "+", "%" and blanks in
// a name reach the server whole; an empty list downloads nothing.
TEST_F(LowSfodTest, DocumentsOfALabelAreDownloaded) {
  // The stub must be running before its address is handed to the application, since BaseUrl is
  // read on the next lines.
  kvtest::WebStub stub(FParams);
  QString error;
  ASSERT_TRUE(stub.Start(&error)) << error.toStdString();
  KvApplication()->SetServerURL(stub.BaseUrl());
  QTemporaryDir cache;
  // The download folders, the opener and the server address are settings of the whole process. The
  // old values are kept here and put back at the end, so that later tests do not write into the
  // temporary folder.
  const QString oldCache = SetHttpDownloadCacheFolder(cache.path() + QLatin1Char('/'));
  const QString oldOpen = SetHttpDownloadOpenFolder(cache.path() + QStringLiteral("/open/"));
  // This opener only reports success, so no desktop program is started for a downloaded file.
  const TkvFileOpener oldOpener = SetHttpDownloadOpener([](const QString&) { return true; });

  Label(QStringLiteral("a"), QString(), QStringLiteral("Нормативы"), -20);
  Label(QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("Своды правил"), -10);
  // Label e gets no documents and serves the empty case at the end.
  Label(QStringLiteral("e"), QStringLiteral("a"), QStringLiteral("Пусто"), -5);
  const QString plain = FPrefix + QStringLiteral("A:B");
  // Each odd character has a meaning in an address: "#" starts the fragment, "&" parts the query,
  // "+" can be read as a blank and "%" opens an escape. Left unencoded, they would cut or change
  // the name.
  const QString odd = FPrefix + QStringLiteral("x #1&y+z 50%.html");
  Document(QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("Свод правил 1"), plain, QStringLiteral("docx"));
  Document(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("Свод правил 2"), odd, QStringLiteral("html"));

  TFr_kv_LowSfod* page = Open();
  ASSERT_NE(page, nullptr);
  QTreeView* tree = page->LowSfodTree->TreeControl();
  // The label is a child row, so its parent has to be open before it can be clicked.
  tree->expandAll();
  Click(tree, Node(tree, QStringLiteral("a/b")));
  TkvTable* table = page->LowSfodList->GetTable();
  // The count is read right after the click, with no wait, so the list has to be filled while the
  // click is handled. The assertion also guards the two GetItem calls.
  ASSERT_EQ(table->GetCount(), 2);
  auto* first = dynamic_cast<TkvLowSfodListItem*>(table->GetItem(0));
  auto* second = dynamic_cast<TkvLowSfodListItem*>(table->GetItem(1));
  ASSERT_TRUE(first && second);
  // The order of the list is not part of this test; after the swap, first is the document with the
  // plain name.
  if (first->filename_on_disc != plain) std::swap(first, second);
  EXPECT_EQ(first->Name, QStringLiteral("Свод правил 1"));
  EXPECT_EQ(second->filename_on_disc, odd);

  const QString dir = QStringLiteral("/work/briefs/shots-low85");
  // The picture is only for people to look at. If the folder cannot be made it is skipped, and no
  // check depends on it.
  if (QDir().mkpath(dir)) FTab->grab().save(dir + QStringLiteral("/library.png"));

  // Path is the expected last part of the address. "A:B" becomes "A-B.DOCX", while a name that has
  // its extension already is kept as it is.
  struct Case {
    TkvLowSfodListItem* Item;
    QString Path;
  } cases[] = {
      {first, FPrefix + QStringLiteral("A-B.DOCX")},
      {second, FPrefix + QStringLiteral("x #1&y+z 50%.html")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path.toStdString());
    ASSERT_TRUE(page->LowSfodList->SelectItem(c.Item));
    // The catcher has to exist before the click, or the download could start unseen. Each case
    // gets a new one, so no result is carried over from the case before.
    kvtest::TDownloadCatcher downloaded;
    QTest::mouseClick(page->LowSfodList->BtnReport, Qt::LeftButton);
    downloaded.Stop();
    // Strict mode rejects characters that should have been encoded; the default tolerant mode
    // would quietly repair them and hide the mistake.
    const QUrl url(downloaded.Url, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid()) << downloaded.Url.toStdString();
    // A raw "#" in the name would turn the rest of the address into a fragment and lose the id.
    EXPECT_FALSE(url.hasFragment());
    EXPECT_EQ(url.path(QUrl::FullyDecoded), QStringLiteral("/rudoded-war/getreport/") + c.Path);
    // The id keeps the stored name, colon included, although the path shows a hyphen; the report
    // is looked up by the id.
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), c.Item->filename_on_disc);
    EXPECT_EQ(downloaded.State, kvsHttpDownloadLoaded);
  }
  // Building the path must work on a copy: the item still holds "A:B" after its download.
  EXPECT_EQ(cases[0].Item->filename_on_disc, plain);
  EXPECT_TRUE(QUrl(stub.BaseUrl() + QStringLiteral("/rudoded-war/getreport/") +
                   QString::fromLatin1(QUrl::toPercentEncoding(FPrefix + QStringLiteral("A-B.DOCX"))) +
                   QStringLiteral("?id=") + QString::fromLatin1(QUrl::toPercentEncoding(plain)))
                  .isValid());

  // the view shows the document read-only under its own caption
  {
    QString caption, name, description;
    bool readOnly = false;
    // The watcher is set up before the click because the click does not return until the dialog
    // closes. Its function runs while the dialog is open and copies the texts out, since the
    // widgets may be gone afterwards. If it never meets the right dialog, caption stays empty and
    // readOnly false, and the checks below fail.
    kbguitest::ModalWatcher watcher([&](QWidget* modal) {
      auto* dialog = qobject_cast<Tkv_DataBaseDialog*>(modal);
      auto* edit = dialog ? dialog->findChild<TFr_kv_LowSfodListEdit*>() : nullptr;
      // Any other modal window is left alone.
      if (!edit) return;
      caption = dialog->windowTitle();
      name = edit->NameEdit->GetText();
      description = edit->DescriptionMemo->GetText();
      readOnly = edit->NameEdit->GetReadOnly() && edit->DescriptionMemo->GetReadOnly();
      if (QDir().mkpath(dir)) dialog->grab().save(dir + QStringLiteral("/document-view.png"));
      // Closes the dialog from inside; without it the test would hang in the click.
      dialog->done(2);
    });
    ASSERT_TRUE(page->LowSfodList->SelectItem(first));
    QTest::mouseClick(page->LowSfodList->BtnView, Qt::LeftButton);
    EXPECT_EQ(caption, QStringLiteral("Просмотр документа"));
    EXPECT_EQ(name, QStringLiteral("Свод правил 1"));
    EXPECT_EQ(description, QStringLiteral("Описание Свод правил 1"));
    EXPECT_TRUE(readOnly);
  }

  // Refresh reloads the documents of the chosen label
  Q(QStringLiteral("DELETE FROM sh_sfod.tbl_kv_fod WHERE id = '%1' RETURNING 1").arg(Id(QStringLiteral("2"))));
  // The row was removed behind the page's back, so a count of one proves that the list was read
  // from the database again. The item pointers taken earlier are not used after this reload.
  QTest::mouseClick(page->LowSfodList->BtnRefresh, Qt::LeftButton);
  EXPECT_EQ(table->GetCount(), 1);

  // a label without documents: the button does nothing
  Click(tree, Node(tree, QStringLiteral("a/e")));
  EXPECT_EQ(table->GetCount(), 0);
  kvtest::TDownloadCatcher none;
  QTest::mouseClick(page->LowSfodList->BtnReport, Qt::LeftButton);
  // Leaves time for a download that starts late, so that an empty address means none was begun and
  // not that the check came too early.
  QTest::qWait(100);
  none.Stop();
  EXPECT_TRUE(none.Url.isEmpty());

  SetHttpDownloadOpener(oldOpener);
  SetHttpDownloadCacheFolder(oldCache);
  SetHttpDownloadOpenFolder(oldOpen);
  KvApplication()->SetServerURL(QString());
}

// The main window's menu item of the feature key opens the library in a tab of its own,
// its tree loaded; a second click shows the same page again.
TEST_F(LowSfodTest, MenuItemOpensTheLibraryInATab) {
  Label(QStringLiteral("a"), QString(), QStringLiteral("Нормативы"), -20);
  Label(QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("Своды правил"), -10);
  // The form is local to the test, so it is destroyed before TearDown deletes the rows its page
  // was showing.
  auto form = std::make_unique<Tf_kv_MainForm>();
  form->resize(1200, 700);
  Raraduru_menu row;
  row.id = 1;
  row.title = QStringLiteral("Нормативные документы");
  // The same key that Open gives to the frame factory; here it has to travel from the menu row
  // through the click handler.
  row.class_name = QStringLiteral("FF_LOW_SFOD");
  form->Menus().SetRows({row});
  QAction* item = form->AddMenuItem(nullptr, -1, &Tf_kv_MainForm::MenuItemClick, row.title);
  // The action is made after the row was stored, so it is tied to it here. Menus()[0] is valid
  // only once SetRows has run.
  form->Menus()[0].item = item;
  form->show();
  item->trigger();
  QWidget* tab = form->MainTabs->currentWidget();
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(form->MainTabs->tabText(form->MainTabs->currentIndex()), QStringLiteral("Нормативные документы"));
  // The page sits somewhere inside the tab's widget, so it is searched for instead of casting the
  // tab.
  auto* page = tab->findChild<TFr_kv_LowSfod*>();
  ASSERT_NE(page, nullptr);
  QTreeView* tree = page->LowSfodTree->TreeControl();
  EXPECT_TRUE(Node(tree, QStringLiteral("a/b")).isValid());
  tree->expandAll();
  Click(tree, Node(tree, QStringLiteral("a")));
  const QString dir = QStringLiteral("/work/briefs/shots-low85");
  if (QDir().mkpath(dir)) form->grab().save(dir + QStringLiteral("/library-in-main-window.png"));
  // The count is compared with itself around the second click, so the test does not depend on how
  // many tabs the window opens with.
  const int tabs = form->MainTabs->count();
  item->trigger();
  EXPECT_EQ(form->MainTabs->count(), tabs);
  // The same pointer shows that the existing page was brought back, not replaced by a new one in
  // the same tab.
  EXPECT_EQ(form->MainTabs->currentWidget()->findChild<TFr_kv_LowSfod*>(), page);
}

}  // namespace lowsfod_test
