// 订单导入 of an encrypted package that opens but holds no orders file: the seller is told so
// and nothing is imported.
#include "app/TForm1.h"
#include "platform/db/Database.h"
#include "platform/os/Archive.h"
#include "tests/app/StartedProgram.h"
#include "tests/support/Hand.h"
#include "tests/support/WaitUntil.h"
#include "transfer/Package.h"
#include "transfer/TForm18.h"

#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class PackageWithoutOrders : public vt::test::ShownProgram {};

TEST_F(PackageWithoutOrders, SaysThePackageHoldsNoOrders)
{
    // Packed with the package password as another copy of the program packs, but with another file.
    QTemporaryDir dir;
    QFile other(dir.filePath("readme.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("no orders here");
    other.close();
    const QString package = pf.file("empty.de");
    ASSERT_TRUE(vt::os::createArchive(package, {"readme.txt"}, dir.path(), vt::transfer::packagePassword(pf.path()), 1).ok);

    vt::db::Connection db;
    ASSERT_TRUE(db.open(pf.file("order.dba")));
    const int before = db.scalar("select count(*) from shou").toInt();

    vt::test::press(Form1->SpeedButton1);  // 订单处理
    vt::test::press(Form1->SpeedButton57); // 订单导入
    ASSERT_TRUE(Form18 && Form18->isVisible());
    vt::test::press(Form18->RadioButton3); // 加密订单
    script.clear();
    script.fileName(package);
    vt::test::press(Form18->SpeedButton2);
    ASSERT_EQ(Form18->Edit2->text(), package);
    vt::test::press(Form18->SpeedButton6); // 导入
    ASSERT_TRUE(vt::test::waitUntil([] { return !Form18->ImportRunning() && !Form18->PackageFolder; }));
    QApplication::processEvents();

    EXPECT_EQ(messages(), QStringList{QStringLiteral("加密订单文件中没有订单！")});
    EXPECT_EQ(db.scalar("select count(*) from shou").toInt(), before);
    delete Form18;
}

} // namespace
