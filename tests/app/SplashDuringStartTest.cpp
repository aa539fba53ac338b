// The splash during the start-up: its loop keeps turning while the windows are made, a compaction
// that takes a while is named on it, and the start goes on after it.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "app/Startup.h"
#include "orderlist/TForm22.h"

#include <QElapsedTimer>
#include <QLabel>

#include <memory>

namespace {

// A call queued on the splash that queues itself again each time it runs: it runs once per turn
// of the splash's loop, and notes what the start had made by then.
class Heartbeat {
public:
    bool duringMainWindow = false; // while the main window was being made (Form1 not yet set)
    bool betweenWindows = false;   // with the login window made and the template window not yet

    void beat()
    {
        if (!Form1)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<TForm1*>(w))
                    duringMainWindow = true;
        if (Form15 && !Form2)
            betweenWindows = true;
        if (Form22 && !Form2)
            QMetaObject::invokeMethod(Form22, [this] { beat(); }, Qt::QueuedConnection);
    }
};

class SplashDuringStart : public vt::test::StartedProgram {
protected:
    // The splash as the start shows it, and a compaction held until the splash has been read.
    void prepareFolder() override
    {
        Form22 = new TForm22;
        Form22->show();
        Form22->LoginShown = 0;
        Form22->Timer1->start();
        beats.beat();
        hold = std::make_unique<vt::app::CompactionHold>();
        QObject::connect(&watch, &QTimer::timeout, [this] {
            if (!hold->waiting())
                return;
            if (!held.isValid())
                held.start();
            if (Form22->BusyNote->isVisible())
                noteWhileHeld = Form22->BusyNote->text();
            // Without a note the compaction still ends, so a missing note fails instead of hanging.
            if (!noteWhileHeld.isEmpty() || held.elapsed() > 60000)
                hold->release();
        });
        watch.start(10);
    }

    void TearDown() override
    {
        watch.stop();
        hold.reset();
        StartedProgram::TearDown();
        delete Form22;
        Form22 = nullptr;
    }

    Heartbeat beats;
    std::unique_ptr<vt::app::CompactionHold> hold;
    QTimer watch;
    QElapsedTimer held;
    QString noteWhileHeld;
};

} // namespace

TEST_F(SplashDuringStart, NamesACompactionThatTakesAWhileAndTheStartGoesOn)
{
    EXPECT_EQ(noteWhileHeld, QStringLiteral("正在整理订单数据库，请稍候…"));
    EXPECT_TRUE(Form22->BusyNote->isHidden());
    // The compacted copy took the working file's place and the program works on it.
    EXPECT_FALSE(QFile::exists(pf.file("item.de")));
    EXPECT_TRUE(Form1->ADOConnection2.isOpen());
}

TEST_F(SplashDuringStart, TurnsWhileTheMainWindowIsMadeAndBetweenTheWindows)
{
    EXPECT_TRUE(beats.duringMainWindow);
    EXPECT_TRUE(beats.betweenWindows);
}
