#include "files/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

namespace torvane::files {
namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
  throw FileError(std::string(what) + " " + path.string() + ": " +
                  std::generic_category().message(error));
}

// Owns a descriptor so that every early exit closes it.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }
  // Closes now and returns the errno of a failed close (0 when it closed).
  int Close() {
    if (fd_ < 0) {
      return 0;
    }
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Returns 0 or the errno of the first failed write.
int WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A fresh, unused name beside the target; O_EXCL makes a clash retry.
int CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
  static std::atomic<unsigned> counter{0};
  const auto dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    temporary = dir / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                       "-" + std::to_string(counter++) + "-" + std::to_string(stamp % 1000000));
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) {
    return path;
  }
  auto resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path : resolved;
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path) {
  // Non-blocking so that a FIFO in the way cannot hang the program.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      return {};
    }
    Fail("cannot read", path, errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    Fail("cannot read", path, errno);
  }
  if (S_ISDIR(info.st_mode)) {
    Fail("cannot read", path, EISDIR);
  }
  if (!S_ISREG(info.st_mode)) {
    throw FileError("cannot read " + path.string() + ": not a regular file");
  }
  if (static_cast<std::size_t>(info.st_size) > kMaxIniFileBytes) {
    throw FileError("cannot read " + path.string() + ": file too large (" +
                    std::to_string(info.st_size) + " bytes, at most " +
                    std::to_string(kMaxIniFileBytes) + " expected)");
  }

  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      // The file may have grown since fstat; read on, within the limit.
      if (bytes.size() >= kMaxIniFileBytes) {
        break;
      }
      bytes.resize(std::min(kMaxIniFileBytes, bytes.size() + 4096));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      Fail("cannot read", path, errno);
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  // Non-blocking so that a FIFO without reader fails instead of hanging.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (fd.get() < 0) {
    Fail("cannot write", path, errno);
  }
  if (const int error = WriteAll(fd.get(), bytes)) {
    Fail("cannot write", path, error);
  }
  if (const int error = fd.Close()) {
    Fail("cannot write", path, error);
  }
}

void ReplaceWholeFile(const std::filesystem::path& path, const std::string& bytes) {
  const auto target = FollowLinks(path);
  std::filesystem::path temporary;
  Fd fd(CreateTemporaryBeside(target, temporary));
  if (fd.get() < 0) {
    Fail("cannot write", path, errno);
  }
  auto failAndRemove = [&](int error) {
    fd.Close();
    ::unlink(temporary.c_str());
    Fail("cannot write", path, error);
  };

  struct stat old {};
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      ::fchmod(fd.get(), old.st_mode & 0777) != 0) {
    failAndRemove(errno);
  }
  if (const int error = WriteAll(fd.get(), bytes)) {
    failAndRemove(error);
  }
  // On disk before the rename, so a crash cannot leave an empty file in place.
  if (::fsync(fd.get()) != 0) {
    failAndRemove(errno);
  }
  if (const int error = fd.Close()) {
    ::unlink(temporary.c_str());
    Fail("cannot write", path, error);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    Fail("cannot write", path, error);
  }
}

}  // namespace torvane::files
