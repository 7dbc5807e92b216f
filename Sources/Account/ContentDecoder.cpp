#include "ContentDecoder.h"

#include <zlib.h>

struct ContentDecoder::Stream
{
    z_stream z{};
};

ContentDecoder::Coding ContentDecoder::codingOf(QByteArrayView header)
{
    const QByteArray coding = header.trimmed().toByteArray().toLower();
    if (coding.isEmpty() || coding == "identity")
        return Coding::identity;
    if (coding == "gzip" || coding == "x-gzip")
        return Coding::gzip;
    if (coding == "deflate")
        return Coding::deflate;
    return Coding::unsupported;
}

ContentDecoder::ContentDecoder(Coding coding, qint64 maxDecodedBytes)
    : m_coding(coding)
    , m_maxDecodedBytes(maxDecodedBytes)
    , m_stream(std::make_unique<Stream>())
{
}

ContentDecoder::~ContentDecoder()
{
    if (m_started)
        inflateEnd(&m_stream->z);
}

bool ContentDecoder::decode(QByteArrayView encoded, QByteArray &decoded)
{
    if (m_failed)
        return false;
    if (m_coding == Coding::identity) {
        decoded.append(encoded.data(), encoded.size());
        return true;
    }
    if (m_coding == Coding::unsupported)
        return m_failed = true, false;
    if (encoded.isEmpty())
        return true;
    if (m_ended)
        return m_failed = true, false; // data after the end of the stream
    z_stream &z = m_stream->z;
    if (!m_started) {
        int windowBits = 15 + 32; // gzip, or zlib, by the header
        if (m_coding == Coding::deflate) {
            // "deflate" is meant as zlib-wrapped, but servers also send it raw.
            const auto cmf = uchar(encoded[0]);
            const bool wrapped = encoded.size() >= 2 && (cmf & 0x0F) == 8
                && ((cmf << 8) | uchar(encoded[1])) % 31 == 0;
            windowBits = wrapped ? 15 : -15;
        }
        if (inflateInit2(&z, windowBits) != Z_OK)
            return m_failed = true, false;
        m_started = true;
    }
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(encoded.data()));
    z.avail_in = uInt(encoded.size());
    char out[64 * 1024];
    while (z.avail_in > 0 || z.avail_out == 0) {
        z.next_out = reinterpret_cast<Bytef *>(out);
        z.avail_out = sizeof out;
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return m_failed = true, false;
        const qint64 produced = qint64(sizeof out - z.avail_out);
        const qint64 room = m_maxDecodedBytes + 1 - m_decodedBytes;
        decoded.append(out, qsizetype(std::min(produced, room)));
        m_decodedBytes += std::min(produced, room);
        if (m_decodedBytes > m_maxDecodedBytes)
            return true; // the caller refuses the size
        if (status == Z_STREAM_END) {
            m_ended = true;
            if (z.avail_in > 0)
                return m_failed = true, false;
            return true;
        }
        if (status == Z_BUF_ERROR || (produced == 0 && z.avail_in == 0))
            break;
    }
    return true;
}
