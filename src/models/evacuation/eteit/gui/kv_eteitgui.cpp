/*
 * Connects the catalogue and the scheme panel to the shell by registering a frame builder,
 * assigning the main form's reload callback and running the scheme's own registration; the builder
 * and the callback do their work only when they are called later.
 */
#include "models/evacuation/eteit/gui/kv_eteitgui.h"

#include "core/kv_application.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitprojections.h"
#include "models/evacuation/eteit/gui/kv_gl_eteitscheme.h"
#include "models/evacuation/eteit/kv_eteitprojections.h"
#include "shell/mainwindow/kv_f_main.h"
#include "shell/plugin/kv_framefactory.h"

void InstallKvEteitUi() {
  TkvFrameFactory::Instance().Register(KvTypicalProjectionsFrameKey, [](QWidget* tab) -> QWidget* {
    auto* view = KvPlaceFrame(tab, new TFr_kv_TypicalPeopleProjectionsTableView(tab));
    view->SetTable(GetTypicalPeopleProjections(false));
    // offline the cache file is all there is
    if (KvApplication()->Online())
      view->OpenTable();
    else
      GetTypicalPeopleProjections(true);
    return view;
  });
  Tf_kv_MainForm::OnReloadTypicalProjections = [] { GetTypicalPeopleProjections(false)->ReloadDefaults(); };
  RegisterEteItSchemeView();
}
