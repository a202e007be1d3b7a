-- o_pos_casa_dude: the receipt XML as the register writes it, turned into the
-- fiscal printer's script. Runs as the register's account.
set role yux;

-- Every element of the document: three lines (a name with "&" and "<", a name
-- with the script's own special characters, a line without discount), percent
-- and value discounts, a tax ID, card, tickets and cash, and empty or zero
-- payment fields that send nothing.
do $$
declare
    doc text := concat_ws(E'\r\n',
        '<?xml version="1.0" encoding="utf-8"?>',
        '<ROOT>',
        '  <DataDoc>17-12-2026</DataDoc>',
        '  <Pos>CASA01</Pos>',
        '  <NrBon>Necompletat</NrBon>',
        '  <nZrep>-nZrep-</nZrep>',
        '  <nFNum>-nFNum-</nFNum>',
        '  <FMnumber>-FMnumber-</FMnumber>',
        '  <Tranzactie></Tranzactie>',
        '  <Magazie>M01</Magazie>',
        '  <Partener>ALFA DISTRIBUTIE SRL</Partener>',
        '  <Emitent>casier1</Emitent>',
        '  <EuPunctLucru>PL01</EuPunctLucru>',
        '  <CifClient>RO12345678</CifClient>',
        '  <Row>',
        '    <RecId>1</RecId>',
        '    <articol>Biscuiti Lapte &amp; Miere &lt;200g&gt;</articol>',
        '    <den_scurta>Biscuiti L&amp;M &lt;200g&gt;</den_scurta>',
        '    <proc_tva>9</proc_tva>',
        '    <cantitate>2</cantitate>',
        '    <pret>7.49</pret>',
        '    <proc_disc>10</proc_disc>',
        '    <disc_val>1.5</disc_val>',
        '    <valoare>13.48</valoare>',
        '    <politica>end_user</politica>',
        '    <tratare_tva></tratare_tva>',
        '    <tip_disc>p</tip_disc>',
        '  </Row>',
        '  <Row>',
        '    <RecId>2</RecId>',
        '    <articol>Vin rosu sec [50%] 0.75L</articol>',
        '    <den_scurta></den_scurta>',
        '    <proc_tva>19</proc_tva>',
        '    <cantitate>1</cantitate>',
        '    <pret>28.50</pret>',
        '    <proc_disc>0.00</proc_disc>',
        '    <disc_val>2.5</disc_val>',
        '    <valoare>26</valoare>',
        '    <politica>end_user</politica>',
        '    <tratare_tva>TVA</tratare_tva>',
        '    <tip_disc>v</tip_disc>',
        '  </Row>',
        '  <Row>',
        '    <RecId>3</RecId>',
        '    <articol>Apa minerala 0.5L</articol>',
        '    <den_scurta>Apa minerala 0.5L</den_scurta>',
        '    <proc_tva>9</proc_tva>',
        '    <cantitate>0.5</cantitate>',
        '    <pret>2.01</pret>',
        '    <proc_disc>0.00</proc_disc>',
        '    <disc_val>0.00</disc_val>',
        '    <valoare>1.01</valoare>',
        '    <politica>end_user</politica>',
        '    <tratare_tva></tratare_tva>',
        '    <tip_disc></tip_disc>',
        '  </Row>',
        '  <Incasari>',
        '    <Numerar>20</Numerar>',
        '    <TichetMasa>15.00</TichetMasa>',
        '    <TichetValoric />',
        '    <Voucher>5.00</Voucher>',
        '    <Card>',
        '      <Valoare>10.00</Valoare>',
        '      <IBan></IBan>',
        '      <NrTranzactie></NrTranzactie>',
        '    </Card>',
        '    <Credit></Credit>',
        '    <Platamoderna>0</Platamoderna>',
        '    <AlteMetode></AlteMetode>',
        '  </Incasari>',
        '  <Comanda>',
        '    <data_doc></data_doc>',
        '    <tip_doc>Cmd_C</tip_doc>',
        '    <nr_doc></nr_doc>',
        '  </Comanda>',
        '</ROOT>',
        '');
    expected text := concat_ws(E'\r\n',
        '48,casier1[\t]',
        '49,Biscuiti L&M <200g>[\t]B[\t]7.49[\t]2[\t]',
        '51,DP[\t]10[\t]',
        '49,Vin rosu sec %5B50%25%5D 0.75L[\t]A[\t]28.50[\t]1[\t]',
        '51,DV[\t]2.5[\t]',
        '49,Apa minerala 0.5L[\t]B[\t]2.01[\t]0.5[\t]',
        '57,RO12345678[\t]',
        '53,1[\t]10.00[\t]',
        '53,3[\t]15.00[\t]',
        '53,5[\t]5.00[\t]',
        '53,0[\t]20[\t]',
        '56,',
        '');
    got text;
begin
    select pcasatxt into strict got from o_pos_casa_dude(doc);
    assert got = expected, format(E'script differs:\n%s\nexpected:\n%s', got, expected);
end $$;

-- A small receipt around one line; the lines' XML and the payments vary.
create function pg_temp.receipt(rows_xml text, incasari text default '<Numerar>100</Numerar>',
                                cif text default '') returns text
language sql as $$
    select '<?xml version="1.0" encoding="utf-8"?><ROOT><Emitent>casier 2</Emitent><CifClient>' || cif
           || '</CifClient>' || rows_xml || '<Incasari>' || incasari || '</Incasari></ROOT>';
$$;

create function pg_temp.line(name text, tva text default '9', disc text default '0.00',
                             val text default '0.00', kind text default '') returns text
language sql as $$
    select format('<Row><articol>%s</articol><den_scurta>%s</den_scurta><proc_tva>%s</proc_tva>'
                  '<cantitate>1</cantitate><pret>10</pret><proc_disc>%s</proc_disc><disc_val>%s</disc_val>'
                  '<tip_disc>%s</tip_disc></Row>', name, name, tva, disc, val, kind);
$$;

-- Discount kinds, markups and payment order, one case per row: the script's
-- lines between the sale line and the close.
do $$
declare
    c record;
    got text;
begin
    for c in
        select * from (values
            ('no kind: a value wins over a percent',
             pg_temp.line('A', disc => '10', val => '1'), '<Numerar>9</Numerar>',
             E'51,DV[\\t]1[\\t]\r\n53,0[\\t]9[\\t]'),
            ('no kind: the percent when there is no value',
             pg_temp.line('A', disc => '15'), '<Numerar>9</Numerar>',
             E'51,DP[\\t]15[\\t]\r\n53,0[\\t]9[\\t]'),
            ('kind p with a zero percent sends no discount',
             pg_temp.line('A', disc => '0.0', val => '0', kind => 'p'), '<Numerar>10</Numerar>',
             E'53,0[\\t]10[\\t]'),
            ('negative value discount is a markup',
             pg_temp.line('A', val => '-2', kind => 'v'), '<Numerar>12</Numerar>',
             E'51,MV[\\t]2[\\t]\r\n53,0[\\t]12[\\t]'),
            ('negative percent is a markup',
             pg_temp.line('A', disc => '-5', kind => 'p'), '<Numerar>10.5</Numerar>',
             E'51,MP[\\t]5[\\t]\r\n53,0[\\t]10.5[\\t]'),
            ('credit, modern and other methods before tickets, cash last',
             pg_temp.line('A'),
             '<Numerar>1</Numerar><TichetMasa></TichetMasa><TichetValoric>2.00</TichetValoric>'
             '<Card><Valoare>3</Valoare></Card><Credit>4</Credit><Platamoderna>5</Platamoderna>'
             '<AlteMetode>6</AlteMetode>',
             E'53,1[\\t]3[\\t]\r\n53,2[\\t]4[\\t]\r\n53,6[\\t]5[\\t]\r\n53,7[\\t]6[\\t]\r\n53,4[\\t]2.00[\\t]\r\n53,0[\\t]1[\\t]'),
            ('no payment at all', pg_temp.line('A'), '<Numerar></Numerar>', null)
        ) as t(name, rows_xml, incasari, middle)
    loop
        select pcasatxt into strict got from o_pos_casa_dude(pg_temp.receipt(c.rows_xml, c.incasari));
        assert got = concat_ws(E'\r\n', '48,casier 2[\t]', '49,A[\t]B[\t]10[\t]1[\t]', c.middle, '56,', ''),
            format('%s: %s', c.name, got);
    end loop;
end $$;

-- A name the script syntax cannot carry as it is: tab, line end, brackets,
-- percent; the tax ID is escaped the same way.
do $$
declare
    got text;
begin
    select pcasatxt into strict got
    from o_pos_casa_dude(pg_temp.receipt(pg_temp.line(E'a\tb&#13;c[\\t]d%'), cif => 'RO 1'));
    assert got = concat_ws(E'\r\n', '48,casier 2[\t]', '49,a%09b%0Dc%5B\t%5Dd%25[\t]B[\t]10[\t]1[\t]',
                           '57,RO 1[\t]', '53,0[\t]100[\t]', '56,', ''), got;
end $$;

-- What the function refuses, with a message the issuing can show.
do $$
declare
    c record;
    msg text;
begin
    for c in
        select * from (values
            ('empty document', '', 'gol'),
            ('not XML', '<ROOT>', 'invalid'),
            ('VAT rate without a device group', pg_temp.receipt(pg_temp.line('A', tva => '7')), 'grupa'),
            ('line without a name', pg_temp.receipt(pg_temp.line('')), 'denumire'),
            ('amount that is not a number',
             pg_temp.receipt(pg_temp.line('A'), '<Numerar>1,5</Numerar>'), 'Numerar')
        ) as t(name, doc, fragment)
    loop
        msg := null;
        begin
            perform o_pos_casa_dude(c.doc);
        exception when others then
            msg := sqlerrm;
        end;
        assert msg is not null, c.name || ': no error';
        assert position(c.fragment in msg) > 0, format('%s: %s', c.name, msg);
    end loop;
end $$;
