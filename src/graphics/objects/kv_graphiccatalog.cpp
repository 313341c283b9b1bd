/*
 * Loads, edits and stores a catalogue of drawings filed under per-interface label trees. The
 * catalogue opens the interface table first; each interface row then prepares its own label, tree
 * and file-link tables with its id and connection. Links start as bare ids and look up their label
 * or file on first use, registering in the target's Links list so that either side can be
 * destroyed first. Rows find their interface through the table they stand in, and the file table
 * through the interface's table. Every pointer a link caches must therefore be matched by one
 * entry in a Links list.
 */
#include "graphics/objects/kv_graphiccatalog.h"

#include <QBuffer>
#include <QPointer>

#include <algorithm>

#include "core/kv_application.h"
#include "core/kv_classfactory.h"
#include "core/kv_exception.h"
#include "db/kv_dataset.h"
#include "db/kv_dbcollection.h"
#include "db/kv_dbfields.h"
#include "db/kv_labellevels.h"
#include "db/kv_query.h"
#include "db/kv_sqltemplate.h"
#include "db/kv_useraccess.h"
#include "graphics/objects/kv_graphiccatalogconsts.h"

namespace kv_graphiccatalog_impl {

// The tables whose rows are edited here share these options; the interface table keeps the plain
// defaults.
constexpr uint32_t OwnedOptions =
    TkvTable::DefaultOptions | (1u << TkvTable::toEditAfterAdd) | (1u << TkvTable::toRefreshAlways);

// Removes one entry only. A link that uses the same label as label and as parent is listed twice,
// once per reference, and must give up its entries one at a time.
template <class T>
void Unregister(std::vector<T*>& list, T* item) {
  const auto found = std::find(list.begin(), list.end(), item);
  if (found != list.end()) list.erase(found);
}

// Without an application or a user access object the answer is no.
bool CanEditCatalog() {
  TkvUserAccess* access = KvApplicationIfExists() ? KvApplication()->UserAccess() : nullptr;
  return access && access->CgeEdit;
}

// A QPointer turns null when the application object deletes its child, so no dangling catalogue is
// ever returned.
QPointer<TkvGraphicCatalog> GCatalog;

}  // namespace kv_graphiccatalog_impl

using namespace kv_graphiccatalog_impl;
using namespace cgesql;

// ---------------------------------------------------------------- items

TkvCustomGraphicItem::TkvCustomGraphicItem(TCollection* collection) : TkvDBItem(collection), Sort(0.0) {}

// An equal name raises no change. Loading assigns Name directly and so does not mark the row as
// changed.
void TkvCustomGraphicItem::SetName(const QString& name) {
  if (name == Name) return;
  Name = name;
  DoChanged();
}

TkvCgeInterface::TkvCgeInterface(TCollection* collection)
    : TkvCustomGraphicItem(collection),
      FLabelTable(TkvTable::Create<TkvCgeLabelTable>()),
      FLabelLinkTable(TkvTable::Create<TkvCgeLabelLinkTable>()),
      FFileLinkTable(TkvTable::Create<TkvCgeFileLabelLinkTable>()) {
  // Rows reach their interface through this back pointer, and links find labels through it, so it
  // must be set before any row is used.
  FLabelTable->Interface = this;
  FLabelLinkTable->Interface = this;
  FFileLinkTable->Interface = this;
  FLabelLinkTable->LabelTable = FLabelTable.get();
  FFileLinkTable->LabelTable = FLabelTable.get();
}

// The tree links go first and leave the lists of labels that still exist. The labels go next and
// clear the references of the remaining file links, which can then be destroyed without touching a
// label.
TkvCgeInterface::~TkvCgeInterface() {
  FLabelLinkTable.reset();
  FLabelTable.reset();
  FFileLinkTable.reset();
}

