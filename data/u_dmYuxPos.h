#pragma once
// The data module: the connections every window's queries use, the shared price
// lookup and tax-registry queries, the grid style sheet and the values shared by all
// windows (who logged in, on which database, the tax service's address).

#include "gridstyle.h"
#include "pgcommand.h"
#include "pgconnection.h"
#include "pgquery.h"
#include "settings.h"

#include <QObject>

class QTreeWidget;
class QTreeWidgetItem;

class TdmYuxPos : public QObject
{
    Q_OBJECT
public:
    explicit TdmYuxPos(QObject *parent = nullptr);

    // The main connection (store database) and the central configuration database.
    PgConnection *pgConn;
    PgConnection *PgConnGen;

    PgQuery *dsServiciiWebAnaf;
    PgQuery *pgPoliticaPret;
    PgCommand *o_anaf_json_orm;
    PgQuery *dsTempAnafCui;

    // Stores the tax service's answer through o_anaf_json_orm and reads its result
    // into dsTempAnafCui, left open for the caller to read and close; returns its
    // number of rows. Both run on one database session, in one transaction: the
    // result lives in that session's temporary table, so a session lost in between
    // fails with the lost connection's message instead of reading as "not found".
    int storeAnafAnswer(const QString &answer);

    // Asks the price function for one article, by barcode or by name, for a partner
    // (null: none) at a work point. pgPoliticaPret is left on its answer's first row,
    // or empty when the function returns none.
    PgQuery *askPrice(const QVariant &codBare, const QVariant &articol, const QVariant &partener,
                      const QVariant &euPl);

    const GridStyle &StandardYUX() const { return gridstyle::StandardYUX(); }

    // Shared values, written by the login.
    QString dmGlUser;
    QString dmGlUserPsw; // the operator's password: kept in memory only, never written or logged
    QString dmGlSchema;
    QString glUrlAnaf;
    bool glBonDinComanda = false;

    Settings settings;

    // Fills the tree with the menu items the operator may use; true when filled.
    bool PopuleazaMenuYUX(const QString &pEmitent, const QString &pAplicatie, QTreeWidget *pTree);

    // Points the central connection at the database named in the settings.
    void applyCentralSettings();
};

extern TdmYuxPos *dmYuxPos;

// The menu item name a tree node carries.
QString menuItemName(const QTreeWidgetItem *node);
