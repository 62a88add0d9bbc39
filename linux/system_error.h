#pragma once

#include "core/sys/system_error.h"
#include "core/sys/unique_fd.h"

// Core's error record of system calls and its descriptor owner, named in this folder's
// namespace: every operation of the Linux layer fails with `SystemError` and hands
// descriptors over in a `UniqueFd`.
namespace quillon_linux {

using quillon::error_kind_of;
using quillon::ErrorKind;
using quillon::SystemError;
using quillon::UniqueFd;

}  // namespace quillon_linux
