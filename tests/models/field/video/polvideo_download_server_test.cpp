// The video downloaded from the stand-in web application: the size asked first, the
// navigator's messages, the ".pmv" unpacked beside the Data folder's temporary file, the
// same states as a file built from the tables; a missing video, a refusal, an abort and a
// dropped connection leave no ".pmv".

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QObject>
#include <QThread>

#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/kv_mainthread.h"
#include "core/kv_question.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_tempfile.h"
#include "core/kv_textutils.h"
#include "kv_polvideo_server_testutil.h"
#include "models/field/video/kv_polvideodownload.h"
#include "models/field/video/kv_polvideofile.h"
#include "support/kv_web_stub.h"

namespace kv_polvideo_download_server_test {

using kvpolvidservertest::DecodedStates;
using kvpolvidservertest::SameStates;

// The navigator as the download sees it: it records what reaches it.
class RecordingNavigator : public QObject, public IkvPolVideoDownloadReceiver {
 public:
  struct Message {
    int Code;
    int64_t WParam, LParam;
  };
  void PolVideoDownloadMessage(int message, int64_t wParam, int64_t lParam) override {
    Messages.push_back({message, wParam, lParam});
  }
  void PolVideoDownloadError(const QString& text) override { Errors << text; }
  void PolVideoDownloadFreed(TkvPolVidHTTPFile* download) override { Freed.push_back(download); }

  std::vector<int64_t> Of(int code, bool lParam = false) const {
    std::vector<int64_t> values;
    for (const Message& m : Messages)
      if (m.Code == code) values.push_back(lParam ? m.LParam : m.WParam);
    return values;
  }

  std::vector<Message> Messages;
  QStringList Errors;
  std::vector<TkvPolVidHTTPFile*> Freed;
};

class PolVideoDownload : public kvpolvidservertest::PolVideoServer {
 protected:
  void SetUp() override {
    kvpolvidservertest::PolVideoServer::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    QString error;
    FWeb = std::make_unique<kvtest::WebStub>(FParams);
    ASSERT_TRUE(FWeb->Start(&error)) << error.toStdString();
    FPreviousQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      FQuestions << text;
      return FAnswer;
    });
  }
  void TearDown() override {
    SetKvQuestionHandler(FPreviousQuestion);
    kvpolvidservertest::PolVideoServer::TearDown();
  }

  QString Calc() const { return QString::fromStdString(FCalc); }
  QString Target() const { return FDir.filePath(Calc() + ".pmv"); }
  QStringList Files() const { return QDir(FDir.path()).entryList(QDir::Files); }

  // Serves the event loop until done (30 s at most).
  static bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 30000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      ServeMainThreadHandOffs();
      QThread::msleep(2);
    }
    return true;
  }
  // Ended and freed by the master.
  bool WaitEnd(RecordingNavigator& navigator) {
    return WaitFor([&] { return !navigator.Of(kvPolVideoMsgEnded).empty() && !navigator.Freed.empty(); });
  }

  // A download of the calculation's video with the test switches after the address.
  TkvPolVidHTTPFile* Queue(RecordingNavigator& navigator, const QString& switches) {
    auto* d = new TkvPolVidHTTPFile(&navigator, Target());
    d->SetLocalFile(GetTempFileNameIn(FDir.path()));
    d->SetURL(PolVideoDownloadURL(FWeb->BaseUrl(), FileId()) + switches);
    d->SetFreeOnDone(true);
    FMaster.Enqueue(d);
    return d;
  }

  std::unique_ptr<kvtest::WebStub> FWeb;
  TkvDownloadMaster FMaster;
  TkvQuestionHandler FPreviousQuestion;
  QStringList FQuestions;
  bool FAnswer = true;
};

