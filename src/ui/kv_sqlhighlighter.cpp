/*
 * Splits SQL text into tokens line by line and paints them by kind. Words are looked up in two
 * hash tables of the same layout: one of built-in words, shared by all highlighters, and one per
 * highlighter, rebuilt from its table, function and variable names whenever one of these lists
 * changes. The scanner is set up by SetLine and then driven by Next, one token a call, until
 * GetEol. FRange tells whether a comment or string is still open and travels to the next line
 * through the block state, while the tracking of a function's arguments lasts for one line only.
 * highlightBlock paints the tokens, and ScanLine returns them as a list.
 */
#include "ui/kv_sqlhighlighter.h"

#include "platform/sysutils.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>

#include <algorithm>

namespace kv_sqlhighlighter_impl {

// The built-in word lists, one text each; any character that is not an identifier
// character separates two words.
const char* const kDataTypes =
    "smallint,integer,bigint,decimal,numeric,real,double,serial,bigserial,character,varchar,char,text,"
    "bytea,timestamp, interval,date,time,boolean,point,line,lseg,box,path,polygon,circle,cidr,inet,"
    "macaddr,BIT,bitvar,ARRAY,oid,regproc,regprocedure,regoper,regoperator,regclass,regtype,any,anyarray,"
    "anyelement,cstring,internal,language_handler,record,trigger,void,opaque,refcursor,binary,blob,int4,"
    "int2,int8,float,float4,float8";

const char* const kHTMLTags =
    "TR,TD,BR,A,B,P,CAPTION,DIV,FONT,FIELDSET,H1,H2,H3,H4,H5,H6,HEAD,HEADER,IMG,SCRIPT,STRIKE,SPAN,"
    "TEXTAREA";

// The blanks before some commas and the empty entry between two commas do no harm: BuiltInWords
// skips a whole run of separators before it takes the next word.
const char* const kFunctions =
    "abs,cbrt,ceil,ceiling,degrees,exp,floor,ln,log,mod,pi,power,radians,random,round,setseed,sign,sqrt,"
    "trunc,width_bucket,acos,asin,atan,atan2,cos,cot,sin,tan,bit_length,char_length,character_length,"
    "convert,lower,octet_length,overlay,position,substring,trim,upper,ascii,btrim,chr,decode,encode,"
    "initcap,length,lpad,ltrim,md5,pg_client_encoding,quote_ident,quote_literal,replace,rpad,rtrim,"
    "split_part,strpos,substr,to_ascii,to_hex,translate,get_byte,set_byte,get_bit,set_bit,to_char,"
    "to_date,to_timestamp,to_number,age,date_part,date_trunc,extract,now,timeofday,isfinite,area,"
    "box_intersect,center,diameter,height,isclosed,isopen,npoints,pclose,popen,radius,width,broadcast,"
    "host,masklen,set_masklen,netmask,hostmask,network,abbrev,family,nextval,currval,setval,coalesce,"
    "nullif,array_cat ,array_append ,array_prepend ,array_dims,array_lower ,array_upper ,"
    "array_to_string ,string_to_array ,avg,bit_and,bit_or,bool_and,bool_or,count,every,max,min,stddev,"
    "sum,variance,exists ,in ,some,all ,generate_series,current_database,current_schema,current_schemas,,"
    "inet_client_addr,inet_client_port,inet_server_addr,inet_server_port,version,has_table_privilege,"
    "has_database_privilege,has_function_privilege,has_language_privilege,has_schema_privilege,"
    "has_tablespace_privilege,pg_table_is_visible,pg_type_is_visible,pg_function_is_visible,"
    "pg_operator_is_visible,pg_opclass_is_visible,pg_conversion_is_visible,format_type,pg_get_viewdef,"
    "pg_get_ruledef,pg_get_indexdef,pg_get_triggerdef,pg_get_constraintdef,pg_get_expr,pg_get_userbyid,"
    "pg_get_serial_sequence,pg_tablespace_databases,obj_description,col_description,current_setting,"
    "set_config,pg_cancel_backend,pg_start_backup,pg_stop_backup,current_user,current_date,current_time,"
    "current_timestamp,localtime,localtimestamp,session_user,user";

const char* const kConditions =
    "$BODY$,SUCCESSFUL_COMPLETION,WARNING,DYNAMIC_RESULT_SETS_RETURNED,IMPLICIT_ZERO_BIT_PADDING,"
    "NULL_VALUE_ELIMINATED_IN_SET_FUNCTION,PRIVILEGE_NOT_GRANTED,PRIVILEGE_NOT_REVOKED,"
    "STRING_DATA_RIGHT_TRUNCATION,DEPRECATED_FEATURE,NO_DATA,NO_ADDITIONAL_DYNAMIC_RESULT_SETS_RETURNED,"
    "SQL_STATEMENT_NOT_YET_COMPLETE,CONNECTION_EXCEPTION,CONNECTION_DOES_NOT_EXIST,CONNECTION_FAILURE,"
    "SQLCLIENT_UNABLE_TO_ESTABLISH_SQLCONNECTION,SQLSERVER_REJECTED_ESTABLISHMENT_OF_SQLCONNECTION,"
    "TRANSACTION_RESOLUTION_UNKNOWN,PROTOCOL_VIOLATION,TRIGGERED_ACTION_EXCEPTION,FEATURE_NOT_SUPPORTED,"
    "INVALID_TRANSACTION_INITIATION,LOCATOR_EXCEPTION,INVALID_LOCATOR_SPECIFICATION,INVALID_GRANTOR,"
    "INVALID_GRANT_OPERATION,INVALID_ROLE_SPECIFICATION,CARDINALITY_VIOLATION,DATA_EXCEPTION,"
    "ARRAY_SUBSCRIPT_ERROR,CHARACTER_NOT_IN_REPERTOIRE,DATETIME_FIELD_OVERFLOW,DIVISION_BY_ZERO,"
    "ERROR_IN_ASSIGNMENT,ESCAPE_CHARACTER_CONFLICT,INDICATOR_OVERFLOW,INTERVAL_FIELD_OVERFLOW,"
    "INVALID_ARGUMENT_FOR_LOGARITHM,INVALID_ARGUMENT_FOR_POWER_FUNCTION,"
    "INVALID_ARGUMENT_FOR_WIDTH_BUCKET_FUNCTION,INVALID_CHARACTER_VALUE_FOR_CAST,INVALID_DATETIME_FORMAT,"
    "INVALID_ESCAPE_CHARACTER,INVALID_ESCAPE_OCTET,INVALID_ESCAPE_SEQUENCE,"
    "INVALID_INDICATOR_PARAMETER_VALUE,INVALID_LIMIT_VALUE,INVALID_PARAMETER_VALUE,"
    "INVALID_REGULAR_EXPRESSION,INVALID_TIME_ZONE_DISPLACEMENT_VALUE,INVALID_USE_OF_ESCAPE_CHARACTER,"
    "MOST_SPECIFIC_TYPE_MISMATCH,NULL_VALUE_NOT_ALLOWED,NULL_VALUE_NO_INDICATOR_PARAMETER,"
    "NUMERIC_VALUE_OUT_OF_RANGE,STRING_DATA_LENGTH_MISMATCH,SUBSTRING_ERROR,TRIM_ERROR,"
    "UNTERMINATED_C_STRING,ZERO_LENGTH_CHARACTER_STRING,FLOATING_POINT_EXCEPTION,"
    "INVALID_TEXT_REPRESENTATION,INVALID_BINARY_REPRESENTATION,BAD_COPY_FILE_FORMAT,"
    "UNTRANSLATABLE_CHARACTER,INTEGRITY_CONSTRAINT_VIOLATION,RESTRICT_VIOLATION,NOT_NULL_VIOLATION,"
    "FOREIGN_KEY_VIOLATION,UNIQUE_VIOLATION,CHECK_VIOLATION,INVALID_CURSOR_STATE,"
    "INVALID_TRANSACTION_STATE,ACTIVE_SQL_TRANSACTION,BRANCH_TRANSACTION_ALREADY_ACTIVE,"
    "HELD_CURSOR_REQUIRES_SAME_ISOLATION_LEVEL,INAPPROPRIATE_ACCESS_MODE_FOR_BRANCH_TRANSACTION,"
    "INAPPROPRIATE_ISOLATION_LEVEL_FOR_BRANCH_TRANSACTION,"
    "NO_ACTIVE_SQL_TRANSACTION_FOR_BRANCH_TRANSACTION,READ_ONLY_SQL_TRANSACTION,"
    "SCHEMA_AND_DATA_STATEMENT_MIXING_NOT_SUPPORTED,NO_ACTIVE_SQL_TRANSACTION,IN_FAILED_SQL_TRANSACTION,"
    "INVALID_SQL_STATEMENT_NAME,TRIGGERED_DATA_CHANGE_VIOLATION,INVALID_AUTHORIZATION_SPECIFICATION,"
    "DEPENDENT_PRIVILEGE_DESCRIPTORS_STILL_EXIST,DEPENDENT_OBJECTS_STILL_EXIST,"
    "INVALID_TRANSACTION_TERMINATION,SQL_ROUTINE_EXCEPTION,FUNCTION_EXECUTED_NO_RETURN_STATEMENT,"
    "MODIFYING_SQL_DATA_NOT_PERMITTED,PROHIBITED_SQL_STATEMENT_ATTEMPTED,READING_SQL_DATA_NOT_PERMITTED,"
    "INVALID_CURSOR_NAME,EXTERNAL_ROUTINE_EXCEPTION,CONTAINING_SQL_NOT_PERMITTED,"
    "EXTERNAL_ROUTINE_INVOCATION_EXCEPTION,INVALID_SQLSTATE_RETURNED,TRIGGER_PROTOCOL_VIOLATED,"
    "SRF_PROTOCOL_VIOLATED,SAVEPOINT_EXCEPTION,INVALID_SAVEPOINT_SPECIFICATION,INVALID_CATALOG_NAME,"
    "INVALID_SCHEMA_NAME,TRANSACTION_ROLLBACK,TRANSACTION_INTEGRITY_CONSTRAINT_VIOLATION,"
    "SERIALIZATION_FAILURE,STATEMENT_COMPLETION_UNKNOWN,DEADLOCK_DETECTED,"
    "SYNTAX_ERROR_OR_ACCESS_RULE_VIOLATION,SYNTAX_ERROR,INSUFFICIENT_PRIVILEGE,CANNOT_COERCE,"
    "GROUPING_ERROR,INVALID_FOREIGN_KEY,INVALID_NAME,NAME_TOO_LONG,RESERVED_NAME,DATATYPE_MISMATCH,"
    "INDETERMINATE_DATATYPE,WRONG_OBJECT_TYPE,UNDEFINED_COLUMN,UNDEFINED_FUNCTION,UNDEFINED_TABLE,"
    "UNDEFINED_PARAMETER,UNDEFINED_OBJECT,DUPLICATE_COLUMN,DUPLICATE_CURSOR,DUPLICATE_DATABASE,"
    "DUPLICATE_FUNCTION,DUPLICATE_PREPARED_STATEMENT,DUPLICATE_SCHEMA,DUPLICATE_TABLE,DUPLICATE_ALIAS,"
    "DUPLICATE_OBJECT,AMBIGUOUS_COLUMN,AMBIGUOUS_FUNCTION,AMBIGUOUS_PARAMETER,AMBIGUOUS_ALIAS,"
    "INVALID_COLUMN_REFERENCE,INVALID_COLUMN_DEFINITION,INVALID_CURSOR_DEFINITION,"
    "INVALID_DATABASE_DEFINITION,INVALID_FUNCTION_DEFINITION,INVALID_PREPARED_STATEMENT_DEFINITION,"
    "INVALID_SCHEMA_DEFINITION,INVALID_TABLE_DEFINITION,INVALID_OBJECT_DEFINITION,"
    "WITH_CHECK_OPTION_VIOLATION,INSUFFICIENT_RESOURCES,DISK_FULL,OUT_OF_MEMORY,TOO_MANY_CONNECTIONS,"
    "PROGRAM_LIMIT_EXCEEDED,STATEMENT_TOO_COMPLEX,TOO_MANY_COLUMNS,TOO_MANY_ARGUMENTS,"
    "OBJECT_NOT_IN_PREREQUISITE_STATE,OBJECT_IN_USE,CANT_CHANGE_RUNTIME_PARAM,LOCK_NOT_AVAILABLE,"
    "OPERATOR_INTERVENTION,QUERY_CANCELED,ADMIN_SHUTDOWN,CRASH_SHUTDOWN,CANNOT_CONNECT_NOW,IO_ERROR,"
    "UNDEFINED_FILE,DUPLICATE_FILE,CONFIG_FILE_ERROR,LOCK_FILE_EXISTS,PLPGSQL_ERROR,RAISE_EXCEPTION,"
    "INTERNAL_ERROR,DATA_CORRUPTED,INDEX_CORRUPTED";

// Letter case is mixed here and does not matter, since BuiltInWords files the words in lower case.
// A blank parts two words just as a comma does, so "LOCAL LOCATION" gives two entries.
const char* const kReservedWords =
    "IF,LOOP,ABORT,ABSOLUTE,ACCESS,ACTION,ADA,ADD,ADMIN,AFTER,AGGREGATE,ALIAS,ALLOCATE,ALTER,ANALYSE,"
    "ANALYZE,AND,ARE,AS,ASC,ASENSITIVE,ASSERTION,ASSIGNMENT,ASYMMETRIC,AT,ATOMIC,AUTHORIZATION,BACKWARD,"
    "BEFORE,BEGIN,BETWEEN,BOTH,BREADTH,BY,C,CACHE,CALL,CALLED,CARDINALITY,CASCADE,CASCADED,CASE,CAST,"
    "CATALOG,CATALOG_NAME,CHAIN,CHARACTERISTICS,CHARACTER_SET_CATALOG,CHARACTER_SET_NAME,"
    "CHARACTER_SET_SCHEMA,CHECK,CHECKED,CHECKPOINT,CLASS,CLASS_ORIGIN,CLOB,CLOSE,CLUSTER,COBOL,COLLATE,"
    "COLLATION,COLLATION_CATALOG,COLLATION_NAME,COLLATION_SCHEMA,COLUMN,COLUMN_NAME,COMMAND_Function,"
    "COMMAND_Function_CODE,COMMENT,COMMIT,COMMITTED,COMPLETION,CONDITION_NUMBER,CONNECT,CONNECTION,"
    "CONNECTION_NAME,CONSTRAINT,CONSTRAINTS,CONSTRAINT_CATALOG,CONSTRAINT_NAME,CONSTRAINT_SCHEMA,"
    "CONSTRUCTOR,CONTAINS,CONTINUE,CONVERSION,COPY,CORRESPONDING,CREATE,CREATEDB,CREATEUSER,CROSS,CUBE,"
    "CURRENT,CURRENT_PATH,CURRENT_ROLE,CURSOR,CURSOR_NAME,CYCLE,DATA,DATABASE,DATETIME_INTERVAL_CODE,"
    "DATETIME_INTERVAL_PRECISION,DAY,DEALLOCATE,DEC,DECLARE,DEFAULT,DEFERRABLE,DEFERRED,DEFINED,DEFINER,"
    "DELETE,DELIMITER,DELIMITERS,DEPTH,DEREF,DESC,DESCRIBE,DESCRIPTOR,DESTROY,DESTRUCTOR,DETERMINISTIC,"
    "DIAGNOSTICS,DICTIONARY,DISCONNECT,DISPATCH,DISTINCT,DO,DOMAIN,DROP,DYNAMIC,DYNAMIC_Function,"
    "DYNAMIC_Function_CODE,EACH,ELSE,ELSIF,ELSEIF,ENCODING,ENCRYPTED,END,EQUALS,ESCAPE,EXCEPT,EXCEPTION,"
    "EXCLUSIVE,EXEC,EXECUTE,EXISTING,EXPLAIN,EXTERNAL,FALSE,FETCH,FINAL,FIRST,FOR,FORCE,FOREIGN,FORTRAN,"
    "FORWARD,FOUND,FREE,FREEZE,FROM,FULL,Function,G,GENERAL,GENERATED,GET,GLOBAL,GO,GOTO,GRANT,GRANTED,"
    "GROUP,GROUPING,HANDLER,HAVING,HIERARCHY,HOLD,HOUR,IDENTITY,IGNORE,ILIKE,IMMEDIATE,IMMUTABLE,"
    "IMPLEMENTATION,IMPLICIT,INCREMENT,INDEX,INDICATOR,INFIX,INHERITS,INITIALIZE,INITIALLY,INNER,INOUT,"
    "INPUT,INSENSITIVE,INSERT,INSTANCE,INSTANTIABLE,INSTEAD,INT,INTERSECT,INTO,INVOKER,IS,ISNULL,"
    "ISOLATION,ITERATE,JOIN,K,KEY,KEY_MEMBER,KEY_TYPE,LANCOMPILER,LANGUAGE,LARGE,LAST,LATERAL,LEADING,"
    "LEFT,LESS,LEVEL,LIKE,LIMIT,LISTEN,LOAD,LOCAL LOCATION,LOCATOR,LOCK,M,MAP,MATCH,MAXVALUE,"
    "MESSAGE_LENGTH,MESSAGE_OCTET_LENGTH,MESSAGE_TEXT,METHOD,MINUTE,MINVALUE,MODE,MODIFIES,MODIFY,MODULE,"
    "MONTH,MORE,MOVE,MUMPS,NAME,NAMES,NATIONAL,NATURAL,NCHAR,NCLOB,NEW,NEXT,NO,NOCREATEDB,NOCREATEUSER,"
    "NONE,NOT,NOTHING,NOTIFY,NOTNULL,NULL,NULLABLE,NUMBER,OBJECT,OF,OFF,OFFSET,OIDS,OLD,ON,ONLY,OPEN,"
    "OPERATION,Operator,OPTION,OPTIONS,OR,ORDER,ORDINALITY,OUT,OUTER,OUTPUT,OVERLAPS,OVERRIDING,OWNER,"
    "PAD,PARAMETER,PARAMETERS,PARAMETER_MODE,PARAMETER_NAME,PARAMETER_ORDINAL_POSITION,"
    "PARAMETER_SPECIFIC_CATALOG,PARAMETER_SPECIFIC_NAME,PARAMETER_SPECIFIC_SCHEMA,PARTIAL,PASCAL,"
    "PASSWORD,PENDANT,PLACING,PLI,POSTFIX,PRECISION,PREFIX,PREORDER,PREPARE,PRESERVE,PRIMARY,PRIOR,"
    "PRIVILEGES,PROCEDURAL,PROCEDURE,PUBLIC,READ,READS,RECHECK,RECURSIVE,REF,REFERENCES,REFERENCING,"
    "REINDEX,RELATIVE,RENAME ,REPEATABLE,RESET,RESTRICT,RESULT,RETURN,RETURNED_LENGTH,"
    "RETURNED_OCTET_LENGTH,RETURNED_SQLSTATE,RETURNS,REVOKE,RIGHT,ROLE,ROLLBACK,ROLLUP,ROUTINE,"
    "ROUTINE_CATALOG,ROUTINE_NAME,ROUTINE_SCHEMA,ROW,ROWS,ROW_COUNT,RULE,SAVEPOINT,SCALE,SCHEMA,"
    "SCHEMA_NAME,SCOPE,SCROLL,SEARCH,SECOND,SECTION,SECURITY,SELECT,SELF,SENSITIVE,SEQUENCE,SERIALIZABLE,"
    "SERVER_NAME,SESSION,SET,SETOF,SETS,SHARE,SHOW,SIMILAR,SIMPLE,SIZE,SOURCE,SPACE,SPECIFIC,"
    "SPECIFICTYPE,SPECIFIC_NAME,SQLCODE,SQLERROR,SQLEXCEPTION,SQLSTATE,SQLWARNING,STABLE,START,STATE,"
    "STATEMENT,STATIC,STATISTICS,STDIN,STDOUT,STORAGE,STRICT,STRUCTURE,STYLE,SUBCLASS_ORIGIN,SUBLIST,"
    "SYMMETRIC,SYSID,SYSTEM,SYSTEM_USER,TABLE,TABLE_NAME,TEMP,TEMPLATE,TEMPORARY,TERMINATE,THAN,THEN,"
    "TIMEZONE_HOUR,TIMEZONE_MINUTE,TO,TOAST,TRAILING,TRANSACTION,TRANSACTIONS_COMMITTED,"
    "TRANSACTIONS_ROLLED_BACK,TRANSACTION_ACTIVE,TRANSFORM,TRANSFORMS,TRANSLATION,TREAT,TRIGGER_CATALOG,"
    "TRIGGER_NAME,TRIGGER_SCHEMA,TRUE,TRUNCATE,TRUSTED,TYPE,UNCOMMITTED,UNDER,UNENCRYPTED,UNION,UNIQUE,"
    "UNKNOWN,UNLISTEN,UNNAMED,UNNEST,UNTIL,UPDATE,USAGE,USER_DEFINED_TYPE_CATALOG,USER_DEFINED_TYPE_NAME,"
    "USER_DEFINED_TYPE_SCHEMA,USING,VACUUM,VALID,VALIDATOR,VALUE,VALUES,VARIABLE,VARYING,VERBOSE,VIEW,"
    "VOLATILE,WHEN,WHENEVER,WHERE,WITH,WITHOUT,WORK,WRITE,YEAR,ZONE,PERFORM";

// One word on its way from the text lists to the shared table; lookups work on TKvHashEntry
// instead.
struct TBuiltInWord {
  QString Word;  // lower case
  T_kv_SQLHighlighter::TtkTokenKind Kind;
};

// A letter's share of the hash key: A/a 2 ... Z/z 27, "_" 1, anything else 0.
inline unsigned KeyValue(char16_t c) {
  if (c >= u'a' && c <= u'z') return unsigned(c - u'a') + 2;
  if (c >= u'A' && c <= u'Z') return unsigned(c - u'A') + 2;
  return c == u'_' ? 1 : 0;
}

// The bucket of a text: 2 * key + v over its characters up to a "--", low 8 bits.
inline unsigned HashKey(QStringView text) {
  // "or" gives 2 * 16 + 19 = 51. Each further character doubles what came before, so a character
  // more than eight places from the end adds a multiple of 256 and drops out of the low 8 bits:
  // the last eight characters decide the bucket. Both cases of an ASCII letter weigh the same,
  // which lets "OR" find the entry "or". Digits weigh 0, so "t1" and "t2" share a bucket.
  unsigned key = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'-' && i + 1 < n && text[i + 1] == u'-') break;
    key = 2 * key + KeyValue(c);
  }
  return key & 0xFFu;
}

