/*
 * Builds the fixture that tool tests drive: a virtual servo line, the real window and the tools
 * attached to it. The constructor makes them in that order because each needs the one before, and
 * the destructor goes back from the tools. Tests act through the window and then read the
 * caption's status or the line's trace, paired into frames and answers.
 */
#include "ToolRig.h"

namespace torvane::ui::tools_test {

bool SavingDialogs::ExecuteFileDialog(QWidget*, FileDialogRequest& request)
{
    if (saveAs.isEmpty())
        return false;
    request.fileName = saveAs;
    request.filterIndex = 1;
    return true;
}

int SavingDialogs::MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags)
{
    errors << text;
    return AnsweringDialogs::MessageBox(owner, text, caption, flags);
}

sim::ServoConfig ServoAt(int id, int rateIndex, int stretch, int speed)
{
    // Turns a rate index into the servo's rate code: index 2 gives code 0. The index is not
    // checked, so it must be 0 to 2.
    static constexpr int kRateCodes[] = {10, 1, 0};
    sim::ServoConfig config;
    config.id = id;
    config.rateCode = kRateCodes[rateIndex];
    config.position = 7500;
    config.stretch = stretch;
    config.speed = speed;
    return config;
}

ToolRig::ToolRig(std::vector<sim::ServoConfig> servos, Language language)
{
    const bool withLine = !servos.empty();
    sim::LineOptions lineOptions;
    lineOptions.portMapDirectory = sandbox_.PortMapDir();
    lineOptions.noWireDelay = true;
    // The line gets one servo even when none is asked for; only the port stays unopened.
    lineOptions.servos = withLine ? std::move(servos) : std::vector<sim::ServoConfig>{ServoAt(1, 0)};
    line_ = std::make_unique<sim::ServoLine>(lineOptions);
    UseLanguage(language);
    form_ = sandbox_.MakeWindow({QStringLiteral("Torvane15")}, &dialogs_);
    if (withLine)
        test::OpenPortByName(*form_, line_->PortName());
    tools_ = std::make_unique<tools::WindowTools>(*form_);
    // Drops whatever opening the port put on the line, so Exchanges() starts with the test's own
    // traffic.
    line_->ClearTrace();
}

ToolRig::~ToolRig()
{
    // The tools were built on a reference to the window, so they go first.
    tools_.reset();
    // The window closes its port before the line goes away.
    form_.reset();
}

QString ToolRig::Status() const
{
    const QString caption = form_->Caption();
    const qsizetype open = caption.indexOf(QLatin1Char('['));
    if (open < 0 || !caption.endsWith(QLatin1Char(']')))
        return {};
    // The 2 stands for both brackets: in "x [A]" the size is 5 and `open` is 2, which leaves one
    // character from index 3.
    return caption.mid(open + 1, caption.size() - open - 2);
}

void ToolRig::Select(int id, int rateIndex)
{
    form_->IdNumber->SetItemIndex(id + 1);
    form_->CommRate->SetItemIndex(rateIndex);
}

std::vector<std::pair<sim::Bytes, sim::Bytes>> ToolRig::Exchanges() const
{
    std::vector<std::pair<sim::Bytes, sim::Bytes>> exchanges;
    for (const sim::TraceEntry& entry : line_->Trace()) {
        // A further answer to the same frame replaces the earlier one, and an answer before any
        // frame is dropped.
        if (entry.kind == sim::TraceKind::FrameIn)
            exchanges.push_back({entry.bytes, {}});
        else if (entry.kind == sim::TraceKind::AnswerOut && !exchanges.empty())
            exchanges.back().second = entry.bytes;
    }
    return exchanges;
}

}  // namespace torvane::ui::tools_test
