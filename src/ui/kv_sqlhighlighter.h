#pragma once
// SQL and PL/pgSQL colouring of the program's code editors. Besides the built-in
// PostgreSQL words it knows three lists given at run time (tables, function templates,
// variable names); from the templates it tells which argument of a call names a
// variable and marks a string literal there as a known or an unknown variable.
//
// The scan is case-insensitive: words are looked up with their letters folded to lower
// case one by one (the painted text keeps its case and every position stays put).

#include <QSet>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>
#include <vector>

class QTextDocument;

class T_kv_SQLHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
public:
  // The state a line leaves for the next one (QTextBlock::userState).
  enum TRangeState { rsUnknown = 0, rsComment = 1, rsString = 2, rsConditionalComment = 3 };
  // Where the scan stands in a function call. Unlike the range it does not cross lines:
  // the editor re-colours any single line, so each line starts it afresh.
  enum TFunctionRange { frUnknown = 0, frName = 1, frArguments = 2 };
  enum TtkTokenKind {
    tkComment = 0,
    tkDatatype,
    tkDefaultPackage,
    tkException,
    tkFunction,
    tkIdentifier,
    tkKey,
    tkNull,
    tkNumber,
    tkSpace,
    tkPLSQL,
    tkSQLPlus,
    tkString,
    tkSymbol,
    tkTableName,
    tkUnknown,
    tkUnknownIdentifier,
    tkVariable,
    tkConditionalComment,
    tkDelimitedIdentifier,
    tkHTMLTag,
    tkVariablesEx,
    tkTokenKindCount
  };
  // The text attributes in the order they are created.
  enum TAttribute {
    atComment = 0,
    atConditionalComment,
    atDataType,
    atDefaultPackages,
    atDelimitedIdentifier,
    atException,
    atFunction,
    atIdentifier,
    atReservedWord,
    atNumber,
    atPLSQLReservedWord,
    atSpace,
    atSQLPlusCommand,
    atString,
    atSymbol,
    atTableName,
    atVariable,
    atVariablesEx,
    atUnknIdent,
    atHTMLTag,
    atAttributeCount
  };

  struct TToken {
    int Start = 0;
    int Length = 0;
    TtkTokenKind Kind = tkNull;
  };

  explicit T_kv_SQLHighlighter(QObject* owner = nullptr);
  ~T_kv_SQLHighlighter() override;
  // Colours `document` (nullptr detaches).
  void Attach(QTextDocument* document) { setDocument(document); }

  // --- attributes ---
  static QString AttributeName(TAttribute attribute);         // storage name, "DataType"
  static QString AttributeDisplayName(TAttribute attribute);  // "Data Type"
  const QTextCharFormat& Attribute(TAttribute attribute) const { return FAttributes[attribute]; }
  // Replaces an attribute's format and repaints.
  void SetAttribute(TAttribute attribute, const QTextCharFormat& format);
  // The attribute a token kind is drawn with; atAttributeCount for tkNull.
  static TAttribute TokenAttribute(TtkTokenKind kind);
  // 0 comment, 1 identifier, 2 keyword, 3 string, 4 whitespace, 5 symbol; else atAttributeCount.
  static TAttribute GetDefaultAttribute(int index);
  // The format a token of the kind is painted with (an empty one paints nothing).
  virtual QTextCharFormat GetFormat(TtkTokenKind kind) const;

  const QTextCharFormat& CommentAttri() const { return FAttributes[atComment]; }
  const QTextCharFormat& ConditionalCommentAttri() const { return FAttributes[atConditionalComment]; }
  const QTextCharFormat& DataTypeAttri() const { return FAttributes[atDataType]; }
  const QTextCharFormat& DefaultPackageAttri() const { return FAttributes[atDefaultPackages]; }
  const QTextCharFormat& DelimitedIdentifierAttri() const { return FAttributes[atDelimitedIdentifier]; }
  const QTextCharFormat& ExceptionAttri() const { return FAttributes[atException]; }
  const QTextCharFormat& FunctionAttri() const { return FAttributes[atFunction]; }
  const QTextCharFormat& IdentifierAttri() const { return FAttributes[atIdentifier]; }
  const QTextCharFormat& KeyAttri() const { return FAttributes[atReservedWord]; }
  const QTextCharFormat& NumberAttri() const { return FAttributes[atNumber]; }
  const QTextCharFormat& PLSQLAttri() const { return FAttributes[atPLSQLReservedWord]; }
  const QTextCharFormat& SpaceAttri() const { return FAttributes[atSpace]; }
  const QTextCharFormat& SQLPlusAttri() const { return FAttributes[atSQLPlusCommand]; }
  const QTextCharFormat& StringAttri() const { return FAttributes[atString]; }
  const QTextCharFormat& SymbolAttri() const { return FAttributes[atSymbol]; }
  const QTextCharFormat& TableNameAttri() const { return FAttributes[atTableName]; }
  const QTextCharFormat& VariableAttri() const { return FAttributes[atVariable]; }
  const QTextCharFormat& VariableNamesExAttri() const { return FAttributes[atVariablesEx]; }
  const QTextCharFormat& UnknownIdentifierAttri() const { return FAttributes[atUnknIdent]; }
  const QTextCharFormat& HTMLTagsAttri() const { return FAttributes[atHTMLTag]; }

  // --- words ---
  // The built-in list text of a kind (data types, conditions, functions, reserved words,
  // HTML tags); empty for the other kinds.
  static QString GetKeyWords(int kind);
  // True for a word the table gives a data type, package, condition, function, reserved
  // word or PL/SQL kind. The word is compared as written: only lower case matches.
  bool IsKeyword(const QString& word) const;
  // The kind of an identifier (any case); tkIdentifier when the table lacks it.
  TtkTokenKind WordKind(QStringView word) const;
  // The variable-argument index of a function template entry; -1 when none or unknown.
  int VarNameExIndex(QStringView function) const;
  // Number of entries in the word table.
  int WordCount() const { return FWordCount; }

  // The three user lists. Every change rebuilds the word table and repaints. Names are
  // stored lower-cased in the table; the first of equal names wins and tables beat
  // function templates beat variables; a built-in word keeps its kind.
  const QStringList& TableNames() const { return FTableNames; }
  void SetTableNames(const QStringList& names);
  void AddTableNames(const QStringList& names);
  // A template "name(args)"; with "(" but no ")" after it the rebuild raises Exception
  // "Ошибочный шаблон функции <template>.": the words before it stay in the table, that
  // template and the ones after it leave the list (so later rebuilds do not raise again).
  const QStringList& FunctionNames() const { return FFunctionNames; }
  void SetFunctionNames(const QStringList& templates);
  void AddFunctionNames(const QStringList& templates);
  const QStringList& VariableNamesEx() const { return FVariableNamesEx; }
  void SetVariableNamesEx(const QStringList& names);
  void AddVariableNamesEx(const QStringList& names);
  // The argument name marking the variable argument of a template ("$VAR_NAME$"). Plain
  // data: set it before the templates, it does not rebuild.
  const QString& VarNamesExArgName() const { return FVarNamesExArgName; }
  void SetVarNamesExArgName(const QString& name) { FVarNamesExArgName = name; }

  // --- the scanner (used by highlightBlock; open for tests and tools) ---
  // Starts a line in the given range; the function-call state starts afresh.
  void SetLine(QStringView line, TRangeState range);
  void Next();
  bool GetEol() const { return FEol; }
  TtkTokenKind GetTokenID() const { return FTokenID; }
  int GetTokenKind() const { return static_cast<int>(FTokenID); }
  int GetTokenPos() const { return FTokenPos; }
  int GetTokenLen() const { return FRun - FTokenPos; }
  TAttribute GetTokenAttribute() const { return TokenAttribute(FTokenID); }
  TRangeState GetRange() const { return FRange; }
  void SetRange(TRangeState range) { FRange = range; }
  void ResetRange() { FRange = rsUnknown; }
  TFunctionRange GetFunctionRange() const { return FFunctionRange; }
  // Every token of a line up to (not including) the end; `range` in and out.
  std::vector<TToken> ScanLine(QStringView line, TRangeState& range);
  static bool IsIdentChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_';
  }

  // One word of the table. Words are filed in 256 buckets by HashKey and chained in
  // ascending order of length, so a lookup compares only words of its own length.
  struct TKvHashEntry {
    QString Keyword;  // lower case
    int Kind = tkIdentifier;
    int FVarNameExIndex = -1;  // a template's variable argument, else -1
  };
  static constexpr int kBucketCount = 256;
  // 2 * key + v over the characters up to a "--" (v: letters A/a 2 ... Z/z 27, "_" 1,
  // others 0), low 8 bits.
  static int HashKey(QStringView text);
  // The chain of a key: the built-in words, shared by every highlighter, and the user's,
  // merged in order of length.
  std::vector<TKvHashEntry> Bucket(int key) const;

