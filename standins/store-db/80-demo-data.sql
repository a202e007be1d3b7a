-- The demo store: a small, readable data set that exercises every behaviour of
-- the cash register. docs/demo-store.md describes it. Dates are relative to the
-- day of loading, so the history and the delegate list always have recent rows.

insert into config_yux (da_nu_pos_nou) values (true);

-- Menu of the register (application KELDA). scv orders siblings: "Vanzari"
-- comes before "Administrare", which is not alphabetical.
insert into menuyux (aplicatie, menuyux, aplicatie_sup, menuyux_sup, scv) values
    ('KELDA', 'Vanzari',                    null,    null,           1),
    ('KELDA', 'Administrare',               null,    null,           2),
    ('KELDA', 'Casa',                       'KELDA', 'Vanzari',      1),
    ('KELDA', 'Vizualizare Bonuri Fiscale', 'KELDA', 'Vanzari',      2),
    ('KELDA', 'Configurare Casa',           'KELDA', 'Administrare', 1),
    -- another application of the suite: never in the register's tree
    ('YUXBO', 'Rapoarte',                   null,    null,           1);

-- Stores: M01 and M02 under the superior store MSUP; M09 is closed.
insert into magazie (magazie, denumire, eu_punct_lucru, magazie_sup, discontinued) values
    ('MSUP', 'Depozit central',     'PLSUP', null,   false),
    ('M01',  'Magazin Centru',      'PL01',  'MSUP', false),
    ('M02',  'Magazin Gara',        'PL02',  'MSUP', false),
    ('M09',  'Magazin Vechi (inchis)', 'PL09', null, true);

insert into pos_anaf (pos, pos_driver, lan_ip, lan_port, rs232_nr_com, rs232_baods, magazie,
                      max_nr_linii, discontinued, nr_amef_in_magazin, da_nu_pin_paid, sn_amef) values
    ('CASA01', 'DUDE', '127.0.0.1', 47101, null, null,   'M01', 300, false, 1, true,  'EMU0000001'),
    ('CASA02', 'DUDE', null,        null,  1,    115200, 'M02', 50,  false, 1, false, 'EMU0000002'),
    -- its registered serial number does not match its device
    ('CASA03', 'DUDE', '127.0.0.1', 47103, null, null,   'M01', 3,   false, 2, null,  'SERIEGRESITA'),
    ('CASA04', 'DUDE', '127.0.0.1', 47104, null, null,   'M01', 300, true,  3, true,  'EMU0000004');

-- Operators: user name / password casierN / NNNN.
insert into emitent (emitent, operator_parola, eu_punct_lucru, cod_casier_pos) values
    ('casier1', '1111', 'PL01', 'CASA01'),
    ('casier2', '2222', 'PL02', 'CASA02'),
    ('casier3', '3333', 'PL01', 'CASA03'),
    ('casier4', '4444', 'PL01', null),
    ('casier5', '5555', 'PL01', ''),
    ('casier6', '6666', 'PL01', 'CASA04'),
    ('casier7', '7777', 'PL01', 'NUEXISTA'),
    ('casier8', '8888', 'PL01', 'CASA01');

-- Menu rights. casier3 lacks "Vanzari", so its "Casa" has no parent in the
-- tree; casier8 has none at all.
insert into emitent_menuyux (emitent, aplicatie, menuyux)
select e.emitent, m.aplicatie, m.menuyux
from (values ('casier1'), ('casier2'), ('casier4'), ('casier5'), ('casier6'), ('casier7')) as e(emitent)
cross join menuyux m
where m.aplicatie = 'KELDA';
insert into emitent_menuyux (emitent, aplicatie, menuyux) values
    ('casier1', 'YUXBO', 'Rapoarte'),
    ('casier3', 'KELDA', 'Administrare'),
    ('casier3', 'KELDA', 'Configurare Casa'),
    ('casier3', 'KELDA', 'Casa');

insert into tip_tratare_tva (tip_tratare_tva, denumire, discontinued) values
    ('TVA',    'Taxare normala',      false),
    ('SCUTIT', 'Scutit de TVA',       false),
    ('TAXINV', 'Taxare inversa',      false),
    ('VECHE',  'Regim vechi (retras)', true);

