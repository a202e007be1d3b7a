-- The stock views and the open-order view, read through the register's own
-- queries (tests/store-db/queries/, pasted as the register sends them). Runs as
-- the register's account.
set role yux;
\i receipt_xml.sql

-- Current stock per store: movements in and out, the demo receipts subtracted.
do $$
declare
    c record;
    s record;
begin
    for c in
        select * from (values
            ('M01', 'Apa minerala 0.5L',   144::float8, 1.3::float8, '5940000000011', 'APA05'),
            ('M01', 'Cafea macinata 250g', 18,          8.5,         '5940000000028', 'CAF250'),
            ('M01', 'Punga plastic',       500,         0.1,         null,            'PUNGA'),
            ('M02', 'Vin rosu sec 0.75L',  -3,          18,          '5940000000035', 'VIN075'),
            ('MSUP', 'Detergent vase 1L',  40,          5.8,         '5940000000059', 'DET1L')
        ) as t(magazie, articol, cant, pret, cod_bare, cod_art)
    loop
        select * into s from view_stoc_curent_ma where magazie_sursa = c.magazie and articol = c.articol;
        assert found, format('no stock row for %s in %s', c.articol, c.magazie);
        assert s.cant_sold = c.cant and s.cant_disponibila = c.cant and s.pret = c.pret
               and s.cod_bare is not distinct from c.cod_bare and s.cod_art = c.cod_art,
            format('%s in %s: %s', c.articol, c.magazie, s);
    end loop;
    assert not exists (select 1 from view_stoc_curent_ma where magazie_sursa = 'M02' and articol = 'Ciocolata cu lapte 100g'),
        'an article that never entered a store has no row there';
    assert not exists (select 1 from view_stoc_curent_ma where articol = 'Ambalare cadou'),
        'an article that is not a stock article has no stock';
    assert (select count(*) = count(distinct (magazie_sursa, articol)) from view_stoc_curent_ma),
        'one row per store and article';
end;
$$;

-- A posted sale leaves the stock of its own store; a service sold moves none.
do $$
declare
    v_m01 float8 := (select cant_sold from view_stoc_curent_ma where magazie_sursa = 'M01' and articol = 'Apa minerala 0.5L');
begin
    perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(
        pg_temp.receipt_row('1', 'Apa minerala 0.5L', '2', '2.01', valoare => '4.02')
        || pg_temp.receipt_row('2', 'Ambalare cadou', '1', '5', valoare => '5'),
        pos => 'CASA02', magazie => 'M02', fmnumber => 'EMU0000002', nr_bon => '1', numerar => '9.02'));
    assert (select cant_sold from view_stoc_curent_ma where magazie_sursa = 'M02' and articol = 'Apa minerala 0.5L') = 48,
        'the sale left M02';
    assert (select cant_sold from view_stoc_curent_ma where magazie_sursa = 'M01' and articol = 'Apa minerala 0.5L') = v_m01,
        'the sale touched M01';
    assert not exists (select 1 from view_stoc_curent_ma where articol = 'Ambalare cadou'), 'a service got stock';
end;
$$;

-- Stock under the superior store: its stores' stock and its own, one row per article.
do $$
declare
    c record;
    s record;
begin
    for c in
        select * from (values
            ('Apa minerala 0.5L',  192::float8),
            ('Detergent vase 1L',  53),
            ('Vin rosu sec 0.75L', 8)
        ) as t(articol, cant)
    loop
        select * into strict s from view_stoc_curent_ma_agg_sup where mag_agg_sup = 'MSUP' and articol = c.articol;
        assert s.cant_disponibila = c.cant, format('%s under MSUP: %s', c.articol, s);
    end loop;
    assert (select array_agg(distinct mag_agg_sup::text) from view_stoc_curent_ma_agg_sup) = array['MSUP'],
        'only superior stores gather stock';
    assert (select count(*) = count(distinct articol) from view_stoc_curent_ma_agg_sup), 'one row per article';
    assert not exists (
        select 1 from information_schema.columns
        where table_name = 'view_stoc_curent_ma_agg_sup'
          and column_name in ('cod_bare', 'cod_art', 'cod_ean', 'pret_cu_tva', 'um', 'proc_tva', 'den_scurta')),
        'the view has a column that the superior-store picker also takes from articol';
end;
$$;

