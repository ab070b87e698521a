#pragma once
// A machine played by a folder of files, as the system view reads it: the
// user and groups (/proc/self/status, /etc/passwd, /etc/group), USB devices
// and ttys in sysfs (with relative links, as sysfs has them), devices in
// /dev, udev rules and installed programs.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SimLine.h"

namespace torvane::servo::testing {

class FakeMachine {
public:
    FakeMachine()
    {
        Write("/dev/.keep", "");
        struct stat status {};
        ::stat((Root() / "dev").c_str(), &status);
        fileGid_ = status.st_gid;
        userGid_ = fileGid_ + 1;
        // Not the files' owner, who may always open them.
        userUid_ = ::getuid() == 1000 ? 1001 : 1000;
    }

    const std::filesystem::path& Root() const { return root_.Path(); }
    // The group our devices belong to (the files' real group).
    long DeviceGid() const { return fileGid_; }

    void Write(const std::filesystem::path& path, const std::string& text)
    {
        const auto file = Root() / path.relative_path();
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    void Link(const std::filesystem::path& path, const std::filesystem::path& target)
    {
        const auto link = Root() / path.relative_path();
        std::filesystem::create_directories(link.parent_path());
        std::filesystem::create_directories(Root() / target.relative_path());
        std::filesystem::create_directory_symlink(
                (Root() / target.relative_path()).lexically_relative(link.parent_path()), link);
    }

    // alice, who does not own the devices (or root); `loginGroups` are the
    // groups this login has.
    void User(const std::string& loginGroups, const std::string& groupFile, bool root = false)
    {
        const std::string ids = std::to_string(root ? 0 : userUid_);
        const std::string gid = std::to_string(userGid_);
        Write("/proc/self/status", "Name:\ttest\nUid:\t" + ids + "\t" + ids + "\t" + ids + "\t" + ids + "\nGid:\t" +
                                           gid + "\t" + gid + "\t" + gid + "\t" + gid + "\nGroups:\t" + loginGroups +
                                           "\n");
        Write("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\nalice:x:" + std::to_string(userUid_) + ":" + gid +
                                     "::/home/alice:/bin/bash\n");
        Write("/etc/group", groupFile + "alice:x:" + gid + ":\n");
    }

    // A USB adapter at `usb` ("1-1") with vendor:product, and its ttyUSB<n>
    // when `tty` is given.
    void UsbAdapter(const std::string& usb, const std::string& vendor, const std::string& product,
                    const std::string& tty = {})
    {
        const std::filesystem::path device = "/sys/devices/pci0000:00/usb1/" + usb;
        Write(device / "idVendor", vendor + "\n");
        Write(device / "idProduct", product + "\n");
        Link("/sys/bus/usb/devices/" + usb, device);
        if (tty.empty())
            return;
        const std::filesystem::path port = device / (usb + ":1.0") / tty;
        Link("/sys/class/tty/" + tty, port / "tty" / tty);
        Link(port / "tty" / tty / "device", port);
        Write("/dev/" + tty, "");
        std::filesystem::permissions(Root() / "dev" / tty, std::filesystem::perms(0660));
    }

    void LatencyTimer(const std::string& usb, const std::string& tty, int ms)
    {
        Write("/sys/devices/pci0000:00/usb1/" + usb + "/" + usb + ":1.0/" + tty + "/latency_timer",
              std::to_string(ms) + "\n");
    }

private:
    TempFolder root_;
    long fileGid_ = 0;
    long userGid_ = 0;
    long userUid_ = 0;
};

}  // namespace torvane::servo::testing
