#pragma once
// Results on stdout: text for people, or with --json one JSON object per
// line for scripts. Every result is flushed at once, so a pipe sees each line
// as it comes (follow, scan).
//
// A reader that goes away (`torvane follow | head`) is noticed, not fatal:
// ReaderGone() turns true and a long-running command ends. Any other write
// failure (a full disk) ends the command as a file that cannot be written
// does: a FileError, status 2.
// Threads: the main thread only.
#include <string>

#include <nlohmann/json.hpp>

namespace torvane::cli {

using Json = nlohmann::ordered_json;

class Output {
public:
    explicit Output(bool json) : json_(json) {}

    bool IsJson() const { return json_; }
    // One result: `object` with --json, else `text` (a newline is added).
    // Control characters in `text` are shown escaped, and stray bytes that
    // are no UTF-8 in `object` are replaced, so names of files, devices and
    // processes cannot act on the reader's terminal nor break the JSON.
    void Result(const Json& object, const std::string& text);
    // Text that only a person's output has (a CSV header, a motion's labels),
    // escaped as `text` is; nothing with --json.
    void TextOnly(const std::string& text);
    // Bytes as they are (a dump on stdout).
    void Bytes(const std::string& bytes);
    bool ReaderGone() const { return readerGone_; }

private:
    void Write(const std::string& bytes);

    bool json_;
    bool readerGone_ = false;
};

}  // namespace torvane::cli
