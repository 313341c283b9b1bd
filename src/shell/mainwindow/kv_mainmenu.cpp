#include "shell/mainwindow/kv_mainmenu.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QWidget>
#include <QVariant>

#include "core/kv_convert.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"

namespace {
const char* const ImageProperty = "kvImageIndex";
}

bool Raraduru_menus::Load() {
  // the old rows stay until the new ones are read: their tabs pass to the same rows
  PGresult* result = pg_db ? pg_db->execute_query(SelectText(id_user)) : nullptr;
  if (!result) {  // the database object has shown its error
    Clear();
    return true;
  }
  try {
    LoadFromResult(result);
  } catch (...) {
    PQclear(result);
    Clear();
    throw;
  }
  PQclear(result);
  return true;
}

QString Raraduru_menus::SelectText(const QString& userId) {
  return QStringLiteral(
             "SELECT id,id_parent,title,class_rudoded_client FROM sh_systems.fnw_sys_menu_s (  ") +
         sql_id(userId) +
         QStringLiteral(
             ") AS T(id INTEGER, id_parent INTEGER, title TEXT, class_rudoded_client TEXT, sort FLOAT8) "
             "ORDER BY id_parent ASC nulls first,sort,title;");
}

void Raraduru_menus::LoadFromResult(const PGresult* result) {
  std::vector<Raraduru_menu> rows;
  const int count = result ? PQntuples(result) : 0;
  rows.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Raraduru_menu row;
    row.id = StrToIntStrict(Tj_pg_db::get_value(result, QStringLiteral("id"), i));
    if (!Tj_pg_db::is_null(result, QStringLiteral("id_parent"), i))
      row.id_parent = StrToIntStrict(Tj_pg_db::get_value(result, QStringLiteral("id_parent"), i));
    row.title = Tj_pg_db::get_value(result, QStringLiteral("title"), i);
    row.class_name = Tj_pg_db::get_value(result, QStringLiteral("class_rudoded_client"), i);
    rows.push_back(std::move(row));
  }
  SetRows(std::move(rows));
}

void Raraduru_menus::SetRows(std::vector<Raraduru_menu> rows) {
  // a rebuilt menu must not open a second tab for a frame it already shows
  for (Raraduru_menu& row : rows) {
    row.item = nullptr;
    row.tab = nullptr;
    for (const Raraduru_menu& old : FRows)
      if (old.tab && old.id == row.id && old.class_name == row.class_name) {
        row.tab = old.tab;
        break;
      }
  }
  FRows = std::move(rows);
}

void Raraduru_menus::Clear() { FRows.clear(); }

int32_t Raraduru_menus::IndexOfId(int32_t id) const {
  return IndexWhere([id](const Raraduru_menu& row) { return row.id == id; });
}

int32_t Raraduru_menus::IndexOfItem(const QAction* item) const {
  return item ? IndexWhere([item](const Raraduru_menu& row) { return row.item == item; }) : -1;
}

int32_t Raraduru_menus::IndexOfClass(const QString& text) const {
  return text.isEmpty() ? -1 : IndexWhere([&text](const Raraduru_menu& row) { return row.class_name == text; });
}

int32_t Raraduru_menus::IndexOfTab(const QWidget* tab) const {
  return tab ? IndexWhere([tab](const Raraduru_menu& row) { return row.tab == tab; }) : -1;
}

Raraduru_menu* Raraduru_menus::FindByClass(const QString& text) {
  if (text.isEmpty()) return nullptr;
  for (Raraduru_menu& row : FRows)
    if (row.class_name.compare(text, Qt::CaseInsensitive) == 0) return &row;
  return nullptr;
}

QString Raraduru_menus::TitleOfClass(const QString& text, const QString& defaultTitle) {
  const Raraduru_menu* row = FindByClass(text);
  return row ? row->title : defaultTitle;
}

int32_t Raraduru_menus::ImageOfClass(const QString& text, int32_t defaultImage) {
  const Raraduru_menu* row = FindByClass(text);
  return row && row->item ? KvItemImage(row->item) : defaultImage;
}

void Raraduru_menus::ForgetItems() {
  for (Raraduru_menu& row : FRows) row.item = nullptr;
}

int32_t KvItemImage(const QAction* item) {
  if (!item) return -1;
  const QVariant value = item->property(ImageProperty);
  return value.isValid() ? value.toInt() : -1;
}

void KvSetItemImage(QAction* item, int32_t index) {
  if (!item) return;
  item->setProperty(ImageProperty, index);
  item->setIcon(KvMainImage(index));
}

int32_t KvTabImage(const QWidget* tab) {
  if (!tab) return -1;
  const QVariant value = tab->property(ImageProperty);
  return value.isValid() ? value.toInt() : -1;
}

void KvSetTabImage(QWidget* tab, int32_t index) {
  if (tab) tab->setProperty(ImageProperty, index);
}

QIcon KvMainImage(int32_t index) {
  // the style's standard pictures stand for the main image list
  static const QStyle::StandardPixmap pictures[] = {
      QStyle::SP_ComputerIcon,         // 0 administration
      QStyle::SP_DirIcon,              // 1 calculations
      QStyle::SP_DirHomeIcon,          // 2 working directory
      QStyle::SP_DialogCloseButton,    // 3 exit
      QStyle::SP_FileDialogListView,   // 4 catalogues
      QStyle::SP_FileDialogDetailedView,  // 5 catalogue
      QStyle::SP_MessageBoxInformation,   // 6 about, connect
      QStyle::SP_DirLinkIcon,          // 7 shared files
      QStyle::SP_FileDialogInfoView,   // 8 expert system
      QStyle::SP_FileDialogContentsView,  // 9 knowledge base
      QStyle::SP_FileDialogToParent,   // 10 labels
      QStyle::SP_FileIcon,             // 11 report parts
      QStyle::SP_FileDialogNewFolder,  // 12 documents, queries
      QStyle::SP_BrowserReload,        // 13 options
      QStyle::SP_MessageBoxQuestion,   // 14 messages
  };
  constexpr int32_t count = static_cast<int32_t>(std::size(pictures));
  if (index < 0 || index >= count || !qApp) return {};
  // made once: the style decodes its pictures anew on every call
  static std::vector<QIcon> icons;
  if (icons.empty())
    for (QStyle::StandardPixmap picture : pictures) icons.push_back(QApplication::style()->standardIcon(picture));
  return icons[static_cast<size_t>(index)];
}
