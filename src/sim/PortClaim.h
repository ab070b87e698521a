#pragma once
// A port name of a port-map directory, claimed for the whole life of a
// virtual servo line, and the "COM<n>" link that publishes its pseudo-terminal.
//
// Making a claim opens the directory through the checks of
// platform/TrustedPath.h, creating missing levels mode 0700, removes the
// links left by servos that were killed (their lock file is not held), and
// takes the name's lock (platform/PortLock.h) before linking. The lock
// stays held while the link comes and goes (unplug, replug), so a link of a
// live line is never mistaken for a stale one. Destroying the claim removes the
// link, then the lock file.
//
// Not thread-safe; the line guards it. Failures throw LineError (ServoLine.h)
// naming the path and the cause.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/PortLock.h"
#include "platform/UniqueFd.h"

namespace torvane::sim {

class PortClaim {
public:
    // Claims `name` ("COM9"; empty: the first free name from
    // kFirstAutoPortNumber) in `directory` and links it to `device`.
    static std::unique_ptr<PortClaim> Make(const std::filesystem::path& directory, const std::string& name,
                                           const std::string& device);
    ~PortClaim();
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    const std::string& Name() const { return name_; }
    std::filesystem::path LinkPath() const { return directory_ / name_; }

    // Links the name to `device` again (after Unlink); throws when someone
    // else's link has taken the name meanwhile.
    void Link(const std::string& device);
    // Removes the link while it still leads to the device this claim linked.
    void Unlink();

private:
    PortClaim() = default;
    bool TryClaim(const std::string& name, const std::string& device);
    bool TryLink(const std::string& device);
    void RemoveStaleLinks();

    platform::UniqueFd checked_;
    std::filesystem::path directory_;
    std::string name_;
    std::string linked_;
    std::unique_ptr<platform::PortLock> lock_;
};

}  // namespace torvane::sim
