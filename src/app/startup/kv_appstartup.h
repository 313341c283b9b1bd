#pragma once
// The start-up steps of the window layer, in one place so that the program and the tests
// that stand in for it run the same ones.

#include <functional>

class TkvQApplication;

// Qt's own Russian texts (the standard buttons of message and question boxes: "Да",
// "Нет", ...) from the Qt translations installed on the system. Loaded once; false when
// the file is missing (Qt's English texts stay).
bool LoadKvQtTranslations();

// Qt's Russian texts, the one handler of the lower layers' yes/no questions (the
// program's message boxes), the key handling of the forms, the error dialog
// ("Сообщение об ошибке") for every exception that escapes an event handler, every window
// kept on its screen (kv_screenfit.h), and the older units' client address and program
// version, which their forms read from the start. Call right after the application object
// is made, before any form.
void InstallKvApplicationUi(TkvQApplication& app);

// Runs the program's start-up (the forms, then the event loop); an exception that escapes
// it goes to the same error dialog as one escaping an event handler.
void RunKvStartup(TkvQApplication& app, const std::function<void()>& steps);
