/*
 * Runs a select and shows chosen fields of its result as the rows of a read-only grid. AddColumn
 * pairs each grid column with a field, Load executes LoadSQL, and LoadRow turns one record into
 * one row, asking FormatCell first whether a cell needs its own text. Subclasses set the columns
 * and LoadSQL before Load runs. The summary grid goes a step further: the first cell of its
 * selected row becomes the filter of the connected journal view, so that cell must stay the key.
 */
#include "admin/kv_fr_adminemailtables.h"

#include "admin/kv_adminemail.h"
#include "admin/kv_fr_adminemail.h"
#include "core/kv_application.h"
#include "db/kv_query.h"
#include "platform/sysutils.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"

namespace kv_fr_adminemailtables_impl {
const QString sNoLoadSQL = QStringLiteral("Не указан SQL загрузки данных");
const QString sUnknownType = QStringLiteral("Неизвестный тип фильтра");
const QString FileSize = QStringLiteral("file_size");
}  // namespace kv_fr_adminemailtables_impl

// ---- the base grid

TFr_kv_AdminEMailTable::TFr_kv_AdminEMailTable(QWidget* parent) : TFr_kv_TableControl(parent) {
  InitTableControl();
  BtnRefresh = AddToolButton(QStringLiteral("BtnRefresh"), ActRefresh);
  ActRefresh->OnExecute = [this](TkvAction*) { RunShowingErrors([this] { Refresh(); }); };
  setObjectName(ClassName());
}

QString TFr_kv_AdminEMailTable::ClassName() const { return QString::fromLatin1(metaObject()->className()); }

// FColumns and the grid's columns grow together, because LoadRow adds cells in FColumns order. A
// hidden column still receives its cell, which lets a row carry an id the user does not see.
void TFr_kv_AdminEMailTable::AddColumn(const QString& caption, const QString& field, bool visible) {
  FColumns.push_back({caption, field});
  TGridColumn* column = TableControl()->Columns()->AddCaption(caption);
  column->SetAutoSize(casBoth);
  column->SetVisible(visible);
}

void TFr_kv_AdminEMailTable::ClearColumns() {
  FColumns.clear();
  TableControl()->Columns()->Clear();
}

// The old rows go before IsDataHidden is asked, so a hidden grid keeps none of them.
void TFr_kv_AdminEMailTable::Load() {
  if (LoadSQL.isEmpty())
    throw Exception(ClassName() + QStringLiteral(": ") + kv_fr_adminemailtables_impl::sNoLoadSQL);
  TkvGridView* grid = TableControl();
  grid->Items()->Clear();
  if (IsDataHidden()) {
    grid->hide();
    return;
  }
  grid->show();
  try {
    TkvQuery query(nullptr, KvApplication()->Connection());
    // The bracket opens after the query exists: if the connection or the query fails first, there
    // is no update to close.
    grid->Items()->BeginUpdate();
    try {
      LoadRows(query);
    } catch (...) {
      // Closes the bracket on the failing path too, before the outer handler clears the rows.
      grid->Items()->EndUpdate();
      throw;
    }
    grid->Items()->EndUpdate();
  } catch (const std::exception& e) {
    // Drops the rows read before the failure, so a partial result is not taken for a complete one.
    grid->Items()->Clear();
    throw Exception(ClassName() + QStringLiteral(": ") + ExceptionMessage(e));
  }
  Update();
}

// Restores a position, not a record: with row 4 selected and only three rows after the load,
// nothing is selected here, and a row added above shifts the selection to its neighbour.
void TFr_kv_AdminEMailTable::Refresh() {
  TkvGridView* grid = TableControl();
  const int index = grid->SelectedIndex();
  Load();
  if (index >= 0 && index < grid->Items()->Count())
    grid->SetSelectedIndex(index);
}

void TFr_kv_AdminEMailTable::LoadRows(TkvQuery& query) {
  query.ExecSQL(LoadSQL);
  while (!query.Eof()) {
    LoadRow(query, TableControl()->Items()->Add());
    query.Next();
  }
}

void TFr_kv_AdminEMailTable::LoadRow(TkvQuery& query, TGridItem* row) {
  for (const TColumn& column : FColumns) {
    const QString value = query.GetString(column.Field);
    // A FormatCell that returns true must have added exactly one cell; otherwise the later cells
    // of the row slide under the wrong captions.
    if (!FormatCell(column.Field, value, row))
      row->SubItems()->Add(value);
  }
}

bool TFr_kv_AdminEMailTable::FormatCell(const QString&, const QString&, TGridItem*) { return false; }

// ---- macros and files

TFr_kv_AdminEMailMacrosTable::TFr_kv_AdminEMailMacrosTable(QWidget* parent) : TFr_kv_AdminEMailTable(parent) {
  SetTitle(QStringLiteral("Макросы"));
  AddColumn(QStringLiteral("Название"), QStringLiteral("name"));
  AddColumn(QStringLiteral("Описание"), QStringLiteral("description"));
  LoadSQL = kvadminmail::WithUser(kvadminmail::MacrosSQL, KvCurrentUserId());
  // Loading starts in the constructor, so an error is shown here instead of breaking the
  // construction of the editor that holds the grid.
  RunShowingErrors([this] { Load(); });
}

TFr_kv_AdminEMailFilesTable::TFr_kv_AdminEMailFilesTable(QWidget* parent) : TFr_kv_AdminEMailTable(parent) {
  SetTitle(QStringLiteral("Вложенные файлы"));
  AddColumn(QStringLiteral("Название"), QStringLiteral("Filename"));
  AddColumn(QStringLiteral("Размер, байт"), kv_fr_adminemailtables_impl::FileSize);
}

