#include "HttpResponseParser.h"

#include <gtest/gtest.h>

namespace {

using State = HttpResponseParser::State;
using Failure = HttpResponseParser::Failure;

struct Outcome
{
    State state;
    Failure failure;
    int status;
    QByteArray body;
};

// Feeds the answer in pieces of `step` bytes, then closes the connection.
Outcome read(const QByteArray &wire, qsizetype step, bool answersHead = false)
{
    HttpResponseParser parser(answersHead);
    QByteArray body;
    for (qsizetype at = 0; at < wire.size(); at += step) {
        parser.feed(QByteArrayView(wire).sliced(at, std::min(step, wire.size() - at)));
        body += parser.takeBody();
    }
    parser.finishInput();
    body += parser.takeBody();
    return {parser.state(), parser.failure(), parser.status(), body};
}

struct Case
{
    const char *name;
    QByteArray wire;
    State state;
    Failure failure;
    QByteArray body;
    bool answersHead = false;
};

} // namespace

// Whether an answer is whole is told by its framing alone, however the bytes
// are split as they arrive; a body that stops anywhere before its end is cut.
TEST(HttpResponseParserTest, TellsAWholeBodyFromACutOneInEveryFraming)
{
    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const Case cases[] = {
        {"chunked, last chunk", chunked + "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n", State::complete, Failure::none,
         "hello world"},
        {"chunked, trailers after the last chunk", chunked + "2\r\nok\r\n0\r\nX-Sum: 1\r\n\r\n", State::complete,
         Failure::none, "ok"},
        {"chunked, LF line ends", ok + "Transfer-Encoding: chunked\n\n2\nok\n0\n\n", State::complete, Failure::none,
         "ok"},
        {"chunked, cut after a whole chunk", chunked + "5\r\nhello\r\n", State::failed, Failure::cut, "hello"},
        {"chunked, cut inside a chunk", chunked + "5\r\nhel", State::failed, Failure::cut, "hel"},
        {"chunked, cut after the last chunk's size", chunked + "2\r\nok\r\n0\r\n", State::failed, Failure::cut, "ok"},
        {"chunked wins over a length", ok + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n",
         State::failed, Failure::cut, "ok"},
        {"chunk longer than its size", chunked + "2\r\nokay\r\n0\r\n\r\n", State::failed, Failure::malformed, "ok"},
        {"chunk size not hex", chunked + "zz\r\n", State::failed, Failure::malformed, ""},
        {"chunk size overflows", chunked + "fffffffffffffffffff\r\n", State::failed, Failure::malformed, ""},
        {"length, all bytes", ok + "Content-Length: 5\r\n\r\nhello", State::complete, Failure::none, "hello"},
        {"length, bytes past it ignored", ok + "Content-Length: 2\r\n\r\nhello", State::complete, Failure::none, "he"},
        {"length, cut short", ok + "Content-Length: 9\r\n\r\nhello", State::failed, Failure::cut, "hello"},
        {"length zero", ok + "Content-Length: 0\r\n\r\n", State::complete, Failure::none, ""},
        {"length repeated alike", ok + "Content-Length: 2, 2\r\n\r\nok", State::complete, Failure::none, "ok"},
        {"lengths that differ", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nok", State::failed,
         Failure::malformed, ""},
        {"length not a number", ok + "Content-Length: -2\r\n\r\nok", State::failed, Failure::malformed, ""},
        {"to the close", ok + "Content-Type: text/plain\r\n\r\nall of it", State::complete, Failure::none, "all of it"},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok",
         State::complete, Failure::none, "ok"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", State::complete, Failure::none, ""},
        {"answer to a HEAD request", ok + "Content-Length: 9\r\n\r\n", State::complete, Failure::none, "", true},
        {"cut inside the head", ok + "Content-Len", State::failed, Failure::cut, ""},
        {"nothing at all", "", State::failed, Failure::cut, ""},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", State::failed, Failure::malformed, ""},
        {"transfer coding not asked for", ok + "Transfer-Encoding: gzip, chunked\r\n\r\n", State::failed,
         Failure::malformed, ""},
        {"header without a name", ok + ": x\r\n\r\n", State::failed, Failure::malformed, ""},
    };
    for (const Case &c : cases) {
        for (const qsizetype step : {qsizetype(1), qsizetype(3), c.wire.size() + 1}) {
            const Outcome outcome = read(c.wire, step, c.answersHead);
            EXPECT_EQ(outcome.state, c.state) << c.name << ", step " << step;
            EXPECT_EQ(outcome.failure, c.failure) << c.name << ", step " << step;
            EXPECT_EQ(outcome.body, c.body) << c.name << ", step " << step;
        }
    }
}

TEST(HttpResponseParserTest, ReadsTheStatusAndHeadersOfTheFinalAnswer)
{
    HttpResponseParser parser;
    parser.feed("HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
                "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 2\r\nX-Note: one,\r\n two\r\nx-note: three\r\n"
                "Content-Length: 2\r\n\r\n{}");
    EXPECT_TRUE(parser.hasHead());
    EXPECT_EQ(parser.status(), 429);
    EXPECT_EQ(parser.header("retry-after"), QByteArray("2"));
    EXPECT_EQ(parser.header("X-Note"), QByteArray("one, two, three"));
    EXPECT_TRUE(parser.header("Link").isEmpty());
    EXPECT_EQ(parser.state(), State::complete);
    EXPECT_EQ(parser.takeBody(), QByteArray("{}"));
}

TEST(HttpResponseParserTest, AHeadLongerThanItsLimitIsRefused)
{
    HttpResponseParser parser;
    parser.feed("HTTP/1.1 200 OK\r\n");
    const QByteArray header = "X-Pad: " + QByteArray(1000, 'a') + "\r\n";
    for (int i = 0; i < 300 && parser.state() == State::head; ++i)
        parser.feed(header);
    EXPECT_EQ(parser.state(), State::failed);
    EXPECT_EQ(parser.failure(), Failure::malformed);

    HttpResponseParser endless;
    endless.feed("HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(HttpResponseParser::kMaxLineLength + 1, 'a'));
    EXPECT_EQ(endless.state(), State::failed);
}
