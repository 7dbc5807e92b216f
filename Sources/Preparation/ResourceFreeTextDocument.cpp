#include "ResourceFreeTextDocument.h"

ResourceFreeTextDocument::ResourceFreeTextDocument(QObject *parent)
    : QTextDocument(parent)
{
    // Asked before loadResource; a process-wide default provider would
    // otherwise get its chance first.
    setResourceProvider([](const QUrl &) { return QVariant(); });
    setUndoRedoEnabled(false);
}

QVariant ResourceFreeTextDocument::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    return QVariant();
}
