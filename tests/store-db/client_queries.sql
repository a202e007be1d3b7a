-- The register's other SQL texts, as it sends them (named parameters turned
-- into untyped $n), run with its own account against the demo store: each must
-- parse, be allowed, and answer what the demo data promises.
set role yux;

-- Operator check and the operator's register.
prepare operator_row as
    select emitent, eu_punct_lucru, cod_casier_pos from emitent where emitent = $1 and operator_parola = $2;
prepare register_row as
    select * from pos_anaf where not discontinued and pos = ''||$1||'';
create temp table op_ok as execute operator_row('casier1', '1111');
create temp table op_bad as execute operator_row('casier1', '2222');
create temp table op_null as execute operator_row('casier4', '4444');
create temp table reg_tcp as execute register_row('CASA01');
create temp table reg_serial as execute register_row('CASA02');
create temp table reg_discontinued as execute register_row('CASA04');
create temp table reg_missing as execute register_row('NUEXISTA');
do $$
begin
    assert (select (emitent, eu_punct_lucru, cod_casier_pos) = ('casier1', 'PL01', 'CASA01') from op_ok),
        'casier1 logs in';
    assert (select count(*) from op_bad) = 0, 'a wrong password finds an operator';
    assert (select cod_casier_pos is null from op_null), 'casier4 has no register code';
    assert (select array_agg(attname::text order by attnum) from pg_attribute
            where attrelid = 'reg_tcp'::regclass and attnum > 0)
           = array['pos', 'pos_driver', 'lan_ip', 'lan_port', 'rs232_nr_com', 'rs232_baods', 'magazie',
                   'max_nr_linii', 'discontinued', 'nr_amef_in_magazin', 'da_nu_pin_paid', 'sn_amef'],
        'pos_anaf columns are not in the order the register reads them';
    assert (select (lan_ip, lan_port, magazie, max_nr_linii, da_nu_pin_paid, sn_amef)
                   = ('127.0.0.1', 47101, 'M01', 300, true, 'EMU0000001') from reg_tcp), 'CASA01';
    assert (select lan_ip is null and rs232_nr_com = 1 and rs232_baods = 115200 and not da_nu_pin_paid
            from reg_serial), 'CASA02';
    assert (select count(*) from reg_discontinued) = 0 and (select count(*) from reg_missing) = 0,
        'discontinued or unknown registers are not selected';
end;
$$;

-- Menu tree: the items the operator may use, level by level, siblings by scv.
prepare menu as
    with recursive menuyuxR as (
        select menuyux.*, 1 as nivel from menuyux where menuyux_sup is null
        union all
        select menuyux.*, menuyuxR.nivel + 1 as nivel
        from menuyux join menuyuxR
          on menuyuxR.aplicatie = menuyux.aplicatie_sup and menuyuxR.menuyux = menuyux.menuyux_sup)
    select * from menuyuxR
    where (aplicatie, menuyux) in (select aplicatie, menuyux from emitent_menuyux where emitent = $1)
      and aplicatie = $2
    order by aplicatie, nivel, scv;
create temp table menu1 as execute menu('casier1', 'KELDA');
create temp table menu3 as execute menu('casier3', 'KELDA');
create temp table menu8 as execute menu('casier8', 'KELDA');
do $$
begin
    assert (select array_agg(menuyux::text order by nivel, scv, menuyux) from menu1)
           = array['Vanzari', 'Administrare', 'Casa', 'Configurare Casa', 'Vizualizare Bonuri Fiscale'],
        'casier1 menu';
    assert (select array_agg(menuyux::text) from (select menuyux from menu1 where nivel = 1 order by scv) as x)
           = array['Vanzari', 'Administrare'], 'top level follows scv, not the alphabet';
    assert (select array_agg(menuyux::text order by menuyux) from menu3)
           = array['Administrare', 'Casa', 'Configurare Casa'], 'casier3 menu';
    assert not exists (select 1 from menu3 where menuyux = 'Vanzari'), 'casier3 has the parent of Casa';
    assert (select count(*) from menu8) = 0, 'casier8 has menu items';
    assert (select da_nu_pos_nou from config_yux), 'config_yux flag';
end;
$$;

