-- o_pos_d_dp_df_anaf: posting an issued receipt from its XML (doc, doc_poz,
-- doc_fin, the transaction mark), the duplicate guard, the accepted date forms
-- and the errors. Runs as the register's account.
set role yux;
\i receipt_xml.sql

-- A receipt with a partner, three lines (RecId numbering with gaps, a value
-- discount, an article the article table does not know) and cash beyond the
-- total: everything lands where the history and the stock views read it.
do $$
declare
    v_id bigint;
    d record;
    l record;
    v_count integer;
begin
    v_id := pg_temp.new_transaction();
    perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(
        pg_temp.receipt_row('3', 'Apa minerala 0.5L', '2', '2.01', valoare => '4.02')
        || pg_temp.receipt_row('7', 'Vin rosu sec 0.75L', '1.000', '12.50', proc_tva => '19',
                               disc_val => '1.5', valoare => '11', tip_disc => 'v', tratare_tva => 'TVA')
        || pg_temp.receipt_row('8', 'Articol adus de furnizor nou', '1', '3', valoare => '3', politica => ''),
        data_doc => '16.12.2026 18:30:00', nr_bon => '501', tranzactie => v_id::text,
        partener => 'BETA COM SRL', cif_client => '24681357', numerar => '20.00', card => '5.00'));

    select * into strict d from doc where tip_doc = 'B_Casa' and fiscal_transaction_id = v_id;
    assert d.nr_doc like 'CASA01%' and length(d.nr_doc) <= 15, format('nr_doc %s', d.nr_doc);
    assert d.data_doc = date '2026-12-16', format('data_doc %s', d.data_doc);
    assert d.partener = 'BETA COM SRL' and d.client_tax_id = '24681357', format('partner %s', d.partener);
    assert d.magazie_sursa = 'M01' and d.pos = 'CASA01', format('store %s pos %s', d.magazie_sursa, d.pos);
    assert d.emitent = 'casier1' and d.operator = 'casier1', format('operator %s', d.operator);
    assert d.val_mon = 18.02, format('val_mon %s', d.val_mon);
    assert (d.receipt_no, d.z_report_no, d.fiscal_no, d.fiscal_memory_no) = ('501', '40', '900', 'EMU0000001'),
        format('fiscal numbers %s %s %s %s', d.receipt_no, d.z_report_no, d.fiscal_no, d.fiscal_memory_no);
    assert d.order_no is null and d.order_date is null, 'no order reference';
    assert not d.da_nu_contare, 'posted receipt counts';

    assert (select array_agg(scv order by scv) from doc_poz
            where (data_doc, tip_doc, nr_doc) = (d.data_doc, d.tip_doc, d.nr_doc)) = array[3, 7, 8],
        'lines are numbered by RecId';
    select * into strict l from doc_poz
    where (data_doc, tip_doc, nr_doc, scv) = (d.data_doc, d.tip_doc, d.nr_doc, 7);
    assert l.articol = 'Vin rosu sec 0.75L' and l.cant = 1 and l.pret_mon = 12.5 and l.pret = 12.5,
        format('line 7 %s', l);
    assert l.proc_tva = 19 and l.tip_tratare_tva = 'TVA' and l.proc_disc = 0 and l.val_disc = 1.5
           and l.tip_disc = 'v' and l.val_mon = 11 and l.politica_pret = 'end_user', format('line 7 %s', l);
    select * into strict l from doc_poz
    where (data_doc, tip_doc, nr_doc, scv) = (d.data_doc, d.tip_doc, d.nr_doc, 8);
    assert l.articol = 'Articol adus de furnizor nou' and l.politica_pret is null, format('line 8 %s', l);

    -- 25 paid for 18.02: the change of 6.98 leaves the till, so cash settles 13.02
    select count(*) into v_count from doc_fin
    where (data_doc_com, tip_doc_com, nr_doc_com) = (d.data_doc, d.tip_doc, d.nr_doc);
    assert v_count = 2, format('%s settlement rows', v_count);
    assert (select val_fin from doc_fin where nr_doc_com = d.nr_doc and tip_doc_fin = 'Numerar') = 13.02,
        'cash settles the total less the card payment';
    assert (select val_fin from doc_fin where nr_doc_com = d.nr_doc and tip_doc_fin = 'Card') = 5,
        'card settles what the card paid';
    assert (select (data_doc_fin, nr_doc_fin, val_com) = (d.data_doc, d.nr_doc, 5::float8)
            from doc_fin where nr_doc_com = d.nr_doc and tip_doc_fin = 'Card'), 'settlement keys';

    assert (select nr_bon from bon_fiscal_tranz where id_bon_fiscal_tranz = v_id) = '501',
        'the transaction row carries the receipt number';
