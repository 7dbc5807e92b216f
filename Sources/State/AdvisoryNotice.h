#pragma once

// The kind of notice of the app's own shown beside the answer: shown as a
// notice, never as advice, and cleared when its cause is.
enum class AdvisoryNotice {
    none,
    // Nothing to advise on yet: goes once listening or transcribing starts.
    needsListening,
    // The outcome of something the user did (an import, an analysis).
    result,
    // A request the app turned down (no coaching service).
    refusal,
    // Listening could not start: goes once capture runs.
    captureFailure,
    // A request that failed.
    failure,
};
