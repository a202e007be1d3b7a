-- Fills a loaded store with a store's worth of data, for measuring the windows at
-- scale: partners, articles with barcodes, prices and stock, extra registers and a
-- year of their receipts (doc, doc_poz, doc_fin, bon_fiscal_tranz), posted as the
-- register posts them. Run by generate.sh; psql variables: partners, articles,
-- receipts, registers. Deterministic: the same numbers give the same store.
--
-- Everything generated is recognisable: partners "PARTENER GEN nnnnnn", articles
-- "ARTICOL GEN nnnnnn" (barcodes 58nnnnnnnnnnn), registers GCASA01.., serial
-- numbers and fiscal memory GEN00000nn. The demo's own rows are left as they are.

\set ON_ERROR_STOP 1
set client_min_messages = warning;

-- Partners: every second one a company with a tax ID (with "RO" for half of
-- those), one in ten on the "angro" policy.
insert into partener (partener, cod_cci, reg_comert_jud, reg_comert_nr, reg_comert_data,
                      da_nu_persoana_juridica, politica_pret,
                      adr_judet, adr_localitate, adr_strada, adr_nr_strada, adr_adresa)
select format('PARTENER GEN %s', lpad(i::text, 6, '0')),
       case when i % 2 = 0 then (case when i % 4 = 0 then 'RO' else '' end) || (30000000 + i)::text end,
       case when i % 2 = 0 then 'J' || lpad((i % 52 + 1)::text, 2, '0') end,
       case when i % 2 = 0 then (i % 9999 + 1)::text end,
       case when i % 2 = 0 then date '2000-01-01' + (i % 8000) end,
       i % 2 = 0,
       case when i % 10 = 0 then 'angro' end,
       'JUDET ' || (i % 41 + 1), 'Localitatea ' || (i % 997 + 1), 'Str. Generata', (i % 200 + 1)::text,
       format('Localitatea %s, Str. Generata nr. %s', i % 997 + 1, i % 200 + 1)
from generate_series(1, :partners) as i;

-- Articles: prices from 0.50 to about 500 lei, VAT 9 or 19, one in twenty without
-- a short name, one in fifty discontinued.
insert into articol (articol, den_scurta, cod_bare, cod_art, cod_ean, pret_amanunt, proc_tva, um,
                     da_nu_stocabil, discontinued)
select format('ARTICOL GEN %s', lpad(i::text, 6, '0')),
       case when i % 20 <> 0 then format('ART GEN %s', i) end,
       '58' || lpad(i::text, 11, '0'),
       'G' || i,
       '58' || lpad(i::text, 11, '0'),
       round((0.5 + (i::bigint * 7919 % 49951) / 100.0)::numeric, 2)::double precision,
       case when i % 3 = 0 then 19 else 9 end,
       case when i % 7 = 0 then 'kg' else 'buc' end,
       true,
       i % 50 = 0
from generate_series(1, :articles) as i;

-- "angro" prices for a third of the articles, 10% below retail.
insert into policy_price (articol, policy, work_point, price)
select a.articol, 'angro', null, round((a.pret_amanunt * 0.9)::numeric, 2)::double precision
from articol a
where a.articol like 'ARTICOL GEN %' and substr(a.articol, 13)::int % 3 = 0;

-- Stock: every article came into the superior store and both shops.
insert into stock_movement (moved_on, magazie, articol, quantity, unit_cost, note)
select current_date - 365, m.magazie, a.articol, 100 + substr(a.articol, 13)::int % 400,
       round((a.pret_amanunt * 0.7)::numeric, 2)::double precision, 'generat'
from articol a
cross join (values ('MSUP'), ('M01'), ('M02')) as m(magazie)
where a.articol like 'ARTICOL GEN %';

insert into pos_anaf (pos, pos_driver, lan_ip, lan_port, rs232_nr_com, rs232_baods, magazie,
                      max_nr_linii, discontinued, nr_amef_in_magazin, da_nu_pin_paid, sn_amef)
select format('GCASA%s', lpad(r::text, 2, '0')), 'DUDE', '127.0.0.1', 47200 + r, null, null,
       case when r % 2 = 1 then 'M01' else 'M02' end, 300, false, 10 + r, true,
       format('GEN%s', lpad(r::text, 7, '0'))
from generate_series(1, :registers) as r;

