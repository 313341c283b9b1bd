/*
 * Holds the SQL texts, column names and Russian user messages for graphic files, labels and the
 * links between them, with no logic of its own. Every statement that changes data is a SELECT
 * calling a database function, and its $...$ markers must be replaced before it is run. The
 * statements and column names sit in cgesql, the messages in the global namespace.
 */
#pragma once
// Statements and messages of the graphic catalogue. "$ITEM_ID$" of the three selects of
// an interface takes the interface's id (ReplaceSQLID: one literal whatever it holds).

#include <QString>

namespace cgesql {

inline const QString SelInterfaces = QStringLiteral("SELECT * FROM sh_cge.vw_kv_interfaces;");

inline const QString SelFiles = QStringLiteral("SELECT * FROM sh_cge.vw_cge;");
// $VALUES$ stands bare, so the text put there must bring its own commas and quotes. The alias
// names the single result column id.
inline const QString InsFile = QStringLiteral("SELECT sh_cge.fn_kv_cge_i($VALUES$) as id;");
inline const QString UpdFile = QStringLiteral("SELECT sh_cge.fn_kv_cge_u($VALUES$);");
// Here the quotes are already in the statement, so the three values go in without their own.
inline const QString DelFile = QStringLiteral("SELECT sh_cge.fn_kv_cge_d('$USER_ID$', '$CLIENT_IP$', '$ITEM_ID$');");

// Two statements in one text: the SELECT has no filter, and the interface is passed in a session
// setting. Both must therefore run on the same connection, SET first.
inline const QString SelLabels =
    QStringLiteral("SET var.id_interface ='$ITEM_ID$'; SELECT * FROM sh_cge.vw_kv_labels;");
inline const QString InsLabel = QStringLiteral("SELECT sh_cge.fn_kv_labels_i($VALUES$) as id;");
inline const QString UpdLabel = QStringLiteral("SELECT sh_cge.fn_kv_labels_u($VALUES$);");
inline const QString DelLabel =
    QStringLiteral("SELECT sh_cge.fn_kv_labels_d('$USER_ID$', '$CLIENT_IP$', '$ITEM_ID$');");

inline const QString SelLabelTree =
    QStringLiteral("SET var.id_interface ='$ITEM_ID$'; SELECT * FROM sh_cge.vw_kv_label_tree_view;");
inline const QString IudLabelLink = QStringLiteral("SELECT sh_cge.fn_kv_label_to_label_iud($VALUES$);");
inline const QString DelLabelLink = QStringLiteral("SELECT sh_cge.fn_kv_label_to_label_d($VALUES$);");

// Reads the table directly and filters for itself. Rows with oper_type 3 are left out, and so are
// rows where it is null, because null <> 3 is not true.
inline const QString SelFileLinks = QStringLiteral(
    "SELECT id_label, id_cge FROM sh_cge.tbl_label_to_cge WHERE oper_type <> 3 AND id_interface = '$ITEM_ID$';");
inline const QString InsFileLink = QStringLiteral("SELECT sh_cge.fn_kv_label_to_cge_i($VALUES$);");
inline const QString UpdFileLink = QStringLiteral("SELECT sh_cge.fn_kv_label_to_cge_iud($VALUES$);");
inline const QString DelFileLink = QStringLiteral("SELECT sh_cge.fn_kv_label_to_cge_d($VALUES$);");

inline const QString ColDescription = QStringLiteral("description");
inline const QString ColName = QStringLiteral("name");
inline const QString ColSort = QStringLiteral("sort");
inline const QString ColBin = QStringLiteral("bin");
inline const QString ColInterface = QStringLiteral("id_interface");
inline const QString ColLabelFrom = QStringLiteral("id_label_from");
inline const QString ColLabelTo = QStringLiteral("id_label_to");
inline const QString ColLabelFromOld = QStringLiteral("id_label_from_old");
inline const QString ColLabelToOld = QStringLiteral("id_label_to_old");
inline const QString ColLabel = QStringLiteral("id_label");
inline const QString ColFile = QStringLiteral("id_cge");
inline const QString ColLabelOld = QStringLiteral("id_label_old");
inline const QString ColFileOld = QStringLiteral("id_cge_old");

}  // namespace cgesql

inline const QString cgesNoFile = QStringLiteral("Не установлен графический файл");
inline const QString cgesNoLinkLabel = QStringLiteral("Для связи не указана метка");
inline const QString cgesNoParentLabel = QStringLiteral("Не указана родительская метка");
inline const QString cgesNoChildLabel = QStringLiteral("Не указана дочерняя метка");
// Meant for a label linked to itself; the message after it speaks of labels that form a loop.
inline const QString cgesSelfLink = QStringLiteral("Метка ссылается на саму себя");
inline const QString cgesCycle = QStringLiteral("Метки зацикливаются");
