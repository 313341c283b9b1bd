#pragma once
// The application object's screen services for widgets: the screen cursor, form
// placement of real windows, and the display of an exception that reached the top.

#include <QApplication>
#include <QRect>
#include <QString>

#include <functional>

#include "core/kv_application.h"

class QScreen;
class QWidget;

// The screen cursor as the override cursor of the application (crDefault: none).
class TkvWidgetScreen : public TkvAppScreen {
public:
  int Cursor() const override { return FCursor; }
  void SetCursor(int cursor) override;

private:
  int FCursor = TkvApplication::crDefault;
};

// The screen a window's place was kept on: its work area in the program's pixels and its
// scale. A place is kept in the program's pixels, which stand elsewhere on a screen of
// another size or scale.
struct TkvPlacementScreen {
  QRect Work;
  double Scale = 1;
};
TkvPlacementScreen KvPlacementScreenOf(const QScreen* screen);
// Kept beside the place saved under `key` (as "<key>.Screen").
void KvSavePlacementScreen(TkvApplication& app, const QString& key, const TkvPlacementScreen& screen);
// True when the place saved under `key` was kept on a screen like `screen`, or with no
// screen beside it (kept by an earlier build).
bool KvPlacementKeptOn(TkvApplication& app, const QString& key, const QScreen* screen);

// Stores the window's left, top, width, height and state (2 when maximized) under key,
// and the screen it is on.
void SaveFormPlacement(TkvApplication& app, const QString& key, QWidget* control);
// False (control unchanged) when there is no whole record, or when a window's record was
// kept on another screen or at another scale. A window stored maximized is only
// maximized; otherwise the stored position and size are applied as asked.
bool RestoreFormPlacementEx(TkvApplication& app, const QString& key, QWidget* control, bool restorePosition,
                            bool restoreSize);
bool RestoreFormPlacement(TkvApplication& app, const QString& key, QWidget* control);

// Shows an exception's message to the user (an error box; on a platform without a
// screen, standard error only).
void ShowException(const QString& message);

// The QApplication of the program: an exception escaping an event handler is shown
// through the handler (ShowException unless set) and the event loop goes on. The window
// layer sets the handler (the error dialog) and the yes/no questions' handler at
// start-up; the one question handler is the window layer's message box.
class TkvQApplication : public QApplication {
public:
  TkvQApplication(int& argc, char** argv);
  ~TkvQApplication() override;
  bool notify(QObject* receiver, QEvent* event) override;
  std::function<void(const QString& message)> OnException;
  // Inside a catch block: shows the exception being handled through the handler; one of
  // no known kind gets a short text of its own rather than an empty dialog.
  void HandleCurrentException();

private:
  void HandleException(const QString& message);
  // After the box of an exception: the widget that had the keyboard has it again.
  static void RestoreFocus(QWidget* widget);
};
