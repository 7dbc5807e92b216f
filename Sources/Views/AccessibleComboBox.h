#pragma once

#include <QAccessibleWidget>

class QComboBox;

// What assistive technology reads of a drop-down list. Qt names a
// drop-down list on Linux by the entry it shows ("System Default"), leaving
// its purpose to a label the reader may not find: a list given an
// accessible name ("Microphone") is read by that name here, its entry as its
// value. Lists without a name keep Qt's own reading.
class AccessibleComboBox : public QAccessibleWidget
{
public:
    explicit AccessibleComboBox(QComboBox *comboBox);

    // Puts the reading in place for every drop-down list of the app; once.
    static void ensureInstalled();

    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QComboBox *comboBox() const;
};
