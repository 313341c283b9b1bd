/*
 * Loads a user's rights from the server and holds the texts shown for server error codes. The
 * granted keys are collected first and the boolean flags are then computed from them, so the flags
 * are only as fresh as the last UpdateFlags call. File types come from a second query and do not
 * depend on the keys. LoadFromServer starts from a full reset, so rights are only ever added to an
 * empty state and nothing of a previous user remains.
 */
#include "db/kv_useraccess.h"

#include "core/kv_sharedtexts.h"
#include "db/kv_dbfieldtext.h"
#include "db/kv_query.h"

const std::vector<std::pair<QString, QString>>& KvServerErrorTexts() {
  // Built on the first call and shared afterwards, so the returned reference stays valid. The
  // order matters because the first code found in a message wins: should one code ever be part of
  // another, the longer one must stand first.
  static const std::vector<std::pair<QString, QString>> texts = {
      {QStringLiteral("INCORRECT_CALC"),
       QStringLiteral("Во время работы с расчётом в БД произошла ошибка.\r\n") + kvsContactSupport},
      {QStringLiteral("TOO_MANY_REPORTS"), kvsMaxThreeReports},
      {QStringLiteral("SYSTEM_IP_ADDR_NULL"), QStringLiteral("Не указаный айпи")},
      {QStringLiteral("SYS_BUG_ERROR"),
       QStringLiteral("Критическая ошибка. Пожалуйста обратитесь в службу технической поддержки и сообщите условия её"
                      "  возникновения.")},
      {QStringLiteral("FOLDER_NAME_NOT_UNIQUE"), QStringLiteral("В папке уже есть подпапка с указанным именем.")},
      {QStringLiteral("CALC_CHANGE_DENIED"), QStringLiteral("Расчет не может быть изменен.")},
      {QStringLiteral("CALC_COPY_DENIED"),
       QStringLiteral("Владелец расчёта не разрешил его копирование: копия и экспорт недоступны.")},
      {QStringLiteral("CALC_NOT_FOUND"), QStringLiteral("Расчёт не найден или недоступен.")},
      {QStringLiteral("KB_EDIT_DENIED"),
       QStringLiteral("Недостаточно прав: изменять базу знаний экспертной системы может только пользователь с правом "
                      "её редактирования.")},
      {QStringLiteral("CGE_EDIT_DENIED"),
       QStringLiteral("Недостаточно прав: каталог графических объектов может изменять только пользователь с правом его "
                      "редактирования.")},
      {QStringLiteral("COMBUSTIBLE_SUBSTANCE_ACCESS_DENIED"),
       QStringLiteral("Недостаточно прав для изменения справочника горючих нагрузок.")},
      {QStringLiteral("USER_NOT_EXISTS"), QStringLiteral("Пользователь не зарегистрирован")},
      {QStringLiteral("ADMIN_USER_TEST_BAD_USER"), QStringLiteral("Неактивный или несуществующий пользователь")},
      {QStringLiteral("USER_IS_NOT_PEOPLE"), QStringLiteral("Партнёрская программа доступна только физическим лицам")},
      {QStringLiteral("SESSION_USER_DENIED"),
       QStringLiteral("Действие отклонено сервером: оно выполняется только от имени пользователя, вошедшего в "
                      "программу. Войдите в программу заново.")},
      {QStringLiteral("SESSION_KEY_EXPIRED"),
       QStringLiteral("Сеанс работы с сервером истёк: программа долго не обращалась к серверу (например, компьютер "
                      "был в спящем режиме или связь прерывалась). Войдите в программу заново.")},
      {QStringLiteral("MESSAGE_ACCESS_DENIED"), QStringLiteral("Сообщение адресовано другому пользователю.")},
      // the administrator's pages
      {QStringLiteral("ADMIN_ACCESS_DENIED"), QStringLiteral("Недостаточно прав: действие доступно только администратору.")},
      {QStringLiteral("ADMIN_USER_LOGIN_EMPTY"), QStringLiteral("Не указано имя пользователя (Login).")},
      {QStringLiteral("ADMIN_LOGIN_ALREADY_EXISTS"),
       QStringLiteral("Пользователь с таким именем (Login) уже существует. Укажите другое значение.")},
      {QStringLiteral("ADMIN_USER_EMAIL_BAD"), QStringLiteral("Неверный адрес электронной почты.")},
      {QStringLiteral("ADMIN_USER_PASSWORD_EMPTY"), QStringLiteral("Для нового пользователя необходимо указать пароль.")},
      {QStringLiteral("ADMIN_USER_SELF_DEACTIVATE"), QStringLiteral("Нельзя отключить собственную учётную запись.")},
      {QStringLiteral("ADMIN_USER_SELF_DELETE"), QStringLiteral("Нельзя удалить собственную учётную запись.")},
      {QStringLiteral("PROMO_CONTRACT_NOT_EDITABLE"),
       QStringLiteral("Редактирование договора недоступно. При необходимости напишите письмо на e-mail ") +
           kvSupportEMail + QLatin1Char('.')},
  };
  return texts;
}

QString TkvUserAccess::FileTypeName(TFileType type) {
  // The position is the link to TFileType, so a new type needs its name at the same place in both.
  // Too few names would still compile and leave null pointers at the end.
  static const char* const names[ftCount] = {
      "TF_FOLDER",      "TF_CALC_ETE_IT", "TF_CALC_ETE_IS",          "TF_CALC_OFP_ZONE",
      "TF_CALC_NET_IM", "TF_CRIT_TIME_6M", "TF_CALC_NET",            "TF_CALC_NET_MS",
      "TF_CALC_FIELD",  "TF_CALC_FDS",    "TF_CALC_RISK_INDUSTRIAL", "TF_CALC_ES_FSR",
      "TF_CALC_ES_FSD", "TF_CALC_ES_FSAP", "TF_CALC_ES_CALC",        "TF_CALC_OBJECT"};
  // ftCount is a bound, not a type; it and any value outside the range give a null string.
  if (type < 0 || type >= ftCount) return QString();
  return QString::fromLatin1(names[type]);
}

