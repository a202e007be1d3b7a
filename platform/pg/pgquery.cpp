/*
 * Turns the query text into server statements and the rows and edits of a dataset. An open runs
 * the SELECT, reads the update table's columns from the catalog, builds fields from the result (or
 * maps columns to fields the window defined) and hands the rows to the dataset through a decoder.
 * The layout kept by defineFields (column to field, field to table column) is what refresh, the
 * master-detail code and every post and delete build on. loadTableInfo must run before
 * defineFields, because a column counts as the table's only when its table oid matches. A detail
 * re-reads when one of its master's signals shows that the master's row, state or values moved
 * from where they stood at the last read.
 */
#include "pgquery.h"

#include "pgsql.h"

namespace {

// An invalid QVariant and a null one count alike as NULL.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Two NULLs are equal and a NULL never equals a value; doPost uses this to leave unchanged columns
// out of an UPDATE.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isNull(a) || isNull(b))
        return isNull(a) && isNull(b);
    return a == b;
}

// Numbers the placeholder after the append, so the first value is $1; with the query's two
// parameters already in params, the next one becomes $3.
QString placeholder(QVector<QVariant> &params, const QVariant &value)
{
    params.append(value);
    return QLatin1Char('$') + QString::number(params.size());
}

// One row per live user column (attnum > 0, not dropped); to_regclass yields NULL for an unknown
// name, so the result is empty and loadTableInfo reports the table as not found.
const char *kTableInfoSql =
    "select c.oid, quote_ident(n.nspname) || '.' || quote_ident(c.relname), a.attnum, a.attname, "
    "a.attgenerated <> '' "
    "from pg_class c join pg_namespace n on n.oid = c.relnamespace "
    "join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped "
    "where c.oid = to_regclass($1)";

} // namespace

// The rows of one result, decoded into the query's fields as they are read.
class PgQuery::ResultRows : public RowDecoder
{
public:
    // Inverts the query's column-to-field map so each field finds its column; the conversion check
    // runs here, so a bad value raises from rowsOf before any row is loaded.
    ResultRows(PgResult result, const PgQuery &q)
        : m_result(std::move(result)), m_defs(q.fieldDefs()), m_fromResult(q.m_fieldsFromResult)
    {
        m_columnOf = QVector<int>(m_defs.size(), -1);
        for (int c = 0; c < q.m_columnField.size(); ++c)
            if (q.m_columnField[c] >= 0)
                m_columnOf[q.m_columnField[c]] = c;
        checkConversions();
    }

    Row row(int sourceRow) const override
    {
        Row r(m_defs.size());
        for (int f = 0; f < m_defs.size(); ++f)
            r[f] = value(sourceRow, f);
        return r;
    }

    // A field with no column, or a NULL cell, gives an invalid QVariant; fields made from the
    // result decode by the server type, fields of the window into their own definition.
    QVariant value(int sourceRow, int field) const override
    {
        const int c = m_columnOf.value(field, -1);
        if (c < 0 || m_result.isNull(sourceRow, c))
            return QVariant();
        if (m_fromResult)
            return pgsql::decode(m_result.columnType(c), m_result.rawValue(sourceRow, c), m_result.rawLength(sourceRow, c));
        return pgsql::decodeFor(m_defs[field], m_result.columnType(c), m_result.rawValue(sourceRow, c),
                                m_result.rawLength(sourceRow, c));
    }

    int count() const { return m_result.rowCount(); }

private:
    // A value the window's field cannot hold is refused while the result is read, as
    // a whole result read at once would refuse it, not later while a view paints the
    // row. Only columns converted to a kind other than text can refuse a value.
    void checkConversions() const
    {
        // Fields made from the result already have the kind their column decodes to.
        if (m_fromResult)
            return;
        for (int f = 0; f < m_defs.size(); ++f) {
            const int c = m_columnOf[f];
            // Only a column whose natural kind differs from the field's non-text kind is decoded,
            // for every row, and value() raises at the first value that fails.
            if (c < 0 || isTextKind(m_defs[f].kind)
                || pgsql::fieldFor(QString(), m_result.columnType(c), -1).kind == m_defs[f].kind)
                continue;
            for (int r = 0; r < m_result.rowCount(); ++r)
                value(r, f);
        }
    }

