/*
 * Records servo transactions and guard refusals as rows of a table model and turns them into text
 * when a cell is asked for. The two listener methods copy their record into a row and queue it in
 * pending_; a single-shot timer then has Flush move the whole queue into rows_, so a burst of
 * traffic reaches the views as one insertion. Only rows_ is visible through the model, and both
 * containers are held to kCapacity, the oldest rows leaving first. The free functions derive a
 * row's command, kind, outcome and bytes from its stored fields.
 */
#include "ui/tools/TransactionLog.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <iterator>

#include "servo/Frames.h"

namespace torvane::ui::tools {
namespace {

// Kinds by the start of a frame's description; "other" for the rest.
const QStringList kKinds{QStringLiteral("ID read"),     QStringLiteral("ID write"),     QStringLiteral("block read"),
                         QStringLiteral("block write"), QStringLiteral("stretch read"), QStringLiteral("stretch write"),
                         QStringLiteral("speed read"),  QStringLiteral("speed write"),  QStringLiteral("position"),
                         QStringLiteral("free request")};
const QString kOtherKind = QStringLiteral("other");

// Three decimals of a millisecond show whole microseconds: 1234567 ns reads "1.235 ms".
QString DurationText(std::chrono::nanoseconds duration)
{
    return QString::number(static_cast<double>(duration.count()) / 1e6, 'f', 3) + QStringLiteral(" ms");
}

// Local time of day, with anything finer than a millisecond cut off.
QString TimeText(std::chrono::system_clock::time_point time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

}  // namespace

QString CommandOf(const LoggedTransaction& row)
{
    // A refused row carries no frame to describe, so its text is built from the refusal. It starts
    // with "block write" so that KindOf files it under that kind.
    if (row.refusedByGuard)
        return QStringLiteral("block write ID %1 (%2)")
                .arg(row.refusedId)
                .arg(QString::fromStdString(row.refusedOperation));
    return QString::fromStdString(servo::DescribeFrame(row.frame));
}

QString KindOf(const LoggedTransaction& row)
{
    const QString command = CommandOf(row);
    // The space after the kind makes whole words match: "position ID 3" is a position, but a
    // longer word that merely begins with "position" is not.
    for (const QString& kind : kKinds)
        if (command == kind || command.startsWith(kind + QLatin1Char(' ')))
            return kind;
    return kOtherKind;
}

QString OutcomeOf(const LoggedTransaction& row)
{
    using servo::Status;
    if (row.refusedByGuard)
        return QCoreApplication::translate("TransactionLog", "refused by the guard");
    switch (row.status) {
    case Status::Ok:
        return QCoreApplication::translate("TransactionLog", "OK");
    case Status::NoEcho:
        return QCoreApplication::translate("TransactionLog", "no answer (no echo)");
    case Status::NoAnswer:
        return QCoreApplication::translate("TransactionLog", "no answer");
    case Status::ShortAnswer:
        return QCoreApplication::translate("TransactionLog", "short (%1 of %2 bytes)")
                .arg(row.received.size())
                .arg(row.replyLength);
    case Status::LongAnswer:
        return QCoreApplication::translate("TransactionLog", "long");
    case Status::BadEcho:
        return QCoreApplication::translate("TransactionLog", "bad echo");
    case Status::WrongAnswer:
        return QCoreApplication::translate("TransactionLog", "wrong answer");
    default:
        return QString::fromStdString(servo::Describe(row.status, row.systemError));
    }
}

std::vector<std::uint8_t> ReplyOf(const LoggedTransaction& row)
{
    // The received bytes begin with the echo of the sent frame, which is skipped here. With a
    // frame of 3 bytes and 5 received, the last 2 are the reply; with only 2 received the reply is
    // empty, and the minimum keeps the start from passing the end.
    const std::size_t echo = std::min(row.frame.size(), row.received.size());
    return {row.received.begin() + static_cast<std::ptrdiff_t>(echo), row.received.end()};
}

QString HexOf(const std::vector<std::uint8_t>& bytes)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() * 3));
    for (const std::uint8_t byte : bytes) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        // Padded to two digits, so 5 becomes "05" and 192 becomes "C0".
        text += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

// Lists each value KindOf can return, which lets a filter offer them all.
QStringList TransactionLog::Kinds() { return kKinds + QStringList{kOtherKind}; }

