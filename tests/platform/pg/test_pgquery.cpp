// The query dataset against the test cluster: fields from results, editable
// queries written back to their table, refresh, and details following a master.

#include "pgconnection.h"
#include "pgfixture.h"
#include "pgquery.h"
#include "testsupport.h"

#include <QTest>

using testsupport::adminExec;
using testsupport::adminRows;
using testsupport::adminScalar;
using pgfixture::adminCount;

namespace {

// Builds one column's display text for every row, in row order, by formatting each cell through
// its field definition; tests compare the result with a literal list, so an empty dataset gives an
// empty list.
QStringList columnValues(Dataset &ds, const QString &field)
{
    QStringList values;
    for (int i = 0; i < ds.recordCount(); ++i)
        values << Dataset::text(ds.fieldDef(ds.fieldIndex(field)), ds.cell(i, ds.fieldIndex(field)));
    return values;
}

// Partner query shared by several tests. politica_pret comes from coalesce and cast, so it has no
// plain source column: ALFA and GAMA read 'end_user' and BETA reads 'vip'. Ordering by partener
// puts the seed rows at ALFA 0, BETA 1 and GAMA 2. adr_adresa is the fourth column, index 3, which
// is why the long-list test reads cell(i, 3).
const char *kPartnerSql =
    "select partener, cod_cci, cast(coalesce(politica_pret, 'end_user') as character varying(10)) as politica_pret, "
    "adr_adresa from t_partner order by partener";

// Order query shared by several tests. cod_cci comes from the left-joined t_partner, so it is not
// a column of t_doc. Only Cmd_C rows are listed, so the seed data gives A1, A2 and A3 in date
// order.
const char *kDocSql =
    "select d.data_doc, d.tip_doc, d.nr_doc, d.partener, d.creat, d.cant, p.cod_cci "
    "from t_doc d left join t_partner p on p.partener = d.partener where d.tip_doc = 'Cmd_C' "
    "order by d.data_doc, d.nr_doc";

} // namespace

// Qt Test runs each private slot as one test case in declaration order. It calls initTestCase once
// and init before every case.
class TestPgQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void resultTypesBecomeFieldKinds();
    void numericArrivesAsExactText();
    void duplicateColumnNamesGetSuffixes();
    void windowDefinedFieldsTakeColumnsByName();
    void refreshKeepsCurrentRowByKey();
    void refreshWithoutKeyKeepsPosition();
    void largeResultIsReadWholeInOrderAndAgainAfterChanges();
    void largeResultWithValueThatDoesNotConvertRaises();
    void longListStaysInStepWithTheTableThroughEdits();

    void updateWritesOnlyChangedColumns();
    void computedColumnIsNeverWritten();
    void updateReadsBackWhatTriggersChanged();
    void keyChangeUpdatesRowFoundByOldKey();
    void updateOfRowChangedElsewhereRaises();
    void insertReadsBackAssignedNumberDefaultsAndJoinedColumns();
    void insertedRowOutsideQueryKeepsReturnedValues();
    void deleteRemovesRowByKey();
    void deleteOfVanishedRowRaises();
    void postLostOnTheWayIsNotRepeated();
    void queryWithoutTableRefusesPost();
    void postReadsBackNoColumnTheQueryLeavesOut();

    void detailByParametersFollowsMaster();
    void detailByRestrictionFollowsMaster();
    void detailFollowsPostedKeyChangeOfPlainDataset();
    void detailWaitsWhileMasterControlsAreDisabled();
    void detailErrorReachesWhoeverMovedTheMaster();

private:
    // Opened once in initTestCase and shared by every query in every case. Setup and checks go
    // through the admin helpers rather than this connection.
    PgConnection m_conn;
};

