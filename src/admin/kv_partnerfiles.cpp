/*
 * Runs the administrator's writes on contract files and bonus payment dates through server
 * functions, and copies a file's bytes from the database to disk. Ids pass a GUID check before
 * they reach a statement, and a failure surfaces as an exception. Values are sent either as
 * literals filled into a template or as fields that take the place of $VALUES$, where the order of
 * the Set calls counts.
 */
#include "admin/kv_partnerfiles.h"

#include <QBuffer>
#include <QSaveFile>

#include "admin/kv_partners.h"
#include "core/kv_application.h"
#include "core/kv_guid.h"
#include "db/kv_dbfields.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"

using namespace kvpartners;

namespace {

const QString sDownloadFailed = QStringLiteral("Не удалось сохранить файл '%1': %2");
const QString sNoFile = QStringLiteral("Файл договора не найден.");

// Also used for file and bonus record ids, so a bad one of those raises with the contract's
// message text too.
QString CheckedId(const QString& id) {
  if (!IsGUIDText(id)) throw Exception(sBadContractId.arg(id));
  return id;
}

void RunWithItem(const QString& sqlTemplate, const QString& id) {
  TkvQuery query(nullptr, KvApplication()->Connection());
  query.ExecSQL(FillSQLLiterals(sqlTemplate, {{sqlvItemID, CheckedId(id)},
                                              {sqlvUserID, KvCurrentUserId()},
                                              {sqlvClientIP, KvCurrentClientIP()}}));
}

}  // namespace

QString AddPartnerFile(const QString& contractId, const QString& description, const QString& name,
                       const QByteArray& data) {
  TkvQuery query(nullptr, KvApplication()->Connection());
  TkvDBFields* f = query.Fields();
  f->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
  f->SetInet(QStringLiteral("oper_ip"), KvCurrentClientIP());
  f->SetUUID(QStringLiteral("id_promo_contract"), CheckedId(contractId));
  f->SetText(QStringLiteral("description"), description);
  f->SetText(QStringLiteral("bin_name"), name);
  f->SetBytes(QStringLiteral("bin"), data);
  query.ExecValues(FileInsertSQL);
  // PostgreSQL names the result column after the called function, so this name must follow the one
  // in FileInsertSQL.
  return query.Eof() ? QString() : query.GetString(QStringLiteral("fn_kv_promo_contract_bin_i"));
}

void UpdatePartnerFile(const QString& id, const QString& description, const QString& name, const QByteArray& data) {
  TkvQuery query(nullptr, KvApplication()->Connection());
  TkvDBFields* f = query.Fields();
  // Here the record's id comes first, while the insert starts with the acting user.
  f->SetUUID(QStringLiteral("id"), CheckedId(id));
  f->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
  f->SetInet(QStringLiteral("oper_ip"), KvCurrentClientIP());
  f->SetText(QStringLiteral("description"), description);
  f->SetText(QStringLiteral("bin_name"), name);
  f->SetBytes(QStringLiteral("bin"), data);
  query.ExecValues(FileUpdateSQL);
}

void DeletePartnerFile(const QString& id) { RunWithItem(FileDeleteSQL, id); }

QByteArray ReadPartnerFileData(const QString& id) {
  TkvQuery query(nullptr, KvApplication()->Connection());
  query.BinaryResults = true;
  query.ExecSQL(ReplaceSQLID(PreludeUser, sqlvUserID, KvCurrentUserId()) +
                ReplaceSQLID(FileDataSQL, sqlvItemID, CheckedId(id)));
  // No row raises, so an empty array returned from here means a row without bytes.
  if (query.Eof()) throw Exception(sNoFile);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  query.GetBinary(QStringLiteral("bin"), &buffer);
  return bytes;
}

// The read finishes before the target is opened, so a missing file raises with nothing touched on
// disk.
void DownloadPartnerFile(const QString& id, const QString& path) { SavePartnerFileData(ReadPartnerFileData(id), path); }

void SavePartnerFileData(const QByteArray& bytes, const QString& path) {
  QSaveFile file(path);
  // The tests run left to right: commit is reached only after a full write, and leaving without it
  // discards the temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw Exception(sDownloadFailed.arg(path, file.errorString()));
}

void FixPartnerPayments(const QStringList& recordIds, TDateTime cashDate) {
  TkvQuery query(nullptr, KvApplication()->Connection());
  query.StartTransaction();
  try {
    for (const QString& id : recordIds) {
      TkvDBFields* f = query.Fields();
      // The same field set serves each record; without clearing, values of the previous one would
      // still be in it.
      f->Clear();
      f->SetUUID(QStringLiteral("id"), CheckedId(id));
      f->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
      f->SetText(QStringLiteral("oper_key"), KeyAdmin);
      f->SetInet(QStringLiteral("oper_ip"), KvCurrentClientIP());
      f->SetTimeStamp(QStringLiteral("cashe_date"), cashDate);
      query.ExecValues(PaymentSQL);
    }
    // Inside the try, so a failed commit is rolled back and rethrown as well. A bad third id
    // likewise undoes the two payments already sent.
    query.Commit();
  } catch (...) {
    query.Rollback();
    throw;
  }
}

QString PartnerStatusCellText(int code) {
  try {
    // Code 7, for example, raises in the name lookup and the cell shows that message, ending in 7.
    return PartnerContractStatusName(code);
  } catch (const Exception& e) {
    return e.Message();
  }
}
