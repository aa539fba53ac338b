// Every window of the program, walked after a normal start-up with the windows made on demand
// made too: Esc presses the window's own 取消 or ×, so it closes the window exactly as that button
// does; a window without either (busy, progress and wait windows) stays as it is.
#include "orderlist/TForm14.h"
#include "app/TForm17.h"
#include "orderlist/TForm3.h"
#include "printing/TForm13.h"
#include "printing/TForm2.h"
#include "printing/TForm28.h"
#include "printing/TForm4.h"
#include "printing/TForm5.h"
#include "waybill/TForm11.h"
#include "waybill/TForm27.h"
#include "waybill/TForm12.h"
#include "download/TForm19.h"
#include "download/TForm6.h"
#include "download/TForm9.h"
#include "editing/TForm10.h"
#include "editing/TForm7.h"
#include "editing/TForm8.h"
#include "orderlist/NewAccountPassword.h"
#include "platform/report/PreviewWindow.h"
#include "transfer/TForm24.h"
#include "transfer/TForm18.h"
#include "transfer/TForm20.h"
#include "transfer/TForm21.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QApplication>
#include <QMap>
#include <QMenu>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include <memory>

namespace {

class EscapeWalk : public vt::test::StartedProgram {
protected:
};

// The control Esc presses in each window; none: Esc leaves the window as it is.
using Control = std::function<QAbstractButton*(QWidget*)>;
template <typename W, typename B>
Control member(B* W::*button)
{
    return [button](QWidget* w) -> QAbstractButton* { return static_cast<W*>(w)->*button; };
}
Control caption(const QString& text)
{
    return [text](QWidget* w) -> QAbstractButton* {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->window() == w && b->text() == text)
                return b;
        return nullptr;
    };
}

const QMap<QString, Control>& escapeControls()
{
    static const QMap<QString, Control> list = {
        {"TForm2", member(&TForm2::SpeedButton5)},   // 模版 window: 取消 (asks to save a change first)
        {"TForm3", member(&TForm3::Button1)},        // busy window: its OK, hidden while it is busy
        {"TForm4", member(&TForm4::SpeedButton5)},   // 发货单: 取消
        {"TForm5", member(&TForm5::SpeedButton4)},   // print dialog: ×
        {"TForm6", member(&TForm6::SpeedButton5)},   // 应用授权: ×
        {"TForm7", member(&TForm7::SpeedButton3)},   // 订单详情: ×
        {"TForm8", member(&TForm8::SpeedButton4)},   // 快递网点查询: ×
        {"TForm9", member(&TForm9::SpeedButton4)},   // 授权 browser window: ×
        {"TForm10", member(&TForm10::SpeedButton3)}, // 自由订单: ×, which presses 确定 after a stored order
        {"TForm11", member(&TForm11::SpeedButton4)}, // ship dialog: ×
        {"TForm12", member(&TForm12::SpeedButton3)}, // 电子面单: ×
        {"TForm13", member(&TForm13::SpeedButton4)}, // 备货单: ×
        {"TForm14", member(&TForm14::Button1)},      // progress window: its OK, hidden while work runs
        {"TForm15", member(&TForm15::SpeedButton5)}, // login: 取消, which ends the program
        {"TForm16", member(&TForm16::SpeedButton11)}, // 权限设置: ×, as 取消
        {"TForm17", member(&TForm17::SpeedButton1)}, // 公告: ×
        {"TForm18", member(&TForm18::SpeedButton5)}, // 订单导入: ×
        {"TForm19", member(&TForm19::SpeedButton4)}, // 订单下载: ×
        {"TForm20", member(&TForm20::SpeedButton5)}, // 定制导出: ×
        {"TForm21", member(&TForm21::SpeedButton6)}, // column mapping: 取消
        {"TForm24", member(&TForm24::SpeedButton5)}, // backup and restore: ×
        {"TForm27", member(&TForm27::SpeedButton3)}, // several parcels: ×
        {"TForm28", member(&TForm28::SpeedButton4)}, // manual numbers: ×
        {"TForm29", nullptr},                        // ship question: the dialog's own Esc, its frame's close
        {"TForm30", nullptr},                        // wait window: nothing to cancel
        // The library's batch window: a stray key never abandons a batch; 取消 and × record how it ended.
        {"vt::printlib::BatchPrintDialog", nullptr},
        {"NewAccountPassword", member(&NewAccountPassword::CancelButton)},
        {"vt::report::PreviewWindow", caption(QStringLiteral("关闭"))},
    };
    return list;
}

