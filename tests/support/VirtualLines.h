#pragma once
// Virtual servo lines by name, as a robot's tests need them: one
// sim::ServoLine per robot line, each on a real pseudo-terminal in a
// port-map directory of the test's own folder, where the robot file is
// written too; the traces show what reached the servos. A base of the
// robot fixtures; main thread only.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "sim/ServoLine.h"

namespace torvane::test {

// What reached a line's servos beyond reads: positions, free requests, writes.
inline std::vector<std::string> Acts(const sim::ServoLine& line)
{
    std::vector<std::string> acts;
    for (const sim::TraceEntry& entry : line.Trace())
        if (entry.kind == sim::TraceKind::FrameIn && !entry.meaning.starts_with("read ") && entry.meaning != "ID read")
            acts.push_back(entry.meaning);
    return acts;
}

class VirtualLines {
protected:
    sim::ServoLine& StartLine(const std::string& line, std::vector<sim::ServoConfig> servos, bool noEcho = false)
    {
        sim::LineOptions options;
        options.noWireDelay = true;
        options.noEcho = noEcho;
        options.servos = std::move(servos);
        return StartLine(line, std::move(options));
    }

    // `options` with the test's port-map directory.
    sim::ServoLine& StartLine(const std::string& line, sim::LineOptions options)
    {
        options.portMapDirectory = Ports();
        auto& started = sims_[line];
        started = std::make_unique<sim::ServoLine>(options);
        return *started;
    }

    // The biped's lines (BipedRobot.h) on virtual ones.
    void StartBiped(std::vector<sim::ServoConfig> legs, std::vector<sim::ServoConfig> arms)
    {
        StartLine("legs", std::move(legs));
        StartLine("arms", std::move(arms));
    }

    sim::ServoLine& Sim(const std::string& line) { return *sims_.at(line); }
    std::filesystem::path Ports() const { return folder_ / "ports"; }
    std::filesystem::path RobotPath() const { return folder_ / "biped.yaml"; }

    // Each line's port: the virtual line's COMn name.
    std::map<std::string, std::string> OnSims() const
    {
        std::map<std::string, std::string> ports;
        for (const auto& [line, sim] : sims_)
            ports[line] = sim->PortName();
        return ports;
    }

    // What reached the servos of a line beyond reads: positions, free requests, writes.
    std::vector<std::string> Acts(const std::string& line) const { return test::Acts(*sims_.at(line)); }
    static std::vector<std::string> Acts(const sim::ServoLine& line) { return test::Acts(line); }

    bool NothingActed() const
    {
        for (const auto& [line, sim] : sims_)
            if (!Acts(line).empty())
                return false;
        return true;
    }

    // The targets servo `id` of `line` was sent, in order.
    std::vector<int> TargetsSent(const std::string& line, int id) const
    {
        const std::string prefix = "position ID " + std::to_string(id) + " target ";
        std::vector<int> targets;
        for (const std::string& act : Acts(line))
            if (act.starts_with(prefix))
                targets.push_back(std::stoi(act.substr(prefix.size())));
        return targets;
    }

    void ClearTraces()
    {
        for (auto& [line, sim] : sims_)
            sim->ClearTrace();
    }

    TempFolder folder_;
    std::map<std::string, std::unique_ptr<sim::ServoLine>> sims_;
};

}  // namespace torvane::test
