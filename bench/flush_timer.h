#pragma once

namespace avto::bench {

// The time spent in fsync and fdatasync in this process so far, in
// seconds: the bench stands in for the C library's calls, so that a save's
// writing can be told from its flush to the disk.
double flush_seconds();

}  // namespace avto::bench
