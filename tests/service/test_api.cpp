/*
 * Hands requests built in memory to Api::handle and checks the status, body and headers that come
 * back, with no server or socket between. Each run makes a new FakeBackend, whose list of calls
 * shows whether a request reached the boards and in what form. Most checks are tables: a _data
 * slot lays out rows and the slot of the same name runs once for each. An expected body is
 * compared whole, or only by its start when the row ends it with an ellipsis.
 */
#include "service/api.h"

#include "fakebackend.h"

#include <QTest>

using Service::Api;
using Service::Request;
using Service::Response;
using Service::SwitchReply;

class TestApi : public QObject
{
    Q_OBJECT

private slots:
    // Every route with every status it answers: what the board is asked and the bytes.
    void routes_data();
    void routes();
    // Each output's MaxOn and pending off, only where there are any.
    void boardLimits();
    // A switching that failed: its status, morvane-ctl's words, and what was done.
    void failures_data();
    void failures();
    // Off the loopback the token is asked of every /api request, before anything else.
    void tokenAsked_data();
    void tokenAsked();
    // On the loopback, a request that a page of another site made is refused (403).
    void loopbackOrigin_data();
    void loopbackOrigin();
    // Equality of two byte strings, where the length counts as much as the content.
    void sameSecret_data();
    void sameSecret();
    // The Content-Security-Policy sent with the page, as it follows from the blocks the page
    // contains.
    void pagePolicy_data();
    void pagePolicy();
};

namespace {

// Given to Api as its token and used to build the Authorization rows, which change, cut or
// lengthen it. Its first and last digits matter there: the rows replace them with different ones.
const QByteArray token = QByteArrayLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Local by default, so the route and failure tables need no token; tokenAsked passes false to have
// it asked.
Request request(const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray(),
                bool local = true)
{
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.local = local;
    // A loopback Host is required even of a local request: without one the answer is 403, and no
    // route would be reached.
    r.headers.emplace_back(QByteArrayLiteral("Host"), QByteArrayLiteral("127.0.0.1:8624"));
    return r;
}

// Compares names with their exact case and returns the first match. A missing header gives an
// empty array, the same as an empty value.
QByteArray headerOf(const Response &r, const QByteArray &name)
{
    for (const auto &[key, value] : r.headers) {
        if (key == name)
            return value;
    }
    return QByteArray();
}

// What FakeBackend's board 1 looks like with no status: each output's on is null, and so is
// updated. The names carry a quote and an accented letter, so escaping and UTF-8 are checked with
// them.
const QByteArray unknownBoard =
    R"j({"com":1,"status":null,"outputs":[{"output":1,"on":null,"name":"Pompa \"A\""},{"output":2,"on":null,"name":""},)j"
    R"j({"output":3,"on":null,"name":"Luce è"},{"output":4,"on":null,"name":""}],"updated":null})j";
// Status 5 is binary 0101: bits 0 and 2 are set, so outputs 1 and 3 are on and 2 and 4 are off.
// The time is the one FakeBackend gives, milliseconds included.
const QByteArray board5 =
    R"j({"com":1,"status":5,"outputs":[{"output":1,"on":true,"name":"Pompa \"A\""},{"output":2,"on":false,"name":""},)j"
    R"j({"output":3,"on":true,"name":"Luce è"},{"output":4,"on":false,"name":""}],"updated":"2026-12-24T23:00:01.250Z"})j";

} // namespace


void TestApi::boardLimits()
{
    // Built by hand and given straight to boardJson, since FakeBackend sets no limits in its
    // views.
    Service::BoardView board;
    board.com = 2;
    // Only bit 1 is set, so output 2 is the one that is on.
    board.status = 2;
    board.updated = QDateTime(QDate(2026, 12, 24), QTime(22, 0), Qt::UTC);
    // The arrays count from 0: index 1 is output 2 and index 3 is output 4. Output 2 gets both
    // keys and output 4 only offInMs, which shows that each key is written by itself.
    board.maxOnMs[1] = 30000;
    board.offInMs[1] = 12500;
    board.offInMs[3] = 400;
    QCOMPARE(Service::Api::boardJson(board),
             QByteArray(R"({"com":2,"status":2,"outputs":[{"output":1,"on":false,"name":""},)"
                        R"({"output":2,"on":true,"name":"","maxOnMs":30000,"offInMs":12500},)"
                        R"({"output":3,"on":false,"name":""},{"output":4,"on":false,"name":"","offInMs":400}],)"
                        R"("updated":"2026-12-24T22:00:00.000Z"})"));
}

