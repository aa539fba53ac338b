#pragma once
// The pieces the authorisation window's tests share: a fake peer written into the settings,
// the main window with short request timeouts, the region codes, and a fixed gateway digest.
#include "app/TForm1.h"
#include "download/TForm6.h"
#include "platform/db/Database.h"
#include "platform/text/IniFile.h"
#include "tests/download/DownloadFixture.h"
#include "tests/support/FakeHttpServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/BuildPaths.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace vt::test {

// Stands for the printing library's digest: the fake gateway sees a known signature.
inline const char* fakeDigest(const char*, const char*, const char*)
{
    return "ZGln";
}

// Fresh databases, `peer` started and written into vsxut.dba as [section] host, `db` open on order.dba.
inline void startPeer(TempProgramFolder& pf, FakeHttpServer& peer, const QString& section, vt::db::Connection& db)
{
    pf.createDatabases();
    ASSERT_TRUE(peer.start());
    vt::text::IniFile(pf.file("vsxut.dba")).writeString(section, "host", peer.baseUrl());
    ASSERT_TRUE(db.open(pf.file("order.dba")));
}

// Form1 over order.dba with requests that time out soon; `digest` signs the gateway's messages.
inline void openGrantMainWindow(const TempProgramFolder& pf, Md5BasegwFn digest)
{
    ASSERT_NO_FATAL_FAILURE(openMainWindow(pf));
    Form1->md5Basegw = digest;
    Form1->IdHTTP1.setTimeouts(1000, 1500);
}

// The shipped region codes the address boxes read.
inline void copyRegionCodes(const TempProgramFolder& pf)
{
    QDir().mkpath(pf.file("region"));
    QFile::copy(vt::test::sourceDir() + "/data/region/code.csv", pf.file("region/code.csv"));
}

// The round button of a radio group of the authorisation window with this caption, pressed on
// its mark.
inline void pressRadio(RadioGroup* g, const QString& caption)
{
    for (QRadioButton* b : g->box->findChildren<QRadioButton*>())
        if (b->text() == caption) {
            ASSERT_NO_FATAL_FAILURE(pressShown(b));
            ASSERT_TRUE(b->isChecked()) << caption.toStdString();
            return;
        }
    FAIL() << "no choice " << caption.toStdString();
}

// Deletes the authorisation window, then the main window.
inline void closeGrantWindows()
{
    delete Form6;
    Form6 = nullptr;
    delete Form1;
    Form1 = nullptr;
}

} // namespace vt::test
