// The field-model drawing's rows on the stand-in server (floors, rooms, openings) in both
// field schemas, as the program writes and reads them as the client role: each row
// through its insert-or-update function with the field literals the drawing writes,
// read back from its view in the order written. The owner of the calculation reads and
// writes; a user it is shared with to read only reads but writes nothing; anyone else
// reads no row; a calculation without a file entry takes no row; the tables themselves
// are closed to the client role. Fixtures go through the schema's owner.

#include <gtest/gtest.h>

#include <QStringList>
#include <QUuid>

#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "db/kv_connection.h"
#include "db/kv_dbfield.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "support/kv_db_connection.h"
#include "support/kv_db_fixture.h"

namespace field_drawing_server_test {

std::string NewId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); }

// One column of a row: its name, the field type the drawing writes it with, and the
// server's text of the value (nullptr: NULL).
struct TColumn {
  const char* Name;
  uint8_t Type;
  const char* Value;
};
using TRow = std::vector<TColumn>;

// One kind of drawing row: its view, its write function and two versions of a row
// (the second changes every value the first one sets and clears the nullable ones it
// set); the columns in the order the drawing writes them.
struct TKind {
  const char* View;
  const char* Write;
  TRow First, Second;
};

std::vector<TKind> Kinds() {
  return {
      {"vw_kv_layer_group", "fn_kv_layer_group_iu",
       {{"id", kvftUUID, ""},
        {"level", kvftDouble, "0"},
        {"name", kvftText, "Этаж 1"},
        {"id_origin_vertex", kvftUUID, nullptr},
        {"def_room_height", kvftDouble, "3"},
        {"def_embrasure_z", kvftDouble, "0"},
        {"def_embrasure_height", kvftDouble, "2"},
        {"def_plot_level", kvftDouble, "1.7"}},
       {{"id", kvftUUID, ""},
        {"level", kvftDouble, "3.25"},
        {"name", kvftText, "Этаж 'второй'"},
        {"id_origin_vertex", kvftUUID, "0c6a7e2d-1f0b-4a9e-9d55-3b1f2a4c5d6e"},
        {"def_room_height", kvftDouble, "2.8"},
        {"def_embrasure_z", kvftDouble, nullptr},
        {"def_embrasure_height", kvftDouble, "2.1"},
        {"def_plot_level", kvftDouble, "1.5"}}},
      {"vw_kv_rooms", "fn_kv_rooms_iu",
       {{"id", kvftUUID, ""},
        {"name", kvftText, "Помещение 1"},
        {"floor_level", kvftDouble, "0"},
        {"height", kvftDouble, "3"},
        {"id_layer_group", kvftUUID, nullptr},
        {"free_volume", kvftDouble, "0"},
        {"i_id", kvftInteger, "0"},
        {"build3dscript", kvftText, "box(1, 2, 3);"}},
       {{"id", kvftUUID, ""},
        {"name", kvftText, "Зал"},
        {"floor_level", kvftDouble, "-1.5"},
        {"height", kvftDouble, "4.5"},
        {"id_layer_group", kvftUUID, "5b9e1c7a-2d3f-4e6a-8b1c-9d0e1f2a3b4c"},
        {"free_volume", kvftDouble, "12.5"},
        {"i_id", kvftInteger, "7"},
        {"build3dscript", kvftText, nullptr}}},
      {"vw_kv_embrasure", "fn_kv_embrasure_iu",
       {{"id", kvftUUID, ""},
        {"name", kvftText, "Проём 1"},
        {"id_room1", kvftUUID, nullptr},
        {"id_room2", kvftUUID, nullptr},
        {"is_window", kvftBoolean, "f"},
        {"level", kvftDouble, "0"},
        {"height", kvftDouble, "2"},
        {"has_2d", kvftBoolean, "t"},
        {"id_layer_group", kvftUUID, nullptr},
        {"id_vertex_from", kvftUUID, nullptr},
        {"id_vertex_to", kvftUUID, nullptr},
        {"id_embrasure_type", kvftInteger, "0"},
        {"close_time", kvftDouble, nullptr},
        {"plane_level", kvftDouble, nullptr},
        {"is_vertical", kvftBoolean, "t"},
        {"opening_temperature", kvftDouble, nullptr},
        {"door_horizontal_level", kvftDouble, nullptr},
        {"i_id", kvftInteger, "0"},
        {"build3dscript", kvftText, "prism(2);"}},
       {{"id", kvftUUID, ""},
        {"name", kvftText, "Окно"},
        {"id_room1", kvftUUID, "1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d"},
        {"id_room2", kvftUUID, "2b3c4d5e-6f7a-4b2c-9d3e-4f5a6b7c8d9e"},
        {"is_window", kvftBoolean, "t"},
        {"level", kvftDouble, "3.9"},
        {"height", kvftDouble, "1.2"},
        {"has_2d", kvftBoolean, "f"},
        {"id_layer_group", kvftUUID, "3c4d5e6f-7a8b-4c3d-8e4f-5a6b7c8d9e0f"},
        {"id_vertex_from", kvftUUID, "4d5e6f7a-8b9c-4d4e-9f5a-6b7c8d9e0f1a"},
        {"id_vertex_to", kvftUUID, "5e6f7a8b-9c0d-4e5f-8a6b-7c8d9e0f1a2b"},
        {"id_embrasure_type", kvftInteger, "1"},
        {"close_time", kvftDouble, "120.5"},
        {"plane_level", kvftDouble, "0.9"},
        {"is_vertical", kvftBoolean, "f"},
        {"opening_temperature", kvftDouble, "300"},
        {"door_horizontal_level", kvftDouble, "0.6"},
        {"i_id", kvftInteger, "3"},
        {"build3dscript", kvftText, nullptr}}},
  };
}

