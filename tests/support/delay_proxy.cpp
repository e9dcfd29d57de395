#include "support/delay_proxy.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "files/file_descriptor.h"

namespace avto::test {

namespace {

using Clock = std::chrono::steady_clock;

// What one direction holds before it stops reading its sender, as a full
// network would: a sender never outruns the proxy's memory.
constexpr std::size_t held_at_most = std::size_t{1} << 20;

std::runtime_error failure(const std::string& what) {
  return std::runtime_error("delay proxy: " + what + ": " + std::strerror(errno));
}

bool again() {
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Small writes leave at once: waiting to fill a packet would add to the
// delay. A small send buffer keeps what a slow reader has not taken in the
// proxy, where the cap on what it holds slows the sender down, rather than in
// the kernel's megabytes.
void set_up_link_socket(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const int send_buffer = 16384;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
}

// Closes with a reset rather than an orderly end, as a broken network looks.
void reset(FileDescriptor& fd) {
  if (!fd.is_open()) return;
  const linger at_once{1, 0};
  setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
  fd.close();
}

// Bytes that came in at one time, or the sender's end, due out later.
struct Chunk {
  Clock::time_point due;
  std::string bytes;
  bool end = false;
};

// One direction of a connection.
struct Flow {
  std::deque<Chunk> held;
  std::size_t sent = 0;  // of the first chunk
  std::size_t size = 0;  // of all held bytes
  bool reading = true;   // until the sender's end came
  bool ended = false;    // the receiver was given the end

  bool wants_input() const { return reading && size < held_at_most; }
};

struct Link {
  FileDescriptor client;
  FileDescriptor server;
  bool connecting = true;
  bool broken = false;
  Flow up;    // from the client to the server
  Flow down;  // back

  bool finished() const { return up.ended && down.ended; }
};

// Reads what `from` has into the flow, due `delay` later; false when the
// connection broke.
bool take(int from, Flow& flow, Clock::duration delay, std::array<char, 1 << 16>& buffer) {
  const ssize_t got = recv(from, buffer.data(), buffer.size(), 0);
  if (got < 0) return again();
  Chunk chunk{Clock::now() + delay, std::string(buffer.data(), static_cast<std::size_t>(got)),
              got == 0};
  flow.size += chunk.bytes.size();
  flow.reading = !chunk.end;
  flow.held.push_back(std::move(chunk));
  return true;
}

// Writes to `to` what is due of the flow, as much as it takes; false when
// the connection broke.
bool give(int to, Flow& flow) {
  while (!flow.held.empty() && flow.held.front().due <= Clock::now()) {
    const Chunk& chunk = flow.held.front();
    if (chunk.end) {
      shutdown(to, SHUT_WR);
      flow.ended = true;
      flow.held.pop_front();
      return true;
    }
    const ssize_t put =
        send(to, chunk.bytes.data() + flow.sent, chunk.bytes.size() - flow.sent, MSG_NOSIGNAL);
    if (put < 0) return again();
    flow.sent += static_cast<std::size_t>(put);
    flow.size -= static_cast<std::size_t>(put);
    if (flow.sent == chunk.bytes.size()) {
      flow.held.pop_front();
      flow.sent = 0;
    }
  }
  return true;
}

// What the proxy's owner asked for, read by the loop between its waits.
struct Orders {
  bool stalled = false;
  bool cut = false;
  bool stop = false;
};

}  // namespace

struct DelayProxy::Loop {
  Loop(const std::string& host, const std::string& port, Clock::duration delay_each_way);

  void run();
  // Changes the orders and returns once the loop has seen them.
  template <typename Change>
  void ask(Change change);
  void stop();

  std::string port() const;

 private:
  void wake() const;
  // Carries out the owner's orders and lets the owner go on; false when the
  // proxy is to stop.
  bool obey();
  void cut();
  void wait();
  // What to wait for on a socket that sends `in` and receives `out`.
  short wanted(const Flow& in, const Flow& out, Clock::time_point now);
  void accept_all();
  void connect_to_target(FileDescriptor client);
  void serve(Link& link, short client_events, short server_events);
  void end_finished();

