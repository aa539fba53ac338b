// The library as the main program sees it: loaded by file name, reached through its exports.
#include "printlib/Md5.h"
#include "printlib/PrintSettings.h"
#include "printlib/ReportModule.h"
#include "platform/text/IniFile.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/BuildPaths.h"
#include <QCryptographicHash>
#include <QFile>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using TaskKeysFn = int (*)(int, int, const char*, const char*, int, int);
using Md5BasegwFn = const char* (*)(const char*, const char*, const char*);

// Opens the built library with dlopen and calls it through plain C function pointers. It is never
// closed, so within one process a later dlopen returns the same loaded copy and the module's state
// would carry over between tests; the kind 0 call in TearDown releases it.
class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every function symbol at load, so a missing dependency fails here with
        // dlerror's text and not at the first call.
        handle = dlopen(QFile::encodeName(vt::test::binDir() + "/libprint.so").constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        // Nothing checks this cast: TaskKeysFn has to be kept equal to the exported signature by
        // hand.
        taskKeys = reinterpret_cast<TaskKeysFn>(dlsym(handle, "TaskKeys"));
        md5Basegw = reinterpret_cast<Md5BasegwFn>(dlsym(handle, "md5Basegw"));
        ASSERT_NE(taskKeys, nullptr);
        ASSERT_NE(md5Basegw, nullptr);
    }
    void TearDown() override
    {
        // gtest runs TearDown even after a failed ASSERT in SetUp, so both pointers may still be
        // null here.
        if (handle && taskKeys)
            taskKeys(0, 0, "", "", 0, 0);
        // kept loaded: the main program never unloads the library while it runs
    }
    void* handle = nullptr;
    TaskKeysFn taskKeys = nullptr;
    Md5BasegwFn md5Basegw = nullptr;
};

TEST_F(LoadedLibrary, ExportsOnlyItsEntryPoints)
{
    EXPECT_NE(dlsym(handle, "TaskKeysById"), nullptr);
    // Mangled names of the C++ functions behind the entry points. They must follow a change of
    // parameters, since a stale name is not found either and the check would then prove nothing.
    EXPECT_EQ(dlsym(handle, "_ZN2vt8printlib8taskKeysEiiRK7QStringS3_ii"), nullptr);
    EXPECT_EQ(dlsym(handle, "_ZN2vt8printlib12taskKeysByIdEiRK7QStringS3_S3_ii"), nullptr);
}

TEST_F(LoadedLibrary, InitialiseReleaseAndReconnect)
{
    vt::test::TempProgramFolder folder;
    folder.createDatabases();
    EXPECT_EQ(taskKeys(20, 0, "0", "", 0, 0), 0);
    EXPECT_EQ(taskKeys(0, 0, "", "", 0, 0), 0);
    // Sent after the release, so these kinds must return 0 without an open connection.
    for (int kind : {1, 5, 19})
        EXPECT_EQ(taskKeys(kind, 3, "12", "x", 1, 0), 0) << kind;
    EXPECT_EQ(taskKeys(20, 0, "0", "", 0, 0), 0); // after a backup: built anew on the local file
}

TEST_F(LoadedLibrary, MissingDatabaseDoesNotStopTheLibrary)
{
    vt::test::TempProgramFolder folder; // no order.dba
    // The result is 0 with or without a database; whether a connection exists shows only in
    // connected(), which Module.KindsZeroAndTwenty checks.
    EXPECT_EQ(taskKeys(20, 0, "0", "", 0, 0), 0);
    EXPECT_EQ(taskKeys(20, 0, "0", "no-such-server", 0, 0), 0);
    EXPECT_EQ(taskKeys(0, 0, "", "", 0, 0), 0);
}

TEST_F(LoadedLibrary, GatewayDigestShape)
{
    vt::test::TempProgramFolder folder;
    // The text is hashed as raw bytes. The last input is not valid UTF-8, so a detour through a
    // UTF-8 QString would change its digest.
    for (const char* text : {"", "abc", "{\"cpCode\":\"YTO\"}", "\xd6\xd0\xce\xc4 gbk text"}) {
        const QByteArray got(md5Basegw("provider", text, "TMS_WAYBILL_GET"));
        // Only the text and the secret enter the digest; the first and third arguments leave no
        // trace in it.
        const QByteArray b64 = QCryptographicHash::hash(
                                   QByteArray(text) + vt::printlib::kDefaultGatewayAppSecret,
                                   QCryptographicHash::Md5)
                                   .toBase64();
        EXPECT_TRUE(got.endsWith("%3d%3d")) << got.constData();
        // The 16 digest bytes make 24 Base64 characters: 22 digits and two "=" that grow to three
        // characters each, so 28. Each "+" or "/" adds two more.
        EXPECT_EQ(got.size(), 28 + 2 * (b64.count('+') + b64.count('/'))) << got.constData();
        QByteArray expected = b64;
        // Written out by hand because the escapes are lower case, while Qt's own percent encoding
        // writes upper case.
        expected.replace("+", "%2b").replace("/", "%2f").replace("=", "%3d");
        EXPECT_EQ(got, expected) << text;
    }
}

