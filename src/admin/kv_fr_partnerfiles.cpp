/*
 * Keeps the files of one partner contract: a row type with its bytes, the table that reads and
 * writes the rows, a list with download, and an editor. A file picked on disk, for a new row or as
 * a replacement, enters through LoadFromFile, which flags the bytes as replaced so that
 * WriteFields sends them. In the other direction the bytes come with the row if it has the column,
 * or are fetched by LoadData when a download asks for them. The table holds the contract id, which
 * its query and the insertion of new rows both need.
 */
#include "admin/kv_fr_partnerfiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>

#include "admin/kv_partnerfiles.h"
#include "admin/kv_partners.h"
#include "core/kv_appparams.h"
#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "db/kv_datalink.h"
#include "db/kv_dataset.h"
#include "db/kv_dbfields.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_tablesql.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_filedialog.h"
#include "ui/kv_fr_customeditor.h"
#include "ui/kv_fr_memo.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"

using namespace kvpartners;

namespace kv_fr_partnerfiles_impl {

const QString Filter = QStringLiteral("Все файлы (*)");
const QString SaveFolderKey = QStringLiteral("PartnerSaveBinPath");
const QString sCannotRead = QStringLiteral("Не удалось открыть файл '%1': %2");

QString DateTimeText(TDateTime value) {
  // Zero stands for no date and gives an empty cell.
  if (value == 0) return QString();
  // The fraction of the value is the time of day: 0.5 gives 43200000 ms, shown as 12:00:00. A
  // fraction just below 1 can round to 86400000, which is not a valid time of day; the remainder
  // turns it into 0, so the text still has a time.
  const double fraction = value - std::floor(value);
  return DateToText(value) + QLatin1Char(' ') +
         QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::lround(fraction * 86400000.0)) % 86400000)
             .toString(QStringLiteral("hh:mm:ss"));
}

QString AskFile(QWidget* parent, QFileDialog::AcceptMode mode, const QString& folder, const QString& name) {
  QFileDialog dialog(parent, QString(), folder, Filter);
  dialog.setObjectName(QStringLiteral("PartnerFileDialog"));
  dialog.setAcceptMode(mode);
  KvPrepareFileDialog(&dialog, folder);
  // Opening requires an existing file, while saving accepts a name that does not exist yet.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // The suffix of the suggested name is added when the user types none: with "act.pdf" suggested,
  // "copy" is saved as "copy.pdf". Only the last part counts, so "a.tar.gz" gives "gz".
  const QString suffix = QFileInfo(name).suffix();
  if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
  if (!name.isEmpty()) dialog.selectFile(name);
  // Callers take the empty result as a cancel, so an accepted dialog without a file is reported
  // the same way.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

}  // namespace kv_fr_partnerfiles_impl

using namespace kv_fr_partnerfiles_impl;

QString AskPartnerFileToOpen(QWidget* parent) { return AskFile(parent, QFileDialog::AcceptOpen, QString(), QString()); }

QString AskPartnerFileToSave(QWidget* parent, const QString& folder, const QString& name) {
  return AskFile(parent, QFileDialog::AcceptSave, folder, name);
}

// ---------------------------------------------------------------- row and table

void TkvPartnerFile::SetName(const QString& name) {
  // An unchanged name sends no notification. ReadFields and LoadFromFile assign Name directly and
  // so bypass the notification.
  if (name == Name) return;
  Name = name;
  NotifyChanged(true);
}

void TkvPartnerFile::ReadFields(TkvDataSet* row) {
  // The row now reflects the server, so a replacement flagged earlier must not be sent by the next
  // write.
  DataReplaced = false;
  SetID(row->GetString(QStringLiteral("id")));
  Name = row->GetString(QStringLiteral("bin_name"));
  Description = row->GetString(QStringLiteral("description"));
  Created = row->GetDate(QStringLiteral("date_create"));
  ReadData(row);
}

void TkvPartnerFile::ReadData(TkvDataSet* row) {
  if (!row->FieldExists(QStringLiteral("bin"))) return;
  // Emptied first, so that a shorter value does not keep the tail of a longer one read before.
  FData.clear();
  QBuffer buffer(&FData);
  buffer.open(QIODevice::WriteOnly);
  row->GetBinary(QStringLiteral("bin"), &buffer);
  // Means that the bytes were read, not that there are some: an empty file also counts as having
  // data.
  FHasData = true;
}

// A new row has nothing on the server to fetch. The flag is set after the read returns, so a read
// that throws is tried again at the next call.
void TkvPartnerFile::LoadData() {
  if (FHasData || HasState(isNew)) return;
  FData = ReadPartnerFileData(GetID());
  FHasData = true;
}