insert into articol (articol, den_scurta, cod_bare, cod_art, cod_ean, pret_amanunt, proc_tva, um,
                     da_nu_stocabil, discontinued) values
    ('Apa minerala 0.5L',             null,                  '5940000000011', 'APA05',   '5940000000011', 2.01,   9,  'buc', true,  false),
    ('Cafea macinata 250g',           null,                  '5940000000028', 'CAF250',  '5940000000028', 12.345, 9,  'buc', true,  false),
    ('Vin rosu sec 0.75L',            'Vin rosu sec',        '5940000000035', 'VIN075',  '5940000000035', 28.5,   19, 'buc', true,  false),
    ('Ciocolata cu lapte 100g',       null,                  '5940000000042', 'CIO100',  '5940000000042', 12.5,   9,  'buc', true,  false),
    ('Detergent vase 1L',             null,                  '5940000000059', 'DET1L',   '5940000000059', 10,     19, 'buc', true,  false),
    ('Biscuiti Lapte & Miere <200g>', 'Biscuiti L&M <200g>', '5940000000066', 'BISC200', '5940000000066', 7.49,   9,  'buc', true,  false),
    ('Punga plastic',                 null,                  null,            'PUNGA',   null,            0.5,    19, 'buc', true,  false),
    ('Suc portocale 1L (retras)',     'Suc portocale 1L',    '5940000000080', 'SUC1L',   '5940000000080', 6.2,    9,  'buc', true,  true),
    ('Branza telemea vrac',           null,                  '5940000000097', 'TELEMEA', '5940000000097', null,   9,  'kg',  true,  false),
    ('Ulei de floarea soarelui presat la rece 1L', 'Ulei floarea soarelui 1L',
                                                             '5940000000103', 'ULEI1L',  '5940000000103', 15.9,   9,  'buc', true,  false),
    ('Ambalare cadou',                null,                  '5940000000110', 'AMBCAD',  '5940000000110', 5,      19, 'buc', false, false);

insert into price_policy (policy, description) values
    ('end_user', 'Pret cu amanuntul'),
    ('angro',    'Pret angro');

-- "angro" is cheaper, and cheaper still at work point PL02 for two articles;
-- PL02 also sells the chocolate dearer at retail. The biscuits and the cheese
-- have no angro price (biscuits fall back to retail; the cheese has no price).
insert into policy_price (articol, policy, work_point, price) values
    ('Apa minerala 0.5L',       'angro',    null,   1.85),
    ('Cafea macinata 250g',     'angro',    null,   11.2),
    ('Vin rosu sec 0.75L',      'angro',    null,   25),
    ('Ciocolata cu lapte 100g', 'angro',    null,   11.3),
    ('Detergent vase 1L',       'angro',    null,   9),
    ('Ulei de floarea soarelui presat la rece 1L', 'angro', null, 14.5),
    ('Apa minerala 0.5L',       'angro',    'PL02', 1.8),
    ('Vin rosu sec 0.75L',      'angro',    'PL02', 24.5),
    ('Ciocolata cu lapte 100g', 'end_user', 'PL02', 12.9);

insert into partener (partener, cod_cci, reg_comert_jud, reg_comert_nr, reg_comert_data,
                      da_nu_persoana_juridica, politica_pret,
                      adr_judet, adr_localitate, adr_strada, adr_nr_strada, adr_adresa) values
    ('PERSOANE FIZICE', null, null, null, null, false, null, null, null, null, null, null),
    -- the company of the tax authority's "found" sample answer; its stored
    -- address is older than the one the service gives
    ('ALFA DISTRIBUTIE SRL', 'RO18547290', 'J40', '1234', date '2006-01-01', true, 'angro',
     'MUNICIPIUL BUCURESTI', 'Sector 3', 'Str. Fabricii', '10', 'Bucuresti, Sector 3, Str. Fabricii nr. 10'),
    ('BETA COM SRL', '24681357', 'J12', '345', date '2011-01-01', true, null,
     'CLUJ', 'Cluj-Napoca', 'Str. Horea', '5', 'Cluj-Napoca, Str. Horea nr. 5'),
    ('POPESCU ION', null, null, null, null, false, null,
     'IASI', 'Iasi', 'Str. Lapusneanu', '7', 'Iasi, Str. Lapusneanu nr. 7'),
    ('IONESCU MARIA', null, null, null, null, false, null, null, null, null, null, null),
    ('GAMMA SERV SRL', null, null, null, null, true, null,
     'BRASOV', 'Brasov', 'Str. Lunga', '20', 'Brasov, Str. Lunga nr. 20'),
    ('DELTA IMPEX SRL', '', null, null, null, true, null,
     'TIMIS', 'Timisoara', 'Bd. Revolutiei', '3', 'Timisoara, Bd. Revolutiei nr. 3'),
    -- one tax ID written two ways: typing 123 finds both
    ('OMEGA TREI SRL', '123', null, null, null, true, null, null, null, null, null, null),
    ('OMEGA RO SRL', 'RO123', null, null, null, true, null, null, null, null, null, null);

