#pragma once
// The administrator's view of the user accounts: one row per user, read from sh_admin
// and written through its server functions, and the catalogue of creation types that
// says how an account came to exist.

#include <QString>

#include <memory>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"

class TkvUserOptionTable;
class TkvTypeCreateUserTable;

namespace kvusers {
inline const QString SelectSQL = QStringLiteral(
    "SET var.oper_id_user='$USER_ID$';SET var.oper_key_ff = 'FF_ADMIN';SELECT * FROM sh_admin.vw_user_c ORDER BY login;");
inline const QString WriteSQL = QStringLiteral("SELECT sh_admin.fn_kv_user_iu('$USER_ID$','$CLIENT_IP$',$VALUES$);");
inline const QString DeleteSQL = QStringLiteral("SELECT sh_admin.fn_user_d('$USER_ID$','$CLIENT_IP$','$ITEM_ID$');");
inline const QString TypeTableName = QStringLiteral("sh_admin.tbl_sys_type_create_user");
inline const QString TypeCacheName = QStringLiteral("TCU.kvc");
}  // namespace kvusers

// One creation type; its id is an integer, also kept as the row's identity text.
class TkvTypeCreateUser : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;

  int TypeId = 0;
  QString Name;
  QString Description;

  QString GetName() const override { return Name; }
  QString GetDisplayName() const override { return Description; }
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;
};

class TkvTypeCreateUserTable : public TkvTableTyped<TkvTypeCreateUser> {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvTypeCreateUserTable(QObject* owner = nullptr);
};

class TkvUser : public TkvDBItem {
public:
  explicit TkvUser(TCollection* collection = nullptr);
  ~TkvUser() override;

  QString Login;
  QString Description;
  QString Password;  // only what the administrator typed; never read
  kvBool Active;
  QString Email;
  QString ActivationCode;

  int TypeCreate() const { return FTypeCreate; }
  // A different value forgets the kept creation type.
  void SetTypeCreate(int value);
  // The creation types of the user table holding this user; none outside one.
  TkvTypeCreateUserTable* GetTypeCreateTable() const;
  TkvTypeCreateUser* GetTypeCreateItem();
  // Made on first use, for this user's id.
  TkvUserOptionTable* GetOptions();

  QString GetName() const override { return Login; }
  QString GetDisplayName() const override { return Login; }
  void SetID(const QString& id) override;
  void ReadFields(TkvDataSet* dataSet) override;
  // id, login, password, description, active, type_create, email, activation_code.
  void WriteFields(TkvDBFields* fields) override;
  void DoAssign(TkvDBItem* source) override;

private:
  int FTypeCreate = 0;
  TkvTypeCreateUser* FTypeCreateItem = nullptr;
  std::unique_ptr<TkvUserOptionTable> FOptions;
};

class TkvUserTable : public TkvTableTyped<TkvUser> {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvUserTable(QObject* owner = nullptr);
  ~TkvUserTable() override;

  TkvUser* GetUser(int index) const { return static_cast<TkvUser*>(GetItem(index)); }
  TkvTypeCreateUserTable* TypeCreateTable() const { return FTypeCreateTable; }

protected:
  void LoadFromQuery(TkvQuery* query) override;
  void AfterLoad() override;

private:
  TkvTypeCreateUserTable* FTypeCreateTable;  // child object
};

// The application's user table, made on the first call on the main connection; opened
// when `open` and not active. Destroying it clears the slot.
TkvUserTable* KvUserTable(bool open = true);
