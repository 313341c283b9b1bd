#pragma once
// Graphic catalogue rows that a test builds for itself through the schema's owner: four
// labels on two levels ("Двери" under two parents), three files filed under them and one
// under no label. Every name starts with the test's tag: DropCgeRows removes them by it,
// and they never meet the demo's or another program's rows.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <functional>
#include <string>

namespace kvtest {

// The interface the browser chooses first; the schema holds it.
inline const QString CgePlansInterface = QStringLiteral("3764143c-c856-4c98-b63c-0c9b776490bf");

struct CgeRows {
  QMap<QString, QString> Label, File;  // ids by the untagged name
};

// Runs one statement as the owner and returns its first value.
using CgeScalar = std::function<std::string(const std::string&)>;

// The server lets the user edit the catalogue (FF_CGE_EDIT): kept for the fixtures' own
// user, whom tests running side by side share.
inline void GrantCgeEdit(const CgeScalar& scalar, const QString& user) {
  scalar("INSERT INTO sh_admin.tbl_af_user_ff_access (id_user, name) SELECT '" + user.toStdString() +
         "', 'FF_CGE_EDIT' WHERE NOT EXISTS (SELECT 1 FROM sh_admin.tbl_af_user_ff_access WHERE id_user = '" +
         user.toStdString() + "' AND name = 'FF_CGE_EDIT')");
}

// "Эвакуационные" under "Знаки безопасности", "Двери" under "Эвакуационные" and "Мебель";
// "Выход", "Стол", "Дверь" hold the drawing and are filed under "Эвакуационные", "Мебель",
// "Двери"; "Без меток" has no data and no label.
inline CgeRows MakeCgeRows(const CgeScalar& scalar, const QString& tag, const QString& interface,
                           const QByteArray& drawing) {
  const std::string in = "'" + interface.toStdString() + "'";
  // the tag and the names hold no quote
  const auto name = [&](const char* text) { return "'" + (tag + QString::fromUtf8(text)).toStdString() + "'"; };
  const auto id = [](const std::string& value) { return "'" + value + "'"; };
  CgeRows rows;
  int sort = 0;
  for (const char* label : {"Знаки безопасности", "Мебель", "Эвакуационные", "Двери"})
    rows.Label[QString::fromUtf8(label)] = QString::fromStdString(
        scalar("INSERT INTO sh_cge.tbl_labels (name, id_interface, sort) VALUES (" + name(label) + ", " + in + ", " +
               std::to_string(++sort) + ") RETURNING id"));
  const auto label = [&](const char* text) { return id(rows.Label.value(QString::fromUtf8(text)).toStdString()); };
  for (const auto& [from, to] : {std::pair{"Знаки безопасности", "Эвакуационные"}, std::pair{"Эвакуационные", "Двери"},
                                 std::pair{"Мебель", "Двери"}})
    scalar("INSERT INTO sh_cge.tbl_label_to_label (id_label_from, id_label_to, id_interface) VALUES (" +
           label(from) + ", " + label(to) + ", " + in + ")");
  const std::string bin = "decode('" + drawing.toHex().toStdString() + "', 'hex')";
  sort = 0;
  for (const auto& [file, under] : {std::pair{"Выход", "Эвакуационные"}, std::pair{"Стол", "Мебель"},
                                    std::pair{"Дверь", "Двери"}, std::pair{"Без меток", ""}}) {
    const bool filed = *under != '\0';
    const std::string fileID =
        scalar("INSERT INTO sh_cge.tbl_cge (name, sort, bin) VALUES (" + name(file) + ", " + std::to_string(++sort) +
               ", " + (filed ? bin : std::string("NULL")) + ") RETURNING id");
    rows.File[QString::fromUtf8(file)] = QString::fromStdString(fileID);
    if (filed)
      scalar("INSERT INTO sh_cge.tbl_label_to_cge (id_label, id_cge, id_interface) VALUES (" + label(under) + ", " +
             id(fileID) + ", " + in + ")");
  }
  return rows;
}

// Removes the labels and files whose names start with the tag, and their links.
inline void DropCgeRows(const CgeScalar& scalar, const QString& tag) {
  const std::string like = " LIKE '" + tag.toStdString() + "%'";
  const std::string labels = "(SELECT id FROM sh_cge.tbl_labels WHERE name" + like + ")";
  const std::string files = "(SELECT id FROM sh_cge.tbl_cge WHERE name" + like + ")";
  scalar("DELETE FROM sh_cge.tbl_label_to_cge WHERE id_label IN " + labels + " OR id_cge IN " + files);
  scalar("DELETE FROM sh_cge.tbl_label_to_label WHERE id_label_to IN " + labels + " OR id_label_from IN " + labels);
  scalar("DELETE FROM sh_cge.tbl_labels WHERE name" + like);
  scalar("DELETE FROM sh_cge.tbl_cge WHERE name" + like);
}

}  // namespace kvtest