  FileDescriptor listener_;
  FileDescriptor wake_in_;
  FileDescriptor wake_out_;
  sockaddr_storage target_{};
  socklen_t target_size_ = 0;
  Clock::duration delay_;
  std::vector<Link> links_;
  std::vector<pollfd> polled_;
  std::array<char, 1 << 16> buffer_{};
  bool stalled_ = false;
  Clock::time_point soonest_;

  std::mutex mutex_;
  std::condition_variable seen_;
  Orders orders_;
  unsigned long asked_ = 0;
  unsigned long answered_ = 0;
};

DelayProxy::Loop::Loop(const std::string& host, const std::string& port,
                       Clock::duration delay_each_way)
    : delay_(delay_each_way) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
    throw std::runtime_error("delay proxy: no address for " + host + " port " + port);
  std::memcpy(&target_, found->ai_addr, found->ai_addrlen);
  target_size_ = found->ai_addrlen;
  freeaddrinfo(found);

  listener_ = FileDescriptor(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!listener_.is_open() ||
      bind(listener_.get(), reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback) != 0 ||
      listen(listener_.get(), SOMAXCONN) != 0)
    throw failure("cannot listen on 127.0.0.1");
  std::array<int, 2> ends{};
  if (pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC) != 0) throw failure("pipe");
  wake_in_ = FileDescriptor(ends[0]);
  wake_out_ = FileDescriptor(ends[1]);
}

std::string DelayProxy::Loop::port() const {
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&bound), &size);
  return std::to_string(ntohs(bound.sin_port));
}

void DelayProxy::Loop::wake() const {
  const char byte = 0;
  // A full pipe already holds a wake.
  [[maybe_unused]] const ssize_t written = write(wake_out_.get(), &byte, 1);
}

template <typename Change>
void DelayProxy::Loop::ask(Change change) {
  std::unique_lock lock(mutex_);
  change(orders_);
  const unsigned long ask = ++asked_;
  wake();
  seen_.wait(lock, [&] { return answered_ >= ask; });
}

void DelayProxy::Loop::stop() {
  const std::lock_guard lock(mutex_);
  orders_.stop = true;
  wake();
}

void DelayProxy::Loop::run() {
  while (obey()) {
    wait();
    if (polled_[1].revents != 0) accept_all();
    // Those accepted now have no events yet.
    for (std::size_t i = 0; 2 + 2 * i + 1 < polled_.size(); ++i)
      serve(links_[i], polled_[2 + 2 * i].revents, polled_[3 + 2 * i].revents);
    end_finished();
  }
}

bool DelayProxy::Loop::obey() {
  Orders orders;
  unsigned long asked = 0;
  {
    const std::lock_guard lock(mutex_);
    orders = orders_;
    orders_.cut = false;  // done once; a stall lasts
    asked = asked_;
  }
  if (orders.stop || orders.cut) cut();
  if (orders.stop) return false;
  stalled_ = orders.stalled;
  {
    const std::lock_guard lock(mutex_);
    answered_ = asked;
  }
  seen_.notify_all();
  return true;
}

void DelayProxy::Loop::cut() {
  for (Link& link : links_) {
    reset(link.client);
    reset(link.server);
  }
  links_.clear();
}

short DelayProxy::Loop::wanted(const Flow& in, const Flow& out, Clock::time_point now) {
  short events = in.wants_input() ? POLLIN : 0;
  if (!stalled_ && !out.held.empty()) {
    if (out.held.front().due <= now)
      events |= POLLOUT;
    else
      soonest_ = std::min(soonest_, out.held.front().due);
  }
  return events;
}

