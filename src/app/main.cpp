// The program's entry point: the shared forms in their order, the event loop, and the
// teardown in the reverse order of creation.

#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "app/services/kv_appservices.h"
#include "app/startup/kv_appstartup.h"
#include "calc/kv_calculation.h"
#include "core/gui/kv_appgui.h"
#include "core/gui/kv_data.h"
#include "core/kv_application.h"
#include "db/kv_connection.h"
#include "db/kv_computerinfowriter.h"
#include "db/kv_logthread.h"
#include "docs/kv_docs.h"
#include "docs/kv_pdfpicture.h"
#include "expert/gui/kv_expertgui.h"
#include "models/evacuation/editor/kv_eteiteditor.h"
#include "models/evacuation/eteit/gui/kv_eteitgui.h"
#include "models/evacuation/rescue/gui/kv_fr_etsmodeledit.h"
#include "models/field/ui/kv_fieldkinds.h"
#include "models/industrial/gui/kv_industrialgui.h"
#include "graphics/engine/gui/kv_colorpropertyitem.h"
#include "graphics/objects/gui/kv_fr_graphiccatalogview.h"
#include "graphics/objects/gui/kv_oglscenewidget.h"
#include "graphics/objects/kv_graphicsstartup.h"
#include "graphics/objects/kv_standardobjects.h"
#include "graphics/objects/opengl/kv_bitmappicture.h"
#include "models/common/gui/kv_modeldialogs.h"
#include "models/common/kv_modelloader.h"
#include "models/integral/gui/u_f_int_model_embrasure.h"
#include "models/integral/gui/u_gl_int_model.h"
#include "models/integral/gui/u_rudoded_mem_int_model.h"
#include "models/legacy/gui/u_f_combustible_substance.h"
#include "models/legacy/gui/u_f_combustible_substances.h"
#include "models/legacy/gui/u_f_export_sg.h"
#include "models/legacy/gui/u_f_input_query_cb.h"
#include "models/legacy/gui/u_f_range_select.h"
#include "platform/sysutils.h"
#include "shell/workdir/kv_f_fileexplorerdialog.h"
#include "shell/mainwindow/kv_f_main.h"
#include "ui/kv_focus.h"
#include "shell/workdir/kv_f_sharedlist.h"
#include "shell/plugin/kv_framefactory.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_f_inputquery.h"
#include "ui/kv_f_load.h"
#include "models/zone/gui/kv_zonmodeldialogs.h"
#include "models/zone/gui/kv_zonmodelkind.h"
#include "models/zone/gui/u_gl_zon_model.h"
#include "models/room/gui/u_fr_6m_model_report.h"
#include "models/room/gui/u_rudoded_mem_6m_model.h"
#include "models/network/gui/u_rudoded_mem_net_model.h"
#include "models/network/gui/u_f_net_model_plot.h"
#include "models/network/gui/u_fr_net_model_childrens.h"
#include "models/network/gui/u_gl_net_model.h"

