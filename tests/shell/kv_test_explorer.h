#pragma once
// What the explorer tests share: the ini keys of the local explorer put back after each test,
// the questions answered and the modal windows (error dialogs, the file explorer dialog)
// answered while a test waits for them, and text typed as the user types it.

#include <QApplication>
#include <QLockFile>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

#include "core/kv_application.h"
#include "core/kv_appparams.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_msgbox.h"

namespace kvtest {

// Types the text key by key; QTest::keyClicks takes ASCII only.
inline void TypeText(QWidget* target, const QString& text) {
  for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

// Keeps "Files"/"Path" and "Files"/"WorkPath" of the application's ini file and puts
// them back. The test programs of one build share that file: a lock keeps the tests that
// hold a scope from meeting there when they run in parallel.
class TFilesIniScope {
public:
  TFilesIniScope() : FLock(KvApplication()->DataFolder() + QStringLiteral("files_ini.lock")) {
    FLock.setStaleLockTime(0);
    FLock.tryLock(120000);
    TkvAppParams* params = KvApplication()->Params();
    FPath = params->ReadString(kvsIniSectionFiles, kvsIniKeyFilesPath, QString());
    FWorkPath = params->ReadString(kvsIniSectionFiles, kvsIniKeyFilesWorkPath, QString());
  }
  ~TFilesIniScope() {
    TkvAppParams* params = KvApplication()->Params();
    params->WriteString(kvsIniSectionFiles, kvsIniKeyFilesPath, FPath);
    params->WriteString(kvsIniSectionFiles, kvsIniKeyFilesWorkPath, FWorkPath);
  }
  static void Set(const QString& key, const QString& value) {
    KvApplication()->Params()->WriteString(kvsIniSectionFiles, key, value);
  }
  static QString Get(const QString& key) {
    return KvApplication()->Params()->ReadString(kvsIniSectionFiles, key, QString());
  }

private:
  QLockFile FLock;
  QString FPath, FWorkPath;
};

// Answers every message box (Yes or No by `Answer`) and keeps the texts; closes the error dialogs that
// open (their texts kept too) and hands any other modal window to `OnModal`.
class TExplorerModals {
public:
  TExplorerModals() {
    FPrevious = SetKvMessageAnswerer([this](TkvMessageKind, const QString& text, const QString&, QMessageBox::StandardButtons) {
      Messages << text;
      return static_cast<int>(Answer ? QMessageBox::Yes : QMessageBox::No);
    });
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
  }
  ~TExplorerModals() { SetKvMessageAnswerer(std::move(FPrevious)); }

  bool Answer = true;
  QStringList Messages;
  QStringList Errors;
  std::function<void(QWidget* modal)> OnModal;

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal->property("kvtestAnswered").toBool()) return;
    modal->setProperty("kvtestAnswered", true);
    if (auto* errors = qobject_cast<TKv_ErrorDialog*>(modal)) {
      Errors << errors->GetText();
      errors->reject();
    } else if (OnModal) {
      OnModal(modal);
    }
  }

  TkvMessageAnswerer FPrevious;
  QTimer FTimer;
};

}  // namespace kvtest