TEST_F(PolVideoDownload, DownloadedVideoDecodesLikeTheBuiltOneAndHasAFlameFront) {
  Fill();
  RecordingNavigator navigator;
  TkvPolVidHTTPFile* download = nullptr;
  ASSERT_EQ(StartPolVideoDownload(&navigator, FConnection.get(), FWeb->BaseUrl(), Calc(), Target(), FDir.path(),
                                  &FMaster, &download),
            TkvPolVideoDownloadStart::Started);
  ASSERT_NE(download, nullptr);
  ASSERT_TRUE(WaitEnd(navigator));
  EXPECT_EQ(navigator.Freed, std::vector<TkvPolVidHTTPFile*>{download});

  // the question names the size the server announced (the ZIP it built on the HEAD)
  const uint64_t size =
      std::stoull(ArchiveSize());
  EXPECT_EQ(FQuestions,
            QStringList{"Вы действительно хотите загрузкить файл видео размером " + FormatFileSize(size) + "?"});

  // progress up to the whole, then the unpacking's start, percents on change up to 100, the end
  ASSERT_FALSE(navigator.Of(kvPolVideoMsgProgress).empty());
  EXPECT_EQ(navigator.Of(kvPolVideoMsgProgress).back(), int64_t(size));
  EXPECT_EQ(navigator.Of(kvPolVideoMsgProgress, true).back(), int64_t(size));
  EXPECT_EQ(navigator.Of(kvPolVideoMsgUnpackStart).size(), 1u);
  const std::vector<int64_t> percents = navigator.Of(kvPolVideoMsgUnpackPercent);
  ASSERT_FALSE(percents.empty());
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
  EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
  EXPECT_EQ(percents.back(), 100);
  EXPECT_EQ(navigator.Messages.back().Code, kvPolVideoMsgEnded);
  EXPECT_EQ(navigator.Messages.back().WParam, TkvHTTPFile::hrSuccess);
  EXPECT_TRUE(navigator.Errors.isEmpty());
  // the temporary download is gone: only the video is left
  EXPECT_EQ(Files(), QStringList{Calc() + ".pmv"});

  TkvPolVideoFile downloaded;
  downloaded.SetFileName(Target());
  ASSERT_TRUE(downloaded.OpenFile());
  EXPECT_GT(downloaded.GetFireFrontTable().GetCount(), 0);
  TkvPolVideoFile built;
  Bind(built, QStringLiteral("built.pmv"));
  ASSERT_TRUE(built.Open());
  EXPECT_EQ(built.GetFireFrontTable().GetCount(), 0);

  EXPECT_EQ(downloaded.GetFirstSecond(), built.GetFirstSecond());
  EXPECT_EQ(downloaded.GetLastSecond(), built.GetLastSecond());
  const auto a = DecodedStates(downloaded), b = DecodedStates(built);
  ASSERT_EQ(a.size(), 60u);
  ASSERT_EQ(b.size(), 60u);
  for (const auto& [second, states] : b) EXPECT_TRUE(SameStates(a.at(second), states)) << second;
  ASSERT_EQ(downloaded.GetCellTable().GetSize(), built.GetCellTable().GetSize());
  EXPECT_EQ(std::memcmp(downloaded.GetCellTable().GetData(), built.GetCellTable().GetData(),
                        size_t(built.GetCellTable().GetSize())),
            0);
  for (int h = 0; h < TkvPolVideoFile::hzCount; ++h) {
    TkvPolRangeTable& x = downloaded.GetRangeTable(TkvPolVideoFile::THazard(h));
    TkvPolRangeTable& y = built.GetRangeTable(TkvPolVideoFile::THazard(h));
    ASSERT_EQ(x.GetSize(), y.GetSize()) << h;
    EXPECT_EQ(std::memcmp(x.GetData(), y.GetData(), size_t(x.GetSize())), 0) << h;
  }
  // the same fire records, whatever their order
  auto records = [](TkvPolFireCellTable& t) {
    std::vector<QByteArray> r;
    for (int i = 0; i < t.GetCount(); ++i) r.emplace_back(reinterpret_cast<const char*>(&t.Item(i)), 13);
    std::sort(r.begin(), r.end());
    return r;
  };
  EXPECT_EQ(records(downloaded.GetFireCellTable()), records(built.GetFireCellTable()));
}

TEST_F(PolVideoDownload, NoVideoOnTheServerAsksNothingAndStartsNothing) {
  // the calculation's video stage is not 8: the web application has nothing to serve
  RecordingNavigator navigator;
  TkvPolVidHTTPFile* download = nullptr;
  EXPECT_EQ(StartPolVideoDownload(&navigator, FConnection.get(), FWeb->BaseUrl(), Calc(), Target(), FDir.path(),
                                  &FMaster, &download),
            TkvPolVideoDownloadStart::NoData);
  EXPECT_EQ(download, nullptr);
  EXPECT_TRUE(FQuestions.isEmpty());
  EXPECT_TRUE(FMaster.Queue().empty());
  EXPECT_TRUE(Files().isEmpty());
  // a server that refuses the size request of a ready video is the same
  Fill();
  EXPECT_EQ(StartPolVideoDownload(&navigator, FConnection.get(), FWeb->BaseUrl() + "/nowhere", Calc(), Target(),
                                  FDir.path(), &FMaster, &download),
            TkvPolVideoDownloadStart::NoData);
  EXPECT_TRUE(FQuestions.isEmpty());
}

