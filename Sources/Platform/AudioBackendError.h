#pragma once

#include <QString>

// Why an audio-server request failed, sorted into what the capture code reacts to.
struct AudioBackendError
{
    enum class Kind {
        None,
        AccessDenied,  // the server refused us (sandbox or policy)
        ServerUnavailable, // no server to connect to, or the connection broke
        NoSuchDevice,  // the named source or sink does not exist (any more)
        TimedOut,      // the server did not answer in time
        Other,
    };

    Kind kind = Kind::None;
    QString message; // readable reason, for logs and error texts

    explicit operator bool() const { return kind != Kind::None; }
};
