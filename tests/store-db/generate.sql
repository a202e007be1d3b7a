-- The store-scale generator on a small scale: what it makes is what the register
-- itself would have made (a posted receipt's total is its lines' sum, its XML
-- posts the same receipt, which the duplicate guard then refuses), and it leaves
-- the demo's own rows alone.
\set partners 40
\set articles 30
\set receipts 500
\set registers 3
create temp table before_demo as
select (select count(*) from doc) as docs, (select count(*) from partener) as partners,
       (select count(*) from articol) as articles, (select max(id_bon_fiscal_tranz) from bon_fiscal_tranz) as max_id;
begin;
\ir ../../standins/store-db/generate.sql
commit;

do $$
declare
    b record;
    v_bad integer;
    v_xml text;
begin
    select * into b from before_demo;
    assert (select count(*) from partener) = b.partners + 40, 'partners';
    assert (select count(*) from articol) = b.articles + 30, 'articles';
    assert (select count(*) from doc where pos like 'GCASA%') = 500, 'receipts';
    assert (select count(*) from bon_fiscal_tranz where pos like 'GCASA%') = 500, 'transactions';
    assert (select min(id_bon_fiscal_tranz) from bon_fiscal_tranz where pos like 'GCASA%') = b.max_id + 1,
        'transaction ids follow the existing ones';
    -- the identity goes on after the generated ids
    assert nextval(pg_get_serial_sequence('bon_fiscal_tranz', 'id_bon_fiscal_tranz')) > b.max_id + 500, 'identity';

    select count(*) into v_bad
    from doc d
    where d.pos like 'GCASA%'
      and d.val_mon is distinct from (select round(sum(p.val_mon)::numeric, 2)::double precision from doc_poz p
                                      where (p.data_doc, p.tip_doc, p.nr_doc) = (d.data_doc, d.tip_doc, d.nr_doc));
    assert v_bad = 0, format('%s receipts whose total is not their lines'' sum', v_bad);

    assert (select min(data_doc) from doc where pos like 'GCASA%') >= current_date - 364, 'within a year';
    assert (select max(data_doc) from doc where pos like 'GCASA%') <= current_date, 'not in the future';

    -- the stored XML is the posted receipt: posting it again is refused as a repeat
    select bon_fiscal_xml into v_xml from bon_fiscal_tranz where pos = 'GCASA02' order by id_bon_fiscal_tranz limit 1;
    begin
        perform o_pos_d_dp_df_anaf(v_xml);
        assert false, 'a generated receipt posted twice';
    exception when raise_exception then
        assert sqlerrm like '%este deja inregistrat%', sqlerrm;
    end;

    -- every generated article is priced, and its barcode finds it
    assert (select count(*) from articol a
            cross join lateral o_get_pret_lei_cu_tva_articol(a.cod_bare, null, null, null, 'PL01') p
            where a.articol like 'ARTICOL GEN %' and p.ppretleicutva is not null) = 30, 'prices';
end;
$$;
