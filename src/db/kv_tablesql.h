#pragma once
// The four statement templates of a table.

#include <QString>

class TTableSQL {
public:
  const QString& Select() const { return FSelect; }
  const QString& Delete() const { return FDelete; }
  const QString& Insert() const { return FInsert; }
  const QString& Update() const { return FUpdate; }

  void SetSelect(const QString& text);
  void SetDelete(const QString& text);
  // A non-empty text must hold "$VALUES$".
  void SetInsert(const QString& text);
  // A non-empty text must hold "VALUES$" ("$VALUES$" or "$NVALUES$").
  void SetUpdate(const QString& text);

private:
  QString FSelect;
  QString FDelete;
  QString FInsert;
  QString FUpdate;
};
