// The parts of the database layer that need no server: `:name` translation, the
// writing-statement check, values to and from PostgreSQL's text form.

#include "namedsql.h"
#include "pgsql.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace pgsql;

// Qt Test runs each private slot below as one test; a slot ending in _data fills a table of named
// rows, and the slot of the same name without that suffix runs once per row, reading the columns
// with QFETCH.
class TestPgSql : public QObject
{
    Q_OBJECT

private slots:
    // The first four tests cover translate() and NamedSql, the next pair covers statementWrites(),
    // then encode(), decode(), decodeFor() and fieldFor(), and last cleanMessage().
    void translateReplacesNamesOutsideQuotesAndComments_data();
    void translateReplacesNamesOutsideQuotesAndComments();
    void translateDropsTrailingSemicolonFromBody_data();
    void translateDropsTrailingSemicolonFromBody();
    void paramsMatchWithoutRegardToCaseAndSurviveNewSql();
    void unknownParamNameIsRefused();

    void writingStatementsAreRecognised_data();
    void writingStatementsAreRecognised();

    void encodeWritesValuesAsPostgresReadsThem_data();
    void encodeWritesValuesAsPostgresReadsThem();
    void encodedDoubleReadsBackExactly_data();
    void encodedDoubleReadsBackExactly();

    void decodeReadsServerText_data();
    void decodeReadsServerText();
    void decodeForWindowFieldReadsNumericWithPointWhateverTheLocale();
    void fieldForMapsTypesToKinds_data();
    void fieldForMapsTypesToKinds();

    void cleanMessageDropsSeverityPrefixes_data();
    void cleanMessageDropsSeverityPrefixes();
};

