/*
 * Modal wait window that runs a long job on another thread while the event loop goes on.
 * ExecuteOperation wraps the job in a TOperationThread, started by the first show and ended by a
 * queued OperationEnded; Execute starts a plain thread before showing and lets t_load poll its
 * flags. Both routes close through CloseNow, after which a stored error is rethrown to the caller.
 * Progress crosses threads in atomics, read on a posted event or a timer tick. After a cancel has
 * timed out, JobRunning refuses a new job until the old one ends.
 */
#include "ui/kv_f_load.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "core/kv_application.h"
#include "core/kv_mainthread.h"
#include "platform/sysutils.h"
#include "ui/kv_formsizefile.h"
#include "ui/kv_waitanimation.h"
#include "ui/kv_uiscale.h"

Tj_f_load* j_f_load = nullptr;

namespace kv_f_load_impl {

// steady_clock is not moved by changes of the system time, so a cancel wait cannot stretch or end
// early. Only the difference of two stamps has a meaning.
static int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

static const char* BusyMessage = "Предыдущая операция ещё не завершена";

}  // namespace kv_f_load_impl

// ---------------------------------------------------------------------------------------

TOperationThread::TOperationThread(Tj_f_load* form, TCallback callback, void* data)
    : FForm(form), FCallback(std::move(callback)), FData(data) {}

// The join comes first because Run uses the members until it ends. Must not be called on the job's
// own thread, since a thread cannot join itself.
TOperationThread::~TOperationThread() {
  // the job may be blocked in a hand-off to the main thread
  JoinServing(FThread);
  if (FForm && FForm->Thread == this) FForm->Thread = nullptr;
}

void TOperationThread::Resume() {
  // A started thread stays joinable until it is joined, so this doubles as the "already started"
  // test.
  if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
}

std::exception_ptr TOperationThread::TakeError() {
  std::lock_guard<std::mutex> lock(FErrorLock);
  std::exception_ptr e = FError;
  FError = nullptr;
  return e;
}

