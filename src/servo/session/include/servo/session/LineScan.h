#pragma once
// Finding every servo on a line: for each rate of a list and each ID of a
// list, one harmless read (the live stretch), so several servos at
// different rates are all found. Shared by the command line, the window's
// scan tool and the Python module.
//
// Each probe is one operation of the session (ServoSession.h), so other
// callers may take the line between probes, and a progress callback after
// every probe can stop the scan there. Afterwards the line is at the rate the
// caller asked for, or at the rate it had before.
//
// Faults of the line are told, never taken for missing servos: a rate whose
// probes get no echo is named in the report and makes its status NoEcho
// (after kNoEchoProbes probes in a row without an echo one ID read, which
// every servo answers, shows whether the adapter merely does not hear what it
// sends, which ends the scan with AnswerWithoutEcho; otherwise the rest of
// that rate is skipped: the wiring, not the servos, is at fault); a rate the
// port refuses to run (a built-in UART at 625000) is named and skipped, the
// scan goes on; a probe answered short, long or garbled is listed with its
// status.
//
// Time: each probe waits as the line's rules say; in the fast style a missing
// servo costs its wire time, the adapter's learnt latency and the answer
// allowance the line's answers have shown (WaitRules.h). After each rate the
// line must fall quiet; when an answer came after its probe had given up (the
// Transactor's LateAnswers), the wait has grown and the IDs that seemed
// silent at that rate are asked again, so a late servo is not missed; again
// after each asking that brought a late answer, up to kAskingsAfterLate times.
// Threads: the calling thread runs the probes and the callback.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "servo/Frames.h"
#include "servo/ParameterBlock.h"
#include "servo/RateTable.h"
#include "servo/Status.h"
#include "servo/session/ServoSession.h"

namespace torvane::session {

struct FoundServo {
    int id;
    int bitRate;
    int stretch;  // what the probe read
    std::optional<int> speed;  // read when asked for
    std::optional<servo::ParameterBlock> block;  // read when asked for

    bool operator==(const FoundServo&) const = default;
};

// A probe that got bytes back, but not a servo's answer.
struct BadProbe {
    int id;
    int bitRate;
    servo::Status status;  // NoEcho, BadEcho, ShortAnswer, LongAnswer or WrongAnswer

    bool operator==(const BadProbe&) const = default;
};

struct RefusedRate {
    int bitRate;
    int systemError;
};

inline constexpr int kNoEchoProbes = 3;
// How often the silent IDs of a rate are asked again while answers come late.
inline constexpr int kAskingsAfterLate = 3;

// 0..kHighestId, the IDs a scan tries unless told otherwise.
std::vector<int> EveryId();

struct ScanProgress {
    std::size_t done;  // probes so far, this one included (a silent ID asked once more is not counted)
    std::size_t total;
    int id;
    int bitRate;
    const FoundServo* found;  // the servo this probe found, or nullptr
};

struct ScanRequest {
    std::vector<int> bitRates{servo::kRateTable[0].bitsPerSecond, servo::kRateTable[1].bitsPerSecond,
                              servo::kRateTable[2].bitsPerSecond};
    std::vector<int> ids = EveryId();  // each within 0..kHighestId, probed in this order
    bool readSpeed = false;
    bool readBlock = false;  // each servo found: its parameter block too (one more read)
    std::optional<int> finalBitRate;  // empty: the rate before the scan
    // A write depends on the silences found (an ID write reaches every servo
    // at the rate): each rate's silent IDs count only after kSilenceBeforeWrite
    // of quiet.
    bool decidesAWrite = false;
    // After every probe; returning false stops the scan there.
    std::function<bool(const ScanProgress&)> progress;
};

struct ScanReport {
    std::vector<FoundServo> found;  // in the order probed: by rate, then by ID
    std::vector<BadProbe> badProbes;
    std::vector<int> ratesWithoutEcho;  // no probe at these rates got its echo
    std::vector<RefusedRate> refusedRates;  // the port cannot run these; skipped
    bool stopped = false;  // by the progress callback
    // Ok; NoEcho when some rate gave no echo; or why the scan ended early: the
    // port failed or closed, the line was busy, or InvalidValue for a request
    // with an ID outside 0..31, a repeated ID, or no IDs or rates.
    servo::Status status = servo::Status::Ok;
    int systemError = 0;
};

ScanReport ScanLine(ServoSession& session, const ScanRequest& request);

// Whether `servo` answers, asked as a scan asks: a silence counts only once
// the line has stayed quiet after the probe (at least kSilenceBeforeWrite),
// and when an answer came after a probe had given up (which widens the wait)
// the servo is asked again, up to kAskingsAfterLate times.
// For the probes a write depends on (the slot a new ID or rate would take
// must be free): a servo missed there would end up with a duplicate.
servo::Result<int> ProbeBeforeWrite(ServoSession& session, ServoAddress servo);

}  // namespace torvane::session
