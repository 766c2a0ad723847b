/*
 * Checks what the user is told about a serial device: whether it is present, missing, held or
 * closed to this user, and why an open failed. The functions that take plain values are fed
 * directly, and the Italian texts are compared word for word, so a new wording must be entered
 * here too. The probe and the diagnosis run on a machine laid out by LaidOut, whose lambdas answer
 * for users, groups and locks, and on Unix also on real files in temporary folders. Some tests are
 * built for Unix only, others for Windows only.
 */
#include "device/portsurvey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif

using PortSurvey::Facts;
// Lets Facts be the type of a test data column, so that addColumn and QFETCH can carry it. The
// macro must stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(PortSurvey::Facts)

class TestPortSurvey : public QObject
{
    Q_OBJECT
private slots:
    void reasons_data();
    void reasons();
    void longOutsideTextIsCut();
    void states_data();
    void states();
    void holderTexts_data();
    void holderTexts();
    void errnoFromQtCategory_data();
    void errnoFromQtCategory();
    void qtCategoriesInItalian();
    void bindable_data();
    void bindable();
    void probeLaidOut_data();
    void probeLaidOut();
#ifdef Q_OS_UNIX
    void probeMissingAndPresent();
    void probeLinkShowsTarget();
    void diagnoseKeepsLinkErrorForPresentDevice();
    void listsByIdRfcommAndSystem();
#endif
    void comPortNames_data();
    void comPortNames();
#ifdef Q_OS_WIN
    void probeComPorts();
#endif
};

namespace {

Facts facts(const QString &device, int error, const QString &group = QString(), qint64 gid = -1,
            bool listed = false, bool inProcess = false)
{
    // By default the group is unknown (no name, id -1) and nobody holds the device. The two flags
    // are separate on purpose: listed is what the group database says, inProcess what the running
    // session has, and the advice given depends on both.
    Facts f;
    f.device = device;
    f.error = error;
    f.group = group;
    f.groupId = gid;
    f.user = QStringLiteral("mario");
    f.userListed = listed;
    f.processHasGroup = inProcess;
    return f;
}

// One device laid out as a test wants it: the node, this user, the device's group, the
// process's groups, the access check and the lock rule's holder. Any other path is
// missing, so the probe must ask about the device itself.
struct LaidOut
{
    QString device;
    // The errno met when looking at the node itself, with 0 for a node that is there. It is
    // separate from accessError, which is about opening a node that could be looked at.
    int nodeError = 0;
    qint64 groupId = 20;
    QByteArray groupName;           // empty: the group database has no such group
    QByteArrayList members;
    QByteArray user;                // empty: the user database has no entry for this user
    // Differs from groupId, so by default the user does not own the device's group as the primary
    // one.
    qint64 primaryGroup = 1000;
    QList<qint64> processGroups;
    int accessError = 0;
    qint64 holderPid = 0;
    QString holderProgram;

    PortSurvey::Machine machine() const
    {
        PortSurvey::Machine m;
        // The lambdas take a copy, so the Machine stays usable after the LaidOut it came from has
        // changed or gone.
        const LaidOut l = *this;
        m.linkTarget = [](const QString &) { return QString(); };
        m.node = [l](const QString &path) {
            PortSurvey::Node n;
            // A probe that asks about some other path gets ENOENT, and the row fails instead of
            // passing on the answer for the wrong device.
            if (path != l.device) {
                n.error = ENOENT;
                return n;
            }
            n.error = l.nodeError;
            n.characterDevice = l.nodeError == 0;
            // When the node cannot be looked at, its group is not known either, so the id becomes
            // -1 whatever the row has set.
            n.groupId = l.nodeError == 0 ? l.groupId : -1;
            return n;
        };
        m.access = [l](const QString &path) { return path == l.device ? l.accessError : ENOENT; };
        // The return type is spelled out because the two returns have different types,
        // std::nullopt and Account, from which a lambda cannot deduce one.
        m.account = [l]() -> std::optional<PortSurvey::Account> {
            if (l.user.isEmpty())
                return std::nullopt;
            return PortSurvey::Account{l.user, l.primaryGroup};
        };
        m.group = [l](qint64 id) -> std::optional<PortSurvey::GroupEntry> {
            // An id other than the device's, or an empty name, gives no entry. The row with group
            // 4321 relies on the second case.
            if (id != l.groupId || l.groupName.isEmpty())
                return std::nullopt;
            return PortSurvey::GroupEntry{l.groupName, l.members};
        };
        m.processGroups = [l] { return l.processGroups; };
        m.holder = [l](const QString &path) {
            // With no pid set, or for another path, the Holder is returned as constructed, which
            // the rows without a holder expect to mean that nobody has the device.
            LineLock::Holder h;
            if (path == l.device && l.holderPid > 0) {
                h.kind = LineLock::Holder::Process;
                h.pid = l.holderPid;
                h.program = l.holderProgram;
            }
            return h;
        };
        return m;
    }
};

} // namespace

// Needed for the column of LaidOut in probeLaidOut_data. It must come after the full definition
// and outside the unnamed namespace.
Q_DECLARE_METATYPE(LaidOut)

