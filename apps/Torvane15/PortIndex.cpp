// torvane-port-index COMn [PORT-MAP-DIRECTORY]: prints the index that COMn has
// in the window's port box, for writing it into "Torvane.ini" before a start
// (the run script uses it to open the window on the virtual servo's port).
// The box lists "OFF", then the ports as the platform lists them.
#include <strings.h>

#include <cstdio>
#include <filesystem>

#include "platform/PortDirectory.h"

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: torvane-port-index COMn [port-map directory]\n");
        return 2;
    }
    const std::filesystem::path directory =
            argc == 3 ? std::filesystem::path(argv[2]) : torvane::platform::DefaultPortMapDirectory();
    const auto ports = torvane::platform::ListSerialPorts(directory);
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (::strcasecmp(ports[i].name.c_str(), argv[1]) == 0) {
            std::printf("%zu\n", i + 1);  // item 0 is "OFF"
            return 0;
        }
    std::fprintf(stderr, "torvane-port-index: %s is not in the port list of %s\n", argv[1], directory.c_str());
    return 1;
}
