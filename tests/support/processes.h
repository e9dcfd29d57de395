#pragma once

namespace avto::test {

// The id of a process that has just ended: a journal's owner that no longer
// runs.
long ended_process_id();

}  // namespace avto::test
