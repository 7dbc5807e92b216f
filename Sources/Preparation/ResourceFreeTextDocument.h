#pragma once

#include <QTextDocument>

// A text document that never loads anything an HTML page refers to: no
// images, style sheets or other resources, from files or the network. A page
// that names file:///dev/zero or /etc/passwd opens nothing.
class ResourceFreeTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit ResourceFreeTextDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
