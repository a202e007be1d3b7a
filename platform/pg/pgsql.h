#pragma once
// SQL text and value handling shared by the connection, the queries and the
// commands: `:name` parameters turned into libpq's `$n`, values to and from the
// text form PostgreSQL reads and writes, result column types to field kinds.
// Nothing here talks to a server.

#include "dataset.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace pgsql {

// The SQL with every `:name` replaced by `$n`. A name used several times (without
// regard to case) is one parameter; `names` holds each once, in order of first use,
// spelled as first written: names[i] is `$i+1`. Quoted strings (with '' and, after
// E, backslash escapes), quoted identifiers, dollar-quoted bodies, `::` casts and
// comments are copied untouched.
struct Translated {
    QString sql;
    // The same text without a trailing `;` (and whatever blanks or comments follow
    // it), for use as a subquery.
    QString body;
    QStringList names;
};
Translated translate(const QString &sql);

// True when the statement may change data: anything but SELECT, VALUES, TABLE,
// SHOW and EXPLAIN, and a WITH whose text names INSERT, UPDATE, DELETE or MERGE.
// A SELECT of a function that writes is not recognised; its caller says so.
bool statementWrites(const QString &sql);

// A value as the text PostgreSQL reads; nullopt for SQL NULL. Strings as they are,
// integers in decimal, doubles in their shortest exact form with "." (at most 17
// significant digits), bool true/false, dates yyyy-MM-dd, times hh:mm:ss.zzz,
// date-times "yyyy-MM-dd hh:mm:ss.zzz" (no zone: the session's own applies).
std::optional<QByteArray> encode(const QVariant &value);

// Type identifiers of the built-in types the results carry.
namespace oid {
constexpr unsigned Bool = 16, Bytea = 17, Char = 18, Name = 19, Int8 = 20, Int2 = 21, Int4 = 23,
                   Text = 25, Oid = 26, Json = 114, Xml = 142, Float4 = 700, Float8 = 701,
                   Unknown = 705, Money = 790, Bpchar = 1042, Varchar = 1043, Date = 1082,
                   Time = 1083, Timestamp = 1114, Timestamptz = 1184, Interval = 1186,
                   Timetz = 1266, Numeric = 1700, Uuid = 2950, Jsonb = 3802;
}

// The field a result column becomes: its kind and, for sized text, its size.
FieldDef fieldFor(const QString &name, unsigned typeOid, int typeModifier);

// A result value (text form) as the field kind of its type holds it: numeric as its
// exact decimal text, timestamps as local date-times of the session's wall clock
// (any zone offset dropped), fixed-length text without its padding blanks. Values
// outside what the kind holds (infinite dates) come back null.
QVariant decode(unsigned typeOid, const char *text, int length);

// The same value for a field that the window defined with a kind of its own.
QVariant decodeFor(const FieldDef &def, unsigned typeOid, const char *text, int length);

// A libpq or server message made fit for a message box: trimmed, without the
// "FATAL:  "/"ERROR:  " severity prefixes, continuation lines joined.
QString cleanMessage(const QString &raw);

// An identifier in double quotes.
QString quoteIdent(const QString &name);

} // namespace pgsql
