/*
 * Maps text keys to functions that build a frame inside a tab. The constructor registers the
 * built-in frames, and other code can add, replace or remove makers through the shared instance.
 * Make looks the key up and hands the tab to the maker, or puts a centred label there when nothing
 * can be built; IsPlaceholder tells that label from a real frame.
 */
#include "shell/kv_framefactory.h"

#include <QLabel>
#include <QVBoxLayout>

#include "admin/kv_fr_messenger.h"
#include "calc/gui/kv_fr_combustiblesubstancetableview.h"
#include "calc/gui/kv_fr_mobilitygrouptableview.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_application.h"
#include "ui/kv_fr_useroptions.h"

namespace kv_framefactory_impl {

const char* const PlaceholderName = "kvPlaceholder";

// The frame fills its tab.
template <class T>
T* Place(QWidget* tab, T* frame) {
  // A tab without a layout gets one with no margins; a second frame placed in the same tab reuses
  // it and lands below the first.
  auto* layout = qobject_cast<QVBoxLayout*>(tab->layout());
  if (!layout) {
    layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(frame);
  return frame;
}

}  // namespace kv_framefactory_impl

using namespace kv_framefactory_impl;

TkvFrameFactory& TkvFrameFactory::Instance() {
  // Built on the first call, so code that registers during start-up already finds the
  // constructor's makers in place.
  static TkvFrameFactory factory;
  return factory;
}

// The frames of the layers below the shell; other subsystems register theirs.
TkvFrameFactory::TkvFrameFactory() {
  Register(QStringLiteral("Tfr_combustible_substances_"), [](QWidget* tab) -> QWidget* {
    auto* view = Place(tab, new TFr_kv_CombustibleSubstanceTableView(tab));
    // The wait cursor lasts until the lambda returns, covering the loading of the table.
    TkvCursorScope wait;
    view->SetTable(GetCombustibleSubstances(true));
    return view;
  });
  Register(KvFrameKey::MobilityGroups, [](QWidget* tab) -> QWidget* {
    auto* view = Place(tab, new TFr_kv_MobilityGroupTableView(tab));
    // The view is given its table before OpenTable is called on it.
    view->SetTable(GetMobilityGroups(true));
    view->OpenTable();
    return view;
  });
  Register(KvFrameKey::UserOptions, [](QWidget* tab) -> QWidget* {
    auto* frame = Place(tab, new TFr_kv_UserOptions(tab));
    frame->SetOptionTable(KvApplication()->UserOptions());
    frame->LoadTree();
    return frame;
  });
  Register(KvFrameKey::Messenger, [](QWidget* tab) -> QWidget* { return Place(tab, new TFr_kv_Messenger(tab)); });
}

// Registering a key again replaces its earlier maker.
void TkvFrameFactory::Register(const QString& key, TkvFrameMaker maker) { FMakers[key] = std::move(maker); }

void TkvFrameFactory::Unregister(const QString& key) { FMakers.erase(key); }

bool TkvFrameFactory::Has(const QString& key) const { return FMakers.count(key) != 0; }

QWidget* TkvFrameFactory::Make(const QString& key, QWidget* tab, const QString& caption) const {
  const auto found = FMakers.find(key);
  // A key registered with an empty maker also ends here, although Has reports true for it.
  if (found == FMakers.end() || !found->second) return MakePlaceholder(tab, caption);
  return found->second(tab);
}

QWidget* TkvFrameFactory::MakePlaceholder(QWidget* tab, const QString& caption) {
  auto* label = new QLabel(QStringLiteral("«") + caption + QStringLiteral("»: раздел пока недоступен"), tab);
  // This object name is the mark IsPlaceholder checks, so a real frame must not use it.
  label->setObjectName(QString::fromLatin1(PlaceholderName));
  label->setAlignment(Qt::AlignCenter);
  return Place(tab, label);
}

bool TkvFrameFactory::IsPlaceholder(const QWidget* frame) {
  return frame && frame->objectName() == QLatin1String(PlaceholderName);
}