TkvUserAccess::TkvUserAccess(QObject* owner) : QObject(owner) {}

TkvUserAccess::~TkvUserAccess() = default;

void TkvUserAccess::Clear() { FeatureKeys.clear(); }

void TkvUserAccess::AddKey(const QString& key) {
  // The comparison ignores case, so "ff_cge_edit" is not added after "FF_CGE_EDIT" and the first
  // spelling stays.
  if (key.isEmpty() || HasKey(key)) return;
  FeatureKeys.append(key);
}

// Returns -1 when the key is absent. HasKey, and through it every flag, relies on this search and
// so ignores case too.
int TkvUserAccess::IndexOfKey(const QString& key) const {
  for (qsizetype k = 0; k < FeatureKeys.size(); ++k)
    if (FeatureKeys[k].compare(key, Qt::CaseInsensitive) == 0) return static_cast<int>(k);
  return -1;
}

// Every flag is assigned anew, so a key that is gone switches its flag off. Call it after any
// change to FeatureKeys; AddKey and Clear do not do so themselves.
void TkvUserAccess::UpdateFlags() {
  const auto has = [this](const char* key) { return HasKey(QString::fromLatin1(key)); };
  RetIModelCalcStep = has("FF_RET_IMODEL_CALC_STEP");
  RetIModelCalcMaxTime = has("FF_RET_IMODEL_CALC_MAX_TIME");
  RetIModelCombSubstance = has("FF_RET_IMODEL_COMB_SUBSTANCE");
  RetIModelCombSubstanceInsert = has("FF_RET_IMODEL_COMB_SUBSTANCE_INSERT");
  RetIModelCombSubstanceUpdate = has("FF_RET_IMODEL_COMB_SUBSTANCE_UPDATE");
  RetIModelCombSubstanceDelete = has("FF_RET_IMODEL_COMB_SUBSTANCE_DELETE");
  QueueFiles = has("FF_QUEUE_FILES");
  CgeEdit = has("FF_CGE_EDIT");
  IaCombSubstance = has("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE");
  IaCombSubstanceInsert = has("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE_INSERT");
  IaCombSubstanceUpdate = has("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE_UPDATE");
  IaCombSubstanceDelete = has("FF_INDUSTRIAL_ACCIDENT_COMB_SUBSTANCE_DELETE");
  IaUnderlayer = has("FF_INDUSTRIAL_ACCIDENT_UNDERLAYER");
  // These three have no keys of their own: the single underlayer key grants viewing and all
  // changes together.
  IaUnderlayerInsert = IaUnderlayer;
  IaUnderlayerUpdate = IaUnderlayer;
  IaUnderlayerDelete = IaUnderlayer;
}

// Compares the name with each type's server name, ignoring case. An unknown or empty name matches
// none and leaves FileTypes untouched.
bool TkvUserAccess::SetFileTypeByName(const QString& name, bool permitted) {
  for (int k = 0; k < ftCount; ++k)
    if (FileTypeName(TFileType(k)).compare(name, Qt::CaseInsensitive) == 0) {
      FileTypes[k] = permitted;
      return true;
    }
  return false;
}

void TkvUserAccess::Reset() {
  // The keys must go before UpdateFlags, which then finds none and sets every flag to false. The
  // file types are not derived from keys and are cleared separately.
  Clear();
  for (bool& permitted : FileTypes) permitted = false;
  UpdateFlags();
}

bool TkvUserAccess::LoadFromServer(TkvConnection* connection, const QString& userId) {
  // Resetting first means that a failed first statement leaves no rights at all. If the second one
  // fails, the keys and flags already loaded stay and no file type is permitted.
  Reset();
  // The quoted form is what goes into both statements, since the id is joined into their text. An
  // empty result ends the load with true: having no user is not an error.
  const QString user = QuoteSQLString(userId);
  if (user.isEmpty()) return true;
  TkvQuery query(nullptr, connection);
  // the view reads the user from the session, so both go in one round trip
  if (!query.ExecSQL(QStringLiteral("SET var.oper_id_user = ") + user +
                     QStringLiteral(";SELECT name FROM sh_admin.vw_af_type_ff_access;")))
    return false;
  while (!query.Eof()) {
    AddKey(query.GetString(QStringLiteral("name")));
    query.Next();
  }
  // Needed after the loop, because AddKey only fills the list and the flags are still false from
  // the reset.
  UpdateFlags();
  // The column list after AS describes the record the function returns; PostgreSQL requires its
  // number and types of columns to match. The condition on write leaves only types the user may
  // write, so each row read can simply switch its type on.
  if (!query.ExecSQL(QStringLiteral("SELECT name_file_type,title FROM sh_computing.fn_sys_file_types_s ( \t\t") + user +
                     QStringLiteral(",'FF_FILES', NULL ) AS tf( id uuid, name_file_type text, id_type_ff bigint, "
                                    "name_type_ff text,\t\tswf text, class_obj text, title text, ref_help text, "
                                    "tool_tip text, hotkey text, icon text,\t\twrite boolean, sort bigint) WHERE "
                                    "write=TRUE ORDER BY sort;")))
    return false;
  while (!query.Eof()) {
    // The result is ignored on purpose of the loop: a type name that matches nothing here must not
    // stop the remaining rows from being read.
    SetFileTypeByName(query.GetString(QStringLiteral("name_file_type")));
    query.Next();
  }
  return true;
}
