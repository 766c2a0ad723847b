#include "store/inidocument.h"

#include <QHash>
#include <QStringDecoder>
#include <QtEndian>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

const char hexDigits[] = "0123456789ABCDEF";

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

// What may stand before a line: QSettings skips these and no other blanks.
bool isLineBlank(char c)
{
    return c == ' ' || c == '\t' || isLineEnd(c);
}

bool isValueBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isBlankChar(QChar c)
{
    return c == u' ' || c == u'\t';
}

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "Properties" + "Settings" -> "Properties/Settings", with empty parts dropped, as
// QSettings names a key.
QString pathOf(const QString &section, const QString &key)
{
    const QStringList parts = (section + QLatin1Char('/') + key).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.join(QLatin1Char('/'));
}

// A key or section name as it stands in the file: "\" for "/", %XX and %UXXXX escapes.
QString unescapeKey(QByteArrayView bytes)
{
    const QString in = QString::fromUtf8(bytes);
    QString out;
    out.reserve(in.size());
    qsizetype i = 0;
    while (i < in.size()) {
        const QChar c = in.at(i);
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i + 1 == in.size()) {
            out += c;
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        qsizetype digits = 2;
        if (in.at(first) == u'U') {
            ++first;
            digits = 4;
        }
        bool ok = false;
        const ushort code = first + digits <= in.size()
            ? QStringView(in).sliced(first, digits).toUShort(&ok, 16)
            : 0;
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

QByteArray escapeKey(QStringView key)
{
    QByteArray out;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u == '/') {
            out += '\\';
        } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                   || u == '-' || u == '.') {
            out += char(u);
        } else if (u <= 0xff) {
            out += '%';
            out += hexDigits[u >> 4];
            out += hexDigits[u & 0xf];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hexDigits[(u >> shift) & 0xf];
        }
    }
    return out;
}

// A section's header text; "General" in any case is the name of the keys outside every
// section, so a section of that name carries a "%" before it.
QByteArray headerFor(const QString &prefix)
{
    if (prefix.isEmpty())
        return QByteArrayLiteral("[General]");
    const QString name = prefix.chopped(1);
    if (name.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
        return "[%" + name.toLatin1() + ']';
    return '[' + escapeKey(name) + ']';
}

struct ParsedValue
{
    QString text;
    QStringList items;
    bool list = false;
};

// A value's text after the "=": blanks around it dropped, quotes and backslash escapes
// undone, and unquoted commas making a list, as QSettings reads it.
ParsedValue parseValue(QByteArrayView v)
{
    ParsedValue out;
    // One decoder for the whole value: a character whose bytes an escape splits is still
    // decoded whole, as QSettings does.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString current;
    bool inQuotes = false;
    bool quoted = false;
    bool chopAtEnd = true;
    qsizetype keep = 0;  // characters that trailing blanks are not chopped below
    qsizetype i = 0;
    const qsizetype n = v.size();

    const auto skipBlanks = [&] {
        while (i < n && isValueBlank(v[i]))
            ++i;
        keep = current.size();
    };
    // Reads a run of digits after an escape; false when the run met the value's end.
    const auto number = [&](int base, ushort code) {
        for (;;) {
            if (i >= n) {
                current += QChar(code);
                return false;
            }
            const int digit = hexValue(char16_t(uchar(v[i])));
            if (digit < 0 || digit >= base) {
                current += QChar(code);
                return true;
            }
            code = ushort(code * base + digit);
            ++i;
        }
    };

    skipBlanks();
    while (i < n) {
        const char c = v[i];
        if (c == '\\') {
            ++i;
            if (i >= n) {
                chopAtEnd = false;
                break;
            }
            const char e = v[i++];
            switch (e) {
            case 'a': current += u'\a'; break;
            case 'b': current += u'\b'; break;
            case 'f': current += u'\f'; break;
            case 'n': current += u'\n'; break;
            case 'r': current += u'\r'; break;
            case 't': current += u'\t'; break;
            case 'v': current += u'\v'; break;
            case '"': current += u'"'; break;
            case '?': current += u'?'; break;
            case '\'': current += u'\''; break;
            case '\\': current += u'\\'; break;
            case 'x':
                if (i >= n) {
                    chopAtEnd = false;
                    break;
                }
                if (hexValue(char16_t(uchar(v[i]))) >= 0 && !number(16, 0))
                    chopAtEnd = false;
                break;
            case '\n':
            case '\r':
                // A line continued on the next; a CR LF or LF CR pair is one line end.
                if (i < n && isLineEnd(v[i]) && v[i] != e)
                    ++i;
                break;
            default:
                if (e >= '0' && e <= '7' && !number(8, ushort(e - '0')))
                    chopAtEnd = false;
                // Any other escaped character is dropped with its backslash.
                break;
            }
            if (!chopAtEnd)
                break;
            keep = current.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted) {
                while (current.size() > keep && isBlankChar(current.back()))
                    current.chop(1);
            }
            out.list = true;
            out.items << current;
            current.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < n && v[j] != '\\' && v[j] != '"' && v[j] != ',')
                ++j;
            current += utf8(v.sliced(i, j - i));
            i = j;
        }
    }
    if (chopAtEnd && !quoted) {
        while (current.size() > keep && isBlankChar(current.back()))
            current.chop(1);
    }
    if (out.list)
        out.items << current;
    else
        out.text = current;
    return out;
}

