#pragma once
// The import worker: loads and checks the files, stores their orders through its own connection
// in one transaction, then starts the merge worker.
#include "orderlist/ContentsText.h"
#include "transfer/Spreadsheet.h"

#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>

class QLabel;

// What the worker works from, taken on the GUI thread when it is created.
struct ImportSnapshot {
    int mode = 0;            // 0 淘宝订单, 1 普通订单
    QString name1, name2;    // Edit1, Edit2
    QString databasePath;
    QString channel;         // type of the current shop
    vt::orderlist::ContentsOptions options;
    QList<vt::orderlist::GoodsItem> goods;
    // A spreadsheet through the column mapping: its rows (header first), the column fed by each
    // header, and the channel of its orders.
    bool mapped = false;
    vt::transfer::SheetRows sheet;
    QStringList columns;
    QString importChannel;
    // A courier package: its unpacked orders file and the rows of the order list shown when it
    // was imported (an order number stored there edits that row).
    bool package = false;
    QString packageFile;
    QSet<qint64> listIds;
};

class TMyThread : public QThread {
    Q_OBJECT
public:
    // Created on the GUI thread (the snapshot is taken there); runs only after Resume().
    TMyThread(bool createSuspended, const QString& countPrefix, QLabel* label);
    ~TMyThread() override;

    QPointer<QLabel> ProgressLabel;
    QString ProgressText;
    QString CountPrefix;
    ImportSnapshot Snapshot;
    bool Succeeded = false;  // the files were stored and the merge worker started

    void Resume() { start(); }
    void UpdateLabel(); // GUI thread: label := ProgressText, the label sized to it
    void ShowDone();    // GUI thread: ProgressText as the final message

protected:
    void run() override;

private:
    void Execute();
    void ExecuteFixed();
    void ExecuteMapped();
    void ExecutePackage();
    void fail(const QString& text);
    void stopped();
    // GUI thread: the progress window's button reads 停止 and stops the import while it runs;
    // released, it is the window's OK again.
    void showStopButton();
    void releaseStopButton();
    void endSequence(const QString& lastPayTime);
    std::function<bool(const QString&)> progressReporter();

    QMetaObject::Connection stopPress_;
};
