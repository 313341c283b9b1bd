// The FDS calculation's local files and the outside programs started on them, with the
// stand-in solver and viewer of standin/ on PATH: the folder beside Data/, the refusals
// before a start, the input written, each program started in the calculation's folder with
// the paths as its own arguments (quotes, blanks and dollars in them too), in the desktop's
// terminal when there is one, and the process's current folder never touched.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "core/kv_application.h"
#include "core/kv_question.h"
#include "models/field/fds/kv_fdsmodel.h"
#include "models/field/fds/kv_fdsprograms.h"
#include "platform/sysutils.h"
#include "support/kv_test_env.h"

namespace fdsprograms_test {

const QString kCalc = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000f0d5");

bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

// The note a stand-in left: its arguments and working folder.
struct TCall {
  QStringList Args;
  QString Folder;
};
TCall ReadCall(const QString& path) {
  const QJsonObject note = QJsonDocument::fromJson(Read(path)).object();
  TCall call;
  for (const QJsonValue& arg : note.value("args").toArray()) call.Args << arg.toString();
  call.Folder = note.value("cwd").toString();
  return call;
}

QString Canonical(const QString& folder) { return QFileInfo(folder).canonicalFilePath(); }

// The solver's input for the stand-in: two devices of one section, 2 s.
QString InputText(const QString& calcId) {
  return QStringLiteral(
             "&HEAD CHID='%1', TITLE='Склад' /\n&TIME T_END=2 /\n"
             "&DEVC ID='DEVC_PLOT(00000000-0000-4000-8000-0000000000e1)_T_1', QUANTITY='TEMPERATURE' /\n"
             "&DEVC ID='DEVC_PLOT(00000000-0000-4000-8000-0000000000e1)_O2_1', QUANTITY='VOLUME FRACTION' /\n"
             "&TAIL /\n")
      .arg(calcId);
}

class FdsPrograms : public ::testing::Test {
protected:
  void SetUp() override {
    KvApplication();  // made first: it settles the current folder once
    FStartFolder = QDir::currentPath();
    FOldPath = qgetenv("PATH");
    FStandIn = kvtest::SourceDir() + "/tests/models/field/fds/standin";
    SetPath({FStandIn});
    FOldQuestion = SetKvQuestionHandler([this](const QString& text, const QString&) {
      Questions << text;
      return Answer;
    });
    QDir(KvApplication()->WorkRoot() + "FDS_CALC/" + kCalc).removeRecursively();
    // a desktop: the terminal is chosen only where one can show
    FOldDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":0");
  }
  void TearDown() override {
    if (FOldDisplay.isEmpty())
      qunsetenv("DISPLAY");
    else
      qputenv("DISPLAY", FOldDisplay);
    // the process's current folder is everybody's: no start may move it
    EXPECT_EQ(QDir::currentPath(), FStartFolder);
    SetKvQuestionHandler(FOldQuestion);
    qputenv("PATH", FOldPath);
    qunsetenv("KV_FAKE_TERMINAL_NOTE");
  }
  QByteArray FOldDisplay;
  static void SetPath(const QStringList& folders) { qputenv("PATH", folders.join(':').toLocal8Bit()); }

  std::unique_ptr<TkvFdsModel> Running(const QString& input) const {
    auto model = std::make_unique<TkvFdsModel>();
    model->SetID(kCalc);
    model->SetStatus(7);
    model->SetIdStage(3);
    model->SetFdsFileIn(input);
    return model;
  }
  QString Folder() const { return KvApplication()->WorkRoot() + "FDS_CALC/" + kCalc + "/"; }