void TestApi::routes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");  // the body, or its start ending in "…"
    QTest::addColumn<QStringList>("calls");

    const QStringList none;
    const QByteArray ok1 = "switch 1 2:on";
    // FakeBackend gives its boards the same names and status, so the second entry is the first
    // with its com changed to 3.
    QTest::newRow("boards") << QByteArray("GET") << QByteArray("/api/v1/boards") << QByteArray() << 200
                            << "[" + unknownBoard + "," + QByteArray(unknownBoard).replace("\"com\":1", "\"com\":3") + "]"
                            << none;
    QTest::newRow("board") << QByteArray("GET") << QByteArray("/api/v1/boards/1") << QByteArray() << 200
                           << unknownBoard << none;
    // FakeBackend serves 1 and 3, so 2 is a well-formed number with no board behind it.
    QTest::newRow("board not served") << QByteArray("GET") << QByteArray("/api/v1/boards/2") << QByteArray() << 404
                                      << QByteArray(R"j({"error":"Com2 non è servita da morvaned"})j") << none;
    // A sign is not accepted, though many number parsers would read this as 1. The error repeats
    // the text as it was sent.
    QTest::newRow("board not a number") << QByteArray("GET") << QByteArray("/api/v1/boards/+1") << QByteArray()
                                        << 404 << QByteArray(R"j({"error":"Com+1 non è servita da morvaned"})j") << none;
    // 65537 is 65536 + 1, so cut to 16 bits it would become board 1, which is served. The 404
    // shows that it is not cut.
    QTest::newRow("board past 16 bits") << QByteArray("GET") << QByteArray("/api/v1/boards/65537") << QByteArray()
                                        << 404 << QByteArray("{\"error\":\"Com65537 …") << none;
    // The answer is the state the backend reports, not an echo of the request: FakeBackend stays
    // at 5, so output 2 is still off in the body although it was asked on.
    QTest::newRow("put one") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/2")
                             << QByteArray(R"j({"on":true})j") << 200 << board5 << QStringList{ok1};
    // Blanks around and inside the JSON are accepted, and the board's number is carried through to
    // the call.
    QTest::newRow("put one off") << QByteArray("PUT") << QByteArray("/api/v1/boards/3/outputs/4")
                                 << QByteArray(R"j( {"on" : false} )j") << 200 << QByteArray("{\"com\":3,…")
                                 << QStringList{"switch 3 4:off"};
    // Outputs run from 1 to 4; this row and the next stand just outside each end. The bad value is
    // quoted in the error and the board is not asked.
    QTest::newRow("put output 0") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/0")
                                  << QByteArray(R"j({"on":true})j") << 400
                                  << QByteArray(R"j({"error":"uscita non valida: \"0\" (ammesse da 1 a 4)"})j") << none;
    QTest::newRow("put output 5") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/5")
                                  << QByteArray(R"j({"on":true})j") << 400
                                  << QByteArray(R"j({"error":"uscita non valida: \"5\" (ammesse da 1 a 4)"})j") << none;
    QTest::newRow("put output text") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/x")
                                     << QByteArray(R"j({"on":true})j") << 400
                                     << QByteArray(R"j({"error":"uscita non valida: \"x\" (ammesse da 1 a 4)"})j") << none;
    // Output and body are both good here, so the 404 can come only from the board.
    QTest::newRow("put on board not served") << QByteArray("PUT") << QByteArray("/api/v1/boards/2/outputs/1")
                                             << QByteArray(R"j({"on":true})j") << 404 << QByteArray("{\"error\":…") << none;
    // Two refusals kept apart: wantOn for an object with the wrong content, notJson for a body
    // that is not an object or cannot be parsed.
    const QByteArray wantOn = R"j({"error":"corpo della richiesta non valido: serve {\"on\":true} oppure {\"on\":false}"})j";
    const QByteArray notJson = R"j({"error":"corpo della richiesta non valido: serve un oggetto JSON"})j";
    QTest::newRow("body empty") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1") << QByteArray()
                                << 400 << notJson << none;
    // A number is not converted: 1 does not stand for true, nor does the string in the next row.
    QTest::newRow("body a number") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1")
                                   << QByteArray(R"j({"on":1})j") << 400 << wantOn << none;
    QTest::newRow("body a string") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1")
                                   << QByteArray(R"j({"on":"true"})j") << 400 << wantOn << none;
    // The right key is there with a right value, yet a second key is enough to refuse the body.
    QTest::newRow("body extra key") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1")
                                    << QByteArray(R"j({"on":true,"x":1})j") << 400 << wantOn << none;
    // Valid JSON, but an array, so it gets the same answer as text that does not parse.
    QTest::newRow("body an array") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1")
                                   << QByteArray(R"j([true])j") << 400 << notJson << none;
    QTest::newRow("body cut") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1")
                              << QByteArray(R"j({"on":tr)j") << 400 << notJson << none;
    // 10 bytes, 5000 blanks and the closing brace make 5011. The JSON itself would be valid, so
    // the length alone is the reason for the refusal.
    QTest::newRow("body too long") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1")
                                   << QByteArray(R"j({"on":true)j") + QByteArray(5000, ' ') + "}" << 400
                                   << QByteArray(R"j({"error":"corpo della richiesta non valido: troppo lungo"})j") << none;
    // Sent in ascending order whatever order the body gives them.
    QTest::newRow("put many") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs")
                              << QByteArray(R"j({"4":false,"1":true,"3":true})j") << 200 << board5
                              << QStringList{"switch 1 1:on 3:on 4:off"};
    // An object that names no output is an error, not a switching with nothing to do.
    QTest::newRow("put many none") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs") << QByteArray("{}")
                                   << 400 << QByteArray(R"j({"error":"corpo della richiesta non valido: nessuna uscita indicata"})j")
                                   << none;
    // Output 1 is valid, yet no call is made: one bad key refuses the whole request before
    // anything is switched.
    QTest::newRow("put many output 5") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs")
                                       << QByteArray(R"j({"1":true,"5":true})j") << 400
                                       << QByteArray(R"j({"error":"uscita non valida: \"5\" (ammesse da 1 a 4)"})j") << none;
    // Its value would be 1, but a key with a leading zero is not taken as an output's name.
    QTest::newRow("put many 01") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs")
                                 << QByteArray(R"j({"01":true})j") << 400
                                 << QByteArray(R"j({"error":"uscita non valida: \"01\" (ammesse da 1 a 4)"})j") << none;
    // The error names the output whose value is wrong, unlike the fixed text for a single output.
    QTest::newRow("put many not bool") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs")
                                       << QByteArray(R"j({"2":null})j") << 400
                                       << QByteArray(R"j({"error":"corpo della richiesta non valido: l'uscita \"2\" vuole true o false"})j")
                                       << none;
    // The body speaks in seconds and the backend in milliseconds: 1.5 becomes 1500. The status is
    // 202 rather than 200, and the body repeats what was accepted.
    QTest::newRow("pulse") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/4/pulse")
                           << QByteArray(R"j({"seconds":1.5})j") << 202
                           << QByteArray(R"j({"com":1,"output":4,"seconds":1.5})j") << QStringList{"pulse 1 4 1500"};
    // One millisecond is the smallest step, and it comes back as 0.001 without rounding noise.
    QTest::newRow("pulse a millisecond") << QByteArray("POST") << QByteArray("/api/v1/boards/3/outputs/1/pulse")
                                         << QByteArray(R"j({"seconds":0.001})j") << 202
                                         << QByteArray(R"j({"com":3,"output":1,"seconds":0.001})j")
                                         << QStringList{"pulse 3 1 1"};
    // The longest pulse accepted: 86400 × 1000 = 86400000 ms, which still fits the int that
    // pulse() takes.
    QTest::newRow("pulse a day") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/1/pulse")
                                 << QByteArray(R"j({"seconds":86400})j") << 202 << QByteArray("{\"com\":1,…")
                                 << QStringList{"pulse 1 1 86400000"};
    const QByteArray badLength = "{\"error\":\"durata non valida: …";
    // One millisecond past the limit, so the bound is exact and a day itself is included.
    QTest::newRow("pulse past a day") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/1/pulse")
                                      << QByteArray(R"j({"seconds":86400.001})j") << 400 << badLength << none;
    QTest::newRow("pulse zero") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/1/pulse")
                                << QByteArray(R"j({"seconds":0})j") << 400 << badLength << none;
    QTest::newRow("pulse negative") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/1/pulse")
                                    << QByteArray(R"j({"seconds":-1})j") << 400 << badLength << none;
    // This would be 1.5 ms. A length finer than a millisecond is refused, not rounded.
    QTest::newRow("pulse fourth decimal") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/1/pulse")
                                          << QByteArray(R"j({"seconds":0.0015})j") << 400 << badLength << none;
    // The wrong type gives the message about the body's form, while a number out of range gives
    // the one about the length.
    QTest::newRow("pulse seconds a string") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/1/pulse")
                                            << QByteArray(R"j({"seconds":"1"})j") << 400
                                            << QByteArray(R"j({"error":"corpo della richiesta non valido: serve {\"seconds\":S}"})j")
                                            << none;
    QTest::newRow("pulse output 5") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/5/pulse")
                                    << QByteArray(R"j({"seconds":1})j") << 400
                                    << QByteArray(R"j({"error":"uscita non valida: \"5\" (ammesse da 1 a 4)"})j") << none;
    // For paths that exist but not with this method. routes() also asks these answers for an Allow
    // header.
    const QByteArray notAllowed = R"j({"error":"metodo non ammesso su questa risorsa"})j";
    QTest::newRow("post boards") << QByteArray("POST") << QByteArray("/api/v1/boards") << QByteArray() << 405
                                 << notAllowed << none;
    QTest::newRow("delete board") << QByteArray("DELETE") << QByteArray("/api/v1/boards/1") << QByteArray() << 405
                                  << notAllowed << none;
    QTest::newRow("get output") << QByteArray("GET") << QByteArray("/api/v1/boards/1/outputs/1") << QByteArray()
                                << 405 << notAllowed << none;
    QTest::newRow("post output") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/1")
                                 << QByteArray(R"j({"on":true})j") << 405 << notAllowed << none;
    QTest::newRow("get outputs") << QByteArray("GET") << QByteArray("/api/v1/boards/1/outputs") << QByteArray()
                                 << 405 << notAllowed << none;
    QTest::newRow("put pulse") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1/pulse")
                               << QByteArray(R"j({"seconds":1})j") << 405 << notAllowed << none;
    QTest::newRow("post events") << QByteArray("POST") << QByteArray("/api/v1/events") << QByteArray() << 405
                                 << notAllowed << none;
    // For paths that match no route, whatever the method; the rows differ from a real route by a
    // version, a slash or one part more.
    const QByteArray missing = R"j({"error":"risorsa inesistente"})j";
    QTest::newRow("unknown api") << QByteArray("GET") << QByteArray("/api/v2/boards") << QByteArray() << 404
                                 << missing << none;
    // The slash is not dropped, so this is not the same resource as the board's own path.
    QTest::newRow("trailing slash") << QByteArray("GET") << QByteArray("/api/v1/boards/1/") << QByteArray() << 404
                                    << missing << none;
    QTest::newRow("past pulse") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/1/pulse/x")
                                << QByteArray() << 404 << missing << none;
    QTest::newRow("other file") << QByteArray("GET") << QByteArray("/index.js") << QByteArray() << 404 << missing
                                << none;
    QTest::newRow("page") << QByteArray("GET") << QByteArray("/") << QByteArray() << 200
                          << QByteArray("<!DOCTYPE html><p>page</p>") << none;
    // The page's path follows the same rule as the API: a known path with a wrong method gives
    // 405, not 404.
    QTest::newRow("page put") << QByteArray("PUT") << QByteArray("/") << QByteArray() << 405 << notAllowed << none;
}

