#include "SnapshotMode.h"

#include <QVariant>
#include <QWidget>

namespace {

constexpr char property[] = "uiSnapshotMode";

} // namespace

void SnapshotMode::set(QWidget *host, bool on)
{
    host->setProperty(property, on);
}

bool SnapshotMode::isOn(const QWidget *widget)
{
    for (const QWidget *current = widget; current; current = current->parentWidget()) {
        const QVariant value = current->property(property);
        if (value.isValid())
            return value.toBool();
    }
    return false;
}
