#pragma once
// The engine's error texts. Texts with %s and %d are filled in with Format.

extern const char* const KVG_ERR_DESTROYING;
extern const char* const KVG_ERR_SELF_REFERENCE;
extern const char* const KVG_ERR_INVALID_INDEX;
extern const char* const KVG_ERR_INVALID_OBJECT_INDEX;
// Followed by the expected class name.
extern const char* const KvgErrExpectedClass;
