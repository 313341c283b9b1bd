/*
 * Builds three read-only-in-shape catalogue tables, for gases, liquids and liquefied gases, on top
 * of a shared database table view. A constructor lays out the columns, names the editor class and
 * sets the title, and LoadItemData later turns one catalogue item into the texts of one row. The
 * two halves are tied by position alone: the n-th cell added lands under the n-th column, so a
 * change to one list needs the same change in the other. Liquids and liquefied gases share a
 * 17-column tail, kept in a pair of helpers, while gases have a layout of their own.
 */
#include "models/industrial/gui/kv_fr_indcombustibleviews.h"

#include "models/industrial/gui/kv_fr_indcombustibleedit.h"
#include "models/industrial/kv_indcombustibles.h"
#include "ui/kv_dbgrid.h"
#include "platform/sysutils.h"
#include "ui/kv_gridview.h"

#include <vector>

namespace {

// Decides how AddColumns configures a column: Text gets auto-sizing, Number gets the float data
// type, and Class gets neither and keeps the settings a new column starts with.
enum class TCellKind { Text, Class, Number };

struct TCatalogueColumn {
  // Not owned: the tables below pass string literals, which live for the whole program.
  const char16_t* Caption;  // lines joined by '\n' (or "\r\n" where the header asks for it)
  TCellKind Kind;
};

// Appends the columns in list order, and that order is what the LoadItemData methods rely on.
// BeginUpdate and EndUpdate bracket the loop so that the additions form one update of the grid,
// and the two calls must stay paired.
void AddColumns(TFr_kv_DataBaseTableView* view, const std::vector<TCatalogueColumn>& columns) {
  TGridColumns* gridColumns = view->GetGrid()->Columns();
  gridColumns->BeginUpdate();
  for (const TCatalogueColumn& column : columns) {
    TGridColumn* added = gridColumns->AddCaption(QString::fromUtf16(column.Caption));
    if (column.Kind == TCellKind::Text)
      added->SetAutoSize(casBoth);
    else if (column.Kind == TCellKind::Number)
      added->SetDataType(cdtFloat);
  }
  gridColumns->EndUpdate();
}

// A set value divided into the display unit; null stays empty.
QString ScaledText(const kvDouble& value, double divisor) { return value.IsNull() ? QString() : (value / divisor).ToText(); }

// Unlike ScaledText, this makes no null check of its own; an unset temperature goes straight
// through the conversion.
QString Celsius(const kvTemperature& value) { return kvTemperature::ToCelsius(value).ToText(); }

constexpr TCellKind Num = TCellKind::Number;

// The columns the liquid and liquefied-gas views share, after the phase densities and the
// vaporization heat (whose headers differ).
std::vector<TCatalogueColumn> WithLiquidTail(std::vector<TCatalogueColumn> head) {
  // The tail goes after whatever head the caller gives, so the head may differ in length: 6
  // columns for liquids make 23 in total, 7 for liquefied gases make 24. The order here must match
  // AddLiquidTail.
  head.insert(head.end(),
              {{u"Температура\nвспышки,°C", Num},
               {u"Константа\nАнтуана:\nA", Num},
               {u"Константа\nАнтуана:\nB", Num},
               {u"Константа\nАнтуана:\nCa", Num},
               {u"Давление\nнасыщенного\nпара,\nкПа", Num},
               {u"Максимальное\nвремя образо-\nвания огненного\nшара,с", Num},
               {u"Коэффициент\nинтенсивности\nиспарения", Num},
               {u"Удельная\nмассовая\nскорость\nвыгорания,\nкг/(м²с)", Num},
               {u"Нормальная\nтемпература\nкипения\n°C", Num},
               {u"Удельная\nтеплоёмкость\nжидкости,\nкДж/(кг*К)", Num},
               {u"Степень\nрасширения\nпродуктов\nсгорания\n", Num},
               {u"Коэффициент\nучастия\nво взрыве\n(z)", Num},
               {u"НКПР,\n%", Num},
               {u"Среднеповерхностная\nплотность теплового\nизлучения огненного\nшара, кВт/м²", Num},
               {u"Среднеповерхностная\nплотность теплового\nизлучения пожара\nпролива, кВт/м²", Num},
               {u"Краткое наименование\n(для отчёта)", TCellKind::Text},
               {u"Описание", TCellKind::Text}});
  return head;
}

// Fills the 17 cells under the columns of WithLiquidTail. Being a template, it asks only that the
// entry type has fields with these names, so the liquid and liquefied types need no common base
// that declares them. Call it after the head cells, because it appends from wherever the row
// currently ends.
template <class TEntry>
void AddLiquidTail(const TEntry& e, TGridItemStrings* cells) {
  cells->Add(Celsius(e.FlashTemperature));
  cells->Add(e.AntoineConstantA.ToText());
  cells->Add(e.AntoineConstantB.ToText());
  cells->Add(e.AntoineConstantCA.ToText());
  cells->Add(e.SaturatedVapourPressure.ToText());
  cells->Add(e.FireballGenerationTime.ToText());
  cells->Add(e.EvaporationRate.ToText());
  cells->Add(e.SpecificBurnoutSpeed.ToText());
  cells->Add(Celsius(e.NormalBoilingPoint));
  // Shown in kJ/(kg*K), so a stored 2000 reads as 2.
  cells->Add(ScaledText(e.SpecificHeat, 1000));
  cells->Add(e.ExpansionDegree.ToText());
  cells->Add(e.CoeffZValue.ToText());
  cells->Add(e.IgnitionConcentration.ToText());
  // Fireball comes before the other radiation density here, the reverse of the gas row, following
  // the header order of each table.
  cells->Add(e.FireballRadiationDensity.ToText());
  // In this tail the field appears under the pool fire header, whereas the gas table shows the
  // field of the same name under the jet flame header.
  cells->Add(e.JetRadiationDensity.ToText());
  cells->Add(e.LongName);
  cells->Add(e.Description);
}

}  // namespace

