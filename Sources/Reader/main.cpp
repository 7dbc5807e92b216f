#include "DocumentReader.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

// The document reader that DocumentReadJob starts for each read.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvrin-reader"));
    const int status = DocumentReader::serve();
    // The answer is out: the libraries' exit code has nothing left to do.
    std::fflush(nullptr);
    std::_Exit(status);
}
