#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace Service {

// The board as the API shows it: the last answer any program read, and the outputs' names.
struct BoardView
{
    qint16 com = 0;
    std::optional<qint16> status;  // empty until some program has read an answer
    QDateTime updated;             // invalid while status is empty
    std::array<QString, 4> names;
    // Each output's MaxOn, and how long until the off morvaned has pending for it (a
    // pulse's end or the limit); none when there is none.
    std::array<std::optional<int>, 4> maxOnMs;
    std::array<std::optional<qint64>, 4> offInMs;
};

// How a switching through the service ended.
struct SwitchReply
{
    enum Outcome {
        Answered,       // every output asked for was answered
        NoAnswer,       // 504
        NotOpened,      // 503: nothing was sent
        LineFailed,     // 502: the write failed or the line went away
        NoStatusValue,  // 502: a reply that holds no status value
        Busy,           // 503: the service did not get to it in time, or is stopping
    };
    Outcome outcome = Answered;
    // The failure in morvane-ctl's words; empty when answered.
    QString error;
    // The outputs switched before the failure, in the order sent, and the one that failed.
    QList<int> done;
    int failed = 0;
    BoardView board;
};

// What the request handling asks of the boards. Called from the HTTP server's threads,
// so an implementation is safe to call from any thread.
class Backend
{
public:
    virtual ~Backend() = default;
    // The Com numbers the service serves, ascending.
    virtual QList<qint16> boards() const = 0;
    // Nothing is sent: the record and the names.
    virtual BoardView board(qint16 com) = 0;
    // outputs (1 to 4) in ascending order, each with on or off, in one hold of the line.
    virtual SwitchReply switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs) = 0;
    // Output on now, off after ms; a pulse already running on it is extended.
    virtual void pulse(qint16 com, int output, int ms) = 0;
};

struct Request
{
    QByteArray method;
    QByteArray path;  // without the query
    // Names as they came; looked up without regard to case.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The service listens on a loopback address and the peer is on it too: no token asked.
    bool local = false;
};

struct Response
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // Extra headers (Allow on a 405, WWW-Authenticate on a 401).
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // GET /api/v1/events: the transport keeps the answer open and streams the changes.
    bool events = false;
};

// The request handling of morvaned, apart from the transport that carries it: a method,
// path, headers and body in, a status, headers and body out. The unit tests and the fuzz
// target drive it as the HTTP server does.
class Api
{
public:
    // token: what a request from off the loopback must carry as "Bearer <token>".
    // page: the web page served at "/".
    Api(Backend &backend, QByteArray token, QByteArray page);

    Response handle(const Request &request) const;

    // A board's JSON, as GET answers it and the events carry it.
    static QByteArray boardJson(const BoardView &board);

    // The longest pulse, as morvane-ctl's.
    static constexpr int longestPulseMs = 86400 * 1000;
    // The most outputs and bytes of a body that is read at all.
    static constexpr int bodyLimit = 4096;

    // The page's content security policy: its own inline script and style blocks, by
    // their hashes, and nothing else inline, so that text a name or a reply puts into the
    // page can never run.
    static QByteArray pagePolicy(const QByteArray &page);

private:
    Response route(const Request &request) const;
    Response boardRoute(const Request &request, qint16 com, const QList<QByteArray> &rest) const;
    Response switchOne(qint16 com, int output, const QByteArray &body) const;
    Response switchMany(qint16 com, const QByteArray &body) const;
    Response startPulse(qint16 com, int output, const QByteArray &body) const;
    bool authorised(const Request &request) const;

    Backend &m_backend;
    QByteArray m_token;
    QByteArray m_page;
    QByteArray m_pagePolicy;
};

// a and b equal, in a time that depends on their lengths alone.
bool sameSecret(const QByteArray &a, const QByteArray &b);

} // namespace Service