// Each row gives the input text, the text expected after translate() with every name replaced by
// $n, and the distinct names in the order first seen. A name's $ number is its position in that
// list plus one. For "select :x, :y, :x", x is seen first and gets $1, y gets $2, and the second
// :x reuses $1.
void TestPgSql::translateReplacesNamesOutsideQuotesAndComments_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("plain") << "select * from t where a = :pA and b = :pB"
                           << "select * from t where a = $1 and b = $2" << QStringList{"pA", "pB"};
    QTest::newRow("repeated name is one parameter")
        << "select :x, :y, :x" << "select $1, $2, $1" << QStringList{"x", "y"};
    // Names are compared without regard to case, so all three spellings are one parameter, and the
    // list keeps the spelling met first (pXML).
    QTest::newRow("names match without regard to case, first spelling kept")
        << "select :pXML, :pxml, :PXML" << "select $1, $1, $1" << QStringList{"pXML"};
    // A doubled quote inside a single-quoted string continues the string, so :no stays literal
    // text while :yes, after the closing quote, is replaced.
    QTest::newRow("single-quoted string with doubled quote")
        << "select 'it''s :no', :yes" << "select 'it''s :no', $1" << QStringList{"yes"};
    // In an E'' string a backslash escapes the quote after it, so the string runs on past \' and
    // only ends at the next quote.
    QTest::newRow("E string with backslash-escaped quote")
        << "select E'a\\' :no', :yes" << "select E'a\\' :no', $1" << QStringList{"yes"};
    // In a standard string the backslash is an ordinary character, so the quote right after it
    // closes the string and :yes lies outside it.
    QTest::newRow("backslash in standard string ends nothing")
        << "select 'a\\', :yes" << "select 'a\\', $1" << QStringList{"yes"};
    QTest::newRow("double-quoted identifier")
        << "select \":no\"\"x\" from t where c = :yes" << "select \":no\"\"x\" from t where c = $1"
        << QStringList{"yes"};
    // A double colon is a cast and not a name, so :p is replaced but ::numeric and ::text are
    // copied unchanged.
    QTest::newRow("cast is not a parameter")
        << "select :p::numeric(18,2), x::text" << "select $1::numeric(18,2), x::text" << QStringList{"p"};
    QTest::newRow("cast of a literal")
        << "select 'infinity'::double precision, :p" << "select 'infinity'::double precision, $1"
        << QStringList{"p"};
    QTest::newRow("line comment")
        << "select 1 -- :no\n, :yes" << "select 1 -- :no\n, $1" << QStringList{"yes"};
    QTest::newRow("block comment, nested")
        << "select /* :no /* :no2 */ :no3 */ :yes" << "select /* :no /* :no2 */ :no3 */ $1" << QStringList{"yes"};
    // The $$ ... $$ body is copied as it is. The semicolon after it stays in t.sql, because only
    // the body field drops a trailing semicolon.
    QTest::newRow("dollar-quoted body")
        << "do $$ begin x := :no; end $$; select :yes" << "do $$ begin x := :no; end $$; select $1"
        << QStringList{"yes"};
    // A tagged quote opened by $f$ closes only at $f$, so the $$ inside it ends nothing.
    QTest::newRow("tagged dollar quote containing $$")
        << "select $f$ :no $$ :no2 $f$, :yes" << "select $f$ :no $$ :no2 $f$, $1" << QStringList{"yes"};
    // A dollar that follows identifier characters (a$b, c$) belongs to the identifier and opens no
    // quote.
    QTest::newRow("dollar inside identifier is not a quote")
        << "select a$b, :yes, c$ from t" << "select a$b, $1, c$ from t" << QStringList{"yes"};
    // Names written against the || operator and between empty strings are still found. The
    // trailing ';' stays in t.sql here.
    QTest::newRow("concatenated parameter")
        << "where pos = ''||:pPos||'';" << "where pos = ''||$1||'';" << QStringList{"pPos"};
    QTest::newRow("ilike prefix")
        << "where cod_cci = :pCUI or cod_cci ilike '__'||:pCUI"
        << "where cod_cci = $1 or cod_cci ilike '__'||$1" << QStringList{"pCUI"};
    // A quote that never closes takes the rest of the text with it, so :b is copied unchanged and
    // only :a becomes a parameter.
    QTest::newRow("unterminated string copies to the end")
        << "select :a, 'open :b" << "select $1, 'open :b" << QStringList{"a"};
    QTest::newRow("name with digits and underscore")
        << "select :p_1x, :data_doc" << "select $1, $2" << QStringList{"p_1x", "data_doc"};
    // A colon followed by a digit does not start a name, so the slice a[1:2] is left as it is and
    // no names are collected.
    QTest::newRow("colon before a digit is not a name") << "select a[1:2]" << "select a[1:2]" << QStringList{};
}

// Both outputs of translate() are checked: the rewritten text and the list of names that gives
// each $n its meaning.
void TestPgSql::translateReplacesNamesOutsideQuotesAndComments()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QFETCH(QStringList, names);
    const Translated t = translate(sql);
    QCOMPARE(t.sql, expected);
    QCOMPARE(t.names, names);
}

// body is the translated text with the trailing semicolons removed, together with any blanks and
// comments after them. In the "semicolon" row the blank before ';' is kept, while "select 1;;  "
// loses both semicolons and the blanks after them.
void TestPgSql::translateDropsTrailingSemicolonFromBody_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("body");
    QTest::newRow("none") << "select 1" << "select 1";
    QTest::newRow("semicolon") << "select * from temp_anaf_cui ;" << "select * from temp_anaf_cui ";
    QTest::newRow("semicolon then comment") << "select 1; -- end\n" << "select 1";
    // A semicolon inside a string literal is not trailing text, so the body is unchanged.
    QTest::newRow("semicolons in quotes stay") << "select ';'" << "select ';'";
    QTest::newRow("two semicolons") << "select 1;;  " << "select 1";
}

void TestPgSql::translateDropsTrailingSemicolonFromBody()
{
    QFETCH(QString, sql);
    QFETCH(QString, body);
    QCOMPARE(translate(sql).body, body);
}

