#include "DocumentReader.h"

#include "DocumentReadJob.h"
#include "KnowledgeImport.h"
#include "LoadableModule.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <new>

#include <unistd.h>

namespace {

// Past the memory limit nothing is left to unwind with: the parent learns
// it from the exit code.
[[noreturn]] void outOfMemory()
{
    _exit(DocumentReadJob::outOfMemoryExitCode);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

} // namespace

DocumentTextImport::FileText DocumentReader::read(const DocumentReadRequest &request, const ReadBudget &budget)
{
    switch (request.source) {
    case DocumentReadRequest::Source::file:
        return DocumentTextImport::readFileContents(request.path, budget);
    case DocumentReadRequest::Source::download: {
        DocumentTextImport::FileText result;
        result.text = DocumentTextImport::readDataContents(request.bytes, request.url, request.contentType,
                                                           &result.readerError, budget);
        return result;
    }
    case DocumentReadRequest::Source::knowledgeFile:
        return KnowledgeImport::readFile(request.path, budget);
    }
    return {};
}

int DocumentReader::serve()
{
    std::set_new_handler(outOfMemory);
    try {
        QFile input;
        if (!input.open(STDIN_FILENO, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return 1;
        const auto decoded = DocumentReadRequest::decode(input.readAll());
        if (!decoded) {
            std::fputs("kelvrin-reader: the request did not arrive whole\n", stderr);
            return 2;
        }
        if (!decoded->moduleDirectories.isEmpty())
            LoadableModule::setSearchDirectories(decoded->moduleDirectories);
        const DocumentTextImport::FileText result = read(decoded->request, decoded->budget);
        return writeAll(STDOUT_FILENO, DocumentReadRequest::encodeResult(result)) ? 0 : 1;
    } catch (const std::bad_alloc &) {
        // Qt reports a failed allocation of its own by throwing.
        outOfMemory();
    }
}
