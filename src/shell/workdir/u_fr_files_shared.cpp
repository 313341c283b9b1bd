/*
 * Shows files that other users share, as a tree of owners and files, with the selected file's
 * calculation opened read-only beside it. Raraduru_files_shared loads the records, RebuildTree
 * turns them into nodes, and tvChange opens whatever is selected. Types with a legacy pool open
 * there, and other known types open through FCollection; both ways end in ShowControl, which keeps
 * one control in p_calc. RebuildTree blocks the tree's signals, so whoever calls it must call
 * tvChange afterwards. Copying remembers the file here and passes it on to WorkFiles when that is
 * set.
 */
#include "shell/workdir/u_fr_files_shared.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyleOptionGroupBox>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "calc/kv_calccollection.h"
#include "calc/kv_calculation.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "db/kv_clusterlist.h"
#include "db/kv_sqltemplate.h"
#include "models/legacy/gui/u_fr_sb_control.h"
#include "models/legacy/gui/u_fr_tv.h"
#include "models/legacy/gui/u_fr_tv_control.h"
#include "models/legacy/u_j_combustible_substances.h"
#include "models/legacy/u_j_functions.h"
#include "models/legacy/u_j_pg_db.h"
#include "shell/plugin/kv_calckinds.h"
#include "ui/kv_foldsplitter.h"
#include "shell/plugin/kv_framefactory.h"
#include "shell/workdir/u_fr_files.h"
#include "ui/kv_fr_titled.h"
#include "ui/kv_helpcontext.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace u_fr_files_shared_impl {

// The SET commands come ahead of the SELECT in the same string, so they take effect on the
// connection before the view is read. Types 12 and 13 are left out by the filter.
const QString sqlSharedFiles = QStringLiteral(
    "SET var.oper_id_user = '$USER_ID$';SET var.oper_key_ff = 'FF_FILES';     "
    "SELECT id_file, name, id_user_owner, name_user_owner, i_id_file_type, time_change_calc, time_change_report, "
    "time_change_res, can_copy, version, id_cluster_db FROM sh_computing.vw_shared_files_c \t"
    "WHERE i_id_file_type in(0,1,2,3,4,5,6,7,8,9,10,11,14)");
const QString msgNoCluster = QStringLiteral("Не удалось найти описание кластера с id=%1");
const QString SelectFileCaption = QStringLiteral("Выберите файл");
const int TreeDesignWidth = 300;

// The older kinds in the order their pools are freed.
const int LegacyCodes[] = {1, 2, 4, 5, 6};

// Rows of at least 18 pixels, more when the font needs it.
class TRowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The minimum is scaled like the other sizes, and the width from the base class stays, since
    // the header sizes its column to the contents.
    size.setHeight(qMax(size.height(), KvScaled(18, option.widget)));
    return size;
  }
};

TkvLegacyStamps StampsOf(const _RARADURU_FILE_SHARED& record) {
  // data, results, report, sharing list (none here), video
  return {record.changes.Calc, record.changes.Res, record.changes.Report, QString(), record.changes.VideoRes};
}

}  // namespace u_fr_files_shared_impl

// ---- the list -----------------------------------------------------------------------------

QString Raraduru_files_shared::load_sql(const QString& userId) {
  return FillSQLLiterals(u_fr_files_shared_impl::sqlSharedFiles, {{sqlvUserID, userId}});
}

// Drops the records with their node pointers but deletes no tree nodes. RebuildTree and the
// destructor therefore clear the tree first.
void Raraduru_files_shared::clear() {
  items.clear();
  item_count = 0;
}