-- The two stock pickers' queries: untyped parameter, then the rows for a store.
\set suffix ''
\set pMagazie '$1'
\set prefix 'prepare stock_picker as'
\i queries/stock_picker.sql
\set prefix 'prepare superior_stock_picker as'
\i queries/superior_stock_picker.sql
\set prefix 'create temp table superior_picker_rows as select row_to_json(q)::text::json as r from ('
\set suffix ') as q'
\set pMagazie '''MSUP'''
\i queries/superior_stock_picker.sql
\set prefix 'create temp table store_picker_rows as select row_to_json(q)::text::json as r from ('
\set pMagazie '''M02'''
\i queries/stock_picker.sql
do $$
begin
    assert (select count(*) from superior_picker_rows) = 10, 'superior picker rows';
    assert (select count(k) = count(distinct k)
            from (select json_object_keys(r) as k from (select r from superior_picker_rows limit 1) as one) as x),
        'the superior-store picker query returns a column name twice';
    assert (select r->>'cod_bare' = '5940000000011' and r->>'den_scurta' = 'Apa minerala 0.5L'
                   and (r->>'cant_disponibila')::float8 = 192 and (r->>'pret_cu_tva')::float8 = 2.01
            from superior_picker_rows where r->>'articol' = 'Apa minerala 0.5L'), 'superior picker: water';
    assert (select string_agg(r->>'articol', '|' order by r->>'articol') from store_picker_rows)
           = 'Apa minerala 0.5L|Cafea macinata 250g|Ulei de floarea soarelui presat la rece 1L|Vin rosu sec 0.75L',
        'one-store picker lists the stock of M02';
    assert (select (r->>'cant_disponibila')::float8 = -3 and r->>'cod_ean' = '5940000000035'
            from store_picker_rows where r->>'articol' = 'Vin rosu sec 0.75L'), 'negative stock is listed';
end;
$$;

-- Remaining quantities of the open back-office orders.
do $$
declare
    c record;
    v_rest float8;
begin
    assert (select array_agg(column_name::text order by ordinal_position) from information_schema.columns
            where table_name = 'view_cmdc_cant_rest_de_livrat')
           = array['data_cmd', 'tip_cmd', 'nr_cmd', 'scv_min', 'articol', 'cant_rest_de_livrat'],
        'the view has a column the back-office lines query also names';
    for c in
        select * from (values
            ('CMD-0001', 1, 'Cafea macinata 250g', 5::float8),  -- two lines of the same article
            ('CMD-0001', 2, 'Ambalare cadou', 1),
            ('CMD-0001', 5, 'Ciocolata cu lapte 100g', 2),
            ('CMD-0002', 1, 'Detergent vase 1L', 3),
            ('CMD-0003', 1, 'Apa minerala 0.5L', 6),             -- 10 ordered, 4 on a receipt
            ('CMD-0003', 2, 'Detergent vase 1L', 0)              -- all delivered
        ) as t(nr_cmd, scv_min, articol, rest)
    loop
        select cant_rest_de_livrat into v_rest from view_cmdc_cant_rest_de_livrat
        where nr_cmd = c.nr_cmd and scv_min = c.scv_min and articol = c.articol and tip_cmd = 'Cmd_C';
        assert v_rest = c.rest, format('%s line %s (%s): %s', c.nr_cmd, c.scv_min, c.articol, v_rest);
    end loop;
    assert (select count(*) from view_cmdc_cant_rest_de_livrat where nr_cmd = 'CMD-0001') = 4,
        'one row per order and article';
    assert not exists (select 1 from view_cmdc_cant_rest_de_livrat where nr_cmd = 'CMD-0004'), 'a closed order is listed';
    assert not exists (select 1 from view_cmdc_cant_rest_de_livrat v join doc d
                       on (d.data_doc, d.tip_doc, d.nr_doc) = (v.data_cmd, v.tip_cmd, v.nr_cmd)
                       where d.tip_doc_fel = 'oLivrare'), 'a register order is listed';
end;
$$;

-- The back-office orders list: only open orders whose customer is a partner, oldest first.
\set prefix 'create temp table order_rows as select row_to_json(q)::text::json as r from ('
\i queries/back_office_orders.sql
do $$
begin
    assert (select string_agg((r->>'nr_doc') || '/' || (r->>'cod_cci'), ',') from order_rows)
           = 'CMD-0001/RO18547290,CMD-0003/24681357', 'back-office orders list';
