/*
 * Supplies what a window test needs around the window: dialogs that return without waiting, a
 * pseudo-terminal reached through a named link, and temporary folders. Sandbox creates its folders
 * on construction and hands them to the windows it makes, together with a dialog object that must
 * outlive them. OpenPortByName then works the port box and judges success by the caption.
 */
#include "WindowTestSupport.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace torvane::ui::test {

int AnsweringDialogs::MessageBox(QWidget*, const QString& text, const QString& caption, unsigned flags)
{
    // The flags are recorded but do not affect the reply, so a test sets `answer` before the step
    // that opens the box.
    boxes.push_back({text, caption, flags});
    return answer;
}

void AnsweringDialogs::ShowMessage(QWidget*, const QString& text) { messages << text; }

int AnsweringDialogs::ExecModal(QDialog&)
{
    ++modalDialogs;
    return QDialog::Accepted;
}

bool AnsweringDialogs::ExecuteFileDialog(QWidget*, FileDialogRequest&) { return false; }

LinkedPty::LinkedPty(const std::filesystem::path& directory, int number)
{
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    // ptsname returns a buffer that a later call may overwrite, so the path is copied at once.
    slavePath_ = ::ptsname(master_);
    std::filesystem::create_directories(directory);
    linkPath_ = directory / ("COM" + std::to_string(number));
    // Throws when the link already exists, so a number serves once per directory until it is
    // unlinked.
    std::filesystem::create_symlink(slavePath_, linkPath_);
}

LinkedPty::~LinkedPty()
{
    // The link goes before the descriptor, so the name does not outlast the terminal.
    Unlink();
    if (master_ >= 0)
        ::close(master_);
}

void LinkedPty::Unlink()
{
    // The error code keeps a second removal, by the destructor after a test's own Unlink, from
    // throwing.
    std::error_code ignored;
    std::filesystem::remove(linkPath_, ignored);
}

Sandbox::Sandbox()
{
    std::filesystem::create_directories(PortMapDir());
    std::filesystem::create_directories(SettingsDir());
}

std::filesystem::path Sandbox::path(const std::string& name) const
{
    return std::filesystem::path(root_.path().toStdString()) / name;
}

void Sandbox::WriteSettings(const std::string& bytes) const
{
    // Opening truncates, so the bytes replace the former settings; binary mode keeps line ends as
    // given.
    std::ofstream(SettingsFile(), std::ios::binary) << bytes;
}

std::string Sandbox::ReadSettings() const { return ReadFileBytes(SettingsFile()); }

std::unique_ptr<TForm1> Sandbox::MakeWindow(QStringList arguments, TDialogs* answering)
{
    TForm1Options options;
    options.portMapDirectory = PortMapDir();
    options.settingsDirectory = SettingsDir();
    options.arguments = std::move(arguments);
    options.dialogs = answering ? answering : &dialogs;
    return std::make_unique<TForm1>(options);
}

std::string ReadFileBytes(const std::filesystem::path& file)
{
    // A missing file is not an error here: it gives an empty string, just as an empty file does.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void OpenPortByName(TForm1& form, const std::string& portName)
{
    form.CommPort->SetItemIndex(form.CommPort->findText(QString::fromStdString(portName)));
    // No list is really dropped down, so the close-up handler is called by hand after the choice.
    form.CommPortCloseUp(form.CommPort);
    if (!form.Caption().endsWith(QStringLiteral(" OK]")))
        throw std::runtime_error("the window did not open " + portName + ": " + form.Caption().toStdString());
}

}  // namespace torvane::ui::test
