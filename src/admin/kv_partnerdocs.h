#pragma once
// The partner programme's HTML documents: the contract text, the agent's monthly report,
// the bonus details and the register of all agents, filled from the server's templates.
// Every value is HTML-escaped (the contract is typed by the partner, the rows come from
// the server) and an empty one shows the red no-data mark.

#include <QString>

#include "docs/kv_docbuilder.h"
#include "platform/sysutils.h"

class TkvPartner;

namespace kvpartners {
inline const QString NoDataMark = QStringLiteral("<span style=\"color: red;\">&lt;нет данных&gt;</span>");
}

class TkvPartnerDocBuilder : public TkvDocBuilder {
public:
  using TkvDocBuilder::TkvDocBuilder;

protected:
  void DoGetValue(const QString& name, QString& value, bool& handled) override;
};

// A query's rows for a document block, each value escaped.
class TkvPartnerDocRows : public TkvDocBuilderDataSetIntf {
public:
  using TkvDocBuilderDataSetIntf::TkvDocBuilderDataSetIntf;
  QString GetValue(const QString& fieldName) override;
};

QString BuildPartnerDocument(const TkvPartner& contract, const QString& templateText);
QString BuildContractText(const TkvPartner& contract);
QString BuildPartnerReport(const TkvPartner& contract, const QString& templateText, TDateTime lastDay,
                           TDateTime firstDay);
void SetReportPeriod(TkvDocBuilder& builder, TDateTime lastDay, TDateTime firstDay);
void SetReportMonth(TkvDocBuilder& builder, TDateTime date);
// Runs the SQL and expands the block with its rows (once, empty, when there are none).
void AddQueryBlock(TkvDocBuilder& builder, const QString& blockName, const QString& sql);

// The documents of a month (any date of it); the contract's id goes into the preludes.
QString BuildBonusDetails(const TkvPartner& contract, TDateTime month);
QString BuildAgencyRegister(TDateTime month);
// The agent's report before its rows, and the SQL of those rows.
QString BuildAgentReport(const TkvPartner& contract, TDateTime month);
QString AgentReportRowsSQL(const TkvPartner& contract, TDateTime month);
// The agent's report with its rows, as both views show it.
QString BuildAgentReportDocument(const TkvPartner& contract, TDateTime month);
