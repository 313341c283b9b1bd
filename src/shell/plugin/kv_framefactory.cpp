/*
 * Maps string keys to functions that build the page for a tab. The constructor of the single
 * instance registers a first set of pages, and Register adds to it or replaces entries. Make looks
 * up the key and runs its maker on the tab, or puts a centred label there when it finds none. The
 * makers place a page in the tab before they load its data, so a page whose loading error was
 * caught and shown is still there and is still returned.
 */
#include "shell/plugin/kv_framefactory.h"

#include <QLabel>
#include <QVBoxLayout>

#include "admin/kv_fr_adminemail.h"
#include "admin/kv_fr_adminuser.h"
#include "admin/kv_fr_eteitmodeltest.h"
#include "admin/kv_fr_messenger.h"
#include "admin/kv_fr_partnersadmin.h"
#include "admin/kv_fr_partnerview.h"
#include "admin/kv_fr_polmodeltest.h"
#include "admin/kv_fr_queries.h"
#include "calc/gui/kv_fr_combustiblesubstancetableview.h"
#include "calc/gui/kv_fr_mobilitygrouptableview.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_application.h"
#include "ui/kv_fr_useroptions.h"
#include "ui/kv_msgbox.h"

namespace kv_framefactory_impl {

// The object name is the sole mark of a placeholder: MakePlaceholder sets it and IsPlaceholder
// compares it, so no real page may carry this name.
const char* const PlaceholderName = "kvPlaceholder";

}  // namespace kv_framefactory_impl

using namespace kv_framefactory_impl;

// Reuses the tab's vertical layout, so a second frame lands below the first. A tab should come
// with that kind of layout or none, because a Qt widget holds only one.
QWidget* KvPlaceInTab(QWidget* tab, QWidget* frame) {
  auto* layout = qobject_cast<QVBoxLayout*>(tab->layout());
  if (!layout) {
    layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  layout->addWidget(frame);
  return frame;
}

TkvFrameFactory& TkvFrameFactory::Instance() {
  // Built on the first call, so the constructor's entries are in place before a caller can
  // register its own, and a later Register with the same key wins.
  static TkvFrameFactory factory;
  return factory;
}

// The frames of the layers below the shell; other subsystems register theirs.
TkvFrameFactory::TkvFrameFactory() {
  Register(QStringLiteral("Tfr_combustible_substances_"), [](QWidget* tab) -> QWidget* {
    auto* view = KvPlaceFrame(tab, new TFr_kv_CombustibleSubstanceTableView(tab));
    // Lives until the maker returns and so spans both fetching the table and binding it.
    TkvCursorScope wait;
    view->SetTable(GetCombustibleSubstances(true));
    return view;
  });
  Register(KvFrameKey::MobilityGroups, [](QWidget* tab) -> QWidget* {
    auto* view = KvPlaceFrame(tab, new TFr_kv_MobilityGroupTableView(tab));
    view->SetTable(GetMobilityGroups(true));
    // The table is bound first, as OpenTable takes no argument and works on what the view holds.
    // The options page below likewise gets its option table before LoadTree.
    view->OpenTable();
    return view;
  });
  Register(KvFrameKey::UserOptions, [](QWidget* tab) -> QWidget* {
    auto* frame = KvPlaceFrame(tab, new TFr_kv_UserOptions(tab));
    frame->SetOptionTable(KvApplication()->UserOptions());
    frame->LoadTree();
    return frame;
  });
  Register(KvFrameKey::Messenger, [](QWidget* tab) -> QWidget* { return KvPlaceFrame(tab, new TFr_kv_Messenger(tab)); });
  Register(KvFrameKey::Queries, [](QWidget* tab) -> QWidget* {
    auto* frame = KvPlaceFrame(tab, new TFr_kv_queries(tab));
    RunShowingErrors([frame] { frame->Init(); });
    return frame;
  });
  // the administrator's pages stay in their tab when loading fails: the error is shown
  Register(QStringLiteral("FF_ADMIN_EMAIL"), [](QWidget* tab) -> QWidget* {
    auto* page = KvPlaceFrame(tab, new TFr_kv_AdminEmailPage(tab));
    RunShowingErrors([page] { page->Init(); });
    return page;
  });
  Register(KvFrameKey::AdminUsers, [](QWidget* tab) -> QWidget* {
    auto* page = KvPlaceFrame(tab, new TFr_kv_AdminUser(tab));
    RunShowingErrors([page] { page->LoadUsers(); });
    return page;
  });
  Register(KvFrameKey::EteItModelTest, [](QWidget* tab) -> QWidget* {
    auto* viewer = KvPlaceFrame(tab, new Tfr_ete_it_model_test_(tab));
    RunShowingErrors([viewer] { viewer->LoadPlots(); });
    return viewer;
  });
  Register(KvFrameKey::PolModelTest, [](QWidget* tab) -> QWidget* {
    auto* viewer = KvPlaceFrame(tab, new Tfr_pol_model_test_(tab));
    RunShowingErrors([viewer] { viewer->LoadLists(); });
    return viewer;
  });
  Register(KvFrameKey::PartnerView, [](QWidget* tab) -> QWidget* {
    auto* view = KvPlaceFrame(tab, new TFr_kv_PartnerView(tab));
    // a server error leaves the tab in place with the message shown
    RunShowingErrors([view] { view->Activate(); });
    return view;
  });
  Register(KvFrameKey::PartnersAdmin, [](QWidget* tab) -> QWidget* {
    auto* panel = KvPlaceFrame(tab, new TFr_kv_PartnersAdminPanel(tab));
    RunShowingErrors([panel] { panel->Activate(); });
    return panel;
  });
}

// A key that is already present gets the new maker; the old one is dropped without notice.
void TkvFrameFactory::Register(const QString& key, TkvFrameMaker maker) { FMakers[key] = std::move(maker); }

// Erasing an unknown key does nothing. After a removal, Make answers that key with the
// placeholder.
void TkvFrameFactory::Unregister(const QString& key) { FMakers.erase(key); }

// Tells only whether the key is present: a key registered with an empty maker counts here, yet
// Make still gives a placeholder for it.
bool TkvFrameFactory::Has(const QString& key) const { return FMakers.count(key) != 0; }

QWidget* TkvFrameFactory::Make(const QString& key, QWidget* tab, const QString& caption) const {
  const auto found = FMakers.find(key);
  // find is used because operator[] would insert an entry for an unknown key. An empty maker is
  // treated like a missing one, so it is never called.
  if (found == FMakers.end() || !found->second) return MakePlaceholder(tab, caption);
  return found->second(tab);
}

QWidget* TkvFrameFactory::MakePlaceholder(QWidget* tab, const QString& caption) {
  // The tab is the label's parent, so Qt deletes the label together with the tab.
  auto* label = new QLabel(QStringLiteral("«") + caption + QStringLiteral("»: раздел пока недоступен"), tab);
  label->setObjectName(QString::fromLatin1(PlaceholderName));
  label->setAlignment(Qt::AlignCenter);
  return KvPlaceFrame(tab, label);
}

bool TkvFrameFactory::IsPlaceholder(const QWidget* frame) {
  // A null frame is no placeholder, so callers may pass a page pointer that was never set.
  return frame && frame->objectName() == QLatin1String(PlaceholderName);
}