void TestPortSurvey::reasons_data()
{
    // Port 0 means that the device was named directly: the text then begins with the device and
    // not with a Com number.
    QTest::addColumn<int>("port");
    QTest::addColumn<Facts>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    const QString usb = QStringLiteral("/dev/ttyUSB0");
    QTest::newRow("missing, for a Com number")
        << 1 << facts(QStringLiteral("/dev/rfcomm0"), ENOENT) << int(Error::DeviceMissing)
        << QStringLiteral("La porta Com1 (/dev/rfcomm0) non esiste");
    QTest::newRow("missing, device named directly")
        << 0 << facts(QStringLiteral("/dev/rfcomm0"), ENOENT) << int(Error::DeviceMissing)
        << QStringLiteral("Il dispositivo /dev/rfcomm0 non esiste");
    // ENOTDIR means that a part of the path before the last is not a folder. For the user the
    // device is simply not there, so it is told like ENOENT.
    QTest::newRow("folder on the way missing")
        << 2 << facts(QStringLiteral("/dev/serial/by-id/x"), ENOTDIR) << int(Error::DeviceMissing)
        << QStringLiteral("La porta Com2 (/dev/serial/by-id/x) non esiste");
    // ENXIO differs from a missing path: the name exists but nothing answers behind it. The code
    // is the same DeviceMissing and only the words change.
    QTest::newRow("node with no device behind it")
        << 4 << facts(QStringLiteral("/dev/ttyS3"), ENXIO) << int(Error::DeviceMissing)
        << QStringLiteral("La porta Com4 (/dev/ttyS3) non risponde: nessun dispositivo collegato a quel nome");
    QTest::newRow("not in the group")
        << 3 << facts(usb, EACCES, QStringLiteral("dialout"), 20, false, false) << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com3 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo è "
                          "del gruppo \"dialout\" e l'utente mario non ne fa parte. Aggiungersi al gruppo "
                          "(sudo usermod -aG dialout mario), poi uscire dalla sessione e rientrare");
    // A process gets its groups at login, so a user who was added later is in the database while
    // the session still lacks the group. Running usermod again would not help; only a new login
    // does, and the text says just that.
    QTest::newRow("in the group, session does not know yet")
        << 3 << facts(usb, EACCES, QStringLiteral("dialout"), 20, true, false) << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com3 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo è "
                          "del gruppo \"dialout\"; l'utente mario è nel gruppo, ma questa sessione non lo "
                          "sa ancora: uscire dalla sessione e rientrare");
    // With the user listed and the session in the group, membership cannot be the cause, so the
    // text blames the device's own mode and gives no advice on joining.
    QTest::newRow("in the group and the session, mode shuts the group out")
        << 3 << facts(usb, EACCES, QStringLiteral("dialout"), 20, true, true) << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com3 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo "
                          "non concede lettura e scrittura al gruppo \"dialout\"");
    QTest::newRow("EPERM counts as not permitted")
        << 0 << facts(usb, EPERM, QStringLiteral("uucp"), 10, false, false) << int(Error::PermissionDenied)
        << QStringLiteral("Il dispositivo /dev/ttyUSB0 non è accessibile a questo utente: il dispositivo è "
                          "del gruppo \"uucp\" e l'utente mario non ne fa parte. Aggiungersi al gruppo "
                          "(sudo usermod -aG uucp mario), poi uscire dalla sessione e rientrare");
    // Group id 0 changes the advice: telling the user to join root's group would hand out far more
    // than the use of one serial port.
    QTest::newRow("root's own device: no advice to join root")
        << 1 << facts(QStringLiteral("/dev/ttyS0"), EACCES, QStringLiteral("root"), 0) << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyS0) non è accessibile a questo utente: il dispositivo è "
                          "riservato all'amministratore (gruppo \"root\")");
    // Without a group name there is nothing to join, so the text stops at the refusal and offers
    // no command.
    QTest::newRow("group unknown")
        << 1 << facts(QStringLiteral("/dev/ttyS0"), EACCES) << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyS0) non è accessibile a questo utente: il sistema nega "
                          "il permesso");

    Facts noUser = facts(usb, EACCES, QStringLiteral("dialout"), 20);
    // With no user name the command is given with $USER, which the user's shell fills in when the
    // line is pasted.
    noUser.user.clear();
    QTest::newRow("user name unknown")
        << 1 << noUser << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo è "
                          "del gruppo \"dialout\" e questo utente non ne fa parte. Aggiungersi al gruppo "
                          "(sudo usermod -aG dialout $USER), poi uscire dalla sessione e rientrare");

    Facts held = facts(usb, EBUSY);
    // One set of facts serves two rows, first with port 2 and then with port 0, so the same holder
    // is checked behind both openings of the sentence.
    held.holderPid = 4242;
    held.holderName = QStringLiteral("minicom");
    QTest::newRow("busy, holder named")
        << 2 << held << int(Error::DeviceBusy)
        << QStringLiteral("La porta Com2 (/dev/ttyUSB0) è occupata da un altro programma (minicom, processo 4242)");
    QTest::newRow("busy, device named directly")
        << 0 << held << int(Error::DeviceBusy)
        << QStringLiteral("Il dispositivo /dev/ttyUSB0 è occupato da un altro programma (minicom, processo 4242)");
    QTest::newRow("busy, nobody named")
        << 2 << facts(usb, EBUSY) << int(Error::DeviceBusy)
        << QStringLiteral("La porta Com2 (/dev/ttyUSB0) è occupata da un altro programma");
    // The errno is EACCES and the group facts point to the mode, but a holder's pid is known. That
    // pid outranks the errno, so the code is DeviceBusy. No program name is set, so only the
    // process number is told.
    Facts lockOnly = facts(usb, EACCES, QStringLiteral("dialout"), 20, true, true);
    lockOnly.holderPid = 77;
    QTest::newRow("a live lock wins over the permission category")
        << 2 << lockOnly << int(Error::DeviceBusy)
        << QStringLiteral("La porta Com2 (/dev/ttyUSB0) è occupata da un altro programma (processo 77)");

#ifdef EHOSTDOWN
    // The row is built only where errno.h defines EHOSTDOWN, which not every platform must do.
    QTest::newRow("bluetooth link down")
        << 3 << facts(QStringLiteral("/dev/rfcomm0"), EHOSTDOWN) << int(Error::OpenFailed)
        << QStringLiteral("La porta Com3 (/dev/rfcomm0) non si collega: il dispositivo Bluetooth è spento, "
                          "troppo lontano o non associato");