end;
$$;

-- The back-office lines query, untyped parameters, then its rows for the
-- order of ALFA in each store.
\set prefix 'prepare order_lines as'
\set suffix ''
\set pMagaziaCasa '$1'
\set data_doc '$2'
\set tip_doc '$3'
\set nr_doc '$4'
\i queries/back_office_lines.sql
\set prefix 'create temp table lines_m01 as select row_to_json(q)::text::json as r from ('
\set suffix ') as q'
\set pMagaziaCasa '''M01'''
select quote_literal(data_doc) as data_doc from doc where tip_doc = 'Cmd_C' and nr_doc = 'CMD-0001' \gset
\set tip_doc '''Cmd_C'''
\set nr_doc '''CMD-0001'''
\i queries/back_office_lines.sql
\set prefix 'create temp table lines_m02 as select row_to_json(q)::text::json as r from ('
\set pMagaziaCasa '''M02'''
\i queries/back_office_lines.sql
do $$
declare
    c record;
    v_line json;
begin
    -- every name but articol (the view's and the price function's) appears once
    assert (select count(*) from (select json_object_keys(r) as k from (select r from lines_m01 limit 1) as one) as x
            where k in ('cant_stoc', 'proc_tva', 'magazie', 'den_scurta', 'cod_bare', 'pret_cu_tva',
                        'pret_cu_tva_cmd', 'ppoliticapret', 'cant_bon', 'cant_rest_de_livrat', 'scv_min')) = 11,
        'the back-office lines query returns one of its column names twice';
    for c in
        select * from (values
            ('M01', 1, '18',       '5',  '11.20', '11.20', 'angro',    'Cafea macinata 250g'),
            ('M01', 2, 'Infinity', '1',  '5.00',  '5.00',  'end_user', 'Ambalare cadou'),
            ('M01', 3, '11',       '3',  '25.00', '25.00', 'angro',    'Vin rosu sec'),
            ('M01', 5, '29',       '2',  '11.30', '11.30', 'angro',    'Ciocolata cu lapte 100g'),
            ('M02', 1, '5',        '5',  '11.20', '11.20', 'angro',    'Cafea macinata 250g'),
            ('M02', 3, '-3',       '-3', '25.00', '25.00', 'angro',    'Vin rosu sec'),
            ('M02', 5, '0',        '0',  '11.30', '11.30', 'angro',    'Ciocolata cu lapte 100g')
        ) as t(magazie, scv_min, cant_stoc, cant_bon, pret_cu_tva, pret_cu_tva_cmd, politica, den_scurta)
    loop
        if c.magazie = 'M01' then
            select l.r into v_line from lines_m01 l where (l.r->>'scv_min')::int = c.scv_min;
        else
            select l.r into v_line from lines_m02 l where (l.r->>'scv_min')::int = c.scv_min;
        end if;
        assert v_line is not null, format('%s line %s missing', c.magazie, c.scv_min);
        assert (v_line->>'cant_stoc')::float8 = c.cant_stoc::float8 and (v_line->>'cant_bon')::float8 = c.cant_bon::float8
               and (v_line->>'pret_cu_tva')::numeric = c.pret_cu_tva::numeric
               and (v_line->>'pret_cu_tva_cmd')::numeric = c.pret_cu_tva_cmd::numeric
               and v_line->>'ppoliticapret' = c.politica and v_line->>'den_scurta' = c.den_scurta
               and v_line->>'magazie' = c.magazie,
            format('%s line %s: %s', c.magazie, c.scv_min, v_line);
    end loop;
    assert (select count(*) from lines_m01) = 4 and (select count(*) from lines_m02) = 4, 'line count';
end;
$$;

-- A receipt that names the order delivers from it; closing the order drops it.
do $$
declare
    v_order date := (select data_doc from doc where tip_doc = 'Cmd_C' and nr_doc = 'CMD-0003');
    v_date text := to_char(v_order, 'DD.MM.YYYY');