// ASCII is folded by hand because nearly all SQL words consist of it; other characters go through
// Qt. One character always gives one character, so folding does not change a word's length.
inline char16_t Fold(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
  return QChar(c).toLower().unicode();
}

// `word` in any case against a lower-case entry of the same length.
inline bool SameFolded(QStringView lowerEntry, QStringView word) {
  // The entry is read at the indexes of `word`, so Lookup compares the lengths before it calls
  // this.
  for (qsizetype i = 0; i < word.size(); ++i)
    if (lowerEntry[i].unicode() != Fold(word[i].unicode())) return false;
  return true;
}

// Splits the lists into lower-case words on the first call and keeps the result. The kinds are
// walked in rising order, and BuiltInTable relies on that order when a word stands in more than
// one list.
const std::vector<TBuiltInWord>& BuiltInWords() {
  static const std::vector<TBuiltInWord> words = [] {
    std::vector<TBuiltInWord> list;
    // Kinds without a list give an empty text and add nothing. The walk ends at tkHTMLTag, so a
    // list for a kind beyond it would need a higher limit here.
    for (int kind = 0; kind < T_kv_SQLHighlighter::tkHTMLTag + 1; ++kind) {
      const QString text = T_kv_SQLHighlighter::GetKeyWords(kind);
      qsizetype i = 0;
      // Each round skips separators, then takes one word: "in ,some" gives "in" and "some".
      // Separators at the end of the text leave i equal to start, and no empty word is filed.
      while (i < text.size()) {
        while (i < text.size() && !T_kv_SQLHighlighter::IsIdentChar(text[i])) ++i;
        const qsizetype start = i;
        while (i < text.size() && T_kv_SQLHighlighter::IsIdentChar(text[i])) ++i;
        if (i > start)
          list.push_back({text.mid(start, i - start).toLower(), static_cast<T_kv_SQLHighlighter::TtkTokenKind>(kind)});
      }
    }
    return list;
  }();
  return words;
}

