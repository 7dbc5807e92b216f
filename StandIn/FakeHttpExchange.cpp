#include "FakeHttpExchange.h"

#include "FakeHttpConnection.h"

FakeHttpExchange::FakeHttpExchange(FakeHttpConnection *connection)
    : m_connection(connection)
{
}

void FakeHttpExchange::respond(int status, const QByteArray &body, const QByteArray &contentType, const Headers &headers)
{
    if (m_connection)
        m_connection->respond(status, body, contentType, headers);
}

void FakeHttpExchange::respondJson(int status, const nlohmann::json &body)
{
    respond(status, QByteArray::fromStdString(body.dump()));
}

void FakeHttpExchange::beginStream(int status, const QByteArray &contentType, const Headers &headers, Framing framing,
                                   qsizetype contentLength)
{
    if (m_connection)
        m_connection->beginStream(status, contentType, headers, framing, contentLength);
}

void FakeHttpExchange::write(const QByteArray &data)
{
    if (m_connection)
        m_connection->writeStream(data);
}

void FakeHttpExchange::end()
{
    if (m_connection)
        m_connection->endStream();
}

void FakeHttpExchange::drop()
{
    if (m_connection)
        m_connection->close();
}

bool FakeHttpExchange::isOpen() const
{
    return m_connection && m_connection->isOpen();
}