  // A terminal that notes how it was called and runs what follows its -e; the shell that
  // would hold the window open ends at once.
  QString FakeTerminal(const QTemporaryDir& dir) {
    const QString path = dir.filePath("x-terminal-emulator");
    Write(path,
          "#!/usr/bin/python3\n"
          "import json, os, sys\n"
          "with open(os.environ['KV_FAKE_TERMINAL_NOTE'], 'w') as f:\n"
          "    json.dump({'args': sys.argv[1:], 'cwd': os.getcwd()}, f)\n"
          "assert sys.argv[1] == '-e'\n"
          "os.environ['SHELL'] = '/bin/true'\n"
          "os.execv(sys.argv[2], sys.argv[2:])\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("KV_FAKE_TERMINAL_NOTE", dir.filePath("terminal.json").toLocal8Bit());
    return path;
  }

  QStringList Questions;
  bool Answer = false;
  QString FStartFolder;
  QByteArray FOldPath;
  QString FStandIn;
  TkvQuestionHandler FOldQuestion;
};

// The folder beside Data/ and the four files named by the calculation id; the input and the
// device output make the folder, the viewer file does not; no calculation, no paths.
TEST_F(FdsPrograms, FolderAndFilesBesideData) {
  const QString folder = Folder();
  EXPECT_EQ(KvFdsFolder(kCalc, false), folder);
  EXPECT_EQ(KvApplication()->DataFolder(), KvApplication()->WorkRoot() + "Data/");
  EXPECT_EQ(KvFdsSmvPath(kCalc), folder + kCalc + ".smv");
  EXPECT_EQ(KvFdsLogPath(kCalc), folder + kCalc + ".log");
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(KvFdsCsvPath(kCalc), folder + kCalc + "_devc.csv");
  EXPECT_TRUE(QFileInfo(folder).isDir());
  QDir(folder).removeRecursively();
  EXPECT_EQ(KvFdsInputPath(kCalc), folder + kCalc + ".fds");
  EXPECT_TRUE(QFileInfo(folder).isDir());
  for (const QString& path : {KvFdsFolder(QString(), true), KvFdsInputPath(QString()), KvFdsCsvPath(QString()),
                              KvFdsSmvPath(QString()), KvFdsLogPath(QString())})
    EXPECT_TRUE(path.isEmpty());
}

// Nothing starts unless the calculation runs at stage 3; then an empty input raises the
// editor's text, before anything is written.
TEST_F(FdsPrograms, SolverRefusals) {
  struct Case {
    const char* Name;
    int Status;
    int Stage;
    bool Input;
    bool SolverOnPath;
    const char* Error;  // null: returns false quietly
  };
  const Case cases[] = {
      {"stage 2", 7, 2, true, true, nullptr},
      {"finished", 3, 3, true, true, nullptr},
      {"not started", 0, 3, true, true, nullptr},
      {"no input", 7, 3, false, true, "Для расчёта отсутствуют данные FDS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QDir(Folder()).removeRecursively();
    SetPath(c.SolverOnPath ? QStringList{FStandIn} : QStringList{"/nonexistent"});
    auto model = Running(c.Input ? InputText(kCalc) : QString());
    model->SetStatus(c.Status);
    model->SetIdStage(c.Stage);
    if (c.Error) {
      try {
        KvRunFdsSolver(model.get());
        ADD_FAILURE() << "no exception";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.Error));
      }
    } else {
      EXPECT_FALSE(KvRunFdsSolver(model.get()));
      EXPECT_FALSE(QFileInfo::exists(Folder()));
    }
    EXPECT_FALSE(QFileInfo::exists(Folder() + kCalc + ".fds"));
  }
  EXPECT_FALSE(KvRunFdsSolver(nullptr));
  EXPECT_TRUE(Questions.isEmpty());
}

// Without the solver the input is written all the same, and the message says where, so the
// case can be looked at or computed elsewhere. (Mend: nothing was written.)
TEST_F(FdsPrograms, MissingSolverStillWritesTheInputAndSaysWhere) {
  SetPath({"/nonexistent"});
  auto model = Running(InputText(kCalc));
  const QString input = Folder() + kCalc + ".fds";
  try {
    KvRunFdsSolver(model.get());
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "программе не удалось найти файл fds.exe.\nФайл исходных данных FDS записан: " + input);
  }
  EXPECT_EQ(Read(input), InputText(kCalc).toUtf8());
  EXPECT_TRUE(Questions.isEmpty());
}