#endif
    QTest::newRow("i/o error")
        << 1 << facts(QStringLiteral("/dev/ttyS0"), EIO) << int(Error::OpenFailed)
        << QStringLiteral("La porta Com1 (/dev/ttyS0) non risponde: errore di ingresso/uscita (nessuna linea "
                          "seriale dietro quel nome, o adattatore guasto)");
    // EINVAL has no words of its own, so the bare number is shown. It is filled in from the
    // constant, since errno values may differ between systems.
    QTest::newRow("other refusal with a code")
        << 5 << facts(QStringLiteral("/dev/ttyS4"), EINVAL) << int(Error::OpenFailed)
        << QStringLiteral("Impossibile aprire la porta Com5 (/dev/ttyS4): il sistema rifiuta l'apertura "
                          "(errore di sistema %1)").arg(EINVAL);
    // An errno of 0 means that the cause was lost, so the part in brackets is left out and no "0"
    // is shown.
    QTest::newRow("other refusal, code unknown")
        << 5 << facts(QStringLiteral("/dev/ttyS4"), 0) << int(Error::OpenFailed)
        << QStringLiteral("Impossibile aprire la porta Com5 (/dev/ttyS4): il sistema rifiuta l'apertura");
    QTest::newRow("other refusal, device named directly")
        << 0 << facts(QStringLiteral("/dev/ttyS4"), 0) << int(Error::OpenFailed)
        << QStringLiteral("Impossibile aprire il dispositivo /dev/ttyS4: il sistema rifiuta l'apertura");
}

void TestPortSurvey::reasons()
{
    QFETCH(int, port);
    QFETCH(Facts, input);
    QFETCH(int, code);
    QFETCH(QString, text);
    const Error e = PortSurvey::openFailure(qint16(port), input);
    QCOMPARE(e.code, code);
    QCOMPARE(e.description, text);
}

void TestPortSurvey::longOutsideTextIsCut()
{
    // The path, the group, the user and the holder all come from outside the program, so each is
    // made far longer than a message may be. Together they have 14005 characters, while a
    // description must stay under 400.
    Facts f = facts(QStringLiteral("/tmp/") + QString(5000, u'x'), EACCES, QString(3000, u'g'), 1234);
    f.user = QString(3000, u'u');
    f.holderName = QString(3000, u'h');
    // One errno for each kind of message: missing, not permitted, busy, input/output error and no
    // known cause. Each puts the outside texts into different words, so each has to cut them on
    // its own.
    for (int error : {ENOENT, EACCES, EBUSY, EIO, 0}) {
        f.error = error;
        // The pid is set for EBUSY alone. A known holder outranks the errno, so leaving it set
        // would turn the other four into the busy message as well.
        f.holderPid = error == EBUSY ? 9 : 0;
        const QString text = PortSurvey::openFailure(1, f).description;
        QVERIFY2(text.size() < 400, qPrintable(QString::number(text.size())));
        QVERIFY(text.contains(QStringLiteral("/tmp/xxx")));
        // The path must still be recognisable by its start, yet no run of 41 x may appear, so at
        // most 40 of the 5000 are shown.
        QVERIFY(!text.contains(QString(41, u'x')));
    }
}

void TestPortSurvey::states_data()
{
    // The state travels as an int and is cast back in states(), which saves registering the enum
    // as a column type.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("group");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("text");
    using S = PortSurvey::State;
    QTest::newRow("present") << int(S::Present) << QString() << qint64(0) << QString() << QStringLiteral("presente");
    QTest::newRow("missing") << int(S::Missing) << QString() << qint64(0) << QString() << QStringLiteral("non trovato");
    // The group is named when it is known, because that is what the user can act on. With no name
    // the row below ends at "non accessibile".
    QTest::newRow("not accessible, group known")
        << int(S::NotAccessible) << QStringLiteral("dialout") << qint64(0) << QString()
        << QStringLiteral("presente, non accessibile: gruppo dialout");
    QTest::newRow("not accessible, group unknown")
        << int(S::NotAccessible) << QString() << qint64(0) << QString()
        << QStringLiteral("presente, non accessibile");
    QTest::newRow("busy, named") << int(S::Busy) << QString() << qint64(311) << QStringLiteral("minicom")
                                 << QStringLiteral("occupato da minicom, processo 311");
    // A pid without a program name is still told. Only with neither does the text shrink to
    // "occupato", as in the next row.
    QTest::newRow("busy, pid only") << int(S::Busy) << QString() << qint64(311) << QString()
                                    << QStringLiteral("occupato dal processo 311");
    QTest::newRow("busy, nobody named") << int(S::Busy) << QString() << qint64(0) << QString()
                                        << QStringLiteral("occupato");
}

void TestPortSurvey::states()
{
    QFETCH(int, state);
    QFETCH(QString, group);
    QFETCH(qint64, pid);
    QFETCH(QString, holder);
    QFETCH(QString, text);
    PortSurvey::DeviceState s;
    s.state = PortSurvey::State(state);
    s.facts.group = group;
    s.facts.holderPid = pid;
    s.facts.holderName = holder;
    QCOMPARE(PortSurvey::stateText(s), text);
}

