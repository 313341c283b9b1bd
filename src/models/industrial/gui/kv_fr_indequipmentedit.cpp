/*
 * Builds the tabbed form that edits one equipment object of the industrial plan and moves its data
 * in and out. LoadFromObject copies the substances, the secondary parameters and the situations
 * into members of the editor, the frames and grids work on these copies, and SaveToObject writes
 * them back; the primary parameters frame is bound to the object's own parameters instead. The
 * substance kind steers the rest: SetSubstanceKind rebuilds the substance frames, retargets the
 * parameter frames, moves the tabs and refilters the classifier. Handlers of the controls leave
 * data alone while FFilling is set, so programmatic filling belongs inside Filling. A load has to
 * come before a save, because the save relies on the object checked and the frames built there.
 */
#include "models/industrial/gui/kv_fr_indequipmentedit.h"

#include "core/kv_application.h"
#include "core/kv_convert.h"
#include "core/kv_datavalidator.h"
#include "core/kv_errorlist.h"
#include "core/kv_textutils.h"
#include "db/kv_dbitem.h"
#include "models/industrial/gui/kv_fr_indcombustibleedit.h"
#include "models/industrial/gui/kv_fr_indcombustibleviews.h"
#include "models/industrial/gui/kv_fr_indequipmentparams.h"
#include "models/industrial/gui/kv_fr_indfireriskcalc.h"
#include "models/industrial/gui/kv_fr_indplancoordsedit.h"
#include "models/industrial/gui/kv_fr_indsituations.h"
#include "models/industrial/gui/kv_indplaneditors.h"
#include "models/industrial/kv_indcalculation.h"
#include "models/industrial/kv_indclassifier.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indequipment.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indsituations.h"
#include "models/industrial/kv_indsubstance.h"
#include "models/industrial/kv_indvalidator.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_comboboxededit.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_objecteditpoint.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_textlimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

const char* const kvIndErrNotEquipment = "Объект не является оборудованием.";
const char* const kvIndErrNoSubstance = "Оборудование не содержит горючей нагрузки";