-- The receipts: receipt i belongs to register i % registers; each register's
-- receipts fill the last 365 days evenly, in Z reports of one day, numbered from 1
-- within the report, between 08:00 and 20:00.
create temp table gen_receipt on commit drop as
with k as (
    select ceil(:receipts::numeric / :registers / 365)::int as per_day
)
select i,
       format('GCASA%s', lpad((i % :registers + 1)::text, 2, '0')) as pos,
       format('GEN%s', lpad((i % :registers + 1)::text, 7, '0')) as fm,
       j / k.per_day + 1 as zrep,
       j % k.per_day + 1 as receipt_no,
       current_date - 364 + j / k.per_day as data_doc,
       time '08:00' + make_interval(secs => (j % k.per_day) * 43200.0 / k.per_day) as ora,
       case when i % 20 = 0 then format('PARTENER GEN %s', lpad((i / 20 % greatest(:partners, 1) + 1)::text, 6, '0')) end
           as partener,
       case when i % 2 = 0 then 'M02' else 'M01' end as magazie
from generate_series(0, :receipts - 1) as i
cross join lateral (select i / :registers as j) as jj
cross join k;
-- a receipt for a partner the generator did not make names none
update gen_receipt set partener = null where :partners = 0;

-- One to five lines a receipt, articles spread over the whole list.
create temp table gen_line on commit drop as
select r.i, n as scv, a.articol, coalesce(a.den_scurta, a.articol) as den, a.proc_tva,
       (1 + (r.i + n) % 3)::double precision as cant, a.pret_amanunt as pret,
       round(((1 + (r.i + n) % 3) * a.pret_amanunt)::numeric, 2)::double precision as val
from gen_receipt r
cross join lateral generate_series(1, 1 + r.i % 5) as n
join articol a on a.articol = format('ARTICOL GEN %s',
                                     lpad(((r.i::bigint * 7919 + n * 104729) % greatest(:articles, 1) + 1)::text, 6, '0'));

-- Each receipt's total and its lines as the XML's Row elements.
create temp table gen_total on commit drop as
select i, round(sum(val)::numeric, 2)::double precision as total,
       string_agg(
            '  <Row>' || E'\n' ||
            '    <RecId>' || scv || '</RecId>' || E'\n' ||
            '    <articol>' || articol || '</articol>' || E'\n' ||
            '    <den_scurta>' || den || '</den_scurta>' || E'\n' ||
            '    <proc_tva>' || proc_tva || '</proc_tva>' || E'\n' ||
            '    <cantitate>' || cant || '</cantitate>' || E'\n' ||
            '    <pret>' || pret || '</pret>' || E'\n' ||
            '    <proc_disc>0.00</proc_disc>' || E'\n' ||
            '    <disc_val>0.00</disc_val>' || E'\n' ||
            '    <valoare>' || val || '</valoare>' || E'\n' ||
            '    <politica>end_user</politica>' || E'\n' ||
            '    <tratare_tva></tratare_tva>' || E'\n' ||
            '    <tip_disc></tip_disc>' || E'\n' ||
            '  </Row>' || E'\n', '' order by scv) as rows_xml
from gen_line group by i;

-- Transaction ids follow the ones already there.
create temp table gen_base on commit drop as
select coalesce(max(id_bon_fiscal_tranz), 0) as base from bon_fiscal_tranz;

insert into bon_fiscal_tranz (id_bon_fiscal_tranz, data_tranz, pos, bon_fiscal_xml, ecr_mode, nr_bon,
                              data_tranz_bon_casa)
