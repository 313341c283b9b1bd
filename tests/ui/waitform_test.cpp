// The wait form: a job's progress reaches the bar, its failure reaches the caller, a
// cancel ends the wait even when the job does not listen, and only the job closes it.

#include "ui/kv_f_load.h"
#include "ui/kv_waitanimation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "platform/sysutils.h"
#include "support/kv_test_env.h"
#include "support/kv_test_widgets.h"
#include "support/kv_test_watchdog.h"

namespace waitform_test {

using namespace std::chrono_literals;

// Runs `step` on the main thread every 5 ms while the form's modal loop runs, until it
// returns true.
class TPoller : public QObject {
public:
  explicit TPoller(std::function<bool()> step) : FStep(std::move(step)) {
    connect(&FTimer, &QTimer::timeout, this, [this] {
      if (FStep()) FTimer.stop();
    });
    FTimer.start(5);
  }

private:
  std::function<bool()> FStep;
  QTimer FTimer;
};

// Waits (on a worker) until the flag is set; false after 10 s so nothing hangs.
static bool WaitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 2000 && !flag.load(); ++i) std::this_thread::sleep_for(5ms);
  return flag.load();
}

class WaitForm : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FCwd = QDir::currentPath();
    FOwnApp = KvApplicationIfExists() == nullptr;
  }
  static void TearDownTestSuite() {
    if (TkvApplication* app = KvApplicationIfExists()) QFile::remove(app->DataFolder() + "j_f_load_size");
    if (FOwnApp) FreeKvApplication();
    QDir::setCurrent(FCwd);
  }
  static inline QString FCwd;
  static inline bool FOwnApp = false;
};

TEST_F(WaitForm, ExecuteShowsTheJobsProgressAndCaptionAndResetsAfterwards) {
  struct TCase {
    QString Caption;
    QString Shown;
  };
  const TCase cases[] = {
      {"  Экспорт в Excel  ", "Экспорт в Excel"},
      {"   ", ""},
      {"", "Идёт выполнение комманды, подождите ..."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Caption.toStdString());
    Tj_f_load form;
    std::atomic<bool> seen{false};
    QString titleWhileRunning;
    bool cancelEnabled = true;
    TPoller poller([&] {
      if (form.isVisible() && form.pb_load->maximum() == 10 && form.pb_load->value() == 7) {
        titleWhileRunning = form.windowTitle();
        if (c.Caption.startsWith(' ')) {
          // the moving picture differs from frame to frame
          kvtest::ImageTolerance tolerance;
          tolerance.Ignored << QRect(form.a_load->mapTo(&form, QPoint(0, 0)), form.a_load->size());
          EXPECT_TRUE(kvtest::CompareWithReference(form.grab().toImage(), QStringLiteral("waitform_progress"), tolerance));
        }
        cancelEnabled = form.bb_no->isEnabled();
        seen = true;
        return true;
      }
      return false;
    });
    const int result = form.Execute(false, c.Caption, [&](void* data) {
      auto* f = static_cast<Tj_f_load*>(data);
      f->TimerMax = 10;
      f->TimerPosition = 7;
      WaitFor(seen);
      f->Finished = true;
    }, &form);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(seen.load());
    EXPECT_EQ(titleWhileRunning, c.Shown);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.TimerMax.load(), 1000);
    EXPECT_EQ(form.TimerPosition.load(), 0);
  }
}

TEST_F(WaitForm, OperationProgressBurstEndsAtTheLastPairAndTheFormCloses) {
  Tj_f_load form;
  form.RememberPlacement = false;
  std::atomic<bool> seen{false};
  TPoller poller([&] {
    if (form.pb_load->maximum() == 500 && form.pb_load->value() == 499) {
      seen = true;
      return true;
    }
    return false;
  });
  TOperationThread* threadSeen = nullptr;
  form.ExecuteOperation([&](void*, TOperationThread* thread) {
    threadSeen = thread;
    for (int i = 0; i < 500; ++i) thread->Form()->SetProgress(500, i);
    WaitFor(seen);
  }, nullptr);
  EXPECT_TRUE(seen.load());
  EXPECT_NE(threadSeen, nullptr);
  EXPECT_EQ(form.Thread, nullptr);  // freed once the job ended
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.ProgressPosted.load());
}