namespace kv_fr_indequipmentedit_impl {

// Captions used by more than one call, or swapped at run time: the first substance page and the
// first parameters page carry a general caption, and a gas caption while the kind is two-phase.
const QString EqeManualInput = QStringLiteral("Ввод вручную");
const QString EqeManualSituations = QStringLiteral("Ввод ситуаций вручную");
const QString EqeCatalogTitle = QStringLiteral("Горючая нагрузка из справочника:");
const QString EqeTabCombustible = QStringLiteral("Горючая нагрузка");
const QString EqeTabGas = QStringLiteral("Параметры газа");
const QString EqeTabLiquid = QStringLiteral("Параметры жидкости");
const QString EqeTabParams = QStringLiteral("Технические параметры");
const QString EqeTabGasParams = QStringLiteral("Тех. параметры газа");
const QString EqeTabLiquidParams = QStringLiteral("Тех. параметры жидкости");
const QString EqeCombustibleTitle = QStringLiteral("Горючая нагрузка:");
const QString EqeGasTitle = QStringLiteral("Горючий газ:");

// The vertical layout given to the page is part of the contract: EqeNewRow adds to it, and later
// code casts the page's layout to QVBoxLayout to set stretches.
QWidget* EqeNewPage(QTabWidget* tabs, const char* name, const QString& caption) {
  auto* page = new QWidget(tabs);
  page->setObjectName(QString::fromLatin1(name));
  auto* rows = new QVBoxLayout(page);
  rows->setContentsMargins(2, 2, 2, 2);
  tabs->addTab(page, caption);
  return page;
}

// Makes a titled row of any class with a QWidget* constructor and SetTitle. The row joins the
// parent's layout only if there is one already, so a panel must get its layout before its first
// row is made.
template <class T>
T* EqeNewRow(QWidget* parent, const char* name, const QString& title) {
  auto* row = new T(parent);
  row->setObjectName(QString::fromLatin1(name));
  row->SetTitle(title);
  if (parent->layout()) parent->layout()->addWidget(row);
  return row;
}

// A name=value line of a classifier's defaults read as a number; the fallback without one.
kvDouble EqeDefaultsDouble(const QString& text, const QString& name, const kvDouble& fallback) {
  // Splits at CRLF, LF or a lone CR, so the text may come with any line ending. With
  // "spill_coeff=20" the result is 20; a missing name, an empty value or text that is no number
  // gives the fallback.
  const QString value = NameValueOf(text.split(QRegularExpression(QStringLiteral("\\r?\\n|\\r"))), name).trimmed();
  double number = 0;
  if (value.isEmpty() || !TryTextToFloat(value, number)) return fallback;
  return kvDouble(number);
}

// Accepts words and numbers: "fireball_on=TRUE" and "fireball_on=1" give true, "fireball_on=0"
// gives false, and a value that is neither, such as "yes", gives the fallback just as a missing
// line does.
bool EqeDefaultsBool(const QString& text, const QString& name, bool fallback) {
  const QString value = NameValueOf(text.split(QRegularExpression(QStringLiteral("\\r?\\n|\\r"))), name).trimmed();
  if (value.isEmpty()) return fallback;
  if (value.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
  if (value.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
  double number = 0;
  return TryTextToFloat(value, number) ? number != 0 : fallback;
}

// Without the application's connection the application-wide catalogues are not made: a
// table made then would stay bound to no connection.
bool EqeCataloguesReachable() {
  TkvApplication* app = KvApplicationIfExists();
  return app && app->Connection();
}

// A catalogue the editor offers; one that cannot be read leaves its combo empty and the
// edited values as they are.
bool EqeTryOpen(TkvTable* table) {
  // A null table is an ordinary case here: the callers pass null when the catalogues are not
  // reachable. A table already open is left as it is, because other users of the same catalogue
  // may stand on its rows.
  if (!table) return false;
  if (table->GetActive()) return true;
  try {
    table->Open(false);
  } catch (const std::exception&) {
    return false;
  }
  // Open returning without an exception is not taken as proof; the answer is the table's own
  // state.
  return table->GetActive();
}

// The controls' signals reach no half-destroyed frame.
void EqeDetachChildSignals(QObject* frame) {
  // Searches the whole tree below the frame, not just direct children. Lambdas connected with the
  // frame as context object are cut too, since Qt treats that object as their receiver.
  for (QObject* child : frame->findChildren<QObject*>()) QObject::disconnect(child, nullptr, frame, nullptr);
}

}  // namespace kv_fr_indequipmentedit_impl
using namespace kv_fr_indequipmentedit_impl;

// ---------------------------------------------------------------- construction

TFr_kv_EquipmentEdit::TFr_kv_EquipmentEdit(QWidget* parent)
    : TFr_kv_ObjectEdit(parent),
      FPrimarySubstance(std::make_unique<T_kv_CombustibleInstance>()),
      FSecondarySubstance(std::make_unique<T_kv_CombustibleInstance>()),
      FSituations(TkvTable::Create<T_kv_SituationsTable>()),
      FParamsFrameClass(&TFr_kv_EquipmentParamsEdit::staticMetaObject),
      FVertex(std::make_unique<TkvIndVertexPoint>()) {
  // The substance copies, the situations table and the vertex adapter exist before the first
  // control is made, so the controls can be bound to them below. The secondary parameters are not
  // made here: CreateParamsFrames makes them when the two-phase kind is first chosen.
  setObjectName(QStringLiteral("Fr_kv_EquipmentEdit"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("Tabs"));
  layout->addWidget(Tabs);

  // ---- main tab
  TabMainParams = EqeNewPage(Tabs, "TabMainParams", QStringLiteral("Основные параметры"));
  MainParamsBox = new QScrollArea(TabMainParams);
  MainParamsBox->setObjectName(QStringLiteral("MainParamsBox"));
  MainParamsBox->setWidgetResizable(true);
  MainParamsBox->setFrameShape(QFrame::NoFrame);
  TabMainParams->layout()->addWidget(MainParamsBox);
  FMainRows = new QWidget(MainParamsBox);
  FMainRows->setObjectName(QStringLiteral("MainParamsRows"));
  auto* rows = new QVBoxLayout(FMainRows);
  rows->setContentsMargins(2, 2, 2, 2);
  rows->setSpacing(0);
  MainParamsBox->setWidget(FMainRows);
  EditName = EqeNewRow<TFr_kv_Edit>(FMainRows, "EditName", QStringLiteral("Наименование:"));
  KvLimitTextLength(EditName->Edit(), 255);
  Code = EqeNewRow<TFr_kv_Edit>(FMainRows, "Code", QStringLiteral("Шифр:"));
  KvLimitTextLength(Code->Edit(), 255);
  Diameter = EqeNewRow<TFr_kv_Edit>(FMainRows, "Diameter", QStringLiteral("Диаметр:"));
  Diameter->SetValueKind(2);
  // Hidden by default, and that matters beyond looks: SaveToObject stores the diameter only if
  // this row is not hidden. Code that shows the row thereby switches the saving on.
  Diameter->setVisible(false);
  Mobile = EqeNewRow<TFr_kv_CheckBox>(FMainRows, "Mobile", QStringLiteral("Мобильное оборудование:"));
  DispositionProbability = EqeNewRow<TFr_kv_Edit>(FMainRows, "DispositionProbability",
                                               QStringLiteral("Вероятность нахождения в точке(0-1):"));
  DispositionProbability->SetValueKind(2);
  // Shown only while the equipment is marked mobile; UpdateDispositionVisibility keeps the two in
  // step.
  DispositionProbability->setVisible(false);
  EditCombustibleType = EqeNewRow<TFr_kv_ComboBox>(FMainRows, "EditCombustibleType", QStringLiteral("Тип горючей нагрузки:"));
  EditCombustibleType->SetDropDownList(true);
  // The panel is assembled by hand because its layout must exist before EqeNewRow puts the
  // substance rows into it.
  CsPanel = new QFrame(FMainRows);
  CsPanel->setObjectName(QStringLiteral("CsPanel"));
  auto* csRows = new QVBoxLayout(CsPanel);
  csRows->setContentsMargins(0, 0, 0, 0);
  csRows->setSpacing(0);
  rows->addWidget(CsPanel);
  Combustible = EqeNewRow<TFr_kv_Edit>(CsPanel, "Combustible", EqeCombustibleTitle);
  // The text mirrors the name typed in the substance frame, so it is never edited here.
  // ReadOnlyChanged has to restore this after it switches the whole tab.
  Combustible->SetReadOnly(true);
  SecondaryCombustiblePanel = new QFrame(CsPanel);
  SecondaryCombustiblePanel->setObjectName(QStringLiteral("SecondaryCombustiblePanel"));
  auto* secondRows = new QVBoxLayout(SecondaryCombustiblePanel);
  secondRows->setContentsMargins(0, 0, 0, 0);
  secondRows->setSpacing(0);
  csRows->addWidget(SecondaryCombustiblePanel);
  SecondaryCombustible =
      EqeNewRow<TFr_kv_Edit>(SecondaryCombustiblePanel, "SecondaryCombustible", QStringLiteral("Горючая жидкость:"));
  SecondaryCombustible->SetReadOnly(true);
  ContentsLabel = new QLabel(QStringLiteral("Содержание, %:"), SecondaryCombustiblePanel);
  ContentsLabel->setObjectName(QStringLiteral("ContentsLabel"));
  secondRows->addWidget(ContentsLabel);
  GasContents = EqeNewRow<TFr_kv_Edit>(SecondaryCombustiblePanel, "GasContents", QStringLiteral("Газа:"));
  LiquidContents = EqeNewRow<TFr_kv_Edit>(SecondaryCombustiblePanel, "LiquidContents", QStringLiteral("Жидкости:"));
  GasContents->SetValueKind(2);
  LiquidContents->SetValueKind(2);
  SecondaryCombustiblePanel->setVisible(false);
  Classifiers = EqeNewRow<TFr_kv_DBComboBox>(FMainRows, "Classifiers", QStringLiteral("Классификатор оборудования:"));
  Classifiers->SetButtonsVisible(true, false, false);
  Classifiers->BtnDeselect()->setToolTip(EqeManualSituations);
  // The stretch must stay the last item of the layout: AddMainRow counts back from the end to
  // insert a row in front of it.
  rows->addStretch(1);

  // ---- coordinates
  TabCoordinates = EqeNewPage(Tabs, "TabCoordinates", QStringLiteral("Координаты"));
  // Both position editors live on the page together; LoadFromObject shows one of them, the point
  // for a single-vertex object and the coordinates grid for an outline.
  PositionEdit = new TFr_kv_PointEdit(TabCoordinates);
  PositionEdit->setObjectName(QStringLiteral("PositionEdit"));
  TabCoordinates->layout()->addWidget(PositionEdit);
  CoordinatesEdit = new TFr_kv_ObjectCoordinatesEdit(TabCoordinates);
  CoordinatesEdit->setObjectName(QStringLiteral("CoordinatesEdit"));
  TabCoordinates->layout()->addWidget(CoordinatesEdit);
  static_cast<QVBoxLayout*>(TabCoordinates->layout())->addStretch(0);

  // ---- substances, parameters, situations; the kind-4 pages are hidden until needed
  TabCombustible = EqeNewPage(Tabs, "TabCombustible", EqeTabCombustible);
  PrimaryCombustibleCatalogName = EqeNewRow<TFr_kv_DBComboBox>(TabCombustible, "PrimaryCombustibleCatalogName", EqeCatalogTitle);
  TabSecondaryCombustible = EqeNewPage(Tabs, "TabSecondaryCombustible", EqeTabLiquid);
  SecondaryCombustibleCatalogName =
      EqeNewRow<TFr_kv_DBComboBox>(TabSecondaryCombustible, "SecondaryCombustibleCatalogName", EqeCatalogTitle);
  TabEquipmentParams = EqeNewPage(Tabs, "TabEquipmentParams", EqeTabParams);
  TabEquipmentParams2 = EqeNewPage(Tabs, "TabEquipmentParams2", EqeTabLiquidParams);
  TabSituations = EqeNewPage(Tabs, "TabSituations", QStringLiteral("Ситуации"));
  // A hidden tab keeps its index, so indexOf still finds the page, and PlaceTabAfter can show it
  // later without creating it anew.
  Tabs->setTabVisible(Tabs->indexOf(TabSecondaryCombustible), false);
  Tabs->setTabVisible(Tabs->indexOf(TabEquipmentParams2), false);
  Tabs->setCurrentWidget(TabMainParams);
  // No entry is selected by default, and an extra item stands for manual input. Without it an
  // object whose substance was typed by hand would have nothing fitting to show in the box.
  for (TFr_kv_DBComboBox* catalog : {PrimaryCombustibleCatalogName, SecondaryCombustibleCatalogName}) {
    catalog->SetButtonsVisible(false, true, true);
    catalog->FitCaptionWidth(0);
    catalog->Link()->SetSelectsFirst(false);
    catalog->Link()->SetEmptyItem(EqeManualInput, 0, true);
  }

  // The order of these names carries meaning: the item index is the substance kind minus one, in
  // SetSubstanceKind as well as in CombustibleTypeChanged. Reordering the list would make the box
  // pick the wrong kind.
  EditCombustibleType->SetItemTexts(CombustibleSubstanceTypeNames());
  EditCombustibleType->SetItemIndex(0);

  FSituationsView = new TFr_kv_SituationsTableView(TabSituations);
  TabSituations->layout()->addWidget(FSituationsView);
  // The grid shows the editor's own table, so edits reach the object only when SaveToObject copies
  // the rows back.
  FSituationsView->SetTable(FSituations.get());

  // the classifier keeps its own choice, filtered by kind and equipment
  TkvDBLinkComboBox* classifierLink = Classifiers->Link();
  classifierLink->SetIndependent(true);
  classifierLink->SetSelectsFirst(false);
  classifierLink->OnFilter = [this](TkvDataLink*, TkvDBItem* item, bool& accept) { FilterClassifier(item, accept); };
  classifierLink->OnGetItemText = [this](TkvDBLinkStrings*, TkvDBItem* item, QString& text) {
    GetClassifierText(item, text);
  };

  // ---- handlers
  connect(EditCombustibleType->ComboBox(), &QComboBox::activated, this, [this](int) { CombustibleTypeChanged(); });
  // Unlike activated, toggled and textChanged also fire when code changes the control. That is why
  // the handlers behind these connections test FFilling or IsUpdating before they touch data.
  connect(Mobile->CheckBox(), &QCheckBox::toggled, this, [this] { MobileCheckBoxClick(); });
  connect(GasContents->Edit(), &QLineEdit::textChanged, this, [this] { GasContentsEditChange(); });
  connect(LiquidContents->Edit(), &QLineEdit::textChanged, this, [this] { LiquidContentsEditChange(); });
  connect(Diameter->Edit(), &QLineEdit::textChanged, this, [this] { DiameterEditChange(); });
  connect(Code->Edit(), &QLineEdit::textChanged, this, [this] { CodeEditChange(); });
  classifierLink->OnChange = [this](QComboBox*) { ClassifiersComboBoxChange(); };
  QToolButton* deselect = Classifiers->BtnDeselect();
  // The combo's own reaction to the button is removed first. Otherwise a click would run both it
  // and ClassifiersBtnDeselectClick, which selects the manual entry rather than leaving no
  // selection.
  disconnect(deselect, nullptr, Classifiers, nullptr);
  connect(deselect, &QToolButton::clicked, this, [this] { ClassifiersBtnDeselectClick(); });
  PrimaryCombustibleCatalogName->Link()->OnChange = [this](QComboBox*) { SelectPrimaryCombustibleFromCatalog(); };
  SecondaryCombustibleCatalogName->Link()->OnChange = [this](QComboBox*) { SelectSecondaryCombustibleFromCatalog(); };

  // Runs last, when the rows of the main tab exist, so that the titles are fitted together.
  KvIndFitTitles(FMainRows);
}

// Tears down in a fixed order because the copies are members: they are destroyed right after this
// body, while child widgets left alive go later, in the QObject base. Whatever points at a copy
// must therefore be deleted or detached here. Signals are cut first, so that none of these steps
// runs a handler.
TFr_kv_EquipmentEdit::~TFr_kv_EquipmentEdit() {
  EqeDetachChildSignals(this);
  // The callbacks capture this editor, so they are cleared before the table is taken away; a
  // change reported by SetTable then finds nobody to call. The tables themselves are shared by the
  // application and are only let go, not deleted.
  for (TFr_kv_DBComboBox* combo : {Classifiers, PrimaryCombustibleCatalogName, SecondaryCombustibleCatalogName}) {
    combo->Link()->OnChange = nullptr;
    combo->Link()->OnFilter = nullptr;
    combo->Link()->OnGetItemText = nullptr;
    combo->SetTable(nullptr);
  }
  // the frames and the view hold the copies: they go first
  delete FPrimaryFrame;
  delete FSecondaryFrame;
  delete FPrimaryParamsFrame;
  delete FSecondaryParamsFrame;
  FSituationsView->SetTable(nullptr);
  delete FSituationsView;
  // These two editors are not deleted here, so they drop their targets now. The point editor would
  // otherwise keep a pointer to FVertex after that member is gone.
  PositionEdit->SetPoint(nullptr);
  CoordinatesEdit->SetObject(nullptr);
}

// A page that is not in the tab widget has index -1 and counts as not shown.
bool TFr_kv_EquipmentEdit::TabShown(QWidget* page) const {
  const int index = Tabs->indexOf(page);
  return index >= 0 && Tabs->isTabVisible(index);
}

// Inserts a row behind a given one, or at the end of the main tab when none is given.
void TFr_kv_EquipmentEdit::AddMainRow(QWidget* row, QWidget* after) {
  auto* rows = static_cast<QVBoxLayout*>(FMainRows->layout());
  row->setParent(FMainRows);
  // The last layout item is the stretch, hence count() - 1 for the end: with eight rows and the
  // stretch the count is 9, and the new row takes index 8, between the last row and the stretch.
  // An "after" widget that is not directly in this layout gives -1 + 1 = 0, the top.
  const int at = after ? rows->indexOf(after) + 1 : rows->count() - 1;
  rows->insertWidget(at, row);
  KvIndFitTitles(FMainRows);
}

// The cast covers both failures at once: no edited object and an object of another class both
// raise, so callers may use the result without a null check.
T_kv_IndastrialObject* TFr_kv_EquipmentEdit::CheckedEquipment() const {
  auto* object = dynamic_cast<T_kv_IndastrialObject*>(KvIndEditedGraphic(Object()));
  if (!object) throw Exception(QString::fromUtf8(kvIndErrNotEquipment));
  return object;
}

// ---------------------------------------------------------------- kinds and frames

void TFr_kv_EquipmentEdit::SetSubstanceKind(int kind) {
  // The same kind again is no work and keeps the frames. CancelEdit sets the kind to 0 so that the
  // next load passes this test and builds them afresh.
  if (kind == FSubstanceKind) return;
  FSubstanceKind = kind;
  EditCombustibleType->SetItemIndex(kind - 1);
  CreateParamsFrames();
  CreateSubstanceFrames();
  LayoutSubstancePanel();
  // The filter and the item texts of the classifier both depend on the kind, so the list has to be
  // read again after the kind has changed.
  Classifiers->Link()->Refresh();
}

TFr_kv_EquipmentParamsEdit* TFr_kv_EquipmentEdit::CreateParamsFrame() {
  // Created through the meta-object, so the class in FParamsFrameClass needs an invokable
  // constructor that takes a QWidget*. Without a matching one newInstance returns null.
  QObject* made = FParamsFrameClass->newInstance(Q_ARG(QWidget*, this));
  auto* frame = qobject_cast<TFr_kv_EquipmentParamsEdit*>(made);
  // Null stands for two cases, no instance at all or an instance of another class. Deleting null
  // does nothing, so one delete serves both before the exception leaves.
  if (!frame) {
    delete made;
    throw Exception(QStringLiteral("Класс %1 не является редактором тех. параметров.")
                        .arg(QString::fromLatin1(FParamsFrameClass->className())));
  }
  frame->setObjectName(QString());
  return frame;
}

// A two-phase mixture shows its consumption and mass in the gas frame and in the liquid frame.
// These callbacks carry a change in one over to the other, so both frames need them installed.
void TFr_kv_EquipmentEdit::InstallParamsEvents(TFr_kv_EquipmentParamsEdit* frame) {
  frame->OnTwoPhaseConsumptionChanged = [this](TFr_kv_EquipmentParamsEdit* sender, const kvDouble& value) {
    TwoPhaseConsumptionChanged(sender, value);
  };
  frame->OnTwoPhaseMassChanged = [this](TFr_kv_EquipmentParamsEdit* sender, const kvDouble& value) {
    TwoPhaseMassChanged(sender, value);
  };
}

void TFr_kv_EquipmentEdit::CreateParamsFrames() {
  // The primary frame is made once and then serves each kind; only its kind, caption and object
  // change below. A new frame takes the read-only state itself, because ReadOnlyChanged reaches
  // only frames that exist when it runs.
  if (!FPrimaryParamsFrame) {
    FPrimaryParamsFrame = CreateParamsFrame();
    FPrimaryParamsFrame->SetReadOnly(ReadOnly());
    FPrimaryParamsFrame->setParent(TabEquipmentParams);
    TabEquipmentParams->layout()->addWidget(FPrimaryParamsFrame);
    InstallParamsEvents(FPrimaryParamsFrame);
  }
  if (FSubstanceKind == kvCsTwoPhase) {
    // In a two-phase mixture the first frame holds the gas component and the second the liquid
    // one, each told by the second argument that it is part of a mixture.
    FPrimaryParamsFrame->SetSubstanceKind(kvCsGas, true);
    SetTabCaption(TabEquipmentParams, EqeTabGasParams);
    // The liquid parameters are made once and outlive a change of kind: switching to gas and back
    // finds the same values again. The object gives them their starting values, if one is loaded.
    if (!FSecondaryParams) {
      FSecondaryParams = std::make_unique<T_kv_EquipmentParams>();
      if (FEquipmentObject) FEquipmentObject->InitEquipmentParams(FSecondaryParams.get());
    }
    if (!FSecondaryParamsFrame) {
      FSecondaryParamsFrame = CreateParamsFrame();
      FSecondaryParamsFrame->SetReadOnly(ReadOnly());
      FSecondaryParamsFrame->setParent(TabEquipmentParams2);
      TabEquipmentParams2->layout()->addWidget(FSecondaryParamsFrame);
      InstallParamsEvents(FSecondaryParamsFrame);
    }
    FSecondaryParamsFrame->SetSubstanceKind(kvCsLiquid, true);
  } else {
    FPrimaryParamsFrame->SetSubstanceKind(FSubstanceKind, false);
    SetTabCaption(TabEquipmentParams, EqeTabParams);
  }
  FPrimaryParamsFrame->SetEquipmentObject(FEquipmentObject);
  // The second frame stays alive after the kind has left two-phase, just with its tab hidden, so
  // it must follow the current object too. FSecondaryParams cannot be null here, as it is made
  // before the frame.
  if (FSecondaryParamsFrame) {
    FSecondaryParamsFrame->SetEquipmentObject(FEquipmentObject);
    if (FEquipmentObject) FSecondaryParamsFrame->SetItem(FSecondaryParams.get());
  }
  PlaceTabAfter(TabEquipmentParams2, TabEquipmentParams, EqeTabLiquidParams, FSubstanceKind == kvCsTwoPhase);
}

TFr_kv_CombustibleEdit* TFr_kv_EquipmentEdit::NewSubstanceFrame(int kind, QWidget* page) {
  // Expects the kind of a single component: the caller splits two-phase into gas and liquid
  // beforehand. Whatever is neither gas nor liquid gets the liquefied-gas frame.
  TFr_kv_CombustibleEdit* frame = nullptr;
  switch (kind) {
    case kvCsGas:
      frame = new TFr_kv_CombustibleEditGas(page);
      break;
    case kvCsLiquid:
      frame = new TFr_kv_CombustibleEditLiquid(page);
      break;
    default:
      frame = new TFr_kv_CombustibleEditLiquefied(page);
      break;
  }
  frame->setObjectName(QString());
  page->layout()->addWidget(frame);
  // The frame takes the spare height of the page, so the catalogue row above it keeps its natural
  // size.
  static_cast<QVBoxLayout*>(page->layout())->setStretchFactor(frame, 1);
  frame->SetReadOnly(ReadOnly());
  return frame;
}

// Replaces the substance frames by ones that fit the current kind and binds the matching
// catalogues. It runs inside Filling because opening a catalogue can move its selection, and
// SelectFromCatalog must not take that for a user's choice and overwrite the values.
void TFr_kv_EquipmentEdit::CreateSubstanceFrames() {
  Filling([&] {
    // Each old frame first saves into its copy, so what was typed survives the change of kind and
    // appears in the new frame. Its callbacks are dropped before the delete.
    for (TFr_kv_CombustibleEdit** frame : {&FPrimaryFrame, &FSecondaryFrame}) {
      if (!*frame) continue;
      (*frame)->Save(false);
      (*frame)->OnNameChange = nullptr;
      (*frame)->OnDensityChange = nullptr;
      delete *frame;
      *frame = nullptr;
    }
    // For a kind outside the range, such as the 0 set by CancelEdit, the old frames are gone and
    // no new ones are made. The rest of the editor therefore tests the frame pointers for null.
    if (FSubstanceKind < kvCsGas || FSubstanceKind > kvCsTwoPhase) return;
    // A two-phase mixture is edited as two components: the gas frame and gas catalogue go on the
    // first page, the liquid ones on the second, further down.
    const int primaryKind = FSubstanceKind == kvCsTwoPhase ? kvCsGas : FSubstanceKind;
    const bool reachable = EqeCataloguesReachable();
    TkvTable* catalog = nullptr;
    switch (primaryKind) {
      case kvCsGas:
        if (reachable) catalog = GetCombustibleCatalogGas();
        // The grid class has to match the catalogue chosen beside it, since each grid reads the
        // cells of its own kind of entry.
        PrimaryCombustibleCatalogName->TableViewClass = &TFr_kv_CombustibleTableViewGas::staticMetaObject;
        break;
      case kvCsLiquid:
        if (reachable) catalog = GetCombustibleCatalogLiquid();
        PrimaryCombustibleCatalogName->TableViewClass = &TFr_kv_CombustibleTableViewLiquid::staticMetaObject;
        break;
      default:
        if (reachable) catalog = GetCombustibleCatalogLiquefied();
        PrimaryCombustibleCatalogName->TableViewClass = &TFr_kv_DataBaseTableViewLiquefied::staticMetaObject;
        break;
    }
    FPrimaryFrame = NewSubstanceFrame(primaryKind, TabCombustible);
    // The item is set before the callbacks are installed, so this first fill reports neither a
    // name nor a density. CombustibleTypeChanged and LoadFromObject pass the names and densities
    // on themselves where they need them.
    FPrimaryFrame->SetItem(FPrimarySubstance.get());
    // With unreachable catalogues the table is null and the box is bound to none; the substance
    // can still be typed by hand in the frame.
    PrimaryCombustibleCatalogName->SetTable(catalog);
    EqeTryOpen(catalog);
    FPrimaryFrame->OnNameChange = [this](QObject*) { PrimaryNameChanged(); };
    FPrimaryFrame->OnDensityChange = [this](QObject* sender, const kvDouble& density) { DensityChanged(sender, density); };
    if (FSubstanceKind != kvCsTwoPhase) return;
    // This is the same application-wide table that serves as the primary catalogue for the liquid
    // kind, so its current row is shared as well.
    TkvTable* liquids = reachable ? GetCombustibleCatalogLiquid() : nullptr;
    SecondaryCombustibleCatalogName->TableViewClass = &TFr_kv_CombustibleTableViewLiquid::staticMetaObject;
    FSecondaryFrame = NewSubstanceFrame(kvCsLiquid, TabSecondaryCombustible);
    FSecondaryFrame->SetItem(FSecondarySubstance.get());
    SecondaryCombustibleCatalogName->SetTable(liquids);
    EqeTryOpen(liquids);
    FSecondaryFrame->OnNameChange = [this](QObject*) { SecondaryNameChanged(); };
    FSecondaryFrame->OnDensityChange = [this](QObject* sender, const kvDouble& density) {
      DensityChanged(sender, density);
    };
  });
}

void TFr_kv_EquipmentEdit::SetTabCaption(QWidget* page, const QString& caption) {
  Tabs->setTabText(Tabs->indexOf(page), caption);
}

// Puts one page directly behind another and shows or hides it, moving the tab only if it is out of
// place.
void TFr_kv_EquipmentEdit::PlaceTabAfter(QWidget* page, QWidget* after, const QString& caption, bool shown) {
  const int from = Tabs->indexOf(page);
  // The target index is the one valid after the page has been removed. With the page at 6 and
  // "after" at 2 the target is 3; with the page at 1 and "after" at 4 the removal shifts "after"
  // to 3, so the target is 4 with nothing added.
  const int target = Tabs->indexOf(after) + (from > Tabs->indexOf(after) ? 1 : 0);
  if (from != target) {
    // Removing a tab can make another one current, so the user's page is remembered and selected
    // again, even if it is the page being moved.
    QWidget* current = Tabs->currentWidget();
    Tabs->removeTab(from);
    Tabs->insertTab(target, page, caption);
    Tabs->setCurrentWidget(current);
  }
  // Comes after the move, because a tab inserted anew starts out visible whatever it was before.
  Tabs->setTabVisible(Tabs->indexOf(page), shown);
}

void TFr_kv_EquipmentEdit::LayoutSubstancePanel() {
  const bool twoPhase = FSubstanceKind == kvCsTwoPhase;
  SecondaryCombustiblePanel->setVisible(twoPhase);
  PlaceTabAfter(TabSecondaryCombustible, TabCombustible, EqeTabLiquid, twoPhase);
  SetTabCaption(TabCombustible, twoPhase ? EqeTabGas : EqeTabCombustible);
  Combustible->SetTitle(twoPhase ? EqeGasTitle : EqeCombustibleTitle);
  // The titles have changed length, so their common width is worked out again.
  KvIndFitTitles(FMainRows);
}

// ---------------------------------------------------------------- handlers

void TFr_kv_EquipmentEdit::CombustibleTypeChanged() {
  // Runs for a kind chosen by the user. The texts already typed go through the copies into the new
  // frames, while the link to a catalogue entry is given up.
  if (FFilling) return;
  SetSubstanceKind(EditCombustibleType->GetItemIndex() + 1);
  FPrimarySubstance->IdCsType = FSubstanceKind;
  FSecondarySubstance->IdCsType = kvCsLiquid;
  // The identifier belongs to an entry of the previous kind's catalogue and means nothing in the
  // new one.
  FPrimarySubstance->IdCombustibleSubstance.clear();
  // The liquid parameters frame may have been made just now, so it has not yet received the
  // classifier's settings.
  if (FSubstanceKind == kvCsTwoPhase) ApplyClassifierToParams(FSecondaryParamsFrame);
  // The new frames were filled before their name callbacks were installed, so the two mirrored
  // names are written here by hand.
  if (FPrimaryFrame) Combustible->SetText(FPrimaryFrame->CombustibleName->GetText());
  if (FSubstanceKind == kvCsTwoPhase && FSecondaryFrame)
    SecondaryCombustible->SetText(FSecondaryFrame->CombustibleName->GetText());
  // the freshly opened catalogue stands on its first entry, whose values nobody loaded
  Filling([&] { ShowManualInputUnlessTaken(); });
}

void TFr_kv_EquipmentEdit::LocateCatalogues() {
  // Looks up each copy's identifier in its catalogue. An inactive link is passed over, and an
  // identifier that is not found is handled by the call below, which puts the box on manual input.
  for (auto [combo, copy] : {std::pair{PrimaryCombustibleCatalogName, FPrimarySubstance.get()},
                             std::pair{SecondaryCombustibleCatalogName, FSecondarySubstance.get()}})
    if (combo->Link()->GetActive()) combo->Link()->Locate(copy->IdCombustibleSubstance);
  ShowManualInputUnlessTaken();
}

void TFr_kv_EquipmentEdit::ShowManualInputUnlessTaken() {
  // Only the box changes: the catalogue and its current row are the whole program's.
  for (auto [combo, copy] : {std::pair{PrimaryCombustibleCatalogName, FPrimarySubstance.get()},
                             std::pair{SecondaryCombustibleCatalogName, FSecondarySubstance.get()}}) {
    TkvDBLinkComboBox* link = combo->Link();
    if (!link->GetActive()) continue;
    const QString& id = copy->IdCombustibleSubstance;
    // The box may name an entry only if the copy was taken from it. If the copy holds no
    // identifier, or the catalogue stands on entry B while the copy came from A, showing the
    // current row would name a substance whose values are not in the frame.
    if (id.isEmpty() || link->GetCurrentID() != id) combo->ComboBox()->setCurrentIndex(link->EmptyIndex());
  }
}

void TFr_kv_EquipmentEdit::SelectFromCatalog(TFr_kv_DBComboBox* combo, TFr_kv_CombustibleEdit* frame,
                                             T_kv_CombustibleInstance* copy) {
  // Loading and opening a catalogue move the selection as well; only a user's choice may replace
  // the values in the frame.
  if (Loading() || FFilling || !frame) return;
  TkvDBItem* entry = combo->GetSelectedItem();
  if (entry) {
    copy->IdCombustibleSubstance = entry->GetID();
    frame->LoadFromOther(TkvEditObject(static_cast<TCollectionItem*>(entry)));
  } else {
    // Choosing manual input drops only the link to the catalogue. The values stay in the frame as
    // a starting point for typing.
    copy->IdCombustibleSubstance.clear();
  }
}

void TFr_kv_EquipmentEdit::SelectPrimaryCombustibleFromCatalog() {
  SelectFromCatalog(PrimaryCombustibleCatalogName, FPrimaryFrame, FPrimarySubstance.get());
}

void TFr_kv_EquipmentEdit::SelectSecondaryCombustibleFromCatalog() {
  if (!FSecondaryFrame) return;
  SelectFromCatalog(SecondaryCombustibleCatalogName, FSecondaryFrame, FSecondarySubstance.get());
}

void TFr_kv_EquipmentEdit::UpdateDispositionVisibility() {
  DispositionProbability->setVisible(Mobile->GetChecked());
}

void TFr_kv_EquipmentEdit::MobileCheckBoxClick() {
  // A user who marks the equipment as mobile gets a probability of 1.0 if the field is empty; a
  // value already there is kept. During a load the field is left as the object gives it, and only
  // the visibility follows.
  if (!Loading() && !FFilling && Mobile->GetChecked() && DispositionProbability->GetText().trimmed().isEmpty())
    DispositionProbability->SetText(QStringLiteral("1.0"));
  UpdateDispositionVisibility();
}

// Keeps gas and liquid at 100 % together: typing 30 into one writes 70 into the other. Text that
// is no number leaves the other field alone. The result is not clamped, so 120 of gas gives -20 of
// liquid, which CheckErrors then reports.
void TFr_kv_EquipmentEdit::ContentsChange(TFr_kv_Edit* typed, TFr_kv_Edit* other) {
  if (FFilling || typed->IsUpdating()) return;
  double value = 0;
  if (!TryTextToFloat(typed->GetText().trimmed(), value)) return;
  // The bracket marks the other field as updating, so its own change handler returns at once.
  // Without it the two handlers would answer each other and could rewrite the text under the
  // user's cursor.
  other->BeginUpdate();
  other->SetText(FloatToText(100 - value));
  other->EndUpdate();
}

void TFr_kv_EquipmentEdit::GasContentsEditChange() { ContentsChange(GasContents, LiquidContents); }

void TFr_kv_EquipmentEdit::LiquidContentsEditChange() { ContentsChange(LiquidContents, GasContents); }

void TFr_kv_EquipmentEdit::CodeEditChange() {
  // While the user types, the code goes to the situations as their prefix. LoadFromObject sets the
  // prefix itself once the rows are copied, so changes during filling are ignored.
  if (Loading() || FFilling || Code->IsUpdating()) return;
  FSituations->SetCodePrefix(Code->GetText(), true);
}

void TFr_kv_EquipmentEdit::PrimaryNameChanged() {
  if (FPrimaryFrame) Combustible->SetText(FPrimaryFrame->CombustibleName->GetText());
}

void TFr_kv_EquipmentEdit::SecondaryNameChanged() {
  if (FSecondaryFrame) SecondaryCombustible->SetText(FSecondaryFrame->CombustibleName->GetText());
}

// Reads the density from the field on screen rather than from the copy, so a value not yet saved
// counts. For a liquefied gas the vapour density is taken. A null frame fails each cast and ends
// at the default kvDouble.
kvDouble TFr_kv_EquipmentEdit::GetSubstanceDensity(TFr_kv_CombustibleEdit* frame) {
  if (auto* gas = qobject_cast<TFr_kv_CombustibleEditGas*>(frame)) return KvIndEditNumber(gas->Density);
  if (auto* liquid = qobject_cast<TFr_kv_CombustibleEditLiquid*>(frame)) return KvIndEditNumber(liquid->Density);
  if (auto* liquefied = qobject_cast<TFr_kv_CombustibleEditLiquefied*>(frame))
    return KvIndEditNumber(liquefied->VapourDensity);
  return kvDouble();
}

void TFr_kv_EquipmentEdit::DensityChanged(QObject* sender, const kvDouble& density) {
  // The sender decides the target: the first substance feeds the first parameters frame and the
  // second feeds the second, so a liquid's density does not land among the gas parameters.
  if (sender == FPrimaryFrame && FPrimaryParamsFrame)
    FPrimaryParamsFrame->SetDensity(density);
  else if (sender == FSecondaryFrame && FSecondaryParamsFrame)
    FSecondaryParamsFrame->SetDensity(density);
}

void TFr_kv_EquipmentEdit::TwoPhaseConsumptionChanged(TFr_kv_EquipmentParamsEdit* sender, const kvDouble& value) {
  // The counterpart may be missing, since the second frame is not made before the two-phase kind
  // is first chosen.
  TFr_kv_EquipmentParamsEdit* other = sender == FPrimaryParamsFrame ? FSecondaryParamsFrame : FPrimaryParamsFrame;
  if (!other || other == sender) return;
  other->TwoPhaseConsumption->SetValueText(value);
}

void TFr_kv_EquipmentEdit::TwoPhaseMassChanged(TFr_kv_EquipmentParamsEdit* sender, const kvDouble& value) {
  TFr_kv_EquipmentParamsEdit* other = sender == FPrimaryParamsFrame ? FSecondaryParamsFrame : FPrimaryParamsFrame;
  if (!other || other == sender) return;
  other->TwoPhaseMass->SetValueText(value);
}

// ---------------------------------------------------------------- classifier and situations

T_kv_EquipmentClassefier* TFr_kv_EquipmentEdit::GetClassifier() const {
  // Null when nothing is current or the catalogue is not bound; the callers test for it.
  return dynamic_cast<T_kv_EquipmentClassefier*>(Classifiers->Link()->GetCurrent());
}

// Refuses every entry, so where this version runs FilterClassifier accepts none.
void TFr_kv_EquipmentEdit::IsClassifierApplicable(T_kv_EquipmentClassefier*, bool& accept) { accept = false; }

// An entry must pass two tests: its mark for the current substance kind, then the check for the
// equipment. The second is asked only after the first has passed, and a kind without a case
// accepts nothing.
void TFr_kv_EquipmentEdit::FilterClassifier(TkvDBItem* item, bool& accept) {
  auto* entry = dynamic_cast<T_kv_EquipmentClassefier*>(item);
  accept = false;
  if (!entry) return;
  switch (FSubstanceKind) {
    case kvCsGas:
      accept = entry->IsGas.Value();
      break;
    case kvCsLiquid:
      accept = entry->IsLiquid.Value();
      break;
    case kvCsLiquefied:
      accept = entry->IsLiquefiedGas.Value();
      break;
    case kvCsTwoPhase:
      accept = entry->IsTwoPhase.Value();
      break;
    default:
      return;
  }
  if (accept) IsClassifierApplicable(entry, accept);
}

void TFr_kv_EquipmentEdit::GetClassifierText(TkvDBItem* item, QString& text) {
  auto* entry = dynamic_cast<T_kv_EquipmentClassefier*>(item);
  // The separate name is used only for a two-phase mixture and only if the entry has one;
  // otherwise the text that came in stays.
  if (entry && FSubstanceKind == kvCsTwoPhase && !entry->TwoPhaseName.isEmpty()) text = entry->TwoPhaseName;
}

void TFr_kv_EquipmentEdit::FillSituations(T_kv_SituationsTable* table, T_kv_EquipmentClassefier* classifier) {
  // The table is emptied before the classifier is tested, so a null classifier leaves no rows
  // behind. Each typical situation then becomes one new row.
  table->Clear();
  if (!classifier) return;
  T_kv_EquipmentSituationTable* typical = classifier->Situations();
  for (int i = 0; i < typical->GetCount(); ++i)
    ApplyTypicalSituation(typical->GetSituation(i), static_cast<T_kv_Situation*>(table->AddItem()));
}

void TFr_kv_EquipmentEdit::FillSituationsWithDiameter(T_kv_SituationsTable* table, T_kv_EquipmentClassefier* classifier,
                                                      double diameter) {
  // Works in two passes: the first picks one listed diameter for the given one, the second adds
  // the situations for that diameter together with those that name none.
  table->Clear();
  if (!classifier) return;
  T_kv_EquipmentSituationTable* typical = classifier->Situations();
  // An exact match wins, else the nearest larger size. With 50, 100 and 200 listed, 80 picks 100
  // and 100 picks 100. For 300 nothing is large enough, chosen stays 0, and the rows without a
  // diameter remain, along with any listed as 0.
  double chosen = 0;
  for (int i = 0; i < typical->GetCount(); ++i) {
    const kvDouble& size = typical->GetSituation(i)->ForDiameter;
    // A situation without a diameter counts as 0 in this pass, so it is never the nearest larger
    // size for a diameter of zero or more.
    const double f = size.IsNull() ? 0 : size.Value();
    if (f == diameter) {
      chosen = f;
      break;
    }
    if (f > diameter && (chosen == 0 || f < chosen)) chosen = f;
  }
  for (int i = 0; i < typical->GetCount(); ++i) {
    T_kv_EquipmentSituation* situation = typical->GetSituation(i);
    // Rows without a diameter apply to each size and are added whatever was chosen.
    if (situation->ForDiameter.IsNull() || situation->ForDiameter.Value() == chosen)
      ApplyTypicalSituation(situation, static_cast<T_kv_Situation*>(table->AddItem()));
  }
}

void TFr_kv_EquipmentEdit::RefillSituations() {
  T_kv_EquipmentClassefier* entry = GetClassifier();
  // the manual entry has no typical situations: the user's own are kept
  if (!entry || entry->IsManual.Value()) return;
  FSituations->Clear();
  FillSituations(FSituations.get(), entry);
}

void TFr_kv_EquipmentEdit::ClassifiersComboBoxChange() {
  // A newly chosen class replaces the situations, passes its settings to the parameter frames and
  // presets the switch marks. While loading it must not run, or the object's saved situations
  // would give way to the typical ones.
  if (Loading() || FFilling) return;
  T_kv_EquipmentClassefier* entry = GetClassifier();
  if (!entry) return;
  // Rows typed by hand are discarded here, also when the choice is the manual entry;
  // RefillSituations, which answers a mere change of diameter, spares them in that case.
  FSituations->Clear();
  FillSituations(FSituations.get(), entry);
  ApplyClassifierToParams(FPrimaryParamsFrame);
  if (FSubstanceKind == kvCsTwoPhase) ApplyClassifierToParams(FSecondaryParamsFrame);
  // the save takes every switch from the marks: the entry's defaults preset them here
  const bool fireball = FEquipmentObject ? FEquipmentObject->FireballOn.Value() : true;
  FSituationsView->SetColumnChecked(QStringLiteral("SafeRadiusFireball"),
                                    EqeDefaultsBool(entry->ObjectDefaults, QStringLiteral("fireball_on"), fireball));
  // For the jets the fallback is the mark now shown, so a class that does not mention them changes
  // nothing. For the fireball above it is the object's own switch, or on without an object.
  for (const auto& [column, name] :
       {std::pair{QStringLiteral("SafeRadiusHorizontalJet"), QStringLiteral("horizontal_jet_on")},
        std::pair{QStringLiteral("SafeRadiusVerticalJet"), QStringLiteral("vertical_jet_on")}})
    FSituationsView->SetColumnChecked(column,
                                      EqeDefaultsBool(entry->ObjectDefaults, name, FSituationsView->ColumnChecked(column)));
}

void TFr_kv_EquipmentEdit::ClassifiersBtnDeselectClick() {
  auto* table = qobject_cast<T_kv_EquipmentClassefierTable*>(Classifiers->GetTable());
  // Without a bound classifier table there is no manual entry to go to, and the click does
  // nothing.
  if (!table) return;
  Classifiers->Link()->SetCurrent(table->ManualEntry());
  // Called directly, so the situations and parameters follow the manual entry without depending on
  // whether SetCurrent reports a change.
  ClassifiersComboBoxChange();
}

void TFr_kv_EquipmentEdit::DiameterEditChange() {
  // Only typing by the user refills the situations. Filling the field from the object must not, as
  // the saved rows are loaded separately.
  if (Loading() || FFilling || Diameter->IsUpdating()) return;
  RefillSituations();
}

void TFr_kv_EquipmentEdit::ApplyClassifierToParams(TFr_kv_EquipmentParamsEdit* frame) {
  T_kv_EquipmentClassefier* entry = GetClassifier();
  if (!frame || !entry) return;
  // The phase settings matter for liquefied gas alone; for the other kinds the frame keeps what
  // its own kind gave it.
  if (FSubstanceKind == kvCsLiquefied) {
    frame->SetPercentPhases(entry->IsIsothermal.Value());
    frame->SetPhases(entry->IsGasPhase.Value(), entry->IsLiquidPhase.Value(), true);
  }
  // The number already in the field serves as the fallback, so defaults without a spill_coeff line
  // leave the user's value in place.
  if (!entry->EquipmentDefaults.isEmpty())
    frame->SpillCoeff->SetValueText(
        EqeDefaultsDouble(entry->EquipmentDefaults, QStringLiteral("spill_coeff"), KvIndEditNumber(frame->SpillCoeff)));
}

// Writes straight into the object, not into the controls, and each switch missing from the
// defaults keeps its value. SaveToObject is the caller.
void TFr_kv_EquipmentEdit::ApplyClassifierObjectDefaults() {
  T_kv_EquipmentClassefier* entry = GetClassifier();
  if (!FEquipmentObject || !entry || entry->ObjectDefaults.isEmpty()) return;
  const QString& text = entry->ObjectDefaults;
  FEquipmentObject->FireballOn = EqeDefaultsBool(text, QStringLiteral("fireball_on"), FEquipmentObject->FireballOn.Value());
  FEquipmentObject->HorizontalJetOn =
      EqeDefaultsBool(text, QStringLiteral("horizontal_jet_on"), FEquipmentObject->HorizontalJetOn.Value());
  FEquipmentObject->VerticalJetOn =
      EqeDefaultsBool(text, QStringLiteral("vertical_jet_on"), FEquipmentObject->VerticalJetOn.Value());
}

// Called from the error list with the row as an untyped pointer. Only a row of this editor's own
// table is followed: its tab comes forward, the row is selected and opened for editing.
void TFr_kv_EquipmentEdit::GoToSituation(void* situation) {
  auto* row = static_cast<T_kv_Situation*>(situation);
  if (!row || row->GetTable() != FSituations.get()) return;
  Tabs->setCurrentWidget(TabSituations);
  FSituationsView->SelectItem(row);
  FSituationsView->GetDataLink()->EditItem(row);
}

// ---------------------------------------------------------------- load, save, check

void TFr_kv_EquipmentEdit::LoadFromObject() {
  // Both checks come before any member changes, so an object of the wrong class or without a
  // substance raises with the editor still as it was.
  T_kv_IndastrialObject* object = CheckedEquipment();
  if (!object->PrimarySubstance()) throw Exception(QString::fromUtf8(kvIndErrNoSubstance));
  // Set before the kind, because CreateParamsFrames hands this object to the frames and lets it
  // initialise the secondary parameters.
  FEquipmentObject = object;
  Filling([&] {
    // Deep work is done on these copies, so the object's substances keep their values until
    // SaveToObject assigns them back.
    FPrimarySubstance->AssignFrom(object->PrimarySubstance());
    if (object->SecondarySubstance()) FSecondarySubstance->AssignFrom(object->SecondarySubstance());
    EditName->SetText(object->GetName());
    Code->SetText(object->GetCode());
    Mobile->SetChecked(object->Mobile.Value());
    GasContents->SetDoubleValue(object->GasContents);
    LiquidContents->SetDoubleValue(object->LiquidContents);
    Combustible->SetText(FPrimarySubstance->Name);
    SecondaryCombustible->SetText(FSecondarySubstance->Name);
    DispositionProbability->SetDoubleValue(object->DispositionProbability);
    if (object->PrimaryParams()) Diameter->SetDoubleValue(object->PrimaryParams()->Diameter);
    // Called explicitly because the check box sends no signal when its state has not changed.
    UpdateDispositionVisibility();

    // Returns early if the kind is the same as for the previous object. The frames then stay,
    // which is why the objects and items are set again below.
    SetSubstanceKind(object->GetSubstanceKind());
    if (FPrimaryParamsFrame) FPrimaryParamsFrame->SetEquipmentObject(object);
    if (FSecondaryParamsFrame) FSecondaryParamsFrame->SetEquipmentObject(object);
    for (auto [frame, copy] : {std::pair{FPrimaryFrame, FPrimarySubstance.get()},
                               std::pair{FSecondaryFrame, FSecondarySubstance.get()}}) {
      if (!frame) continue;
      // The copy's address is the same from load to load while its content is new. Passing null
      // first makes the second call a real change of item.
      frame->SetItem(nullptr);
      frame->SetItem(copy);
    }
    LocateCatalogues();

    if (FPrimaryParamsFrame) {
      // The density comes from the substance frame, so that frame must already be filled; the
      // parameters frame knows it before it receives its item.
      FPrimaryParamsFrame->SetDensity(GetSubstanceDensity(FPrimaryFrame));
      FPrimaryParamsFrame->SetItem(nullptr);
      // This frame edits the object's own parameters, not a copy, unlike the secondary frame
      // below. Its Save therefore writes directly into the object.
      FPrimaryParamsFrame->SetItem(object->PrimaryParams());
    }
    if (FSubstanceKind == kvCsTwoPhase && FSecondaryParamsFrame) {
      FSecondaryParamsFrame->SetDensity(GetSubstanceDensity(FSecondaryFrame));
      if (object->SecondaryParams()) FSecondaryParams->AssignFrom(object->SecondaryParams());
      FSecondaryParamsFrame->SetItem(nullptr);
      FSecondaryParamsFrame->SetItem(FSecondaryParams.get());
    }

    FSituations->CopyFrom(object->Situations(), false);
    FSituationsView->CustomJetFormula->setChecked(object->PrimaryParams() &&
                                                  object->PrimaryParams()->CustomJetFormula.Value());
    FSituations->SetCodePrefix(Code->GetText(), !ReadOnly());

    const bool outline = object->IsOutline();
    // Exactly one of the two editors is shown, and only that one is bound to the object.
    CoordinatesEdit->setVisible(outline);
    PositionEdit->setVisible(!outline);
    if (outline) {
      CoordinatesEdit->SetObject(nullptr);
      CoordinatesEdit->SetObject(object);
    } else {
      // The point editor works through FVertex, an adapter for the object's first vertex, so the
      // adapter has to be aimed before the editor is given it.
      FVertex->SetVertex(object->EnsureFirstVertex());
      PositionEdit->SetPoint(nullptr);
      PositionEdit->SetPoint(FVertex.get());
    }

    T_kv_EquipmentClassefierTable* classifiers = EqeCataloguesReachable() ? GetEquipmentClassefierTable() : nullptr;
    if (classifiers && Classifiers->GetTable() != classifiers) Classifiers->SetTable(classifiers);
    if (EqeTryOpen(classifiers)) {
      // An object without a class, or with one that is no longer in the catalogue, shows the
      // manual entry. When the catalogue cannot be opened this step is skipped and the selection
      // is not touched.
      T_kv_EquipmentClassefier* entry = object->IdApparatusClass.IsNull()
                                            ? nullptr
                                            : FindClassefierById(classifiers, object->IdApparatusClass.Value());
      Classifiers->Link()->SetCurrent(entry ? entry : classifiers->ManualEntry());
    }
    if (FSubstanceKind == kvCsLiquefied && GetClassifier() && FPrimaryParamsFrame)
      FPrimaryParamsFrame->SetPercentPhases(GetClassifier()->IsIsothermal.Value());

    // Position in this array pairs each switch with a column name, so the order must match
    // SwitchColumnNames and that list may not be longer than the eight entries here. SaveToObject
    // repeats the same order.
    const kvBool* switches[] = {&object->FlameOn,         &object->HeatWaveOn,    &object->FlashOn,
                                &object->FireballOn,      &object->HorizontalJetOn, &object->VerticalJetOn,
                                &object->PressureOn,      &object->SplintersOn};
    const QStringList& names = TFr_kv_SituationsTableView::SwitchColumnNames();
    for (int i = 0; i < names.size(); ++i) FSituationsView->SetColumnChecked(names[i], switches[i]->Value());
  });
}

bool TFr_kv_EquipmentEdit::SaveToObject() {
  // With nothing being edited there is nothing to save, and the answer is false; an object of
  // another class raises instead.
  if (!Object()) return false;
  T_kv_IndastrialObject* object = CheckedEquipment();
  object->SetName(EditName->GetText());
  object->SetCode(Code->GetText());
  object->Mobile = Mobile->GetChecked();
  object->DispositionProbability = KvIndEditNumber(DispositionProbability);

  // Two steps in this order: the frame writes its fields into the copy, then the copy goes to the
  // object. The other way round the object would get the values from before the last edits.
  if (FPrimaryFrame) FPrimaryFrame->Save(false);
  object->PrimarySubstance()->AssignFrom(FPrimarySubstance.get());
  if (FSubstanceKind == kvCsTwoPhase) {
    if (FSecondaryFrame) FSecondaryFrame->Save(false);
    // Asks the object for its second component before the lines below use its secondary substance
    // and parameters.
    object->SetSecondaryComponent(true);
    object->SecondarySubstance()->AssignFrom(FSecondarySubstance.get());
    object->GasContents = KvIndEditNumber(GasContents);
    object->LiquidContents = KvIndEditNumber(LiquidContents);
  }

  if (FPrimaryParamsFrame) FPrimaryParamsFrame->Save(false);
  if (FSubstanceKind == kvCsTwoPhase && FSecondaryParamsFrame) {
    FSecondaryParamsFrame->Save(false);
    object->SecondaryParams()->AssignFrom(FSecondaryParams.get());
  }

  // Makes sure the object has a situations table before the rows are copied into it.
  object->CreateSituations();
  object->Situations()->CopyFrom(FSituations.get(), false);
  // the zones the plan shows follow the radii: the view draws again
  object->Invalidate();
  if (object->PrimaryParams()) object->PrimaryParams()->CustomJetFormula = FSituationsView->CustomJetFormula->isChecked();

  if (object->IsOutline())
    CoordinatesEdit->Apply();
  else
    PositionEdit->Save(true);

  // an unread classifier keeps the object's class
  if (Classifiers->Link()->GetActive()) {
    // The link is active but may have no current entry; the class is then cleared, and the next
    // load shows the manual entry for it.
    if (T_kv_EquipmentClassefier* entry = GetClassifier())
      object->IdApparatusClass = entry->Id;
    else
      object->IdApparatusClass.SetNull();
  }

  // isHidden tells whether the row itself was hidden. isVisible would also be false while another
  // tab is in front, and the diameter would then be lost depending on the tab from which the user
  // saves.
  if (!Diameter->isHidden()) {
    const kvDouble diameter = KvIndEditNumber(Diameter);
    if (object->PrimaryParams()) object->PrimaryParams()->Diameter = diameter;
    if (FSubstanceKind == kvCsTwoPhase && object->SecondaryParams()) object->SecondaryParams()->Diameter = diameter;
  }

  // Must come before the loop below. The marks in the grid then have the last word; in the
  // opposite order a default of the class would override a mark the user has changed.
  ApplyClassifierObjectDefaults();
  kvBool* switches[] = {&object->FlameOn,         &object->HeatWaveOn,      &object->FlashOn,
                        &object->FireballOn,      &object->HorizontalJetOn, &object->VerticalJetOn,
                        &object->PressureOn,      &object->SplintersOn};
  const QStringList& names = TFr_kv_SituationsTableView::SwitchColumnNames();
  for (int i = 0; i < names.size(); ++i) *switches[i] = FSituationsView->ColumnChecked(names[i]);
  return true;
}

void TFr_kv_EquipmentEdit::AddValidatorValues(TFr_kv_EquipmentParamsEdit* frame, T_kv_DataValidator* values) {
  // A missing frame contributes no values, which is normal for the second frame outside the
  // two-phase kind.
  if (frame) frame->BindValidator(values);
}

bool TFr_kv_EquipmentEdit::CheckErrors(TkvErrorList* errorList) {
  // The checks inside need fields that passed the base check, so they are skipped if it fails. The
  // situations are validated either way, at the end.
  if (TFr_kv_ObjectEdit::CheckErrors(errorList)) {
    if (FSubstanceKind == kvCsTwoPhase) {
      const kvDouble liquid = KvIndEditNumber(LiquidContents);
      if (liquid.IsNull() || liquid.Value() <= 0)
        errorList->AddSectionError(
            QStringLiteral("Содержание жидкости, %"),
            QStringLiteral("Для двухфазной смеси содержание жидкости (%) и содержание газа (%) должны быть больше 0"),
            LiquidContents, elFatal);
    }
    if (FSituations->GetCount() == 0)
      errorList->AddSectionError(QStringLiteral("Ситуации объекта"), QString::fromUtf8(kvIndRemarkNoSituations),
                                 FSituationsView, elWarning);
    T_kv_IndastrialObject* object = CheckedEquipment();
    // The validator has the editor as parent and also a unique_ptr as owner. It is deleted at the
    // end of this block and leaves the parent's child list then, so it is not deleted twice.
    auto* validator = new T_kv_IndastrialObjectValidator(this);
    std::unique_ptr<T_kv_IndastrialObjectValidator> owned(validator);
    // An object that is not on a plan, or a plan without a calculation, leaves the calculation
    // null.
    T_kv_IndastrialMap* plan = object->GetPlan();
    validator->Calculation =
        plan && plan->GetCalculation() ? CheckObjectClass<T_kv_IndastrialRiskCalculation>(plan->GetCalculation()) : nullptr;
    validator->TypeCode = object->GetTypeCode();
    // Taken from the editor, not from the object, because the kind on screen may not have been
    // saved yet. The frames are bound to the validator for the same reason.
    validator->SubstanceKind = FSubstanceKind;
    AddValidatorValues(FPrimaryParamsFrame, validator->PrimaryParams());
    if (FPrimaryFrame) FPrimaryFrame->BindValidator(validator->PrimarySubstance());
    if (FSubstanceKind == kvCsTwoPhase) {
      AddValidatorValues(FSecondaryParamsFrame, validator->SecondaryParams());
      if (FSecondaryFrame) FSecondaryFrame->BindValidator(validator->SecondarySubstance());
    }
    validator->Validate(errorList);
  }
  FSituations->Validate(errorList, [this](void* owner) { GoToSituation(owner); });
  // The list's count decides, so entries the caller had put into it before this call also make the
  // answer false.
  return errorList->Count() == 0;
}

void TFr_kv_EquipmentEdit::ReadOnlyChanged() {
  const bool readOnly = ReadOnly();
  // Switches the whole main tab at once. That would open the two mirrored names for typing when
  // the editor becomes editable, so they are locked again right after.
  SetDynamicControlsReadOnly(TabMainParams, readOnly, true);
  Combustible->SetReadOnly(true);
  SecondaryCombustible->SetReadOnly(true);
  // The frames are of different classes and any of them may be missing; the casts give the list
  // one type. Frames made later read the state when they are created.
  for (TFr_kv_ObjectEdit* frame : {static_cast<TFr_kv_ObjectEdit*>(FPrimaryFrame), static_cast<TFr_kv_ObjectEdit*>(FSecondaryFrame),
                                   static_cast<TFr_kv_ObjectEdit*>(FPrimaryParamsFrame),
                                   static_cast<TFr_kv_ObjectEdit*>(FSecondaryParamsFrame)})
    if (frame) frame->SetReadOnly(readOnly);
  // These controls sit on the other tabs, out of reach of the call for the main tab, and are
  // switched one by one.
  PrimaryCombustibleCatalogName->SetReadOnly(readOnly);
  SecondaryCombustibleCatalogName->SetReadOnly(readOnly);
  FSituationsView->SetReadOnly(readOnly);
  CoordinatesEdit->SetReadOnly(readOnly);
  PositionEdit->SetReadOnly(readOnly);
}

void TFr_kv_EquipmentEdit::CancelEdit() {
  // No real kind has this value, so the next SetSubstanceKind sees a change and sets the frames up
  // again, even for an object of the same kind.
  FSubstanceKind = 0;
  for (TFr_kv_DataBaseItemEdit* frame : {static_cast<TFr_kv_DataBaseItemEdit*>(FPrimaryFrame),
                                         static_cast<TFr_kv_DataBaseItemEdit*>(FSecondaryFrame),
                                         static_cast<TFr_kv_DataBaseItemEdit*>(FPrimaryParamsFrame),
                                         static_cast<TFr_kv_DataBaseItemEdit*>(FSecondaryParamsFrame)})
    if (frame) frame->SetItem(nullptr);
  // Lets go of each remaining pointer into the object, which may be gone once editing ends. The
  // point editor is released before its adapter, so it never reads through an adapter without a
  // vertex.
  CoordinatesEdit->SetObject(nullptr);
  PositionEdit->SetPoint(nullptr);
  FVertex->SetVertex(nullptr);
  FEquipmentObject = nullptr;
}
