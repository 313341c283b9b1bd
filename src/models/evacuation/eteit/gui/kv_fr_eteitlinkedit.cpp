/*
 * Shows one link between plots as a form and writes the form back to it. Loading fills the
 * controls in a fixed order, since the target list depends on the opening box and the proposed
 * target on the chosen start, and then runs the change handlers directly to bring the dependent
 * controls into step. Later changes by the user go through the same handlers, which hold back
 * while loading or saving. Saving takes the values out of the controls before it touches the link,
 * then hands each to the link, its opening, its onward link or its passage, whichever keeps it.
 */
#include "models/evacuation/eteit/gui/kv_fr_eteitlinkedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

#include "calc/kv_cat_mobilitygroups.h"
#include "core/kv_convert.h"
#include "core/kv_errorlist.h"
#include "models/evacuation/eteit/gui/kv_fr_eteitpersonedit_rows.h"
#include "models/evacuation/eteit/kv_eteitchecks.h"
#include "models/evacuation/eteit/kv_eteitlinks.h"
#include "models/evacuation/eteit/kv_eteitoutwidth.h"
#include "models/evacuation/eteit/kv_eteitplots.h"
#include "models/evacuation/plots/kv_plotgeometry.h"
#include "platform/sysutils.h"
#include "ui/kv_dblinkcombobox.h"
#include "ui/kv_fr_checkbox.h"
#include "ui/kv_fr_checkboxededit.h"
#include "ui/kv_fr_dbcombobox.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_eteitlinkedit_impl {
const QString Outside = QStringLiteral("На улицу");
const QString Silver = QStringLiteral("background-color: rgb(192, 192, 192);");

// The inner layout comes back through the reference, so the constructor can use one variable for
// each panel in turn; rows placed after the next call go into the newer panel.
QWidget* Panel(QWidget* parent, QVBoxLayout* rows, const QString& name, QVBoxLayout*& inner) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(name);
  inner = new QVBoxLayout(panel);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  rows->addWidget(panel);
  return panel;
}

QLabel* Caption(QWidget* parent, QVBoxLayout* rows, const QString& name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  rows->addWidget(label);
  return label;
}
}  // namespace kv_fr_eteitlinkedit_impl

