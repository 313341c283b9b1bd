// The remembered column choice of the string-grid export: the table key made from a
// title, and the choice file with its damaged forms.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/kv_application.h"
#include "models/legacy/u_j_export_choice.h"
#include "platform/sysutils.h"

namespace export_choice_test {

QByteArray Ints(std::initializer_list<int32_t> values) {
  QByteArray data;
  for (int32_t v : values) {
    char b[4];
    qToLittleEndian(v, b);
    data.append(b, 4);
  }
  return data;
}

TEST(ExportChoice, TableKeyFromTitle) {
  const struct {
    QString title, key;
  } cases[] = {
      {QStringLiteral("Список ошибок"), QStringLiteral("cpicok_ohibok")},
      {QStringLiteral("Очередь расчётов"), QStringLiteral("ocered__raccetov")},
      // digits and punctuation are dropped, so these share the first one's file
      {QStringLiteral("Список ошибок №2."), QStringLiteral("cpicok_ohibok_")},
      {QStringLiteral("СПИСОК (ОШИБОК)"), QStringLiteral("cpicok_ohibok")},
      {QStringLiteral("ЁЙ ЪЬ ЩШ"), QStringLiteral("ei____hh")},
      // Latin letters of the map stay; the others (q s w y) go
      {QStringLiteral("Fire Dq-sw 7y"), QStringLiteral("fire_d_")},
      {QStringLiteral("a_b"), QStringLiteral("a_b")},
      {QString(), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(export_table_key(c.title), c.key) << c.title.toStdString();
  EXPECT_EQ(export_table_key(QStringLiteral("Таблица 1")), export_table_key(QStringLiteral("Таблица 22!")));
}

TEST(ExportChoice, WrittenFileHasCountThenIndexesAndReadsBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = export_choice_file_name(QStringLiteral("cpicok_ohibok"), dir.path() + QStringLiteral("/Data"));
  EXPECT_EQ(name, dir.path() + QStringLiteral("/Data/cpicok_ohibok_export_col"));
  write_export_choice(name, {4, 0, 2});  // the folder is made when missing
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), Ints({3, 4, 0, 2}));
  f.close();
  EXPECT_EQ(read_export_choice(name, 5), (std::vector<int>{4, 0, 2}));
  // written anew, not appended
  write_export_choice(name, {1});
  EXPECT_EQ(read_export_choice(name, 5), std::vector<int>{1});
  EXPECT_EQ(QDir(dir.path() + QStringLiteral("/Data")).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("cpicok_ohibok_export_col")});
  EXPECT_TRUE(read_export_choice(dir.path() + QStringLiteral("/missing_export_col"), 5).empty());
}

// Mend: damaged counts and indexes are ignored, never used; a short file gives the
// indexes it holds.
TEST(ExportChoice, MendDamagedFilesGiveOnlyUsableIndexes) {
  const struct {
    const char* name;
    QByteArray data;
    std::vector<int> chosen;
  } cases[] = {
      {"empty", QByteArray(), {}},
      {"short header", QByteArray("\x02\x00", 2), {}},
      {"zero count", Ints({0, 1, 2}), {}},
      {"negative count", Ints({-2, 1, 2}), {}},
      {"count past the end", Ints({5, 3, 1}), {3, 1}},
      {"huge count", Ints({0x7fffffff, 2}), {2}},
      {"half an index at the end", Ints({2, 1}) + QByteArray("\x03\x00", 2), {1}},
      {"indexes out of range", Ints({5, -1, 5, 4, 1000000, 0}), {4, 0}},
      {"bytes after the count", Ints({1, 3, 2, 2}), {3}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_export_choice(c.data, 5), c.chosen) << c.name;

  QTemporaryDir dir;
  const QString name = dir.path() + QStringLiteral("/x_export_col");
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Ints({1000, 2, 7, 0}));
  f.close();
  EXPECT_EQ(read_export_choice(name, 3), (std::vector<int>{2, 0}));
}

// A file that cannot be written raises the program's exception naming it.
TEST(ExportChoice, UnwritableFileRaisesWithItsName) {
  QTemporaryDir dir;
  const QString blocker = dir.path() + QStringLiteral("/Data");
  QFile f(blocker);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  const QString name = export_choice_file_name(QStringLiteral("t"), blocker);
  try {
    write_export_choice(name, {1, 2});
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(name)) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Не удалось сохранить выбор колонок"))) << e.Message().toStdString();
  }
}

TEST(ExportChoice, DefaultFolderIsTheProgramsDataFolder) {
  const QString cwd = QDir::currentPath();
  EXPECT_EQ(export_choice_file_name(QStringLiteral("abc")), KvApplication()->DataFolder() + QStringLiteral("abc_export_col"));
  FreeKvApplication();
  QDir::setCurrent(cwd);
}

}  // namespace export_choice_test
