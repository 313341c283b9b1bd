// Report orders of a calculation and their options text.

#include "calc/kv_reportorders.h"

#include <QStringList>

#include <map>
#include <mutex>

#include "calc/kv_calculation.h"
#include "core/kv_application.h"
#include "core/kv_sharedtexts.h"
#include "core/kv_xmldocument.h"
#include "core/kv_xmlnode.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "platform/sysutils.h"

namespace kv_reportorders_impl {

// Turns a calculation's report orders into database rows and back. On the way out, WriteFields
// collects the columns and GetRequestXML packs the options into the XML of the data column; on the
// way in, LoadFromDataSet reads the columns and SetRequestXML unpacks that text through ReadXML
// and ReadFormat. The table puts the calculation's id into its select, limits the number of orders
// and takes over the id an insert answers. Which order class its rows get comes from a registry
// shared under a lock and is looked up once, in the table's constructor, so a class has to be
// registered before that.
const QString RootName = QStringLiteral("model");
const QString ClassNameAttr = QStringLiteral("className");
const QString ClassNameValue = QStringLiteral("voridaza.model::ReportFormat");
const QString ElFileFormat = QStringLiteral("fileFormat");
const QString ElCertificate = QStringLiteral("certificate");
const QString ElMethodicSection = QStringLiteral("methodicSection");
const QString ElSectionNumber = QStringLiteral("sectionNumber");
const QString ElNameObject = QStringLiteral("nameObject");
const QString TrueText = QStringLiteral("true");
const QString AlreadyWritten = QStringLiteral("Невозможно принять изменения параметров отчёта.");
const QString CalcIdVariable = QStringLiteral("$CALC_ID$");

std::mutex ClassesLock;
// The map is built on the first call, so a registration made during static initialisation in
// another source file still finds it constructed. Hold ClassesLock for as long as the returned
// reference is used.
std::map<const QMetaObject*, TkvDBItemClass>& Classes() {
  static std::map<const QMetaObject*, TkvDBItemClass> classes;
  return classes;
}

}  // namespace kv_reportorders_impl

// ---------------------------------------------------------------- the order

TkvReport::TkvReport(TCollection* collection) : TkvDBItem(collection) {
  FStatus = StatusStart;
  FileFormat = QStringLiteral("DOCX");
  Certificate = false;
}

void TkvReport::SetStatus(const QString& text) {
  if (text == FStatus)
    return;
  FStatus = text;
  // Works on the new text, so it follows the assignment. The early return above compares
  // case-sensitively: "ready" after "READY" is stored and leaves the flag true.
  FIsReady = text.compare(StatusReady, Qt::CaseInsensitive) == 0 || text.compare(StatusSent, Qt::CaseInsensitive) == 0;
}

void TkvReport::SetOperDate(const QString& text) {
  if (text == FOperDate)
    return;
  // "2020-01-02 10:11:12.345" becomes "2020-01-02 10:11:12". The cut is at the first dot anywhere,
  // so the date part itself must not contain one: "02.01.2020" would be kept as "02".
  const qsizetype dot = text.indexOf(QLatin1Char('.'));
  FOperDate = dot < 0 ? text : text.left(dot);
}

QString TkvReport::GetReportStatusText(const TkvReport* report) {
  if (!report)
    return QString();
  const QString& status = report->FStatus;
  auto is = [&](const QString& name) { return status.compare(name, Qt::CaseInsensitive) == 0; };
  if (is(StatusStart))
    return kvsReportQueued;
  if (is(StatusBusy))
    return kvsReportInProgress;
  // A ready order that asked for e-mail reads the same as one in the sent state.
  if (is(StatusReady))
    return report->SendEmail.Value() ? kvsReportCreatedAndSent : kvsReportCreated;
  if (is(StatusSent))
    return kvsReportCreatedAndSent;
  if (is(StatusError))
    return kvsReportFailed;
  return QString();
}

void TkvReport::InitNew() {
  TkvDBItem::InitNew();
  // An order outside a calculation's table just keeps the defaults from the constructor.
  if (TkvCalculation* calculation = GetCalculation())
    calculation->FillReportRequest(this);
}

void TkvReport::DoAssign(TkvDBItem* source) {
  // Only a source that is not a report reaches the inherited DoAssign. Between two reports the ids
  // and the status of this order stay as they were.
  auto* other = dynamic_cast<TkvReport*>(source);
  if (!other)
    return TkvDBItem::DoAssign(source);
  FileName = other->FileName;
  FileFormat = other->FileFormat;
  SendEmail = other->SendEmail;
  Certificate = other->Certificate;
  NameObject = other->NameObject;
  MethodicSection = other->MethodicSection;
  SectionNumber = other->SectionNumber;
}