// A text written so that it reads back as itself: "@" doubled at the front, quotes
// around it when it holds a comma, semicolon or "=" or has blanks at either end,
// backslash escapes for quotes, backslashes and control characters.
QByteArray escapeValue(const QString &value)
{
    const QString text = value.startsWith(u'@') ? QLatin1Char('@') + value : value;
    const bool quote = text.contains(u',') || text.contains(u';') || text.contains(u'=')
        || text.startsWith(u' ') || text.endsWith(u' ');
    QByteArray out;
    if (quote)
        out += '"';
    bool afterHex = false;
    const auto hexEscape = [&](char16_t u) {
        out += "\\x" + QByteArray::number(uint(u), 16);
        afterHex = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A hex digit right after a hex escape would be read as part of it.
        if (afterHex && hexValue(u) >= 0) {
            hexEscape(u);
            continue;
        }
        afterHex = false;
        switch (u) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\v': out += "\\v"; continue;
        default: break;
        }
        if (u < 0x20 || u == 0x7f || u == 0xfeff) {
            // A byte order mark would be taken for the encoding's and dropped.
            hexEscape(u);
        } else if (u < 0x80) {
            out += char(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += QStringView(text).sliced(i, 2).toUtf8();
            ++i;
        } else if (QChar::isSurrogate(u)) {
            hexEscape(u);
        } else {
            out += QStringView(text).sliced(i, 1).toUtf8();
        }
    }
    if (quote)
        out += '"';
    return out;
}

} // namespace

IniDocument::IniDocument(const QByteArray &text) : m_text(text)
{
}

namespace {

// The bytes that end a line, or change how the rest of it reads; every other byte is
// passed over in one step.
constexpr std::array<bool, 256> lineSpecials = [] {
    std::array<bool, 256> special{};
    for (const char c : {'=', '\n', '\r', ';', '\\', '"'})
        special[uchar(c)] = true;
    return special;
}();

// The line feeds in d[0, n), eight bytes at a time: a byte's high bit in
// ((y & 0x7f..) + 0x7f..) | y is clear only for a zero byte of y, and no sum carries into
// the next byte; at most eight marks of one sum to at most 8, so neither does their sum.
qsizetype lineFeeds(const char *d, qsizetype n)
{
    constexpr quint64 low7 = 0x7f7f7f7f7f7f7f7fULL;
    constexpr quint64 feeds = 0x0a0a0a0a0a0a0a0aULL;
    qsizetype count = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        const quint64 y = qFromUnaligned<quint64>(d + i) ^ feeds;
        const quint64 marks = (~(((y & low7) + low7) | y) & ~low7) >> 7;  // 1 in each byte that was a feed
        count += qsizetype((marks * 0x0101010101010101ULL) >> 56);  // their sum, in the top byte
    }
    for (; i < n; ++i)
        count += d[i] == '\n';
    return count;
}

