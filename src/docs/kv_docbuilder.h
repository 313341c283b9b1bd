#pragma once
// Fills an HTML template in place: named markers take single values (optionally
// swallowing a comment around them), and table blocks are repeated once per row of a
// row source.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "platform/sysutils.h"

class TkvDataSet;

// Placeholders of the partner documents (filled by the partner programme's builder).
inline const QString kvDocLogin = QStringLiteral("%LOGIN%");
inline const QString kvDocAgentName = QStringLiteral("%AGENT_NAME%");
inline const QString kvDocFullName = QStringLiteral("%FULLNAME%");
inline const QString kvDocShortName = QStringLiteral("%SHORTNAME%");
inline const QString kvDocOrderNum = QStringLiteral("%ORDERNUM%");
inline const QString kvDocDate_DD_MON_YYYY = QStringLiteral("%DATE_DD_MON_YYYY%");
inline const QString kvDocDate_DD_MM_YYYY = QStringLiteral("%DATE_DD_MM_YYYY%");
inline const QString kvDocAgentPosition = QStringLiteral("%AGENT_POSITION%");
inline const QString kvDocAgentPosition1 = QStringLiteral("%AGENT_POSITION_1%");
inline const QString kvDocAgentName1 = QStringLiteral("%AGENT_NAME_1%");
inline const QString kvDocAgentIOFam = QStringLiteral("%AGENT_IO_FAM%");
inline const QString kvDocAgentAuthority = QStringLiteral("%AGENT_AUTHORITY%");
inline const QString kvDocAddressIndex = QStringLiteral("%ADDRES_INDEX%");
inline const QString kvDocAddress = QStringLiteral("%ADDRES%");
inline const QString kvDocAddressFull = QStringLiteral("%ADDRES_FULL%");
inline const QString kvDocINN = QStringLiteral("%INN%");
inline const QString kvDocSNILS = QStringLiteral("%SNILS%");
inline const QString kvDocKPP = QStringLiteral("%KPP%");
inline const QString kvDocRS = QStringLiteral("%RS%");
inline const QString kvDocBank = QStringLiteral("%BANK%");
inline const QString kvDocBIK = QStringLiteral("%BIK%");
inline const QString kvDocKS = QStringLiteral("%KS%");
inline const QString kvDocAgentBonus = QStringLiteral("%AGENT_BONUS%");
inline const QString kvDocAgentBonusIntervalDays = QStringLiteral("%AGENT_BONUS_INTERVAL_DAYS%");
inline const QString kvDocAgentPromoDiscount = QStringLiteral("%AGENT_PROMO_DISCOUNT%");
inline const QString kvDocPasspSeries = QStringLiteral("%PASSP_SERIES%");
inline const QString kvDocPasspNum = QStringLiteral("%PASSP_NUM%");
inline const QString kvDocPasspDate = QStringLiteral("%PASSP_DATE%");
inline const QString kvDocPasspAddr = QStringLiteral("%PASSP_ADDR%");
inline const QString kvDocPasspCode = QStringLiteral("%PASSP_CODE%");
inline const QString kvDocPasspIssued = QStringLiteral("%PASSP_ISSUED%");
inline const QString kvDocReportFD_DD_MM_YYYY = QStringLiteral("%REPORT_FD_DD_MM_YYYY%");
inline const QString kvDocReportFD_DD_MON_YYYY = QStringLiteral("%REPORT_FD_DD_MON_YYYY%");
inline const QString kvDocReportLD_DD_MM_YYYY = QStringLiteral("%REPORT_LD_DD_MM_YYYY%");
inline const QString kvDocReportLD_DD_MON_YYYY = QStringLiteral("%REPORT_LD_DD_MON_YYYY%");
// Operator names inside table blocks.
inline const QString kvDocOpCounter = QStringLiteral("Counter");
inline const QString kvDocOpRowCounter = QStringLiteral("RowCounter");

// A row source of a table block.
class IkvDocTableData {
public:
  virtual ~IkvDocTableData() = default;
  virtual bool First() = 0;  // to the first row
  virtual bool Next() = 0;   // to the next row; false at the end
  virtual QString GetValue(const QString& fieldName) = 0;
};

// A query result as a row source (not owned). First always answers true, so a result
// without rows still renders its block once.
class TkvDocBuilderDataSetIntf : public IkvDocTableData {
public:
  explicit TkvDocBuilderDataSetIntf(TkvDataSet* dataSet) : FDataSet(dataSet) {}
  bool First() override;
  bool Next() override;
  QString GetValue(const QString& fieldName) override;
  TkvDataSet* DataSet() const { return FDataSet; }

private:
  TkvDataSet* FDataSet;
};

// --- table operators: what a block body is cut into ---