    PgResult m_result;
    QVector<FieldDef> m_defs;
    bool m_fromResult;
    QVector<int> m_columnOf; // field -> result column, -1 when the result has none
};

PgQuery::PgQuery(QObject *parent) : Dataset(parent) {}

// Drops the links to the master's signals.
PgQuery::~PgQuery()
{
    for (const auto &c : std::as_const(m_masterConnections))
        disconnect(c);
}

void PgQuery::setSql(const QString &sql)
{
    // The rows shown never belong to an earlier text.
    close();
    m_sql.setSql(sql);
}

// The explicit flag, or a text that reads as INSERT, UPDATE or DELETE.
bool PgQuery::writes() const { return m_writes || pgsql::statementWrites(m_sql.sql()); }

void PgQuery::setUpdateTable(const QString &table, const QStringList &keyColumns)
{
    m_updateTable = table;
    m_keyColumns = keyColumns;
}

PgConnection &PgQuery::connectionOrThrow() const
{
    // Also raised when the connection object has been destroyed, which clears the QPointer.
    if (!m_connection)
        throw Error(QStringLiteral("%1: No connection").arg(objectName()));
    return *m_connection;
}

// ---------------------------------------------------------------- reading

PgResult PgQuery::select(const QList<Condition> &conditions) const
{
    PgConnection &c = connectionOrThrow();
    // A writing query goes as Write, so a lost connection never runs it twice.
    const auto access = writes() ? PgConnection::Access::Write : PgConnection::Access::Read;
    // The query's own values come first, so the restriction's placeholders are numbered after
    // them.
    QVector<QVariant> params = m_sql.values();
    if (conditions.isEmpty())
        return c.exec(m_sql.positional(), params, access);
    // The restriction runs on the server; the line breaks keep a trailing comment of
    // the query from swallowing the closing parenthesis.
    QStringList where;
    for (const Condition &cond : conditions) {
        const QString column = QStringLiteral("d.") + pgsql::quoteIdent(cond.column);
        // A NULL without nullMatches becomes "= $k" with NULL, which matches no row; e.g. a master
        // key of NULL shows no detail rows.
        if (isNull(cond.value) && cond.nullMatches)
            where.append(column + QStringLiteral(" is null"));
        else
            where.append(column + QStringLiteral(" = ") + placeholder(params, cond.value));
    }
    const QString sql = QStringLiteral("select * from (\n") + m_sql.body() + QStringLiteral("\n) as d where ")
        + where.join(QStringLiteral(" and "));
    return c.exec(sql, params, access);
}

void PgQuery::loadTableInfo()
{
    // Everything is reset first, so a failure below leaves the query with no table, and
    // requireTable refuses edits.
    m_tableSql.clear();
    m_tableOid = 0;
    m_tableColumns.clear();
    m_generated.clear();
    if (m_updateTable.isEmpty())
        return;
    // The name goes as a parameter; to_regclass resolves it, with or without a schema.
    const PgResult r = connectionOrThrow().exec(QString::fromLatin1(kTableInfoSql), {m_updateTable});
    if (r.rowCount() == 0)
        throw Error(QStringLiteral("%1: Table '%2' not found").arg(objectName(), m_updateTable));
    // The oid and quoted name repeat on every row; the first row's are taken.
    m_tableOid = r.value(0, 0).toUInt();
    m_tableSql = r.value(0, 1).toString();
    for (int i = 0; i < r.rowCount(); ++i) {
        const QString name = r.value(i, 3).toString();
        // Keyed by attribute number, which is what libpq reports for a result column's source.
        m_tableColumns.insert(r.value(i, 2).toInt(), name);
        if (r.value(i, 4).toBool())
            m_generated.insert(name);
    }
}