// A name or key whose bytes are its text: printable ASCII without an escape.
bool isPlainBytes(QByteArrayView bytes)
{
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u < 0x20 || u >= 0x7f || u == '%' || u == '\\')
            return false;
    }
    return true;
}

// Text that plain bytes can stand for, to look it up by them.
bool isAsciiText(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    return true;
}

bool isGeneral(QByteArrayView name)
{
    return name.compare("general", Qt::CaseInsensitive) == 0;
}

} // namespace

void IniDocument::parse() const
{
    m_lines.clear();
    m_headers.clear();
    m_namedKeys.clear();
    m_generalKeys.reset();
    m_parsed = true;
    m_grouped = false;

    const QByteArray &t = m_text;
    const qsizetype n = t.size();
    m_bom = t.startsWith("\xef\xbb\xbf") ? 3 : 0;
    const qsizetype firstEnd = t.indexOf('\n');
    const qsizetype firstCr = t.indexOf('\r');
    m_eol = firstCr >= 0 && (firstEnd < 0 || firstCr < firstEnd) && firstCr + 1 == firstEnd
        ? QByteArrayLiteral("\r\n")
        : QByteArrayLiteral("\n");

    // Read through the pointer: every byte is looked at.
    const char *const d = t.constData();
    // A line for each line end at most, and one after the last: room made once, so that a
    // large file's lines are not copied and their memory touched twice as they grow.
    m_lines.reserve(size_t(lineFeeds(d, n)) + 1);
    qsizetype pos = m_bom;
    for (;;) {
        while (pos < n && isLineBlank(d[pos]))
            ++pos;
        if (pos >= n)
            break;
        if (d[pos] == ';') {
            while (pos < n && !isLineEnd(d[pos]))
                ++pos;
            continue;
        }

        // One line: it ends at a line end or ";" outside quotes; a backslash takes the
        // character after it (a line end included) into the line.
        Line line;
        line.start = pos;
        // QSettings reads the first line's key from the very start of the file, byte order
        // mark and blanks after it included, unless a line end comes first.
        line.keyStart = m_lines.empty() && m_bom > 0 && t.left(pos).indexOf('\n') < 0
                && t.left(pos).indexOf('\r') < 0
            ? 0
            : pos;
        bool inQuotes = false;
        bool openEscape = false;  // an escape at the very end that a line end after it would join
        qsizetype i = pos;
        while (i < n) {
            while (i < n && !lineSpecials[uchar(d[i])])
                ++i;
            if (i >= n)
                break;
            const char c = d[i];
            if (c == '=') {
                if (!inQuotes && line.equals < 0)
                    line.equals = i;
            } else if (isLineEnd(c) || c == ';') {
                if (!inQuotes)
                    break;
            } else if (c == '\\') {
                ++i;
                if (i >= n) {
                    openEscape = true;
                    break;
                }
                const char e = d[i++];
                if (i < n && isLineEnd(e) && isLineEnd(d[i]) && d[i] != e)
                    ++i;
                else if (i >= n && isLineEnd(e))
                    openEscape = true;
                continue;
            } else if (c == '"') {
                inQuotes = !inQuotes;
            }
            ++i;
        }
        line.end = i;
        line.clean = !inQuotes && !openEscape;
        qsizetype next = i;
        if (next < n && d[next] == ';') {
            while (next < n && !isLineEnd(d[next]))
                ++next;
        }
        line.eol = next;
        if (next < n) {
            line.terminated = true;
            next += d[next] == '\r' && next + 1 < n && d[next + 1] == '\n' ? 2 : 1;
        }
        line.next = next;

        const int index = int(m_lines.size());
        if (d[line.start] == '[') {
            // Looked for within the line alone: a search on to the end of the file for each
            // header would make a file of many open headers cost its size squared.
            const QByteArrayView rest = QByteArrayView(t).sliced(line.start, line.end - line.start);
            const void *const bracket = std::memchr(rest.data(), ']', size_t(rest.size()));
            const qsizetype close = bracket ? static_cast<const char *>(bracket) - rest.data() : -1;
            const qsizetype nameEnd = close >= 0 ? line.start + close : line.end;
            const QByteArrayView raw = QByteArrayView(t).sliced(line.start + 1, nameEnd - line.start - 1);
            const QByteArrayView name = raw.trimmed();
            line.nameStart = line.start + 1 + (name.data() - raw.data());
            line.nameSize = name.size();
            line.plainName = isPlainBytes(name);
            line.generalName = name.size() == 7 && isGeneral(name);
            line.header = true;
            m_headers.push_back(index);
        }
        m_lines.push_back(line);
        pos = i;
    }
}