void TestPgQuery::initTestCase()
{
    // Without a cluster the whole run fails here with the message, before any schema is created.
    QVERIFY2(testsupport::haveCluster(), "no test cluster: run the tests with ./run.sh test");
    // Builds the schema as admin. The t_partner trigger upper-cases cod_cci, so 'ro123' reads back
    // as 'RO123'. The t_doc trigger fills a null nr_doc with 'C' plus the next t_doc_nr value. The
    // dying trigger ends its own backend when adr_adresa becomes 'die' and first counts the
    // attempt in t_attempts; sequences are not rolled back with the aborted transaction.
    // t_operator gives yux rights on some columns only.
    adminExec(QStringLiteral(R"SQL(
create table t_partner (partener varchar(100) primary key, cod_cci varchar(20), politica_pret varchar(10),
                        adr_adresa text);
create function t_partner_upper() returns trigger language plpgsql as $$
begin new.cod_cci := upper(new.cod_cci); return new; end $$;
create trigger t_partner_bu before insert or update on t_partner for each row execute function t_partner_upper();

create sequence t_doc_nr;
create table t_doc (data_doc date not null, tip_doc varchar(7) not null, nr_doc varchar(7),
                    partener varchar(100), creat date default current_date, cant numeric(18,3) default 1,
                    primary key (data_doc, tip_doc, nr_doc));
-- The database numbers new orders, as the store's does.
create function t_doc_number() returns trigger language plpgsql as $$
begin
  if new.nr_doc is null then new.nr_doc := 'C' || nextval('t_doc_nr'); end if;
  return new;
end $$;
create trigger t_doc_bi before insert on t_doc for each row execute function t_doc_number();

create table t_lines (data_doc date, tip_doc varchar(7), nr_doc varchar(7), scv int, articol varchar(200),
                      cant float8);

create sequence t_attempts;
create function t_dying_trg() returns trigger language plpgsql as $$
begin
  if new.adr_adresa = 'die' then
    perform nextval('t_attempts');
    perform pg_terminate_backend(pg_backend_pid());
    perform pg_sleep(10);
  end if;
  return new;
end $$;
create trigger t_partner_dying before update on t_partner for each row execute function t_dying_trg();
grant all on all tables in schema public to yux;
grant all on all sequences in schema public to yux;

-- The account may see and write some columns only, as with an operator's password.
create table t_operator (emitent varchar(30) primary key, eu_punct_lucru varchar(10), operator_parola varchar(100));
grant select (emitent, eu_punct_lucru), insert (emitent, eu_punct_lucru), update (eu_punct_lucru)
  on t_operator to yux;
)SQL"));
    // Connects only after the tables exist and the grants are in place.
    pgfixture::connect(m_conn);
}

void TestPgQuery::init()
{
    // Resets the data before every case. Restarting the sequences makes the first new order C1 and
    // the attempt count start at zero. A1 has two lines and A2 one, while A3 has none. The 'Other'
    // line shares nr_doc A1, so a detail matched on nr_doc alone would wrongly include it.
    adminExec(QStringLiteral(R"SQL(
truncate t_partner, t_doc, t_lines;
alter sequence t_doc_nr restart; alter sequence t_attempts restart;
insert into t_partner values ('ALFA', 'RO1', null, 'Str. A'), ('BETA', 'RO2', 'vip', 'Str. B'),
                             ('GAMA', null, null, null);
insert into t_doc values ('2024-01-05', 'Cmd_C', 'A1', 'ALFA', '2024-01-05', 2),
                         ('2024-01-06', 'Cmd_C', 'A2', 'BETA', '2024-01-06', 3),
                         ('2024-01-07', 'Cmd_C', 'A3', 'GAMA', '2024-01-07', 4);
insert into t_lines values ('2024-01-05', 'Cmd_C', 'A1', 1, 'paine', 1), ('2024-01-05', 'Cmd_C', 'A1', 2, 'lapte', 2),
                           ('2024-01-06', 'Cmd_C', 'A2', 1, 'apa', 6),
                           ('2024-01-06', 'Other', 'A1', 1, 'not this', 9);
)SQL"));
}

void TestPgQuery::resultTypesBecomeFieldKinds()
{
    PgQuery q;
    q.setConnection(&m_conn);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. The i8 value therefore
    // proves that int8 arrives as a 64-bit integer without passing through floating point.
    q.setSql(QStringLiteral(
        "select 1::int2 as i2, 2::int4 as i4, 9007199254740993::int8 as i8, 1.5::float8 as f8, true as b, "
        "date '2024-02-29' as d, time '13:45:12' as t, timestamp '2024-01-05 13:45:12.5' as ts, "
        "'x'::varchar(10) as vc, 'ab'::char(5) as ch, 'long'::text as tx, 'literal' as lit, 1.50::numeric(18,2) as n, "
        "null::int4 as nothing"));
    q.open();
    struct Expect {
        const char *name;
        FieldKind kind;
        int size;
        QVariant value;
    };
    // Expected mappings. int2 and int4 both become Integer. varchar(10) and char(5) become
    // WideString with the declared length as size, and 'ab' in char(5) comes back without padding.
    // text and an untyped literal become Memo. numeric keeps its scale as the text "1.50". A null
    // int4 keeps the Integer kind but holds an invalid QVariant.
    const Expect expected[] = {
        {"i2", FieldKind::Integer, 0, QVariant(qint32(1))},
        {"i4", FieldKind::Integer, 0, QVariant(qint32(2))},
        {"i8", FieldKind::LargeInt, 0, QVariant(qlonglong(9007199254740993LL))},
        {"f8", FieldKind::Float, 0, QVariant(1.5)},
        {"b", FieldKind::Boolean, 0, QVariant(true)},
        {"d", FieldKind::Date, 0, QVariant(QDate(2024, 2, 29))},
        {"t", FieldKind::Time, 0, QVariant(QTime(13, 45, 12))},
        {"ts", FieldKind::DateTime, 0, QVariant(QDateTime(QDate(2024, 1, 5), QTime(13, 45, 12, 500)))},
        {"vc", FieldKind::WideString, 10, QVariant(QStringLiteral("x"))},
        {"ch", FieldKind::WideString, 5, QVariant(QStringLiteral("ab"))},
        {"tx", FieldKind::Memo, 0, QVariant(QStringLiteral("long"))},
        {"lit", FieldKind::Memo, 0, QVariant(QStringLiteral("literal"))},
        {"n", FieldKind::Numeric, 0, QVariant(QStringLiteral("1.50"))},
        {"nothing", FieldKind::Integer, 0, QVariant()},
    };
    // Checking the count as well means no field beyond the table may appear.
    QCOMPARE(q.fieldCount(), int(std::size(expected)));
    for (const Expect &e : expected) {
        const Field f = q.fieldByName(QLatin1String(e.name));
        // The field name is the failure message, so a mismatch says which column broke.
        QVERIFY2(f.def().kind == e.kind, e.name);
        QVERIFY2(f.def().size == e.size, e.name);
        QVERIFY2(f.value() == e.value, e.name);
    }
    QVERIFY(q.fieldByName(QStringLiteral("nothing")).isNull());
}

void TestPgQuery::numericArrivesAsExactText()
{
    PgQuery q;
    q.setConnection(&m_conn);
    // The sum is computed by the server in numeric. It arrives as exactly "0.3", whereas 0.1 + 0.2
    // in double would not.
    q.setSql(QStringLiteral("select 12345678901234567890.123456789::numeric as big, 0.1::numeric + 0.2 as sum"));
    q.open();
    QCOMPARE(q.fieldByName(QStringLiteral("big")).value().toString(), QStringLiteral("12345678901234567890.123456789"));
    QCOMPARE(q.fieldByName(QStringLiteral("sum")).value().toString(), QStringLiteral("0.3"));
    // asFloat converts the exact text, so it equals the double literal 0.3.
    QCOMPARE(q.fieldByName(QStringLiteral("sum")).asFloat(), 0.3);
}

void TestPgQuery::duplicateColumnNamesGetSuffixes()
{
    PgQuery q;
    q.setConnection(&m_conn);
    // Only the lapte line has scv = 2, and it joins to order A1 only, so there is one row. The
    // repeated l.articol becomes articol_1. l.cant aliased to articol collides too and becomes
    // articol_2, numbered by position among the clashes.
    q.setSql(QStringLiteral("select d.nr_doc, l.articol, l.articol, l.cant as articol from t_doc d "
                            "join t_lines l on l.nr_doc = d.nr_doc and l.tip_doc = d.tip_doc where l.scv = 2"));
    q.open();
    QStringList names;
    for (const FieldDef &d : q.fieldDefs())
        names << d.name;
    QCOMPARE(names, (QStringList{"nr_doc", "articol", "articol_1", "articol_2"}));
    QCOMPARE(q.fieldByName(QStringLiteral("articol_1")).asString(), QStringLiteral("lapte"));
    QCOMPARE(q.fieldByName(QStringLiteral("articol_2")).asFloat(), 2.0);
}

void TestPgQuery::windowDefinedFieldsTakeColumnsByName()
{
    PgQuery q;
    q.setConnection(&m_conn);
    // A field defined before open binds to the result column of the same name regardless of case,
    // so "Cant" takes cant. Result columns with no field, here data_doc, are dropped.
    q.addField({QStringLiteral("Cant"), FieldKind::Float});
    q.addField({QStringLiteral("nr_doc"), FieldKind::WideString, 2});
    // This field has no column in the result; onCalcFields fills it on each row from cant. The
    // first row by nr_doc is A1 with cant 2, so twice is 4.
    q.addField({QStringLiteral("twice"), FieldKind::Float, 0, false, false, true});
    q.onCalcFields = [](Dataset &ds) {
        ds.fieldByName(QStringLiteral("twice")).setValue(ds.fieldByName(QStringLiteral("cant")).asFloat() * 2);
    };
    q.setSql(QStringLiteral("select data_doc, nr_doc, cant from t_doc order by nr_doc"));
    q.open();
    QCOMPARE(q.fieldCount(), 3); // data_doc has no field and is left out
    QCOMPARE(q.fieldByName(QStringLiteral("cant")).value(), QVariant(2.0));
    QCOMPARE(q.fieldByName(QStringLiteral("nr_doc")).asString(), QStringLiteral("A1"));
    QCOMPARE(q.fieldByName(QStringLiteral("twice")).asFloat(), 4.0);
}

void TestPgQuery::refreshKeepsCurrentRowByKey()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kPartnerSql));
    // Naming the key column is what lets refresh find the current row again by value.
    q.setUpdateTable(QStringLiteral("t_partner"), {QStringLiteral("partener")});
    q.open();
    QVERIFY(q.locate(QStringLiteral("partener"), QStringLiteral("BETA")));
    QCOMPARE(q.recNo(), 1);
    // AAA and AAB sort before BETA, moving it from row 1 to row 3. The test expects BETA to stay
    // current and to show the new address.
    adminExec(QStringLiteral("insert into t_partner values ('AAA', null, null, null), ('AAB', null, null, null); "
                             "update t_partner set adr_adresa = 'moved' where partener = 'BETA'"));
    q.refresh();
    QCOMPARE(q.recordCount(), 5);
    QCOMPARE(q.fieldByName(QStringLiteral("partener")).asString(), QStringLiteral("BETA"));
    QCOMPARE(q.fieldByName(QStringLiteral("adr_adresa")).asString(), QStringLiteral("moved"));
}

