// What the tool windows' recording costs the window's transactions. Prints a
// Markdown section, never asserts.
//
// 1. Exchanges: the window (its gate over TCommX) reads a virtual servo's live
//    stretch at 1250000 bit/s, the servo answering at once on a pseudo-
//    terminal, in three set-ups taken in alternating rounds: the gate alone
//    (reference), with the transaction log and the position feed listening
//    (as the tools are from the window's start), and with the monitor window
//    shown as well, its table following every row. Medians of the rounds'
//    mean time and CPU per exchange.
// 2. The recording alone: the log and the feed hearing a record, in a tight
//    loop (the log's batched table update included), for a 2 + 3 byte read
//    and a 60 + 2 byte block write.
#include <QApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "servo/Frames.h"
#include "sim/ServoLine.h"
#include "ui/Torvane15_u.h"
#include "ui/tools/PositionFeed.h"
#include "ui/tools/TransactionLog.h"
#include "ui/tools/TransactionMonitorWindow.h"

namespace {

using Clock = std::chrono::steady_clock;
using torvane::ui::TForm1;
namespace tools = torvane::ui::tools;

// Odd on purpose of Median: with 15 rounds it picks index 7, the true middle value with seven on
// either side. An even count would give the upper of the two middle ones.
constexpr int kRounds = 15;
constexpr int kExchangesPerRound = 300;
// RecordingCost flushes once per round, so this also sets how thinly the table update is spread
// over the records.
constexpr int kRecordsPerRound = 20000;

// Answers every dialog at once, since a box waiting for a person would stall the rounds. Box texts
// still reach stderr; ShowMessage texts are dropped.
class SilentDialogs : public torvane::ui::TDialogs {
public:
    int MessageBox(QWidget*, const QString& text, const QString&, unsigned) override
    {
        std::fprintf(stderr, "box: %s\n", qUtf8Printable(text));
        return 1;
    }
    void ShowMessage(QWidget*, const QString&) override {}
    int ExecModal(QDialog&) override { return 0; }
    bool ExecuteFileDialog(QWidget*, torvane::ui::FileDialogRequest&) override { return false; }
};

// User plus system time of the whole process, all threads included, so the virtual servo's work
// counts as well.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Takes a copy, so sorting leaves the caller's rounds in the order they ran. No values give 0,
// which must not reach a divisor; main divides only by medians of lists that hold one entry per
// round.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The two times are means over one round; `failed` is that round's count, not a share.
struct PerExchange {
    double microseconds;
    double cpuMicroseconds;
    int failed;
};

// One round: the reads run back to back through the form's gate, and a failed read stays in the
// mean with whatever time it took.
PerExchange Exchanges(TForm1& form)
{
    const torvane::session::ServoAddress servo{1, 1250000};
    int failed = 0;
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    for (int i = 0; i < kExchangesPerRound; ++i) {
        const auto read =
                form.Gate().Run([&](torvane::session::ServoSession& session) { return session.ReadStretch(servo); });
        failed += read.ok() ? 0 : 1;
    }
    const double wall = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    // Runs events still pending, such as a table update, after the wall time is taken but before
    // the CPU time is. Work done here therefore shows in the CPU column and not in the time
    // column.
    QCoreApplication::processEvents();
    return {wall / kExchangesPerRound, (CpuSeconds() - cpu) * 1e6 / kExchangesPerRound, failed};
}

// Nanoseconds per record heard by the log and the feed.
double RecordingCost(std::size_t frameLength, std::size_t replyLength)
{
    // Joined to no gate: the loop calls both directly, so no exchange is timed. The same pair
    // serves all rounds without a Clear in between.
    tools::TransactionLog log;
    tools::PositionFeed feed;
    // Filled once, outside the timed span; only the record around them is built anew each time.
    std::vector<std::uint8_t> frame(frameLength, 0xC1);
    std::vector<std::uint8_t> received(replyLength, 0x41);
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < kRecordsPerRound; ++i) {
            // Building the record and reading the system clock fall inside the timed span, so they
            // are part of the reported cost.
            const torvane::servo::TransactionRecord record{std::chrono::system_clock::now(),
                                                           std::chrono::microseconds(100),
                                                           frame,
                                                           received,
                                                           replyLength,
                                                           1250000,
                                                           torvane::servo::Status::Ok,
                                                           0};
            log.TransactionFinished(record);
            feed.TransactionFinished(record);
        }
        // The batched table update the event loop would make.
        log.Flush();
        // Includes the flush: one that takes 2 ms adds 2000000 / 20000 = 100 ns to each record.
        rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kRecordsPerRound);
    }
    return Median(rounds);
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Holds both the port map and the settings. Declared ahead of the line and the form, so it is
    // removed only after both are gone.
    QTemporaryDir root;
    torvane::sim::LineOptions lineOptions;
    lineOptions.portMapDirectory = (root.path() + QStringLiteral("/ports")).toStdString();
    lineOptions.noWireDelay = true;
    torvane::sim::ServoConfig servo;
    servo.id = 1;
    servo.rateCode = 0;  // 1250000 bit/s
    lineOptions.servos = {servo};
    // Made before the form, which looks up its port name, and destroyed after it, so the servo is
    // there for as long as the form exists.
    torvane::sim::ServoLine line(lineOptions);

    SilentDialogs dialogs;
    torvane::ui::TForm1Options options;
    options.portMapDirectory = lineOptions.portMapDirectory;
    options.settingsDirectory = root.path().toStdString();
    options.arguments = QStringList{QStringLiteral("Torvane15")};
    options.dialogs = &dialogs;
    TForm1 form(options);
    // Setting the index in code stands in for the user's pick, so the close-up handler is called
    // by hand. The caption then tells whether the port opened.
    form.CommPort->SetItemIndex(form.CommPort->findText(QString::fromStdString(line.PortName())));
    form.CommPortCloseUp(form.CommPort);
    if (!form.Caption().endsWith(QStringLiteral(" OK]"))) {
        std::fprintf(stderr, "cannot open the virtual servo's port: %s\n", qUtf8Printable(form.Caption()));
        return 1;
    }
    form.show();

    tools::TransactionLog log;
    tools::PositionFeed feed;
    tools::TransactionMonitorWindow monitor(log, dialogs, &form);
    std::vector<double> bare, recorded, shown, bareCpu, recordedCpu, shownCpu;
    int failed = 0;
    // Result dropped, failures included, so first-use costs do not fall on the first reference
    // round.
    Exchanges(form);  // warm-up
    for (int round = 0; round < kRounds; ++round) {
        // The three set-ups run back to back in every round, so a slow drift of the machine's
        // speed touches them all alike and largely cancels in the ratios.
        const PerExchange alone = Exchanges(form);
        form.Gate().AddListener(log);
        form.Gate().AddListener(feed);
        const PerExchange listening = Exchanges(form);
        // The listeners stay joined, so this set-up costs the recording plus the window, not the
        // window alone.
        monitor.show();
        const PerExchange withMonitor = Exchanges(form);
        // Undoes the set-up so that the next round's reference runs without these listeners.
        // Clearing drops what the log heard in 2 x 300 exchanges, so rounds do not build on each
        // other.
        monitor.hide();
        form.Gate().RemoveListener(feed);
        form.Gate().RemoveListener(log);
        log.Clear();
        bare.push_back(alone.microseconds);
        recorded.push_back(listening.microseconds);
        shown.push_back(withMonitor.microseconds);
        bareCpu.push_back(alone.cpuMicroseconds);
        recordedCpu.push_back(listening.cpuMicroseconds);
        shownCpu.push_back(withMonitor.cpuMicroseconds);
        failed += alone.failed + listening.failed + withMonitor.failed;
    }

    std::printf(
            "Medians of %d alternating rounds of %d stretch reads (2 + 3 bytes) at 1250000 bit/s through the "
            "window's gate, the virtual servo answering at once (in this process: its CPU is counted too); %d of %d "
            "exchanges without answer.\n\n",
            kRounds, kExchangesPerRound, failed, 3 * kRounds * kExchangesPerRound);
    std::printf("| set-up | time per exchange | / gate alone | CPU per exchange | / gate alone |\n");
    std::printf("|---|---|---|---|---|\n");
    // Both ratios are against the gate-alone medians, so the first row prints 1.000 twice; 120 us
    // against a reference of 100 us prints 1.200.
    const auto row = [&](const char* name, const std::vector<double>& time, const std::vector<double>& cpu) {
        std::printf("| %s | %.1f us | %.3f | %.1f us | %.3f |\n", name, Median(time), Median(time) / Median(bare),
                    Median(cpu), Median(cpu) / Median(bareCpu));
    };
    row("gate alone (reference)", bare, bareCpu);
    row("log and position feed listening", recorded, recordedCpu);
    row("... and the monitor window shown", shown, shownCpu);
    // The round's length is worked out from the median: 500 us x 300 exchanges / 1000 = 150 ms.
    std::printf("\nShown, the monitor repaints its table once a batch (at most every %lld ms); a round lasts "
                "%.0f ms, so each round of the last set-up carries about one repaint of the table.\n",
                static_cast<long long>(tools::TransactionLog::kFlushInterval.count()),
                Median(shown) * kExchangesPerRound / 1000);

    // The second length is everything received, echo included: 2 sent + 3 answered = 5 here, 60 +
    // 2 = 62 for the block.
    const double small = RecordingCost(2, 5);
    const double block = RecordingCost(60, 62);
    std::printf("\nThe recording alone (median of %d rounds of %d records, the table update included):\n\n", kRounds,
                kRecordsPerRound);
    std::printf("| record | cost per exchange | share of the reference exchange |\n|---|---|---|\n");
    // Nanoseconds become microseconds before the division: 2000 ns is 2 us, or 0.50 % of a 400 us
    // exchange. The block write is also set against the stretch read, not against a block
    // exchange.
    std::printf("| stretch read (2 + 3 bytes) | %.2f us | %.2f %% |\n", small / 1000,
                100 * small / 1000 / Median(bare));
    std::printf("| block write (60 + 2 bytes) | %.2f us | %.2f %% |\n", block / 1000,
                100 * block / 1000 / Median(bare));
    return 0;
}