void TkvCgeInterface::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Name = dataSet->GetString(ColDescription);
  Sort = dataSet->GetDouble(ColSort);
  const QString id = GetID();
  // The connection comes from the table this row stands in; an interface outside a table leaves
  // its three tables' connections as they are.
  auto* owner = dynamic_cast<TkvTable*>(GetTable());
  const std::pair<TkvTable*, const QString*> tables[] = {
      {FLabelTable.get(), &SelLabels}, {FLabelLinkTable.get(), &SelLabelTree}, {FFileLinkTable.get(), &SelFileLinks}};
  for (const auto& [table, select] : tables) {
    // the id comes from the server but is pasted into SQL: one literal whatever it holds
    table->GetSQL()->SetSelect(ReplaceSQLID(*select, sqlvItemID, id));
    if (owner) table->SetConnection(owner->Connection());
  }
}

// Null for a row that stands in no interface-owned table, so callers check it before use.
TkvCgeInterface* TkvCgeInterfaceOwnedItem::GetInterface() const {
  auto* table = dynamic_cast<TkvCgeInterfaceOwnedTable*>(GetTable());
  return table ? table->Interface : nullptr;
}

// Climbs from the row to its interface, to the table of interfaces, and to the file table the
// catalogue set there; a gap at any step gives null.
TkvGraphicFileTable* TkvCgeInterfaceOwnedItem::GetCatalogFileTable() const {
  TkvCgeInterface* owner = GetInterface();
  auto* interfaces = owner ? dynamic_cast<TkvCgeInterfaceTable*>(owner->GetTable()) : nullptr;
  return interfaces ? interfaces->FileTable : nullptr;
}

// A link that refers to this label twice is visited twice, and each visit clears one reference.
// The links keep the id, only the pointer goes.
TkvCgeLabel::~TkvCgeLabel() {
  const std::vector<TkvCgeCustomLabelLink*> links = Links;
  for (TkvCgeCustomLabelLink* link : links) link->LabelDestroyed(this);
}

void TkvCgeLabel::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Name = dataSet->GetString(ColName);
  Sort = dataSet->GetDouble(ColSort);
}

void TkvCgeLabel::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  // A new label is sent without an id.
  if (!HasState(isNew)) fields->SetText(sqlFieldID, GetID());
  fields->SetText(ColName, Name);
  // its own interface: a fixed one would move labels made elsewhere out of sight
  TkvCgeInterface* owner = GetInterface();
  fields->SetUUID(ColInterface, owner ? owner->GetID() : QString());
  fields->SetDouble(ColSort, Sort);
}

// ---------------------------------------------------------------- links

TkvCgeCustomLabelLink::~TkvCgeCustomLabelLink() {
  if (FLabel) Unregister(FLabel->Links, this);
}

// May open the label table, so even reading a link's label can run a query.
TkvCgeLabel* TkvCgeCustomLabelLink::FindLabel(const QString& id) const {
  TkvCgeInterface* owner = GetInterface();
  if (!owner || id.isEmpty()) return nullptr;
  TkvCgeLabelTable* labels = owner->LabelTable();
  if (!labels->GetActive()) labels->Open(false);
  return static_cast<TkvCgeLabel*>(labels->FindByID(id));
}

// Only a successful lookup is cached and registered; an unknown id is looked up again at the next
// call. The same happens after a label was destroyed, because its id stays behind.
TkvCgeLabel* TkvCgeCustomLabelLink::Resolve(TkvCgeLabel*& label, const QString& id) {
  if (!label && !id.isEmpty()) {
    label = FindLabel(id);
    if (label) label->Links.push_back(this);
  }
  return label;
}

// Resolves the old reference first, so that setting the label already meant by the id changes
// nothing. Otherwise the old label loses one entry, the new one gains one, and the id follows the
// new label.
void TkvCgeCustomLabelLink::Replace(TkvCgeLabel*& label, QString& id, TkvCgeLabel* value) {
  if (value == Resolve(label, id)) return;
  if (label) Unregister(label->Links, static_cast<TkvCgeCustomLabelLink*>(this));
  id.clear();
  label = value;
  if (label) {
    label->Links.push_back(this);
    id = label->GetID();
  }
}

