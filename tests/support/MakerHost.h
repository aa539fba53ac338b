#pragma once
// The newest version number as the program gets it: the busy window reads "akfiles/version.txt"
// from the maker's host, here a fake one. For test programs that link the program's windows.
#include "orderlist/TForm3.h"
#include "platform/text/IniFile.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace vt::test {

// The maker answers `number` (an empty one: no such file); Form3 reads it as at start-up.
inline void readNewestVersion(const TempProgramFolder& pf, FakeHttpServer& maker, const QByteArray& number)
{
    ASSERT_NE(Form3, nullptr);
    if (!maker.running())
        ASSERT_TRUE(maker.start());
    maker.queue("/akfiles/version.txt", number.isEmpty() ? HttpReply::bytes("", "text/plain", 404)
                                                         : HttpReply::bytes(number + "\r\n", "text/plain"));
    vt::text::IniFile(pf.file("vsxut.dba")).writeString("update", "host", maker.baseUrl() + "/");
    Form3->StartNewestVersionRead(pf.path());
    QElapsedTimer t;
    t.start();
    while (Form3->NewestVersionPending() && t.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(Form3->NewestVersionPending());
}

} // namespace vt::test
