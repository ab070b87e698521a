// Stable names of an adapter: the links that lead to its device, and opening
// the port through one.
#include <gtest/gtest.h>

#include <filesystem>

#include "PlatformTestSupport.h"
#include "platform/DeviceFacts.h"
#include "platform/SerialDevice.h"

namespace torvane::platform {
namespace {

namespace fs = std::filesystem;
using test::Pty;
using test::TempFolder;

// <tmp>/by-id as udev keeps it: one adapter's name, another device's, and a stale one.
struct ById {
    ById()
    {
        fs::create_directory(folder);
        fs::create_symlink(adapter.SlavePath(), ours);
        fs::create_symlink(other.SlavePath(), folder / "usb-Other_0001-if00-port0");
        fs::create_symlink(temp.Path() / "gone", folder / "usb-Gone_0002-if00-port0");
    }
    TempFolder temp;
    Pty adapter, other;
    const fs::path folder = temp.Path() / "by-id";
    const fs::path ours = folder / "usb-Maker_Adapter_A50285BI-if00-port0";
};

TEST(StableNames, OnlyTheLinksThatLeadToTheDeviceAreItsNames)
{
    const ById byId;
    EXPECT_EQ(LinksLeadingTo(byId.adapter.SlavePath(), byId.folder.string()),
              std::vector<std::string>{byId.ours.string()});
    EXPECT_TRUE(LinksLeadingTo((byId.temp.Path() / "missing").string(), byId.folder.string()).empty());
    EXPECT_TRUE(LinksLeadingTo(byId.adapter.SlavePath(), (byId.temp.Path() / "no-folder").string()).empty());
}

TEST(StableNames, APortOpensThroughItsStableName)
{
    const ById byId;
    SerialDevice device;
    ASSERT_EQ(device.Open(byId.ours.string()), 0) << device.LastProblem();
    EXPECT_TRUE(device.IsOpen());
}

}  // namespace
}  // namespace torvane::platform