namespace {

// Objects the entry point made, freed last-created first whatever Qt's parent order
// would be; the application object goes between the later forms and the main window.
class TkvStartupObjects {
public:
  ~TkvStartupObjects() { Free(); }
  template <class T>
  T* Add(T* object) {
    FObjects.emplace_back(object);
    return object;
  }
  void Free() {
    while (FObjects.size() > FMainIndex + 1) FObjects.pop_back();
    FreeKvApplication();
    while (!FObjects.empty()) FObjects.pop_back();
  }
  void MarkMainForm() { FMainIndex = FObjects.size() - 1; }

private:
  std::vector<std::unique_ptr<QObject>> FObjects;
  size_t FMainIndex = 0;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("vuveduv-aduzod %s\n", KV_VERSION_TEXT);
      return 0;
    }
  }
  // every drawing context shares its resources with the one global context
  KvEnableSharedGLContexts();
  TkvQApplication app(argc, argv);
  TkvQApplication::setApplicationName(QStringLiteral("vuveduv-aduzod"));
  TkvQApplication::setApplicationDisplayName(QStringLiteral("Vuveduv Aduzod"));
  TkvQApplication::setApplicationVersion(QStringLiteral(KV_VERSION_TEXT));
  // Qt's Russian texts, questions of the lower layers, the error dialog for escaped
  // exceptions; the error list's "go to control" uses the forms' own
  InstallKvApplicationUi(app);
  InstallKvFocusControl();
  InstallKvDocumentOutput();
  // the rows of the property grid, registered by the main window's first show
  KvGraphicsHooks().PropertyEditors = RegisterKvPropertyGridRows;
  // the standard drawing classes with the class factory, before any drawing loads
  KvGraphicsHooks().StandardObjects = KvgRegisterStandardObjects;
  // the pictures images on drawings make: raster through textures, PDF pages rendered
  KvRegisterBitmapPicture();
  KvRegisterPDFPicture();
  // OpenGL scenes show in an OpenGL child of their windows; the main window's first show
  // installs the OpenGL font manager
  KvInstallOGLGraphics();
  // "Сохранить как..." and the local paste choose their folder in the file explorer
  InstallKvFileExplorerChooser();
  SetCalcErrorPresenter(ShowErrorListCaption);
  TkvWidgetScreen screen;
  TkvProgramServices services;
  SetKvApplicationServiceFactory(&services);
  InstallKvLogSender();
  // the older models' kinds, before the working directory makes their editors and pools
  RegisterIntModelKind();
  RegisterZonModelKind();
  // their OpenGL scheme views, which the editor frames make through the scheme view factory
  RegisterIntModelSchemeView();
  RegisterZonModelSchemeView();
  RegisterNetModelSchemeView();
  RegisterNetMsModelSchemeView();
  RegisterRoomModelKind();
  RegisterNetModelKind();
  RegisterNetMsModelKind();
  // the main menu's catalogue item: the browser on its tab
  TkvFrameFactory::Instance().Register(KvFrameKey::GraphicCatalog, &MakeGraphicCatalogPage);
  // the expert-system kinds and the answer editors of their question view
  InstallKvExpertSystemUi();
  // the field and FDS kinds with their editors, for the working directory and the explorers
  InstallKvFieldModelUi();
  // the industrial-risk kind, its site plan and its two catalogue frames
  InstallKvIndustrialRiskUi();
  // the individual-flow model's typical projections catalogue and its "--mu" reload
  InstallKvEteitUi();
  // the individual-flow kind with its editor, for the working directory and the explorers
  InstallKvEteItModelUi();
  // the rescue model's editors, which the plot map asks the model for
  InstallKvEtsEditors();

  RunKvStartup(app, [&] {
    TkvStartupObjects objects;
    objects.Add(new TKvData());
    Tf_kv_MainForm* mainForm = objects.Add(new Tf_kv_MainForm());
    objects.MarkMainForm();
    KvApplication()->SetScreen(&screen);
    objects.Add(new Tj_f_load());
    objects.Add(new Tf_input_query());
    objects.Add(new Tf_input_query_cb());
    objects.Add(new Tf_shared_list());
    objects.Add(new Tf_range_select());
    objects.Add(new Tf_export_sg());
    objects.Add(new Tf_combustible_substances());
    objects.Add(new Tf_combustible_substance());
    objects.Add(new Tf_6m_model_report());
    // the network editors' segment dialog, and each network model's inflowing-segment dialogs
    objects.Add(new Tf_net_model_plot());
    objects.Add(new Tf_net_model_childrens());
    objects.Add(new Tf_net_ms_model_childrens());
    objects.Add(new Tf_net_model_childrens_list());
    objects.Add(new Tf_net_ms_model_childrens_list());
    // the older models' shared dialogs, filled as they come
    objects.Add(new TkvModelDialogs());
    MakeIntModelDialogs();
    MakeZonModelDialogs();

    // Lets scripted runs close the program after a set time, open dialogs included; it
    // repeats, since closing the login or the offline notice does not yet close the window.
    const int exitAfter = qEnvironmentVariableIntValue("KV_EXIT_AFTER_MS");
    if (exitAfter > 0) {
      auto* exitTimer = new QTimer(mainForm);
      QObject::connect(exitTimer, &QTimer::timeout, [] { TkvQApplication::closeAllWindows(); });
      exitTimer->start(exitAfter);
    }
    // From the last window's close on, a calculation still loading stops quietly: no box
    // keeps the ended program alive, and nothing reaches for a server whose settings go next.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, [] { kv_model_loads_end(); });
    // the first show logs in; a start without a user leaves the window hidden
    mainForm->show();
    if (mainForm->isVisible()) TkvQApplication::exec();
    kv_model_loads_end();
    // A statistics report still on its way must not outlive the connection.
    TkvComputerInfoWriter::WaitForWriters(5000);
    // the login's key binds nothing once the program has ended
    if (TkvApplication* kv = KvApplicationIfExists(); kv && kv->Connection()) kv->Connection()->EndSession();
  });
  return 0;
}
