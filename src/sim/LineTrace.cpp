/*
 * Turns trace entries and raw command frames into readable text. Format joins time, direction tag
 * and bit rate with the bytes, spelled out by HexBytes, and the meaning stored in the entry.
 * DescribeFrame words a frame from its command bits and second byte.
 */
#include "sim/LineTrace.h"

#include <cstdio>

namespace torvane::sim {

namespace {

std::string Sub(const Bytes& frame)
{
    switch (frame[1]) {
    case 0x00:
        return "block";
    case 0x01:
        return "stretch";
    case 0x02:
        return "speed";
    default:
        return "sub-command " + std::to_string(frame[1]);
    }
}

const char* KindTag(TraceKind kind)
{
    switch (kind) {
    case TraceKind::FrameIn:
        return "host->servo";
    case TraceKind::AnswerOut:
        return "servo->host";
    case TraceKind::Dropped:
        return "dropped    ";
    case TraceKind::Event:
        return "line       ";
    }
    return "";
}

}  // namespace

std::string DescribeFrame(const Bytes& frame)
{
    // Sub and the cases below read frame[1] unchecked, so shorter input has to leave here.
    if (frame.size() < 2 || !IsCommandByte(frame[0]))
        return "not a frame";
    const std::string id = " ID " + std::to_string(IdOf(frame[0]));
    switch (CommandOf(frame[0])) {
    case Command::Position: {
        // The second byte counts in steps of 128 and the third adds the rest: 0x3A 0x4C gives 58 *
        // 128 + 76 = 7500. A missing third byte counts as 0.
        const int target = frame[1] * 128 + (frame.size() > 2 ? frame[2] : 0);
        return target == 0 ? "free request" + id : "position" + id + " target " + std::to_string(target);
    }
    case Command::ParameterRead:
        return "read " + Sub(frame) + id;
    case Command::ParameterWrite:
        if (frame[1] == 0x00)
            return "write block" + id;
        return "write " + Sub(frame) + id + (frame.size() > 2 ? " value " + std::to_string(frame[2]) : "");
    case Command::Id:
        if (frame[1] == 0x00)
            return "ID read";
        if (frame[1] == 0x01)
            return "ID write, new" + id;
        return "ID command " + std::to_string(frame[1]);
    }
    return "not a frame";
}

std::string HexBytes(const Bytes& bytes)
{
    std::string text;
    // Room for the longest item: a space, four characters such as 0x5A, and the terminator.
    char item[6];
    for (std::uint8_t byte : bytes) {
        std::snprintf(item, sizeof item, "%s0x%02X", text.empty() ? "" : " ", byte);
        text += item;
    }
    return text;
}

std::string Format(const TraceEntry& entry, std::chrono::steady_clock::time_point origin)
{
    const double ms = std::chrono::duration<double, std::milli>(entry.time - origin).count();
    char head[64];
    std::snprintf(head, sizeof head, "%10.3f ms  %s  %7u  ", ms, KindTag(entry.kind), entry.bitRate);
    std::string line = head;
    // droppedCount can exceed the bytes kept in the entry; with 32 kept of 40 dropped, the dots
    // mark the cut and the count below still says 40.
    if (!entry.bytes.empty())
        line += "[" + HexBytes(entry.bytes) + (entry.droppedCount > entry.bytes.size() ? " ...]  " : "]  ");
    if (entry.kind == TraceKind::Dropped)
        line += std::to_string(entry.droppedCount) + (entry.droppedCount == 1 ? " byte " : " bytes ");
    return line + entry.meaning;
}

}  // namespace torvane::sim
