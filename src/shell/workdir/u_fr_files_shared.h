#pragma once
// The files other users shared with the current user: their owners and, under each, the
// shared files on the left; the selected file in read mode on the right. A file its owner
// lets copy is handed over to the working directory for a later paste.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/kv_nullable.h"
#include "db/kv_dbfiletable.h"

class QLabel;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class IkvLegacyCalcFrame;
class IkvLegacyCalcPool;
class Tfr_files_;
class Tj_fr_tv_control_;
class TkvCalcCollection;
class TkvCalculation;
class TkvCaptionPanel;
struct TkvDBCluster;

struct _RARADURU_FILE_SHARED {
  QString id_file;
  QString id_user_owner;
  QString name;
  QString name_user_owner;
  int file_type = -1;
  bool can_copy = false;
  kvInt version;
  QTreeWidgetItem* node = nullptr;
  const TkvDBCluster* cluster = nullptr;
  TFileChanges changes;
};

class Raraduru_files_shared {
public:
  // Replaces the records by the server's list. All or nothing: a failed query or a cluster
  // the application does not know leaves no record; the latter's message is in error.
  bool load();
  void clear();
  // -1 for an empty id or none.
  int index_of_id(const QString& id) const;
  // -1 for no node or none.
  int index_of_node(const QTreeWidgetItem* node) const;

  std::vector<_RARADURU_FILE_SHARED> items;
  int32_t item_count = 0;
  // Why the last load failed when the legacy database object did not report it itself.
  QString error;

  // The statement of load for the user id given, every value a literal.
  static QString load_sql(const QString& userId);
};

class Tfr_files_shared_ : public QWidget {
  Q_OBJECT
  // The main window keeps the selection in the tabs file.
  Q_PROPERTY(QString SelectedId READ SelectedId)
public:
  explicit Tfr_files_shared_(QWidget* parent = nullptr);
  ~Tfr_files_shared_() override;

  static constexpr int HelpContext = 1016;
  static inline const QString FrameKey = QStringLiteral("Tfr_files_shared_");

  // ---- layout ----
  QWidget* p_read = nullptr;
  Tj_fr_tv_control_* j_fr_files_shared_control = nullptr;
  QTreeWidget* tv = nullptr;
  QToolButton* sb_select = nullptr;
  QToolButton* sb_copy = nullptr;
  QSplitter* Splitter1 = nullptr;
  TkvCaptionPanel* p_calc = nullptr;
  // Shown in p_calc for a file of a kind this build cannot open.
  QLabel* LabelNotAvailable = nullptr;

  // ---- state ----
  Raraduru_files_shared list;
  TkvCalculation* CurrentCalc = nullptr;
  QWidget* ShownControl = nullptr;
  // The last file copied here; empty, empty, -1 when none.
  QString CopiedId, CopiedName;
  int CopiedType = -1;
  // Set by the main window; the working directory receives copied files for pasting.
  QPointer<Tfr_files_> WorkFiles;
  QPointer<QWidget> MainForm;
  bool Collapsed = false;
  int RememberedWidth = 0;

  TkvCalcCollection* Collection() const { return FCollection.get(); }
  // Null when the kind has no registered pool.
  IkvLegacyCalcPool* Pool(int code) const;
  QString SelectedId() const;
  // The record of the selected file node; -1 for none or an owner node.
  int SelectedIndex() const;

  void SelectFile(const QString& id);
  void Reload();
  void ShowControl(QWidget* control);
  void SetCalculation(TkvCalculation* calculation);
  void EditorChanged(int code, IkvLegacyCalcFrame* sender);

  // ---- events ----
  void tvChange();
  void sb_selectClick();
  void sb_copyClick();
  void i_Splitter1Click();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildLayout();
  void MakePools();
  // Load and tree without running tvChange.
  void RebuildTree();
  void CalcNotify(TkvCalculation* calculation, int code);
  TkvCalculation* OpenCalculation(const _RARADURU_FILE_SHARED& record);

  std::unique_ptr<TkvCalcCollection> FCollection;
  struct TPool {
    int Code = -1;
    IkvLegacyCalcPool* Pool = nullptr;
  };
  std::vector<TPool> FPools;
  bool FDestroying = false;
};

// Registers the maker of the frame under its key ("Tfr_files_shared_"); the main window's
// prepare sets MainForm and WorkFiles and calls SelectFile with the id the tabs file kept.
void RegisterKvFilesSharedFrame(std::function<void(Tfr_files_shared_* frame)> prepare);