// Rows are read into a local vector and moved into items only when all are complete, so after a
// failure the list is empty rather than partial. Only a missing cluster leaves a text in error;
// the other failures just return false.
bool Raraduru_files_shared::load() {
  using namespace u_fr_files_shared_impl;
  clear();
  error.clear();
  if (!pg_db) return false;
  // Done once: after the first pass the object has its db and later loads skip this.
  if (combustible_substances && !combustible_substances->db) {
    combustible_substances->db = pg_db;
    combustible_substances->load();
  }
  PGresult* result = pg_db->execute_query(load_sql(id_user));
  if (!result) return false;
  // Frees the result on each way out below, including the return for a missing cluster.
  const auto freeResult = qScopeGuard([result] { PQclear(result); });
  if (PQresultStatus(result) != PGRES_TUPLES_OK) return false;
  const TkvApplication* app = KvApplication();
  const TkvClusterList* clusters = app ? app->Clusters() : nullptr;
  std::vector<_RARADURU_FILE_SHARED> loaded(size_t(PQntuples(result)));
  for (int row = 0; row < int(loaded.size()); ++row) {
    _RARADURU_FILE_SHARED& record = loaded[size_t(row)];
    const auto value = [result, row](const char* field) {
      return Tj_pg_db::get_value(result, QString::fromLatin1(field), row);
    };
    record.id_file = value("id_file");
    record.name = value("name");
    record.id_user_owner = value("id_user_owner");
    record.name_user_owner = value("name_user_owner");
    record.file_type = value("i_id_file_type").toInt();
    // PostgreSQL sends a boolean as the text "t" or "f"; anything else, such as an empty text,
    // means no copying.
    record.can_copy = value("can_copy") == QLatin1String("t");
    record.version = kvInt(value("version"));
    record.changes.Calc = value("time_change_calc");
    record.changes.Res = value("time_change_res");
    // The select has no separate data stamp, so the results stamp serves for both.
    record.changes.Data = record.changes.Res;
    record.changes.Report = value("time_change_report");
    const QString cluster = value("id_cluster_db");
    // No cluster id is a normal case: the record keeps its initial cluster value and is still
    // listed.
    if (cluster.isEmpty()) continue;
    // If there is no cluster list, a record that names a cluster ends the load with the error
    // below.
    record.cluster = clusters ? clusters->Find(cluster.toInt(), false) : nullptr;
    if (!record.cluster) {
      // nothing half loaded: no record may stand without the cluster it is read from
      error = msgNoCluster.arg(cluster.toInt());
      return false;
    }
  }
  items = std::move(loaded);
  // item_count mirrors items.size() and must change together with it, here and in clear.
  item_count = int32_t(items.size());
  return true;
}

// An empty id finds nothing, so callers may pass one unchecked. The comparison is case-sensitive,
// which is why EditorChanged lowers its id first.
int Raraduru_files_shared::index_of_id(const QString& id) const {
  if (id.isEmpty()) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].id_file == id) return int(i);
  return -1;
}

// Owner nodes belong to no record and give -1, which is how the frame tells an owner from a file.
int Raraduru_files_shared::index_of_node(const QTreeWidgetItem* node) const {
  if (!node) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].node == node) return int(i);
  return -1;
}

// ---- the frame ----------------------------------------------------------------------------

Tfr_files_shared_::Tfr_files_shared_(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("fr_files_shared_"));
  setProperty(kv_help_property, HelpContext);
  // The layout comes first because the callbacks set up below end in ShowControl, which needs
  // p_calc.
  BuildLayout();
  TkvApplication* app = KvApplication();
  FCollection = std::make_unique<TkvCalcCollection>();
  if (app) {
    FCollection->SetConnection(app->Connection());
    FCollection->SetCache(app->Cache());
  }
  // The collection reports through this callback, and CalcNotify picks out the destruction of a
  // calculation.
  FCollection->OnNotify = [this](TkvCalculation* c, int code, void*) { CalcNotify(c, code); };
  MakePools();
}

// The order matters. FDestroying first silences tvChange, which clearing the tree could trigger.
// The shown controls are then detached from p_calc, so they are not deleted as its children while
// a pool or calculation still holds them. The pools and the collection go last, while the frame
// can still take their callbacks.
Tfr_files_shared_::~Tfr_files_shared_() {
  FDestroying = true;
  SetCalculation(nullptr);
  ShowControl(nullptr);
  tv->clear();
  list.clear();
  for (TPool& pool : FPools) {
    delete pool.Pool;
    pool.Pool = nullptr;
  }
  // Reset by hand so that notices sent by dying calculations reach a complete object. CurrentCalc
  // is already null, so CalcNotify has nothing left to do.
  FCollection.reset();
}