end;
$$;

-- Posting the same fiscal receipt again raises and adds nothing; the same
-- receipt number after another Z report, or on another register, is a new sale.
do $$
declare
    v_docs bigint := (select count(*) from doc);
    v_xml text := pg_temp.receipt_xml(pg_temp.receipt_row('1', 'Apa minerala 0.5L', '1', '2.01', valoare => '2.01'),
                                      nr_bon => '502', nzrep => '41', numerar => '2.01');
begin
    perform o_pos_d_dp_df_anaf(v_xml);
    begin
        perform o_pos_d_dp_df_anaf(v_xml);
        raise exception 'the repeated receipt was posted';
    exception when others then
        assert sqlerrm like '%502%deja inregistrat%', 'repeated receipt: ' || sqlerrm;
    end;
    assert (select count(*) from doc) = v_docs + 1, 'the repeated receipt added a document';
    perform o_pos_d_dp_df_anaf(replace(v_xml, '<nZrep>41</nZrep>', '<nZrep>42</nZrep>'));
    perform o_pos_d_dp_df_anaf(replace(replace(v_xml, '<Pos>CASA01</Pos>', '<Pos>CASA02</Pos>'),
                                       'EMU0000001', 'EMU0000002'));
    assert (select count(*) from doc where tip_doc = 'B_Casa' and receipt_no = '502') = 3,
        'same receipt number after a Z report or on another register';
end;
$$;

-- DataDoc is the device's date: three forms, each with or without a time.
do $$
declare
    c record;
    v_date date;
    v_error text;
begin
    for c in
        select row_number() over () as n, t.* from (values
            ('17-12-2026',          date '2026-12-17'),
            ('17-12-2026 23:59:59', date '2026-12-17'),
            ('17.12.2026',          date '2026-12-17'),
            ('7.1.2027 08:00',      date '2027-01-07'),
            ('2026-12-17',          date '2026-12-17'),
            ('2026-12-17 06:00:01', date '2026-12-17'),
            ('12/17/2026',          null),
            ('2026.12.17',          null),
            ('17-12.2026',          null),
            ('31-02-2026',          null),
            ('azi',                 null),
            ('',                    null)
        ) as t(data_doc, expected)
    loop
        v_error := null;
        begin
            perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(
                pg_temp.receipt_row('1', 'Apa minerala 0.5L', '1', '2.01', valoare => '2.01'),
                data_doc => c.data_doc, nr_bon => (600 + c.n)::text, numerar => '2.01'));
        exception when others then
            v_error := sqlerrm;
        end;
        if c.expected is null then
            assert v_error like '%DataDoc%', format('"%s" should be refused, got %s', c.data_doc, v_error);
        else
            assert v_error is null, format('"%s" refused: %s', c.data_doc, v_error);
            select data_doc into v_date from doc where tip_doc = 'B_Casa' and receipt_no = (600 + c.n)::text;
            assert v_date = c.expected, format('"%s" gave %s', c.data_doc, v_date);
        end if;
    end loop;
end;
$$;

-- The order the receipt delivers: its date as the sale screen shows it or in
-- ISO form; an empty order is none.
do $$
declare
    c record;
    d record;