insert into raport_tipizate (tipizat, r_java_service, discontinued) values
    ('B_Casa',       'bon_casa',         false),
    ('FactCI_BCasa', 'factura_bon_casa', false),
    ('FactCI',       'factura_veche',    true);

insert into eu (eu, jas_ip, jas_ip_ext) values
    ('YUX DEMO SRL', '192.168.1.10:8080', '127.0.0.1:18082');

insert into tip_doc (tip_doc, denumire, serie_doc) values
    ('B_Casa', 'Bon fiscal',     null),
    ('Cmd_C',  'Comanda client', null),
    ('FactCI', 'Factura',        'FCI');

-- Stock: incoming goods in every store, one transfer out of M02 that leaves its
-- wine negative. The chocolate never entered M02; the gift wrapping is no stock
-- article.
insert into stock_movement (moved_on, magazie, articol, quantity, unit_cost, note) values
    (current_date - 30, 'M01', 'Apa minerala 0.5L',        100, 1.2,  'receptie'),
    (current_date - 30, 'M01', 'Cafea macinata 250g',       20, 8.5,  'receptie'),
    (current_date - 30, 'M01', 'Vin rosu sec 0.75L',        12, 18,   'receptie'),
    (current_date - 30, 'M01', 'Ciocolata cu lapte 100g',   30, 7.9,  'receptie'),
    (current_date - 30, 'M01', 'Detergent vase 1L',         15, 6,    'receptie'),
    (current_date - 30, 'M01', 'Biscuiti Lapte & Miere <200g>', 25, 4.1, 'receptie'),
    (current_date - 30, 'M01', 'Punga plastic',            500, 0.1,  'receptie'),
    (current_date - 30, 'M01', 'Suc portocale 1L (retras)',  5, 3.5,  'receptie'),
    (current_date - 30, 'M01', 'Branza telemea vrac',       10, 20,   'receptie'),
    (current_date - 30, 'M01', 'Ulei de floarea soarelui presat la rece 1L', 8, 9, 'receptie'),
    (current_date - 20, 'M01', 'Apa minerala 0.5L',         50, 1.5,  'receptie'),
    (current_date - 30, 'M02', 'Apa minerala 0.5L',         50, 1.25, 'receptie'),
    (current_date - 30, 'M02', 'Cafea macinata 250g',        5, 8.6,  'receptie'),
    (current_date - 30, 'M02', 'Vin rosu sec 0.75L',         2, 18,   'receptie'),
    (current_date - 10, 'M02', 'Vin rosu sec 0.75L',        -5, null, 'transfer catre M01 inainte de receptie'),
    (current_date - 30, 'M02', 'Ulei de floarea soarelui presat la rece 1L', 3, 9.2, 'receptie'),
    (current_date - 30, 'MSUP', 'Detergent vase 1L',        40, 5.8,  'receptie');