// ---- gases

TFr_kv_CombustibleTableViewGas::TFr_kv_CombustibleTableViewGas(QWidget* parent) : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_CombustibleTableViewGas"));
  AddColumns(this, {{u"Название", TCellKind::Text},
                    {u"Класс горючего\nвещества", TCellKind::Class},
                    {u"Плотность,\nкг/м³", Num},
                    {u"Молярная масса,\nг/моль", Num},
                    {u"Удельная теплота\nсгорания,\nМДж/кг", Num},
                    {u"Показатель\nадиабаты", Num},
                    {u"Степень расширения\nпродуктов\nсгорания", Num},
                    {u"Коэффициент\nучастия во\nвзрыве,\n(z)", Num},
                    {u"Среднеповерхностная\nплотность теплового\nизлучения факела,\nкВт/м²", Num},
                    {u"Среднеповерхностная\nплотность теплового\nизлучения огненного\nшара,\nкВт/м²", Num},
                    {u"НКПР,\nнижний концентрационный\nпредел распространения\nпламени", Num},
                    {u"Краткое наименование\n(для отчёта)", TCellKind::Text},
                    {u"Описание", TCellKind::Text}});
  // Stores the Qt meta-object of the editor, a description of the class rather than an instance,
  // so no editor is created here.
  EditorClass = &TFr_kv_CombustibleEditGas::staticMetaObject;
  EditCaptions[0] = QStringLiteral("Редактирование горючей нагрузки газа");
  SetTitle(QStringLiteral("Справочник горючих нагрузок газа"));
  UpdateActionState();
}

// Adds 13 cells, one for each column set up in the constructor.
void TFr_kv_CombustibleTableViewGas::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  // the gas view takes what it is given as a gas, as its catalogue holds nothing else
  const auto& e = *static_cast<T_kv_CombustibleGas*>(item);
  cells->Add(e.GetName());
  cells->Add(CombustibleClassText(&e));
  cells->Add(e.Density.ToText());
  cells->Add(e.MolarMass.ToText());
  // Shown in MJ/kg: a stored 50000000 reads as 50, and an unset value leaves the cell empty
  // instead of showing a zero.
  cells->Add(ScaledText(e.HeatOfCombustion, 1000000));
  cells->Add(e.AdiabatValue.ToText());
  cells->Add(e.ExpansionDegree.ToText());
  cells->Add(e.CoeffZValue.ToText());
  cells->Add(e.JetRadiationDensity.ToText());
  cells->Add(e.FireballRadiationDensity.ToText());
  cells->Add(e.IgnitionConcentration.ToText());
  cells->Add(e.LongName);
  cells->Add(e.Description);
}

// ---- liquids