void Tfr_files_shared_::BuildLayout() {
  using namespace u_fr_files_shared_impl;
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  p_read = new QWidget(this);
  p_read->setObjectName(QStringLiteral("p_read"));
  auto* readLayout = new QHBoxLayout(p_read);
  readLayout->setContentsMargins(0, 0, 0, 0);
  root->addWidget(p_read);

  auto* splitter = new TkvFoldSplitter(Qt::Horizontal, p_read);
  Splitter1 = splitter;
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  readLayout->addWidget(Splitter1);

  j_fr_files_shared_control = new Tj_fr_tv_control_(Splitter1);
  j_fr_files_shared_control->setObjectName(QStringLiteral("j_fr_files_shared_control"));
  // Lets the user drag the tree almost shut, which a larger minimum width would prevent.
  j_fr_files_shared_control->setMinimumWidth(1);
  j_fr_files_shared_control->j_fr_gb_tv_1->gb->setTitle(QStringLiteral("Доступные файлы"));
  Tj_fr_sb_control_* bar = j_fr_files_shared_control->j_fr_sb_control_1;
  // All buttons are hidden first, so only the two named below appear, whatever else the bar
  // offers.
  for (QToolButton* button : bar->buttons()) button->setVisible(false);
  sb_select = bar->sb_select;
  sb_copy = bar->sb_copy;
  sb_select->setVisible(true);
  sb_copy->setVisible(true);
  // Stays disabled until tvChange finds a selected file whose owner allows copying.
  sb_copy->setEnabled(false);
  bar->arrange_buttons();
  // Resizes of the titled tree are handled in eventFilter, which moves the tree below the title.
  j_fr_files_shared_control->j_fr_gb_tv_1->installEventFilter(this);
  tv = j_fr_files_shared_control->tree_view();
  tv->setProperty(kv_help_property, HelpContext);
  tv->setItemDelegate(new TRowDelegate(tv));
  // long names scroll instead of being cut short
  tv->header()->setStretchLastSection(false);
  tv->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  Splitter1->addWidget(j_fr_files_shared_control);

  p_calc = MakeKvCalcPanel(Splitter1);
  auto* calcLayout = static_cast<QVBoxLayout*>(p_calc->layout());
  LabelNotAvailable = new QLabel(kvsKindNotAvailable, p_calc);
  LabelNotAvailable->setObjectName(QStringLiteral("LabelNotAvailable"));
  LabelNotAvailable->setWordWrap(true);
  LabelNotAvailable->setAlignment(Qt::AlignCenter);
  LabelNotAvailable->setAutoFillBackground(true);
  LabelNotAvailable->hide();
  calcLayout->addWidget(LabelNotAvailable);
  Splitter1->addWidget(p_calc);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({KvScaled(TreeDesignWidth, this), KvScaled(700, this)});

  // the selection, which a mouse press changes after the current node and the keys before it
  connect(tv, &QTreeWidget::itemSelectionChanged, this, [this] { RunShowingErrors([this] { tvChange(); }); });
  connect(sb_select, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { sb_selectClick(); }); });
  connect(sb_copy, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { sb_copyClick(); }); });
  // Copies the fold state and the saved width into the frame's fields at each toggle, so they can
  // be read without the splitter.
  splitter->OnToggled = [this, splitter] {
    Collapsed = splitter->Collapsed();
    RememberedWidth = splitter->SavedWidth();
  };
}

