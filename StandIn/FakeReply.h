#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <chrono>

// A scripted answer that the server gives instead of the module's own, for
// tests of error paths: a status with a body, a malformed body, a stall (no
// answer at all) or a dropped connection, optionally after a delay.
struct FakeReply
{
    enum class Kind { Respond, Stall, Drop };

    Kind kind = Kind::Respond;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds delay{0};

    static FakeReply json(int status, const QByteArray &body)
    {
        FakeReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    }
    static FakeReply text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain")
    {
        FakeReply reply;
        reply.status = status;
        reply.body = body;
        reply.contentType = contentType;
        return reply;
    }
    static FakeReply stall()
    {
        FakeReply reply;
        reply.kind = Kind::Stall;
        return reply;
    }
    static FakeReply drop()
    {
        FakeReply reply;
        reply.kind = Kind::Drop;
        return reply;
    }
};
