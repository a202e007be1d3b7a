-- Server-side functions that the cash register calls, and their small helpers.

-- A number as the register writes it in its documents: "." as the decimal
-- point, no thousands separator; empty means no value.
create function xml_number(p_value text, p_field text) returns double precision
language plpgsql immutable as $$
declare
    v text := btrim(p_value);
begin
    if v is null or v = '' then
        return null;
    end if;
    if v !~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$' then
        raise exception 'Valoare numerica invalida in bon (%): "%".', p_field, p_value;
    end if;
    return v::double precision;
end;
$$;

-- A date as a register sends it: dd-mm-yyyy, dd.mm.yyyy or yyyy-mm-dd, each
-- optionally followed by a blank and a time (ignored). Empty means no date.
create function xml_date(p_value text, p_field text) returns date
language plpgsql immutable as $$
declare
    v text := btrim(p_value);
    p text[];
begin
    if v is null or v = '' then
        return null;
    end if;
    p := regexp_match(v, '^([0-9]{1,2})([.-])([0-9]{1,2})\2([0-9]{4})( .*)?$');
    if p is not null then
        p := array[p[4], p[3], p[1]];
    else
        p := regexp_match(v, '^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})( .*)?$');
    end if;
    if p is null then
        raise exception 'Data invalida in bon (%): "%". Se accepta zz-ll-aaaa, zz.ll.aaaa sau aaaa-ll-zz.',
            p_field, p_value;
    end if;
    begin
        return make_date(p[1]::int, p[2]::int, p[3]::int);
    exception when others then
        raise exception 'Data invalida in bon (%): "%".', p_field, p_value;
    end;
end;
$$;

