#pragma once
// A tool rig: the real window with its tools attached, on temporary port-map
// and settings folders, with a virtual servo line linked into that port map
// and opened by the window. File dialogs are answered with `saveAs` (or
// cancelled when it is empty); boxes are answered at once and recorded.
#include <QStringList>

#include <memory>
#include <vector>

#include "WindowTestSupport.h"
#include "sim/ServoLine.h"
#include "ui/Language.h"
#include "ui/Torvane15_u.h"
#include "ui/tools/WindowTools.h"

namespace torvane::ui::tools_test {

class SavingDialogs : public test::AnsweringDialogs {
public:
    bool ExecuteFileDialog(QWidget* owner, FileDialogRequest& request) override;
    int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;

    QString saveAs;
    QStringList errors;
};

// A servo with the given ID at the given rate index (0 115200, 1 625000, 2 1250000).
sim::ServoConfig ServoAt(int id, int rateIndex, int stretch = 40, int speed = 90);

class ToolRig {
public:
    // With no servos the window opens no port. The window and the tools
    // speak `language` (the program's default unless a test asks).
    explicit ToolRig(std::vector<sim::ServoConfig> servos = {ServoAt(1, 0)}, Language language = Language::Japanese);
    ~ToolRig();

    TForm1& form() { return *form_; }
    tools::WindowTools& tools() { return *tools_; }
    sim::ServoLine& line() { return *line_; }
    SavingDialogs& dialogs() { return dialogs_; }
    const test::Sandbox& sandbox() const { return sandbox_; }

    // The status part of the caption: "ID>READ OK" for "... [ID>READ OK]".
    QString Status() const;
    void Select(int id, int rateIndex);
    // What the line carried: each frame the servos received with the answer
    // that followed it (empty when none came), in order.
    std::vector<std::pair<sim::Bytes, sim::Bytes>> Exchanges() const;

private:
    test::Sandbox sandbox_;
    SavingDialogs dialogs_;
    std::unique_ptr<sim::ServoLine> line_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<tools::WindowTools> tools_;
};

}  // namespace torvane::ui::tools_test
