// The port box: its list of the machine's serial ports, opening the chosen
// one, and remembering the choice in the settings file.
//
// Names whose part after "COM" is not a number never reach the box: the port
// list leaves them out, as they could not be opened by number. Should one
// appear all the same, it sorts after every numbered port and choosing it
// fails like a port that cannot be opened.
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include "comm/CommX.h"
#include "files/IntegerText.h"
#include "files/SettingsFile.h"
#include "platform/DeviceProblem.h"
#include "ui/PortList.h"
#include "ui/StatusCaption.h"
#include "ui/Torvane15_u.h"
#include "ui/controls/ComboBox.h"

namespace torvane::ui {
namespace {

const QString kOff = QString::fromUtf8(kPortOffItem);

class PortNameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a user can do about a port that did not open.
QString AdviceFor(int errorNumber)
{
    switch (platform::DeviceProblemOf(errorNumber)) {
    case platform::DeviceProblem::NoPermission:
        return QCoreApplication::translate("TForm1", "permission denied — is the user in the dialout group?");
    case platform::DeviceProblem::UnsafePath:
        return QCoreApplication::translate("TForm1",
                                           "a folder or link on the way to the device can be changed by another user");
    case platform::DeviceProblem::Busy:
        return QCoreApplication::translate("TForm1", "the port is in use by another program");
    case platform::DeviceProblem::Missing:
        return QCoreApplication::translate("TForm1", "the device is missing (unplugged?)");
    case platform::DeviceProblem::NotSerial:
        return QCoreApplication::translate("TForm1", "not a serial device");
    case platform::DeviceProblem::Other:
        break;
    }
    return {};
}

QString DescribeOpenFailure(int portNumber, std::string devicePath, const std::exception& error)
{
    const auto* commError = dynamic_cast<const comm::ECommError*>(&error);
    if (commError && !commError->DevicePath().empty())
        devicePath = commError->DevicePath();
    QString detail = QCoreApplication::translate("TForm1", "cannot open COM%1").arg(portNumber);
    detail += devicePath.empty() ? QCoreApplication::translate("TForm1", ": no device has this name")
                                 : QStringLiteral(" (%1)").arg(QString::fromStdString(devicePath));
    if (!commError)
        return detail + QStringLiteral(": ") + QString::fromUtf8(error.what());
    detail += QStringLiteral(": ") + QString::fromUtf8(commError->what());
    if (!commError->SystemReason().empty())
        detail += QStringLiteral(" (") + QString::fromStdString(commError->SystemReason()) + QLatin1Char(')');
    if (const QString advice = AdviceFor(commError->ErrorNumber()); !advice.isEmpty())
        detail += QStringLiteral(" — ") + advice;
    return detail;
}

// The item whose text is `name`, ignoring case; 0 ("OFF") when none has it.
int ItemNamedOrOff(const controls::TComboBox& box, const QString& name)
{
    for (int i = 0; i < box.count(); ++i)
        if (!name.isEmpty() && box.itemText(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

}  // namespace

int TForm1::ComparePortNames(const QStringList& List, int Index1, int Index2)
{
    return ComparePortNumbers(List[Index1], List[Index2]);
}

void TForm1::FillPortList()
{
    const QString remembered = CommPort->Text();
    CommPort->Clear();
    CommPort->addItem(kOff);
    const auto ports = SortedPorts(portMapDirectory_, &portMapProblem_);
    ShowPortDetail(portDetail_);
    for (const PortBoxItem& port : ports) {
        CommPort->addItem(port.name);
        CommPort->setItemData(CommPort->count() - 1, port.devicePath, Qt::ToolTipRole);
    }
    int selected = 0;
    for (int i = 0; i < CommPort->count(); ++i)
        if (CommPort->itemText(i).compare(remembered, Qt::CaseInsensitive) == 0 && !remembered.isEmpty()) {
            selected = i;
            break;
        }
    CommPort->SetItemIndex(selected);
}

void TForm1::CommPortDropDown(TObject* Sender)
{
    static_cast<void>(Sender);
    FillPortList();
}

void TForm1::CommPortCloseUp(TObject* Sender)
{
    static_cast<void>(Sender);
    Free->SetChecked(false);
    CommX1->ClosePort();
    if (CommPort->ItemIndex() == 0) {
        SetStatus(PortStatus(-1, kPortOff));
        ShowPortDetail({});
        return;
    }
    try {
        const QString name = CommPort->Text();
        const auto number = files::ParseIntegerText(name.mid(3).toStdString());
        if (!number)
            throw PortNameError("the port name \"" + name.toStdString() + "\" carries no port number");
        CommX1->SetPortNo(*number);
        CommX1->OpenPort();
        CommX1->SetDtr(true);
        CommX1->SetDtr(false);
        CommX1->PurgeReceive();
        CommX1->FlushTransmit();
        SetStatus(PortStatus(CommX1->PortNo(), kPortOk));
        ShowPortDetail(
                QStringLiteral("COM%1: %2").arg(CommX1->PortNo()).arg(QString::fromStdString(CommX1->DevicePath())));
    } catch (const std::exception& error) {
        SetStatus(PortStatus(CommX1->PortNo(), kPortNg));
        ShowPortDetail(DescribeOpenFailure(CommX1->PortNo(), CommX1->DevicePath(), error));
        CommX1->ClosePort();
    }
}

void TForm1::ShowPortDetail(const QString& detail)
{
    portDetail_ = detail;
    QStringList lines;
    for (const QString& line : {detail, portMapProblem_})
        if (!line.isEmpty())
            lines << line;
    CommPort->setToolTip(lines.join(QLatin1Char('\n')));
    CommPort->setStatusTip(lines.join(QStringLiteral(" — ")));
}

// The saved name wins over the saved index: the index can stand for another
// device once ports come or go, and opening a port pulses DTR on it.
void TForm1::LoadPortSetting()
{
    const files::PortChoice saved = files::LoadPortChoice(settingsFile_);
    if (saved.name)
        CommPort->SetItemIndex(ItemNamedOrOff(*CommPort, QString::fromStdString(*saved.name)));
    else
        CommPort->SetItemIndex(saved.index >= 0 && saved.index < CommPort->count() ? saved.index : 0);
}

void TForm1::SavePortSetting()
{
    files::SavePortChoice(settingsFile_, CommPort->ItemIndex(), CommPort->Text().toStdString());
}

}  // namespace torvane::ui
