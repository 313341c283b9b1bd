#pragma once
// The developer's pool-fire check: a tree of the folders holding industrial-risk
// calculations and, for the one picked, every input and intermediate value of the pool-fire
// formulas per complete-destruction situation of its reservoirs and containers, read
// straight from the server, for comparison with the server's own results.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "models/industrial/kv_indmodeltest.h"

class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class TFr_kv_TableControl;
class TkvCaptionPanel;
class TkvConnection;
class TkvFoldSplitter;
class Tj_fr_sg_control_;
class Tj_fr_tv_control_;

// One entry of the file tree.
struct _T_KV_IA_FILE_ {
  QString id;
  QString id_parent;
  QString name;
  int32_t type = 0;     // 0 folder, 7 industrial-risk calculation
  int32_t parent = -1;  // index of the parent entry, -1 when not listed
  int32_t own_index = 0;
  QTreeWidgetItem* node = nullptr;
};

struct T_kv_ia_files {
  std::vector<_T_KV_IA_FILE_> items;
  int32_t count() const { return static_cast<int32_t>(items.size()); }
};

// The folders holding an industrial-risk calculation at any depth, and those calculations,
// in the server's order. Rows as the view gives them (id, id_parent, name, i_id_file_type).
struct T_kv_ia_file_row {
  QString id, id_parent, name;
  int32_t type = 0;
};
void ia_files_select(const std::vector<T_kv_ia_file_row>& rows, T_kv_ia_files& files);
// Through the legacy database object; an error box and an empty list on a failure.
void ia_files_load(T_kv_ia_files& files);
// The calculation's rows through connection; false (no rows) without exactly one
// calculation-wide acceptable-probability row.
bool ia_load_calc(TkvConnection* connection, const QString& id, _T_KV_IA_CALC_& calc);
// The 44 cell texts of one row.
QStringList ia_row_cells(const _T_KV_IA_CALC_BASE_LVG_& row);
// The 44 column captions.
const QStringList& ia_column_captions();

class TFr_kv_ia_ModelTest : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_ia_ModelTest(QWidget* owner = nullptr);
  ~TFr_kv_ia_ModelTest() override;

  // Rebuilds the tree and opens the calculation of that id, its folders expanded.
  void SelectCalculation(const QString& id);
  void ReloadFileTree();
  void ShowCalculation(const QString& id);

  const _T_KV_IA_CALC_& Calculation() const { return FCalc; }
  const T_kv_ia_files& Files() const { return FFiles; }

  TkvFoldSplitter* Splitter1 = nullptr;
  Tj_fr_tv_control_* j_fr_files_control = nullptr;
  QTreeWidget* tv = nullptr;
  QToolButton* sb_select = nullptr;
  QToolButton* sb_ok = nullptr;
  TkvCaptionPanel* p_calc = nullptr;
  QWidget* p_read = nullptr;
  QTabWidget* pc_ia_main = nullptr;
  TFr_kv_TableControl* sg_liquid__F_pr__u_0__t_fire_0 = nullptr;
  TFr_kv_TableControl* th_liquid__F_pr__u_0__t_fire_a = nullptr;
  Tj_fr_sg_control_* sg_error = nullptr;

  void j_fr_tv_1tvChange();
  void j_fr_sb_control_1sb_selectClick();
  void j_fr_sb_control_1sb_okClick();

private:
  _T_KV_IA_CALC_ FCalc;
  T_kv_ia_files FFiles;

  void BuildLayout();
  const _T_KV_IA_FILE_* SelectedEntry() const;
  void ShowWorkArea(bool calculation);
};
