#pragma once
// The users a calculation file is shared with. The owner adds a user by login, switches
// the user's right to copy the file and revokes the access; every change goes to the
// server at once and tells the calculation that its sharing changed.

#include <QString>

#include <functional>

#include "calc/kv_calculationtable.h"
#include "db/kv_dbitem.h"

class TkvDataSet;
class TkvDBFields;
class TkvQuery;

class T_kv_FileSharedInfo : public TkvDBItem {
public:
  explicit T_kv_FileSharedInfo(TCollection* collection = nullptr);

  QString Login;
  QString IdFile;  // set when the share is added
  QString IdUser;
  int32_t SharedFileCount = 0;
  bool CanCopy = true;

  QString GetDisplayName() const override { return Login; }
  QString GetName() const override { return Login; }
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // A new share names the file and the login, a stored one its own id.
  void WriteFields(TkvDBFields* fields) override;
};

class T_kv_FileSharedTable : public TkvCalculationTable {
  Q_OBJECT
public:
  static inline const QString SelectSQL = QStringLiteral(
      "SET var.oper_id_user = '$USER_ID$'; SET var.id_file = '$ITEM_ID$'; "
      "SELECT id, id_user, login, shared_file_count, can_copy FROM sh_computing.vw_shared_files_user_c;");
  static inline const QString InsertSQL = QStringLiteral("SELECT sh_computing.fn_shared_files_i($VALUES$);");
  static inline const QString UpdateSQL = QStringLiteral("SELECT sh_computing.fn_shared_files_u($VALUES$);");
  static inline const QString DeleteSQL = QStringLiteral("SELECT sh_computing.fn_shared_files_d($VALUES$);");

  // Rows are read again after every write, so that a new share gets its id and count.
  Q_INVOKABLE explicit T_kv_FileSharedTable(QObject* owner = nullptr);

  // Shares the calculation with the user of the login. A refusal raises the translated
  // server text and leaves the rows as they were.
  void AddUser(const QString& login);
  // Nothing is sent when the value is the share's already. The share is freed by the
  // reload that follows the write.
  void SetCanCopy(T_kv_FileSharedInfo* share, bool value);
  // After every add, change and delete: the calculation's sharing changed.
  virtual void ItemsChanged();

  // The text for the user of the server's refusal of a share to `login`; handled tells
  // whether the message held one of the sharing codes.
  static QString TranslateShareError(const QString& message, const QString& login, bool& handled);

protected:
  // The select with the user and the calculation filled in anew at every load, on any
  // thread; a calculation not yet on the server has no shares.
  void LoadFromQuery(TkvQuery* query) override;
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
  bool ConfirmDelete(TkvDBItem* item) override;
  void AfterDelete() override;

private:
  // Runs the statement; a server error comes back in the sharing texts for `login`.
  void ExecShareStatement(TkvQuery* query, const QString& login, const std::function<void()>& statement);
  // After a share was written: the calculation is told, then the rows are read again
  // (which frees the written share).
  void Written();

  bool FDroppingFailedAdd = false;
};