// The built-in words, filed once for every highlighter: a table of its own for each one,
// refilled at every change of a user list, cost far more than the scan.
struct TBuiltInTable {
  std::array<std::vector<T_kv_SQLHighlighter::TKvHashEntry>, T_kv_SQLHighlighter::kBucketCount> Buckets;
  int Count = 0;
};

// Files the words on the first call. The table does not change afterwards, so references and entry
// pointers into it stay good while the program runs.
const TBuiltInTable& BuiltInTable() {
  static const TBuiltInTable table = [] {
    TBuiltInTable t;
    QSet<QString> seen;
    for (const TBuiltInWord& w : BuiltInWords()) {
      // The first kind filed for a word wins; later ones are dropped, and Count holds distinct
      // words.
      if (seen.contains(w.Word)) continue;
      seen.insert(w.Word);
      // The -1 says that no argument of the word holds a name to be checked.
      t.Buckets[HashKey(w.Word)].push_back({w.Word, w.Kind, -1});
      ++t.Count;
    }
    // Lookup stops at the first entry longer than its word, so each bucket must be ordered by
    // length. The stable sort keeps words of one length in the order of the lists.
    for (auto& bucket : t.Buckets)
      std::stable_sort(bucket.begin(), bucket.end(), [](const T_kv_SQLHighlighter::TKvHashEntry& a,
                                                        const T_kv_SQLHighlighter::TKvHashEntry& b) {
        return a.Keyword.size() < b.Keyword.size();
      });
    return t;
  }();
  return table;
}

