#pragma once
// SQL templates: constant statement texts with placeholders ("$NAME$", one "%NAME%")
// that are filled before a statement runs. There are no bound parameters: values
// enter the text as SQL literals (see kv_dbfieldtext.h), so every value a caller
// puts in must already be a literal or go through the quoting of ReplaceSQLVariable.

#include <QString>
#include <initializer_list>
#include <utility>
#include <QStringList>

class TkvDBFields;

// Template variables
inline const QString sqlvSchemeName = QStringLiteral("$SCHEME_NAME$");
inline const QString sqlvClientIP = QStringLiteral("$CLIENT_IP$");
inline const QString sqlvUserID = QStringLiteral("$USER_ID$");
inline const QString sqlvCalcID = QStringLiteral("$CALC_ID$");
inline const QString sqlvValues = QStringLiteral("$VALUES$");
inline const QString sqlvValue = QStringLiteral("$VALUE$");
inline const QString sqlvNValues = QStringLiteral("$NVALUES$");
inline const QString sqlvNames = QStringLiteral("$NAMES$");
inline const QString sqlvTable = QStringLiteral("$TABLE$");
inline const QString sqlvItemID = QStringLiteral("$ITEM_ID$");
inline const QString sqlvTimeStamp = QStringLiteral("$TIMESTAMP$");
inline const QString sqlvDate = QStringLiteral("$DATE$");
inline const QString sqlvYear = QStringLiteral("$YEAR$");
inline const QString sqlvMonth = QStringLiteral("$MONTH$");
inline const QString sqlvDay = QStringLiteral("$DAY$");
inline const QString sqlvTID = QStringLiteral("$TID$");
inline const QString sqlvFFKey = QStringLiteral("$FF_KEY$");
inline const QString sqlvOperUserID = QStringLiteral("$OPER_USER_ID$");
inline const QString sqlvOperKeyFF = QStringLiteral("$OPER_KEY_FF$");
inline const QString sqlvInterfID = QStringLiteral("%INTERF_ID%");

// Session prelude pieces: one SET per server session variable, sent in the same text
// in front of the real query. Each ends with one blank.
inline const QString sqlPreludeUser = QStringLiteral("SET var.id_user = '$USER_ID$'; ");
inline const QString sqlPreludeCalc = QStringLiteral("SET var.id_calc = '$CALC_ID$'; ");
inline const QString sqlPreludeInterface = QStringLiteral("SET var.id_interface = '%INTERF_ID%'; ");
inline const QString sqlPreludeOperUser = QStringLiteral("SET var.oper_id_user = '$OPER_USER_ID$'; ");
inline const QString sqlPreludeOperKeyFF = QStringLiteral("SET var.oper_key_ff = '$OPER_KEY_FF$'; ");

// Literal texts
inline const QString sqlNull = QStringLiteral("NULL");
inline const QString sqlTrue = QStringLiteral("TRUE");
inline const QString sqlFalse = QStringLiteral("FALSE");
// What a numeric column holds for a value that is not a number.
inline const QString sqlNaN = QStringLiteral("NaN");

// Shared statements
inline const QString sqlSelectTable = QStringLiteral("SELECT * FROM $TABLE$;");
inline const QString sqlTableModDate = QStringLiteral("SELECT sh_classes.fn_sys_mt_date ('$TABLE$') as result;");
inline const QString sqlCopyPrefix = QStringLiteral("SET application_name = 'RudodedClient';");
inline const QString sqlLabelTree = QStringLiteral("SELECT * FROM sh_sfod.fn_kv_label_tree_view_s(%INTERF_ID%);");

// Connection-string keys
inline const QString sqlKeyHostAddr = QStringLiteral("hostaddr");
inline const QString sqlKeyDBName = QStringLiteral("dbname");
inline const QString sqlKeyUser = QStringLiteral("user");
inline const QString sqlKeyPassword = QStringLiteral("password");
inline const QString sqlKeyPort = QStringLiteral("port");

// Field names used by the table layer
inline const QString sqlFieldWrite = QStringLiteral("write");
inline const QString sqlFieldOperIDUser = QStringLiteral("oper_id_user");
inline const QString sqlFieldOperIP = QStringLiteral("oper_ip");
inline const QString sqlFieldOperDate = QStringLiteral("oper_date");
inline const QString sqlFieldOperKey = QStringLiteral("oper_key");
inline const QString sqlFieldIDCalc = QStringLiteral("id_calc");
inline const QString sqlFieldID = QStringLiteral("id");
inline const QString sqlFieldTID = QStringLiteral("tid");
inline const QString sqlFieldIDParent = QStringLiteral("id_parent");
inline const QString sqlFieldIDObject = QStringLiteral("id_object");
inline const QString sqlFieldNewStatus = QStringLiteral("new_status");
inline const QString sqlCompressionZLib = QStringLiteral("ZLib");

// Messages
inline const QString sqlsUnknownVariable = QStringLiteral("Шаблон SQL содержит неизвестную переменную '%s'.");
inline const QString sqlsNoInsertSQL = QStringLiteral("Не указан SQL добавления элемента");
inline const QString sqlsNoUpdateSQL = QStringLiteral("Не указан SQL обновления элемента");
inline const QString sqlsNoDeleteSQL = QStringLiteral("Не указан SQL удаления элемента");
inline const QString sqlsBadItemID = QStringLiteral("Идентификатор '%s' нельзя подставить в текст SQL.");

