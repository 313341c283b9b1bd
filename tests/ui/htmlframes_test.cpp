// The HTML frames: the data view's empty state (browser hidden, saving off), saving the
// page through the save action, filling a template from the server, and the editor's
// preview tab.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>
#include <unistd.h>

#include "core/kv_application.h"
#include "core/kv_appparams.h"
#include "db/kv_connection.h"
#include "db/kv_dataset.h"
#include "platform/sysutils.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"
#include "ui/kv_fr_htmldataview.h"
#include "ui/kv_fr_htmledit.h"
#include "ui/kv_htmlview.h"

namespace htmlframes_test {

// A file that can't be opened comes back as the marker "<missing>", so a failed open is not
// mistaken for an empty file.
QString ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("<missing>");
  return QString::fromUtf8(f.readAll());
}

// Answers the save dialog with a fixed name and records the folder it was offered.
class SavingView : public TFr_kv_HtmlDataView {
public:
  QString Answer;
  QString OfferedFolder;
  int Asked = 0;

protected:
  // An empty Answer plays the cancelled dialog, because the result is then false. The call is
  // counted and the folder recorded either way, so a test can tell "not asked" from "asked and
  // refused".
  bool AskSaveFileName(const QString& initialFolder, QString& fileName) override {
    ++Asked;
    OfferedFolder = initialFolder;
    fileName = Answer;
    return !Answer.isEmpty();
  }
};

TEST(HtmlDataView, EmptyTextHidesTheBrowserAndDisablesSaving) {
  TFr_kv_HtmlDataView view;
  // One view goes through all the steps, so each step starts from the state the previous one left.
  // Saving depends on the text alone, while visibility depends on the text and the flag together:
  // in step four the text is empty but the flag is off, so the browser stays shown with saving
  // disabled.
  struct Step {
    QString html;
    bool hideWhenEmpty;
    bool empty, browserShown;
  } steps[] = {
      {"", true, true, false},
      {"<p>Отчёт</p>", true, false, true},
      {"", true, true, false},
      {"", false, true, true},
      {"<b>x</b>", false, false, true},
  };
  for (const Step& s : steps) {
    view.SetHideWhenEmpty(s.hideWhenEmpty);
    view.SetHTML(s.html);
    const std::string where = s.html.toStdString() + (s.hideWhenEmpty ? " hide" : " keep");
    EXPECT_EQ(view.IsEmpty(), s.empty) << where;
    // isHidden() is used because the view itself is never shown. isVisible() would be false for
    // the panel in every step.
    EXPECT_EQ(!view.BrowserPanel()->isHidden(), s.browserShown) << where;
    EXPECT_EQ(view.ActSaveHtmlToFile->isEnabled(), !s.empty) << where;
    EXPECT_EQ(view.View()->HTMLText().isEmpty(), s.empty) << where;
  }
  EXPECT_EQ(view.ActSaveHtmlToFile->text(), "Сохранить в файл");
  EXPECT_EQ(view.BtnSave->Action(), view.ActSaveHtmlToFile);
}

