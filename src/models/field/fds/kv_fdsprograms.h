#pragma once
// The local files of an FDS calculation and the outside programs started on them: the
// solver and its viewer. The editor's actions wrap these; nothing here waits for a
// program, and nothing changes the process's current folder (shared by every thread).

#include <QString>
#include <QStringList>

class TkvFdsModel;

// Beside "Data/": the work root + "FDS_CALC/" + id + "/". With create the folder is made
// with its parents (raising the system's reason when that fails). Empty for an empty id.
QString KvFdsFolder(const QString& calcId, bool create);
// Folder + id + ".fds", the folder made.
QString KvFdsInputPath(const QString& calcId);
// Folder + id + "_devc.csv", the folder made.
QString KvFdsCsvPath(const QString& calcId);
// Folder + id + ".smv", the folder not made.
QString KvFdsSmvPath(const QString& calcId);
// Folder + id + ".log": the solver's output when no terminal shows it.
QString KvFdsLogPath(const QString& calcId);

// The program file in the program folder, else the first on PATH; empty when neither.
QString KvFindFdsProgram(const QString& name);
// The desktop's terminal ("x-terminal-emulator" on PATH); empty without one.
QString KvFindTerminal();

// One start of an outside program: the file, its arguments each as they are, the folder it
// runs in, and where its output goes (empty: where the program puts it).
struct TkvFdsStart {
  QString Program;
  QStringList Arguments;
  QString WorkingFolder;
  QString OutputFile;
};

// The solver on the input in the input's folder. With a terminal it runs in it, which stays
// open afterwards with a shell; otherwise alone with its output in logPath.
TkvFdsStart KvFdsSolverStart(const QString& solver, const QString& inputPath, const QString& terminal,
                             const QString& logPath);
// The viewer on the file, in the file's folder.
TkvFdsStart KvFdsViewerStart(const QString& viewer, const QString& smvPath);
// Started on its own, not waited for; raises with the system's reason when it cannot start.
void KvStartFdsProgram(const TkvFdsStart& start);

// What the import says when the solver left nothing to import.
inline const QString kvsFdsNoResults = QStringLiteral("Не удалось найти результаты расчёта FDS.");
// That text and, on the next line, the file that was looked for.
QString KvFdsNoResultsAt(const QString& path);
// Waiting for the solver: status 7 at stage 3. Only then do the run and the import act.
bool KvFdsRunsAtStage3(const TkvFdsModel* model);

// The editor's "run FDS" without its window: only for status 7 at stage 3 (false
// otherwise); raises without input text; without the solver writes the input and raises
// naming it; asks before computing again over an existing device output (false on no);
// writes the input and starts the solver.
bool KvRunFdsSolver(TkvFdsModel* model);
// The editor's "save the FDS results" without its window: only for status 7 at stage 3
// (false otherwise); raises without the solver's device output; otherwise the model's
// import of it (false: the file gave nothing to send).
bool KvImportFdsResults(TkvFdsModel* model);
// The editor's "run the viewer": false without a calculation; raises without the solver's
// ".smv" file; starts the viewer on it.
bool KvRunFdsViewer(TkvFdsModel* model);