void IniDocument::group() const
{
    m_groups.clear();
    m_plainGroups.clear();
    m_otherGroups.clear();
    m_groupBytes.clear();
    m_groups.append(Group{});  // the keys before the first section, and [General]'s
    m_grouped = true;

    // The group of a header's name, made when the name is new.
    const auto groupOf = [this](qsizetype nameStart, QByteArrayView name) {
        if (isGeneral(name))
            return 0;
        const bool plain = isPlainBytes(name);
        QString prefix;
        QByteArrayView key = name;
        if (plain) {
            if (const auto found = m_plainGroups.constFind(name); found != m_plainGroups.constEnd())
                return *found;
        } else {
            prefix = name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(name.sliced(1))
                                                                         : unescapeKey(name);
            if (isAsciiText(prefix)) {
                m_groupBytes.append(prefix.toLatin1());
                key = m_groupBytes.last();
                if (const auto found = m_plainGroups.constFind(key); found != m_plainGroups.constEnd()) {
                    m_groupBytes.removeLast();
                    return *found;
                }
            } else if (const auto found = m_otherGroups.constFind(prefix); found != m_otherGroups.constEnd()) {
                return *found;
            }
            prefix += u'/';
        }
        const int index = int(m_groups.size());
        Group group;
        group.nameStart = nameStart;
        group.nameSize = name.size();
        group.plainName = plain;
        group.prefix = prefix;
        m_groups.append(group);
        if (plain || isAsciiText(QStringView(prefix).chopped(1)))
            m_plainGroups.insert(key, index);
        else
            m_otherGroups.insert(prefix.chopped(1), index);
        return index;
    };
    const auto chain = [this](int &first, int &last, int index) {
        if (last >= 0)
            m_lines[last].nextInGroup = index;
        else
            first = index;
        last = index;
    };

    int current = 0;
    // The last header's name: the same name again is the same group, without a lookup.
    std::optional<QByteArrayView> previous;
    for (int index = 0; index < int(m_lines.size()); ++index) {
        Line &line = m_lines[index];
        if (line.header) {
            const QByteArrayView name = QByteArrayView(m_text).sliced(line.nameStart, line.nameSize);
            if (!previous || name != *previous)
                current = groupOf(line.nameStart, name);
            previous = name;
        }
        line.group = current;
        line.nextInGroup = -1;
        if (line.header)
            chain(m_groups[current].firstHeader, m_groups[current].lastHeader, index);
        else if (line.equals >= 0)
            chain(m_groups[current].firstEntry, m_groups[current].lastEntry, index);
    }
}

QString IniDocument::prefixOf(int group) const
{
    const Group &g = m_groups.at(group);
    if (!g.plainName)
        return g.prefix;
    return QString::fromLatin1(QByteArrayView(m_text).sliced(g.nameStart, g.nameSize)) + u'/';
}

int IniDocument::groupNamed(QStringView name) const
{
    if (isAsciiText(name)) {
        const QByteArray bytes = name.toLatin1();
        return m_plainGroups.value(QByteArrayView(bytes), -1);
    }
    return m_otherGroups.value(name.toString(), -1);
}

QByteArrayView IniDocument::keyOf(const Line &line) const
{
    return QByteArrayView(m_text).sliced(line.keyStart, line.equals - line.keyStart).trimmed();
}

namespace {

// A header's name as it reads: "%general" keeps its case without the "%", any other is
// unescaped.
QString nameText(QByteArrayView name)
{
    return name.compare("%general", Qt::CaseInsensitive) == 0 ? QString::fromLatin1(name.sliced(1)) : unescapeKey(name);
}

} // namespace