TEST(HtmlDataView, SaveActionWritesThePageAndRemembersTheFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TkvAppParams* params = KvApplication()->Params();
  ASSERT_NE(params, nullptr);
  const QString key = QStringLiteral("HtmlView.LastPath");
  // The parameters belong to the application and outlive this test, so the old value is kept here
  // and written back on the last line.
  const QString kept = params->ReadString(key);
  params->WriteString(key, QStringLiteral("/start/here"));

  SavingView view;
  // nothing to save: the dialog is not even asked
  view.ActSaveHtmlToFileExecute(view.ActSaveHtmlToFile);
  EXPECT_EQ(view.Asked, 0);

  view.SetHTML(QStringLiteral("<p id=\"a\">Первый</p>"));
  // Edits the page after it was set, so the two contains() checks below prove that the file holds
  // the current page and not just the text passed to SetHTML.
  view.View()->InsertHTML(QStringLiteral("a"), QStringLiteral("<i>вставка</i>"));
  QDir().mkpath(dir.path() + "/sub");
  view.Answer = dir.path() + "/sub/report.html";
  view.ActSaveHtmlToFile->Execute();
  EXPECT_EQ(view.Asked, 1);
  EXPECT_EQ(view.OfferedFolder, "/start/here");
  EXPECT_TRUE(ReadAll(view.Answer).contains("Первый"));
  EXPECT_TRUE(ReadAll(view.Answer).contains("вставка"));
  // The stored folder moves from "/start/here" to the folder of the chosen file, without the file
  // name.
  EXPECT_EQ(params->ReadString(key), dir.path() + "/sub");

  // cancelled: no file, the folder stays
  view.Answer.clear();
  view.ActSaveHtmlToFile->Execute();
  EXPECT_EQ(params->ReadString(key), dir.path() + "/sub");

  // an empty name writes nothing
  view.SaveToFile(QString());
  // entryList() does not descend into "sub", where report.html was written, so zero here means
  // that nothing landed directly in the temporary folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
  params->WriteString(key, kept);
}

TEST(HTMLEdit, PreviewIsMadeOnFirstShowAndFollowsTheText) {
  TFr_kv_HTMLEdit edit;
  EXPECT_EQ(edit.Tabs->currentIndex(), 0);
  EXPECT_EQ(edit.Tabs->tabText(0), "Текст");
  EXPECT_EQ(edit.Tabs->tabText(1), "Просмотр");
  EXPECT_TRUE(edit.IsEmpty());
  // No preview exists until its tab is opened. Code that calls Preview() before then has to handle
  // null.
  EXPECT_EQ(edit.Preview(), nullptr);

  edit.SetText(QStringLiteral("<h1>Заголовок</h1>"));
  EXPECT_FALSE(edit.IsEmpty());
  edit.Tabs->setCurrentIndex(1);
  ASSERT_NE(edit.Preview(), nullptr);
  EXPECT_EQ(edit.Preview()->parentWidget(), edit.TabHTML);
  EXPECT_EQ(edit.Preview()->HTMLText(), "<h1>Заголовок</h1>");

  TkvHTMLView* preview = edit.Preview();
  edit.Tabs->setCurrentIndex(0);
  // The text changes while the preview tab is in the background. Returning to the tab must refresh
  // the existing preview, which the saved pointer above identifies.
  edit.SetText(QStringLiteral("<p>Другой</p>"));
  edit.Tabs->setCurrentIndex(1);
  EXPECT_EQ(edit.Preview(), preview);  // made once
  EXPECT_EQ(edit.Preview()->HTMLText(), "<p>Другой</p>");

  edit.SetReadOnly(true);
  EXPECT_TRUE(edit.Editor()->isReadOnly());
  EXPECT_EQ(edit.GetText(), "<p>Другой</p>");
}

// ---------------------------------------------------------------- template from the server

