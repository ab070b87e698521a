// Follow mode as a user runs it: the window with FREE checked against the
// virtual servo program at 115200 bit/s with wire time, for 30 s (or the
// seconds given as the first argument). Prints the follow timer's tick period
// (median, 99th percentile, largest), that of a bare 100 ms timer in the same
// event loop as the machine's reference, the positions read per second, and
// the CPU this program used. The servo runs in its own process, so its work
// is not counted.
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/Torvane15_u.h"

namespace {

using Clock = std::chrono::steady_clock;
using torvane::ui::TForm1;

constexpr char kPortName[] = "COM9";

// Boxes would wait for a person; the bench prints them instead.
class PrintingDialogs : public torvane::ui::TDialogs {
public:
    int MessageBox(QWidget*, const QString& text, const QString&, unsigned) override
    {
        std::fprintf(stderr, "box: %s\n", qUtf8Printable(text));
        return 1;
    }
    void ShowMessage(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "message: %s\n", qUtf8Printable(text));
    }
    int ExecModal(QDialog&) override { return 0; }
    bool ExecuteFileDialog(QWidget*, torvane::ui::FileDialogRequest&) override { return false; }
};

struct Periods {
    double median = 0;
    double p99 = 0;
    double largest = 0;
};

// Periods in ms between consecutive time stamps.
Periods PeriodsOf(const std::vector<Clock::time_point>& stamps)
{
    std::vector<double> periods;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        periods.push_back(std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
    if (periods.empty())
        return {};
    std::sort(periods.begin(), periods.end());
    const auto at = [&](double fraction) {
        return periods[std::min(periods.size() - 1, static_cast<std::size_t>(fraction * (periods.size() - 1) + 0.5))];
    };
    return {at(0.5), at(0.99), periods.back()};
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Starts the servo program on `directory` and waits for its start line.
bool StartServo(QProcess& servo, const QString& directory)
{
    servo.start(QStringLiteral(TORVANE_SIM_PROGRAM), {QStringLiteral("--dir"), directory, QStringLiteral("--port"),
                                                      QString::fromLatin1(kPortName), QStringLiteral("--trace")});
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && servo.waitForReadyRead(100))
        if (servo.canReadLine() && servo.readLine().startsWith("torvane-sim: "))
            return true;
    std::fprintf(stderr, "the virtual servo did not start: %s\n", servo.readAllStandardError().constData());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
        return 2;
    }

    QTemporaryDir root;
    const QString ports = root.path() + QStringLiteral("/ports");
    QProcess servo;
    if (!StartServo(servo, ports))
        return 1;
    // Position answers of the servo (command byte 0x81: ID 1) seen on its trace.
    int positionsRead = 0;
    bool counting = false;
    QObject::connect(&servo, &QProcess::readyReadStandardOutput, [&] {
        while (servo.canReadLine()) {
            const QByteArray line = servo.readLine();
            positionsRead += counting && line.contains("servo->host") && line.contains("[0x81 ");
        }
    });

    PrintingDialogs dialogs;
    torvane::ui::TForm1Options options;
    options.portMapDirectory = ports.toStdString();
    options.settingsDirectory = root.path().toStdString();
    options.arguments = QStringList{QStringLiteral("Torvane15")};
    options.dialogs = &dialogs;
    TForm1 form(options);
    form.CommPort->SetItemIndex(form.CommPort->findText(QString::fromLatin1(kPortName)));
    form.CommPortCloseUp(form.CommPort);
    if (!form.Caption().endsWith(QStringLiteral(" OK]"))) {
        std::fprintf(stderr, "cannot open the virtual servo's port: %s\n", qUtf8Printable(form.Caption()));
        return 1;
    }
    form.IdNumber->SetItemIndex(2);  // servo ID 1

    std::vector<Clock::time_point> ticks;
    const torvane::ui::controls::TNotifyEvent tick = form.Tch->OnTimer;
    form.Tch->OnTimer = [&](QObject* sender) {
        ticks.push_back(Clock::now());
        tick(sender);
    };
    std::vector<Clock::time_point> referenceTicks;
    QTimer reference;  // the same kind of timer as the follow timer
    reference.setInterval(form.Tch->Interval());
    QObject::connect(&reference, &QTimer::timeout, [&] { referenceTicks.push_back(Clock::now()); });

    const double cpuBefore = CpuSeconds();
    const auto start = Clock::now();
    counting = true;
    form.Free->SetChecked(true);
    reference.start();
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &app, &QApplication::quit);
    app.exec();
    form.Free->SetChecked(false);
    reference.stop();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    QCoreApplication::processEvents();
    counting = false;

    const Periods follow = PeriodsOf(ticks);
    const Periods bare = PeriodsOf(referenceTicks);
    std::printf("follow mode for %.1f s against the virtual servo at 115200 bit/s with wire time\n", wall);
    std::printf("follow timer:     %5zu ticks, period median %7.2f ms, p99 %7.2f ms, largest %7.2f ms\n", ticks.size(),
                follow.median, follow.p99, follow.largest);
    std::printf("bare 100 ms timer %5zu ticks, period median %7.2f ms, p99 %7.2f ms, largest %7.2f ms\n",
                referenceTicks.size(), bare.median, bare.p99, bare.largest);
    std::printf("p99 ratio follow/bare: %.3f\n", bare.p99 > 0 ? follow.p99 / bare.p99 : 0.0);
    std::printf("positions read:   %d, %.2f per second\n", positionsRead, positionsRead / wall);
    std::printf("CPU of this program: %.2f s in %.1f s, %.2f %% of a core\n", cpu, wall, 100.0 * cpu / wall);
    servo.terminate();
    servo.waitForFinished(5000);
    return 0;
}