void TestApi::routes()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, calls);

    FakeBackend backend;
    backend.status = 5;
    // A path without outputs sees the board with no status, to match unknownBoard; the others see
    // status 5, to match board5.
    if (!path.contains("outputs"))
        backend.status.reset();
    Api api(backend, token, "<!DOCTYPE html><p>page</p>");
    const Response r = api.handle(request(method, path, body));
    QCOMPARE(r.status, status);
    // The ellipsis takes three bytes in UTF-8 and sizeof adds the terminator, hence the - 1. A row
    // ending in it is cut by those three bytes, and what is left must start the body.
    if (answer.endsWith("…"))
        QVERIFY2(r.body.startsWith(answer.chopped(int(sizeof("…") - 1))), r.body.constData());
    else
        QCOMPARE(r.body, answer);
    // Compared on refused requests too, where the empty list shows that the board was left alone.
    QCOMPARE(backend.calls, calls);
    if (status == 405)
        QVERIFY(!headerOf(r, "Allow").isEmpty());
    // Asked of errors as well as successes, so neither may be kept by a cache.
    QCOMPARE(headerOf(r, "Cache-Control"), QByteArray("no-store"));
    // Errors on the page's path are JSON like the rest; only the page itself is HTML.
    if (path == "/" && status == 200)
        QCOMPARE(r.contentType, QByteArray("text/html; charset=utf-8"));
    else
        QCOMPARE(r.contentType, QByteArray("application/json; charset=utf-8"));
}