// Waits for the sockets, the owner's orders, or the next chunk's time.
void DelayProxy::Loop::wait() {
  const Clock::time_point now = Clock::now();
  soonest_ = Clock::time_point::max();
  polled_.assign({{wake_in_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}});
  for (const Link& link : links_) {
    const short client = wanted(link.up, link.down, now);
    const short server = link.connecting ? short{POLLOUT} : wanted(link.down, link.up, now);
    // A socket with nothing to wait for is left out: a closed one would
    // otherwise wake the loop again and again.
    polled_.push_back({client != 0 ? link.client.get() : -1, client, 0});
    polled_.push_back({server != 0 ? link.server.get() : -1, server, 0});
  }
  int timeout = -1;
  if (soonest_ != Clock::time_point::max())
    timeout = static_cast<int>(
        std::max<long>(0, std::chrono::ceil<std::chrono::milliseconds>(soonest_ - now).count()));
  if (poll(polled_.data(), polled_.size(), timeout) < 0) {
    for (pollfd& p : polled_) p.revents = 0;
    return;
  }
  if (polled_[0].revents != 0)
    while (read(wake_in_.get(), buffer_.data(), buffer_.size()) > 0) {
    }
}

void DelayProxy::Loop::accept_all() {
  for (;;) {
    FileDescriptor client(accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (client.is_open())
      connect_to_target(std::move(client));
    else if (errno != ECONNABORTED && errno != EINTR)
      return;
  }
}

void DelayProxy::Loop::connect_to_target(FileDescriptor client) {
  Link link;
  link.client = std::move(client);
  link.server =
      FileDescriptor(socket(target_.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (link.server.is_open()) {
    set_up_link_socket(link.client.get());
    set_up_link_socket(link.server.get());
    if (connect(link.server.get(), reinterpret_cast<const sockaddr*>(&target_), target_size_) == 0)
      link.connecting = false;
    else if (errno == EINPROGRESS)
      link.connecting = true;
    else
      link.broken = true;
  } else {
    link.broken = true;
  }
  links_.push_back(std::move(link));
}

void DelayProxy::Loop::serve(Link& link, short client_events, short server_events) {
  if (link.connecting && server_events != 0) {
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(link.server.get(), SOL_SOCKET, SO_ERROR, &error, &size);
    link.connecting = false;
    link.broken = error != 0;
  }
  if (link.broken) return;
  const short readable = POLLIN | POLLHUP | POLLERR;
  bool ok = true;
  if ((client_events & readable) != 0 && link.up.wants_input())
    ok = take(link.client.get(), link.up, delay_, buffer_);
  if (ok && !link.connecting && (server_events & readable) != 0 && link.down.wants_input())
    ok = take(link.server.get(), link.down, delay_, buffer_);
  if (ok && !stalled_ && !link.connecting)
    ok = give(link.server.get(), link.up) && give(link.client.get(), link.down);
  link.broken = !ok;
}

// A broken connection is reset at both ends; one whose both ends have
// closed is closed.
void DelayProxy::Loop::end_finished() {
  std::erase_if(links_, [](Link& link) {
    if (link.broken) {
      reset(link.client);
      reset(link.server);
    }
    return link.broken || link.finished();
  });
}

DelayProxy::DelayProxy(const std::string& target_host, const std::string& target_port,
                       std::chrono::milliseconds delay)
    : loop_(std::make_unique<Loop>(target_host, target_port, delay)),
      port_(loop_->port()),
      thread_([loop = loop_.get()] { loop->run(); }) {}

DelayProxy::~DelayProxy() {
  loop_->stop();
  thread_.join();
}

void DelayProxy::stall() {
  loop_->ask([](Orders& orders) { orders.stalled = true; });
}

void DelayProxy::resume() {
  loop_->ask([](Orders& orders) { orders.stalled = false; });
}

void DelayProxy::cut() {
  loop_->ask([](Orders& orders) { orders.cut = true; });
}

}  // namespace avto::test