// Compares exactly, so the word must already be in lower case. AddWord asks this first to keep
// built-in words out of a highlighter's own table.
bool IsBuiltIn(const QString& lowerWord) {
  for (const T_kv_SQLHighlighter::TKvHashEntry& e : BuiltInTable().Buckets[HashKey(lowerWord)])
    if (e.Keyword == lowerWord) return true;
  return false;
}

struct TAttributeInfo {
  const char* Name;
  const char* DisplayName;
};

// The attribute's value is the index into this table, so the rows must stand in the order of
// TAttribute; a new attribute needs its row at the same place.
constexpr TAttributeInfo kAttributeInfo[T_kv_SQLHighlighter::atAttributeCount] = {
    {"Comment", "Comment"},
    {"ConditionalComment", "Conditional Comment"},
    {"DataType", "Data Type"},
    {"DefaultPackages", "Default Packages"},
    {"DelimitedIdentifier", "Delimited Identifier"},
    {"Exception", "Exception"},
    {"Function", "Function"},
    {"Identifier", "Identifier"},
    {"ReservedWord", "Reserved Word"},
    {"Number", "Number"},
    {"PLSQL-ReservedWord", "PL/SQL Reserved Word"},
    {"Space", "Space"},
    {"SQLPlus-Command", "SQL*Plus Command"},
    {"String", "String"},
    {"Symbol", "Symbol"},
    {"TableName", "Table Name"},
    {"Variable", "Variable"},
    {"VariablesEx", "VariablesEx"},
    {"UnknIdent", "UnknIdent"},
    {"HTMLTag", "HTMLTag"},
};

