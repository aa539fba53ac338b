#pragma once
// The merge and contents worker started after orders were stored: shows its start text,
// runs the merge and contents steps, refreshes the order list and closes the progress window.
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>

class QLabel;

class TMyThreadb : public QThread {
    Q_OBJECT
public:
    TMyThreadb(bool createSuspended, const QString& startText, QLabel* label);
    ~TMyThreadb() override;

    QPointer<QLabel> ProgressLabel;
    QString MessageText;
    QString StartText;

    void Resume() { start(); }
    void UpdateLabel();  // GUI thread: label := StartText
    void RefreshGrid();  // GUI thread: the grid table re-read

    // The merge of a recipient's waiting orders and the contents-text builder; set by the
    // order-editing code. Each runs on this worker's thread; merge gets the download status.
    static std::function<void(TMyThreadb*, const QString& status)> MergeStep;
    static std::function<void(TMyThreadb*)> ContentsStep;

protected:
    void run() override;

private:
    void finish(const QString& status); // GUI thread: list refresh, window closed
};
