// The download dialog against the web stand-in: local copies, failures, safe names,
// opening and saving, cancelling a running transfer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

#include "platform/kv_desktop.h"
#include "support/kv_db_fixture.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "support/kv_web_stub.h"
#include "ui/kv_f_httpdownloadfile.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_msgbox.h"

namespace httpdownload_test {

// Byte i of a generated body of the stand-in.
QByteArray Generated(qint64 size) {
  QByteArray b(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) b[i] = static_cast<char>(i % 251);
  return b;
}

QByteArray ReadAll(const QString& fileName) {
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool IsReadOnly(const QString& fileName) {
  return !(QFile::permissions(fileName) & QFileDevice::WriteOwner);
}

// Every file below folder, relative to it.
QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

struct Message {
  TkvMessageKind Kind;
  QString Text;
};

struct SaveQuestion {
  QString Folder, FileName, Suffix, Filter;
};

class HttpDownload : public kvtest::DbTest {
protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(FRoot.isValid());
    for (const char* sub : {"cache", "open", "save"}) ASSERT_TRUE(QDir(FRoot.path()).mkpath(QString::fromLatin1(sub)));
    FStub = std::make_unique<kvtest::WebStub>(FParams);
    QString error;
    ASSERT_TRUE(FStub->Start(&error)) << error.toStdString();
    FOldVersion = QCoreApplication::applicationVersion();
    FOldCache = SetHttpDownloadCacheFolder(Folder("cache"));
    FOldOpen = SetHttpDownloadOpenFolder(Folder("open"));
    FOldLast = HttpDownloadLastFolder();
    FOldOpener = SetHttpDownloadOpener([this](const QString& fileName) {
      Opened.push_back(fileName);
      OpenedContents.push_back(ReadAll(fileName));
      return true;
    });
    FOldAsker = SetHttpDownloadSaveAsker([this](QWidget*, const QString& folder, const QString& fileName,
                                                const QString& suffix, const QString& filter) {
      Asked.push_back({folder, fileName, suffix, filter});
      return SaveAnswer;
    });
    FOldAnswerer = SetKvMessageAnswerer([this](TkvMessageKind kind, const QString& text, const QString&,
                                               QMessageBox::StandardButtons) {
      Messages.push_back({kind, text});
      return int(QMessageBox::Ok);
    });
    FInstalled = true;
  }
  void TearDown() override {
    if (FInstalled) {
      QCoreApplication::setApplicationVersion(FOldVersion);
      SetHttpDownloadCacheFolder(FOldCache);
      SetHttpDownloadOpenFolder(FOldOpen);
      SetHttpDownloadLastFolder(FOldLast);
      SetHttpDownloadOpener(FOldOpener);
      SetHttpDownloadSaveAsker(FOldAsker);
      SetKvMessageAnswerer(FOldAnswerer);
    }
    // Read-only copies must not stop the temporary folder from going.
    for (const QString& f : FilesBelow(FRoot.path()))
      QFile::setPermissions(FRoot.filePath(f), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    FStub.reset();
    DbTest::TearDown();
  }

  QString Folder(const char* sub) const { return FRoot.filePath(QString::fromLatin1(sub)) + QLatin1Char('/'); }
  // A document of the stand-in; encodedName is put into the path as it is (already encoded).
  QString Url(const QString& encodedName, const QString& query) const {
    return FStub->BaseUrl() + QStringLiteral("/rudoded-war/getreport/") + encodedName + QLatin1Char('?') + query;
  }
  static QString Sized(qint64 size) { return QStringLiteral("kv_size=%1").arg(size); }

  // A shown dialog once its download ended (loaded or failed).
  std::unique_ptr<TF_kv_HttpDownloadFile> Download(const QString& url, const QString& cacheFile) {
    auto d = std::make_unique<TF_kv_HttpDownloadFile>();
    d->URL = url;
    d->CacheFile = cacheFile;
    d->show();
    WaitEnded(d.get());
    return d;
  }
  static bool Ended(const TF_kv_HttpDownloadFile* d) {
    return !d->Downloading() && (d->l_state->text() == kvsHttpDownloadLoaded || d->l_state->text() == kvsHttpDownloadFailed);
  }
  static void WaitEnded(TF_kv_HttpDownloadFile* d) { QTRY_VERIFY_WITH_TIMEOUT(Ended(d), 20000); }

  // ShowHttpDownloadDialog, with act run on the modal dialog once its download ended.
  int ShowModal(const QString& url, const QString& name, const std::function<void(TF_kv_HttpDownloadFile*)>& act,
                QString* stateSeen) {
    QTimer timer;
    timer.setInterval(10);
    bool acted = false;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* d = qobject_cast<TF_kv_HttpDownloadFile*>(QApplication::activeModalWidget());
      if (!d || acted) return;
      if (++ticks > 2000) {  // never leave the test waiting
        acted = true;
        d->reject();
        return;
      }
      if (!Ended(d)) return;
      acted = true;
      *stateSeen = d->l_state->text();
      act(d);
    });
    timer.start();
    return ShowHttpDownloadDialog(url, name);
  }

