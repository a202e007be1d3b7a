-- The receipt XML turned into the fiscal printer's script (the driver server's
-- syntax, see docs/fiscal-device.md): one command per line, each field ended by
-- the four characters [\t].

-- A text as one script field: "%", "[", "]" and control characters as %XX, so
-- that no name can end a field or a line early.
create function pos_script_field(p_value text) returns text
language sql immutable as $$
    select coalesce(string_agg(
               case when c in ('%', '[', ']') or ascii(c) < 32 or ascii(c) = 127
                    then '%' || upper(lpad(to_hex(ascii(c)), 2, '0'))
                    else c end,
               '' order by i), '')
    from unnest(string_to_array(p_value, null)) with ordinality as t(c, i);
$$;

-- The device's VAT group of a VAT rate in percent.
create function pos_vat_group(p_rate text) returns text
language plpgsql immutable as $$
declare
    v double precision := xml_number(p_rate, 'proc_tva');
begin
    return case v when 19 then 'A' when 9 then 'B' when 5 then 'C' when 0 then 'D'
                  when 21 then 'E' when 11 then 'F' end;
end;
$$;

-- Returns the device script of a receipt: open (operator), a sale per Row with
-- its discount, the customer's tax ID, the payments (card, credit, modern,
-- other methods, then meal tickets, value tickets, vouchers, and cash last, so
-- that the device gives change from cash), close. Lines end in CR LF.
--
-- A line's discount: the percent (proc_disc) when its kind (tip_disc) is "p",
-- the value (disc_val) when it is "v"; without a kind, the value when it is not
-- zero, else the percent. A negative discount is a markup. A payment is sent
-- when its amount is not empty and not zero.
create function o_pos_casa_dude(pxml text)
returns table (pcasatxt text)
language plpgsql as $$
declare
    v_xml   xml;
    h       record;
    r       record;
    v_lines text[] := '{}';
    v_name  text;
    v_group text;
    v_kind  text;
    v_amt   text;
    v_num   double precision;
    p       record;
    sep     constant text := '[\t]';
begin
    if pxml is null or btrim(pxml, E' \t\r\n') = '' then
        raise exception 'Bonul este gol (XML lipsa).';
    end if;
    begin
        v_xml := xmlparse(document ltrim(pxml, chr(65279)));
    exception when others then
        raise exception 'XML-ul bonului este invalid: %', sqlerrm;
    end;

    select * into h
    from xmltable('/ROOT' passing v_xml columns
        emitent        text path 'Emitent',
        cif_client     text path 'CifClient',
        numerar        text path 'Incasari/Numerar',
        tichet_masa    text path 'Incasari/TichetMasa',
        tichet_valoric text path 'Incasari/TichetValoric',
        voucher        text path 'Incasari/Voucher',
        card           text path 'Incasari/Card/Valoare',
        credit         text path 'Incasari/Credit',
        plata_moderna  text path 'Incasari/Platamoderna',
        alte_metode    text path 'Incasari/AlteMetode');
    if not found then
        raise exception 'XML-ul bonului nu are elementul ROOT.';
    end if;

    v_lines := v_lines || ('48,' || pos_script_field(coalesce(btrim(h.emitent), '')) || sep);

    for r in
        select * from xmltable('/ROOT/Row' passing v_xml columns
            ord        for ordinality,
            articol    text path 'articol',
            den_scurta text path 'den_scurta',
            proc_tva   text path 'proc_tva',
            cantitate  text path 'cantitate',
            pret       text path 'pret',
            proc_disc  text path 'proc_disc',
            disc_val   text path 'disc_val',
            tip_disc   text path 'tip_disc')
    loop
        v_name := coalesce(nullif(btrim(r.den_scurta), ''), nullif(btrim(r.articol), ''));
        if v_name is null then
            raise exception 'Pozitia % a bonului nu are denumire.', r.ord;
        end if;
        v_group := pos_vat_group(r.proc_tva);
        if v_group is null then
            raise exception 'Cota TVA "%" a pozitiei % nu are grupa pe casa de marcat.', r.proc_tva, r.ord;
        end if;
        if xml_number(r.pret, 'pret') is null or xml_number(r.cantitate, 'cantitate') is null then
            raise exception 'Pozitia % a bonului nu are pret sau cantitate.', r.ord;
        end if;
        v_lines := v_lines || ('49,' || pos_script_field(v_name) || sep || v_group || sep
                               || btrim(r.pret) || sep || btrim(r.cantitate) || sep);

        v_kind := btrim(coalesce(r.tip_disc, ''));
        if v_kind not in ('p', 'v') then
            v_kind := case when coalesce(xml_number(r.disc_val, 'disc_val'), 0) <> 0 then 'v'
                           when coalesce(xml_number(r.proc_disc, 'proc_disc'), 0) <> 0 then 'p' end;
        end if;
        v_amt := btrim(case v_kind when 'p' then r.proc_disc when 'v' then r.disc_val end);
        v_num := case v_kind when 'p' then xml_number(r.proc_disc, 'proc_disc')
                             when 'v' then xml_number(r.disc_val, 'disc_val') end;
        if coalesce(v_num, 0) <> 0 then
            v_lines := v_lines || ('51,' || case when v_num < 0 then 'M' else 'D' end || upper(v_kind) || sep
                                   || ltrim(v_amt, '+-') || sep);
        end if;
    end loop;

    if nullif(btrim(h.cif_client), '') is not null then
        v_lines := v_lines || ('57,' || pos_script_field(btrim(h.cif_client)) || sep);
    end if;

    for p in
        select m.kind, btrim(m.amount) as amount
        from (values (1, 1, h.card, 'Card/Valoare'), (2, 2, h.credit, 'Credit'),
                     (3, 6, h.plata_moderna, 'Platamoderna'), (4, 7, h.alte_metode, 'AlteMetode'),
                     (5, 3, h.tichet_masa, 'TichetMasa'), (6, 4, h.tichet_valoric, 'TichetValoric'),
                     (7, 5, h.voucher, 'Voucher'), (8, 0, h.numerar, 'Numerar'))
             as m(ord, kind, amount, field)
        where coalesce(xml_number(m.amount, m.field), 0) <> 0
        order by m.ord
    loop
        v_lines := v_lines || ('53,' || p.kind || sep || p.amount || sep);
    end loop;

    v_lines := v_lines || '56,'::text;
    pcasatxt := array_to_string(v_lines, E'\r\n') || E'\r\n';
    return next;
end;
$$;
