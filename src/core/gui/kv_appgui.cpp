#include "core/gui/kv_appgui.h"

#include "core/kv_question.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <exception>

#include "platform/sysutils.h"

void TkvWidgetScreen::SetCursor(int cursor) {
  if (cursor == FCursor) return;
  if (FCursor != TkvApplication::crDefault) QGuiApplication::restoreOverrideCursor();
  FCursor = cursor;
  if (cursor == TkvApplication::crDefault) return;
  Qt::CursorShape shape = Qt::ArrowCursor;
  switch (cursor) {
    case TkvApplication::crHourGlass: shape = Qt::WaitCursor; break;
    case -12: shape = Qt::DragMoveCursor; break;        // drag
    case -19: shape = Qt::BusyCursor; break;            // app start
    case -21: shape = Qt::PointingHandCursor; break;    // hand point
    default: break;
  }
  QGuiApplication::setOverrideCursor(QCursor(shape));
}

TkvPlacementScreen KvPlacementScreenOf(const QScreen* screen) {
  return {screen->availableGeometry(), screen->devicePixelRatio()};
}

// A place record of its own: the work area, the scale in hundredths.
void KvSavePlacementScreen(TkvApplication& app, const QString& key, const TkvPlacementScreen& screen) {
  const QRect& work = screen.Work;
  app.SaveFormPlacement(key + QStringLiteral(".Screen"),
                        {work.x(), work.y(), work.width(), work.height(), qRound(screen.Scale * 100)});
}

bool KvPlacementKeptOn(TkvApplication& app, const QString& key, const QScreen* screen) {
  TkvFormPlacement kept;
  if (!screen || !app.ReadFormPlacement(key + QStringLiteral(".Screen"), kept)) return true;
  const TkvPlacementScreen here = KvPlacementScreenOf(screen);
  return QRect(kept.Left, kept.Top, kept.Width, kept.Height) == here.Work &&
         kept.WindowState == qRound(here.Scale * 100);
}

void SaveFormPlacement(TkvApplication& app, const QString& key, QWidget* control) {
  if (!control) return;
  TkvFormPlacement p;
  const QRect r = control->isWindow() ? control->normalGeometry() : control->geometry();
  const QRect g = r.isValid() ? r : control->geometry();
  p.Left = g.left();
  p.Top = g.top();
  p.Width = g.width();
  p.Height = g.height();
  p.WindowState = control->isWindow() && control->isMaximized() ? 2 : -1;
  app.SaveFormPlacement(key, p);
  if (control->isWindow())
    if (const QScreen* screen = control->screen()) KvSavePlacementScreen(app, key, KvPlacementScreenOf(screen));
}

bool RestoreFormPlacementEx(TkvApplication& app, const QString& key, QWidget* control, bool restorePosition,
                            bool restoreSize) {
  if (!control) return false;
  TkvFormPlacement p;
  if (!app.ReadFormPlacement(key, p)) return false;
  // the same numbers would put the window elsewhere, or make it another share of the screen
  if (control->isWindow() && !KvPlacementKeptOn(app, key, control->screen())) return false;
  const QRect current = control->geometry();
  const int left = restorePosition ? p.Left : current.left();
  const int top = restorePosition ? p.Top : current.top();
  const int width = restoreSize ? p.Width : current.width();
  const int height = restoreSize ? p.Height : current.height();
  if (control->isWindow() && p.WindowState >= 0) {
    if (p.WindowState == 2)
      control->setWindowState(control->windowState() | Qt::WindowMaximized);
    else
      control->setWindowState(control->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    return true;
  }
  control->setGeometry(left, top, width, height);
  return true;
}

bool RestoreFormPlacement(TkvApplication& app, const QString& key, QWidget* control) {
  return RestoreFormPlacementEx(app, key, control, true, true);
}

void ShowException(const QString& message) {
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;  // nobody could answer it
  QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), message);
}

TkvQApplication::TkvQApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// The questions' handler (installed by the window layer at start-up) may use windows.
TkvQApplication::~TkvQApplication() { SetKvQuestionHandler(nullptr); }

void TkvQApplication::HandleException(const QString& message) {
  if (OnException)
    OnException(message);
  else
    ShowException(message);
}

bool TkvQApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // the box takes the keyboard; where the user worked gets it back, as after any box the
    // program shows itself (a closed box may leave no window active: no window manager gives
    // it back, and a map would take the next click as the one that focuses it)
    QPointer<QWidget> focus = QApplication::focusWidget();
    if (!focus) focus = qobject_cast<QWidget*>(receiver);
    HandleCurrentException();
    RestoreFocus(focus);
  }
  return false;
}

void TkvQApplication::RestoreFocus(QWidget* widget) {
  if (!widget || !widget->isVisible() || widget->focusPolicy() == Qt::NoFocus) return;
  // a box still open (one inside another's loop) keeps the keyboard
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != widget->window()) return;
  // asked even of a window Qt still holds active: the box's going may yet take it away
  widget->window()->activateWindow();
  widget->setFocus(Qt::OtherFocusReason);
}

void TkvQApplication::HandleCurrentException() { HandleException(ExceptionMessage(std::current_exception())); }
