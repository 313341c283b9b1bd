#pragma once
// The wait form: keeps the windows alive while a long job runs on another thread, shows
// its progress and closes when the job ends. One instance is made at start-up (j_f_load);
// a caller may make its own for one job.
//
// The window has no close box and ignores Esc and close requests while a job runs: only
// the job's end closes it. The one way out of a job that does not end is the cancel
// button: after a click the job gets CancelWaitMs to end, then the window closes and the
// call returns while the job goes on. The form is then kept alive until that job has
// ended (its destructor waits, serving the job's hand-offs to the main thread), since the
// job still writes to it.
//
// An exception thrown by a job is raised again by ExecuteOperation / Execute on the
// calling thread, after the window has closed.

#include <QDialog>
#include <QEvent>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;
class Tj_f_load;
class TkvWaitAnimation;

// The thread of ExecuteOperation: made suspended, started when the form shows; it runs the
// callback, then asks the form to close.
class TOperationThread {
public:
  using TCallback = std::function<void(void* data, TOperationThread* thread)>;

  TOperationThread(Tj_f_load* form, TCallback callback, void* data);
  // Waits for the thread; clears the form's Thread when it names this one.
  ~TOperationThread();
  TOperationThread(const TOperationThread&) = delete;
  TOperationThread& operator=(const TOperationThread&) = delete;

  // Starts the thread (once).
  void Resume();
  bool Started() const { return FThread.joinable(); }
  // True once the callback has returned or thrown.
  bool Done() const { return FDone.load(); }
  // The exception the callback threw, taken once.
  std::exception_ptr TakeError();

  Tj_f_load* Form() const { return FForm; }

private:
  void Run();

  Tj_f_load* FForm;
  TCallback FCallback;
  void* FData;
  std::thread FThread;
  std::atomic<bool> FDone{false};
  std::mutex FErrorLock;
  std::exception_ptr FError;
};

class Tj_f_load : public QDialog {
  Q_OBJECT
public:
  // The callback of Execute: runs on its own thread with the user data.
  using TExecuteCallback = std::function<void(void* data)>;

  static constexpr int DefaultCancelWaitMs = 3000;

  explicit Tj_f_load(QWidget* parent = nullptr);
  // Waits for a job that is still running (it writes to this form).
  ~Tj_f_load() override;

  // Runs the callback on a TOperationThread while the form is shown modally; returns when
  // the form has closed. No callback: returns at once without showing the form.
  void ExecuteOperation(TOperationThread::TCallback callback, void* data);
  // From any thread: the bar shows the latest pair (one update event on its way at a time).
  void SetProgress(int32_t maximum, int32_t position);

  // Runs the callback on a plain thread; it reports through TimerMax, TimerPosition and
  // Finished (the form also closes when the callback returns). Returns 1. Raises Exception
  // without running anything while a job left running by a cancel has not ended.
  int Execute(bool cancelEnabled, const QString& caption, TExecuteCallback callback, void* data);

  // True while a job of this form runs (also one left running after a cancel).
  bool JobRunning() const;

  // Raised by the cancel button (sender: the form); the job must watch its own flag.
  std::function<void(QObject* sender)> OnCancel;
  // How long a cancelled job may take before the window closes without it.
  int CancelWaitMs = DefaultCancelWaitMs;

  // Fields shared with the job's thread.
  TOperationThread* Thread = nullptr;
  std::atomic<int32_t> ProgressMax{100};
  std::atomic<int32_t> ProgressPosition{1};
  std::atomic<bool> ProgressPosted{false};
  bool RememberPlacement = true;
  std::atomic<bool> Cancelled{false};
  std::atomic<bool> Finished{false};
  std::atomic<int32_t> TimerMax{1000};
  std::atomic<int32_t> TimerPosition{0};

  QProgressBar* pb_load;
  TkvWaitAnimation* a_load;
  QWidget* p_bb_no;
  QPushButton* bb_no;
  QTimer* t_load;

  static QString DefaultCaption();

protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

public:
  void reject() override;

private:
  friend class TOperationThread;
  // The operation thread's job has ended (queued to this form's thread).
  void OperationEnded(TOperationThread* thread);
  void FormShow();
  void FormClose();
  void bb_noClick();
  void t_loadTimer();
  void StartAnimation();
  void StopAnimation();
  // Ends the modal loop (the job has ended, or a cancel waited long enough).
  void CloseNow();
  // Joins a plain thread whose job has ended; false when it still runs.
  bool ReapWorker();

  static const QEvent::Type ProgressEvent;

  bool FClosing = false;           // a close of our own is under way
  bool FShownOnce = false;
  std::atomic<bool> FHasWindow{false};
  int64_t FCancelAt = -1;          // ms stamp of the cancel click, -1 none

  // The plain thread of Execute.
  std::thread FWorker;
  std::atomic<bool> FWorkerDone{true};
  std::mutex FWorkerErrorLock;
  std::exception_ptr FWorkerError;
  TExecuteCallback FCallback;
  void* FData = nullptr;
};

// The shared instance made at start-up (the first form made; cleared when it goes).
extern Tj_f_load* j_f_load;