TkvCgeLabel* TkvCgeCustomLabelLink::GetLabel() { return Resolve(FLabel, FLabelID); }

void TkvCgeCustomLabelLink::SetLabel(TkvCgeLabel* label) { Replace(FLabel, FLabelID, label); }

QString TkvCgeCustomLabelLink::GetDisplayName() const {
  // Resolving fills the cached pointer and the label's list, which a const method could not do
  // without the cast.
  TkvCgeLabel* label = const_cast<TkvCgeCustomLabelLink*>(this)->GetLabel();
  return label ? label->Name : QString();
}

void TkvCgeCustomLabelLink::LabelDestroyed(TkvCgeLabel* label) {
  if (FLabel == label) FLabel = nullptr;
}

// Gives up the parent reference only; the base destructor gives up the one to the label.
TkvCgeLabelLink::~TkvCgeLabelLink() {
  if (FParentLabel) Unregister(FParentLabel->Links, static_cast<TkvCgeCustomLabelLink*>(this));
}

TkvCgeLabel* TkvCgeLabelLink::GetParentLabel() { return Resolve(FParentLabel, FParentLabelID); }

void TkvCgeLabelLink::SetParentLabel(TkvCgeLabel* label) { Replace(FParentLabel, FParentLabelID, label); }

// Captions are set on the pseudo nodes, which have no label to take a name from.
QString TkvCgeLabelLink::GetDisplayName() const {
  return Caption.isEmpty() ? TkvCgeCustomLabelLink::GetDisplayName() : Caption;
}

// The id is left alone: the caller overwrites it.
void TkvCgeCustomLabelLink::ForgetLabel(TkvCgeLabel*& label) {
  if (label) Unregister(label->Links, this);
  label = nullptr;
}

// The cached labels are dropped before the ids change, since Resolve would otherwise go on
// returning the old ones. ParentLink is cleared as well, so a caller that has already placed the
// node must restore it. A label under two parents gives two nodes with the same id.
void TkvCgeLabelLink::ReadIDs(const QString& parentID, const QString& labelID) {
  ForgetLabel(FParentLabel);
  ForgetLabel(FLabel);
  ParentLink = nullptr;
  FParentLabelID = parentID;
  FLabelID = labelID;
  SetID(labelID);
  OldParentLabelID = parentID;
  OldLabelID = labelID;
}

void TkvCgeLabelLink::LoadFromDataSet(TkvDataSet* dataSet) {
  ReadIDs(dataSet->GetString(ColLabelFrom), dataSet->GetString(ColLabelTo));
}

// An item of another class, or none, makes the node a root.
void TkvCgeLabelLink::DoSetReference(TkvDBItem* item) { ParentLink = dynamic_cast<TkvCgeLabelLink*>(item); }

void TkvCgeLabelLink::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  // The pair as it was loaded goes along with the current pair, so a changed parent or label still
  // tells which pair it replaces.
  fields->SetUUID(ColLabelFromOld, OldParentLabelID);
  fields->SetUUID(ColLabelToOld, OldLabelID);
  fields->SetUUID(ColLabelFrom, FParentLabelID);
  fields->SetUUID(ColLabelTo, FLabelID);
  TkvCgeInterface* owner = GetInterface();
  fields->SetUUID(ColInterface, owner ? owner->GetID() : QString());
}

// Clears one reference per call; when parent and label are the same, the second call from the
// label's destructor reaches the base method.
void TkvCgeLabelLink::LabelDestroyed(TkvCgeLabel* label) {
  if (FParentLabel == label)
    FParentLabel = nullptr;
  else
    TkvCgeCustomLabelLink::LabelDestroyed(label);
}

TkvCgeFileLabelLink::~TkvCgeFileLabelLink() {
  if (FFile) Unregister(FFile->Links, this);
}

// Works as Resolve does for labels: a file found is cached and registered, while an unknown one is
// tried again later.
TkvGraphicFile* TkvCgeFileLabelLink::GetFile() {
  if (!FFile && !FFileID.isEmpty()) {
    if (TkvGraphicFileTable* files = GetCatalogFileTable()) {
      FFile = static_cast<TkvGraphicFile*>(files->FindByID(FFileID));
      if (FFile) FFile->Links.push_back(this);
    }
  }
  return FFile;
}

