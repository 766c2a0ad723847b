#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <vector>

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
        qsizetype nameStart = 0;  // a header's name, without the blanks around it
        qsizetype nameSize = 0;
        bool plainName = false;   // its name reads as its bytes
        bool generalName = false; // its name is "General" in any case: the keys outside any section
        int group = -1;           // index into m_groups: the section it belongs to, once grouped
        int nextInGroup = -1;     // the group's next header (for a header) or key line (for a key)
    };
    struct Group
    {
        // The name as it stands in its first header; its prefix is made from it when
        // asked for, so that a file of many sections costs no text for each.
        qsizetype nameStart = 0;
        qsizetype nameSize = 0;
        bool plainName = false;   // the name reads as its bytes: no escape, nothing outside ASCII
        QString prefix;           // "Ports/", for a name that is not plain; empty for the keys outside any section
        int firstHeader = -1, lastHeader = -1;  // its header lines, chained through nextInGroup
        int firstEntry = -1, lastEntry = -1;    // its key lines, the same way
    };
    // A section's keys, each with the last of its lines, gathered at the first lookup in it.
    struct Keys
    {
        QHash<QByteArrayView, int> plain;  // a key that reads as ASCII text, by its bytes
        QHash<QString, int> other;         // any other key, by its text
        QList<QByteArray> bytes;           // the ASCII text of escaped keys, that plain points into
    };

    // The lines of the text, found once after each change, when first needed: one pass
    // over the bytes that makes no text for any line, so that a large file costs little
    // more than its reading. A lookup gathers the keys of the sections it may read from
    // alone; the sections as groups (every name joined with those that read the same) are
    // made only for a change or the list of all values. A document is not for use by two
    // threads at once.
    void parse() const;
    void ensureParsed() const
    {
        if (!m_parsed)
            parse();
    }
    void group() const;
    void ensureGrouped() const
    {
        ensureParsed();
        if (!m_grouped)
            group();
    }
    // After a change of the text: what was found in it is found again when next needed.
    void changed()
    {
        m_parsed = false;
        m_grouped = false;
        // Given back at once: a copy of the document (the store keeps one) would copy them.
        m_lines = {};
        m_headers = {};
        m_groups.clear();
        m_plainGroups.clear();
        m_otherGroups.clear();
        m_namedKeys.clear();
        m_generalKeys.reset();
    }
    QString prefixOf(int group) const;
    // The group of the section named name (as read, without the "/"), or -1; not the keys
    // outside any section. Once grouped.
    int groupNamed(QStringView name) const;
    // The keys of the sections named name, or with none the keys outside any section.
    const Keys &keysNamed(std::optional<QStringView> name) const;
    // The group a new key of path goes into: the keys before every section for a path
    // without "/", else the section that is the longest start of the path; -1 for none.
    int groupFor(const QString &path) const;
    // The line that path reads from, or -1.
    int entryFor(const QString &path) const;
    QByteArrayView keyOf(const Line &line) const;
    QString valueOf(const Line &line) const;
    qsizetype lineBegin(const Line &line) const;
    // Where a line can go in front of line without changing how line reads, never before
    // the byte order mark; may write blanks before the first key as escapes.
    qsizetype before(const Line &line);
    void insert(const QString &path, const QString &value);

    QByteArray m_text;
    mutable bool m_parsed = false;
    mutable bool m_grouped = false;
    mutable QByteArray m_eol = "\n";
    mutable qsizetype m_bom = 0;
    mutable std::vector<Line> m_lines;
    mutable std::vector<int> m_headers;  // the header lines, in order
    mutable QList<Group> m_groups;
    mutable QHash<QByteArrayView, int> m_plainGroups;  // a section's name that reads as ASCII text -> its group
    mutable QHash<QString, int> m_otherGroups;         // any other name -> its group
    mutable QList<QByteArray> m_groupBytes;            // the ASCII text of escaped names, that m_plainGroups points into
    mutable QHash<QString, Keys> m_namedKeys;
    mutable std::optional<Keys> m_generalKeys;
};