// Whoever the lock rule finds is named the same way in the state and in the open's reason.
void TestPortSurvey::holderTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("reason");
    using H = LineLock::Holder;
    QTest::newRow("a process") << int(H::Process) << qint64(4242) << QStringLiteral("minicom") << QString()
                               << QStringLiteral("occupato da minicom, processo 4242")
                               << QStringLiteral("La porta Com2 (/dev/ttyUSB0) è occupata da un altro programma "
                                                 "(minicom, processo 4242)");
    QTest::newRow("a process not named") << int(H::Process) << qint64(4242) << QString() << QString()
                                         << QStringLiteral("occupato dal processo 4242")
                                         << QStringLiteral("La porta Com2 (/dev/ttyUSB0) è occupata da un altro "
                                                           "programma (processo 4242)");
    // A pid from another computer means nothing in the local process list, so both texts add the
    // computer's name.
    QTest::newRow("another computer") << int(H::OtherHost) << qint64(77) << QStringLiteral("picocom")
                                      << QStringLiteral("nas")
                                      << QStringLiteral("occupato da picocom, processo 77, sul computer nas")
                                      << QStringLiteral("La porta Com2 (/dev/ttyUSB0) è occupata da un altro "
                                                        "programma (picocom, processo 77, sul computer nas)");
    // A lock file that cannot be read as one names no process. The text therefore gives the path
    // of the file and says that this user cannot remove it.
    QTest::newRow("a lock file that is none")
        << int(H::Unusable) << qint64(0) << QString() << QString()
        << QStringLiteral("occupato: il file di blocco /run/lock/LCK..ttyUSB0 non è valido e questo utente "
                          "non può toglierlo")
        << QStringLiteral("La porta Com2 (/dev/ttyUSB0) è occupata: il file di blocco "
                          "/run/lock/LCK..ttyUSB0 non è valido e questo utente non può toglierlo");
    // A file that was only just created may not hold its pid yet, so the text tells of the file
    // and of some other program, without a number.
    QTest::newRow("a lock file being written")
        << int(H::Writing) << qint64(0) << QString() << QString()
        << QStringLiteral("occupato: il file di blocco /run/lock/LCK..ttyUSB0, appena creato da un altro programma")
        << QStringLiteral("La porta Com2 (/dev/ttyUSB0) è occupata: il file di blocco "
                          "/run/lock/LCK..ttyUSB0, appena creato da un altro programma");
}

void TestPortSurvey::holderTexts()
{
    QFETCH(int, kind);
    QFETCH(qint64, pid);
    QFETCH(QString, program);
    QFETCH(QString, host);
    QFETCH(QString, state);
    QFETCH(QString, reason);
    LineLock::Holder holder;
    holder.kind = LineLock::Holder::Kind(kind);
    holder.pid = pid;
    holder.program = program;
    holder.host = host;
    // Set for every kind, but expected only in the two texts that blame the file itself. The
    // process rows thus also show that the path is left out when a process can be named.
    holder.lockPath = QStringLiteral("/run/lock/LCK..ttyUSB0");
    PortSurvey::DeviceState s;
    s.state = PortSurvey::State::Busy;
    // The two texts take different ways: the state goes through the facts that fillHolder fills
    // in, while busyFailure gets the Holder itself. Running both on one holder keeps them in step
    // when a new kind is added.
    PortSurvey::fillHolder(s.facts, holder);
    QCOMPARE(PortSurvey::stateText(s), state);
    const Error e = PortSurvey::busyFailure(2, QStringLiteral("/dev/ttyUSB0"), holder);
    QCOMPARE(e.code, int(Error::DeviceBusy));
    QCOMPARE(e.description, reason);
}

void TestPortSurvey::errnoFromQtCategory_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("captured");
    QTest::addColumn<int>("expected");
    // With no errno captured, the Qt category alone must supply one, so that the later steps can
    // work from errno values.
    QTest::newRow("not found, errno lost") << int(QSerialPort::DeviceNotFoundError) << 0 << ENOENT;
    QTest::newRow("not found, ENODEV kept") << int(QSerialPort::DeviceNotFoundError) << ENODEV << ENODEV;
    // EINTR has nothing to do with a missing device and must be a leftover, so the category's own
    // errno replaces it. ENODEV in the row above fits the category and is kept as the more exact
    // one.
    QTest::newRow("not found, unrelated errno") << int(QSerialPort::DeviceNotFoundError) << EINTR << ENOENT;
#ifdef Q_OS_UNIX
    // Only on Unix does this category become EACCES in the table. On Windows the same category
    // with no errno is told as a port that is held, which probeComPorts checks.
    QTest::newRow("permission, errno lost") << int(QSerialPort::PermissionError) << 0 << EACCES;
    QTest::newRow("permission, EBUSY kept") << int(QSerialPort::PermissionError) << EBUSY << EBUSY;
#endif
    // The unknown category says nothing about the cause, so whatever errno was captured is the
    // better source and passes through.
    QTest::newRow("unknown keeps errno") << int(QSerialPort::UnknownError) << ETIMEDOUT << ETIMEDOUT;
    QTest::newRow("resource keeps EIO") << int(QSerialPort::ResourceError) << EIO << EIO;
}

void TestPortSurvey::errnoFromQtCategory()
{
    QFETCH(int, category);
    QFETCH(int, captured);
    QFETCH(int, expected);
    QCOMPARE(PortSurvey::errnoFor(QSerialPort::SerialPortError(category), captured), expected);
}

void TestPortSurvey::qtCategoriesInItalian()
{
    // No error gives an empty text, not a sentence saying that all is well.
    QCOMPARE(PortSurvey::categoryText(QSerialPort::NoError), QString());
    QCOMPARE(PortSurvey::categoryText(QSerialPort::ResourceError),
             QStringLiteral("il dispositivo non è più disponibile"));
    QCOMPARE(PortSurvey::categoryText(QSerialPort::UnsupportedOperationError),
             QStringLiteral("operazione non gestita da questo dispositivo"));
    QCOMPARE(PortSurvey::categoryText(QSerialPort::UnknownError), QStringLiteral("errore sconosciuto della porta"));
}

void TestPortSurvey::bindable_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("device");  // empty: refused
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString() << QString() << int(Error::BadDevice)
                           << QStringLiteral("Scegliere o scrivere il dispositivo da assegnare");
    // The tab is shown as "?" in the quoted name, so a control character that is refused does not
    // reach the screen through the message either.
    QTest::newRow("tab inside") << QStringLiteral("/dev/tty\tUSB0") << QString() << int(Error::BadDevice)
                                << QStringLiteral("Il nome del dispositivo contiene caratteri non ammessi: "
                                                  "\"/dev/tty?USB0\"");
    // The count is 5 + 1100 = 1105 characters. The quote keeps the first 40, which are "/dev/" and
    // 35 times y, and then the mark for a cut.
    QTest::newRow("too long") << QStringLiteral("/dev/") + QString(1100, u'y') << QString() << int(Error::BadDevice)
                              << QStringLiteral("Nome del dispositivo troppo lungo (1105 caratteri, al massimo 1024): "
                                                "\"/dev/%1…\"").arg(QString(35, u'y'));