-- Register orders (Cmd_C, oLivrare); the trigger numbers them 1 to 4 in this
-- order. Their lines are stored as text: a header of the eleven column names,
-- TAB between items, CR LF after every line.
insert into doc (data_doc, tip_doc, tip_doc_fel, nr_doc, partener, magazie_sursa, nr_doc_scanat,
                 emitent, operator, da_nu_contare, data_inchidere) values
    -- 1: closed when a receipt was made from it
    (current_date - 4, 'Cmd_C', 'oLivrare', null, 'PERSOANE FIZICE', 'M01',
     E'articol\tden_scurta\tcantitate\tpret\tproc_disc\tval_disc\ttip_disc\tproc_tva\ttratare_tva\tpolitica\tvaloare\r\n'
     || E'Detergent vase 1L\tDetergent vase 1L\t1\t10\t0\t0\t\t19\t\tend_user\t10\r\n',
     'casier1', 'casier1', false, current_date - 2),
    -- 2: three lines, one with a 10 % discount, one with a value discount
    (current_date - 1, 'Cmd_C', 'oLivrare', null, 'PERSOANE FIZICE', 'M01',
     E'articol\tden_scurta\tcantitate\tpret\tproc_disc\tval_disc\ttip_disc\tproc_tva\ttratare_tva\tpolitica\tvaloare\r\n'
     || E'Ciocolata cu lapte 100g\tCiocolata cu lapte 100g\t3\t12.5\t10\t3.75\tp\t9\tTVA\tend_user\t33.75\r\n'
     || E'Vin rosu sec 0.75L\tVin rosu sec\t2\t28.5\t0\t5\tv\t19\tTVA\tend_user\t52\r\n'
     || E'Apa minerala 0.5L\tApa minerala 0.5L\t6\t2.01\t0\t0\t\t9\t\tend_user\t12.06\r\n',
     'casier1', 'casier1', false, null),
    -- 3: created, never given a line
    (current_date, 'Cmd_C', 'oLivrare', null, 'POPESCU ION', 'M01', null,
     'casier1', 'casier1', false, null),
    -- 4: its last line was deleted: the header only
    (current_date, 'Cmd_C', 'oLivrare', null, 'PERSOANE FIZICE', 'M02',
     E'articol\tden_scurta\tcantitate\tpret\tproc_disc\tval_disc\ttip_disc\tproc_tva\ttratare_tva\tpolitica\tvaloare\r\n',
     'casier2', 'casier2', false, null);

-- Back-office orders (Cmd_C without a kind), entered with their lines.
insert into doc (data_doc, tip_doc, tip_doc_fel, nr_doc, partener, magazie_sursa,
                 emitent, operator, da_nu_contare, data_inchidere) values
    (current_date - 6, 'Cmd_C', null, 'CMD-0001', 'ALFA DISTRIBUTIE SRL', 'M01', 'admin', 'admin', false, null),
    -- its customer is not in partener: the register does not list it
    (current_date - 5, 'Cmd_C', null, 'CMD-0002', 'EPSILON TRADING SRL',  'M01', 'admin', 'admin', false, null),
    -- partly delivered by the receipt of today (below)
    (current_date - 3, 'Cmd_C', null, 'CMD-0003', 'BETA COM SRL',         'M01', 'admin', 'admin', false, null),
    (current_date - 8, 'Cmd_C', null, 'CMD-0004', 'BETA COM SRL',         'M01', 'admin', 'admin', false, current_date - 7);

insert into doc_poz (data_doc, tip_doc, nr_doc, scv, articol, cant, pret_mon, proc_tva, val_mon) values
    (current_date - 6, 'Cmd_C', 'CMD-0001', 1, 'Cafea macinata 250g',     4, 11.2, 9,  44.8),
    (current_date - 6, 'Cmd_C', 'CMD-0001', 2, 'Ambalare cadou',          1, 5,    19, 5),
    (current_date - 6, 'Cmd_C', 'CMD-0001', 3, 'Vin rosu sec 0.75L',      3, 25,   19, 75),
    (current_date - 6, 'Cmd_C', 'CMD-0001', 4, 'Cafea macinata 250g',     1, 11.2, 9,  11.2),
    (current_date - 6, 'Cmd_C', 'CMD-0001', 5, 'Ciocolata cu lapte 100g', 2, 11.3, 9,  22.6),
    (current_date - 5, 'Cmd_C', 'CMD-0002', 1, 'Detergent vase 1L',       3, 9,    19, 27),
    (current_date - 3, 'Cmd_C', 'CMD-0003', 1, 'Apa minerala 0.5L',      10, 2.01, 9,  20.1),
    (current_date - 3, 'Cmd_C', 'CMD-0003', 2, 'Detergent vase 1L',       2, 10,   19, 20),
    (current_date - 8, 'Cmd_C', 'CMD-0004', 1, 'Apa minerala 0.5L',       1, 2.01, 9,  2.01);
update doc o set val_mon = (select sum(p.val_mon) from doc_poz p
                            where p.data_doc = o.data_doc and p.tip_doc = o.tip_doc and p.nr_doc = o.nr_doc)
where o.tip_doc = 'Cmd_C' and o.tip_doc_fel is null;