void TestPgQuery::refreshWithoutKeyKeepsPosition()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kPartnerSql));
    q.open();
    // Row 2 is GAMA before the insert. With no key set, refresh keeps the row number, and AAA
    // shifts the rows so row 2 is BETA.
    q.moveTo(2);
    adminExec(QStringLiteral("insert into t_partner values ('AAA', null, null, null)"));
    q.refresh();
    QCOMPARE(q.recNo(), 2);
    QCOMPARE(q.fieldByName(QStringLiteral("partener")).asString(), QStringLiteral("BETA"));
}

void TestPgQuery::largeResultIsReadWholeInOrderAndAgainAfterChanges()
{
    PgQuery q;
    q.setConnection(&m_conn);
    // Every thousandth row's text changes with pMark; reading again must show it.
    q.setSql(QStringLiteral("select i, case when i % 1000 = 0 then :pMark else 'nume' end || ' ' || i as t,"
                            " i * 0.5::float8 as f, case when i % 7 = 0 then null else i % 2 = 0 end as b"
                            " from generate_series(1, :pCount) as i order by i"));
    // Five reads with different sizes and marks. The repeat checks a plain reread. 30001 checks
    // that rows beyond the new end are dropped, and growing back to 40000 must not reuse stale
    // rows. The last mark change checks that every thousandth text is fresh.
    const QList<std::pair<int, QString>> reads{{40000, "a"}, {40000, "a"}, {30001, "b"}, {40000, "b"}, {40000, "c"}};
    for (const auto &[count, mark] : reads) {
        q.setParam(QStringLiteral("pCount"), count);
        q.setParam(QStringLiteral("pMark"), mark);
        // The first pass opens and the later passes refresh, so changed parameters must take
        // effect on refresh as well as on open.
        if (q.isActive())
            q.refresh();
        else
            q.open();
        QCOMPARE(q.recordCount(), count);
        // Mismatches are counted so that 40000 rows give one compare at the end.
        int wrong = 0;
        for (int r = 0; r < count; ++r) {
            const int i = r + 1;
            const QString text = QStringLiteral("%1 %2").arg(i % 1000 == 0 ? mark : QStringLiteral("nume")).arg(i);
            const QVariant b = q.cell(r, 3);
            const bool ok = q.cell(r, 0).toInt() == i && q.cell(r, 1).toString() == text
                            && q.cell(r, 2).toDouble() == i * 0.5
                            && (i % 7 == 0 ? !b.isValid() : b.toBool() == (i % 2 == 0));
            wrong += ok ? 0 : 1;
        }
        QCOMPARE(wrong, 0);
    }
    // A row changed here and read again shows what the database holds.
    q.moveTo(4);
    // moveTo(4) is i = 5. No update table is set, so the edit is only buffered and never posted.
    // cell() already shows the buffered value, and cancel plus refresh must restore "nume 5".
    q.edit();
    q.fieldByName(QStringLiteral("t")).setValue(QStringLiteral("changed here"));
    QCOMPARE(q.cell(4, 1).toString(), QStringLiteral("changed here"));
    q.cancel();
    q.refresh();
    QCOMPARE(q.cell(4, 1).toString(), QStringLiteral("nume 5"));
}

