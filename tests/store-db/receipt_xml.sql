-- Builds receipt XML documents the way the register writes them (declaration,
-- ROOT, header elements, one Row per line, Incasari, Comanda), for tests that
-- post receipts. Included with \i; the functions live in this session only.

create function pg_temp.receipt_row(
    recid text, articol text, cantitate text, pret text,
    proc_tva text default '9', proc_disc text default '0.00', disc_val text default '0.00',
    valoare text default '', politica text default 'end_user', tratare_tva text default '',
    tip_disc text default '')
returns text language sql as $$
    select xmlelement(name "Row", xmlforest(
        recid as "RecId", articol as "articol", articol as "den_scurta", proc_tva as "proc_tva",
        cantitate as "cantitate", pret as "pret", proc_disc as "proc_disc", disc_val as "disc_val",
        valoare as "valoare", politica as "politica", tratare_tva as "tratare_tva",
        tip_disc as "tip_disc"))::text || E'\r\n';
$$;

create function pg_temp.receipt_xml(
    rows_xml text,
    data_doc text default to_char(current_date, 'DD-MM-YYYY') || ' 10:00:00',
    pos text default 'CASA01',
    nr_bon text default '501',
    nzrep text default '40',
    nfnum text default '900',
    fmnumber text default 'EMU0000001',
    tranzactie text default '',
    magazie text default 'M01',
    partener text default '',
    emitent text default 'casier1',
    eu_punct_lucru text default 'PL01',
    cif_client text default '',
    numerar text default '',
    card text default '',
    credit text default '',
    plata_moderna text default '',
    alte_metode text default '',
    tichet_masa text default null,
    tichet_valoric text default null,
    voucher text default null,
    cmd_data text default '',
    cmd_nr text default '')
returns text language sql as $$
    select E'<?xml version="1.0" encoding="utf-8"?>\r\n'
        || xmlelement(name "ROOT",
               xmlforest(data_doc as "DataDoc", pos as "Pos", nr_bon as "NrBon", nzrep as "nZrep",
                         nfnum as "nFNum", fmnumber as "FMnumber", tranzactie as "Tranzactie",
                         magazie as "Magazie", partener as "Partener", emitent as "Emitent",
                         eu_punct_lucru as "EuPunctLucru", cif_client as "CifClient"),
               rows_xml::xml,
               xmlelement(name "Incasari",
                   xmlforest(numerar as "Numerar"),
                   xmlelement(name "TichetMasa", tichet_masa),
                   xmlelement(name "TichetValoric", tichet_valoric),
                   xmlelement(name "Voucher", voucher),
                   xmlelement(name "Card", xmlforest(card as "Valoare", '' as "IBan", '' as "NrTranzactie")),
                   xmlforest(credit as "Credit", plata_moderna as "Platamoderna", alte_metode as "AlteMetode")),
               xmlelement(name "Comanda",
                   xmlforest(cmd_data as "data_doc", 'Cmd_C' as "tip_doc", cmd_nr as "nr_doc")))::text
        || E'\r\n';
$$;

-- A new bon_fiscal_tranz row as the issuing inserts it; returns its id.
create function pg_temp.new_transaction(pos text default 'CASA01') returns bigint
language sql as $$
    insert into bon_fiscal_tranz (pos, bon_fiscal_xml, ecr_mode)
    values (pos, '<ROOT/>', 'normal')
    returning id_bon_fiscal_tranz;
$$;