void TestApi::failures_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    // The outcome travels as an int, a type the table already knows, and failures() turns it back
    // into the enum.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QList<int>>("done");
    QTest::addColumn<int>("failed");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");

    // The reply says failed = 2, but the expected body has neither done nor failed: for a single
    // output the error says enough.
    QTest::newRow("no answer") << QByteArray("/api/v1/boards/1/outputs/2") << QByteArray(R"j({"on":true})j")
                               << int(SwitchReply::NoAnswer) << QList<int>{} << 2 << 504
                               << QByteArray(R"j({"error":"Com1 (/dev/pts/3): Nessuna risposta dal BX24 o dal modulo Bluetooth"})j");
    // The same words as the row above with 503 instead of 504, so the status comes from the
    // outcome and not from the text.
    QTest::newRow("not opened") << QByteArray("/api/v1/boards/1/outputs/2") << QByteArray(R"j({"on":true})j")
                                << int(SwitchReply::NotOpened) << QList<int>{} << 2 << 503
                                << QByteArray(R"j({"error":"Com1 (/dev/pts/3): Nessuna risposta dal BX24 o dal modulo Bluetooth"})j");
    // Only the start of the body is compared here; the status is what tells this outcome from the
    // others.
    QTest::newRow("line failed") << QByteArray("/api/v1/boards/1/outputs/2") << QByteArray(R"j({"on":true})j")
                                 << int(SwitchReply::LineFailed) << QList<int>{} << 2 << 502 << QByteArray("{\"error\":…");
    QTest::newRow("no status value") << QByteArray("/api/v1/boards/1/outputs/2") << QByteArray(R"j({"on":true})j")
                                     << int(SwitchReply::NoStatusValue) << QList<int>{} << 2 << 502
                                     << QByteArray("{\"error\":…");
    QTest::newRow("busy") << QByteArray("/api/v1/boards/1/outputs/2") << QByteArray(R"j({"on":true})j")
                          << int(SwitchReply::Busy) << QList<int>{} << 2 << 503 << QByteArray("{\"error\":…");
    // Outputs 1 and 2 were switched and 3 failed. Output 4 is in neither field, from which a
    // client can tell that it was not tried.
    QTest::newRow("many, third fails") << QByteArray("/api/v1/boards/1/outputs")
                                       << QByteArray(R"j({"1":true,"2":true,"3":false,"4":true})j")
                                       << int(SwitchReply::NoAnswer) << QList<int>{1, 2} << 3 << 504
                                       << QByteArray(R"j({"error":"Com1 (/dev/pts/3): Nessuna risposta dal BX24 o dal modulo Bluetooth","done":[1,2],"failed":3})j");
    // With nothing done the list is still written, as an empty array, so a client finds both keys
    // in either case.
    QTest::newRow("many, first not opened") << QByteArray("/api/v1/boards/1/outputs")
                                            << QByteArray(R"j({"1":true,"2":true})j") << int(SwitchReply::NotOpened)
                                            << QList<int>{} << 1 << 503
                                            << QByteArray(R"j({"error":"Com1 (/dev/pts/3): Nessuna risposta dal BX24 o dal modulo Bluetooth","done":[],"failed":1})j");
}

