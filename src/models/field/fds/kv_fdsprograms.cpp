/*
 * Works out where a calculation's FDS files lie, finds the solver, viewer and terminal, and starts
 * them detached. Paths are built from the calculation id alone, so the input written here, the
 * solver's output and the later import or viewer meet in one folder. A run passes through the
 * stage check, the solver search, the question about existing results and the writing of the input
 * before a TkvFdsStart is built and launched. The import and the viewer are separate later calls
 * that look for the files the solver left. Failures are raised as exceptions, while false means
 * that nothing was started or imported.
 */
#include "models/field/fds/kv_fdsprograms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include "core/kv_application.h"
#include "core/kv_question.h"
#include "models/field/calc/kv_polmodel.h"
#include "models/field/fds/kv_fdsmodel.h"
#include "platform/sysutils.h"

namespace kv_fdsprograms_impl {

const QString sCalcFolder = QStringLiteral("FDS_CALC/");
const QString sSolver = QStringLiteral("fds");
const QString sViewer = QStringLiteral("smokeview");
const QString sTerminal = QStringLiteral("x-terminal-emulator");
const QString sNoInput = QStringLiteral("Для расчёта отсутствуют данные FDS");
const QString sNoSolver = QStringLiteral("программе не удалось найти файл fds.exe.");
const QString sInputWritten = QStringLiteral("Файл исходных данных FDS записан: %s");
const QString sExpectedFile = QStringLiteral("Ожидался файл: %s");
const QString sRecalculate =
    QStringLiteral("Для файла уже существуют расчитанные данные. Вы хотите их пересчитать?");
const QString sFolderFailed = QStringLiteral("Не удалось создать папку '%s': %s");
const QString sStartFailed = QStringLiteral("Не удалось запустить программу \"%s\": %s");
// The terminal runs this with the folder, the solver and the input as $1, $2, $3: the
// paths stay arguments, and a shell keeps the window open afterwards as the console did.
const QString sHoldScript = QStringLiteral("cd \"$1\" && \"$2\" \"$3\"; exec \"${SHELL:-/bin/sh}\"");
const QString sShell = QStringLiteral("/bin/sh");

QString WorkRoot() { return KvApplication()->WorkRoot(); }

QString ProgramFolder() { return KvApplication()->ProgramFolder(); }

QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// A message and, on its own line, the file it is about.
QString WithFile(const QString& message, const QString& line, const QString& path) {
  return message + QLatin1Char('\n') + Format(line, {QDir::toNativeSeparators(path)});
}

// The editor's solver and import actions run only then.
}  // namespace kv_fdsprograms_impl

QString KvFdsNoResultsAt(const QString& path) {
  return kv_fdsprograms_impl::WithFile(kvsFdsNoResults, kv_fdsprograms_impl::sExpectedFile, path);
}

bool KvFdsRunsAtStage3(const TkvFdsModel* model) {
  // The null test comes first so that the others may use the model; the stage is tested for null
  // before its value is taken.
  return model && !model->ID().isEmpty() && model->StatusValue() == 7 && !model->GetIdStage().IsNull() &&
         model->GetIdStage().Value() == 3;
}

QString KvFdsFolder(const QString& calcId, bool create) {
  using namespace kv_fdsprograms_impl;
  if (calcId.isEmpty()) return QString();
  // The parts are joined without a separator after the work root, so the root has to end with one.
  // For id "42" the result is the root followed by "FDS_CALC/42/".
  const QString folder = WorkRoot() + sCalcFolder + calcId + QLatin1Char('/');
  if (create) {
    // mkpath returns only a bool, so the reason is taken from errno. It is cleared first so that
    // an earlier error is not reported, and EACCES stands in when the failure left no code, for
    // example when the path turns out not to be a folder.
    errno = 0;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
      const int error = errno ? errno : EACCES;
      throw Exception(Format(sFolderFailed, {folder, QString::fromLocal8Bit(std::strerror(error))}));
    }
  }
  return folder;
}

QString KvFdsInputPath(const QString& calcId) {
  const QString folder = KvFdsFolder(calcId, true);
  // An empty folder means an empty id; it is passed on so that callers never get a bare ".fds"
  // name.
  return folder.isEmpty() ? folder : folder + calcId + QStringLiteral(".fds");
}

QString KvFdsCsvPath(const QString& calcId) {
  const QString folder = KvFdsFolder(calcId, true);
  return folder.isEmpty() ? folder : folder + calcId + QStringLiteral("_devc.csv");
}

QString KvFdsSmvPath(const QString& calcId) {
  // Asking for a file to read must not leave an empty folder behind, hence create is false here
  // and for the log.
  const QString folder = KvFdsFolder(calcId, false);
  return folder.isEmpty() ? folder : folder + calcId + QStringLiteral(".smv");
}

QString KvFdsLogPath(const QString& calcId) {
  const QString folder = KvFdsFolder(calcId, false);
  return folder.isEmpty() ? folder : folder + calcId + QStringLiteral(".log");
}

