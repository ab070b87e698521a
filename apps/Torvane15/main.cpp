// Torvane15: the program's one window. Closing it ends the program; so do
// SIGTERM, SIGHUP and SIGINT, through the same close.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "CloseOnSignals.h"
#include "torvane/version.hpp"
#include "ui/Language.h"
#include "ui/Torvane15_u.h"
#include "ui/tools/WindowTools.h"

namespace {

// Printed by --help with fputs, so a percent sign in the text would need no doubling. Of the
// options named here main() acts on --help and --version itself; the rest of the command line goes
// to ChooseLanguage.
constexpr const char* kUsage = "Usage: Torvane15 [--lang en|ja] [-V]\n"
                               "       Torvane15 --help | --version\n"
                               "Opens the window that sets up and tries out Vesk 3.0 serial-bus servos on one\n"
                               "half-duplex serial line.\n"
                               "\n"
                               "  --lang en|ja  the language of the window and its tool windows (default ja);\n"
                               "                wins over $TORVANE_LANG and Language= in Torvane.ini's [Options]\n"
                               "  -V, -v        name the program \"101115\" on a taskbar or in a task switcher\n"
                               "  --help        print this usage and exit\n"
                               "  --version     print the version and exit\n"
                               "\n"
                               "--help and --version are read as the first argument only; other arguments\n"
                               "are ignored. Without a display, run it under a virtual one: xvfb-run -a Torvane15\n"
                               "The manual: man Torvane15\n";

// Qt's own message for a missing display is cryptic; say what to do instead.
bool HasDisplay()
{
    // A variable that is set but empty counts as unset, so DISPLAY="" alone gives no display.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // QT_QPA_PLATFORM counts as a display because Qt can be told to use a platform that needs no
    // display server, such as offscreen.
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// Keeps an unset variable (nullopt) apart from one set to nothing (an empty string), a difference
// that HasDisplay() ignores.
std::optional<QString> Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<QString>(QString::fromLocal8Bit(value)) : std::nullopt;
}

}  // namespace

// Exit status: what the event loop returns after a run, 0 after --help or --version, 1 without a
// display or after an exception, 2 for a language error.
int main(int argc, char* argv[])
{
    // Answered before Qt starts, so they need no display.
    if (argc > 1 && std::string_view(argv[1]) == "--version") {
        std::printf("Torvane15 %s\n", TORVANE_VERSION_STRING);
        return 0;
    }
    if (argc > 1 && std::string_view(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Must come before QApplication is made: Qt ends the process itself when it cannot start a
    // platform, and this message would not be printed.
    if (!HasDisplay()) {
        std::fprintf(stderr,
                     "Torvane15: no display to open the window on ($DISPLAY and $WAYLAND_DISPLAY are unset).\n"
                     "Run it in a desktop session, or under a virtual display: xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }
    // Stands outside the try block so that it outlives the window and everything else made there,
    // also when an exception unwinds them.
    QApplication application(argc, argv);
    try {
        const torvane::ui::LanguageChoice language = torvane::ui::ChooseLanguage(
                QApplication::arguments(), Variable("TORVANE_LANG"), torvane::ui::ProgramSettingsFile());
        if (!language.error.isEmpty()) {
            std::fprintf(stderr, "Torvane15: %s\n", qUtf8Printable(language.error));
            return 2;
        }
        for (const QString& warning : language.warnings)
            std::fprintf(stderr, "Torvane15: warning: %s\n", qUtf8Printable(warning));
        torvane::ui::UseLanguage(language.language);
        // Declared before the form, so it is destroyed after the form and the tools, and signals
        // stay handled while those two are taken down.
        const CloseOnSignals closeOnSignals;
        torvane::ui::TForm1Options options;
        options.arguments = language.arguments;
        torvane::ui::TForm1 Form1(options);
        const torvane::ui::tools::WindowTools tools(Form1);
        Form1.show();
        return QApplication::exec();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Torvane15: %s\n", error.what());
        return 1;
    }
}
