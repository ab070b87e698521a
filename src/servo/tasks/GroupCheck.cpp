// May this user open the ports: the device's group against the user's
// groups as /etc/group has them and as this login has them.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "SystemChecks.h"
#include "platform/UserIdentity.h"

namespace torvane::tasks::diagnosis {
namespace {

// The group serial adapters belong to on most distributions.
const char* const kUsualGroup = "dialout";

// The login's groups come from the running process, so a membership added to the files since login
// is not among them. Membership relies on that difference.
struct User {
    long uid = -1;
    std::string name;
    std::set<long> loginGroups;  // this process's groups
};

struct Group {
    long gid = -1;
    std::string name;
    bool listsUser = false;  // the user is a member in /etc/group or /etc/passwd
};

// Empty text gives one empty field, not an empty list.
std::vector<std::string> Split(const std::string& text, char separator)
{
    // Keeps empty fields, the last one too ("dialout:x:20:" has no members).
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
    fields.push_back(text.substr(start));
    return fields;
}

// Takes a number only when it fills the text: "20x" stops after 2 of 3 characters and gives
// nothing. Negative values are refused as well, and empty or overflowing text makes stol throw,
// which is caught here.
std::optional<long> Number(const std::string& text)
{
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        return used == text.size() && value >= 0 ? std::optional<long>(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Lines with fewer than four fields are dropped, so callers may index 0 to 3 unchecked. An
// unreadable file gives no records.
std::vector<std::vector<std::string>> Records(const platform::SystemView& view, const char* file)
{
    std::vector<std::vector<std::string>> records;
    std::istringstream lines(view.Read(file).value_or(""));
    for (std::string line; std::getline(lines, line);)
        if (auto fields = Split(line, ':'); fields.size() >= 4)
            records.push_back(std::move(fields));
    return records;
}

std::optional<User> ThisUser(const platform::SystemView& view)
{
    const auto identity = platform::UserOf(view);
    if (!identity)
        return std::nullopt;
    User user;
    user.uid = identity->uid;
    // The number stands in as the name when no passwd record has this uid.
    user.name = std::to_string(user.uid);
    for (const auto& passwd : Records(view, "/etc/passwd"))
        if (Number(passwd[2]) == user.uid) {
            user.name = passwd[0];
            break;
        }
    user.loginGroups.insert(identity->groups.begin(), identity->groups.end());
    // The process's own group need not be among its supplementary groups, so it is added
    // separately.
    user.loginGroups.insert(identity->gid);
    return user;
}

std::optional<long> PrimaryGroup(const platform::SystemView& view, const User& user)
{
    for (const auto& passwd : Records(view, "/etc/passwd"))
        if (passwd.size() >= 4 && passwd[0] == user.name)
            return Number(passwd[3]);
    return std::nullopt;
}

// Returns the first group that `wanted` accepts. The predicate runs before listsUser is worked
// out, so it may look only at the gid and the name.
std::optional<Group> FindGroup(const platform::SystemView& view, const User& user,
                               const std::function<bool(const Group&)>& wanted)
{
    const auto primary = PrimaryGroup(view, user);
    for (const auto& record : Records(view, "/etc/group")) {
        Group group;
        group.gid = Number(record[2]).value_or(-1);
        group.name = record[0];
        if (!wanted(group))
            continue;
        const auto members = Split(record[3], ',');
        // A primary group is recorded in /etc/passwd and often not in the group's member list, so
        // both are looked at. An unknown primary group equals no gid.
        group.listsUser = primary == group.gid || std::find(members.begin(), members.end(), user.name) != members.end();
        return group;
    }
    return std::nullopt;
}

// The login's groups are tested first, since they decide what this process may open; the files
// only tell whether logging in again is enough or the user must be added first. `needed` sets how
// grave a missing membership is: a problem for a group that owns a port under check, a warning
// otherwise.
Finding Membership(const User& user, const Group& group, const std::string& what, bool needed)
{
    Finding finding("group", Verdict::Ok, "");
    const std::string fix = "sudo adduser " + user.name + " " + group.name + ", then log out and in again";
    if (user.loginGroups.count(group.gid)) {
        finding.found = "user " + user.name + " is in group " + group.name + ", " + what;
    } else if (group.listsUser) {
        finding.verdict = needed ? Verdict::Problem : Verdict::Warning;
        finding.found = "user " + user.name + " was added to group " + group.name + " (" + what +
                        "), but this login does not have it yet";
        finding.fix = "log out and in again (or start a shell in the group: newgrp " + group.name + ")";
    } else {
        finding.verdict = needed ? Verdict::Problem : Verdict::Warning;
        finding.found = "user " + user.name + " is not in group " + group.name + ", " + what;
        finding.fix = fix;
    }
    return finding;
}

std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text;
}

// Joining the group cannot help while the mode denies it access, so this remedy changes the device
// rather than the user.
Finding OwnerOnly(const PortUnderCheck& port)
{
    return {"group", Verdict::Problem, Naming(port) + " may be opened only by its owner, not by its group",
            "sudo chgrp dialout " + port.device + " && sudo chmod 660 " + port.device +
                    " (lasts until the device is made again: a reboot or a replug)",
            port.name};
}

}  // namespace

std::vector<Finding> CheckGroups(const platform::SystemView& view, const std::vector<PortUnderCheck>& ports)
{
    const auto user = ThisUser(view);
    if (!user)
        return {{"group", Verdict::Warning, "cannot tell who runs this (/proc/self/status unreadable)"}};
    // Root is not bound by the mode bits, so the ports are not looked at.
    if (user->uid == 0)
        return {{"group", Verdict::Ok, "running as root: every port may be opened"}};
    std::vector<Finding> findings;
    // Collected by gid so that two ports of one group give one finding naming both, not the same
    // advice twice.
    std::map<long, std::vector<std::string>> devicesOfGroup;
    for (const PortUnderCheck& port : ports) {
        const auto owner = view.OwnershipOf(port.device);
        // Skips a device whose ownership cannot be read, one the user owns, and one everybody may
        // both read and write, such as mode 0666.
        if (!owner || owner->uid == static_cast<uid_t>(user->uid) || (owner->mode & S_IROTH && owner->mode & S_IWOTH))
            continue;
        // The group needs both bits: 0660 goes on to the membership check, while 0640 lets the
        // group read but not write and is reported at once.
        if ((owner->mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
            findings.push_back(OwnerOnly(port));
        else
            devicesOfGroup[owner->gid].push_back(port.device);
    }
    for (const auto& [gid, devices] : devicesOfGroup) {
        // A structured binding cannot be captured by every compiler (clang 14).
        const auto owning = gid;
        const auto group = FindGroup(view, *user, [owning](const Group& g) { return g.gid == owning; });
        // A gid without a record in /etc/group is named by its number and lists no user; the
        // login's groups can still show membership.
        findings.push_back(Membership(*user, group.value_or(Group{gid, std::to_string(gid)}),
                                      "which owns " + Join(devices), true));
    }
    // Reached with no ports, or when each was skipped above. The usual group is then checked as
    // advice, with a warning at worst, and a system without that group gets no finding.
    if (devicesOfGroup.empty() && findings.empty()) {
        if (const auto usual = FindGroup(view, *user, [](const Group& g) { return g.name == kUsualGroup; }))
            findings.push_back(Membership(*user, *usual, "the group serial adapters usually belong to", false));
    }
    return findings;
}

}  // namespace torvane::tasks::diagnosis