void TestPgQuery::largeResultWithValueThatDoesNotConvertRaises()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.addField({QStringLiteral("v"), FieldKind::Float});
    // Row 35000 holds 'x', which cannot become the Float field v. The failure comes late in a
    // large result.
    q.setSql(QStringLiteral("select case when i = 35000 then 'x' else i::text end as v"
                            " from generate_series(1, 40000) as i order by i"));
    QString error;
    try {
        q.open();
    } catch (const Error &e) {
        error = e.message();
    }
    // The error must name the field, and the dataset must end inactive rather than half-filled.
    QVERIFY2(error.startsWith(QStringLiteral("Field 'v': ")), qPrintable(error));
    QVERIFY(!q.isActive());
}

void TestPgQuery::longListStaysInStepWithTheTableThroughEdits()
{
    // A list long enough that most of its rows are never looked at one by one.
    adminExec(QStringLiteral("insert into t_partner select 'P' || lpad(i::text, 4, '0'), 'RO' || i, null,"
                             " 'Str. ' || i from generate_series(1, 300) as i"));
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kPartnerSql));
    q.setUpdateTable(QStringLiteral("t_partner"), {QStringLiteral("partener")});
    q.open();
    // Three seed partners plus the 300 inserted give 303 rows.
    QCOMPARE(q.recordCount(), 303);

    q.moveTo(150);
    q.insert(); // a new row before row 150, then given up
    QCOMPARE(q.recordCount(), 304);
    q.cancel();
    q.moveTo(10);
    // Rows 0 to 2 are the seed partners, so row 10 is P0008, and it is deleted from both the list
    // and the table.
    q.deleteRecord();
    QVERIFY(q.locate(QStringLiteral("partener"), QStringLiteral("P0200")));
    q.edit();
    q.fieldByName(QStringLiteral("adr_adresa")).setAsString(QStringLiteral("Str. Noua"));
    q.post();
    q.append();
    q.fieldByName(QStringLiteral("partener")).setAsString(QStringLiteral("P9999"));
    // The trigger upper-cases 'ro9', and the post reads the row back, so the list shows RO9.
    q.fieldByName(QStringLiteral("cod_cci")).setAsString(QStringLiteral("ro9"));
    q.post();

    const QList<QStringList> table = adminRows(QStringLiteral(
        "select partener, coalesce(cod_cci, ''), coalesce(adr_adresa, '') from t_partner order by partener"));
    QStringList expected;
    for (const QStringList &r : table)
        expected << r.join(QLatin1Char('|'));
    QStringList shown;
    for (int i = 0; i < q.recordCount(); ++i)
        shown << QStringList{q.cell(i, 0).toString(), q.cell(i, 1).toString(), q.cell(i, 3).toString()}.join(
            QLatin1Char('|'));
    // The appended row stays where it was added, at the end; the rest in the table's order.
    QCOMPARE(shown.last(), QStringLiteral("P9999|RO9|"));
    shown.removeLast();
    expected.removeAll(QStringLiteral("P9999|RO9|"));
    QCOMPARE(shown, expected);

    // Read again, the current row is found by its key however far down it is.
    QVERIFY(q.locate(QStringLiteral("partener"), QStringLiteral("P0290")));
    q.refresh();
    QCOMPARE(q.fieldByName(QStringLiteral("partener")).asString(), QStringLiteral("P0290"));
    // After the delete, the partners below P0290 are ALFA, BETA, GAMA and P0001 to P0289 without
    // P0008: 3 + 289 - 1 = 291. That is the row number refresh must restore.
    QCOMPARE(q.recNo(), adminCount(QStringLiteral("select count(*) from t_partner where partener < 'P0290'")));
}

