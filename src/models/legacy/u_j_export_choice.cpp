/*
 * Remembers which grid columns an export uses, in one small binary file per table. A caller turns
 * the table's title into a key, the key into a file name, and hands that name to the read or write
 * function. Both go through a pair of pure byte functions that must agree on the layout of a count
 * followed by indexes. Reading answers missing or damaged files with fewer indexes or none,
 * whereas a failed write throws.
 */
#include "models/legacy/u_j_export_choice.h"

#include "core/kv_application.h"
#include "core/kv_textutils.h"
#include "platform/sysutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cstdint>

namespace u_j_export_choice_impl {

// Position by position: the small Russian letters in keyboard order and the space, and
// what each becomes in a file name.
const QString kRussian = QStringLiteral("ёйцукенгшщзхъфывапролджэячсмитьбю ");
// Must stay exactly as long as kRussian, since a position found there indexes this string.
const QString kLatin = QStringLiteral("eicukenghhzx_fivaproldjeaccmit_bu_");

// More indexes than any grid has columns: a longer file is read no further.
constexpr qint64 kMostIndexes = 1 << 16;

int32_t int_at(const char* p) { return qFromLittleEndian<int32_t>(p); }

}  // namespace u_j_export_choice_impl

namespace ecimpl = u_j_export_choice_impl;

// Digits and the Latin letters absent from kLatin vanish, so "Test 1" gives tet_.
QString export_table_key(const QString& title) {
  const QString lower = title.toLower();
  QString key;
  key.reserve(lower.size());
  for (const QChar c : lower) {
    const qsizetype at = ecimpl::kRussian.indexOf(c);
    if (at >= 0)
      key.append(ecimpl::kLatin.at(at));
    else if (ecimpl::kLatin.contains(c))
      key.append(c);
  }
  return key;
}

QString export_choice_folder() { return KvApplication()->DataFolder(); }

QString export_choice_file_name(const QString& table_key, const QString& folder) {
  return WithTrailingSlash(folder.isEmpty() ? export_choice_folder() : folder) + table_key +
         QStringLiteral("_export_col");
}

// A count of 5 in 12 bytes of data gives (12 - 4) / 4 = 2 indexes. Repeated indexes are kept.
std::vector<int> parse_export_choice(const QByteArray& data, int column_count) {
  std::vector<int> result;
  if (data.size() < 4) return result;
  const int32_t count = ecimpl::int_at(data.constData());
  if (count <= 0) return result;
  // A count the bytes cannot hold reads what is there, never past the end.
  const qint64 present = std::min<qint64>({qint64(count), (data.size() - 4) / 4, ecimpl::kMostIndexes});
  for (qint64 i = 0; i < present; ++i) {
    const int32_t index = ecimpl::int_at(data.constData() + 4 + 4 * i);
    if (index >= 0 && index < column_count) result.push_back(index);
  }
  return result;
}

QByteArray export_choice_bytes(const std::vector<int>& columns) {
  // May start uninitialized because the count and the loop fill every byte: {3, 0} takes 12.
  QByteArray data(4 + 4 * qsizetype(columns.size()), Qt::Uninitialized);
  qToLittleEndian<int32_t>(int32_t(columns.size()), data.data());
  for (size_t i = 0; i < columns.size(); ++i) qToLittleEndian<int32_t>(columns[i], data.data() + 4 + 4 * i);
  return data;
}

std::vector<int> read_export_choice(const QString& file_name, int column_count) {
  QFile f(file_name);
  if (!f.open(QIODevice::ReadOnly)) return {};
  // Capped at 4 + 4 * 65536 = 262148 bytes, so an oversized file is never loaded whole.
  return parse_export_choice(f.read(4 + 4 * ecimpl::kMostIndexes), column_count);
}

void write_export_choice(const QString& file_name, const std::vector<int>& columns) {
  // Comes before the open, because QSaveFile creates its temporary file in this folder.
  QDir().mkpath(QFileInfo(file_name).absolutePath());
  QSaveFile f(file_name);
  const QByteArray data = export_choice_bytes(columns);
  // The old file stays in place until commit succeeds, and commit is reached only after a complete
  // write.
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
    throw Exception(QStringLiteral("Не удалось сохранить выбор колонок в файл \"%1\": %2")
                        .arg(QDir::toNativeSeparators(file_name), f.errorString()));
}
