-- Stock and open-order views, computed from the stock movements and the posted
-- documents.

-- What moves the stock of a stock article in a store: the recorded movements,
-- and every posted receipt's lines going out of the receipt's store. The stock
-- views read a running balance of it instead: a year of receipts is millions of
-- lines, too many to add up at every opening of a stock picker.
create view stock_flow as
select m.magazie, m.articol, m.quantity, m.unit_cost
from stock_movement m
union all
select d.magazie_sursa, p.articol, -p.cant, null
from doc d
join doc_poz p on p.data_doc = d.data_doc and p.tip_doc = d.tip_doc and p.nr_doc = d.nr_doc
where d.tip_doc = 'B_Casa' and d.magazie_sursa is not null and p.cant is not null;

-- stock_flow added up per store and article, kept by the triggers below; a row
-- for every store and article that ever moved there. Exact sums, so the order in
-- which the flow arrived does not show in the result.
create table stock_balance (
    magazie     varchar(5)   not null,
    articol     varchar(200) not null,
    quantity    numeric      not null default 0,
    -- what came in with a known cost, for the average purchase price
    in_quantity numeric      not null default 0,
    in_value    numeric      not null default 0,
    primary key (magazie, articol)
);

-- Adds one flow (p_sign 1) or takes it back (p_sign -1).
create function stock_balance_add(p_magazie text, p_articol text, p_sign integer,
                                  p_quantity double precision, p_unit_cost double precision)
returns void
language sql as $$
    insert into stock_balance as b (magazie, articol, quantity, in_quantity, in_value)
    select p_magazie, p_articol, p_sign * p_quantity::numeric,
           case when p_quantity > 0 and p_unit_cost is not null then p_sign * p_quantity::numeric else 0 end,
           case when p_quantity > 0 and p_unit_cost is not null
                then p_sign * p_quantity::numeric * p_unit_cost::numeric else 0 end
    where p_magazie is not null and p_articol is not null and p_quantity is not null
    on conflict (magazie, articol) do update
        set quantity = b.quantity + excluded.quantity,
            in_quantity = b.in_quantity + excluded.in_quantity,
            in_value = b.in_value + excluded.in_value;
$$;

-- Makes the balance again from the flow (after a bulk load that bypassed the triggers).
create function stock_balance_rebuild() returns void
language sql as $$
    delete from stock_balance;
    insert into stock_balance (magazie, articol, quantity, in_quantity, in_value)
    select f.magazie, f.articol, sum(f.quantity::numeric),
           coalesce(sum(f.quantity::numeric) filter (where f.quantity > 0 and f.unit_cost is not null), 0),
           coalesce(sum(f.quantity::numeric * f.unit_cost::numeric)
                        filter (where f.quantity > 0 and f.unit_cost is not null), 0)
    from stock_flow f
    group by f.magazie, f.articol;
$$;

create function stock_movement_balance() returns trigger
language plpgsql as $$
begin
    if tg_op in ('UPDATE', 'DELETE') then
        perform stock_balance_add(old.magazie, old.articol, -1, old.quantity, old.unit_cost);
    end if;
    if tg_op in ('INSERT', 'UPDATE') then
        perform stock_balance_add(new.magazie, new.articol, 1, new.quantity, new.unit_cost);
    end if;
    return null;
end;
$$;

create trigger stock_movement_balance
    after insert or update or delete on stock_movement
    for each row execute function stock_movement_balance();

-- A receipt's line takes its quantity out of the receipt's store. A line deleted
-- together with its receipt finds no receipt any more: the receipt's own trigger
-- has given its lines back already.
create function doc_poz_balance() returns trigger
language plpgsql as $$
declare
    v_store text;
begin
    if tg_op = 'UPDATE' and old.tip_doc = new.tip_doc and old.articol = new.articol
       and old.cant is not distinct from new.cant then
        return null; -- the receipt's key moved, its lines with it: no stock moved
    end if;
    if tg_op in ('UPDATE', 'DELETE') and old.tip_doc = 'B_Casa' then
        select magazie_sursa into v_store from doc
        where data_doc = old.data_doc and tip_doc = old.tip_doc and nr_doc = old.nr_doc;
        perform stock_balance_add(v_store, old.articol, -1, -old.cant, null);
    end if;
    if tg_op in ('INSERT', 'UPDATE') and new.tip_doc = 'B_Casa' then
        select magazie_sursa into v_store from doc
        where data_doc = new.data_doc and tip_doc = new.tip_doc and nr_doc = new.nr_doc;
        perform stock_balance_add(v_store, new.articol, 1, -new.cant, null);
    end if;
    return null;
end;
$$;

