#pragma once

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace avto::bench {

// Runs `work` in a child process and returns what it returned; throws when
// the child fails.
std::string output_of_child(const std::function<std::string()>& work);

// Each measurement runs in a process of its own, so that nothing it leaves
// behind weighs on the next.
template <typename Figures>
requires std::is_trivially_copyable_v<Figures> Figures
measured_in_child(const std::function<Figures()>& measure) {
  const std::string bytes = output_of_child([&] {
    const Figures figures = measure();
    return std::string(reinterpret_cast<const char*>(&figures), sizeof figures);
  });
  if (bytes.size() != sizeof(Figures)) throw std::runtime_error("a measurement gave no figures");
  Figures figures;
  std::memcpy(&figures, bytes.data(), sizeof figures);
  return figures;
}

// CPU time of the whole process, every thread, in seconds.
double cpu_seconds();

double seconds_since(double start);
double now_seconds();

// The wall and CPU time of `work`; the faster of two; the fastest of `runs`.
struct Timed {
  double seconds = 0;
  double cpu_seconds = 0;
};

Timed timed(const std::function<void()>& work);
Timed faster(Timed a, Timed b);
Timed best_of(int runs, const std::function<void()>& work);

}  // namespace avto::bench