void TestApi::failures()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, outcome);
    QFETCH(QList<int>, done);
    QFETCH(int, failed);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);

    FakeBackend backend;
    backend.reply.outcome = SwitchReply::Outcome(outcome);
    // The backend's text is expected back unchanged as the error, device name included.
    backend.reply.error = QStringLiteral("Com1 (/dev/pts/3): Nessuna risposta dal BX24 o dal modulo Bluetooth");
    backend.reply.done = done;
    backend.reply.failed = failed;
    Api api(backend, token, QByteArray());
    const Response r = api.handle(request("PUT", path, body));
    QCOMPARE(r.status, status);
    if (answer.endsWith("…"))
        QVERIFY2(r.body.startsWith(answer.chopped(int(sizeof("…") - 1))), r.body.constData());
    else
        QCOMPARE(r.body, answer);
    // One call even when several outputs are asked or the switching fails: the outputs go together
    // and there is no second try.
    QCOMPARE(backend.calls.size(), 1);
}

void TestApi::tokenAsked_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("authorization");  // "-" for none
    QTest::addColumn<int>("status");

    const QByteArray put = "PUT";
    const QByteArray one = "/api/v1/boards/1/outputs/1";
    // Both this row and the next pass, so the scheme's case does not matter.
    QTest::newRow("right token") << put << one << "Bearer " + token << 200;
    QTest::newRow("scheme in capitals") << put << one << "BEARER " + token << 200;
    QTest::newRow("no header") << put << one << QByteArray("-") << 401;
    // A header that is present with no value, as opposed to the row above, which sends none.
    QTest::newRow("empty") << put << one << QByteArray() << 401;
    QTest::newRow("scheme alone") << put << one << QByteArray("Bearer ") << 401;
    QTest::newRow("basic") << put << one << "Basic " + token << 401;
    // The length stays right and a single digit differs, at the end here and at the start in the
    // next row. Neither end may be left out of the comparison.
    QTest::newRow("last digit") << put << one << "Bearer " + token.chopped(1) + "0" << 401;
    QTest::newRow("first digit") << put << one << "Bearer 1" + token.mid(1) << 401;
    // The first 32 digits are right, so a correct beginning is not enough; the next two rows have
    // the whole token with more after it.
    QTest::newRow("short") << put << one << "Bearer " + token.left(32) << 401;
    QTest::newRow("long") << put << one << "Bearer " + token + "0" << 401;
    QTest::newRow("twice") << put << one << "Bearer " + token + token << 401;
    // Several spaces after the scheme are accepted, but the tab and vertical tab rows below show
    // that other blanks are not.
    QTest::newRow("spaces between") << put << one << "Bearer   " + token << 200;
    QTest::newRow("a tab between") << put << one << "Bearer\t" + token << 401;
    QTest::newRow("vertical tabs before the token") << put << one << "Bearer \v\v" + token << 401;
    QTest::newRow("no space") << put << one << "Bearer" + token << 401;
    // Asked before the board or the method is looked at: nothing is told without it.
    QTest::newRow("board not served") << QByteArray("GET") << QByteArray("/api/v1/boards/2") << QByteArray("-") << 401;
    // 401 and not 405: without the token a caller does not learn which methods a path takes.
    QTest::newRow("wrong method") << QByteArray("DELETE") << QByteArray("/api/v1/boards/1") << QByteArray("-") << 401;
    QTest::newRow("get boards") << QByteArray("GET") << QByteArray("/api/v1/boards") << QByteArray("-") << 401;
    QTest::newRow("events") << QByteArray("GET") << QByteArray("/api/v1/events") << QByteArray("-") << 401;
    QTest::newRow("pulse") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/1/pulse")
                           << QByteArray("-") << 401;
    // The page holds no secret; it asks for the token itself.
    QTest::newRow("page") << QByteArray("GET") << QByteArray("/") << QByteArray("-") << 200;
}

