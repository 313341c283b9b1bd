/*
 * Builds the name of a state file and moves a bare array of int32 values between memory and disk.
 * The number of values is not stored, so reader and writer must agree on it and on the order. An
 * empty name from the first function makes reading and writing return false.
 */
#include "models/common/gui/kv_uistatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include "core/kv_guid.h"
#include "models/legacy/u_j_functions.h"

QString kv_ui_state_file_name(const QString& folder, const QString& tag, const QString& id) {
  if (folder.isEmpty() || !IsGUIDText(id)) return QString();
  QString name = folder;
  if (!name.endsWith(QLatin1Char('/'))) name += QLatin1Char('/');
  return name + exe_version + tag + id;
}

bool kv_ui_state_read(const QString& fileName, int count, QVector<int32_t>& values) {
  if (fileName.isEmpty() || count <= 0) return false;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const qint64 size = qint64(count) * 4;
  // A longer file passes: for count 3 only its first 12 bytes are read.
  const QByteArray bytes = file.read(size);
  if (bytes.size() != size) return false;
  QVector<int32_t> read(count);
  for (int i = 0; i < count; ++i) read[i] = qFromLittleEndian<qint32>(bytes.constData() + i * 4);
  values = read;
  return true;
}

bool kv_ui_state_write(const QString& fileName, const QVector<int32_t>& values) {
  if (fileName.isEmpty()) return false;
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QByteArray bytes(values.size() * 4, '\0');
  for (int i = 0; i < values.size(); ++i) qToLittleEndian<qint32>(values[i], bytes.data() + i * 4);
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    // The temporary file is dropped and the previous state file stays as it was.
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