class TkvDocTableOperator {
public:
  explicit TkvDocTableOperator(const QString& name = QString()) : FName(name) {}
  virtual ~TkvDocTableOperator() = default;
  const QString& Name() const { return FName; }
  virtual void Reset(int) {}
  virtual void NextRow(int) {}
  virtual QString Render(IkvDocTableData* source) = 0;

private:
  QString FName;
};

class TkvDocTableOperatorText : public TkvDocTableOperator {
public:
  explicit TkvDocTableOperatorText(const QString& text) : FText(text) {}
  QString Render(IkvDocTableData*) override { return FText; }
  const QString& Text() const { return FText; }

private:
  QString FText;
};

class TkvDocTableOperatorNamedValue : public TkvDocTableOperator {
public:
  using TkvDocTableOperator::TkvDocTableOperator;
  QString Render(IkvDocTableData* source) override { return source->GetValue(Name()); }
};

class TkvDocTableOperatorRowCounter : public TkvDocTableOperator {
public:
  TkvDocTableOperatorRowCounter() : TkvDocTableOperator(kvDocOpRowCounter) {}
  void Reset(int) override { FCounter = 0; }
  void NextRow(int) override { ++FCounter; }
  QString Render(IkvDocTableData*) override { return QString::number(FCounter); }
  int Counter() const { return FCounter; }

private:
  int FCounter = 0;
};

// The operators of one body: each distinct operator once (owned), and the order in
// which the body uses them (an operator may appear several times).
class TkvDocTableOperators {
public:
  // Text operators are never shared.
  void AddText(const QString& text);
  // Reuses an operator of the same name (any case); "RowCounter" gives the row counter.
  void AddField(const QString& name);
  // Resets, then renders the sequence once per row while the source has rows.
  QString RenderRows(IkvDocTableData* source);

  int DistinctCount() const { return static_cast<int>(FDistinct.size()); }
  int SequenceCount() const { return static_cast<int>(FSequence.size()); }
  TkvDocTableOperator* Distinct(int i) const { return FDistinct.at(static_cast<size_t>(i)).get(); }
  TkvDocTableOperator* Sequence(int i) const { return FSequence.at(static_cast<size_t>(i)); }

private:
  std::vector<std::unique_ptr<TkvDocTableOperator>> FDistinct;
  std::vector<TkvDocTableOperator*> FSequence;
};

class TkvDocBuilder {
public:
  // May change the value or, by setting handled, keep the marker from being replaced.
  using TGetValueEvent = std::function<void(const QString& name, QString& value, bool& handled)>;

  explicit TkvDocBuilder(const QString& templateText = QString()) : Text(templateText) {}
  virtual ~TkvDocBuilder() = default;

  QString Text;
  QString CommentOpen = QStringLiteral("<!--");
  QString CommentClose = QStringLiteral("-->");
  QString BlockBeginFormat = QStringLiteral("%%kv.%s.begin");
  QString BlockEndFormat = QStringLiteral("%%kv.%s.end");
  QString FieldPrefixFormat = QStringLiteral("%%%s");
  TGetValueEvent OnGetValue;

  // Every occurrence, with a comment opening before and a closing after it (blanks
  // between allowed) swallowed; inserted values are not searched again. True when found.
  bool Replace(const QString& marker, const QString& value);
  // Empty value for the date 0. The format letters, any case, Russian conventions:
  //   d dd (day), ddd dddd / aaa aaaa (day name), ddddd (dd.mm.yyyy), dddddd (5 января 2024 г.),
  //   m mm (month, or minutes right after an hour), mmm mmmm (month name), yy yyyy,
  //   h hh, n nn, s ss, z zzz, t (h:nn), tt (h:nn:ss), c (ddddd tt, no time at midnight),
  //   am/pm a/p ampm (the mark, and the 12-hour clock for the hour before it),
  //   / (a dot), text in quotes as it is; other characters are copied.
  bool ReplaceDate(const QString& marker, const QString& dateFormat, TDateTime dateTime);
  // The non-empty texts joined with the separator.
  bool ReplaceList(const QString& marker, const QStringList& texts, const QString& separator);
  // Expands every block of that name with the rows of the source. True when found.
  bool ReplaceTable(const QString& blockName, IkvDocTableData* source);

  // The date formatting ReplaceDate uses.
  static QString FormatDate(const QString& format, TDateTime dateTime);

protected:
  virtual void DoGetValue(const QString& name, QString& value, bool& handled);
  // Finds the marker from `from`; start/length cover the absorbed comment parts too.
  bool FindMarker(const QString& marker, qsizetype from, bool absorbOpen, bool absorbClose, qsizetype& start,
                  qsizetype& length) const;
  QString RenderBody(const QString& blockName, const QString& body, IkvDocTableData* source) const;
};
