/*
 * Typed reads and writes of one ini file, each wrapped in its own Open and Close pair. Reads pass
 * a lambda to ReadOrDefault and writes pass one to WriteOpened; both hold FLock from opening to
 * closing. Overloads without a section forward to DefaultSection.
 */
#include "core/kv_appparams.h"

#include <algorithm>
#include <utility>

#include "core/kv_inifile.h"

TkvAppParams::TkvAppParams(const QString& fileName, QObject* owner) : QObject(owner), FFileName(fileName) {}

// Defined here because FIni's deleter needs the complete TkvIniFile, which the header only
// forward-declares.
TkvAppParams::~TkvAppParams() = default;

void TkvAppParams::Open() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  ++FUseCount;
  if (!FIni) FIni = std::make_unique<TkvIniFile>(FFileName);
}

void TkvAppParams::Close() {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // A surplus Close is ignored, so the count cannot go negative.
  if (FUseCount == 0) return;
  // With one outer Open, a read moves the count 1, 2, 1 and the object survives.
  if (--FUseCount == 0) FIni.reset();
}

int TkvAppParams::OpenCount() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FUseCount;
}

TkvIniFile* TkvAppParams::IniFile() const {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Borrowed pointer: it dangles after the last Close, and the lock ends on return.
  return FIni.get();
}

template <class F>
auto TkvAppParams::ReadOrDefault(F read, decltype(read(std::declval<TkvIniFile&>())) defaultValue) {
  // Open and Close lock again on this thread, hence the recursive mutex.
  std::lock_guard<std::recursive_mutex> guard(FLock);
  try {
    // Inside the try because Open raises the count before constructing the object; if that throws,
    // the handler's Close restores it.
    Open();
    auto value = read(*FIni);
    Close();
    return value;
  } catch (...) {
    Close();
    return defaultValue;
  }
}

template <class F>
void TkvAppParams::WriteOpened(F write) {
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Open();
  try {
    write(*FIni);
  } catch (...) {
    // Gives back this call's opening before the error travels on.
    Close();
    throw;
  }
  Close();
}

bool TkvAppParams::ReadBool(const QString& section, const QString& key, bool defaultValue) {
  return ReadOrDefault([&](TkvIniFile& ini) { return ini.ReadBool(section, key, defaultValue); }, defaultValue);
}

QString TkvAppParams::ReadString(const QString& section, const QString& key, const QString& defaultValue) {
  return ReadOrDefault([&](TkvIniFile& ini) { return ini.ReadString(section, key, defaultValue); }, defaultValue);
}

QString TkvAppParams::ReadString(const QString& key) { return ReadString(DefaultSection, key, QString()); }

int TkvAppParams::ReadInteger(const QString& section, const QString& key, int defaultValue) {
  return ReadOrDefault([&](TkvIniFile& ini) { return ini.ReadInteger(section, key, defaultValue); }, defaultValue);
}

int TkvAppParams::ReadIntegerRange(const QString& section, const QString& key, int min, int max) {
  int value = ReadInteger(section, key, min);
  if (value < min) value = min;
  // Applied last, so max wins if the bounds cross: for 1..10, a stored 25 gives 10.
  if (value > max) value = max;
  return value;
}

int TkvAppParams::ReadIntegerRange(const QString& key, int min, int max) {
  return ReadIntegerRange(DefaultSection, key, min, max);
}

void TkvAppParams::WriteString(const QString& section, const QString& key, const QString& value) {
  WriteOpened([&](TkvIniFile& ini) { ini.WriteString(section, key, value); });
}

void TkvAppParams::WriteString(const QString& key, const QString& value) { WriteString(DefaultSection, key, value); }

void TkvAppParams::WriteInteger(const QString& section, const QString& key, int value) {
  WriteOpened([&](TkvIniFile& ini) { ini.WriteInteger(section, key, value); });
}

void TkvAppParams::WriteInteger(const QString& key, int value) { WriteInteger(DefaultSection, key, value); }

void TkvAppParams::WriteBool(const QString& section, const QString& key, bool value) {
  WriteOpened([&](TkvIniFile& ini) { ini.WriteBool(section, key, value); });
}