TEST_F(WaitForm, JobsThatReturnAtOnceOrNeverSetFinishedStillCloseTheForm) {
  Tj_f_load form;
  // should the job's end not close the form, end the wait instead of hanging
  QElapsedTimer clock;
  clock.start();
  TPoller watchdog([&] {
    if (!form.isVisible() || clock.elapsed() < 5000) return false;
    ADD_FAILURE() << "the form stayed open after the job ended";
    form.Finished = true;
    return true;
  });
  form.ExecuteOperation([](void*, TOperationThread*) {}, nullptr);
  EXPECT_FALSE(form.isVisible());
  // returns without setting Finished: the end of the job closes the form
  EXPECT_EQ(form.Execute(true, "", [](void*) {}, nullptr), 1);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.JobRunning());
}

// The middle of the form is not left blank: its picture moves while either kind of job
// runs, shows the program's orange, and rests on its still frame afterwards.
TEST_F(WaitForm, ThePictureMovesWhileTheFormWaits) {
  // how many pixels are (roughly) the program's orange
  auto orangePixels = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        n += c.red() > 200 && c.green() > 80 && c.green() < 170 && c.blue() < 90;
      }
    return n;
  };
  for (const bool operation : {false, true}) {
    SCOPED_TRACE(operation ? "ExecuteOperation" : "Execute");
    Tj_f_load form;
    form.RememberPlacement = false;
    std::atomic<bool> seen{false};
    QImage first, later;
    int firstFrame = -1;
    qint64 firstShown = 0;
    QElapsedTimer clock;
    TPoller poller([&] {
      if (!form.isVisible()) return false;
      if (first.isNull()) {
        first = form.a_load->grab().toImage();
        firstFrame = form.a_load->Frame();
        firstShown = form.a_load->FramesShown();
        clock.start();
        return false;
      }
      // Waits for the frames themselves, not for a stretch of wall-clock time: a busy
      // machine may show fewer frames in any fixed window. The bound only stops a hang
      // (below the job's own give-up, so the failure is told here).
      const bool moved = form.a_load->FramesShown() - firstShown >= 2 && form.a_load->Frame() != firstFrame;
      if (!moved && clock.elapsed() < 8000) return false;
      later = form.a_load->grab().toImage();
      EXPECT_TRUE(form.a_load->Running());
      EXPECT_GE(form.a_load->FramesShown() - firstShown, 2);
      EXPECT_NE(form.a_load->Frame(), firstFrame);
      seen = true;
      return true;
    });
    if (operation)
      form.ExecuteOperation([&](void*, TOperationThread*) { WaitFor(seen); }, nullptr);
    else
      form.Execute(true, "", [&](void*) { WaitFor(seen); }, nullptr);
    ASSERT_TRUE(seen.load());
    EXPECT_GT(orangePixels(first), 20);
    EXPECT_NE(first, later);
    EXPECT_FALSE(form.a_load->Running());
    EXPECT_EQ(form.a_load->Frame(), TkvWaitAnimation::StopFrame);
  }
}

TEST_F(WaitForm, NoCallbackReturnsWithoutShowing) {
  Tj_f_load form;
  bool shown = false;
  TPoller poller([&] {
    shown = shown || form.isVisible();
    return false;
  });
  form.ExecuteOperation(nullptr, nullptr);
  QCoreApplication::processEvents();
  EXPECT_FALSE(shown);
  EXPECT_EQ(form.Thread, nullptr);
}