void TkvReport::WriteFields(TkvDBFields* fields) {
  // Orders are only ever inserted: an existing row is refused before any field is filled.
  if (!HasState(isNew))
    throw Exception(kv_reportorders_impl::AlreadyWritten);
  TkvCalculation* calculation = GetCalculation();
  // the order names its calculation and file type: nothing to send without one
  if (!calculation)
    throw Exception(kvsNoCalc);
  TkvCalcTypeInfo type;
  calculation->GetFileType(type);
  // Also kept in the object, so the order knows its calculation without being read back.
  IdFile = calculation->ID();
  SetOperatorFields(fields);
  fields->SetUUID(QStringLiteral("id_file"), IdFile);
  fields->SetText(QStringLiteral("name_file_type"), type.Key);
  fields->SetText(QStringLiteral("data"), GetRequestXML());
  fields->SetText(QStringLiteral("status"), FStatus);
  fields->SetUUID(QStringLiteral("id_parent"), calculation->ParentID());
  fields->SetText(QStringLiteral("filename"), FileName);
  fields->SetBoolean(QStringLiteral("send_email"), SendEmail.Value());
}

void TkvReport::LoadFromDataSet(TkvDataSet* dataSet) {
  IdUserOwner = dataSet->GetString(QStringLiteral("id_user_owner"));
  IdParent = dataSet->GetString(QStringLiteral("id_parent"));
  SetID(dataSet->GetString(QStringLiteral("id")));
  IdFileType = dataSet->GetString(QStringLiteral("id_file_type"));
  IdFile = dataSet->GetString(QStringLiteral("id_file"));
  SetStatus(dataSet->GetString(QStringLiteral("status")));
  // Replaces every option, including the constructor's "DOCX": a row with empty data ends up with
  // an empty format. If the text does not parse, the exception leaves the fields below unread.
  SetRequestXML(dataSet->GetString(QStringLiteral("data")));
  FilePath = dataSet->GetString(QStringLiteral("filepath"));
  FileName = dataSet->GetString(QStringLiteral("filename"));
  GenerationTime = dataSet->GetInt(QStringLiteral("generation_time"));
  const QString sendEmail = QStringLiteral("send_email");
  // A NULL column stays null in the object instead of turning into false.
  if (dataSet->IsNull(sendEmail))
    SendEmail = kvBool();
  else
    SendEmail = dataSet->GetBool(sendEmail);
  Size = dataSet->GetInt64(QStringLiteral("size"));
  SetOperDate(dataSet->GetString(QStringLiteral("oper_date")));
}

// An order class with more options extends this together with ReadFormat and WriteFormat;
// otherwise its old values survive when another text without options is loaded.
void TkvReport::ClearFormat() {
  FileFormat.clear();
  NameObject.clear();
  SectionNumber.clear();
  Certificate = false;
  MethodicSection = false;
}

void TkvReport::ReadFormat(TkvXMLNode* element) {
  using namespace kv_reportorders_impl;
  FileFormat = element->GetChildText(ElFileFormat);
  NameObject = element->GetChildText(ElNameObject);
  SectionNumber = element->GetChildText(ElSectionNumber);
  Certificate = element->GetChildBool(ElCertificate);
  MethodicSection = element->GetChildBool(ElMethodicSection);
}

// The format is written even when empty, the other options only when set. With "DOCX" and a
// certificate the root gets just fileFormat "DOCX" and certificate "true".
void TkvReport::WriteFormat(TkvXMLNode* element) {
  using namespace kv_reportorders_impl;
  element->AddTextChild(ElFileFormat, FileFormat);
  if (Certificate.Value())
    element->AddTextChild(ElCertificate, TrueText);
  if (MethodicSection.Value())
    element->AddTextChild(ElMethodicSection, TrueText);
  if (!SectionNumber.isEmpty())
    element->AddTextChild(ElSectionNumber, SectionNumber);
  if (!NameObject.isEmpty())
    element->AddTextChild(ElNameObject, NameObject);
}

TkvCalculation* TkvReport::GetCalculation() const {
  auto* table = dynamic_cast<TkvCalculationTable*>(GetTable());
  return table ? table->Calculation() : nullptr;
}

QString TkvReport::GetRequestXML() {
  TkvXMLDocument document;
  WriteXML(&document);
  return document.GetXML();
}

