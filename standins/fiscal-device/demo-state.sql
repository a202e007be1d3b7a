-- The state file of a demo register's emulated device, made from what the store
-- database already holds for that register, so that the device goes on from its
-- stored receipts: the next receipt, Z report and fiscal number follow theirs, and
-- the fiscal memory number is theirs. A register without stored receipts gets a
-- device that starts from zero (keys left out take the device's defaults).
--
--   psql -At -v pos=CASA01 -v serial=EMU0000001 -f demo-state.sql > CASA01.json
with stored as (
    select t.id_bon_fiscal_tranz as id,
           coalesce(t.ecr_mode, 'normal') = 'normal' as fiscal,
           case when btrim(h.nr_bon) ~ '^[0-9]+$' then btrim(h.nr_bon)::bigint end as receipt,
           case when btrim(h.zrep) ~ '^[0-9]+$' then btrim(h.zrep)::bigint end as z,
           case when btrim(h.fnum) ~ '^[0-9]+$' then btrim(h.fnum)::bigint end as fnum,
           nullif(nullif(btrim(h.fm), ''), '-FMnumber-') as fm
    from bon_fiscal_tranz t,
         xmltable('/ROOT' passing xmlparse(document ltrim(t.bon_fiscal_xml, chr(65279)))
                  columns nr_bon text path 'NrBon', zrep text path 'nZrep', fnum text path 'nFNum',
                          fm text path 'FMnumber') as h
    where t.pos = :'pos'
),
-- The day's Z report has not been made yet: its number is the highest one stored.
today as (select max(z) as z from stored),
last_fiscal as (
    select receipt, z, fnum from stored
    where fiscal and fnum is not null
    order by fnum desc, id desc
    limit 1
)
select jsonb_strip_nulls(jsonb_build_object(
    'serial', :'serial',
    'fiscalMemory', (select fm from stored where fm is not null order by id desc limit 1),
    'zCounter', (select z - 1 from today),
    'receiptCounter', (select max(s.receipt) from stored s, today where s.fiscal and s.z = today.z),
    'fiscalReceipts', (select max(fnum) from stored),
    'trainingReceipts', (select max(receipt) from stored where not fiscal),
    'last', (select jsonb_build_object('receipt', receipt, 'z', z, 'fnum', fnum) from last_fiscal)
));
