/*
 * Runs a modal dialog around one frame whose class is chosen by the caller: a table view or tree
 * to pick from, or an editor for one item. HostFrame places the frame above the buttons, and from
 * then on FView or FEditor decides what Yes, Enter, the initial focus and the settings key mean.
 * Modal result 1 means confirmed, and No and Esc give 2. The functions at the end set captions and
 * read-only state first, then show the dialog and carry its outcome back to the table or the post
 * flag.
 */
#include "ui/kv_f_dbdialog.h"

#include "core/gui/kv_appgui.h"
#include "core/kv_classfactory.h"
#include "db/kv_datalink.h"
#include "db/kv_dbitem.h"
#include "db/kv_dbitemtable.h"
#include "db/kv_table.h"
#include "platform/sysutils.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgridlink.h"
#include "ui/kv_dbtreeview.h"
#include "ui/kv_dbtreeviewlink.h"
#include "ui/kv_f_errors.h"
#include "ui/kv_focus.h"
#include "ui/kv_fr_buttonsyesno.h"
#include "ui/kv_fr_dbtableview.h"
#include "ui/kv_fr_objectedit.h"
#include "ui/kv_fr_objectedititem.h"
#include "ui/kv_fr_tree.h"
#include "ui/kv_msgbox.h"
#include "ui/kv_uiscale.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace kv_f_dbdialog_impl {

const QString DialogClassName = QStringLiteral("Tkv_DataBaseDialog");

// Frames take their parent widget; other components their owner.
QWidget* CreateFrameOfClass(const QMetaObject* cls, QWidget* owner) {
  if (!cls) throw Exception(QStringLiteral("Не указан класс редактора таблицы."));
  if (QObject* made = cls->newInstance(Q_ARG(QWidget*, owner))) {
    if (auto* widget = qobject_cast<QWidget*>(made)) return widget;
    delete made;
  } else {
    // newInstance only finds constructors marked Q_INVOKABLE and gives null otherwise, so the
    // component factory gets the second try. On both paths an object that is not a widget is
    // deleted before the raise.
    QObject* component = CreateComponentOfClass(cls, owner);
    if (auto* widget = qobject_cast<QWidget*>(component)) return widget;
    delete component;
  }
  throw Exception(Format(QStringLiteral("Диалог не поддерживает переданный клас отображения таблицы '%s'"),
                         {QString::fromLatin1(cls->className())}));
}

bool IsEnter(const QKeyEvent* key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

// An item without a table is judged by its own state alone; with one, a read-only table is enough
// to refuse.
bool ItemEditable(const TkvDBItem* item) {
  if (!item || item->HasState(TkvDBItem::isReadOnly)) return false;
  const IkvDBItemTable* table = item->GetTable();
  return !table || !table->IsReadOnly();
}

}  // namespace kv_f_dbdialog_impl

Tkv_DataBaseDialog::Tkv_DataBaseDialog(QWidget* parent) : T_kv_Form(parent) {
  setObjectName(QStringLiteral("kv_DataBaseDialog"));
  setWindowTitle(QStringLiteral("Отображение данных "));
  resize(KvScaled(359, this), KvScaled(290, this));
  Buttons = AddDialogButtonBar(this, [this] { ButtonsYesClick(); }, [this] { done(2); });
}

Tkv_DataBaseDialog::~Tkv_DataBaseDialog() = default;

QPushButton* Tkv_DataBaseDialog::GetYesButton() const { return Buttons->BtnYes; }
QPushButton* Tkv_DataBaseDialog::GetNoButton() const { return Buttons->BtnNo; }

void Tkv_DataBaseDialog::SetReadOnly(bool value) {
  // An unchanged value leaves the button alone, and ViewTable relies on that to keep Yes disabled.
  if (value == FReadOnly) return;
  FReadOnly = value;
  Buttons->BtnYes->setEnabled(!value);
}

// The result depends on the hosted frame, so ask for it after hosting. A TFr_kv_DBTreeControl view
// gives "KvDialog:Tkv_DataBaseDialog-TFr_kv_DBTreeControl"; with nothing hosted the last part is
// missing.
QString Tkv_DataBaseDialog::GetSettingsKey() const {
  QString key = QStringLiteral("KvDialog:") + kv_f_dbdialog_impl::DialogClassName;
  if (FView)
    key += QLatin1Char('-') + QString::fromLatin1(FView->metaObject()->className());
  else if (FEditor)
    key += QLatin1Char('-') + QString::fromLatin1(FEditor->metaObject()->className());
  return key;
}