-- The register's lists: registers, stores, VAT treatments, articles, partners.
create temp table registers as select * from pos_anaf where not discontinued order by pos;
create temp table stores as
    select magazie.magazie, magazie.eu_punct_lucru, case when a.magazie_sup is null then false else true end as este_sup from magazie left outer join ( select distinct magazie_sup from magazie where magazie_sup is not null ) as a on magazie.magazie = a.magazie_sup where not magazie.discontinued order by magazie.magazie ;
create temp table order_stores as
    select magazie.magazie, case when a.magazie_sup is null then false else true end as este_sup from magazie left outer join (select distinct magazie_sup from magazie where magazie_sup is not null) as a on magazie.magazie = a.magazie_sup where not magazie.discontinued order by magazie.magazie ;
create temp table vat as
    select tip_tratare_tva from tip_tratare_tva where not discontinued order by tip_tratare_tva;
create temp table articles as
    select articol, coalesce(den_scurta, articol) as den_scurta, cod_bare, cod_art, cod_ean, pret_amanunt as pret_cu_tva, proc_tva, discontinued from articol order by articol;
prepare article_by_barcode as
    select articol, coalesce(den_scurta, articol) as den_scurta, cod_bare, cod_art, cod_ean, pret_amanunt as pret_cu_tva, proc_tva, discontinued from articol where cod_bare = $1 order by articol;
create temp table article_scan as execute article_by_barcode('5940000000066');
create temp table partners as
    select partener, cod_cci, reg_comert_jud, reg_comert_nr, reg_comert_data, da_nu_persoana_juridica, cast(coalesce(politica_pret, 'end_user') as character varying(10)) as politica_pret, adr_judet, adr_localitate, adr_strada, adr_nr_strada, adr_adresa from partener order by partener;
prepare locate_partner as
    select partener, cod_cci, da_nu_persoana_juridica, adr_adresa from partener where cod_cci = $1 or cod_cci ilike '__'||$1;
create temp table located_123 as execute locate_partner('123');
create temp table located_ro as execute locate_partner('18547290');
create temp table located_digits as execute locate_partner('24681357');
do $$
begin
    assert (select array_agg(pos::text) from registers) = array['CASA01', 'CASA02', 'CASA03'], 'registers';
    assert (select string_agg(magazie || ':' || eu_punct_lucru || ':' || este_sup, ',') from stores)
           = 'M01:PL01:false,M02:PL02:false,MSUP:PLSUP:true', 'stores with their work points';
    assert (select string_agg(magazie || ':' || este_sup, ',') from order_stores)
           = 'M01:false,M02:false,MSUP:true', 'order window stores';
    assert (select array_agg(tip_tratare_tva::text) from vat) = array['SCUTIT', 'TAXINV', 'TVA'], 'VAT treatments';
    assert (select count(*) from articles) = 11 and (select count(*) from articles where discontinued) = 1,
        'article list includes the discontinued article';
    assert (select count(*) from articles where cod_bare is null) = 1
           and (select count(*) from articles where cod_bare is not null and length(cod_bare) <> 13) = 0,
        'barcodes';
    assert (select (articol, den_scurta) = ('Biscuiti Lapte & Miere <200g>', 'Biscuiti L&M <200g>') from article_scan),
        'article by barcode';
    assert (select count(*) from partners) = 9, 'partners';
    assert (select politica_pret from partners where partener = 'PERSOANE FIZICE') = 'end_user'
           and (select politica_pret from partners where partener = 'ALFA DISTRIBUTIE SRL') = 'angro',
        'price policies as the partner list shows them';
    assert (select array_agg(partener::text order by partener) from located_123)
           = array['OMEGA RO SRL', 'OMEGA TREI SRL'], 'tax ID 123 with and without RO';
    assert (select array_agg(partener::text) from located_ro) = array['ALFA DISTRIBUTIE SRL'], 'tax ID behind RO';
    assert (select array_agg(partener::text) from located_digits) = array['BETA COM SRL'], 'plain tax ID';
end;
$$;

-- The partner grid writes partener directly.
insert into partener (partener, cod_cci, reg_comert_jud, reg_comert_nr, reg_comert_data, da_nu_persoana_juridica,
                      politica_pret, adr_judet, adr_localitate, adr_strada, adr_nr_strada, adr_adresa)
