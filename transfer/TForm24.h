#pragma once
// The backup window: 数据备份, 数据恢复 and the packing of a courier order package (订单导出).
// The work runs on a worker thread; the watcher Timer1 finishes each operation on the GUI thread.
#include "transfer/Backup.h"
#include "transfer/Restore.h"

#include <QDialog>
#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;

class TForm24 : public QDialog {
    Q_OBJECT
public:
    explicit TForm24(QWidget* owner = nullptr);
    ~TForm24() override;

    QWidget* Panel2 = nullptr;            // title panel
    QLabel* Label1 = nullptr;             // title
    QToolButton* SpeedButton5 = nullptr;  // close
    QLabel* Label2 = nullptr;             // 备份文件：
    QLineEdit* Edit1 = nullptr;           // file field
    QToolButton* SpeedButton1 = nullptr;  // 浏览
    QPushButton* SpeedButton6 = nullptr;  // 确定
    QRadioButton* RadioButton1 = nullptr; // backup (hidden)
    QRadioButton* RadioButton2 = nullptr; // restore (hidden)
    QTimer* Timer1 = nullptr;             // completion watcher, 100 ms

    enum class Operation { None, Backup, Restore, Packing };
    Operation Running = Operation::None;

    void SpeedButton6Click();
    void SpeedButton1Click();
    void SpeedButton5Click();
    void Timer1Timer();
    bool Busy() const { return worker_ != nullptr; }
    // The worker has ended; its result waits for the window's timer.
    bool WorkDone() const { return done_; }
    // The program is closing: ends the archiver of a running backup or packing at once (nothing
    // of it is written), waits for the worker (the busy window saying why when that takes
    // longer than a moment) and drops what a restore prepared.
    void StopWorker();

private:
    void startBackup(const QString& folder, const QString& name);
    void startRestore(const QString& archive);
    void startPacking(const QString& package);
    void finishBackup();
    void finishRestore();
    void finishPacking();
    void joinWorker();

    std::unique_ptr<std::thread> worker_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    vt::transfer::BackupResult backup_;
    QString backupArchive_; // the archive the running backup writes
    vt::transfer::RestoreResult restore_;
    vt::transfer::PreparedRestore prepared_;
    QString packageMessage_;
    QString packageFile_;
};

extern TForm24* Form24;
