// What the seller is told when a file fails under a download-side command: the authorisation
// window's 在线申请 and 确定 on a refused read or write of order.dba, and the QR picture that
// cannot be written.
#include "tests/support/Hand.h"
#include "app/TForm1.h"
#include "download/TFormqr.h"
#include "platform/browser/Browser.h"
#include "platform/db/Database.h"
#include "platform/ui/Dialogs.h"
#include "tests/app/StartedProgram.h"
#include "tests/download/GrantFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/PreparedBrowser.h"

#include <QDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// 确定 of the QR window where qr.bmp cannot be written (a folder of that name): the seller is
// told the picture was not saved, rather than finding no file later.
class ShopQrPicture : public vt::test::ShownProgram {};

TEST_F(ShopQrPicture, AFileThatCannotBeWrittenIsTold)
{
    ASSERT_TRUE(QDir().mkpath(pf.file("qr.bmp")));
    script.clear(); // the login of the start
    press(Form1->SpeedButton2); // 基础设置
    vt::test::enter(Form1->Edit7, "https://shop.example.cn/?id=5");
    press(Form1->SpeedButton19);
    ASSERT_NE(Formqr, nullptr);
    ASSERT_TRUE(Formqr->isVisible());
    press(Formqr->SpeedButton1);
    EXPECT_EQ(messages(), QStringList{"二维码保存失败：" + pf.file("qr.bmp")});
    EXPECT_FALSE(Formqr->isVisible());
}

} // namespace