bool Tfr_files_shared_::eventFilter(QObject* watched, QEvent* event) {
  if (watched != j_fr_files_shared_control->j_fr_gb_tv_1 || event->type() != QEvent::Resize)
    return QWidget::eventFilter(watched, event);
  // the titled tree places the tree at a fixed offset, over the title at bigger fonts
  Tj_fr_gb_tv_* titled = j_fr_files_shared_control->j_fr_gb_tv_1;
  // Runs the widget's own placement by hand, because returning true below keeps the event from
  // reaching it.
  titled->FrameResize();
  QStyleOptionGroupBox option;
  option.initFrom(titled->gb);
  option.text = titled->gb->title();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  // The style says where the title ends. bottom() is the last pixel row of the label, so one more
  // gives the first free row.
  const int below =
      titled->gb->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, titled->gb).bottom() + 1;
  QRect inner = titled->j_fr_tv_1->geometry();
  if (inner.top() < below) {
    // setTop moves only the upper edge: with a title ending at row 20, a tree starting at 16 moves
    // to 21 and loses 5 pixels of height, while its bottom stays.
    inner.setTop(below);
    titled->j_fr_tv_1->setGeometry(inner);
  }
  return true;
}

void Tfr_files_shared_::MakePools() {
  using namespace u_fr_files_shared_impl;
  for (int code : LegacyCodes) {
    const TkvLegacyCalcKind* kind = FindKvLegacyCalcKind(code);
    // A code without a kind, a maker or a pool is passed over. Pool then returns null for it and
    // tvChange falls back to OpenCalculation.
    if (!kind || !kind->MakePool) continue;
    IkvLegacyCalcPool* pool = kind->MakePool(this);
    if (!pool) continue;
    TkvLegacyCallbacks callbacks;
    callbacks.OnShow = [this](QWidget* control, bool) { ShowControl(control); };
    callbacks.OnSelect = [this](const QString& id) { RunShowingErrors([this, id] { SelectFile(id); }); };
    callbacks.OnDone = [this, code](IkvLegacyCalcFrame* sender) {
      RunShowingErrors([this, code, sender] { EditorChanged(code, sender); });
    };
    pool->SetCallbacks(callbacks);
    // These files belong to other users, so the pool's editors get no right to write.
    pool->SetWriteRight(false);
    FPools.push_back({code, pool});
  }
}

// Null means the type has no legacy editor here, as for 0 or 3, which are not in LegacyCodes.
IkvLegacyCalcPool* Tfr_files_shared_::Pool(int code) const {
  for (const TPool& pool : FPools)
    if (pool.Code == code) return pool.Pool;
  return nullptr;
}

int Tfr_files_shared_::SelectedIndex() const {
  // the selected node, not the current one: a mouse press makes a node current before it
  // selects it
  const QList<QTreeWidgetItem*> selected = tv->selectedItems();
  return selected.size() == 1 ? list.index_of_node(selected.front()) : -1;
}

// Empty both when nothing is selected and when an owner is, so sb_selectClick treats the two
// alike.
QString Tfr_files_shared_::SelectedId() const {
  const int index = SelectedIndex();
  return index < 0 ? QString() : list.items[size_t(index)].id_file;
}

void Tfr_files_shared_::RebuildTree() {
  TkvCursorScope hourGlass;
  // Without the block, clearing and filling would call tvChange halfway through, with nodes and
  // records out of step.
  const QSignalBlocker block(tv);
  // the nodes go before the records they stand for
  tv->clear();
  // After a failed load the list is empty, so the loop below adds nothing and the tree stays
  // blank.
  const bool loaded = list.load();
  TKvData* images = KvData();
  const auto icon = [images](int index) { return images ? images->FileTypeImages.Icon(index) : QIcon(); };
  // by owner id: the view does not promise one owner's files one after another
  QHash<QString, QTreeWidgetItem*> owners;
  for (_RARADURU_FILE_SHARED& record : list.items) {
    // A reference to the hash slot: a new owner id inserts a null pointer, and the assignment
    // below stores the node in the hash itself.
    QTreeWidgetItem*& owner = owners[record.id_user_owner];
    if (!owner) {
      owner = new QTreeWidgetItem(tv, {record.name_user_owner});
      owner->setIcon(0, icon(0));
    }
    record.node = new QTreeWidgetItem(owner, {record.name});
    record.node->setIcon(0, icon(record.file_type));
  }
  // A copied file that is no longer listed is forgotten. This also happens after a failed load,
  // since the list is then empty.
  if (list.index_of_id(CopiedId) < 0) {
    CopiedId.clear();
    CopiedName.clear();
    CopiedType = -1;
  }
  if (!loaded && !list.error.isEmpty()) ShowErrorMessage(list.error);
}