TransactionLog::TransactionLog(QObject* parent) : QAbstractTableModel(parent)
{
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushInterval);
    connect(&flushTimer_, &QTimer::timeout, this, &TransactionLog::Flush);
}

int TransactionLog::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0. Queued rows are not counted until Flush
    // has moved them.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TransactionLog::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString TransactionLog::Text(int row, int column) const
{
    const LoggedTransaction& logged = Row(row);
    switch (column) {
    case Time:
        return TimeText(logged.time);
    case Command:
        return CommandOf(logged);
    case Frame:
        return HexOf(logged.frame);
    case Reply:
        return HexOf(ReplyOf(logged));
    case Duration:
        // BlockRefused sets no duration, so the cell stays blank instead of showing a time that
        // was never measured.
        return logged.refusedByGuard ? QString() : DurationText(logged.duration);
    case Outcome:
        return OutcomeOf(logged);
    }
    return {};
}

QVariant TransactionLog::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return Text(index.row(), index.column());
    // The kind belongs to the whole row, so the answer is the same whichever column is asked.
    if (role == KindRole)
        return KindOf(Row(index.row()));
    return {};
}

QVariant TransactionLog::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // The titles must stay in the order of the column numbers that Text switches on. A section
    // outside the list gets an empty title.
    const QStringList headers{tr("Time"), tr("Command"), tr("Frame"), tr("Reply"), tr("Duration"), tr("Outcome")};
    return headers.value(section);
}

void TransactionLog::Clear()
{
    beginResetModel();
    rows_.clear();
    // The queue goes too, or rows from before the clearing would appear at the next flush. A timer
    // still running then finds nothing to do.
    pending_.clear();
    endResetModel();
}

void TransactionLog::TransactionFinished(const servo::TransactionRecord& record)
{
    // Transactions that arrive during a pause are dropped, not saved up for later. Rows queued
    // before it still reach the table.
    if (paused_)
        return;
    LoggedTransaction row;
    row.time = record.time;
    row.duration = record.duration;
    // The bytes are copied, so the row does not depend on the record after this call.
    row.frame.assign(record.frame.begin(), record.frame.end());
    row.received.assign(record.received.begin(), record.received.end());
    row.replyLength = record.replyLength;
    row.bitRate = record.bitRate;
    row.status = record.status;
    row.systemError = record.systemError;
    Add(std::move(row));
}

void TransactionLog::BlockRefused(const servo::GuardRefusal& refusal)
{
    if (paused_)
        return;
    LoggedTransaction row;
    row.time = refusal.time;
    row.bitRate = refusal.bitRate;
    row.refusedByGuard = true;
    row.refusedId = refusal.id;
    row.refusedOperation = std::string(refusal.operation);
    Add(std::move(row));
}

void TransactionLog::Add(LoggedTransaction row)
{
    // A full queue loses its oldest row, which the next flush would have no room for anyway.
    if (pending_.size() >= kCapacity)
        pending_.pop_front();
    pending_.push_back(std::move(row));
    // A running timer is not restarted, or steady traffic could put off the flush again and again.
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

void TransactionLog::Flush()
{
    flushTimer_.stop();
    if (pending_.empty())
        return;
    const std::size_t total = rows_.size() + pending_.size();
    if (total > kCapacity) {
        // Makes exactly enough room: with a capacity of 1000, 990 rows and 30 queued, the 20
        // oldest leave. The queue never exceeds the capacity, so removing old rows is always
        // enough.
        const std::size_t leaving = std::min(rows_.size(), total - kCapacity);
        if (leaving > 0) {
            // The last row is inclusive, so a removal of 0 would announce an invalid range; the
            // test above prevents that. The container may change only between the begin and end
            // calls, or the views lose track of their rows.
            beginRemoveRows({}, 0, static_cast<int>(leaving) - 1);
            rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(leaving));
            endRemoveRows();
        }
    }
    // Taken after the removal, because that shifts the end. With 5 rows left and 3 queued, the new
    // rows are 5 to 7.
    const int first = static_cast<int>(rows_.size());
    beginInsertRows({}, first, first + static_cast<int>(pending_.size()) - 1);
    std::move(pending_.begin(), pending_.end(), std::back_inserter(rows_));
    pending_.clear();
    endInsertRows();
}

}  // namespace torvane::ui::tools
