#pragma once
// The report download a user starts, watched from the test: the modal download window is
// left to finish, then its address and final state are kept and the window is closed.

#include "ui/kv_f_httpdownloadfile.h"

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kvtest {

// Starts watching when made: the first download window that has loaded or failed (or is
// still busy after about 20 s) is read and closed. Stop it before the next modal window.
class TDownloadCatcher {
public:
  TDownloadCatcher() {
    FTimer.setInterval(20);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      auto* d = qobject_cast<TF_kv_HttpDownloadFile*>(QApplication::activeModalWidget());
      if (!d) return;
      const bool ended = !d->Downloading() && (d->l_state->text() == kvsHttpDownloadLoaded ||
                                                d->l_state->text() == kvsHttpDownloadFailed);
      if (!ended && ++FTicks < 1000) return;
      Url = d->URL;
      State = d->l_state->text();
      d->reject();
    });
    FTimer.start();
  }
  void Stop() { FTimer.stop(); }

  QString Url, State;

private:
  QTimer FTimer;
  int FTicks = 0;
};

}  // namespace kvtest