// The first argument of set() is a label that prefixes the error text (see the next test). Names
// are matched without regard to case: pRaspunsAnaf finds :praspunsanaf, and value("PRASPUNSANAF")
// reads it back. values() returns the values in $ order.
void TestPgSql::paramsMatchWithoutRegardToCaseAndSurviveNewSql()
{
    NamedSql s;
    s.setSql(QStringLiteral("select * from o_anaf_json_orm(:praspunsanaf, :pinsupdpartener)"));
    s.set(QStringLiteral("q"), QStringLiteral("pRaspunsAnaf"), QStringLiteral("{}"));
    s.set(QStringLiteral("q"), QStringLiteral("pInsUpdPartener"), true);
    QCOMPARE(s.values(), (QVector<QVariant>{QStringLiteral("{}"), true}));
    QCOMPARE(s.value(QStringLiteral("PRASPUNSANAF")).toString(), QStringLiteral("{}"));

    // A new text keeps the values of names that still occur, so pInsUpdPartener keeps true and is
    // now at position 0. A name that never received a value gives an invalid QVariant.
    s.setSql(QStringLiteral("select :pInsUpdPartener, :other"));
    QCOMPARE(s.values().at(0), QVariant(true));
    QVERIFY(!s.values().at(1).isValid()); // unset: NULL
}

// set() on a name the text does not contain throws Error, and the message begins with the label
// passed as the first argument. QFAIL is reached only if nothing was thrown.
void TestPgSql::unknownParamNameIsRefused()
{
    NamedSql s;
    s.setSql(QStringLiteral("select :a"));
    try {
        s.set(QStringLiteral("pgX"), QStringLiteral("b"), 1);
        QFAIL("no error");
    } catch (const Error &e) {
        QCOMPARE(e.message(), QStringLiteral("pgX: Parameter 'b' not found"));
    }
}

// Leading comments are skipped before the statement is judged. "select ... for update" and
// parenthesised selects count as not writing. In a WITH statement, an insert inside a CTE counts
// as writing, while the word insert inside a string literal does not. A blank text counts as not
// writing.
void TestPgSql::writingStatementsAreRecognised_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("writes");
    QTest::newRow("select") << "select * from doc" << false;
    QTest::newRow("select of a function") << "select * from o_pos_casa_dude(:pXML);" << false;
    QTest::newRow("select for update") << "select * from doc for update" << false;
    QTest::newRow("parenthesised select") << "(select 1) union (select 2)" << false;
    QTest::newRow("comment first") << "-- insert\n/* delete */ select 1" << false;
    QTest::newRow("insert returning") << "INSERT INTO public.bon_fiscal_tranz(pos) VALUES (:pPos) returning id" << true;
    QTest::newRow("update") << "UPDATE bon_fiscal_tranz SET x = 1" << true;
    QTest::newRow("delete") << "delete from t" << true;
    QTest::newRow("with insert") << "with a as (insert into t values (1) returning *) select * from a" << true;
    QTest::newRow("with select only") << "with a as (select 'insert') select * from a" << false;
    QTest::newRow("call") << "call p()" << true;
    QTest::newRow("empty") << "  " << false;
}

void TestPgSql::writingStatementsAreRecognised()
{
    QFETCH(QString, sql);
    QFETCH(bool, writes);
    QCOMPARE(statementWrites(sql), writes);
}