  std::vector<QString> Opened;
  std::vector<QByteArray> OpenedContents;
  std::vector<SaveQuestion> Asked;
  QString SaveAnswer;
  std::vector<Message> Messages;
  std::unique_ptr<kvtest::WebStub> FStub;
  QTemporaryDir FRoot;

private:
  bool FInstalled = false;
  QString FOldVersion, FOldCache, FOldOpen, FOldLast;
  TkvFileOpener FOldOpener;
  TkvSaveFileAsker FOldAsker;
  TkvMessageAnswerer FOldAnswerer;
};

// The whole road through ShowHttpDownloadDialog: the first open downloads, keeps a copy
// under the program's version and opens a read-only file; the second open of the same
// name makes no request (its URL would fail) and replaces the read-only file; another
// program version does not take the old copy.
TEST_F(HttpDownload, LocalCopyIsKeyedByVersionAndName) {
  const QByteArray content = Generated(300000);
  const QString good = Url(QStringLiteral("%D0%9E%D1%82%D1%87%D1%91%D1%82.pdf"), Sized(content.size()));
  const QString failing = Url(QStringLiteral("%D0%9E%D1%82%D1%87%D1%91%D1%82.pdf"), QStringLiteral("kv_status=500"));
  const QString opened = Folder("open") + QStringLiteral("Отчёт.pdf");
  auto clickOk = [](TF_kv_HttpDownloadFile* d) { d->Buttons->BtnYes->click(); };

  QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3.4"));
  QString state;
  EXPECT_EQ(ShowModal(good, QStringLiteral("rep/7"), clickOk, &state), TF_kv_HttpDownloadFile::mrOk);
  EXPECT_EQ(state, kvsHttpDownloadLoaded);
  ASSERT_EQ(Opened, std::vector<QString>{opened});
  EXPECT_TRUE(OpenedContents[0] == content);
  EXPECT_TRUE(IsReadOnly(opened));
  // The caller's name cannot reach another folder.
  EXPECT_EQ(FilesBelow(Folder("cache")), QStringList{QStringLiteral("1.2.3.4_HTTP_FILE_rep_7")});
  EXPECT_TRUE(ReadAll(Folder("cache") + QStringLiteral("1.2.3.4_HTTP_FILE_rep_7")) == content);

  EXPECT_EQ(ShowModal(failing, QStringLiteral("rep/7"), clickOk, &state), TF_kv_HttpDownloadFile::mrOk);
  EXPECT_EQ(state, kvsHttpDownloadLoaded);
  ASSERT_EQ(Opened.size(), 2u);
  EXPECT_EQ(Opened[1], opened);
  EXPECT_TRUE(OpenedContents[1] == content);
  EXPECT_TRUE(IsReadOnly(opened));

  QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3.5"));
  EXPECT_EQ(ShowModal(failing, QStringLiteral("rep/7"),
                      [](TF_kv_HttpDownloadFile* d) {
                        EXPECT_FALSE(d->Buttons->BtnYes->isEnabled());
                        d->Buttons->BtnNo->click();
                      },
                      &state),
            TF_kv_HttpDownloadFile::mrCancel);
  EXPECT_EQ(state, kvsHttpDownloadFailed);
  EXPECT_EQ(Opened.size(), 2u);
  EXPECT_EQ(FilesBelow(Folder("cache")), QStringList{QStringLiteral("1.2.3.4_HTTP_FILE_rep_7")});
}

