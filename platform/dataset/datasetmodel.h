#pragma once
// A Qt item model over a dataset: what a data source is to the windows. One column
// per field, one row per dataset row; it follows the dataset's signals row by row
// (so a growing receipt never resets its views) and carries the dataset's current
// row to every view bound to it.

#include "dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DatasetModel(Dataset *dataset = nullptr, QObject *parent = nullptr);

    void setDataset(Dataset *dataset);
    Dataset *dataset() const { return m_ds; }

    // The dataset's current row (-1 when there is none).
    int currentRow() const;
    // Field index of a field name (without regard to case), -1 when absent.
    int fieldColumn(const QString &fieldName) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole and EditRole: Dataset::text of the value; Qt::UserRole: the raw value.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // EditRole: moves the dataset to the row, puts it into edit and sets the field.
    // False for a read-only field or a value that does not convert.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void currentRowChanged(int row);
    void stateChanged();

private:
    void onLayoutReset();
    void onRowInserted(int row);
    void onRowRemoved(int row);
    void onRowChanged(int row);

    QPointer<Dataset> m_ds;
    // What the views were last told; the dataset sends nothing while its controls
    // are disabled, so these may lag behind it until the reset that follows.
    int m_rows = 0;
    int m_cols = 0;
};
