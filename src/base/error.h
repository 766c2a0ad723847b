#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>

// The outcome of one write to the port or the store: code 0 is success, anything else
// carries a description in plain words that the user can be shown as it stands.
struct Error
{
    enum Code {
        None = 0,
        BadSettings = 380,      // a settings string not of the port's form
        Unsupported = 381,      // a value the line cannot do on this platform
        BadPortNumber = 8002,
        PortAlreadyOpen = 8005,
        BadHandshaking = 8003,
        DeviceMissing = 8010,
        DeviceBusy = 8011,
        PermissionDenied = 8012,
        OpenFailed = 8013,
        BadDevice = 8014,       // not a name a port can be bound to
        BadName = 8015,         // not a name an output can be given
        LineLost = 8020,        // the line went away while the port was open
        WriteFailed = 8021,
        StoreFailed = 8030,
        StoreTooLarge = 8031,   // the settings file is too large to be read
    };

    int code = None;
    QString description;

    bool ok() const { return code == None; }
    explicit operator bool() const { return !ok(); }

    static Error make(int code, const QString &description) { return {code, description}; }

    // A value from outside (the settings file, the user), cut short for quoting in a
    // description: a box holding a value of a megabyte takes seconds to lay out and cannot
    // be read anyway. Control characters show as "?", so that a quote cannot break the
    // text around it.
    static QString excerpt(const QString &value)
    {
        constexpr qsizetype longest = 40;
        return visible(value.size() > longest ? value.left(longest) + QStringLiteral("…") : value);
    }

    // A path from outside, cut in the middle so that its file name stays in sight.
    static QString excerptPath(const QString &path)
    {
        constexpr qsizetype head = 20;
        constexpr qsizetype tail = 39;
        return visible(path.size() > head + tail + 1
                           ? path.left(head) + QStringLiteral("…") + path.right(tail)
                           : path);
    }

private:
    static QString visible(QString text)
    {
        for (QChar &c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = u'?';
        }
        return text;
    }
};

Q_DECLARE_METATYPE(Error)

inline QDebug operator<<(QDebug d, const Error &e)
{
    QDebugStateSaver saver(d);
    d.nospace() << "Error(" << e.code << ", " << e.description << ')';
    return d;
}