// Without a terminal: the input written as it came (UTF-8, no mark), the solver run alone in
// the calculation's folder on the input's full path, its output in <id>.log, and its
// device output and viewer file there. The process's folder stays (TearDown). (Mend: the
// start used to make the calculation's folder the process's current folder.)
TEST_F(FdsPrograms, SolverRunsAloneInTheCalculationFolder) {
  auto model = Running(InputText(kCalc));
  ASSERT_TRUE(KvRunFdsSolver(model.get()));
  const QString folder = Folder();
  const QString input = folder + kCalc + ".fds";
  EXPECT_EQ(Read(input), InputText(kCalc).toUtf8());
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(folder + kCalc + ".smv"); })) << "the solver never finished";
  const TCall call = ReadCall(folder + "fds_call.json");
  EXPECT_EQ(call.Args, QStringList{input});
  EXPECT_EQ(call.Folder, Canonical(folder));
  const QList<QByteArray> lines = Read(folder + kCalc + "_devc.csv").split('\n');
  ASSERT_GE(lines.size(), 7);
  EXPECT_EQ(lines[1], "\"Time\",\"DEVC_PLOT(00000000-0000-4000-8000-0000000000e1)_T_1\","
                      "\"DEVC_PLOT(00000000-0000-4000-8000-0000000000e1)_O2_1\"");
  ASSERT_TRUE(WaitFor([&] { return Read(folder + kCalc + ".log").contains("stand-in FDS"); }));
  EXPECT_NE(QDir::currentPath(), Canonical(folder));
  EXPECT_TRUE(Questions.isEmpty());
}

// An existing device output asks first: no leaves the input and the results as they were
// and starts nothing; yes writes the input again and starts the solver.
TEST_F(FdsPrograms, ExistingResultsAskBeforeComputingAgain) {
  const QString folder = Folder();
  const QString csv = KvFdsCsvPath(kCalc);
  Write(csv, "old results");
  Write(folder + kCalc + ".fds", "old input");
  auto model = Running(InputText(kCalc));
  Answer = false;
  EXPECT_FALSE(KvRunFdsSolver(model.get()));
  EXPECT_EQ(Questions, QStringList{"Для файла уже существуют расчитанные данные. Вы хотите их пересчитать?"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(QFileInfo::exists(folder + "fds_call.json"));
  EXPECT_EQ(Read(csv), "old results");
  EXPECT_EQ(Read(folder + kCalc + ".fds"), "old input");

  Answer = true;
  EXPECT_TRUE(KvRunFdsSolver(model.get()));
  EXPECT_EQ(Questions.size(), 2);
  EXPECT_EQ(Read(folder + kCalc + ".fds"), InputText(kCalc).toUtf8());
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(folder + "fds_call.json"); }));
  ASSERT_TRUE(WaitFor([&] { return Read(csv).startsWith("\"s\""); }));
}

// With the desktop's terminal the solver runs in it: the terminal gets -e and a shell whose
// script names no path, the folder, solver and input follow as arguments of their own.
TEST_F(FdsPrograms, SolverRunsInTheTerminalWhenThereIsOne) {
  QTemporaryDir bin;
  FakeTerminal(bin);
  SetPath({bin.path(), FStandIn});
  ASSERT_EQ(KvFindTerminal(), bin.filePath("x-terminal-emulator"));
  {
    // no display (a remote shell): the terminal would close at once and take the run along
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(KvFindTerminal(), QString());
    qputenv("DISPLAY", ":0");
    if (!wayland.isEmpty()) qputenv("WAYLAND_DISPLAY", wayland);
  }
  auto model = Running(InputText(kCalc));
  ASSERT_TRUE(KvRunFdsSolver(model.get()));
  const QString folder = Folder();
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(folder + kCalc + ".smv"); }));
  const TCall terminal = ReadCall(bin.filePath("terminal.json"));
  ASSERT_EQ(terminal.Args.size(), 8) << terminal.Args.join(" | ").toStdString();
  EXPECT_EQ(terminal.Args.mid(0, 3), (QStringList{"-e", "/bin/sh", "-c"}));
  EXPECT_FALSE(terminal.Args[3].contains(kCalc)) << "a path spliced into the script";
  EXPECT_EQ(terminal.Args.mid(5), (QStringList{QDir(folder).absolutePath(), FStandIn + "/fds", folder + kCalc + ".fds"}));
  EXPECT_EQ(terminal.Folder, Canonical(folder));
  const TCall call = ReadCall(folder + "fds_call.json");
  EXPECT_EQ(call.Args, QStringList{folder + kCalc + ".fds"});
  EXPECT_EQ(call.Folder, Canonical(folder));
  // the terminal shows the output: no log
  EXPECT_FALSE(QFileInfo::exists(folder + kCalc + ".log"));
}