-- Romanian letters without their diacritics (both the comma and the cedilla
-- forms of s and t occur in the tax authority's data).
create function strip_diacritics(p_value text) returns text
language sql immutable as $$
    select translate(p_value, 'ăâîșşțţĂÂÎȘŞȚŢ', 'aaissttAAISSTT');
$$;

-- A date of the tax authority's answer ("yyyy-mm-dd"); anything else is no date.
create function anaf_date(p_value text) returns date
language sql immutable as $$
    select case when btrim(p_value) ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$'
                then btrim(p_value)::date end;
$$;

-- Price of an article with VAT, in lei, for a partner and a work point.
-- The article is looked up by its key when one is given, else by barcode. The
-- policy is the partner's (or a_partener_pl when given), "end_user" without one.
-- The price is, by preference: the policy's price for the work point, the
-- policy's general price, the end-user price for the work point, the article's
-- end-user price (pret_amanunt, which may be null). ppoliticapret names the
-- policy that gave it. An unknown article gives no row.
-- A plain SQL function so the planner can inline it, also when a query calls it
-- per row in its FROM clause; one overload only, so untyped parameters and bare
-- nulls resolve to it.
create function o_get_pret_lei_cu_tva_articol(
    a_cod_bare text, a_articol text, a_partener text, a_partener_pl text, a_eu_pl text)
returns table (pcodbare text, particol text, pdenscurta text,
               ppretleicutva double precision, pproctva double precision, ppoliticapret text)
language sql stable as $$
    select a.cod_bare::text, a.articol::text, coalesce(a.den_scurta, a.articol)::text,
           p.price, a.proc_tva, p.policy
    from (
        select x.* from articol x
         where nullif(a_articol, '') is not null and x.articol = a_articol
        union all
        select x.* from articol x
         where nullif(a_articol, '') is null and x.cod_bare = a_cod_bare
        -- a barcode reused by a withdrawn article must not hide the current one
        order by discontinued, articol
        limit 1
    ) as a
    cross join (
        select coalesce(nullif(a_partener_pl, ''),
                        (select nullif(pa.politica_pret, '') from partener pa where pa.partener = a_partener),
                        'end_user')::text as policy
    ) as pol
    cross join lateral (
        select c.price, c.policy
        from (
            select pp.price, pp.policy::text as policy,
                   case when pp.policy = pol.policy then 0 else 2 end
                 + case when pp.work_point is null then 1 else 0 end as rank
            from policy_price pp
            where pp.articol = a.articol
              and pp.policy in (pol.policy, 'end_user')
              and (pp.work_point is null or pp.work_point = a_eu_pl)
            union all
            select a.pret_amanunt, 'end_user', 4
        ) as c
        order by c.rank
        limit 1
    ) as p;
$$;

-- Posts an issued receipt from its XML document into the documents: one doc
-- row of kind B_Casa, a doc_poz row per line (Row), a doc_fin row per payment
-- method used; marks its bon_fiscal_tranz row (Tranzactie) with the receipt
-- number. Raises an error (and posts nothing) when the document is malformed or
-- the same fiscal receipt was already posted.
create function o_pos_d_dp_df_anaf(pxml text)
returns table (pcasatxt text)
language plpgsql as $$
declare
    v_xml      xml;
    h          record;
    v_data_doc date;
    v_pos      text;
    v_emitent  text;
    v_nr_doc   text;
    v_tranz    bigint;
    v_cmd_data date;
    v_cmd_nr   text;
    v_receipt  text;
    v_zrep     text;
    v_fnum     text;
    v_fm       text;
    v_total    double precision;
    v_lines    integer;
    v_change   double precision;
    v_pay      record;
    r          record;
    v_cant     double precision;
    v_pret     double precision;
    v_disc     double precision;
begin
    if pxml is null or btrim(pxml, E' \t\r\n') = '' then
        raise exception 'Bonul de postat este gol (XML lipsa).';
    end if;
    begin
        -- a byte-order mark is not part of the document
        v_xml := xmlparse(document ltrim(pxml, chr(65279)));
    exception when others then
        raise exception 'XML-ul bonului este invalid: %', sqlerrm;
    end;

    select * into h
    from xmltable('/ROOT' passing v_xml columns
        data_doc       text path 'DataDoc',
        pos            text path 'Pos',
        nr_bon         text path 'NrBon',
        nzrep          text path 'nZrep',
        nfnum          text path 'nFNum',
        fmnumber       text path 'FMnumber',
        tranzactie     text path 'Tranzactie',
        magazie        text path 'Magazie',
        partener       text path 'Partener',
        emitent        text path 'Emitent',
        eu_punct_lucru text path 'EuPunctLucru',
        cif_client     text path 'CifClient',
        numerar        text path 'Incasari/Numerar',
        tichet_masa    text path 'Incasari/TichetMasa',
        tichet_valoric text path 'Incasari/TichetValoric',
        voucher        text path 'Incasari/Voucher',
        card           text path 'Incasari/Card/Valoare',
        credit         text path 'Incasari/Credit',
        plata_moderna  text path 'Incasari/Platamoderna',
        alte_metode    text path 'Incasari/AlteMetode',
        cmd_data       text path 'Comanda/data_doc',
        cmd_tip        text path 'Comanda/tip_doc',
        cmd_nr         text path 'Comanda/nr_doc');
    if not found then
        raise exception 'XML-ul bonului nu are elementul ROOT.';
    end if;

    v_data_doc := xml_date(h.data_doc, 'DataDoc');
    if v_data_doc is null then
        raise exception 'Bonul nu are data (DataDoc).';
    end if;
    -- An XML editor may lay a text out over several lines.
    v_pos := nullif(btrim(h.pos, E' \t\r\n'), '');
    if v_pos is null then
        raise exception 'Bonul nu are casa de marcat (Pos).';
    end if;
    v_emitent := nullif(btrim(h.emitent), '');
    if v_emitent is null then
        raise exception 'Bonul nu are emitent (Emitent).';
    end if;

    -- The issuing fills these placeholders once the device has printed. A receipt
    -- is posted only with the numbers that make it one: without them the guard
    -- against posting it twice below could not tell it from another.
    v_receipt := nullif(nullif(btrim(h.nr_bon, E' \t\r\n'), ''), 'Necompletat');
    v_zrep := nullif(nullif(btrim(h.nzrep, E' \t\r\n'), ''), '-nZrep-');
    v_fnum := nullif(nullif(btrim(h.nfnum, E' \t\r\n'), ''), '-nFNum-');
    v_fm := nullif(nullif(btrim(h.fmnumber, E' \t\r\n'), ''), '-FMnumber-');
    if v_receipt is null or v_zrep is null or v_fm is null then
        raise exception 'Bonul fiscal nu are %: se inregistreaza doar cu numerele tiparite de casa de marcat.',
            concat_ws(', ', case when v_receipt is null then 'numarul bonului (NrBon)' end,
                            case when v_zrep is null then 'numarul raportului Z (nZrep)' end,
                            case when v_fm is null then 'numarul memoriei fiscale (FMnumber)' end);
    end if;

    if nullif(btrim(h.tranzactie), '') is not null then
        if btrim(h.tranzactie) !~ '^[0-9]{1,18}$' then
            raise exception 'Tranzactie invalida in bon: "%".', h.tranzactie;
        end if;
        v_tranz := btrim(h.tranzactie)::bigint;
        perform 1 from bon_fiscal_tranz where id_bon_fiscal_tranz = v_tranz for update;
        if not found then
            raise exception 'Tranzactia % nu exista in bon_fiscal_tranz.', v_tranz;
        end if;
    end if;

    v_cmd_nr := nullif(btrim(h.cmd_nr), '');
    if v_cmd_nr is not null then
        v_cmd_data := xml_date(h.cmd_data, 'Comanda/data_doc');
    end if;

    if exists (select 1 from doc
               where tip_doc = 'B_Casa' and pos = v_pos and fiscal_memory_no = v_fm
                 and z_report_no = v_zrep and receipt_no = v_receipt) then
        raise exception 'Bonul fiscal % (raport Z %, memorie fiscala %) al casei % este deja inregistrat.',
            v_receipt, v_zrep, v_fm, v_pos;
    end if;

    v_nr_doc := v_pos || '-' || nextval('receipt_doc_no_seq');
    insert into doc (data_doc, tip_doc, nr_doc, partener, magazie_sursa, emitent, operator,
                     da_nu_contare, pos, da_nu_scazut_total_stoc, eu_punct_lucru, client_tax_id,
                     order_date, order_kind, order_no,
                     receipt_no, z_report_no, fiscal_no, fiscal_memory_no, fiscal_transaction_id)
    values (v_data_doc, 'B_Casa', v_nr_doc, nullif(btrim(h.partener), ''), nullif(btrim(h.magazie), ''),
            v_emitent, v_emitent, false, v_pos, true, nullif(btrim(h.eu_punct_lucru), ''),
            nullif(btrim(h.cif_client), ''),
            v_cmd_data, case when v_cmd_nr is not null then coalesce(nullif(btrim(h.cmd_tip), ''), 'Cmd_C') end,
            v_cmd_nr, v_receipt, v_zrep, v_fnum, v_fm, v_tranz);

    v_lines := 0;
    for r in
        select * from xmltable('/ROOT/Row' passing v_xml columns
            ord         for ordinality,
            recid       text path 'RecId',
            articol     text path 'articol',
            proc_tva    text path 'proc_tva',
            cantitate   text path 'cantitate',
            pret        text path 'pret',
            proc_disc   text path 'proc_disc',
            disc_val    text path 'disc_val',
            valoare     text path 'valoare',
            politica    text path 'politica',
            tratare_tva text path 'tratare_tva',
            tip_disc    text path 'tip_disc')
    loop
        if nullif(btrim(r.articol), '') is null then
            raise exception 'Pozitia % a bonului nu are articol.', r.ord;
        end if;
        v_cant := xml_number(r.cantitate, 'cantitate');
        v_pret := xml_number(r.pret, 'pret');
        v_disc := xml_number(r.disc_val, 'disc_val');
        insert into doc_poz (data_doc, tip_doc, nr_doc, scv, articol, cant, pret_mon, proc_tva,
                             tip_tratare_tva, proc_disc, val_disc, tip_disc, val_mon, politica_pret)
        values (v_data_doc, 'B_Casa', v_nr_doc,
                -- the register numbers its lines; RecId is that number
                coalesce(round(xml_number(r.recid, 'RecId'))::integer, r.ord),
                btrim(r.articol), v_cant, v_pret, xml_number(r.proc_tva, 'proc_tva'),
                nullif(btrim(r.tratare_tva), ''), xml_number(r.proc_disc, 'proc_disc'), v_disc,
                nullif(btrim(r.tip_disc), ''),
                coalesce(xml_number(r.valoare, 'valoare'),
                         round((coalesce(v_cant, 0) * coalesce(v_pret, 0) - coalesce(v_disc, 0))::numeric, 2)
                             ::double precision),
                nullif(btrim(r.politica), ''));
        v_lines := v_lines + 1;
    end loop;

    select coalesce(round(sum(val_mon)::numeric, 2), 0)::double precision into v_total
    from doc_poz where data_doc = v_data_doc and tip_doc = 'B_Casa' and nr_doc = v_nr_doc;
    update doc set val_mon = v_total
    where data_doc = v_data_doc and tip_doc = 'B_Casa' and nr_doc = v_nr_doc;

    -- What is paid beyond the total is change given back in cash: the cash row
    -- settles only what stays in the till.
    select coalesce(sum(x), 0) - v_total into v_change
    from (values (xml_number(h.numerar, 'Numerar')), (xml_number(h.card, 'Card/Valoare')),
                 (xml_number(h.credit, 'Credit')), (xml_number(h.plata_moderna, 'Platamoderna')),
                 (xml_number(h.alte_metode, 'AlteMetode')), (xml_number(h.tichet_masa, 'TichetMasa')),
                 (xml_number(h.tichet_valoric, 'TichetValoric')), (xml_number(h.voucher, 'Voucher'))) as t(x);

    for v_pay in
        select m.method, round(m.amount::numeric, 2)::double precision as amount
        from (values
            (1, 'Numerar', xml_number(h.numerar, 'Numerar')
                           - least(greatest(v_change, 0), greatest(coalesce(xml_number(h.numerar, 'Numerar'), 0), 0))),
            (2, 'Card', xml_number(h.card, 'Card/Valoare')),
            (3, 'Credit', xml_number(h.credit, 'Credit')),
            (4, 'Platamoderna', xml_number(h.plata_moderna, 'Platamoderna')),
            (5, 'AlteMetode', xml_number(h.alte_metode, 'AlteMetode')),
            (6, 'TichetMasa', xml_number(h.tichet_masa, 'TichetMasa')),
            (7, 'TichetValoric', xml_number(h.tichet_valoric, 'TichetValoric')),
            (8, 'Voucher', xml_number(h.voucher, 'Voucher'))) as m(ord, method, amount)
        where round(coalesce(m.amount, 0)::numeric, 2) <> 0
        order by m.ord
    loop
        insert into doc_fin (data_doc_fin, tip_doc_fin, nr_doc_fin, data_doc_com, tip_doc_com, nr_doc_com,
                             data_repartizare, val_fin, val_com, val_dif_curs, ultima_modif_emitent)
        values (v_data_doc, v_pay.method, v_nr_doc, v_data_doc, 'B_Casa', v_nr_doc,
                v_data_doc, v_pay.amount, v_pay.amount, 0, v_emitent);
    end loop;

    if v_tranz is not null then
        update bon_fiscal_tranz set nr_bon = coalesce(v_receipt, 'inregistrat')
        where id_bon_fiscal_tranz = v_tranz;
    end if;

    pcasatxt := format('Bon inregistrat: %s din %s, %s pozitii, valoare %s.',
                       v_nr_doc, to_char(v_data_doc, 'DD.MM.YYYY'), v_lines, v_total);
    return next;
end;
$$;

-- Stores the tax authority's answer about a tax ID (its JSON as the service
-- returned it) in the session's own temp_anaf_cui: one row per tax ID found,
-- none for one not found, none for an empty answer. With pinsupdpartener it
-- also brings the partner up to date: partners whose tax ID is that cui (with or
-- without a two-letter prefix such as RO) are updated, else the partner named
-- like the company is updated or inserted; an existing partner keeps its name
-- and its price policy.
create function o_anaf_json_orm(praspunsanaf text, pinsupdpartener boolean)
returns table (result text)
language plpgsql as $$
declare
    v_answer  jsonb;
    f         jsonb;
    g         jsonb;
    tva       jsonb;
    rtvai     jsonb;
    inactiv   jsonb;
    split     jsonb;
    s         jsonb;
    d         jsonb;
    per       jsonb;
    v_found   integer := 0;
    v_cui     text;
    v_name    text;
    v_scp_tva boolean;
    v_cod_cci text;
    v_reg     text[];
    v_reg_jud text;
    v_reg_nr  text;
    v_reg_dat date;