// Names are compared lower-cased: columns id, name, ID become fields id, name, ID_1.
void PgQuery::defineFields(const PgResult &r)
{
    // Unique names: a column named like an earlier one gets "_1", "_2"...
    QStringList names;
    QSet<QString> used;
    for (int c = 0; c < r.columnCount(); ++c) {
        const QString base = r.columnName(c);
        QString name = base;
        for (int k = 1; used.contains(name.toLower()); ++k)
            name = base + QLatin1Char('_') + QString::number(k);
        used.insert(name.toLower());
        names.append(name);
    }
    auto fromTable = [&](int c) {
        // Only a column libpq traces to the update table itself, as a real attribute, is the
        // table's; computed values and other tables' columns are not.
        return m_tableOid != 0 && r.columnTable(c) == m_tableOid && r.columnTableColumn(c) > 0;
    };

    // Fields are rebuilt when there are none or they came from the last result; fields the window
    // defined stay, and columns fill them by name.
    if (fieldCount() == 0 || m_fieldsFromResult) {
        clearFields();
        for (int c = 0; c < r.columnCount(); ++c) {
            FieldDef d = pgsql::fieldFor(names[c], r.columnType(c), r.columnTypeModifier(c));
            // Read-only only when there is an update table; without one every field stays
            // writable.
            d.readOnly = m_tableOid != 0 && !fromTable(c);
            addField(d);
        }
        m_fieldsFromResult = true;
    }

    m_columnNames.clear();
    m_columnField = QVector<int>(r.columnCount(), -1);
    m_fieldColumn = QVector<QString>(fieldCount());
    m_fieldTable = QVector<QString>(fieldCount());
    m_showsOtherColumns = false;
    // The map is rebuilt on each open, because the columns may differ from the last result.
    for (int c = 0; c < r.columnCount(); ++c) {
        m_columnNames.append(r.columnName(c));
        // The field is found by its deduplicated name, while m_fieldColumn keeps the server's
        // name, which can repeat.
        const int f = fieldIndex(names[c]);
        if (f < 0 || fieldDef(f).calculated)
            continue;
        m_columnField[c] = f;
        m_fieldColumn[f] = r.columnName(c);
        if (fromTable(c))
            m_fieldTable[f] = m_tableColumns.value(r.columnTableColumn(c));
        else
            m_showsOtherColumns = true;
    }
}

// Compares only column count, names and order, not types; refresh and followMaster reopen fully
// when this fails.
bool PgQuery::sameLayout(const PgResult &r) const
{
    if (r.columnCount() != m_columnNames.size())
        return false;
    for (int c = 0; c < r.columnCount(); ++c)
        if (r.columnName(c) != m_columnNames[c])
            return false;
    return true;
}

// The same decoding rule as ResultRows::value, for one cell.
QVariant PgQuery::decodeInto(int field, const PgResult &r, int row, int col) const
{
    if (r.isNull(row, col))
        return QVariant();
    if (m_fieldsFromResult)
        return pgsql::decode(r.columnType(col), r.rawValue(row, col), r.rawLength(row, col));
    return pgsql::decodeFor(fieldDef(field), r.columnType(col), r.rawValue(row, col), r.rawLength(row, col));
}

std::shared_ptr<const PgQuery::ResultRows> PgQuery::rowsOf(const PgResult &r) const
{
    return std::make_shared<const ResultRows>(r, *this);
}

void PgQuery::doOpen()
{
    connectionOrThrow();
    // Master parameters are set before the SELECT so the first read already follows the master.
    if (m_masterMode == MasterMode::Params)
        applyMasterParams();
    const PgResult r = select(masterConditions());
    loadTableInfo();
    defineFields(r);
    setRowsFromDecoder(rowsOf(r), r.rowCount());
    // Remembering the master's position stops its next current-row signal from reading again.
    rememberMasterRow();
}

void PgQuery::doClose()
{
    // Forgets where the master stood, so nothing compares against a closed query's state.
    m_syncedActive = false;
    m_syncedRow = -1;
    m_syncedValues.clear();
}