// value is the input, and text is the bytes expected from encode(); an invalid QVariant in text
// means encode() must return an empty optional, which stands for SQL NULL. A null QString is
// written as empty text, not as NULL, while an invalid QDate does give NULL.
void TestPgSql::encodeWritesValuesAsPostgresReadsThem_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("text"); // null QVariant for SQL NULL
    QTest::newRow("null") << QVariant() << QVariant();
    QTest::newRow("null QString is an empty text") << QVariant(QString()) << QVariant(QByteArray(""));
    QTest::newRow("text as utf-8") << QVariant(QStringLiteral("Ţară şi ăî")) << QVariant(QStringLiteral("Ţară şi ăî").toUtf8());
    QTest::newRow("empty text is not null") << QVariant(QString(QLatin1String(""))) << QVariant(QByteArray(""));
    QTest::newRow("int") << QVariant(-42) << QVariant(QByteArray("-42"));
    // This integer cannot be held exactly in a double, so the row shows that qint64 values are
    // written from the integer itself, with every digit.
    QTest::newRow("int64") << QVariant(qint64(9007199254740993LL)) << QVariant(QByteArray("9007199254740993"));
    QTest::newRow("double 0.1") << QVariant(0.1) << QVariant(QByteArray("0.1"));
    QTest::newRow("double whole") << QVariant(3.0) << QVariant(QByteArray("3"));
    // Doubles are written in plain positional form with no exponent: 1e20 becomes 21 digits and
    // 1.5e-7 becomes 0.00000015. Whole values lose the fraction (3.0 becomes "3").
    QTest::newRow("double large, no exponent") << QVariant(1e20) << QVariant(QByteArray("100000000000000000000"));
    QTest::newRow("double tiny") << QVariant(1.5e-7) << QVariant(QByteArray("0.00000015"));
    // NaN and the infinities use PostgreSQL's spellings, NaN and -Infinity.
    QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN()) << QVariant(QByteArray("NaN"));
    QTest::newRow("-inf") << QVariant(-std::numeric_limits<double>::infinity()) << QVariant(QByteArray("-Infinity"));
    QTest::newRow("bool true") << QVariant(true) << QVariant(QByteArray("true"));
    QTest::newRow("bool false") << QVariant(false) << QVariant(QByteArray("false"));
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << QVariant(QByteArray("2024-02-29"));
    QTest::newRow("invalid date is null") << QVariant(QDate()) << QVariant();
    // Times carry milliseconds as three digits (20 ms becomes .020). A date-time joins its date
    // and time with a blank rather than a 'T'.
    QTest::newRow("time") << QVariant(QTime(7, 5, 3, 20)) << QVariant(QByteArray("07:05:03.020"));
    QTest::newRow("date-time with a blank")
        << QVariant(QDateTime(QDate(2024, 1, 5), QTime(13, 45, 12, 500)))
        << QVariant(QByteArray("2024-01-05 13:45:12.500"));
}

void TestPgSql::encodeWritesValuesAsPostgresReadsThem()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, text);
    const auto encoded = encode(value);
    if (!text.isValid()) {
        QVERIFY(!encoded.has_value());
        return;
    }
    QVERIFY(encoded.has_value());
    QCOMPARE(*encoded, text.toByteArray());
}

// These doubles need many significant digits or sit at the ends of the range; the largest finite
// double needs 309 digits in positional form.
void TestPgSql::encodedDoubleReadsBackExactly_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("0.1+0.2") << 0.1 + 0.2;
    QTest::newRow("1/3") << 1.0 / 3.0;
    QTest::newRow("price") << 12.345;
    QTest::newRow("negative tiny") << -2.5e-300;
    QTest::newRow("huge") << 1.7976931348623157e308;
}

// Every row is a finite double, for which the encode table expects a value, so the optional is
// dereferenced directly. The text must have no exponent and must parse back to the very same
// double.
void TestPgSql::encodedDoubleReadsBackExactly()
{
    QFETCH(double, value);
    const QByteArray text = *encode(QVariant(value));
    QVERIFY(!text.contains('e') && !text.contains('E'));
    QCOMPARE(text.toDouble(), value);
}