// Resolves the current file first, so setting the same file raises no change. Setting none clears
// the id as well.
void TkvCgeFileLabelLink::SetFile(TkvGraphicFile* file) {
  if (file == GetFile()) return;
  if (FFile) Unregister(FFile->Links, this);
  FFileID.clear();
  FFile = file;
  if (FFile) {
    FFileID = FFile->GetID();
    FFile->Links.push_back(this);
  }
  DoChanged();
}

// Both pointers are dropped before the new ids arrive, so a reloaded row cannot keep answering
// with its former label or file.
void TkvCgeFileLabelLink::LoadFromDataSet(TkvDataSet* dataSet) {
  ForgetLabel(FLabel);
  if (FFile) Unregister(FFile->Links, this);
  FFile = nullptr;
  FLabelID = dataSet->GetString(ColLabel);
  FFileID = dataSet->GetString(ColFile);
  OldLabelID = FLabelID;
  OldFileID = FFileID;
}

void TkvCgeFileLabelLink::WriteFields(TkvDBFields* fields) {
  SetOperatorFields(fields);
  // A new link has no stored pair to name, so the old ids go out only for a stored one.
  if (!HasState(isNew)) {
    fields->SetUUID(ColLabelOld, OldLabelID);
    fields->SetUUID(ColFileOld, OldFileID);
  }
  fields->SetUUID(ColLabel, FLabelID);
  fields->SetUUID(ColFile, FFileID);
  TkvCgeInterface* owner = GetInterface();
  fields->SetUUID(ColInterface, owner ? owner->GetID() : QString());
}

// ---------------------------------------------------------------- files

TkvGraphicFile::TkvGraphicFile(TCollection* collection) : TkvCustomGraphicItem(collection) {}

// The links keep the file's id and may look it up again, for example after the table was reloaded.
TkvGraphicFile::~TkvGraphicFile() {
  for (TkvCgeFileLabelLink* link : Links) link->FFile = nullptr;
}

void TkvGraphicFile::SetBin(QIODevice* stream) {
  // Copying Bin onto itself would empty it before it was read, so the same buffer is left as it
  // is.
  if (stream == FBin.get()) return;
  if (!stream) {
    FBin.reset();
    return;
  }
  EnsureBin();
  stream->seek(0);
  FBin->buffer() = stream->readAll();
  FBin->seek(0);
}

// Also empties an existing buffer, so it must not be called to keep the data. Both the load and
// the copy rely on starting from nothing.
void TkvGraphicFile::EnsureBin() {
  if (!FBin) {
    FBin = std::make_unique<QBuffer>();
    FBin->open(QIODevice::ReadWrite);
  }
  FBin->buffer().clear();
  FBin->seek(0);
}

void TkvGraphicFile::SetDescription(const QString& text) {
  if (text == Description) return;
  Description = text;
  DoChanged();
}

// Goes through the setters for name and description, so a difference there counts as a change. The
// drawing is copied, not shared, and the source's buffer is left positioned at its end.
void TkvGraphicFile::DoAssign(TkvDBItem* source) {
  auto* file = CheckObjectClass<TkvGraphicFile>(source);
  SetName(file->Name);
  Sort = file->Sort;
  SetDescription(file->Description);
  SetBin(file->Bin());
}

void TkvGraphicFile::LoadFromDataSet(TkvDataSet* dataSet) {
  SetID(dataSet->GetString(sqlFieldID));
  Name = dataSet->GetString(ColName);
  Description = dataSet->GetString(ColDescription);
  Sort = dataSet->GetDouble(ColSort);
  EnsureBin();
  // The drawing can be fetched only from a query, so the data set must be one.
  CheckObjectClass<TkvQuery>(dataSet)->GetBinary(ColBin, FBin.get());
  FBin->seek(0);
}

