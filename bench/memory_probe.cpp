// The memory figures are taken in a fresh process: a forked one would share
// its parent's heap, whose free pages take a load unseen. The bench starts
// itself again with AVTO_BENCH_MEMORY_OF naming a register file; this probe
// then runs before the benchmarks would, prints the figures and ends.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "records/record_store.h"
#include "storage/database_file.h"

namespace {

double resident_now() {
  std::ifstream status("/proc/self/status");
  for (std::string key; status >> key;) {
    if (key == "VmRSS:") {
      double kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

// Resident bytes over those before: with the register loaded, and with a
// second one loaded beside it, as the load command holds both at its peak.
[[noreturn]] void probe(const char* file) {
  const double before = resident_now();
  avto::RecordStore store;
  avto::load_records(store, file);
  const double after_load = resident_now() - before;
  avto::RecordStore loaded;
  avto::load_records(loaded, file);
  const double both = resident_now() - before;
  std::printf("%.0f %.0f\n", after_load, both);
  std::fflush(stdout);
  std::_Exit(0);
}

const bool probed = [] {
  if (const char* file = std::getenv("AVTO_BENCH_MEMORY_OF")) probe(file);
  return false;
}();

}  // namespace