-- Issued receipts, posted the way the register posts them: a bon_fiscal_tranz
-- row with the XML as printed, then o_pos_d_dp_df_anaf with the row's id.
-- Two more rows stay unposted: one printed in training mode, one whose posting
-- failed (it can be registered by hand from the transaction log).
do $demo$
declare
    v_header text := $x$<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <DataDoc>{date} {time}</DataDoc>
  <Pos>{pos}</Pos>
  <NrBon>{nrbon}</NrBon>
  <nZrep>{zrep}</nZrep>
  <nFNum>{fnum}</nFNum>
  <FMnumber>{fm}</FMnumber>
  <Tranzactie></Tranzactie>
  <Magazie>{mag}</Magazie>
  <Partener>{partener}</Partener>
  <Emitent>{emitent}</Emitent>
  <EuPunctLucru>{pl}</EuPunctLucru>
  <CifClient>{cif}</CifClient>
$x$;
    v_row text := $x$  <Row>
    <RecId>{recid}</RecId>
    <articol>{articol}</articol>
    <den_scurta>{den}</den_scurta>
    <proc_tva>{tva}</proc_tva>
    <cantitate>{cant}</cantitate>
    <pret>{pret}</pret>
    <proc_disc>{pdisc}</proc_disc>
    <disc_val>{vdisc}</disc_val>
    <valoare>{val}</valoare>
    <politica>{pol}</politica>
    <tratare_tva></tratare_tva>
    <tip_disc>{tdisc}</tip_disc>
  </Row>
$x$;
    v_footer text := $x$  <Incasari>
    <Numerar>{numerar}</Numerar>
    <TichetMasa>{tmasa}</TichetMasa>
    <TichetValoric />
    <Voucher />
    <Card>
      <Valoare>{card}</Valoare>
      <IBan></IBan>
      <NrTranzactie></NrTranzactie>
    </Card>
    <Credit></Credit>
    <Platamoderna></Platamoderna>
    <AlteMetode></AlteMetode>
  </Incasari>
  <Comanda>
    <data_doc>{cmddata}</data_doc>
    <tip_doc>Cmd_C</tip_doc>
    <nr_doc>{cmdnr}</nr_doc>
  </Comanda>
</ROOT>
$x$;
    rc record;
    ln record;
    v_xml text;
    v_id bigint;