void PgQuery::refresh()
{
    if (!isActive()) {
        Dataset::refresh(); // the usual "closed dataset" error
        return;
    }
    // A pending edit is posted if modified, else dropped, before the rows are replaced.
    if (isEditing()) {
        if (isModified())
            post();
        else
            cancel();
    }
    const int position = recNo();
    QVector<QVariant> key;
    if (position >= 0 && !m_keyColumns.isEmpty()) {
        // keyValues raises when a key column is not among the fields.
        try {
            key = keyValues(rowAt(position));
        } catch (const Error &) {
            key.clear(); // key columns not shown: fall back to the position
        }
    }
    if (m_masterMode == MasterMode::Params)
        applyMasterParams();
    const PgResult r = select(masterConditions());
    // A changed layout needs fields defined again, so the query is reopened instead.
    if (!sameLayout(r)) {
        close();
        open();
        return;
    }
    const auto rows = rowsOf(r);
    int target = -1;
    if (!key.isEmpty()) {
        QVector<int> keyFields;
        for (const QString &k : m_keyColumns)
            keyFields.append(keyField(k));
        // Takes the first row whose key fields equal the old decoded values.
        for (int i = 0; i < rows->count() && target < 0; ++i) {
            bool same = true;
            for (int k = 0; k < keyFields.size() && same; ++k)
                same = rows->value(i, keyFields[k]) == key[k];
            if (same)
                target = i;
        }
    }
    if (target < 0)
        target = std::min<int>(position, rows->count() - 1);
    // One reset for the views (and the details) instead of one per step.
    disableControls();
    try {
        loadDecodedRows(rows, rows->count());
        // Row 0 and -1 are not moved to.
        if (target > 0)
            moveTo(target);
        rememberMasterRow();
    } catch (...) {
        enableControls();
        throw;
    }
    enableControls();
}

// ---------------------------------------------------------------- master-detail

void PgQuery::setMaster(Dataset *master, const FieldPairs &masterFieldToParam)
{
    attachMaster(master, MasterMode::Params, masterFieldToParam);
}

void PgQuery::setMasterRestriction(Dataset *master, const FieldPairs &masterFieldToColumn)
{
    attachMaster(master, MasterMode::Restriction, masterFieldToColumn);
}

void PgQuery::clearMaster() { attachMaster(nullptr, MasterMode::None, {}); }

void PgQuery::attachMaster(Dataset *master, MasterMode mode, const FieldPairs &pairs)
{
    // Old links go first, so attaching again never doubles the signals.
    for (const auto &c : std::as_const(m_masterConnections))
        disconnect(c);
    m_masterConnections.clear();
    m_master = master;
    // Without a master, mode and pairs are cleared too.
    m_masterMode = master ? mode : MasterMode::None;
    m_masterPairs = master ? pairs : FieldPairs();
    if (!master)
        return;
    m_masterConnections << connect(master, &Dataset::layoutReset, this, [this] { followMaster(); });
    m_masterConnections << connect(master, &Dataset::currentRowChanged, this,
                                   [this](int row) { onMasterCurrentRowChanged(row); });
    m_masterConnections << connect(master, &Dataset::rowChanged, this, [this](int row) { onMasterRowChanged(row); });
}

QVector<QVariant> PgQuery::masterValues() const
{
    QVector<QVariant> values;
    // A missing or closed master gives one NULL per pair, and those NULLs match no detail rows.
    const bool active = m_master && m_master->isActive();
    for (const auto &pair : m_masterPairs)
        values.append(active ? m_master->fieldByName(pair.first).value() : QVariant());
    return values;
}

void PgQuery::applyMasterParams()
{
    const QVector<QVariant> values = masterValues();
    // The same check as setParam: a name the SQL does not use raises.
    for (int i = 0; i < m_masterPairs.size(); ++i)
        m_sql.set(objectName(), m_masterPairs[i].second, values[i]);
}

QList<PgQuery::Condition> PgQuery::masterConditions() const
{
    QList<Condition> conditions;
    if (m_masterMode != MasterMode::Restriction)
        return conditions;
    const QVector<QVariant> values = masterValues();
    for (int i = 0; i < m_masterPairs.size(); ++i)
        conditions.append({m_masterPairs[i].second, values[i], false});
    return conditions;
}

void PgQuery::rememberMasterRow()
{
    m_syncedActive = m_master && m_master->isActive();
    m_syncedRow = m_master ? m_master->recNo() : -1;
    m_syncedValues = masterValues();
}

void PgQuery::followMaster()
{
    // A closed detail ignores its master until it is opened.
    if (!isActive() || !m_master)
        return;
    // A pending edit is posted or dropped before the rows it belongs to are replaced.
    if (isEditing()) {
        if (isModified())
            post();
        else
            cancel();
    }
    if (m_master->isActive()) {
        if (m_masterMode == MasterMode::Params)
            applyMasterParams();
        const PgResult r = select(masterConditions());
        if (!sameLayout(r)) {
            close();
            open();
            return;
        }
        const auto rows = rowsOf(r);
        loadDecodedRows(rows, rows->count());
    } else {
        loadRows({});
    }
    rememberMasterRow();
    if (afterScroll)
        afterScroll(*this);
}

