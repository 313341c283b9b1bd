/*
 * Defines the engine's shared property groups and records as constant data, and lists them in two
 * tables that are read by index. Each record links to its group by address, so the groups and
 * records form one fixed structure that callers only point into. The lookup functions check the
 * index against the table's own size and answer null outside it.
 */
#include "graphics/engine/kv_propinfo.h"

#include <iterator>

// The header declares these names extern; without that declaration in view, a const object at
// namespace scope would be private to this file and other modules could not link to it.
const KVG_PROP_GROUP KVG_PROP_GROUP_COMMON = {"Общие", ""};
const KVG_PROP_GROUP KVG_PROP_GROUP_GEOMETRY = {"Геометрия", ""};
const KVG_PROP_GROUP KVG_PROP_GROUP_TEXT = {"Текст", ""};
const KVG_PROP_GROUP KVG_PROP_GROUP_FONT = {"Шрифт", ""};
const KVG_PROP_GROUP KVG_PROP_GROUP_TEXT_ALIGN = {"Выравнивание текста", ""};

const KVG_PROP KVG_PROP_NAME = {"name", "Имя", &KVG_PROP_GROUP_COMMON};
const KVG_PROP KVG_PROP_COLOR = {"color", "Цвет", &KVG_PROP_GROUP_COMMON};
const KVG_PROP KVG_PROP_LWEIGHT = {"lweight", "Вес линий", &KVG_PROP_GROUP_COMMON};
const KVG_PROP KVG_PROP_LWIDTH = {"lwidth", "Толщина линий", &KVG_PROP_GROUP_COMMON};
const KVG_PROP KVG_PROP_PRINT_STYLE = {"print_style", "Стиль печати", &KVG_PROP_GROUP_COMMON};
const KVG_PROP KVG_PROP_WIDTH = {"width", "Ширина", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_HEIGHT = {"height", "Высота", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_POSX = {"posx", "Позиция X", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_POSY = {"posy", "Позиция Y", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_POSZ = {"posz", "Позиция Z", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_ROTATION = {"rotation", "Поворот", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_BEGINX = {"beginx", "Начало X", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_BEGINY = {"beginy", "Начало Y", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_BEGINZ = {"beginz", "Начало Z", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_ENDX = {"endx", "Конец X", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_ENDY = {"endy", "Конец Y", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_ENDZ = {"endz", "Конец Z", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_TEXT = {"text", "Текст", &KVG_PROP_GROUP_TEXT};
// Shares its caption and group with KVG_PROP_TEXT, so only the key tells the two apart.
const KVG_PROP KVG_PROP_MLTEXT = {"mltext", "Текст", &KVG_PROP_GROUP_TEXT};
const KVG_PROP KVG_PROP_FONT_NAME = {"font_name", "Имя шрифта", &KVG_PROP_GROUP_FONT};
const KVG_PROP KVG_PROP_FONT_BOLD = {"font_bold", "Жирный", &KVG_PROP_GROUP_FONT};
const KVG_PROP KVG_PROP_FONT_ITALIC = {"font_italic", "Курсив", &KVG_PROP_GROUP_FONT};
const KVG_PROP KVG_PROP_FONT_UNDERLINE = {"font_underline", "Подчёркнутый", &KVG_PROP_GROUP_FONT};
const KVG_PROP KVG_PROP_FONT_STRIKEOUT = {"font_strikeout", "Перечёркнутый", &KVG_PROP_GROUP_FONT};
// Repeats the key of KVG_PROP_HEIGHT, so a search by key alone, such as TkvPropertySet::FindByKey,
// returns whichever of the two is listed first.
const KVG_PROP KVG_PROP_TEXT_HEIGHT = {"height", "Высота", &KVG_PROP_GROUP_TEXT};
const KVG_PROP KVG_PROP_ALIGNMENT = {"alignment", "Горизонтальное", &KVG_PROP_GROUP_TEXT_ALIGN};
const KVG_PROP KVG_PROP_LAYOUT = {"layout", "Вертикальное", &KVG_PROP_GROUP_TEXT_ALIGN};
// Reads the same as KVG_PROP_LAYOUT on screen; the key is the only difference.
const KVG_PROP KVG_PROP_LAYOUT_ML = {"layout_ml", "Вертикальное", &KVG_PROP_GROUP_TEXT_ALIGN};
// The text rectangle and padding records belong to the geometry group, not to the text group.
const KVG_PROP KVG_PROP_TEXT_RECT_HEIGHT = {"textRectHeight", "Высота прямоугольника", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_TEXT_RECT_WIDTH = {"textRectWidth", "Ширина прямоугольника", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_TEXT_PADDING_ALL = {"textPaddingAll", "Отступы", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_TEXT_PADDING_LEFT = {"textPaddingLeft", "Отступ слева", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_TEXT_PADDING_RIGHT = {"textPaddingRight", "Отступ справа", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_TEXT_PADDING_TOP = {"textPaddingTop", "Отступ сверху", &KVG_PROP_GROUP_GEOMETRY};
const KVG_PROP KVG_PROP_TEXT_PADDING_BOTTOM = {"textPaddingBottom", "Отступ снизу", &KVG_PROP_GROUP_GEOMETRY};

// Stored as UTF-8, so readers decode it with QString::fromUtf8, as TkvMultiProperty::GetValueText
// does.
const char* const KVG_PROP_DIFFERENT = "*РАЗЛИЧНЫЕ*";

namespace {

const KVG_PROP_GROUP* const kPropGroups[] = {
    &KVG_PROP_GROUP_COMMON, &KVG_PROP_GROUP_GEOMETRY, &KVG_PROP_GROUP_TEXT,
    &KVG_PROP_GROUP_FONT,   &KVG_PROP_GROUP_TEXT_ALIGN,
};

// A record defined above is reachable by index only if it is also entered here. The position is
// the index: 6 gives the geometric height and 24 the text height, both with the key "height".
const KVG_PROP* const kPropInfos[] = {
    &KVG_PROP_NAME,
    &KVG_PROP_COLOR,
    &KVG_PROP_LWEIGHT,
    &KVG_PROP_LWIDTH,
    &KVG_PROP_PRINT_STYLE,
    &KVG_PROP_WIDTH,
    &KVG_PROP_HEIGHT,
    &KVG_PROP_POSX,
    &KVG_PROP_POSY,
    &KVG_PROP_POSZ,
    &KVG_PROP_ROTATION,
    &KVG_PROP_BEGINX,
    &KVG_PROP_BEGINY,
    &KVG_PROP_BEGINZ,
    &KVG_PROP_ENDX,
    &KVG_PROP_ENDY,
    &KVG_PROP_ENDZ,
    &KVG_PROP_TEXT,
    &KVG_PROP_MLTEXT,
    &KVG_PROP_FONT_NAME,
    &KVG_PROP_FONT_BOLD,
    &KVG_PROP_FONT_ITALIC,
    &KVG_PROP_FONT_UNDERLINE,
    &KVG_PROP_FONT_STRIKEOUT,
    &KVG_PROP_TEXT_HEIGHT,
    &KVG_PROP_ALIGNMENT,
    &KVG_PROP_LAYOUT,
    &KVG_PROP_LAYOUT_ML,
    &KVG_PROP_TEXT_RECT_HEIGHT,
    &KVG_PROP_TEXT_RECT_WIDTH,
    &KVG_PROP_TEXT_PADDING_ALL,
    &KVG_PROP_TEXT_PADDING_LEFT,
    &KVG_PROP_TEXT_PADDING_RIGHT,
    &KVG_PROP_TEXT_PADDING_TOP,
    &KVG_PROP_TEXT_PADDING_BOTTOM,
};

// N is deduced from the array, so the limit follows the table when entries are added. With the
// five groups, 0 to 4 give a group, while -1 and 5 give null.
template <class T, int N>
const T* PropInfoTableAt(const T* const (&table)[N], int index) {
  return index >= 0 && index < N ? table[index] : nullptr;
}

}  // namespace

int KvgPropGroupCount() { return static_cast<int>(std::size(kPropGroups)); }
const KVG_PROP_GROUP* KvgPropGroupAt(int index) { return PropInfoTableAt(kPropGroups, index); }
int KvgPropInfoCount() { return static_cast<int>(std::size(kPropInfos)); }
const KVG_PROP* KvgPropInfoAt(int index) { return PropInfoTableAt(kPropInfos, index); }