// Paths with blanks, quotes, a dollar and a back quote reach the solver and the viewer as
// they are, each one argument, in the terminal and without. (Mend: the start's command text
// quoted the paths and broke on a quote in them.)
TEST_F(FdsPrograms, PathsWithQuotesAndBlanksStayArguments) {
  QTemporaryDir bin;
  const QString terminal = FakeTerminal(bin);
  QTemporaryDir root;
  for (const bool inTerminal : {false, true}) {
    SCOPED_TRACE(inTerminal ? "terminal" : "alone");
    const QString folder = root.filePath(inTerminal ? "it's a \"quoted\" $HOME `x` ; folder" : "a 'b' \"c\" $d");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString input = folder + "/Склад \"1\" 'a'.fds";
    Write(input, InputText("chid").toUtf8());
    KvStartFdsProgram(KvFdsSolverStart(FStandIn + "/fds", input, inTerminal ? terminal : QString(),
                                       folder + "/chid.log"));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(folder + "/chid.smv"); }));
    const TCall call = ReadCall(folder + "/fds_call.json");
    EXPECT_EQ(call.Args, QStringList{input});
    EXPECT_EQ(call.Folder, Canonical(folder));
    EXPECT_TRUE(QFileInfo::exists(folder + "/chid_devc.csv"));

    const QString smv = folder + "/chid.smv";
    KvStartFdsProgram(KvFdsViewerStart(FStandIn + "/smokeview", smv));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(folder + "/smokeview_call.json"); }));
    const TCall viewer = ReadCall(folder + "/smokeview_call.json");
    EXPECT_EQ(viewer.Args, QStringList{smv});
    EXPECT_EQ(viewer.Folder, Canonical(folder));
  }
}

// The import: only while the calculation runs at stage 3, and not without the solver's
// device output.
TEST_F(FdsPrograms, ImportRefusals) {
  auto model = Running(InputText(kCalc));
  model->SetStatus(3);
  EXPECT_FALSE(KvImportFdsResults(model.get()));
  EXPECT_FALSE(KvImportFdsResults(nullptr));
  model->SetStatus(7);
  try {
    KvImportFdsResults(model.get());
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // the file looked for follows the text (mend: it was not said)
    EXPECT_EQ(e.Message(), "Не удалось найти результаты расчёта FDS.\nОжидался файл: " + Folder() + kCalc + "_devc.csv");
  }
}

// The viewer: nothing without a calculation; the editor's text without the solver's file;
// started on the file in the calculation's folder; a viewer that is nowhere fails to start
// with a reason.
TEST_F(FdsPrograms, ViewerGetsItsFileAndFolder) {
  auto none = std::make_unique<TkvFdsModel>();
  EXPECT_FALSE(KvRunFdsViewer(none.get()));
  auto model = Running(InputText(kCalc));
  try {
    KvRunFdsViewer(model.get());
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Не удалось найти результаты расчёта FDS.\nОжидался файл: " + Folder() + kCalc + ".smv");
  }
  const QString folder = KvFdsFolder(kCalc, true);
  Write(folder + kCalc + ".smv", "CHID\n");
  ASSERT_TRUE(KvRunFdsViewer(model.get()));
  ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(folder + "smokeview_call.json"); }));
  const TCall call = ReadCall(folder + "smokeview_call.json");
  EXPECT_EQ(call.Args, QStringList{folder + kCalc + ".smv"});
  EXPECT_EQ(call.Folder, Canonical(folder));

  SetPath({"/nonexistent"});
  try {
    KvRunFdsViewer(model.get());
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("Не удалось запустить программу")) << e.Message().toStdString();
  }
}

}  // namespace fdsprograms_test