void TkvGraphicFile::WriteFields(TkvDBFields* fields) {
  if (FBin) FBin->seek(0);
  SetOperatorFields(fields);
  if (!HasState(isNew)) fields->SetUUID(sqlFieldID, GetID());
  fields->SetDouble(ColSort, Sort);
  // No buffer and an empty buffer are different: the first is sent as a null stream, the second as
  // zero bytes.
  if (FBin)
    fields->SetBytes(ColBin, FBin->buffer());
  else
    fields->SetStream(ColBin, nullptr);
  fields->SetText(ColName, Name);
  fields->SetText(ColDescription, Description);
}

// ---------------------------------------------------------------- tables

TkvCgeInterfaceTable::TkvCgeInterfaceTable(QObject* owner)
    : TkvTable(owner, DefaultOptions, &kvMakeDBItem<TkvCgeInterface>) {
  GetSQL()->SetSelect(SelInterfaces);
}

TkvGraphicFileTable::TkvGraphicFileTable(QObject* owner)
    : TkvTable(owner, OwnedOptions, &kvMakeDBItem<TkvGraphicFile>) {
  BinaryRows = true;
  GetSQL()->SetSelect(SelFiles);
  GetSQL()->SetInsert(InsFile);
  GetSQL()->SetUpdate(UpdFile);
  GetSQL()->SetDelete(DelFile);
}

void TkvGraphicFileTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  // Taken before the row is written, because what matters is whether this write is the one that
  // first stores the file.
  const bool wasNew = item && item->HasState(TkvDBItem::isNew);
  TkvTable::WriteItemToDB(query, item, fields);
  auto* file = dynamic_cast<TkvGraphicFile*>(item);
  if (!wasNew || !file || !file->PendingLabel) return;
  // The pending label is taken out before filing, so a later write of the same file does not file
  // it again.
  TkvCgeLabel* label = std::exchange(file->PendingLabel, nullptr);
  if (TkvCgeInterface* owner = label->GetInterface()) AddFileLabelLink(owner->FileLinkTable(), label, file);
}

TkvCgeInterfaceOwnedTable::TkvCgeInterfaceOwnedTable(QObject* owner, TkvDBItemClass itemClass)
    : TkvTable(owner, OwnedOptions, itemClass) {}

// The keys callback adds what identifies the row, after the values are cleared and the operator
// fields set. The interface id is added last, so the callback need not supply it.
void TkvCgeInterfaceOwnedTable::ExecDelete(TkvQuery* query, const QString& sqlTemplate,
                                           const std::function<void(TkvDBFields*)>& keys) {
  TkvDBFields* fields = query->Fields();
  fields->Clear();
  SetOperatorFields(fields);
  keys(fields);
  fields->SetUUID(ColInterface, Interface ? Interface->GetID() : QString());
  query->ExecValues(sqlTemplate);
}

TkvCgeLabelTable::TkvCgeLabelTable(QObject* owner) : TkvCgeInterfaceOwnedTable(owner, &kvMakeDBItem<TkvCgeLabel>) {
  GetSQL()->SetInsert(InsLabel);
  GetSQL()->SetUpdate(UpdLabel);
  GetSQL()->SetDelete(DelLabel);
}

TkvCgeLabelLinkTable::TkvCgeLabelLinkTable(QObject* owner)
    : TkvCgeInterfaceOwnedTable(owner, &kvMakeDBItem<TkvCgeLabelLink>) {
  // One statement serves both insert and update. The delete template is not set here, because
  // DeleteFromDB runs its own.
  GetSQL()->SetInsert(IudLabelLink);
  GetSQL()->SetUpdate(IudLabelLink);
}

// The node is marked as not new, since it stands for something already stored or for a pseudo
// node. The caller fills in the ids.
TkvCgeLabelLink* TkvCgeLabelLinkTable::NewLink(TkvCgeLabelLink* parent) {
  auto* link = static_cast<TkvCgeLabelLink*>(Items()->AddItem());
  link->AfterConstruction();
  link->SetState(TkvDBItem::isNew, false);
  link->ParentLink = parent;
  return link;
}

