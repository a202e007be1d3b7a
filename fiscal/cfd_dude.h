#pragma once
// The fiscal printer's driver object (placeholder until the driver client lands).

#include <QObject>

class TCFD_DUDE : public QObject
{
    Q_OBJECT
public:
    explicit TCFD_DUDE(QObject *parent = nullptr) : QObject(parent) {}
    void Connect() {}
    void Disconnect() {}
};