const IniDocument::Keys &IniDocument::keysNamed(std::optional<QStringView> name) const
{
    if (!name && m_generalKeys)
        return *m_generalKeys;
    if (name) {
        const auto kept = m_namedKeys.constFind(name->toString());
        if (kept != m_namedKeys.constEnd())
            return *kept;
    }
    // The sections of that name, told by their headers alone: a name that stands as plain
    // bytes is compared as bytes, and only an escaped one is read as text.
    const bool ascii = name && isAsciiText(*name);
    const QByteArray bytes = ascii ? name->toLatin1() : QByteArray();
    const auto named = [&](const Line &header) {
        if (header.generalName || !name)
            return header.generalName && !name;
        const QByteArrayView raw = QByteArrayView(m_text).sliced(header.nameStart, header.nameSize);
        if (header.plainName)
            return ascii && raw.size() == bytes.size() && std::memcmp(raw.data(), bytes.constData(), size_t(raw.size())) == 0;
        return nameText(raw) == *name;
    };
    Keys keys;
    const auto add = [&](int from, int to) {
        for (int e = from; e < to; ++e) {
            const Line &line = m_lines[e];
            if (line.equals < 0)
                continue;
            const QByteArrayView raw = keyOf(line);
            if (isPlainBytes(raw)) {
                keys.plain.insert(raw, e);
                continue;
            }
            const QString key = unescapeKey(raw);
            if (isAsciiText(key)) {
                keys.bytes.append(key.toLatin1());
                keys.plain.insert(QByteArrayView(keys.bytes.last()), e);
            } else {
                keys.other.insert(key, e);
            }
        }
    };
    const int lineCount = int(m_lines.size());
    if (!name)
        add(0, m_headers.empty() ? lineCount : m_headers.front());
    for (size_t h = 0; h < m_headers.size(); ++h) {
        if (named(m_lines[m_headers[h]]))
            add(m_headers[h] + 1, h + 1 < m_headers.size() ? m_headers[h + 1] : lineCount);
    }
    if (!name)
        return *(m_generalKeys = keys);
    return *m_namedKeys.insert(name->toString(), keys);
}

int IniDocument::groupFor(const QString &path) const
{
    // A key outside every section, or the section that is the longest start of the path.
    if (!path.contains(u'/'))
        return 0;
    for (qsizetype slash = path.lastIndexOf(u'/'); slash >= 0; slash = slash > 0 ? path.lastIndexOf(u'/', slash - 1) : -1) {
        const int g = groupNamed(QStringView(path).first(slash));
        if (g >= 0)
            return g;
    }
    return -1;
}

int IniDocument::entryFor(const QString &path) const
{
    // QSettings' reading of the whole file: every section whose name starts the path may
    // hold it ("a/b/c" is "c" in [a\b], "b\c" in [a] or "a\b\c" before every section),
    // and of those the one with the longest name counts, the keys before every section
    // last; within one, the last of the key's lines.
    const auto find = [](const Keys &keys, QStringView key) {
        if (isAsciiText(key)) {
            const QByteArray bytes = key.toLatin1();
            return keys.plain.value(QByteArrayView(bytes), -1);
        }
        return keys.other.value(key.toString(), -1);
    };
    for (qsizetype slash = path.lastIndexOf(u'/'); slash >= 0; slash = slash > 0 ? path.lastIndexOf(u'/', slash - 1) : -1) {
        const int e = find(keysNamed(QStringView(path).first(slash)), QStringView(path).sliced(slash + 1));
        if (e >= 0)
            return e;
    }
    return find(keysNamed(std::nullopt), path);
}

QString IniDocument::valueOf(const Line &line) const
{
    const QByteArrayView bytes = QByteArrayView(m_text).sliced(line.equals + 1, line.end - line.equals - 1);
    const ParsedValue parsed = parseValue(bytes);
    // QSettings' own forms of a text are undone: "@" doubled at its start, and @String(...)
    // for one that holds a NUL. Any other @-form is not a text, and reads as it stands in
    // the file.
    bool asWritten = false;
    const auto text = [&asWritten](const QString &s) {
        if (s.startsWith(QLatin1String("@@")))
            return s.mid(1);
        if (s.startsWith(QLatin1String("@String(")) && s.endsWith(u')'))
            return s.sliced(8).chopped(1);
        if (s.startsWith(u'@'))
            asWritten = true;
        return s;
    };
    QString result;
    if (parsed.list) {
        QStringList items;
        for (const QString &item : parsed.items)
            items << text(item);
        result = items.join(u',');
    } else {
        result = text(parsed.text);
    }
    return asWritten ? QString::fromUtf8(bytes.trimmed()) : result;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    ensureParsed();
    const int e = entryFor(pathOf(section, key));
    if (e < 0)
        return std::nullopt;
    return valueOf(m_lines[e]);
}

