#pragma once
// The words the bash completion of torvane offers, printed by the hidden
// `torvane --completion-words` at build time (packaging/bash-completion),
// so the completion follows the registered commands and the parameter table.
// One line each, fields split by tabs:
//   commands    the commands, as the list shows them
//   parameters  every parameter's machine name (torvane::Parameters())
//   writable    those a write may carry
//   rates       the servo rates
//   valued      every option that takes a value, of any command, hidden
//               spellings (--ids) too
//   options     PATH ("motion play"), then the options that command's help
//               lists; a family's commands before its options
//   arguments   PATH, then what its arguments are: parameters, assignments
//               (NAME=VALUE), files, svb-files
#include <CLI/CLI.hpp>

namespace torvane::cli {

inline constexpr const char* kCompletionWordsFlag = "--completion-words";

void PrintCompletionWords(const CLI::App& app);

}  // namespace torvane::cli