using TA = T_kv_SQLHighlighter::TAttribute;
// The token kind is the index here, so the order must follow TtkTokenKind. atAttributeCount stands
// for "no attribute" and is given for tkNull. tkUnknown shares the identifier's attribute, so
// stray characters look like plain names.
constexpr TA kKindAttribute[T_kv_SQLHighlighter::tkTokenKindCount] = {
    TA::atComment,              // tkComment
    TA::atDataType,             // tkDatatype
    TA::atDefaultPackages,      // tkDefaultPackage
    TA::atException,            // tkException
    TA::atFunction,             // tkFunction
    TA::atIdentifier,           // tkIdentifier
    TA::atReservedWord,         // tkKey
    TA::atAttributeCount,       // tkNull
    TA::atNumber,               // tkNumber
    TA::atSpace,                // tkSpace
    TA::atPLSQLReservedWord,    // tkPLSQL
    TA::atSQLPlusCommand,       // tkSQLPlus
    TA::atString,               // tkString
    TA::atSymbol,               // tkSymbol
    TA::atTableName,            // tkTableName
    TA::atIdentifier,           // tkUnknown
    TA::atUnknIdent,            // tkUnknownIdentifier
    TA::atVariable,             // tkVariable
    TA::atConditionalComment,   // tkConditionalComment
    TA::atDelimitedIdentifier,  // tkDelimitedIdentifier
    TA::atHTMLTag,              // tkHTMLTag
    TA::atVariablesEx,          // tkVariablesEx
};

// The default look of the attributes, made once: a highlighter is made for every code
// editor and its formats share these. Never freed: a font must not outlive the application.
const QTextCharFormat* DefaultAttributes() {
  static const QTextCharFormat* const formats = [] {
    auto* f = new QTextCharFormat[T_kv_SQLHighlighter::atAttributeCount];
    // Sets just the properties asked for. Attributes not named below, such as atIdentifier,
    // atSpace and atTableName, keep a format without properties, and highlightBlock leaves their
    // text as it is.
    const auto style = [f](TA a, bool bold, bool italic, bool underline, const QColor& colour) {
      if (bold) f[a].setFontWeight(QFont::Bold);
      if (italic) f[a].setFontItalic(true);
      if (underline) f[a].setFontUnderline(true);
      if (colour.isValid()) f[a].setForeground(colour);
    };
    // A colour made without arguments is invalid, and style then leaves the text colour alone.
    const QColor none;
    style(TA::atComment, false, true, false, none);
    style(TA::atConditionalComment, false, true, false, none);
    style(TA::atDataType, true, false, false, none);
    style(TA::atDefaultPackages, true, false, false, none);
    style(TA::atException, false, true, false, none);
    style(TA::atFunction, true, false, false, QColor(0, 0, 255));
    style(TA::atReservedWord, true, false, false, none);
    style(TA::atNumber, false, false, false, QColor(255, 0, 0));
    style(TA::atPLSQLReservedWord, true, false, false, none);
    style(TA::atSQLPlusCommand, true, false, false, none);
    style(TA::atString, false, false, false, QColor(0, 128, 0));
    style(TA::atSymbol, true, false, false, none);
    style(TA::atVariablesEx, true, false, false, QColor(0, 0, 128));
    style(TA::atUnknIdent, false, false, true, QColor(255, 0, 0));
    style(TA::atHTMLTag, true, false, false, none);
    return f;
  }();
  return formats;
}

}  // namespace kv_sqlhighlighter_impl

T_kv_SQLHighlighter::T_kv_SQLHighlighter(QObject* owner) : QSyntaxHighlighter(owner) {
  // The shared defaults are copied, so SetAttribute changes the look of this highlighter and not
  // that of the others.
  std::copy_n(kv_sqlhighlighter_impl::DefaultAttributes(), int(atAttributeCount), FAttributes);
  // With the user lists still empty this sets the word count to that of the built-in words.
  RebuildWordTable();
}

T_kv_SQLHighlighter::~T_kv_SQLHighlighter() = default;

// Gives 0 to 255, the number that Bucket takes.
int T_kv_SQLHighlighter::HashKey(QStringView text) { return static_cast<int>(kv_sqlhighlighter_impl::HashKey(text)); }

QString T_kv_SQLHighlighter::AttributeName(TAttribute attribute) {
  if (attribute < 0 || attribute >= atAttributeCount) return {};
  return QString::fromLatin1(kv_sqlhighlighter_impl::kAttributeInfo[attribute].Name);
}

QString T_kv_SQLHighlighter::AttributeDisplayName(TAttribute attribute) {
  if (attribute < 0 || attribute >= atAttributeCount) return {};
  return QString::fromLatin1(kv_sqlhighlighter_impl::kAttributeInfo[attribute].DisplayName);
}

void T_kv_SQLHighlighter::SetAttribute(TAttribute attribute, const QTextCharFormat& format) {
  if (attribute < 0 || attribute >= atAttributeCount) return;
  // The format takes effect through a full repaint, so setting many attributes one by one repaints
  // the document each time.
  FAttributes[attribute] = format;
  rehighlight();
}

// Answers atAttributeCount both for a kind outside the range and for tkNull. Callers must test for
// it before they use the result as an index, as GetFormat does.
T_kv_SQLHighlighter::TAttribute T_kv_SQLHighlighter::TokenAttribute(TtkTokenKind kind) {
  if (kind < 0 || kind >= tkTokenKindCount) return atAttributeCount;
  return kv_sqlhighlighter_impl::kKindAttribute[kind];
}

// The index is a numbering of its own and not a TAttribute value: 1 means atIdentifier, for
// example, which stands further down in the attribute table. Any other index gives
// atAttributeCount.
T_kv_SQLHighlighter::TAttribute T_kv_SQLHighlighter::GetDefaultAttribute(int index) {
  switch (index) {
    case 0: return atComment;
    case 1: return atIdentifier;
    case 2: return atReservedWord;
    case 3: return atString;
    case 4: return atSpace;
    case 5: return atSymbol;
    default: return atAttributeCount;
  }
}

QTextCharFormat T_kv_SQLHighlighter::GetFormat(TtkTokenKind kind) const {
  const TAttribute a = TokenAttribute(kind);
  return a == atAttributeCount ? QTextCharFormat() : FAttributes[a];
}

// Takes a plain number so that BuiltInWords can walk through the kinds; one without a list gives
// an empty text. A new list must be entered here to reach the shared table.
QString T_kv_SQLHighlighter::GetKeyWords(int kind) {
  switch (kind) {
    case tkDatatype: return QString::fromLatin1(kv_sqlhighlighter_impl::kDataTypes);
    case tkException: return QString::fromLatin1(kv_sqlhighlighter_impl::kConditions);
    case tkFunction: return QString::fromLatin1(kv_sqlhighlighter_impl::kFunctions);
    case tkKey: return QString::fromLatin1(kv_sqlhighlighter_impl::kReservedWords);
    case tkHTMLTag: return QString::fromLatin1(kv_sqlhighlighter_impl::kHTMLTags);
    default: return {};
  }
}

// --- the word table ---