TEST(GatewaySecret, ReadFromSettingsWithBuiltInDefault)
{
    vt::test::TempProgramFolder folder;
    EXPECT_EQ(vt::printlib::gatewayAppSecret(), QByteArray(vt::printlib::kDefaultGatewayAppSecret));
    EXPECT_EQ(QByteArray(vt::printlib::kDefaultGatewayAppSecret).size(), 32);
    vt::text::IniFile(folder.file("rm.dba")).writeString("gateway", "appsecret", "0123456789abcdef0123456789ABCDEF");
    // The stored secret mixes upper and lower case, so a change of case on reading would alter the
    // digest.
    const QByteArray b64 = QCryptographicHash::hash("x0123456789abcdef0123456789ABCDEF", QCryptographicHash::Md5).toBase64();
    QByteArray expected = b64;
    expected.replace("+", "%2b").replace("/", "%2f").replace("=", "%3d");
    EXPECT_EQ(vt::printlib::md5Basegw("x"), expected);
}

TEST(Md5, Rfc1321Vectors)
{
    const struct { const char* in; const char* hex; } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vt::printlib::md5Hex(c.in), QByteArray(c.hex)) << c.in;
    // lengths around the padding boundary against Qt's digest
    for (int n : {55, 56, 57, 63, 64, 65, 119, 120, 128}) {
        // Padding takes at least 9 bytes: 55 + 9 fills one 64-byte block, 56 needs a second, and
        // 120 needs a third.
        const QByteArray data(n, 'q');
        EXPECT_EQ(vt::printlib::md5Hex(data), QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()) << n;
    }
}

TEST(Md5, HexToBytesTreatsBadPairsAsZero)
{
    // The result is raw bytes, not Base64. A bad pair still yields a byte, so those after it keep
    // their place; the explicit length 4 is needed because of the zero byte inside.
    EXPECT_EQ(vt::printlib::HexDigestToBase64("0aFFzz10"), QByteArray("\x0a\xff\x00\x10", 4));
    EXPECT_EQ(vt::printlib::Base64Text("\x01"), QByteArray("AQ=="));
    EXPECT_EQ(vt::printlib::Base64Text("\x01\x02"), QByteArray("AQI="));
    EXPECT_EQ(vt::printlib::urlEncode("a b+/=*@._-$!'()~"), QByteArray("a+b%2b%2f%3d*@._-$!'()%7e"));
}

TEST(Module, KindsZeroAndTwenty)
{
    vt::test::TempProgramFolder folder;
    folder.createDatabases();
    using vt::printlib::currentModule;
    using vt::printlib::taskKeys;
    EXPECT_EQ(taskKeys(20, 0, "0", "", 0, 0), 0);
    ASSERT_NE(currentModule(), nullptr);
    EXPECT_EQ(currentModule()->connectionPath(), folder.file("order.dba"));
    EXPECT_TRUE(currentModule()->connected());
    EXPECT_EQ(taskKeys(0, 0, "", "", 0, 0), 0);
    // The release closes the connection but keeps the module object, which the next lines go on
    // using.
    EXPECT_FALSE(currentModule()->connected());
    EXPECT_TRUE(currentModule()->ensureConnected()); // the next query connects again
    // A kind without work of its own still stores its arguments in the module.
    EXPECT_EQ(taskKeys(7, 4, "a", "b", 2, 1), 0);
    EXPECT_EQ(currentModule()->templatePos, 4);
    EXPECT_EQ(currentModule()->text2, "b");
    EXPECT_EQ(vt::printlib::ReportModule::databasePath("PC-2"), "/mnt/PC-2/Vantrel/order.dba");
    EXPECT_EQ(taskKeys(20, 0, "0", "PC-2", 0, 0), 0);
    EXPECT_FALSE(currentModule()->connected());
    EXPECT_EQ(taskKeys(20, 0, "0", "", 0, 0), 0);
    EXPECT_TRUE(currentModule()->connected());
}

TEST(Offsets, DecimalTextConvertsExactly)
{
    // Stored values are ten-thousandths. Digits past the fourth are cut, not rounded (0.12345
    // gives 1234), and both comma forms count as the decimal point. 123456 is refused although
    // 1234560000 would fit in an int.
    const struct { const char* text; int stored; bool ok; } cases[] = {
        {"0.57", 5700, true}, {"0.35", 3500, true}, {"-0.25", -2500, true}, {"1.005", 10050, true}, {"0.00", 0, true},
        {"2", 20000, true}, {"-0.07", -700, true}, {"0.12345", 1234, true}, {"1,5", 15000, true}, {"0，5", 5000, true},
        {"abc", 0, false}, {"", 0, false}, {"1.2.3", 0, false}, {"123456", 0, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a call that never sets it fails.
        bool ok = !c.ok;
        EXPECT_EQ(vt::printlib::offsetTextToStored(QString::fromUtf8(c.text), &ok), c.stored) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    EXPECT_EQ(vt::printlib::storedOffsetToText(5700), "0.57");
    EXPECT_EQ(vt::printlib::storedOffsetToText(-2500), "-0.25");
}

} // namespace