#ifdef Q_OS_WIN
    // The blanks are removed and the letters raised, so one port is kept under one spelling
    // however it was typed.
    QTest::newRow("COM name") << QStringLiteral(" com3 ") << QStringLiteral("COM3") << 0 << QString();
    QTest::newRow("device namespace") << QStringLiteral("\\\\.\\COM12") << QStringLiteral("COM12") << 0 << QString();
    QTest::newRow("not a COM name") << QStringLiteral("LPT1") << QString() << int(Error::BadDevice)
                                    << QStringLiteral("Il dispositivo deve essere una porta COM, come COM3: \"LPT1\"");
#else
    // The fake knows only the clean path, so this row passes only if the path is tidied before the
    // probe is asked.
    QTest::newRow("device, cleaned") << QStringLiteral(" /dev//./rfcomm0 ") << QStringLiteral("/dev/rfcomm0") << 0
                                     << QString();
    // Assigning a port and opening it are separate steps: the user may join the group later, so a
    // lack of access does not prevent the assignment.
    QTest::newRow("not accessible yet is fine") << QStringLiteral("/dev/ttyUSB0") << QStringLiteral("/dev/ttyUSB0")
                                                << 0 << QString();
    QTest::newRow("relative") << QStringLiteral("rfcomm0") << QString() << int(Error::BadDevice)
                              << QStringLiteral("Il dispositivo deve essere un percorso assoluto, come /dev/rfcomm0: "
                                                "\"rfcomm0\"");
    // The fake has no branch for this path, so its state is left as constructed, which the row
    // expects to be taken as missing.
    QTest::newRow("missing") << QStringLiteral("/dev/rfcomm5") << QString() << int(Error::DeviceMissing)
                             << QStringLiteral("Il dispositivo /dev/rfcomm5 non esiste");
    QTest::newRow("plain file") << QStringLiteral("/etc/passwd") << QString() << int(Error::BadDevice)
                                << QStringLiteral("/etc/passwd non è un dispositivo a caratteri, come una porta seriale");
    // The folder was looked at, which the group id of 0 shows, so it is known to be no character
    // device and is refused. In the next row the look itself failed and the id is left unset:
    // nothing speaks against the name, so it is accepted.
    QTest::newRow("a folder this user may not write") << QStringLiteral("/dev") << QString() << int(Error::BadDevice)
                                                      << QStringLiteral("/dev non è un dispositivo a caratteri, come una "
                                                                        "porta seriale");
    QTest::newRow("behind a folder this user may not enter") << QStringLiteral("/root/ttyX") << QStringLiteral("/root/ttyX")
                                                             << 0 << QString();
#endif
}

void TestPortSurvey::bindable()
{
    QFETCH(QString, typed);
    QFETCH(QString, device);
    QFETCH(int, code);
    QFETCH(QString, text);
    QStringList probed;
    // Stands in for the real probe, so the rows give the same result whatever devices and rights
    // the testing machine has.
    const auto fake = [&probed](const QString &path) {
        probed << path;
        PortSurvey::DeviceState s;
        s.facts.device = path;
        if (path == QLatin1String("/dev/rfcomm0")) {
            s.state = PortSurvey::State::Present;
            s.characterDevice = true;
        } else if (path == QLatin1String("/dev/ttyUSB0")) {
            s.state = PortSurvey::State::NotAccessible;
            s.characterDevice = true;
        } else if (path == QLatin1String("/etc/passwd")) {
            s.state = PortSurvey::State::Present;
        } else if (path == QLatin1String("/dev")) {
            s.state = PortSurvey::State::NotAccessible;  // root's folder, looked at
            s.facts.groupId = 0;
        } else if (path == QLatin1String("/root/ttyX")) {
            s.state = PortSurvey::State::NotAccessible;  // stat refused on the way
        }
        return s;
    };
    const PortSurvey::Binding b = PortSurvey::bindable(typed, fake);
    QCOMPARE(b.device, device);
    QCOMPARE(b.error.code, code);
    QCOMPARE(b.error.description, text);
}