const T_kv_SQLHighlighter::TKvHashEntry* T_kv_SQLHighlighter::Lookup(QStringView word, bool anyCase) const {
  // The key does not depend on the case of ASCII letters, so both ways of comparing search the
  // same bucket number. With anyCase false the word must equal the lower-case entry exactly.
  const qsizetype length = word.size();
  const unsigned key = kv_sqlhighlighter_impl::HashKey(word);
  // a word lies in one of the two chains only
  for (const auto* chain : {&kv_sqlhighlighter_impl::BuiltInTable().Buckets[key], &FBuckets[key]})
    for (const TKvHashEntry& e : *chain) {
      // Shorter entries are passed over and the first longer one ends the chain, which is why
      // every insertion keeps the order by length. The break leaves the inner loop only, so the
      // highlighter's own chain is still searched after the built-in one. Letters are compared
      // just for entries of equal length.
      if (e.Keyword.size() < length) continue;
      if (e.Keyword.size() > length) break;
      if (anyCase ? kv_sqlhighlighter_impl::SameFolded(e.Keyword, word) : QStringView(e.Keyword) == word) return &e;
    }
  // A pointer returned above may lead into FBuckets, where the next change of a word list makes it
  // stale, so it must not be kept across such a change.
  return nullptr;
}

// Shows one bucket as if both tables were one. It works on a copy, so the shared table stays as it
// is, and the key is cut to its low 8 bits, so any number is accepted.
std::vector<T_kv_SQLHighlighter::TKvHashEntry> T_kv_SQLHighlighter::Bucket(int key) const {
  const size_t k = static_cast<size_t>(key & 0xFF);
  std::vector<TKvHashEntry> chain = kv_sqlhighlighter_impl::BuiltInTable().Buckets[k];
  // Each entry goes behind those of the same length: built-in words come first and the
  // highlighter's own follow in their order, with the whole chain still sorted by length.
  for (const TKvHashEntry& e : FBuckets[k])
    chain.insert(std::upper_bound(chain.begin(), chain.end(), e.Keyword.size(),
                                  [](qsizetype length, const TKvHashEntry& x) { return length < x.Keyword.size(); }),
                 e);
  return chain;
}

// Files one word and tells whether it was new. The word must come in lower case, because lookups
// fold only the searched text. A built-in word keeps its kind and its index of -1, and among the
// user lists the first to bring a word decides its kind.
bool T_kv_SQLHighlighter::AddWord(const QString& lowerWord, TtkTokenKind kind, int varNameExIndex) {
  if (kv_sqlhighlighter_impl::IsBuiltIn(lowerWord)) return false;
  // a set answers "already there" at once: names that differ only in digits share a key
  // and would make one long chain to walk for every name added
  const qsizetype before = FWordSet.size();
  FWordSet.insert(lowerWord);
  // An unchanged size means that the word was there before. This way one insertion both asks and
  // stores.
  if (FWordSet.size() == before) return false;
  std::vector<TKvHashEntry>& chain = FBuckets[kv_sqlhighlighter_impl::HashKey(lowerWord)];
  // The place behind the last entry of the same length keeps the order that Lookup depends on,
  // without sorting the bucket again.
  const auto at = std::upper_bound(chain.begin(), chain.end(), lowerWord.size(),
                                   [](qsizetype length, const TKvHashEntry& e) { return length < e.Keyword.size(); });
  chain.insert(at, TKvHashEntry{lowerWord, kind, varNameExIndex});
  // Counts on from the number of built-in words, so the total covers both tables without counting
  // a word twice.
  ++FWordCount;
  return true;
}

// Builds the highlighter's own table anew from its three lists and repaints the document. The
// order of the lists sets their rank: a name given both as a table and as a function stays a table
// name. A faulty function template ends the work with an exception, which the setters pass on to
// their caller.
void T_kv_SQLHighlighter::RebuildWordTable() {
  for (auto& bucket : FBuckets) bucket.clear();
  FWordSet.clear();
  FWordCount = kv_sqlhighlighter_impl::BuiltInTable().Count;
  for (const QString& name : FTableNames)
    if (!name.isEmpty()) AddWord(name.toLower(), tkTableName);

  // A template is a bare name or a name with its arguments in brackets. With FVarNamesExArgName
  // "name", the template "get_value(id, name)" has its bracket at 9 and the argument at 14; the
  // text between them, "id, ", holds one comma, so the index is 1, counted from 0.
  for (qsizetype t = 0; t < FFunctionNames.size(); ++t) {
    const QString& text = FFunctionNames[t];
    const qsizetype open = text.indexOf(u'(');
    // Stays -1 when the template has no brackets, when no argument name is set, or when that name
    // is not found between the brackets.
    int index = -1;
    if (open >= 0) {
      const qsizetype close = text.indexOf(u')', open + 1);
      if (close < 0) {
        // The message is made before the erase below, because `text` refers to an item of the list
        // that the erase removes.
        const QString message = QStringLiteral("Ошибочный шаблон функции %1.").arg(text);
        // what came before stays; the faulty template and the rest leave the list, so a
        // later change of another list does not fail on it again
        FFunctionNames.erase(FFunctionNames.begin() + t, FFunctionNames.end());
        // The exception skips the repaint at the end, so the words filed so far are shown from
        // here.
        rehighlight();
        throw Exception(message);
      }
      if (!FVarNamesExArgName.isEmpty()) {
        const qsizetype arg = text.indexOf(FVarNamesExArgName, open + 1);
        // A match behind the closing bracket does not count as an argument.
        if (arg >= 0 && arg < close)
          index = static_cast<int>(QStringView(text).mid(open + 1, arg - open - 1).count(u','));
      }
    }
    // Blanks between the name and its bracket are cut off, so "now ()" is filed as "now". A
    // template with nothing before the bracket adds no word.
    const QString name = (open >= 0 ? text.left(open) : text).trimmed().toLower();
    if (!name.isEmpty()) AddWord(name, tkFunction, index);
  }

  // Filed last, so a name already known as a table or function keeps that kind. In running text
  // these names count as table names; the kind tkVariablesEx is given by ScanString alone.
  for (const QString& name : FVariableNamesEx)
    if (!name.isEmpty()) AddWord(name.toLower(), tkTableName);
  rehighlight();
}

T_kv_SQLHighlighter::TtkTokenKind T_kv_SQLHighlighter::WordKind(QStringView word) const {
  // Letter case is ignored here, as in the scanner, so the answer agrees with the kind a word gets
  // in the text.
  const TKvHashEntry* e = Lookup(word, true);
  return e ? static_cast<TtkTokenKind>(e->Kind) : tkIdentifier;
}

int T_kv_SQLHighlighter::VarNameExIndex(QStringView function) const {
  const TKvHashEntry* e = Lookup(function, true);
  // The -1 covers two cases: the word is unknown, or it is known but has no argument to check.
  return e ? e->FVarNameExIndex : -1;
}