void PgQuery::onMasterCurrentRowChanged(int row)
{
    if (!m_master)
        return;
    // A master that opens says so twice (layout reset, then current row): read once.
    if (row != m_syncedRow || m_master->isActive() != m_syncedActive || masterValues() != m_syncedValues)
        followMaster();
}

void PgQuery::onMasterRowChanged(int row)
{
    // A posted change of the master's key (a new row's number read back, a renamed
    // key); edits still in progress are not followed.
    if (!m_master || row != m_master->recNo() || m_master->isEditing())
        return;
    if (masterValues() != m_syncedValues)
        followMaster();
}

void PgQuery::initNewRow(Row &row)
{
    // A new detail row restricted to the master's row starts with the master's values.
    if (m_masterMode != MasterMode::Restriction)
        return;
    const QVector<QVariant> values = masterValues();
    for (int i = 0; i < m_masterPairs.size(); ++i) {
        const int f = fieldIndex(m_masterPairs[i].second);
        if (f < 0 || fieldDef(f).calculated)
            continue;
        try {
            row[f] = convert(fieldDef(f), values[i]);
        } catch (const ConversionError &) {
        }
    }
}

// ---------------------------------------------------------------- writing

void PgQuery::requireTable() const
{
    // Empty when no update table was set or its lookup failed or was reset.
    if (m_tableSql.isEmpty())
        throw Error(QStringLiteral("%1: The query cannot be modified (no table to update)").arg(objectName()));
}

int PgQuery::keyField(const QString &keyColumn) const
{
    // Matches the table column name without regard to case; the first field showing it wins.
    for (int f = 0; f < m_fieldTable.size(); ++f)
        if (m_fieldTable[f].compare(keyColumn, Qt::CaseInsensitive) == 0)
            return f;
    throw Error(QStringLiteral("%1: Key column '%2' is not in the query").arg(objectName(), keyColumn));
}

QVector<QVariant> PgQuery::keyValues(const Row &row) const
{
    QVector<QVariant> values;
    for (const QString &k : m_keyColumns)
        values.append(row.value(keyField(k)));
    return values;
}

// Keys are placed after the SET values: two changed columns take $1 and $2, so the key id becomes
// "id" = $3; a NULL key is "is null" with no placeholder.
QString PgQuery::keyWhere(const Row &row, QVector<QVariant> &params) const
{
    if (m_keyColumns.isEmpty())
        throw Error(QStringLiteral("%1: No key columns for table '%2'").arg(objectName(), m_updateTable));
    QStringList where;
    for (const QString &k : m_keyColumns) {
        const int f = keyField(k);
        const QString column = pgsql::quoteIdent(m_fieldTable[f]);
        const QVariant v = row.value(f);
        where.append(isNull(v) ? column + QStringLiteral(" is null")
                               : column + QStringLiteral(" = ") + placeholder(params, v));
    }
    return where.join(QStringLiteral(" and "));
}

// No row leaves the values as posted; every field showing a returned column gets its value.
void PgQuery::takeReturned(const PgResult &r, Row &values) const
{
    if (r.rowCount() == 0)
        return;
    for (int c = 0; c < r.columnCount(); ++c) {
        const QString column = r.columnName(c);
        for (int f = 0; f < m_fieldTable.size(); ++f) {
            if (m_fieldTable[f] != column)
                continue;
            values[f] = r.isNull(0, c)
                ? QVariant()
                : pgsql::decodeFor(fieldDef(f), r.columnType(c), r.rawValue(0, c), r.rawLength(0, c));
        }
    }
}

void PgQuery::reread(Row &values) const
{
    // Columns the table does not hold (computed ones, other tables') come only from
    // the query itself. A row that no longer matches it keeps what RETURNING gave.
    if (!m_showsOtherColumns || writes())
        return;
    QList<Condition> conditions = masterConditions();
    for (const QString &k : m_keyColumns) {
        const int f = keyField(k);
        // With the key missing from the result, or its server name repeated, "d.col" would not
        // name one column.
        if (m_fieldColumn[f].isEmpty() || m_columnNames.count(m_fieldColumn[f]) != 1)
            return; // the key cannot be named in the wrapped query
        // nullMatches is true here, so a row whose key is NULL can still be found.
        conditions.append({m_fieldColumn[f], values.value(f), true});
    }
    const PgResult r = select(conditions);
    // Zero or several rows, or a changed layout, keep what RETURNING gave.
    if (r.rowCount() != 1 || !sameLayout(r))
        return;
    for (int c = 0; c < m_columnField.size(); ++c) {
        const int f = m_columnField[c];
        if (f >= 0)
            values[f] = decodeInto(f, r, 0, c);
    }
}

