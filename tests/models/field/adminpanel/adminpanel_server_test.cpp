// The administrator panel's server buttons against the stand-in: the shown calculation's
// video had into a scratch file that does not outlive the click, and the connection test on a
// connection of its own, with the server's reason when it cannot connect.

#include "../video/kv_polvideo_server_testutil.h"
#include "kv_adminpanel_fixture.h"

#include "core/kv_application.h"
#include "support/kv_db_connection.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace adminpanel_server_test {

class AdminPanelServer : public kvpolvidservertest::PolVideoServer {
protected:
  void SetUp() override {
    kvpolvidservertest::PolVideoServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    FOldAnswerer = SetKvMessageAnswerer(kvtest::RecordingAnswerer(Errors, Infos, Questions, AnswerYes));
    FInstalled = true;
    KvApplication()->SetConnectionService(FConnection.get());
    Model.SetID(QString::fromStdString(FCalc));
    Panel = std::make_unique<TFr_kv_PolAdminPanel>();
    Panel->show();
    Panel->SetCalculation(&Model);
  }
  void TearDown() override {
    Panel.reset();
    if (TkvApplication* app = KvApplicationIfExists()) app->SetConnectionService(nullptr);
    if (FInstalled) SetKvMessageAnswerer(FOldAnswerer);
    kvpolvidservertest::PolVideoServer::TearDown();
  }
  static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // The click with the temporary folder pointed at one of the test's own: left empty.
  void ClickWithOwnTemp(QAbstractButton* button) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray old = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    Click(button);
    qputenv("TMPDIR", old);
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
  }

  TkvPolModel Model;
  std::unique_ptr<TFr_kv_PolAdminPanel> Panel;
  QStringList Errors, Infos, Questions;
  bool AnswerYes = true;

private:
  TkvMessageAnswerer FOldAnswerer;
  bool FInstalled = false;
};

// The shown calculation's video is built from the server's tables and its seconds reported;
// one with no video tells why not. Nothing stays behind.
TEST_F(AdminPanelServer, LoadVideoOfTheShownCalculation) {
  ClickWithOwnTemp(Panel->BtnLoadVideo);
  EXPECT_TRUE(Infos.isEmpty()) << Infos.join('\n').toStdString();
  // the video's own reason
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors.first().startsWith(QStringLiteral("POL VIDEO: "))) << Errors.first().toStdString();

  Fill();
  TkvPolVideoFile reference;
  Bind(reference);
  ASSERT_TRUE(reference.Open());
  ASSERT_LT(reference.GetFirstSecond(), reference.GetLastSecond());
  Errors.clear();
  ClickWithOwnTemp(Panel->BtnLoadVideo);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Infos, QStringList{QStringLiteral("Видео расчёта загружено: секунды с %1 по %2.")
                                   .arg(reference.GetFirstSecond())
                                   .arg(reference.GetLastSecond())});
}

// A connection of its own on the main connection's settings, reading no file; a database
// that is not there gives the server's reason after the fixed words.
TEST_F(AdminPanelServer, ConnectionTest) {
  Click(Panel->BtnTestSQL);
  EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
  EXPECT_EQ(Panel->LabelMethod->text(), QStringLiteral("PQexecParams"));
  EXPECT_EQ(Panel->LabelCount->text(), QStringLiteral("0"));

  kvtest::DbParams bad = FParams;
  bad.Database = QStringLiteral("kv_no_such_database");
  const auto badConnection = kvtest::MakeTestConnection(bad, QStringLiteral("kvtest-adminpanel"));
  KvApplication()->SetConnectionService(badConnection.get());
  Panel->LabelMethod->clear();
  Click(Panel->BtnTestSQL);
  KvApplication()->SetConnectionService(FConnection.get());
  ASSERT_EQ(Errors.size(), 1);
  EXPECT_TRUE(Errors.first().startsWith(QStringLiteral("Подключение к базе данных не удалось: ")))
      << Errors.first().toStdString();
  EXPECT_TRUE(Errors.first().contains(QStringLiteral("kv_no_such_database"))) << Errors.first().toStdString();
  EXPECT_TRUE(Panel->LabelMethod->text().isEmpty());
}

}  // namespace adminpanel_server_test