class HtmlTemplateTest : public kvtest::DbTest {
protected:
  // The base class may skip the test, and then there is no database to work with, so the return
  // comes before the schema, table and connection are made.
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped()) return;
    FSchema = QString::fromStdString(OwnSchema("kvtest_htmlframes"));
    Scalar("CREATE TABLE " + FSchema.toStdString() + ".t (id int, name text)");
    Scalar("INSERT INTO " + FSchema.toStdString() + ".t VALUES (1, 'Один'), (2, 'Два')");
    // The process id in the name keeps the connections of test runs going on at the same time
    // apart.
    FConnection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-htmlframes-%1").arg(getpid()));
    // The application gets a plain pointer, and FConnection remains the owner. It has to stay
    // alive until TearDown withdraws it.
    KvApplication()->SetConnectionService(FConnection.get());
    // a stand-in builder: "{section}" in the template becomes the rows' names
    SetKvHtmlTemplateFiller([this](const QString& text, const QString& section, TkvDataSet* rows) {
      ++fills;
      QString names;
      // Reading starts at the row the data set already stands on and goes on to the end. With the
      // two rows of the table the result is "Один;Два;".
      for (; !rows->Eof(); rows->Next()) names += rows->GetString("name") + ";";
      QString result = text;
      return result.replace("{" + section + "}", names);
    });
  }
  void TearDown() override {
    // The filler captures this fixture and the application holds a pointer to its connection, so
    // both are withdrawn before the connection is destroyed.
    SetKvHtmlTemplateFiller(nullptr);
    if (KvApplicationIfExists()) KvApplication()->SetConnectionService(nullptr);
    FConnection.reset();
    kvtest::DbTest::TearDown();
  }
  // The condition goes into the query as written: "true" selects both rows and "false" none.
  // Ordering by id fixes the order of the names that the tests compare.
  QString Sql(const QString& where) const {
    return QStringLiteral("SELECT name FROM %1.t WHERE %2 ORDER BY id").arg(FSchema, where);
  }

  QString FSchema;
  std::unique_ptr<TkvConnection> FConnection;
  int fills = 0;
};

TEST_F(HtmlTemplateTest, RowsFillTheSectionNoRowsOrEmptyArgumentsClear) {
  TFr_kv_HtmlDataView view;
  const QString tpl = QStringLiteral("<p>{rows}</p>");
  view.LoadFromTemplate("rows", tpl, Sql("true"));
  EXPECT_FALSE(view.IsEmpty());
  EXPECT_EQ(view.View()->HTMLText(), "<p>Один;Два;</p>");
  EXPECT_EQ(KvApplication()->CursorStackSize(), 0);

  struct Case {
    QString section, text, sql;
  } clearing[] = {
      {"rows", tpl, Sql("false")},  // no rows: "Нет данных"
      {"", tpl, Sql("true")},
      {"rows", "", Sql("true")},
      {"rows", tpl, ""},
  };
  for (const Case& c : clearing) {
    // Old text is put back before each case, so an empty view afterwards is the work of this load
    // and not a leftover from the case before.
    view.SetHTML(QStringLiteral("<p>старое</p>"));
    view.LoadFromTemplate(c.section, c.text, c.sql);
    EXPECT_TRUE(view.IsEmpty()) << c.sql.toStdString();
    EXPECT_TRUE(view.BrowserPanel()->isHidden());
    EXPECT_FALSE(view.ActSaveHtmlToFile->isEnabled());
  }
  // Only the successful load at the top reached the builder. With no rows, or with an empty
  // section, template or query, the view is cleared without calling it.
  EXPECT_EQ(fills, 1);
}

TEST_F(HtmlTemplateTest, FailureClearsTheViewAndRaisesTheMessage) {
  TFr_kv_HtmlDataView view;
  view.SetHTML(QStringLiteral("<p>старое</p>"));
  // The query fails on the server. The exception must reach the caller, yet the view is already
  // cleared and the cursor stack is back at zero.
  EXPECT_THROW(view.LoadFromTemplate("rows", "<p>{rows}</p>", "SELECT * FROM no_such_table_here"), Exception);
  EXPECT_TRUE(view.IsEmpty());
  EXPECT_EQ(KvApplication()->CursorStackSize(), 0);

  // the builder's own failure keeps its message
  SetKvHtmlTemplateFiller([](const QString&, const QString&, TkvDataSet*) -> QString {
    throw Exception(QStringLiteral("Секция не найдена"));
  });
  view.SetHTML(QStringLiteral("<p>старое</p>"));
  // Caught by hand and not with EXPECT_THROW, because the message has to be compared: it must
  // arrive unchanged from the builder.
  try {
    view.LoadFromTemplate("rows", "<p>{rows}</p>", Sql("true"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Секция не найдена");
  }
  EXPECT_TRUE(view.IsEmpty());
}

}  // namespace htmlframes_test