// The probe's rule over a machine laid out by the row, so that a device this user may
// not open is checked whoever runs the test: the state, its words, and what an open
// refused as "permission denied" is then told.
void TestPortSurvey::probeLaidOut_data()
{
    QTest::addColumn<LaidOut>("machine");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");      // of the open refused with EACCES
    QTest::addColumn<QString>("reason");

    using S = PortSurvey::State;
    // The machine where all is well: mario is listed in dialout, the session has group 20 and the
    // access check passes. The other rows copy this one, directly or through another copy, and
    // change what they are about.
    LaidOut open;
    open.device = QStringLiteral("/dev/ttyUSB0");
    open.groupName = "dialout";
    open.members = {"mario"};
    open.user = "mario";
    open.processGroups = {1000, 20};

    // The probe finds nothing wrong, yet the open was refused with EACCES. With rights and node in
    // order, what remains is another program's exclusive open, so the reason is DeviceBusy though
    // the state is "presente".
    QTest::newRow("in the group and the session")
        << open << int(S::Present) << 0 << QStringLiteral("presente") << int(Error::DeviceBusy)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) è occupata da un altro programma");

    // Five later layouts copy this one, and noUser copies sessionLacks, so a change here reaches
    // their rows too.
    LaidOut notListed = open;
    notListed.members = {"luigi"};
    notListed.processGroups = {1000};
    notListed.accessError = EACCES;
    QTest::newRow("dialout, the user not listed")
        << notListed << int(S::NotAccessible) << EACCES << QStringLiteral("presente, non accessibile: gruppo dialout")
        << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo è del "
                          "gruppo \"dialout\" e l'utente mario non ne fa parte. Aggiungersi al gruppo (sudo "
                          "usermod -aG dialout mario), poi uscire dalla sessione e rientrare");

    // The member list now has mario while the process groups are still only 1000, which is the
    // case of a user added after login.
    LaidOut sessionLacks = notListed;
    sessionLacks.members = {"luigi", "mario"};
    QTest::newRow("dialout, listed but the session lacks it")
        << sessionLacks << int(S::NotAccessible) << EACCES
        << QStringLiteral("presente, non accessibile: gruppo dialout") << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo è del "
                          "gruppo \"dialout\"; l'utente mario è nel gruppo, ma questa sessione non lo sa "
                          "ancora: uscire dalla sessione e rientrare");

    // A user's primary group stands in the user database and usually not in the group's member
    // list. Here the list is empty and primaryGroup equals the device's 20, which must count as
    // being in the group.
    LaidOut primary = notListed;
    primary.members.clear();
    primary.primaryGroup = 20;
    QTest::newRow("dialout as the primary group, the session lacks it")
        << primary << int(S::NotAccessible) << EACCES << QStringLiteral("presente, non accessibile: gruppo dialout")
        << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo è del "
                          "gruppo \"dialout\"; l'utente mario è nel gruppo, ma questa sessione non lo sa "
                          "ancora: uscire dalla sessione e rientrare");

    // Everything is as in the first row except that the access check fails, so the device's mode
    // is the one cause left.
    LaidOut modeShuts = open;
    modeShuts.accessError = EACCES;
    QTest::newRow("dialout, in the session, the mode shuts the group out")
        << modeShuts << int(S::NotAccessible) << EACCES << QStringLiteral("presente, non accessibile: gruppo dialout")
        << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo non "
                          "concede lettura e scrittura al gruppo \"dialout\"");

    LaidOut rootOnly = notListed;
    rootOnly.device = QStringLiteral("/dev/ttyS0");
    rootOnly.groupId = 0;
    rootOnly.groupName = "root";
    rootOnly.members.clear();
    QTest::newRow("a root-only group")
        << rootOnly << int(S::NotAccessible) << EACCES << QStringLiteral("presente, non accessibile: gruppo root")
        << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyS0) non è accessibile a questo utente: il dispositivo è "
                          "riservato all'amministratore (gruppo \"root\")");

    // The group database has no name for 4321, so the number takes the name's place in the state,
    // in the reason and in the command.
    LaidOut unknownGroup = notListed;
    unknownGroup.groupId = 4321;
    unknownGroup.groupName.clear();
    QTest::newRow("a group the database does not know")
        << unknownGroup << int(S::NotAccessible) << EACCES << QStringLiteral("presente, non accessibile: gruppo 4321")
        << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo è del "
                          "gruppo \"4321\" e l'utente mario non ne fa parte. Aggiungersi al gruppo (sudo "
                          "usermod -aG 4321 mario), poi uscire dalla sessione e rientrare");

    // The member list still holds mario, but without a user entry there is no name to look for in
    // it. The user therefore counts as not in the group and the command falls back to $USER.
    LaidOut noUser = sessionLacks;
    noUser.user.clear();
    QTest::newRow("a user the database does not know")
        << noUser << int(S::NotAccessible) << EACCES << QStringLiteral("presente, non accessibile: gruppo dialout")
        << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo è del "
                          "gruppo \"dialout\" e questo utente non ne fa parte. Aggiungersi al gruppo (sudo "
                          "usermod -aG dialout $USER), poi uscire dalla sessione e rientrare");

    // A folder that may not be entered hides the node, so its group is unknown although the layout
    // sets one. The state names no group and the reason keeps to the general words.
    LaidOut shutFolder = open;
    shutFolder.nodeError = EACCES;
    QTest::newRow("a folder on the way shut")
        << shutFolder << int(S::NotAccessible) << EACCES << QStringLiteral("presente, non accessibile")
        << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non è accessibile a questo utente: il sistema nega il "
                          "permesso");

    LaidOut missing = open;
    missing.nodeError = ENOENT;
    QTest::newRow("missing")
        << missing << int(S::Missing) << ENOENT << QStringLiteral("non trovato") << int(Error::DeviceMissing)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non esiste");

    LaidOut fileOnTheWay = open;
    fileOnTheWay.nodeError = ENOTDIR;
    QTest::newRow("a file where a folder should be")
        << fileOnTheWay << int(S::Missing) << ENOTDIR << QStringLiteral("non trovato") << int(Error::DeviceMissing)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non esiste");

    // The access check passes here and the lock has a holder. The probe itself then reports Busy
    // and sets EBUSY, without any open having been tried.
    LaidOut held = open;
    held.holderPid = 4242;
    held.holderProgram = QStringLiteral("minicom");
    QTest::newRow("held by minicom")
        << held << int(S::Busy) << EBUSY << QStringLiteral("occupato da minicom, processo 4242")
        << int(Error::DeviceBusy)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) è occupata da un altro programma (minicom, processo 4242)");

    // In reasons() a holder in the facts outranks EACCES. Here the lack of access comes first,
    // because waiting for minicom to end would still not let this user in.
    LaidOut heldAndShut = notListed;
    heldAndShut.holderPid = 4242;
    heldAndShut.holderProgram = QStringLiteral("minicom");
    QTest::newRow("held, and not in the group: the group is told")
        << heldAndShut << int(S::NotAccessible) << EACCES
        << QStringLiteral("presente, non accessibile: gruppo dialout") << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) non è accessibile a questo utente: il dispositivo è del "
                          "gruppo \"dialout\" e l'utente mario non ne fa parte. Aggiungersi al gruppo (sudo "
                          "usermod -aG dialout mario), poi uscire dalla sessione e rientrare");

    // Only a refusal for lack of permission changes the state. EIO from the access check is not
    // one, so the device stays Present with error 0 and it is left to the open to report trouble.
    LaidOut otherAccessError = open;
    otherAccessError.accessError = EIO;
    QTest::newRow("the access check fails for no reason of permission")
        << otherAccessError << int(S::Present) << 0 << QStringLiteral("presente") << int(Error::DeviceBusy)
        << QStringLiteral("La porta Com1 (/dev/ttyUSB0) è occupata da un altro programma");
}