TFr_kv_PlotLinkEdit::TFr_kv_PlotLinkEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  using namespace kv_eteit_rows;
  namespace impl = kv_fr_eteitlinkedit_impl;
  setObjectName(QStringLiteral("Fr_kv_PlotLinkEdit"));
  setWindowTitle(QStringLiteral("Настройка связи между участками"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  const int titleWidth = KvScaled(TitleWidth, this);

  // The tuples carry the addresses of the two members, so one loop body creates and sets up both
  // combo boxes alike.
  for (auto [combo, name, title] : {std::tuple{&FromPlotEdit, "FromPlotEdit", u"Из участка:"},
                                    std::tuple{&ToPlotEdit, "ToPlotEdit", u"В участок:"}}) {
    *combo = new TFr_kv_DBComboBox(content);
    Place(*combo, rows, QString::fromLatin1(name), QString::fromUtf16(title), titleWidth);
    (*combo)->SetButtonsVisible(false, false, false);
    TkvDBLinkComboBox* link = (*combo)->Link();
    link->SetIndependent(true);
    link->SetSelectsFirst(false);
    // openings are never the ends of a link
    link->OnFilter = [](TkvDataLink*, TkvDBItem* item, bool& accept) {
      auto* plot = dynamic_cast<T_kv_Plot*>(item);
      // An item that is no plot at all fails the cast and is refused as well.
      accept = plot && !plot->IsDoorway();
    };
    link->OnGetItemText = [this](TkvDBLinkStrings*, TkvDBItem* item, QString& text) { text = ItemText(item); };
  }
  EntryPoint = AddNumber(content, rows, QStringLiteral("EntryPoint"), QStringLiteral("Координата точки слияния, м:"),
                         titleWidth);
  EntryPoint->CheckBox()->setText(QStringLiteral("По умолчанию"));
  IsEmbrasure = new TFr_kv_CheckBox(content);
  Place(IsEmbrasure, rows, QStringLiteral("IsEmbrasure"), QStringLiteral("Проём:"), titleWidth);

  QVBoxLayout* inner = nullptr;
  EmbrasurePanel = impl::Panel(content, rows, QStringLiteral("EmbrasurePanel"), inner);
  EmbrasureName = new TFr_kv_Edit(EmbrasurePanel);
  Place(EmbrasureName, inner, QStringLiteral("EmbrasureName"), QStringLiteral("Наименование проёма:"), titleWidth);
  EmbrasureName->SetRequired(true);
  EmbrasureWidth = new TFr_kv_Edit(EmbrasurePanel);
  Place(EmbrasureWidth, inner, QStringLiteral("EmbrasureWidth"), QStringLiteral("Ширина проёма:"), titleWidth);
  EmbrasureWidth->SetRequired(true);
  EmbrasureWidth->SetValueKind(2);
  EmbrasurePanel->hide();

  OutWidthPanel = impl::Panel(content, rows, QStringLiteral("OutWidthPanel"), inner);
  impl::Caption(OutWidthPanel, inner, QStringLiteral("LabelOutWidth"), QStringLiteral("Параметры перехода"));
  OutputWidth = AddNumber(OutWidthPanel, inner, QStringLiteral("OutputWidth"), QStringLiteral("Ширина перехода, м:"),
                          titleWidth);
  OutputWidth->CheckBox()->setText(QStringLiteral("Расcчитать автоматически"));
  const QString autoHint = QStringLiteral("Рассчитывать минимальную ширину расчётного проёма автоматически");
  OutputWidth->CheckBox()->setToolTip(autoHint);
  OutputWidth->setToolTip(autoHint);
  // The normal background is remembered before the automatic mode can grey it;
  // OutputWidthCheckBoxClick puts it back for manual entry.
  FOutputWidthColor = OutputWidth->Edit()->palette().color(QPalette::Base);
  OutWidthAutocalcFaceFrom = new TFr_kv_CheckBox(OutWidthPanel);
  Place(OutWidthAutocalcFaceFrom, inner, QStringLiteral("OutWidthAutocalcFaceFrom"),
        QStringLiteral("Автоматически располагать переход на участке \"ИЗ\":"), titleWidth);
  OutWidthAutocalcFaceTo = new TFr_kv_CheckBox(OutWidthPanel);
  Place(OutWidthAutocalcFaceTo, inner, QStringLiteral("OutWidthAutocalcFaceTo"),
        QStringLiteral("Автоматически располагать переход на участке \"В\":"), titleWidth);

  impl::Caption(content, rows, QStringLiteral("LabelMobGroups"),
                QStringLiteral("Группы мобильности, которые могут перемещаться по данному пути"));
  PanelMobGroups = new QWidget(content);
  PanelMobGroups->setObjectName(QStringLiteral("PanelMobGroups"));
  auto* groups = new QVBoxLayout(PanelMobGroups);
  groups->setContentsMargins(0, 0, 0, 0);
  groups->setSpacing(0);
  rows->addWidget(PanelMobGroups);
  rows->addStretch(1);

  // The handlers are connected last because they use controls from all parts of the form, which
  // must exist before the first notice arrives.
  FromPlotEdit->Link()->OnChange = [this](QComboBox*) { FromPlotComboBoxChange(); };
  ToPlotEdit->Link()->OnChange = [this](QComboBox*) { ToPlotChanged(); };
  connect(IsEmbrasure->CheckBox(), &QCheckBox::toggled, this, [this] { IsEmbrasureCheckBoxClick(); });
  connect(OutputWidth->CheckBox(), &QCheckBox::toggled, this, [this] { OutputWidthCheckBoxClick(); });
  resize(KvScaled(FrameWidth, this), KvScaled(FrameHeight, this));
}

T_kv_EteItPlotLink* TFr_kv_PlotLinkEdit::Link() const { return Object().As<T_kv_EteItPlotLink>(); }

TkvLinkTable* TFr_kv_PlotLinkEdit::LinkTable() const {
  T_kv_EteItPlotLink* link = Link();
  return link ? link->GetLinkTable() : nullptr;
}

T_kv_Plot* TFr_kv_PlotLinkEdit::SelectedFromPlot() const {
  return dynamic_cast<T_kv_Plot*>(FromPlotEdit->GetSelectedItem());
}

T_kv_Plot* TFr_kv_PlotLinkEdit::SelectedToPlot() const { return dynamic_cast<T_kv_Plot*>(ToPlotEdit->GetSelectedItem()); }

// Qt reports -1 as the current index when nothing is chosen, so a negative EmptyIndex has to be
// ruled out first; otherwise a missing row and a missing choice would compare equal and count as
// the outside.
bool TFr_kv_PlotLinkEdit::OutsideSelected() const {
  const int empty = ToPlotEdit->Link()->EmptyIndex();
  return empty >= 0 && ToPlotEdit->ComboBox()->currentIndex() == empty;
}

int TFr_kv_PlotLinkEdit::GroupOf(const TFr_kv_CheckBox* box) { return box->property("tag").toInt(); }

// Puts the floor and type behind the name to tell apart plots with equal names. A floor-based plot
// A with layer caption 1 and type name T gives "A  (1) (T)"; without a layer caption it gives "A
// (T)".
QString TFr_kv_PlotLinkEdit::ItemText(TkvDBItem* item) const {
  auto* plot = dynamic_cast<T_kv_Plot*>(item);
  if (!plot) return item ? item->GetDisplayName() : QString();
  QString text = plot->GetName() + QStringLiteral("  ");
  auto* eteit = dynamic_cast<T_kv_EteItPlot*>(plot);
  if (eteit && eteit->IsFloorBased() && !plot->GetLayerCaption().isEmpty())
    text += QStringLiteral("(") + plot->GetLayerCaption() + QStringLiteral(") ");
  return text + QStringLiteral("(") + (eteit ? eteit->GetTypeName() : QString()) + QStringLiteral(")");
}

// Swaps the second link of a pair for the first before the editor takes it, so opening either half
// edits the same object. If no other entering link is found, the object stays as given.
void TFr_kv_PlotLinkEdit::BeforeSetObject(TkvEditObject& object) {
  if (auto* link = object.As<TkvPlotLink>(); link && link->FromIsDoorway())
    if (TkvPlotLink* first = link->GetEnteringLink(); first && first != link)
      object = TkvEditObject(static_cast<TCollectionItem*>(first));
}

// Rebuilds the boxes from the catalogue on each load, so pointers to earlier boxes are invalid
// afterwards. Without a link each box starts checked, and without a catalogue the panel shrinks to
// height 0.
void TFr_kv_PlotLinkEdit::BuildMobilityGroupBoxes() {
  qDeleteAll(MobilityGroupBoxes);
  MobilityGroupBoxes.clear();
  T_kv_EteItPlotLink* link = Link();
  TkvMobilityGroupTable* groups = GetMobilityGroups(true);
  auto* rows = static_cast<QVBoxLayout*>(PanelMobGroups->layout());
  int height = 0;
  for (int i = 0; groups && i < groups->GetCount(); ++i) {
    TkvMobilityGroup* group = groups->GetGroup(i);
    auto* box = new TFr_kv_CheckBox(PanelMobGroups);
    kv_eteit_rows::Place(box, rows, QStringLiteral("MobilityGroup%1").arg(group->GroupID), group->ShortName,
                         FromPlotEdit->GetTitleWidth());
    box->setProperty("tag", group->GroupID);
    const QString hint = group->GetDisplayName();
    box->setToolTip(hint);
    box->CheckBox()->setToolTip(hint);
    box->Title()->setToolTip(hint);
    box->SetChecked(!link || link->IsGroupAllowed(group->GroupID));
    // Mend: the server keeps no permission of a higher group, so a choice there would be
    // lost on the next load.
    if (group->GroupID > MaxStoredGroup) {
      // A disabled box stays in MobilityGroupBoxes, so WriteMobilityGroups still passes on the
      // state it was loaded with.
      box->setEnabled(false);
      const QString lost = hint + QStringLiteral("\nГруппа %1 не сохраняется в связи: связи хранят группы от 1 до %2.")
                                      .arg(group->GroupID)
                                      .arg(MaxStoredGroup);
      box->setToolTip(lost);
      box->CheckBox()->setToolTip(lost);
      box->Title()->setToolTip(lost);
    }
    MobilityGroupBoxes.append(box);
    height += box->sizeHint().height();
  }
  PanelMobGroups->setFixedHeight(height);
}

// Only refusals are recorded: the old ones are cleared, then each unchecked box adds its own. With
// boxes 1, 2 and 3 and only 2 unchecked, group 2 alone ends up refused.
void TFr_kv_PlotLinkEdit::WriteMobilityGroups() {
  T_kv_EteItPlotLink* link = Link();
  link->ClearExcludedGroups();
  for (TFr_kv_CheckBox* box : MobilityGroupBoxes)
    if (!box->GetChecked()) link->SetGroupAllowed(GroupOf(box), false);
}

void TFr_kv_PlotLinkEdit::SetupToPlotList() {
  namespace impl = kv_fr_eteitlinkedit_impl;
  TkvDBLinkComboBox* link = ToPlotEdit->Link();
  // The choice is taken before the empty row and the table are set again, as either step may move
  // it, and is restored at the end. The outside row is offered only while the opening box is
  // checked.
  T_kv_Plot* kept = SelectedToPlot();
  link->SetEmptyItem(impl::Outside, QVariant(), IsEmbrasure->GetChecked());
  TkvLinkTable* table = LinkTable();
  ToPlotEdit->SetTable(table ? table->PlotTable : nullptr);
  if (kept) ToPlotEdit->SelectItem(kept);
}

void TFr_kv_PlotLinkEdit::SelectFirstTarget() { ToPlotEdit->Link()->SelectFirst(true); }

// A link without an opening leaves both edits as they are.
void TFr_kv_PlotLinkEdit::ShowOpening() {
  T_kv_EteItPlotLink* link = Link();
  T_kv_Plot* opening = link ? link->GetDoorway() : nullptr;
  if (!opening) return;
  EmbrasureName->SetText(opening->GetName());
  EmbrasureWidth->SetDoubleValue(opening->GetWidth());
}

// Looks only at the plots after the start, without wrapping round to the beginning of the table.
// With plots A, B, C, D and a link between B and C, start B gives D, and start D gives null.
T_kv_Plot* TFr_kv_PlotLinkEdit::NextUnlinkedPlot(T_kv_Plot* start) const {
  TkvLinkTable* links = LinkTable();
  T_kv_PlotTable* plots = links ? links->PlotTable : nullptr;
  if (!start || !plots) return nullptr;
  int from = -1;
  for (int i = 0; i < plots->GetCount() && from < 0; ++i)
    if (plots->GetPlot(i) == start) from = i;
  // A start missing from the table must stop here, since from is still -1 and the next loop would
  // begin at plot 0.
  if (from < 0) return nullptr;
  for (int i = from + 1; i < plots->GetCount(); ++i) {
    T_kv_Plot* plot = plots->GetPlot(i);
    if (!plot->IsDoorway() && !plot->IsDestroyedOrDeleted() && !FindLinkBetween(links, start, plot)) return plot;
  }
  return nullptr;
}

QString TFr_kv_PlotLinkEdit::DefaultOpeningName() const {
  T_kv_Plot* start = SelectedFromPlot();
  if (!start) return QString();
  QString name;
  start->MakeDoorwayName(LinkTable(), name);
  return name;
}

void TFr_kv_PlotLinkEdit::LoadFromItem() {
  T_kv_EteItPlotLink* link = Object().Checked<T_kv_EteItPlotLink>();
  TkvLinkTable* table = link->GetLinkTable();
  BuildMobilityGroupBoxes();

  FromPlotEdit->SetTable(table ? table->PlotTable : nullptr);
  T_kv_Plot* start = link->GetFromPlot();
  // The start is sought in falling order of preference: the link's own plot, the plot the link
  // table was made for, the fallback of a link being added, and at last the first row of the list.
  if (!start && table) start = table->CopyOf;
  if (!start && link->HasState(TkvDBItem::isAdding)) start = link->FallbackFromPlot;
  if (!start || !FromPlotEdit->SelectItem(start)) FromPlotEdit->Link()->SelectFirst(true);

  // The toggled signal comes only when the state changes, and its handler leaves the target list
  // alone while loading. The list and the panel are therefore set up here explicitly, after the
  // box has its value.
  IsEmbrasure->SetChecked(link->IsThroughDoorway());
  SetupToPlotList();
  EmbrasurePanel->setVisible(IsEmbrasure->GetChecked());
  if (link->IsExit()) {
    EntryPoint->SetText(QStringLiteral("0"));
    ToPlotEdit->Link()->SetCurrent(nullptr);
  } else {
    T_kv_Plot* target = link->GetTargetPlot();
    // A link with no target yet is offered the next plot not linked to the start. This reads the
    // start from the combo box, so the start must already be selected.
    T_kv_Plot* shown = target ? target : NextUnlinkedPlot(SelectedFromPlot());
    if (!shown || !ToPlotEdit->SelectItem(shown)) SelectFirstTarget();
    if (target) {
      // For a pair, the merge coordinate belongs to the onward link, the one that enters the
      // target plot; a direct link holds it itself.
      TkvPlotLink* onward = link->GetOnwardLink();
      EntryPoint->SetText((onward ? onward : link)->GetMergeCoordinate().ToText());
    }
  }
  ShowOpening();

  if (TkvEteItLinkOutWidth* passage = link->GetOutWidth()) {
    OutputWidth->SetText(passage->GetWidth().ToText());
    OutputWidth->CheckBox()->setChecked(passage->GetAutoWidth());
    OutWidthAutocalcFaceFrom->SetChecked(passage->FromEnd().IsAuto());
    OutWidthAutocalcFaceTo->SetChecked(passage->ToEnd().IsAuto());
  } else {
    // Without stored passage data, all three settings begin as automatic.
    OutputWidth->CheckBox()->setChecked(true);
    OutWidthAutocalcFaceFrom->SetChecked(true);
    OutWidthAutocalcFaceTo->SetChecked(true);
  }
  // Called directly because setting a box to the state it already has sends no signal, and the
  // edit's colour, enabled state and limits would then not follow the loaded value.
  OutputWidthCheckBoxClick();
  ToPlotChanged();
  UpdateControls();
}

// Refits the merge coordinate to the chosen target. The field is shown only for a target of
// positive length; SaveToItem takes a hidden field as no value and leaves the stored coordinate
// alone.
void TFr_kv_PlotLinkEdit::ToPlotChanged() {
  if (FSaving) return;
  T_kv_Plot* target = SelectedToPlot();
  T_kv_Plot* start = SelectedFromPlot();
  const bool shown = target && !target->GetLength().IsNull() && target->GetLength().Value() > 0;
  EntryPoint->setVisible(shown);
  if (!shown) return;
  TDoubleLimits& range = EntryPoint->DoubleLimits();
  // The limits of the previous target are dropped before the text changes and set anew at the end,
  // once the text fits the new length.
  range = TDoubleLimits();
  kvDouble merge;
  // A start on a layer gets its default from the geometry of both plots, any other start from its
  // own length. With no start the default stays null and the title shows 0 as the upper end.
  if (start && start->GetLayer())
    merge = ComputeMergeCoordinate(start, target);
  else if (start)
    merge = start->GetLength();
  const QString text = merge.ToText();
  EntryPoint->SetDefaultMode(TFr_kv_CheckBoxedEdit::dmDefaultValue);
  EntryPoint->SetDefaultValueMode(text, 3);
  EntryPoint->CheckBox()->setText(QStringLiteral("По умолчанию"));
  EntryPoint->SetTitle(Format(QStringLiteral("Координата точки слияния, м (от 0 до %s):"),
                              {text.isEmpty() ? QStringLiteral("0") : text}));
  const double length = target->GetLength().Value();
  // A loaded coordinate is left as stored. After a user's change an empty field takes the default
  // and a number beyond the target is cut to its length: for length 5, a typed 7 becomes 5 and a
  // typed 3 stays.
  if (!Loading()) {
    double value = 0;
    if (EntryPoint->GetText().isEmpty())
      EntryPoint->SetText(text);
    else if (TryTextToFloat(EntryPoint->GetText(), value) && value > length)
      EntryPoint->SetText(FloatToText(length));
    EntryPoint->UpdateCheckState();
  }
  range.Check = true;
  range.SetRange(0, true, length, true);
}

void TFr_kv_PlotLinkEdit::FromPlotComboBoxChange() {
  if (Loading() || FSaving) return;
  if (!ToPlotEdit->GetSelectedItem()) SelectFirstTarget();
  // The suggested name is made from the start plot, so each change of start replaces the text in
  // the field, typed text included.
  if (SelectedFromPlot()) EmbrasureName->SetText(DefaultOpeningName());
}

// Checking the box fills in only what is empty, so a name or width typed earlier survives
// switching it off and on. Unchecking removes the outside row, so a form left without a target
// plot goes back to the link's stored target or, failing that, the first in the list.
void TFr_kv_PlotLinkEdit::IsEmbrasureCheckBoxClick() {
  const bool checked = IsEmbrasure->GetChecked();
  EmbrasurePanel->setVisible(checked);
  if (!Loading()) {
    SetupToPlotList();
    if (checked) {
      if (SelectedFromPlot()) {
        if (EmbrasureName->GetText().isEmpty()) EmbrasureName->SetText(DefaultOpeningName());
        if (EmbrasureWidth->GetText().isEmpty()) EmbrasureWidth->SetText(FloatToText(DefaultOpeningWidth));
      }
    } else if (!SelectedToPlot()) {
      T_kv_EteItPlotLink* link = Link();
      T_kv_Plot* stored = link ? link->GetTargetPlot() : nullptr;
      if (!stored || !ToPlotEdit->SelectItem(stored)) SelectFirstTarget();
    }
    // Rebuilding the list may have changed the target, so the coordinate field is fitted once
    // more.
    ToPlotChanged();
  }
  UpdateControls();
}

// The transition panel gives way to the opening's own width, so the two are not shown together.
// Repainting is held until the change is made.
void TFr_kv_PlotLinkEdit::UpdateControls() {
  setUpdatesEnabled(false);
  OutWidthPanel->setVisible(!IsEmbrasure->GetChecked());
  setUpdatesEnabled(true);
}

void TFr_kv_PlotLinkEdit::OutputWidthCheckBoxClick() {
  QLineEdit* edit = OutputWidth->Edit();
  QPalette palette = edit->palette();
  if (OutputWidth->CheckBox()->isChecked()) {
    edit->setEnabled(false);
    palette.setColor(QPalette::Base, QColor(192, 192, 192));
    OutputWidth->SetRequired(false);
  } else {
    // Manual entry opens the edit only when the form is not read-only. The width then becomes
    // required and may be 0 or more, as the lower limit is inclusive.
    edit->setEnabled(!ReadOnly());
    palette.setColor(QPalette::Base, FOutputWidthColor);
    OutputWidth->SetRequired(true);
    TDoubleLimits& limits = OutputWidth->DoubleLimits();
    limits = TDoubleLimits();
    limits.Check = true;
    limits.SetLower(0);
    limits.LowerInclusive = true;
  }
  edit->setPalette(palette);
}

// The result depends on the whole list, so errors already in it or added by the base class refuse
// the link too. A failed CheckLink returns at once, without the search for a duplicate opening
// name.
bool TFr_kv_PlotLinkEdit::CheckErrors(TkvErrorList* errorList) {
  TFr_kv_DataBaseItemEdit::CheckErrors(errorList);
  TkvLinkTable* table = LinkTable();
  T_kv_Plot* start = SelectedFromPlot();
  T_kv_Plot* target = SelectedToPlot();
  const bool opening = IsEmbrasure->GetChecked();
  // When the link table belongs to one plot, that plot must be at one end or the other; the
  // general link check runs only once this holds.
  if (table && table->CopyOf && start != table->CopyOf && target != table->CopyOf) {
    errorList->AddError(Format(QStringLiteral("Один из участков должен быть участком '%s'."), {table->CopyOf->GetName()}),
                        elFatal);
  } else if (!T_kv_EteItPlotLink::CheckLink(nullptr, start, target, opening, TkvEteItLocator(), errorList)) {
    return false;
  }
  // Mend: without a start plot there is no plot table to look the name up in; the
  // owner-plot error above already refuses the link.
  if (opening && start) {
    const QString name = EmbrasureName->GetText();
    T_kv_Plot* found = nullptr;
    if (T_kv_PlotTable* plots = start->GetPlotTable()) found = plots->FindByName(name);
    if (!found && table && table->CopyOf && table->DoorwayCopies) found = table->DoorwayCopies->FindByName(name);
    T_kv_EteItPlotLink* link = Link();
    T_kv_Plot* own = link ? link->GetDoorway() : nullptr;
    // The link's own opening may keep its name. It is recognised by pointer or by equal ID, since
    // the search can return another object for it: if the own ID is 7, a find with ID 7 passes and
    // one with ID 8 is an error.
    if (found && found != own && !(own && found->GetID() == own->GetID()))
      errorList->AddError(
          QStringLiteral("Проём с именем '") + name + QStringLiteral("' уже существует в таблице участков."), elFatal);
  }
  return errorList->Count() == 0;
}

bool TFr_kv_PlotLinkEdit::SaveToItem() {
  T_kv_EteItPlotLink* link = Object().Checked<T_kv_EteItPlotLink>();
  // every value first: the tables' notices during the save move the combo boxes
  const QScopedValueRollback saving(FSaving, true);
  // isVisibleTo asks whether the field would show inside this editor, so the answer holds even
  // when the window itself is not on screen.
  const kvDouble merge = EntryPoint->isVisibleTo(this) ? EntryPoint->GetValue() : kvDouble();
  const bool opening = IsEmbrasure->GetChecked();
  T_kv_Plot* start = SelectedFromPlot();
  T_kv_Plot* target = SelectedToPlot();
  const QString openingName = EmbrasureName->GetText();
  const kvDouble openingWidth = EmbrasureWidth->GetValue();
  // A link through an opening is saved with automatic width whatever the hidden box says.
  const bool automatic = opening || OutputWidth->CheckBox()->isChecked();
  const kvDouble width = OutputWidth->GetValue();
  WriteMobilityGroups();
  // The ends come before the opening, onward link and passage are asked for, because these depend
  // on the new ends; a pointer taken earlier could belong to the former arrangement.
  link->SetEnds(start, target, opening);
  if (T_kv_Plot* doorway = link->GetDoorway()) {
    doorway->SetName(openingName);
    doorway->SetWidth(openingWidth);
  }
  TkvPlotLink* onward = link->GetOnwardLink();
  // Both halves of a pair get the same refusals, so a group is not let into the opening and then
  // stopped behind it. WriteMobilityGroups has to run before this copy.
  if (onward) onward->SetExcludedGroups(link->GetExcludedGroups());
  if (target && !merge.IsNull()) (onward ? onward : static_cast<TkvPlotLink*>(link))->SetMergeCoordinate(merge.Value());
  if (TkvEteItLinkOutWidth* passage = link->GetOutWidth()) {
    passage->SetAutoWidth(automatic);
    // In automatic mode the typed width is not passed on.
    if (!automatic) passage->SetWidth(width);
    passage->FromEnd().SetAuto(OutWidthAutocalcFaceFrom->GetChecked());
    passage->ToEnd().SetAuto(OutWidthAutocalcFaceTo->GetChecked());
  }
  return true;
}

void TFr_kv_PlotLinkEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  // The general call treats the controls alike, so the width edit is set once more to stay
  // disabled while its value is automatic.
  if (!ReadOnly()) OutputWidthCheckBoxClick();
}
