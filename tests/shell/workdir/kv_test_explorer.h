#pragma once
// What the explorer tests share: the ini keys of the local explorer put back after each test,
// the questions answered and the modal windows (error dialogs, the file explorer dialog)
// answered while a test waits for them, and text typed as the user types it.

#include <QApplication>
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

// Keeps the "Files" section of the application's ini file (the local explorer's paths, the
// tree's width, the open tab) and puts it back: the tests of a program may share a process.
class TFilesIniScope {
public:
  TFilesIniScope() {
    for (const QString& key : Keys()) FValues << Get(key);
  }
  ~TFilesIniScope() {
    const QStringList keys = Keys();
    for (int i = 0; i < keys.size(); ++i) Set(keys[i], FValues[i]);
  }
  static void Set(const QString& key, const QString& value) {
    KvApplication()->Params()->WriteString(kvsIniSectionFiles, key, value);
  }
  static QString Get(const QString& key) {
    return KvApplication()->Params()->ReadString(kvsIniSectionFiles, key, QString());
  }

private:
  static QStringList Keys() {
    return {kvsIniKeyFilesPath, kvsIniKeyFilesWorkPath, kvsIniKeyFilesWidth, kvsIniKeyFilesOpenedTab};
  }
  QStringList FValues;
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
