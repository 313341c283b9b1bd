#pragma once
// The graphic catalogue: ready-made drawings kept on the server (schema sh_cge). Every
// graphic file holds one drawing in the engine container format, exactly as the
// drawing's SaveToStream writes it; the catalogue never reads it. Files are filed under
// labels, which work as folders: each interface (a part of the system that uses the
// catalogue) has its own labels, its own label tree of parent-to-child links and its own
// links from labels to files. A label may hang under several parents, a file may carry
// several labels.
//
// Links resolve their label and file on first use and register with them: a destroyed
// label or file clears every link to it. Main thread only.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "core/kv_nullable.h"
#include "db/kv_dbitem.h"
#include "db/kv_table.h"

class QBuffer;
class QIODevice;
class TkvConnection;
class TkvCgeInterface;
class TkvCgeLabelTable;
class TkvCgeLabelLinkTable;
class TkvCgeFileLabelLinkTable;
class TkvCgeCustomLabelLink;
class TkvCgeFileLabelLink;
class TkvGraphicFileTable;

class TkvCustomGraphicItem : public TkvDBItem {
public:
  explicit TkvCustomGraphicItem(TCollection* collection = nullptr);
  QString Name;
  kvDouble Sort;
  QString GetDisplayName() const override { return Name; }
  QString GetName() const override { return Name; }
  void SetName(const QString& name) override;
};

class TkvCgeInterface : public TkvCustomGraphicItem {
public:
  explicit TkvCgeInterface(TCollection* collection = nullptr);
  ~TkvCgeInterface() override;
  TkvCgeLabelTable* LabelTable() const { return FLabelTable.get(); }
  TkvCgeLabelLinkTable* LabelLinkTable() const { return FLabelLinkTable.get(); }
  TkvCgeFileLabelLinkTable* FileLinkTable() const { return FFileLinkTable.get(); }
  // Also gives the three tables their selects (with this id) and the connection.
  void LoadFromDataSet(TkvDataSet* dataSet) override;

private:
  std::unique_ptr<TkvCgeLabelTable> FLabelTable;
  std::unique_ptr<TkvCgeLabelLinkTable> FLabelLinkTable;
  std::unique_ptr<TkvCgeFileLabelLinkTable> FFileLinkTable;
};

// A row that belongs to one interface: it stands in one of that interface's tables.
class TkvCgeInterfaceOwnedItem : public TkvCustomGraphicItem {
public:
  using TkvCustomGraphicItem::TkvCustomGraphicItem;
  TkvCgeInterface* GetInterface() const;
  TkvGraphicFileTable* GetCatalogFileTable() const;
};

class TkvCgeLabel : public TkvCgeInterfaceOwnedItem {
public:
  using TkvCgeInterfaceOwnedItem::TkvCgeInterfaceOwnedItem;
  ~TkvCgeLabel() override;
  // The links that refer to this label as label or as parent label (not owned).
  std::vector<TkvCgeCustomLabelLink*> Links;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored labels), name, the label's own interface, sort
  void WriteFields(TkvDBFields* fields) override;
};

class TkvCgeCustomLabelLink : public TkvCgeInterfaceOwnedItem {
public:
  using TkvCgeInterfaceOwnedItem::TkvCgeInterfaceOwnedItem;
  ~TkvCgeCustomLabelLink() override;
  const QString& LabelID() const { return FLabelID; }
  TkvCgeLabel* GetLabel();
  void SetLabel(TkvCgeLabel* label);
  QString GetDisplayName() const override;
  virtual void LabelDestroyed(TkvCgeLabel* label);

protected:
  friend class TkvCgeLabelLinkTable;
  // The label of that id in the interface's label table (opened when needed).
  TkvCgeLabel* FindLabel(const QString& id) const;
  // Resolves or replaces one reference kept as a label and its id.
  TkvCgeLabel* Resolve(TkvCgeLabel*& label, const QString& id);
  void Replace(TkvCgeLabel*& label, QString& id, TkvCgeLabel* value);
  // Leaves the label's list without resolving anything.
  void ForgetLabel(TkvCgeLabel*& label);
  TkvCgeLabel* FLabel = nullptr;
  QString FLabelID;
};