void TkvCgeLabelLinkTable::LoadFromQuery(TkvQuery* query) {
  // The labels are opened first so that the nodes can find theirs.
  if (LabelTable && !LabelTable->GetActive()) LabelTable->Open(false);
  // The pseudo nodes are added before the query is looked at, so an editing user has them even
  // when there is no query or no result.
  if (CanEditCatalog()) {
    for (const bool all : {true, false}) {
      TkvCgeLabelLink* link = NewLink(nullptr);
      link->IsPseudo = true;
      // neither edited nor deleted
      link->SetState(TkvDBItem::isReadOnly, true);
      link->ShowAll = all;
      link->Caption = all ? ShowAllCaption : NoLabelCaption;
    }
  }
  if (!query) return;
  query->ExecSQL(FillTemplate(GetSQL()->Select()));
  if (!query->Active()) return;
  std::vector<TkvLabelRow> rows;
  while (!query->Eof()) {
    rows.push_back({query->GetString(ColLabelFrom), query->GetString(ColLabelTo)});
    query->Next();
  }
  // every label under each occurrence of each parent; cycles and CRC twins stay out
  std::vector<TkvCgeLabelLink*> made;
  made.reserve(rows.size());
  // A node names its row and the index of its parent node, negative for a root. Indexing made this
  // way needs every parent to come before its children and each node to be appended in order: a
  // node with Parent 0 hangs under the first one made.
  for (const TkvLabelNode& node : kvBuildLabelLevels(rows)) {
    const TkvLabelRow& row = rows[static_cast<size_t>(node.Row)];
    TkvCgeLabelLink* link = NewLink(node.Parent < 0 ? nullptr : made[static_cast<size_t>(node.Parent)]);
    // ReadIDs clears the parent link, so it is kept aside and put back.
    TkvCgeLabelLink* parent = link->ParentLink;
    link->ReadIDs(row.From, row.To);
    link->ParentLink = parent;
    made.push_back(link);
  }
}

void TkvCgeLabelLinkTable::WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) {
  auto* link = dynamic_cast<TkvCgeLabelLink*>(item);
  if (link && link->IsPseudo) return;
  TkvCgeInterfaceOwnedTable::WriteItemToDB(query, item, fields);
}

void TkvCgeLabelLinkTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  auto* link = dynamic_cast<TkvCgeLabelLink*>(item);
  if (!query || !link || link->IsPseudo) return;
  ExecDelete(query, DelLabelLink, [link](TkvDBFields* fields) {
    TkvCgeLabel* parent = link->GetParentLabel();
    // When the parent label cannot be found, the id held by the link still identifies the row.
    fields->SetUUID(ColLabelFrom, parent ? parent->GetID() : link->ParentLabelID());
    fields->SetUUID(ColLabelTo, link->GetID());
  });
}

TkvCgeFileLabelLinkTable::TkvCgeFileLabelLinkTable(QObject* owner)
    : TkvCgeInterfaceOwnedTable(owner, &kvMakeDBItem<TkvCgeFileLabelLink>) {
  GetSQL()->SetInsert(InsFileLink);
  GetSQL()->SetUpdate(UpdFileLink);
}

void TkvCgeFileLabelLinkTable::DeleteFromDB(TkvQuery* query, TkvDBItem* item) {
  auto* link = dynamic_cast<TkvCgeFileLabelLink*>(item);
  if (!query || !link) return;
  // The current ids are sent as the key, without resolving the label or the file.
  ExecDelete(query, DelFileLink, [link](TkvDBFields* fields) {
    fields->SetUUID(ColLabel, link->LabelID());
    fields->SetUUID(ColFile, link->FileID());
  });
}

// ---------------------------------------------------------------- the catalogue

TkvGraphicCatalog::TkvGraphicCatalog(QObject* owner)
    : QObject(owner),
      FFileTable(TkvTable::Create<TkvGraphicFileTable>()),
      FInterfaceTable(TkvTable::Create<TkvCgeInterfaceTable>()) {
  FInterfaceTable->FileTable = FFileTable.get();
}

