/*
 * Shows job positions on the left and, on the right, the plan objects at which the selected
 * position spends its shift. A change of the current row rebinds the right view to that position's
 * entries, and edits there end in a recount of the minutes shown in the tool bar. Rows are edited
 * through editor classes handed to the views as meta-objects, which load from and save to the
 * item. Objects can be added one at a time or picked in a check-box dialog, and both ways first
 * ask which objects the position does not use yet.
 */
#include "models/industrial/gui/kv_fr_indpositions.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/kv_classfactory.h"
#include "core/kv_convert.h"
#include "core/kv_exception.h"
#include "db/kv_datalink.h"
#include "models/industrial/kv_indmap.h"
#include "models/industrial/kv_indobject.h"
#include "models/industrial/kv_indpositions.h"
#include "models/legacy/gui/u_fr_bb_yes_no.h"
#include "ui/kv_checklistbox.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_fr_combobox.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_fr_tools.h"
#include "ui/kv_gridview.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_indpositions_impl {
const QString kNotAPosition = QStringLiteral("Элемент не является должностью.");
constexpr int kPositionsWidth = 401;

// A null number gives an empty cell, so a value that was not entered stays distinct from an
// entered 0.
QString NumberText(const kvDouble& value) { return value.IsNull() ? QString() : value.ToText(); }

// Adds columns in list order, and the row loaders must add their cells in the same order. A
// positive width is scaled and fixed, while 0 lets the column size itself: in the positions table
// the name gets 200 and the other three adjust.
void AddColumns(TFr_kv_DataBaseTableView* view, std::initializer_list<std::pair<const char16_t*, int>> columns) {
  TGridColumns* list = view->GetGrid()->Columns();
  list->BeginUpdate();
  for (const auto& [caption, width] : columns) {
    TGridColumn* column = list->AddCaption(QString::fromUtf16(caption));
    if (width > 0)
      column->SetWidth(KvScaled(width, view));
    else
      column->SetAutoSize(casBoth);
  }
  list->EndUpdate();
}

// Creates a titled field, appends it to the layout and returns it. The parent widget owns it, and
// the order of calls is the order on screen.
TFr_kv_Edit* AddEdit(QWidget* parent, QVBoxLayout* rows, const char* name, const QString& title) {
  auto* edit = new TFr_kv_Edit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->SetTitle(title);
  rows->addWidget(edit);
  return edit;
}
}  // namespace kv_fr_indpositions_impl

// ---------------------------------------------------------------- the tab

