#pragma once

#include "core/sys/system_error.h"

namespace quillon::fs {

// The engine's former name for core's system error, kept only while the last source
// that spells it moves over.
using Error = SystemError;

}  // namespace quillon::fs
