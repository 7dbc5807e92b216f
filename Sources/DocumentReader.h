#pragma once

#include "DocumentReadRequest.h"
#include "DocumentTextImport.h"
#include "ReadBudget.h"

// The reader process's side of DocumentReadJob (the kelvrin-reader program):
// one request in on standard input, one answer out on standard output.
class DocumentReader
{
public:
    DocumentReader() = delete;

    // Reads as the request says, in this process.
    static DocumentTextImport::FileText read(const DocumentReadRequest &request, const ReadBudget &budget);

    // Serves one request; the process's exit code (0 once the answer is out,
    // DocumentReadJob::outOfMemoryExitCode past the memory limit).
    static int serve();
};
