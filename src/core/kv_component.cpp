/*
 * Defines construction under an owner and the destructor out of line.
 */
#include "core/kv_component.h"

T_kv_Component::T_kv_Component(QObject* owner) : QObject(owner) {}

T_kv_Component::~T_kv_Component() = default;
