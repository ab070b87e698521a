#pragma once
// A fixture for torvane end to end: virtual servos on a real pty in a private
// port-map directory (given to the program with --dir), the program run as a
// process against them, and helpers to read back its JSON lines and what the
// servos hold and heard.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SavedFileBlocks.h"
#include "SimLine.h"
#include "TorvaneProcess.h"
#include "servo/Frames.h"
#include "servo/ParameterBlock.h"
#include "servo/ParameterTable.h"
#include "sim/ServoLine.h"

namespace torvane::cli::testing {

using servo::ParameterBlock;

inline sim::ServoConfig Servo(int id, int bitRate)
{
    sim::ServoConfig servo = servo::testing::ServoAt(id, bitRate);
    return servo;
}

// A servo holding `block` (its rate code set for `bitRate`; the line keeps
// the slave flag of the servo's configuration, so that follows the block).
inline sim::ServoConfig ServoWithBlock(int id, int bitRate, const ParameterBlock& block)
{
    sim::ServoConfig servo = Servo(id, bitRate);
    servo.slave = servo::DecodeParameter(block, servo::ParameterNamed("slave")) != 0;
    const ParameterBlock atRate = servo::testing::AtRate(block, bitRate);
    std::copy(atRate.Bytes().begin(), atRate.Bytes().end(), servo.block.begin());
    return servo;
}

inline std::vector<nlohmann::json> JsonLines(const std::string& text)
{
    std::vector<nlohmann::json> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    return objects;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class CliTest : public ::testing::Test {
protected:
    // `dropEvery`: the line loses one answer in that many (sim::LineOptions).
    void StartLine(std::vector<sim::ServoConfig> servos, bool wireDelay = false, std::size_t dropEvery = 0)
    {
        sim::LineOptions options;
        options.portMapDirectory = PortDirectory();
        options.noWireDelay = !wireDelay;
        options.dropEvery = dropEvery;
        options.servos = std::move(servos);
        line_ = std::make_unique<sim::ServoLine>(options);
    }

    std::filesystem::path PortDirectory() const { return directory_.Path() / "ports"; }
    std::filesystem::path File(const std::string& name) const { return directory_.Path() / name; }
    sim::ServoLine& Line() { return *line_; }
    ParameterBlock BlockOf(std::size_t servo) const
    {
        const sim::Block block = line_->Servo(servo).block;
        return *ParameterBlock::FromBytes(block);
    }
    void SetBlock(std::size_t servo, const ParameterBlock& block)
    {
        sim::Block bytes{};
        std::copy(block.Bytes().begin(), block.Bytes().end(), bytes.begin());
        line_->SetBlock(servo, bytes);
    }

    // The program as given, with the port-map directory only.
    Finished Run(std::vector<std::string> args, const RunOptions& options = {}) const
    {
        args.insert(args.end(), {"--dir", PortDirectory().string()});
        return RunTorvane(args, options);
    }
    // The program on the line's port, with a fixed wait that a busy test
    // machine cannot outrun (the derived waits are the benchmark's business).
    Finished OnLine(std::vector<std::string> args, const RunOptions& options = {}) const
    {
        args.insert(args.end(), {"--port", line_->PortName(), "--timeout", timeoutMs_});
        return Run(args, options);
    }
    std::vector<std::string> LineArgs() const
    {
        return {"--dir", PortDirectory().string(), "--port", line_->PortName(), "--timeout", timeoutMs_};
    }

    // Frames of a kind the servos heard: the block writes, the ID writes.
    std::size_t FramesHeard(std::uint8_t base, std::size_t size) const
    {
        std::size_t count = 0;
        for (const sim::TraceEntry& entry : line_->Trace())
            count += entry.kind == sim::TraceKind::FrameIn && entry.bytes.size() == size &&
                                     (entry.bytes[0] & 0xE0) == base
                             ? 1
                             : 0;
        return count;
    }
    std::size_t BlockWritesHeard() const { return FramesHeard(servo::kParameterWriteBase, 60); }
    std::size_t FramesHeardAtAll() const
    {
        std::size_t count = 0;
        for (const sim::TraceEntry& entry : line_->Trace())
            count += entry.kind == sim::TraceKind::FrameIn ? 1 : 0;
        return count;
    }

    servo::testing::TempFolder directory_;
    std::unique_ptr<sim::ServoLine> line_;
    std::string timeoutMs_ = "200";  // each silent ID costs this much
};

}  // namespace torvane::cli::testing
