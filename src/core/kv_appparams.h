#pragma once
// The program's ini file: local settings of every unit. Opening is counted, so callers
// may nest reads and writes or hold the file open around a batch of them; the ini
// object lives while at least one request is open. Reads never fail (they return their
// default); writes go to the file at once and raise their errors to the caller.
// Any thread may call it.

#include <QObject>
#include <QString>
#include <memory>
#include <mutex>
#include <utility>

class TkvIniFile;

class TkvAppParams : public QObject {
  Q_OBJECT
 public:
  static inline const QString DefaultSection = QStringLiteral("RudodedClient");

  explicit TkvAppParams(const QString& fileName, QObject* owner = nullptr);
  ~TkvAppParams() override;

  const QString& FileName() const { return FFileName; }

  void Open();
  void Close();
  // Number of open requests; 0 when the ini object is closed.
  int OpenCount() const;
  // The ini object while open, else null (for those who hold it open around a batch).
  TkvIniFile* IniFile() const;

  bool ReadBool(const QString& section, const QString& key, bool defaultValue = false);
  QString ReadString(const QString& section, const QString& key, const QString& defaultValue);
  QString ReadString(const QString& key);  // default section, empty default
  int ReadInteger(const QString& section, const QString& key, int defaultValue);
  // ReadInteger with `min` as the default, then raised to `min` and lowered to `max`.
  int ReadIntegerRange(const QString& section, const QString& key, int min, int max);
  int ReadIntegerRange(const QString& key, int min, int max);

  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteString(const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteInteger(const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);

 private:
  template <class F>
  auto ReadOrDefault(F read, decltype(read(std::declval<TkvIniFile&>())) defaultValue);
  template <class F>
  void WriteOpened(F write);

  mutable std::recursive_mutex FLock;
  int FUseCount = 0;
  std::unique_ptr<TkvIniFile> FIni;
  QString FFileName;
};
