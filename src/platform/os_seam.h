// The calls that the rules of the file classes make to the system go
// through `seam`: straight to the system's own primitives (os_*.h) in the
// shipped layer, and through faulty/os_faults.h in the test build's one,
// which can make chosen operations fail. Rules that no fault is ever meant
// to reach call os:: directly.
#pragma once

#ifdef VPATCHER_FAULT_INJECTION
#include "platform/faulty/os_faults.h"
namespace vpatcher {
namespace seam = faulty;
}  // namespace vpatcher
#else
#include "platform/os_dir.h"
#include "platform/os_file.h"
#include "platform/os_permissions.h"
namespace vpatcher {
namespace seam = os;
}  // namespace vpatcher
#endif
