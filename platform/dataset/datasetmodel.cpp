/*
 * Presents a dataset as a flat Qt table model, with one row per dataset row, one column per field,
 * display text from Dataset::text and the raw value under Qt::UserRole. setDataset connects the
 * dataset's row signals to handlers that adjust the cached row and column counts one row at a
 * time, with a full reset whenever an index does not fit those counts. setData moves the dataset
 * to the row, calls edit and writes the field, so the dataset's own posting rules apply.
 * Current-row and state signals are passed straight through.
 */
#include "datasetmodel.h"

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent) : QAbstractTableModel(parent)
{
    setDataset(dataset);
}

void DatasetModel::setDataset(Dataset *dataset)
{
    // The same dataset again returns without resetting the views.
    if (m_ds == dataset)
        return;
    beginResetModel();
    // Drops every connection from the old dataset, so its signals can no longer change the counts
    // after the switch.
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = dataset;
    m_rows = m_ds && m_ds->isActive() ? m_ds->recordCount() : 0;
    m_cols = m_ds ? m_ds->fieldCount() : 0;
    if (m_ds) {
        connect(m_ds, &Dataset::layoutReset, this, &DatasetModel::onLayoutReset);
        connect(m_ds, &Dataset::rowInserted, this, &DatasetModel::onRowInserted);
        connect(m_ds, &Dataset::rowRemoved, this, &DatasetModel::onRowRemoved);
        connect(m_ds, &Dataset::rowChanged, this, &DatasetModel::onRowChanged);
        connect(m_ds, &Dataset::currentRowChanged, this, &DatasetModel::currentRowChanged);
        connect(m_ds, &Dataset::stateChanged, this, &DatasetModel::stateChanged);
        // The QPointer clears itself when the dataset is destroyed; this reset brings both counts
        // to zero so views stop asking for cells.
        connect(m_ds, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows = m_cols = 0;
            endResetModel();
        });
    }
    endResetModel();
}

int DatasetModel::currentRow() const
{
    return m_ds && m_ds->isActive() ? m_ds->recNo() : -1;
}

int DatasetModel::fieldColumn(const QString &fieldName) const
{
    return m_ds ? m_ds->fieldIndex(fieldName) : -1;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!m_ds || !index.isValid() || index.column() >= m_ds->fieldCount())
        return QVariant();
    const QVariant v = m_ds->cell(index.row(), index.column()); // bounds-checked
    switch (role) {
    // Display and edit return the same formatted text, so an editor starts from what the grid
    // shows.
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Dataset::text(m_ds->fieldDef(index.column()), v);
    case Qt::UserRole:
        return v;
    default:
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal) {
        if (m_ds && section >= 0 && section < m_ds->fieldCount())
            return m_ds->fieldDef(section).name;
        return QVariant();
    }
    // Vertical headers number rows from 1: section 0 shows 1.
    return section + 1;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    if (!m_ds || !index.isValid() || index.column() >= m_ds->fieldCount())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const FieldDef &def = m_ds->fieldDef(index.column());
    if (!def.readOnly && !def.calculated)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !m_ds || !m_ds->isActive() || !index.isValid())
        return false;
    if (!(flags(index) & Qt::ItemIsEditable))
        return false;
    if (index.row() < 0 || index.row() >= m_ds->recordCount())
        return false;
    // Field writes go to the current row, so the target row must be current before edit and
    // setValue.
    if (index.row() != m_ds->recNo())
        m_ds->moveTo(index.row()); // posts a pending edit of the old row, as leaving it does
    m_ds->edit();
    try {
        m_ds->field(index.column()).setValue(value);
    } catch (const ConversionError &) {
        return false;
    }
    return true;
}

void DatasetModel::onLayoutReset()
{
    beginResetModel();
    m_rows = m_ds && m_ds->isActive() ? m_ds->recordCount() : 0;
    m_cols = m_ds ? m_ds->fieldCount() : 0;
    endResetModel();
}

void DatasetModel::onRowInserted(int row)
{
    // A row equal to m_rows is an append: with 5 rows, row 5 adds a sixth, while row 7 triggers a
    // reset.
    if (row < 0 || row > m_rows) { // out of step with the dataset: start over
        onLayoutReset();
        return;
    }
    beginInsertRows(QModelIndex(), row, row);
    ++m_rows;
    endInsertRows();
}

void DatasetModel::onRowRemoved(int row)
{
    if (row < 0 || row >= m_rows) {
        onLayoutReset();
        return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    --m_rows;
    endRemoveRows();
}

void DatasetModel::onRowChanged(int row)
{
    // With no columns, index(row, -1) would be invalid, so nothing is sent.
    if (row < 0 || row >= m_rows || m_cols == 0)
        return;
    emit dataChanged(index(row, 0), index(row, m_cols - 1));
}
