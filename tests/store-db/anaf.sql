-- o_anaf_json_orm: the tax authority's answer stored in the session's own
-- temp_anaf_cui, the partner inserted or updated from it, and the answers it
-- must refuse or ignore. Runs as the register's account.
\set found `cat fixtures/found.json`
\set notfound `cat fixtures/notfound.json`
set role yux;
create temp table answers as
    select :'found'::text as found_json, :'notfound'::text as notfound_json;

-- A found tax ID: one row, read back the way the register reads it (untyped
-- parameters, the Boolean arriving as text).
prepare store_answer as select * from o_anaf_json_orm($1, $2);
create temp table run1 as execute store_answer(:'found', 'true');
do $$
declare
    t record;
begin
    assert (select count(*) from temp_anaf_cui) = 1, 'a found tax ID gives one row';
    select * into strict t from temp_anaf_cui;
    assert t.cui = '18547290' and t.data = date '2026-12-17', format('cui %s data %s', t.cui, t.data);
    assert t.denumire = 'ALFA DISTRIBUTIE SRL' and t.denumire_fara_diacritice = 'ALFA DISTRIBUTIE SRL', t.denumire;
    assert t.adresa = 'MUNICIPIUL BUCUREŞTI, SECTOR 3, STR. FABRICII, NR.12', t.adresa;
    assert t.adresa_fara_diacritice = 'MUNICIPIUL BUCURESTI, SECTOR 3, STR. FABRICII, NR.12', t.adresa_fara_diacritice;
    assert t.nr_reg_com = 'J40/1234/2006' and t.cod_postal = '030000' and t.cod_caen = '4639', format('%s', t);
    assert t.data_inregistrare = date '2006-03-14' and t.status_ro_e_factura, format('%s', t);
    assert t.organ_fiscal_competent = 'Administraţia Sector 3 a Finanţelor Publice', t.organ_fiscal_competent;
    assert t.forma_juridica = 'SOCIETATE COMERCIALĂ CU RĂSPUNDERE LIMITATĂ', t.forma_juridica;
    assert t.scp_tva and not t.status_tva_incasare and not t.status_inactivi and not t.status_split_tva,
        format('flags %s', t);
    assert t.data_inceput_tva_inc is null and t.data_radiere is null, 'empty dates are no dates';
    assert t.sdenumire_localitate = 'Sector 3 Mun. Bucureşti'
           and t.sdenumire_localitate_fara_diacritice = 'Sector 3 Mun. Bucuresti', t.sdenumire_localitate;
    assert t.sdenumire_judet_fara_diacritice = 'MUNICIPIUL BUCURESTI' and t.scod_judet_auto = 'B'
           and t.snumar_strada = '12' and t.scod_postal = '030000', format('%s', t);
    assert t.ddenumire_strada_fara_diacritice = 'Str. Fabricii' and t.dcod_judet = '40'
           and t.dcod_judet_auto = 'B' and t.dcod_postal = '030000', format('%s', t);
    assert (select count(*) from temp_anaf_cui_perioade_tva) = 1
           and (select data_inceput_scp_tva from temp_anaf_cui_perioade_tva) = date '2006-04-01', 'VAT periods';
end;
$$;

-- The register reads the 61 columns in this order.
do $$
declare
    expected text[] := array[
        'cui', 'data', 'denumire', 'denumire_fara_diacritice', 'adresa', 'adresa_fara_diacritice',
        'nr_reg_com', 'telefon', 'fax', 'cod_postal', 'act', 'stare_inregistrare', 'data_inregistrare',
        'cod_caen', 'iban', 'status_ro_e_factura', 'organ_fiscal_competent', 'forma_de_proprietate',
        'forma_organizare', 'forma_juridica', 'scp_tva', 'data_inceput_tva_inc', 'data_sfarsit_tva_inc',
        'data_actualizare_tva_inc', 'data_publicare_tva_inc', 'tip_act_tva_inc', 'status_tva_incasare',
        'data_inactivare', 'data_reactivare', 'data_publicare', 'data_radiere', 'status_inactivi',
        'data_inceput_split_tva', 'data_anulare_split_tva', 'status_split_tva',
        'sdenumire_strada', 'sdenumire_strada_fara_diacritice', 'snumar_strada', 'sdenumire_localitate',
        'sdenumire_localitate_fara_diacritice', 'scod_localitate', 'sdenumire_judet',
        'sdenumire_judet_fara_diacritice', 'scod_judet', 'scod_judet_auto', 'stara', 'sdetalii_adresa',
        'scod_postal',
        'ddenumire_strada', 'ddenumire_strada_fara_diacritice', 'dnumar_strada', 'ddenumire_localitate',
        'ddenumire_localitate_fara_diacritice', 'dcod_localitate', 'ddenumire_judet',
        'ddenumire_judet_fara_diacritice', 'dcod_judet', 'dcod_judet_auto', 'dtara', 'ddetalii_adresa',
        'dcod_postal'];
    t text;
