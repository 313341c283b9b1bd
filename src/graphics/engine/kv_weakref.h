#pragma once
// The weak references live in platform, where core's classes can use them too.
#include "platform/kv_weakref.h"