begin
    perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(
        pg_temp.receipt_row('1', 'Apa minerala 0.5L', '2', '2.01', valoare => '4.02')
        || pg_temp.receipt_row('2', 'Cafea macinata 250g', '1', '11.20', valoare => '11.2'),
        nr_bon => '2', nzrep => '50', partener => 'BETA COM SRL', cmd_data => v_date, cmd_nr => 'CMD-0003',
        numerar => '15.22'));
    assert (select cant_rest_de_livrat from view_cmdc_cant_rest_de_livrat
            where nr_cmd = 'CMD-0003' and articol = 'Apa minerala 0.5L') = 4, 'delivery subtracted';
    assert (select cant_rest_de_livrat from view_cmdc_cant_rest_de_livrat
            where nr_cmd = 'CMD-0001' and articol = 'Cafea macinata 250g') = 5,
        'a receipt for one order delivered from another';
    update doc set data_inchidere = current_date
    where data_doc = v_order and tip_doc = 'Cmd_C' and nr_doc = 'CMD-0003';
    assert not exists (select 1 from view_cmdc_cant_rest_de_livrat where nr_cmd = 'CMD-0003'),
        'a closed order is still to deliver';
end;
$$;

-- The running balance the stock views read stays what the flow adds up to, whatever
-- happens to movements, receipts and their lines.
create temp view flow_sums as
select f.magazie, f.articol, sum(f.quantity::numeric) as quantity,
       coalesce(sum(f.quantity::numeric) filter (where f.quantity > 0 and f.unit_cost is not null), 0) as in_quantity,
       coalesce(sum(f.quantity::numeric * f.unit_cost::numeric)
                    filter (where f.quantity > 0 and f.unit_cost is not null), 0) as in_value
from stock_flow f
group by f.magazie, f.articol;

create function pg_temp.assert_balance_is_the_flow(p_step text) returns void
language plpgsql as $$
declare
    v_bad integer;
begin
    select count(*) into v_bad from (
        (select magazie, articol, quantity, in_quantity, in_value from flow_sums
         except select magazie, articol, quantity, in_quantity, in_value from stock_balance)
        union all
        (select magazie, articol, quantity, in_quantity, in_value from stock_balance
         where (quantity, in_quantity, in_value) <> (0, 0, 0)
         except select magazie, articol, quantity, in_quantity, in_value from flow_sums)) as d;
    assert v_bad = 0, format('after %s the balance differs from the flow in %s rows', p_step, v_bad);
end;
$$;

do $$
declare
    v_nr text;
    v_d date;
begin
    perform pg_temp.assert_balance_is_the_flow('loading');

    insert into stock_movement (magazie, articol, quantity, unit_cost) values ('M02', 'Cafea macinata 250g', 10, 9.25);
    update stock_movement set quantity = quantity + 5, unit_cost = 7
     where id = (select min(id) from stock_movement where magazie = 'M01');
    delete from stock_movement where id = (select max(id) from stock_movement where magazie = 'MSUP');
    perform pg_temp.assert_balance_is_the_flow('movements');

    perform o_pos_d_dp_df_anaf(pg_temp.receipt_xml(
        pg_temp.receipt_row('1', 'Cafea macinata 250g', '3', '12.345', valoare => '37.04')
        || pg_temp.receipt_row('2', 'Articol nou fara stoc', '1', '1', valoare => '1'),
        pos => 'CASA02', magazie => 'M02', fmnumber => 'EMU0000002', nr_bon => '77', numerar => '40'));
    select nr_doc, data_doc into v_nr, v_d from doc where tip_doc = 'B_Casa' and receipt_no = '77';
    perform pg_temp.assert_balance_is_the_flow('a posting');

    update doc_poz set cant = 2 where nr_doc = v_nr and scv = 1;
    delete from doc_poz where nr_doc = v_nr and scv = 2;
    perform pg_temp.assert_balance_is_the_flow('editing a receipt''s lines');

    update doc set magazie_sursa = 'M01' where nr_doc = v_nr;
    perform pg_temp.assert_balance_is_the_flow('moving a receipt to another store');

    update doc set nr_doc = v_nr || 'X' where nr_doc = v_nr;
    perform pg_temp.assert_balance_is_the_flow('renumbering a receipt');

    delete from doc where nr_doc = v_nr || 'X';
    perform pg_temp.assert_balance_is_the_flow('deleting a receipt');

    perform stock_balance_rebuild();
    perform pg_temp.assert_balance_is_the_flow('a rebuild');
end;
$$;