begin
    assert cardinality(expected) = 61;
    foreach t in array array['pg_temp.temp_anaf_cui', 'public.temp_anaf_cui'] loop
        assert (select array_agg(attname::text order by attnum) from pg_attribute
                where attrelid = t::regclass and attnum > 0 and not attisdropped) = expected,
            t || ' columns differ from what the register reads';
    end loop;
end;
$$;

-- The found company is a partner already (by its tax ID with RO): its address
-- is brought up to date; its name and price policy stay, no partner is added.
do $$
declare
    p record;
begin
    assert (select count(*) from partener) = 9, 'no partner added';
    select * into strict p from partener where cod_cci = 'RO18547290';
    assert p.partener = 'ALFA DISTRIBUTIE SRL' and p.politica_pret = 'angro' and p.da_nu_persoana_juridica,
        format('%s', p);
    assert p.adr_adresa = 'MUNICIPIUL BUCUREŞTI, SECTOR 3, STR. FABRICII, NR.12' and p.adr_nr_strada = '12'
           and p.adr_strada = 'Str. Fabricii' and p.adr_localitate = 'Sector 3 Mun. Bucureşti'
           and p.adr_judet = 'MUNICIPIUL BUCUREŞTI', format('address %s', p);
    assert (p.reg_comert_jud, p.reg_comert_nr, p.reg_comert_data) = ('J40', '1234', date '2006-01-01'),
        format('trade register %s', p);
end;
$$;

-- Answers that find nothing leave the session's table empty, also after a
-- found one, and change no partner.
do $$
declare
    c record;
    v_partners text := (select string_agg(format('%s', p), ';' order by partener) from partener p);
begin
    for c in
        select * from (values
            ('not found', (select notfound_json from answers)),
            ('empty text', ''),
            ('blanks only', E' \r\n'),
            ('null', null),
            ('nothing in found', '{"cod":200,"message":"SUCCESS","found":[],"notFound":[]}')
        ) as t(name, answer)
    loop
        perform o_anaf_json_orm((select found_json from answers), true);
        assert (select count(*) from temp_anaf_cui) = 1, c.name || ': found answer first';
        perform o_anaf_json_orm(c.answer, true);
        assert (select count(*) from temp_anaf_cui) = 0, c.name || ': a row is left';
    end loop;
    assert (select string_agg(format('%s', p), ';' order by partener) from partener p) = v_partners,
        'answers without a company changed the partners';
end;
$$;

-- Text that is not the service's JSON is refused with a message that can be shown.
do $$
declare
    c record;
    v_error text;
begin
    for c in
        select * from (values
            ('HTML error page', '<html><body>404 Not Found</body></html>'),
            ('cut JSON', left((select found_json from answers), 200)),
            ('JSON without found', '{"cod":404,"message":"Not Found"}'),
            ('JSON array', '[1, 2]')
        ) as t(name, answer)
    loop
        v_error := null;
        begin
            perform o_anaf_json_orm(c.answer, true);
        exception when others then
            v_error := sqlerrm;
        end;
        assert v_error like 'Raspuns ANAF invalid:%', format('%s: %s', c.name, coalesce(v_error, 'no error'));
    end loop;
end;
$$;

-- Partner insert and update: each case rewrites the sample answer's tax ID,
-- name and VAT status, then checks the partner rows with that name.
do $$
declare
    c record;
    v_answer jsonb;
    v_before bigint;
    p record;
