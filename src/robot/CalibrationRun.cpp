/*
 * Runs a hand calibration against one robot's calibration file and gathers the outcome in a single
 * report. The constructor takes the file lock, reads the entries and picks the joints;
 * ReadLimiters must then succeed before Record, which looks up each chosen joint's limiters.
 * Positions are read line by line in parallel, but merged on the calling thread in joint order.
 * SampleRanges repeats such reads and widens a low and a high per joint. Record turns zeros and
 * ranges into entries and saves them in one write.
 */
#include "CalibrationRun.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "ChosenJoints.h"
#include "FreeJoints.h"
#include "JointLimiters.h"
#include "JointsByLine.h"
#include "servo/Frames.h"

namespace torvane::robot {
namespace {

using servo::LimiterRange;

std::string RangeText(const LimiterRange& range)
{
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

// Robots other than `name` that entries of the file were made for.
std::set<std::string> OtherRobots(const Calibrations& calibrations, const std::string& name)
{
    std::set<std::string> others;
    for (const auto& [joint, calibration] : calibrations)
        if (calibration.servo.robot != name)
            others.insert(calibration.servo.robot);
    return others;
}

std::string QuotedList(const std::set<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "\"" : ", \"") + name + "\"";
    return text;
}

// The angle of `position` at the joint, were its zero `zero`.
double DegreesFrom(const Joint& joint, int zero, int position)
{
    // The caller's joint stays untouched: a copy gets a throwaway calibration with this zero and
    // the range 1..kLargestTarget, so DegreesOf measures from `zero` whatever the joint has
    // recorded.
    Joint at = joint;
    at.calibration = JointCalibration{zero, 1, servo::kLargestTarget, {}, {}};
    return DegreesOf(at, position);
}

// Why a joint's zero and range cannot be recorded, or nothing.
std::optional<std::string> RecordRefusal(int zero, const LimiterRange& range, const LimiterRange& limiters)
{
    // The order picks the sentence a joint gets when several rules break. With limiters
    // 3500..11500 and range 8000..10000, zero 7500 passes the limiters and is refused by the last
    // test; zero 3000 already stops at the limiters.
    if (zero <= servo::kFreeRequest || range.low <= servo::kFreeRequest)
        return "its servo reported position 0, which no calibration holds (1..16383)";
    if (zero < limiters.low || zero > limiters.high)
        return "zero " + std::to_string(zero) + " is outside its servo's limiters " + RangeText(limiters) +
               " (limit-low..limit-high)";
    if (zero < range.low || zero > range.high)
        return "zero " + std::to_string(zero) + " is outside its range " + RangeText(range);
    return std::nullopt;
}

}  // namespace

CalibrationRun::CalibrationRun(const Robot& robot, const std::vector<std::string>& joints)
{
    report_.file = CalibrationPathOf(robot.file);
    // Names are checked before the lock, so a mistyped joint is refused without touching the
    // calibration file.
    if (const ChosenJoints chosen = ChooseJoints(robot, joints); chosen.refusal) {
        report_.refusal = chosen.refusal;
        return;
    }
    try {
        // Lock first, read second: another run taking the same lock cannot change the entries
        // between this read and Record.
        lock_ = std::make_unique<CalibrationLock>(robot.file);
        const Calibrations held = ReadCalibrationFile(lock_->File()).value_or(Calibrations{});
        if (const std::set<std::string> others = OtherRobots(held, robot.file.name); !others.empty()) {
            report_.refusal = lock_->File().string() + ": holds the calibration of another robot (" +
                              QuotedList(others) + "), which this one's would overwrite; nothing was recorded: give " +
                              "each robot a calibration file of its own (calibration: in its robot file)";
            return;
        }
        current_ = RobotOf(robot.file, held);
    } catch (const CalibrationError& error) {
        report_.refusal = error.what();
        return;
    }
    report_.notApplied = current_.calibrationNotes;
    // Chosen a second time because joints_ keeps pointers: they must lead into current_, which
    // lives as long as the run, not into the caller's robot. Assigning current_ again would leave
    // them dangling.
    joints_ = ChooseJoints(current_, joints).joints;
}

CalibrationRun::~CalibrationRun() = default;

bool CalibrationRun::ReadLimiters(const RobotLines& lines)
{
    LineLimiters read = ReadJointLimiters(lines, joints_);
    report_.failure = read.failure;
    report_.refusal = read.refusal;
    limiters_ = std::move(read.byJoint);
    return ok();
}

std::optional<JointPositions> CalibrationRun::ReadPositions(const RobotLines& lines)
{
    LineCrew crew(lines.All().size());
    return ReadPositions(lines, crew);
}

std::optional<JointPositions> CalibrationRun::ReadPositions(const RobotLines& lines, LineCrew& crew)
{
    const std::vector<std::vector<const Joint*>> byLine = JointsByLine(lines, joints_);
    // Changes the size on the first call only, so the watches keep their state from one round to
    // the next.
    silence_.resize(byLine.size());
    std::vector<FreedJoints> freed(byLine.size());
    // Each call works on slot i of `freed` and silence_ alone, so the line threads share nothing
    // they write.
    crew.Run([&](std::size_t i) {
        std::map<int, std::string> joints;
        for (const Joint* joint : byLine[i])
            joints[joint->declared.id] = joint->declared.name;
        if (!joints.empty())
            freed[i] = FreeJoints(lines.All()[i], joints, silence_[i]);
    });
    JointPositions positions;
    for (const Joint* joint : joints_) {
        const FreedJoints& line = freed[LineIndexOf(lines, joint->declared.line)];
        const auto reported = line.reported.find(joint->declared.name);
        const bool failed = line.failure && line.failure->joint == joint->declared.name;
        // A joint whose exchange failed is listed too, since a missing answer does not prove that
        // the request went unheard. The search keeps a name from being added again in later
        // rounds.
        if ((reported != line.reported.end() || failed) &&
            std::find(report_.freed.begin(), report_.freed.end(), joint->declared.name) == report_.freed.end())
            report_.freed.push_back(joint->declared.name);
        if (reported != line.reported.end())
            positions[joint->declared.name] = reported->second;
        else if (failed && !report_.failure)
            report_.failure = line.failure;
    }
    if (report_.failure)
        return std::nullopt;
    return positions;
}

std::optional<JointRanges> CalibrationRun::SampleRanges(const RobotLines& lines, const JointPositions* zeros,
                                                        const std::function<bool()>& until,
                                                        const RangeListener& listener, const tasks::StopRequest& stop)
{
    LineCrew crew(lines.All().size());
    JointRanges ranges;
    for (;;) {
        if (tasks::StopAsked(stop)) {
            report_.stopped = true;
            return std::nullopt;
        }
        const auto roundStart = std::chrono::steady_clock::now();
        const std::optional<JointPositions> positions = ReadPositions(lines, crew);
        if (!positions)
            return std::nullopt;
        std::vector<RangeRow> rows;
        for (const Joint* joint : joints_) {
            // The first round seeds low and high with the position itself; positions 8000, 7900
            // and 8100 then end as 7900..8100.
            const int position = positions->at(joint->declared.name);
            LimiterRange& range =
                    ranges.try_emplace(joint->declared.name, LimiterRange{position, position}).first->second;
            range.low = std::min(range.low, position);
            range.high = std::max(range.high, position);
            const int zero = zeros ? zeros->at(joint->declared.name) : ZeroOf(*joint);
            // Angles are not assumed to rise with positions, so the two ends are sorted: 15
            // degrees at low and -20 at high become -20..15.
            const double a = DegreesFrom(*joint, zero, range.low);
            const double b = DegreesFrom(*joint, zero, range.high);
            rows.push_back({joint->declared.name, position, DegreesFrom(*joint, zero, position), range.low, range.high,
                            std::min(a, b), std::max(a, b)});
        }
        if (listener)
            listener(rows);
        if (until())
            return ranges;
        // Measured from the round's start: if the period were 100 ms and the reads took 30, the
        // sleep would be 70, and an overlong round does not sleep at all.
        std::this_thread::sleep_until(roundStart + kRangeRoundPeriod);
    }
}

void CalibrationRun::Record(const JointPositions* zeros, const JointRanges* ranges)
{
    const std::string when = UtcTimestamp(std::chrono::system_clock::now());
    Calibrations entries;
    for (const Joint* joint : joints_) {
        const std::string& name = joint->declared.name;
        const LimiterRange& limiters = limiters_.at(name);
        const std::optional<JointCalibration>& calibration = joint->calibration;
        const int zero = zeros ? zeros->at(name) : ZeroOf(*joint);
        // A sampled range comes first, then the one already recorded, and a joint with neither
        // gets its servo's full limiters.
        const LimiterRange range = ranges        ? ranges->at(name)
                                   : calibration ? LimiterRange{calibration->low, calibration->high}
                                                 : limiters;
        if (const auto refusal = RecordRefusal(zero, range, limiters)) {
            report_.refused.push_back(name + ": " + *refusal + ": not recorded");
            continue;
        }
        // Going past the limiters is no refusal: with limiters 3500..11500, a sampled 3400..9000
        // is recorded as it is, with a warning.
        if (ranges && (range.low < limiters.low || range.high > limiters.high))
            report_.warnings.push_back(name + ": its range " + RangeText(range) + " goes past its servo's limiters " +
                                       RangeText(limiters) + " (limit-low..limit-high)");
        entries[name] = {zero, range.low, range.high, when, IdentityOf(current_.file, joint->declared)};
    }
    if (entries.empty())
        return;
    try {
        lock_->Save(entries);
    } catch (const CalibrationError& error) {
        report_.refusal = error.what();
        return;
    }
    // Reached only after Save returned, so report_.recorded never lists a joint whose save failed.
    for (const Joint* joint : joints_)
        if (const auto entry = entries.find(joint->declared.name); entry != entries.end())
            report_.recorded.push_back({entry->first, entry->second});
}

Robot CalibrationRun::Recorded() const
{
    Calibrations calibrations;
    for (const Joint& joint : current_.joints)
        if (joint.calibration)
            calibrations[joint.declared.name] = *joint.calibration;
    // Laid over the entries held at the start, so a joint recorded in this run shows its new
    // calibration and the rest keep theirs.
    for (const RecordedJoint& recorded : report_.recorded)
        calibrations[recorded.joint] = recorded.calibration;
    return RobotOf(current_.file, calibrations);
}

std::vector<std::string> CalibrationRun::Joints() const
{
    std::vector<std::string> names;
    for (const Joint* joint : joints_)
        names.push_back(joint->declared.name);
    return names;
}

std::vector<std::string> CalibrationRun::RecordedJoints() const
{
    std::vector<std::string> names;
    for (const RecordedJoint& recorded : report_.recorded)
        names.push_back(recorded.joint);
    return names;
}

}  // namespace torvane::robot
