#pragma once
// The transaction monitor: the window's transactions (TransactionLog) in a
// table, newest at the bottom, followed as they come while the view is
// scrolled to the end. A filter by command kind, pause (nothing new is
// recorded), clear, copy of the selected rows (tab-separated, as a
// spreadsheet pastes them) and save as CSV through the window's dialog seam.
// Main thread only. Borrows the log and the dialog seam, which outlive it.
#include <QCoreApplication>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace torvane::ui {
class TDialogs;
}

namespace torvane::ui::tools {

class TransactionLog;

class TransactionMonitorWindow final : public QWidget {
    Q_DECLARE_TR_FUNCTIONS(TransactionMonitorWindow)

public:
    TransactionMonitorWindow(TransactionLog& log, TDialogs& dialogs, QWidget* parent);

    QTableView& Table() { return *table_; }
    QComboBox& KindFilter() { return *kind_; }
    QPushButton& PauseButton() { return *pause_; }
    // The table's rows (after the filter), in order, as saved to CSV.
    QString CsvText() const;
    // The selected rows, tab-separated.
    QString SelectedText() const;

    void CopySelected() const;
    void SaveCsv();
    void Clear();

private:
    void FollowNewRows();
    void ShowCount();

    TransactionLog& log_;
    TDialogs& dialogs_;
    QSortFilterProxyModel* filtered_;
    QTableView* table_;
    QComboBox* kind_;
    QPushButton* pause_;
    QLabel* count_;
    QString fileName_ = QStringLiteral("transactions.csv");
};

}  // namespace torvane::ui::tools