begin
    for c in
        select * from (values
            -- unknown tax ID and name: a new legal person, no price policy
            ('new company', '30000001', 'ZETA NOUA SRL', false, 1, 'ZETA NOUA SRL', '30000001', null),
            -- registered for VAT: RO before the digits
            ('new VAT payer', '30000002', 'ETA PLUS SRL', true, 1, 'ETA PLUS SRL', 'RO30000002', null),
            -- the tax ID with and without RO belongs to two partners: both updated, none added
            ('tax ID on two partners', '123', 'OMEGA ALTFEL SRL', true, 0, 'OMEGA RO SRL', 'RO123', null),
            ('tax ID on two partners', '123', 'OMEGA ALTFEL SRL', true, 0, 'OMEGA TREI SRL', 'RO123', null),
            -- a partner without tax ID but with the company's name gets it
            ('same name', '40000002', 'GAMMA SERV SRL', false, 0, 'GAMMA SERV SRL', '40000002', null),
            -- plain digits stored, answer says VAT payer: the tax ID gains RO, the name stays
            ('known by digits', '24681357', 'BETA COM NOU SRL', true, 0, 'BETA COM SRL', 'RO24681357', null)
        ) as t(name, cui, denumire, scp_tva, added, e_partener, e_cod_cci, e_politica)
    loop
        v_answer := jsonb_set(jsonb_set(jsonb_set((select found_json from answers)::jsonb,
                        '{found,0,date_generale,cui}', to_jsonb(c.cui::bigint)),
                        '{found,0,date_generale,denumire}', to_jsonb(c.denumire)),
                        '{found,0,inregistrare_scop_Tva,scpTVA}', to_jsonb(c.scp_tva));
        v_before := (select count(*) from partener);
        perform o_anaf_json_orm(v_answer::text, true);
        assert (select count(*) from partener) = v_before + c.added,
            format('%s: %s partners added', c.name, (select count(*) from partener) - v_before);
        select * into p from partener where partener = c.e_partener;
        assert found, format('%s: no partner %s', c.name, c.e_partener);
        assert p.cod_cci = c.e_cod_cci and p.da_nu_persoana_juridica
               and p.politica_pret is not distinct from c.e_politica
               and p.adr_adresa = 'MUNICIPIUL BUCUREŞTI, SECTOR 3, STR. FABRICII, NR.12'
               and p.reg_comert_nr = '1234',
            format('%s: %s', c.name, p);
        assert (select cui from temp_anaf_cui) = c.cui, c.name || ': stored cui';
    end loop;
end;
$$;

-- Without pinsupdpartener only the answer is stored.
do $$
declare
    v_partners text := (select string_agg(format('%s', p), ';' order by partener) from partener p);
begin
    perform o_anaf_json_orm(jsonb_set((select found_json from answers)::jsonb, '{found,0,date_generale,cui}',
                                      '50000003')::text, false);
    assert (select cui from temp_anaf_cui) = '50000003', 'answer stored';
    assert (select string_agg(format('%s', p), ';' order by partener) from partener p) = v_partners,
        'partners changed without pinsupdpartener';
end;
$$;

-- The permanent table stays empty and closed to the register's account.
do $$
begin
    assert not has_table_privilege('yux', 'public.temp_anaf_cui', 'insert'), 'yux may fill the shared table';
    assert has_table_privilege('yux', 'public.temp_anaf_cui', 'select'), 'yux may not read it';
    assert (select count(*) from public.temp_anaf_cui) = 0, 'the shared table holds rows';
end;
$$;

-- Another session sees none of this session's answer.
create temp table run_before as select * from o_anaf_json_orm(:'found', true);
\connect
set role yux;
do $$
begin
    assert (select count(*) from temp_anaf_cui) = 0, 'another session sees the answer';
    assert to_regclass('pg_temp.temp_anaf_cui') is null, 'the new session has its own temp table already';
end;
$$;
create temp table run2 as select * from o_anaf_json_orm(:'found', 'false');
do $$
begin
    assert (select count(*) from temp_anaf_cui) = 1, 'the second session stores its own answer';
end;
$$;
