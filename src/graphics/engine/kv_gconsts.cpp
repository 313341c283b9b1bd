/*
 * Defines error texts; the included extern declarations give these const pointers external
 * linkage, which they would otherwise lack.
 */
#include "graphics/engine/kv_gconsts.h"

const char* const KVG_ERR_DESTROYING = "Объект уничтожается";
const char* const KVG_ERR_SELF_REFERENCE = "Ссылка на самого себя";
const char* const KVG_ERR_INVALID_INDEX = "Ошибочный индекс %d.";
const char* const KVG_ERR_INVALID_OBJECT_INDEX = "Ошибочный индекс объекта";
// Ends with a space so that the class name can be appended directly.
const char* const KvgErrExpectedClass = "Ожидается класс ";