begin
    for c in
        select row_number() over () as n, t.* from (values
            ('14.12.2026', 'CMD-0003', date '2026-12-14', 'CMD-0003'),
            ('2026-12-14', 'CMD-0003', date '2026-12-14', 'CMD-0003'),
            ('',           '',         null,              null)
        ) as t(cmd_data, cmd_nr, e_date, e_nr)
    loop
        perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(
            pg_temp.receipt_row('1', 'Apa minerala 0.5L', '1', '2.01', valoare => '2.01'),
            nr_bon => (700 + c.n)::text, cmd_data => c.cmd_data, cmd_nr => c.cmd_nr, numerar => '2.01'));
        select * into strict d from doc where tip_doc = 'B_Casa' and receipt_no = (700 + c.n)::text;
        assert d.order_date is not distinct from c.e_date and d.order_no is not distinct from c.e_nr
               and d.order_kind is not distinct from case when c.e_nr is not null then 'Cmd_C' end,
            format('order "%s" "%s" stored as %s %s %s', c.cmd_data, c.cmd_nr, d.order_date, d.order_kind, d.order_no);
    end loop;
end;
$$;

-- Every payment method makes its own settlement row; empty and zero amounts none.
do $$
declare
    v_nr text;
begin
    perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(
        pg_temp.receipt_row('1', 'Detergent vase 1L', '8', '10', proc_tva => '19', valoare => '80'),
        nr_bon => '801', numerar => '10', card => '10.00', credit => '10', plata_moderna => '10.',
        alte_metode => '10', tichet_masa => '10.00', tichet_valoric => '10.00', voucher => '10.00'));
    select nr_doc into v_nr from doc where tip_doc = 'B_Casa' and receipt_no = '801';
    assert (select array_agg(tip_doc_fin::text order by tip_doc_fin) from doc_fin where nr_doc_com = v_nr)
           = array['AlteMetode', 'Card', 'Credit', 'Numerar', 'Platamoderna', 'TichetMasa', 'TichetValoric', 'Voucher'],
        'one settlement row per method';
    assert (select bool_and(val_fin = 10 and val_com = 10) from doc_fin where nr_doc_com = v_nr), 'amounts';

    perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(
        pg_temp.receipt_row('1', 'Detergent vase 1L', '1', '10', proc_tva => '19', valoare => '10'),
        nr_bon => '802', numerar => '0.00', card => '10', credit => '', tichet_masa => '0'));
    select nr_doc into v_nr from doc where tip_doc = 'B_Casa' and receipt_no = '802';
    assert (select array_agg(tip_doc_fin::text) from doc_fin where nr_doc_com = v_nr) = array['Card'],
        'zero and empty amounts make no row';
end;
$$;

-- A document registered by hand from the transaction log: its Tranzactie is
-- empty (no mark is set), and nFNum may be missing.
do $$
declare
    v_id bigint := pg_temp.new_transaction();
    d record;
begin
    perform o_pos_d_dp_df_anaf(E'\ufeff' || pg_temp.receipt_xml(
        pg_temp.receipt_row('1', 'Apa minerala 0.5L', '1', '2.01', valoare => '2.01'),
        nr_bon => '1001', nfnum => null, numerar => '2.01'));
    select * into strict d from doc where tip_doc = 'B_Casa' and receipt_no = '1001';
    assert d.fiscal_no is null and d.z_report_no = '40' and d.fiscal_memory_no = 'EMU0000001',
        format('numbers %s %s %s', d.fiscal_no, d.z_report_no, d.fiscal_memory_no);
    assert d.fiscal_transaction_id is null, 'no transaction';
    assert (select nr_bon from bon_fiscal_tranz where id_bon_fiscal_tranz = v_id) is null,
        'an empty Tranzactie marks no transaction';
end;
$$;

-- One receipt logged in two rows, its numbers laid out differently by an XML
-- editor in the second: posted once.
do $$
declare
    v_row text := pg_temp.receipt_row('1', 'Apa minerala 0.5L', '1', '2.01', valoare => '2.01');
    v_error text;
begin
    perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(v_row, nr_bon => '1201', numerar => '2.01'));
    begin
        perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(v_row, pos => E'\r\n    CASA01\r\n  ',
                                                       nr_bon => E'\r\n    1201\r\n  ', nzrep => E'\t40',
                                                       numerar => '2.01'));
    exception when others then
        v_error := sqlerrm;
    end;
    assert v_error like '%1201%este deja inregistrat%', coalesce(v_error, 'posted twice');
    assert (select count(*) from doc where tip_doc = 'B_Casa' and receipt_no = '1201') = 1, 'one posting';
end;
$$;