create trigger doc_poz_balance
    after insert or update or delete on doc_poz
    for each row execute function doc_poz_balance();

-- A receipt deleted gives its lines back; one moved to another store moves them.
-- (A receipt whose kind changes is not followed: nothing the register does changes it.)
create function doc_balance() returns trigger
language plpgsql as $$
begin
    if tg_op = 'DELETE' or old.magazie_sursa is distinct from new.magazie_sursa then
        perform stock_balance_add(old.magazie_sursa, p.articol, -1, -p.cant, null)
        from doc_poz p
        where old.tip_doc = 'B_Casa'
          and p.data_doc = old.data_doc and p.tip_doc = old.tip_doc and p.nr_doc = old.nr_doc;
    end if;
    if tg_op = 'UPDATE' and old.magazie_sursa is distinct from new.magazie_sursa then
        perform stock_balance_add(new.magazie_sursa, p.articol, 1, -p.cant, null)
        from doc_poz p
        where new.tip_doc = 'B_Casa'
          and p.data_doc = old.data_doc and p.tip_doc = old.tip_doc and p.nr_doc = old.nr_doc;
    end if;
    return case when tg_op = 'DELETE' then old else new end;
end;
$$;

create trigger doc_balance
    before delete or update of magazie_sursa on doc
    for each row execute function doc_balance();

-- Current stock, one row per store and stock article that ever moved there.
-- pret is the average purchase price of what came in. The suite keeps
-- reservations apart (cant_disponibila = balance less reserved); nothing is
-- reserved here, so the two quantities are equal.
create view view_stoc_curent_ma as
select b.magazie as magazie_sursa,
       b.articol,
       a.cod_art,
       a.cod_bare,
       round(b.in_value / nullif(b.in_quantity, 0), 4)::double precision as pret,
       b.quantity::double precision as cant_disponibila,
       b.quantity::double precision as cant_sold
from stock_balance b
left join articol a on a.articol = b.articol
where coalesce(a.da_nu_stocabil, true);

-- Stock gathered under each superior store: the stock of the stores that name
-- it as magazie_sup, and its own. Only these columns: the superior-store picker
-- adds the article's barcode, codes, price, unit and VAT rate from articol.
create view view_stoc_curent_ma_agg_sup as
with under_sup as (
    select m.magazie, m.magazie_sup as mag_agg_sup
    from magazie m
    where m.magazie_sup is not null
    union
    select s.magazie_sup, s.magazie_sup
    from magazie s
    where s.magazie_sup is not null
)
select u.mag_agg_sup,
       b.articol,
       round(sum(b.in_value) / nullif(sum(b.in_quantity), 0), 4)::double precision as pret,
       sum(b.quantity)::double precision as cant_disponibila,
       sum(b.quantity)::double precision as cant_sold
from stock_balance b
join under_sup u on u.magazie = b.magazie
left join articol a on a.articol = b.articol
where coalesce(a.da_nu_stocabil, true)
group by u.mag_agg_sup, b.articol;

-- What is still to deliver on the open back-office orders (Cmd_C without a kind,
-- not closed), one row per order and article: ordered, less what the posted
-- receipts that name the order delivered. scv_min is the article's first line
-- on the order. Only these columns: the back-office detail query adds the
-- stock, VAT, names and prices itself.
create view view_cmdc_cant_rest_de_livrat as
with ordered as (
    select o.data_doc, o.tip_doc, o.nr_doc, p.articol,
           min(p.scv) as scv_min, sum(coalesce(p.cant, 0)) as cant
    from doc o
    join doc_poz p on p.data_doc = o.data_doc and p.tip_doc = o.tip_doc and p.nr_doc = o.nr_doc
    where o.tip_doc = 'Cmd_C' and o.tip_doc_fel is null and o.data_inchidere is null
    group by o.data_doc, o.tip_doc, o.nr_doc, p.articol
),
delivered as (
    select r.order_date, r.order_kind, r.order_no, p.articol, sum(coalesce(p.cant, 0)) as cant
    from doc r
    join doc_poz p on p.data_doc = r.data_doc and p.tip_doc = r.tip_doc and p.nr_doc = r.nr_doc
    where r.tip_doc = 'B_Casa' and r.order_no is not null
    group by r.order_date, r.order_kind, r.order_no, p.articol
)
select o.data_doc as data_cmd,
       o.tip_doc as tip_cmd,
       o.nr_doc as nr_cmd,
       o.scv_min,
       o.articol,
       (o.cant - coalesce(d.cant, 0))::double precision as cant_rest_de_livrat
from ordered o
left join delivered d
       on d.order_date = o.data_doc and d.order_kind = o.tip_doc
      and d.order_no = o.nr_doc and d.articol = o.articol;
