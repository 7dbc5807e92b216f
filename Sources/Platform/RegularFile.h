#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Reads a whole file the user picked, refusing anything but a regular file
// (a FIFO, device or socket could block or never end) and anything larger
// than the limit. The type and size are checked on the opened descriptor, so
// the file cannot be swapped between the check and the read.
class RegularFile
{
public:
    RegularFile() = delete;

    enum class Failure {
        cannotOpen,
        notRegular,
        tooLarge,
        readError,
    };

    struct Result
    {
        std::optional<QByteArray> bytes;
        std::optional<Failure> failure;
    };

    static Result read(const QString &path, qint64 maxBytes);
};
