#pragma once
// Sees the wait form come and go: how often it showed, whether one is up now, whether it
// offered its cancel button, and the progress its bar held when it went (the program links
// the wait form).

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>

#include "ui/kv_f_load.h"

namespace kvtest {

class TWaitFormWatch : public QObject {
public:
  TWaitFormWatch() { qApp->installEventFilter(this); }
  ~TWaitFormWatch() override { qApp->removeEventFilter(this); }
  TWaitFormWatch(const TWaitFormWatch&) = delete;
  TWaitFormWatch& operator=(const TWaitFormWatch&) = delete;

  int Shown = 0;
  bool Up = false;
  bool CancelOffered = false;
  int Maximum = -1, Position = -1;

protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* form = qobject_cast<Tj_f_load*>(watched);
    if (form && e->type() == QEvent::Show) {
      ++Shown;
      Up = true;
      CancelOffered = form->bb_no->isVisibleTo(form) && form->bb_no->isEnabled();
    }
    if (form && e->type() == QEvent::Hide) {
      Up = false;
      Maximum = form->pb_load->maximum();
      Position = form->pb_load->value();
    }
    return false;
  }
};

}  // namespace kvtest