// A read-only file of the same name, left by an earlier open, is replaced by the new
// document and made read-only again.
TEST_F(HttpDownload, OpenReplacesReadOnlyEarlierCopy) {
  const QString opened = Folder("open") + QStringLiteral("plan.pdf");
  {
    QFile old(opened);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older document");
  }
  ASSERT_TRUE(QFile::setPermissions(opened, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
  const QByteArray content = Generated(5000);
  auto d = Download(Url(QStringLiteral("plan.pdf"), Sized(content.size())), Folder("cache") + QStringLiteral("c1"));
  ASSERT_EQ(d->l_state->text(), kvsHttpDownloadLoaded) << d->ErrorText().toStdString();
  d->Buttons->BtnYes->click();
  EXPECT_EQ(d->result(), TF_kv_HttpDownloadFile::mrOk);
  EXPECT_EQ(Opened, std::vector<QString>{opened});
  EXPECT_TRUE(ReadAll(opened) == content);
  EXPECT_TRUE(IsReadOnly(opened));
  EXPECT_TRUE(Messages.empty());
}

// No answer that is not a whole success leaves a local copy or enables Ok; only the empty
// answer is told in a message box, the others in the state text.
TEST_F(HttpDownload, FailuresKeepNoCopy) {
  struct Case {
    const char* Name;
    QString Query;
    bool EmptyMessage;
  } cases[] = {
      {"404", QStringLiteral("kv_status=404"), false},
      {"500", QStringLiteral("kv_status=500"), false},
      {"redirect", QStringLiteral("kv_redirect=") + QString::fromLatin1(QUrl::toPercentEncoding(Url(QStringLiteral("a.pdf"), Sized(10)))), false},
      {"cut short", QStringLiteral("kv_size=200000&kv_drop_after=70000"), false},
      {"empty", QStringLiteral("kv_empty=1"), true},
      {"not http", QString(), false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Messages.clear();
    const QString cache = Folder("cache") + QStringLiteral("f%1").arg(++n);
    QString url = Url(QStringLiteral("doc.pdf"), c.Query);
    if (c.Query.isNull()) {  // a local file that exists must not be read through the URL
      const QString local = Folder("save") + QStringLiteral("local.pdf");
      QFile f(local);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("local");
      url = QUrl::fromLocalFile(local).toString();
    }
    auto d = Download(url, cache);
    EXPECT_EQ(d->l_state->text(), kvsHttpDownloadFailed);
    EXPECT_FALSE(d->Buttons->BtnYes->isEnabled());
    EXPECT_FALSE(d->ErrorText().isEmpty());
    EXPECT_TRUE(d->Stream().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cache));
    if (c.EmptyMessage) {
      ASSERT_EQ(Messages.size(), 1u);
      EXPECT_EQ(Messages[0].Kind, TkvMessageKind::Error);
      EXPECT_EQ(Messages[0].Text, kvsHttpDownloadEmpty);
    } else {
      EXPECT_TRUE(Messages.empty());
    }
    d->yesClick();  // a disabled Ok does nothing even when called
    EXPECT_TRUE(d->isVisible());
    d->Buttons->BtnNo->click();
    EXPECT_EQ(d->result(), TF_kv_HttpDownloadFile::mrCancel);
  }
  EXPECT_TRUE(Opened.empty());
}

TEST(HttpDownloadNames, MakeSafeFileName) {
  struct Case {
    QString Text;
    int Maximum;
    QString Expected;
  } cases[] = {
      {QStringLiteral("a\"b/c\\d[e]f?g*h;i|j<k>l:m"), 0, QStringLiteral("a_b_c_d_e_f_g_h_i_j_k_l-m")},
      {QStringLiteral("Отчёт: итог?"), 0, QStringLiteral("Отчёт- итог_")},
      {QStringLiteral("abcdef"), 3, QStringLiteral("abc")},
      {QStringLiteral("abc"), 3, QStringLiteral("abc")},
      {QStringLiteral("a/cdef"), -1, QStringLiteral("a_cdef")},
      {QStringLiteral("a") + QChar(0) + QStringLiteral("b\nc\x7f"), 0, QStringLiteral("a_b_c_")},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeSafeFileName(c.Text, c.Maximum), c.Expected) << c.Text.toStdString();
}

// Names from the server never leave the folder, never name it or its parent, and fit
// the file system's 255 bytes with their extension kept.
TEST(HttpDownloadNames, SafeDocumentFileName) {
  const QString longBase = QString(200, QChar(0x0416));  // 400 bytes of UTF-8
  struct Case {
    QString Name, Expected;
  } cases[] = {
      {QStringLiteral("../x"), QStringLiteral(".._x")},
      {QStringLiteral("a/b"), QStringLiteral("a_b")},
      {QStringLiteral("CON?*"), QStringLiteral("CON__")},
      {QStringLiteral(".."), QStringLiteral("file..")},
      {QStringLiteral("."), QStringLiteral("file.")},
      {QString(), QStringLiteral("file")},
      {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
      {longBase + QStringLiteral(".pdf"), QString(125, QChar(0x0416)) + QStringLiteral(".pdf")},
  };
  for (const Case& c : cases) {
    const QString safe = SafeDocumentFileName(c.Name);
    EXPECT_EQ(safe, c.Expected) << c.Name.toStdString();
    EXPECT_LE(safe.toUtf8().size(), 255);
  }
  EXPECT_EQ(HttpDocumentName(QStringLiteral("http://h/rudoded-war/getreport/..%2Fx.pdf?id=1")), QStringLiteral("../x.pdf"));
  EXPECT_EQ(HttpDocumentName(QStringLiteral("http://h/getreport/%D0%90.pdf?id=1")), QStringLiteral("А.pdf"));
  EXPECT_EQ(HttpDocumentName(QStringLiteral("http://h/getreport/")), QString());
}

// Hostile document names in the URL are written as safe names inside the open folder,
// and nothing lands anywhere else.
TEST_F(HttpDownload, HostileNamesStayInTheFolder) {
  struct Case {
    QString Part, Expected;
  } cases[] = {
      {QStringLiteral("..%2Fx"), QStringLiteral(".._x")},
      {QStringLiteral("a%2Fb"), QStringLiteral("a_b")},
      {QStringLiteral("CON%3F*"), QStringLiteral("CON__")},
      {QStringLiteral("%2E%2E"), QStringLiteral("file..")},
      {QStringLiteral("%3Cb%3Ebold%3C%2Fb%3E.pdf"), QStringLiteral("_b_bold__b_.pdf")},
  };
  int n = 0;
  QStringList expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Part.toStdString());
    auto d = Download(Url(c.Part, Sized(100 + n)), Folder("cache") + QStringLiteral("h%1").arg(n));
    ASSERT_EQ(d->l_state->text(), kvsHttpDownloadLoaded) << d->ErrorText().toStdString();
    // Shown as it came, as plain text.
    EXPECT_EQ(d->doc_name->text(), d->DocumentName());
    EXPECT_EQ(d->doc_name->textFormat(), Qt::PlainText);
    d->Buttons->BtnYes->click();
    ASSERT_EQ(Opened.size(), static_cast<size_t>(n + 1));
    EXPECT_EQ(Opened.back(), Folder("open") + c.Expected);
    EXPECT_TRUE(OpenedContents.back() == Generated(100 + n));
    expected << QStringLiteral("open/") + c.Expected << QStringLiteral("cache/h%1").arg(n);
    ++n;
  }
  expected.sort();
  EXPECT_EQ(FilesBelow(FRoot.path()), expected);
}

// Saving: the proposed name is made safe and keeps its extension, the chosen file is
// written and opened, the folder is remembered; a cancelled choice saves and opens
// nothing; a file that cannot be written is reported and not opened.
TEST_F(HttpDownload, SaveToFolderAndOpen) {
  const QByteArray content = Generated(70000);
  const QString url = Url(QStringLiteral("%D0%9E%D1%82%D1%87%D1%91%D1%82:%20%D0%B8%D1%82%D0%BE%D0%B3%3F.pdf"),
                          Sized(content.size()));
  const QString chosen = Folder("save") + QStringLiteral("мой.pdf");
  SetHttpDownloadLastFolder(Folder("open"));

  SaveAnswer = chosen;
  auto d = Download(url, Folder("cache") + QStringLiteral("s"));
  ASSERT_EQ(d->l_state->text(), kvsHttpDownloadLoaded) << d->ErrorText().toStdString();
  d->rb_save_open->setChecked(true);
  d->Buttons->BtnYes->click();
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Folder, Folder("open"));
  EXPECT_EQ(Asked[0].FileName, QStringLiteral("Отчёт- итог_.pdf"));
  EXPECT_EQ(Asked[0].Suffix, QStringLiteral("pdf"));
  EXPECT_EQ(Asked[0].Filter, QStringLiteral("pdf (*.pdf);;Все файлы (*.*)"));
  EXPECT_EQ(Opened, std::vector<QString>{chosen});
  EXPECT_TRUE(ReadAll(chosen) == content);
  EXPECT_FALSE(IsReadOnly(chosen));
  EXPECT_EQ(HttpDownloadLastFolder(), FRoot.filePath(QStringLiteral("save")));
  EXPECT_EQ(d->result(), TF_kv_HttpDownloadFile::mrOk);

  struct Case {
    const char* Name;
    QString Answer;
    bool Message;
  } cases[] = {
      {"cancelled", QString(), false},
      {"not writable", Folder("save") + QStringLiteral("no/such/folder/x.pdf"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Messages.clear();
    SaveAnswer = c.Answer;
    d = Download(url, Folder("cache") + QStringLiteral("s"));  // from the local copy now
    ASSERT_EQ(d->l_state->text(), kvsHttpDownloadLoaded);
    d->rb_save_open->setChecked(true);
    d->Buttons->BtnYes->click();
    EXPECT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Messages.size(), c.Message ? 1u : 0u);
    EXPECT_EQ(d->result(), TF_kv_HttpDownloadFile::mrOk);
  }
  EXPECT_EQ(HttpDownloadLastFolder(), FRoot.filePath(QStringLiteral("save")));
}

// A document the desktop names no program for is not left unsaid: the user is told the
// file it was written to, whether it was only opened or saved first, and whether the
// program's own opener or the desktop's default finds no program.
TEST_F(HttpDownload, ADocumentNothingOpensSaysWhereItLies) {
  const QByteArray content = Generated(4000);
  const QString url = Url(QStringLiteral("report.docx"), Sized(content.size()));
  struct Case {
    const char* Name;
    bool Save;
    bool DefaultOpener;
    QString Written;
  } cases[] = {
      {"only open", false, false, Folder("open") + QStringLiteral("report.docx")},
      {"save and open", true, false, Folder("save") + QStringLiteral("мой.docx")},
      {"only open, the desktop's opener", false, true, Folder("open") + QStringLiteral("report.docx")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Messages.clear();
    SaveAnswer = c.Written;
    TkvFileOpener noProgram = [](const QString&) { return false; };
    const TkvFileOpener old = SetHttpDownloadOpener(c.DefaultOpener ? TkvFileOpener() : noProgram);
    const TkvDesktopProbe oldProbe = SetKvDesktopProbe([](const QString&) { return false; });
    auto d = Download(url, Folder("cache") + QStringLiteral("docx"));
    ASSERT_EQ(d->l_state->text(), kvsHttpDownloadLoaded) << d->ErrorText().toStdString();
    (c.Save ? d->rb_save_open : d->rb_open)->setChecked(true);
    QTest::mouseClick(d->Buttons->BtnYes, Qt::LeftButton);
    SetKvDesktopProbe(oldProbe);
    SetHttpDownloadOpener(old);
    EXPECT_TRUE(ReadAll(c.Written) == content);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Kind, TkvMessageKind::Information);
    EXPECT_EQ(Messages[0].Text, kvsHttpDownloadNotOpened.arg(QDir::toNativeSeparators(c.Written)));
    EXPECT_EQ(d->result(), TF_kv_HttpDownloadFile::mrOk);
  }
}

// The dialog stays responsive while the document arrives: the progress bar moves, and
// Cancel ends the transfer with no copy kept.
TEST_F(HttpDownload, ProgressAndCancel) {
  const qint64 size = 64 * 1024 * 40;
  const QString cache = Folder("cache") + QStringLiteral("p");
  auto d = std::make_unique<TF_kv_HttpDownloadFile>();
  d->URL = Url(QStringLiteral("%D0%91%D0%BE%D0%BB%D1%8C%D1%88%D0%BE%D0%B9%20%D0%BE%D1%82%D1%87%D1%91%D1%82.pdf"),
               Sized(size) + QStringLiteral("&kv_delay_ms=50"));
  d->CacheFile = cache;
  d->show();
  QTRY_VERIFY_WITH_TIMEOUT(d->ProgressBar1->value() > size / 4, 20000);
  EXPECT_TRUE(d->Downloading());
  EXPECT_EQ(d->l_state->text(), kvsHttpDownloadLoading);
  EXPECT_EQ(d->ProgressBar1->maximum(), size);
  EXPECT_LT(d->ProgressBar1->value(), size);
  EXPECT_FALSE(d->Buttons->BtnYes->isEnabled());
  // the transfer goes on meanwhile: the picture shows it half done whatever the moment
  d->ProgressBar1->setValue(size / 2);
  EXPECT_TRUE(kvtest::CompareWithReference(d->grab().toImage(), QStringLiteral("httpdownload_progress")));

  d->Buttons->BtnNo->click();
  EXPECT_EQ(d->result(), TF_kv_HttpDownloadFile::mrCancel);
  EXPECT_FALSE(d->Downloading());
  EXPECT_FALSE(d->HasStream());
  QTest::qWait(200);
  EXPECT_FALSE(QFileInfo::exists(cache));
  EXPECT_TRUE(Opened.empty());
  EXPECT_TRUE(Messages.empty());
}

}  // namespace httpdownload_test