// A job's exception reaches the caller after the form closed, in both ways of running.
TEST_F(WaitForm, AJobsFailureIsRaisedToTheCallerAfterTheFormClosed) {
  struct TCase {
    const char* Name;
    std::function<void(Tj_f_load&)> Run;
    int32_t TimerPositionAfter;  // Execute resets its progress even when the job failed
  };
  const TCase cases[] = {
      {"Execute",
       [](Tj_f_load& f) { f.Execute(true, "Загрузка", [](void*) { throw Exception("Сбой задания"); }, nullptr); },
       0},
      {"ExecuteOperation",
       [](Tj_f_load& f) {
         f.ExecuteOperation([](void*, TOperationThread*) { throw Exception("Сбой задания"); }, nullptr);
       },
       5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tj_f_load form;
    form.TimerPosition = 5;
    QString message;
    try {
      c.Run(form);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, "Сбой задания");
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.JobRunning());
    EXPECT_EQ(form.TimerPosition.load(), c.TimerPositionAfter);
    // the error was raised once: the next job runs clean
    EXPECT_EQ(form.Execute(true, "", [](void*) {}, nullptr), 1);
  }
}

TEST_F(WaitForm, CancelRaisesOnCancelAndTheListeningJobEnds) {
  Tj_f_load form;
  int cancels = 0;
  std::atomic<bool> callerFlag{false};
  form.OnCancel = [&](QObject* sender) {
    EXPECT_EQ(sender, &form);
    ++cancels;
    callerFlag = true;
  };
  TPoller poller([&] {
    if (!form.isVisible()) return false;
    QTest::mouseClick(form.bb_no, Qt::LeftButton);
    return true;
  });
  form.ExecuteOperation([&](void*, TOperationThread*) { WaitFor(callerFlag); }, nullptr);
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(form.Cancelled.load());
  EXPECT_FALSE(form.isVisible());

  // Execute's job watches the form's own flag
  Tj_f_load form2;
  TPoller poller2([&] {
    if (!form2.isVisible()) return false;
    QTest::mouseClick(form2.bb_no, Qt::LeftButton);
    return true;
  });
  form2.Execute(true, "", [&](void*) {
    WaitFor(form2.Cancelled);
    form2.Finished = true;
  }, nullptr);
  EXPECT_TRUE(form2.Cancelled.load());
  EXPECT_FALSE(form2.isVisible());
}

TEST_F(WaitForm, EscAndCloseRequestsAreRefusedWhileTheJobRuns) {
  Tj_f_load form;
  std::atomic<bool> release{false};
  bool visibleAfterRequests = false;
  int step = 0;
  TPoller poller([&] {
    if (!form.isVisible()) return false;
    if (step++ == 0) {
      QTest::keyClick(&form, Qt::Key_Escape);
      QTest::keyClick(&form, Qt::Key_Return);
      form.close();
      form.reject();
      return false;
    }
    visibleAfterRequests = form.isVisible();
    release = true;
    return true;
  });
  form.Execute(true, "", [&](void*) {
    WaitFor(release);
    form.Finished = true;
  }, nullptr);
  EXPECT_TRUE(visibleAfterRequests);
  EXPECT_FALSE(form.Cancelled.load());  // Enter is no click of the cancel button
  EXPECT_FALSE(form.isVisible());
}