values ('KAPPA NOU SRL', 'RO111', null, null, null, true, 'end_user', null, null, null, null, null);
update partener set reg_comert_jud = 'J40', reg_comert_nr = '7777777', reg_comert_data = date '2020-01-01'
where partener = 'KAPPA NOU SRL';
delete from partener where partener = 'KAPPA NOU SRL';

-- Register orders: list, a new order numbered by the database and read back,
-- its lines text saved, closed, deleted.
create temp table register_orders as
    select data_doc, tip_doc, tip_doc_fel, nr_doc, partener, magazie_sursa, nr_doc_scanat, emitent, operator, da_nu_contare, data_inchidere from doc where tip_doc = 'Cmd_C' and tip_doc_fel = 'oLivrare' and data_inchidere is null order by data_doc desc, tip_doc desc, nr_doc desc;
do $$
declare
    v_first text;
    v_second text;
begin
    assert (select array_agg(nr_doc::text) from register_orders) = array['4', '3', '2'], 'open register orders';
    assert (select nr_doc_scanat from register_orders where nr_doc = '2')
           like E'articol\tden_scurta\tcantitate\tpret\tproc_disc\tval_disc\ttip_disc\tproc_tva\ttratare_tva\tpolitica\tvaloare\r\n%',
        'lines text header';
    assert (select nr_doc_scanat from register_orders where nr_doc = '3') is null, 'order without lines text';

    insert into doc (data_doc, tip_doc, tip_doc_fel, nr_doc, partener, magazie_sursa, nr_doc_scanat,
                     emitent, operator, da_nu_contare, data_inchidere)
    values (current_date, 'Cmd_C', 'oLivrare', null, 'PERSOANE FIZICE', 'M01', null,
            'casier1', 'casier1', false, null)
    returning nr_doc into v_first;
    insert into doc (data_doc, tip_doc, tip_doc_fel, partener, magazie_sursa, emitent, operator, da_nu_contare)
    values (current_date, 'Cmd_C', 'oLivrare', 'PERSOANE FIZICE', 'M02', 'casier2', 'casier2', false)
    returning nr_doc into v_second;
    assert v_first ~ '^[0-9]{1,7}$' and v_second ~ '^[0-9]{1,7}$', format('numbers %s %s', v_first, v_second);
    assert v_first = '5' and v_second = '6', format('numbers follow the demo orders: %s %s', v_first, v_second);

    update doc set nr_doc_scanat = E'articol\tden_scurta\tcantitate\tpret\tproc_disc\tval_disc\ttip_disc\tproc_tva\ttratare_tva\tpolitica\tvaloare\r\n'
    where data_doc = current_date and tip_doc = 'Cmd_C' and nr_doc = v_first;
    update doc set data_inchidere = current_date
    where data_doc = current_date and tip_doc = 'Cmd_C' and nr_doc = v_first;
    delete from doc where data_doc = current_date and tip_doc = 'Cmd_C' and nr_doc = v_second;
    assert (select count(*) from doc where tip_doc = 'Cmd_C' and tip_doc_fel = 'oLivrare' and data_inchidere is null) = 3,
        'closed and deleted orders left the list';
end;
$$;

-- Issuing: the transaction row, its time stamp, the log and a manual registration.
prepare insert_transaction as
    INSERT INTO public.bon_fiscal_tranz(pos, bon_fiscal_xml, ecr_mode) VALUES ($1, $2, $3) returning id_bon_fiscal_tranz;
execute insert_transaction('CASA01', '<ROOT/>', 'normal') \gset
create temp table new_tranz as select :id_bon_fiscal_tranz::bigint as id_bon_fiscal_tranz;
prepare stamp_transaction as
    UPDATE bon_fiscal_tranz SET data_tranz_bon_casa = localtimestamp
    WHERE id_bon_fiscal_tranz = $1;
-- the register passes the id as text
execute stamp_transaction(:'id_bon_fiscal_tranz');
prepare transaction_log as
    select id_bon_fiscal_tranz, cast(data_tranz as date) as data_tranz, cast(data_tranz as time(0)) as ora_tranz, pos, nr_bon, bon_fiscal_xml from bon_fiscal_tranz where data_tranz between $1 and $2 order by data_tranz desc, ora_tranz desc;
