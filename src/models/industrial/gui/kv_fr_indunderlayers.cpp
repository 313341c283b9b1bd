/*
 * Builds the editor of one underlying surface and the grid that lists the surfaces and names that
 * editor as the one to open. The editor's constructor creates four titled rows and sizes the frame
 * to them. Loading copies the surface's fields into the rows, and saving reads the rows back,
 * looks for a duplicate name in the surface's own table and then writes the fields. The grid's
 * constructor fixes the column order, and its cell loader has to supply the values in that same
 * order.
 */
#include "models/industrial/gui/kv_fr_indunderlayers.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "core/kv_exception.h"
#include "db/kv_table.h"
#include "models/industrial/kv_indcombustibles.h"
#include "models/industrial/kv_indunderlayers.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_fr_textedit.h"
#include "ui/kv_gridview.h"
#include "ui/kv_uiscale.h"

namespace kv_fr_indunderlayers_impl {
constexpr int kNameMaxLength = 255;
constexpr int kFrameWidth = 520;
}  // namespace kv_fr_indunderlayers_impl

// ---------------------------------------------------------------- one surface

TFr_kv_UnderlayerEdit::TFr_kv_UnderlayerEdit(QWidget* parent) : TFr_kv_DataBaseItemEdit(parent) {
  namespace impl = kv_fr_indunderlayers_impl;
  setObjectName(QStringLiteral("Fr_kv_UnderlayerEdit"));
  Container()->setObjectName(QStringLiteral("Container"));
  QWidget* content = ContainerWidget();
  QVBoxLayout* rows = ContainerRows();
  rows->setAlignment(Qt::AlignTop);
  rows->setContentsMargins(rows->contentsMargins().left(), rows->contentsMargins().top(), rows->contentsMargins().right(),
                           KvScaled(3, this));

  // Rows appear from top to bottom in the order of the calls below, since each call appends to the
  // end of the layout.
  const auto row = [&](const QString& name, const QString& title) {
    auto* edit = new TFr_kv_Edit(content);
    edit->setObjectName(name);
    edit->SetTitle(title);
    rows->addWidget(edit);
    return edit;
  };
  EditName = row(QStringLiteral("EditName"), QStringLiteral("Наименование:"));
  HeatConductivityCoeff = row(QStringLiteral("HeatConductivityCoeff"),
                              QStringLiteral("Коэффициент теплопроводимости материала, Вт/(м*К):"));
  Density = row(QStringLiteral("Density"), QStringLiteral("Плотность материала, кг*м³:"));
  SpecificHeat = row(QStringLiteral("SpecificHeat"), QStringLiteral("Удельная теплоёмкость материала, Дж/(кг*К):"));
  EditName->SetRequired(true);
  EditName->Edit()->setMaxLength(impl::kNameMaxLength);

  // one title column, wide enough for the longest title
  int titleWidth = 0;
  // The titles must be set before this measurement. If the longest one takes 300 pixels, all four
  // rows get 300 plus the scaled gap of 8, so the input fields start at one left edge.
  for (TFr_kv_Edit* edit : {EditName, HeatConductivityCoeff, Density, SpecificHeat})
    titleWidth = std::max(titleWidth, edit->Title()->fontMetrics().horizontalAdvance(edit->GetTitle()) + KvScaled(8, this));
  for (TFr_kv_Edit* edit : {EditName, HeatConductivityCoeff, Density, SpecificHeat}) edit->SetTitleWidth(titleWidth);

  // Summed after the title widths are set, because the space left beside a title can change the
  // height a row asks for.
  int height = rows->contentsMargins().top() + rows->contentsMargins().bottom();
  for (TFr_kv_Edit* edit : {EditName, HeatConductivityCoeff, Density, SpecificHeat})
    height += edit->heightForWidth(KvScaled(impl::kFrameWidth, this));
  // Leaves at least 200 scaled units for the input beside the titles. At scale 1, titles of 400
  // give a frame 600 wide, while titles of 250 keep the usual 520.
  resize(std::max(KvScaled(impl::kFrameWidth, this), titleWidth + KvScaled(200, this)), height);
}

