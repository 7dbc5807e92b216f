#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary folder for the files a test brings in; it goes with the test.
class ScratchFolder
{
public:
    // Writes the bytes to the named file in the folder (replacing it) and
    // gives its path; a file that cannot be written fails the test.
    QString write(const QString &name, const QByteArray &bytes) const;
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
