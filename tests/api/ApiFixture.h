#pragma once
// The fixture of the public C++ API's tests: virtual servos on a pty in a
// port-map directory of the test's own, lines opened on them, and what the
// servos heard.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "sim/ServoLine.h"
#include "torvane/torvane.hpp"

namespace torvane::test {

using namespace std::chrono_literals;

inline torvane::sim::ServoConfig SimServo(int id, int rateCode)
{
    torvane::sim::ServoConfig servo;
    servo.id = id;
    servo.rateCode = rateCode;
    return servo;
}

inline constexpr int k115200 = 10;
inline constexpr int k625000 = 1;

class Api : public ::testing::Test {
protected:
    // `dropEvery`: the line loses one answer in that many; `answersOnly`: an
    // adapter that does not hear what it sends (sim::LineOptions).
    void Start(std::vector<torvane::sim::ServoConfig> servos, std::size_t dropEvery = 0, bool answersOnly = false)
    {
        torvane::sim::LineOptions options;
        options.dropEvery = dropEvery;
        options.answersOnly = answersOnly;
        options.portMapDirectory = directory_.Path() / "ports";
        options.noWireDelay = true;
        options.servos = std::move(servos);
        sim_ = std::make_unique<torvane::sim::ServoLine>(options);
    }

    // A fixed wait per exchange keeps a busy test machine from hiding a servo.
    torvane::Line Open(std::optional<int> rate = std::nullopt)
    {
        return torvane::Line(sim_->PortName(), {.rate = rate, .timeout = 50ms, .portMapDirectory = PortMap()});
    }

    std::filesystem::path PortMap() const { return directory_.Path() / "ports"; }

    std::filesystem::path File(const std::string& name, const std::string& text) const
    {
        const auto path = directory_.Path() / name;
        std::ofstream(path) << text;
        return path;
    }

    std::size_t Frames() const
    {
        std::size_t count = 0;
        for (const auto& entry : sim_->Trace())
            count += entry.kind == torvane::sim::TraceKind::FrameIn ? 1 : 0;
        return count;
    }

    // The targets the servo `id` was sent, in order.
    std::vector<int> TargetsSent(int id) const
    {
        const std::string prefix = "position ID " + std::to_string(id) + " target ";
        std::vector<int> targets;
        for (const auto& entry : sim_->Trace())
            if (entry.kind == torvane::sim::TraceKind::FrameIn && entry.meaning.starts_with(prefix))
                targets.push_back(std::stoi(entry.meaning.substr(prefix.size())));
        return targets;
    }

    TempFolder directory_;
    std::unique_ptr<torvane::sim::ServoLine> sim_;
};

// What a failure of `call` was thrown as; fails the test when nothing was.
template <class Call>
std::optional<torvane::Error> Failure(Call call)
{
    try {
        call();
    } catch (const torvane::Error& error) {
        return error;
    }
    ADD_FAILURE() << "nothing was thrown";
    return std::nullopt;
}

}  // namespace torvane::test
