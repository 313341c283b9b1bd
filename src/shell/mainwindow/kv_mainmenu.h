#pragma once
// The menu rows the server gives the user: each names, by class name or feature key, the
// frame its item opens. The rows keep the server's order.

#include <QString>

#include <cstdint>
#include <vector>

#include <libpq-fe.h>

class QAction;
class QIcon;
class QWidget;

struct Raraduru_menu {
  int32_t id = 0;
  int32_t id_parent = -1;  // -1: a top-level row (SQL NULL)
  QString title;
  QString class_name;       // column class_rudoded_client
  QAction* item = nullptr;  // owned by the menu bar; null until the menu is built
  QWidget* tab = nullptr;   // the row's tab once made or bound
};

class Raraduru_menus {
public:
  // Replaces the rows with the current user's (legacy globals pg_db and id_user); a failed
  // query leaves none. Always true.
  bool Load();
  // Replaces the rows with a menu query's result (columns id, id_parent, title,
  // class_rudoded_client); a row keeps the tab of the old row with the same id and class
  // name, so a rebuilt menu reopens the same tab. Throws EConvertError on an id that is not a number.
  void LoadFromResult(const PGresult* result);
  void SetRows(std::vector<Raraduru_menu> rows);
  void Clear();
  // The statement Load runs for a user id.
  static QString SelectText(const QString& userId);

  int32_t Count() const { return static_cast<int32_t>(FRows.size()); }
  Raraduru_menu& operator[](int32_t index) { return FRows[static_cast<size_t>(index)]; }
  const Raraduru_menu& operator[](int32_t index) const { return FRows[static_cast<size_t>(index)]; }

  int32_t IndexOfId(int32_t id) const;
  int32_t IndexOfItem(const QAction* item) const;
  // Exact, case-sensitive; -1 for an empty text.
  int32_t IndexOfClass(const QString& text) const;
  int32_t IndexOfTab(const QWidget* tab) const;
  // Ignores letter case; null for none or an empty text.
  Raraduru_menu* FindByClass(const QString& text);
  QString TitleOfClass(const QString& text, const QString& defaultTitle);
  int32_t ImageOfClass(const QString& text, int32_t defaultImage);
  // Forgets every row's item (the menu bar deleted them).
  void ForgetItems();

private:
  // The first row that pred accepts, -1 for none.
  template <class Pred>
  int32_t IndexWhere(Pred pred) const {
    for (size_t i = 0; i < FRows.size(); ++i)
      if (pred(FRows[i])) return static_cast<int32_t>(i);
    return -1;
  }
  std::vector<Raraduru_menu> FRows;
};

// An item's or tab's image index in the main image list (-1: none), kept on the object;
// setting it sets the icon too.
int32_t KvItemImage(const QAction* item);
void KvSetItemImage(QAction* item, int32_t index);
int32_t KvTabImage(const QWidget* tab);
void KvSetTabImage(QWidget* tab, int32_t index);
// The main image list's picture of an index; none for -1.
QIcon KvMainImage(int32_t index);