// The rebuilt tree has no selection, so tvChange takes the shown calculation off the panel.
void Tfr_files_shared_::Reload() {
  RebuildTree();
  tvChange();
}

// Reads the list anew before opening, so the file opens with the current stamps. If the id is
// gone, tvChange runs without a selection and empties the panel.
void Tfr_files_shared_::SelectFile(const QString& id) {
  RebuildTree();
  const int index = list.index_of_id(id);
  if (index < 0) {
    tvChange();
    return;
  }
  QTreeWidgetItem* node = list.items[size_t(index)].node;
  for (QTreeWidgetItem* up = node->parent(); up; up = up->parent()) up->setExpanded(true);
  {
    // Keeps the change of selection quiet, so the file is opened once, by the tvChange call at the
    // end.
    const QSignalBlocker block(tv);
    tv->setCurrentItem(node);
  }
  tv->scrollToItem(node);
  tvChange();
}

void Tfr_files_shared_::sb_selectClick() {
  // The id is taken before the reload, because rebuilding deletes the nodes and replaces the
  // records.
  const QString id = SelectedId();
  if (id.isEmpty())
    Reload();
  else
    SelectFile(id);
}

// Reuses a calculation the collection already holds and makes one only for a known kind. Null
// tells tvChange that the type cannot be shown.
TkvCalculation* Tfr_files_shared_::OpenCalculation(const _RARADURU_FILE_SHARED& record) {
  TkvCalculation* calc = FCollection->FindByID(record.id_file);
  if (!calc && FindKvCalcKind(record.file_type)) calc = MakeKvCalculation(record.file_type, FCollection.get());
  if (!calc) return nullptr;
  // someone else's file: read only
  calc->SetIsShared(true);
  calc->SetReadOnly(true);
  OpenKvCalculationOf(calc,
                      {record.id_file, true, record.changes.Calc, record.changes.Res, record.changes.Report, QString(),
                       QString(), record.cluster},
                      KvApplication() ? KvApplication()->Connection() : nullptr);
  return calc;
}

// Brings the panel in line with the selection and is the common end of selecting, refreshing,
// copying and editor changes. At most one of used and calc is set: a legacy pool takes precedence
// over the collection.
void Tfr_files_shared_::tvChange() {
  if (FDestroying) return;
  const int index = SelectedIndex();
  const _RARADURU_FILE_SHARED* record = index < 0 ? nullptr : &list.items[size_t(index)];
  IkvLegacyCalcPool* used = record ? Pool(record->file_type) : nullptr;
  TkvCalculation* calc = nullptr;
  if (used)
    used->open(record->id_file, u_fr_files_shared_impl::StampsOf(*record));
  else if (record)
    calc = OpenCalculation(*record);
  // Detaches the previous calculation even when a pool has just shown its own control.
  // SetCalculation clears the panel only if the old calculation's control is still the shown one.
  SetCalculation(calc);
  for (const TPool& pool : FPools)
    if (pool.Pool != used) pool.Pool->hide_active();
  if (!used && !calc) ShowControl(nullptr);
  // Type 3, for example, gets the label if no kind can open it. Type 0 leaves the panel blank, and
  // so does an owner node.
  LabelNotAvailable->setVisible(record && !used && !calc && record->file_type != 0);
  tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sb_copy->setEnabled(record && record->can_copy);
}

void Tfr_files_shared_::SetCalculation(TkvCalculation* calculation) {
  if (calculation == CurrentCalc) return;
  if (CurrentCalc && CurrentCalc->Control()) {
    if (auto* old = qobject_cast<QWidget*>(CurrentCalc->Control()->GetControl())) {
      // Goes through ShowControl first, so that ShownControl does not keep pointing at a control
      // that has left the panel.
      if (old == ShownControl) ShowControl(nullptr);
      old->hide();
      // The control belongs to its calculation. Without a parent it is not destroyed along with
      // p_calc.
      old->setParent(nullptr);
    }
  }
  CurrentCalc = calculation;
  if (calculation && calculation->Control())
    ShowControl(qobject_cast<QWidget*>(calculation->Control()->GetControl()));
}