void TestPortSurvey::probeLaidOut()
{
    QFETCH(LaidOut, machine);
    QFETCH(int, state);
    QFETCH(int, error);
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(QString, reason);
    const PortSurvey::Machine m = machine.machine();
    // The row's machine is passed in place of the real one, so the account that runs the test has
    // no influence on the result.
    const PortSurvey::DeviceState s = PortSurvey::probe(machine.device, m);
    QCOMPARE(int(s.state), state);
    QCOMPARE(s.facts.error, error);
    QCOMPARE(s.facts.device, machine.device);
    QCOMPARE(PortSurvey::stateText(s), text);
    // The same machine is asked again with the hint EACCES. The rows where the node is missing
    // must then still give DeviceMissing, so the hint does not overrule what the probe finds.
    const Error e = PortSurvey::diagnoseOpenFailure(1, machine.device, EACCES, m);
    QCOMPARE(e.code, code);
    QCOMPARE(e.description, reason);
}

#ifdef Q_OS_UNIX

void TestPortSurvey::probeMissingAndPresent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rfcomm0"));
    // No machine is given from here on, so the probe asks the real system. The name only looks
    // like a device: before the file is made it must be Missing.
    PortSurvey::DeviceState s = PortSurvey::probe(path);
    QCOMPARE(int(s.state), int(PortSurvey::State::Missing));
    QCOMPARE(s.facts.error, ENOENT);

    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    s = PortSurvey::probe(path);
    QCOMPARE(int(s.state), int(PortSurvey::State::Present));
    // A plain file that can be read and written is Present. That it is no device is told by
    // characterDevice alone, which callers must check for themselves, as bindable does.
    QVERIFY(!s.characterDevice);
    QVERIFY(!s.facts.group.isEmpty());
    QVERIFY(s.facts.processHasGroup);  // a file this process made has its group

    const PortSurvey::DeviceState null = PortSurvey::probe(QStringLiteral("/dev/null"));
    QCOMPARE(int(null.state), int(PortSurvey::State::Present));
    QVERIFY(null.characterDevice);
}

void TestPortSurvey::probeLinkShowsTarget()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("board"));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
    const PortSurvey::DeviceState s = PortSurvey::probe(link);
    // The state is that of the device behind the link, and the target is given as well, so that
    // the user can see where a name of their own leads.
    QCOMPARE(s.target, QStringLiteral("/dev/null"));
    QCOMPARE(int(s.state), int(PortSurvey::State::Present));

    const QString dangling = dir.filePath(QStringLiteral("gone"));
    // The link itself exists but its target does not. The probe must follow it, since looking only
    // at the link would report the device as there.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nothing")), dangling));
    QCOMPARE(int(PortSurvey::probe(dangling).state), int(PortSurvey::State::Missing));
}

void TestPortSurvey::diagnoseKeepsLinkErrorForPresentDevice()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rfcomm0"));
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
    // A present, permitted device refused as "permission" is someone's exclusive open.
    QCOMPARE(PortSurvey::diagnoseOpenFailure(1, path, EACCES).code, int(Error::DeviceBusy));
    // EHOSTDOWN says more than "busy" would, so for a device that is present it is kept as the
    // cause. The path goes through Error::excerpt because a temporary folder's path may be longer
    // than a message shows.
    QCOMPARE(PortSurvey::diagnoseOpenFailure(1, path, EHOSTDOWN).description,
             QStringLiteral("La porta Com1 (%1) non si collega: il dispositivo Bluetooth è spento, "
                            "troppo lontano o non associato").arg(Error::excerpt(path)));
    // What the file system says wins over the hint.
    const QString gone = dir.filePath(QStringLiteral("rfcomm9"));
    QCOMPARE(PortSurvey::diagnoseOpenFailure(1, gone, EACCES).code, int(Error::DeviceMissing));
}