-- Malformed documents raise an error that can be shown, and post nothing. A receipt
-- without the numbers the device printed is one: the guard against posting it
-- twice needs them.
do $$
declare
    c record;
    v_docs bigint := (select count(*) from doc);
    v_error text;
    v_row text := pg_temp.receipt_row('1', 'Apa minerala 0.5L', '1', '2.01', valoare => '2.01');
begin
    for c in
        select * from (values
            ('not XML', 'nu este xml', 'XML-ul bonului este invalid%'),
            ('empty text', '', 'Bonul de postat este gol%'),
            ('no ROOT element', '<?xml version="1.0" encoding="utf-8"?><Bon/>', '%ROOT%'),
            ('every number a placeholder',
             pg_temp.receipt_xml(v_row, nr_bon => 'Necompletat', nzrep => '-nZrep-', nfnum => '-nFNum-',
                                 fmnumber => '-FMnumber-'),
             'Bonul fiscal nu are %(NrBon), %(nZrep), %(FMnumber):%'),
            ('receipt number empty', pg_temp.receipt_xml(v_row, nr_bon => ''), 'Bonul fiscal nu are %(NrBon):%'),
            ('receipt number deleted', pg_temp.receipt_xml(v_row, nr_bon => null), 'Bonul fiscal nu are %(NrBon):%'),
            ('receipt number blanks', pg_temp.receipt_xml(v_row, nr_bon => E' \r\n\t '),
             'Bonul fiscal nu are %(NrBon):%'),
            ('Z report deleted', pg_temp.receipt_xml(v_row, nr_bon => '1101', nzrep => null),
             'Bonul fiscal nu are %(nZrep):%'),
            ('fiscal memory a placeholder', pg_temp.receipt_xml(v_row, nr_bon => '1102', fmnumber => '-FMnumber-'),
             'Bonul fiscal nu are %(FMnumber):%'),
            ('unknown transaction', pg_temp.receipt_xml(v_row, nr_bon => '901', tranzactie => '999999'),
             'Tranzactia 999999 nu exista%'),
            ('transaction that is no number', pg_temp.receipt_xml(v_row, nr_bon => '902', tranzactie => 'abc'),
             'Tranzactie invalida%'),
            ('decimal comma', pg_temp.receipt_xml(pg_temp.receipt_row('1', 'Apa minerala 0.5L', '1,5', '2.01'),
                                                  nr_bon => '903'),
             '%cantitate%1,5%'),
            ('payment that is no number', pg_temp.receipt_xml(v_row, nr_bon => '904', card => 'zece'),
             '%Card/Valoare%zece%'),
            ('no register', pg_temp.receipt_xml(v_row, nr_bon => '905', pos => ''), '%(Pos)%'),
            ('no operator', pg_temp.receipt_xml(v_row, nr_bon => '906', emitent => ''), '%(Emitent)%'),
            ('line without article', pg_temp.receipt_xml(pg_temp.receipt_row('1', '', '1', '2.01'), nr_bon => '907'),
             'Pozitia 1 a bonului nu are articol%'),
            ('order date that is no date', pg_temp.receipt_xml(v_row, nr_bon => '908', cmd_data => '32.13.2026',
                                                              cmd_nr => 'CMD-0003'),
             '%Comanda/data_doc%')
        ) as t(name, xml, message)
    loop
        v_error := null;
        begin
            perform o_pos_d_dp_df_anaf(c.xml);
        exception when others then
            v_error := sqlerrm;
        end;
        assert v_error like c.message, format('%s: got %s', c.name, coalesce(v_error, 'no error'));
    end loop;
    assert (select count(*) from doc) = v_docs, 'a refused document posted something';
end;
$$;

-- The register's own statement text, with an untyped parameter: one row back.
prepare print_receipt as select * from  o_pos_d_dp_df_anaf($1);
create temp table print_result as
    execute print_receipt(pg_temp.receipt_xml(
        pg_temp.receipt_row('1', 'Apa minerala 0.5L', '1', '2.01', valoare => '2.01'), nr_bon => '950'));
do $$
begin
    assert (select count(*) from print_result) = 1 and (select pcasatxt from print_result) like '%CASA01-%',
        'the statement returns one pcasatxt row';
end;
$$;
