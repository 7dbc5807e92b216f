#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

// Undoes an HTTP Content-Encoding as the body arrives: gzip and deflate (with
// or without its zlib wrapper). The inflated size is capped, so a small
// compressed body cannot fill memory: past the cap, decoding stops with one
// byte more than the cap, for the caller's size check to refuse.
class ContentDecoder
{
public:
    enum class Coding {
        identity,
        gzip,
        deflate,
        unsupported,
    };

    // The coding a Content-Encoding header names (one coding; "x-gzip" is gzip).
    static Coding codingOf(QByteArrayView header);

    ContentDecoder(Coding coding, qint64 maxDecodedBytes);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder &) = delete;
    ContentDecoder &operator=(const ContentDecoder &) = delete;

    // Appends what `encoded` decodes to; false when the data is not of the coding.
    bool decode(QByteArrayView encoded, QByteArray &decoded);
    // Whether the compressed stream came to its own end.
    bool isComplete() const { return m_ended; }

private:
    struct Stream;
    Coding m_coding;
    qint64 m_maxDecodedBytes;
    qint64 m_decodedBytes = 0;
    std::unique_ptr<Stream> m_stream;
    bool m_started = false;
    bool m_ended = false;
    bool m_failed = false;
};
