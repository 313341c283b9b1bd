#pragma once
// The files kept with a partner contract: the row, its table (one contract's files), the
// list with add, edit, delete and download, and the row editor.

#include <QByteArray>
#include <QString>

#include "db/kv_dbitem.h"
#include "db/kv_tabletyped.h"
#include "platform/sysutils.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedititem.h"

class QFileDialog;
class QPushButton;
class TFr_kv_Edit;
class TFr_kv_MemoEdit;

class TkvPartnerFile : public TkvDBItem {
public:
  using TkvDBItem::TkvDBItem;
  QString Name;
  QString Description;
  TDateTime Created = 0;
  // New bytes that the next write sends.
  bool DataReplaced = false;

  QString GetName() const override { return Name; }
  void SetName(const QString& name) override;
  void ReadFields(TkvDataSet* dataSet) override;
  void WriteFields(TkvDBFields* fields) override;

  bool HasData() const { return FHasData; }
  const QByteArray& Data() const { return FData; }
  // Only when the row has the column "bin".
  void ReadData(TkvDataSet* dataSet);
  // The bytes from the server, once per load of the table; nothing for a new file.
  void LoadData();
  // Raises when the disk file cannot be read.
  void LoadFromFile(const QString& path);

private:
  QByteArray FData;
  bool FHasData = false;
};

class TkvPartnerFileTable : public TkvTableTyped<TkvPartnerFile> {
public:
  explicit TkvPartnerFileTable(const QString& contractId, QObject* owner = nullptr);
  const QString& ContractId() const { return FContractId; }

private:
  QString FContractId;
};

class TFr_kv_PartnerBinaryTableView : public TFr_kv_DataBaseTableView {
  Q_OBJECT
public:
  explicit TFr_kv_PartnerBinaryTableView(QWidget* parent = nullptr);

  TkvToolButton* BtnDownloadFile = nullptr;
  TkvAction* ActDownloadFile = nullptr;

  void AddFileItem(TkvDBItem* item, bool& cancel);
  void LoadItemData(TkvDBItem* item, TGridItemStrings* cells) override;
  void ActDownloadFileUpdate(TkvAction* sender);
  void ActDownloadFileExecute(TkvAction* sender);
};

class TFr_kv_PartnerBinaryEdit : public TFr_kv_DataBaseItemEdit {
  Q_OBJECT
public:
  Q_INVOKABLE explicit TFr_kv_PartnerBinaryEdit(QWidget* parent = nullptr);

  TFr_kv_Edit* EditName = nullptr;
  TFr_kv_MemoEdit* Description = nullptr;
  QPushButton* BtnOpenBin = nullptr;

  void LoadFromItem() override;
  bool SaveToItem() override;
  void ReadOnlyChanged() override;
  void BtnOpenBinClick();
};

// The program's file dialogs for these files (not the desktop's, so that they answer
// like any other window); an empty text when cancelled.
QString AskPartnerFileToOpen(QWidget* parent);
QString AskPartnerFileToSave(QWidget* parent, const QString& folder, const QString& name);
