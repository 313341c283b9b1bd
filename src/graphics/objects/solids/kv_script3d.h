#pragma once
// The 3D model script: one command a line, name "(" arguments ")", whatever follows
// the ")" ignored. Arguments are split by commas and by blanks; integers are indices,
// reals use "." only. TkvObject3dModel::RunScript replays a script; these are its steps.
//
// Commands (kv_script3d.cpp): СместитьВершину, СместитьВершины, СместитьРебро,
// СместитьГрань, РазрезатьРебро, РазрезатьГрань, ДобавитьВершину, ДобавитьГрань.

#include <QString>
#include <QStringList>

#include <functional>

class TkvObject3dModel;

// Told (lines done, lines in all) every ScriptProgressStep lines and at the end.
using TkvScriptProgress = std::function<void(int done, int total)>;
inline constexpr int ScriptProgressStep = 4096;
// Runs a replay of so many lines, on the calling thread or another, and returns when it
// has ended (raising its error): a long one may go to a wait form.
using TkvScriptReplay = std::function<void(const TkvScriptProgress& progress)>;
using TkvScriptRunner = std::function<void(int lines, const TkvScriptReplay& replay)>;

// The name is the text before the first "(" (not trimmed: "Имя (" names no command),
// the arguments the text up to the first ")" after it. False for a blank line; a line
// without "(" or ")" raises "Ошибка в строке скрипта" when raise is set, else false.
bool ParseScriptLine(const QString& line, QString& name, QString& arguments, bool raise);
// Commas and runs of blanks or control characters separate items, a double-quoted item
// is taken whole, a comma at the very end adds an empty item. An empty item raises
// "Ошибка в строке скрипта" (raise set) or gives false. Empty text: an empty list.
bool SplitScriptArgs(const QString& text, QStringList& list, bool raise);
// Raises ScriptArgCountError unless the list holds exactly expected items.
void CheckArgCount(const QStringList& list, int expected);
// "Ошибочное количество аргументов <given>, ожидается <expected>".
[[noreturn]] void ScriptArgCountError(int given, int expected);
// Replays the script on the model line by line, raising the first error.
void ExecuteScript(TkvObject3dModel& model, const QString& script, const TkvScriptProgress& progress = nullptr);
// The number of lines ExecuteScript reads in a script.
int ScriptLineCount(const QString& script);
