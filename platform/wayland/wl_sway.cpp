// Wayland back end: sway's tiled windows over the wallpaper. Under sway
// (SWAYSOCK set) a wallpaper listens to sway's IPC for window and workspace
// events (sway 1.7 has no output events; a new output's workspace comes as
// one) and, after each burst, reads the layout tree to learn which
// outputs' backgrounds tiled windows cover (sway_tree.cpp). The events are
// read at each turn of the event loop, which turns at least once a second
// even while nothing is drawn; the tree at most every TreeEveryMs.
// Lacks: other compositors' own IPC; a sway that stops answering is given up
// (the wallpaper then draws as if uncovered).
// Depends on: POSIX sockets, sway_tree.cpp, wl_power.cpp (PowerMaybeChanged).
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sway_tree.h"
#include "wl_private.h"

namespace plat {
namespace wayland {
namespace {

constexpr char Magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t Subscribe = 2, GetTree = 4;
constexpr double TreeEveryMs = 200;
// Sway answers in a few milliseconds; a loaded machine may take longer.
constexpr int SwayAnswerMs = 1000;

int Connect(const std::string& Path) {
  sockaddr_un a{};
  if (Path.empty() || Path.size() >= sizeof a.sun_path) return -1;
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path, Path.c_str(), Path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends a message and reads the answer's payload, waiting at most
// SwayAnswerMs in all.
bool Ask(int Fd, std::uint32_t Type, const std::string& Payload, std::string& Answer) {
  std::string msg(Magic, sizeof Magic);
  const std::uint32_t head[2] = {static_cast<std::uint32_t>(Payload.size()), Type};
  msg.append(reinterpret_cast<const char*>(head), sizeof head);
  msg += Payload;
  size_t sent = 0;
  while (sent < msg.size()) {
    const ssize_t n = send(Fd, msg.data() + sent, msg.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  const double end = MonotonicMs() + SwayAnswerMs;
  std::string got;
  size_t want = sizeof Magic + sizeof head;
  bool sized = false;
  while (got.size() < want) {
    const double left = end - MonotonicMs();
    pollfd p{Fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left) + 1) <= 0) return false;
    char buf[65536];
    const ssize_t n = recv(Fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    got.append(buf, static_cast<size_t>(n));
    if (!sized && got.size() >= want) {
      if (got.compare(0, sizeof Magic, Magic, sizeof Magic) != 0) return false;
      std::uint32_t len = 0;
      std::memcpy(&len, got.data() + sizeof Magic, sizeof len);
      // A tree is some kilobytes per window; far below this.
      if (len > (64u << 20)) return false;
      want += len;
      sized = true;
    }
  }
  // Events may come before the answer on a subscribed socket: not here, the
  // subscription's own answer is the first message.
  Answer = got.substr(sizeof Magic + sizeof head, want - sizeof Magic - sizeof head);
  return true;
}

}  // namespace

void WlApplication::SwayStart() {
  const char* sock = std::getenv("SWAYSOCK");
  if (!Opt.Wallpaper || !sock || !*sock) return;
  SwayPath = sock;
  SwayEvents = Connect(SwayPath);
  std::string answer;
  if (SwayEvents < 0 || !Ask(SwayEvents, Subscribe, "[\"window\",\"workspace\"]", answer) ||
      answer.find("true") == std::string::npos) {
    SwayStop();
    return;
  }
  SwayTreeDue = true;
}

void WlApplication::SwayStop() {
  if (SwayEvents >= 0) close(SwayEvents);
  SwayEvents = -1;
  if (!SwayCovered.empty()) {
    SwayCovered.clear();
    PowerMaybeChanged();
  }
}

void WlApplication::SwayPoll() {
  if (SwayEvents < 0) return;
  // Any event may change what is covered: the content does not matter, and
  // the bytes are dropped as they come.
  for (;;) {
    char buf[65536];
    const ssize_t n = recv(SwayEvents, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      SwayTreeDue = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    SwayStop();  // sway went away
    return;
  }
  const double now = MonotonicMs();
  if (!SwayTreeDue || now - SwayTreeAt < TreeEveryMs) return;
  SwayTreeDue = false;
  SwayTreeAt = now;
  const int fd = Connect(SwayPath);
  std::string tree;
  const bool ok = fd >= 0 && Ask(fd, GetTree, "", tree);
  if (fd >= 0) close(fd);
  std::set<std::string> covered;
  if (!ok || !CoveredOutputs(tree, covered)) {
    SwayStop();
    return;
  }
  if (covered == SwayCovered) return;
  SwayCovered.swap(covered);
  PowerMaybeChanged();
}

}  // namespace wayland
}  // namespace plat
