-- o_get_pret_lei_cu_tva_articol: article lookup, price policy, work-point
-- override, fallbacks, and the ways the register calls it. Runs as the
-- register's account.
set role yux;

-- One row per case: the five arguments, then what the row must hold (found =
-- false: no row at all).
do $$
declare
    c record;
    r record;
    n integer;
begin
    for c in
        select * from (values
            ('barcode without partner gives the end-user price',
             '5940000000011', null, null, null, 'PL01',
             true, 'Apa minerala 0.5L', '5940000000011', 'Apa minerala 0.5L', 2.01::float8, 9::float8, 'end_user'),
            ('price with three decimals comes back unrounded',
             '5940000000028', null, null, null, 'PL01',
             true, 'Cafea macinata 250g', '5940000000028', 'Cafea macinata 250g', 12.345, 9, 'end_user'),
            ('article argument wins over the barcode',
             '5940000000011', 'Vin rosu sec 0.75L', null, null, 'PL01',
             true, 'Vin rosu sec 0.75L', '5940000000035', 'Vin rosu sec', 28.5, 19, 'end_user'),
            ('empty article argument means a barcode lookup',
             '5940000000035', '', null, null, 'PL01',
             true, 'Vin rosu sec 0.75L', '5940000000035', 'Vin rosu sec', 28.5, 19, 'end_user'),
            ('article without barcode is found by its code',
             '', 'Punga plastic', null, null, 'PL01',
             true, 'Punga plastic', null, 'Punga plastic', 0.5, 19, 'end_user'),
            ('short name replaces a long name',
             '5940000000103', null, null, null, 'PL01',
             true, 'Ulei de floarea soarelui presat la rece 1L', '5940000000103', 'Ulei floarea soarelui 1L', 15.9, 9, 'end_user'),
            ('name with ampersand and angle bracket comes back as stored',
             '5940000000066', null, null, null, 'PL01',
             true, 'Biscuiti Lapte & Miere <200g>', '5940000000066', 'Biscuiti L&M <200g>', 7.49, 9, 'end_user'),
            ('partner policy gives its general price',
             '5940000000011', null, 'ALFA DISTRIBUTIE SRL', null, 'PL01',
             true, 'Apa minerala 0.5L', '5940000000011', 'Apa minerala 0.5L', 1.85, 9, 'angro'),
            ('partner policy price of the work point overrides the general one',
             '5940000000011', null, 'ALFA DISTRIBUTIE SRL', null, 'PL02',
             true, 'Apa minerala 0.5L', '5940000000011', 'Apa minerala 0.5L', 1.8, 9, 'angro'),
            ('policy without a price for the article falls back to the end-user price',
             '5940000000066', null, 'ALFA DISTRIBUTIE SRL', null, 'PL01',
             true, 'Biscuiti Lapte & Miere <200g>', '5940000000066', 'Biscuiti L&M <200g>', 7.49, 9, 'end_user'),
            ('policy general price beats the end-user override of the work point',
             '5940000000042', null, 'ALFA DISTRIBUTIE SRL', null, 'PL02',
             true, 'Ciocolata cu lapte 100g', '5940000000042', 'Ciocolata cu lapte 100g', 11.3, 9, 'angro'),
            ('end-user price of the work point overrides the retail price',
             '5940000000042', null, null, null, 'PL02',
             true, 'Ciocolata cu lapte 100g', '5940000000042', 'Ciocolata cu lapte 100g', 12.9, 9, 'end_user'),
            ('no work point takes no work-point override',
             '5940000000042', null, null, null, null,
             true, 'Ciocolata cu lapte 100g', '5940000000042', 'Ciocolata cu lapte 100g', 12.5, 9, 'end_user'),
            ('partner without a policy pays the end-user price',
             '5940000000011', null, 'BETA COM SRL', null, 'PL02',
             true, 'Apa minerala 0.5L', '5940000000011', 'Apa minerala 0.5L', 2.01, 9, 'end_user'),
            ('unknown partner pays the end-user price',
             '5940000000011', null, 'NU EXISTA SRL', null, 'PL01',
             true, 'Apa minerala 0.5L', '5940000000011', 'Apa minerala 0.5L', 2.01, 9, 'end_user'),
            ('partner price list argument names the policy',
             '5940000000011', null, null, 'angro', 'PL01',
             true, 'Apa minerala 0.5L', '5940000000011', 'Apa minerala 0.5L', 1.85, 9, 'angro'),
            ('article without any price gives its row with no price',
             '5940000000097', null, 'ALFA DISTRIBUTIE SRL', null, 'PL01',
             true, 'Branza telemea vrac', '5940000000097', 'Branza telemea vrac', null, 9, 'end_user'),
            ('discontinued article is still found',
             '5940000000080', null, null, null, 'PL01',
             true, 'Suc portocale 1L (retras)', '5940000000080', 'Suc portocale 1L', 6.2, 9, 'end_user'),
            ('unknown barcode gives no row',
             '5949999999999', null, null, null, 'PL01',
             false, null, null, null, null, null, null),
            ('unknown article gives no row even with a known barcode',
             '5940000000011', 'Nu exista', null, null, 'PL01',
             false, null, null, null, null, null, null),
            ('empty barcode and no article give no row',
             '', null, null, null, 'PL01',
             false, null, null, null, null, null, null),
            ('no arguments at all give no row',
             null, null, null, null, null,
             false, null, null, null, null, null, null)
        ) as t(name, cod_bare, articol, partener, partener_pl, eu_pl,
               found, e_articol, e_cod_bare, e_den, e_pret, e_tva, e_politica)
    loop
        select count(*) into n
        from o_get_pret_lei_cu_tva_articol(c.cod_bare, c.articol, c.partener, c.partener_pl, c.eu_pl);
        assert n = case when c.found then 1 else 0 end,
            format('%s: %s rows', c.name, n);
        continue when not c.found;
        select * into r
        from o_get_pret_lei_cu_tva_articol(c.cod_bare, c.articol, c.partener, c.partener_pl, c.eu_pl);
        assert r.particol is not distinct from c.e_articol, format('%s: particol %s', c.name, r.particol);
        assert r.pcodbare is not distinct from c.e_cod_bare, format('%s: pcodbare %s', c.name, r.pcodbare);
        assert r.pdenscurta is not distinct from c.e_den, format('%s: pdenscurta %s', c.name, r.pdenscurta);
        assert r.ppretleicutva is not distinct from c.e_pret, format('%s: ppretleicutva %s', c.name, r.ppretleicutva);
        assert r.pproctva is not distinct from c.e_tva, format('%s: pproctva %s', c.name, r.pproctva);
        assert r.ppoliticapret is not distinct from c.e_politica, format('%s: ppoliticapret %s', c.name, r.ppoliticapret);
    end loop;
