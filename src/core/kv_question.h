#pragma once
// Yes/no questions that layers without windows must put to the user (confirming a
// delete). The window layer installs the handler that shows the message box; tests
// install one that answers. Without a handler the answer is No: nothing is destroyed
// on a question nobody saw. Ask only on the main thread.

#include <QString>

#include <functional>

using TkvQuestionHandler = std::function<bool(const QString& text, const QString& caption)>;

// Returns the handler it replaces.
TkvQuestionHandler SetKvQuestionHandler(TkvQuestionHandler handler);
bool KvAskYesNo(const QString& text, const QString& caption);