// One node of an interface's label tree; its id is its label's id.
class TkvCgeLabelLink : public TkvCgeCustomLabelLink {
public:
  using TkvCgeCustomLabelLink::TkvCgeCustomLabelLink;
  ~TkvCgeLabelLink() override;
  const QString& ParentLabelID() const { return FParentLabelID; }
  QString OldParentLabelID, OldLabelID;
  bool IsPseudo = false;
  bool ShowAll = false;
  TkvCgeLabelLink* ParentLink = nullptr;
  QString Caption;

  TkvCgeLabel* GetParentLabel();
  void SetParentLabel(TkvCgeLabel* label);
  QString GetDisplayName() const override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  bool UsesSource() const override { return true; }
  TkvDBItem* GetReference() const override { return ParentLink; }
  void DoSetReference(TkvDBItem* item) override;
  void WriteFields(TkvDBFields* fields) override;
  void LabelDestroyed(TkvCgeLabel* label) override;

private:
  friend class TkvCgeLabelLinkTable;
  void ReadIDs(const QString& parentID, const QString& labelID);
  TkvCgeLabel* FParentLabel = nullptr;
  QString FParentLabelID;
};

class TkvGraphicFile;

// A file filed under a label; known by its label and file ids.
class TkvCgeFileLabelLink : public TkvCgeCustomLabelLink {
public:
  using TkvCgeCustomLabelLink::TkvCgeCustomLabelLink;
  ~TkvCgeFileLabelLink() override;
  const QString& FileID() const { return FFileID; }
  QString OldFileID, OldLabelID;
  TkvGraphicFile* GetFile();
  void SetFile(TkvGraphicFile* file);
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;

private:
  friend class TkvGraphicFile;
  TkvGraphicFile* FFile = nullptr;
  QString FFileID;
};

class TkvGraphicFile : public TkvCustomGraphicItem {
public:
  explicit TkvGraphicFile(TCollection* collection = nullptr);
  ~TkvGraphicFile() override;
  QString Description;
  // The label to file a new file under once it is stored (not owned).
  TkvCgeLabel* PendingLabel = nullptr;
  // The links that refer to this file (not owned).
  std::vector<TkvCgeFileLabelLink*> Links;

  // The drawing; none: no data.
  QBuffer* Bin() const { return FBin.get(); }
  // Copies the whole source from its start (none frees the data); Bin ends rewound.
  void SetBin(QIODevice* stream);
  // An empty Bin, made when there is none.
  void EnsureBin();
  void SetDescription(const QString& text);
  void DoAssign(TkvDBItem* source) override;
  void LoadFromDataSet(TkvDataSet* dataSet) override;
  // user, address, id (stored files), sort, bin, name, description
  void WriteFields(TkvDBFields* fields) override;

private:
  std::unique_ptr<QBuffer> FBin;
};

// ---------------------------------------------------------------- tables

class TkvCgeInterfaceTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvCgeInterfaceTable(QObject* owner = nullptr);
  TkvGraphicFileTable* FileTable = nullptr;
  TkvCgeInterface* Interface(int index) const { return static_cast<TkvCgeInterface*>(GetItem(index)); }
};

class TkvGraphicFileTable : public TkvTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvGraphicFileTable(QObject* owner = nullptr);
  TkvGraphicFile* File(int index) const { return static_cast<TkvGraphicFile*>(GetItem(index)); }

protected:
  // A new file with a pending label is filed under it right after its insert.
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
};