void TestApi::tokenAsked()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);

    FakeBackend backend;
    Api api(backend, token, "<!DOCTYPE html>");
    // The body suits the method, so a row that passes the token is not stopped by its body. The
    // last argument makes the request come from off the loopback.
    Request r = request(method, path, method == "POST" ? QByteArray(R"j({"seconds":1})j") : QByteArray(R"j({"on":true})j"),
                        false);
    // The name is in small letters on purpose: header names are matched without regard to case.
    if (authorization != "-")
        r.headers.emplace_back(QByteArrayLiteral("authorization"), authorization);
    const Response answer = api.handle(r);
    QCOMPARE(answer.status, status);
    if (status == 401) {
        QCOMPARE(answer.body, QByteArray(R"j({"error":"token di accesso mancante o non valido"})j"));
        QCOMPARE(headerOf(answer, "WWW-Authenticate"), QByteArray("Bearer"));
        // A refused request must not have touched the boards, not only have been answered with an
        // error.
        QVERIFY(backend.calls.isEmpty());
    }
}

void TestApi::loopbackOrigin_data()
{
    QTest::addColumn<QByteArray>("host");    // "-" for none
    QTest::addColumn<QByteArray>("origin");  // "-" for none
    QTest::addColumn<int>("status");

    // No Origin header, as command-line clients send it, is accepted as long as the Host is a
    // loopback one.
    QTest::newRow("curl") << QByteArray("127.0.0.1:8624") << QByteArray("-") << 200;
    QTest::newRow("localhost") << QByteArray("localhost:8624") << QByteArray("-") << 200;
    QTest::newRow("ipv6") << QByteArray("[::1]:8624") << QByteArray("-") << 200;
    // The whole 127 block counts as loopback, and a Host without a port is accepted.
    QTest::newRow("127.1.2.3") << QByteArray("127.1.2.3") << QByteArray("-") << 200;
    QTest::newRow("own page") << QByteArray("127.0.0.1:8624") << QByteArray("http://127.0.0.1:8624") << 200;
    // Host and Origin name the same place in different case, and that is enough for them to match.
    QTest::newRow("own page, localhost") << QByteArray("LocalHost:8624") << QByteArray("http://localhost:8624") << 200;
    QTest::newRow("another site") << QByteArray("127.0.0.1:8624") << QByteArray("http://example.org") << 403;
    // The port is part of an origin, so another server on the same machine is another site.
    QTest::newRow("another port") << QByteArray("127.0.0.1:8624") << QByteArray("http://127.0.0.1:8000") << 403;
    // Browsers send the word null when a page has no origin to tell, such as one in a sandboxed
    // frame. It is not the same as having no header.
    QTest::newRow("null origin") << QByteArray("127.0.0.1:8624") << QByteArray("null") << 403;
    // A foreign name can be made to resolve to the loopback, and the connection then looks local.
    // The Host header still carries that name, and the refusal rests on it.
    QTest::newRow("rebound name") << QByteArray("evil.example:8624") << QByteArray("-") << 403;
    // Starts like a loopback address but is a name, so comparing only the beginning would let it
    // in.
    QTest::newRow("name after loopback") << QByteArray("127.0.0.1.evil.example") << QByteArray("-") << 403;
    QTest::newRow("no host") << QByteArray("-") << QByteArray("-") << 403;
}