void TestPgQuery::updateWritesOnlyChangedColumns()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kPartnerSql));
    q.setUpdateTable(QStringLiteral("t_partner"), {QStringLiteral("partener")});
    q.open();
    // Someone else changes another column of the same row after we read it.
    adminExec(QStringLiteral("update t_partner set adr_adresa = 'changed elsewhere' where partener = 'ALFA'"));
    q.edit();
    q.fieldByName(QStringLiteral("cod_cci")).setValue(QStringLiteral("RO999"));
    q.post();
    // The update sets only cod_cci, so the address written elsewhere survives.
    QCOMPARE(adminRows(QStringLiteral("select cod_cci, adr_adresa from t_partner where partener = 'ALFA'")),
             (QList<QStringList>{{"RO999", "changed elsewhere"}}));
    // The row read back shows the table as it now is.
    QCOMPARE(q.fieldByName(QStringLiteral("adr_adresa")).asString(), QStringLiteral("changed elsewhere"));
}

void TestPgQuery::computedColumnIsNeverWritten()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kPartnerSql));
    q.setUpdateTable(QStringLiteral("t_partner"), {QStringLiteral("partener")});
    q.open();
    // The computed column is read-only, while a plain column of the update table stays writable.
    QVERIFY(q.fieldByName(QStringLiteral("politica_pret")).def().readOnly);
    QVERIFY(!q.fieldByName(QStringLiteral("cod_cci")).def().readOnly);
    QCOMPARE(q.fieldByName(QStringLiteral("politica_pret")).asString(), QStringLiteral("end_user"));
    q.edit();
    // The read-only field accepts a value in the buffer, but the post writes only adr_adresa. The
    // table keeps a null politica_pret, compared below as a null QString.
    q.fieldByName(QStringLiteral("politica_pret")).setValue(QStringLiteral("vip"));
    q.fieldByName(QStringLiteral("adr_adresa")).setValue(QStringLiteral("Str. Noua"));
    q.post();
    QCOMPARE(adminRows(QStringLiteral("select politica_pret, adr_adresa from t_partner where partener = 'ALFA'")),
             (QList<QStringList>{{QString(), "Str. Noua"}}));
    // Re-read through the query, so the computed column shows the database's view.
    QCOMPARE(q.fieldByName(QStringLiteral("politica_pret")).asString(), QStringLiteral("end_user"));
}

void TestPgQuery::updateReadsBackWhatTriggersChanged()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QStringLiteral("select partener, cod_cci from t_partner order by partener"));
    q.setUpdateTable(QStringLiteral("t_partner"), {QStringLiteral("partener")});
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("cod_cci")).setValue(QStringLiteral("ro123"));
    q.post();
    QCOMPARE(q.fieldByName(QStringLiteral("cod_cci")).asString(), QStringLiteral("RO123"));
}

void TestPgQuery::keyChangeUpdatesRowFoundByOldKey()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kPartnerSql));
    q.setUpdateTable(QStringLiteral("t_partner"), {QStringLiteral("partener")});
    q.open();
    q.edit();
    // The update finds the row by the old key ALFA. Exactly one row results, and it keeps cod_cci
    // RO1.
    q.fieldByName(QStringLiteral("partener")).setValue(QStringLiteral("ALFA NOU"));
    q.post();
    QCOMPARE(adminRows(QStringLiteral("select partener, cod_cci from t_partner where partener like 'ALFA%'")),
             (QList<QStringList>{{"ALFA NOU", "RO1"}}));
}