// Replaces every occurrence of `variable` in any letter case; the inserted value is not
// searched again. nullIfEmpty turns an empty value into NULL (unquoted); quote makes a
// non-empty value a string literal (QuoteSQLString). Never fails.
QString ReplaceSQLVariable(const QString& sqlTemplate, const QString& variable, const QString& value,
                           bool quote = false, bool nullIfEmpty = false);

// Replaces "%INTERF_ID%" in `text` by the id, as ReplaceSQLID puts ids in.
void ReplaceInterfaceID(QString& text, const QString& interfaceID);

// Row and owner ids. They come from the server, but also from calculation and cache
// files, so an id enters SQL text as exactly one value whatever it holds:
//   '$ITEM_ID$'        the quotes and the variable become the literal (QuoteSQLString;
//                      O'x -> E'O''x', the empty id -> '')
//   $ITEM_ID$          digits as they are, NULL for the empty id, any other id the literal
//   inside a longer literal or a comment: only a checked id (IsCheckedSQLID), as it is;
//                      any other raises sqlsBadItemID
// Text inside dollar-quoted strings is left alone.
bool IsCheckedSQLID(const QString& id);  // [A-Za-z0-9_-]+: digits, GUIDs, plain tokens
// Every occurrence of `variable` (any letter case) takes the id as above.
QString ReplaceSQLID(const QString& sqlTemplate, const QString& variable, const QString& id);
// The template's one "%s" (bare or between its own quotes) takes the id as above.
QString FormatSQLID(const QString& sqlTemplate, const QString& id);

namespace kv_sqltemplate_impl {
// Where a walk over SQL text stands: plain text, a string literal (E'' or not) or a
// comment. Dollar-quoted strings are stepped over whole.
struct TSQLLexer {
  enum TState { Plain, Quote, EQuote, LineComment, BlockComment };
  TState State = Plain;
  qsizetype LiteralStart = -1;  // the opening quote of the current literal
  int Depth = 0;                // of nested block comments

  // Moves over text[i] and returns the next index to look at.
  qsizetype Step(const QString& text, qsizetype i);
};
}  // namespace kv_sqltemplate_impl

// Walks a template once, left to right; variables "$NAME$" match in exact case.
// A variable found by Next must get a value (Replace, ReplaceFrom) before the next
// Next or GetResult, otherwise those raise the unknown-variable error.
// Dollar-quoted strings ($$...$$, $tag$...$tag$) pass untouched: a tag that is no
// upper-case name is never a variable; an upper-case one ($BODY$) is taken for a tag
// when nobody fills it and the same tag follows later.
class TSQLTemplateParser {
public:
  explicit TSQLTemplateParser(const QString& sqlTemplate);

  bool Next();
  const QString& Variable() const { return FVariable; }
  bool Pending() const { return !FVariable.isEmpty(); }
  void Replace(const QString& value);
  // Takes the value of the line "name=value" whose name is the pending variable
  // (case-insensitive). False, variable still pending, when there is none or it is empty.
  bool ReplaceFrom(const QStringList* list);
  bool ReplaceFrom(const QStringList& list) { return ReplaceFrom(&list); }
  // Fills the pending variable with a row id the way ReplaceSQLID does.
  void ReplaceID(const QString& id);
  QString GetResult() const;

private:
  [[noreturn]] void RaiseVariable() const;
  // The end of the dollar-quoted string the pending variable opens, or -1.
  qsizetype PendingDollarQuoteEnd() const;

  QString FTemplate;
  QString FResult;
  QString FVariable;
  qsizetype FPos = 0;       // template text up to here is in FResult
  qsizetype FVarStart = 0;  // of the pending variable
  kv_sqltemplate_impl::TSQLLexer FLexer;
  bool FDone = false;
};

// Row statements of a table. Without a field set the result is empty. "$TABLE$" takes
// the table name (when given), "$NAMES$" the field names; "$VALUES$" the field literals,
// or, when the text has no "$VALUES$", its one "%s" does.
// Every "'$NAME$'" (or bare $NAME$) of the template whose name is listed takes the value
// as one literal.
QString FillSQLLiterals(const QString& sqlTemplate, std::initializer_list<std::pair<QString, QString>> values);

QString BuildInsertSQL(const QString& tableName, const QString& sqlTemplate, const TkvDBFields* fields);
// The same for a row known by its id: "$ITEM_ID$" takes the id instead of "$NAMES$".
QString BuildUpdateSQLForID(const QString& tableName, const QString& sqlTemplate, const QString& itemID,
                            const TkvDBFields* fields);
// An empty id gives the empty text (nothing to delete); otherwise "$TABLE$" and
// "$ITEM_ID$" are filled, or the one "%s" takes the id.
QString BuildDeleteSQLForID(const QString& tableName, const QString& sqlTemplate, const QString& itemID);

// Value of the line "name=value" whose name equals `name` ignoring case; empty when absent.
QString SQLVariableValue(const QStringList& list, const QString& name);

class TkvDBItem;
// The row-taking forms of the two builders above (the row gives its id).
QString BuildUpdateSQL(const QString& tableName, const QString& sqlTemplate, TkvDBItem* item,
                       const TkvDBFields* fields);
QString BuildDeleteSQL(const QString& tableName, const QString& sqlTemplate, TkvDBItem* item);