create temp table log_rows as execute transaction_log(current_date - 100, current_date + 1);
update bon_fiscal_tranz set nr_bon = 'Bon inregistrat manual.'
where id_bon_fiscal_tranz = (select id_bon_fiscal_tranz from log_rows where ora_tranz = '12:30:45');
do $$
begin
    assert (select id_bon_fiscal_tranz > 5 from new_tranz), 'new transaction id';
    assert (select data_tranz_bon_casa is not null and data_tranz::date = current_date
            from bon_fiscal_tranz where id_bon_fiscal_tranz = (select id_bon_fiscal_tranz from new_tranz)),
        'the posted row is stamped';
    assert (select count(*) from log_rows) = 6, 'transaction log rows';
    assert (select string_agg(coalesce(nr_bon, '-'), ',') from log_rows where id_bon_fiscal_tranz <= 5)
           = '-,-,103,102,101', 'demo transactions, newest first: two not registered';
    assert (select nr_bon from bon_fiscal_tranz where ecr_mode = 'scolarizare') is null, 'training receipt';
    assert (select count(*) from bon_fiscal_tranz where nr_bon = 'Bon inregistrat manual.') = 1, 'manual mark';
end;
$$;

-- Receipt history: receipts of a date range and register, their lines and
-- settlements, the delegates of a partner; the grid writes delegate data back.
prepare history as
    select data_doc, tip_doc, nr_doc, val_mon, data_doc_baza, nr_doc_baza, partener, pos, da_nu_scazut_total_stoc, data_crono, delegat_nume, delegat_ci_serie, delegat_ci_nr, delegat_ci_eliberat, transport_mijloc, transport_nr, data_expediere from doc where tip_doc = 'B_Casa' and data_doc between $1 and $2 and nr_doc ilike $3 order by data_crono desc;
create temp table history_all as execute history(current_date - 2, current_date, '%');
create temp table history_casa02 as execute history(current_date - 2, current_date, 'CASA02%');
create temp table receipt_lines as
    select nr_doc, tip_doc, data_doc, articol, pret_mon, cant, (pret_mon - (pret_mon * proc_tva/(100+proc_tva)))::numeric(18,4) as pret_unitar, ((cant * pret_mon) - ((cant * pret_mon)*(proc_tva/(100+proc_tva))))::numeric(18,2) as valoare, proc_tva, ((cant * pret_mon)*(proc_tva/(100+proc_tva)))::numeric(18,2) as tva, tip_tratare_tva from doc_poz
    where nr_doc = (select nr_doc from history_all where partener = 'ALFA DISTRIBUTIE SRL');
prepare settlements as
    select * from doc_fin where data_doc_com = $1 and tip_doc_com = $2 and nr_doc_com = $3 order by data_doc_fin, tip_doc_fin, nr_doc_fin;
select data_doc as alfa_date, nr_doc as alfa_nr from history_all where partener = 'ALFA DISTRIBUTIE SRL' \gset
create temp table alfa_settlements as execute settlements(:'alfa_date', 'B_Casa', :'alfa_nr');
prepare delegates as
    select distinct on (delegat_nume) delegat_nume, partener, delegat_ci_serie,delegat_ci_nr, delegat_ci_eliberat, transport_mijloc, transport_nr, data_crono from doc where data_doc >= current_date - 100 and tip_doc in ('B_Casa', 'FactCI') and delegat_nume is not null and partener = $1 order by delegat_nume, data_crono desc;
create temp table alfa_delegates as execute delegates('ALFA DISTRIBUTIE SRL');
update doc set partener = 'POPESCU ION', delegat_nume = 'Popescu Ion', delegat_ci_serie = 'IS',
               delegat_ci_nr = '654321', delegat_ci_eliberat = 'SPCLEP Iasi', transport_mijloc = 'pieton',
               transport_nr = '-', data_expediere = localtimestamp
