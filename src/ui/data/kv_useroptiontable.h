#pragma once
// The options of one user as the server shows them to the operator. The application
// keeps one for the logged-in user; the user administration one per edited user.
//
// The operator (id, client IP address) and the connection of the rows' own statements
// are the application's unless set here.

#include <QString>

#include "core/kv_nullable.h"
#include "db/kv_table.h"

class TkvUserOption;

class TkvUserOptionTable : public TkvTable {
public:
  explicit TkvUserOptionTable(QObject* owner = nullptr, uint32_t options = DefaultOptions);

  bool AdminMode() const { return FAdminMode; }
  void SetAdminMode(bool value) { FAdminMode = value; }
  const QString& UserId() const { return FUserId; }
  // Another id closes the table: the next open reads that user's options.
  void SetUserId(const QString& id);

  // Empty: the application's.
  void SetOperUserId(const QString& id) { FOperUserId = id; }
  void SetClientIP(const QString& ip) { FClientIP = ip; }
  QString OperUserId() const;
  QString ClientIP() const;
  // The table's connection, else the application's.
  TkvConnection* OperConnection() const;

  TkvUserOption* Option(int index) const;
  // Null for an empty key; else the first row whose key matches ignoring case. Does
  // not open the table.
  TkvUserOption* FindByKey(const QString& key) const;
  QString GetDescriptionByKey(const QString& key) const;
  QString GetDisplayValueByKey(const QString& key) const;
  kvInt GetIntByKey(const QString& key) const;

  // The statement a load sends for the current ids and mode; raises for an id that is
  // not a uuid.
  QString BuildSelectSQL() const;

protected:
  void LoadFromQuery(TkvQuery* query) override;

private:
  bool FAdminMode = false;
  QString FUserId;
  QString FOperUserId;
  QString FClientIP;
};