// decode() takes a type OID and the server's text. Numeric comes back as a QString so no digit is
// lost to a double. int4 becomes qint32, int8 becomes qlonglong, and booleans arrive as 't' or
// 'f'.
void TestPgSql::decodeReadsServerText_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("numeric stays exact text") << uint(oid::Numeric) << QByteArray("12345678901234.5678")
                                              << QVariant(QStringLiteral("12345678901234.5678"));
    QTest::newRow("int4") << uint(oid::Int4) << QByteArray("-7") << QVariant(qint32(-7));
    QTest::newRow("int8") << uint(oid::Int8) << QByteArray("9007199254740993") << QVariant(qlonglong(9007199254740993LL));
    QTest::newRow("float8") << uint(oid::Float8) << QByteArray("0.1") << QVariant(0.1);
    QTest::newRow("bool t") << uint(oid::Bool) << QByteArray("t") << QVariant(true);
    QTest::newRow("bool f") << uint(oid::Bool) << QByteArray("f") << QVariant(false);
    QTest::newRow("date") << uint(oid::Date) << QByteArray("2024-02-29") << QVariant(QDate(2024, 2, 29));
    // An infinite date has no QDate, so the result is null.
    QTest::newRow("infinite date is null") << uint(oid::Date) << QByteArray("infinity") << QVariant();
    QTest::newRow("time") << uint(oid::Time) << QByteArray("13:45:12") << QVariant(QTime(13, 45, 12));
    // Fractions beyond milliseconds are cut: .123456 gives 123 ms.
    QTest::newRow("time with fraction") << uint(oid::Time) << QByteArray("13:45:12.123456")
                                        << QVariant(QTime(13, 45, 12, 123));
    QTest::newRow("timestamp") << uint(oid::Timestamp) << QByteArray("2024-01-05 13:45:12.5")
                               << QVariant(QDateTime(QDate(2024, 1, 5), QTime(13, 45, 12, 500)));
    // The offset is dropped and the clock time is kept as written, not converted: 13:45:12+02
    // stays 13:45:12. The same holds for the +05:30 row.
    QTest::newRow("timestamptz keeps the wall clock")
        << uint(oid::Timestamptz) << QByteArray("2024-01-05 13:45:12+02")
        << QVariant(QDateTime(QDate(2024, 1, 5), QTime(13, 45, 12)));
    QTest::newRow("timestamptz with minutes offset")
        << uint(oid::Timestamptz) << QByteArray("2024-01-05 13:45:12.25+05:30")
        << QVariant(QDateTime(QDate(2024, 1, 5), QTime(13, 45, 12, 250)));
    // char(n) values arrive padded with blanks; the trailing blanks are trimmed.
    QTest::newRow("char(n) loses its padding") << uint(oid::Bpchar) << QByteArray("ab   ")
                                               << QVariant(QStringLiteral("ab"));
    QTest::newRow("text as utf-8") << uint(oid::Text) << QStringLiteral("şţ").toUtf8() << QVariant(QStringLiteral("şţ"));
}

void TestPgSql::decodeReadsServerText()
{
    QFETCH(uint, type);
    QFETCH(QByteArray, text);
    QFETCH(QVariant, expected);
    // The length is passed explicitly along with the data pointer.
    const QVariant v = decode(type, text.constData(), int(text.size()));
    QCOMPARE(v, expected);
}

// decodeFor() converts by the field definition rather than by the server type. Numeric "12.50"
// into a Float field is read with a point even though the default locale uses a comma. "3.0" into
// an Integer field gives 3. Text into a WideString of size 3 is cut to its first 3 characters.
void TestPgSql::decodeForWindowFieldReadsNumericWithPointWhateverTheLocale()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); // decimal comma
    FieldDef price{QStringLiteral("pret"), FieldKind::Float};
    const QVariant v = decodeFor(price, oid::Numeric, "12.50", 5);
    FieldDef count{QStringLiteral("n"), FieldKind::Integer};
    const QVariant n = decodeFor(count, oid::Numeric, "3.0", 3);
    FieldDef name{QStringLiteral("den"), FieldKind::WideString, 3};
    const QVariant s = decodeFor(name, oid::Text, "abcdef", 6);
    // The locale is restored before the comparisons, because a failing QCOMPARE returns at once
    // and would leave the Romanian default in place for the tests that follow.
    QLocale::setDefault(saved);
    QCOMPARE(v, QVariant(12.5));
    QCOMPARE(n, QVariant(qint32(3)));
    QCOMPARE(s, QVariant(QStringLiteral("abc")));
}