TEST_F(PolVideoDownload, DeclinedQuestionStartsNothingButTheOldFileIsGone) {
  Fill();
  {
    QFile old(Target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  FAnswer = false;
  RecordingNavigator navigator;
  TkvPolVidHTTPFile* download = nullptr;
  EXPECT_EQ(StartPolVideoDownload(&navigator, FConnection.get(), FWeb->BaseUrl(), Calc(), Target(), FDir.path(),
                                  &FMaster, &download),
            TkvPolVideoDownloadStart::Declined);
  EXPECT_EQ(FQuestions.size(), 1);
  EXPECT_EQ(download, nullptr);
  EXPECT_TRUE(Files().isEmpty());
}

TEST_F(PolVideoDownload, DroppedConnectionShowsTheErrorAndLeavesNoVideo) {
  Fill();
  RecordingNavigator navigator;
  TkvPolVidHTTPFile* download = Queue(navigator, "&kv_drop_after=3000");
  ASSERT_TRUE(WaitEnd(navigator));
  EXPECT_EQ(navigator.Freed, std::vector<TkvPolVidHTTPFile*>{download});
  ASSERT_EQ(navigator.Errors.size(), 1);
  EXPECT_TRUE(navigator.Errors[0].startsWith("Во время загрузки файла видео произошла ошибка:\r\n"));
  EXPECT_TRUE(navigator.Errors[0].endsWith("\r\n" + kvsContactSupport));
  EXPECT_NE(navigator.Messages.back().WParam, TkvHTTPFile::hrSuccess);
  EXPECT_EQ(navigator.Messages.back().Code, kvPolVideoMsgEnded);
  EXPECT_TRUE(navigator.Of(kvPolVideoMsgUnpackStart).empty());
  EXPECT_TRUE(Files().isEmpty());
}

TEST_F(PolVideoDownload, AbortedDownloadShowsNothingAndLeavesNoVideo) {
  Fill();
  RecordingNavigator navigator;
  TkvPolVidHTTPFile* download = Queue(navigator, "&kv_delay_ms=3000");
  ASSERT_TRUE(WaitFor([&] { return download->State() == TkvHTTPFile::hsRunning; }));
  QThread::msleep(200);
  download->AbortByUser();
  ASSERT_TRUE(WaitEnd(navigator));
  EXPECT_TRUE(navigator.Errors.isEmpty());
  EXPECT_EQ(navigator.Messages.back().Code, kvPolVideoMsgEnded);
  EXPECT_EQ(navigator.Messages.back().WParam, TkvHTTPFile::hrAborted);
  EXPECT_TRUE(Files().isEmpty());
}

// The navigator gone first: the messages still in the queue reach nobody.
TEST_F(PolVideoDownload, MessagesToAGoneNavigatorAreDropped) {
  Fill();
  auto navigator = std::make_unique<RecordingNavigator>();
  Queue(*navigator, "");
  ASSERT_TRUE(WaitFor([&] { return !FMaster.Running().empty() || !navigator->Messages.empty(); }));
  // the download still runs or has queued its messages; the navigator goes now
  navigator.reset();
  ASSERT_TRUE(WaitFor([&] { return FMaster.Queue().empty() && FMaster.Running().empty(); }));
  EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(Target()); }));
}


// A test process halted on its first report (as the thread checks halt) runs no
// destructor: its web stub must end with it, not stay running after the test.
TEST(PolVideoDownloadStub, AHaltedTestLeavesNoWebStubRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // the child is this program run again: it finds the file by its parent's id
  auto record = [](qint64 owner) { return QDir::temp().filePath(QStringLiteral("kv_halted_stub_%1.pid").arg(owner)); };
  EXPECT_EXIT(
      {
        // the stub must not hold the death test's pipe open: the parent would wait for it
        for (int fd = 3; fd < 1024; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        kvtest::WebStub stub(kvtest::TestDbParams());
        if (stub.Start()) {
          QFile out(record(::getppid()));
          if (out.open(QIODevice::WriteOnly)) out.write(QByteArray::number(stub.ProcessId()));
        }
        std::_Exit(66);
      },
      ::testing::ExitedWithCode(66), "");
  QFile in(record(::getpid()));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << "the child started no stub";
  const qint64 pid = in.readAll().toLongLong();
  in.remove();
  ASSERT_GT(pid, 0);
  // gone, or a zombie nobody has reaped yet
  auto running = [pid] {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) != "Z";
  };
  QElapsedTimer waited;
  waited.start();
  while (running() && waited.elapsed() < 10000) QThread::msleep(20);
  EXPECT_FALSE(running()) << "the halted test's web stub " << pid << " still runs";
  if (running()) ::kill(pid_t(pid), SIGKILL);
}

}  // namespace kv_polvideo_download_server_test
