#pragma once
// The merge and contents worker started after orders were stored: shows its start text,
// runs the merge and contents steps, refreshes the order list and closes the progress window.
#include <QPointer>
#include <QString>
#include <QThread>

class DownloadSlice;
class QLabel;

// Window state the merge worker works from, taken on the GUI thread when it is created.
struct MergeSnapshot {
    QString status;          // the download's status choice (ComboBox5)
    bool merge = false;      // new orders pending, 订单自动合并 ticked, status 等待发货 or 货到付款
    bool autoMerge = false;  // 订单自动合并 (CheckBox47)
    int newOrdersPending = 0;
    QString closingMessage;  // when set, shown with the OK button instead of closing the window
};

namespace vt::download {
// The merge worker's start text: "正在检查相同地址电话订单，请耐心等待..." with 订单自动合并
// ticked, else "正在生成内件信息，请耐心等待...".
QString mergeText(bool autoMerge);
// GUI thread: the merge worker for orders just stored (NewOrdersPending := 1), started at once
// with the progress window's label; closingMessage, when set, ends it with the OK button.
void startMergeWorker(bool autoMerge, const QString& closingMessage = QString());
} // namespace vt::download

class TMyThreadb : public QThread {
    Q_OBJECT
public:
    // Created on the GUI thread (the snapshot is taken there); runs only after Resume().
    TMyThreadb(bool createSuspended, const QString& startText, QLabel* label);
    ~TMyThreadb() override;

    QPointer<QLabel> ProgressLabel;
    QString StartText;
    ::MergeSnapshot Snapshot; // the global one, also where vt::editing is used

    void Resume() { start(); }
    void UpdateLabel();  // GUI thread: label := StartText

protected:
    void run() override;

private:
    void finish(); // GUI thread: list refresh, window closed or the closing message shown

    DownloadSlice* slice_ = nullptr; // the window it was created for, whose editing steps it runs
};
