// The sender list of the order-entry window opened by 新增订单: a sender picked with the mouse
// from the drop-down of 发件人 brings that sender's phone into the phone box.
#include "editing/TForm10.h"
#include "platform/db/Database.h"
#include "store/Schema.h"
#include "tests/app/StartedProgram.h"
#include "app/TForm1.h"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class RememberedSenders : public vt::test::ShownProgram {
protected:
    // Three senders the seller entered before, in the order the list shows them.
    void prepareFolder() override
    {
        vt::db::Connection c;
        ASSERT_TRUE(c.open(pf.file("order.dba")));
        vt::store::createEntryTables(c);
        c.exec("delete from sendn");
        for (const auto& [name, phone] : senders)
            c.exec("insert into sendn (sendname,sendphone) values (:n,:p)",
                   {{":n", QString::fromUtf8(name)}, {":p", QString::fromLatin1(phone)}});
    }

    static constexpr std::pair<const char*, const char*> senders[] = {
        {"张三", "13800000001"}, {"李四", "13800000002"}, {"王五", "13800000003"}};
};

// Each pick shows the picked sender's name and phone, whichever sender was shown before.
TEST_F(RememberedSenders, APickedSenderBringsItsPhone)
{
    press(Form1->SpeedButton1);  // 订单处理
    press(Form1->SpeedButton58); // 新增订单
    ASSERT_TRUE(Form10 && Form10->isVisible());
    ASSERT_EQ(Form10->ComboBox4->count(), 3);
    ASSERT_EQ(Form10->Edit7->text(), "");

    for (int row : {1, 2, 0, 1}) {
        SCOPED_TRACE(row);
        vt::test::pickFromList(Form10->ComboBox4, row);
        ASSERT_FALSE(Form10->ComboBox4->view()->isVisible());
        EXPECT_EQ(Form10->ComboBox4->currentText(), QString::fromUtf8(senders[row].first));
        EXPECT_EQ(Form10->Edit7->text(), QString::fromLatin1(senders[row].second));
    }
}

} // namespace