QString KvFindFdsProgram(const QString& name) {
  const QString folder = kv_fdsprograms_impl::ProgramFolder();
  if (!folder.isEmpty()) {
    const QFileInfo own(folder + name);
    // isFile keeps out a folder of the same name, and a file without the execute right falls
    // through to the PATH search.
    if (own.isFile() && own.isExecutable()) return own.absoluteFilePath();
  }
  return QStandardPaths::findExecutable(name);
}

QString KvFindTerminal() {
  // without a display a terminal starts, closes at once and takes the run with it
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return QString();
  return QStandardPaths::findExecutable(kv_fdsprograms_impl::sTerminal);
}

TkvFdsStart KvFdsSolverStart(const QString& solver, const QString& inputPath, const QString& terminal,
                             const QString& logPath) {
  using namespace kv_fdsprograms_impl;
  TkvFdsStart start;
  start.WorkingFolder = FolderOf(inputPath);
  // An empty terminal means there is no window to show the output, so the solver is started
  // directly and its output goes to the log.
  if (terminal.isEmpty()) {
    start.Program = solver;
    start.Arguments = {inputPath};
    start.OutputFile = logPath;
    return start;
  }
  start.Program = terminal;
  // With "-c" the shell takes the word after the script as $0, so the second sShell fills that
  // place and the folder, solver and input become $1, $2 and $3. Leaving it out would shift each
  // of them by one. Passing them as arguments lets paths with spaces or quotes reach the script
  // unchanged.
  start.Arguments = {QStringLiteral("-e"), sShell, QStringLiteral("-c"), sHoldScript, sShell, start.WorkingFolder,
                     solver, inputPath};
  return start;
}

TkvFdsStart KvFdsViewerStart(const QString& viewer, const QString& smvPath) {
  TkvFdsStart start;
  start.Program = viewer;
  start.Arguments = {smvPath};
  start.WorkingFolder = kv_fdsprograms_impl::FolderOf(smvPath);
  return start;
}

void KvStartFdsProgram(const TkvFdsStart& start) {
  using namespace kv_fdsprograms_impl;
  QProcess process;
  process.setProgram(start.Program);
  process.setArguments(start.Arguments);
  process.setWorkingDirectory(start.WorkingFolder);
  if (!start.OutputFile.isEmpty()) {
    // both channels appending to one emptied file: neither writes over the other
    QFile::remove(start.OutputFile);
    process.setStandardOutputFile(start.OutputFile, QIODevice::Append);
    process.setStandardErrorFile(start.OutputFile, QIODevice::Append);
  }
  // A detached program outlives the local QProcess, which is destroyed on return. The result tells
  // only whether the start succeeded, not how the program ends.
  if (!process.startDetached()) throw Exception(Format(sStartFailed, {start.Program, process.errorString()}));
}

bool KvRunFdsSolver(TkvFdsModel* model) {
  using namespace kv_fdsprograms_impl;
  if (!KvFdsRunsAtStage3(model)) return false;
  if (model->FdsFileIn().isEmpty()) throw Exception(sNoInput);
  const QString solver = KvFindFdsProgram(sSolver);
  // Both path calls also create the folder, so it exists before SaveFdsInput writes into it.
  const QString csv = KvFdsCsvPath(model->ID());
  const QString input = KvFdsInputPath(model->ID());
  if (solver.isEmpty()) {
    // the case can still be looked at, or computed on another machine
    model->SaveFdsInput(input);
    throw Exception(WithFile(sNoSolver, sInputWritten, input));
  }
  // The question comes after the solver was found and before anything is written, so answering no
  // leaves the earlier input and results as they were.
  if (QFileInfo::exists(csv) && !KvAskYesNo(sRecalculate, QString())) return false;
  // The input has to be on disk before the start, because the solver gets only its path.
  model->SaveFdsInput(input);
  KvStartFdsProgram(KvFdsSolverStart(solver, input, KvFindTerminal(), KvFdsLogPath(model->ID())));
  return true;
}

bool KvImportFdsResults(TkvFdsModel* model) {
  using namespace kv_fdsprograms_impl;
  if (!KvFdsRunsAtStage3(model)) return false;
  const QString csv = KvFdsCsvPath(model->ID());
  // The path call above may just have created the folder, so the file itself is tested, not the
  // folder.
  if (!QFileInfo::exists(csv)) throw Exception(KvFdsNoResultsAt(csv));
  return model->ImportResults(csv);
}

bool KvRunFdsViewer(TkvFdsModel* model) {
  using namespace kv_fdsprograms_impl;
  if (!model || model->ID().isEmpty()) return false;
  // An empty result is replaced below by the path in the program folder, which gives the start
  // error a file name to show.
  QString viewer = KvFindFdsProgram(sViewer);
  // not looked for beforehand: a missing viewer fails to start with the system's reason
  if (viewer.isEmpty()) viewer = ProgramFolder() + sViewer;
  const QString smv = KvFdsSmvPath(model->ID());
  // Tested before the start, so a calculation that was not run is reported as missing results and
  // not as a viewer problem.
  if (!QFileInfo::exists(smv)) throw Exception(KvFdsNoResultsAt(smv));
  KvFdsFolder(model->ID(), true);
  KvStartFdsProgram(KvFdsViewerStart(viewer, smv));
  return true;
}