// fieldFor() maps a type OID and its modifier to a field kind and size. For varchar and char the
// modifier is the length plus 4 (104 gives 100, 11 gives 7). A modifier of -1 means no declared
// length, and varchar then becomes Memo with size 0, like text, unknown and json.
void TestPgSql::fieldForMapsTypesToKinds_data()
{
    QTest::addColumn<uint>("type");
    QTest::addColumn<int>("modifier");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("size");
    QTest::newRow("numeric") << uint(oid::Numeric) << -1 << int(FieldKind::Numeric) << 0;
    QTest::newRow("int2") << uint(oid::Int2) << -1 << int(FieldKind::Integer) << 0;
    QTest::newRow("int4") << uint(oid::Int4) << -1 << int(FieldKind::Integer) << 0;
    QTest::newRow("int8") << uint(oid::Int8) << -1 << int(FieldKind::LargeInt) << 0;
    QTest::newRow("float4") << uint(oid::Float4) << -1 << int(FieldKind::Float) << 0;
    QTest::newRow("float8") << uint(oid::Float8) << -1 << int(FieldKind::Float) << 0;
    QTest::newRow("bool") << uint(oid::Bool) << -1 << int(FieldKind::Boolean) << 0;
    QTest::newRow("date") << uint(oid::Date) << -1 << int(FieldKind::Date) << 0;
    QTest::newRow("time") << uint(oid::Time) << -1 << int(FieldKind::Time) << 0;
    QTest::newRow("timestamp") << uint(oid::Timestamp) << -1 << int(FieldKind::DateTime) << 0;
    QTest::newRow("timestamptz") << uint(oid::Timestamptz) << -1 << int(FieldKind::DateTime) << 0;
    QTest::newRow("varchar(100)") << uint(oid::Varchar) << 104 << int(FieldKind::WideString) << 100;
    QTest::newRow("varchar") << uint(oid::Varchar) << -1 << int(FieldKind::Memo) << 0;
    QTest::newRow("char(7)") << uint(oid::Bpchar) << 11 << int(FieldKind::WideString) << 7;
    QTest::newRow("text") << uint(oid::Text) << -1 << int(FieldKind::Memo) << 0;
    QTest::newRow("unknown") << uint(oid::Unknown) << -1 << int(FieldKind::Memo) << 0;
    QTest::newRow("json") << uint(oid::Json) << -1 << int(FieldKind::Memo) << 0;
}

void TestPgSql::fieldForMapsTypesToKinds()
{
    QFETCH(uint, type);
    QFETCH(int, modifier);
    QFETCH(int, kind);
    QFETCH(int, size);
    const FieldDef d = fieldFor(QStringLiteral("c"), type, modifier);
    QCOMPARE(int(d.kind), kind);
    QCOMPARE(d.size, size);
}

// cleanMessage() removes the severity words ERROR: and FATAL: together with the two blanks after
// them, wherever they stand in the text. It joins a continuation line (newline then tab) to the
// previous one with a single blank and drops the final newline.
void TestPgSql::cleanMessageDropsSeverityPrefixes_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("clean");
    QTest::newRow("fatal on connect")
        << "connection to server at \"127.0.0.1\", port 5432 failed: FATAL:  password authentication failed for user \"yux\"\n"
        << "connection to server at \"127.0.0.1\", port 5432 failed: password authentication failed for user \"yux\"";
    QTest::newRow("continuation lines joined")
        << "server closed the connection unexpectedly\n\tThis probably means the server terminated abnormally\n"
        << "server closed the connection unexpectedly This probably means the server terminated abnormally";
    QTest::newRow("error prefix") << "ERROR:  relation \"x\" does not exist\n" << "relation \"x\" does not exist";
}

void TestPgSql::cleanMessageDropsSeverityPrefixes()
{
    QFETCH(QString, raw);
    QFETCH(QString, clean);
    QCOMPARE(cleanMessage(raw), clean);
}

// No application object is created; these tests use no widgets and no event loop.
QTEST_APPLESS_MAIN(TestPgSql)
#include "test_pgsql.moc"
