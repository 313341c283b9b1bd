/*
 * Declares shared text constants without storage; each name that is used needs exactly one
 * definition in the program. The defining source must include this header, because a const pointer
 * at namespace scope has internal linkage unless an extern declaration comes first, and other
 * sources would then fail to link. Both the characters and the pointer are const, so a text can be
 * neither edited nor redirected at run time. Comparing two constants with == compares addresses,
 * so matching a key read from elsewhere has to compare characters. Likewise sizeof gives the size
 * of a pointer, not the length of the text.
 */
#pragma once
// The engine's class keys, captions, table names, hints and error texts. Texts with %s
// and %d are filled in with Format.

// Class keys of the standard objects and their captions.
extern const char* const KVG_CLASS_MAP;
extern const char* const KVG_CLASS_LAYER;
extern const char* const KVG_CLASS_BLOCK;
extern const char* const KVG_CLASS_LINE;
extern const char* const KVG_CLASS_POLYLINE;
extern const char* const KVG_CLASS_TEXT;
extern const char* const KVG_CLASS_MULTILINE_TEXT;
extern const char* const KVG_CLASS_DISPLAY_MAP;
extern const char* const KVG_CLASS_DISPLAY_LAYER;
extern const char* const KVG_CLASS_DISPLAY_BLOCK;
extern const char* const KVG_CLASS_DISPLAY_LINE;
extern const char* const KVG_CLASS_DISPLAY_POLYLINE;
extern const char* const KVG_CLASS_DISPLAY_TEXT;
extern const char* const KVG_CLASS_DISPLAY_MULTILINE_TEXT;

// Table names of the drawing file.
extern const char* const KVG_TABLE_OBJECTS;
extern const char* const KVG_TABLE_FONTS;
extern const char* const KVG_TABLE_SHARED_PROPS;

// The text a new text object starts with, and the coordinate editor's field hints.
extern const char* const KVG_DEFAULT_TEXT;
extern const char* const KVG_HINT_X;
extern const char* const KVG_HINT_Y;
extern const char* const KVG_HINT_Z;
extern const char* const KVG_HINT_BEGIN_X;
extern const char* const KVG_HINT_BEGIN_Y;
extern const char* const KVG_HINT_BEGIN_Z;
extern const char* const KVG_HINT_LENGTH;
extern const char* const KVG_HINT_WIDTH;
extern const char* const KVG_HINT_POSITION_X;
extern const char* const KVG_HINT_POSITION_Y;
extern const char* const KVG_HINT_POSITION_Z;

// Error texts.
extern const char* const KVG_ERR_UNKNOWN_GRAPHIC_CONTEXT;
extern const char* const KVG_ERR_UNHANDLED_METHOD;
extern const char* const KVG_ERR_INVALID_CLASS;
extern const char* const KVG_ERR_INVALID_ROOT_CLASS;
extern const char* const KVG_ERR_NO_SCENE;
extern const char* const KVG_ERR_UNKNOWN_OWNER;
// Complete as it stands, with no placeholder, so it can be shown without going through Format.
extern const char* const KVG_ERR_DESTROYING;
// Also a fixed text: it does not say which object refers to itself, so a caller that needs that
// must report it separately.
extern const char* const KVG_ERR_SELF_REFERENCE;
// Holds one %d and therefore needs exactly one integer argument; index 7 gives "Ошибочный индекс
// 7." A changed wording must keep that single placeholder, or the arguments at the places of use
// no longer match.
extern const char* const KVG_ERR_INVALID_INDEX;
// Unlike KVG_ERR_INVALID_INDEX this has no placeholder, so the two are not interchangeable: an
// index passed along with this text would not appear in the message.
extern const char* const KVG_ERR_INVALID_OBJECT_INDEX;
extern const char* const KVG_ERR_FILE_IS_ACTIVE;
extern const char* const KVG_ERR_UNKNOWN_STREAM;
extern const char* const KVG_ERR_INVALID_ARGUMENT;
extern const char* const KVG_ERR_UNKNOWN_CLASS_NAME;
extern const char* const KVG_ERR_CREATE_BY_CLASS_VERSION;
extern const char* const KVG_ERR_INCOPATIBLE_CLASSES;
extern const char* const KVG_ERR_SAVE_ERROR;
extern const char* const KVG_ERR_LONG_CLASS_NAME;
extern const char* const KVG_ERR_WRITE;
extern const char* const KVG_ERR_READ;
extern const char* const KVG_ERR_READ_GRAPHIC_OBJECT;
extern const char* const KVG_ERR_INVALID_FORMAT;
extern const char* const KVG_ERR_UNSUPPORT_VERSION;
extern const char* const KVG_ERR_OBJECT_DATA;
// Unclosed parenthesis: the text as users have always seen it.
extern const char* const KVG_ERR_INVALID_STR_CHAR_SIZE_2;
extern const char* const KVG_ERR_UNKNOWN_COLOR_FORMAT;
extern const char* const KVG_ERR_UNKNOWN_STIPPLE_FORMAT;
extern const char* const KVG_ERR_INVALID_DATA_TYPE;
extern const char* const KVG_ERR_VERTEX_BLOCK_SIZE;
extern const char* const KVG_ERR_VERTEX_COMPONENTS;
extern const char* const KVG_ERR_INTERFACE_NOT_SUPPORT;
extern const char* const KVG_ERR_UNKNOWN_PROP_INFO;
extern const char* const KVG_ERR_UNKNOWN_PROP_GROUP;
extern const char* const KVG_ERR_UNKNOWN_SCENE_INPUT;
extern const char* const KVG_ERR_UNKNOWN_WORK_LAYER;
extern const char* const KVG_ERR_UNKNOWN_CLIENT;
extern const char* const KVG_ERR_SNAP_CLIENT_NOT_ACTIVE;
extern const char* const KVG_ERR_UNKNOWN_TABLE_NAME;
extern const char* const KVG_ERR_TABLE_EXISTS;
extern const char* const KVG_ERR_UNKNOWN_TEXT_DRIVER;
extern const char* const KVG_ERR_UNKNOWN_FONT;
extern const char* const KVG_ERR_OBJECT_IS_OWNED;
extern const char* const KVG_ERR_NO_ACTIVE_HISTORY_BLOCK;
extern const char* const KVG_ERR_CONTAINS_ACTIVE_BLOCKS;
extern const char* const KvgErrNoSceneView;
// Followed by the expected class name.
extern const char* const KvgErrExpectedClass;
extern const char* const KvgErrNoSceneFontManager;
extern const char* const KvgErrMethodNotImplemented;
extern const char* const KvgErrImageLoadError;
extern const char* const KvgErrCreateHandlesWithNotSelected;
// %s: the class name of the object.
extern const char* const KvgErrNotConstructed;