void TkvReport::SetRequestXML(const QString& text) {
  ClearFormat();
  if (text.isEmpty())
    return;
  TkvXMLDocument document;
  document.LoadFromString(text);
  ReadXML(&document);
}

void TkvReport::WriteXML(TkvXMLDocument* document) {
  using namespace kv_reportorders_impl;
  TkvXMLNode* root = document->CreateRoot(RootName);
  root->SetAttribute(ClassNameAttr, ClassNameValue);
  WriteFormat(root);
}

void TkvReport::ReadXML(TkvXMLDocument* document) {
  TkvXMLNode* root = document->Root();
  // Under any other root nothing is read, so after SetRequestXML the options stay cleared. The
  // className attribute is not checked.
  if (root && root->SameName(kv_reportorders_impl::RootName, false))
    ReadFormat(root);
}

// ---------------------------------------------------------------- report classes

void RegisterReportClass(const QMetaObject* cls, TkvDBItemClass maker) {
  if (!cls || !maker)
    return;
  std::lock_guard<std::mutex> lock(kv_reportorders_impl::ClassesLock);
  // Registering a class again replaces its maker.
  kv_reportorders_impl::Classes()[cls] = maker;
}

TkvDBItemClass ReportClassMaker(const QMetaObject* cls) {
  {
    std::lock_guard<std::mutex> lock(kv_reportorders_impl::ClassesLock);
    const auto& classes = kv_reportorders_impl::Classes();
    // Walks from the class up to its ancestors, so the nearest registered one wins: if B derives
    // from A and only A is registered, B gets A's maker. A null class skips the loop and gets the
    // TkvReport maker.
    for (const QMetaObject* each = cls; each; each = each->superClass()) {
      const auto found = classes.find(each);
      if (found != classes.end())
        return found->second;
    }
  }
  return &kvMakeDBItem<TkvReport>;
}

// ---------------------------------------------------------------- the orders of a calculation

TkvReportTable::TkvReportTable(QObject* owner)
    : TkvCalculationTable(owner, DefaultOptions | (1u << toRefreshAlways), &kvMakeDBItem<TkvReport>) {
  if (TkvCalculation* calculation = Calculation())
    SetItemClass(ReportClassMaker(calculation->GetReportClass()));
  TTableSQL* sql = GetSQL();
  sql->SetSelect(SelectSQL);
  sql->SetInsert(InsertSQL);
  sql->SetDelete(DeleteSQL);
}

void TkvReportTable::LoadFromQuery(TkvQuery* query) {
  TkvCalculation* calculation = Calculation();
  if (!calculation)
    throw Exception(kvsNoCalc);
  if (!query || calculation->ID().isEmpty())
    return;
  // The statement is rebuilt on every load, so it carries the calculation's current id; without
  // the clear it would be appended to the query's previous text.
  query->SQL().clear();
  query->SQL().append(ReplaceSQLID(GetSQL()->Select(), kv_reportorders_impl::CalcIdVariable, calculation->ID()));
  TkvCalculationTable::LoadFromQuery(query);
}

void TkvReportTable::BeforeAdd(bool& allow) {
  TkvCalculationTable::BeforeAdd(allow);
  // Counts the orders before the new one joins: with two the third is let in, with three the next
  // raises. If the inherited check has already refused, nothing is raised here.
  if (allow && GetCount() >= MaxOrders)
    throw Exception(kvsMaxThreeReports);
}

void TkvReportTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  if (!query || !item)
    return;
  TkvDBFields* fields = query->Fields();
  // The fields belong to the query, so values left from an earlier statement must go before the id
  // is set.
  fields->Clear();
  SetOperatorFields(fields);
  fields->SetUUID(QStringLiteral("id"), item->GetID());
  query->ExecValues(GetSQL()->Delete());
}

void TkvReportTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  TkvCalculationTable::WriteItemToDB(query, item, fields);
  // Only an order still without an id takes one from the answer, and only if the insert returned a
  // row.
  if (!query || !item || !item->GetID().isEmpty() || !query->Active() || query->Eof())
    return;
  QStringList values;
  query->GetRowValues(values);
  // The value is taken by position, as the column's name is not fixed; an answer of several
  // columns is ignored. DeleteFromDB later names the row by this id.
  if (values.size() == 1 && !values.first().isEmpty())
    item->SetID(values.first());
}

// ---------------------------------------------------------------- the calculation's table

TkvReportTable* TkvCalculation::GetReports() {
  return OwnedTable<TkvReportTable>(FReports);
}