bool T_kv_SQLHighlighter::IsKeyword(const QString& word) const {
  // Compares without folding: "select" is found and "SELECT" is not, so the caller passes the word
  // in lower case.
  const TKvHashEntry* e = Lookup(word, false);
  if (!e) return false;
  // Function names from the user's templates count as keywords too, since they are filed with the
  // same kind as the built-in ones. Table names and HTML tags do not.
  switch (e->Kind) {
    case tkDatatype:
    case tkDefaultPackage:
    case tkException:
    case tkFunction:
    case tkKey:
    case tkPLSQL: return true;
    default: return false;
  }
}

// Replaces the list, where AddTableNames appends to it. Either way the whole table is rebuilt and
// the document repainted, so many names are better passed in one call.
void T_kv_SQLHighlighter::SetTableNames(const QStringList& names) {
  FTableNames = names;
  RebuildWordTable();
}

void T_kv_SQLHighlighter::AddTableNames(const QStringList& names) {
  // Repeated names may pile up in the list; AddWord files each of them once.
  FTableNames += names;
  RebuildWordTable();
}

// Throws when a template has an opening bracket without a closing one. The templates before it are
// then in force, and the list has been cut off at the faulty one.
void T_kv_SQLHighlighter::SetFunctionNames(const QStringList& templates) {
  FFunctionNames = templates;
  RebuildWordTable();
}

void T_kv_SQLHighlighter::AddFunctionNames(const QStringList& templates) {
  // The old templates come first, so a function given twice keeps the argument index of its
  // earlier template.
  FFunctionNames += templates;
  RebuildWordTable();
}

void T_kv_SQLHighlighter::SetVariableNamesEx(const QStringList& names) {
  // Besides being filed as words, these names are what a checked string argument may hold; see
  // ScanString.
  FVariableNamesEx = names;
  RebuildWordTable();
}

void T_kv_SQLHighlighter::AddVariableNamesEx(const QStringList& names) {
  FVariableNamesEx += names;
  RebuildWordTable();
}

// --- the scanner ---

void T_kv_SQLHighlighter::SetLine(QStringView line, TRangeState range) {
  // This is a view and not a copy, so the caller's text must stay alive until the scan of the line
  // is over.
  FLine = line;
  FRun = 0;
  FTokenPos = 0;
  FEol = false;
  FTokenID = tkNull;
  // The range comes from the line before and decides whether the scan starts inside a comment or a
  // string.
  FRange = range;
  // Nothing is known of a call begun on an earlier line, so arguments are counted only after a
  // function name on this line.
  FFunctionRange = frUnknown;
  FVarNameExArgIndex = -1;
  FFunctionArgIndex = -1;
}

// Expects FRange to be set to the kind of comment already. Without a closing mark the token takes
// the rest of the text and FRange stays, so the next line goes on as a comment; with one, FRange
// falls back to rsUnknown behind the mark.
void T_kv_SQLHighlighter::ScanComment(TtkTokenKind kind) {
  const qsizetype close = FLine.indexOf(u"*/", FRun);
  if (close < 0) {
    FRun = static_cast<int>(FLine.size());
  } else {
    FRun = static_cast<int>(close) + 2;
    FRange = rsUnknown;
  }
  FTokenID = kind;
}

// With `opening` FRun stands on the quote; without it the string began on an earlier line and its
// text starts right at FRun. The string ends at the next quote, so 'it''s' gives two string tokens
// side by side, which highlightBlock paints as one.
void T_kv_SQLHighlighter::ScanString(bool opening) {
  FTokenID = tkString;
  const int start = FRun;
  bool checkName = false;
  if (opening) {
    // The contents are checked only in the argument that the function's template marked. With an
    // index of 1 that is the string after the first comma.
    checkName = FFunctionRange == frArguments && FVarNameExArgIndex >= 0 && FFunctionArgIndex == FVarNameExArgIndex;
    ++FRun;
  }
  const qsizetype close = FLine.indexOf(u'\'', FRun);
  if (close < 0) {
    FRun = static_cast<int>(FLine.size());
    // The next line goes on inside the string. A string left open keeps the kind tkString, as its
    // contents are not complete and cannot be looked up.
    FRange = rsString;
    return;
  }
  FRun = static_cast<int>(close) + 1;
  FRange = rsUnknown;
  // The name is what stands between the quotes: in f('abc') start is 2 and close is 6, so 3
  // characters are taken from 3 on. Any entry of the word table is accepted, whatever its kind; a
  // miss gets the underlined look of unknown names.
  if (checkName) FTokenID = Lookup(FLine.mid(start + 1, close - start - 1), true) ? tkVariablesEx : tkUnknownIdentifier;
}

// Relies on Next having set FTokenPos to the first letter.
void T_kv_SQLHighlighter::ScanWord() {
  const int n = static_cast<int>(FLine.size());
  while (FRun < n && IsIdentChar(FLine[FRun])) ++FRun;
  const TKvHashEntry* e = Lookup(FLine.mid(FTokenPos, FRun - FTokenPos), true);
  FTokenID = e ? static_cast<TtkTokenKind>(e->Kind) : tkIdentifier;
  if (FTokenID == tkFunction) {
    FFunctionRange = frName;
    // Kept for the strings that follow: ScanString compares it with the number of the current
    // argument. The name of an inner call replaces the outer function's index.
    FVarNameExArgIndex = e->FVarNameExIndex;
  } else if (FFunctionRange != frArguments) {
    // Another word between a function's name and the bracket ends the tracking; blanks do not, so
    // "f (" still opens the arguments. Words within the arguments leave the state alone.
    FFunctionRange = frUnknown;
  }
}

