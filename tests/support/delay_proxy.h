#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace avto::test {

// A slow network between a client and a server on this machine: a TCP port on
// 127.0.0.1 whose every connection goes on to the target, each byte leaving
// `delay` after it came, in either direction and in order, so that a round
// trip takes twice the delay at least. One thread forwards all connections;
// the proxy's end stops it and resets every connection.
class DelayProxy {
 public:
  // Throws std::runtime_error when the target's address or the port cannot be had.
  DelayProxy(const std::string& target_host, const std::string& target_port,
             std::chrono::milliseconds delay);
  ~DelayProxy();
  DelayProxy(const DelayProxy&) = delete;
  DelayProxy& operator=(const DelayProxy&) = delete;

  // The port it listens on, on 127.0.0.1.
  const std::string& port() const { return port_; }

  // From its return on, nothing goes through in either direction: what comes
  // is held, new connections are taken, and every connection stays open.
  void stall();
  // Forwards again; what was held leaves as soon as its delay has passed.
  void resume();
  // Resets every connection at once, so that both ends see it broken; new
  // connections are taken as before.
  void cut();

 private:
  struct Loop;
  std::unique_ptr<Loop> loop_;
  std::string port_;
  std::thread thread_;
};

}  // namespace avto::test
