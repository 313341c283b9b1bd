#pragma once
// The about frame: the program's name and version, the maker's contacts and the legal
// notice; fills the tab "О программе" and the start-up splash.

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;

// The version text the caption, the about frame and the splash share: the older units'
// program version, else the build's own.
QString KvProgramVersionText();

class Tfr_about_ : public QFrame {
public:
  explicit Tfr_about_(QWidget* owner = nullptr);

  static inline const QString Www = QStringLiteral("https://vuveduv.example/");
  static inline const QString EMail = QStringLiteral("support@vuveduv.example");
  // The copyright line as a date-time format: "yyyy" becomes the current year.
  static inline const QString CopyrightFormat = QStringLiteral("'© 2004-'yyyy' Vuveduv Aduzod'");

  void l_e_mailClick();
  void l_wwwClick();
  // Opens an address through the desktop; tests replace it.
  static inline std::function<bool(const QString& url)> OnOpenUrl;

  QLabel* Image1 = nullptr;
  QLabel* l_name_version = nullptr;
  QLabel* l_www = nullptr;
  QLabel* l_e_mail = nullptr;
  QLabel* Label7 = nullptr;  // messenger account
  QLabel* Label8 = nullptr;  // telephone
  QLabel* Copyright = nullptr;
  QLabel* Notice = nullptr;
};