QWidget* Tkv_DataBaseDialog::HostFrame(const QMetaObject* frameClass) {
  QWidget* frame = kv_f_dbdialog_impl::CreateFrameOfClass(frameClass, this);
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  if (QLayoutItem* first = layout->itemAt(0); first && first->spacerItem()) delete layout->takeAt(0);
  // Measured before the frame enters the layout, which may resize it. A frame of 600 by 400 and a
  // button bar 30 high ask for 600 by 430.
  const QSize size(frame->width(), Buttons->height() + frame->height());
  layout->insertWidget(0, frame, 1);
  frame->show();
  resize(size);
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->geometry();
    move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
  }
  return frame;
}

QWidget* Tkv_DataBaseDialog::SetViewClass(const QMetaObject* viewClass) {
  if (FView) {
    if (FViewControl) FViewControl->removeEventFilter(this);
    delete FView;
    FView = nullptr;
    FViewControl = nullptr;
    FLink = nullptr;
  }
  if (!viewClass) return nullptr;
  // The class is tested before HostFrame runs, so an unsupported class creates no frame and the
  // casts match what was made.
  if (viewClass->inherits(&TFr_kv_DataBaseTableView::staticMetaObject)) {
    auto* view = static_cast<TFr_kv_DataBaseTableView*>(HostFrame(viewClass));
    FView = view;
    view->SetReadOnly(FReadOnly);
    setWindowTitle(view->GetTitle());
    FViewControl = view->GetGrid();
    FLink = view->GetDataLink();
  } else if (viewClass->inherits(&TFr_kv_DBTreeControl::staticMetaObject)) {
    auto* view = static_cast<TFr_kv_DBTreeControl*>(HostFrame(viewClass));
    FView = view;
    view->SetReadOnly(FReadOnly);
    setWindowTitle(view->GetTitle());
    FViewControl = view->GetTreeView();
    FLink = view->GetDataLink();
  } else {
    throw Exception(Format(QStringLiteral("Диалог не поддерживает переданный клас отображения таблицы '%s'"),
                           {QString::fromLatin1(viewClass->className())}));
  }
  // Enter in the grid or tree confirms the choice.
  if (FViewControl) FViewControl->installEventFilter(this);
  return FView;
}

// A null class keeps the view hosted earlier, and a null table keeps the one its link already has;
// lacking either raises before the dialog is shown.
bool Tkv_DataBaseDialog::ShowTable(const QMetaObject* viewClass, TkvTable* table) {
  if (viewClass) SetViewClass(viewClass);
  if (!FView || !FLink) throw Exception(QStringLiteral("Не указан класс редактора таблицы."));
  if (table) {
    FLink->SetTable(table);
    FLink->SetCurrent(table->Current());
  }
  if (!FLink->Table()) throw Exception(QStringLiteral("Для диалога просмотра таблицы не указана таблица."));
  return ShowModalPlaced() == 1;
}

bool Tkv_DataBaseDialog::ShowItemEditor(const QMetaObject* editorClass, TkvDBItem* item) {
  QWidget* frame = HostFrame(editorClass);
  // HostFrame accepts any widget class, so the editor type can only be checked after creation; a
  // wrong frame is deleted again.
  FEditor = qobject_cast<TFr_kv_ObjectEdit*>(frame);
  if (!FEditor) {
    delete frame;
    throw Exception(Format(QStringLiteral("Диалог не поддерживает переданный клас отображения таблицы '%s'"),
                           {QString::fromLatin1(editorClass->className())}));
  }
  FEditor->SetReadOnly(!kv_f_dbdialog_impl::ItemEditable(item) || FReadOnly);
  if (auto* itemEdit = qobject_cast<TFr_kv_DataBaseItemEdit*>(FEditor))
    itemEdit->SetItem(item);
  else
    FEditor->SetObject(TkvEditObject(static_cast<TCollectionItem*>(item)));
  // The constructor sets a title, so these fallbacks act only when the caller has cleared it, as
  // EditItemInDialog does with an empty caption: first the editor's caption, then a fixed text.
  if (windowTitle().isEmpty()) setWindowTitle(FEditor->Caption());
  if (windowTitle().isEmpty()) setWindowTitle(QStringLiteral("Редактирование элемента"));
  // Follows the editor rather than FReadOnly, since the item alone may have made it read-only.
  Buttons->BtnYes->setEnabled(!FEditor->ReadOnly());
  return ShowModalPlaced() == 1;
}

int Tkv_DataBaseDialog::ShowModalPlaced() {
  // Comes after hosting because the key names the frame; a stored placement can then replace the
  // size and centring HostFrame chose.
  if (TkvApplication* app = KvApplicationIfExists()) RestoreFormPlacement(*app, GetSettingsKey(), this);
  return exec();
}

void Tkv_DataBaseDialog::done(int result) {
  // Saved before the base closes the window, while the hosted frame that completes the key is
  // still there.
  if (TkvApplication* app = KvApplicationIfExists()) SaveFormPlacement(*app, GetSettingsKey(), this);
  T_kv_Form::done(result);
}