// Reads one token, from FTokenPos up to FRun. Each branch moves FRun on by at least one character,
// so a loop over Next comes to an end, and the tokens follow one another without gaps.
void T_kv_SQLHighlighter::Next() {
  FTokenPos = FRun;
  const int n = static_cast<int>(FLine.size());
  if (FRun >= n) {
    // The end is a state of its own and not a token: callers test GetEol before they use the
    // result, so an empty line gives no tokens.
    FTokenID = tkNull;
    FRun = n + 1;
    FEol = true;
    return;
  }
  const char16_t c = FLine[FRun].unicode();
  // Reads a 0 past the end, so the look-ahead tests below fail there by themselves and need no
  // bounds checks.
  const auto at = [this, n](int i) -> char16_t { return i < n ? FLine[i].unicode() : char16_t(0); };
  const auto symbol = [this](int length) {
    FRun += length;
    FTokenID = tkSymbol;
  };

  // An open comment or string is handled before the switch, because quotes, dashes and slashes
  // have no meaning of their own inside it. Text is left to read in this state only at the start
  // of a line: a comment begun on the line either closes or takes the rest of it.
  if (FRange == rsComment || FRange == rsConditionalComment) {
    if (c == u'\n' || c == u'\r') {
      // A "\r\n" pair counts as one break of two characters.
      FRun += (c == u'\r' && at(FRun + 1) == u'\n') ? 2 : 1;
      FTokenID = tkSpace;
      return;
    }
    ScanComment(FRange == rsConditionalComment ? tkConditionalComment : tkComment);
    return;
  }
  if (FRange == rsString) {
    ScanString(false);
    return;
  }

  switch (c) {
    case u'\n':
      FRun += 1;
      FTokenID = tkSpace;
      return;
    case u'\r':
      FRun += at(FRun + 1) == u'\n' ? 2 : 1;
      FTokenID = tkSpace;
      return;
    case u'#':
    case u'$':
    case u'\\':
    case u'`':
      FRun += 1;
      FTokenID = tkUnknown;
      return;
    case u'!':
    case u'%':
    case u'*':
    // For operators the longest form is taken first: "*=" is one symbol, while "* =" gives two
    // with a space between them.
    case u'^': symbol(at(FRun + 1) == u'=' ? 2 : 1); return;
    case u'&': symbol(at(FRun + 1) == u'&' || at(FRun + 1) == u'=' ? 2 : 1); return;
    case u'+': symbol(at(FRun + 1) == u'+' || at(FRun + 1) == u'=' ? 2 : 1); return;
    case u'=':
    case u'>': symbol(at(FRun + 1) == u'=' || at(FRun + 1) == u'>' ? 2 : 1); return;
    case u'|': symbol(at(FRun + 1) == u'=' || at(FRun + 1) == u'|' ? 2 : 1); return;
    case u'<':
      // "<<=" takes 3 characters, "<<" and "<=" take 2. "<>" comes out as two symbols, painted as
      // one span since they touch and share a kind.
      if (at(FRun + 1) == u'=') symbol(2);
      else if (at(FRun + 1) == u'<') symbol(at(FRun + 2) == u'=' ? 3 : 2);
      else symbol(1);
      return;
    case u'(':
      // Only a bracket that follows a function's name starts the count at argument 0. Any other
      // opening bracket leaves the tracking as it is.
      if (FFunctionRange == frName) {
        FFunctionRange = frArguments;
        FFunctionArgIndex = 0;
      }
      symbol(1);
      return;
    case u')':
      // The first closing bracket ends the tracking, whichever opening bracket it belongs to;
      // strings behind it are plain strings.
      FFunctionRange = frUnknown;
      FFunctionArgIndex = -1;
      symbol(1);
      return;
    case u',':
      // In f(1, 'x') the comma raises the index from 0 to 1, so the string is compared as argument
      // 1.
      if (FFunctionRange == frArguments) ++FFunctionArgIndex;
      symbol(1);
      return;
    case u'.':
    case u';':
    case u'?':
    case u'[':
    case u']':
    case u'{':
    case u'}':
    case u'~': symbol(1); return;
    case u'-':
      if (at(FRun + 1) == u'-') {
        // Takes the rest of the text but leaves FRange alone, so the next line starts as ordinary
        // SQL.
        FRun = n;
        FTokenID = tkComment;
      } else {
        symbol(1);
      }
      return;
    case u'/':
      if (at(FRun + 1) == u'*') {
        const bool conditional = at(FRun + 2) == u'!';
        FRange = conditional ? rsConditionalComment : rsComment;
        FRun += 2;  // a "*/" must begin after the opening's "*"
        ScanComment(conditional ? tkConditionalComment : tkComment);
      } else {
        symbol(at(FRun + 1) == u'=' ? 2 : 1);
      }
      return;
    // A doubled quote belongs to the name: "a""b" is one token of 6 characters. Without a closing
    // quote the token ends with the line, and no range is kept for the next one, unlike a string
    // in single quotes.
    case u'"': {
      int i = FRun + 1;
      while (i < n) {
        if (FLine[i] == u'"') {
          if (at(i + 1) == u'"') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      FRun = i;
      FTokenID = tkDelimitedIdentifier;
      return;
    }
    case u'\'': ScanString(true); return;
    case u':':
    case u'@':
      // The mark belongs to the token, and one with no name behind it is still a variable token of
      // one character.
      ++FRun;
      while (FRun < n && IsIdentChar(FLine[FRun])) ++FRun;
      FTokenID = tkVariable;
      return;
    default: break;
  }
  if (c >= u'0' && c <= u'9') {
    ++FRun;
    for (;;) {
      const char16_t d = at(FRun);
      // A point is taken only if no second one follows, so "1..10" gives the number 1, two symbols
      // and the number 10.
      if ((d >= u'0' && d <= u'9') || d == u'-' || (d == u'.' && at(FRun + 1) != u'.')) ++FRun;
      else break;
    }
    FTokenID = tkNumber;
    return;
  }
  // Only ASCII letters and the underscore begin a word, so a word starting in another alphabet
  // does not reach the word table by this way.
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_') {
    ScanWord();
    return;
  }
  // Control characters count as blanks here, so a line break that follows a blank falls into the
  // same space token.
  if (c >= 1 && c <= 32) {
    ++FRun;
    while (FRun < n && FLine[FRun].unicode() >= 1 && FLine[FRun].unicode() <= 32) ++FRun;
    FTokenID = tkSpace;
    return;
  }
  // a NUL inside the text, anything above "~"
  ++FRun;
  // Such characters come out one token at a time, and highlightBlock joins neighbours to one span.
  FTokenID = tkUnknown;
}

// Scans without painting. `range` goes in as the state the line begins with and comes back as the
// one it ends with, so a caller scans a longer text by passing the same variable for line after
// line, beginning with rsUnknown.
std::vector<T_kv_SQLHighlighter::TToken> T_kv_SQLHighlighter::ScanLine(QStringView line, TRangeState& range) {
  std::vector<TToken> tokens;
  SetLine(line, range);
  for (Next(); !GetEol(); Next()) tokens.push_back({FTokenPos, GetTokenLen(), FTokenID});
  range = FRange;
  return tokens;
}

void T_kv_SQLHighlighter::highlightBlock(const QString& text) {
  const int previous = previousBlockState();
  // Qt gives -1 as the state before the first block or after one without a state; it and other
  // values outside the known ranges start the line as ordinary SQL.
  SetLine(text, previous >= rsUnknown && previous <= rsConditionalComment ? static_cast<TRangeState>(previous)
                                                                            : rsUnknown);
  // neighbouring tokens of one kind are painted as one span
  int spanStart = 0;
  int spanEnd = 0;
  TtkTokenKind spanKind = tkNull;
  const auto flush = [&] {
    // The first call comes before there is any span and must paint nothing.
    if (spanEnd <= spanStart || spanKind == tkNull) return;
    const QTextCharFormat format = GetFormat(spanKind);
    // A format without properties would change nothing on screen, so the call is spared for plain
    // names and blanks.
    if (!format.properties().isEmpty()) setFormat(spanStart, spanEnd - spanStart, format);
  };
  for (Next(); !GetEol(); Next()) {
    if (FTokenID != spanKind || FTokenPos != spanEnd) {
      flush();
      spanStart = FTokenPos;
      spanKind = FTokenID;
    }
    spanEnd = FRun;
  }
  // The loop paints a span when the next one begins, so the last span of the line is still waiting
  // here.
  flush();
  // When this state differs from the block's former one, Qt highlights the next block as well;
  // opening or closing a comment thus spreads down the document as far as it has an effect.
  setCurrentBlockState(FRange);
  // The text belongs to the caller, so the view of it is dropped before the call returns.
  FLine = {};
}
