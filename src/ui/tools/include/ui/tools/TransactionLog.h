#pragma once
// TransactionLog: every transaction the window runs, as a table model for the
// transaction monitor. It listens on the transaction gate from the window's
// start, so the monitor shows what went over the wire before it was opened.
//
// Columns: time, command (decoded), frame bytes, reply bytes (what came after
// the echo), duration, outcome ("OK", "no answer", "short (62 of 65 bytes)",
// "long", "refused by the guard", ...). A block the check-word guard kept from
// being written is a row of its own with no bytes.
//
// Cost: hearing a transaction copies its bytes into a pending list; the
// views learn of the new rows in batches, kFlushInterval after the first
// row of a batch, when the event loop runs a timer, never inside the
// transaction. Memory: the newest kCapacity rows are kept
// (older ones leave the table), the pending list is bounded the same.
// Paused, nothing new is recorded.
// Threads: main thread only (the gate's listeners run there).
// Ownership: the owner adds it to the gate and removes it before destroying it.
#include <QCoreApplication>
#include <QAbstractTableModel>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "servo/LineListener.h"

namespace torvane::ui::tools {

struct LoggedTransaction {
    std::chrono::system_clock::time_point time;
    std::chrono::nanoseconds duration{0};
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> received;  // every byte that came, echo included
    std::size_t replyLength = 0;  // what was waited for, echo included
    int bitRate = 0;
    servo::Status status = servo::Status::Ok;
    int systemError = 0;
    // A guard refusal: nothing was sent.
    bool refusedByGuard = false;
    int refusedId = 0;
    std::string refusedOperation;
};

// The command a row carries in words, its kind (the filter's choice) and its outcome.
QString CommandOf(const LoggedTransaction& row);
QString KindOf(const LoggedTransaction& row);
QString OutcomeOf(const LoggedTransaction& row);
// The bytes after the echo ("" when no more came).
std::vector<std::uint8_t> ReplyOf(const LoggedTransaction& row);
// "A3 00 7F"
QString HexOf(const std::vector<std::uint8_t>& bytes);

class TransactionLog final : public QAbstractTableModel, public servo::LineListener {
    Q_DECLARE_TR_FUNCTIONS(TransactionLog)

public:
    static constexpr std::size_t kCapacity = 10000;
    static constexpr std::chrono::milliseconds kFlushInterval{50};
    enum Column { Time, Command, Frame, Reply, Duration, Outcome, ColumnCount };
    // The row's kind, for filtering.
    static constexpr int KindRole = Qt::UserRole + 1;
    // Every kind the filter offers, in its order.
    static QStringList Kinds();

    explicit TransactionLog(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const LoggedTransaction& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // The text of one cell, as shown and as saved.
    QString Text(int row, int column) const;

    void SetPaused(bool paused) { paused_ = paused; }
    bool Paused() const { return paused_; }
    void Clear();
    // Brings the heard transactions into the table now (the event loop does
    // it by itself).
    void Flush();

    void TransactionFinished(const servo::TransactionRecord& record) override;
    void BlockRefused(const servo::GuardRefusal& refusal) override;

private:
    void Add(LoggedTransaction row);

    std::deque<LoggedTransaction> rows_;
    std::deque<LoggedTransaction> pending_;
    bool paused_ = false;
    QTimer flushTimer_;
};

}  // namespace torvane::ui::tools
