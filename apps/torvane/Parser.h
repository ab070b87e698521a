#pragma once
// The command line's words turned into the command to run (CLI11), built
// from the registered commands (Registry.h). It answers by itself what needs
// no servo: torvane help [COMMAND], --help and --version (status 0), a bare
// torvane or a family without its command (the list on stderr, status 2), an
// unknown command with the nearest ("did you mean scan?") and every other
// usage error (status 2, one line on stderr; an argument it quotes is
// escaped and cut to a line), and the hidden --completion-words
// (CompletionWords.h).
#include "CommonOptions.h"
#include "Registry.h"

namespace torvane::cli {

struct Parsed {
    Runner run;  // empty: the program ends with exitStatus
    int exitStatus = 0;
};

// The common options are bound to `common`, which must outlive the run.
Parsed ParseArguments(int argc, const char* const* argv, CommonOptions& common);

// `message` with every argument longer than a line cut where it quotes it.
std::string WithArgumentsCut(const std::string& message, int argc, const char* const* argv);

}  // namespace torvane::cli
