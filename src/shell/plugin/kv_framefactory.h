#pragma once
// The frames the main menu opens, made by key: a menu row's class name or feature key, or a
// key of our own for the fixed items ("#about" and the like). The shell names no frame
// class of the subsystems that register their own; a key without a maker gets a plain
// placeholder page.

#include <QString>

#include <functional>
#include <map>

class QWidget;

// Makes the frame in tab (as its child, laid out to fill it) and runs its preparation.
using TkvFrameMaker = std::function<QWidget*(QWidget* tab)>;

class TkvFrameFactory {
public:
  static TkvFrameFactory& Instance();

  // Replaces any maker of the key (exact key).
  void Register(const QString& key, TkvFrameMaker maker);
  void Unregister(const QString& key);
  bool Has(const QString& key) const;
  // The key's frame in tab; without a maker a placeholder page named after caption.
  QWidget* Make(const QString& key, QWidget* tab, const QString& caption) const;
  // A page saying the frame is not available in this build (object name "kvPlaceholder").
  static QWidget* MakePlaceholder(QWidget* tab, const QString& caption);
  static bool IsPlaceholder(const QWidget* frame);

private:
  TkvFrameFactory();
  std::map<QString, TkvFrameMaker> FMakers;
};

// Lays the frame out to fill its tab; returns the frame.
QWidget* KvPlaceInTab(QWidget* tab, QWidget* frame);
template <class T>
T* KvPlaceFrame(QWidget* tab, T* frame) {
  KvPlaceInTab(tab, frame);
  return frame;
}

// Keys of the fixed items (ours; no server row carries them).
namespace KvFrameKey {
inline const QString About = QStringLiteral("#about");
inline const QString Messenger = QStringLiteral("#messenger");
inline const QString ExpertSystem = QStringLiteral("#expert_system");
inline const QString KnowledgeBaseLabels = QStringLiteral("#kb_labels");
inline const QString ReportParts = QStringLiteral("#report_parts");
inline const QString FsrStructure = QStringLiteral("#fsr_structure");
inline const QString GraphicCatalog = QStringLiteral("#graphic_catalog");
inline const QString PartnerView = QStringLiteral("#partner_view");
inline const QString PartnersAdmin = QStringLiteral("#partners_admin");
inline const QString AdminUsers = QStringLiteral("#admin_users");
inline const QString UserInfo = QStringLiteral("#user_info");
inline const QString UserOptions = QStringLiteral("#user_options");
inline const QString MobilityGroups = QStringLiteral("#mobility_groups");
inline const QString Queries = QStringLiteral("#queries");
inline const QString PolModelTest = QStringLiteral("#pol_model_test");
inline const QString EteItModelTest = QStringLiteral("#ete_it_model_test");
inline const QString IaModelTest = QStringLiteral("#ia_model_test");
}  // namespace KvFrameKey