struct TSchema {
  const char* Name;
  int FileType;
};
void PrintTo(const TSchema& schema, std::ostream* os) { *os << schema.Name; }

// One user's program connection as the client role, bound as after his login.
struct TUser {
  std::string Id;
  std::unique_ptr<TkvConnection> Connection;
};

// A statement's outcome: the server's message ("" when it ran) and the rows' texts.
struct TAnswer {
  QString Error;
  QStringList Columns;
  std::vector<QStringList> Rows;
  std::vector<uint8_t> Types;
};

class FieldDrawingServerTest : public kvtest::DbTest, public ::testing::WithParamInterface<TSchema> {
protected:
  void SetUp() override {
    kvtest::DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (TUser* user : {&FOwner, &FReader, &FStranger}) {
      user->Id = NewId();
      user->Connection = kvtest::MakeTestConnection(FParams, QStringLiteral("kvtest-field-drawing-%1").arg(getpid()));
      user->Connection->SetSessionUser(QString::fromStdString(user->Id),
                                       QString::fromStdString(kvtest::RecordSessionKey(user->Id)));
    }
    FCalc = NewId();
    // the file entry comes first, through the server's own save, as the owner
    ASSERT_EQ(Run(FOwner, FCalc,
                  "SELECT sh_computing.fn_kv_calc_file_save('" + FOwner.Id + "', '127.0.0.1', '" + FCalc +
                      "', NULL, 'Поле', " + std::to_string(GetParam().FileType) + ");")
                  .Error,
              QString());
    Scalar("INSERT INTO sh_computing.tbl_kv_files_shared (id_file, id_user, write) VALUES ('" + FCalc + "', '" +
           FReader.Id + "', false)");
  }
  void TearDown() override {
    for (TUser* user : {&FOwner, &FReader, &FStranger}) user->Connection.reset();
    if (FConn && !FOwner.Id.empty()) {
      for (const char* table : {"tbl_kv_layer_group", "tbl_kv_rooms", "tbl_kv_embrasure"})
        Scalar(std::string("DELETE FROM ") + GetParam().Name + "." + table + " WHERE id_calc IN ('" + FCalc + "', '" +
               FNoEntry + "')");
      Scalar("DELETE FROM sh_computing.tbl_kv_files WHERE id_user = '" + FOwner.Id + "'");
    }
    kvtest::DbTest::TearDown();
  }

  static QString Schema(const char* text) {
    return ReplaceSQLVariable(QString::fromUtf8(text), sqlvSchemeName, QString::fromLatin1(GetParam().Name));
  }

