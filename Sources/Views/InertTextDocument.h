#pragma once

#include <QTextDocument>

// A text document that never loads a resource: no image, style sheet or
// other file is fetched for it, remote or local, whatever its text names.
class InertTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    using QTextDocument::QTextDocument;

    QVariant loadResource(int type, const QUrl &name) override;
};