TkvGraphicCatalog::~TkvGraphicCatalog() {
  // the interfaces' links refer to the files
  FInterfaceTable.reset();
  FFileTable.reset();
}

// Interface rows pass the connection on to their own tables as they load, so it should be set
// before Load.
void TkvGraphicCatalog::SetConnection(TkvConnection* connection) {
  if (connection == FConnection) return;
  FConnection = connection;
  FInterfaceTable->SetConnection(connection);
  FFileTable->SetConnection(connection);
}

void TkvGraphicCatalog::Load() {
  // Set before opening, so code that runs during the opening already sees the catalogue as loaded.
  FLoaded = true;
  try {
    FInterfaceTable->Open(false);
    FFileTable->Open(false);
  } catch (const std::exception& e) {
    FLoaded = false;
    // The text is taken before the tables are closed. Callers get an Exception with that text,
    // whatever type was thrown.
    const QString message = ExceptionMessage(e);
    FInterfaceTable->Close();
    FFileTable->Close();
    throw Exception(message);
  }
}

// Needs the application object, which becomes the owner and supplies the connection.
TkvGraphicCatalog* GraphicCatalog() {
  if (!GCatalog) {
    GCatalog = new TkvGraphicCatalog(KvApplication());
    GCatalog->SetConnection(KvApplication()->Connection());
  }
  return GCatalog;
}

// Deleting when there is none does nothing, and the QPointer clears itself.
void FreeGraphicCatalog() { delete GCatalog.data(); }

// ---------------------------------------------------------------- functions

void AddFileLabelLink(TkvCgeFileLabelLinkTable* table, TkvCgeLabel* label, TkvGraphicFile* file) {
  if (!table || !label || !file) return;
  // The table must be active before a row is added, and an interface's link table may not have
  // been opened yet.
  if (!table->GetActive()) table->Open(false);
  auto* link = dynamic_cast<TkvCgeFileLabelLink*>(table->AddItem(false, nullptr));
  if (!link) return;
  link->SetLabel(label);
  link->SetFile(file);
  link->Post();
  table->Refresh();
}

// Looks through the rows the table holds now and does not open it. The comparison resolves each
// link it visits, which may open the label table.
bool FileLabelLinkExists(TkvCgeFileLabelLinkTable* table, TkvCgeLabel* label, TkvGraphicFile* file) {
  if (!table) return false;
  for (int i = 0; i < table->GetCount(); ++i) {
    TkvCgeFileLabelLink* link = table->Link(i);
    if (link->GetLabel() == label && link->GetFile() == file) return true;
  }
  return false;
}

// A link whose label id is no longer found does not count, so such a file is treated as having no
// label.
bool FileHasLabel(TkvCgeFileLabelLinkTable* table, TkvGraphicFile* file) {
  if (!table) return false;
  for (int i = 0; i < table->GetCount(); ++i) {
    TkvCgeFileLabelLink* link = table->Link(i);
    if (link->GetFile() == file && link->GetLabel()) return true;
  }
  return false;
}

// With nodes A > B > C, hanging A under C finds the node of C and climbs through B to A, which is
// the child, so the answer is true. Hanging C under A climbs from A, meets no C, and gives false.
bool LabelLinkCycles(TkvCgeLabelLinkTable* table, TkvCgeLabel* parent, TkvCgeLabel* child) {
  if (!parent || !child) return false;
  if (parent == child) return true;
  if (!table) return false;
  for (int i = 0; i < table->GetCount(); ++i) {
    TkvCgeLabelLink* link = table->Link(i);
    if (link->GetLabel() != parent) continue;
    // The climb ends at a root, so it relies on the loaded parent links forming no loop
    // themselves.
    for (TkvCgeLabelLink* up = link->ParentLink; up; up = up->ParentLink)
      if (up->GetLabel() == child) return true;
  }
  return false;
}
