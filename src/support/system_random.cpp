#include "support/system_random.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// getrandom is called through syscall(): glibc wraps it from 2.25 on only,
// and the module runs on older glibc too. A kernel without it (before Linux
// 3.17) answers ENOSYS, and /dev/urandom is read instead.
#include <sys/syscall.h>
#ifdef SYS_getrandom
#define ZARVO_HAS_GETRANDOM 1
#else
#define ZARVO_HAS_GETRANDOM 0
#endif

namespace zarvo::support {

namespace {

std::string errno_text(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

std::optional<std::string> read_device(std::span<uint8_t> bytes) {
  int fd;
  do {
    fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno_text("open /dev/urandom", errno);
  size_t filled = 0;
  std::optional<std::string> failure;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = errno_text("read /dev/urandom", errno);
      break;
    }
    if (got == 0) {
      failure = "read /dev/urandom: end of file";
      break;
    }
    filled += static_cast<size_t>(got);
  }
  ::close(fd);
  return failure;
}

}  // namespace

std::optional<std::string> fill_system_random(std::span<uint8_t> bytes) {
#if ZARVO_HAS_GETRANDOM
  size_t filled = 0;
  while (filled < bytes.size()) {
    const long got = ::syscall(SYS_getrandom, bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == ENOSYS) return read_device(bytes.subspan(filled));
    if (got < 0) return errno_text("getrandom", errno);
    filled += static_cast<size_t>(got);
  }
  return std::nullopt;
#else
  return read_device(bytes);
#endif
}

}  // namespace zarvo::support

#undef ZARVO_HAS_GETRANDOM