void Tkv_DataBaseDialog::ButtonsYesClick() {
  if (FReadOnly) return;
  if (FEditor) {
    bool posted = true;
    try {
      if (!FEditor->Save(true)) return;
      if (PostAfterEdit) {
        auto* itemEdit = qobject_cast<TFr_kv_DataBaseItemEdit*>(FEditor);
        // A plain object editor only knows its edit object, so the item is taken from that. When
        // there is no item, nothing is posted and the save still counts as confirmed.
        TkvDBItem* item = itemEdit ? itemEdit->GetItem() : FEditor->Object().As<TkvDBItem>();
        if (item) posted = item->Post();
      }
    } catch (const std::exception& e) {
      ShowErrorListCaption(QStringLiteral("Сохранение элемента"),
                           QStringLiteral("Ошибка сохранения элемента:") + QLatin1Char('\n') + ExceptionMessage(e));
      return;
    }
    // A Post that returns false closes the dialog with 2, so EditItemInDialog returns false and a
    // post flag of true stays true.
    done(posted ? 1 : 2);
    return;
  }
  if (FView) {
    // Shown here rather than raised: nothing above the click would catch it.
    if (RequireSelection && (!FLink || !FLink->GetCurrent())) {
      ShowErrorMessage(QStringLiteral("Выберите элемент!"));
      return;
    }
    done(1);
  }
}

bool Tkv_DataBaseDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FViewControl && event->type() == QEvent::KeyPress &&
      kv_f_dbdialog_impl::IsEnter(static_cast<QKeyEvent*>(event))) {
    // Enter is consumed even without a current item, so it does not go on to the grid's or tree's
    // own handling.
    if (FLink && FLink->GetCurrent()) ButtonsYesClick();
    return true;
  }
  return T_kv_Form::eventFilter(watched, event);
}

void Tkv_DataBaseDialog::keyPressEvent(QKeyEvent* event) {
  if (FView && kv_f_dbdialog_impl::IsEnter(event)) {
    if (FLink && FLink->GetCurrent()) ButtonsYesClick();
    return;
  }
  T_kv_Form::keyPressEvent(event);
}

void Tkv_DataBaseDialog::showEvent(QShowEvent* event) {
  T_kv_Form::showEvent(event);
  if (FView) {
    if (FViewControl && FViewControl->isVisible()) FViewControl->setFocus();
  } else if (FEditor) {
    if (FEditor->ReadOnly())
      Buttons->BtnNo->setFocus();
    else if (QWidget* first = FindFirstFocusable(FEditor))
      first->setFocus();
  }
}

bool SelectFromTable(const QMetaObject* viewClass, TkvTable* table, bool readOnly, const QString& yesCaption,
                     const QString& noCaption) {
  auto dialog = std::make_unique<Tkv_DataBaseDialog>(nullptr);
  if (table && !table->IsActive()) table->Open(false);
  if (!yesCaption.isEmpty()) dialog->GetYesButton()->setText(yesCaption);
  if (!noCaption.isEmpty()) dialog->GetNoButton()->setText(noCaption);
  dialog->SetReadOnly(readOnly);
  // A link that follows its table moves the table's row while the user browses: a
  // cancelled pick puts it back.
  TkvDBItem* before = table ? table->Current() : nullptr;
  if (!dialog->ShowTable(viewClass, table)) {
    // The dialog is destroyed first, so its view is gone when the row is put back.
    dialog.reset();
    if (table && table->Current() != before) table->SetCurrent(before);
    return false;
  }
  TkvDataLink* link = dialog->Link();
  if (table && link) table->SetCurrent(link->GetCurrent());
  // Confirming is not enough: RequireSelection is not set here, so Yes also closes with no current
  // item, and the result is then false.
  return table && table->Current();
}

bool SelectFromCatalog(const QMetaObject* viewClass, TkvTable* table, bool readOnly) {
  return SelectFromTable(viewClass, table, readOnly, QString(), QString());
}

void ViewTable(const QMetaObject* viewClass, TkvTable* table, bool readOnly) {
  auto dialog = std::make_unique<Tkv_DataBaseDialog>(nullptr);
  if (table && !table->IsActive()) table->Open(false);
  // Disabled before SetReadOnly: false equals the initial value and returns early, leaving Yes
  // disabled, while true disables it as well.
  dialog->GetYesButton()->setEnabled(false);
  dialog->SetReadOnly(readOnly);
  dialog->ShowTable(viewClass, table);
}

bool EditItemInDialog(const QString& caption, const QMetaObject* editorClass, TkvDBItem* item, bool& postFlag,
                      bool readOnly) {
  auto dialog = std::make_unique<Tkv_DataBaseDialog>(nullptr);
  dialog->setWindowTitle(caption);
  dialog->PostAfterEdit = postFlag;
  dialog->SetReadOnly(readOnly);
  const bool confirmed = dialog->ShowItemEditor(editorClass, item);
  if (confirmed) postFlag = false;
  return confirmed;
}
