#pragma once

#include "system/wording.h"

namespace avto {

// Why a file operation failed, as the reports tell the operator.
enum class FailureReason {
  no_permission,
  no_space,
  read_only_file_system,
  no_such_file,
  is_directory,
  not_regular_file,
  foreign_link,  // a symbolic link of another user, in a directory not its owner's
};

// The words for a reason.
Wording reason_text(FailureReason reason);

// The reason a failed system call gives by its errno, in the same words; an
// errno none of them names has words of its own, or, when this system does
// not know it, a generic text with its number. On the screen always code
// page 866 Russian, whatever the system's own texts.
Wording errno_reason(int error);

}  // namespace avto
