/*
 * Answers the HTTP requests for the web page and the boards, apart from any transport. handle()
 * passes a request to route(), which serves the page, checks the caller through authorised() and
 * splits the path. boardRoute() then settles resource and method, and switchOne(), switchMany() or
 * startPulse() checks the body before the backend is asked to switch anything. An Api object holds
 * nothing that a request changes, so what threads share is left to the backend.
 */
#include "service/api.h"

#include "ctl/console.h"
#include "ctl/ctlargs.h"
#include "device/channel.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace Service {

namespace {

const QByteArray jsonType = QByteArrayLiteral("application/json; charset=utf-8");

Response json(int status, const QByteArray &body)
{
    Response r;
    r.status = status;
    r.contentType = jsonType;
    r.body = body;
    return r;
}

QByteArray errorBody(const QString &text)
{
    return QStringLiteral("{\"error\":%1}").arg(Console::jsonString(text)).toUtf8();
}

Response failure(int status, const QString &text)
{
    return json(status, errorBody(text));
}

Response notAllowed(const QByteArray &allowed)
{
    Response r = failure(405, QStringLiteral("metodo non ammesso su questa risorsa"));
    r.headers.emplace_back(QByteArrayLiteral("Allow"), allowed);
    return r;
}

Response notFound()
{
    return failure(404, QStringLiteral("risorsa inesistente"));
}

Response badBody(const QString &what)
{
    return failure(400, QStringLiteral("corpo della richiesta non valido: %1").arg(what));
}

// Bare decimal digits, as morvane-ctl takes its numbers: no sign, blank or leading "+".
std::optional<int> digits(const QByteArray &text, int most)
{
    // The length bound comes before the sum, so the value cannot overflow: with most at 6 the
    // largest is 999999. Leading zeros pass, so 007 reads as 7.
    if (text.isEmpty() || text.size() > most)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

QByteArray header(const Request &request, const QByteArray &name)
{
    for (const auto &[key, value] : request.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

// A Host header that names the loopback: a page of another site that a name of its own
// leads to 127.0.0.1 (DNS rebinding) carries its own name, and is refused.
bool loopbackHost(const QByteArray &host)
{
    // Anchored at both ends, so localhost.example does not pass for localhost; the port is
    // optional. Host names have no case, hence the lowering before the match.
    static const QRegularExpression form(QStringLiteral(
        "^(localhost|127(\\.[0-9]{1,3}){3}|\\[::1\\])(:[0-9]{1,5})?$"));
    return form.match(QString::fromLatin1(host).toLower()).hasMatch();
}

// The body as a JSON object, or why not.
std::optional<QJsonObject> object(const QByteArray &body, QString &why)
{
    // Tested before parsing, so an oversized body costs no parse; exactly 4096 bytes still pass.
    if (body.size() > Api::bodyLimit) {
        why = QStringLiteral("troppo lungo");
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        why = QStringLiteral("serve un oggetto JSON");
        return std::nullopt;
    }
    return doc.object();
}

QString quotedKey(const QString &key)
{
    return Console::jsonString(Error::excerpt(key));
}

} // namespace

bool sameSecret(const QByteArray &a, const QByteArray &b)
{
    // Differences are gathered in diff with no early way out, and unequal lengths set it from the
    // start. The loop runs over a, and the index into b wraps to stay inside a shorter b: with a
    // of 4 bytes and b of 3, the last byte of a meets the first of b. An empty b is compared as
    // zeros, which avoids a modulo by zero.
    unsigned diff = unsigned(a.size() != b.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= unsigned(uchar(a.at(i)) ^ uchar(b.isEmpty() ? 0 : b.at(i % b.size())));
    return diff == 0;
}

// The policy is computed from m_page, since page has been moved from by then. This needs m_page
// declared before m_pagePolicy, as members are initialised in the order of declaration.
Api::Api(Backend &backend, QByteArray token, QByteArray page)
    : m_backend(backend), m_token(std::move(token)), m_page(std::move(page)), m_pagePolicy(pagePolicy(m_page))
{
}

QByteArray Api::pagePolicy(const QByteArray &page)
{
    // One source per inline block: a SHA-256 over the exact bytes between the tags, white space
    // included, as browsers compute it. The search wants a bare tag, so a block opened with
    // attributes gets no hash from it.
    const auto hashes = [&page](const QByteArray &tag) {
        QByteArray sources;
        const QByteArray open = '<' + tag + '>';
        const QByteArray close = "</" + tag + '>';
        for (qsizetype from = page.indexOf(open); from >= 0; from = page.indexOf(open, from)) {
            from += open.size();
            const qsizetype to = page.indexOf(close, from);
            if (to < 0)
                break;
            const QByteArray digest = QCryptographicHash::hash(page.mid(from, to - from), QCryptographicHash::Sha256);
            sources += " 'sha256-" + digest.toBase64() + '\'';
            // Going on from behind the closing tag keeps an opening tag quoted inside a block from
            // counting as a new one.
            from = to + close.size();
        }
        return sources.isEmpty() ? QByteArrayLiteral(" 'none'") : sources;
    };
    return "default-src 'none'; script-src" + hashes("script") + "; style-src" + hashes("style")
        + "; connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

QByteArray Api::boardJson(const BoardView &board)
{
    // Without a status there are no lamps, and each output then reads null, so that unknown is not
    // shown as off.
    const auto lamps = board.status ? std::optional(Channel::lampStates(*board.status)) : std::nullopt;
    QString text = QStringLiteral("{\"com\":%1,\"status\":%2,\"outputs\":[")
                       .arg(board.com)
                       .arg(board.status ? QString::number(*board.status) : QStringLiteral("null"));
    for (int i = 0; i < Channel::count; ++i) {
        const QString on = lamps ? ((*lamps)[size_t(i)] ? QStringLiteral("true") : QStringLiteral("false"))
                                 : QStringLiteral("null");
        // The limit and the pending off only where there are any: without them the object
        // reads as it always has.
        QString limits;
        if (const auto max = board.maxOnMs[size_t(i)])
            limits += QStringLiteral(",\"maxOnMs\":%1").arg(*max);
        if (const auto left = board.offInMs[size_t(i)])
            limits += QStringLiteral(",\"offInMs\":%1").arg(*left);
        // The name and the limits go in through one arg() call, which does not look for markers in
        // what it has just inserted: a name such as 50%5 stays whole, where chained calls would
        // replace its %5.
        text += QStringLiteral("%1{\"output\":%2,\"on\":%3,\"name\":%4%5}")
                    .arg(i ? QStringLiteral(",") : QString())
                    .arg(i + 1)
                    .arg(on, Console::jsonString(board.names[size_t(i)]), limits);
    }
    const QString updated = board.status && board.updated.isValid()
                                ? Console::jsonString(board.updated.toUTC().toString(Qt::ISODateWithMs))
                                : QStringLiteral("null");
    text += QStringLiteral("],\"updated\":%1}").arg(updated);
    return text.toUtf8();
}

bool Api::authorised(const Request &request) const
{
    if (request.local) {
        // No token on the loopback, so what a browser may send there is narrowed instead:
        // the page's own origin only, under a loopback name.
        if (!loopbackHost(header(request, QByteArrayLiteral("Host"))))
            return false;
        const QByteArray origin = header(request, QByteArrayLiteral("Origin"));
        return origin.isEmpty()
               || origin.compare("http://" + header(request, QByteArrayLiteral("Host")), Qt::CaseInsensitive) == 0;
    }
    // The credentials as HTTP has them: the scheme, one or more spaces, and the token with
    // nothing else; other white space (a tab, a vertical tab) is no separator.
    const QByteArray given = header(request, QByteArrayLiteral("Authorization"));
    static const QByteArray scheme = QByteArrayLiteral("bearer");
    // With no token configured, a request from off the loopback is refused, not let through. The
    // size test must come before at(), which needs a character behind the scheme.
    if (m_token.isEmpty() || given.size() <= scheme.size() || given.left(scheme.size()).toLower() != scheme
        || given.at(scheme.size()) != ' ')
        return false;
    qsizetype at = scheme.size();
    while (at < given.size() && given.at(at) == ' ')
        ++at;
    return sameSecret(given.mid(at), m_token);
}

Response Api::handle(const Request &request) const
{
    Response r = route(request);
    // Nothing the service answers is to be kept by a cache or framed by another page.
    r.headers.emplace_back(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
    r.headers.emplace_back(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    r.headers.emplace_back(QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY"));
    return r;
}

// The order of the checks matters. The page is served before authorised() is asked, so a browser
// can load it without a token; a path under /api/ is looked at further only once the caller has
// passed, so the answer to an unauthorised one does not show which boards exist.
Response Api::route(const Request &request) const
{
    const QByteArray &path = request.path;
    const bool get = request.method == "GET";
    if (path == "/") {
        if (!get)
            return notAllowed(QByteArrayLiteral("GET"));
        Response r;
        r.contentType = QByteArrayLiteral("text/html; charset=utf-8");
        r.body = m_page;
        r.headers.emplace_back(QByteArrayLiteral("Content-Security-Policy"), m_pagePolicy);
        return r;
    }
    if (!path.startsWith("/api/"))
        return notFound();
    if (!authorised(request)) {
        if (request.local)
            return failure(403, QStringLiteral("richiesta da un'altra origine rifiutata"));
        Response r = failure(401, QStringLiteral("token di accesso mancante o non valido"));
        r.headers.emplace_back(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer"));
        return r;
    }
    if (path == "/api/v1/events") {
        if (!get)
            return notAllowed(QByteArrayLiteral("GET"));
        Response r;
        // The bare type, which is UTF-8 by definition: cpp-httplib compresses any other
        // text/ type for a browser that accepts it (every browser does), and its
        // compressor holds the events back until the stream ends.
        r.contentType = QByteArrayLiteral("text/event-stream");
        r.events = true;
        return r;
    }
    if (path == "/api/v1/boards") {
        if (!get)
            return notAllowed(QByteArrayLiteral("GET"));
        QByteArray body = "[";
        const QList<qint16> coms = m_backend.boards();
        for (qsizetype i = 0; i < coms.size(); ++i)
            body += (i ? "," : "") + boardJson(m_backend.board(coms.at(i)));
        return json(200, body + "]");
    }
    static const QByteArray boards = QByteArrayLiteral("/api/v1/boards/");
    if (!path.startsWith(boards))
        return notFound();
    // For /api/v1/boards/3/outputs/2/pulse the parts are 3, outputs, 2 and pulse, and boardRoute()
    // gets the last three. split() gives at least one part, so first() holds even when nothing
    // follows the slash; digits() then refuses the empty text.
    const QList<QByteArray> parts = path.mid(boards.size()).split('/');
    const auto com = digits(parts.first(), 6);
    // The range is tested before the cast, since 40000 would wrap to -25536 as a qint16.
    if (!com || *com > std::numeric_limits<qint16>::max() || !m_backend.boards().contains(qint16(*com)))
        return failure(404, QStringLiteral("Com%1 non è servita da morvaned")
                                .arg(Error::excerpt(QString::fromUtf8(parts.first()))));
    return boardRoute(request, qint16(*com), parts.mid(1));
}

// The number of parts in rest picks the resource: none is the board, one its outputs together, two
// a single output, three that output's pulse. A slash right after the Com number leaves one empty
// part, which gets a 404.
Response Api::boardRoute(const Request &request, qint16 com, const QList<QByteArray> &rest) const
{
    const QByteArray &method = request.method;
    if (rest.isEmpty()) {
        if (method != "GET")
            return notAllowed(QByteArrayLiteral("GET"));
        return json(200, boardJson(m_backend.board(com)));
    }
    if (rest.first() != "outputs" || rest.size() > 3)
        return notFound();
    if (rest.size() == 1) {
        if (method != "PUT")
            return notAllowed(QByteArrayLiteral("PUT"));
        return switchMany(com, request.body);
    }
    const bool pulse = rest.size() == 3;
    if (pulse && rest.at(2) != "pulse")
        return notFound();
    // The method is settled before the output number is read, so a GET here gets 405 whatever that
    // number is.
    if (method != (pulse ? "POST" : "PUT"))
        return notAllowed(pulse ? QByteArrayLiteral("POST") : QByteArrayLiteral("PUT"));
    const auto output = digits(rest.at(1), 6);
    if (!output || *output < Ctl::firstChannel || *output > Ctl::lastChannel)
        return failure(400, Ctl::channelRefusal(QString::fromUtf8(rest.at(1))));
    return pulse ? startPulse(com, *output, request.body) : switchOne(com, *output, request.body);
}

namespace {

// The last two outcomes leave the switch for the 502 at the end.
int statusOf(SwitchReply::Outcome outcome)
{
    switch (outcome) {
    case SwitchReply::Answered:
        return 200;
    case SwitchReply::NoAnswer:
        return 504;
    case SwitchReply::NotOpened:
    case SwitchReply::Busy:
        return 503;
    case SwitchReply::LineFailed:
    case SwitchReply::NoStatusValue:
        break;
    }
    return 502;
}

} // namespace

Response Api::switchOne(qint16 com, int output, const QByteArray &body) const
{
    QString why;
    const auto doc = object(body, why);
    if (!doc)
        return badBody(why);
    // Exactly one key is taken: an object with a second key is refused rather than read in part,
    // and 1 or "true" is no boolean.
    if (doc->size() != 1 || !doc->value(QStringLiteral("on")).isBool())
        return badBody(QStringLiteral("serve {\"on\":true} oppure {\"on\":false}"));
    const SwitchReply reply = m_backend.switchOutputs(com, {{output, doc->value(QStringLiteral("on")).toBool()}});
    if (reply.outcome != SwitchReply::Answered)
        return failure(statusOf(reply.outcome), reply.error);
    return json(200, boardJson(reply.board));
}

// Each key is checked before the backend is called, so one bad output means that none is switched.
Response Api::switchMany(qint16 com, const QByteArray &body) const
{
    QString why;
    const auto doc = object(body, why);
    if (!doc)
        return badBody(why);
    QList<QPair<int, bool>> outputs;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        // At most one digit, so 01 is refused and two keys cannot name the same output.
        const auto output = digits(it.key().toUtf8(), 1);
        if (!output || *output < Ctl::firstChannel || *output > Ctl::lastChannel)
            return failure(400, Ctl::channelRefusal(it.key()));
        if (!it.value().isBool())
            return badBody(QStringLiteral("l'uscita %1 vuole true o false").arg(quotedKey(it.key())));
        outputs.append({*output, it.value().toBool()});
    }
    if (outputs.isEmpty())
        return badBody(QStringLiteral("nessuna uscita indicata"));
    std::sort(outputs.begin(), outputs.end());
    const SwitchReply reply = m_backend.switchOutputs(com, outputs);
    if (reply.outcome == SwitchReply::Answered)
        return json(200, boardJson(reply.board));
    // A failure part of the way can leave earlier outputs switched, so the answer names them:
    // asked for 1, 2 and 3 with 2 failing, it carries done as [1] and failed as 2.
    QString done;
    for (const int o : reply.done)
        done += (done.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(o);
    return json(statusOf(reply.outcome),
                QStringLiteral("{\"error\":%1,\"done\":[%2],\"failed\":%3}")
                    .arg(Console::jsonString(reply.error), done)
                    .arg(reply.failed)
                    .toUtf8());
}

Response Api::startPulse(qint16 com, int output, const QByteArray &body) const
{
    QString why;
    const auto doc = object(body, why);
    if (!doc)
        return badBody(why);
    const QJsonValue seconds = doc->value(QStringLiteral("seconds"));
    if (doc->size() != 1 || !seconds.isDouble())
        return badBody(QStringLiteral("serve {\"seconds\":S}"));
    // Whole milliseconds, as morvane-ctl takes them: at most three decimals.
    const double ms = seconds.toDouble() * 1000;
    // 1.5 gives 1500 and passes; 0.0005 gives 0.5 and is too short; 1.0005 gives 1000.5 and is
    // refused for its half millisecond. The tolerance admits a product that binary fractions put a
    // hair off the whole number, and the upper bound keeps the later cast to int in range.
    if (!(ms >= 1 && ms <= longestPulseMs) || std::abs(ms - std::round(ms)) > 1e-6)
        return failure(400, Ctl::durationRefusal(QString::number(seconds.toDouble(), 'g', 12)));
    // pulse() reports nothing back, so the 202 says that the request was taken, not that the
    // output has switched.
    m_backend.pulse(com, output, int(std::lround(ms)));
    Response r = json(202, QStringLiteral("{\"com\":%1,\"output\":%2,\"seconds\":%3}")
                               .arg(com)
                               .arg(output)
                               .arg(QString::number(seconds.toDouble(), 'g', 12))
                               .toUtf8());
    return r;
}

} // namespace Service
