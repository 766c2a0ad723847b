// Prints what the settings store costs on files of every shape up to the 1 MB bound:
//  (a) the document parsed once, for each file
//  (b) a series of get() calls through one store, as morvane-ctl ports makes them
//  (c) unmap (remove) and map (save) of a key through the store
//  (d) morvane-ctl ports, map 3 /dev/null and unmap 2, process start to exit
// Each figure is taken in a child process of its own, cut off after a time limit, so that
// a slow shape prints "oltre" instead of holding the run.
// Run as: morvane-bench-store [limit-seconds]   (the child mode --case is its own)

#include "store/inidocument.h"
#include "store/settingsfile.h"
#include "store/usersettingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

const QString app = QStringLiteral("Morvane");

struct Shape
{
    const char *name;
    QByteArray (*make)();
};

// "[" and a line end, each header searching on for its "]".
QByteArray openHeaders()
{
    return QByteArray("[\n").repeated(520000);
}

// One key many times over in one section.
QByteArray duplicates()
{
    return "[Ports]\n" + QByteArray("COM2=x\n").repeated(149000);
}

// An ordinary file grown to the bound: many sections of a few keys each.
QByteArray ordinary()
{
    QByteArray out = "[Properties]\nSettings=\"9600,n,8,1\"\nCommPort=2\n\n[Ports]\nCOM2=/dev/ttyUSB0\n\n";
    for (int i = 0; out.size() < SettingsFile::sizeLimit - 200; ++i)
        out += "[S" + QByteArray::number(i) + "]\nalpha=1\nbeta=\"due, tre\"\ngamma=quattro\n\n";
    return out;
}

const Shape shapes[] = {
    {"[\\n x 520000", openHeaders},
    {"[Ports] + COM2=x x 149000", duplicates},
    {"1 MB ordinario", ordinary},
};

// The keys one run of morvane-ctl ports asks for.
void getSeries(const UserSettingsStore &store)
{
    store.unreadable(app);
    store.get(app, QStringLiteral("Properties"), QStringLiteral("Settings"), QString());
    store.get(app, QStringLiteral("Properties"), QStringLiteral("CommPort"), QString());
    for (int n = 1; n <= 16; ++n) {
        store.get(app, QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), QString());
        store.get(app, QStringLiteral("Ports"), QStringLiteral("COM%1").arg(n), QString());
    }
}

QString configFolder(const QTemporaryDir &dir, const QByteArray &bytes)
{
    QDir().mkpath(dir.filePath(app));
    QFile f(dir.filePath(app + u'/' + app + QStringLiteral(".conf")));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the settings file");
    return dir.path();
}

// One figure in this process: seconds, printed on stdout.
int runCase(int shape, const QString &what)
{
    QTemporaryDir dir;
    const QByteArray bytes = shapes[shape].make();
    const QString folder = configFolder(dir, bytes);
    // A file left alone since it was written, as a user's is: one changed within the file
    // clock's last tick is read again once, and that is not what is measured here.
    QThread::msleep(50);
    QElapsedTimer timer;
    if (what == QLatin1String("parse")) {
        timer.start();
        const IniDocument document(bytes);
        const bool found = document.value(QStringLiteral("Ports"), QStringLiteral("COM2")).has_value();
        std::printf("%.4f\n", timer.nsecsElapsed() / 1e9);
        return found ? 0 : 0;
    }
    UserSettingsStore store(folder);
    timer.start();
    if (what == QLatin1String("gets")) {
        getSeries(store);
    } else if (what == QLatin1String("unmap")) {
        (void)store.remove(app, QStringLiteral("Ports"), QStringLiteral("COM2"));
    } else if (what == QLatin1String("map")) {
        (void)store.save(app, QStringLiteral("Ports"), QStringLiteral("COM3"), QStringLiteral("/dev/null"));
    } else {
        // morvane-ctl itself, over the same file.
        QProcess ctl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
        ctl.setProcessEnvironment(env);
        ctl.setStandardOutputFile(QProcess::nullDevice());
        ctl.setStandardErrorFile(QProcess::nullDevice());
        timer.start();
        ctl.start(QStringLiteral(MORVANE_CTL), what.mid(4).split(u' '));
        ctl.waitForFinished(-1);
    }
    std::printf("%.4f\n", timer.nsecsElapsed() / 1e9);
    return 0;
}

QString figure(int shape, const QString &what, int limitSeconds)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--case"), QString::number(shape), what});
    if (!child.waitForFinished(limitSeconds * 1000)) {
        child.kill();
        child.waitForFinished(-1);
        return QStringLiteral("oltre %1 s").arg(limitSeconds);
    }
    const QString out = QString::fromLatin1(child.readAllStandardOutput()).trimmed();
    return out.isEmpty() ? QStringLiteral("?") : out + QStringLiteral(" s");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--case"))
        return runCase(args.at(2).toInt(), args.at(3));
    const int limit = args.size() > 1 ? args.at(1).toInt() : 30;

    const QStringList whats = {QStringLiteral("parse"), QStringLiteral("gets"), QStringLiteral("unmap"),
                               QStringLiteral("map"), QStringLiteral("ctl ports"),
                               QStringLiteral("ctl map 3 /dev/null"), QStringLiteral("ctl unmap 2")};
    std::printf("%-28s", "");
    for (const QString &what : whats)
        std::printf(" %-20s", qPrintable(what));
    std::printf("\n");
    for (int shape = 0; shape < int(std::size(shapes)); ++shape) {
        std::printf("%-28s", shapes[shape].name);
        std::fflush(stdout);
        for (const QString &what : whats) {
            std::printf(" %-20s", qPrintable(figure(shape, what, limit)));
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return 0;
}
