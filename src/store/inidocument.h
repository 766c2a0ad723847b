#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The settings file's text, in the INI form that QSettings reads and writes outside
// Windows, and read the way QSettings reads it: sections, keys with their %-escapes,
// values with their quotes, backslash escapes and unquoted commas (a list, read back
// joined by commas). A value that QSettings would decode from its @-forms (@Variant,
// @ByteArray, @Invalid and the like) reads as the text that stands in the file; only its
// forms of a text ("@@" for a text that begins with "@", @String(...)) are undone.
// A key is found as QSettings finds it in the whole file (its allKeys(), and what its own
// save writes back): "a/b" may stand as "b" in [a] or as "a\b" before every section, and
// the longest section name that holds it counts.
//
// A change of one key is made in place: it rewrites that key's value, inserts one line or
// takes the key's lines out, and leaves every other byte of the text as it stood. A byte
// order mark stays the first bytes: a line that must go before the first one goes after
// the mark, and the blanks that the first key keeps after the mark become %-escapes.
class IniDocument
{
public:
    IniDocument() : IniDocument(QByteArray()) {}
    explicit IniDocument(const QByteArray &text);

    const QByteArray &text() const { return m_text; }

    // The text saved under section and key, if any.
    std::optional<QString> value(const QString &section, const QString &key) const;
    // Saves value under section and key, replacing what was there.
    void setValue(const QString &section, const QString &key, const QString &value);
    // Takes section and key away; nothing happens when they are not there.
    void remove(const QString &section, const QString &key);

    // Every key a lookup can reach, as "section/key", with the text it reads as.
    QMap<QString, QString> values() const;

private:
    struct Line
    {
        qsizetype start = 0;      // first byte, after the blanks before it
        qsizetype keyStart = 0;   // where its key begins: the start, or a byte order mark before it
        qsizetype end = 0;        // one past the last: at its line end, ";" or the end
        qsizetype equals = -1;    // the first "=" outside quotes, for a key's line
        qsizetype eol = 0;        // where its line end begins, past its comment
        qsizetype next = 0;       // where the next line may begin: past its line end
        bool header = false;
        bool terminated = false;  // a line end follows it (with its comment, if any)
        bool clean = true;        // text appended after it starts a line of its own
        int group = -1;           // index into m_groups: the section it belongs to
        QString path;             // a key's full name, "section/key"
    };
    struct Group
    {
        QString prefix;           // "Ports/", or empty for the keys outside any section
        QList<int> headers;       // its header lines, in order; none for the keys before the first
        QList<int> entries;       // its key lines, in order
    };

    void parse();
    // The group a new key of path goes into: the keys before every section for a path
    // without "/", else the section that is the longest start of the path; -1 for none.
    int groupFor(const QString &path) const;
    // The line that path reads from, or -1.
    int entryFor(const QString &path) const;
    QString valueOf(const Line &line) const;
    qsizetype lineBegin(const Line &line) const;
    // Where a line can go in front of line without changing how line reads, never before
    // the byte order mark; may write blanks before the first key as escapes.
    qsizetype before(const Line &line);
    void insert(const QString &path, const QString &value);

    QByteArray m_text;
    QByteArray m_eol = "\n";
    qsizetype m_bom = 0;
    QList<Line> m_lines;
    QList<Group> m_groups;
    QHash<QString, int> m_winners;  // each path's line that a lookup reads
};