void TestPortSurvey::listsByIdRfcommAndSystem()
{
    QTemporaryDir dir;
    // The temporary folder plays the part of /dev, with the by-id folder below it, so the order of
    // the list can be checked without any adapter plugged in.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("serial/by-id")));
    const QString usb = dir.filePath(QStringLiteral("ttyUSB0"));
    const QString stable = dir.filePath(QStringLiteral("serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0"));
    // Empty plain files are enough here: the list is made from names, links and what the system
    // reports, and opens no port.
    for (const QString &name : {usb, dir.filePath(QStringLiteral("rfcomm0")), dir.filePath(QStringLiteral("rfcomm1")),
                                dir.filePath(QStringLiteral("ttyS0"))}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The stable name is a link to the node, as in a real by-id folder. The list must join the two
    // by following it.
    QVERIFY(QFile::link(usb, stable));

    PortSurvey::FoundDevice adapter;
    // The system reports the adapter under its node only and knows nothing of the by-id name, so
    // what is expected of found[0] must be carried over from here.
    adapter.path = usb;
    adapter.description = QStringLiteral("FT232R USB UART");
    adapter.manufacturer = QStringLiteral("FTDI");
    adapter.serialNumber = QStringLiteral("A50285BI");
    PortSurvey::FoundDevice uart;
    uart.path = dir.filePath(QStringLiteral("ttyS0"));
    const QList<PortSurvey::FoundDevice> system{adapter, uart};
    const QList<PortSurvey::FoundDevice> found = PortSurvey::listDevices(system, dir.path());
    QStringList paths;
    for (const auto &d : found)
        paths << d.path;
    // The stable name comes first, then the system's devices in the order given, then the rfcomm
    // nodes. Those are not in the system's list and are found by name in the folder. A stable name
    // keeps leading to the same adapter when its ttyUSB number changes.
    const QStringList expected{stable, usb, dir.filePath(QStringLiteral("ttyS0")), dir.filePath(QStringLiteral("rfcomm0")),
                               dir.filePath(QStringLiteral("rfcomm1"))};
    QCOMPARE(paths, expected);
    QCOMPARE(found[0].target, usb);
    // The stable name carries what the system knows of the adapter it leads to.
    QCOMPARE(found[0].description, QStringLiteral("FT232R USB UART"));
    QCOMPARE(found[0].manufacturer, QStringLiteral("FTDI"));
    QCOMPARE(found[0].serialNumber, QStringLiteral("A50285BI"));
    QCOMPARE(found[1].serialNumber, QStringLiteral("A50285BI"));
    // The node points back to its stable name, so the pair can be recognised from either side. The
    // uart has no link in the by-id folder and keeps this empty.
    QCOMPARE(found[1].stableName, stable);
    QCOMPARE(found[2].stableName, QString());
    QCOMPARE(found[3].description, QStringLiteral("Collegamento Bluetooth (rfcomm)"));
}

#endif // Q_OS_UNIX

void TestPortSurvey::comPortNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");  // empty: not a port's name
    QTest::newRow("COM3") << QStringLiteral("COM3") << QStringLiteral("COM3");
    QTest::newRow("small letters") << QStringLiteral("com7") << QStringLiteral("COM7");
    // Once the escapes are read the text is \\.\COM12, the form Windows uses for ports above COM9.
    // The prefix is dropped, so both spellings give one name.
    QTest::newRow("device namespace") << QStringLiteral("\\\\.\\COM12") << QStringLiteral("COM12");
    QTest::newRow("device namespace, small letters") << QStringLiteral("\\\\.\\cOm250") << QStringLiteral("COM250");
    QTest::newRow("one backslash before the dot") << QStringLiteral("\\.\\COM12") << QString();
    QTest::newRow("long-path prefix") << QStringLiteral("\\\\?\\COM3") << QString();
    QTest::newRow("COM0") << QStringLiteral("COM0") << QString();
    // COM03 is refused and not read as COM3, so that one port cannot get two names. With COM0 and
    // COM1000 also refused, the numbers run from 1 to 999.
    QTest::newRow("leading zero") << QStringLiteral("COM03") << QString();
    QTest::newRow("four digits") << QStringLiteral("COM1000") << QString();
    QTest::newRow("no number") << QStringLiteral("COM") << QString();
    QTest::newRow("colon after it") << QStringLiteral("COM3:") << QString();
    // The name is taken exactly as given. Blanks are removed earlier, by bindable, which accepts "
    // com3 " on Windows.
    QTest::newRow("blank before it") << QStringLiteral(" COM3") << QString();
    QTest::newRow("another device") << QStringLiteral("LPT1") << QString();
    QTest::newRow("a POSIX path") << QStringLiteral("/dev/ttyS0") << QString();
}

void TestPortSurvey::comPortNames()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(PortSurvey::comPortName(text), name);
}

#ifdef Q_OS_WIN

// A port is present when the system lists it, in either of its names; nothing is opened.
// Wine has no COM250; COM1 leads to the board simulator where MORVANE_TEST_COM1 says so.
void TestPortSurvey::probeComPorts()
{
    const PortSurvey::DeviceState none = PortSurvey::probe(QStringLiteral("COM250"));
    QCOMPARE(int(none.state), int(PortSurvey::State::Missing));
    QCOMPARE(PortSurvey::stateText(none), QStringLiteral("non trovato"));
    // The hint is 0, so no errno explains the failure. The answer comes from the system's list, in
    // which the port does not appear, and the text names both Com3 and the COM250 assigned to it.
    QCOMPARE(PortSurvey::diagnoseOpenFailure(3, QStringLiteral("COM250"), 0).description,
             QStringLiteral("La porta Com3 (COM250) non esiste"));
    // QSKIP leaves the function here, so the checks below run only where the variable is set to 1.
    if (qEnvironmentVariableIntValue("MORVANE_TEST_COM1") != 1)
        QSKIP("COM1 leads to no simulator (set MORVANE_TEST_COM1=1 where it does)");
    // All three spellings must lead to the same port, so the probe has to bring the name to its
    // plain form before it looks in the list.
    for (const QString &name : {QStringLiteral("COM1"), QStringLiteral("com1"), QStringLiteral("\\\\.\\COM1")}) {
        const PortSurvey::DeviceState s = PortSurvey::probe(name);
        QVERIFY2(s.state == PortSurvey::State::Present, qPrintable(name));
        QCOMPARE(PortSurvey::stateText(s), QStringLiteral("presente"));
    }
    // A port another program holds: Windows refuses it as "access denied".
    QCOMPARE(PortSurvey::diagnoseOpenFailure(1, QStringLiteral("COM1"),
                                             PortSurvey::errnoFor(QSerialPort::PermissionError, 0))
                 .description,
             QStringLiteral("La porta Com1 (COM1) è occupata da un altro programma"));
    QStringList paths;
    // Called with no arguments, the list comes from the real system, so only the presence of COM1
    // is checked and not the whole list.
    for (const PortSurvey::FoundDevice &d : PortSurvey::listDevices())
        paths << d.path;
    QVERIFY2(paths.contains(QStringLiteral("COM1")), qPrintable(paths.join(u' ')));
}

#endif

QTEST_GUILESS_MAIN(TestPortSurvey)
#include "test_portsurvey.moc"
