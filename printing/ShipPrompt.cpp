/*
 * Finds the live box by object name among the top-level windows, hidden ones included, before
 * using the stored choice.
 */
#include "printing/ShipPrompt.h"
#include <QApplication>
#include <QCheckBox>
#include <QWidget>

bool shipPromptBoxTicked(int storedChoice)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Form29"))
            if (auto* box = w->findChild<QCheckBox*>(QStringLiteral("CheckBox1")))
                return box->isChecked();
    return storedChoice == 1;
}
