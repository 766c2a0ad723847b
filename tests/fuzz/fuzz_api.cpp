// morvaned's request handling, Service::Api::handle, on any method, path, headers and
// body, from the loopback or off it, with the properties the transport and the boards
// rely on.
//
// The input: a first byte (bit 0: from the loopback; bits 1-3: the method), the path up
// to a line end, header lines "name: value" up to an empty line, then the body.

#include "fuzzcheck.h"

#include "service/api.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QByteArray token = QByteArrayLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Every call written down, checked against what the request was allowed to ask.
class Boards final : public Service::Backend
{
public:
    int switchings = 0;
    int pulses = 0;
    bool sorted = true;
    bool inRange = true;

    QList<qint16> boards() const override { return {1, 3}; }
    Service::BoardView board(qint16 com) override
    {
        Service::BoardView view;
        view.com = com;
        view.status = qint16(-3);
        view.updated = QDateTime::currentDateTimeUtc();
        view.names = {QStringLiteral("\"\\\x01"), QString(), QStringLiteral("è"), QString()};
        return view;
    }
    Service::SwitchReply switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs) override
    {
        ++switchings;
        inRange = inRange && (com == 1 || com == 3) && !outputs.isEmpty() && outputs.size() <= 4;
        for (qsizetype i = 0; i < outputs.size(); ++i) {
            inRange = inRange && outputs.at(i).first >= 1 && outputs.at(i).first <= 4;
            if (i > 0)
                sorted = sorted && outputs.at(i - 1).first < outputs.at(i).first;
        }
        Service::SwitchReply reply;
        reply.outcome = Service::SwitchReply::Outcome(outputs.size() % 3);
        reply.error = QStringLiteral("Com1 (/dev/x): \"errore\"\n");
        reply.done = {1};
        reply.failed = 2;
        reply.board = board(com);
        return reply;
    }
    void pulse(qint16 com, int output, int ms) override
    {
        ++pulses;
        inRange = inRange && (com == 1 || com == 3) && output >= 1 && output <= 4 && ms >= 1
                  && ms <= Service::Api::longestPulseMs;
    }
};

const QByteArray methods[] = {"GET", "PUT", "POST", "DELETE", "PATCH", "OPTIONS", "HEAD", "PUT"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    Service::Request request;
    request.local = data[0] & 1;
    request.method = methods[(data[0] >> 1) & 7];
    qsizetype at = input.indexOf('\n');
    request.path = input.left(at < 0 ? input.size() : at);
    bool authorised = false;
    while (at >= 0) {
        const qsizetype end = input.indexOf('\n', at + 1);
        const QByteArray line = input.mid(at + 1, end < 0 ? -1 : end - at - 1);
        at = end;
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(':');
        request.headers.emplace_back(line.left(colon), colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed());
        // The scheme, spaces and the token, as HTTP has the credentials.
        static const QRegularExpression credentials(QStringLiteral("^bearer +") + QString::fromLatin1(token) + u'$',
                                                    QRegularExpression::CaseInsensitiveOption);
        if (colon >= 0 && line.left(colon).compare("authorization", Qt::CaseInsensitive) == 0
            && credentials.match(QString::fromLatin1(line.mid(colon + 1).trimmed())).hasMatch())
            authorised = true;
    }
    request.body = at < 0 ? QByteArray() : input.mid(at + 1);

    Boards boards;
    const Service::Api api(boards, token, "<!DOCTYPE html>");
    const Service::Response response = api.handle(request);
    const QString shown = QString::fromLatin1(input);

    static const int known[] = {200, 202, 400, 401, 403, 404, 405, 502, 503, 504};
    FUZZ_REQUIRE(std::find(std::begin(known), std::end(known), response.status) != std::end(known), shown);
    FUZZ_REQUIRE(boards.sorted && boards.inRange, shown);
    FUZZ_REQUIRE(boards.switchings + boards.pulses <= 1, shown);
    // Off the loopback, nothing is switched or told without the token.
    if (!request.local && !authorised && request.path.startsWith("/api/"))
        FUZZ_REQUIRE(response.status == 401 && boards.switchings + boards.pulses == 0, shown);
    // On it, nothing for a page of another site, which carries its own Origin.
    if (request.local && response.status == 403)
        FUZZ_REQUIRE(boards.switchings + boards.pulses == 0, shown);
    // Only what changes the board changes it.
    if (request.method == "GET")
        FUZZ_REQUIRE(boards.switchings + boards.pulses == 0, shown);
    if (boards.pulses)
        FUZZ_REQUIRE(response.status == 202, shown);
    // Every answer of the API is JSON, but the event stream's, which the transport sends.
    if (request.path != "/" && !response.events) {
        QJsonParseError error;
        QJsonDocument::fromJson(response.body, &error);
        FUZZ_REQUIRE(error.error == QJsonParseError::NoError, shown);
    }
    return 0;
}