TFr_kv_PositionsTableView::TFr_kv_PositionsTableView(QWidget* parent) : QWidget(parent) {
  using namespace kv_fr_indpositions_impl;
  setObjectName(QStringLiteral("Fr_kv_PositionsTableView"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splitter = new QSplitter(Qt::Horizontal, this);
  Splitter->setObjectName(QStringLiteral("Splitter"));
  Splitter->setHandleWidth(5);
  Splitter->setChildrenCollapsible(false);
  layout->addWidget(Splitter);

  Positions = new TFr_kv_DataBaseTableView(Splitter);
  Positions->setObjectName(QStringLiteral("Positions"));
  Positions->SetTitle(QStringLiteral("Перечень должностей расчёта"));
  Positions->ActAdd->setToolTip(QStringLiteral("Добавить должность"));
  Positions->ActEdit->setToolTip(QStringLiteral("Редактировать должность"));
  Positions->ActDelete->setToolTip(QStringLiteral("Удалить должность"));
  Positions->ActView->setToolTip(QStringLiteral("Просмотреть должность"));
  Positions->ActRefresh->setToolTip(QStringLiteral("Обновить таблицу должностей"));
  Positions->BtnRefresh->setVisible(false);
  Positions->BtnCopy->setVisible(false);
  Positions->BtnPaste->setVisible(false);
  // The replaced handlers still run the view's own action and then recount, because adding or
  // editing a position can change the shift length that the label is based on.
  Positions->ActAdd->OnExecute = [this](TkvAction* a) {
    Positions->ActAddItemExecute(a);
    UpdateUsedMinutes();
  };
  Positions->ActEdit->OnExecute = [this](TkvAction* a) {
    Positions->ActEditItemExecute(a);
    UpdateUsedMinutes();
  };
  // Refresh is deliberately without effect here: its button is hidden, and the empty handler also
  // covers the action being triggered some other way.
  Positions->ActRefresh->OnExecute = [](TkvAction*) {};
  AddColumns(Positions, {{u"Наименование", 200}, {u"Смен в год", 0}, {u"Длительность смены,\nчасов", 0},
                         {u"Индивидуальный риск", 0}});
  Positions->OnLoadItemData = [this](QObject*, TkvDBItem* item, TGridItemStrings* cells) { LoadPositionRow(item, cells); };
  // The view receives only the meta-object, so the editor's constructor has to stay Q_INVOKABLE to
  // be creatable through it.
  Positions->EditorClass = &TFr_kv_PositionEdit::staticMetaObject;
  Positions->EditCaptions[0] = QStringLiteral("Редактирование должности");
  TkvGridViewDataLink* link = Positions->GetDataLink();
  // The view already listens to this link. Its handler is copied and called first, so the view
  // finishes its own work before the right side is rebuilt; simply overwriting it would cut the
  // view off from row changes.
  auto viewHandler = link->OnCurrentChanged;
  link->OnCurrentChanged = [this, viewHandler](TkvDataLink* sender) {
    if (viewHandler) viewHandler(sender);
    CurrentPositionChanged();
  };

  ObjectsView = new TFr_kv_DataBaseTableView(Splitter);
  ObjectsView->setObjectName(QStringLiteral("ObjectsView"));
  ObjectsView->SetTitle(QStringLiteral("Перечень оборудования"));
  ObjectsView->BtnCopy->setVisible(false);
  ObjectsView->BtnPaste->setVisible(false);
  ObjectsView->BtnRefresh->setVisible(false);
  ObjectsView->ActAdd->setToolTip(QStringLiteral("Добавить объект для выбранной должности"));
  ObjectsView->ActDelete->setToolTip(QStringLiteral("Удалить объект"));
  ObjectsView->ActAdd->OnExecute = [this](TkvAction*) { ObjectsViewActAddExecute(); };
  // This one update handler also sets the state of the menu command for several objects, so the
  // menu needs none of its own.
  ObjectsView->ActAdd->OnUpdate = [this](TkvAction*) { ObjectsViewTableActionListUpdate(); };
  ObjectsView->ActEdit->OnExecute = [this](TkvAction* a) {
    ObjectsView->ActEditItemExecute(a);
    UpdateUsedMinutes();
  };
  ObjectsView->ActDelete->OnExecute = [this](TkvAction* a) {
    ObjectsView->ActDeleteItemExecute(a);
    UpdateUsedMinutes();
  };
  ObjectsView->ActRefresh->OnExecute = [](TkvAction*) {};
  AddObjectMenu = new QMenu(ObjectsView);
  AddObjectMenu->setObjectName(QStringLiteral("AddObjectMenu"));
  MenuAddObjects = AddObjectMenu->addAction(QStringLiteral("Добавить несколько объектов"));
  MenuAddObjects->setObjectName(QStringLiteral("MenuAddObjects"));
  connect(MenuAddObjects, &QAction::triggered, this, [this] { MenuAddObjectsClick(); });
  ObjectsView->BtnAdd->setMenu(AddObjectMenu);
  ObjectsView->BtnAdd->setPopupMode(QToolButton::MenuButtonPopup);
  AddColumns(ObjectsView, {{u"Шифр", 0}, {u"Точка", 130}, {u"Минут\nв смену", 0}, {u"Минут в год,\nпокрытие\nрезервуара", 0}});
  ObjectsView->OnLoadItemData = [this](QObject*, TkvDBItem* item, TGridItemStrings* cells) { LoadObjectRow(item, cells); };
  ObjectsView->EditorClass = &TFr_kv_PositionObjectEdit::staticMetaObject;
  ObjectsView->EditCaptions[0] = QStringLiteral("Время нахождения на оборудовании");

  LabelUsedMinutes = new QLabel(ObjectsView->ToolBarPanel);
  LabelUsedMinutes->setObjectName(QStringLiteral("LabelUsedMinutes"));
  QFont bold = LabelUsedMinutes->font();
  bold.setBold(true);
  LabelUsedMinutes->setFont(bold);
  LabelUsedMinutes->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LabelUsedMinutes->setContentsMargins(KvScaled(5, this), 0, 0, 0);
  if (QLayout* bar = ObjectsView->ToolBarPanel->layout()) bar->addWidget(LabelUsedMinutes);
  LabelUsedMinutes->show();

  // The two panes share the default width of 783: 401 for positions and 382 for objects, before
  // scaling.
  Splitter->setSizes({KvScaled(kPositionsWidth, this), KvScaled(783 - kPositionsWidth, this)});
  resize(KvScaled(783, this), KvScaled(411, this));
  // No table is bound yet, so the label starts with zeros and the call below hides the objects
  // view.
  ShowUsedMinutes(0, 0, 0);
  CurrentPositionChanged();
}

TFr_kv_PositionsTableView::~TFr_kv_PositionsTableView() {
  // the views outlive this part of the frame: their handlers must not reach it
  Positions->GetDataLink()->OnCurrentChanged = nullptr;
  // Only handlers that this class put on the actions are cleared. The row-change handler above
  // goes as a whole, together with the view's own handler captured inside it.
  for (TkvAction* action : {Positions->ActAdd, Positions->ActEdit, ObjectsView->ActAdd, ObjectsView->ActEdit,
                            ObjectsView->ActDelete}) {
    action->OnExecute = nullptr;
    action->OnUpdate = nullptr;
  }
  // Deletes both views now, while this object still exists, because their OnLoadItemData handlers
  // keep a pointer to it.
  delete Splitter;
}

// Null when no table is bound or the bound table is of another type; callers check for that.
T_kv_PositionsTable* TFr_kv_PositionsTableView::PositionsTable() const {
  return qobject_cast<T_kv_PositionsTable*>(Positions->GetTable());
}

void TFr_kv_PositionsTableView::SetTable(T_kv_PositionsTable* table) {
  // the calculation opens its table: a table it has not opened yet shows empty
  Positions->SetTable(table);
  // Called directly so that the right side follows the new table, or its absence, without
  // depending on a notification from the link.
  CurrentPositionChanged();
}

void TFr_kv_PositionsTableView::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  Positions->SetReadOnly(value);
  ObjectsView->SetReadOnly(value);
}

// Null when no row is selected or the item is not a position.
T_kv_Position* TFr_kv_PositionsTableView::CurrentPosition() const {
  return dynamic_cast<T_kv_Position*>(Positions->GetSelectedItem());
}

// Binds the right view to the entries of the current position and opens them on first use; an
// already active table is not opened again. Without a position the view is unbound before it is
// hidden, so it keeps no pointer to the entries of the former one.
void TFr_kv_PositionsTableView::CurrentPositionChanged() {
  if (T_kv_Position* position = CurrentPosition()) {
    ObjectsView->SetTable(position->Objects());
    if (!position->Objects()->GetActive()) ObjectsView->OpenTable();
    ObjectsView->show();
  } else {
    ObjectsView->SetTable(nullptr);
    ObjectsView->hide();
  }
  UpdateUsedMinutes();
}

// Compares the shift length in minutes with the sum over the position's entries. With 8 hours and
// entries of 200 and 300 minutes, 480 are available, 500 are used and -20 remain. Null hours count
// as 0 and null minutes are skipped. The yearly minutes take no part.
void TFr_kv_PositionsTableView::UpdateUsedMinutes() {
  double available = 0;
  double used = 0;
  if (T_kv_Position* position = CurrentPosition()) {
    available = position->ShiftHours.IsNull() ? 0.0 : position->ShiftHours.Value() * 60;
    T_kv_PositionObjectsTable* entries = position->Objects();
    for (int i = 0; i < entries->GetCount(); ++i) {
      const kvDouble& minutes = entries->GetItem(i)->MinutesPerShift;
      if (!minutes.IsNull()) used += minutes.Value();
    }
  }
  ShowUsedMinutes(available - used, available, used);
}

// The text lists used, available and remaining, which is not the order of the parameters. Overuse
// is red, an exactly filled shift is green, anything else has the normal colour.
void TFr_kv_PositionsTableView::ShowUsedMinutes(double remaining, double available, double used) {
  LabelUsedMinutes->setText(QStringLiteral("Минут использовано: %1 из %2, осталось: %3")
                                .arg(FloatToText(used), FloatToText(available), FloatToText(remaining)));
  QPalette palette = LabelUsedMinutes->palette();
  QColor color = palette.color(QPalette::WindowText);
  if (used > available)
    color = Qt::red;
  else if (used == available)
    color = QColor(0, 128, 0);
  else
    color = QPalette().color(QPalette::WindowText);
  palette.setColor(QPalette::WindowText, color);
  LabelUsedMinutes->setPalette(palette);
}

// An object is free when no entry of the current position has its ID; entries of other positions
// do not matter. A missing map or position counts as no free objects and shows the same message.
// Found objects are appended, so the caller passes an empty list.
bool TFr_kv_PositionsTableView::GetFreeObjects(std::vector<T_kv_IndastrialObject*>* list) {
  T_kv_PositionsTable* table = PositionsTable();
  T_kv_Position* position = CurrentPosition();
  T_kv_IndastrialMap* map = table ? table->Map() : nullptr;
  bool found = false;
  if (map && position) {
    for (T_kv_IndastrialObject* object : map->Objects()) {
      if (position->Objects()->FindByObjectID(object->GetID())) continue;
      found = true;
      if (!list) break;
      list->push_back(object);
    }
  }
  if (!found) InformationMessageBox(KvApplicationTitle(), NoFreeObjects);
  return found;
}

void TFr_kv_PositionsTableView::ObjectsViewActAddExecute() {
  // Asked with no list, just to learn whether a free object exists. Otherwise the entry editor
  // would open with nothing to offer.
  if (!GetFreeObjects(nullptr)) return;
  ObjectsView->ActAddItemExecute(ObjectsView->ActAdd);
  UpdateUsedMinutes();
}

// Adds an entry for each chosen object and opens its editor in turn. The vector first holds the
// free objects and, after the dialog, only the checked ones.
void TFr_kv_PositionsTableView::MenuAddObjectsClick() {
  std::vector<T_kv_IndastrialObject*> objects;
  try {
    if (GetFreeObjects(&objects) && TSelectObjectsDialog().Execute(objects)) {
      T_kv_PositionObjectsTable* entries = CurrentPosition()->Objects();
      for (T_kv_IndastrialObject* object : objects) {
        T_kv_PositionObject* entry = entries->FindOrAddByObject(object);
        // The chosen objects were free, so the entry was added just now, and a cancelled edit
        // removes it again. The loop goes on with the next object, and entries accepted before
        // stay.
        if (entry && !entries->EditItem(entry)) entries->DeleteItem(entry, false);
      }
    }
  } catch (...) {
    // Entries accepted before the failure remain in the table, so the label is recounted before
    // the exception goes on.
    UpdateUsedMinutes();
    throw;
  }
  UpdateUsedMinutes();
}

// Adding needs a positions table, a writable view, an open entries table and at least one object
// on the map. Whether a free object is left is not checked here but when the command runs.
void TFr_kv_PositionsTableView::ObjectsViewTableActionListUpdate() {
  T_kv_PositionsTable* table = PositionsTable();
  const bool enabled = table && !ObjectsView->ReadOnly() && ObjectsView->GetDataLink()->GetActive() &&
                       table->Map() && table->Map()->GetObjectCount() > 0;
  ObjectsView->ActAdd->setEnabled(enabled);
  MenuAddObjects->setEnabled(enabled);
}

// The cells follow the column order set in the constructor: name, shifts per year, shift hours,
// risk. An item of another type adds no cells.
void TFr_kv_PositionsTableView::LoadPositionRow(TkvDBItem* item, TGridItemStrings* cells) {
  using namespace kv_fr_indpositions_impl;
  auto* position = dynamic_cast<T_kv_Position*>(item);
  if (!position) return;
  cells->Add(position->Name);
  cells->Add(NumberText(position->ShiftsPerYear));
  cells->Add(NumberText(position->ShiftHours));
  cells->Add(NumberText(position->Probability));
}

// Cell order matches the columns for code, point, minutes per shift and minutes per year.
void TFr_kv_PositionsTableView::LoadObjectRow(TkvDBItem* item, TGridItemStrings* cells) {
  using namespace kv_fr_indpositions_impl;
  auto* entry = dynamic_cast<T_kv_PositionObject*>(item);
  if (!entry) return;
  cells->Add(entry->GetObjectCode());
  cells->Add(entry->GetName());
  cells->Add(NumberText(entry->MinutesPerShift));
  cells->Add(NumberText(entry->MinutesPerYear));
}

// ---------------------------------------------------------------- a position

TFr_kv_PositionEdit::TFr_kv_PositionEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  using namespace kv_fr_indpositions_impl;
  setObjectName(QStringLiteral("Fr_kv_PositionEdit"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  EditName = AddEdit(content, rows, "EditName", QStringLiteral("Наименование:"));
  EditName->Edit()->setMaxLength(255);
  EditName->SetRequired(true);
  ShiftsPerYear = AddEdit(content, rows, "ShiftsPerYear", QStringLiteral("Смен в год:"));
  ShiftHours = AddEdit(content, rows, "ShiftHours", QStringLiteral("Длительность смены, час:"));
  Probability = AddEdit(content, rows, "Probability", QStringLiteral("Индивидуальный риск:"));
  QPalette palette = Probability->Edit()->palette();
  palette.setColor(QPalette::Text, QColor(0, 128, 0));
  Probability->Edit()->setPalette(palette);
  // The risk is only displayed. The field starts hidden and appears on load when the position has
  // a value.
  Probability->Edit()->setReadOnly(true);
  Probability->hide();
  resize(KvScaled(549, this), KvScaled(112, this));
}

void TFr_kv_PositionEdit::LoadFromItem() {
  auto* position = dynamic_cast<T_kv_Position*>(GetItem());
  if (!position) throw Exception(kv_fr_indpositions_impl::kNotAPosition);
  EditName->SetText(position->Name);
  ShiftsPerYear->SetDoubleValue(position->ShiftsPerYear);
  ShiftHours->SetDoubleValue(position->ShiftHours);
  Probability->SetDoubleValue(position->Probability);
  Probability->setVisible(!position->Probability.IsNull());
}

// Writes back the three editable values. Probability is left out, so saving cannot alter the
// stored risk.
bool TFr_kv_PositionEdit::SaveToItem() {
  auto* position = Object().Checked<T_kv_Position>();
  position->Name = EditName->GetText();
  position->ShiftsPerYear = ShiftsPerYear->GetDouble();
  position->ShiftHours = ShiftHours->GetDouble();
  return true;
}

void TFr_kv_PositionEdit::ReadOnlyChanged() {
  SetDynamicControlsReadOnly(this, ReadOnly(), true);
  // The call above applies the mode to the controls of the whole editor. Without this line,
  // switching to editable would open the risk field as well.
  Probability->SetReadOnly(true);
}

// ---------------------------------------------------------------- one entry

TFr_kv_PositionObjectEdit::TFr_kv_PositionObjectEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  using namespace kv_fr_indpositions_impl;
  setObjectName(QStringLiteral("Fr_kv_PositionObjectEdit"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  rows->setContentsMargins(0, 0, 0, KvScaled(2, this));
  ObjectName = new TFr_kv_ComboBox(content);
  ObjectName->setObjectName(QStringLiteral("ObjectName"));
  ObjectName->SetTitle(QStringLiteral("Оборудование:"));
  ObjectName->SetDropDownList(true);
  rows->addWidget(ObjectName);
  // Code and the yearly minutes depend on the chosen object, so each change of the index refreshes
  // them.
  connect(ObjectName->ComboBox(), &QComboBox::currentIndexChanged, this, [this] { ObjectNameComboBoxChange(); });
  Code = AddEdit(content, rows, "Code", QStringLiteral("Шифр:"));
  Code->Edit()->setReadOnly(true);
  MinutesPerShift = AddEdit(content, rows, "MinutesPerShift", QStringLiteral("Минут в смену:"));
  MinutesPerYear = AddEdit(content, rows, "MinutesPerYear", QStringLiteral("Минут в год, покрытие резервуара:"));
  // All four rows share one title width, so their inputs line up. It is derived from the longest
  // caption and is at least the scaled 200.
  const int titleWidth = std::max(KvScaled(200, this), MinutesPerYear->FitCaptionWidth(KvScaled(400, this)));
  for (TFr_kv_CustomEditor* editor : std::initializer_list<TFr_kv_CustomEditor*>{ObjectName, Code, MinutesPerShift, MinutesPerYear})
    editor->SetTitleWidth(titleWidth);
  setMinimumSize(KvScaled(400, this), KvScaled(110, this));
  resize(KvScaled(460, this), KvScaled(130, this));
}

// The combo box stores object pointers as void* in its item data, so the cast must match what
// FillObjects puts in. Null when nothing is selected.
T_kv_IndastrialObject* TFr_kv_PositionObjectEdit::SelectedObject() const {
  QComboBox* box = ObjectName->ComboBox();
  const int index = box->currentIndex();
  return index < 0 ? nullptr : static_cast<T_kv_IndastrialObject*>(box->itemData(index).value<void*>());
}

// FillObjects comes last and needs no minutes itself; it decides which object is selected and
// whether the yearly field is visible.
void TFr_kv_PositionObjectEdit::LoadFromItem() {
  auto* entry = Object().Checked<T_kv_PositionObject>();
  MinutesPerShift->SetDoubleValue(entry->MinutesPerShift);
  MinutesPerYear->SetDoubleValue(entry->MinutesPerYear);
  FillObjects();
}

// Offers the map's objects that no other entry of this position uses, plus the entry's own. With
// objects A, B and C, another entry on A and this one on B, the list holds B and C with B
// selected.
void TFr_kv_PositionObjectEdit::FillObjects() {
  auto* entry = Object().Checked<T_kv_PositionObject>();
  auto* entries = dynamic_cast<T_kv_PositionObjectsTable*>(entry->GetTable());
  QComboBox* box = ObjectName->ComboBox();
  {
    // Clearing and filling would each move the index and fire the change handler on a half-built
    // list. Signals are blocked for this scope, and the handler is called once afterwards.
    const QSignalBlocker block(box);
    box->clear();
    T_kv_IndastrialMap* map = entries ? entries->GetMap() : nullptr;
    if (map)
      for (T_kv_IndastrialObject* object : map->Objects()) {
        T_kv_PositionObject* user = entries->FindByObjectID(object->GetID());
        // The entry being edited must not exclude its own object, or the current choice would
        // vanish from the list.
        if (user && user != entry) continue;
        box->addItem(object->GetDisplayName(), QVariant::fromValue<void*>(object));
      }
    if (box->count() > 0) {
      const int own = box->findData(QVariant::fromValue<void*>(entry->GetObject()));
      // A new entry, or one whose object is not on offer, falls back to the first item.
      box->setCurrentIndex(own >= 0 ? own : 0);
    }
  }
  ObjectNameComboBoxChange();
}

// Runs on user changes and at the end of FillObjects. The yearly minutes are shown just for
// reservoirs, and no selection empties the code and hides them.
void TFr_kv_PositionObjectEdit::ObjectNameComboBoxChange() {
  T_kv_IndastrialObject* object = SelectedObject();
  Code->SetText(object ? object->GetCode() : QString());
  MinutesPerYear->setVisible(object && object->GetTypeCode() == kvIndReservoir);
}

bool TFr_kv_PositionObjectEdit::SaveToItem() {
  auto* entry = Object().Checked<T_kv_PositionObject>();
  T_kv_IndastrialObject* object = SelectedObject();
  if (!object) {
    entry->MinutesPerShift.SetNull();
    entry->MinutesPerYear.SetNull();
    return true;
  }
  // The object is set before IsReservoir is asked, so the answer can reflect the new choice. For
  // other kinds the yearly minutes are cleared, which keeps a value typed into the now hidden
  // field from being stored.
  entry->SetObject(object);
  entry->MinutesPerShift = MinutesPerShift->GetDouble();
  if (entry->IsReservoir())
    entry->MinutesPerYear = MinutesPerYear->GetDouble();
  else
    entry->MinutesPerYear.SetNull();
  return true;
}

void TFr_kv_PositionObjectEdit::ReadOnlyChanged() {
  MinutesPerShift->SetReadOnly(ReadOnly());
  MinutesPerYear->SetReadOnly(ReadOnly());
}

// ---------------------------------------------------------------- several objects

bool TSelectObjectsDialog::Execute(std::vector<T_kv_IndastrialObject*>& list) {
  QDialog form;
  form.setObjectName(QStringLiteral("SelectObjectsDialog"));
  form.setWindowTitle(QStringLiteral("Выбор объектов"));
  form.resize(KvScaled(300, &form), KvScaled(450, &form));
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* box = new TkvCheckListBox(&form);
  box->setObjectName(QStringLiteral("Objects"));
  layout->addWidget(box, 1);
  auto* buttons = new Tj_fr_bb_yes_no(&form);
  buttons->setObjectName(QStringLiteral("Buttons"));
  buttons->bb_yes->setText(QStringLiteral("Принять"));
  QObject::connect(buttons->bb_yes, &QPushButton::clicked, &form, &QDialog::accept);
  QObject::connect(buttons->bb_no, &QPushButton::clicked, &form, &QDialog::reject);
  layout->addWidget(buttons);
  for (size_t i = 0; i < list.size(); ++i) {
    box->addItem(list[i]->GetCode() + QLatin1Char(' ') + list[i]->GetName());
    box->SetItemData(int(i), qintptr(list[i]));
  }
  box->RecalcItemHeights();
  // Emptied before the dialog runs, as the box now holds the pointers. After a cancel the caller
  // therefore gets an empty list, not the offered one.
  list.clear();
  if (form.exec() != QDialog::Accepted) return false;
  for (int i = 0; i < box->count(); ++i)
    if (box->IsChecked(i)) list.push_back(reinterpret_cast<T_kv_IndastrialObject*>(box->GetItemData(i)));
  // Accepting with nothing checked counts as no choice, the same as cancelling.
  return !list.empty();
}
