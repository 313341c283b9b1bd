#pragma once
// The engine's property groups and property information records, and the text a
// combined property shows when its objects disagree. Other modules declare records of
// their own in the same form.

#include "core/kv_property.h"

// Groups, in declaration order: "Общие", "Геометрия", "Текст", "Шрифт",
// "Выравнивание текста".
extern const KVG_PROP_GROUP KVG_PROP_GROUP_COMMON;
extern const KVG_PROP_GROUP KVG_PROP_GROUP_GEOMETRY;
extern const KVG_PROP_GROUP KVG_PROP_GROUP_TEXT;
extern const KVG_PROP_GROUP KVG_PROP_GROUP_FONT;
extern const KVG_PROP_GROUP KVG_PROP_GROUP_TEXT_ALIGN;

// Records, in declaration order. "height" is there twice: the geometric height and the
// text height, different properties as they are in different groups.
extern const KVG_PROP KVG_PROP_NAME;
extern const KVG_PROP KVG_PROP_COLOR;
extern const KVG_PROP KVG_PROP_LWEIGHT;
extern const KVG_PROP KVG_PROP_LWIDTH;
extern const KVG_PROP KVG_PROP_PRINT_STYLE;
extern const KVG_PROP KVG_PROP_WIDTH;
extern const KVG_PROP KVG_PROP_HEIGHT;
extern const KVG_PROP KVG_PROP_POSX;
extern const KVG_PROP KVG_PROP_POSY;
extern const KVG_PROP KVG_PROP_POSZ;
extern const KVG_PROP KVG_PROP_ROTATION;
extern const KVG_PROP KVG_PROP_BEGINX;
extern const KVG_PROP KVG_PROP_BEGINY;
extern const KVG_PROP KVG_PROP_BEGINZ;
extern const KVG_PROP KVG_PROP_ENDX;
extern const KVG_PROP KVG_PROP_ENDY;
extern const KVG_PROP KVG_PROP_ENDZ;
extern const KVG_PROP KVG_PROP_TEXT;
extern const KVG_PROP KVG_PROP_MLTEXT;
extern const KVG_PROP KVG_PROP_FONT_NAME;
extern const KVG_PROP KVG_PROP_FONT_BOLD;
extern const KVG_PROP KVG_PROP_FONT_ITALIC;
extern const KVG_PROP KVG_PROP_FONT_UNDERLINE;
extern const KVG_PROP KVG_PROP_FONT_STRIKEOUT;
extern const KVG_PROP KVG_PROP_TEXT_HEIGHT;
extern const KVG_PROP KVG_PROP_ALIGNMENT;
extern const KVG_PROP KVG_PROP_LAYOUT;
extern const KVG_PROP KVG_PROP_LAYOUT_ML;
extern const KVG_PROP KVG_PROP_TEXT_RECT_HEIGHT;
extern const KVG_PROP KVG_PROP_TEXT_RECT_WIDTH;
extern const KVG_PROP KVG_PROP_TEXT_PADDING_ALL;
extern const KVG_PROP KVG_PROP_TEXT_PADDING_LEFT;
extern const KVG_PROP KVG_PROP_TEXT_PADDING_RIGHT;
extern const KVG_PROP KVG_PROP_TEXT_PADDING_TOP;
extern const KVG_PROP KVG_PROP_TEXT_PADDING_BOTTOM;

// All groups and all records, in declaration order.
int KvgPropGroupCount();
const KVG_PROP_GROUP* KvgPropGroupAt(int index);  // null outside the range
int KvgPropInfoCount();
const KVG_PROP* KvgPropInfoAt(int index);  // null outside the range

// Shown when the objects of a combined property have different values.
extern const char* const KVG_PROP_DIFFERENT;  // "*РАЗЛИЧНЫЕ*"
