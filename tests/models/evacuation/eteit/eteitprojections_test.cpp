// The typical people projections catalogue without a server: the ranges its editors
// apply, copying a row, the fields a row writes to the server and into a file, and the
// read-only state of rows read from a file.

#include "models/evacuation/eteit/kv_eteitprojections.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/kv_application.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "models/evacuation/eteit/kv_eteit_testprojections.h"

namespace eteitprojections_test {

using eteit_testprojections::FillProjection;
using eteit_testprojections::ProjectionRow;

// Field is a key resolved by FieldOf, not a member name, and Accepted is the answer the limits
// must give for Value.
struct RangeCase {
  const char* Field;
  double Value;
  bool Accepted;
};

// Returns a reference into row, so it is valid only as long as the row lives. A key other than "a"
// or "c" ends at people_projection: the "f" of the cases gets there without a branch of its own,
// and a further field would need one.
kvDouble& FieldOf(T_kv_TypicalPeopleProjection& row, const std::string& name) {
  if (name == "a")
    return row.a;
  if (name == "c")
    return row.c;
  return row.people_projection;
}

TEST(EteItProjections, RangesOfTheNumbers) {
  // The cases sit on both sides of each bound. For "f" the ends belong to the range: 0.022 and
  // 1.58 pass, 0.0219 and 1.5801 do not. For "a" and "c" zero is refused while 0.001 and 250 are
  // accepted.
  const RangeCase cases[] = {
      {"f", 0.022, true},   {"f", 1.58, true},   {"f", 0.0219, false}, {"f", 1.5801, false}, {"f", 0, false},
      {"a", 0, false},      {"a", 0.001, true},  {"a", 250, true},     {"a", -0.1, false},
      {"c", 0, false},      {"c", 0.001, true},  {"c", 250, true},
  };
  T_kv_TypicalPeopleProjection row;
  for (const RangeCase& test : cases) {
    kvDouble& value = FieldOf(row, test.Field);
    // An assertion rather than an expectation, because the checks below dereference Limits().
    ASSERT_NE(value.Limits(), nullptr) << test.Field;
    EXPECT_TRUE(value.RangeCheck()) << test.Field;
    EXPECT_TRUE(value.Limits()->MessageText.isEmpty()) << test.Field;
    // The number is handed to the limits and not stored in the field, so the loop assigns nothing
    // to the row and the null check after it still sees the starting state.
    EXPECT_EQ(value.Limits()->Contains(test.Value), test.Accepted) << test.Field << " " << test.Value;
  }
  // the values start null
  EXPECT_TRUE(row.a.IsNull() && row.c.IsNull() && row.people_projection.IsNull() && row.id_mobility_group.IsNull());
}

TEST(EteItProjections, CopyTakesAllButIdAndName) {
  T_kv_TypicalPeopleProjectionsTable table;
  table.Open(true);
  auto* source = static_cast<T_kv_TypicalPeopleProjection*>(table.AddItem());
  FillProjection(source, {QStringLiteral("11111111-1111-4111-8111-111111111111"), QStringLiteral("Источник"),
                          QStringLiteral("М3"), 3, 0.6, 0.4, 0.3, QStringLiteral("С опорой")});
  auto* copy = static_cast<T_kv_TypicalPeopleProjection*>(table.AddItem());
  // The numbers differ from the source's (1 against 3, 0.1 against 0.6, 0.4 and 0.3), so a field
  // that AssignItem left out would fail below instead of matching by chance.
  FillProjection(copy, {QStringLiteral("22222222-2222-4222-8222-222222222222"), QStringLiteral("Копия"),
                        QStringLiteral("М1"), 1, 0.1, 0.1, 0.1});
  copy->AssignItem(source);
  EXPECT_EQ(copy->GetID(), QStringLiteral("22222222-2222-4222-8222-222222222222"));
  EXPECT_EQ(copy->name, QStringLiteral("Копия"));
  EXPECT_EQ(copy->name_mobility_group, QStringLiteral("М3"));
  EXPECT_EQ(copy->description, QStringLiteral("С опорой"));
  EXPECT_EQ(copy->id_mobility_group, kvInt(3));
  EXPECT_DOUBLE_EQ(copy->a.Value(), 0.6);
  EXPECT_DOUBLE_EQ(copy->c.Value(), 0.4);
  EXPECT_DOUBLE_EQ(copy->people_projection.Value(), 0.3);
}

// Keeps the order of the fields, which lets the caller compare order and presence in one joined
// string.
QStringList FieldNames(const TkvDBFields& fields) {
  QStringList names;
  for (int i = 0; i < fields.Count(); ++i)
    names << fields[i]->Name();
  return names;
}

// Saving sends who and from where first; a file carries the group's name instead.
TEST(EteItProjections, WrittenFieldsForServerAndFile) {
  // Has to come before WriteFields, since this id is expected back in oper_id_user.
  KvApplication()->SetUserId(QStringLiteral("33333333-3333-4333-8333-333333333333"));
  T_kv_TypicalPeopleProjectionsTable table;
  table.Open(true);
  auto* row = static_cast<T_kv_TypicalPeopleProjection*>(table.AddItem());
  FillProjection(row, eteit_testprojections::StandardRows()[0]);
  TkvDBFields fields;
  row->WriteFields(&fields);
  // Comparing the whole joined list makes an extra, missing or moved field fail. The group goes to
  // the server as id_mobility_group only, without its name.
  EXPECT_EQ(FieldNames(fields).join(','),
            QStringLiteral("oper_id_user,oper_ip,id,name,description,id_mobility_group,a,c,people_projection"));
  EXPECT_EQ(fields.FieldByName(QStringLiteral("oper_id_user"))->AsString(),
            QStringLiteral("33333333-3333-4333-8333-333333333333"));

  // Opened for both directions because the same buffer is read back below.
  QBuffer file;
  file.open(QIODevice::ReadWrite);
  table.SaveToXMLStream(&file);
  const QString text = QString::fromUtf8(file.data());
  EXPECT_FALSE(text.contains(QStringLiteral("oper_id_user"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("oper_ip"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("name_mobility_group"))) << text.toStdString();

  // and reads back with the group's name, every row read-only
  T_kv_TypicalPeopleProjectionsTable fromFile;
  // Saving leaves the position behind the last byte written; without the rewind the reader would
  // find no data.
  file.seek(0);
  fromFile.LoadFromXMLStream(&file);
  ASSERT_EQ(fromFile.GetCount(), 1);
  EXPECT_EQ(fromFile.GetProjection(0)->name_mobility_group, QStringLiteral("М1"));
  EXPECT_EQ(fromFile.GetProjection(0)->GetID(), row->GetID());
  EXPECT_TRUE(fromFile.GetProjection(0)->IsReadOnly());
  // The saved row stays writable, which shows that the read-only state comes from loading and not
  // from saving.
  EXPECT_FALSE(row->IsReadOnly());
  FreeKvApplication();
}

// The offline start reads the cache; its rows cannot be changed.
TEST(EteItProjections, CacheRowsAreReadOnly) {
  // The directory and the cache in it are removed when dir goes out of scope.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString cache = dir.filePath(QStringLiteral("TypicalPP.kvc"));
  eteit_testprojections::WriteProjectionsCache(cache, eteit_testprojections::StandardRows());
  T_kv_TypicalPeopleProjectionsTable table;
  table.SetCacheFileName(cache);
  table.LoadFromCache();
  // Stops the test on a wrong count, as the row checks below would mean little on an incomplete
  // table.
  ASSERT_EQ(table.GetCount(), 3);
  for (int i = 0; i < table.GetCount(); ++i)
    EXPECT_TRUE(table.GetProjection(i)->IsReadOnly()) << i;
  // Looked up by id, so the check does not depend on the order of rows in the cache.
  const T_kv_TypicalPeopleProjection* wheelchair =
      table.FindProjection(QStringLiteral("669525fb-69fa-4c98-a1b6-4f8f9ada660e"));
  ASSERT_NE(wheelchair, nullptr);
  EXPECT_EQ(wheelchair->id_mobility_group, kvInt(4));
  EXPECT_DOUBLE_EQ(wheelchair->people_projection.Value(), 0.96);
  // A lookup without a match gives null, for a null id as well as an unknown one, so callers must
  // test the result before using it.
  EXPECT_EQ(table.FindProjection(QString()), nullptr);
  EXPECT_EQ(table.FindProjection(QStringLiteral("nope")), nullptr);
}

}  // namespace eteitprojections_test