void TFr_kv_UnderlayerEdit::LoadFromItem() {
  // The class test comes before the first row is filled, so an object of another class leaves the
  // rows as they were.
  FUnderlayer = Object().Checked<T_kv_Underlayer>();
  EditName->SetText(FUnderlayer->Name);
  HeatConductivityCoeff->SetDoubleValue(FUnderlayer->HeatConductivityCoeff);
  Density->SetDoubleValue(FUnderlayer->Density);
  SpecificHeat->SetDoubleValue(FUnderlayer->SpecificHeat);
  // the name's own required mark, whatever the value set on the others
  EditName->SetRequired(true);
}

bool TFr_kv_UnderlayerEdit::SaveToItem() {
  // Taken from the edited object and not from FUnderlayer, so saving does not depend on the
  // pointer an earlier load left behind.
  auto* surface = Object().Checked<T_kv_Underlayer>();
  // Trimmed before both the comparison and the write, so a name typed with a trailing space still
  // collides with the same name without it.
  const QString name = EditName->GetText().trimmed();
  // the numbers are read before anything is written: a text that is no number refuses
  // the save with the surface untouched
  const kvDouble heat = HeatConductivityCoeff->GetValue();
  const kvDouble density = Density->GetValue();
  const kvDouble specific = SpecificHeat->GetValue();
  // A surface whose table is not a TkvTable, or that has none, is saved without the duplicate
  // check.
  if (auto* table = dynamic_cast<TkvTable*>(surface->GetTable())) {
    for (int i = 0; i < table->GetCount(); ++i) {
      // The surface itself is passed over by address; otherwise saving it under an unchanged name
      // would be refused as a duplicate.
      auto* other = dynamic_cast<T_kv_Underlayer*>(table->GetItem(i));
      if (other && other != surface && SameCombustibleName(other->Name, name))
        throw Exception(iasUnderlayerDuplicateName.arg(name));
    }
  }
  // Every refusal in this method lies above, so the four fields are written together or not at
  // all.
  surface->Name = name;
  surface->HeatConductivityCoeff.Assign(heat);
  surface->Density.Assign(density);
  surface->SpecificHeat.Assign(specific);
  return true;
}

void TFr_kv_UnderlayerEdit::ReadOnlyChanged() {
  for (TFr_kv_Edit* edit : {EditName, HeatConductivityCoeff, Density, SpecificHeat}) edit->SetReadOnly(ReadOnly());
}

// ---------------------------------------------------------------- the catalogue

TFr_kv_UnderlayersTableView::TFr_kv_UnderlayersTableView(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_UnderlayersTableView"));
  SetTitle(QStringLiteral("Таблица подстилающих поверхностей"));
  // The editor is given as a meta-object. Qt can create a widget from one only through a
  // constructor marked Q_INVOKABLE, so that mark has to stay on the editor's constructor.
  EditorClass = &TFr_kv_UnderlayerEdit::staticMetaObject;
  EditCaptions[0] = QStringLiteral("Параметры подстилающей поверхности");

  struct Column {
    const char16_t* Caption;
    bool Number;
  };
  // LoadItemData fills the cells by position in this order. Specific heat stands before density
  // here, the reverse of the editor's rows, so a column moved here must be moved there as well.
  static const Column columns[] = {
      {u"Название", false},
      {u"Коэффициент \nтеплопроводности \nматериала,\n Вт/(м*К)", true},
      {u"Удельная \nтеплоёмкость \nматериала, \nДж/(кг*К)", true},
      {u"Плотность \nматериала, \nкг/м³", true},
  };
  TGridColumns* gridColumns = GetGrid()->Columns();
  gridColumns->BeginUpdate();
  for (const Column& column : columns) {
    TGridColumn* added = gridColumns->AddCaption(QString::fromUtf16(column.Caption));
    if (column.Number)
      added->SetDataType(cdtFloat);
    else
      added->SetAutoSize(casBoth);
  }
  gridColumns->EndUpdate();
  UpdateActionState();
}

void TFr_kv_UnderlayersTableView::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  auto* surface = CheckObjectClass<T_kv_Underlayer>(item);
  cells->Add(surface->Name);
  // Same order as the column list after the name; swapping two members would put numbers under the
  // wrong captions without an error.
  for (const kvDouble* value : {&surface->HeatConductivityCoeff, &surface->SpecificHeat, &surface->Density})
    cells->Add(value->ToText());
}