void TestApi::loopbackOrigin()
{
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, origin);
    QFETCH(int, status);

    FakeBackend backend;
    Api api(backend, token, QByteArray());
    Request r = request("PUT", "/api/v1/boards/1/outputs/1", R"j({"on":true})j");
    // request() has already put a loopback Host in, which would hide the one the row wants to try.
    r.headers.clear();
    if (host != "-")
        r.headers.emplace_back(QByteArrayLiteral("host"), host);
    if (origin != "-")
        r.headers.emplace_back(QByteArrayLiteral("Origin"), origin);
    const Response answer = api.handle(r);
    QCOMPARE(answer.status, status);
    // One call when accepted and none when refused, so the refusal comes before the switching.
    QCOMPARE(backend.calls.size(), status == 200 ? 1 : 0);
    if (status == 403)
        QCOMPARE(answer.body, QByteArray("{\"error\":\"richiesta da un'altra origine rifiutata\"}"));
}

void TestApi::sameSecret_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("same") << QByteArray("abc") << QByteArray("abc") << true;
    QTest::newRow("last differs") << QByteArray("abc") << QByteArray("abd") << false;
    // Equal as far as the shorter one goes; the next row turns it round, with the longer value
    // first.
    QTest::newRow("prefix") << QByteArray("ab") << QByteArray("abc") << false;
    QTest::newRow("longer") << QByteArray("abcabc") << QByteArray("abc") << false;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    QTest::newRow("one empty") << QByteArray("a") << QByteArray() << false;
    // The length is given because the zero byte would otherwise end the literal and leave an empty
    // array. Both values are one byte long and differ only in the top bit.
    QTest::newRow("high bit") << QByteArray("\x80") << QByteArray("\x00", 1) << false;
}