void TOperationThread::Run() {
  try {
    if (FCallback) FCallback(FData, this);
  } catch (...) {
    std::lock_guard<std::mutex> lock(FErrorLock);
    FError = std::current_exception();
  }
  // Set after the error is stored, so whoever sees Done() can already take it, and before the
  // queued call, because ExecuteOperation tests Done() once the window has closed.
  FDone = true;
  // The form outlives this thread (its destructor waits for it), so the queued call
  // always finds it.
  Tj_f_load* form = FForm;
  // Serves only for comparison: OperationEnded never dereferences it, as the object may be deleted
  // before the queued call arrives.
  TOperationThread* self = this;
  QMetaObject::invokeMethod(
      form,
      [form, self] { form->OperationEnded(self); },
      Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------

const QEvent::Type Tj_f_load::ProgressEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

QString Tj_f_load::DefaultCaption() { return QStringLiteral("Идёт выполнение комманды, подождите ..."); }

Tj_f_load::Tj_f_load(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint) {
  setObjectName(QStringLiteral("j_f_load"));
  setWindowTitle(DefaultCaption());
  resize(KvScaled(385, this), KvScaled(103, this));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pb_load = new QProgressBar(this);
  pb_load->setObjectName(QStringLiteral("pb_load"));
  pb_load->setFixedHeight(KvScaled(16, this));
  pb_load->setTextVisible(false);
  pb_load->setRange(0, 1000);
  // A placeholder, 9 % full. Until the first show FHasWindow is false and SetProgress posts
  // nothing, so this stays until a real update.
  pb_load->setValue(90);
  layout->addWidget(pb_load);

  // The form draws its own moving picture; no video file is needed beside the program.
  a_load = new TkvWaitAnimation(this);
  a_load->setObjectName(QStringLiteral("a_load"));
  layout->addWidget(a_load, 1);

  p_bb_no = new QWidget(this);
  p_bb_no->setObjectName(QStringLiteral("p_bb_no"));
  p_bb_no->setFixedHeight(KvScaled(25, this));
  auto* panel = new QVBoxLayout(p_bb_no);
  panel->setContentsMargins(0, 0, 0, 0);
  bb_no = new QPushButton(QStringLiteral("Отмена"), p_bb_no);
  bb_no->setObjectName(QStringLiteral("bb_no"));
  // A QDialog gives Enter to its auto-default button, and a stray Enter would cancel the job.
  bb_no->setAutoDefault(false);
  bb_no->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  panel->addWidget(bb_no);
  layout->addWidget(p_bb_no);
  connect(bb_no, &QPushButton::clicked, this, [this] { bb_noClick(); });

  t_load = new QTimer(this);
  t_load->setInterval(150);
  connect(t_load, &QTimer::timeout, this, [this] { t_loadTimer(); });

  if (!j_f_load) j_f_load = this;
}

Tj_f_load::~Tj_f_load() {
  t_load->stop();
  // Joined before the members go: the job still writes to them, and destroying a joinable
  // std::thread ends the program.
  JoinServing(FWorker);
  delete Thread;  // waits for it
  Thread = nullptr;
  if (j_f_load == this) j_f_load = nullptr;
}

// A Thread made but not yet resumed does not count. A finished worker stays joinable until it is
// reaped, so FWorkerDone is needed to tell it from a live one.
bool Tj_f_load::JobRunning() const {
  if (Thread && Thread->Started() && !Thread->Done()) return true;
  return FWorker.joinable() && !FWorkerDone.load();
}

bool Tj_f_load::ReapWorker() {
  if (!FWorker.joinable()) return true;
  if (!FWorkerDone.load()) return false;
  JoinServing(FWorker);
  return true;
}

void Tj_f_load::ExecuteOperation(TOperationThread::TCallback callback, void* data) {
  if (!callback) return;
  if (JobRunning()) throw Exception(QString::fromUtf8(kv_f_load_impl::BusyMessage));
  // An error of a job left running by a cancel is raised by the next call.
  if (Thread) {
    std::exception_ptr left = Thread->TakeError();
    // The destructor sets the Thread field back to null through its form pointer.
    delete Thread;
    // The new callback is not run in this case; the old error takes the place of the call.
    if (left) std::rethrow_exception(left);
  }
  SetProgress(100, 1);
  Cancelled = false;
  FCancelAt = -1;
  Thread = new TOperationThread(this, std::move(callback), data);
  // Reset before exec: otherwise showEvent would skip FormShow on a second run and the job would
  // never be resumed.
  FShownOnce = false;
  exec();
  t_load->stop();
  // Not done means the cancel wait ran out. Thread is then kept for a later call or the destructor
  // to collect.
  if (Thread && Thread->Done()) {
    std::exception_ptr error = Thread->TakeError();
    delete Thread;
    if (error) std::rethrow_exception(error);
  }
}

// The numbers are stored before the flag is tested, so a call that posts nothing still has them
// read by the pending event. Ten calls before the first event is handled post one event, and the
// bar shows the tenth pair.
void Tj_f_load::SetProgress(int32_t maximum, int32_t position) {
  ProgressMax = maximum;
  ProgressPosition = position;
  if (FHasWindow.load() && !ProgressPosted.exchange(true))
    QCoreApplication::postEvent(this, new QEvent(ProgressEvent));
}

int Tj_f_load::Execute(bool cancelEnabled, const QString& caption, TExecuteCallback callback, void* data) {
  if (JobRunning()) throw Exception(QString::fromUtf8(kv_f_load_impl::BusyMessage));
  // Assigning a new thread over a joinable one would end the program, so the finished worker is
  // joined first.
  ReapWorker();
  {
    std::exception_ptr left;
    {
      std::lock_guard<std::mutex> lock(FWorkerErrorLock);
      std::swap(left, FWorkerError);
    }
    if (left) std::rethrow_exception(left);
  }
  TimerMax = 1000;
  TimerPosition = 0;
  FCallback = std::move(callback);
  FData = data;
  Cancelled = false;
  Finished = false;
  FCancelAt = -1;
  bb_no->setEnabled(cancelEnabled);
  setWindowTitle(caption.isEmpty() ? DefaultCaption() : caption.trimmed());

  // Cleared before the thread starts: the other way round, a quick job's true could be overwritten
  // and its end missed.
  FWorkerDone = false;
  FWorker = std::thread([this, job = FCallback, jobData = FData] {
    try {
      if (job) job(jobData);
    } catch (...) {
      std::lock_guard<std::mutex> lock(FWorkerErrorLock);
      FWorkerError = std::current_exception();
    }
    FWorkerDone = true;
  });
  FShownOnce = false;
  exec();
  t_load->stop();
  // A job that reported its end is about to return: wait for it rather than leave it.
  if (Finished.load() && FCancelAt < 0) JoinServing(FWorker);
  TimerMax = 1000;
  TimerPosition = 0;
  // False after a cancel that timed out: the worker goes on, and an error it stores later is
  // raised by the next Execute.
  if (ReapWorker()) {
    std::exception_ptr error;
    {
      std::lock_guard<std::mutex> lock(FWorkerErrorLock);
      std::swap(error, FWorkerError);
    }
    if (error) std::rethrow_exception(error);
  }
  return 1;
}

bool Tj_f_load::event(QEvent* e) {
  if (e->type() == ProgressEvent) {
    // Cleared before the values are read, so a SetProgress arriving in between posts a fresh event
    // and its numbers are not lost.
    ProgressPosted = false;
    pb_load->setMaximum(ProgressMax.load());
    pb_load->setValue(ProgressPosition.load());
    return true;
  }
  return QDialog::event(e);
}

void Tj_f_load::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FHasWindow = true;
  // Restoring a minimized window sends another show event; the flag keeps FormShow to once per
  // run.
  if (!FShownOnce) {
    FShownOnce = true;
    FormShow();
  }
}

void Tj_f_load::FormShow() {
  if (RememberPlacement) LoadFormSizeFile(this);
  // the picture moves whichever way the job runs; it rests while the form is hidden
  StartAnimation();
  if (Thread) {
    Thread->Resume();
    return;
  }
  t_load->start();
}

void Tj_f_load::OperationEnded(TOperationThread* thread) {
  // The queued call may come after a cancel has closed the window, or for a thread already
  // replaced; both are ignored.
  if (Thread == thread && isVisible()) CloseNow();
}

void Tj_f_load::FormClose() { SaveFormSizeFile(this); }

void Tj_f_load::CloseNow() {
  StopAnimation();
  t_load->stop();
  // Lifts the guards in closeEvent and reject just while done() runs.
  FClosing = true;
  FormClose();
  done(QDialog::Accepted);
  FClosing = false;
}

void Tj_f_load::closeEvent(QCloseEvent* e) {
  // No close box: only the job's end closes the window.
  if (FClosing || !isVisible()) {
    QDialog::closeEvent(e);
    return;
  }
  e->ignore();
}

void Tj_f_load::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void Tj_f_load::reject() {
  if (FClosing) QDialog::reject();
}

// Stops nothing by itself: the job has to notice Cancelled or what OnCancel sets. Only the first
// click stamps FCancelAt, so more clicks do not extend the wait. The timer is started for
// ExecuteOperation, which runs without it until then.
void Tj_f_load::bb_noClick() {
  Cancelled = true;
  if (OnCancel) OnCancel(this);
  if (FCancelAt < 0) FCancelAt = kv_f_load_impl::NowMs();
  if (!t_load->isActive()) t_load->start();
}

void Tj_f_load::t_loadTimer() {
  if (!Thread && (Finished.load() || FWorkerDone.load())) {
    CloseNow();
    return;
  }
  if (!Thread) {
    pb_load->setMaximum(TimerMax.load());
    pb_load->setValue(TimerPosition.load());
  }
  // Checked once per 150 ms tick: with a wait of 3000 ms the window closes at the first tick from
  // 3000 on, about 3150 at the latest when ticks are punctual.
  if (FCancelAt >= 0 && kv_f_load_impl::NowMs() - FCancelAt >= CancelWaitMs) CloseNow();
}

void Tj_f_load::StartAnimation() { a_load->Start(); }

void Tj_f_load::StopAnimation() { a_load->Stop(); }
