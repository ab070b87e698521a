// The doctor's system checks on machines played by folders of files: who
// may open the ports, adapters lost to brltty, latency timers, a port held by
// another process and the port-map directory's trust.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <functional>

#include "FakeMachine.h"
#include "servo/PosixPort.h"
#include "servo/tasks/Diagnosis.h"

namespace torvane::tasks {

using servo::PosixPort;

namespace {

using servo::testing::FakeMachine;
using servo::testing::TempFolder;

// What one finding must say. Both texts are fragments, so the doctor's wording around them may
// change without breaking a test.
struct Expected {
    std::string check;
    Verdict verdict;
    std::string found;  // a part of what was found
    std::string fix;  // a part of the fix
};

// Lists all findings, one to a line, for failure messages: when one is missing or wrong, the
// others usually tell why.
std::string Shown(const std::vector<Finding>& findings)
{
    std::string text;
    for (const Finding& finding : findings)
        text += std::string(VerdictName(finding.verdict)) + " " + finding.check + ": " + finding.found + " | " +
                finding.fix + "\n";
    return text;
}

// The first finding with the right check and the expected fragment decides, and its verdict and
// fix are tested. Several findings may share a check, so the fragment has to be particular enough
// to pick the one meant. If none fits, the test fails with the full list instead of passing
// silently.
void ExpectFinding(const std::vector<Finding>& findings, const Expected& expected, const std::string& machine)
{
    for (const Finding& finding : findings)
        if (finding.check == expected.check && finding.found.find(expected.found) != std::string::npos) {
            EXPECT_EQ(finding.verdict, expected.verdict) << machine << "\n" << Shown(findings);
            EXPECT_NE(finding.fix.find(expected.fix), std::string::npos) << machine << "\n" << Shown(findings);
            return;
        }
    ADD_FAILURE() << machine << ": no " << expected.check << " finding with \"" << expected.found << "\"\n"
                  << Shown(findings);
}

// A line of the group file: name, password field, group number, members. The number is that of the
// group owning the played devices, so the doctor can match device and group. With group 20 and
// "bob,alice" it reads dialout:x:20:bob,alice.
std::string Dialout(const FakeMachine& machine, const std::string& members)
{
    return "dialout:x:" + std::to_string(machine.DeviceGid()) + ":" + members + "\n";
}

// alice in dialout, a CH340 adapter with its ttyUSB0.
void FineMachine(FakeMachine& machine)
{
    // The first argument lists the groups the running process has, the second is the group file.
    // They are separate because they can disagree: a user added to a group gets it only at the
    // next login.
    machine.User("27 " + std::to_string(machine.DeviceGid()), Dialout(machine, "alice"));
    machine.UsbAdapter("1-1", "1a86", "7523", "ttyUSB0");
}

// Both parts are needed for the doctor to blame brltty: the program, and a udev rule that names
// the adapter's vendor and product. This rule names 1a86:7523, so other devices on the same
// machine are not claimed.
void BrlttyInstalled(FakeMachine& machine)
{
    machine.Write("/usr/bin/brltty", "");
    machine.Write("/usr/lib/udev/rules.d/85-brltty.rules",
                  "# Device: 1A86:7523\n"
                  "ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", GOTO=\"brltty_usb_run\"\n");
}

const PortUnderCheck kUsbPort{"COM101", "/dev/ttyUSB0"};

TEST(SystemChecks, EachMachineGetsTheVerdictAndTheFixItNeeds)
{
    // One played machine: how to build it, which ports to ask about, and the findings that must be
    // among the results. Findings that are not listed here are ignored, except on the machine
    // named "all fine".
    struct Machine {
        std::string name;
        std::function<void(FakeMachine&)> build;
        std::vector<PortUnderCheck> ports;
        std::vector<Expected> expected;
    };
    const std::vector<Machine> machines = {
            {"all fine",
             FineMachine,
             {kUsbPort},
             {{"group", Verdict::Ok, "user alice is in group dialout, which owns /dev/ttyUSB0", ""},
              {"lost_adapter", Verdict::Ok, "no USB serial adapter without its serial port", ""},
              {"port_busy", Verdict::Ok, "COM101 (/dev/ttyUSB0) is free", ""},
              {"latency", Verdict::Ok, "shows no latency timer in sysfs", ""}}},
            {"user not in the group",
             [](FakeMachine& m) {
                 // Starts from the good machine and then calls User again, which must replace the
                 // groups set by the first call. Here alice is missing from both the process's
                 // groups and the group file.
                 FineMachine(m);
                 m.User("27", Dialout(m, "bob"));
             },
             {kUsbPort},
             {{"group", Verdict::Problem, "user alice is not in group dialout, which owns /dev/ttyUSB0",
               "sudo adduser alice dialout, then log out and in again"}}},
            {"user in the group only after a new login",
             [](FakeMachine& m) {
                 FineMachine(m);
                 // The group file names alice, but the process still has only group 27. Adding her
                 // again would change nothing, so the fix must be the new login alone.
                 m.User("27", Dialout(m, "bob,alice"));
             },
             {kUsbPort},
             {{"group", Verdict::Problem, "was added to group dialout", "log out and in again"}}},
            {"no port, and not in dialout",
             [](FakeMachine& m) { m.User("27", Dialout(m, "")); },
             {},
             {{"group", Verdict::Warning, "user alice is not in group dialout", "sudo adduser alice dialout"}}},
            {"a device only its owner may open",
             [](FakeMachine& m) {
                 FineMachine(m);
                 // Mode 0600 shuts out the group as well, so alice's membership in dialout does
                 // not help. The fix therefore changes the device and not the user.
                 std::filesystem::permissions(m.Root() / "dev/ttyUSB0", std::filesystem::perms(0600));
             },
             {kUsbPort},
             {{"group", Verdict::Problem, "COM101 (/dev/ttyUSB0) may be opened only by its owner",
               "sudo chgrp dialout /dev/ttyUSB0 && sudo chmod 660 /dev/ttyUSB0"}}},
            {"a device others may read but only its group may write",
             [](FakeMachine& m) {
                 FineMachine(m);
                 m.User("27", Dialout(m, "bob"));
                 // With 0664 anyone may read the device, but a serial port has to be opened for
                 // writing too. Being able to read must not hide that alice is outside the group.
                 std::filesystem::permissions(m.Root() / "dev/ttyUSB0", std::filesystem::perms(0664));
             },
             {kUsbPort},
             {{"group", Verdict::Problem, "user alice is not in group dialout, which owns /dev/ttyUSB0",
               "sudo adduser alice dialout"}}},
            {"root",
             [](FakeMachine& m) {
                 FineMachine(m);
                 // Root is no member of dialout here and the verdict is still Ok, so membership
                 // must not be asked for when root runs the check.
                 m.User("0", Dialout(m, ""), true);
             },
             {kUsbPort},
             {{"group", Verdict::Ok, "running as root", ""}}},
            {"brltty holding a CH340",
             [](FakeMachine& m) {
                 m.User(std::to_string(m.DeviceGid()), Dialout(m, "alice"));
                 // Without a tty name the adapter is on the USB bus but has no serial port, which
                 // is the state the lost_adapter check looks for.
                 m.UsbAdapter("1-1", "1a86", "7523");
                 BrlttyInstalled(m);
             },
             {},
             {{"lost_adapter", Verdict::Problem,
               "CH340 adapter 1a86:7523 (USB 1-1) has no serial port: brltty's udev rule "
               "/usr/lib/udev/rules.d/85-brltty.rules claims it",
               "sudo apt remove brltty (or mask its rule: sudo ln -s /dev/null /etc/udev/rules.d/85-brltty.rules)"}}},
            {"brltty's rule masked, the CP210x still without its port",
             [](FakeMachine& m) {
                 m.User(std::to_string(m.DeviceGid()), Dialout(m, "alice"));
                 m.UsbAdapter("1-2", "10c4", "ea60");
                 m.Write("/usr/bin/brltty", "");
                 m.Write("/usr/lib/udev/rules.d/85-brltty.rules", "ATTRS{idVendor}==\"10c4\", "
                                                                  "ATTRS{idProduct}==\"ea60\", RUN+=\"brltty\"\n");
                 // A link to /dev/null under the same file name in /etc/udev/rules.d switches off
                 // the rule in /usr/lib. The doctor must see that and turn to the driver, though
                 // brltty and its rule file are both still there. The folder has to exist before
                 // the link can be made.
                 std::filesystem::create_directories(m.Root() / "etc/udev/rules.d");
                 std::filesystem::create_symlink("/dev/null", m.Root() / "etc/udev/rules.d/85-brltty.rules");
             },
             {},
             {{"lost_adapter", Verdict::Warning,
               "CP210x adapter 10c4:ea60 (USB 1-2) has no serial port: its driver "
               "cp210x did not take it",
               "sudo modprobe cp210x"}}},
            {"brltty's attribute rule holding a CP210x",
             [](FakeMachine& m) {
                 m.User(std::to_string(m.DeviceGid()), Dialout(m, "alice"));
                 m.UsbAdapter("1-2", "10c4", "ea60");
                 // The same claim in other places and another form: program and rule lie under
                 // /bin and /lib, the rule matches by attributes, and its file name does not
                 // mention brltty. It has to be found by its content, and the advice must name
                 // this very file.
                 m.Write("/bin/brltty", "");
                 m.Write("/lib/udev/rules.d/90-braille.rules",
                         "ACTION==\"add\", ATTRS{idVendor}==\"10c4\", ATTRS{idProduct}==\"ea60\", "
                         "RUN+=\"/bin/brltty --start\"\n");
             },
             {},
             {{"lost_adapter", Verdict::Problem, "brltty's udev rule /lib/udev/rules.d/90-braille.rules claims it",
               "/etc/udev/rules.d/90-braille.rules"}}},
            {"a microcontroller's CDC serial port without its tty",
             [](FakeMachine& m) {
                 m.User(std::to_string(m.DeviceGid()), Dialout(m, "alice"));
                 m.UsbAdapter("1-3", "2e8a", "000a");
                 // This device is recognised by its interface and not by its vendor: class 02 with
                 // subclass 02 marks a CDC serial port. The link puts the interface in the bus
                 // folder, where sysfs lists interfaces beside their devices.
                 m.Write("/sys/devices/pci0000:00/usb1/1-3/1-3:1.0/bInterfaceClass", "02\n");
                 m.Write("/sys/devices/pci0000:00/usb1/1-3/1-3:1.0/bInterfaceSubClass", "02\n");
                 m.Link("/sys/bus/usb/devices/1-3:1.0", "/sys/devices/pci0000:00/usb1/1-3/1-3:1.0");
             },
             {},
             {{"lost_adapter", Verdict::Warning, "USB CDC serial adapter 2e8a:000a (USB 1-3) has no serial port",
               "sudo modprobe cdc_acm"}}},
            {"a USB keyboard is no adapter",
             [](FakeMachine& m) {
                 m.User(std::to_string(m.DeviceGid()), Dialout(m, "alice"));
                 // A keyboard has no serial port either, and brltty is installed as well, yet
                 // nothing is lost: a missing port counts only for devices that should have one.
                 m.UsbAdapter("1-4", "046d", "c31c");
                 BrlttyInstalled(m);
             },
             {},
             {{"lost_adapter", Verdict::Ok, "no USB serial adapter without its serial port", ""}}},
            {"FTDI at 16 ms",
             [](FakeMachine& m) {
                 m.User(std::to_string(m.DeviceGid()), Dialout(m, "alice"));
                 m.UsbAdapter("1-1", "0403", "6001", "ttyUSB0");
                 // 16 ms is reported as a warning, because the port works, only slower. The fix
                 // names the timer of this very port.
                 m.LatencyTimer("1-1", "ttyUSB0", 16);
             },
             {kUsbPort},
             {{"latency", Verdict::Warning, "COM101 (/dev/ttyUSB0) has a latency timer of 16 ms",
               "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"},
              {"lost_adapter", Verdict::Ok, "no USB serial adapter", ""}}},
    };
    for (const Machine& machine : machines) {
        FakeMachine fake;
        machine.build(fake);
        TempFolder portMap;
        // Each machine gets its own root and its own empty port-map folder, so neither the
        // previous machine nor the computer running the tests can affect the findings.
        const auto findings = CheckSystem({fake.Root(), machine.ports, portMap.Path()});
        for (const Expected& expected : machine.expected)
            ExpectFinding(findings, expected, machine.name);
        if (machine.name == "all fine") {
            // Here all findings count, the unlisted ones too, so a check that complains about a
            // good machine fails the test.
            for (const Finding& finding : findings)
                EXPECT_EQ(finding.verdict, Verdict::Ok) << Shown(findings);
        }
    }
}

// Holds an flock on `path` in a child process until destroyed.
class LockingProcess {
public:
    explicit LockingProcess(const std::filesystem::path& path)
    {
        // The pipe is made before the fork so that both processes have it. Over it the child
        // reports that it has tried to take the lock, and the constructor does not return until it
        // has.
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            // The child reports failure as well as success, so the parent is not left waiting if
            // the open or the lock fails. After that it only sleeps, and the lock lasts as long as
            // it lives.
            const char done = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &done, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        // Stays 'n' if the child dies without a word: the parent has closed its own writing end,
        // so the read then ends with no bytes instead of blocking.
        char done = 'n';
        (void)!::read(ready[0], &done, 1);
        ::close(ready[0]);
        locked_ = done == 'y';
    }
    ~LockingProcess()
    {
        // After a failed fork pid_ is -1, and kill(-1) would signal every process this user may
        // signal, so the test is essential. Otherwise the child is killed, which releases its
        // lock, and then waited for so that no zombie is left.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // To be asserted before the holder is relied on, as a lock that was not taken does not make
    // the constructor throw.
    bool Locked() const { return locked_; }

private:
    pid_t pid_ = -1;
    bool locked_ = false;
};

TEST(SystemChecks, APortHeldByAnotherProcessNamesItsHolder)
{
    FakeMachine machine;
    FineMachine(machine);
    // The lock must come from another process, since the finding has to name its pid. The holder
    // lives until the end of the test and so outlasts the check.
    const LockingProcess holder(machine.Root() / "dev/ttyUSB0");
    ASSERT_TRUE(holder.Locked());
    TempFolder portMap;
    const auto findings = CheckSystem({machine.Root(), {kUsbPort}, portMap.Path()});
    const std::string pid = std::to_string(holder.Pid());
    // The pid is wanted twice, in what was found and in the command offered as the fix, and both
    // must be the child's.
    ExpectFinding(findings, {"port_busy", Verdict::Problem, "(pid " + pid + ")", "kill " + pid}, "held port");
}

// A pseudo-terminal whose master (and a slave of its own) this test keeps
// open, as a virtual servo does, and that a killed program left exclusive:
// it claimed the slave (the flag, then its lock) and ended without closing it.
struct LeftExclusiveTerminal {
    LeftExclusiveTerminal() : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        // Copied into a string at once, because ptsname returns a buffer that a later call may
        // overwrite.
        device = ::ptsname(master);
        // Opened before the exclusive flag is set, as an ordinary user's open would fail with
        // EBUSY afterwards. It also keeps the terminal alive: when the last slave descriptor
        // closes, the flag goes with it.
        ownSlave = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const int killed = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_EQ(::ioctl(killed, TIOCEXCL), 0);
        // The lock belongs to this one open descriptor and vanishes when it is closed, while the
        // flag belongs to the terminal and remains. That leaves a port nobody has locked that
        // still refuses to open.
        EXPECT_EQ(::flock(killed, LOCK_EX), 0);
        ::close(killed);  // what the kernel does for a killed program: the flag stays
    }
    ~LeftExclusiveTerminal()
    {
        ::close(ownSlave);
        ::close(master);
    }