// A job that ignores the cancel: the window closes after the grace time, the form stays
// alive for the job that still writes to it, and no second job starts meanwhile.
TEST_F(WaitForm, ACancelledJobThatDoesNotEndLetsTheWindowCloseButKeepsTheForm) {
  struct TCase {
    const char* Name;
    bool Operation;
  };
  for (const TCase& c : {TCase{"Execute", false}, TCase{"ExecuteOperation", true}}) {
    SCOPED_TRACE(c.Name);
    std::atomic<bool> release{false};
    std::atomic<bool> wroteAfterClose{false};
    {
      Tj_f_load form;
      form.CancelWaitMs = 100;
      TPoller poller([&] {
        if (!form.isVisible()) return false;
        QTest::mouseClick(form.bb_no, Qt::LeftButton);
        return true;
      });
      auto job = [&form, &release, &wroteAfterClose] {
        WaitFor(release);
        form.TimerPosition = 3;
        form.SetProgress(10, 3);
        wroteAfterClose = true;
      };
      if (c.Operation)
        form.ExecuteOperation([job](void*, TOperationThread*) { job(); }, nullptr);
      else
        form.Execute(true, "", [job](void*) { job(); }, nullptr);
      EXPECT_FALSE(form.isVisible());
      EXPECT_TRUE(form.JobRunning());
      EXPECT_THROW(form.Execute(true, "", [](void*) {}, nullptr), Exception);
      EXPECT_THROW(form.ExecuteOperation([](void*, TOperationThread*) {}, nullptr), Exception);
      release = true;
    }  // the form waits for the job before it goes
    EXPECT_TRUE(wroteAfterClose.load());
  }
}

// A job that hands work to the main thread while the form waits for it: the form's
// destructor (a cancelled job still running) and Execute (a job that reported Finished and
// has not returned yet) serve the hand-off instead of waiting for a job that waits for them.
// A hang ends the program through the watchdog.
TEST_F(WaitForm, WaitingForAJobServesItsHandOffsToTheMainThread) {
  enum TWait { DestructorAfterExecute, DestructorAfterOperation, ExecuteAfterFinished };
  struct TCase {
    const char* Name;
    TWait Wait;
  };
  const TCase cases[] = {
      {"destructor, cancelled Execute job", DestructorAfterExecute},
      {"destructor, cancelled ExecuteOperation job", DestructorAfterOperation},
      {"Execute, job past Finished", ExecuteAfterFinished},
  };
  constexpr int repeats = 10;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    kvtest::THangWatchdog watchdog(std::string("wait form: ") + c.Name, 60s);
    for (int i = 0; i < repeats; ++i) {
      std::atomic<bool> release{false};
      std::atomic<bool> closed{false};
      bool handedOff = false;  // main thread only
      // outlives the form: its destructor serves the hand-off the job still makes
      auto handOff = [&handedOff] { RunInMainThread([&handedOff] { handedOff = IsMainThread(); }); };
      {
        Tj_f_load form;
        form.CancelWaitMs = 10;
        QObject::connect(&form, &QDialog::finished, [&] { closed = true; });
        TPoller clicker([&] {
          if (c.Wait == ExecuteAfterFinished) return true;
          if (!form.isVisible()) return false;
          QTest::mouseClick(form.bb_no, Qt::LeftButton);
          return true;
        });
        switch (c.Wait) {
          case DestructorAfterExecute:
            form.Execute(true, "", [&](void*) {
              WaitFor(release);
              handOff();
            }, nullptr);
            break;
          case DestructorAfterOperation:
            form.ExecuteOperation([&](void*, TOperationThread*) {
              WaitFor(release);
              handOff();
            }, nullptr);
            break;
          case ExecuteAfterFinished:
            form.Execute(false, "", [&](void*) {
              form.Finished = true;
              // hand off only once the window has closed: the main thread is on its way
              // to wait for this job then
              WaitFor(closed);
              std::this_thread::sleep_for(20ms);
              handOff();
            }, nullptr);
            EXPECT_FALSE(form.JobRunning());
            EXPECT_TRUE(handedOff);
            break;
        }
        EXPECT_FALSE(form.isVisible());
        release = true;
      }
      EXPECT_TRUE(handedOff) << "repeat " << i;
    }
  }
}

TEST_F(WaitForm, TheFirstFormIsTheSharedInstanceUntilItGoes) {
  if (j_f_load) GTEST_SKIP() << "a shared instance exists already";
  {
    Tj_f_load shared;
    Tj_f_load own;
    EXPECT_EQ(j_f_load, &shared);
  }
  EXPECT_EQ(j_f_load, nullptr);
}

}  // namespace waitform_test