bool ownWindow(const QWidget* w)
{
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return w != Form1 && !qobject_cast<const QMenu*>(w) && !cls.startsWith(QLatin1Char('Q'));
}

void pressEscape(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
    QWidget* target = w->focusWidget() ? w->focusWidget() : w;
    QTest::keyClick(target, Qt::Key_Escape);
    QApplication::processEvents();
}

TEST_F(EscapeWalk, EscDoesWhatEachWindowsCancelOrCloseDoes)
{
    ASSERT_FALSE(vt::ui::terminated()) << script.texts().join('|').toStdString();

    // The windows made on demand, as their commands make them.
    Form6 = new TForm6(Form1);
    courierSiteWindow(Form1);
    twoBrowserWindow();
    Form10 = new TForm10(Form1);
    Form10->FormCreate();
    Form17 = new TForm17;
    Form18 = new TForm18(Form1);
    Form19 = new TForm19(Form1);
    Form20 = new TForm20(Form1);
    Form21 = new TForm21(Form18);
    Form24 = new TForm24(Form1);
    auto password = std::make_unique<NewAccountPassword>(QStringLiteral("店员"), Form1);
    auto preview = std::make_unique<vt::report::PreviewWindow>(vt::report::RenderedDocument(), QString(),
                                                               vt::report::PaintOptions(), Form1);

    // The login goes last: its 取消 ends the program.
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (ownWindow(w))
            windows << w;
    std::stable_partition(windows.begin(), windows.end(), [](QWidget* w) { return w != Form15; });

    QStringList seen, unlisted, failures;
    for (QWidget* w : windows) {
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        seen << cls;
        if (!escapeControls().contains(cls)) {
            unlisted << cls;
            continue;
        }
        const Control find = escapeControls().value(cls);
        QAbstractButton* control = find ? find(w) : nullptr;
        if (find && !control) {
            failures << cls + ": its control is missing";
            continue;
        }
        const QString key = control ? (control->objectName().isEmpty() ? control->text() : control->objectName()) : QString();
        const bool pressable = control && control->isVisibleTo(w) && control->isEnabled();
        int presses = 0;
        if (control)
            QObject::connect(control, &QAbstractButton::clicked, w, [&presses] { ++presses; });
        script.clear();
        pressEscape(w);
        if (pressable) {
            if (presses != 1)
                failures << cls + ": Esc pressed " + key + QString(" %1 times").arg(presses) + " (active window "
                        + (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
                        + ", focus " + (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
                        + ")";
            if (w->isVisible())
                failures << cls + ": still shown after Esc";
        } else if (cls == QLatin1String("TForm29")) {
            if (w->isVisible())
                failures << cls + ": still shown after Esc";
        } else if (!w->isVisible() || presses != 0) {
            failures << cls + ": Esc closed a window that has nothing to cancel";
        }
        if (control)
            QObject::disconnect(control, &QAbstractButton::clicked, w, nullptr);
        if (w != Form15)
            w->hide();
    }
    EXPECT_TRUE(vt::ui::terminated()) << "the login's 取消 ends the program";

    QStringList missing;
    for (auto it = escapeControls().begin(); it != escapeControls().end(); ++it)
        if (!seen.contains(it.key()))
            missing << it.key();
    EXPECT_TRUE(unlisted.isEmpty()) << "windows not listed: " << unlisted.join(", ").toStdString();
    EXPECT_TRUE(missing.isEmpty()) << "listed but never made: " << missing.join(", ").toStdString();
    EXPECT_TRUE(failures.isEmpty()) << failures.join("\n").toStdString();
}

} // namespace