    int master;
    int ownSlave;
    std::string device;
};

TEST(SystemChecks, APortLeftExclusiveByAProgramThatEndedIsBusyAlikeToTheOpenAndTheDoctor)
{
    FakeMachine machine;
    FineMachine(machine);
    const LeftExclusiveTerminal terminal;
    const auto link = machine.Root() / "dev/ttyLeft";
    // The link puts the real terminal into the played machine's dev folder, so that the open and
    // the doctor both reach the same device, one by the link's full path and the other as
    // /dev/ttyLeft.
    std::filesystem::create_symlink(terminal.device, link);

    PosixPort port;
    // Given the machine's root so that the port's explanation of the failure is drawn from the
    // same played machine the doctor examines.
    const PosixPort::OpenResult opened = port.Open(link.string(), 115200, machine.Root());
    EXPECT_EQ(opened.systemError, EBUSY) << opened.message;
    EXPECT_NE(opened.message.find("busy — left exclusive by a program that ended"), std::string::npos)
            << opened.message;
    EXPECT_NE(opened.message.find("try again"), std::string::npos) << opened.message;

    TempFolder portMap;
    // No process holds the lock any more, so there is no pid to name and nothing to kill. The
    // finding has to tell this case from a port in use and advise trying again.
    const auto findings = CheckSystem({machine.Root(), {{"COM9", "/dev/ttyLeft"}}, portMap.Path()});
    ExpectFinding(findings,
                  {"port_busy", Verdict::Problem, "COM9 (/dev/ttyLeft) was left exclusive by a program that ended",
                   "try again"},
                  "left exclusive");
}

TEST(SystemChecks, APortMapDirectoryOthersMayChangeIsNotTrustedAndSaysWhy)
{
    FakeMachine machine;
    FineMachine(machine);
    TempFolder portMap;
    // Mode 0777 lets group and others write, and the fix takes away exactly that right.
    std::filesystem::permissions(portMap.Path(), std::filesystem::perms(0777));
    const auto findings = CheckSystem({machine.Root(), {kUsbPort}, portMap.Path()});
    ExpectFinding(findings, {"port_map", Verdict::Warning, portMap.Path().string() + " is not used: ", "chmod go-w"},
                  "open port map");
    // Only the mode of the same folder changes, so the new verdict can come from nothing else.
    std::filesystem::permissions(portMap.Path(), std::filesystem::perms(0700));
    ExpectFinding(CheckSystem({machine.Root(), {kUsbPort}, portMap.Path()}),
                  {"port_map", Verdict::Ok, "is trusted", ""}, "private port map");
}

}  // namespace
}  // namespace torvane::tasks
