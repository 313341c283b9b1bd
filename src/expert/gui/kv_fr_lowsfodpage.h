#pragma once
// The legislation library: the label tree on the left, the documents of the chosen
// label on the right.

#include <QString>
#include <QWidget>

class QModelIndex;
class QStandardItemModel;
class QSplitter;
class TFr_kv_LowSfodListView;
class TFr_kv_TreeControl;

class TFr_kv_LowSfod : public QWidget {
  Q_OBJECT
public:
  explicit TFr_kv_LowSfod(QWidget* parent = nullptr);

  TFr_kv_TreeControl* LowSfodTree = nullptr;
  QSplitter* Splitter = nullptr;
  TFr_kv_LowSfodListView* LowSfodList = nullptr;

  // Fills the label tree from the server (once, by the opener).
  void LoadTree();
  void LowSfodTreeChange(const QModelIndex& node);
  // The label id a node stands for.
  static QString NodeLabelId(const QModelIndex& node);

private:
  QStandardItemModel* FModel = nullptr;
};

// The maker of "FF_LOW_SFOD": the page filling its tab, its tree loaded once.
QWidget* MakeLowSfodPage(QWidget* tab);