void TestPgQuery::updateOfRowChangedElsewhereRaises()
{
    PgQuery q;
    q.setConnection(&m_conn);
    // The object name prefixes the error message checked below.
    q.setObjectName(QStringLiteral("pgPartener"));
    q.setSql(QString::fromLatin1(kPartnerSql));
    q.setUpdateTable(QStringLiteral("t_partner"), {QStringLiteral("partener")});
    q.open();
    adminExec(QStringLiteral("delete from t_partner where partener = 'ALFA'"));
    q.edit();
    q.fieldByName(QStringLiteral("cod_cci")).setValue(QStringLiteral("RO5"));
    QString message;
    PG_EXPECT_ERROR(q.post(), message);
    QCOMPARE(message, QStringLiteral("pgPartener: Record not found or changed by another user"));
    // The edit survives the failed post, so the typed values are not lost.
    QCOMPARE(q.state(), Dataset::State::Edit); // the edit stays, as typed
    q.cancel();
    // After cancel only BETA and GAMA remain, so nothing was inserted in place of the missing row.
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_partner")), 2);
}

void TestPgQuery::insertReadsBackAssignedNumberDefaultsAndJoinedColumns()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kDocSql));
    q.setUpdateTable(QStringLiteral("t_doc"), {QStringLiteral("data_doc"), QStringLiteral("tip_doc"),
                                               QStringLiteral("nr_doc")});
    q.open();
    // cod_cci comes from the joined table, so it is read-only in an order query.
    QVERIFY(q.fieldByName(QStringLiteral("cod_cci")).def().readOnly);
    q.append();
    q.fieldByName(QStringLiteral("data_doc")).setValue(QDate(2024, 2, 1));
    q.fieldByName(QStringLiteral("tip_doc")).setValue(QStringLiteral("Cmd_C"));
    q.fieldByName(QStringLiteral("partener")).setValue(QStringLiteral("BETA"));
    // nr_doc is left null so the trigger numbers the order, and creat and cant are left to the
    // column defaults. The post must read back all of them plus the joined cod_cci for BETA, RO2.
    // cant keeps the numeric(18,3) scale as "1.000".
    q.post();
    QCOMPARE(q.fieldByName(QStringLiteral("nr_doc")).asString(), QStringLiteral("C1"));
    QCOMPARE(q.fieldByName(QStringLiteral("creat")).asDate(), QDate::currentDate());
    QCOMPARE(q.fieldByName(QStringLiteral("cant")).value().toString(), QStringLiteral("1.000"));
    QCOMPARE(q.fieldByName(QStringLiteral("cod_cci")).asString(), QStringLiteral("RO2"));
    QCOMPARE(adminCount(QStringLiteral("select count(*) from t_doc where nr_doc = 'C1' and partener = 'BETA'")), 1);

    // A second new row gets the next number, and the first stays as read back.
    q.append();
    q.fieldByName(QStringLiteral("data_doc")).setValue(QDate(2024, 2, 1));
    q.fieldByName(QStringLiteral("tip_doc")).setValue(QStringLiteral("Cmd_C"));
    // No partner is given, so the left join leaves cod_cci null. The trigger assigns C2.
    q.post();
    QCOMPARE(q.fieldByName(QStringLiteral("nr_doc")).asString(), QStringLiteral("C2"));
    // New rows stay at the end after A1 to A3, in the order they were appended.
    QCOMPARE(columnValues(q, QStringLiteral("nr_doc")), (QStringList{"A1", "A2", "A3", "C1", "C2"}));
}

void TestPgQuery::insertedRowOutsideQueryKeepsReturnedValues()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kDocSql));
    q.setUpdateTable(QStringLiteral("t_doc"), {QStringLiteral("data_doc"), QStringLiteral("tip_doc"),
                                               QStringLiteral("nr_doc")});
    q.open();
    q.append();
    q.fieldByName(QStringLiteral("data_doc")).setValue(QDate(2024, 2, 1));
    // The new row does not match the query's where clause.
    q.fieldByName(QStringLiteral("tip_doc")).setValue(QStringLiteral("Other")); // not what the query lists
    q.fieldByName(QStringLiteral("partener")).setValue(QStringLiteral("BETA"));
    // The post must still keep the values the insert returned, including the assigned C1.
    q.post();
    QCOMPARE(q.fieldByName(QStringLiteral("nr_doc")).asString(), QStringLiteral("C1"));
    QCOMPARE(q.fieldByName(QStringLiteral("tip_doc")).asString(), QStringLiteral("Other"));
    // Unlike the Cmd_C insert, cod_cci stays null although BETA has RO2. The joined column is not
    // among the values the insert returned.
    QVERIFY(q.fieldByName(QStringLiteral("cod_cci")).isNull());
}

void TestPgQuery::deleteRemovesRowByKey()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kDocSql));
    q.setUpdateTable(QStringLiteral("t_doc"), {QStringLiteral("data_doc"), QStringLiteral("tip_doc"),
                                               QStringLiteral("nr_doc")});
    q.open();
    // Row 1 is A2. It goes from the list and from the table by its three-column key.
    q.moveTo(1);
    q.deleteRecord();
    QCOMPARE(columnValues(q, QStringLiteral("nr_doc")), (QStringList{"A1", "A3"}));
    QCOMPARE(adminRows(QStringLiteral("select nr_doc from t_doc order by nr_doc")),
             (QList<QStringList>{{"A1"}, {"A3"}}));
}