QString PgQuery::returningColumns() const
{
    // Only what this query shows comes back: a column it leaves out (a password, say)
    // never reaches the client through a post.
    QStringList out;
    QSet<QString> seen;
    for (const QString &column : m_fieldTable) {
        if (column.isEmpty() || seen.contains(column))
            continue;
        seen.insert(column);
        out.append(pgsql::quoteIdent(column));
    }
    // "returning 1" when no table column is shown, so the row count still tells whether a row was
    // hit.
    return QStringLiteral(" returning ") + (out.isEmpty() ? QStringLiteral("1") : out.join(QStringLiteral(", ")));
}

void PgQuery::doPost(int, bool inserting, const Row &oldValues, Row &newValues)
{
    requireTable();
    PgConnection &c = connectionOrThrow();
    QVector<QVariant> params;
    QStringList columns;
    QSet<QString> used;
    QString sql;
    // An INSERT names only table columns with a value, skipping generated ones and later fields
    // showing the same column; none at all gives DEFAULT VALUES.
    if (inserting) {
        QStringList placeholders;
        for (int f = 0; f < m_fieldTable.size(); ++f) {
            const QString &column = m_fieldTable[f];
            if (column.isEmpty() || m_generated.contains(column) || used.contains(column) || isNull(newValues.value(f)))
                continue;
            used.insert(column);
            columns.append(pgsql::quoteIdent(column));
            placeholders.append(placeholder(params, newValues.value(f)));
        }
        sql = QStringLiteral("insert into ") + m_tableSql
            + (columns.isEmpty() ? QStringLiteral(" default values")
                                 : QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") values (")
                                       + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')'))
            + returningColumns();
    } else {
        // An UPDATE sets only the table columns whose value changed.
        for (int f = 0; f < m_fieldTable.size(); ++f) {
            const QString &column = m_fieldTable[f];
            if (column.isEmpty() || m_generated.contains(column) || used.contains(column)
                || sameValue(oldValues.value(f), newValues.value(f)))
                continue;
            used.insert(column);
            columns.append(pgsql::quoteIdent(column) + QStringLiteral(" = ") + placeholder(params, newValues.value(f)));
        }
        // Nothing is sent, so the row is not checked on the server either.
        if (columns.isEmpty())
            return; // nothing of the table changed
        // Keyed by the old values, so a row whose key was just changed is still found.
        const QString where = keyWhere(oldValues, params);
        sql = QStringLiteral("update ") + m_tableSql + QStringLiteral(" set ") + columns.join(QStringLiteral(", "))
            + QStringLiteral(" where ") + where + returningColumns();
    }
    const PgResult r = c.exec(sql, params, PgConnection::Access::Write);
    // For an UPDATE, zero rows means the old key no longer matches a row.
    if (r.rowCount() == 0)
        throw Error(QStringLiteral("%1: Record not found or changed by another user").arg(objectName()));
    takeReturned(r, newValues);
    try {
        reread(newValues);
    } catch (const Error &) {
        // The row is written: failing the post now would invite posting it twice.
        // Inside a transaction the failure aborts it anyway, so it must be heard.
        if (c.inTransaction())
            throw;
    }
}

void PgQuery::doDelete(int, const Row &values)
{
    requireTable();
    QVector<QVariant> params;
    const QString where = keyWhere(values, params);
    const PgResult r = connectionOrThrow().exec(QStringLiteral("delete from ") + m_tableSql + QStringLiteral(" where ")
                                                    + where,
                                                params, PgConnection::Access::Write);
    // A DELETE has no RETURNING, so the affected count tells whether the key found the row.
    if (r.rowsAffected() == 0)
        throw Error(QStringLiteral("%1: Record not found or changed by another user").arg(objectName()));
}