void TkvPartnerFile::LoadFromFile(const QString& path) {
  QFile file(path);
  // Thrown before any member changes, so a failed pick leaves the row as it was.
  if (!file.open(QIODevice::ReadOnly)) throw Exception(sCannotRead.arg(path, file.errorString()));
  FData = file.readAll();
  FHasData = true;
  // The disk name is taken only by a row without one: replacing the data of "act.pdf" with
  // "new.pdf" keeps "act.pdf".
  if (Name.isEmpty()) Name = QFileInfo(path).fileName();
  // Changes the date shown in the list; WriteFields does not send it.
  Created = NowAsDateTime();
  DataReplaced = true;
}

// A stored row is addressed by its id. A new one is sent without an id but with its contract,
// which it can learn only from its table; outside a TkvPartnerFileTable the write therefore raises
// an exception. The acting user and address go with both kinds.
void TkvPartnerFile::WriteFields(TkvDBFields* fields) {
  const bool stored = !HasState(isNew);
  if (stored) fields->SetUUID(QStringLiteral("id"), GetID());
  fields->SetUUID(QStringLiteral("oper_id_user"), KvCurrentUserId());
  fields->SetInet(QStringLiteral("oper_ip"), KvCurrentClientIP());
  if (!stored) {
    auto* table = dynamic_cast<TkvPartnerFileTable*>(GetTable());
    if (!table) throw Exception(QStringLiteral("Файл не принадлежит договору."));
    fields->SetUUID(QStringLiteral("id_promo_contract"), table->ContractId());
  }
  fields->SetText(QStringLiteral("description"), Description);
  fields->SetText(QStringLiteral("bin_name"), Name);
  // an empty value keeps the stored bytes
  fields->SetBytes(QStringLiteral("bin"), DataReplaced ? FData : QByteArray());
}

// The option is a bit number, hence the shift before it is joined to the defaults. The contract is
// fixed here for the life of the table: it is built into the select text and read again by
// WriteFields.
TkvPartnerFileTable::TkvPartnerFileTable(const QString& contractId, QObject* owner)
    : TkvTableTyped<TkvPartnerFile>(owner, DefaultOptions | (1u << toRefreshAlways)), FContractId(contractId) {
  // Without an application object the table is created with no connection set here.
  if (KvApplicationIfExists()) SetConnection(KvApplication()->Connection());
  TTableSQL* sql = GetSQL();
  // The parts form one text in which the order matters: the two preludes, for the user and for the
  // contract, come before the list query.
  sql->SetSelect(ReplaceSQLID(PreludeUser, sqlvUserID, KvCurrentUserId()) + PartnerContractPrelude(contractId) +
                 FileListSQL);
  sql->SetInsert(FileInsertSQL);
  sql->SetUpdate(FileUpdateSQL);
  sql->SetDelete(FileDeleteSQL);
}

// ---------------------------------------------------------------- list

TFr_kv_PartnerBinaryTableView::TFr_kv_PartnerBinaryTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  SetTitle(QStringLiteral("Файлы партнёра"));
  BtnCopy->hide();
  BtnPaste->hide();
  const QString download = QStringLiteral("Загрузить файл");
  ActDownloadFile = new TkvAction(QStringLiteral("ActDownloadFile"), download, download, 12, QKeySequence(), this);
  ActDownloadFile->OnUpdate = [this](TkvAction* a) { ActDownloadFileUpdate(a); };
  ActDownloadFile->OnExecute = [this](TkvAction* a) { ActDownloadFileExecute(a); };
  BtnDownloadFile = AddToolButton(QStringLiteral("BtnDownloadFile"), ActDownloadFile);
  ArrangeToolBar();
  // The editor is named by its meta-object, which is why its class has Q_OBJECT and an invokable
  // constructor taking the parent.
  EditorClass = &TFr_kv_PartnerBinaryEdit::staticMetaObject;
  EditCaptions[1] = QStringLiteral("Добавление файла");
  EditCaptions[2] = QStringLiteral("Редактирование файла");
  EditCaptions[3] = QStringLiteral("Просмотр файла");
  TGridColumns* columns = GetGrid()->Columns();
  // The order of these captions must match the order in which LoadItemData adds the cells.
  for (const QString& caption : {QStringLiteral("Наименование"), QStringLiteral("Дата"), QStringLiteral("Описание")})
    columns->AddCaption(caption)->SetAutoSize(casBoth);
  GetDataLink()->OnAdd = [this](TkvTable*, TkvDBItem* item, bool& cancel) { AddFileItem(item, cancel); };
}

