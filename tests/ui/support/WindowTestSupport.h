#pragma once
// Shared pieces of the window tests: a dialog seam that answers at once and
// records what was shown, a pseudo-terminal behind a "COMn" link, and a
// sandbox of temporary folders for the port-map directory and the settings.
#include <QDialog>
#include <QStringList>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

#include "ui/Dialogs.h"
#include "ui/Torvane15_u.h"

namespace torvane::ui::test {

struct RecordedBox {
    QString text;
    QString caption;
    unsigned flags = 0;
};

class AnsweringDialogs : public TDialogs {
public:
    int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override;
    void ShowMessage(QWidget* owner, const QString& text) override;
    int ExecModal(QDialog& dialog) override;
    bool ExecuteFileDialog(QWidget* owner, FileDialogRequest& request) override;

    std::vector<RecordedBox> boxes;
    QStringList messages;
    int modalDialogs = 0;
    int answer = 1;
};

// A pseudo-terminal whose slave side is linked as `COM<number>` in `directory`.
class LinkedPty {
public:
    LinkedPty(const std::filesystem::path& directory, int number);
    ~LinkedPty();
    LinkedPty(const LinkedPty&) = delete;
    LinkedPty& operator=(const LinkedPty&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    const std::filesystem::path& LinkPath() const { return linkPath_; }
    // Removes the link, as when a device goes away.
    void Unlink();

private:
    int master_ = -1;
    std::string slavePath_;
    std::filesystem::path linkPath_;
};

// Temporary port-map and settings folders; builds windows on them.
class Sandbox {
public:
    Sandbox();

    std::filesystem::path PortMapDir() const { return path("ports"); }
    std::filesystem::path SettingsDir() const { return path("settings"); }
    std::filesystem::path SettingsFile() const { return SettingsDir() / "Torvane.ini"; }
    std::filesystem::path path(const std::string& name) const;

    void WriteSettings(const std::string& bytes) const;
    std::string ReadSettings() const;

    // A window on these folders; its boxes and dialogs go to `answering`, or
    // to `dialogs` when none is given.
    std::unique_ptr<TForm1> MakeWindow(QStringList arguments = {QStringLiteral("Torvane15")},
                                       TDialogs* answering = nullptr);

    AnsweringDialogs dialogs;

private:
    QTemporaryDir root_;
};

std::string ReadFileBytes(const std::filesystem::path& file);

// Chooses `portName` in the port box and closes the list, as a user does;
// throws when the window does not report the port open.
void OpenPortByName(TForm1& form, const std::string& portName);

}  // namespace torvane::ui::test