void Tfr_files_shared_::ShowControl(QWidget* control) {
  if (control == ShownControl) return;
  QWidget* old = ShownControl;
  // Set before the widgets are touched, so a nested call for the same control returns at once.
  ShownControl = control;
  if (control) {
    control->setParent(p_calc);
    p_calc->layout()->addWidget(control);
    control->show();
  }
  if (old) {
    old->hide();
    old->setParent(nullptr);
  }
  // The empty panel shows a raised border; a control fills it without one.
  p_calc->setFrameShape(control ? QFrame::NoFrame : QFrame::Panel);
  p_calc->setFrameShadow(control ? QFrame::Plain : QFrame::Raised);
}

void Tfr_files_shared_::CalcNotify(TkvCalculation* calculation, int code) {
  // Only destruction matters here. If the current calculation is going, it is let go at once, so
  // CurrentCalc is not left pointing at a deleted object.
  if (code != cnDestroying || !calculation) return;
  if (calculation == CurrentCalc) SetCalculation(nullptr);
}

// Called when a legacy editor is done. Its widget is taken off the panel, then the file is either
// reopened from the list as it stands or, if the list may be out of date, looked up again through
// SelectFile.
void Tfr_files_shared_::EditorChanged(int code, IkvLegacyCalcFrame* sender) {
  if (!sender) return;
  if (QWidget* widget = sender->Widget()) {
    if (widget == ShownControl) ShowControl(nullptr);
    widget->setParent(nullptr);
  }
  const QString id = sender->CalculationId().toLower();
  const int index = list.index_of_id(id);
  // A file still counts as current if it is listed, has this pool's type and did not change on the
  // server. An editor of pool 4 whose file is now listed as type 5 leads to a reload.
  const bool current = index >= 0 && list.items[size_t(index)].file_type == code && !sender->ChangedOnServer();
  if (!current && !id.isEmpty())
    SelectFile(id);
  else
    tvChange();
}

void Tfr_files_shared_::sb_copyClick() {
  const int index = SelectedIndex();
  if (index < 0) return;
  // Taken as a copy, so the values passed to WorkFiles below do not depend on the list after
  // tvChange has run.
  const _RARADURU_FILE_SHARED record = list.items[size_t(index)];
  if (!record.can_copy) return;
  CopiedId = record.id_file;
  CopiedName = record.name;
  CopiedType = record.file_type;
  tvChange();
  if (!WorkFiles) return;
  WorkFiles->PendingId = record.id_file;
  WorkFiles->PendingName = record.name;
  WorkFiles->PendingType = record.file_type;
  // Marks the pending file as a copy and not a move, since the source belongs to someone else.
  WorkFiles->PendingCut = false;
  // An empty text stands for a record without a cluster.
  WorkFiles->PendingCluster = record.cluster ? QString::number(record.cluster->ID) : QString();
  WorkFiles->UpdateConnectionState();
}

// The cast holds because BuildLayout creates Splitter1 as a TkvFoldSplitter.
void Tfr_files_shared_::i_Splitter1Click() { static_cast<TkvFoldSplitter*>(Splitter1)->Toggle(); }

void RegisterKvFilesSharedFrame(std::function<void(Tfr_files_shared_* frame)> prepare) {
  // The maker runs later, so prepare is captured by value. It may be empty; otherwise it gets the
  // frame once it is in the layout. The maker does not load the list itself.
  TkvFrameFactory::Instance().Register(Tfr_files_shared_::FrameKey, [prepare](QWidget* tab) -> QWidget* {
    auto* layout = tab->layout() ? tab->layout() : new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new Tfr_files_shared_(tab);
    layout->addWidget(frame);
    if (prepare) prepare(frame);
    return frame;
  });
}