// Runs while a row is being added: the file is chosen before anything is edited. Setting cancel
// gives up the row, both when the user closes the dialog and when the item is of another type.
void TFr_kv_PartnerBinaryTableView::AddFileItem(TkvDBItem* item, bool& cancel) {
  auto* file = dynamic_cast<TkvPartnerFile*>(item);
  const QString path = file ? AskPartnerFileToOpen(this) : QString();
  if (path.isEmpty()) {
    cancel = true;
    return;
  }
  file->LoadFromFile(path);
}

void TFr_kv_PartnerBinaryTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* file = dynamic_cast<TkvPartnerFile*>(item);
  if (!file) return;
  cells->Add(file->Name);
  cells->Add(DateTimeText(file->Created));
  cells->Add(file->Description);
}

void TFr_kv_PartnerBinaryTableView::ActDownloadFileUpdate(TkvAction* sender) {
  sender->setEnabled(GetSelectedItem() != nullptr);
}

void TFr_kv_PartnerBinaryTableView::ActDownloadFileExecute(TkvAction*) {
  auto* file = dynamic_cast<TkvPartnerFile*>(GetSelectedItem());
  if (!file) return;
  {
    // The inner block ends the wait scope before the save dialog opens. Bytes already held by the
    // row are not fetched again.
    TkvCursorScope wait;
    file->LoadData();
  }
  // A new row that was given no file has nothing to save.
  if (!file->HasData()) return;
  TkvAppParams* params = KvApplicationIfExists() ? KvApplication()->Params() : nullptr;
  const QString folder = params ? params->ReadString(SaveFolderKey) : QString();
  const QString path = AskPartnerFileToSave(this, folder, file->Name);
  if (path.isEmpty()) return;
  // The folder alone is remembered, so "/docs/act.pdf" stores "/docs" as the start for the next
  // download. It is written before the file, so it is kept even if saving fails.
  if (params) params->WriteString(SaveFolderKey, QFileInfo(path).absolutePath());
  TkvCursorScope wait;
  SavePartnerFileData(file->Data(), path);
}

// ---------------------------------------------------------------- row editor

TFr_kv_PartnerBinaryEdit::TFr_kv_PartnerBinaryEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  QWidget* content = ContainerWidget();
  // Relies on the container having a vertical box layout; the cast does not check it.
  auto* rows = static_cast<QVBoxLayout*>(content->layout());
  // Clears the alignment so that the rows fill the container and the description can take the
  // spare height through its stretch of 1.
  rows->setAlignment(Qt::Alignment());
  EditName = new TFr_kv_Edit(content);
  EditName->setObjectName(QStringLiteral("EditName"));
  EditName->SetTitle(QStringLiteral("Имя файла:"));
  Description = new TFr_kv_MemoEdit(content);
  Description->setObjectName(QStringLiteral("Description"));
  Description->SetTitle(QStringLiteral("Описание файла:"));
  rows->addWidget(EditName);
  rows->addWidget(Description, 1);
  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottom);
  BtnOpenBin = new QPushButton(QStringLiteral("Заменить данные"), bottom);
  BtnOpenBin->setObjectName(QStringLiteral("BtnOpenBin"));
  bottomLayout->addWidget(BtnOpenBin);
  bottomLayout->addStretch(1);
  layout()->addWidget(bottom);
  connect(BtnOpenBin, &QPushButton::clicked, this, [this] { BtnOpenBinClick(); });
  resize(600, 300);
}

void TFr_kv_PartnerBinaryEdit::LoadFromItem() {
  const TkvPartnerFile* file = Object().Checked<TkvPartnerFile>();
  EditName->SetText(file->Name);
  Description->SetText(file->Description);
}

// Copies the two texts only: replaced bytes are already in the row, because BtnOpenBinClick puts
// them there directly.
bool TFr_kv_PartnerBinaryEdit::SaveToItem() {
  TkvPartnerFile* file = Object().Checked<TkvPartnerFile>();
  file->SetName(EditName->GetText());
  file->Description = Description->GetText();
  return true;
}

void TFr_kv_PartnerBinaryEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  // Set after the general pass over the controls, so the button's state is decided here: data can
  // be replaced only in an editable row.
  BtnOpenBin->setEnabled(!ReadOnly());
}

void TFr_kv_PartnerBinaryEdit::BtnOpenBinClick() {
  TkvPartnerFile* file = Object().Checked<TkvPartnerFile>();
  const QString path = AskPartnerFileToOpen(this);
  if (path.isEmpty()) return;
  file->LoadFromFile(path);
  // Shows the name that LoadFromFile may just have filled in; otherwise SaveToItem would write the
  // old, empty box back over it.
  EditName->SetText(file->Name);
}