TFr_kv_CombustibleTableViewLiquid::TFr_kv_CombustibleTableViewLiquid(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_CombustibleTableViewLiquid"));
  // These six columns are matched by the six cells LoadItemData adds before it calls
  // AddLiquidTail.
  AddColumns(this, WithLiquidTail({{u"Название", TCellKind::Text},
                                   {u"Класс\nгорючего\nвешества", TCellKind::Class},
                                   {u"Плотность,\nкг/м³", Num},
                                   {u"Молярная\nмасса,\nг/моль", Num},
                                   {u"Удельная\nтеплота\nсгорания,\nМДж/кг", Num},
                                   {u"Удельная\nтеплота\nпарообразования,\nкДж/кг", Num}}));
  EditorClass = &TFr_kv_CombustibleEditLiquid::staticMetaObject;
  // no caption of its own: the dialog takes the editor's
  SetTitle(QStringLiteral("Справочник горючих нагрузок жидкости"));
  UpdateActionState();
}

// Checks the type before touching the row, so a wrong item raises the exception with no cells
// added. A null item ends the same way, since dynamic_cast of a null pointer gives null.
void TFr_kv_CombustibleTableViewLiquid::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  const auto* liquid = dynamic_cast<T_kv_CombustibleLiquid*>(item);
  if (!liquid) throw Exception(QStringLiteral("Элеменнт не является горючей нагрузкой жидкости"));
  const T_kv_CombustibleLiquid& e = *liquid;
  cells->Add(e.GetName());
  cells->Add(CombustibleClassText(&e));
  cells->Add(e.Density.ToText());
  cells->Add(e.MolarMass.ToText());
  cells->Add(ScaledText(e.HeatOfCombustion, 1000000));
  // Divided by 1000 rather than 1000000, because this header is in kJ/kg while the heat of
  // combustion beside it is in MJ/kg: a stored 400000 reads as 400.
  cells->Add(ScaledText(e.VaporizationHeat, 1000));
  AddLiquidTail(e, cells);
}

// ---- liquefied gases

TFr_kv_DataBaseTableViewLiquefied::TFr_kv_DataBaseTableViewLiquefied(QWidget* parent)
    : TFr_kv_DataBaseTableView(parent) {
  setObjectName(QStringLiteral("Fr_kv_DataBaseTableViewLiquefied"));
  // Two phase densities take the place of the single density of the liquid table, which makes this
  // head one column longer and shifts the shared tail by one.
  AddColumns(this, WithLiquidTail({{u"Название", TCellKind::Text},
                                   {u"Класс\nгорючего\nвешества", TCellKind::Class},
                                   {u"Плотность\r\nпаровой фазы,\nкг/м³", Num},
                                   {u"Плотность\r\nжидкой фазы,\nкг/м³", Num},
                                   {u"Молярная\nмасса,\nг/моль", Num},
                                   {u"Удельная\nтеплота\nсгорания,\nМДж/кг", Num},
                                   {u"Удельная\nтеплота\nпарообразования\nсжиженного газа,\nкДж/кг", Num}}));
  EditorClass = &TFr_kv_CombustibleEditLiquefied::staticMetaObject;
  EditCaptions[0] = QStringLiteral("Редактирование параметров сжиженного газа");
  SetTitle(QStringLiteral("Справочник горючих нагрузок сжиженного газа"));
  UpdateActionState();
}

// Follows the same pattern as the liquid view: the type check comes first, then seven head cells,
// then the shared tail.
void TFr_kv_DataBaseTableViewLiquefied::LoadItemData(TkvDBItem* item, TGridItemStrings* cells) {
  const auto* liquefied = dynamic_cast<T_kv_CombustibleLiquefied*>(item);
  if (!liquefied) throw Exception(QStringLiteral("Элемент не является горючей нагрузкой сжиженного газа"));
  const T_kv_CombustibleLiquefied& e = *liquefied;
  cells->Add(e.GetName());
  cells->Add(CombustibleClassText(&e));
  // Vapour precedes liquid, as in the headers; both columns are in kg/m³, so a swap would not show
  // up in the units.
  cells->Add(e.VapourDensity.ToText());
  cells->Add(e.LiquidDensity.ToText());
  cells->Add(e.MolarMass.ToText());
  cells->Add(ScaledText(e.HeatOfCombustion, 1000000));
  cells->Add(ScaledText(e.VaporizationHeat, 1000));
  AddLiquidTail(e, cells);
}