  // The statement on the user's connection for the calculation (var.tid as given), from
  // the client address; a template with $VALUES$ takes the row's literals.
  TAnswer Run(TUser& user, const std::string& calc, const std::string& sql, const TRow* row = nullptr,
              const std::string& tid = std::string()) {
    TAnswer out;
    TkvQuery q(nullptr, user.Connection.get());
    q.MapServerErrors = false;
    q.OnError = [&](QObject*, const QString& text) { out.Error = text.isEmpty() ? QStringLiteral("?") : text; };
    if (!q.ExecSQL(QString::fromStdString("SELECT set_config('var.id_calc', '" + calc +
                                          "', false), set_config('var.tid', '" + tid +
                                          "', false), set_config('var.oper_ip', '127.0.0.1', false);")))
      return out;
    bool ok;
    if (row) {
      for (const TColumn& c : *row)
        q.Fields()->SetServerValue(QString::fromLatin1(c.Name), c.Type, QString::fromUtf8(c.Value ? c.Value : ""),
                                   c.Value == nullptr);
      ok = q.ExecValues(QString::fromStdString(sql));
    } else {
      ok = q.ExecSQL(QString::fromStdString(sql));
    }
    if (!ok || !q.Result() || PQresultStatus(q.Result()) != PGRES_TUPLES_OK) return out;
    q.GetFieldNames(out.Columns);
    for (int i = 0; i < out.Columns.size(); ++i) out.Types.push_back(q.GetFieldType(i));
    for (; !q.Eof(); q.Next()) {
      QStringList values;
      for (const QString& name : out.Columns) values << (q.IsNull(name) ? QStringLiteral("<NULL>") : q.GetString(name));
      out.Rows.push_back(values);
    }
    return out;
  }
  TAnswer Write(TUser& user, const std::string& calc, const TKind& kind, TRow row, const std::string& id,
                const std::string& tid = std::string()) {
    row[0].Value = id.c_str();
    const std::string sql = "SELECT $SCHEME_NAME$." + std::string(kind.Write) + "($VALUES$);";
    return Run(user, calc, Schema(sql.c_str()).toStdString(), &row, tid);
  }
  TAnswer Read(TUser& user, const std::string& calc, const TKind& kind, const std::string& tid = std::string()) {
    const std::string sql = "SELECT * FROM $SCHEME_NAME$." + std::string(kind.View) + ";";
    return Run(user, calc, Schema(sql.c_str()).toStdString(), nullptr, tid);
  }
  static QStringList Texts(const TRow& row, const std::string& id) {
    QStringList texts{QString::fromStdString(id)};
    for (size_t i = 1; i < row.size(); ++i)
      texts << (row[i].Value ? QString::fromUtf8(row[i].Value) : QStringLiteral("<NULL>"));
    return texts;
  }

  TUser FOwner, FReader, FStranger;
  std::string FCalc;
  std::string FNoEntry = NewId();  // a calculation id no file entry has
};

// Each kind: two rows written, the first one written again with other values; the view
// gives the columns in the drawing's order and types, the first row updated in place
// (not twice, still first) and the second as written. A saved version (var.tid) keeps
// rows of its own apart from the calculation's.
TEST_P(FieldDrawingServerTest, OwnerWritesAndReadsBackEachKind) {
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.View);
    const std::string a = NewId(), b = NewId();
    ASSERT_EQ(Write(FOwner, FCalc, kind, kind.First, a).Error, QString());
    ASSERT_EQ(Write(FOwner, FCalc, kind, kind.First, b).Error, QString());
    const TAnswer written = Read(FOwner, FCalc, kind);
    ASSERT_EQ(written.Error, QString());
    EXPECT_EQ(written.Rows, (std::vector<QStringList>{Texts(kind.First, a), Texts(kind.First, b)}));

    const TAnswer updated = Write(FOwner, FCalc, kind, kind.Second, a);
    ASSERT_EQ(updated.Error, QString());
    EXPECT_EQ(updated.Rows, (std::vector<QStringList>{{QString::fromStdString(a)}}));
    const TAnswer read = Read(FOwner, FCalc, kind);
    QStringList names;
    std::vector<uint8_t> types;
    for (const TColumn& c : kind.First) {
      names << QString::fromLatin1(c.Name);
      types.push_back(c.Type);
    }
    EXPECT_EQ(read.Columns, names);
    EXPECT_EQ(read.Types, types);
    EXPECT_EQ(read.Rows, (std::vector<QStringList>{Texts(kind.Second, a), Texts(kind.First, b)}));

    const std::string tid = NewId();
    EXPECT_TRUE(Read(FOwner, FCalc, kind, tid).Rows.empty());
    ASSERT_EQ(Write(FOwner, FCalc, kind, kind.First, a, tid).Error, QString());
    EXPECT_EQ(Read(FOwner, FCalc, kind, tid).Rows, (std::vector<QStringList>{Texts(kind.First, a)}));
    EXPECT_EQ(Read(FOwner, FCalc, kind).Rows, read.Rows);
  }
}