// Rebuilds the select for the given template, so a later refresh repeats it for the same one.
void TFr_kv_AdminEMailFilesTable::SetParam(const QString& templateId) {
  TFr_kv_AdminEMailTable::SetParam(templateId);
  LoadSQL = kvadminmail::FilesOfTemplateSQL(templateId, KvCurrentUserId());
  Load();
}

// A comma goes in wherever the number of digits still to come is a multiple of three: "2097152"
// has 7 digits, so commas precede k = 1 (6 left) and k = 4 (3 left), giving "2,097,152". An empty
// text or one with a sign or letter comes back untouched, spaces included.
QString KvGroupDigits(const QString& value) {
  const QString digits = value.trimmed();
  if (digits.isEmpty())
    return value;
  for (const QChar c : digits)
    if (!c.isDigit())
      return value;
  QString out;
  for (qsizetype k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0)
      out += QLatin1Char(',');
    out += digits[k];
  }
  return out;
}

bool TFr_kv_AdminEMailFilesTable::FormatCell(const QString& field, const QString& value, TGridItem* row) {
  if (field != kv_fr_adminemailtables_impl::FileSize)
    return false;
  row->SubItems()->Add(KvGroupDigits(value));
  return true;
}

// ---- the journal's summaries

TFr_kv_AdminEMailLogByTable::TFr_kv_AdminEMailLogByTable(QWidget* parent) : TFr_kv_AdminEMailTable(parent) {}

void TFr_kv_AdminEMailLogByTable::SetLogByType(int type) {
  using namespace kvadminmail;
  struct TKind {
    const char* Suffix;
    const char16_t* Title;
    const QString* SQL;
    const char16_t* KeyCaption;
    const char* Key;
    const char* Name;
    const char16_t* NameCaption;
  };
  // Indexed by the filter type, so the order of the rows is part of the contract. By date there is
  // no separate key: the date is cell 0 itself. The other two put a hidden id there, ahead of the
  // name.
  static const TKind kinds[] = {
      {"Date", u"Фильтр по дате", &LogByDateSQL, nullptr, nullptr, "date", u"Дата"},
      {"User", u"Фильтр по получателю", &LogByUserSQL, u"id_user", "id_user", "name_user", u"Логин"},
      {"Template", u"Фильтр по шаблону", &LogByTemplateSQL, u"id_template", "id_template", "name_template",
       u"Наименование"},
  };
  if (type < 0 || type > 2)
    throw Exception(ClassName() + QStringLiteral("::SetLogByType(): ") + kv_fr_adminemailtables_impl::sUnknownType);
  const TKind& kind = kinds[type];
  FType = type;
  setObjectName(ClassName() + QString::fromLatin1(kind.Suffix));
  SetTitle(QString::fromUtf16(kind.Title));
  // Without this a second call would append its columns to those of the previous type.
  ClearColumns();
  if (kind.Key)
    AddColumn(QString::fromUtf16(kind.KeyCaption), QString::fromLatin1(kind.Key), false);
  AddColumn(QString::fromUtf16(kind.NameCaption), QString::fromLatin1(kind.Name));
  AddColumn(QStringLiteral("Количество писем"), QStringLiteral("cnt"));
  LoadSQL = WithUser(*kind.SQL, KvCurrentUserId());
  Load();
  TkvGridView* grid = TableControl();
  if (grid->Items()->Count() > 0)
    grid->SetSelectedIndex(0);
  // only now: the first selection loads no journal
  if (!FConnected) {
    // Set once, so a repeated call does not wrap the handler in itself and load the journal twice
    // per selection.
    FConnected = true;
    auto before = grid->OnSelected;
    grid->OnSelected = [this, before](TkvGridView* sender) {
      if (before)
        before(sender);
      RunShowingErrors([this] { UpdateLogData(); });
    };
  }
}

// Finds the row again by its key in cell 0, not by index: if a new date appears above the selected
// one, the selection moves from 0 to 1 with its date. An empty key falls back to the first row, an
// empty grid to no selection.
void TFr_kv_AdminEMailLogByTable::Reread() {
  TkvGridView* grid = TableControl();
  const QString key = grid->Selected() && grid->Selected()->SubItems()->Count() > 0 ? grid->Selected()->SubItems()->Get(0)
                                                                                    : QString();
  auto selected = grid->OnSelected;
  // Detached while rows are replaced and selected, so neither step loads the journal; the caller
  // does that afterwards.
  grid->OnSelected = nullptr;
  Load();
  int index = grid->Items()->Count() > 0 ? 0 : -1;
  for (int i = 0; i < grid->Items()->Count() && !key.isEmpty(); ++i)
    if (grid->Items()->GetItem(i)->SubItems()->Get(0) == key) index = i;
  if (index >= 0) grid->SetSelectedIndex(index);
  grid->OnSelected = selected;
}

// FType is -1 until SetLogByType has run, which raises the error here. Without a selected row or a
// connected view the journal stays as it is.
void TFr_kv_AdminEMailLogByTable::UpdateLogData() {
  if (FType < 0 || FType > 2)
    throw Exception(ClassName() + QStringLiteral("::UpdateLogData(): ") + kv_fr_adminemailtables_impl::sUnknownType);
  TGridItem* row = TableControl()->Selected();
  if (!row || !FLogView || row->SubItems()->Count() == 0)
    return;
  FLogView->SetLogFilter(FType, row->SubItems()->Get(0));
}
