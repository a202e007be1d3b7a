-- Tables of the stand-in store database: the part of the suite's back-office
-- schema that the cash register reads and writes, plus a few tables of our own
-- (price policies, stock movements) that feed its functions and views.
--
-- Column kinds, sizes and null rules are the ones the register relies on. Keys
-- follow how the register identifies rows; foreign keys are left out wherever the
-- register must cope with a missing row (an operator's register, an order's
-- partner, an article on a document line).

-- Application settings of the suite; the register needs its one flag to be true.
create table config_yux (
    da_nu_pos_nou boolean not null
);

-- Menus of all the suite's applications; the register's rows carry "KELDA".
create table menuyux (
    aplicatie     varchar(50) not null,
    menuyux       varchar(50) not null,
    aplicatie_sup varchar(50),
    menuyux_sup   varchar(50),
    scv           integer,
    primary key (aplicatie, menuyux)
);

-- Which operator may use which menu item.
create table emitent_menuyux (
    emitent   varchar(100) not null,
    aplicatie varchar(50)  not null,
    menuyux   varchar(50)  not null,
    primary key (emitent, aplicatie, menuyux)
);

-- Stores; a store named as another's magazie_sup is a superior store.
create table magazie (
    magazie        varchar(5)  primary key,
    denumire       varchar(100),
    eu_punct_lucru varchar(50) not null,
    magazie_sup    varchar(5),
    discontinued   boolean     not null default false
);

-- Operators. operator_parola is the suite's own storage of the operator's
-- password, compared as it stands (demo values in the clear).
-- cod_casier_pos has no foreign key: a code without a pos_anaf row is a state the
-- register must handle.
create table emitent (
    emitent         varchar(100) primary key,
    operator_parola varchar(100),
    eu_punct_lucru  varchar(50)  not null,
    cod_casier_pos  varchar(10)
);

-- Cash registers and their fiscal devices. The register reads "select *", so
-- the column order matters.
create table pos_anaf (
    pos                varchar(7)  primary key,
    pos_driver         varchar(20) not null,
    lan_ip             varchar(50),
    lan_port           integer,
    rs232_nr_com       integer,
    rs232_baods        integer,
    magazie            varchar(5)  not null,
    max_nr_linii       integer,
    discontinued       boolean     not null default false,
    nr_amef_in_magazin integer,
    da_nu_pin_paid     boolean,
    sn_amef            varchar(30)
);

create table tip_tratare_tva (
    tip_tratare_tva varchar(10) primary key,
    denumire        varchar(100),
    discontinued    boolean not null default false
);

-- Articles; pret_amanunt is the end-user price with VAT in lei.
create table articol (
    articol        varchar(200) primary key,
    den_scurta     varchar(30),
    cod_bare       varchar(20),
    cod_art        varchar(20),
    cod_ean        varchar(20),
    pret_amanunt   double precision,
    proc_tva       double precision not null,
    um             varchar(10),
    da_nu_stocabil boolean not null default true,
    discontinued   boolean not null default false
);
-- The barcode lookup is on the scan path.
create index articol_cod_bare_idx on articol (cod_bare);

-- Price policies a partner can have (partener.politica_pret). "end_user" is the
-- retail price: its base price is articol.pret_amanunt.
create table price_policy (
    policy      varchar(10) primary key,
    description varchar(100)
);

-- A policy's price for an article, for every work point (work_point null) or
-- for one work point, which then overrides the general one. An "end_user" row
-- only ever overrides the retail price for one work point.
create table policy_price (
    articol    varchar(200)     not null references articol on update cascade on delete cascade,
    policy     varchar(10)      not null references price_policy on update cascade,
    work_point varchar(50),
    price      double precision not null,
    constraint policy_price_end_user_per_work_point
        check (policy <> 'end_user' or work_point is not null)
);
create unique index policy_price_uk on policy_price (articol, policy, coalesce(work_point, ''));

-- Customers and suppliers. politica_pret null means "end_user"; it has no foreign
-- key because the register's partner grid may write any text there.
create table partener (
    partener                varchar(100) primary key,
    cod_cci                 varchar(20),
    reg_comert_jud          varchar(5),
    reg_comert_nr           varchar(7),
    reg_comert_data         date,
    da_nu_persoana_juridica boolean not null default false,
    politica_pret           varchar(10),
    adr_judet               text,
    adr_localitate          text,
    adr_strada              text,
    adr_nr_strada           text,
    adr_adresa              text
);
create index partener_cod_cci_idx on partener (cod_cci);

-- Report designs of the report server, by document form.
create table raport_tipizate (
    tipizat        varchar(50) primary key,
    r_java_service text,
    discontinued   boolean not null default false
);

-- The company itself; the report server's internal and external addresses.
create table eu (
    eu         varchar(100) primary key,
    jas_ip     text,
    jas_ip_ext text
);

create table tip_doc (
    tip_doc   varchar(7) primary key,
    denumire  varchar(100),
    serie_doc varchar(5)
);

