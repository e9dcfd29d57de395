#pragma once

#include <string>

namespace avto::test {

// The id of a process that has just ended: a journal's owner that no longer
// runs.
long ended_process_id();

// Makes the journal at `path` one left by a process that has ended. Runs of
// the program in one test process all own their journals by the same id,
// which still runs; a real program that ended would have left it so.
void hand_journal_to_ended_process(const std::string& path);

}  // namespace avto::test