void TestApi::sameSecret()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(bool, same);
    QCOMPARE(Service::sameSecret(a, b), same);
}

// The page's own blocks run by their hashes (as openssl dgst -sha256 gives them); nothing
// else inline ever does.
void TestApi::pagePolicy_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("style");

    // Each hash is the Base64 of the SHA-256 of the text between the tags, alert(1) and
    // p{color:red}, with the tags left out. A change of one character there needs a new hash here.
    QTest::newRow("a script and a style")
        << QByteArray("<style>p{color:red}</style><script>alert(1)</script>")
        << QByteArray("script-src 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=';")
        << QByteArray("style-src 'sha256-p0bF+un5yUb9MBO6xRb8kPHlY2BdpHVtLiFkDrZPF64=';");
    QTest::newRow("no blocks") << QByteArray("<p>x</p>") << QByteArray("script-src 'none';")
                               << QByteArray("style-src 'none';");
    // With no closing tag there is no block to hash, so the policy is the same as for a page
    // without scripts.
    QTest::newRow("a block never closed runs nothing")
        << QByteArray("<script>alert(1)") << QByteArray("script-src 'none';") << QByteArray("style-src 'none';");
}

void TestApi::pagePolicy()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, style);

    FakeBackend backend;
    const Api api(backend, "t", page);
    // Filled in by hand: this variable hides the request() helper for the rest of the method.
    Request request;
    request.method = "GET";
    request.path = "/";
    request.local = true;
    request.headers.emplace_back("Host", "127.0.0.1:8624");
    const Response response = api.handle(request);
    QCOMPARE(response.status, 200);
    // Stays empty if the header is missing, and the checks below then fail.
    QByteArray policy;
    for (const auto &[name, value] : response.headers) {
        if (name == "Content-Security-Policy")
            policy = value;
    }
    QVERIFY2(policy.contains(script), policy.constData());
    QVERIFY2(policy.contains(style), policy.constData());
    // The default comes first and forbids everything, so a kind of content with no rule of its own
    // is blocked.
    QVERIFY2(policy.startsWith("default-src 'none';"), policy.constData());
    // Covers unsafe-inline and unsafe-eval, which would let content run that no hash names.
    QVERIFY2(!policy.contains("unsafe"), policy.constData());
}

// Makes a main() without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestApi)
#include "test_api.moc"