void TestPgQuery::deleteOfVanishedRowRaises()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kPartnerSql));
    q.setUpdateTable(QStringLiteral("t_partner"), {QStringLiteral("partener")});
    q.open();
    // The row is gone from the table before the dataset tries to delete it.
    adminExec(QStringLiteral("delete from t_partner where partener = 'ALFA'"));
    QString message;
    PG_EXPECT_ERROR(q.deleteRecord(), message);
    QVERIFY2(message.contains(QLatin1String("Record not found")), qPrintable(message));
    // The failed delete leaves the row in the dataset.
    QCOMPARE(q.recordCount(), 3); // the row stays on screen
}

void TestPgQuery::postLostOnTheWayIsNotRepeated()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kPartnerSql));
    q.setUpdateTable(QStringLiteral("t_partner"), {QStringLiteral("partener")});
    q.open();
    q.edit();
    // The dying trigger ends the server process in the middle of the update.
    q.fieldByName(QStringLiteral("adr_adresa")).setValue(QStringLiteral("die"));
    QString message;
    PG_EXPECT_ERROR(q.post(), message);
    // The server's own message reaches the caller.
    QCOMPARE(message, QStringLiteral("terminating connection due to administrator command"));
    // One attempt means the post was not repeated after the connection dropped.
    QCOMPARE(adminCount(QStringLiteral("select last_value from t_attempts")), 1);
    QCOMPARE(q.state(), Dataset::State::Edit);
    q.fieldByName(QStringLiteral("adr_adresa")).setValue(QStringLiteral("live"));
    // The dataset is still in Edit, so a second post sends the row again on a new connection.
    q.post(); // a new connection, the same row
    QCOMPARE(adminScalar(QStringLiteral("select adr_adresa from t_partner where partener = 'ALFA'")),
             QStringLiteral("live"));
}

void TestPgQuery::queryWithoutTableRefusesPost()
{
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QString::fromLatin1(kPartnerSql));
    // No update table is set, so a post has nowhere to write and must raise.
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("cod_cci")).setValue(QStringLiteral("X"));
    QString message;
    PG_EXPECT_ERROR(q.post(), message);
    q.cancel();
    // Cancel drops the edit, and the table keeps RO1.
    QCOMPARE(adminScalar(QStringLiteral("select cod_cci from t_partner where partener = 'ALFA'")), QStringLiteral("RO1"));
}

void TestPgQuery::postReadsBackNoColumnTheQueryLeavesOut()
{
    // A post that asked for every column back would need the password column, and
    // would bring it to the client.
    adminExec(QStringLiteral("delete from t_operator; insert into t_operator values ('casier1', 'PL01', 'secret')"));
    PgQuery q;
    q.setConnection(&m_conn);
    q.setSql(QStringLiteral("select emitent, eu_punct_lucru from t_operator where emitent = :pEmitent"));
    q.setParam(QStringLiteral("pEmitent"), QStringLiteral("casier1"));
    // yux may read emitent and eu_punct_lucru, update eu_punct_lucru, and insert both. Any
    // read-back or write naming another column would be refused by the server.
    q.setUpdateTable(QStringLiteral("t_operator"), {QStringLiteral("emitent")});
    q.open();
    q.edit();
    q.fieldByName(QStringLiteral("eu_punct_lucru")).setValue(QStringLiteral("PL02"));
    q.post();
    QCOMPARE(q.fieldByName(QStringLiteral("eu_punct_lucru")).asString(), QStringLiteral("PL02"));
    q.append();
    q.fieldByName(QStringLiteral("emitent")).setValue(QStringLiteral("casier9"));
    q.fieldByName(QStringLiteral("eu_punct_lucru")).setValue(QStringLiteral("PL03"));
    q.post();
    // The inserted row's third column stays null because the insert named only the two granted
    // columns.
    QCOMPARE(adminRows(QStringLiteral("select emitent, eu_punct_lucru, operator_parola from t_operator order by 1")),
             (QList<QStringList>{{"casier1", "PL02", "secret"}, {"casier9", "PL03", QString()}}));
}

void TestPgQuery::detailByParametersFollowsMaster()
{
    PgQuery master;
    master.setConnection(&m_conn);
    master.setSql(QString::fromLatin1(kDocSql));
    PgQuery detail;
    detail.setConnection(&m_conn);
    detail.setSql(QStringLiteral("select * from t_lines where data_doc = :data_doc and tip_doc = :tip_doc "
                                 "and nr_doc = :nr_doc order by scv"));
    // Master fields feed the detail's parameters of the same names. Every master move re-reads the
    // detail.
    detail.setMaster(&master, {{"data_doc", "data_doc"}, {"tip_doc", "tip_doc"}, {"nr_doc", "nr_doc"}});
    master.open();
    detail.open();
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"paine", "lapte"}));
    // The parameter is found under the upper-case name, so parameter names ignore case.
    QCOMPARE(detail.param(QStringLiteral("NR_DOC")).toString(), QStringLiteral("A1"));

    master.next();
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"apa"}));
    // A3 has no lines, so the detail stays open with no rows.
    master.next();
    QVERIFY(detail.isActive());
    QCOMPARE(detail.recordCount(), 0);

    // A master that is read again takes its detail along.
    adminExec(QStringLiteral("insert into t_lines values ('2024-01-07', 'Cmd_C', 'A3', 1, 'sare', 1)"));
    // The master has no key, so refresh keeps row 2, A3. It also re-reads the detail, which now
    // finds the inserted line.
    master.refresh();
    QCOMPARE(master.recNo(), 2);
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"sare"}));

    // Closing the master empties the detail but leaves it active. Reopening the master fills the
    // detail again from the first order.
    master.close();
    QVERIFY(detail.isActive());
    QCOMPARE(detail.recordCount(), 0);
    master.open();
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"paine", "lapte"}));
}

