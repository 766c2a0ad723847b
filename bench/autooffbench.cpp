// How close to its time morvaned's MaxOn switch-off comes: the Switchboard on the real
// event loop and timers, the board a fake answering at once, each run an output switched
// on and the moment its off reaches the line set against the last command plus MaxOn.
// Prints figures; fails nothing.
//   morvane-bench-autooff [RUNS [MAXON-MS]]   (1000 runs of 150 ms: a MaxOn under the 100 ms between two commands to one output waits for that)

#include "device/boardstate.h"
#include "device/channel.h"
#include "service/switchboard.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The record in memory, told at once, in real time.
class States final : public BoardStates
{
public:
    BoardState s;
    QDateTime last[5];
    BoardState state(qint16 com) const override
    {
        BoardState r = s;
        r.com = com;
        return r;
    }
    void record(qint16 com, qint16 status) override
    {
        s.status = status;
        s.updated = QDateTime::currentDateTimeUtc();
        emit changed(com);
    }
    QDateTime lastCommand(qint16, int output) const override { return last[output]; }
    void recordCommand(qint16, int output) override { last[output] = QDateTime::currentDateTimeUtc(); }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int maxOnMs = argc > 2 ? std::max(1, atoi(argv[2])) : 150;

    auto store = std::make_shared<FakeStore>();
    store->put(QStringLiteral("Ports"), QStringLiteral("COM1"), QStringLiteral("/dev/fake"));
    store->put(QStringLiteral("Safety"), QStringLiteral("MaxOn2"), QString::number(maxOnMs / 1000.0));
    auto clock = std::make_shared<FakeClock>();
    auto pump = std::make_shared<FakePump>(*clock);
    auto states = std::make_shared<States>();
    auto port = std::make_shared<FakePort>();
    int outputs = 0;
    qsizetype answered = 0;
    QDateTime offAt;
    pump->onPass = [&](int) {
        while (port->sent.size() - answered >= 3) {
            const auto s = Channel::switchingOf(port->sent.mid(answered, 3));
            answered += 3;
            if (!s)
                continue;
            if (!s->on)
                offAt = QDateTime::currentDateTimeUtc();
            outputs = s->on ? outputs | (1 << s->index) : outputs & ~(1 << s->index);
            port->rxBuffer += QByteArray::number(outputs) + "\r\n";
        }
    };
    Service::Switchboard board({store, clock, pump, states,
                                [&port](Service::Switchboard::PortLookup) -> std::shared_ptr<SerialPort> { return port; },
                                QString()},
                               {1});

    std::vector<double> late;  // ms after the due time; negative is early
    late.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        offAt = QDateTime();
        board.submit(1, {{2, true}}, [](const Service::SwitchReply &) {});
        const QDateTime due = states->lastCommand(1, 2).addMSecs(maxOnMs);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (offAt.isValid())
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(maxOnMs * 4 + 2000, &loop, &QEventLoop::quit);
        loop.exec();
        if (!offAt.isValid()) {
            std::printf("run %d: no off within %d ms\n", i, maxOnMs * 4 + 2000);
            continue;
        }
        late.push_back(double(due.msecsTo(offAt)));
        // The next on keeps its 100 ms from this off.
        QEventLoop gap;
        QTimer::singleShot(Service::Switchboard::minimumGapMs + 5, &gap, &QEventLoop::quit);
        gap.exec();
    }
    std::sort(late.begin(), late.end());
    const auto at = [&late](double q) { return late.empty() ? 0.0 : late[size_t(q * double(late.size() - 1) + 0.5)]; };
    const auto within = std::count_if(late.begin(), late.end(), [](double ms) { return ms >= -20 && ms <= 20; });
    std::printf("MaxOn %d ms, %zu runs: off after its time by min %.0f  p50 %.0f  p99 %.0f  max %.0f ms; "
                "%lld of %zu within ±20 ms\n",
                maxOnMs, late.size(), late.empty() ? 0 : late.front(), at(0.5), at(0.99),
                late.empty() ? 0 : late.back(), static_cast<long long>(within), late.size());
    return 0;
}
