/*
 * Builds the catalogue's grid columns once in the constructor and turns one catalogue entry into
 * one row of cells on request. The editor class and the dialog captions are handed to the base
 * view through its fields. The column table and LoadGridItem are tied by position alone: the n-th
 * cell added belongs under the n-th caption, so a column inserted, moved or dropped in one must
 * change in the other too.
 */
#include "calc/gui/kv_fr_combustiblesubstancetableview.h"

#include "calc/gui/kv_fr_combustiblesubstanceedit.h"
#include "calc/kv_cat_combustiblesubstances.h"
#include "ui/kv_dbgrid.h"
#include "ui/kv_dbgriditem.h"
#include "ui/kv_gridview.h"

TFr_kv_CombustibleSubstanceTableView::TFr_kv_CombustibleSubstanceTableView(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_CombustibleSubstanceTableView"));
  SetTitle(QStringLiteral("Справочник горючих нагрузок"));
  // The meta-object stands for the editor class. Qt can create an object from it only through a
  // constructor marked Q_INVOKABLE, so the editor's constructor must keep that mark.
  EditorClass = &TFr_kv_CombustibleSubstanceEdit::staticMetaObject;
  EditCaptions[0] = QStringLiteral("Горючая нагрузка");
  EditCaptions[1] = QStringLiteral("Добавление горючей нагрузки");
  EditCaptions[2] = QStringLiteral("Редактирование горючей нагрузки");
  EditCaptions[3] = QStringLiteral("Просмотр горючей нагрузки");

  struct Column {
    const char16_t* Caption;
    bool Number;
  };
  static const Column columns[] = {
      {u"Наименование", false},
      {u"Тип", false},
      {u"Линейная\r\nскорость\r\nраспро-\r\nстранения\r\nпламени (V),\r\nм/с", false},
      {u"Низшая\r\nтеплота\r\nсгорания\r\nматериала\r\n(Q), Дж/кг", true},
      {u"Удельная\r\nмассовая\r\nскорость\r\nвыгорания\r\n(ᴪ), кг/м", true},
      {u"Дымообра-\r\nзующая\r\nспособ-\r\nность\r\n(Dm), Нп*м²/кг", true},
      {u"Количество\r\nпоглоща-\r\nющегося\r\nO2 при\r\nсгорании 1 кг\r\nвещества\r\n(O2), кг/кг", true},
      {u"Количество\r\nвыделяю-\r\nщегося\r\nCO2 при\r\nсгорании 1\r\nкг вещества\r\n(CO2), кг/кг", true},
      {u"Количество\r\nвыделяю-\r\nщегося\r\nCO при\r\nсгорании 1\r\nкг вещества\r\n(CO), кг/кг", true},
      {u"Количество\r\nвыделяю-\r\nщегося\r\nHCl при\r\nсгорании 1\r\nкг вещества\r\n(HCl), кг/кг", true},
      {u"Время\r\nстабилизации\r\nгорения\r\nповерхности\r\nжидкости,\r\nс", true},
      {u"FDS\r\nБазовый материал", false},
      {u"FDS\r\nПоправочный\r\nкоэффициент A", false},
      {u"FDS\r\nМолярная масса\r\nг./моль", false},
      {u"Описание", false},
  };
  TGridColumns* gridColumns = GetGrid()->Columns();
  gridColumns->BeginUpdate();
  for (const Column& column : columns) {
    TGridColumn* added = gridColumns->AddCaption(QString::fromUtf16(column.Caption));
    added->SetAutoSize(casBoth);
    // Columns without the flag keep whatever type AddCaption gave them.
    if (column.Number) added->SetDataType(cdtFloat);
  }
  gridColumns->EndUpdate();
  UpdateActionState();
}

void TFr_kv_CombustibleSubstanceTableView::LoadGridItem(QObject* sender, TDBGridItem* row) {
  auto* s = dynamic_cast<TkvCombustibleSubstance*>(row->DBItem());
  // A row with no item, or with an item of another type, is left to the base view.
  if (!s) {
    TFr_kv_DataBaseTableView::LoadGridItem(sender, row);
    return;
  }
  const bool liquid = s->IsLiquid();
  TkvCombustibleMaterial* material = s->GetMaterial();
  TGridItemStrings* cells = row->SubItems();
  cells->Add(s->GetName());
  cells->Add(liquid ? QStringLiteral("Жидкая") : QStringLiteral("Твёрдая"));
  // The order is that of columns 3 to 10, with CO2 before CO as in the captions.
  for (const kvDouble* value : {&s->LinSpeed, &s->Q, &s->PsiUd, &s->Dm, &s->LO2, &s->LCo2, &s->LCo, &s->LHcl})
    cells->Add(value->ToText());
  // A solid load still adds an empty cell here; without it the material name would slide from
  // column 12 into column 11. The three material cells below follow the same rule.
  cells->Add(liquid ? s->TSt.ToText() : QString());
  cells->Add(material ? material->GetName() : QString());
  cells->Add(material ? material->A.ToText() : QString());
  cells->Add(material ? material->Mf.ToText() : QString());
  cells->Add(s->Description);
}
