// The crowd warning above the network editors' pages.

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>

#include "models/network/gui/kv_netframe.h"
#include "models/network/u_rudoded_net_model.h"
#include "models/network/u_rudoded_net_ms_model.h"

// Turns the crowd warning label into a link to the results. eventFilter watches the label:
// entering and leaving switch its underline, and a button release opens the results page that
// holds the crowds checkbox and ticks it. The same filter passes resizes of p_shema to
// p_shemaResize. Handled events are not swallowed: they still go on to the base class, whose
// answer is returned.
template <class Calc>
void TkvNetFrame<Calc>::l_warningClick() {
  pc_net_model->setCurrentWidget(th_data_res);
  pc_res->setCurrentWidget(look.multi_stream ? th_total : th_analysis);
  // setChecked raises toggled but not clicked, and the results listen to clicked. The tick comes
  // first because their handler reads isChecked.
  cb_show_all_crowds->setChecked(true);
  // as a user's click: the results views filter on it
  Q_EMIT cb_show_all_crowds->clicked(true);
}

template <class Calc>
void TkvNetFrame<Calc>::l_warningMouseEnter() {
  QFont f = l_warning->font();
  f.setUnderline(true);
  l_warning->setFont(f);
}

template <class Calc>
void TkvNetFrame<Calc>::l_warningMouseLeave() {
  QFont f = l_warning->font();
  f.setUnderline(false);
  l_warning->setFont(f);
}

template <class Calc>
bool TkvNetFrame<Calc>::eventFilter(QObject* watched, QEvent* event) {
  if (watched == l_warning) {
    switch (event->type()) {
      case QEvent::MouseButtonRelease: l_warningClick(); break;
      case QEvent::Enter: l_warningMouseEnter(); break;
      case QEvent::Leave: l_warningMouseLeave(); break;
      default: break;
    }
  }
  if (watched == p_shema && event->type() == QEvent::Resize) p_shemaResize();
  return TkvLegacyEditorFrame::eventFilter(watched, event);
}

// the class itself is instantiated with the frame; these are its members defined here
#define KV_NET_CROWD_WARNING(C)                         \
  template void TkvNetFrame<C>::l_warningClick();      \
  template void TkvNetFrame<C>::l_warningMouseEnter(); \
  template void TkvNetFrame<C>::l_warningMouseLeave(); \
  template bool TkvNetFrame<C>::eventFilter(QObject*, QEvent*);
KV_NET_CROWD_WARNING(Raraduru_net_model_calc)
KV_NET_CROWD_WARNING(Raraduru_net_ms_model_calc)
#undef KV_NET_CROWD_WARNING