begin
    -- Each session sees only its own answer: a temp table of the same name
    -- shadows the permanent, empty one (pg_temp comes first in the search path).
    if to_regclass('pg_temp.temp_anaf_cui') is null then
        create temp table temp_anaf_cui (like public.temp_anaf_cui);
    else
        delete from pg_temp.temp_anaf_cui;
    end if;
    if to_regclass('pg_temp.temp_anaf_cui_perioade_tva') is null then
        create temp table temp_anaf_cui_perioade_tva (like public.temp_anaf_cui_perioade_tva);
    else
        delete from pg_temp.temp_anaf_cui_perioade_tva;
    end if;

    -- No answer (the lookup refused a tax ID or sent nothing): nothing found.
    if praspunsanaf is null or btrim(praspunsanaf, E' \t\r\n') = '' then
        result := 'raspuns gol';
        return next;
        return;
    end if;
    begin
        v_answer := praspunsanaf::jsonb;
    exception when others then
        raise exception 'Raspuns ANAF invalid: %', sqlerrm;
    end;
    if jsonb_typeof(v_answer) is distinct from 'object'
       or jsonb_typeof(v_answer -> 'found') is distinct from 'array' then
        raise exception 'Raspuns ANAF invalid: lipseste lista "found" (cod %, mesaj %).',
            coalesce(v_answer ->> 'cod', '-'), coalesce(v_answer ->> 'message', '-');
    end if;

    for f in select value from jsonb_array_elements(v_answer -> 'found') loop
        g := coalesce(f -> 'date_generale', '{}');
        tva := coalesce(f -> 'inregistrare_scop_Tva', '{}');
        rtvai := coalesce(f -> 'inregistrare_RTVAI', '{}');
        inactiv := coalesce(f -> 'stare_inactiv', '{}');
        split := coalesce(f -> 'inregistrare_SplitTVA', '{}');
        s := coalesce(f -> 'adresa_sediu_social', '{}');
        d := coalesce(f -> 'adresa_domiciliu_fiscal', '{}');
        v_cui := nullif(btrim(g ->> 'cui'), '');
        v_scp_tva := case lower(tva ->> 'scpTVA') when 'true' then true when 'false' then false end;

        insert into pg_temp.temp_anaf_cui values (
            v_cui,
            anaf_date(g ->> 'data'),
            g ->> 'denumire',
            strip_diacritics(g ->> 'denumire'),
            g ->> 'adresa',
            strip_diacritics(g ->> 'adresa'),
            g ->> 'nrRegCom',
            g ->> 'telefon',
            g ->> 'fax',
            g ->> 'codPostal',
            g ->> 'act',
            g ->> 'stare_inregistrare',
            anaf_date(g ->> 'data_inregistrare'),
            g ->> 'cod_CAEN',
            g ->> 'iban',
            case lower(g ->> 'statusRO_e_Factura') when 'true' then true when 'false' then false end,
            g ->> 'organFiscalCompetent',
            g ->> 'forma_de_proprietate',
            g ->> 'forma_organizare',
            g ->> 'forma_juridica',
            v_scp_tva,
            anaf_date(rtvai ->> 'dataInceputTvaInc'),
            anaf_date(rtvai ->> 'dataSfarsitTvaInc'),
            anaf_date(rtvai ->> 'dataActualizareTvaInc'),
            anaf_date(rtvai ->> 'dataPublicareTvaInc'),
            rtvai ->> 'tipActTvaInc',
            case lower(rtvai ->> 'statusTvaIncasare') when 'true' then true when 'false' then false end,
            anaf_date(inactiv ->> 'dataInactivare'),
            anaf_date(inactiv ->> 'dataReactivare'),
            anaf_date(inactiv ->> 'dataPublicare'),
            anaf_date(inactiv ->> 'dataRadiere'),
            case lower(inactiv ->> 'statusInactivi') when 'true' then true when 'false' then false end,
            anaf_date(split ->> 'dataInceputSplitTVA'),
            anaf_date(split ->> 'dataAnulareSplitTVA'),
            case lower(split ->> 'statusSplitTVA') when 'true' then true when 'false' then false end,
            s ->> 'sdenumire_Strada',
            strip_diacritics(s ->> 'sdenumire_Strada'),
            s ->> 'snumar_Strada',
            s ->> 'sdenumire_Localitate',
            strip_diacritics(s ->> 'sdenumire_Localitate'),
            s ->> 'scod_Localitate',
            s ->> 'sdenumire_Judet',
            strip_diacritics(s ->> 'sdenumire_Judet'),
            s ->> 'scod_Judet',
            s ->> 'scod_JudetAuto',
            s ->> 'stara',
            s ->> 'sdetalii_Adresa',
            s ->> 'scod_Postal',
            d ->> 'ddenumire_Strada',
            strip_diacritics(d ->> 'ddenumire_Strada'),
            d ->> 'dnumar_Strada',
            d ->> 'ddenumire_Localitate',
            strip_diacritics(d ->> 'ddenumire_Localitate'),
            d ->> 'dcod_Localitate',
            d ->> 'ddenumire_Judet',
            strip_diacritics(d ->> 'ddenumire_Judet'),
            d ->> 'dcod_Judet',
            d ->> 'dcod_JudetAuto',
            d ->> 'dtara',
            d ->> 'ddetalii_Adresa',
            d ->> 'dcod_Postal');
        v_found := v_found + 1;

        if jsonb_typeof(tva -> 'perioade_TVA') = 'array' then
            for per in select value from jsonb_array_elements(tva -> 'perioade_TVA') loop
                insert into pg_temp.temp_anaf_cui_perioade_tva values (
                    v_cui,
                    anaf_date(per ->> 'data_inceput_ScpTVA'),
                    anaf_date(per ->> 'data_sfarsit_ScpTVA'),
                    anaf_date(per ->> 'data_anul_imp_ScpTVA'),
                    per ->> 'mesaj_ScpTVA');
            end loop;
        end if;

        v_name := left(nullif(btrim(g ->> 'denumire'), ''), 100);
        if not coalesce(pinsupdpartener, false) or v_cui is null or v_name is null then
            continue;
        end if;

        v_cod_cci := left(case when v_scp_tva then 'RO' else '' end || v_cui, 20);
        -- "J40/1234/2006": county, number, year (dated 1 January, as the tax
        -- registry page gives it too)
        v_reg := string_to_array(g ->> 'nrRegCom', '/');
        v_reg_jud := null;
        v_reg_nr := null;
        v_reg_dat := null;
        if array_length(v_reg, 1) = 3 and btrim(v_reg[3]) ~ '^[0-9]{4}$' then
            v_reg_jud := left(btrim(v_reg[1]), 5);
            v_reg_nr := left(btrim(v_reg[2]), 7);
            v_reg_dat := make_date(btrim(v_reg[3])::int, 1, 1);
        end if;

        update partener set
            cod_cci = v_cod_cci,
            da_nu_persoana_juridica = true,
            reg_comert_jud = coalesce(v_reg_jud, reg_comert_jud),
            reg_comert_nr = coalesce(v_reg_nr, reg_comert_nr),
            reg_comert_data = coalesce(v_reg_dat, reg_comert_data),
            adr_judet = coalesce(nullif(s ->> 'sdenumire_Judet', ''), nullif(d ->> 'ddenumire_Judet', ''), adr_judet),
            adr_localitate = coalesce(nullif(s ->> 'sdenumire_Localitate', ''), nullif(d ->> 'ddenumire_Localitate', ''), adr_localitate),
            adr_strada = coalesce(nullif(s ->> 'sdenumire_Strada', ''), nullif(d ->> 'ddenumire_Strada', ''), adr_strada),
            adr_nr_strada = coalesce(nullif(s ->> 'snumar_Strada', ''), nullif(d ->> 'dnumar_Strada', ''), adr_nr_strada),
            adr_adresa = coalesce(nullif(g ->> 'adresa', ''), adr_adresa)
        where cod_cci = v_cui or cod_cci ilike '__' || v_cui;
        if found then
            continue;
        end if;

        insert into partener as p (partener, cod_cci, reg_comert_jud, reg_comert_nr, reg_comert_data,
                                   da_nu_persoana_juridica, politica_pret,
                                   adr_judet, adr_localitate, adr_strada, adr_nr_strada, adr_adresa)
        values (v_name, v_cod_cci, v_reg_jud, v_reg_nr, v_reg_dat, true, null,
                coalesce(nullif(s ->> 'sdenumire_Judet', ''), nullif(d ->> 'ddenumire_Judet', '')),
                coalesce(nullif(s ->> 'sdenumire_Localitate', ''), nullif(d ->> 'ddenumire_Localitate', '')),
                coalesce(nullif(s ->> 'sdenumire_Strada', ''), nullif(d ->> 'ddenumire_Strada', '')),
                coalesce(nullif(s ->> 'snumar_Strada', ''), nullif(d ->> 'dnumar_Strada', '')),
                nullif(g ->> 'adresa', ''))
        on conflict (partener) do update set
            cod_cci = excluded.cod_cci,
            da_nu_persoana_juridica = true,
            reg_comert_jud = coalesce(excluded.reg_comert_jud, p.reg_comert_jud),
            reg_comert_nr = coalesce(excluded.reg_comert_nr, p.reg_comert_nr),
            reg_comert_data = coalesce(excluded.reg_comert_data, p.reg_comert_data),
            adr_judet = coalesce(excluded.adr_judet, p.adr_judet),
            adr_localitate = coalesce(excluded.adr_localitate, p.adr_localitate),
            adr_strada = coalesce(excluded.adr_strada, p.adr_strada),
            adr_nr_strada = coalesce(excluded.adr_nr_strada, p.adr_nr_strada),
            adr_adresa = coalesce(excluded.adr_adresa, p.adr_adresa);
    end loop;

    result := case when v_found > 0 then 'cui gasit' else 'cui negasit' end;
    return next;
end;
$$;