end;
$$;

-- The register binds its parameters without a type and passes bare nulls: the
-- one overload must take them.
prepare price_lookup as
    select * from o_get_pret_lei_cu_tva_articol($1, $2, $3, $4, $5);
create temp table untyped_result as
    execute price_lookup('5940000000011', null, 'ALFA DISTRIBUTIE SRL', null, 'PL02');
do $$
begin
    assert (select count(*) from untyped_result) = 1, 'untyped parameters: one row';
    assert (select ppretleicutva from untyped_result) = 1.8, 'untyped parameters: work-point angro price';
    assert (select count(*) from o_get_pret_lei_cu_tva_articol(null, null, null, null, null)) = 0,
        'bare nulls resolve and find nothing';
    assert (select count(*) from pg_proc where proname = 'o_get_pret_lei_cu_tva_articol') = 1,
        'a second overload would make untyped calls ambiguous';
end;
$$;

-- Called per row in FROM with column references, as the back-office order lines
-- query does: an unknown article keeps its row with nothing joined.
do $$
declare
    r record;
    n integer := 0;
begin
    for r in
        select v.articol as wanted, b.*
        from (values (1, 'Apa minerala 0.5L'), (2, 'Nu exista'), (3, 'Biscuiti Lapte & Miere <200g>')) as v(ord, articol)
        left outer join o_get_pret_lei_cu_tva_articol(null, v.articol, 'ALFA DISTRIBUTIE SRL', null, null) as b on true
        order by v.ord
    loop
        n := n + 1;
        case n
            when 1 then assert r.ppretleicutva = 1.85 and r.ppoliticapret = 'angro', format('lateral row 1: %s', r);
            when 2 then assert r.particol is null and r.ppretleicutva is null, format('lateral row 2: %s', r);
            when 3 then assert r.ppretleicutva = 7.49 and r.ppoliticapret = 'end_user', format('lateral row 3: %s', r);
        end case;
    end loop;
    assert n = 3, format('lateral form keeps every outer row, got %s', n);
end;
$$;

-- On the scan path the function is inlined into the query and the barcode
-- lookup uses its index (forced off the sequential scan the tiny table invites).
set enable_seqscan = off;
do $$
declare
    line text;
    plan text := '';
begin
    for line in execute
        'explain select * from o_get_pret_lei_cu_tva_articol(''5940000000011'', null, null, null, ''PL01'')'
    loop
        plan := plan || line || E'\n';
    end loop;
    assert plan not like '%Function Scan%', 'price function is not inlined: ' || plan;
    assert plan like '%articol_cod_bare_idx%', 'barcode lookup does not use its index: ' || plan;
end;
$$;
reset enable_seqscan;

-- A barcode taken over from a withdrawn article finds the current one.
reset role;
insert into articol (articol, cod_bare, pret_amanunt, proc_tva, discontinued)
values ('Suc portocale 1L', '5940000000080', 6.5, 9, false);
set role yux;
do $$
begin
    assert (select particol from o_get_pret_lei_cu_tva_articol('5940000000080', null, null, null, null))
           = 'Suc portocale 1L', 'active article of a shared barcode';
    assert (select count(*) from o_get_pret_lei_cu_tva_articol('5940000000080', null, null, null, null)) = 1,
        'a shared barcode still gives one row';
end;
$$;
