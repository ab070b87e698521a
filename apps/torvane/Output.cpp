#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Failure.h"

namespace torvane::cli {

void Output::Result(const Json& object, const std::string& text) { Write(json_ ? object.dump() + "\n" : text + "\n"); }

void Output::TextOnly(const std::string& text)
{
    if (!json_)
        Write(text + "\n");
}

void Output::Bytes(const std::string& bytes) { Write(bytes); }

void Output::Write(const std::string& bytes)
{
    if (readerGone_)
        return;
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
    if (written)
        return;
    if (errno == EPIPE) {
        readerGone_ = true;
        return;
    }
    const int error = errno;
    std::clearerr(stdout);
    throw CommandFailure(kUsage, std::string("cannot write the results: ") + std::strerror(error));
}

}  // namespace torvane::cli