where (data_doc, tip_doc, nr_doc) = (select data_doc, tip_doc, nr_doc from history_all where partener is null);
create temp table popescu_delegates as execute delegates('POPESCU ION');
do $$
begin
    assert (select count(*) from history_all) = 3, 'receipts of the last days';
    assert (select bool_and(nr_doc like 'CASA01%' and length(nr_doc) <= 15) from history_all),
        'receipt numbers begin with the register code';
    assert (select array_agg(coalesce(partener, '-')::text order by data_crono desc) from history_all)
           = array['BETA COM SRL', 'ALFA DISTRIBUTIE SRL', '-'], 'newest first';
    assert (select count(*) from history_casa02) = 0, 'the register filter';
    assert (select val_mon from history_all where partener = 'ALFA DISTRIBUTIE SRL') = 52.65, 'receipt value';
    assert (select (delegat_nume, delegat_ci_serie, transport_nr) = ('Georgescu Dan', 'RX', 'B-12-ABC')
            from history_all where partener = 'ALFA DISTRIBUTIE SRL'), 'delegate on the receipt';
    assert (select count(*) from receipt_lines) = 3, 'receipt lines';
    assert (select (pret_unitar, valoare, tva) = (21.0084, 21.01, 3.99)
            from receipt_lines where articol = 'Vin rosu sec 0.75L'), 'price split into net and VAT';
    assert (select string_agg(tip_doc_fin || '=' || val_fin, ',') from alfa_settlements) = 'Card=42.65,TichetMasa=10',
        'settlements';
    assert (select (delegat_nume, delegat_ci_nr) = ('Georgescu Dan', '123456') from alfa_delegates), 'delegates';
    assert (select (delegat_nume, delegat_ci_serie) = ('Popescu Ion', 'IS') from popescu_delegates),
        'delegate written from the history grid';
end;
$$;

-- Printing: report designs, report server addresses, the invoice series and
-- the next invoice number, which the history writes back into the receipt.
prepare report_design as
    select r_java_service from raport_tipizate where tipizat = $1 and not discontinued;
create temp table design_receipt as execute report_design('B_Casa');
create temp table design_invoice as execute report_design('FactCI_BCasa');
create temp table design_retired as execute report_design('FactCI');
create temp table report_hosts as select jas_ip, jas_ip_ext from eu;
create temp table invoice_series as select serie_doc from tip_doc where tip_doc = 'FactCI';
create temp table next_invoice as
    with a as (select (coalesce(serie_doc,'')||'bc') as serie_doc from tip_doc where tip_doc = 'FactCI' ) select a.serie_doc || ' ' || coalesce(to_number(lpad(doc.nr_doc_baza, 16, '0'), '9999999999999999') + 1,1) as nr_doc, to_number(doc.nr_doc_baza, '9999999999999999') as nr from doc, a where doc.tip_doc = 'B_Casa' and doc.nr_doc_baza is not null and substr(doc.nr_doc_baza, 1, length(a.serie_doc)) = a.serie_doc order by nr desc limit 1;
update doc set data_doc_baza = data_doc, nr_doc_baza = (select nr_doc from next_invoice)
where (data_doc, tip_doc, nr_doc) = (select data_doc, tip_doc, nr_doc from history_all where partener is null);
do $$
begin
    assert (select r_java_service from design_receipt) = 'bon_casa', 'receipt design';
    assert (select r_java_service from design_invoice) = 'factura_bon_casa', 'invoice design';
    assert (select count(*) from design_retired) = 0, 'a discontinued design is found';
    assert (select (jas_ip, jas_ip_ext) = ('192.168.1.10:8080', '127.0.0.1:18082') from report_hosts), 'report hosts';
    assert (select serie_doc from invoice_series) = 'FCI', 'invoice series';
    assert (select nr_doc from next_invoice) = 'FCIbc 3', 'next invoice number';
    assert (select count(*) from doc where nr_doc_baza = 'FCIbc 3') = 1, 'invoice number stored on the receipt';
end;
$$;

-- The register configuration window changes the operator's register.
update emitent set cod_casier_pos = 'CASA03' where emitent = 'casier8';
do $$
begin
    assert (select cod_casier_pos from emitent where emitent = 'casier8') = 'CASA03', 'register code changed';
end;
$$;

-- The central database: where the tax authority's service is.
\connect :gen_db
set role yux;
create temp table web_services as
    select base_url_serviciu_web from servicii_web_anaf where serviciu_web = 'contribuabili' ;
do $$
begin
    assert (select base_url_serviciu_web from web_services)
           = 'http://127.0.0.1:18081/api/PlatitorTvaRest/v8/tva', 'tax service address';
end;
$$;