QMap<QString, QString> IniDocument::values() const
{
    ensureGrouped();
    // Each path's line, by the lookup's rule: the longest section name, then the last line.
    QHash<QString, int> winners;
    QList<QString> prefixes;
    for (int g = 0; g < m_groups.size(); ++g)
        prefixes << prefixOf(g);
    for (int e = 0; e < int(m_lines.size()); ++e) {
        const Line &line = m_lines[e];
        if (line.header || line.equals < 0)
            continue;
        const QString path = prefixes[line.group] + unescapeKey(keyOf(line));
        const auto found = winners.constFind(path);
        if (found == winners.constEnd() || prefixes[m_lines[*found].group].size() <= prefixes[line.group].size())
            winners.insert(path, e);
    }
    QMap<QString, QString> all;
    for (auto it = winners.cbegin(); it != winners.cend(); ++it)
        all.insert(it.key(), valueOf(m_lines[*it]));
    return all;
}

qsizetype IniDocument::lineBegin(const Line &line) const
{
    qsizetype begin = line.start;
    while (begin > m_bom && !isLineEnd(m_text[begin - 1]))
        --begin;
    return begin;
}

qsizetype IniDocument::before(const Line &line)
{
    // Nothing goes before a byte order mark: it stays the first bytes of the file, or the
    // next reader would take it for part of a line. The first line's key begins at the
    // mark, so blanks after it stay in the key when a character other than a blank
    // follows them before the "="; put after a new line, the line would lose them, so
    // they are written as escapes and the key reads as it did.
    if (&line == &m_lines.front() && line.keyStart < m_bom) {
        if (!line.header && line.equals >= 0) {
            QByteArray escaped;
            qsizetype end = m_bom;
            for (; end < line.equals; ++end) {
                const char c = m_text[end];
                if (c != ' ' && c != '\t' && c != '\v' && c != '\f')
                    break;
                escaped += '%';
                escaped += hexDigits[uchar(c) >> 4];
                escaped += hexDigits[uchar(c) & 0xf];
            }
            // A second mark right after the first would be dropped in the same way.
            if (escaped.isEmpty() && QByteArrayView(m_text).sliced(m_bom).startsWith("\xef\xbb\xbf")
                && m_bom + 3 <= line.equals) {
                m_text.replace(m_bom, 3, QByteArrayLiteral("%UFEFF"));
            } else if (end < line.equals) {
                m_text.replace(m_bom, end - m_bom, escaped);
            }
        }
        return m_bom;
    }
    return lineBegin(line);
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString path = pathOf(section, key);
    if (path.isEmpty())
        return;
    ensureParsed();
    const int e = entryFor(path);
    if (e < 0) {
        insert(path, value);
    } else {
        // The value alone, without the blanks around it.
        const Line &line = m_lines[e];
        qsizetype from = line.equals + 1;
        while (from < line.end && isValueBlank(m_text[from]))
            ++from;
        qsizetype to = line.end;
        while (to > from && isValueBlank(m_text[to - 1]))
            --to;
        m_text.replace(from, to - from, escapeValue(value));
    }
    changed();
}