-- Documents: receipts (B_Casa), customer orders (Cmd_C), invoices, ...
-- The register inserts its orders (Cmd_C, oLivrare) without nr_doc; a trigger
-- (below) numbers every customer order that arrives so, and the register reads
-- the number back with the row.
create table doc (
    data_doc                date         not null default current_date,
    tip_doc                 varchar(7)   not null,
    tip_doc_fel             varchar(15),
    nr_doc                  varchar(15)  not null,
    partener                varchar(100),
    magazie_sursa           varchar(5),
    nr_doc_scanat           text,
    emitent                 varchar(100),
    operator                varchar(100) not null,
    da_nu_contare           boolean      not null default false,
    data_inchidere          date,
    val_mon                 double precision,
    data_doc_baza           date,
    nr_doc_baza             varchar(15),
    pos                     varchar(7),
    da_nu_scazut_total_stoc boolean      default false,
    data_crono              timestamp    not null default localtimestamp,
    delegat_nume            varchar(50),
    delegat_ci_serie        varchar(3),
    delegat_ci_nr           varchar(25),
    delegat_ci_eliberat     varchar(25),
    transport_mijloc        varchar(25),
    transport_nr            varchar(25),
    data_expediere          timestamp,
    -- Of a receipt: its work point and the customer's tax ID as the register sent them,
    eu_punct_lucru          varchar(50),
    client_tax_id           varchar(20),
    -- the customer order it delivers (so the remaining quantities can subtract it),
    order_date              date,
    order_kind              varchar(7),
    order_no                varchar(15),
    -- and its fiscal numbers: receipt, Z report, fiscal number, fiscal memory.
    receipt_no              varchar(20),
    z_report_no             varchar(20),
    fiscal_no               varchar(20),
    fiscal_memory_no        varchar(30),
    fiscal_transaction_id   bigint,
    primary key (data_doc, tip_doc, nr_doc)
);
-- A fiscal receipt is posted once: the same device, Z report and receipt number
-- again is a repeated posting, not a new sale.
create unique index doc_fiscal_receipt_uk
    on doc (pos, fiscal_memory_no, z_report_no, receipt_no) where tip_doc = 'B_Casa';
create index doc_order_idx on doc (order_date, order_kind, order_no) where order_no is not null;
-- The receipt history lists one register's receipts of a few days.
create index doc_tip_doc_idx on doc (tip_doc, data_doc);
-- The next invoice number made from a receipt looks only at the receipts invoiced.
create index doc_invoice_from_receipt_idx on doc (nr_doc_baza)
    where tip_doc = 'B_Casa' and nr_doc_baza is not null;
-- The delegates already used for a partner.
create index doc_delegate_idx on doc (partener, data_doc) where delegat_nume is not null;

-- Customer orders are numbered from 1; the register shows at most 7 characters.
create sequence register_order_no_seq maxvalue 9999999 no cycle;
-- Receipts are numbered <register code>-<n>; with a 7-character code the
-- number still fits nr_doc's 15 characters.
create sequence receipt_doc_no_seq start 1001 maxvalue 9999999 no cycle;

create function number_register_order() returns trigger
language plpgsql as $$
begin
    new.nr_doc := nextval('register_order_no_seq')::text;
    return new;
end;
$$;

create trigger doc_number_register_order
    before insert on doc
    for each row
    when (new.tip_doc = 'Cmd_C' and new.nr_doc is null)
    execute function number_register_order();

-- Document lines. pret_mon is the unit price with VAT in the document's
-- currency, pret the same in lei; documents here are all in lei, so a line given
-- only one of the two gets the other (trigger below).
create table doc_poz (
    data_doc        date         not null,
    tip_doc         varchar(7)   not null,
    nr_doc          varchar(15)  not null,
    scv             integer      not null,
    articol         varchar(200) not null,
    cant            double precision,
    pret_mon        double precision,
    pret            double precision,
    proc_tva        double precision,
    tip_tratare_tva varchar(10),
    proc_disc       double precision,
    val_disc        double precision,
    tip_disc        varchar(20),
    val_mon         double precision,
    politica_pret   varchar(20),
    primary key (data_doc, tip_doc, nr_doc, scv),
    foreign key (data_doc, tip_doc, nr_doc) references doc
        on update cascade on delete cascade
);
create index doc_poz_articol_idx on doc_poz (articol);

create function fill_line_prices() returns trigger
language plpgsql as $$
begin
    new.pret := coalesce(new.pret, new.pret_mon);
    new.pret_mon := coalesce(new.pret_mon, new.pret);
    return new;
end;
$$;

create trigger doc_poz_fill_prices
    before insert or update on doc_poz
    for each row execute function fill_line_prices();

