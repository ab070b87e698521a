/*
 * Shows the shared TransactionLog in a table that can be filtered by kind, copied from and saved.
 * The table looks at a sorting and filtering proxy, not at the log, so a row number on screen has
 * to go through mapToSource before the log is asked for its text. Signals from the proxy update
 * the count and the scrolling. Pause and Clear act on the log itself and so reach beyond this
 * view.
 */
#include "ui/tools/TransactionMonitorWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "CsvText.h"
#include "ToolFiles.h"
#include "ui/controls/Events.h"
#include "ui/tools/TransactionLog.h"

namespace torvane::ui::tools {
// The log is borrowed and has to outlive the window, whose proxy and lambdas keep using it.
TransactionMonitorWindow::TransactionMonitorWindow(TransactionLog& log, TDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("TransactionMonitor"));
    setWindowTitle(tr("Transaction monitor"));

    filtered_ = new QSortFilterProxyModel(this);
    filtered_->setSourceModel(&log_);
    // The filter tests the kind and not the displayed text. The log gives the same kind for each
    // column, so the proxy's default filter column will do.
    filtered_->setFilterRole(TransactionLog::KindRole);

    table_ = new QTableView(this);
    table_->setModel(filtered_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    // One fixed height, a text line plus 4 pixels, spares the view from measuring rows.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Wide enough for a typical cell of each column; the last one stretches.
    const QString samples[] = {QStringLiteral("00:00:00.000"),
                               QStringLiteral("position ID 31 -> 16383"),
                               QStringLiteral("C0 00 00 00 00 00 00 00"),
                               QStringLiteral("C0 00 00 00 00 00 00 00"),
                               QStringLiteral("1000.000 ms"),
                               tr("short (62 of 65 bytes)")};
    // The sample list needs one entry per column, in column order: a column added to the log
    // without a sample would read past its end. The extra 16 pixels leave room for the cell
    // margins.
    for (int column = 0; column < TransactionLog::ColumnCount; ++column)
        table_->setColumnWidth(column, table_->fontMetrics().horizontalAdvance(samples[column]) + 16);

    kind_ = new QComboBox(this);
    kind_->addItem(tr("all commands"));  // item 0: no filter
    kind_->addItems(TransactionLog::Kinds());
    pause_ = new QPushButton(tr("Pause"), this);
    pause_->setCheckable(true);
    auto* clear = new QPushButton(tr("Clear"), this);
    auto* copy = new QPushButton(tr("Copy"), this);
    auto* save = new QPushButton(tr("Save CSV..."), this);
    count_ = new QLabel(this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(tr("Show:"), this));
    bar->addWidget(kind_);
    bar->addWidget(pause_);
    bar->addWidget(clear);
    bar->addWidget(copy);
    bar->addWidget(save);
    bar->addStretch();
    bar->addWidget(count_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(table_);
    resize(900, 360);

    // The anchors demand the whole kind, and escaping makes its characters literal: choosing
    // "position" gives "^position$". Item 0, or no item at all, gives an empty pattern, which lets
    // every row through.
    connect(kind_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString kind = kind_->itemText(index);
        filtered_->setFilterRegularExpression(
                index <= 0 ? QString() : QLatin1Char('^') + QRegularExpression::escape(kind) + QLatin1Char('$'));
        ShowCount();
    });
    connect(pause_, &QPushButton::toggled, this, [this](bool paused) {
        // The log stops recording during the pause, so what happens meanwhile will not appear on
        // resuming.
        log_.SetPaused(paused);
        pause_->setText(paused ? tr("Resume") : tr("Pause"));
    });
    connect(clear, &QPushButton::clicked, this, &TransactionMonitorWindow::Clear);
    connect(copy, &QPushButton::clicked, this, &TransactionMonitorWindow::CopySelected);
    connect(save, &QPushButton::clicked, this, [this] { controls::RunGuarded([this] { SaveCsv(); }); });
    auto* copyKey = new QShortcut(QKeySequence::Copy, table_);
    // The key works only while the table itself has the focus, which leaves the usual copy key to
    // other widgets.
    copyKey->setContext(Qt::WidgetShortcut);
    connect(copyKey, &QShortcut::activated, this, &TransactionMonitorWindow::CopySelected);
    // These follow the proxy, so the slots run when rows pass into or out of the filtered view.
    connect(filtered_, &QAbstractItemModel::rowsInserted, this, &TransactionMonitorWindow::FollowNewRows);
    connect(filtered_, &QAbstractItemModel::rowsRemoved, this, &TransactionMonitorWindow::ShowCount);
    connect(filtered_, &QAbstractItemModel::modelReset, this, &TransactionMonitorWindow::ShowCount);
    ShowCount();
}

void TransactionMonitorWindow::FollowNewRows()
{
    QScrollBar* scroll = table_->verticalScrollBar();
    // Follow only a view at its end, so a user reading older rows keeps them in sight.
    const bool atEnd = scroll->value() >= scroll->maximum() - 1;
    // The scroll position has been read by now; scrolling first would make every view look as if
    // it were at its end. The one step of slack counts a view just short of the end as following.
    ShowCount();
    if (atEnd)
        table_->scrollToBottom();
}

void TransactionMonitorWindow::ShowCount()
{
    // The first number counts the rows that pass the filter, the second all rows in the log. Rows
    // still queued in the log are in neither.
    count_->setText(tr("%1 of %2 transactions (the last %3 are kept)")
                            .arg(filtered_->rowCount())
                            .arg(log_.rowCount())
                            .arg(TransactionLog::kCapacity));
}

QString TransactionMonitorWindow::CsvText() const
{
    QStringList header;
    // The titles come from the log, so the file's header follows the program's language like the
    // table does.
    for (int column = 0; column < TransactionLog::ColumnCount; ++column)
        header << log_.headerData(column, Qt::Horizontal).toString();
    QString text = CsvLine(header);
    // Only rows that pass the filter are saved, in the order shown.
    for (int row = 0; row < filtered_->rowCount(); ++row) {
        // Proxy row 0 may be, say, row 12 of the log, so using the proxy's number directly would
        // fetch the wrong transaction.
        const int source = filtered_->mapToSource(filtered_->index(row, 0)).row();
        QStringList fields;
        for (int column = 0; column < TransactionLog::ColumnCount; ++column)
            fields << log_.Text(source, column);
        text += CsvLine(fields);
    }
    return text;
}

QString TransactionMonitorWindow::SelectedText() const
{
    QModelIndexList rows = table_->selectionModel()->selectedRows();
    // The selection lists rows in no promised order. Sorting by proxy row restores the order on
    // screen, so picking row 7 and then row 3 copies 3 first.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QString text;
    for (const QModelIndex& row : rows) {
        const int source = filtered_->mapToSource(row).row();
        QStringList fields;
        for (int column = 0; column < TransactionLog::ColumnCount; ++column)
            fields << log_.Text(source, column);
        // Tabs between cells and a newline after each row let the text paste into a spreadsheet as
        // a table.
        text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

void TransactionMonitorWindow::CopySelected() const
{
    const QString text = SelectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TransactionMonitorWindow::SaveCsv()
{
    const ExportKind csv{tr("CSV files (*.csv)|*.csv|All files|*"), QStringLiteral(".csv")};
    // The chosen name is kept in fileName_ for the next save. The text is built after the dialog,
    // with the filter and rows of that moment.
    SaveExport(dialogs_, this, csv, fileName_, [this] { return CsvText().toUtf8(); });
}

// The log's reset passes through the proxy and brings the count up to date.
void TransactionMonitorWindow::Clear() { log_.Clear(); }

}  // namespace torvane::ui::tools
