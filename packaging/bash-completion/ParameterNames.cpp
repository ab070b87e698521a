// Prints the machine names of the library's parameter table for the bash
// completion of torvane, made at build time: every name on the first line,
// those a write may carry on the second.
#include <cstdio>
#include <string>

#include "torvane/Values.hpp"

int main()
{
    std::string every;
    std::string writable;
    for (const torvane::ParameterInfo& parameter : torvane::Parameters()) {
        every += (every.empty() ? "" : " ") + parameter.name;
        if (parameter.writable)
            writable += (writable.empty() ? "" : " ") + parameter.name;
    }
    std::printf("%s\n%s\n", every.c_str(), writable.c_str());
    return 0;
}