-- Settlements: which payment document (the "fin" side) settles how much of
-- which commercial document (the "com" side). A receipt's payments are one row
-- per payment method, tip_doc_fin naming the method.
create table doc_fin (
    data_doc_fin           date          not null,
    tip_doc_fin            varchar(15)   not null,
    nr_doc_fin             varchar(15)   not null,
    data_doc_com           date          not null,
    tip_doc_com            varchar(7)    not null,
    nr_doc_com             varchar(15)   not null,
    data_repartizare       date,
    da_nu_garantie         boolean       not null default false,
    da_nu_garantie_in_cont boolean       not null default false,
    da_nu_validat_contabil boolean       not null default false,
    val_fin                double precision,
    val_com                double precision,
    val_dif_curs           double precision default 0,
    conts_dif_curs         varchar(20),
    conta_dif_curs         varchar(20),
    data_scadenta_gar      date,
    data_export            timestamp,
    data_import            timestamp,
    ultima_modif_emitent   varchar(100),
    ultima_modif_data      timestamp default localtimestamp,
    primary key (data_doc_fin, tip_doc_fin, nr_doc_fin, data_doc_com, tip_doc_com, nr_doc_com),
    foreign key (data_doc_com, tip_doc_com, nr_doc_com) references doc
        on update cascade on delete cascade
);

-- One row per receipt printed on a fiscal device, with its XML document.
create table bon_fiscal_tranz (
    id_bon_fiscal_tranz bigint      generated by default as identity primary key,
    data_tranz          timestamp   not null default localtimestamp,
    pos                 varchar(7)  not null,
    bon_fiscal_xml      text        not null,
    ecr_mode            varchar(20),
    -- The log marks a receipt registered by hand with "Bon inregistrat manual."
    -- (23 characters), so the column is wider than the register's 20.
    nr_bon              varchar(30),
    data_tranz_bon_casa timestamp
);
create index bon_fiscal_tranz_data_idx on bon_fiscal_tranz (data_tranz);

-- Stock movements of stock articles, by store: positive quantities come in,
-- negative ones go out. Sales are not recorded here: the stock views subtract
-- the posted receipts themselves.
create table stock_movement (
    id        bigint           generated always as identity primary key,
    moved_on  date             not null default current_date,
    magazie   varchar(5)       not null references magazie on update cascade,
    articol   varchar(200)     not null references articol on update cascade,
    quantity  double precision not null,
    unit_cost double precision,
    note      text
);
create index stock_movement_magazie_articol_idx on stock_movement (magazie, articol);

-- The tax authority's answer about one tax ID, as o_anaf_json_orm stores it.
-- This permanent table stays empty: the function fills a session TEMP table of
-- the same name and columns, which shadows it for the calling session only.
create table temp_anaf_cui (
    cui                                  text,
    data                                 date,
    denumire                             text,
    denumire_fara_diacritice             text,
    adresa                               text,
    adresa_fara_diacritice               text,
    nr_reg_com                           text,
    telefon                              text,
    fax                                  text,
    cod_postal                           text,
    act                                  text,
    stare_inregistrare                   text,
    data_inregistrare                    date,
    cod_caen                             text,
    iban                                 text,
    status_ro_e_factura                  boolean,
    organ_fiscal_competent               text,
    forma_de_proprietate                 text,
    forma_organizare                     text,
    forma_juridica                       text,
    scp_tva                              boolean,
    data_inceput_tva_inc                 date,
    data_sfarsit_tva_inc                 date,
    data_actualizare_tva_inc             date,
    data_publicare_tva_inc               date,
    tip_act_tva_inc                      text,
    status_tva_incasare                  boolean,
    data_inactivare                      date,
    data_reactivare                      date,
    data_publicare                       date,
    data_radiere                         date,
    status_inactivi                      boolean,
    data_inceput_split_tva               date,
    data_anulare_split_tva               date,
    status_split_tva                     boolean,
    sdenumire_strada                     text,
    sdenumire_strada_fara_diacritice     text,
    snumar_strada                        text,
    sdenumire_localitate                 text,
    sdenumire_localitate_fara_diacritice text,
    scod_localitate                      text,
    sdenumire_judet                      text,
    sdenumire_judet_fara_diacritice      text,
    scod_judet                           text,
    scod_judet_auto                      text,
    stara                                text,
    sdetalii_adresa                      text,
    scod_postal                          text,
    ddenumire_strada                     text,
    ddenumire_strada_fara_diacritice     text,
    dnumar_strada                        text,
    ddenumire_localitate                 text,
    ddenumire_localitate_fara_diacritice text,
    dcod_localitate                      text,
    ddenumire_judet                      text,
    ddenumire_judet_fara_diacritice      text,
    dcod_judet                           text,
    dcod_judet_auto                      text,
    dtara                                text,
    ddetalii_adresa                      text,
    dcod_postal                          text
);

-- The VAT periods of the same answer; permanent and empty like temp_anaf_cui.
create table temp_anaf_cui_perioade_tva (
    cui                  text,
    data_inceput_scp_tva date,
    data_sfarsit_scp_tva date,
    data_anul_imp_scp_tva date,
    mesaj_scp_tva        text
);
