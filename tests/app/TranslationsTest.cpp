// Qt's own dialogs speak Chinese once the program has started: the file dialog's captions and
// buttons come from the zh_CN translations loaded at start-up.
#include "StartedProgram.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

namespace {

class QtTranslations : public vt::test::StartedProgram {};

TEST_F(QtTranslations, TheFileDialogSpeaksChinese)
{
    QFileDialog d(vt::test::mainWidget(), QStringLiteral("导入订单"), pf.path());
    // A native dialog would have no Qt child widgets, and the lookups by object name below would
    // find nothing.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setFileMode(QFileDialog::ExistingFile);
    // Open mode is what gives the button box an Open button rather than Save.
    d.setAcceptMode(QFileDialog::AcceptOpen);
    auto* lookIn = d.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    auto* fileName = d.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    auto* buttons = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(lookIn && fileName && buttons);
    QStringList texts = {lookIn->text(), fileName->text()};
    for (QAbstractButton* b : buttons->buttons())
        texts << b->text();
    const QString all = texts.join(u'|');
    EXPECT_EQ(lookIn->text(), QStringLiteral("查找范围：")) << all.toStdString();
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Cancel)) << all.toStdString();
    // The EXPECT above does not stop the test, so the pointer is checked again before it is used.
    if (QAbstractButton* cancel = buttons->button(QDialogButtonBox::Cancel))
        EXPECT_EQ(cancel->text(), QStringLiteral("取消")) << all.toStdString();
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Open)) << all.toStdString();
    // Only the start is compared, so a mnemonic after the word, as in "打开(&O)", still passes.
    if (QAbstractButton* open = buttons->button(QDialogButtonBox::Open))
        EXPECT_TRUE(open->text().startsWith(QStringLiteral("打开"))) << all.toStdString();
    // The match is case-sensitive and may lie anywhere in the joined texts, so an untranslated
    // "&Open" fails here too.
    for (const char* english : {"Look in", "Open", "Cancel", "File name"})
        EXPECT_FALSE(all.contains(QLatin1String(english))) << all.toStdString();
}

} // namespace