class TkvCgeInterfaceOwnedTable : public TkvTable {
  Q_OBJECT
public:
  TkvCgeInterfaceOwnedTable(QObject* owner, TkvDBItemClass itemClass);
  TkvCgeInterface* Interface = nullptr;

protected:
  // user, address, then the keys; runs the delete template with them.
  void ExecDelete(TkvQuery* query, const QString& sqlTemplate, const std::function<void(TkvDBFields*)>& keys);
};

class TkvCgeLabelTable : public TkvCgeInterfaceOwnedTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvCgeLabelTable(QObject* owner = nullptr);
  TkvCgeLabel* Label(int index) const { return static_cast<TkvCgeLabel*>(GetItem(index)); }
};

class TkvCgeLabelLinkTable : public TkvCgeInterfaceOwnedTable {
  Q_OBJECT
public:
  static inline const QString ShowAllCaption = QStringLiteral("Показать всё");
  static inline const QString NoLabelCaption = QStringLiteral("Без метки");
  Q_INVOKABLE explicit TkvCgeLabelLinkTable(QObject* owner = nullptr);
  TkvCgeLabelTable* LabelTable = nullptr;
  TkvCgeLabelLink* Link(int index) const { return static_cast<TkvCgeLabelLink*>(GetItem(index)); }

protected:
  // The pseudo nodes (for an editing user), then the stored tree level by level.
  void LoadFromQuery(TkvQuery* query) override;
  // A pseudo node is never written nor deleted.
  void WriteItemToDB(TkvQuery* query, TkvDBItem* item, TkvDBFields* fields) override;
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;

private:
  TkvCgeLabelLink* NewLink(TkvCgeLabelLink* parent);
};

class TkvCgeFileLabelLinkTable : public TkvCgeInterfaceOwnedTable {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TkvCgeFileLabelLinkTable(QObject* owner = nullptr);
  TkvCgeLabelTable* LabelTable = nullptr;
  TkvCgeFileLabelLink* Link(int index) const { return static_cast<TkvCgeFileLabelLink*>(GetItem(index)); }

protected:
  void DeleteFromDB(TkvQuery* query, TkvDBItem* item) override;
};

// ---------------------------------------------------------------- the catalogue

class TkvGraphicCatalog : public QObject {
  Q_OBJECT
public:
  explicit TkvGraphicCatalog(QObject* owner = nullptr);
  ~TkvGraphicCatalog() override;
  bool Loaded() const { return FLoaded; }
  TkvConnection* Connection() const { return FConnection; }
  void SetConnection(TkvConnection* connection);
  TkvCgeInterfaceTable* InterfaceTable() const { return FInterfaceTable.get(); }
  TkvGraphicFileTable* FileTable() const { return FFileTable.get(); }
  // Opens the interfaces, then the files; a failure leaves both closed and not loaded.
  void Load();

private:
  bool FLoaded = false;
  TkvConnection* FConnection = nullptr;
  std::unique_ptr<TkvGraphicFileTable> FFileTable;
  std::unique_ptr<TkvCgeInterfaceTable> FInterfaceTable;
};

// The one catalogue of the run, made on first use as a child of the application object
// and bound to its main connection.
TkvGraphicCatalog* GraphicCatalog();
// Frees the catalogue (tests); the next GraphicCatalog makes a new one.
void FreeGraphicCatalog();

// Files a file under a label (nothing when either is none): a new link, posted, and the
// table reloaded.
void AddFileLabelLink(TkvCgeFileLabelLinkTable* table, TkvCgeLabel* label, TkvGraphicFile* file);
bool FileLabelLinkExists(TkvCgeFileLabelLinkTable* table, TkvCgeLabel* label, TkvGraphicFile* file);
// Whether the file carries any known label in the table.
bool FileHasLabel(TkvCgeFileLabelLinkTable* table, TkvGraphicFile* file);
// Whether hanging the child under the parent would close a cycle in the loaded tree
// (every occurrence of the parent is tried); true for parent = child.
bool LabelLinkCycles(TkvCgeLabelLinkTable* table, TkvCgeLabel* parent, TkvCgeLabel* child);
