#pragma once
// A file opened from the local explorer as a user selects it, and what happened meanwhile:
// the wait form (how often it showed, where its bar ended), the positions the explorer gave
// the bar, and the turns a timer of the main thread made while the file was read. The
// first position holds the reading thread (a few seconds at most) until the timer has
// turned: only a main thread left free lets it turn. And a file damaged on purpose, the
// local-files page of the working directory, and the checks of what an open did.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "calc/kv_calccollection.h"
#include "calc/kv_calculation.h"
#include "db/kv_table.h"
#include "shell/workdir/kv_fr_localfileexplorer.h"
#include "shell/workdir/u_fr_files.h"
#include "support/kv_test_waitform.h"

namespace kvtest {

// Flips a byte inside the named entry's packed data (the first copy of the name is the
// entry's own header, ahead of its data).
inline void DamageKvZipEntry(const QString& path, const QString& name) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  const qsizetype at = bytes.indexOf(name.toUtf8());
  ASSERT_GE(at, 0);
  const qsizetype target = at + name.toUtf8().size() + 200;
  ASSERT_LT(target, bytes.size());
  bytes[target] = char(bytes[target] ^ 0x5A);
  file.seek(0);
  file.write(bytes);
}

// The row ids of the table in their order.
inline QStringList KvRowIds(TkvTable* table) {
  QStringList ids;
  for (int i = 0; i < table->GetCount(); ++i) ids << table->GetItem(i)->GetID();
  return ids;
}

// The working directory's local-files page shown at the folder; its explorer.
inline TFr_kv_LocalFileExplorer* ShowLocalFiles(Tfr_files_* frame, const QString& folder) {
  frame->Tabs->setCurrentWidget(frame->TabLocalFiles);
  TFr_kv_LocalFileExplorer* explorer = frame->LocalFiles;
  explorer->SetPath(folder);
  EXPECT_TRUE(QTest::qWaitFor([explorer, &folder] { return explorer->GetPath() == folder; }, 5000));
  return explorer;
}

// The two sizes of a file: at the wait form's size, and below it.
struct TkvLocalOpenCase {
  const char* Name;
  bool UnderForm;
};
inline constexpr TkvLocalOpenCase KvLocalOpenCases[] = {{"at the form's size", true}, {"below it", false}};

class TkvLocalOpenWatch {
public:
  static constexpr int TimerWaitMs = 10000;

  TWaitFormWatch Form;
  std::vector<int> Positions;  // the bar's positions, in the order given
  int TurnsWhileReading = 0;   // the timer's turns while a position was awaited

  // Selects the file and waits until the explorer shows a calculation of it, or the
  // selection has been handled without one.
  void Open(TFr_kv_LocalFileExplorer* explorer, const QString& path) {
    std::atomic<int> turns{0};
    std::atomic<bool> waiting{false};
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (waiting.load()) ++turns;
    });
    timer.start();
    explorer->OnReadProgress = [&](int position) {
      Positions.push_back(position);
      if (Positions.size() != 1) return;
      waiting = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimerWaitMs);
      while (turns.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      waiting = false;
    };
    explorer->SetPath(path);
    static_cast<void>(QTest::qWaitFor([&] { return explorer->GetPath() == path; }, 5000));
    // the selection is taken on a later turn
    QTest::qWait(50);
    static_cast<void>(QTest::qWaitFor([&] { return !Form.Up; }, 60000));
    explorer->OnReadProgress = nullptr;
    TurnsWhileReading = turns.load();
  }

  // Opens a copy of the file named after the case (a file already open is not read again),
  // the explorer's form size set by the case; the calculation it then shows, null when none.
  TkvCalculation* OpenCopy(TFr_kv_LocalFileExplorer* explorer, const QString& path, const TkvLocalOpenCase& c) {
    const QFileInfo source(path);
    const QString copy = source.dir().filePath(QString::fromLatin1(c.Name) + QLatin1Char('.') + source.suffix());
    EXPECT_TRUE(QFile::copy(path, copy));
    explorer->WaitFormBytes = c.UnderForm ? 0 : source.size() + 1;
    Open(explorer, copy);
    static_cast<void>(QTest::qWaitFor([explorer] { return explorer->Calculation() != nullptr; }, 5000));
    TkvCalculation* opened = explorer->Calculation();
    if (opened) EXPECT_EQ(opened->FileName(), copy);
    return opened;
  }

  // A damaged file opened under the form: it showed, its one message is the open's Russian
  // error naming the file and the entry, and no calculation of it stays.
  void ExpectRefused(TFr_kv_LocalFileExplorer* explorer, const QString& path, const QString& entry,
                     const QStringList& errors) {
    const int before = explorer->Collection()->Count();
    explorer->WaitFormBytes = 0;
    Open(explorer, path);
    EXPECT_EQ(Form.Shown, 1);
    ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Во время открытия файла\r\n'") + path +
                                   QStringLiteral("'\r\nПроизошла ошибка:")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(entry)) << errors[0].toStdString();
    QTest::qWait(50);
    EXPECT_EQ(explorer->Calculation(), nullptr);
    EXPECT_EQ(explorer->Collection()->Count(), before);
  }

  // Read under the form: it showed once without a cancel (a read left half way would race
  // the calculation's finish), its bar ran to the end in steps, the window's timer turned
  // meanwhile. Else read at once: no form, no positions.
  void ExpectRead(bool underForm) const {
    EXPECT_EQ(Form.Shown, underForm ? 1 : 0);
    if (!underForm) {
      EXPECT_TRUE(Positions.empty());
      return;
    }
    EXPECT_FALSE(Form.CancelOffered);
    EXPECT_EQ(Form.Maximum, TFr_kv_LocalFileExplorer::ProgressSteps);
    EXPECT_EQ(Form.Position, TFr_kv_LocalFileExplorer::ProgressSteps);
    ASSERT_GE(Positions.size(), 3u);
    for (size_t k = 1; k < Positions.size(); ++k) EXPECT_GT(Positions[k], Positions[k - 1]) << k;
    EXPECT_EQ(Positions.back(), TFr_kv_LocalFileExplorer::ProgressSteps);
    EXPECT_GT(TurnsWhileReading, 0);
  }
};

}  // namespace kvtest
