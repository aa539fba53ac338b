// A settings file another program wrote, or a restore brought: list counts of two thousand
// million and megabytes of lines the program never uses. The start reads the file once, reaches
// the login and fills each list with the items the file holds.
#include "StartedProgram.h"
#include "app/TForm1.h"
#include "platform/text/Gbk.h"

#include <QFile>
#include <QListWidget>

namespace {

// What the process has read from files and pipes so far (the kernel's count).
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

class HostileSettingsTest : public vt::test::StartedProgram {
protected:
    qint64 readBefore = 0;
    qint64 fileSize = 0;

    void prepareFolder() override
    {
        using vt::text::toGbk;
        QFile f(pf.file("vsxut.dba"));
        ASSERT_TRUE(f.open(QIODevice::Append));
        QByteArray text = "\r\n[secm]\r\ncount=2000000000\r\nitem0=" + toGbk(QStringLiteral("包含-浙江"))
            + "\r\n[secms]\r\ncount=2000000000\r\n[secl2]\r\ncount=2000000000\r\nitem0=" + toGbk(QStringLiteral("赠品"))
            + "\r\n[sec]\r\ncount=2000000000\r\nitem0=" + toGbk(QStringLiteral("圆通快递")) + "\r\n";
        text += (';' + QByteArray(1021, 'x') + "\r\n").repeated(16 * 1024);
        ASSERT_EQ(f.write(text), text.size());
        f.close();
        fileSize = f.size();
        readBefore = bytesRead();
        ASSERT_GE(readBefore, 0);
    }
};

} // namespace

TEST_F(HostileSettingsTest, TheStartReadsTheFileOnceAndTheListsHoldWhatItStores)
{
    // Reaching here, the login was made (SetUp). The start read the 16 MB file a few times at
    // most (again after each write of its own), never once for each key.
    const qint64 read = bytesRead() - readBefore;
    EXPECT_LT(read, 12 * fileSize) << read << " bytes read for a file of " << fileSize;
    ASSERT_TRUE(Form1->ComboBox10 && Form1->ComboBox22 && Form1->ListBox2);
    EXPECT_EQ(Form1->ComboBox10->count(), 1);
    EXPECT_EQ(Form1->ComboBox10->itemText(0), QStringLiteral("包含-浙江"));
    EXPECT_EQ(Form1->ComboBox22->count(), 0);
    ASSERT_EQ(Form1->ListBox2->count(), 1);
    EXPECT_EQ(Form1->ListBox2->item(0)->text(), QStringLiteral("赠品"));
}
