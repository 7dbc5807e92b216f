#pragma once

#include "UserFacingError.h"

#include <QString>

// A request of the advice client that got no usable answer: the connection
// failed, the backend went silent, the request was cancelled, or the reply
// could not be read.
// These reach callers as they are, not wrapped in AdvisoryError.
class AdvisoryRequestError : public UserFacingError
{
public:
    enum class Case {
        transport, // connection refused, TLS failure, dropped connection...
        timedOut,  // no data for the idle time-out, or the whole request took too long
        cancelled, // the caller cancelled the request
        encoding,  // the request body could not be built
        decoding,  // the reply is not in the expected format
    };

    AdvisoryRequestError(Case errorCase, QString message = {});

    Case errorCase() const { return m_case; }
    bool isCancellation() const { return m_case == Case::cancelled; }

    QString description() const override;

private:
    Case m_case;
    QString m_message;
};