void TestPgQuery::detailByRestrictionFollowsMaster()
{
    PgQuery master;
    master.setConnection(&m_conn);
    master.setSql(QString::fromLatin1(kDocSql));
    PgQuery detail;
    detail.setConnection(&m_conn);
    // No parameters of its own; ends with a comment and a semicolon, as texts do.
    detail.setSql(QStringLiteral("select nr_doc, tip_doc, data_doc, articol, cant * 2 as dublu from t_lines "
                                 "order by scv; -- lines"));
    detail.setMasterRestriction(&master, {{"data_doc", "data_doc"}, {"tip_doc", "tip_doc"}, {"nr_doc", "nr_doc"}});
    master.open();
    detail.open();
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"paine", "lapte"}));
    // cant is float8, so doubling 1 and 2 prints as "2" and "4".
    QCOMPARE(columnValues(detail, QStringLiteral("dublu")), (QStringList{"2", "4"}));
    master.next();
    // Matching on tip_doc as well as nr_doc keeps the 'Other' line of A1 out, whether the master
    // is reached by next or by locate.
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"apa"}));
    QVERIFY(master.locate(QStringLiteral("nr_doc"), QStringLiteral("A1")));
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"paine", "lapte"}));
}

void TestPgQuery::detailFollowsPostedKeyChangeOfPlainDataset()
{
    // A plain in-memory Dataset can also act as master.
    Dataset master;
    master.addField({QStringLiteral("nr"), FieldKind::WideString, 7});
    master.open();
    master.appendRecord({QStringLiteral("A1")});

    PgQuery detail;
    detail.setConnection(&m_conn);
    detail.setSql(QStringLiteral("select articol from t_lines where nr_doc = :pNr and tip_doc = 'Cmd_C' order by scv"));
    detail.setMaster(&master, {{"nr", "pNr"}});
    detail.open();
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"paine", "lapte"}));

    master.edit();
    master.fieldByName(QStringLiteral("nr")).setValue(QStringLiteral("A2"));
    // Setting the key field in Edit does not re-read the detail. Only the post does.
    QCOMPARE(detail.recordCount(), 2); // not while the key is being typed
    master.post();
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"apa"}));
}

void TestPgQuery::detailWaitsWhileMasterControlsAreDisabled()
{
    PgQuery master;
    master.setConnection(&m_conn);
    master.setSql(QString::fromLatin1(kDocSql));
    PgQuery detail;
    detail.setConnection(&m_conn);
    detail.setSql(QStringLiteral("select data_doc, tip_doc, nr_doc, articol from t_lines order by scv"));
    detail.setMasterRestriction(&master, {{"data_doc", "data_doc"}, {"tip_doc", "tip_doc"}, {"nr_doc", "nr_doc"}});
    master.open();
    detail.open();
    // While controls are disabled, moving the master leaves the detail as it was. Enabling them
    // re-reads it for the row the master is now on.
    master.disableControls();
    master.next();
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"paine", "lapte"}));
    master.enableControls();
    QCOMPARE(columnValues(detail, QStringLiteral("articol")), (QStringList{"apa"}));
}

void TestPgQuery::detailErrorReachesWhoeverMovedTheMaster()
{
    PgQuery master;
    master.setConnection(&m_conn);
    master.setSql(QString::fromLatin1(kDocSql));
    PgQuery detail;
    detail.setConnection(&m_conn);
    // The detail's query divides by zero only when the master is on A2.
    detail.setSql(QStringLiteral("select 1 / (case when :nr = 'A2' then 0 else 1 end) as x"));
    detail.setMaster(&master, {{"nr_doc", "nr"}});
    master.open();
    detail.open();
    QString message;
    // The detail's error comes out of the master's own next().
    PG_EXPECT_ERROR(master.next(), message);
    QCOMPARE(message, QStringLiteral("division by zero"));
    // recNo 1 shows the master did reach A2 even though the detail failed.
    QCOMPARE(master.recNo(), 1);
    // Moving on to A3 re-reads the detail without error, so x is 1.
    master.next();
    QCOMPARE(detail.fieldByName(QStringLiteral("x")).asInteger(), 1);
}

// Runs the tests with a QCoreApplication and no GUI. The moc include is needed because this file
// declares a Q_OBJECT class.
QTEST_GUILESS_MAIN(TestPgQuery)
#include "test_pgquery.moc"
