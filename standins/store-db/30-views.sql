-- Stock and open-order views, computed from the stock movements and the posted
-- documents.

-- What moves the stock of a stock article in a store: the recorded movements,
-- and every posted receipt's lines going out of the receipt's store.
create view stock_flow as
select m.magazie, m.articol, m.quantity, m.unit_cost
from stock_movement m
union all
select d.magazie_sursa, p.articol, -p.cant, null
from doc d
join doc_poz p on p.data_doc = d.data_doc and p.tip_doc = d.tip_doc and p.nr_doc = d.nr_doc
where d.tip_doc = 'B_Casa' and d.magazie_sursa is not null and p.cant is not null;

-- Current stock, one row per store and stock article that ever moved there.
-- pret is the average purchase price of what came in. The suite keeps
-- reservations apart (cant_disponibila = balance less reserved); nothing is
-- reserved here, so the two quantities are equal.
create view view_stoc_curent_ma as
select f.magazie as magazie_sursa,
       f.articol,
       a.cod_art,
       a.cod_bare,
       round((sum(f.quantity * f.unit_cost) filter (where f.quantity > 0 and f.unit_cost is not null)
              / nullif(sum(f.quantity) filter (where f.quantity > 0 and f.unit_cost is not null), 0))::numeric, 4)
           ::double precision as pret,
       sum(f.quantity) as cant_disponibila,
       sum(f.quantity) as cant_sold
from stock_flow f
left join articol a on a.articol = f.articol
where coalesce(a.da_nu_stocabil, true)
group by f.magazie, f.articol, a.cod_art, a.cod_bare;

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
       f.articol,
       round((sum(f.quantity * f.unit_cost) filter (where f.quantity > 0 and f.unit_cost is not null)
              / nullif(sum(f.quantity) filter (where f.quantity > 0 and f.unit_cost is not null), 0))::numeric, 4)
           ::double precision as pret,
       sum(f.quantity) as cant_disponibila,
       sum(f.quantity) as cant_sold
from stock_flow f
join under_sup u on u.magazie = f.magazie
left join articol a on a.articol = f.articol
where coalesce(a.da_nu_stocabil, true)
group by u.mag_agg_sup, f.articol;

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