void IniDocument::remove(const QString &section, const QString &key)
{
    const QString path = pathOf(section, key);
    ensureParsed();
    if (entryFor(path) < 0)
        return;
    ensureGrouped();
    // Every line that reads as path: in each section whose name starts it, the key that
    // the rest of it names, and before every section the whole path.
    QList<int> lines;
    const auto take = [this, &lines](int group, QStringView rest) {
        for (int e = m_groups.at(group).firstEntry; e >= 0; e = m_lines[e].nextInGroup) {
            const QByteArrayView raw = keyOf(m_lines[e]);
            if (isPlainBytes(raw) ? rest == QLatin1String(raw.data(), raw.size()) : rest == unescapeKey(raw))
                lines << e;
        }
    };
    for (qsizetype slash = path.lastIndexOf(u'/'); slash >= 0; slash = slash > 0 ? path.lastIndexOf(u'/', slash - 1) : -1) {
        const int g = groupNamed(QStringView(path).first(slash));
        if (g >= 0)
            take(g, QStringView(path).sliced(slash + 1));
    }
    take(0, path);
    std::sort(lines.begin(), lines.end());
    // Each of the key's lines, so that none left behind answers for it, all in one pass:
    // taking a line out changes how no other line reads, so the text is built once from
    // what stays between them.
    QByteArray kept;
    kept.reserve(m_text.size());
    qsizetype from = 0;
    for (const int e : std::as_const(lines)) {
        const Line &line = m_lines[e];
        const qsizetype begin = lineBegin(line);
        // After a byte order mark the first line's line end stays, so that the line after
        // it does not become the first.
        const qsizetype end = e == 0 && m_bom > 0 ? line.eol : line.next;
        kept.append(QByteArrayView(m_text).sliced(from, begin - from));
        from = end;
    }
    kept.append(QByteArrayView(m_text).sliced(from));
    m_text = kept;
    changed();
}

void IniDocument::insert(const QString &path, const QString &value)
{
    ensureGrouped();
    const int g = groupFor(path);
    const QString prefix = g >= 0 ? prefixOf(g) : path.left(path.indexOf(u'/') + 1);
    const QByteArray entry = escapeKey(QStringView(path).sliced(prefix.size())) + '=' + escapeValue(value);

    // After the last key of the last of the section's parts that takes a line.
    if (g >= 0) {
        QList<int> heads;
        if (g == 0)
            heads << -1;  // the keys before the first section
        for (int h = m_groups.at(g).firstHeader; h >= 0; h = m_lines[h].nextInGroup)
            heads << h;
        QList<int> entries;
        for (int e = m_groups.at(g).firstEntry; e >= 0; e = m_lines[e].nextInGroup)
            entries << e;
        // One walk back through the entries beside the one through the headers, so that a
        // section opened many times costs its lines once.
        qsizetype last = entries.size() - 1;
        for (qsizetype h = heads.size() - 1; h >= 0; --h) {
            const int head = heads[h];
            if (h + 1 < heads.size()) {
                while (last >= 0 && entries[last] > heads[h + 1])
                    --last;
            }
            const int anchor = last >= 0 && entries[last] > head ? entries[last] : head;
            if (anchor < 0) {
                m_text.insert(m_bom, entry + m_eol);
                return;
            }
            const Line &line = m_lines[anchor];
            if (line.terminated) {
                m_text.insert(line.next, entry + m_eol);
                return;
            }
            if (line.clean) {
                m_text.append(m_eol + entry + m_eol);
                return;
            }
            // Everything after this line would be read into it: the new line goes before.
            if (!line.header) {
                m_text.insert(before(line), entry + m_eol);
                return;
            }
        }
    }

    // A section of its own.
    const QByteArray block = headerFor(prefix) + m_eol + entry + m_eol;
    if (m_lines.empty() || m_lines.back().terminated || m_lines.back().clean) {
        QByteArray add;
        if (m_text.size() > m_bom) {
            if (!m_text.endsWith('\n') && !m_text.endsWith('\r'))
                add += m_eol;
            if (!m_text.endsWith(m_eol + m_eol))
                add += m_eol;
        }
        m_text.append(add + block);
        return;
    }
    // The last line runs on to the end: the section goes before it, and the section the
    // line was in starts again after it.
    const Line &last = m_lines.back();
    QByteArray again;
    if (!last.header) {
        int header = -1;
        for (int l = int(m_lines.size()) - 1; l >= 0 && header < 0; --l) {
            if (m_lines[l].header)
                header = l;
        }
        again = header < 0 ? QByteArrayLiteral("[General]")
                           : m_text.mid(m_lines[header].start, m_lines[header].end - m_lines[header].start);
        again += m_eol;
    }
    m_text.insert(before(last), block + again);
}