begin
    for rc in
        select * from (values
            (1, current_date - 1, '10:15:02', 'CASA01', '101', '12', '345', 'EMU0000001', 'M01', '', 'casier1', 'PL01', '',
             '20.00', '', '', '', '', 'normal', true),
            (2, current_date - 1, '16:40:11', 'CASA01', '102', '12', '346', 'EMU0000001', 'M01', 'ALFA DISTRIBUTIE SRL',
             'casier1', 'PL01', 'RO18547290', '', '10.00', '42.65', '', '', 'normal', true),
            (3, current_date, '09:05:40', 'CASA01', '103', '13', '347', 'EMU0000001', 'M01', 'BETA COM SRL',
             'casier1', 'PL01', '24681357', '10.00', '', '18.04', to_char(current_date - 3, 'DD.MM.YYYY'), 'CMD-0003',
             'normal', true),
            (4, current_date, '11:20:00', 'CASA02', '58', '4', '90', 'EMU0000002', 'M02', '', 'casier2', 'PL02', '',
             '30.00', '', '', '', '', 'scolarizare', false),
            (5, current_date, '12:30:45', 'CASA01', '104', '13', '348', 'EMU0000001', 'M01', '', 'casier1', 'PL01', '',
             '16.40', '', '', '', '', 'normal', false)
        ) as t(n, data_doc, ora, pos, nrbon, zrep, fnum, fm, mag, partener, emitent, pl, cif,
               numerar, tmasa, card, cmddata, cmdnr, mode, posted)
    loop
        v_xml := replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
                     v_header, '{date}', to_char(rc.data_doc, 'DD-MM-YYYY')), '{time}', rc.ora),
                     '{pos}', rc.pos), '{nrbon}', rc.nrbon), '{zrep}', rc.zrep), '{fnum}', rc.fnum),
                     '{fm}', rc.fm), '{mag}', rc.mag), '{partener}', rc.partener), '{emitent}', rc.emitent),
                     '{pl}', rc.pl), '{cif}', rc.cif);
        for ln in
            select * from (values
                (1, 1, 'Apa minerala 0.5L', 'Apa minerala 0.5L', '9', '2', '2.01', '0.00', '0.00', '4.02', 'end_user', ''),
                (1, 2, 'Ciocolata cu lapte 100g', 'Ciocolata cu lapte 100g', '9', '1', '12.5', '0.00', '0.00', '12.5', 'end_user', ''),
                (2, 1, 'Cafea macinata 250g', 'Cafea macinata 250g', '9', '2', '11.20', '10', '2.24', '20.16', 'angro', 'p'),
                (2, 2, 'Vin rosu sec 0.75L', 'Vin rosu sec', '19', '1', '25.00', '0.00', '0.00', '25', 'angro', ''),
                (2, 3, 'Biscuiti Lapte &amp; Miere &lt;200g&gt;', 'Biscuiti L&amp;M &lt;200g&gt;', '9', '1', '7.49', '0.00', '0.00', '7.49', 'end_user', ''),
                (3, 1, 'Apa minerala 0.5L', 'Apa minerala 0.5L', '9', '4', '2.01', '0.00', '0.00', '8.04', 'end_user', ''),
                (3, 2, 'Detergent vase 1L', 'Detergent vase 1L', '19', '2', '10', '0.00', '0.00', '20', 'end_user', ''),
                (4, 1, 'Ciocolata cu lapte 100g', 'Ciocolata cu lapte 100g', '9', '2', '12.9', '0.00', '0.00', '25.8', 'end_user', ''),
                (5, 1, 'Punga plastic', 'Punga plastic', '19', '1', '0.5', '0.00', '0.00', '0.5', 'end_user', ''),
                (5, 2, 'Ulei de floarea soarelui presat la rece 1L', 'Ulei floarea soarelui 1L', '9', '1', '15.9', '0.00', '0.00', '15.9', 'end_user', '')
            ) as l(n, recid, articol, den, tva, cant, pret, pdisc, vdisc, val, pol, tdisc)
            where l.n = rc.n
            order by l.recid
        loop
            v_xml := v_xml || replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(
                         v_row, '{recid}', ln.recid::text), '{articol}', ln.articol), '{den}', ln.den),
                         '{tva}', ln.tva), '{cant}', ln.cant), '{pret}', ln.pret), '{pdisc}', ln.pdisc),
                         '{vdisc}', ln.vdisc), '{val}', ln.val), '{pol}', ln.pol), '{tdisc}', ln.tdisc);
        end loop;
        v_xml := v_xml || replace(replace(replace(replace(replace(
                     v_footer, '{numerar}', rc.numerar), '{tmasa}', rc.tmasa), '{card}', rc.card),
                     '{cmddata}', rc.cmddata), '{cmdnr}', rc.cmdnr);
        -- the register writes CR LF after every line
        v_xml := replace(replace(v_xml, E'\r\n', E'\n'), E'\n', E'\r\n');
        -- an empty ticket sum is an empty element
        v_xml := replace(v_xml, '<TichetMasa></TichetMasa>', '<TichetMasa />');

        insert into bon_fiscal_tranz (data_tranz, pos, bon_fiscal_xml, ecr_mode)
        values (rc.data_doc + rc.ora::time, rc.pos, v_xml, rc.mode)
        returning id_bon_fiscal_tranz into v_id;
        if rc.posted then
            perform o_pos_d_dp_df_anaf(replace(v_xml, '<Tranzactie></Tranzactie>',
                                               '<Tranzactie>' || v_id || '</Tranzactie>'));
            update bon_fiscal_tranz set data_tranz_bon_casa = data_tranz + interval '2 seconds'
            where id_bon_fiscal_tranz = v_id;
            update doc set data_crono = rc.data_doc + rc.ora::time + interval '1 second'
            where tip_doc = 'B_Casa' and fiscal_transaction_id = v_id;
        end if;
    end loop;
end;
$demo$;

-- Invoices made from two receipts (series FCI + "bc"), and the delegate who
-- took the goods of the first.
update doc set nr_doc_baza = 'FCIbc 1', data_doc_baza = data_doc,
               delegat_nume = 'Georgescu Dan', delegat_ci_serie = 'RX', delegat_ci_nr = '123456',
               delegat_ci_eliberat = 'SPCLEP Sector 3', transport_mijloc = 'auto',
               transport_nr = 'B-12-ABC', data_expediere = data_crono
where tip_doc = 'B_Casa' and receipt_no = '102' and pos = 'CASA01';
update doc set nr_doc_baza = 'FCIbc 2', data_doc_baza = data_doc
where tip_doc = 'B_Casa' and receipt_no = '103' and pos = 'CASA01';