select b.base + r.i + 1, r.data_doc + r.ora, r.pos,
       replace(
       '<?xml version="1.0" encoding="utf-8"?>' || E'\n' ||
       '<ROOT>' || E'\n' ||
       '  <DataDoc>' || to_char(r.data_doc, 'DD-MM-YYYY') || ' ' || to_char(r.ora, 'HH24:MI:SS') || '</DataDoc>' || E'\n' ||
       '  <Pos>' || r.pos || '</Pos>' || E'\n' ||
       '  <NrBon>' || r.receipt_no || '</NrBon>' || E'\n' ||
       '  <nZrep>' || r.zrep || '</nZrep>' || E'\n' ||
       '  <nFNum>' || (r.i + 1) || '</nFNum>' || E'\n' ||
       '  <FMnumber>' || r.fm || '</FMnumber>' || E'\n' ||
       '  <Tranzactie>' || (b.base + r.i + 1) || '</Tranzactie>' || E'\n' ||
       '  <Magazie>' || r.magazie || '</Magazie>' || E'\n' ||
       '  <Partener>' || coalesce(r.partener, '') || '</Partener>' || E'\n' ||
       '  <Emitent>casier1</Emitent>' || E'\n' ||
       '  <EuPunctLucru>' || case r.magazie when 'M01' then 'PL01' else 'PL02' end || '</EuPunctLucru>' || E'\n' ||
       '  <CifClient></CifClient>' || E'\n' ||
       t.rows_xml ||
       '  <Incasari>' || E'\n' ||
       '    <Numerar>' || t.total || '</Numerar>' || E'\n' ||
       '    <TichetMasa />' || E'\n' ||
       '    <TichetValoric />' || E'\n' ||
       '    <Voucher />' || E'\n' ||
       '    <Card>' || E'\n' ||
       '      <Valoare></Valoare>' || E'\n' ||
       '      <IBan></IBan>' || E'\n' ||
       '      <NrTranzactie></NrTranzactie>' || E'\n' ||
       '    </Card>' || E'\n' ||
       '    <Credit></Credit>' || E'\n' ||
       '    <Platamoderna></Platamoderna>' || E'\n' ||
       '    <AlteMetode></AlteMetode>' || E'\n' ||
       '  </Incasari>' || E'\n' ||
       '  <Comanda>' || E'\n' ||
       '    <data_doc></data_doc>' || E'\n' ||
       '    <tip_doc>Cmd_C</tip_doc>' || E'\n' ||
       '    <nr_doc></nr_doc>' || E'\n' ||
       '  </Comanda>' || E'\n' ||
       '</ROOT>' || E'\n', E'\n', E'\r\n'),
       'normal', r.receipt_no::text, r.data_doc + r.ora + interval '2 seconds'
from gen_receipt r
join gen_total t on t.i = r.i
cross join gen_base b;

select setval(pg_get_serial_sequence('bon_fiscal_tranz', 'id_bon_fiscal_tranz'),
              (select max(id_bon_fiscal_tranz) from bon_fiscal_tranz)) \g /dev/null

insert into doc (data_doc, tip_doc, nr_doc, partener, magazie_sursa, emitent, operator, da_nu_contare,
                 val_mon, pos, da_nu_scazut_total_stoc, data_crono, eu_punct_lucru,
                 receipt_no, z_report_no, fiscal_no, fiscal_memory_no, fiscal_transaction_id)
select r.data_doc, 'B_Casa', r.pos || '-' || (r.i + 1), r.partener, r.magazie, 'casier1', 'casier1', false,
       t.total, r.pos, true, r.data_doc + r.ora + interval '1 second',
       case r.magazie when 'M01' then 'PL01' else 'PL02' end,
       r.receipt_no::text, r.zrep::text, (r.i + 1)::text, r.fm, b.base + r.i + 1
from gen_receipt r
join gen_total t on t.i = r.i
cross join gen_base b;

-- Millions of lines: the stock balance is made again once at the end instead of
-- line by line.
alter table doc_poz disable trigger doc_poz_balance;
insert into doc_poz (data_doc, tip_doc, nr_doc, scv, articol, cant, pret_mon, pret, proc_tva,
                     proc_disc, val_disc, val_mon, politica_pret)
select r.data_doc, 'B_Casa', r.pos || '-' || (r.i + 1), l.scv, l.articol, l.cant, l.pret, l.pret, l.proc_tva,
       0, 0, l.val, 'end_user'
from gen_line l
join gen_receipt r on r.i = l.i;

insert into doc_fin (data_doc_fin, tip_doc_fin, nr_doc_fin, data_doc_com, tip_doc_com, nr_doc_com,
                     data_repartizare, val_fin, val_com, val_dif_curs, ultima_modif_emitent)
select r.data_doc, 'Numerar', r.pos || '-' || (r.i + 1), r.data_doc, 'B_Casa', r.pos || '-' || (r.i + 1),
       r.data_doc, t.total, t.total, 0, 'casier1'
from gen_receipt r
join gen_total t on t.i = r.i;

alter table doc_poz enable trigger doc_poz_balance;
select stock_balance_rebuild() \g /dev/null
