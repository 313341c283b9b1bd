#pragma once
// The button bar above a titled tree; keys typed in the tree reach the bar.

#include <QWidget>

class QTreeWidget;
class Tj_fr_gb_tv_;
class Tj_fr_sb_control_;

class Tj_fr_tv_control_ : public QWidget {
  Q_OBJECT
public:
  explicit Tj_fr_tv_control_(QWidget* parent = nullptr);
  Tj_fr_sb_control_* j_fr_sb_control_1 = nullptr;
  Tj_fr_gb_tv_* j_fr_gb_tv_1 = nullptr;

  QTreeWidget* tree_view() const;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
