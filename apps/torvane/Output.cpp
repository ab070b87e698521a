#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Failure.h"
#include "files/PrintableText.h"

namespace torvane::cli {

namespace {

// Names in results come from the system and other users: each line is shown escaped.
std::string PrintableLines(const std::string& text)
{
    std::string shown;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        shown += files::Printable(std::string_view(text).substr(start, end - start)) + "\n";
    return shown + files::Printable(std::string_view(text).substr(start));
}

}  // namespace

void Output::Result(const Json& object, const std::string& text)
{
    // A name that is no UTF-8 must not cut the line short: its stray bytes become U+FFFD.
    Write(json_ ? object.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n" : PrintableLines(text) + "\n");
}

void Output::TextOnly(const std::string& text)
{
    if (!json_)
        Write(PrintableLines(text) + "\n");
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
    Fail(ErrorKind::FileError, "file", std::string("cannot write the results: ") + std::strerror(error));
}

}  // namespace torvane::cli