protected:
  void highlightBlock(const QString& text) override;

private:
  void RebuildWordTable();
  // False when the table already holds the word (any kind). A word goes behind the words
  // of its chain that are not longer, so each chain stays in order of length.
  bool AddWord(const QString& lowerWord, TtkTokenKind kind, int varNameExIndex = -1);
  // The entry of a word, compared in any case or as written.
  const TKvHashEntry* Lookup(QStringView word, bool anyCase) const;

  void ScanComment(TtkTokenKind kind);
  void ScanString(bool opening);
  void ScanWord();

  std::array<std::vector<TKvHashEntry>, kBucketCount> FBuckets;  // the user's words only
  QSet<QString> FWordSet;  // the user's words of the table, for the check of a name already there
  int FWordCount = 0;
  QStringList FTableNames;
  QStringList FFunctionNames;
  QStringList FVariableNamesEx;
  QString FVarNamesExArgName;
  QTextCharFormat FAttributes[atAttributeCount];

  // scan state
  QStringView FLine;
  int FRun = 0;
  int FTokenPos = 0;
  bool FEol = false;
  TtkTokenKind FTokenID = tkNull;
  TRangeState FRange = rsUnknown;
  TFunctionRange FFunctionRange = frUnknown;
  int FVarNameExArgIndex = -1;
  int FFunctionArgIndex = -1;
};