// Who reads and who writes: a user the calculation is shared with to read sees the
// owner's rows but each write is refused; a user neither owner nor sharer sees nothing
// and writes nothing; no user writes into a calculation without a file entry, the owner
// included. Nothing refused leaves a row behind.
TEST_P(FieldDrawingServerTest, OnlyTheOwnerWritesAndOnlyOwnerAndSharerRead) {
  for (const TKind& kind : Kinds()) {
    SCOPED_TRACE(kind.View);
    ASSERT_EQ(Write(FOwner, FCalc, kind, kind.First, NewId()).Error, QString());
    const TAnswer owner = Read(FOwner, FCalc, kind);
    ASSERT_EQ(owner.Rows.size(), 1u);

    EXPECT_EQ(Read(FReader, FCalc, kind).Rows, owner.Rows);
    const TAnswer stranger = Read(FStranger, FCalc, kind);
    EXPECT_EQ(stranger.Error, QString());
    EXPECT_TRUE(stranger.Rows.empty());

    const struct {
      const char* Who;
      TUser* User;
      std::string Calc;
      const char* Refusal;
    } refused[] = {
        {"read-only sharer", &FReader, FCalc, "CALC_CHANGE_DENIED"},
        {"stranger", &FStranger, FCalc, "CALC_CHANGE_DENIED"},
        {"owner, no file entry", &FOwner, FNoEntry, "CALC_NOT_FOUND"},
        {"stranger, no file entry", &FStranger, FNoEntry, "CALC_NOT_FOUND"},
    };
    for (const auto& c : refused) {
      SCOPED_TRACE(c.Who);
      for (const std::string& id : {NewId(), owner.Rows[0][0].toStdString()}) {
        const TAnswer w = Write(*c.User, c.Calc, kind, kind.Second, id);
        EXPECT_TRUE(w.Error.contains(QLatin1String(c.Refusal))) << w.Error.toStdString();
      }
    }
    EXPECT_EQ(Read(FOwner, FCalc, kind).Rows, owner.Rows);
    EXPECT_TRUE(Read(FOwner, FNoEntry, kind).Rows.empty());
  }
  for (const char* table : {"tbl_kv_layer_group", "tbl_kv_rooms", "tbl_kv_embrasure"})
    EXPECT_EQ(Scalar(std::string("SELECT count(*) FROM ") + GetParam().Name + "." + table + " WHERE id_calc = '" +
                     FNoEntry + "'"),
              "0")
        << table;
}

// The client role reaches the rows only through the views and functions: selecting or
// changing a table is refused even for the owner's own calculation.
TEST_P(FieldDrawingServerTest, TablesAreClosedToTheClientRole) {
  for (const char* table : {"tbl_kv_layer_group", "tbl_kv_rooms", "tbl_kv_embrasure"}) {
    for (const std::string& sql :
         {"SELECT count(*) FROM " + std::string(GetParam().Name) + "." + table,
          "DELETE FROM " + std::string(GetParam().Name) + "." + table + " WHERE id_calc = '" + FCalc + "'"}) {
      SCOPED_TRACE(sql);
      EXPECT_TRUE(Run(FOwner, FCalc, sql).Error.contains(QLatin1String("permission denied")));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemas, FieldDrawingServerTest,
                         ::testing::Values(TSchema{"sh_computing_field", 3}, TSchema{"sh_computing_fds", 15}),
                         [](const ::testing::TestParamInfo<TSchema>& info) {
                           return std::string(info.param.FileType == 3 ? "Field" : "Fds");
                         });

}  // namespace field_drawing_server_test
